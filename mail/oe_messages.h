// The messages of one Outlook Express folder file: the rows of its mail list and the text of
// one message, read from the memory-mapped .dbx file.
#pragma once

#include "core/mail_records.h"

#include <cstdint>
#include <functional>
#include <string>

namespace brl {

// "%02d:%02d %02d/%02d/%04d" of a FILETIME in local time.
std::string FormatDbxFileTime(std::uint64_t fileTime);

struct OeListing {
    bool mapped = false;    // the file could be mapped (its header read)
    std::string error;      // the reader's English text when the file is damaged
    int messages = 0;       // the count the header gives
};

// Calls `row` for each listed message in tree order: read flag, priority, subject, "To: " +
// receiver, sender name and address, both dates (only for a sent time the format can show)
// and, as the file path, the decimal offset of the message text. `progress` (may be empty)
// gets the percentage before each message. `found` (may be empty) gets the number of
// messages the index holds before the first row, so a caller can make room for them. A
// damaged file stops the listing with `error` set; rows given before it stand.
OeListing ListDbxMessages(const std::string& dbxPath, const std::function<void(const CMailEntry&)>& row,
                          const std::function<void(int percent)>& progress = {},
                          const std::function<void(int messages)>& found = {});

// The text of the message whose text starts at `textOffset`, up to its first NUL byte.
// False with `error` set (the reader's text, or empty when the file cannot be mapped).
bool ReadDbxMessage(const std::string& dbxPath, std::uint32_t textOffset, std::string& text, std::string& error);

} // namespace brl
