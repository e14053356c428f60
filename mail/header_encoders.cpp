// Subject and address-list headers in encoded-word form.
#include "mail/header_encoders.h"

#include "core/base64.h"
#include "core/charset.h"
#include "core/sjis.h"

#include <algorithm>

namespace {

constexpr size_t kSubjectPieceBytes = 25;

std::string EncodedWord(std::string_view piece, int mode)
{
    if (mode == 4)
        return "=?UTF-8?B?" + EncodeBase64(ConvertAnsiToUtf8(piece)) + "?=";
    if (mode == 1)
        return "=?SJIS?B?" + EncodeBase64(piece) + "?=";
    return "=?ISO-2022-JP?B?" + EncodeJisBase64(piece) + "?=";
}

// An ASCII display name with a character that has a meaning in an address list is quoted,
// so that "Ito, Hanako" stays one name and does not become two entries.
std::string AsciiDisplayName(const std::string& name)
{
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        return name;
    if (name.find_first_of(",;<>@:\"()[]\\") == std::string::npos)
        return name;
    std::string out = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

} // namespace

std::string EncodeSubjectHeader(std::string_view text, int mode)
{
    const std::string clean = WithoutLineBreaks(text);
    if (!HasNonAsciiChars(clean))
        return clean;

    std::string out;
    size_t pos = 0;
    while (pos < clean.size()) {
        size_t start = pos;
        // Whole characters while fewer than 25 bytes are taken: a double-byte character that
        // begins at byte 24 makes a piece of 26.
        while (pos < clean.size() && pos - start < kSubjectPieceBytes)
            pos += IsSjisDoubleByte(clean, pos) ? 2 : 1;
        pos = std::min(pos, clean.size());
        if (!out.empty())
            out += "\r\n ";
        out += EncodedWord(std::string_view(clean).substr(start, pos - start), mode);
    }
    return out;
}

std::string EncodeAddressListHeader(std::string_view text)
{
    const std::string clean = WithoutLineBreaks(text);
    std::string out;
    bool written = false;
    for (int n = 0;; ++n) {
        std::string address, name;
        if (GetAddressListEntry(clean, &address, &name, n).empty())
            break;
        if (address.empty())
            continue;
        if (written)
            out += ',';
        written = true;
        if (!name.empty()) {
            out += HasNonAsciiChars(name) ? "=?ISO-2022-JP?B?" + EncodeJisBase64(name) + "?=" : AsciiDisplayName(name);
            out += " <" + address + ">";
        } else {
            out += address;
        }
    }
    return out;
}
