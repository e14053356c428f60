// File-system calls over CP932 paths: atomic writes, case-insensitive opening of existing
// files, the ".hidden" list, guarded tree removal.
#include "platform/fs.h"
#include "platform/fs_names.h"
#include "platform/fs_open.h"
#include "platform/held_folder.h"

#include "platform/codec.h"
#include "platform/cp932_paths.h"
#include "platform/file_state.h"
#include "platform/paths.h"
#include "platform/text_buffer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace brl {

int OpenWithoutWaiting(const char* path, int flags, unsigned mode)
{
    return OpenWithoutWaitingAt(AT_FDCWD, path, flags, mode);
}

int OpenWithoutWaitingAt(int folderFd, const char* path, int flags, unsigned mode)
{
    const int fd = ::openat(folderFd, path, flags | O_NONBLOCK, mode);
    if (fd >= 0 || errno != EWOULDBLOCK)
        return fd;
    // Refused only for a lease another holder (a Samba server's oplock, an NFS delegation) has
    // not given up yet: the file is looked at through a handle that breaks no lease, and when
    // it is a regular file, that very file is opened waiting, as the holder gives the lease up
    // within the system's lease-break time. A pipe put in its place meanwhile is not waited on.
    const int pathFd = ::openat(folderFd, path, O_PATH | O_CLOEXEC | (flags & O_NOFOLLOW));
    if (pathFd < 0) {
        errno = EWOULDBLOCK;
        return -1;
    }
    struct stat st {};
    int result = -1;
    int err = EWOULDBLOCK;
    if (::fstat(pathFd, &st) == 0 && S_ISREG(st.st_mode)) {
        const std::string self = "/proc/self/fd/" + std::to_string(pathFd);
        result = ::open(self.c_str(), flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW), mode);
        err = errno;
    }
    ::close(pathFd);
    errno = err;
    return result;
}

int KeepIfRegularFile(int fd, struct stat& st)
{
    if (fd < 0)
        return -1;
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        // A failed fstat leaves `st` unset: its own error is the answer then.
        const int err = !known ? errno : S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        ::close(fd);
        errno = err;
        return -1;
    }
    // Reads and writes of a regular file never wait in any case; the flag goes for clarity.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

namespace {

// Prefix of the temporary files of atomic writes; ListDirectory hides leftovers of a crash.
constexpr std::string_view kTempPrefix = ".~brl-";
constexpr std::string_view kHiddenFile = ".hidden";

// Keeps errno across cleanup calls that may change it.
class ErrnoGuard {
public:
    ErrnoGuard() : m_saved(errno) {}
    ~ErrnoGuard() { errno = m_saved; }
    ErrnoGuard(const ErrnoGuard&) = delete;
    ErrnoGuard& operator=(const ErrnoGuard&) = delete;

private:
    int m_saved;
};

// ---- Fault hook ----

std::mutex g_hookMutex;
WriteFaultHook g_hook;

bool StepAllowed(WriteStep step, const std::string& path)
{
    WriteFaultHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_hook;
    }
    if (hook && !hook(step, path)) {
        errno = EIO;
        return false;
    }
    return true;
}

// ---- UTF-8 path pieces ----

std::string Utf8Parent(const std::string& path)
{
    std::string p = ParentPath(path);
    return p.empty() ? std::string(".") : p;
}

bool LStat(const std::string& p, struct stat& st) { return ::lstat(p.c_str(), &st) == 0; }
bool Stat(const std::string& p, struct stat& st) { return ::stat(p.c_str(), &st) == 0; }

std::string FoldAscii(std::string_view utf8Name)
{
    std::string out(utf8Name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Identity and change stamp of a file or folder. Directory stamps change with every entry
// added or removed; ctime is compared at nanoseconds, which current kernels make distinct
// for a change right after it was read.
struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const Stamp& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

std::optional<Stamp> GetStamp(const std::string& p)
{
    struct stat st {};
    if (!Stat(p, st))
        return std::nullopt;
    Stamp s;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    s.ctime = st.st_ctim;
    return s;
}

// Opens a file to be read (a UTF-8 path) without waiting: a pipe in place of a file would hold a
// plain open until a writer came. Only a regular file is kept; -1 with errno set otherwise
// (EISDIR for a folder, ENODEV for a pipe or a device).
int OpenRegularToRead(const std::string& p, struct stat& st)
{
    return KeepIfRegularFile(OpenWithoutWaiting(p.c_str(), O_RDONLY | O_CLOEXEC), st);
}

// ---- Case-insensitive lookup ----
//
// A miss of an exact name falls back to a search of the folder. The folder's names are
// indexed once and the index is kept while the folder's stamp is unchanged, and updated in
// place by this program's own changes, so checking many missing names in a folder of
// 100,000 mails is not quadratic.
class NameIndexCache {
public:
    // The actual name (UTF-8) in `dir` matching `name` without regard to ASCII case.
    std::optional<std::string> FindVariant(const std::string& dir, const std::string& name)
    {
        std::optional<Stamp> stamp = GetStamp(dir);
        if (!stamp)
            return std::nullopt;
        std::string folded = FoldAscii(name);
        {
            std::lock_guard lock(m_mutex);
            auto it = m_entries.find(dir);
            if (it != m_entries.end() && it->second.stamp == *stamp) {
                it->second.lastUse = ++m_clock;
                return Lookup(it->second, folded);
            }
        }
        Entry fresh;
        if (!Scan(dir, fresh))
            return std::nullopt;
        std::optional<std::string> found = Lookup(fresh, folded);
        // The index is kept only when the folder did not change while it was read.
        std::optional<Stamp> after = GetStamp(dir);
        if (after && *after == *stamp) {
            fresh.stamp = *stamp;
            std::lock_guard lock(m_mutex);
            fresh.lastUse = ++m_clock;
            if (m_entries.size() >= kMaxEntries && !m_entries.count(dir))
                EvictOldest();
            m_entries[dir] = std::move(fresh);
        }
        return found;
    }

    // Called before this program changes the entries of `dir`; gives the stamp that
    // After() needs to update the index in place (nothing when `dir` is not indexed).
    std::optional<Stamp> Before(const std::string& dir)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_entries.count(dir))
                return std::nullopt;
        }
        std::optional<Stamp> stamp = GetStamp(dir);
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(dir);
        if (it == m_entries.end())
            return std::nullopt;
        if (!stamp || !(it->second.stamp == *stamp)) {
            m_entries.erase(it);
            return std::nullopt;
        }
        return stamp;
    }

    // After an own change of `dir`: `added`/`removed` are the names (UTF-8) that appeared
    // or went away (empty for none).
    void After(const std::string& dir, const std::optional<Stamp>& before, const std::string& added,
               const std::string& removed)
    {
        if (!before)
            return;
        std::optional<Stamp> now = GetStamp(dir);
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(dir);
        if (it == m_entries.end())
            return;
        Entry& e = it->second;
        if (!now || !(e.stamp == *before)) {
            m_entries.erase(it);
            return;
        }
        if (!removed.empty()) {
            if (e.hasCollisions) {
                m_entries.erase(it);
                return;
            }
            e.names.erase(FoldAscii(removed));
        }
        if (!added.empty()) {
            auto [pos, inserted] = e.names.emplace(FoldAscii(added), added);
            if (!inserted && pos->second != added)
                e.hasCollisions = true;
        }
        e.stamp = *now;
    }

    void Forget(const std::string& dir)
    {
        std::lock_guard lock(m_mutex);
        m_entries.erase(dir);
    }

    // Forgets `dir` and every folder below it.
    void ForgetTree(const std::string& dir)
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            const std::string& k = it->first;
            if (k == dir || (k.size() > dir.size() && k.compare(0, dir.size(), dir) == 0 && k[dir.size()] == '/'))
                it = m_entries.erase(it);
            else
                ++it;
        }
    }

private:
    static constexpr size_t kMaxEntries = 16;

    struct Entry {
        Stamp stamp;
        std::unordered_map<std::string, std::string> names;   // folded -> actual (UTF-8)
        bool hasCollisions = false;
        unsigned long long lastUse = 0;
    };

    static std::optional<std::string> Lookup(const Entry& e, const std::string& folded)
    {
        auto it = e.names.find(folded);
        if (it == e.names.end())
            return std::nullopt;
        return it->second;
    }

    static bool Scan(const std::string& dir, Entry& e)
    {
        DIR* d = ::opendir(dir.c_str());
        if (!d)
            return false;
        while (dirent* ent = ::readdir(d)) {
            std::string_view n = ent->d_name;
            if (n == "." || n == "..")
                continue;
            auto [pos, inserted] = e.names.emplace(FoldAscii(n), std::string(n));
            if (!inserted)
                e.hasCollisions = true;
        }
        ::closedir(d);
        return true;
    }

    void EvictOldest()
    {
        auto oldest = m_entries.begin();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        if (oldest != m_entries.end())
            m_entries.erase(oldest);
    }

    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
    unsigned long long m_clock = 0;
};

NameIndexCache& Names()
{
    static NameIndexCache cache;
    return cache;
}

// The existing UTF-8 path matching `p` case-insensitively, component by component from
// the first missing one.
std::optional<std::string> ResolveUtf8(const std::string& p, int depth = 0)
{
    struct stat st {};
    if (p.empty())
        return std::nullopt;
    if (LStat(p, st))
        return p;
    if (depth > 64)
        return std::nullopt;
    std::string name = BaseName(p);
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    std::string parent = ParentPath(p);
    std::string dir;
    if (parent.empty()) {
        dir = ".";
    } else {
        std::optional<std::string> r = ResolveUtf8(parent, depth + 1);
        if (!r)
            return std::nullopt;
        dir = *r;
    }
    std::optional<std::string> actual = Names().FindVariant(dir, name);
    if (!actual)
        return std::nullopt;
    return parent.empty() ? *actual : JoinPath(dir, *actual);
}

// UTF-8 path for a system call: the exact path when it exists, else its case-insensitive
// match, else the name as given inside its folder's existing spelling (so a new file goes
// into the folder that is there), else the exact path (the call then fails as it should).
std::string OpenPath(std::string_view cp932Path)
{
    std::string p = Cp932PathToUtf8(cp932Path);
    if (std::optional<std::string> r = ResolveUtf8(p))
        return *r;
    std::string name = BaseName(p);
    std::string parent = ParentPath(p);
    if (!parent.empty() && !name.empty() && name != "." && name != "..") {
        if (std::optional<std::string> r = ResolveUtf8(parent))
            return JoinPath(*r, name);
    }
    return p;
}

// Records an own change of one folder in the name index.
class DirChange {
public:
    explicit DirChange(std::string dir) : m_dir(std::move(dir)), m_before(Names().Before(m_dir)) {}
    void Done(const std::string& added, const std::string& removed)
    {
        ErrnoGuard keep;
        Names().After(m_dir, m_before, added, removed);
        m_before.reset();
    }
    ~DirChange()
    {
        // A failed change may have left anything behind: the folder is read again.
        if (m_before) {
            ErrnoGuard keep;
            Names().Forget(m_dir);
        }
    }
    DirChange(const DirChange&) = delete;
    DirChange& operator=(const DirChange&) = delete;

private:
    std::string m_dir;
    std::optional<Stamp> m_before;
};

// ---- Low-level writing ----

// Every write of the program goes through here, a megabyte at most per call: one call with a
// long text makes the system take room for the whole of it in the page cache in large blocks,
// which costs it several times what the same bytes cost a megabyte at a time.
bool WriteAll(int fd, std::string_view bytes)
{
    constexpr size_t kMostPerCall = 1 << 20;
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, std::min(left, kMostPerCall));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Reads `fd` to its end, handing each chunk to `sink`; false on a read error or when `sink`
// returns false.
template <typename Sink>
bool ReadChunks(int fd, Sink&& sink)
{
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof(buf));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        if (!sink(std::string_view(buf, static_cast<size_t>(n))))
            return false;
    }
}

// Reads to the end of the file; more than `limit` bytes fail with EFBIG (a file that grows
// while it is read).
bool ReadAllFd(int fd, std::string& out, size_t sizeHint, size_t limit = SIZE_MAX)
{
    // Straight into the text, so a file read whole is copied once; one byte more than the
    // hint lets the end of the file show without growing.
    out.clear();
    ReserveText(out, sizeHint + 1);
    // Only the bytes expected are cleared: a buffer reused for many files may be far larger.
    out.resize(sizeHint + 1);
    size_t used = 0;
    for (;;) {
        if (used == out.size()) {
            ReserveText(out, out.size() * 2);
            out.resize(out.size() * 2);
        }
        const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        used += static_cast<size_t>(n);
        if (used > limit) {
            out.clear();
            errno = EFBIG;
            return false;
        }
    }
    out.resize(used);
    return true;
}

bool CopyFd(int from, int to)
{
    for (;;) {
        ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (n > 0)
            continue;
        if (n == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
            break;
        return false;
    }
    return ReadChunks(from, [to](std::string_view chunk) { return WriteAll(to, chunk); });
}

// Renames without replacing an existing target; EEXIST when there is one.
bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without RENAME_NOREPLACE: a hard link fails atomically on an existing
    // target; folders cannot be linked, so they are checked first.
    struct stat st {};
    if (LStat(from, st) && S_ISDIR(st.st_mode)) {
        if (LStat(to, st)) {
            errno = EEXIST;
            return false;
        }
        return ::rename(from.c_str(), to.c_str()) == 0;
    }
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

// A path whose final symbolic link is followed, so a write replaces the link's target.
std::string FollowFinalLink(const std::string& p)
{
    struct stat st {};
    if (LStat(p, st) && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(p.c_str(), nullptr)) {
            std::string r = real;
            std::free(real);
            return r;
        }
    }
    return p;
}

// ---- Temporary files of killed saves ----

// Whether the entry `name` of the folder `dirFd` is the temporary file of a save that can no
// longer finish: ".~brl-<pid>-XXXXXX" whose process is gone, or the ".~brl-XXXXXX" of an
// older version (no process named) that has not changed for ten minutes. Scratch files of
// other shapes (".~brl-new-...", ".~brl-csv...") are not saves' and stay.
bool IsStaleSaveFile(int dirFd, std::string_view name)
{
    if (!name.starts_with(kTempPrefix))
        return false;
    const std::string_view rest = name.substr(kTempPrefix.size());
    auto isRandom = [](std::string_view s) {
        return s.size() == 6 && std::all_of(s.begin(), s.end(), [](char c) {
                   return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
               });
    };
    const std::size_t dash = rest.find('-');
    const bool withPid = dash != std::string_view::npos && dash > 0 && isRandom(rest.substr(dash + 1));
    if (!withPid && !isRandom(rest))
        return false;
    struct stat st {};
    if (::fstatat(dirFd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (!withPid)
        return std::time(nullptr) - st.st_mtim.tv_sec > 10 * 60;
    pid_t pid = 0;
    for (char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9' || pid > 100000000)
            return false;
        pid = pid * 10 + (c - '0');
    }
    // A process id taken again by another process keeps the file: it goes at a later start.
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Folders (UTF-8) this process has already cleared of stale temporary files: a killed save's
// leftovers are looked for once per folder, not at every save.
std::mutex g_clearedMutex;
std::unordered_set<std::string> g_clearedFolders;

void MarkCleared(const std::string& dir)
{
    std::lock_guard lock(g_clearedMutex);
    g_clearedFolders.insert(dir);
}

void RemoveStaleSaveFilesIn(int dirFd, const std::string& dir, bool recursive, int depth)
{
    DIR* d = ::fdopendir(dirFd);
    if (!d) {
        ::close(dirFd);
        return;
    }
    MarkCleared(dir);
    bool removed = false;
    std::vector<std::string> subfolders;
    while (dirent* ent = ::readdir(d)) {
        const std::string_view n = ent->d_name;
        if (n == "." || n == "..")
            continue;
        if (IsStaleSaveFile(::dirfd(d), n)) {
            removed |= ::unlinkat(::dirfd(d), ent->d_name, 0) == 0;
            continue;
        }
        if (!recursive || depth >= 32)
            continue;
        bool isDir = ent->d_type == DT_DIR;
        if (ent->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDir = ::fstatat(::dirfd(d), ent->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (isDir)
            subfolders.emplace_back(n);
    }
    for (const std::string& sub : subfolders) {
        const int fd = ::openat(::dirfd(d), sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0)
            RemoveStaleSaveFilesIn(fd, JoinPath(dir, sub), recursive, depth + 1);
    }
    ::closedir(d);
    if (removed)
        Names().Forget(dir);
}

// Before the first save of this process into `dir`.
void ClearFolderOnce(const std::string& dir)
{
    {
        std::lock_guard lock(g_clearedMutex);
        if (g_clearedFolders.count(dir))
            return;
    }
    ErrnoGuard keep;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        RemoveStaleSaveFilesIn(fd, dir, false, 0);
}

// Forces the folder's entries (a rename into it) to the disk. A file system that cannot sync
// folders (EINVAL) has nothing more to give.
bool SyncFolder(const std::string& dir, const std::string& hookPath)
{
    if (!StepAllowed(WriteStep::SyncFolder, hookPath))
        return false;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ErrnoGuard keep;
    ::close(fd);
    return ok;
}

// The first half of an atomic replacement: a new file beside `target`, filled through `fill`
// and forced to the disk. Its path, or empty on a failure, which leaves nothing behind.
// `hookPath` is the path shown to the fault hook.
template <typename Fill>
std::string StageNewFile(const std::string& target, unsigned mode, const std::string& hookPath, Fill fill)
{
    std::string dir = Utf8Parent(target);
    if (!StepAllowed(WriteStep::Open, hookPath))
        return {};
    ClearFolderOnce(dir);
    // The writer's process id in the name tells a later clean-up whether the save can still finish.
    std::string temp = JoinPath(dir, std::string(kTempPrefix) + std::to_string(::getpid()) + "-XXXXXX");
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return {};
    auto fail = [&](bool fdOpen) {
        ErrnoGuard keep;
        if (fdOpen)
            ::close(fd);
        ::unlink(temp.c_str());
        return std::string();
    };
    if (::fchmod(fd, mode & 07777) != 0)
        return fail(true);
    if (!StepAllowed(WriteStep::Write, hookPath) || !fill(fd))
        return fail(true);
    if (!StepAllowed(WriteStep::Sync, hookPath) || ::fsync(fd) != 0)
        return fail(true);
    if (::close(fd) != 0)
        return fail(false);
    return temp;
}

// The second half: the staged file `temp` renamed over `target` (with `noReplace`, only where
// nothing is) and the folder synced. A failed rename removes `temp` and leaves `target` as it
// was; `renamed` tells whether the new file took its place, which it also did when only the
// folder's sync failed.
bool CommitStagedFile(const std::string& temp, const std::string& target, bool noReplace,
                      const std::string& hookPath, bool& renamed)
{
    renamed = StepAllowed(WriteStep::Rename, hookPath) &&
              (noReplace ? RenameNoReplace(temp, target) : ::rename(temp.c_str(), target.c_str()) == 0);
    if (!renamed) {
        ErrnoGuard keep;
        ::unlink(temp.c_str());
        return false;
    }
    return SyncFolder(Utf8Parent(target), hookPath);
}

// Writes a new file beside `target` through `fill`, renames it over `target` and syncs the
// folder. On a failure before the rename nothing at `target` changes.
template <typename Fill>
bool ReplaceAtomically(const std::string& target, unsigned mode, bool noReplace, const std::string& hookPath,
                       Fill fill)
{
    const std::string temp = StageNewFile(target, mode, hookPath, fill);
    bool renamed = false;
    return !temp.empty() && CommitStagedFile(temp, target, noReplace, hookPath, renamed);
}

// ---- The .hidden list ----
//
// One UTF-8 name per line. Kept in memory per folder while the file's stamp is unchanged.
// Stale names (files removed since) are pruned when the list has doubled since it was
// last pruned, so a long-lived trash folder does not grow it without end.
class HiddenLists {
public:
    bool Contains(const std::string& dir, const std::string& name)
    {
        std::lock_guard lock(m_mutex);
        Entry* e = Load(dir);
        return e && e->names.count(name) > 0;
    }

    std::vector<std::string> Names(const std::string& dir)
    {
        std::lock_guard lock(m_mutex);
        Entry* e = Load(dir);
        if (!e)
            return {};
        return {e->names.begin(), e->names.end()};
    }

    // Adds `mark` names and removes `unmark` names; rewrites the list only when it changes.
    bool Update(const std::string& dir, const std::vector<std::string>& mark, const std::vector<std::string>& unmark,
                const std::string& hookPath)
    {
        std::lock_guard lock(m_mutex);
        Entry* e = Load(dir);
        if (!e)
            return false;
        Entry next = *e;
        bool changed = false;
        for (const std::string& n : unmark)
            changed |= next.names.erase(n) > 0;
        for (const std::string& n : mark)
            changed |= next.names.insert(n).second;
        if (!changed)
            return true;
        if (next.names.size() > 64 && next.names.size() > 2 * next.prunedCount) {
            for (auto it = next.names.begin(); it != next.names.end();) {
                struct stat st {};
                if (!LStat(JoinPath(dir, *it), st) && errno == ENOENT)
                    it = next.names.erase(it);
                else
                    ++it;
            }
            next.prunedCount = next.names.size();
        }
        std::string file = JoinPath(dir, kHiddenFile);
        DirChange change(dir);
        if (next.names.empty()) {
            if (::unlink(file.c_str()) != 0 && errno != ENOENT)
                return false;
            change.Done({}, std::string(kHiddenFile));
        } else {
            std::vector<std::string> sorted(next.names.begin(), next.names.end());
            std::sort(sorted.begin(), sorted.end());
            std::string text;
            for (const std::string& n : sorted) {
                text += n;
                text += '\n';
            }
            bool existed = ::access(file.c_str(), F_OK) == 0;
            if (!ReplaceAtomically(file, 0644, false, hookPath, [&](int fd) { return WriteAll(fd, text); }))
                return false;
            change.Done(existed ? std::string() : std::string(kHiddenFile), {});
        }
        next.stamp = GetStamp(file);
        m_entries[dir] = std::move(next);
        return true;
    }

private:
    struct Entry {
        std::optional<Stamp> stamp;                 // nothing when there is no .hidden file
        std::unordered_set<std::string> names;      // UTF-8
        size_t prunedCount = 0;
        unsigned long long lastUse = 0;
    };

    Entry* Load(const std::string& dir)
    {
        std::string file = JoinPath(dir, kHiddenFile);
        std::optional<Stamp> stamp = GetStamp(file);
        auto it = m_entries.find(dir);
        if (it != m_entries.end() && it->second.stamp == stamp) {
            it->second.lastUse = ++m_clock;
            return &it->second;
        }
        Entry e;
        if (stamp) {
            struct stat st {};
            int fd = OpenRegularToRead(file, st);
            std::string text;
            if (fd < 0)
                return nullptr;
            bool ok = ReadAllFd(fd, text, static_cast<size_t>(stamp->size));
            ::close(fd);
            if (!ok)
                return nullptr;
            size_t pos = 0;
            while (pos < text.size()) {
                size_t end = text.find('\n', pos);
                if (end == std::string::npos)
                    end = text.size();
                std::string_view line(text.data() + pos, end - pos);
                if (!line.empty() && line.back() == '\r')
                    line.remove_suffix(1);
                if (!line.empty())
                    e.names.emplace(line);
                pos = end + 1;
            }
        } else if (errno != ENOENT) {
            return nullptr;
        }
        e.stamp = stamp;
        e.prunedCount = e.names.size();
        e.lastUse = ++m_clock;
        if (m_entries.size() >= kMaxEntries && !m_entries.count(dir)) {
            auto oldest = m_entries.begin();
            for (auto j = m_entries.begin(); j != m_entries.end(); ++j)
                if (j->second.lastUse < oldest->second.lastUse)
                    oldest = j;
            m_entries.erase(oldest);
        }
        return &(m_entries[dir] = std::move(e));
    }

    static constexpr size_t kMaxEntries = 16;
    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
    unsigned long long m_clock = 0;
};

HiddenLists& Hidden()
{
    static HiddenLists lists;
    return lists;
}

bool IsHiddenUtf8(const std::string& p) { return Hidden().Contains(Utf8Parent(p), BaseName(p)); }

// A file that did not exist before is never hidden, even when a stale entry names it.
void UnmarkNewFile(const std::string& p, const std::string& hookPath)
{
    ErrnoGuard keep;
    std::string dir = Utf8Parent(p);
    std::string name = BaseName(p);
    if (Hidden().Contains(dir, name))
        Hidden().Update(dir, {}, {name}, hookPath);
}

// Sets the hidden mark of `p` (best effort: the file operation before it already succeeded).
void SetMarkAfterChange(const std::string& p, bool hidden, const std::string& hookPath)
{
    ErrnoGuard keep;
    std::string dir = Utf8Parent(p);
    std::string name = BaseName(p);
    if (hidden)
        Hidden().Update(dir, {name}, {}, hookPath);
    else if (Hidden().Contains(dir, name))
        Hidden().Update(dir, {}, {name}, hookPath);
}

// The folder `name` of `parentFd` (AT_FDCWD: a path) opened to read its entries; null, with
// errno kept, when it cannot be opened.
DIR* OpenDirAt(int parentFd, const char* name, int flags)
{
    int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
    if (fd < 0)
        return nullptr;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ErrnoGuard keep;
        ::close(fd);
    }
    return d;
}

// ---- Tree removal ----

bool RemoveTreeAt(int parentFd, const char* name)
{
    if (::unlinkat(parentFd, name, 0) == 0)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    DIR* d = OpenDirAt(parentFd, name, O_NOFOLLOW);
    if (!d)
        return false;
    const int fd = ::dirfd(d);
    bool ok = true;
    while (dirent* ent = ::readdir(d)) {
        std::string_view n = ent->d_name;
        if (n == "." || n == "..")
            continue;
        if (!RemoveTreeAt(fd, ent->d_name))
            ok = false;
    }
    {
        ErrnoGuard keep;
        ::closedir(d);
    }
    if (!ok)
        return false;
    return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

std::optional<std::string> RealPath(const std::string& p)
{
    char* r = ::realpath(p.c_str(), nullptr);
    if (!r)
        return std::nullopt;
    std::string s = r;
    std::free(r);
    return s;
}

// The resolved location of `path` (its folder's links resolved, a final link kept as the
// link itself) when it lies below `root` (or is `root` when `allowRoot`).
std::optional<std::string> GuardedTarget(std::string_view path, std::string_view root, bool allowRoot)
{
    std::string p = OpenPath(path);
    std::optional<std::string> realRoot = RealPath(OpenPath(root));
    if (!realRoot || *realRoot == "/") {
        errno = EPERM;
        return std::nullopt;
    }
    std::string name = BaseName(p);
    std::optional<std::string> realParent = RealPath(Utf8Parent(p));
    if (!realParent)
        return std::nullopt;
    std::string target;
    if (name.empty() || name == ".") {
        target = *realParent;
    } else if (name == "..") {
        errno = EPERM;
        return std::nullopt;
    } else {
        target = JoinPath(*realParent, name);
    }
    bool below = target.size() > realRoot->size() && target.compare(0, realRoot->size(), *realRoot) == 0 &&
                 target[realRoot->size()] == '/';
    if (!(below || (allowRoot && target == *realRoot))) {
        errno = EPERM;
        return std::nullopt;
    }
    return target;
}

// ---- Wildcards ----

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

size_t CharLen(std::string_view s, size_t i)
{
    return (IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
}

char FoldByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

// ---- Paths ----

std::string ToSystemPath(std::string_view path) { return Cp932PathToUtf8(path); }

std::string FromSystemPath(std::string_view utf8Path) { return Utf8ToCp932(utf8Path); }

std::string ResolveExistingPath(std::string_view path)
{
    std::string p = Cp932PathToUtf8(path);
    std::optional<std::string> r = ResolveUtf8(p);
    if (!r || *r == p)
        return std::string(path);
    return Utf8ToCp932(*r);
}

// ---- Tests of files ----

bool FileExists(std::string_view path)
{
    if (path.empty())
        return false;
    std::string p = OpenPath(path);
    struct stat st {};
    if (!Stat(p, st))
        return false;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    // A device or a pipe is no file the program reads or keeps (a pipe would hold the read).
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    return ::access(p.c_str(), R_OK) == 0;
}

bool IsDirectory(std::string_view path)
{
    struct stat st {};
    return !path.empty() && Stat(OpenPath(path), st) && S_ISDIR(st.st_mode);
}

bool PathExists(std::string_view path)
{
    struct stat st {};
    return !path.empty() && Stat(OpenPath(path), st);
}

std::int64_t GetFileSize(std::string_view path)
{
    struct stat st {};
    if (!Stat(OpenPath(path), st))
        return -1;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    return st.st_size;
}

std::int64_t GetModifiedTime(std::string_view path)
{
    struct stat st {};
    if (!Stat(OpenPath(path), st))
        return -1;
    return st.st_mtim.tv_sec;
}

std::int64_t GetModifiedTimeNs(std::string_view path)
{
    struct stat st {};
    if (!Stat(OpenPath(path), st))
        return -1;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool GetFileState(std::string_view path, FileState& state)
{
    // The exact name first: a reader asks after every file it reads.
    struct stat st {};
    if (!Stat(Cp932PathToUtf8(path), st) && !Stat(OpenPath(path), st))
        return false;
    state.inode = st.st_ino;
    state.size = st.st_size;
    state.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    state.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

std::int64_t GetCreationTime(std::string_view path)
{
    std::string p = OpenPath(path);
    struct statx sx {};
    if (::statx(AT_FDCWD, p.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0)
        return -1;
    if (sx.stx_mask & STATX_BTIME)
        return sx.stx_btime.tv_sec;
    return sx.stx_mtime.tv_sec;
}

bool SetModifiedTime(std::string_view path, std::int64_t seconds)
{
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, OpenPath(path).c_str(), times, 0) == 0;
}

// ---- Reading and writing whole files ----

namespace {

// Opens a file to be read whole; -1 (errno set) for anything but a regular file, or a file
// that cannot be opened.
int OpenToRead(std::string_view path, struct stat& st)
{
    // The name as given nearly always exists: it is looked up without case only when not.
    int fd = OpenRegularToRead(Cp932PathToUtf8(path), st);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR))
        fd = OpenRegularToRead(OpenPath(path), st);
    return fd;
}

} // namespace

bool ReadWholeFile(std::string_view path, std::string& out)
{
    struct stat st {};
    const int fd = OpenToRead(path, st);
    if (fd < 0)
        return false;
    bool ok = ReadAllFd(fd, out, static_cast<size_t>(st.st_size));
    ErrnoGuard keep;
    ::close(fd);
    if (!ok)
        out.clear();
    return ok;
}

bool ReadWholeFileAsOpened(std::string_view path, std::string& out)
{
    return ReadWholeFileAsOpened(path, out, {});
}

HeldFolder::~HeldFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int HeldFolder::Open(std::string_view path, int flags)
{
    // char-start: '/' is below every second byte of a double-byte character.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || slash + 1 == path.size()) {
        errno = ENOENT;
        return -1;
    }
    const std::string_view folder = path.substr(0, slash + 1);
    if (folder != m_folder) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_folder.assign(folder);
        // A folder that cannot be held is not tried again for each of its files.
        m_fd = ::open(Cp932PathToUtf8(folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (m_fd < 0)
        return -1;
    return OpenWithoutWaitingAt(m_fd, Cp932PathToUtf8(path.substr(slash + 1)).c_str(), flags);
}

namespace {

// ReadWholeFileAsOpened, through `folder` when given.
bool ReadWholeAsOpened(std::string_view path, std::string& out, const std::function<bool(std::uint64_t size)>& opened,
                       HeldFolder* folder)
{
    out.clear();
    int fd = folder ? folder->Open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0)
        fd = OpenWithoutWaiting(Cp932PathToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR))
        fd = OpenWithoutWaiting(OpenPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // O_NONBLOCK stays: a read of a regular file never waits on it, and a pipe put in the
    // file's place is refused before any read.
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    bool ok = known && S_ISREG(st.st_mode);
    if (known && !ok)
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    const auto size = static_cast<size_t>(st.st_size);
    ok = ok && (!opened || opened(size));
    if (ok) {
        ReserveText(out, size);
        out.resize(size);
        size_t used = 0;
        while (ok && used < size) {
            const ssize_t n = ::read(fd, out.data() + used, size - used);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n >= 0;
            if (n <= 0)
                break;
            used += static_cast<size_t>(n);
        }
        out.resize(used);   // a file cut short meanwhile gives what it still held
    }
    ErrnoGuard keep;
    ::close(fd);
    if (!ok)
        out.clear();
    return ok;
}

} // namespace

bool ReadWholeFileAsOpened(std::string_view path, std::string& out, const std::function<bool(std::uint64_t size)>& opened)
{
    return ReadWholeAsOpened(path, out, opened, nullptr);
}

bool ReadWholeFileAsOpened(std::string_view path, std::string& out, const std::function<bool(std::uint64_t size)>& opened,
                           HeldFolder& folder)
{
    return ReadWholeAsOpened(path, out, opened, &folder);
}

bool ReadWholeFileWithin(std::string_view path, std::uint64_t limit, std::string& out, std::uint64_t* size)
{
    out.clear();
    if (size)
        *size = 0;
    struct stat st {};
    const int fd = OpenToRead(path, st);
    if (fd < 0)
        return false;
    if (size)
        *size = static_cast<std::uint64_t>(st.st_size);
    // Larger than its kind ever grows: not a byte of it is read.
    bool ok = static_cast<std::uint64_t>(st.st_size) <= limit;
    if (!ok)
        errno = EFBIG;
    else
        ok = ReadAllFd(fd, out, static_cast<size_t>(st.st_size), static_cast<size_t>(std::min<std::uint64_t>(limit, SIZE_MAX)));
    ErrnoGuard keep;
    ::close(fd);
    if (!ok)
        out.clear();
    return ok;
}

bool ReadFilePieces(
    std::string_view path, std::size_t pieceBytes,
    const std::function<std::size_t(std::string_view piece, std::uint64_t fileSize, bool atEnd)>& take)
{
    struct stat st {};
    const int fd = OpenToRead(path, st);
    if (fd < 0)
        return false;
    // One buffer for every piece, so that the memory the reading takes stays that of a piece;
    // what a piece left is moved to the buffer's start and the next read goes after it.
    constexpr std::size_t kLeftRoom = 64;
    pieceBytes = std::max<std::size_t>(pieceBytes, 1);
    std::unique_ptr<char[]> buffer(new char[kLeftRoom + pieceBytes]);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::size_t left = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get() + left, pieceBytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        const std::size_t have = left + static_cast<std::size_t>(n);
        if (n == 0) {
            ok = left == 0 || take(std::string_view(buffer.get(), left), size, true) != kStopReading;
            break;
        }
        const std::size_t kept = take(std::string_view(buffer.get(), have), size, false);
        if (kept == kStopReading || kept > std::min(have, kLeftRoom)) {
            ok = false;
            break;
        }
        std::memmove(buffer.get(), buffer.get() + have - kept, kept);
        left = kept;
    }
    ErrnoGuard keep;
    ::close(fd);
    return ok;
}

bool ReadFileRange(std::string_view path, std::int64_t offset, std::size_t length, std::string& out)
{
    out.clear();
    struct stat st {};
    int fd = OpenRegularToRead(OpenPath(path), st);
    if (fd < 0)
        return false;
    out.resize(length);
    std::size_t got = 0;
    bool ok = true;
    while (got < length) {
        const ssize_t n = ::pread(fd, out.data() + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ErrnoGuard keep;
    ::close(fd);
    out.resize(ok ? got : 0);
    return ok;
}

bool WriteScratchFile(std::string_view path, std::string_view bytes)
{
    std::string p = ToSystemPath(path);
    // A new file rather than a truncated one: truncating a file with data makes ext4 flush
    // it at close, which thousands of attachments would wait for. A link is removed, never
    // followed.
    if (::unlink(p.c_str()) != 0 && errno != ENOENT)
        return false;
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, bytes);
    ErrnoGuard keep;
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

namespace {

// Where a write to `path` goes, and whether (and how) a file is there already.
struct WriteTarget {
    std::string path;          // UTF-8, final link followed
    bool exists = false;
    struct stat st {};
};

bool PrepareWrite(std::string_view path, WriteTarget& t, bool exactName = false)
{
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    t.path = FollowFinalLink(exactName ? ToSystemPath(path) : OpenPath(path));
    t.exists = Stat(t.path, t.st);
    if (!t.exists)
        return true;
    if (S_ISDIR(t.st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (!(t.st.st_mode & S_IWUSR)) {
        errno = EACCES;
        return false;
    }
    return true;
}

} // namespace

// What a staged write keeps until its commit.
struct StagedFile::Pending {
    Pending(WriteTarget target, std::string_view path)
        : target(std::move(target)), hookPath(path), change(Utf8Parent(this->target.path))
    {
    }
    ~Pending()
    {
        if (!temp.empty()) {
            ErrnoGuard keep;
            ::unlink(temp.c_str());
        }
    }

    WriteTarget target;
    std::string hookPath;
    DirChange change;
    std::string temp;   // until it is renamed or removed
};

StagedFile::StagedFile() = default;
StagedFile::~StagedFile() = default;

bool StagedFile::Write(std::string_view path, std::string_view bytes, unsigned mode)
{
    m_pending.reset();
    m_renamed = false;
    WriteTarget t;
    if (!PrepareWrite(path, t))
        return false;
    const unsigned newMode = t.exists ? (mode & t.st.st_mode & 07777) : mode;
    auto pending = std::make_unique<Pending>(std::move(t), path);
    pending->temp = StageNewFile(pending->target.path, newMode, pending->hookPath,
                                 [&](int fd) { return WriteAll(fd, bytes); });
    if (pending->temp.empty())
        return false;
    m_pending = std::move(pending);
    return true;
}

bool StagedFile::Commit()
{
    const std::unique_ptr<Pending> p = std::move(m_pending);
    if (!p) {
        errno = EINVAL;
        return false;
    }
    const std::string temp = std::exchange(p->temp, {});
    if (!CommitStagedFile(temp, p->target.path, false, p->hookPath, m_renamed))
        return false;
    p->change.Done(p->target.exists ? std::string() : BaseName(p->target.path), {});
    if (!p->target.exists)
        UnmarkNewFile(p->target.path, p->hookPath);
    return true;
}

bool WriteFileAtomic(std::string_view path, std::string_view bytes, unsigned mode)
{
    StagedFile staged;
    return staged.Write(path, bytes, mode) && staged.Commit();
}

void RemoveStaleSaveFiles(std::string_view folder, bool recursive)
{
    const std::string dir = OpenPath(folder);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        RemoveStaleSaveFilesIn(fd, dir, recursive, 0);
}

bool AppendToFile(std::string_view path, std::string_view bytes, unsigned mode)
{
    WriteTarget t;
    if (!PrepareWrite(path, t))
        return false;
    DirChange change(Utf8Parent(t.path));
    int fd = ::open(t.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode & 07777);
    if (fd < 0)
        return false;
    // A record the disk cuts short is taken back: the next one never follows half of it.
    bool ok = AppendWholeToFd(fd, bytes, std::string(path));
    {
        ErrnoGuard keep;
        if (::close(fd) != 0 && ok)
            ok = false;
    }
    change.Done(t.exists ? std::string() : BaseName(t.path), {});
    if (!t.exists)
        UnmarkNewFile(t.path, std::string(path));
    return ok;
}

bool AppendWholeToFd(int fd, std::string_view bytes, const std::string& path, long long* size)
{
    long long before = size ? *size : -1;
    if (before < 0) {
        struct stat st{};
        if (::fstat(fd, &st) != 0)
            return false;
        before = static_cast<long long>(st.st_size);
    }
    if (!StepAllowed(WriteStep::Write, path))
        return false;
    if (WriteAll(fd, bytes)) {
        if (size)
            *size = before + static_cast<long long>(bytes.size());
        return true;
    }
    ErrnoGuard keep;
    // Giving back the pages of the cut append needs no space, so it works on a full disk too.
    const bool restored = ::ftruncate(fd, static_cast<off_t>(before)) == 0;
    if (size)
        *size = restored ? before : -1;
    return false;
}

bool SyncFd(int fd, const std::string& path)
{
    return StepAllowed(WriteStep::Sync, path) && ::fdatasync(fd) == 0;
}

bool CreateUniqueFile(std::string_view folder, std::string_view prefix, std::string_view suffix, std::string& path)
{
    std::string dir = OpenPath(folder);
    std::string suffixUtf8 = Cp932PathToUtf8(suffix);
    std::string name = Cp932PathToUtf8(prefix) + "XXXXXX" + suffixUtf8;
    std::string tmpl = JoinPath(dir, name);
    DirChange change(dir);
    int fd = ::mkostemps(tmpl.data(), static_cast<int>(suffixUtf8.size()), O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    change.Done(BaseName(tmpl), {});
    // The six random characters are ASCII, so the CP932 path is the folder, prefix,
    // those characters and suffix as given.
    std::string random = tmpl.substr(tmpl.size() - suffixUtf8.size() - 6, 6);
    path = JoinPath(folder, std::string(prefix) + random + std::string(suffix));
    return true;
}

bool CreateUniqueDirectory(std::string_view folder, std::string_view prefix, std::string& path)
{
    std::string dir = OpenPath(folder);
    std::string tmpl = JoinPath(dir, Cp932PathToUtf8(prefix) + "XXXXXX");
    DirChange change(dir);
    if (!::mkdtemp(tmpl.data()))
        return false;
    change.Done(BaseName(tmpl), {});
    path = JoinPath(folder, std::string(prefix) + tmpl.substr(tmpl.size() - 6));
    return true;
}

// ---- Folders ----

bool CreateDirectory(std::string_view path, unsigned mode)
{
    std::string p = OpenPath(path);
    struct stat st {};
    if (Stat(p, st)) {
        if (S_ISDIR(st.st_mode))
            return true;
        errno = EEXIST;
        return false;
    }
    DirChange change(Utf8Parent(p));
    if (::mkdir(p.c_str(), mode & 07777) != 0) {
        if (errno == EEXIST && Stat(p, st) && S_ISDIR(st.st_mode))
            return true;
        return false;
    }
    change.Done(BaseName(p), {});
    UnmarkNewFile(p, std::string(path));
    return true;
}

bool CreateDirectories(std::string_view path, unsigned mode)
{
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    if (IsDirectory(path))
        return true;
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.remove_suffix(1);
    std::string parent = ParentPath(trimmed);
    if (!parent.empty() && parent != "/" && !CreateDirectories(parent, mode))
        return false;
    return CreateDirectory(trimmed, mode);
}

bool RemoveDirectory(std::string_view path)
{
    std::string p = OpenPath(path);
    DirChange change(Utf8Parent(p));
    if (::rmdir(p.c_str()) != 0)
        return false;
    change.Done({}, BaseName(p));
    Names().ForgetTree(p);
    return true;
}

bool RemoveDirectoryTree(std::string_view path, std::string_view root)
{
    std::optional<std::string> target = GuardedTarget(path, root, false);
    if (!target)
        return false;
    std::string parent = Utf8Parent(*target);
    int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return false;
    DirChange change(parent);
    bool ok = RemoveTreeAt(parentFd, BaseName(*target).c_str());
    {
        ErrnoGuard keep;
        ::close(parentFd);
        Names().ForgetTree(*target);
    }
    if (ok)
        change.Done({}, BaseName(*target));
    return ok;
}

bool EmptyDirectory(std::string_view path, std::string_view root)
{
    std::optional<std::string> target = GuardedTarget(path, root, true);
    if (!target)
        return false;
    DIR* d = OpenDirAt(AT_FDCWD, target->c_str(), O_NOFOLLOW);
    if (!d)
        return false;
    const int fd = ::dirfd(d);
    bool ok = true;
    int firstError = 0;
    while (dirent* ent = ::readdir(d)) {
        std::string_view n = ent->d_name;
        if (n == "." || n == "..")
            continue;
        if (!RemoveTreeAt(fd, ent->d_name) && ok) {
            ok = false;
            firstError = errno;
        }
    }
    ::closedir(d);
    Names().ForgetTree(*target);
    if (!ok)
        errno = firstError;
    return ok;
}

bool MatchWildcard(std::string_view pattern, std::string_view name)
{
    if (pattern.empty() || pattern == "*" || pattern == "*.*")
        return true;
    size_t pi = 0, ni = 0;
    size_t starPi = std::string_view::npos, starNi = 0;
    while (ni < name.size()) {
        if (pi < pattern.size() && pattern[pi] == '*') {
            starPi = pi++;
            starNi = ni;
            continue;
        }
        if (pi < pattern.size()) {
            size_t nl = CharLen(name, ni);
            if (pattern[pi] == '?') {
                ++pi;
                ni += nl;
                continue;
            }
            size_t pl = CharLen(pattern, pi);
            bool same = pl == nl && (pl == 2 ? pattern.compare(pi, 2, name.substr(ni, 2)) == 0
                                             : FoldByte(pattern[pi]) == FoldByte(name[ni]));
            if (same) {
                pi += pl;
                ni += nl;
                continue;
            }
        }
        if (starPi == std::string_view::npos)
            return false;
        pi = starPi + 1;
        starNi += CharLen(name, starNi);
        ni = starNi;
    }
    while (pi < pattern.size() && pattern[pi] == '*')
        ++pi;
    return pi == pattern.size();
}

namespace {

// Whether a directory entry is of the kind `filter` asks for; an entry that cannot be
// examined is not.
bool PassesFilter(int dirFd, const dirent& ent, ListFilter filter)
{
    if (filter == ListFilter::All)
        return true;
    bool isDir;
    if (ent.d_type == DT_DIR) {
        isDir = true;
    } else if (ent.d_type == DT_REG) {
        isDir = false;
    } else {
        struct stat st {};
        if (::fstatat(dirFd, ent.d_name, &st, 0) != 0)
            return false;
        isDir = S_ISDIR(st.st_mode);
    }
    return isDir == (filter == ListFilter::FoldersOnly);
}

} // namespace

bool ListDirectory(std::string_view folder, std::vector<std::string>& names, ListFilter filter,
                   std::string_view pattern)
{
    names.clear();
    std::string dir = OpenPath(folder);
    DIR* d = OpenDirAt(AT_FDCWD, dir.c_str(), 0);
    if (!d)
        return false;
    const int fd = ::dirfd(d);
    while (dirent* ent = ::readdir(d)) {
        std::string_view n = ent->d_name;
        if (n == "." || n == ".." || n == kHiddenFile || n.substr(0, kTempPrefix.size()) == kTempPrefix)
            continue;
        std::string sj = Utf8ToCp932(n);
        if (!MatchWildcard(pattern, sj) || Cp932PathToUtf8(sj) != n || !PassesFilter(fd, *ent, filter))
            continue;
        names.push_back(std::move(sj));
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return true;
}

namespace {

// Visits the entries of `folder` that ListDirectory leaves out because CP932 cannot hold their
// names, of the kind `filter` asks for and matching one of `patterns`, with their UTF-8 names.
template <class Visit>
void ForEachUnrepresentableName(std::string_view folder, ListFilter filter,
                                std::initializer_list<std::string_view> patterns, Visit visit)
{
    std::string dir = OpenPath(folder);
    DIR* d = OpenDirAt(AT_FDCWD, dir.c_str(), 0);
    if (!d)
        return;
    const int fd = ::dirfd(d);
    while (dirent* ent = ::readdir(d)) {
        const std::string_view n = ent->d_name;
        if (n == "." || n == ".." || n == kHiddenFile || n.substr(0, kTempPrefix.size()) == kTempPrefix)
            continue;
        const std::string sj = Utf8ToCp932(n);
        if (Cp932PathToUtf8(sj) == n || !PassesFilter(fd, *ent, filter))
            continue;
        // The extension of such a name is ASCII: the lossy name still shows which pattern it has.
        if (std::any_of(patterns.begin(), patterns.end(), [&](std::string_view p) { return MatchWildcard(p, sj); }))
            visit(n);
    }
    ::closedir(d);
}

} // namespace

int CountUnrepresentableNames(std::string_view folder, ListFilter filter,
                              std::initializer_list<std::string_view> patterns)
{
    int count = 0;
    ForEachUnrepresentableName(folder, filter, patterns, [&](std::string_view) { ++count; });
    return count;
}

std::vector<std::string> UnrepresentableNames(std::string_view folder, ListFilter filter,
                                              std::initializer_list<std::string_view> patterns)
{
    std::vector<std::string> names;
    ForEachUnrepresentableName(folder, filter, patterns,
                               [&](std::string_view name) { names.push_back(Utf8ToReadableCp932(name)); });
    std::sort(names.begin(), names.end());
    return names;
}

// ---- Files ----

bool RemoveFile(std::string_view path)
{
    std::string p = OpenPath(path);
    struct stat st {};
    if (!LStat(p, st))
        return false;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) {
        errno = EACCES;
        return false;
    }
    DirChange change(Utf8Parent(p));
    if (::unlink(p.c_str()) != 0)
        return false;
    change.Done({}, BaseName(p));
    return true;
}

namespace {

enum class Replace { Allow, Refuse };

// Copies `src` (UTF-8) to `dst` atomically with its permission bits and times.
bool CopyRegularFile(const std::string& src, const std::string& dst, Replace replace, const std::string& hookPath)
{
    // Opened without waiting: a pipe in place of the file would hold the open until a writer
    // came; it is refused below like every other kind that is not a file.
    int in = OpenWithoutWaiting(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            errno = EISDIR;
        ErrnoGuard keep;
        ::close(in);
        return false;
    }
    bool ok = ReplaceAtomically(dst, st.st_mode & 07777, replace == Replace::Refuse, hookPath, [&](int out) {
        if (!CopyFd(in, out))
            return false;
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
        return true;
    });
    ErrnoGuard keep;
    ::close(in);
    return ok;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool Move(std::string_view from, std::string_view to, Replace replace)
{
    std::string src = OpenPath(from);
    struct stat srcSt {};
    if (!LStat(src, srcSt))
        return false;
    std::string dst = OpenPath(to);
    struct stat dstSt {};
    bool dstExists = LStat(dst, dstSt);
    if (dstExists && SameFile(srcSt, dstSt)) {
        // Only the spelling changes (or nothing at all): rename to the exact spelling asked.
        dst = Cp932PathToUtf8(to);
        if (dst == src)
            return true;
        dstExists = false;
    }
    if (dstExists) {
        if (replace == Replace::Refuse) {
            errno = EEXIST;
            return false;
        }
        if (!S_ISLNK(dstSt.st_mode) && !S_ISDIR(dstSt.st_mode) && !(dstSt.st_mode & S_IWUSR)) {
            errno = EACCES;
            return false;
        }
    }
    std::string srcDir = Utf8Parent(src), dstDir = Utf8Parent(dst);
    bool wasHidden = IsHiddenUtf8(src);
    bool moved;
    {
        DirChange srcChange(srcDir);
        std::optional<DirChange> dstChange;
        if (dstDir != srcDir)
            dstChange.emplace(dstDir);
        moved = replace == Replace::Refuse ? RenameNoReplace(src, dst) : ::rename(src.c_str(), dst.c_str()) == 0;
        if (!moved && errno == EXDEV && S_ISREG(srcSt.st_mode)) {
            moved = CopyRegularFile(src, dst, replace, std::string(to)) && ::unlink(src.c_str()) == 0;
        }
        if (moved) {
            std::string added = dstExists ? std::string() : BaseName(dst);
            if (dstChange) {
                srcChange.Done({}, BaseName(src));
                dstChange->Done(added, {});
            } else {
                srcChange.Done(added, BaseName(src));
            }
        }
    }
    if (!moved)
        return false;
    if (S_ISDIR(srcSt.st_mode))
        Names().ForgetTree(src);
    // The hidden mark moves with the file; the target's own mark is replaced by it.
    ErrnoGuard keep;
    std::string hookPath(to);
    std::string srcName = BaseName(src), dstName = BaseName(dst);
    if (srcDir == dstDir) {
        std::vector<std::string> mark, unmark;
        if (wasHidden) {
            unmark.push_back(srcName);
            mark.push_back(dstName);
        } else if (Hidden().Contains(dstDir, dstName)) {
            unmark.push_back(dstName);
        }
        if (!mark.empty() || !unmark.empty())
            Hidden().Update(dstDir, mark, unmark, hookPath);
    } else {
        if (wasHidden)
            Hidden().Update(srcDir, {}, {srcName}, hookPath);
        SetMarkAfterChange(dst, wasHidden, hookPath);
    }
    return true;
}

} // namespace

bool RenameFile(std::string_view from, std::string_view to) { return Move(from, to, Replace::Allow); }

bool RenameFileNoReplace(std::string_view from, std::string_view to) { return Move(from, to, Replace::Refuse); }

bool MakeSymbolicLink(std::string_view target, std::string_view link)
{
    const std::string to = OpenPath(link);
    struct stat st {};
    if (LStat(to, st) && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".lnk%d", static_cast<int>(getpid()));
    const std::string scratch = to + suffix;
    ::unlink(scratch.c_str());
    if (::symlink(ToSystemPath(target).c_str(), scratch.c_str()) != 0)
        return false;
    if (::rename(scratch.c_str(), to.c_str()) != 0) {
        const int error = errno;
        ::unlink(scratch.c_str());
        errno = error;
        return false;
    }
    return true;
}

namespace {

bool CopyFileTo(std::string_view from, std::string_view to, bool overwrite, bool exactName)
{
    std::string src = OpenPath(from);
    WriteTarget t;
    if (!PrepareWrite(to, t, exactName))
        return false;
    if (t.exists && !overwrite) {
        errno = EEXIST;
        return false;
    }
    std::string hookPath(to);
    bool wasHidden = IsHiddenUtf8(src);
    {
        DirChange change(Utf8Parent(t.path));
        if (!CopyRegularFile(src, t.path, overwrite ? Replace::Allow : Replace::Refuse, hookPath))
            return false;
        change.Done(t.exists ? std::string() : BaseName(t.path), {});
    }
    SetMarkAfterChange(t.path, wasHidden, hookPath);
    return true;
}

} // namespace

bool CopyFile(std::string_view from, std::string_view to, bool overwrite)
{
    return CopyFileTo(from, to, overwrite, false);
}

bool CopyFileExactName(std::string_view from, std::string_view to, bool overwrite)
{
    return CopyFileTo(from, to, overwrite, true);
}

bool FileExistsExactName(std::string_view path)
{
    struct stat st {};
    const std::string p = ToSystemPath(path);
    return !path.empty() && Stat(p, st) && !S_ISDIR(st.st_mode) && ::access(p.c_str(), R_OK) == 0;
}

// ---- Attributes ----

bool SetHidden(std::string_view path, bool hidden)
{
    std::string p = OpenPath(path);
    struct stat st {};
    if (!LStat(p, st))
        return false;
    std::string dir = Utf8Parent(p);
    std::string name = BaseName(p);
    std::string hookPath(path);
    return hidden ? Hidden().Update(dir, {name}, {}, hookPath) : Hidden().Update(dir, {}, {name}, hookPath);
}

bool IsHidden(std::string_view path)
{
    std::string p = OpenPath(path);
    struct stat st {};
    return LStat(p, st) && IsHiddenUtf8(p);
}

bool SetHiddenMany(std::string_view folder, const std::vector<std::string>& names, bool hidden)
{
    std::string dir = OpenPath(folder);
    std::vector<std::string> actual;
    actual.reserve(names.size());
    bool allFound = true;
    for (const std::string& n : names) {
        std::string p = OpenPath(JoinPath(folder, n));
        struct stat st {};
        if (!LStat(p, st)) {
            allFound = false;
            continue;
        }
        actual.push_back(BaseName(p));
    }
    std::vector<std::string> none;
    bool ok = hidden ? Hidden().Update(dir, actual, none, std::string(folder))
                     : Hidden().Update(dir, none, actual, std::string(folder));
    if (ok && !allFound) {
        errno = ENOENT;
        return false;
    }
    return ok;
}

std::unordered_set<std::string> ReadHiddenNames(std::string_view folder)
{
    std::unordered_set<std::string> out;
    for (const std::string& n : Hidden().Names(OpenPath(folder)))
        out.insert(Utf8ToCp932(n));
    return out;
}

bool SetReadOnly(std::string_view path, bool readOnly)
{
    std::string p = OpenPath(path);
    struct stat st {};
    if (!Stat(p, st))
        return false;
    mode_t mode = st.st_mode & 07777;
    mode = readOnly ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
    return ::chmod(p.c_str(), mode) == 0;
}

bool IsReadOnly(std::string_view path)
{
    struct stat st {};
    return Stat(OpenPath(path), st) && !(st.st_mode & S_IWUSR);
}

bool SetFileMode(std::string_view path, unsigned mode)
{
    return ::chmod(OpenPath(path).c_str(), static_cast<mode_t>(mode & 07777)) == 0;
}

bool GetFileMode(std::string_view path, unsigned& mode)
{
    struct stat st {};
    if (!Stat(OpenPath(path), st))
        return false;
    mode = st.st_mode & 07777;
    return true;
}

bool HasExecuteBit(std::string_view path)
{
    struct stat st {};
    return Stat(OpenPath(path), st) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
}

bool ClearExecuteBits(std::string_view path)
{
    const std::string p = OpenPath(path);
    struct stat st {};
    if (!Stat(p, st))
        return false;
    const mode_t exec = S_IXUSR | S_IXGRP | S_IXOTH;
    return !(st.st_mode & exec) || ::chmod(p.c_str(), st.st_mode & 07777 & ~exec) == 0;
}

// ---- Fault injection ----

WriteFaultHook SetWriteFaultHook(WriteFaultHook hook)
{
    std::lock_guard lock(g_hookMutex);
    WriteFaultHook previous = std::move(g_hook);
    g_hook = std::move(hook);
    return previous;
}

} // namespace brl
