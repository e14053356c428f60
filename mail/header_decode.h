// Decoding of header texts of stored mail into Shift-JIS: RFC 2047 encoded words, raw
// ISO-2022-JP runs, quoted-printable text, and the split of "name <address>" entries.
#pragma once

#include <string>
#include <string_view>

// Decodes `text` into `out` (replaced). Encoded words of ISO-2022-JP (also spelt
// "iso-2202-jp"), Shift_JIS (x-sjis), us-ascii, UTF-8 and every set iconv knows become
// Shift-JIS; raw ISO-2022-JP runs (ESC $ B, ESC $ @, ESC ( I, and JIS X 0212 after ESC $ ( D,
// '?' for what CP932 lacks) become Shift-JIS and TAB a blank. The blank between two encoded
// words is dropped; a blank next to text that only looks like one stays.
// With `quotedPrintable` the text is first decoded as quoted-printable; when it ends with a
// lone "=" (a soft line break) `out` holds that decoding alone and the result is 1.
// Otherwise the result is 0.
int DecodeHeaderText(std::string_view text, std::string& out, int quotedPrintable = 0);
// The same, the decoded text returned.
std::string DecodeHeaderToString(std::string_view text, int quotedPrintable = 0);

// A header value as DecodeHeaderText decodes it, after raw UTF-8 (RFC 6532) is made Shift-JIS:
// a value that is not ASCII is read as UTF-8 when it is valid UTF-8 (IsNonAsciiUtf8), except
// where every byte past ASCII is also a half-width katakana of Shift-JIS and the kana are the
// likelier reading ("ﾕｷ", "NETﾏｶ" stay kana; "Iñaki", "Иван", "non è stata", "90°", "£600" are
// UTF-8); else as Shift-JIS.
std::string DecodeHeaderValue(std::string_view text);

// Which readings a raw header value allows: ASCII (encoded words included) needs neither;
// bytes that are no valid UTF-8 read only as Shift-JIS; a byte past ASCII that is no
// half-width kana, or a character of three bytes, only as UTF-8; a value of two-byte UTF-8
// characters that are also half-width kana reads either way. The values of one mail are
// written by one mailer: a value only one reading takes decides its doubtful neighbours.
enum class RawValueReading { Ascii, Utf8Only, SjisOnly, Either };
// The readings of `text`; for Either, `utf8OverKana` gets how much likelier the UTF-8 reading
// is (natural log in quarter units, above 0: UTF-8), which DecodeHeaderValue takes alone, and
// `lone` (when given) whether its one character past ASCII, a sign or letter of European
// text, stands beside ASCII words or digits ("α 2", "Zoom в 10", "£600", "Invoice 12 ñ"), which
// only the mail around it can weigh; one CP932 lacks standing as a word of two kana does
// ("Fw: ﾈｵ 77", "ﾃｽ Tanaka") is no such character. With `names` the value is a list of
// addresses and display names (From, To, Cc), which hold no price, ordinal or one-letter word
// of a sentence.
RawValueReading ReadingsOfRawValue(std::string_view text, long& utf8OverKana, bool* lone = nullptr, bool names = false);
// DecodeHeaderValue with the reading chosen by the caller.
std::string DecodeHeaderValueAs(std::string_view text, bool utf8);

// The one quoted-printable decoder of stored mail. One line (without its line break) is decoded
// and appended to `out`: "=" and two hex digits (either case) become one byte, every other byte
// is copied. True when the line ends in a soft break: "=" followed by nothing or only by blanks
// and tabs (blanks at the end of an encoded line were added in transport, RFC 2045 section
// 6.7). A "=" that begins no escape is kept as written and sets `damaged` when given.
bool AppendQuotedPrintableLine(std::string_view line, std::string& out, bool* damaged = nullptr);
// A text of CR LF lines decoded line by line as above: a soft break joins two lines.
std::string DecodeQuotedPrintable(std::string_view text, bool* damaged = nullptr);
// 0-15 for a hexadecimal digit of either case, -1 for any other character.
int ParseHexDigit(char c);

// Splits one decoded address entry ("name <address>", "\"name\" <address>", a bare address
// followed by a name) into the address and the display name, each at most 259 bytes and
// trimmed; a name holding ',' or ';' comes back in double quotes.
void SplitNameAndAddress(std::string_view text, std::string& address, std::string& name);

// The address-like token at the start of `text` (after blanks, up to a blank, '"', ',', '<',
// '>', '[', ']', a double-byte character or 260 bytes) into `out`; 1 when it holds a mail
// address, else 0.
int ExtractAddressToken(std::string_view text, std::string& out);

// When `text` begins with "=?ISO-2022-JP?B?" (any case): the encoded characters up to "?="
// (at most 260 scanned) into `out`, and the number of characters consumed including "?=";
// 0 (and `out` empty) otherwise.
int ExtractIso2022JpBWord(std::string_view text, std::string& out);

namespace brl {

// Installs the decoder and the name splitter above as the ones the shared address and
// display-name helpers of core/ use. Called at start-up.
void InstallMailHeaderDecoders();

} // namespace brl
