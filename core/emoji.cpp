// Carrier emoji codes, their pictures, and picture replacement for previews.
#include "core/emoji.h"

#include "core/carrier.h"
#include "core/sjis.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace {

// SoftBank page letters in the order of their Unicode rows 0xE0-0xE5.
constexpr char kSoftbankPages[] = {'G', 'E', 'F', 'O', 'P', 'Q'};

// CP932's user-defined rows: 188 cells each (trail 0x40-0x7E, 0x80-0xFC).
constexpr int kUdaFirstLead = 0xF0;
constexpr int kUdaLastLead = 0xF9;
constexpr int kUdaCellsPerRow = 188;

// The lead byte goes in the high half. A text shorter than two bytes gives 0, which the range
// tests of the three callers below turn into "no emoji".
int PairAt(std::string_view p)
{
    if (p.size() < 2)
        return 0;
    return (static_cast<unsigned char>(p[0]) << 8) | static_cast<unsigned char>(p[1]);
}

// Both bytes of a double-byte character are consumed together, so a trail byte is not taken for
// the start of the next character. `codeAt` answers 0 for a pair that is no emoji, and that pair
// is copied unchanged.
template <typename CodeAt, typename Replace>
std::string ReplaceEmoji(std::string_view text, CodeAt codeAt, Replace replace)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsSjisDoubleByte(text, i)) {
            const int code = codeAt(text.substr(i, 2));
            if (code)
                out += replace(code);
            else
                out.append(text.substr(i, 2));
            i += 2;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

} // namespace

namespace brl {

// Trail byte 0x7F is skipped, so cells 0-62 map to 0x40-0x7E and cells from 63 on start at 0x80.
// U+E63E has index 1598, which is row 8, cell 94: lead 0xF8, trail 0x80 + 31, giving 0xF89F.
int PrivateUseToSjis(int unicode)
{
    const int index = unicode - 0xE000;
    if (index < 0 || index >= (kUdaLastLead - kUdaFirstLead + 1) * kUdaCellsPerRow)
        return 0;
    const int lead = kUdaFirstLead + index / kUdaCellsPerRow;
    const int cell = index % kUdaCellsPerRow;
    const int trail = cell < 63 ? 0x40 + cell : 0x80 + (cell - 63);
    return (lead << 8) | trail;
}

int SjisToPrivateUse(int sjis)
{
    const int lead = (sjis >> 8) & 0xFF;
    const int trail = sjis & 0xFF;
    if (lead < kUdaFirstLead || lead > kUdaLastLead || trail < 0x40 || trail == 0x7F || trail > 0xFC)
        return 0;
    // Trails above the gap at 0x7F are one cell lower than their distance from 0x40: 0x9F is cell
    // 94, so 0xF89F returns to U+E63E.
    const int cell = trail < 0x7F ? trail - 0x40 : trail - 0x41;
    return 0xE000 + (lead - kUdaFirstLead) * kUdaCellsPerRow + cell;
}

} // namespace brl

// Leads 0xF3 and 0xF4 become 0xED and 0xEE, while 0xF6 and 0xF7 become 0xEB and 0xEC: 0xF340 gives
// 0xED40, 0xF640 gives 0xEB40. No range is tested, so the caller must pass an au code.
int AuEmojiSjisToMailCode(int code)
{
    const int lead = (code >> 8) & 0xFF;
    return (lead == 0xF3 || lead == 0xF4) ? code - 0x600 : code - 0xB00;
}

int AuEmojiMailCodeToSjis(int code)
{
    const int lead = (code >> 8) & 0xFF;
    return (lead == 0xED || lead == 0xEE) ? code + 0x600 : code + 0xB00;
}

// "476A" has page byte 0x47 ('G', row 0) and cell 0x6A - 0x20 = 0x4A, giving U+E04A. A page byte
// outside kSoftbankPages gives 0.
int SoftbankWebcodeToUnicode(std::string_view hex)
{
    const int page = HexPairToByte(hex);
    const int cell = HexPairToByte(hex.size() > 2 ? hex.substr(2) : std::string_view());
    for (int row = 0; row < 6; ++row)
        if (kSoftbankPages[row] == page)
            return ((0xE0 + row) << 8) | ((cell - 0x20) & 0xFF);
    return 0;
}

int DocomoEmojiCodeAt(std::string_view p)
{
    const int v = PairAt(p);
    return (v >= 0xF840 && v <= 0xF9FC) ? v : 0;
}

// The range is tested on the mail form but the Shift-JIS form is returned, because the picture
// files are named by it: 0xED40 leads to "f340.gif".
int AuEmojiCodeAt(std::string_view p)
{
    const int v = PairAt(p);
    return (v >= 0xEB40 && v <= 0xEEFC) ? AuEmojiMailCodeToSjis(v) : 0;
}

int SoftbankEmojiUnicodeAt(std::string_view p)
{
    // A pair outside the user-defined rows becomes 0 here and fails the range test. The upper
    // bound also keeps the row within 0xE0-0xE5, which ReplaceSoftbankEmojiWithImages relies on to
    // index kSoftbankPages.
    const int u = brl::SjisToPrivateUse(PairAt(p));
    return (u >= 0xE001 && u <= 0xE53E) ? u : 0;
}

std::string GetEmojiPicturePath(int code, int carrier)
{
    std::string name;
    if (carrier == kCarrierDocomo || carrier == kCarrierAu)
        name = brl::Format("%x.gif", static_cast<unsigned>(code));
    else if (carrier == kCarrierSoftbank)
        name = brl::Format("%c%x.gif", static_cast<char>((code >> 8) & 0xFF), static_cast<unsigned>(code & 0xFF));
    else
        return {};
    // The pictures may be spelled in any case.
    return brl::ResolveExistingPath(brl::JoinPath(brl::ProgramFolder(), "Emoji", name));
}

std::string FormatEmojiImageTag(int code, int carrier)
{
    const std::string path = GetEmojiPicturePath(code, carrier);
    if (path.empty())
        return {};
    return "<IMG src=\"" + path + "\" border=\"0\" align=\"middle\">";
}

std::string ReplaceDocomoEmojiWithImages(std::string_view text)
{
    return ReplaceEmoji(text, DocomoEmojiCodeAt, [](int code) { return FormatEmojiImageTag(code, kCarrierDocomo); });
}

std::string ReplaceAuEmojiWithImages(std::string_view text)
{
    return ReplaceEmoji(text, AuEmojiCodeAt, [](int code) { return FormatEmojiImageTag(code, kCarrierAu); });
}

std::string ReplaceSoftbankEmojiWithImages(std::string_view text)
{
    return ReplaceEmoji(text, SoftbankEmojiUnicodeAt, [](int u) {
        // Undoes SoftbankWebcodeToUnicode: U+E04A becomes page 'G' and cell 0x6A, hence "G6a.gif".
        const int page = kSoftbankPages[((u >> 8) & 0xFF) - 0xE0];
        const int cell = (u & 0xFF) + 0x20;
        return FormatEmojiImageTag((page << 8) | cell, kCarrierSoftbank);
    });
}

int CountEmojiTags(std::string_view text, bool html)
{
    int count = 0;
    // Stepping by single bytes is enough in Shift-JIS text: '<' and '&' lie below 0x40, the lowest
    // trail byte, so neither can be half of a character.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view rest = text.substr(i);
        if (html) {
            if (MatchPrefix(rest, "&lt;EM ") || MatchPrefix(rest, "<IMG"))
                ++count;
        } else if (MatchPrefix(rest, "<EM ")) {
            ++count;
        }
    }
    return count;
}
