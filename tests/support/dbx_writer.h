// Builds .dbx stores for tests and benchmarks: the header, index trees of any size, indexed
// records with direct and stored values, and chained message texts. Offsets are returned so
// that a test can damage exactly the structure it wants to.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brl::test {

// Lays out a store in one growing byte string and hands back the file offset of each structure it
// appends. Texts come first, because a message record holds its text's offset, then records, and
// last SetTree, which takes the record offsets and enters the tree in the header. Texts, records
// and nodes start on a 4-byte boundary and open with their own offset. Numbers are little-endian,
// and Put patches those known only later. The free functions below the class turn plain structs
// into field lists for AddRecord.
class DbxWriter {
public:
    static constexpr std::uint32_t kHeaderSize = 0x24BC;
    // 24 bytes of node header and 51 entries of 12 bytes: 24 + 612 = 636 = 0x27C.
    static constexpr std::uint32_t kNodeSize = 0x27C;

    struct Field {
        int index = 0;
        bool direct = false;
        std::string bytes;   // a direct value keeps its first 3 bytes
    };
    static Field Direct(int index, std::uint32_t value)
    {
        return {index, true, std::string{char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF)}};
    }
    static Field Int(int index, std::uint32_t value) { return {index, false, Le32(value)}; }
    static Field Text(int index, const std::string& text) { return {index, false, text + '\0'}; }
    static Field Bytes(int index, std::string bytes) { return {index, false, std::move(bytes)}; }
    static Field FileTime(int index, std::uint64_t ft) { return {index, false, Le32(std::uint32_t(ft)) + Le32(std::uint32_t(ft >> 32))}; }

    explicit DbxWriter(bool folderFile) : m_data(kHeaderSize, '\0')
    {
        Put(0x00, 0xFE12ADCF);
        Put(0x04, folderFile ? 0x6F74FDC6 : 0x6F74FDC5);
        m_folderFile = folderFile;
    }

    // Builds the table of 4-byte entries and the data area side by side, since a stored value's
    // entry holds its position within the data, not in the file. With Int(0, 7) and Text(2, "ab")
    // the entries point at 0 and 4, and the data is 4 + 3 = 7 bytes.
    std::uint32_t AddRecord(const std::vector<Field>& fields)
    {
        const std::uint32_t offset = Align();
        std::string table, data;
        for (const Field& f : fields) {
            if (f.direct) {
                // The high bit marks a direct value, so an index has to stay below 128.
                table += char(f.index | 0x80);
                table += f.bytes.substr(0, 3);
                table.append(3 - std::min<std::size_t>(3, f.bytes.size()), '\0');
            } else {
                const std::uint32_t at = static_cast<std::uint32_t>(data.size());
                table += char(f.index);
                table += char(at & 0xFF);
                table += char((at >> 8) & 0xFF);
                table += char((at >> 16) & 0xFF);
                data += f.bytes;
            }
        }
        const std::uint32_t body = static_cast<std::uint32_t>(table.size() + data.size());
        // The body length leaves out these 12 header bytes: two entries with 7 bytes of data give
        // 8 + 7 = 15.
        m_data += Le32(offset) + Le32(body) + std::string(2, '\0') + char(fields.size()) + '\0' + table + data;
        return offset;
    }

    // The text in blocks of `blockSize` bytes; the offset of the first block.
    std::uint32_t AddText(const std::string& text, std::size_t blockSize = 0x200)
    {
        std::vector<std::uint32_t> blocks;
        // An empty text still gets one block, so there is an offset to return. A text of 1000
        // bytes makes blocks of 512 and 488. blockSize must be above 0, or pos would not advance.
        for (std::size_t pos = 0; pos < text.size() || blocks.empty(); pos += blockSize) {
            const std::string part = text.substr(pos, blockSize);
            const std::uint32_t offset = Align();
            blocks.push_back(offset);
            m_data += Le32(offset) + Le32(0x200) + Le32(static_cast<std::uint32_t>(part.size())) + Le32(0) + part;
            if (text.empty())
                break;
        }
        // A block's successor has no offset until it is appended, so the links are filled in
        // afterwards; the last block keeps 0.
        for (std::size_t i = 0; i + 1 < blocks.size(); ++i)
            Put(blocks[i] + 12, blocks[i + 1]);
        return blocks.front();
    }

    // The index tree over `values` (record offsets), written into the header.
    std::uint32_t SetTree(const std::vector<std::uint32_t>& values)
    {
        // A second call appends a new tree and points the header at it; the old nodes stay in the
        // data.
        const std::uint32_t root = values.empty() ? 0 : Node(values, 0, values.size(), 0);
        Put(m_folderFile ? 0xEC : 0xE4, root);
        Put(m_folderFile ? 0xCC : 0xC4, static_cast<std::uint32_t>(values.size()));
        return root;
    }

    void Put(std::uint32_t offset, std::uint32_t value)
    {
        if (m_data.size() < offset + 4)
            m_data.resize(offset + 4, '\0');
        m_data.replace(offset, 4, Le32(value));
    }
    std::uint32_t Get(std::uint32_t offset) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(m_data.data() + offset);
        return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
    }
    std::string& Data() { return m_data; }

    static std::string Le32(std::uint32_t v)
    {
        return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    }

private:
    std::uint32_t Align()
    {
        m_data.resize((m_data.size() + 3) & ~std::size_t(3), '\0');
        return static_cast<std::uint32_t>(m_data.size());
    }

    // A node holding values [first, first + count): up to 51 in a leaf, else 51 entries with
    // the rest shared among the 52 children.
    std::uint32_t Node(const std::vector<std::uint32_t>& values, std::size_t first, std::size_t count,
                       std::uint32_t parent)
    {
        const std::uint32_t node = Align();
        // The whole node is reserved before any child is built, so children land behind it. Only
        // offsets are kept across the recursion, because appending may move the string's memory.
        m_data.append(kNodeSize, '\0');
        Put(node, node);
        Put(node + 0x0C, parent);
        if (count <= 51) {
            m_data[node + 0x11] = char(count);
            for (std::size_t e = 0; e < count; ++e)
                Put(node + 0x18 + 12 * std::uint32_t(e), values[first + e]);
            return node;
        }
        m_data[node + 0x11] = char(51);
        const std::size_t rest = count - 51;
        std::size_t pos = first;
        // The first children take one more where the rest does not divide evenly: 200 values leave
        // 149, so 45 children get 3 and 7 get 2.
        auto childCount = [&](std::size_t i) { return rest / 52 + (i < rest % 52 ? 1 : 0); };
        // This child holds the values before entry 0, and the child of entry e those right after
        // it. Reading child, entry, child therefore yields the values in their given order. The
        // count stored beside a child covers its whole subtree.
        if (const std::size_t c = childCount(0)) {
            const std::uint32_t child = Node(values, pos, c, node);
            Put(node + 0x08, child);
            Put(node + 0x14, std::uint32_t(c));
            pos += c;
        }
        for (std::uint32_t e = 0; e < 51; ++e) {
            Put(node + 0x18 + 12 * e, values[pos++]);
            if (const std::size_t c = childCount(e + 1)) {
                const std::uint32_t child = Node(values, pos, c, node);
                Put(node + 0x18 + 12 * e + 4, child);
                Put(node + 0x18 + 12 * e + 8, std::uint32_t(c));
                pos += c;
            }
        }
        return node;
    }

    std::string m_data;
    bool m_folderFile = false;
};

// A message record as a mail program leaves it: flags byte, dates, texts and the text offset.
struct DbxMessageFields {
    std::uint32_t flags = 0x81;            // listed (bit 0) and read (bit 7)
    std::uint64_t sent = 0x01C8000000000000ull;
    std::uint64_t received = 0x01C8000000000000ull;
    std::string subject, toName, fromName, fromAddress;
    int priority = 3;
    std::uint32_t textOffset = 0;
    bool withFlags = true, withDates = true, withPriority = true;
};

// Fields go in by rising index. Texts are written even when empty, as a lone terminator.
inline std::vector<DbxWriter::Field> DbxMessageRecord(const DbxMessageFields& m)
{
    std::vector<DbxWriter::Field> f;
    f.push_back(DbxWriter::Direct(0, 1));
    if (m.withFlags)
        f.push_back(DbxWriter::Direct(1, m.flags));
    if (m.withDates)
        f.push_back(DbxWriter::FileTime(2, m.sent));
    // A stored value, because a direct one would cut the offset to 24 bits.
    f.push_back(DbxWriter::Int(4, m.textOffset));
    f.push_back(DbxWriter::Text(5, m.subject));
    f.push_back(DbxWriter::Text(13, m.fromName));
    f.push_back(DbxWriter::Text(14, m.fromAddress));
    if (m.withPriority)
        f.push_back(DbxWriter::Direct(16, static_cast<std::uint32_t>(m.priority)));
    if (m.withDates)
        f.push_back(DbxWriter::FileTime(18, m.received));
    f.push_back(DbxWriter::Text(19, m.toName));
    return f;
}

// A folder record of Folders.dbx.
struct DbxFolderFields {
    std::uint32_t id = 0, parent = 0;
    std::string name, dbxFile, accountKey;
    std::uint32_t order = 0;        // index 9
    std::uint32_t local = 2;        // index 10; 0 hides the folder
};

// An empty file name or account key and an order of 0 are left out, so a reader meets a missing
// field. The local value is written even when 0, since that hides the folder.
inline std::vector<DbxWriter::Field> DbxFolderRecord(const DbxFolderFields& f)
{
    std::vector<DbxWriter::Field> fields{DbxWriter::Int(0, f.id), DbxWriter::Int(1, f.parent),
                                         DbxWriter::Text(2, f.name)};
    if (!f.dbxFile.empty())
        fields.push_back(DbxWriter::Text(3, f.dbxFile));
    if (!f.accountKey.empty())
        fields.push_back(DbxWriter::Text(5, f.accountKey));
    if (f.order)
        fields.push_back(DbxWriter::Int(9, f.order));
    fields.push_back(DbxWriter::Int(10, f.local));
    return fields;
}

} // namespace brl::test
