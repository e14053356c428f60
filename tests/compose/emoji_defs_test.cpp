// Emoji definitions: the reader on good and broken lines, the writer's saved form, the tag, the
// caption rule, the save through a temporary file and the fitting of pictures into a cell.
#include "compose/emoji_defs.h"

#include "core/file_helpers.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace brl {
namespace {

// Follows an emoji definition from a text line to an entry, a table, a saved file and a tag.
// ParseEmojiDefinitionLine splits one line into two carrier codes, a Softbank sequence and a
// caption; ReadEmojiDefinitions does so for a whole text and fills the table from its start, and
// FormatEmojiDefinitions turns the table back into text. The file test loads and saves through the
// data folder, which must be set beforehand. The last test covers the placing of pictures in a
// square cell.
TEST(EmojiDefinitionLine, FieldsAndAbsentCodes)
{
    struct Case {
        const char* name;
        std::string line;
        int docomo;
        int au;
        std::string softbank;
        std::string caption;
        int all;
    };
    // An unreadable or zero code becomes 0, and an unusable Softbank field becomes "0". F6G0 gives
    // 0 rather than the value of its valid start. The last column is 1 only if all three codes are
    // present. The length of 19 keeps the bytes behind the NUL in the test string.
    const Case cases[] = {
        {"complete", "F8C0 F68A $PN ＲＶ"_sj, 0xF8C0, 0xF68A, "\x1B$PN\x0F", "ＲＶ"_sj, 1},
        {"lower-case codes", "f89f f660 $Gj a b", 0xF89F, 0xF660, "\x1B$Gj\x0F", "a b", 1},
        {"codes beginning with 0", "0000 F68A 0 x", 0, 0xF68A, "0", "x", 0},
        {"not hexadecimal", "ZZZZ F6G0 $P x", 0, 0, "0", "x", 0},
        {"short line", "F8C0 F68A", 0xF8C0, 0xF68A, "0", "", 0},
        {"two blanks make an empty field", "F8C0  $PN x", 0xF8C0, 0, "\x1B$PN\x0F", "x", 0},
        {"CR ends the line", "F8C0 F68A $PN cap\r", 0xF8C0, 0xF68A, "\x1B$PN\x0F", "cap", 1},
        {"binary bytes end at NUL", std::string("F8C0 F68A $PN ab\0cd", 19), 0xF8C0, 0xF68A, "\x1B$PN\x0F", "ab", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CEmojiEntry e = ParseEmojiDefinitionLine(c.line);
        EXPECT_EQ(e.docomo, c.docomo);
        EXPECT_EQ(e.au, c.au);
        EXPECT_EQ(e.softbank, c.softbank);
        EXPECT_EQ(e.caption, c.caption);
        EXPECT_EQ(e.allCarriers, c.all);
    }
}

TEST(EmojiDefinitionLine, ALongCaptionIsCutWithoutSplittingACharacter)
{
    // These are 14 bytes, and each character added below takes two more in Shift_JIS.
    std::string line = "F8C0 F68A $PN ";
    while (line.size() < 1024)
        line += "あ"_sj;
    const CEmojiEntry e = ParseEmojiDefinitionLine(line);
    EXPECT_LE(e.caption.size() + 14, kEmojiLineLimit);
    // An odd length would mean that the cut left half a character.
    EXPECT_EQ(e.caption.size() % 2, 0u);
    EXPECT_EQ(e.caption.substr(0, 2), "あ"_sj);
}

TEST(EmojiDefinitions, AtMost270LinesAreReadAndLaterEntriesKeepTheirContent)
{
    EmojiTable table;
    table[5].caption = "old";
    std::string file;
    for (int i = 0; i < 300; ++i)
        file += "F8C0 F68A $PN c" + std::to_string(i) + "\n";   // LF-only lines
    EXPECT_EQ(ReadEmojiDefinitions(file, table), kMaxEmojiEntries);
    EXPECT_EQ(table[269].caption, "c269");
    // A line was read for this entry, so the old caption is replaced.
    EXPECT_EQ(table[5].caption, "c5");

    EmojiTable shortTable;
    shortTable[3].caption = "kept";
    EXPECT_EQ(ReadEmojiDefinitions("F8C0 F68A $PN a\r\nF8C0 F68A $PN b\r\n", shortTable), 2);
    // Entries beyond the last line are not cleared; a caller who wants them empty must pass a new
    // table.
    EXPECT_EQ(shortTable[3].caption, "kept");
}

TEST(EmojiDefinitions, SavedFormIsUpperCaseAndStopsAtTheFirstEmptyCaption)
{
    EmojiTable table;
    // The third line has no caption and so ends the list: the complete fourth line is neither
    // counted nor saved.
    ReadEmojiDefinitions("f8c0 f68a $PN ＲＶ\r\n0000 F68A 0 半分\r\nF8A0 F665 $Gi\r\nF8A1 F664 $Gk 雨\r\n"_sj, table);
    EXPECT_EQ(CountShownEmoji(table), 2);
    // The missing Softbank code is written as three zeros, the width of a real one.
    EXPECT_EQ(FormatEmojiDefinitions(table), "F8C0 F68A $PN ＲＶ\r\n0000 F68A 000 半分\r\n"_sj);

    EmojiTable empty;
    EXPECT_EQ(FormatEmojiDefinitions(empty), "");
}

TEST(EmojiDefinitions, TagOfAnEntry)
{
    // The tag has lower-case hex digits; P is 0x50 and N is 0x4E, hence 504e.
    EXPECT_EQ(BuildEmojiTag(0xF8C0, 0xF68A, 'P', 'N', "ＲＶ"_sj), "<EM f8c0 f68a 504e ＲＶ>"_sj);
    EXPECT_EQ(BuildEmojiTag(0xF9E6, 0, 0, 0, "x"), "<EM f9e6 0000 0000 x>");
    const CEmojiEntry e = ParseEmojiDefinitionLine("F9E6 F6EC $E0 クローバー"_sj);
    EXPECT_EQ(BuildEmojiTag(e.docomo, e.au, e.SoftbankPage(), e.SoftbankCell(), e.caption),
              "<EM f9e6 f6ec 4530 クローバー>"_sj);
}

TEST(EmojiDefinitions, CaptionRule)
{
    // The backslash is refused but a character whose second byte has the same value is accepted,
    // so the rule must step by character and not by byte.
    const std::pair<std::string, bool> cases[] = {
        {"晴れ"_sj, true},   {"Sun1"_sj, true},  {"a b", false},   {"a~b", false},
        {"ｱｲ"_sj, false},    {"<x", false},      {"x>", false},    {"\"x", false},
        {"a\\b", false},     {"", false},        {"a\tb", false},  {"表"_sj, true},   // trail byte 0x5C
    };
    for (const auto& [caption, valid] : cases)
        EXPECT_EQ(IsValidEmojiCaption(caption), valid) << caption;
}

TEST(EmojiDefinitions, UserFileIsReadFirstAndWrittenSafely)
{
    test::TempHome home;
    const std::string data = JoinPath(DataHome(), "Mardolin/Brelvane");
    ASSERT_TRUE(CreateDirectories(data));
    SetDataFolderPath(data);

    EmojiTable table;
    // No user file has been saved yet, so the 20 shipped entries are read.
    ASSERT_TRUE(LoadEmojiDefinitions(table));   // the shipped Define.txt
    EXPECT_EQ(CountShownEmoji(table), 20);
    EXPECT_EQ(table[19].caption, "クローバー"_sj);

    table[0].caption = "はれ"_sj;
    std::string error;
    ASSERT_TRUE(SaveEmojiDefinitions(table, error)) << error;
    // A new table, so the changed caption can only come from the saved file.
    EmojiTable again;
    ASSERT_TRUE(LoadEmojiDefinitions(again));
    EXPECT_EQ(again[0].caption, "はれ"_sj);
    EXPECT_EQ(CountShownEmoji(again), 20);

    // A file that cannot be replaced: the save fails with a reason and the file stays.
    const std::string file = ToSystemPath(EmojiUserDefinitionPath());
    const std::string before = test::ReadFileBytes(file);
    // On POSIX a rename over a file needs write permission for the folder only, so a save that
    // swaps in a temporary file must look at the old file itself to fail here.
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    table[0].caption = "あめ"_sj;
    EXPECT_FALSE(SaveEmojiDefinitions(table, error));
    EXPECT_NE(error.find("UserDefine.txt"), std::string::npos);
    EXPECT_EQ(test::ReadFileBytes(file), before);
    chmod(file.c_str(), 0644);
    // The data folder is shared by the whole process; resetting it keeps later tests away from
    // this temporary home.
    SetDataFolderPath({});
}

TEST(EmojiDefinitions, PictureFitsItsCell)
{
    // Too tall for the cell, so the picture is set to the full 26 by 26 and its proportions are
    // not kept.
    const CellPlacement tall = FitPictureInCell(10, 40, 26);
    EXPECT_EQ(tall.x, 0);
    EXPECT_EQ(tall.y, 0);
    EXPECT_EQ(tall.width, 26);
    EXPECT_EQ(tall.height, 26);
    const CellPlacement small = FitPictureInCell(16, 16, 26);
    // (26 - 16) / 2 is 5 on both axes, and the size stays as it is.
    EXPECT_EQ(small.x, 5);
    EXPECT_EQ(small.y, 5);
    EXPECT_EQ(small.width, 16);
    const CellPlacement wide = FitPictureInCell(40, 10, 26);
    EXPECT_EQ(wide.x, -7);   // signed division: a wide picture is centred past the cell's edges
}

} // namespace
} // namespace brl
