// Mail-list rows, sorting, list.txt, the list-file paths, the status lines and the import of a
// folder's stored mails, over the Qt-free list model.
#include "app/folder_list_file.h"
#include "app/mail_folder_import.h"
#include "app/mail_list_rows.h"

#include "addrlist/address_book.h"
#include "core/dates.h"
#include "core/file_helpers.h"
#include "core/mail_state_names.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "project/list_slots.h"
#include "store/data_folders.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

namespace brl {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;

// The extra text is put between the Date line and the blank line that ends the header. It
// therefore has to close its own lines with CRLF, as the Cc line of the import test does;
// otherwise the blank line would be lost and the body would run into the header.
std::string Mail(const std::string& from, const std::string& subject, const std::string& date,
                 const std::string& extra = {})
{
    return "From: " + from + "\r\nTo: me@example.jp\r\nSubject: " + subject + "\r\nDate: " + date + "\r\n" + extra
        + "\r\nbody\r\n";
}

// Builds one mail list and one trash list over a temporary home. GoogleTest makes a new object for
// each test, so the lists start empty and nothing a test changes in the members reaches the next
// one. The row environment points to the context and the context to the paths, both members, so
// jobs that copy the environment may use it only while the fixture lives.
class MailListsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        paths.SetSettingsFolder(home.DataHome() + "/Mardolin");
        context.m_paths = &paths;
        env.rowContext = &context;
        // The result holds the position of each column in this list, or -1 for one that is not
        // shown. Tests reach cells through these positions, since the numbers differ between the
        // mail list and the trash.
        mailColumns = SetupMailListColumns(mails, sets.Set(kReceivedMailColumns), kReceivedMailColumns);
        mails.ListId = kMailExternalListId;
        trashColumns = SetupMailListColumns(trash, sets.Set(kTrashColumns), kTrashColumns);
        trash.ListId = kMailTrashListId;
        folder = home.DataHome() + "/store";
        ASSERT_TRUE(CreateDirectories(folder));
        // Rows of the external list are resolved to full paths with the help of this folder. The
        // test files must lie in it for ResolveRowFilePath to find them again.
        context.m_externalFolder = folder;
    }

    // Writes the file first and then lets the parser fill the entry from its path, so flags and
    // mark can come from the file name as well as from the bytes. The check is an EXPECT because
    // GoogleTest's ASSERT macros return without a value and cannot stand in a function that
    // returns one.
    CMailEntry Entry(const std::string& name, const std::string& bytes)
    {
        WriteFileBytes(folder + "/" + name, bytes);
        CMailEntry entry;
        entry.m_filePath = folder + "/" + name;
        EXPECT_TRUE(ParseMailEntryFileFull(entry));
        return entry;
    }

    // Copies the cell into a string of its own, so comparisons go by content and the text stays
    // valid after the list changes.
    std::string Cell(const AddressListModel& list, int row, int column)
    {
        return std::string(list.GetItemText(row, column));
    }

    test::TempHome home;
    DataFolderPaths paths;
    MailRowContext context;
    MailRowEnv env;
    ListColumnSets sets;
    AddressListModel mails;
    AddressListModel trash;
    MailListColumns mailColumns;
    MailListColumns trashColumns;
    std::string folder;
};

TEST_F(MailListsTest, ColumnsOfTheMailAndTrashListsEndInTheHiddenFileAndFlagColumns)
{
    EXPECT_EQ(mailColumns.image, 0);
    EXPECT_EQ(mails.Column(mailColumns.date).caption, std::string("送信日付"_sj));
    EXPECT_EQ(mails.Column(mailColumns.file).caption, std::string("ﾌｧｲﾙ名"_sj));
    // Width 0 keeps the column out of sight, but its cells can still be read, and the way from a
    // row back to its file depends on them. That differs from receivedDate below, whose -1 means
    // that the list has no such column.
    EXPECT_EQ(mails.Column(mailColumns.file).width, 0);
    EXPECT_EQ(mails.Column(mailColumns.flag).caption, "Flag");
    EXPECT_EQ(mailColumns.receivedDate, -1);   // hidden by default
    EXPECT_EQ(mails.Column(mailColumns.size).align, 1);
    EXPECT_EQ(trash.Column(trashColumns.date).caption, std::string("削除日付"_sj));
    EXPECT_EQ(trash.Column(trashColumns.folder).caption, std::string("ﾌｫﾙﾀﾞ"_sj));
    EXPECT_EQ(trashColumns.flag, trashColumns.file + 1);
}

TEST_F(MailListsTest, RowImagesFollowTheFlags)
{
    struct Case {
        std::uint32_t flags;
        int image;
    } cases[] = {
        {0, 5}, {kMailRead, 0}, {kMailHasAttachment, 1}, {kMailRead | kMailHasAttachment, 2},
        {kMailRead | kMailHasHtml, 3}, {kMailHasHtml | kMailHasAttachment, 4}, {0x400 | kMailRead, 26},
        {kMailEnveloped, 35}, {kMailSmime, 33}, {kMailSmime | kMailEnveloped, 36},
    };
    // The flags are tested in combination because the image is chosen from the whole set: read
    // alone gives 0 and attachment alone 1, but both together give 2.
    for (const Case& c : cases) {
        CMailEntry entry;
        entry.m_flags = c.flags;
        EXPECT_EQ(GetMailRowImage(entry), c.image) << std::hex << c.flags;
    }
    CMailEntry smime;
    smime.m_flags = kMailSmime | kMailEnveloped;
    // With false as second argument the S/MIME flag no longer counts: the same pair that gives 36
    // in the table gives 35, the image of kMailEnveloped alone.
    EXPECT_EQ(GetMailRowImage(smime, false), 35);
}

TEST_F(MailListsTest, AMailBecomesARowAndTheRowGivesTheEntryBack)
{
    // Neither the read state nor the mark is in the mail's text. They come from the name's last
    // eight characters, 10030000: the leading 1 means read, which gives image 0 below, and the 3
    // in fourth place is the mark.
    CMailEntry entry = Entry("abc_10030000.eml", Mail("Taro <taro@example.jp>", "Hello", "Mon, 1 Jan 2024 10:00:00 +0900"));
    const int row = InsertMailRow(mails, mailColumns, entry, kMailExternalListId, false, env);
    EXPECT_EQ(Cell(mails, row, mailColumns.fromAddress), "taro@example.jp");
    EXPECT_EQ(Cell(mails, row, mailColumns.fromName), "Taro");
    EXPECT_EQ(Cell(mails, row, mailColumns.subject), "Hello");
    EXPECT_EQ(Cell(mails, row, mailColumns.size), std::to_string(GetFileSize(entry.m_filePath)));
    EXPECT_EQ(Cell(mails, row, mailColumns.mark), GetMarkSymbol(3));
    EXPECT_EQ(mails.GetImage(row), 0);
    // The cell's text alone is not promised to be the full path. The list id and the context are
    // needed to turn it back into one.
    EXPECT_EQ(ResolveRowFilePath(Cell(mails, row, mailColumns.file), kMailExternalListId, context), entry.m_filePath);
    // Inserting sets the list's change flag itself; the test never touches it.
    EXPECT_EQ(mails.Changed, 1);

    // Without sender and date the file's creation time stands in the date column.
    CMailEntry bare = Entry("bare.eml", "Subject: none\r\n\r\nx\r\n");
    const int bareRow = InsertMailRow(mails, mailColumns, bare, kMailExternalListId, false, env);
    EXPECT_EQ(Cell(mails, bareRow, mailColumns.date), FormatFileCreationTime(bare.m_filePath));

    // The trash keeps the file's write time, the folder name, To without its prefix.
    entry.m_replyState = 2;
    const int trashRow = InsertMailRow(trash, trashColumns, entry, kMailTrashListId, false, env);
    // The write time depends on the run, so only its presence can be checked.
    EXPECT_FALSE(Cell(trash, trashRow, trashColumns.date).empty());
    EXPECT_EQ(Cell(trash, trashRow, trashColumns.folder), "store");
    EXPECT_EQ(Cell(trash, trashRow, trashColumns.flag), std::to_string(entry.m_flags));
    CMailEntry back;
    // The file path is handed in by the caller, while the other values are taken from the cells.
    // Flags and size must come back exactly, which is why the row keeps the flags as a plain
    // number in the flag column.
    RowToMailEntry(back, trash, trashColumns, trashRow, entry.m_filePath);
    EXPECT_EQ(back.m_replyState, 2);
    EXPECT_EQ(back.m_mark, 3);
    EXPECT_EQ(back.m_subject, "Hello");
    EXPECT_EQ(back.m_flags, entry.m_flags);
    EXPECT_EQ(back.m_size, entry.m_size);
}

TEST_F(MailListsTest, WithTheAddressColumnHiddenTheNameColumnShowsTheAddress)
{
    // A copy of the column set: hiding the address column here must leave the set in the fixture
    // as it was, because the last line sets the list up from it again.
    ColumnSet set = sets.Set(kReceivedMailColumns);
    for (ColumnDefinition& d : set)
        if (d.caption == std::string("送信人ﾒｰﾙｱﾄﾞﾚｽ"_sj))
            d.shown = 0;
    AddressListModel list;
    const MailListColumns columns = SetupMailListColumns(list, set, kReceivedMailColumns);
    ASSERT_EQ(columns.fromAddress, -1);
    // The sender is given without a display name, so the address is the one thing the name column
    // can show.
    CMailEntry entry = Entry("x.eml", Mail("bare@example.jp", "s", "Mon, 1 Jan 2024 10:00:00 +0900"));
    const int row = InsertMailRow(list, columns, entry, kMailExternalListId, false, env);
    EXPECT_EQ(Cell(list, row, columns.fromName), "bare@example.jp");
    SetupMailListColumns(list, sets.Set(kReceivedMailColumns), kReceivedMailColumns);   // the globals again
}

TEST_F(MailListsTest, SortedInsertionAndSortsUseTheColumnKeys)
{
    // Fills the entry by hand, with no file on disk, in the form a parsed mail has: dates read as
    // time, then month/day/year. The true in the insert call asks for the sorted place instead of
    // the end, and the returned row number tells where the mail went.
    auto add = [&](const std::string& subject, const std::string& date, int bodyBytes) {
        CMailEntry entry;
        entry.m_subject = subject;
        entry.m_date = date;
        entry.m_fromAddress = "a@example.jp";
        entry.m_size = bodyBytes;
        entry.m_filePath = folder + "/" + subject + ".eml";
        return InsertMailRow(mails, mailColumns, entry, kMailExternalListId, true, env);
    };
    // A sorted insert takes column and direction from the list itself, so both have to be set
    // before the first row goes in.
    mails.SortColumn = mailColumns.subject;
    mails.SortAscending = 1;
    add("a", "10:00 01/02/2024", 9);
    add("c", "09:00 12/31/2023", 100000000);
    // The rows are a and c by now, so b belongs between them, at row 1.
    EXPECT_EQ(add("b", "11:00 01/02/2024", 50), 1);
    mails.SortAscending = 0;
    // Sorted insertion relies on the rows already being in the order that the list's fields name.
    // After the change to descending they have to be sorted anew, giving c b a, and only then does
    // bb find its place behind c at row 1.
    SortMailListRows(mails, mailColumns, mailColumns.subject, false);
    EXPECT_EQ(Cell(mails, 0, mailColumns.subject), "c");
    EXPECT_EQ(add("bb", "11:00 01/02/2024", 50), 1);

    // Joins the subjects from top to bottom, so one comparison checks the whole order.
    auto order = [&](int) {
        std::string out;
        for (int r = 0; r < mails.GetItemCount(); ++r)
            out += Cell(mails, r, mailColumns.subject) + " ";
        return out;
    };
    SortMailListRows(mails, mailColumns, mailColumns.date, true);
    EXPECT_EQ(order(mailColumns.date), "c a bb b ");   // equal dates keep their order
    SortMailListRows(mails, mailColumns, mailColumns.date, false);
    // Descending is not the ascending order read backwards: bb and b have the same date and stay
    // in the order bb b, while the different dates change places.
    EXPECT_EQ(order(mailColumns.date), "bb b a c ");
    SortMailListRows(mails, mailColumns, mailColumns.size, true);
    // The sizes are 9, 50, 50 and 100000000. Compared as texts, the largest would come first
    // because it begins with 1.
    EXPECT_EQ(order(mailColumns.size), "a bb b c ");   // as numbers, not as texts
    // The sort records its column and direction in the list, where later sorted inserts look for
    // them.
    EXPECT_EQ(mails.SortColumn, mailColumns.size);
    EXPECT_EQ(mails.SortAscending, 1);

    MarkSortedColumn(mails, mails.ColumnCount(), mailColumns.size, true);
    EXPECT_EQ(mails.Column(mailColumns.size).caption, std::string("ｻｲｽﾞ▼"_sj));
    // Only one caption carries the sign: marking the date column takes it off the size column and
    // gives back the plain caption. Ascending is shown by ▼ and descending by ▲.
    MarkSortedColumn(mails, mails.ColumnCount(), mailColumns.date, false);
    EXPECT_EQ(mails.Column(mailColumns.size).caption, std::string("ｻｲｽﾞ"_sj));
    EXPECT_EQ(mails.Column(mailColumns.date).caption, std::string("送信日付▲"_sj));
}

TEST_F(MailListsTest, ADeletedSentItemShowsInTheTrashAsASentItem)
{
    ASSERT_TRUE(CreateDirectories(paths.m_sendFolder));
    CMailItem item;
    item.m_filePath = paths.m_sendFolder + "/F0001.txt";
    // These bytes are where the size cell gets its 12 from: ten characters and the line break. The
    // item itself is given no size.
    WriteFileBytes(item.m_filePath, "Subject: s\r\n");
    item.m_subject = "s";
    item.m_from = "Me <me@example.jp>";
    item.m_to = "you@example.jp";
    item.m_mark = 2;
    // The list id names the list the item was deleted from, not the one it is put into. The folder
    // cell takes its Japanese name from that id and does not show the directory's name.
    InsertItemRow(trash, trashColumns, item, kMailSentListId, 0, env);
    ASSERT_EQ(trash.GetItemCount(), 1);
    EXPECT_EQ(trash.GetImage(0), 22);
    EXPECT_EQ(Cell(trash, 0, trashColumns.folder), std::string("送信済み"_sj));
    // 4194304 is the single bit 22. Deleted cards and group lists show other single bits in this
    // column, 21 and 20, so the kind of a trash row can be told from its flag cell.
    EXPECT_EQ(Cell(trash, 0, trashColumns.flag), "4194304");
    EXPECT_EQ(Cell(trash, 0, trashColumns.mark), GetMarkSymbol(2));
    EXPECT_EQ(Cell(trash, 0, trashColumns.fromAddress), "me@example.jp");
    EXPECT_EQ(Cell(trash, 0, trashColumns.size), "12");
}

TEST_F(MailListsTest, ListFileRowsRoundTripWithBlanksForBreaks)
{
    AddressListModel list;
    list.AddColumn("I", 22);
    list.AddColumn("a", 10);
    list.AddColumn("b", 10);
    list.AddColumn("c", 10);
    // A line starts with F for a selected row or a blank for others, then the image number and a
    // TAB; each cell is closed by a TAB of its own. With 2 as the last column to write, this row
    // becomes "F3", "a", "b", and "beyond" in column 3 is left out.
    list.AppendRow({"", "a", "b", "beyond"}, 3);
    list.SetSelected(0, true);
    list.AppendRow({"", "x\ty", "line\r\nbreak", "z"}, 5);
    // Both texts are one or more bytes too long. The 300 w are cut to 259; the second has 2 + 258
    // = 260 bytes and loses one k, leaving the two-byte character and 257 k.
    list.AppendRow({"", std::string(300, 'w'), "\x82\xA0" + std::string(258, 'k'), ""}, 0);
    const std::string text = FormatFolderListRows(list, 2, true);
    EXPECT_EQ(text.substr(0, 12), "F3\ta\tb\t\r\n 5\t");
    // CR and LF are replaced one by one, so a line break leaves two blanks. The 24 characters
    // compared start at 9, just behind the first row's line end.
    EXPECT_EQ(text.substr(9, 24), " 5\tx y\tline  break\t\r\n 0\t");
    // Cells keep 259 bytes, never half a double-byte character.
    EXPECT_NE(text.find(std::string(259, 'w') + "\t"), std::string::npos);
    EXPECT_NE(text.find("\x82\xA0" + std::string(257, 'k') + "\t"), std::string::npos);
    // A copy of the rows made for the list-file thread gives the same text, and keeps it when
    // the list changes or is emptied (below).
    const std::unique_ptr<ListRowsCopy> copy = list.CopyRows();
    EXPECT_EQ(FormatFolderListRows(*copy, 2, true), text);

    const std::string path = folder + "/list.txt";
    ASSERT_TRUE(WriteFolderListRows(path, list, 2, true));
    AddressListModel back;
    for (int c = 0; c < 4; ++c)
        back.AddColumn("c", 10);
    // Starts at a value that is no row number, so the 0 checked below must have been written by
    // the reader: it is the first selected row.
    int first = -2;
    ASSERT_TRUE(ReadFolderListRows(path, back, true, &first));
    ASSERT_EQ(back.GetItemCount(), 3);
    EXPECT_EQ(first, 0);
    EXPECT_TRUE(back.IsSelected(0));
    EXPECT_FALSE(back.IsSelected(1));
    EXPECT_EQ(back.GetImage(1), 5);
    EXPECT_EQ(Cell(back, 1, 1), "x y");
    EXPECT_EQ(Cell(back, 1, 2), "line  break");
    // The file holds the cells up to column 2 only, so the fourth column of the list read back
    // stays empty.
    EXPECT_EQ(Cell(back, 0, 3), "");

    // A failed write leaves the old file whole.
    AddressListModel other;
    other.AddColumn("I", 22);
    other.AddColumn("a", 10);
    other.AppendRow({"", "new"}, 1);
    // The hook lets every step pass but the rename. The new text is thus written in full elsewhere
    // and fails only when it should take the old file's place, which is the last moment at which
    // the old list could be lost.
    SetWriteFaultHook([](WriteStep step, const std::string&) { return step != WriteStep::Rename; });
    EXPECT_FALSE(WriteFolderListRows(path, other, 1, true));
    // The hook is set for the whole process, not for one call. Left in place, it would make later
    // writes fail as well.
    SetWriteFaultHook(nullptr);
    EXPECT_EQ(ReadFileBytes(path), text);

    // The copy reads the list's own blocks: texts of the same length, written in place, and
    // of other lengths; images, selection; then all rows gone and new ones filled.
    list.SetItemText(1, 1, "abc");
    list.SetItemText(1, 2, std::string(11, 'z'));
    list.SetItemText(0, 1, "a longer text than before");
    list.SetImage(1, 9);
    list.SetSelected(0, false);
    list.DeleteAllItems();
    list.AppendRow({"", "new", "rows", "in the same room"}, 1);
    EXPECT_EQ(FormatFolderListRows(*copy, 2, true), text);
}

TEST_F(MailListsTest, ListFileCellsLoseOnlyTheirBreaksAndTabs)
{
    // Cell -> text of the cell in list.txt: double-byte characters keep both bytes, a lead
    // byte without a trail byte stands alone, and single-byte tabs and breaks become blanks.
    const struct {
        // The limit is 259 bytes. After 258 letters a TAB still fits and becomes a blank, but a
        // two-byte character would need 260 and is dropped whole; after 257 letters it fits
        // exactly. In "\x95\\" the backslash is the trail byte and belongs to the character, while
        // a TAB or line break after \x82 is no trail byte and is replaced.
        std::string cell, written;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"\x81\x40\x82\xA0", "\x81\x40\x82\xA0"},
        {"\x82\t\x82\r\x82\n", "\x82 \x82 \x82 "},
        {"\x82", "\x82"},
        {"\x95\\\t", "\x95\\ "},
        {std::string(258, 'a') + "\t", std::string(258, 'a') + " "},
        {std::string(259, 'a') + "\t", std::string(259, 'a')},
        {std::string(258, 'a') + "\x82\xA0", std::string(258, 'a')},
        {std::string(257, 'a') + "\x82\xA0", std::string(257, 'a') + "\x82\xA0"},
    };
    for (const auto& c : cases) {
        // A new list for each case, so the whole output is one line and can be compared as such.
        AddressListModel list;
        list.AddColumn("I", 22);
        list.AddColumn("a", 10);
        list.AppendRow({"", c.cell}, 0);
        EXPECT_EQ(FormatFolderListRows(list, 1, true), " 0\t" + c.written + "\t\r\n") << c.cell;
    }
}

TEST_F(MailListsTest, ListFileReaderTakesJunkShortAndLongLines)
{
    const std::string path = folder + "/list.txt";
    std::string bytes = " 2\tonly\t\r\n";               // fewer fields than columns
    bytes += "junk without tabs\r\n";                  // no field closed: no row
    bytes += "F7\ta\tb\tc\td\te\tf\tignored after\r\n";  // more fields than columns
    bytes += " 1\t" + std::string(4000, 'L') + "\t\n";  // longer than a line: the rest is a line of its own
    bytes += "Fx\tbad image\t";                        // no line end, image not a number
    WriteFileBytes(path, bytes);
    AddressListModel list;
    // Three columns take the image field and two cells. Of the line with six cells only a and b
    // find room; the fields after them are dropped.
    for (int c = 0; c < 3; ++c)
        list.AddColumn("c", 10);
    int first = -1;
    ASSERT_TRUE(ReadFolderListRows(path, list, true, &first));
    // Five rows from five lines of text, though not one from each: the line without a TAB gives
    // none and the overlong one gives two.
    ASSERT_EQ(list.GetItemCount(), 5);
    EXPECT_EQ(Cell(list, 0, 1), "only");
    EXPECT_EQ(Cell(list, 0, 2), "");
    // The row numbers count rows made, not lines read. The junk line is skipped, so the F7 line is
    // row 1 and, being the first one with an F, the one reported.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(list.GetImage(1), 7);
    EXPECT_EQ(Cell(list, 1, 2), "b");
    // The long line's first 3119 bytes keep field 0 only (the L's are not closed by a TAB),
    // and its rest is a row of its own.
    EXPECT_EQ(list.GetImage(2), 1);
    EXPECT_TRUE(Cell(list, 2, 1).empty());
    // After " 1" and the TAB, 3116 of the 4000 L fit into the first piece. The other 884 and their
    // closing TAB form the next line, where they land in field 0 and leave column 1 empty.
    EXPECT_TRUE(Cell(list, 3, 1).empty());
    // An image field that is no number counts as 0, and the row is kept. The missing line end does
    // no harm either, because a TAB has closed the cell.
    EXPECT_EQ(list.GetImage(4), 0);
    EXPECT_EQ(Cell(list, 4, 1), "bad image");
    // A missing file is told apart from an empty list by the return value.
    EXPECT_FALSE(ReadFolderListRows(folder + "/missing.txt", list, true, &first));
}

TEST_F(MailListsTest, ListFilePathsByList)
{
    CListSlotTable slots;
    // Id 21000 stands for slot 0 of this table. Slot 1 is left unused, so 21001 gives an empty
    // path in the cases below.
    slots[0].m_inUse = 1;
    slots[0].m_folderPath = "/p/Project/A";
    ListFilePlaces places;
    places.mailRoot = "/m";
    places.storeRoot = "/s/Local Folders";
    places.storeMirror = "/m/WindowsMail";
    // The part below the store root, "/Inbox/Sub", is carried over to the mirror folder. The list
    // file therefore lies under the mail root and not inside the store. The custom.txt of id 42000
    // does not follow the subfolder and stays at the top of the mirror.
    places.currentStoreFolder = "/s/Local Folders/Inbox/Sub";
    places.slotTable = &slots;
    EXPECT_EQ(GetFolderListFilePath(kMailExternalListId, places), "/m/WindowsMail/Inbox/Sub/list.txt");
    EXPECT_EQ(GetFolderListFilePath(kMailTrashListId, places), "");
    EXPECT_EQ(GetFolderListFilePath(kMailBackupListId, places), "");

    // Collects message boxes from here on. It must exist before the loop, because part of the
    // check is that known ids without a file return an empty path and show nothing.
    test::MessageCapture capture;
    struct Case {
        int id;
        const char* path;
    } cases[] = {
        {21000, "/p/Project/A/custom.txt"}, {21001, ""}, {1030, "/m/Dust/custom.txt"}, {1031, "/m/Spam/custom.txt"},
        {1033, "/m/Ysnd/custom.txt"}, {1034, "/m/Send/custom.txt"}, {1038, "/m/Resv/custom.txt"},
        {1074, "/m/cus_spamd.txt"}, {1260, "/m/cus_meibo.txt"}, {1261, "/m/cus_meibol.txt"}, {41000, ""},
        {42000, "/m/WindowsMail/custom.txt"}, {1036, ""}, {1817, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetCustomFilePath(c.id, places), c.path) << c.id;
    EXPECT_TRUE(capture.messages.empty());
    // An unknown id also returns an empty path, but it reports itself: the message carries the id
    // as its caption.
    EXPECT_EQ(GetCustomFilePath(9999, places), "");
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "Error1");
    EXPECT_EQ(capture.messages[0].caption, "9999");
}

TEST_F(MailListsTest, StatusLines)
{
    // mailView asks for the wording about mails with the unread count, and windowsMail overrides
    // it with the wording about items, even where one row is unread. With no rows, the trash and
    // the spam list have sentences of their own, and id 1038 outside the mail view shows nothing.
    struct Case {
        int id, rows, unread;
        bool mailView, windowsMail;
        std::string text;
    } cases[] = {
        {42000, 3, 1, true, false, "3 件のメールがあります、1 件が未読です"_sj},
        {42000, 3, 0, true, false, "3 件のメールがあります、全て既読です"_sj},
        {42000, 3, 1, true, true, "3 件のアイテムがあります"_sj},
        {1034, 2, 0, false, false, "2 件のアイテムがあります"_sj},
        {1030, 0, 0, true, false, "削除メールがありません"_sj},
        {1031, 0, 0, true, false, "迷惑メールがありません"_sj},
        {42000, 0, 0, true, true, "アイテムがありません"_sj},
        {1038, 0, 0, false, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FolderCountText(c.id, c.rows, c.unread, c.mailView, c.windowsMail), c.text) << c.id;
    EXPECT_EQ(FolderTotalText(300), "このフォルダの合計　"_sj + FormatByteSize(300));
}

TEST_F(MailListsTest, ImportListsReadableMailsOnceAndSkipsWhatIsNoMail)
{
    WriteFileBytes(folder + "/a3f_00000000.eml", Mail("x@example.jp", "first", "Mon, 1 Jan 2024 10:00:00 +0900"));
    // Name and subject differ from the first mail, yet it counts as the same one: without the two
    // counter characters, a3f and a41 both leave "a". The duplicate check goes by the name, not by
    // the content.
    WriteFileBytes(folder + "/a41_10000000.eml", Mail("x@example.jp", "same mail", "Mon, 1 Jan 2024 10:00:00 +0900"));
    // The Cc address is written in other letter case than the server entry's, so the row gets its
    // flag only if the comparison ignores case.
    WriteFileBytes(folder + "/b_00000000.eml", Mail("y@example.jp", "to me", "Tue, 2 Jan 2024 10:00:00 +0900",
                                                    "Cc: Me <Own@Example.jp>\r\n"));
    WriteFileBytes(folder + "/empty.eml", "");
    // The length has to be given because the first byte is zero; a string made from the bare
    // literal would end there and be empty.
    WriteFileBytes(folder + "/junk.eml", std::string("\x00\xff\x01junk", 7));
    WriteFileBytes(folder + "/hidden_00000000.eml", Mail("h@example.jp", "hidden", "Mon, 1 Jan 2024 10:00:00 +0900"));
    ASSERT_TRUE(SetHidden(folder + "/hidden_00000000.eml", true));
    WriteFileBytes(folder + "/note.txt", "not a mail");

    ServerTable servers;
    servers[3].m_srvIdent = "own";
    servers[3].m_srvMail = "own@example.jp";
    servers[3].m_srvFlag = CServerEntry::kOwnAddress;
    // type keeps its default for the first run, which replaces the rows of the list. skipHidden
    // leaves out hidden files but counts them in the result.
    MailImportJob job;
    job.folder = folder;
    job.listId = kMailExternalListId;
    job.external = true;
    job.skipHidden = true;
    job.columns = mailColumns;
    job.env = env;
    job.servers = &servers;
    std::vector<std::string> texts;
    // The callback keeps a reference to texts, so the vector must outlive the runs of this job.
    job.progress = [&](int, int, const std::string& text) { texts.push_back(text); };
    // A row from before the import. The count of 3 below holds only if the import has removed it.
    mails.AppendRow({"", "stale"}, 0);
    const MailImportResult result = ImportEmlFiles(job, mails);
    EXPECT_TRUE(result.searched);
    // Broken bytes are no reason to leave a file out: junk.eml gets a row, and only the file of
    // length zero is skipped as empty.
    EXPECT_EQ(result.added, 3);   // a3f, b, junk
    EXPECT_EQ(result.hiddenSkipped, 1);
    EXPECT_EQ(result.emptySkipped, 1);
    ASSERT_EQ(mails.GetItemCount(), 3);
    EXPECT_EQ(Cell(mails, 0, mailColumns.subject), "first");
    EXPECT_EQ(MailRowFlags(mails, mailColumns, 1) & (kMailCcMe | kMailToMe), kMailCcMe);
    ASSERT_FALSE(texts.empty());
    // Six .eml files are counted, including the duplicate, the empty and the hidden one; note.txt
    // is not among them.
    EXPECT_EQ(texts.back(), "受信リスト(6/6) を処理中..."_sj);

    // Appending a folder with another copy of a listed mail adds nothing; a cancel stops
    // before the next file.
    ASSERT_TRUE(CreateDirectories(folder + "/copy"));
    WriteFileBytes(folder + "/copy/a00_10100000.eml", Mail("x@example.jp", "copy", "Mon, 1 Jan 2024 10:00:00 +0900"));
    job.folder = folder + "/copy";
    // Type 1 adds to the rows that are there, and these count in the duplicate check: a00 is cut
    // to "a", which is already listed.
    job.type = 1;
    EXPECT_EQ(ImportEmlFiles(job, mails).added, 0);
    EXPECT_EQ(mails.GetItemCount(), 3);
    // The cancel is already set when the run starts, so no file is taken in. The list still ends
    // up empty, because a run of type 0 clears the old rows before it looks at the first file.
    std::atomic<int> busy{kBusyCancel};
    job.busy = &busy;
    job.type = 0;
    const MailImportResult cancelled = ImportEmlFiles(job, mails);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(mails.GetItemCount(), 0);

    job.folder = folder + "/missing";
    // A folder that does not exist is reported by searched being false, which differs from a
    // folder in which nothing was added.
    EXPECT_FALSE(ImportEmlFiles(job, mails).searched);
}

TEST_F(MailListsTest, TheHeaderPassMarksMailsThatCarryFiles)
{
    const std::string head = "From: x@example.jp\r\nSubject: s\r\nDate: Mon, 1 Jan 2024 10:00:00 +0900\r\n";
    // A long first part: the file part lies well past the first body line.
    std::string text;
    // 400 lines of 23 bytes make 9200 bytes in front of the second part.
    for (int i = 0; i < 400; ++i)
        text += "line of the text part\r\n";
    // The parts bring their own opening boundary lines and only the closing one is added here. The
    // boundary parameter is appended to the type, so a type may carry further parameters, as the
    // signed case does with its protocol.
    auto multipart = [&](const std::string& type, const std::string& parts) {
        return head + "MIME-Version: 1.0\r\nContent-Type: " + type + "; boundary=\"b1\"\r\n\r\n" + parts + "--b1--\r\n";
    };
    const std::string textPart = "--b1\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + text;
    // A second part alone does not make an attachment. The HTML version of the same text does not
    // count, and neither does the signature, although it has the same disposition header as the
    // PDF that does.
    const struct {
        const char* name;
        std::string bytes;
        bool attached;
    } cases[] = {
        {"plain", head + "\r\nbody\r\n", false},
        {"mixed", multipart("multipart/mixed", textPart + "--b1\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\n"
                                                          "Content-Disposition: attachment; filename=\"a.pdf\"\r\n"
                                                          "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0=\r\n"),
         true},
        {"alternative", multipart("multipart/alternative",
                                  textPart + "--b1\r\nContent-Type: text/html\r\n\r\n<p>x</p>\r\n"),
         false},
        {"signed", multipart("multipart/signed; protocol=\"application/pkcs7-signature\"",
                             textPart + "--b1\r\nContent-Type: application/pkcs7-signature; name=\"smime.p7s\"\r\n"
                                        "Content-Disposition: attachment; filename=\"smime.p7s\"\r\n"
                                        "Content-Transfer-Encoding: base64\r\n\r\nMIAG\r\n"),
         false},
    };
    for (const auto& c : cases) {
        const CMailEntry entry = Entry(std::string(c.name) + ".eml", c.bytes);
        // Other flags may be set as well, so only the attachment bit is looked at.
        EXPECT_EQ((entry.m_flags & kMailHasAttachment) != 0, c.attached) << c.name;
    }
}

TEST_F(MailListsTest, MailIdentityTitles)
{
    // The title is what stands before the underscore, less the two counter characters: "a3f" gives
    // "a". An empty result means that the name cannot identify a mail, and such a file must not be
    // taken for a copy of another.
    EXPECT_EQ(MailIdentityTitle("a3f_00000000"), "a");
    EXPECT_EQ(MailIdentityTitle("a41_10000000"), "a");
    EXPECT_EQ(MailIdentityTitle("short_01"), "");
    EXPECT_EQ(MailIdentityTitle("nounderscoreatall"), "");
    EXPECT_EQ(MailIdentityTitle("ab_000000000"), "");   // fewer than two characters to cut
    EXPECT_EQ(MailIdentityTitle("mail0001a41_10000000"), "mail0001a");
    // Names from elsewhere: no state block of eight state characters, or no counter before it.
    for (const char* title : {"news_2025", "report_a", "scan_20250101", "notes_12345678", "2025_q1_03",
                              "photo_00000000", "abc_00900000"})
        EXPECT_EQ(MailIdentityTitle(title), "") << title;
    // Only the title counts: a41 in another folder, with another state, is still the listed mail.
    // A name without a title, such as plain.eml, is reported as not listed.
    ListedMails listed;
    listed.AddPath("/f/a3f_00000000.eml");
    EXPECT_FALSE(listed.IsMailNotInList("/g/a41_10000000.eml"));
    EXPECT_TRUE(listed.IsMailNotInList("/g/b41_10000000.eml"));
    EXPECT_TRUE(listed.IsMailNotInList("/g/plain.eml"));
}

TEST_F(MailListsTest, RebuildFoldersAreTheSubfoldersOfDustAndSpam)
{
    // srv2 is created first on purpose: the result is expected in name order, whatever the order
    // of creation.
    ASSERT_TRUE(CreateDirectories(paths.m_dustFolder + "/srv2"));
    ASSERT_TRUE(CreateDirectories(paths.m_dustFolder + "/srv1"));
    ASSERT_TRUE(CreateDirectories(paths.m_spamFolder + "/srv1"));
    WriteFileBytes(paths.m_dustFolder + "/srv1/a.eml", "x");
    WriteFileBytes(paths.m_dustFolder + "/srv1/b.txt", "x");
    EXPECT_EQ(MailListRebuildFolders(kMailTrashListId, paths.m_mailRoot),
              (std::vector<std::string>{paths.m_dustFolder + "/srv1", paths.m_dustFolder + "/srv2"}));
    EXPECT_EQ(MailListRebuildFolders(kMailSpamListId, paths.m_mailRoot),
              (std::vector<std::string>{paths.m_spamFolder + "/srv1"}));
    // The .txt file beside the mail is not counted, and a folder that does not exist counts as 0
    // rather than as an error.
    EXPECT_EQ(CountFilesByExtension(paths.m_dustFolder + "/srv1", "eml"), 1);
    EXPECT_EQ(CountFilesByExtension(paths.m_dustFolder + "/none", "eml"), 0);
}

TEST_F(MailListsTest, DeletedFilesOfAFolderReachTheTrashByTheirList)
{
    // The recipient list's folder: a deleted own card, a deleted foreign card, a deleted group
    // list, and a card that is still in use.
    const std::string group = paths.m_groupFolder;
    ASSERT_TRUE(CreateDirectories(group));
    CContactRecord own;
    InitContactRecord(own, "srv");
    own.m_path = group + "/V00000001.vcf";
    own.m_displayName = "Taro";
    own.m_recipientName = "Tarosan";
    own.m_mailAddress = "taro@example.jp";
    own.m_mark = 3;
    WriteFileBytes(own.m_path, BuildVcardText(own));
    // Written by hand, without whatever BuildVcardText adds to the program's own cards. That makes
    // it a foreign card, which gets image 8 instead of 6.
    WriteFileBytes(group + "/V00000002.vcf", "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Hana\r\nEMAIL;INTERNET:hana@example.jp\r\n"
                                             "END:VCARD\r\n");
    WriteFileBytes(group + "/Team.txt", FormatGroupListHeader(1, 0, 1, "srv") + FormatGroupMemberLine("", "a@b.jp", "A"));
    // The same content as the first card but left visible, so the hidden state alone decides that
    // it stays out of the trash.
    WriteFileBytes(group + "/V00000003.vcf", BuildVcardText(own));
    // A deleted file stays in its folder and is only hidden. That is what AddDeletedFilesToTrash
    // looks for.
    ASSERT_TRUE(SetHiddenMany(group, {"V00000001.vcf", "V00000002.vcf", "Team.txt"}, true));

    DeletedFilesJob job;
    job.folder = group;
    job.listId = kMailRecipientListId;
    job.trashColumns = trashColumns;
    job.env = env;
    EXPECT_EQ(AddDeletedFilesToTrash(job, trash), 3);
    std::map<std::string, int> rowOf;
    // The order in which files are found is not fixed, so rows are looked up by file name. Two
    // rows for one file would fall together in the map and fail the size check below.
    for (int r = 0; r < trash.GetItemCount(); ++r)
        rowOf[GetFileNameFromPath(ResolveRowFilePath(Cell(trash, r, trashColumns.file), kMailTrashListId, context))] = r;
    ASSERT_EQ(rowOf.size(), 3u);
    const int card = rowOf.at("V00000001.vcf");
    EXPECT_EQ(trash.GetImage(card), 6);
    // The card's display name goes to the subject column and its recipient name to the sender
    // column; the two are set to different texts so that a mix-up would show.
    EXPECT_EQ(Cell(trash, card, trashColumns.subject), "Taro");
    EXPECT_EQ(Cell(trash, card, trashColumns.fromName), "Tarosan");
    EXPECT_EQ(Cell(trash, card, trashColumns.fromAddress), "taro@example.jp");
    EXPECT_EQ(Cell(trash, card, trashColumns.mark), GetMarkSymbol(3));
    EXPECT_EQ(Cell(trash, card, trashColumns.folder), std::string("宛先リスト"_sj));
    EXPECT_EQ(Cell(trash, card, trashColumns.flag), "2097152");
    EXPECT_EQ(trash.GetImage(rowOf.at("V00000002.vcf")), 8);
    const int team = rowOf.at("Team.txt");
    EXPECT_EQ(trash.GetImage(team), 7);
    EXPECT_EQ(Cell(trash, team, trashColumns.subject), "Team");
    EXPECT_EQ(Cell(trash, team, trashColumns.mark), GetMarkSymbol(2));
    EXPECT_EQ(Cell(trash, team, trashColumns.flag), "1048576");

    // Item files of an outbox folder need the item reader; the external store's are mails.
    ASSERT_TRUE(CreateDirectories(paths.m_ysndFolder));
    WriteFileBytes(paths.m_ysndFolder + "/N0001.txt", "item");
    ASSERT_TRUE(SetHidden(paths.m_ysndFolder + "/N0001.txt", true));
    // Copies of the first job keep its trash columns and environment, so only folder and list id
    // have to change.
    DeletedFilesJob drafts = job;
    drafts.folder = paths.m_ysndFolder;
    drafts.listId = kMailDraftsListId;
    // Without a reader the draft is passed over and no half-filled row is left, so the next call
    // can still add it once.
    EXPECT_EQ(AddDeletedFilesToTrash(drafts, trash), 0);
    drafts.readItem = [](const std::string&, CMailItem& item) {
        item.m_subject = "draft";
        return true;
    };
    EXPECT_EQ(AddDeletedFilesToTrash(drafts, trash), 1);
    // These names have no state part, as files of the external store may have. Only the first is
    // hidden below; the other must not reach the trash.
    WriteFileBytes(folder + "/{1}.eml", Mail("a@example.jp", "gone", "1 Jan 2024 10:00:00 +0900"));
    WriteFileBytes(folder + "/{2}.eml", Mail("a@example.jp", "kept", "1 Jan 2024 10:00:00 +0900"));
    ASSERT_TRUE(SetHidden(folder + "/{1}.eml", true));
    DeletedFilesJob store = job;
    store.folder = folder;
    store.listId = kMailExternalListId;
    EXPECT_EQ(AddDeletedFilesToTrash(store, trash), 1);
    // Three files of the recipient list, one draft and one mail of the store: the calls add to the
    // trash and do not clear it.
    ASSERT_EQ(trash.GetItemCount(), 5);
    std::vector<std::string> subjects;
    // Subjects are gathered first because the place of the new rows is not part of the check.
    for (int r = 0; r < trash.GetItemCount(); ++r)
        subjects.push_back(Cell(trash, r, trashColumns.subject));
    EXPECT_NE(std::find(subjects.begin(), subjects.end(), "draft"), subjects.end());
    EXPECT_NE(std::find(subjects.begin(), subjects.end(), "gone"), subjects.end());
    EXPECT_EQ(std::find(subjects.begin(), subjects.end(), "kept"), subjects.end());
}

TEST_F(MailListsTest, AVcardFillsARowOfItsFile)
{
    const std::string path = folder + "/friend.vcf";
    WriteFileBytes(path, "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Yamada;Taro\r\nFN:Taro Yamada\r\n"
                         "EMAIL;INTERNET:taro@example.jp\r\nEND:VCARD\r\n");
    CMailEntry entry;
    entry.m_filePath = path;
    FillRecordFromVcard(entry);
    // The name is taken from FN and not from N, which would put Yamada first. The subject is the
    // file's name, since a card has none.
    EXPECT_EQ(entry.m_fromAddress, "taro@example.jp");
    EXPECT_EQ(entry.m_fromName, "Taro Yamada");
    EXPECT_EQ(entry.m_subject, "friend.vcf");
    // The card has no date of its own, so it is only checked that the row's date can be read as
    // one.
    EXPECT_NE(DisplayDateToMinutes(entry.m_date), 0) << entry.m_date;

    // Without an address the row is left as it was.
    WriteFileBytes(path, "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Nobody\r\nEND:VCARD\r\n");
    // The card does have a name, Nobody, and still m_fromName stays empty: the address is required
    // before anything is filled in.
    CMailEntry blank;
    blank.m_filePath = path;
    blank.m_subject = "before";
    FillRecordFromVcard(blank);
    EXPECT_EQ(blank.m_subject, "before");
    EXPECT_TRUE(blank.m_fromName.empty());
}

} // namespace
} // namespace brl
