// The quoted-printable encoder of text parts (the transfer encoding beside Base64).
#pragma once

#include <string>

// The quoted-printable form of a (normally ISO-2022-JP) text: lines kept to 76 characters, "="
// and "." always escaped.
std::string EncodeQuotedPrintable(const std::string& text);
