// The words of messages shown at the end of a run nobody may have watched, kept for the next start.
#include "app/end_notice.h"

#include "platform/file_room.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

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
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, from.size(), from) == 0) {
            out += to;
            at += from.size();
        } else {
            out += text[at++];
        }
    }
    return out;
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
    {
        std::lock_guard lock(g_keptMutex);
        if (!g_kept.insert(text).second)
            return true;
    }
    // Written in place, not through a temporary copy: the configuration file's room is held.
    const std::string record = WithBreaks(text, "\n", "\r\n") + "\r\n\r\n";
    for (const std::string& file : EndNoticeFiles(dataFolder))
        if (AppendInPlace(file, record))
            return true;
    std::fprintf(stderr, "%s\n", text.c_str());
    return false;
}

std::string TakeEndNotice(const std::string& dataFolder)
{
    {
        std::lock_guard lock(g_keptMutex);
        g_kept.clear();
    }
    std::string kept;
    for (const std::string& file : EndNoticeFiles(dataFolder)) {
        std::string text;
        if (!ReadWholeFile(file, text))
            continue;
        RemoveFile(file);
        kept += text;
    }
    const std::string held = EndNoticeFiles(dataFolder).front();
    if (IsDirectory(ParentPath(held)) || CreateDirectories(ParentPath(held)))
        ReserveFileRoom(held, kHeldRoom);
    while (kept.size() >= 2 && kept.compare(kept.size() - 2, 2, "\r\n") == 0)
        kept.resize(kept.size() - 2);
    return WithBreaks(kept, "\r\n", "\n");
}

std::string EndNoticeMessage(const std::string& kept)
{
    return "前回プログラムが終了するときに、次のメッセージを表示しました。\n\n"_sj + kept;
}

} // namespace brl
