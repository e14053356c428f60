// The runs' holds on the data folder.
#include "store/data_folder_use.h"

#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/run_id.h"
#include "platform/sjis_literal.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

namespace brl {

namespace {

// The files of the locks, in the data folder itself: every run over it finds them, whatever its
// runtime folder.
constexpr std::string_view kHoldName = ".brelvane-run.lock";
constexpr std::string_view kTurnName = ".brelvane-turn.lock";

std::string HoldFile(const std::string& dataFolder)
{
    return ToSystemPath(JoinPath(dataFolder, kHoldName));
}

std::string TurnFile(const std::string& dataFolder)
{
    return ToSystemPath(JoinPath(dataFolder, kTurnName));
}

// Said once when a start or an end cannot see whether other runs use the folder.
constexpr std::string_view kCannotTell =
    "データフォルダーを使っている他の起動があるか確かめられないため、残っている一時ファイルを消さずにおきます。"_sjv;

std::string CannotTellText(const std::string& lockPath, int err)
{
    if (err == EINVAL)
        return Format("%s\n%s\nこのファイルは普通のファイルではないため、ロックに使えません。"_sj,
                      std::string(kCannotTell).c_str(), lockPath.c_str());
    return SaveFailureText(kCannotTell, lockPath, err);
}

// The turn of the starts and ends, waited for no longer than `wait`. An empty text when it was
// had, else why not.
std::string TakeTurn(FileLock& turn, const std::string& dataFolder, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (turn.Lock(TurnFile(dataFolder), FileLock::Kind::Exclusive, FileLock::Wait::No))
            return {};
        if (errno != EWOULDBLOCK)
            return CannotTellText(JoinPath(dataFolder, kTurnName), errno);
        if (std::chrono::steady_clock::now() >= deadline)
            return Format("%s\n%s\n%s"_sj, std::string(kCannotTell).c_str(), JoinPath(dataFolder, kTurnName).c_str(),
                          Format("他の起動または終了が %d 秒を過ぎてもこのファイルを放しません。"_sj,
                                 static_cast<int>((wait.count() + 999) / 1000))
                              .c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Whether no other run holds the folder, as the lock on the hold file shows: only a lock had
// says so. `why` receives the reason when it cannot be seen (not for a lock another holds).
bool NoOtherRun(FileLock& probe, const std::string& dataFolder, std::string& why)
{
    if (probe.Lock(HoldFile(dataFolder), FileLock::Kind::Exclusive, FileLock::Wait::No))
        return true;
    if (errno != EWOULDBLOCK)
        why = CannotTellText(JoinPath(dataFolder, kHoldName), errno);
    return false;
}

} // namespace

std::string DataFolderUse::Begin(const std::string& dataFolder, const std::function<void(bool otherRunsUseIt)>& setUp,
                                 std::chrono::milliseconds turnWait)
{
    m_dataFolder = dataFolder;
    m_told = false;
    if (!IsDirectory(dataFolder))
        CreateDirectories(dataFolder, 0700);
    FileLock turn;
    std::string why = TakeTurn(turn, dataFolder, turnWait);
    // Out of turn what the lock shows could change the next moment (another start taking the
    // folder): that counts as not seen. Where no lock can be had at all (a file system without
    // them) the files of a killed run stay too; the start says so, and the user may clear them.
    const bool free = why.empty() && NoOtherRun(m_hold, dataFolder, why);
    setUp(!free);
    // No other start or end runs while the turn is held, so nothing comes between the two.
    m_hold.Lock(HoldFile(dataFolder), FileLock::Kind::Shared, FileLock::Wait::No);
    m_told = !why.empty();
    return why;
}

std::string DataFolderUse::End(const std::function<void()>& cleanUp, std::chrono::milliseconds turnWait)
{
    if (m_dataFolder.empty())
        return {};
    FileLock turn;
    std::string why = TakeTurn(turn, m_dataFolder, turnWait);
    m_hold.Unlock();
    FileLock last;
    if (why.empty() && NoOtherRun(last, m_dataFolder, why))
        cleanUp();
    m_dataFolder.clear();
    return m_told ? std::string() : why;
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
