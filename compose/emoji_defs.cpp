// Emoji definitions: reading, writing, tags and captions.
#include "compose/emoji_defs.h"

#include "core/carrier.h"
#include "core/emoji.h"
#include "core/file_helpers.h"
#include "core/sjis.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <cerrno>

namespace brl {

namespace {

// Turns emoji definition text into a fixed table of entries and back, and derives tags, picture
// paths and cell positions from entry data. Loading cuts a line to its counted part, splits it at
// single blanks and checks each code field by itself, so a bad code marks one carrier absent and
// leaves the rest of the line in force. The first empty caption ends the list for display and for
// saving alike, so a gap hides the entries after it. An absent code is written with a leading 0,
// which the parser reads back as absent.
bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A DoCoMo or au field: four hexadecimal digits not beginning with "0"; else absent (0).
int ParseCodeField(std::string_view field)
{
    // Characters past the fourth are ignored, so "F89Fxx" gives 0xF89F, while "F89" and "0ABC"
    // give 0.
    if (field.size() < 4 || field[0] == '0')
        return 0;
    for (std::size_t i = 0; i < 4; ++i)
        if (!IsHexDigit(field[i]))
            return 0;
    return HexQuadToWord(field.substr(0, 4));
}

// The SoftBank field: three printable characters not beginning with "0".
std::string ParseSoftbankField(std::string_view field)
{
    if (field.size() < 3 || field[0] == '0')
        return "0";
    for (std::size_t i = 0; i < 3; ++i) {
        const auto c = static_cast<unsigned char>(field[i]);
        if (c < 0x21 || c > 0x7E)
            return "0";
    }
    // The stored form is five bytes, ESC, the three characters and SI. HasSoftbank tests for
    // exactly that length, and the page and cell are read at offsets 2 and 3, so "$Ab" yields page
    // 'A' and cell 'b'.
    std::string code;
    code += '\x1B';
    code.append(field.substr(0, 3));
    code += '\x0F';
    return code;
}

// The line as far as it counts: up to its line break, a NUL or the line limit, without
// splitting a double-byte character.
std::string_view CountedPart(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '\r' || c == '\n' || c == '\0')
            break;
        // The limit is tested with the whole character: a double-byte one starting at offset 258
        // would end at 260, past 259, so the line is cut before it.
        const std::size_t step = IsSjisDoubleByte(line, i) ? 2 : 1;
        if (i + step > kEmojiLineLimit)
            break;
        i += step;
    }
    return line.substr(0, i);
}

} // namespace

CEmojiEntry ParseEmojiDefinitionLine(std::string_view line)
{
    line = CountedPart(line);
    std::string_view fields[3];
    std::size_t pos = 0;
    int found = 0;
    // Two blanks in a row make an empty field and shift the later ones, since no run of blanks is
    // skipped.
    for (; found < 3; ++found) {
        const std::size_t blank = line.find(' ', pos);
        if (blank == std::string_view::npos)
            break;
        fields[found] = line.substr(pos, blank - pos);
        pos = blank + 1;
    }
    CEmojiEntry entry;
    // Fields never reached stay empty views, which both parsers take as absent.
    if (found < 3) {
        // A line of fewer than four fields: its codes count, its caption stays empty.
        fields[found] = line.substr(pos);
    } else {
        entry.caption.assign(line.substr(pos));
    }
    entry.docomo = ParseCodeField(fields[0]);
    entry.au = ParseCodeField(fields[1]);
    entry.softbank = ParseSoftbankField(fields[2]);
    entry.allCarriers = entry.docomo && entry.au && entry.HasSoftbank() ? 1 : 0;
    return entry;
}

int ReadEmojiDefinitions(std::string_view bytes, EmojiTable& table)
{
    int count = 0;
    std::size_t pos = 0;
    // A CR before the line feed is left in the slice and cut off by CountedPart. A final line
    // break adds no entry, but a blank line in between takes a slot with an empty caption.
    while (pos < bytes.size() && count < kMaxEmojiEntries) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos)
            end = bytes.size();
        table[static_cast<std::size_t>(count++)] = ParseEmojiDefinitionLine(bytes.substr(pos, end - pos));
        pos = end + 1;
    }
    return count;
}

int CountShownEmoji(const EmojiTable& table)
{
    int n = 0;
    while (n < kMaxEmojiEntries && !table[static_cast<std::size_t>(n)].caption.empty())
        ++n;
    return n;
}

std::string FormatEmojiDefinitions(const EmojiTable& table)
{
    std::string out;
    const int shown = CountShownEmoji(table);
    for (int i = 0; i < shown; ++i) {
        const CEmojiEntry& e = table[static_cast<std::size_t>(i)];
        // Takes the three characters from between ESC and SI, the form ParseSoftbankField expects.
        const std::string softbank = e.HasSoftbank() ? e.softbank.substr(1, 3) : std::string("000");
        out += Format("%04X %04X %s %s\r\n", static_cast<unsigned>(e.docomo & 0xFFFF),
                      static_cast<unsigned>(e.au & 0xFFFF), softbank.c_str(), e.caption.c_str());
    }
    return out;
}

std::string BuildEmojiTag(int docomo, int au, int softbankPage, int softbankCell, std::string_view caption)
{
    // The masks hold page and cell to two digits each. Codes 0xF89F and 0xF660 with 'A', 'b' and
    // "sun" give "<EM f89f f660 4162 sun>"; an absent DoCoMo code is a single "0", an absent au
    // code "0000".
    return Format("<EM %x %04x %02x%02x ", static_cast<unsigned>(docomo), static_cast<unsigned>(au),
                  static_cast<unsigned>(softbankPage & 0xFF), static_cast<unsigned>(softbankCell & 0xFF))
           + std::string(caption) + ">";
}

bool IsValidEmojiCaption(std::string_view caption)
{
    if (caption.empty())
        return false;
    for (std::size_t i = 0; i < caption.size();) {
        // Double-byte characters are skipped first because their second byte can equal '\\'
        // (0x5C), which the single-byte test would refuse.
        if (IsSjisDoubleByte(caption, i)) {
            i += 2;
            continue;
        }
        const auto c = static_cast<unsigned char>(caption[i]);
        // The lower bound also refuses the blank, and the upper one '~' and single-byte katakana.
        if (c < 0x21 || c > 0x7D || c == '"' || c == '<' || c == '>' || c == '\\')
            return false;
        ++i;
    }
    return true;
}

std::string EmojiDefaultDefinitionPath()
{
    return ResolveExistingPath(JoinPath(ProgramFolder(), "Emoji", "Define.txt"));
}

std::string EmojiUserDefinitionPath()
{
    return JoinPath(GetDataFolderPath(), "Emoji", "UserDefine.txt");
}

bool LoadEmojiDefinitions(EmojiTable& table)
{
    std::string bytes;
    const std::string user = EmojiUserDefinitionPath();
    // A user file that exists but cannot be read falls through to the default definitions. One
    // that was read settles the matter, even if it held no lines.
    if (!GetDataFolderPath().empty() && FileExists(user) && ReadWholeFile(user, bytes)) {
        ReadEmojiDefinitions(bytes, table);
        return true;
    }
    if (!ReadWholeFile(EmojiDefaultDefinitionPath(), bytes))
        return false;
    ReadEmojiDefinitions(bytes, table);
    return true;
}

bool SaveEmojiDefinitions(const EmojiTable& table, std::string& error)
{
    error.clear();
    if (GetDataFolderPath().empty()) {
        error = "データフォルダが決まっていません"_sj;
        return false;
    }
    const std::string path = EmojiUserDefinitionPath();
    if (!CreateDirectories(ParentPath(path)) || !WriteFileAtomic(path, FormatEmojiDefinitions(table))) {
        // errno is copied before the message strings are built, since building them may overwrite
        // it.
        const int reason = errno;
        error = SaveFailureText(path + "\n\n" + "キャプションデータを保存できませんでした。"_sj, path, reason);
        return false;
    }
    return true;
}

std::string EmojiEntryPicturePath(const CEmojiEntry& entry, int tab)
{
    switch (tab) {
    case kEmojiTabDocomo:
        return entry.docomo ? GetEmojiPicturePath(entry.docomo, kCarrierDocomo) : std::string();
    case kEmojiTabAu:
        return entry.au ? GetEmojiPicturePath(entry.au, kCarrierAu) : std::string();
    case kEmojiTabSoftbank:
        return entry.HasSoftbank()
                   ? GetEmojiPicturePath((entry.SoftbankPage() << 8) | entry.SoftbankCell(), kCarrierSoftbank)
                   : std::string();
    default:
        return {};
    }
}

CellPlacement FitPictureInCell(int width, int height, int cell)
{
    // Only the height decides: in a cell of 20, a 12 x 24 picture is stretched to 20 x 20, while a
    // 12 x 14 one keeps its size at x 4, y 3.
    if (height > cell)
        return {0, 0, cell, cell};
    return {(cell - width) / 2, (cell - height) / 2, width, height};
}

} // namespace brl
