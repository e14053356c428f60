// Base64 of texts and of ISO-2022-JP header payloads, percent escapes, "name <address>"
// texts, address-list entries, group-list files and the body text as it goes on the wire.
#pragma once

#include "platform/textio.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Base64 of the bytes of `text` up to its first NUL, without line breaks ("abc" -> "YWJj").
std::string EncodeBase64(std::string_view text);
// The same, appended to `out`.
void AppendBase64(std::string& out, std::string_view text);

// The alphabet character of a 6-bit value.
char EncodeBase64Char(int v);

// Payload of B-encoded headers and of SMTP AUTH strings: half-width katakana made
// full-width, converted to ISO-2022-JP, then Base64. A pure ASCII text gives its plain Base64.
std::string EncodeJisBase64(std::string_view text);

// Decodes `src` (blanks skipped, padding or foreign bytes end a group) into `dst` and
// returns the number of decoded bytes. With `toSjis` the decoded bytes are taken as
// ISO-2022-JP and `dst` receives their Shift-JIS form; otherwise `dst` holds exactly the
// decoded bytes (binary safe). `dst` is replaced, its capacity reused.
int DecodeBase64Text(std::string_view src, std::string& dst, bool toSjis);

// 0-63 for an alphabet character, -1 for any other byte ('=' included).
int Base64Value(unsigned char c);
// The same values, 0xFF for any other byte.
unsigned char Base64CharToValue(unsigned char c);

// Removes the CR LF pairs of `text` in place and decodes it up to the first '=' into
// `dst`; returns the number of bytes.
int DecodeBase64InPlace(std::string& text, std::string& dst);
// Decodes a multi-line Base64 text line by line (ISO-2022-JP to Shift-JIS) into one text.
std::string DecodeBase64Lines(std::string_view text);

namespace brl {

// Base64 decoded as it arrives, a line at a time: characters outside the alphabet are skipped
// (RFC 2045 section 6.8), so a stray one shifts nothing after it; '=' ends a group; the last
// group gives its bytes even when its padding is missing.
class Base64Stream {
public:
    void Feed(std::string_view text, std::string& out);
    // The bytes of an unfinished group.
    void Finish(std::string& out);
    // True when characters were skipped or a lone character was left over.
    bool Damaged() const { return m_damaged; }

private:
    void Flush(std::string& out);

    int m_values[4] = {};
    int m_count = 0;
    bool m_damaged = false;
};

} // namespace brl

// Every '%' and the two characters after it become one byte ("%41%42" -> "AB").
std::string DecodePercentEscapes(std::string_view text);

// "name <address>", or the bare address when the name is empty. `flag` is not used.
std::string FormatNameAndAddress(std::string_view name, std::string_view address, int flag = 0);

// The n-th entry (from 0) of a list separated by ',' or ';' outside double quotes, without
// leading blanks; empty past the end. When `address` is given, `address` and `name` (may
// be null) receive the entry split by the installed address splitter.
std::string GetAddressListEntry(std::string_view list, std::string* address, std::string* name, int n);

// The display-name part of an address text after header decoding; returns the position in
// the decoded text where the name part ends. A non-zero `quoteState` means the text starts
// inside a quoted name.
std::size_t ExtractDisplayName(std::string_view text, std::string& name, int quoteState);

// The text between the first pair of double quotes of the decoded text (returns the
// closing quote's position) or, without a closed pair, the whole decoded text, then
// without a final '"' when `dropQuote` is set (returns the decoded length).
std::size_t ExtractQuotedName(std::string_view text, std::string& name, bool dropQuote);

// Group-list file: a header line, then TAB-separated lines (second field the address,
// third the display name). `first` = 0 opens the file and skips its header; each call
// returns 1 with the next line's fields (a missing field gives an empty text), 0 at the
// end or an empty line (the file is then closed). The open file belongs to the calling thread.
int ReadGroupListLine(int first, const std::string& path, std::string& name, std::string& address);

// The "name <address>" texts of every line of a group-list file, joined by ','; empty when
// the file does not exist.
std::string GetGroupFileAddresses(const std::string& path);

// Wraps (when `wrap`) at `width`, makes every line break CR LF (none after the last line
// unless the text ended with one) and converts each line to ISO-2022-JP when `toJis`.
std::string PrepareBodyText(std::string_view text, bool wrap, int width, bool toJis);

namespace brl {

// Every entry of an address list, split as GetAddressListEntry splits it (without leading
// blanks), in one pass; for walking long lists.
std::vector<std::string> SplitAddressList(std::string_view list);
// The same into `entries`, whose strings keep their buffers for the next list.
void SplitAddressList(std::string_view list, std::vector<std::string>& entries);

// The address and the name of one entry of such a list, split by the installed address
// splitter, without leading blanks; both empty for an empty entry.
void SplitAddressEntry(const std::string& entry, std::string& address, std::string& name);

// Reads group-list files; the object form of ReadGroupListLine.
class GroupListReader {
public:
    GroupListReader() = default;

    // Opens the file and skips its header line; false when it cannot be opened.
    bool Open(const std::string& path);
    // Next entry (both outputs emptied first, then set from the fields present); false
    // (and the file closed) at the end or at an empty line.
    bool Next(std::string& name, std::string& address);
    void Close();
    bool IsOpen() const { return m_open; }

private:
    LineReader m_reader;
    bool m_open = false;
};

// The header decoder of stored mail (encoded words, raw ISO-2022-JP) lives in the mail
// layer, which installs it at start. Until then texts are taken as already decoded.
using HeaderTextDecoder = std::function<std::string(std::string_view text)>;
void SetHeaderTextDecoder(HeaderTextDecoder decoder);
std::string DecodeHeaderForNames(std::string_view text);

// The "name <address>" splitter of the mail layer; installed at start. Until then a plain
// split at the angle brackets is used.
using NameAddressSplitter = std::function<void(const std::string& entry, std::string& address, std::string& name)>;
void SetNameAddressSplitter(NameAddressSplitter splitter);

} // namespace brl
