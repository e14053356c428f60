// The session trace: process-wide state behind one lock, every entry appended on its own so
// that the file can be read while a send runs.
#include "send/comm_log.h"

#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <mutex>

namespace {

// Records the connects, disconnects and transferred data of a session in a text file. Starting the
// log sets the level and empties the file, each append adds one formatted entry, and ending it
// switches recording off and may pass the path to a registered viewer. All of them share one state
// object and take its lock. Level 0 means off, so entries arriving before a start or after an end
// are dropped.
constexpr std::size_t kShortTextLimit = 100;

struct CommLogState {
    std::mutex lock;
    int level = 0;
    std::string path;
    brl::CommLogViewer viewer;
};

CommLogState& State()
{
    // Built on first use, which C++ makes thread-safe, so the lock exists before any caller needs
    // it.
    static CommLogState state;
    return state;
}

// At most the first 100 bytes (up to a NUL), "..." when the data is longer.
std::string ShortText(std::string_view data)
{
    std::string_view head = data.substr(0, std::min(data.size(), kShortTextLimit));
    head = head.substr(0, head.find('\0'));
    std::string out(head);
    // Tests the full size, not the text kept: 150 bytes with a NUL at index 3 give three
    // characters and "...", while exactly 100 bytes get no dots.
    if (data.size() > kShortTextLimit)
        out += "...";
    return out;
}

// Level 1 keeps the first line of a data block only.
void AppendData(std::string& entry, std::string_view data, int level)
{
    if (level >= 2) {
        entry.append(data);
        return;
    }
    const std::size_t end = data.find("\r\n");
    entry.append(data.substr(0, end));
    entry += "\r\n";
    // The dots appear only if something follows the first line break: "250-a\r\n250 b\r\n" logs
    // "250-a" and "...", but "250-a\r\n" alone gets none. Data with no break is logged whole.
    if (end != std::string_view::npos && end + 2 < data.size())
        entry += "...\r\n";
}

} // namespace

std::string GetCommLogPath(const std::string& dataFolder)
{
    return brl::JoinPath(dataFolder, "Log.txt");
}

void StartCommLog(int level, const std::string& dataFolder)
{
    CommLogState& s = State();
    std::lock_guard guard(s.lock);
    s.level = level;
    s.path = GetCommLogPath(dataFolder);
    // Level 0 short-circuits, leaving an existing file as it was. A failed write also turns
    // logging off.
    if (level == 0 || !brl::WriteFileAtomic(s.path, {})) {
        s.level = 0;
        s.path.clear();
    }
}

void AppendCommLog(int kind, std::string_view data, int number)
{
    CommLogState& s = State();
    std::lock_guard guard(s.lock);
    if (s.level == 0)
        return;
    // Entries report the full byte count even where the text itself is cut short.
    const int length = static_cast<int>(data.size());
    std::string entry;
    switch (kind) {
    case brl::kCommConnect:
        entry = brl::Format("%s %s[%d]\r\n", "Connect", ShortText(data).c_str(), number);
        break;
    case brl::kCommDisconnect:
        entry = brl::Format("%s %s\r\n", "Disconnect", ShortText(data).c_str());
        break;
    case brl::kCommReceive:
        entry = brl::Format("%s %d%s\r\n", "\r\nReceive", length, "ﾊﾞｲﾄ"_sj);
        if (!data.empty())
            AppendData(entry, data, s.level);
        break;
    case brl::kCommSend:
        entry = brl::Format("\r\nSend %d%s\r\n", length, "ﾊﾞｲﾄ"_sj);
        if (!data.empty())
            AppendData(entry, data, s.level);
        break;
    default:
        entry = brl::Format("%s %d%s %s\r\n", "Other", length, "ﾊﾞｲﾄ"_sj, ShortText(data).c_str());
        break;
    }
    // Still under the lock, so entries from different threads cannot mix.
    brl::AppendToFile(s.path, entry);
}

void EndCommLog(bool open)
{
    std::string path;
    brl::CommLogViewer viewer;
    {
        CommLogState& s = State();
        std::lock_guard guard(s.lock);
        path = s.path;
        viewer = s.viewer;
        // Clearing the path makes a second call open nothing; the viewer stays registered for
        // later sessions.
        s.path.clear();
        s.level = 0;
    }
    // Called after the lock is released, because the mutex is not recursive and a viewer that
    // asked for the log level would otherwise deadlock.
    if (open && viewer && !path.empty())
        viewer(path);
}

int GetCommLogLevel()
{
    CommLogState& s = State();
    std::lock_guard guard(s.lock);
    return s.level;
}

namespace brl {

// The leading :: selects the global function; an unqualified call would find this member and
// recurse.
void CommLogTrace::AppendCommLog(int type, std::string_view data, int number)
{
    ::AppendCommLog(type, data, number);
}

CommLogTrace& SendCommLogTrace()
{
    static CommLogTrace trace;
    return trace;
}

void SetCommLogViewer(CommLogViewer viewer)
{
    CommLogState& s = State();
    std::lock_guard guard(s.lock);
    s.viewer = std::move(viewer);
}

} // namespace brl
