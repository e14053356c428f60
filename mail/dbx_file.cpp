/*
 * Decodes a .dbx store by following 32-bit offsets through a mapped file. The tree constructor
 * flattens its nodes into one array, the record constructor indexes a record's values, and the
 * text constructor joins a chain of blocks; all three do their checking up front and throw, while
 * the file class reports failure by return value. Tree and text copy what they need, but a record
 * keeps pointers into the mapping, so the file must stay open as long as a record or one of its
 * text views is used. The tree and text constructors also move the file's single read position, so
 * nothing may rely on it across them.
 */
#include "mail/dbx_file.h"

#include "core/text_lines.h"

#include <cstring>
#include <unordered_set>

namespace brl {
namespace {

constexpr const char* kWrongIndex = "Wrong index !";
constexpr const char* kReadFailed = "Error reading from input stream !";
// Nodes, records and text blocks carry their own file offset in their first four bytes. This text
// reports one that does not match the place it was read from.
constexpr const char* kWrongMarker = "Wrong object marker !";
// Deeper trees than this do not occur in a store; a deeper one is damaged.
constexpr int kMaxTreeDepth = 64;

// Builds the value byte by byte, so `p` needs no alignment and the host's byte order plays no
// part: 78 56 34 12 gives 0x12345678. The caller must have made sure that four bytes are there.
std::uint32_t Le32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
        | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// True when [offset, offset + length) lies inside the file.
bool Inside(const DbxMappedFile& file, std::uint64_t offset, std::uint64_t length)
{
    // Subtracts instead of adding, so that a huge length cannot wrap round; the first test keeps
    // the subtraction from going below zero. In a file of 100 bytes, offset 96 with length 4
    // passes and offset 97 fails. Length 0 at the very end is accepted.
    return offset <= file.Size() && length <= file.Size() - offset;
}

struct IndexDescription {
    const char* name;
    int kind;
};

// The position in the table is the index stored in the record, so rows must not be moved or
// removed. The "id" names spell that position in hexadecimal: "id 0b" stands at 11.
constexpr IndexDescription kFolderIndices[32] = {
    {"folder index", 1}, {"index of the parent folder", 1}, {"folder name (newsgroup name)", 4},
    {"dbx file name", 4}, {"id 04", 1}, {"registry key of the account", 4}, {"flags", 1},
    {"messages in the folder", 1}, {"unread messages in the folder", 1},
    {"index for subfolders of 'local folders'", 1}, {"local folder value", 1}, {"id 0b", 0}, {"id 0c", 0},
    {"max message index on server", 1}, {"min message index on server", 1}, {"id 0f", 1},
    {"max message index local", 1}, {"min message index local", 1}, {"messages to download", 1},
    {"id 13", 8}, {"id 14", 0}, {"id 15", 8}, {"id 16", 0}, {"id 17", 0}, {"id 18", 0}, {"id 19", 0},
    {"id 1a", 1}, {"id 1b", 0}, {"watched messages", 1}, {"id 1d", 0}, {"id 1e", 0}, {"id 1f", 0},
};

constexpr IndexDescription kMessageIndices[32] = {
    {"message index", 1}, {"flags", 1}, {"time message created/send", 2}, {"body lines", 1},
    {"message address", 1}, {"original subject", 4}, {"time message saved", 2}, {"message id", 4},
    {"subject", 4}, {"sender eMail address and name", 4}, {"answered to message id", 4},
    {"server/newsgroup/message number", 4}, {"server", 4}, {"sender name", 4}, {"sender eMail address", 4},
    {"id 0f", 0}, {"message priority", 1}, {"message text length", 1}, {"time message created/received", 2},
    {"receiver name", 4}, {"receiver eMail address", 4}, {"id 15", 0}, {"id 16", 1}, {"id 17", 0},
    {"id 18", 1}, {"id 19", 1}, {"OE account name", 4}, {"OE account registry key", 4},
    {"message text structure", 8}, {"id 1d", 0}, {"id 1e", 0}, {"id 1f", 0},
};

} // namespace

// ---- the mapped file ---------------------------------------------------------------------------

bool DbxMappedFile::Open(std::string_view path)
{
    m_position = 0;
    // The limit keeps Size() exact, which narrows the mapping's size to 32 bits.
    m_good = m_map.Open(path, 0xFFFFFFFFull);
    return m_good;
}

void DbxMappedFile::Close()
{
    m_map.Close();
    m_good = false;
    m_position = 0;
}

// The position may be set to the very end, where only a read of 0 bytes succeeds. A failed call
// leaves the position alone but clears m_good, and no later successful Seek or Read sets it again;
// only Open does.
bool DbxMappedFile::Seek(std::uint32_t position)
{
    if (!m_map.IsOpen() || position > Size())
        return m_good = false;
    m_position = position;
    return true;
}

// All or nothing: when the range does not fit, neither the destination nor the position changes.
bool DbxMappedFile::Read(void* destination, std::uint32_t count)
{
    if (!m_map.IsOpen() || !Inside(*this, m_position, count))
        return m_good = false;
    std::memcpy(destination, Data() + m_position, count);
    m_position += count;
    return true;
}

// Works beside Seek and Read without touching the position or m_good. A field outside the file and
// a stored 0 look the same to the caller.
std::uint32_t DbxMappedFile::Word(std::uint32_t offset) const
{
    return m_map.IsOpen() && Inside(*this, offset, 4) ? Le32(Data() + offset) : 0;
}

// ---- the index tree ----------------------------------------------------------------------------

DbxIndexTree::DbxIndexTree(DbxMappedFile& file, std::uint32_t root, std::uint32_t count) : m_file(file)
{
    if (count >= 0x40000000u)
        throw DbxException("Error allocating memory !");
    // Each value takes an entry of a node: a count the file cannot hold is damage, found
    // before the memory for it is taken.
    if (count > static_cast<std::uint64_t>(file.Size() / kDbxNodeSize) * kDbxNodeEntries)
        throw DbxException("To many values to read !");
    // ReadNode must fill each of these slots or throw. With a count of 0 the root is still read
    // and checked, so a bad root throws even for an empty tree.
    m_values.assign(count, 0);
    ReadNode(0, root, 0, count, 0);
}

// Walks the tree in order: first the leading child, then for each entry its own value followed by
// its child. `first` is the slot where this subtree starts and `count` the number of values it
// must deliver. With count 5, a leading child of 2 fills slots 0 and 1, the first entry's value
// goes to slot 2, and that entry's child of 2 fills slots 3 and 4.
void DbxIndexTree::ReadNode(std::uint32_t parent, std::uint32_t node, std::uint32_t first, std::uint32_t count,
                            int depth)
{
    // Added in 64 bits so the sum cannot wrap. It is also the check on a leading child's count,
    // which is passed down untested below.
    if (static_cast<std::uint64_t>(first) + count > m_values.size())
        throw DbxException("To many values to read !");
    // Nodes shared between branches could make the walk run far longer than the file is big.
    if (depth > kMaxTreeDepth || ++m_nodesRead > m_file.Size() / kDbxNodeSize)
        throw DbxException("Error reading node from input stream !");
    // Each level needs its own copy, because the loop goes on with this node's entries after a
    // child has returned.
    unsigned char buffer[kDbxNodeSize];
    if (!m_file.Seek(node) || !m_file.Read(buffer, kDbxNodeSize))
        throw DbxException("Error reading node from input stream !");
    if (Le32(buffer) != node)
        throw DbxException(kWrongMarker);
    // The root is expected to name 0 as its parent. A link that leads to a node of another branch
    // is caught here.
    if (Le32(buffer + 0x0C) != parent)
        throw DbxException("Wrong parent !");
    const int entries = buffer[0x11];
    // The entries start at 0x18 and take 12 bytes each: 24 + 51 * 12 = 636 = 0x27C, exactly the
    // buffer. A larger number would make the loop read past it.
    if (entries > kDbxNodeEntries)
        throw DbxException("Wrong value for entries !");

    std::uint64_t found = 0;
    if (const std::uint32_t child = Le32(buffer + 0x08)) {
        found = Le32(buffer + 0x14);
        ReadNode(node, child, first, static_cast<std::uint32_t>(found), depth + 1);
    }
    for (int e = 0; e < entries; ++e) {
        const unsigned char* entry = buffer + 0x18 + 12 * e;
        // A zero value is an unused entry and takes no slot, but its child is still followed.
        if (const std::uint32_t value = Le32(entry)) {
            if (first + found >= m_values.size())
                throw DbxException("To many values !");
            m_values[first + found] = value;
            ++found;
        }
        if (const std::uint32_t child = Le32(entry + 4)) {
            const std::uint32_t childCount = Le32(entry + 8);
            if (first + found + childCount > m_values.size())
                throw DbxException("To many values to read !");
            ReadNode(node, child, static_cast<std::uint32_t>(first + found), childCount, depth + 1);
            found += childCount;
        }
    }
    // A shortfall would leave slots at 0 and a surplus would push later branches out of place, so
    // each subtree must deliver exactly what its parent announced.
    if (found != count)
        throw DbxException("Wrong number of values found!");
}

std::uint32_t DbxIndexTree::ValueAt(std::uint32_t index) const
{
    if (index >= m_values.size())
        throw DbxException(kWrongIndex);
    return m_values[index];
}

// ---- indexed records ---------------------------------------------------------------------------

DbxIndexedInfo::DbxIndexedInfo(const DbxMappedFile& file, std::uint32_t offset) : m_offset(offset)
{
    if (!Inside(file, offset, 12))
        throw DbxException(kReadFailed);
    const unsigned char* record = file.Data() + offset;
    if (Le32(record) != offset)
        throw DbxException(kWrongMarker);
    m_bodyLength = Le32(record + 4);
    m_word = static_cast<std::uint16_t>(record[8] | record[9] << 8);
    m_entryCount = record[10];
    m_kept = record[11];
    // The body length counts the entry table and the data behind it. For a record at 1000 with 3
    // entries and a body of 40 bytes, the table starts at 1012, the data at 1024, and the body
    // ends at 1052.
    const std::uint64_t tableStart = static_cast<std::uint64_t>(offset) + 12;
    const std::uint64_t dataStart = tableStart + 4ull * m_entryCount;
    const std::uint64_t bodyEnd = tableStart + m_bodyLength;
    if (!Inside(file, tableStart, m_bodyLength) || dataStart > bodyEnd)
        throw DbxException(kReadFailed);

    const unsigned char* table = file.Data() + tableStart;
    int previous = -1;  // the last non-direct entry, whose length the next one settles
    std::uint64_t previousStart = 0;
    for (int e = 0; e < m_entryCount; ++e) {
        const unsigned char* entry = table + 4 * e;
        // The first byte holds the index in its low seven bits, and its top bit marks a value kept
        // in the entry itself. 84 2A 00 00 is index 4 with the direct value 42; 08 10 00 00 is
        // index 8 with its data 16 bytes after dataStart.
        const int index = entry[0] & 0x7F;
        // Seven bits reach 127, but the arrays end at 126.
        if (index == kMaxIndex)
            throw DbxException("Index to big !");
        // Indices 32 apart share a bit, so 4 and 36 look alike in the mask. A clear bit proves
        // absence; a set one does not tell which of them is there.
        m_mask |= 1u << (index % 32);
        if (entry[0] & 0x80) {
            m_values[index] = entry + 1;
            m_lengths[index] = 3;
            continue;
        }
        const std::uint64_t start = dataStart + (Le32(entry) >> 8);
        // A length is the distance to the next start, so starts must not go backwards or the
        // subtraction below would wrap. Equal starts are allowed and give an empty value.
        if (start > bodyEnd || (previous >= 0 && start < previousStart))
            throw DbxException(kReadFailed);
        if (previous >= 0)
            m_lengths[previous] = static_cast<std::uint32_t>(start - previousStart);
        m_values[index] = file.Data() + start;
        // Not known yet; the next non-direct entry or the end of the body settles it. Starts at 0
        // and 12 in 30 bytes of data give the lengths 12 and 18.
        m_lengths[index] = 0;
        previous = index;
        previousStart = start;
    }
    if (previous >= 0)
        m_lengths[previous] = static_cast<std::uint32_t>(bodyEnd - previousStart);
}

int DbxIndexedInfo::CheckIndex(int index)
{
    if (index < 0 || static_cast<unsigned char>(index) >= kMaxIndex)
        throw DbxException(kWrongIndex);
    return index;
}

const char* DbxIndexedInfo::IndexName(int index) const
{
    CheckIndex(index);
    return nullptr;
}

int DbxIndexedInfo::IndexKind(int index) const
{
    CheckIndex(index);
    return 0;
}

const unsigned char* DbxIndexedInfo::ValueAt(int index, std::uint32_t* length) const
{
    CheckIndex(index);
    if (length)
        *length = m_values[index] ? m_lengths[index] : 0;
    return m_values[index];
}

std::uint32_t DbxIndexedInfo::IntegerAt(int index) const
{
    std::uint32_t length = 0;
    const unsigned char* value = ValueAt(index, &length);
    if (!value)
        return 0;
    if (length > 3)
        return Le32(value);
    // Direct values have three bytes and come through here: 2A 01 00 gives 0x2A + 0x100 = 298.
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < length; ++i)
        n |= static_cast<std::uint32_t>(value[i]) << (8 * i);
    return n;
}

std::string DbxIndexedInfo::TextAt(int index) const
{
    // A copy, so it outlives the mapping.
    return std::string(TextViewAt(index));
}

std::string_view DbxIndexedInfo::TextViewAt(int index) const
{
    std::uint32_t length = 0;
    const unsigned char* value = ValueAt(index, &length);
    if (!value || length == 0)
        return {};
    // The last byte is taken to be the terminator and dropped unseen; the text then ends at an
    // earlier NUL if there is one. The direct value 'a' 00 00 is first cut to two bytes and then
    // to "a".
    const std::string_view text(reinterpret_cast<const char*>(value), length - 1);
    return text.substr(0, text.find('\0'));
}

bool DbxIndexedInfo::FileTimeAt(int index, std::uint64_t& fileTime) const
{
    std::uint32_t length = 0;
    const unsigned char* value = ValueAt(index, &length);
    if (!value || length < 8)
        return false;
    // The low half is stored first. On the false return above, `fileTime` keeps its old value.
    fileTime = Le32(value) | static_cast<std::uint64_t>(Le32(value + 4)) << 32;
    return true;
}

const char* DbxFolderInfo::IndexName(int index) const
{
    // Indices from 32 to 126 are valid in a record but have no row in the table.
    return CheckIndex(index) < 32 ? kFolderIndices[index].name : nullptr;
}

int DbxFolderInfo::IndexKind(int index) const
{
    return CheckIndex(index) < 32 ? kFolderIndices[index].kind : 0;
}

const char* DbxMessageInfo::IndexName(int index) const
{
    return CheckIndex(index) < 32 ? kMessageIndices[index].name : nullptr;
}

int DbxMessageInfo::IndexKind(int index) const
{
    return CheckIndex(index) < 32 ? kMessageIndices[index].kind : 0;
}

// ---- message text ------------------------------------------------------------------------------

DbxMessageText::DbxMessageText(DbxMappedFile& file, std::uint32_t firstBlock) : m_first(firstBlock)
{
    // Pass 1: the chain and its length. A chain that comes back to a block, or more text
    // than the file holds, is damage.
    std::vector<std::uint32_t> blocks;
    std::unordered_set<std::uint32_t> seen;
    std::uint64_t total = 0;
    // A block has a header of 16 bytes with its own offset at 0, its text length at 8 and the next
    // block at 12; 0 ends the chain. A firstBlock of 0 skips the loop and ends in "No text found
    // !".
    for (std::uint32_t block = firstBlock; block;) {
        unsigned char header[16];
        if (!file.Seek(block) || !file.Read(header, sizeof header))
            throw DbxException(kReadFailed);
        if (Le32(header) != block || !seen.insert(block).second)
            throw DbxException(kWrongMarker);
        const std::uint32_t length = Le32(header + 8);
        // Pass 2 copies straight from the mapping and relies on this check.
        if (!Inside(file, static_cast<std::uint64_t>(block) + 16, length))
            throw DbxException(kReadFailed);
        // Blocks at different offsets may still overlap, so the sum is limited too; that bounds
        // the memory reserved for the text.
        total += length;
        if (total > file.Size())
            throw DbxException(kReadFailed);
        blocks.push_back(block);
        block = Le32(header + 12);
    }
    if (total == 0)
        throw DbxException("No text found !");
    // Pass 2: the text itself.
    m_text.reserve(total);
    for (std::uint32_t block : blocks)
        m_text.append(reinterpret_cast<const char*>(file.Data()) + block + 16, Le32(file.Data() + block + 8));
}

// Length() counts the whole chain, including what follows a NUL, so it can be larger than the size
// of this view.
std::string_view DbxMessageText::Text() const
{
    std::string_view text(m_text);
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);
    return text;
}

// ---- small helpers -----------------------------------------------------------------------------

bool IsDbxFile(std::string_view path, bool folderFile)
{
    DbxMappedFile file;
    if (!file.Open(path) || file.Size() < kDbxHeaderSize)
        return false;
    const std::uint64_t typeEnd = static_cast<std::uint64_t>(kDbxHeaderSize) + file.Word(kDbxTypeLengthAt);
    if (typeEnd > file.Size())
        return false;
    // Only the folder kind is matched by its value: with `folderFile` false, each other kind is
    // accepted.
    return (file.Word(kDbxKindAt) == kDbxFolderFileKind) == folderFile;
}

// The first empty line counts for neither side; later empty ones are body lines. The lines "A",
// "", "x", "", "y" give 1 header line and 3 body lines.
void CountDbxTextLines(std::string_view text, int& headerLines, int& bodyLines)
{
    headerLines = bodyLines = 0;
    bool inBody = false;
    TextLines lines(text);
    for (std::string_view line; lines.Next(line);) {
        if (inBody)
            ++bodyLines;
        else if (line.empty())
            inBody = true;
        else
            ++headerLines;
    }
}

} // namespace brl
