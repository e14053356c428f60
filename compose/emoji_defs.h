// The emoji definitions of the emoji palette: Define.txt beside the program's pictures and the
// user's captions in UserDefine.txt, the emoji tag built from an entry, and the caption rule.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

inline constexpr int kMaxEmojiEntries = 270;
// Bytes of a definition line that count; the rest of a longer line is dropped.
inline constexpr std::size_t kEmojiLineLimit = 259;

// The three carrier tabs of the palette.
inline constexpr int kEmojiTabDocomo = 0;
inline constexpr int kEmojiTabAu = 1;
inline constexpr int kEmojiTabSoftbank = 2;

} // namespace brl

// One emoji: its code for each carrier (0 or "0" when that carrier lacks it) and its caption.
struct CEmojiEntry {
    std::string caption;
    int docomo = 0;            // Shift-JIS code of the DoCoMo emoji
    int au = 0;                // Shift-JIS code of the au emoji
    int allCarriers = 0;       // 1 when every carrier has the emoji
    std::string softbank = "0";   // ESC c1 c2 c3 SI of the web code, "0" when absent

    bool HasSoftbank() const { return softbank.size() == 5; }
    // The page letter and the cell character of the SoftBank code (0 when absent).
    int SoftbankPage() const { return HasSoftbank() ? static_cast<unsigned char>(softbank[2]) : 0; }
    int SoftbankCell() const { return HasSoftbank() ? static_cast<unsigned char>(softbank[3]) : 0; }
};

namespace brl {

using EmojiTable = std::array<CEmojiEntry, kMaxEmojiEntries>;

// One definition line (without its line break): DoCoMo code, au code, SoftBank code, caption,
// separated by single blanks; the caption runs to the end of the line. A code field that
// begins with "0" or is not a code of its form marks the carrier's emoji absent.
CEmojiEntry ParseEmojiDefinitionLine(std::string_view line);

// Reads the lines of a definition file into the table from entry 0 on, at most 270; entries
// after the last line read keep what they held. Lines may end in CR LF or LF alone. Returns
// the number of lines read.
int ReadEmojiDefinitions(std::string_view bytes, EmojiTable& table);

// The saved form: "%04X %04X %s %s\r\n" per entry ("000" for an absent SoftBank code), from
// the first entry up to the first one with an empty caption.
std::string FormatEmojiDefinitions(const EmojiTable& table);

// The number of entries shown on a tab: those before the first empty caption.
int CountShownEmoji(const EmojiTable& table);

// "<EM %x %04x %02x%02x %s>": DoCoMo code, au code, SoftBank page letter and cell, caption.
std::string BuildEmojiTag(int docomo, int au, int softbankPage, int softbankCell, std::string_view caption);

// A caption may hold Shift-JIS double-byte characters and the printable ASCII characters
// 0x21-0x7D except '"', '<', '>' and '\\'; it must not be empty.
bool IsValidEmojiCaption(std::string_view caption);

// Define.txt in the program's Emoji folder, and the user's UserDefine.txt, which lives in the
// data folder's Emoji folder because the program folder is not the user's to write.
std::string EmojiDefaultDefinitionPath();
std::string EmojiUserDefinitionPath();

// Reads UserDefine.txt when it exists, else Define.txt. False when neither could be read
// (the table is then left as it was).
bool LoadEmojiDefinitions(EmojiTable& table);
// Writes UserDefine.txt through a temporary file; the old file stays on failure. The
// Japanese reason goes to `error`.
bool SaveEmojiDefinitions(const EmojiTable& table, std::string& error);

// The picture of an entry for a carrier tab; empty when that carrier lacks the emoji.
std::string EmojiEntryPicturePath(const CEmojiEntry& entry, int tab);

// Where a picture of w x h sits in a square cell: a picture taller than the cell fills it,
// any other is centred in its own size.
struct CellPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
CellPlacement FitPictureInCell(int width, int height, int cell);

} // namespace brl
