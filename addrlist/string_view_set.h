// A flat hash set of byte strings for the list loader's address lookups: open addressing
// with the hash kept beside each entry, so that 100,000 lookups stay in cache-friendly
// memory. Insert views bytes that must outlive the set; InsertCopy keeps a copy of its own,
// for texts in buffers that are reused or freed while the set lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace brl {

class StringViewSet {
public:
    explicit StringViewSet(std::size_t expected = 0);

    // True when the text was not in the set yet.
    bool Insert(std::string_view text);
    bool InsertCopy(std::string_view text);
    bool Contains(std::string_view text) const;
    std::size_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }

private:
    // 16 bytes; a null data pointer marks a free entry.
    struct Entry {
        const char* data = nullptr;
        std::uint32_t size = 0;
        std::uint32_t hash = 0;
    };
    static std::uint32_t Hash(std::string_view text);
    std::size_t Find(std::string_view text, std::uint32_t hash) const;
    bool Add(std::string_view text, bool copy);
    void Rehash(std::size_t capacity);
    std::string_view Keep(std::string_view text);

    std::vector<Entry> m_entries;
    std::size_t m_mask = 0;
    std::size_t m_count = 0;
    // The copies of InsertCopy, in blocks that never move.
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_blockUsed = 0;
};

} // namespace brl
