// Failing folders made real: tmpfs mounts in a private mount namespace, a dropped user.
#include "tests/support/failing_folders.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace brl::test {
namespace {

// Makes writes fail with the kernel's own errors, through small tmpfs mounts, read-only mounts and
// removed permissions. ProbeFailingFolders forks a child in which RunChild sets up the folders and
// runs the probe in each; the results come back through a pipe as NUL-terminated strings, three to
// a folder. ReadOnlyFolder and FullFolder do the same kind of setup in the calling process and
// undo it in their destructors. Both set m_err as their last step, so a nonzero Err() means the
// whole setup worked.
bool WriteProcFile(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The kernel takes an id map in a single write, so a short write counts as failure and is not
    // continued.
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// A private mount namespace; where the user is not root, inside a user namespace that maps
// the user to root there.
bool EnterOwnMounts()
{
    if (::geteuid() == 0)
        return ::unshare(CLONE_NEWNS) == 0;
    // Both ids are read before unshare, because inside a new user namespace they show as unmapped
    // until the maps are written.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    // Without privileges, gid_map can be written only after setgroups is denied. User 1000 gives
    // the map "0 1000 1": id 0 inside is 1000 outside, for one id.
    return ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && WriteProcFile("/proc/self/setgroups", "deny") &&
           WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// Fills the file system of `folder` to its last byte.
bool Fill(const std::string& folder)
{
    const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    char block[4096] = {};
    while (::write(fd, block, sizeof block) > 0) {
    }
    // Taken before the next loop overwrites errno; any other error means the disk was not filled.
    // The single bytes then use up what a whole block could not.
    const bool full = errno == ENOSPC;
    while (::write(fd, block, 1) > 0) {
    }
    ::close(fd);
    return full;
}

[[noreturn]] void RunChild(int out, const std::string& base, const std::function<std::string(const std::string&)>& probe,
                           const std::function<void(const std::string&)>& prepare)
{
    std::string records;
    auto run = [&](const char* cause, const std::string& folder) {
        records += std::string(cause) + '\0' + folder + '\0' + probe(folder) + '\0';
    };
    // The records are sent only at the very end, so the parent receives this message alone and
    // passes it on as its error.
    auto fail = [&](const std::string& why) {
        const std::string text = "!" + why + ": " + std::strerror(errno);
        (void)!::write(out, text.data(), text.size());
        ::_exit(1);
    };
    const std::string readOnly = base + "/ro", full = base + "/full", missing = base + "/missing/folder",
                      denied = base + "/denied";
    // An existing folder makes mkdir fail, so each call needs a base without these three.
    for (const std::string& d : {readOnly, full, denied})
        if (::mkdir(d.c_str(), 0755) != 0)
            fail("mkdir " + d);
    ::chmod(base.c_str(), 0755);
    if (prepare)
        prepare(denied);
    ::chmod(denied.c_str(), 0555);
    // Asked before EnterOwnMounts, after which geteuid returns 0 for everyone.
    const bool root = ::geteuid() == 0;
    // A user who is not root meets the permission before the namespace maps it to root.
    std::string deniedRecord;
    if (!root) {
        run("denied", denied);
        // Set aside so that "denied" still comes last in the results.
        deniedRecord.swap(records);
    }
    if (!EnterOwnMounts())
        fail("unshare");
    // Keeps the mounts below from spreading to the namespace the tests run in.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        fail("mount private");
    // The read-only file system is made writable first, for what `prepare` puts there.
    if (::mount("tmpfs", readOnly.c_str(), "tmpfs", prepare ? 0 : MS_RDONLY, "size=64k") != 0)
        fail("mount " + readOnly);
    if (prepare) {
        prepare(readOnly);
        if (::mount(nullptr, readOnly.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            fail("remount " + readOnly);
    }
    if (::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0)
        fail("mount " + full);
    if (prepare)
        prepare(full);
    if (!Fill(full))
        fail("fill " + full);
    run("read-only", readOnly);
    run("full", full);
    run("missing", missing);
    // Root ignores permission bits, so this probe runs as an unprivileged user. It comes last
    // because the step cannot be taken back, and the group goes first because setgid needs the
    // rights setuid gives up.
    if (root) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            fail("setuid");
        run("denied", denied);
    } else {
        records += deniedRecord;
    }
    const char* p = records.data();
    for (std::size_t left = records.size(); left > 0;) {
        const ssize_t n = ::write(out, p, left);
        if (n <= 0)
            ::_exit(1);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ::_exit(0);
}

} // namespace

std::vector<FolderFailure> ProbeFailingFolders(const std::string& base,
                                               const std::function<std::string(const std::string& folder)>& probe,
                                               std::string& error,
                                               const std::function<void(const std::string& folder)>& prepare)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = "pipe";
        return {};
    }
    // The child works on a copy of memory: whatever probe changes there is lost to the caller,
    // except the string it returns.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        RunChild(fds[1], base, probe, prepare);
    }
    ::close(fds[1]);
    std::string bytes;
    char buffer[4096];
    // Read to the end before waiting: a child with more records than the pipe holds would
    // otherwise block in write while the parent waits for it.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    // The check on pid keeps a failed fork from waiting for some other child of the process.
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = bytes.empty() ? std::string("the child ended abnormally") : bytes;
        return {};
    }
    std::vector<FolderFailure> results;
    std::string_view rest = bytes;
    // Cuts off the text up to the next NUL. A NUL inside a probe's result would therefore shift
    // the fields after it.
    auto next = [&] {
        const std::size_t end = rest.find('\0');
        const std::string field(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        return field;
    };
    while (!rest.empty()) {
        FolderFailure f;
        f.cause = next();
        f.folder = next();
        f.result = next();
        results.push_back(std::move(f));
    }
    return results;
}

ReadOnlyFolder::ReadOnlyFolder(std::string folder) : m_folder(std::move(folder))
{
    if (::geteuid() != 0) {
        if (::chmod(m_folder.c_str(), 0555) != 0) {
            m_error = std::string("chmod: ") + std::strerror(errno);
            return;
        }
        m_err = EACCES;
        return;
    }
    // Without CLONE_NEWUSER the namespace may be the calling thread's alone.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(m_folder.c_str(), m_folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        m_error = std::string("mount: ") + std::strerror(errno);
        return;
    }
    // Set before the remount, so that the destructor removes the bind mount even if the next step
    // fails.
    m_mounted = true;
    // With MS_BIND the remount changes only this mount point, not the file system beneath it.
    if (::mount(nullptr, m_folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        m_error = std::string("remount: ") + std::strerror(errno);
        return;
    }
    m_err = EROFS;
}

// For root this must run on the thread that made the object, as the mount exists in that thread's
// namespace.
ReadOnlyFolder::~ReadOnlyFolder()
{
    if (m_mounted)
        ::umount2(m_folder.c_str(), MNT_DETACH);
    else if (m_err == EACCES)
        ::chmod(m_folder.c_str(), 0755);
}

FullFolder::FullFolder(std::string folder) : m_folder(std::move(folder))
{
    if (::geteuid() != 0) {
        m_error = "only root may mount a full file system";
        return;
    }
    if (::mount("tmpfs", m_folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
        m_error = std::string("mount: ") + std::strerror(errno);
        return;
    }
    m_mounted = true;
    if (!Fill(m_folder)) {
        m_error = "could not fill " + m_folder;
        return;
    }
    m_err = ENOSPC;
}

FullFolder::FullFolder(std::string folder, std::size_t size, std::size_t room, const std::function<void()>& prepare)
    : m_folder(std::move(folder))
{
    if (::geteuid() != 0) {
        m_error = "only root may mount a full file system";
        return;
    }
    if (::mount("tmpfs", m_folder.c_str(), "tmpfs", 0, ("size=" + std::to_string(size)).c_str()) != 0) {
        m_error = std::string("mount: ") + std::strerror(errno);
        return;
    }
    m_mounted = true;
    // Runs while the file system still has space, and must hold a callable, as it is not tested
    // for being empty.
    prepare();
    struct stat status {};
    const std::string filler = m_folder + "/filler";
    // Fills everything, then shortens the filler by `room`: a filler of 60000 bytes with room 8192
    // is cut to 51808. One no larger than `room` is emptied.
    if (!Fill(m_folder) || ::stat(filler.c_str(), &status) != 0 ||
        ::truncate(filler.c_str(), status.st_size > static_cast<off_t>(room) ? status.st_size - room : 0) != 0) {
        m_error = "could not fill " + m_folder;
        return;
    }
    m_err = ENOSPC;
}

FullFolder::~FullFolder()
{
    if (m_mounted)
        ::umount2(m_folder.c_str(), MNT_DETACH);
}

} // namespace brl::test
