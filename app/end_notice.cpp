// The words of messages shown at the end of a run nobody may have watched, kept for the next start.
#include "app/end_notice.h"

#include "core/sjis_view.h"
#include "platform/file_room.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "platform/system_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>

namespace brl {

namespace {

// Room for a few messages, each a sentence, a path and a reason.
constexpr std::int64_t kHeldRoom = 16384;

std::mutex g_keptMutex;
std::set<std::string> g_kept;

std::string WithBreaks(const std::string& text, std::string_view from, std::string_view to)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    const SjisView words(text);
    for (std::size_t found; (found = words.Find(from, at)) != std::string::npos; at = found + from.size())
        out.append(text, at, found - at).append(to);
    return out.append(text, at);
}

} // namespace

std::vector<std::string> EndNoticeFiles(const std::string& dataFolder)
{
    std::vector<std::string> files{JoinPath(ConfigHome(), "Mardolin", "EndNotice.txt")};
    if (!dataFolder.empty())
        files.push_back(JoinPath(dataFolder, "EndNotice.txt"));
    return files;
}

bool KeepEndNotice(const std::string& text, const std::string& dataFolder)
{
    std::lock_guard lock(g_keptMutex);
    if (!g_kept.insert(text).second)
        return true;
    // Written in place, not through a temporary copy: the configuration file's room is held.
    // A place that cannot take the whole record has none of it, so each is told once and whole.
    const std::string record = WithBreaks(text, "\n", "\r\n") + "\r\n\r\n";
    for (const std::string& file : EndNoticeFiles(dataFolder))
        if (AppendInPlace(file, record, kEndNoticeBytes))
            return true;
    std::fprintf(stderr, "%s\n", text.c_str());
    return false;
}

KeptEndNotice ReadEndNotice(const std::string& dataFolder)
{
    {
        std::lock_guard lock(g_keptMutex);
        g_kept.clear();
    }
    KeptEndNotice kept;
    for (const std::string& file : EndNoticeFiles(dataFolder)) {
        std::string text;
        switch (ReadInPlace(file, static_cast<std::size_t>(kEndNoticeBytes), text)) {
        case InPlaceRead::Missing:
            continue;
        case InPlaceRead::NotAFile:
            kept.notes.push_back("次の場所にはファイルではないもの（リンク、フォルダー、名前付きパイプなど）があるため、"
                                 "読まずにそのままにしました。\n"_sj + file);
            continue;
        case InPlaceRead::Failed:
            kept.notes.push_back("次のファイルを読めませんでした。\n"_sj + file + "\n" + ErrnoText(errno));
            continue;
        case InPlaceRead::Cut:
            // Up to the last whole line: no message or character is shown in part.
            if (const std::size_t end = text.rfind("\r\n"); end != std::string::npos)
                text.resize(end);
            text += "\r\n\r\n（この後は長すぎるため省きました。）\r\n"_sj + file;
            break;
        case InPlaceRead::Whole:
            break;
        }
        kept.read.push_back(file);
        while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
            text.resize(text.size() - 2);
        if (!text.empty())
            kept.words += (kept.words.empty() ? "" : "\n\n") + WithBreaks(text, "\r\n", "\n");
    }
    return kept;
}

void ForgetEndNotice(const KeptEndNotice& kept, const std::string& dataFolder)
{
    for (const std::string& file : kept.read)
        RemoveFile(file);
    // The room is held where nothing else stands: a place read, or an empty one.
    const std::string held = EndNoticeFiles(dataFolder).front();
    if (!PathExists(held) || std::find(kept.read.begin(), kept.read.end(), held) != kept.read.end())
        if (IsDirectory(ParentPath(held)) || CreateDirectories(ParentPath(held)))
            ReserveFileRoom(held, kHeldRoom);
}

std::string EndNoticeMessage(const KeptEndNotice& kept)
{
    std::string text;
    if (!kept.words.empty())
        text = "前回プログラムが終了するときに、次のメッセージを表示しました。\n\n"_sj + kept.words;
    for (const std::string& note : kept.notes)
        text += (text.empty() ? "" : "\n\n") + note;
    return text;
}

} // namespace brl
