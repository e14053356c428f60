// Reader of Outlook Express .dbx stores: the mapped file, the index tree, the indexed records
// of folders and messages, and the chained message text. It only reads. Every offset the file
// gives is checked against the file size, so a damaged or crafted file ends in a DbxException
// carrying an English text, never in a read outside the mapping or an endless walk.
#pragma once

#include "platform/mapped_file.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

class DbxException {
public:
    explicit DbxException(std::string text) : m_text(std::move(text)) {}
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

inline constexpr std::uint32_t kDbxHeaderSize = 0x24BC;
inline constexpr std::uint32_t kDbxFolderFileKind = 0x6F74FDC6;
inline constexpr std::uint32_t kDbxNodeSize = 0x27C;
inline constexpr int kDbxNodeEntries = 51;

// Header fields.
inline constexpr std::uint32_t kDbxKindAt = 0x04;
inline constexpr std::uint32_t kDbxTypeLengthAt = 0x1C;
inline constexpr std::uint32_t kDbxMessageCountAt = 0xC4;
inline constexpr std::uint32_t kDbxFolderCountAt = 0xCC;
inline constexpr std::uint32_t kDbxMessageRootAt = 0xE4;
inline constexpr std::uint32_t kDbxFolderRootAt = 0xEC;

class DbxMappedFile {
public:
    // Files of 4 GB and more are refused, as the format's offsets have 32 bits.
    bool Open(std::string_view path);
    void Close();
    bool Seek(std::uint32_t position);
    bool Read(void* destination, std::uint32_t count);
    bool IsGood() const { return m_good && m_map.IsOpen(); }

    const unsigned char* Data() const { return m_map.Data(); }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(m_map.Size()); }
    // A little-endian 32-bit value at `offset`; 0 outside the file.
    std::uint32_t Word(std::uint32_t offset) const;

private:
    MappedFile m_map;
    std::uint32_t m_position = 0;
    bool m_good = false;
};

class DbxIndexTree {
public:
    DbxIndexTree(DbxMappedFile& file, std::uint32_t root, std::uint32_t count);
    std::uint32_t Count() const { return static_cast<std::uint32_t>(m_values.size()); }
    std::uint32_t ValueAt(std::uint32_t index) const;

private:
    void ReadNode(std::uint32_t parent, std::uint32_t node, std::uint32_t first, std::uint32_t count, int depth);

    DbxMappedFile& m_file;
    std::vector<std::uint32_t> m_values;
    std::uint64_t m_nodesRead = 0;
};

class DbxIndexedInfo {
public:
    static constexpr int kMaxIndex = 127;

    DbxIndexedInfo(const DbxMappedFile& file, std::uint32_t offset);
    virtual ~DbxIndexedInfo() = default;

    // Descriptive name and value kind of an index (0 none, 1 integer, 2 FILETIME, 4 text,
    // 8 raw bytes); the base class knows none.
    virtual const char* IndexName(int index) const;
    virtual int IndexKind(int index) const;

    // The value's bytes (null when absent) and its length.
    const unsigned char* ValueAt(int index, std::uint32_t* length = nullptr) const;
    // 0 when absent; the first 4 bytes of a longer value, else its bytes little-endian.
    std::uint32_t IntegerAt(int index) const;
    // A text value without its terminating NUL; empty when absent.
    std::string TextAt(int index) const;
    // The same text as a view of the mapped file.
    std::string_view TextViewAt(int index) const;
    // A FILETIME value (8 bytes); false when absent or shorter.
    bool FileTimeAt(int index, std::uint64_t& fileTime) const;
    std::uint32_t PresenceMask() const { return m_mask; }
    int EntryCount() const { return m_entryCount; }

protected:
    static int CheckIndex(int index);

private:
    std::uint32_t m_offset = 0;
    std::uint32_t m_bodyLength = 0;
    std::uint16_t m_word = 0;
    int m_entryCount = 0;
    std::uint8_t m_kept = 0;
    std::uint32_t m_mask = 0;
    std::array<const unsigned char*, kMaxIndex> m_values{};
    std::array<std::uint32_t, kMaxIndex> m_lengths{};
};

class DbxFolderInfo : public DbxIndexedInfo {
public:
    using DbxIndexedInfo::DbxIndexedInfo;
    const char* IndexName(int index) const override;
    int IndexKind(int index) const override;
};

class DbxMessageInfo : public DbxIndexedInfo {
public:
    using DbxIndexedInfo::DbxIndexedInfo;
    const char* IndexName(int index) const override;
    int IndexKind(int index) const override;
};

class DbxMessageText {
public:
    DbxMessageText(DbxMappedFile& file, std::uint32_t firstBlock);
    // The text up to its first NUL byte, as a mail program writes it to a file.
    std::string_view Text() const;
    std::uint32_t Length() const { return static_cast<std::uint32_t>(m_text.size()); }

private:
    std::uint32_t m_first = 0;
    std::string m_text;
};

// Whether the file at `path` is a .dbx file of the wanted kind (folder file or message file).
bool IsDbxFile(std::string_view path, bool folderFile);

// Header lines up to the first empty line, then body lines, of a message text.
void CountDbxTextLines(std::string_view text, int& headerLines, int& bodyLines);

} // namespace brl
