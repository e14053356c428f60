// Shift-JIS header texts to the encoded-word form of the outgoing header: the Subject in
// short encoded words in the recipient carrier's character set, address lists with encoded names.
#pragma once

#include <string>
#include <string_view>

// `mode` is a carrier code: 4 (SoftBank) UTF-8, 1 (DoCoMo) Shift_JIS, anything else
// ISO-2022-JP. A text without bytes 0x80 or above comes back unchanged. CR, LF and NUL are
// removed first; longer texts are folded with one encoded word per line.
std::string EncodeSubjectHeader(std::string_view text, int mode);

// "name <address>" entries separated by ",", non-ASCII names as one ISO-2022-JP encoded word.
// Entries without an address are dropped; CR, LF and NUL are removed first.
std::string EncodeAddressListHeader(std::string_view text);
