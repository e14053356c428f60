// Stored password form and the byte scrambling of stored mail files.
#include "core/scramble.h"

#include <algorithm>

namespace {

// The stored password form's constants: an ASCII letter, symbol and letter before the
// reversed bytes, two letters and a symbol after them. They are part of the settings file
// format: changing them makes stored passwords unreadable.
constexpr std::string_view kPasswordPrefix = "Q#v";
constexpr std::string_view kPasswordSuffix = "mK%";

// Passwords up to this length keep the short form's reading rule (7 to 51 stored bytes).
constexpr std::size_t kShortPasswordMax = 45;

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;

} // namespace

std::string ScramblePassword(std::string_view text, int scramble)
{
    if (text.empty())
        return {};
    const std::size_t affix = kPasswordPrefix.size() + kPasswordSuffix.size();
    if (scramble) {
        // Long passwords are scrambled as well; their stored form is only longer.
        std::string out;
        out.reserve(text.size() + affix);
        out.append(kPasswordPrefix);
        out.append(text.rbegin(), text.rend());
        out.append(kPasswordSuffix);
        return out;
    }
    const bool shortForm = text.size() >= affix + 1 && text.size() <= kShortPasswordMax + affix;
    const bool longForm = text.size() > kShortPasswordMax + affix &&
                          text.substr(text.size() - kPasswordSuffix.size()) == kPasswordSuffix;
    if ((!shortForm && !longForm) || text.substr(0, kPasswordPrefix.size()) != kPasswordPrefix)
        return std::string(text);
    std::string_view inner = text.substr(kPasswordPrefix.size(), text.size() - affix);
    return std::string(inner.rbegin(), inner.rend());
}

// Each token is replaced by its image, and the image is read back as the same token, so the
// function is its own inverse for every byte sequence:
//   CR LF            stays CR LF (the line structure stays visible)
//   0xF2 0xF5        <-> 0xFF 0xF5 (its complement would read back as a CR LF)
//   0x00 0x0A        stays as it is (the complement of 0xFF 0xF5, now taken)
//   0x00 x / 0xFF x  a two-byte token, complemented byte by byte
//   any other byte   its complement
// Texts without 0x00, 0xFF and the pair 0xF2 0xF5 get exactly the plain complement form
// (with CR LF kept), and stored files of that form read back unchanged.
void ScrambleText(std::string& buf)
{
    const std::size_t n = buf.size();
    auto* p = reinterpret_cast<unsigned char*>(buf.data());
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        const bool hasNext = i + 1 < n;
        const unsigned char next = hasNext ? p[i + 1] : 0;
        if (c == kCr && hasNext && next == kLf) {
            i += 2;
        } else if (c == 0xF2 && hasNext && next == 0xF5) {
            p[i] = 0xFF;
            i += 2;
        } else if ((c == 0x00 || c == 0xFF) && hasNext) {
            if (c == 0xFF && next == 0xF5) {
                p[i] = 0xF2;
            } else if (!(c == 0x00 && next == kLf)) {
                p[i] = static_cast<unsigned char>(~c);
                p[i + 1] = static_cast<unsigned char>(~next);
            }
            i += 2;
        } else {
            p[i] = static_cast<unsigned char>(~c);
            ++i;
        }
    }
}

void ScrambleTextInPlace(std::string& buf)
{
    ScrambleText(buf);
}

void ScrambleStringText(std::string& text)
{
    ScrambleText(text);
}

void ScrambleStringText2(std::string& text)
{
    ScrambleText(text);
}
