// A read-only memory map of a whole file, for readers of large binary stores that look at
// records in place instead of copying them.
#pragma once

#include <cstdint>
#include <string_view>

namespace brl {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile() { Close(); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps the file at `path` (CP932). False for a missing, unreadable or empty file, and for
    // one larger than `maxSize` bytes.
    bool Open(std::string_view path, std::uint64_t maxSize);
    void Close();

    const unsigned char* Data() const { return m_data; }
    std::uint64_t Size() const { return m_size; }
    bool IsOpen() const { return m_data != nullptr; }

private:
    const unsigned char* m_data = nullptr;
    std::uint64_t m_size = 0;
};

} // namespace brl
