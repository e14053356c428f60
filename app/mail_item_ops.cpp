// File steps of deleting, copying and moving stored mails.
#include "app/mail_item_ops.h"

#include "core/dates.h"
#include "core/file_helpers.h"
#include "core/mail_state_names.h"
#include "core/sjis.h"
#include "core/text_lines.h"
#include "mail/header_encoders.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "store/mail_file_names.h"

#include <array>
#include <cerrno>
#include <chrono>

namespace brl {

namespace {

// Chooses the paths for stored mails that are deleted, copied, moved or added by hand, and does
// the rename or the write. The path functions compare and cut plain text and rely on IsPathBelow
// to prove that a separator follows the folder's name. The searches for an unused name count up to
// this limit and then return an empty path, which a caller has to test before using it.
// MoveFileToFreeName joins such a search with the rename, and ExtractMailHeaderText stands apart
// and works on text alone.
constexpr int kMaxNumber = 9999;

std::string_view TrimLeft(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

} // namespace

bool IsPathBelow(std::string_view folder, std::string_view path)
{
    // Trailing slashes go first, so that the character after the folder's name can be tested:
    // "/m/Recv2/a" is not below "/m/Recv". Neither is the folder itself, with or without a slash
    // at its end.
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    return !folder.empty() && path.size() > folder.size() + 1 && path.substr(0, folder.size()) == folder
           && path[folder.size()] == '/';
}

std::string MakeTrashPath(std::string_view mailRoot, std::string_view path)
{
    const std::string recv = JoinPath(mailRoot, "Recv");
    if (!IsPathBelow(recv, path))
        return {};
    // The part after "Recv/" is kept at any depth: "/m/Recv/Box/1.eml" becomes
    // "/m/Dust/Box/1.eml".
    return JoinPath(JoinPath(mailRoot, "Dust"), path.substr(recv.size() + 1));
}

std::string MakeFreeFilePath(std::string_view path)
{
    if (!PathExists(path))
        return std::string(path);
    const std::string folder = GetFolderFromPath(path);
    const std::string name = GetFileNameFromPath(path);
    // A stored mail keeps its counter and state part last, so that the new name still
    // carries them.
    std::size_t cut = name.rfind('.');
    if (cut == std::string::npos || cut == 0)
        cut = name.size();
    const std::string_view identity = MailIdentityTitle(std::string_view(name).substr(0, cut));
    // The identity is the leading part of the title, so its length is the place where the number
    // goes in.
    if (!identity.empty())
        cut = identity.size();
    for (int n = 2; n <= kMaxNumber; ++n) {
        const std::string candidate = JoinPath(folder, name.substr(0, cut) + Format(" (%d)", n) + name.substr(cut));
        if (!PathExists(candidate))
            return candidate;
    }
    return {};
}

std::string MoveFileToFreeName(const std::string& from, const std::string& to)
{
    std::string target = to;
    for (int attempt = 0; attempt < 16 && !target.empty(); ++attempt) {
        // The rename itself finds out whether the name is taken, since a test made earlier could
        // be outdated by now. Another error than EEXIST would not be cured by a new name and ends
        // the attempts.
        if (RenameFileNoReplace(from, target))
            return target;
        if (errno != EEXIST)
            return {};
        // Taken meanwhile: the next free name.
        target = MakeFreeFilePath(target);
    }
    return {};
}

std::string MakeNumberedFreePath(std::string_view folder, std::string_view name)
{
    std::string path = JoinPath(folder, name);
    // The number goes in front of the whole name: when "a.vcf" is taken, "1a.vcf" and then
    // "2a.vcf" are tried.
    for (int n = 1; PathExists(path); ++n) {
        if (n > kMaxNumber)
            return {};
        path = JoinPath(folder, std::to_string(n) + std::string(name));
    }
    return path;
}

std::string MakeTitleNumberedPath(std::string_view folder, std::string_view title, std::string_view extension)
{
    for (int n = 0; n <= kMaxNumber; ++n) {
        std::string path = JoinPath(folder, Format("%s%d.%s", std::string(title).c_str(), n, std::string(extension).c_str()));
        if (!PathExists(path))
            return path;
    }
    return {};
}

bool IsAddressCardFile(std::string_view path)
{
    const std::string extension = GetExtensionFromPath(path);
    auto startsWith = [&](std::string_view prefix) {
        // The length is tested first, so "vc" fails, while "VCF" and a longer "vcfx" pass.
        return extension.size() >= prefix.size() && CompareTextNoCase(extension.substr(0, prefix.size()), prefix) == 0;
    };
    return startsWith("vcf") || startsWith("contact");
}

std::string WriteHandAddedMail(const std::string& folder, std::string_view name, std::string_view address,
                               std::string_view subject)
{
    const std::string from = name.empty() ? std::string(address)
                                          : Format("%s <%s>", std::string(name).c_str(), std::string(address).c_str());
    std::string text = "To: Brelvane Mailer\r\n";
    text += "Date: " + FormatDateHeader(true) + "\r\n";
    text += "From: " + EncodeAddressListHeader(from) + "\r\n";
    text += "Subject: " + EncodeSubjectHeader(subject, 0) + "\r\n\r\n";
    text += "\r\n\r\nIt was added by the hand input. \r\n\r\n";
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    // The clock only gives a starting number below 1000000000: 1234567890123 ms starts at
    // "567890123.eml", and a taken name leads to the next number. A failed write ends the search.
    for (long long n = ms % 1000000000LL, tries = 0; tries <= kMaxNumber; ++n, ++tries) {
        const std::string path = JoinPath(folder, std::to_string(n) + ".eml");
        if (PathExists(path))
            continue;
        return WriteFileAtomic(path, text) ? path : std::string();
    }
    // No call has failed when the numbers run out, so the reason is set by hand.
    errno = EEXIST;
    return {};
}

std::string RebasePath(std::string_view oldFolder, std::string_view newFolder, std::string_view path)
{
    // The cut below skips the folder's length plus one separator. With "/m/A/" left as it is,
    // "/m/A/x/1.eml" would lose its "x"; stripped to "/m/A" it leaves "x/1.eml".
    while (oldFolder.size() > 1 && oldFolder.back() == '/')
        oldFolder.remove_suffix(1);
    if (!IsPathBelow(oldFolder, path))
        return std::string(path);
    return JoinPath(newFolder, path.substr(oldFolder.size() + 1));
}

std::string ExtractMailHeaderText(std::string_view text, std::string& subject)
{
    struct Field {
        const char* name;
        std::array<std::string_view, 3> captions;
        std::string value;
        bool found = false;
    };
    // The block follows the order of this table, not that of the text, and the subject is taken
    // from fields[2] below, so the entries must keep their places.
    std::array<Field, 4> fields = {{
        {"From: ", {"From:", "差出人:"_sjv, "送信者:"_sjv}, {}},
        {"To: ", {"To:", "宛先:"_sjv, {}}, {}},
        {"Subject: ", {"Subject:", "件名 :"_sjv, "件名:"_sjv}, {}},
        {"Date: ", {"Date:", "日時 :"_sjv, "日時:"_sjv}, {}},
    }};
    brl::TextLines lines(text);
    for (std::string_view line; lines.Next(line);) {
        line = TrimLeft(line);
        for (Field& field : fields) {
            if (field.found)
                continue;
            for (std::string_view caption : field.captions) {
                // An unfilled caption slot is empty and would match any line.
                if (caption.empty() || line.size() < caption.size())
                    continue;
                // The English names without case, as mail headers are.
                const bool match = caption.front() & 0x80
                                       ? line.substr(0, caption.size()) == caption
                                       : CompareTextNoCase(line.substr(0, caption.size()), caption) == 0;
                if (!match)
                    continue;
                field.value = std::string(TrimLeft(line.substr(caption.size())));
                field.found = true;
                break;
            }
        }
    }
    std::string block;
    for (const Field& field : fields)
        if (field.found)
            block += field.name + field.value + "\r\n";
    subject = fields[2].value;
    // When no field was found the result stays empty instead of holding a lone empty line.
    if (!block.empty())
        block += "\r\n";
    return block;
}

std::string CopyOrMoveResultText(int count, bool copy)
{
    return Format(copy ? "%d 件コピーしました"_sj : "%d 件移動しました"_sj, count);
}

} // namespace brl
