// Mail records, their defaults, and the state bits of stored mail file names.
#include "core/mail_records.h"

#include "platform/sjis_literal.h"

#include <gtest/gtest.h>

namespace {

// Pins how mail records start, copy, clear and clean up, and how state is decoded from a stored
// mail's file name. The decoding tests pass a name and the flags already known to
// DecodeItemFileNameFlags, whose result also depends on the start state set through
// brl::SetStartState. The record tests set fields by hand, call one operation, then read the
// fields back, so a field with another rule for clearing needs its expectation changed here. The
// object table is tested through a counter of living objects.
TEST(MailRecordsTest, FileNameStateBits)
{
    // The eight digits after the underscore are read by place. In 10100011 the first gives 0x1,
    // the third 0x8000, the seventh 0x20 and the eighth 0x10; in 03050000 the second is the reply
    // state 3 and the fourth the mark 5.
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::uint32_t expected;
        int reply;
        int mark;
    };
    const Case cases[] = {
        {"x0a_11011101.eml", 0, 0x4040011, 1, 1},
        {"20080101_00000000.eml", 0, 0, 0, 0},
        {"a0a_10100011.eml", 0, 0x1 | 0x8000 | 0x20 | 0x10, 0, 0},
        {"a0a_03050000.eml", 0, 0, 3, 5},
        // Bits that do not live in the name come from the given flags.
        {"a0a_00000000.eml", 0xFFFFFFFF, 0x10069C0, 0, 0},
        {"no_state.eml", 0xFFFFFFFF, 0x10069C0, -1, -1},
        {"short.eml", 0x1 | 0x40, 0x40, -1, -1},
        // Names from elsewhere carry no state, however alike.
        {"x_11011101.eml", 0, 0, -1, -1},
        {"scan_20250101.eml", 0x1 | 0x40, 0x40, -1, -1},
        {"notes_10100011.eml", 0, 0, -1, -1},
    };
    for (const Case& c : cases) {
        // Both start at -1, so a name without state shows up as -1, apart from a decoded 0.
        int reply = -1;
        int mark = -1;
        EXPECT_EQ(DecodeItemFileNameFlags(c.name, c.flags, &reply, &mark), c.expected) << c.name;
        EXPECT_EQ(reply, c.reply) << c.name;
        EXPECT_EQ(mark, c.mark) << c.name;
    }
    // The folders before the name do not disturb the decoding, and the reply and mark outputs may
    // be left out.
    EXPECT_EQ(DecodeItemFileNameFlags("/mail/Recv/In/x0a_10000011.eml", 0), 0x31u);
}

TEST(MailRecordsTest, ContentMarksWaitForTheParserAfterAVersionChange)
{
    // In start state 2 the last two digits are not taken over: 10000011 gives 0x1 instead of 0x31.
    brl::SetStartState(2);
    EXPECT_EQ(DecodeItemFileNameFlags("x0a_10000011.eml", 0), 0x1u);
    // The start state outlives the call, so it is put back to 0, which also brings the two marks
    // back.
    brl::SetStartState(0);
    EXPECT_EQ(DecodeItemFileNameFlags("x0a_10000011.eml", 0), 0x31u);
}

TEST(MailRecordsTest, EntryClearKeepsItsCarriedFields)
{
    CMailEntry entry;
    EXPECT_EQ(entry.m_flags, 0u);
    EXPECT_TRUE(entry.m_subject.empty());
    entry.m_flags = 0x31;
    entry.m_listNumber = 4;
    entry.m_size = 1234;
    entry.m_mark = 2;
    entry.m_replyState = 3;
    entry.m_kind = 4;
    entry.m_number27 = 27;
    entry.m_subject = "件名"_sj;
    entry.m_filePath = "/x.eml";
    entry.m_extraTexts[4] = "extra";
    entry.m_receivedDate = "10:00 01/01/2008";
    entry.m_smimeFile = "smime.p7m";
    entry.m_text29 = "kept";
    // Clear empties what describes one mail, but leaves the received date, the S/MIME file, text
    // 29 and number 27 as they were.
    entry.Clear();
    EXPECT_EQ(entry.m_flags, 0u);
    EXPECT_EQ(entry.m_listNumber, 0);
    EXPECT_EQ(entry.m_size, 0);
    EXPECT_EQ(entry.m_mark, 0);
    EXPECT_EQ(entry.m_replyState, 0);
    EXPECT_EQ(entry.m_kind, 0);
    EXPECT_TRUE(entry.m_subject.empty());
    EXPECT_TRUE(entry.m_filePath.empty());
    EXPECT_TRUE(entry.m_extraTexts[4].empty());
    EXPECT_EQ(entry.m_receivedDate, "10:00 01/01/2008");
    EXPECT_EQ(entry.m_smimeFile, "smime.p7m");
    EXPECT_EQ(entry.m_text29, "kept");
    EXPECT_EQ(entry.m_number27, 27);
}

TEST(MailRecordsTest, ItemDefaultsAndCopies)
{
    CMailItem item;
    EXPECT_EQ(item.m_honorific, "様"_sj);
    EXPECT_EQ(item.m_lineWidth, 72);
    EXPECT_EQ(item.m_option9, 1);
    EXPECT_EQ(item.m_option10, 1);
    EXPECT_EQ(item.m_replyState, 0);
    EXPECT_TRUE(item.m_subject.empty());

    item.m_subject = "件名"_sj;
    item.m_serverIndex = 7;
    item.m_extraNumbers[3] = 9;
    item.m_extraTexts[4] = "x";
    // The copy is checked on plain fields and on single array elements, so the arrays have to be
    // copied along.
    const CMailItem copy = item;
    EXPECT_EQ(copy.m_subject, item.m_subject);
    EXPECT_EQ(copy.m_serverIndex, 7);
    EXPECT_EQ(copy.m_extraNumbers[3], 9);
    EXPECT_EQ(copy.m_extraTexts[4], "x");
}

TEST(MailRecordsTest, WebTabRows)
{
    CWebTabTable table;
    EXPECT_EQ(table.m_count, 0);
    table.m_texts[CWebTabTable::kAddress][3] = "http://example.jp/";
    table.m_texts[CWebTabTable::kPassword][3] = "pw";
    table.m_numbers[0][3] = 5;
    // Tables are indexed by column first and row second; row 3 is copied to row 4, which keeps the
    // values when row 3 is cleared below.
    table.CopyRow(3, 4);
    EXPECT_FALSE(table.RowsDiffer(3, 4));
    table.ClearRow(3);
    EXPECT_TRUE(table.m_texts[CWebTabTable::kAddress][3].empty());
    EXPECT_EQ(table.m_numbers[0][3], 0);
    // A cleared row is not all zeros: number column 0 becomes 0, columns 1 and 2 become -1.
    EXPECT_EQ(table.m_numbers[1][3], -1);
    EXPECT_EQ(table.m_numbers[2][3], -1);
    EXPECT_TRUE(table.RowsDiffer(3, 4));
    table.ClearRow(99);  // out of range: nothing happens
}

TEST(MailRecordsTest, ObjectTableDeletesItsObjects)
{
    // Static, because a local class cannot use an automatic variable of the function around it.
    static int alive = 0;
    struct Counted : CMainOwnedObject {
        Counted() { ++alive; }
        ~Counted() override { --alive; }
    };
    {
        CMainObjectTable table;
        EXPECT_EQ(table.m_closing.load(), 0);
        table.m_objects[0] = std::make_unique<Counted>();
        table.m_objects[5] = std::make_unique<Counted>();
        table.m_names[5] = "five";
        // Moving takes the object and its name along and leaves the old row null; nothing is
        // destroyed, so two objects still live until ReleaseRow brings the count to 1.
        table.MoveRow(5, 6);
        EXPECT_EQ(table.m_objects[5], nullptr);
        EXPECT_EQ(table.m_names[6], "five");
        table.ReleaseRow(0);
        EXPECT_EQ(alive, 1);
    }
    // The table's end at the closing brace destroyed the moved object as well.
    EXPECT_EQ(alive, 0);
}

} // namespace
