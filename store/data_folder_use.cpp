// The runs' holds on the data folder.
#include "store/data_folder_use.h"

#include "platform/fs.h"
#include "platform/paths.h"

#include <cerrno>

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

} // namespace brl
