// A set of byte strings whose texts are kept in blocks of the set's own: the sets of a web
// search (addresses, home pages, entries seen) reach tens of thousands of texts longer than a
// string keeps in place, and a heap block for each of them costs more than the parse of its
// entry.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace brl {

class TextSet {
public:
    // True when `text` was not yet a member.
    bool Insert(std::string_view text) { return InsertJoined({text}, '\0'); }
    // Inserts the parts joined by `separator`, without making the joined text first.
    bool InsertJoined(std::initializer_list<std::string_view> parts, char separator)
    {
        std::size_t size = parts.size() ? parts.size() - 1 : 0;
        for (std::string_view part : parts)
            size += part.size();
        char* at = Room(size);
        char* p = at;
        bool first = true;
        for (std::string_view part : parts) {
            if (!first)
                *p++ = separator;
            if (!part.empty())
                std::memcpy(p, part.data(), part.size());
            p += part.size();
            first = false;
        }
        if (!m_members.insert(std::string_view(at, size)).second)
            return false;
        m_used += size;
        return true;
    }
    bool Contains(std::string_view text) const { return m_members.count(text) != 0; }
    std::size_t Size() const { return m_members.size(); }
    void Clear()
    {
        m_members.clear();
        m_blocks.clear();
        m_used = m_size = 0;
    }

private:
    static constexpr std::size_t kBlockSize = 16 * 1024;   // below the size malloc maps apart

    // Room for `size` bytes after the members written so far; a text never spans two blocks.
    char* Room(std::size_t size)
    {
        if (m_blocks.empty() || m_size - m_used < size) {
            m_size = std::max(size, kBlockSize);
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(m_size));
            m_used = 0;
        }
        return m_blocks.back().get() + m_used;
    }

    std::unordered_set<std::string_view> m_members;   // views of the blocks
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_used = 0;   // of the last block
    std::size_t m_size = 0;   // of the last block
};

} // namespace brl
