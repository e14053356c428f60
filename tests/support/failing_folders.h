// Folders in which a write fails as it does on a user's machine, one cause each: a read-only
// file system, a full disk, a folder that does not exist, a folder the user may not write to.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace brl::test {

struct FolderFailure {
    std::string cause;    // "read-only", "full", "missing", "denied"
    std::string folder;   // UTF-8 (ASCII) path of the folder the probe was given
    std::string result;   // what the probe returned
};

// Runs `probe` once for each cause with its folder, in a child process that has mount points
// of its own (small tmpfs mounts, a user namespace where the user is not root) and, for
// "denied", no right to write the folder. `base` (an existing folder) holds the folders.
// `prepare`, when given, is run on each folder that can hold files ("missing" cannot) while it
// still takes them, so that a probe finds there the files a save must not lose.
// The results in the order above; empty with `error` set when the child could not make them.
std::vector<FolderFailure> ProbeFailingFolders(const std::string& base,
                                               const std::function<std::string(const std::string& folder)>& probe,
                                               std::string& error,
                                               const std::function<void(const std::string& folder)>& prepare = {});

// A folder made read-only for the calling thread while this lives, for a window test whose
// saves run on that thread: for root, a read-only bind mount in a mount namespace of the
// thread's own (the other threads and processes keep the folder writable); for another user,
// the folder's write permission taken away. Err() is what a write into it fails with (EROFS,
// EACCES), 0 when the folder could not be made read-only (Error() says why).
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::string folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    int Err() const { return m_err; }
    const std::string& Error() const { return m_error; }

private:
    std::string m_folder;   // UTF-8
    int m_err = 0;
    bool m_mounted = false;
    std::string m_error;
};

// A folder whose file system is full while this lives, for a window test whose writes run on
// any thread: a small tmpfs mounted on it and filled to its last byte (what the folder held is
// hidden meanwhile). Only root may mount: Err() is ENOSPC, 0 when the folder could not be made
// full (Error() says why). With `size` and `room`: a tmpfs of `size` bytes, and `room` bytes
// left free once `prepare` has put there what the test needs.
class FullFolder {
public:
    explicit FullFolder(std::string folder);
    FullFolder(std::string folder, std::size_t size, std::size_t room, const std::function<void()>& prepare);
    ~FullFolder();
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    int Err() const { return m_err; }
    const std::string& Error() const { return m_error; }

private:
    std::string m_folder;   // UTF-8
    int m_err = 0;
    bool m_mounted = false;
    std::string m_error;
};

} // namespace brl::test
