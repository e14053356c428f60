/*
 * Maps a regular file read-only in Open and unmaps it in Close; m_data and m_size change together,
 * and a null m_data means that nothing is mapped.
 */
#include "platform/mapped_file.h"

#include "platform/fs.h"
#include "platform/fs_open.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brl {

bool MappedFile::Open(std::string_view path, std::uint64_t maxSize)
{
    // An earlier mapping goes first, so a failed Open leaves the object closed.
    Close();
    // A pipe in the file's place is refused below, not waited on.
    const int fd = OpenWithoutWaiting(ToSystemPath(ResolveExistingPath(path)).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // mmap refuses a length of zero. The sign is tested before the cast, which would turn a
    // negative size into a huge one.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0
        || static_cast<std::uint64_t>(st.st_size) > maxSize) {
        ::close(fd);
        return false;
    }
    void* view = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);  // the mapping keeps the file
    if (view == MAP_FAILED)
        return false;
    m_data = static_cast<const unsigned char*>(view);
    m_size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

void MappedFile::Close()
{
    if (m_data)
        ::munmap(const_cast<unsigned char*>(m_data), static_cast<std::size_t>(m_size));
    m_data = nullptr;
    m_size = 0;
}

} // namespace brl
