// A flat hash set of byte strings.
#include "addrlist/string_view_set.h"

#include <algorithm>
#include <cstring>

namespace brl {

// Keeps texts as views in a power-of-two table probed one slot at a time, so that a hash masked
// with the capacity minus one gives the first slot to try. Insert and InsertCopy both run through
// Add, which grows the table, hashes the text and lets Find name either its entry or the free slot
// it belongs in; Contains asks the same question without writing. At most half of the slots are
// filled, which is what ends a probe for an absent text. Texts are never taken out, so no probe
// chain can break.
StringViewSet::StringViewSet(std::size_t expected)
{
    std::size_t capacity = 16;
    // For 100 expected texts the size doubles from 16 to 256, the first power of two not below
    // 200, so filling up to that count causes no further rehash.
    while (capacity < expected * 2)
        capacity *= 2;
    Rehash(capacity);
}

namespace {

// The data pointer of an empty text: never null, so that null can mark a free entry.
constexpr char kEmpty[1] = {};

std::uint64_t Mix(std::uint64_t h)
{
    h ^= h >> 31;
    h *= 0x7FB5D329728EA185ULL;
    h ^= h >> 27;
    h *= 0x81DADEF4BC2DD44DULL;
    h ^= h >> 33;
    return h;
}

} // namespace

std::uint32_t StringViewSet::Hash(std::string_view text)
{
    // Eight bytes at a time; the tail is read into a zeroed word.
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ text.size();
    const char* p = text.data();
    std::size_t left = text.size();
    while (left >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDULL;
        h ^= h >> 32;
        p += 8;
        left -= 8;
    }
    if (left) {
        std::uint64_t w = 0;
        std::memcpy(&w, p, left);
        h = (h ^ w) * 0xFF51AFD7ED558CCDULL;
    }
    return static_cast<std::uint32_t>(Mix(h));
}

std::size_t StringViewSet::Find(std::string_view text, std::uint32_t hash) const
{
    std::size_t i = hash & m_mask;
    for (;;) {
        const Entry& e = m_entries[i];
        if (!e.data)
            return i;
        // An empty view may have no data at all, which memcmp must not be given.
        if (e.hash == hash && e.size == text.size() &&
            (text.empty() || std::memcmp(e.data, text.data(), text.size()) == 0))
            return i;
        i = (i + 1) & m_mask;
    }
}

bool StringViewSet::Insert(std::string_view text)
{
    return Add(text, false);
}

bool StringViewSet::InsertCopy(std::string_view text)
{
    return Add(text, true);
}

bool StringViewSet::Add(std::string_view text, bool copy)
{
    // Growing comes before Find, as a rehash moves the entries and would leave the found slot
    // stale. A duplicate can trigger it too.
    if ((m_count + 1) * 2 > m_entries.size())
        Rehash(m_entries.size() * 2);
    const std::uint32_t hash = Hash(text);
    Entry& e = m_entries[Find(text, hash)];
    if (e.data)
        return false;
    const char* data = text.empty() ? kEmpty : copy ? Keep(text).data() : text.data();
    e = {data, static_cast<std::uint32_t>(text.size()), hash};
    ++m_count;
    return true;
}

std::string_view StringViewSet::Keep(std::string_view text)
{
    constexpr std::size_t kBlock = 1 << 16;
    // A text over 64 KiB gets a block of its own size; m_blockUsed then exceeds kBlock, so the
    // next text opens a fresh block.
    if (m_blocks.empty() || m_blockUsed + text.size() > kBlock) {
        m_blocks.push_back(std::make_unique<char[]>(std::max(kBlock, text.size())));
        m_blockUsed = 0;
    }
    char* at = m_blocks.back().get() + m_blockUsed;
    std::memcpy(at, text.data(), text.size());
    m_blockUsed += text.size();
    return {at, text.size()};
}

bool StringViewSet::Contains(std::string_view text) const
{
    return m_entries[Find(text, Hash(text))].data != nullptr;
}

void StringViewSet::Rehash(std::size_t capacity)
{
    std::vector<Entry> old = std::move(m_entries);
    m_entries.assign(capacity, Entry{});
    m_mask = capacity - 1;
    for (const Entry& e : old) {
        if (!e.data)
            continue;
        // The kept hash gives the new slot. No texts are compared, since the entries are already
        // distinct.
        std::size_t i = e.hash & m_mask;
        while (m_entries[i].data)
            i = (i + 1) & m_mask;
        m_entries[i] = e;
    }
}

} // namespace brl
