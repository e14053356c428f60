#include "mail/oe_messages.h"

#include "mail/dbx_file.h"

#include <cstdio>
#include <ctime>

namespace brl {

namespace {

// FormatDbxFileTime into `text`, whose buffer is kept from one message to the next.
void FormatDbxFileTimeInto(std::uint64_t fileTime, std::string& text)
{
    // 100 ns ticks since 1601 to seconds since 1970.
    const std::int64_t seconds = static_cast<std::int64_t>(fileTime / 10000000ull) - 11644473600ll;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    text.clear();
    if (!localtime_r(&t, &local))
        return;
    const int year = local.tm_year + 1900;
    if (year < 1000 || year > 9999) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%02d:%02d %02d/%02d/%04d", local.tm_hour, local.tm_min, local.tm_mon + 1,
                      local.tm_mday, year);
        text = buffer;
        return;
    }
    // "HH:MM mm/dd/yyyy" written digit by digit: a folder of 100,000 messages has 200,000.
    text.resize(16);
    auto two = [&text](std::size_t at, int value) {
        text[at] = static_cast<char>('0' + value / 10);
        text[at + 1] = static_cast<char>('0' + value % 10);
    };
    two(0, local.tm_hour);
    text[2] = ':';
    two(3, local.tm_min);
    text[5] = ' ';
    two(6, local.tm_mon + 1);
    text[8] = '/';
    two(9, local.tm_mday);
    text[11] = '/';
    two(12, year / 100);
    two(14, year % 100);
}

} // namespace

std::string FormatDbxFileTime(std::uint64_t fileTime)
{
    std::string text;
    FormatDbxFileTimeInto(fileTime, text);
    return text;
}

OeListing ListDbxMessages(const std::string& dbxPath, const std::function<void(const CMailEntry&)>& row,
                          const std::function<void(int percent)>& progress,
                          const std::function<void(int messages)>& found)
{
    OeListing result;
    DbxMappedFile file;
    if (!file.Open(dbxPath))
        return result;
    result.mapped = true;
    const std::uint32_t count = file.Word(kDbxMessageCountAt);
    const std::uint32_t root = file.Word(kDbxMessageRootAt);
    if (!count || !root)
        return result;
    result.messages = static_cast<int>(count);
    try {
        const DbxIndexTree tree(file, root, count);
        if (found)
            found(static_cast<int>(tree.Count()));
        // One record serves every message: its texts keep their buffers from row to row.
        CMailEntry entry;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (progress)
                progress(static_cast<int>(static_cast<std::uint64_t>(i) * 100 / count));
            const DbxMessageInfo info(file, tree.ValueAt(i));
            std::uint32_t flagsLength = 0;
            const unsigned char* flags = info.ValueAt(1, &flagsLength);
            // Without a flags value a message counts as having no flags, and is not listed.
            if (!flags || flagsLength == 0 || !(flags[0] & 0x01))
                continue;
            entry.m_flags = (flags[0] & 0x80) ? kMailRead : 0;
            // Copied into the record's own buffers, which a new string each time would give away.
            entry.m_subject.assign(info.TextViewAt(5));
            entry.m_toLine.assign("To: ").append(info.TextViewAt(19));
            entry.m_fromName.assign(info.TextViewAt(13));
            entry.m_fromAddress.assign(info.TextViewAt(14));
            entry.m_date.clear();
            entry.m_receivedDate.clear();
            std::uint64_t sent = 0;
            if (info.FileTimeAt(2, sent) && (sent >> 32) < 0x4000000u) {
                FormatDbxFileTimeInto(sent, entry.m_date);
                std::uint64_t received = 0;
                if (info.FileTimeAt(18, received) && (received >> 32) < 0x4000000u)
                    FormatDbxFileTimeInto(received, entry.m_receivedDate);
            }
            std::uint32_t priorityLength = 0;
            if (const unsigned char* priority = info.ValueAt(16, &priorityLength); priority && priorityLength) {
                if (priority[0] == 1)
                    entry.m_flags |= kMailHighPriority;
                else if (priority[0] == 5)
                    entry.m_flags |= kMailLowPriority;
            }
            entry.m_filePath = std::to_string(info.IntegerAt(4));
            row(entry);
        }
    } catch (const DbxException& e) {
        result.error = e.Text();
    }
    return result;
}

bool ReadDbxMessage(const std::string& dbxPath, std::uint32_t textOffset, std::string& text, std::string& error)
{
    error.clear();
    DbxMappedFile file;
    if (!file.Open(dbxPath))
        return false;
    try {
        // The tree is read for its check of the file, as the list was made from it.
        const std::uint32_t count = file.Word(kDbxMessageCountAt);
        const std::uint32_t root = file.Word(kDbxMessageRootAt);
        if (count && root)
            DbxIndexTree(file, root, count);
        const DbxMessageText message(file, textOffset);
        text.assign(message.Text());
        return true;
    } catch (const DbxException& e) {
        error = e.Text();
        return false;
    }
}

} // namespace brl
