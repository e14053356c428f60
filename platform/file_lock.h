// A lock on a file (flock(2)) that the kernel lets go when its holder ends, however it ends:
// for what one running program holds among others over the same files.
#pragma once

#include <string>

namespace brl {

class FileLock {
public:
    enum class Kind { Shared, Exclusive };
    enum class Wait { Yes, No };

    FileLock() = default;
    ~FileLock() { Unlock(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens `systemPath` (UTF-8, as the system names it; created with mode 0600 when missing, a
    // link at it refused, anything but a plain file refused with EINVAL) and takes the lock,
    // waiting for it or not. False when the file cannot be had, or, without waiting, when
    // another holder's lock stands in the way (errno EWOULDBLOCK). A lock held before is let go
    // first.
    bool Lock(const std::string& systemPath, Kind kind, Wait wait = Wait::Yes);
    // The same on a file that is there already, never made: false with ENOENT also when the
    // file was removed before the lock was had (its last holder took it away on leaving).
    bool LockExisting(const std::string& systemPath, Kind kind, Wait wait = Wait::Yes);
    void Unlock();
    bool Held() const { return m_fd >= 0; }

private:
    bool Take(const std::string& systemPath, int openFlags, Kind kind, Wait wait);

    int m_fd = -1;
};

} // namespace brl
