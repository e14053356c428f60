// The runs' holds on the data folder.
#include "store/data_folder_use.h"

#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/run_id.h"

#include <atomic>
#include <cerrno>
#include <string_view>
#include <vector>

namespace brl {

namespace {

// The files of the locks, in the data folder itself: every run over it finds them, whatever its
// runtime folder.
std::string HoldFile(const std::string& dataFolder)
{
    return ToSystemPath(JoinPath(dataFolder, ".brelvane-run.lock"));
}

std::string TurnFile(const std::string& dataFolder)
{
    return ToSystemPath(JoinPath(dataFolder, ".brelvane-turn.lock"));
}

} // namespace

void DataFolderUse::Begin(const std::string& dataFolder, const std::function<void(bool otherRunsUseIt)>& setUp)
{
    m_dataFolder = dataFolder;
    if (!IsDirectory(dataFolder))
        CreateDirectories(dataFolder, 0700);
    FileLock turn;
    turn.Lock(TurnFile(dataFolder), FileLock::Kind::Exclusive);
    // Where no lock can be had at all (a file system without them), no run can be seen: the
    // start clears as a lone run's does, so that no decrypted file outlives a killed run there.
    const bool taken = m_hold.Lock(HoldFile(dataFolder), FileLock::Kind::Exclusive, FileLock::Wait::No);
    setUp(!taken && errno == EWOULDBLOCK);
    // No other start or end runs while the turn is held, so nothing comes between the two.
    m_hold.Lock(HoldFile(dataFolder), FileLock::Kind::Shared, FileLock::Wait::No);
}

void DataFolderUse::End(const std::function<void()>& cleanUp)
{
    if (m_dataFolder.empty())
        return;
    FileLock turn;
    turn.Lock(TurnFile(m_dataFolder), FileLock::Kind::Exclusive);
    m_hold.Unlock();
    FileLock last;
    if (last.Lock(HoldFile(m_dataFolder), FileLock::Kind::Exclusive, FileLock::Wait::No) || errno != EWOULDBLOCK)
        cleanUp();
    m_dataFolder.clear();
}

namespace {

// The mark older versions made, one for all runs, and the start of the names of the runs' own.
constexpr std::string_view kMarkName = "EndConfirm";

} // namespace

bool RunMarks::Begin(const std::string& folder)
{
    bool gone = false;
    std::vector<std::string> names;
    ListDirectory(folder, names, ListFilter::FilesOnly, std::string(kMarkName) + "*");
    for (const std::string& name : names) {
        const std::string path = JoinPath(folder, name);
        FileLock probe;
        if (!probe.LockExisting(ToSystemPath(path), FileLock::Kind::Exclusive, FileLock::Wait::No)) {
            // A run still holds it, or it ended normally since the folder was read. Where no
            // lock can be had at all, no run can be seen: the mark is taken for a gone run's.
            if (errno == EWOULDBLOCK || errno == ENOENT)
                continue;
        }
        gone = true;
        RemoveFile(path);
    }
    // One process may start the program more than once (one after the other); each start is a
    // run of its own.
    static std::atomic<unsigned> count{0};
    m_path = JoinPath(folder, Format("%s-%s-%x", std::string(kMarkName).c_str(), ThisRunId().c_str(),
                                     count.fetch_add(1) + 1));
    // A mark that cannot be made is not reported: a killed run then goes untold.
    m_hold.Lock(ToSystemPath(m_path), FileLock::Kind::Exclusive, FileLock::Wait::No);
    return gone;
}

void RunMarks::End()
{
    if (m_path.empty())
        return;
    // Removed while still held: a start that finds it between the two sees a run at work.
    RemoveFile(m_path);
    m_hold.Unlock();
    m_path.clear();
}

} // namespace brl
