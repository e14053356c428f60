// Shift-JIS header texts to the encoded-word form of the outgoing header: the Subject in
// short encoded words in the recipient carrier's character set, address lists with encoded names.
#pragma once

#include "platform/codec_jis.h"

#include <string>
#include <string_view>

// `mode` is a carrier code: 4 (SoftBank) UTF-8, 1 (DoCoMo) Shift_JIS, anything else
// ISO-2022-JP. A text without bytes 0x80 or above comes back unchanged. CR, LF and NUL are
// removed first; longer texts are folded with one encoded word per line. In UTF-8, 〜 − ‖ — ¢ £ ¬
// take the forms `forms` lists (Cp932ToUtf8), Windows' forms without a list.
std::string EncodeSubjectHeader(std::string_view text, int mode, const brl::JisFormsEach* forms = nullptr);

// "name <address>" entries separated by ",", non-ASCII names as ISO-2022-JP encoded words.
// Entries without an address are dropped; CR, LF and NUL are removed first. A name cut in two
// by an unquoted comma ("山田, 太郎 <a@example.jp>") stays one name.
std::string EncodeAddressListHeader(std::string_view text);

namespace brl {

// The longest encoded word a header may carry (RFC 2047).
inline constexpr std::size_t kMaxEncodedWord = 75;

// A text as encoded words in the character set of `mode` (as EncodeSubjectHeader), each at most
// kMaxEncodedWord characters and cut between characters (a half-width kana and the mark it
// takes count as one), joined by `separator`.
std::string EncodeWords(std::string_view text, int mode, std::string_view separator);

// A display name as it stands before "<address>": without one pair of enclosing quotes and
// line breaks; a name with bytes 0x80 or above as ISO-2022-JP encoded words, an ASCII name
// quoted when it holds a character that would split or end an address-list entry (a quote
// or backslash inside it becomes an apostrophe).
std::string EncodeDisplayName(std::string_view name);

// "<display name> <address>" of a From or To header, the name as EncodeDisplayName gives it and
// the address ending at a NUL; the bare address when the name comes to nothing.
std::string NameAndAddressText(std::string_view name, std::string_view address);

} // namespace brl
