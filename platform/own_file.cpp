// Reading the program's own files within the size of their kind.
#include "platform/own_file.h"

#include "platform/format.h"
#include "platform/fs.h"
#include "platform/fs_open.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace brl {

namespace {

// "2,147,483,648"
std::string Grouped(std::uint64_t n)
{
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

// A free name beside `path` for the file set aside; empty when none could be taken.
std::string SetAside(std::string_view path)
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    for (int n = 1; n < 100; ++n) {
        const std::string aside = std::string(path) + "." + stamp + (n == 1 ? "" : "-" + std::to_string(n)) + ".bad";
        if (RenameFileNoReplace(path, aside))
            return aside;
        if (errno != EEXIST)
            break;
    }
    return {};
}

} // namespace

OwnFileRead ReadOwnFile(std::string_view path, const OwnFileKind& kind, std::string& out)
{
    std::uint64_t size = 0;
    std::string why;
    std::string consequence;
    OwnFileRead result = OwnFileRead::SetAside;
    if (ReadWholeFileWithin(path, kind.maxBytes, out, &size)) {
        if (!kind.textOnly || std::memchr(out.data(), '\0', out.size()) == nullptr)
            return OwnFileRead::Read;
        // What can still be read is used; the next save writes a whole file in its place.
        why = "テキストにはない NUL バイトを含んでいて壊れています。"_sj;
        consequence = "読み取れた値だけを使い、ほかは既定の値で始めます。"_sj;
        result = OwnFileRead::Salvaged;
    } else if (errno == EFBIG) {
        why = Format("%s バイトあり、この種類のファイルとしては大きすぎる（%s バイトまで）ため、読み込みませんでした。"_sj,
                     Grouped(size).c_str(), Grouped(kind.maxBytes).c_str());
        consequence = kind.consequence;
        out.clear();
    } else {
        return OwnFileRead::Absent;
    }
    const std::string real = ResolveExistingPath(path);
    const std::string aside = SetAside(real);
    std::string text = "次の"_sj + std::string(kind.what) + "は、"_sj + why + "\n" + real + "\n" + consequence;
    if (!aside.empty())
        text += "\n\n元のファイルは次の名前に変えて残しました。\n"_sj + aside;
    else
        text += "\n\n元のファイルは名前を変えられなかったため、そのまま残しました。"_sj;
    ShowMessage(text, MB_ICONWARNING);
    return result;
}

} // namespace brl
