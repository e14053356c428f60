// The held, draft and sent lists over the Qt-free list model: which files become rows, the
// row of one item, orphan item folders, the attachment clean-up, and the name texts.
#include "app/outbox_items.h"

#include "addrlist/address_list_model.h"
#include "app/list_columns.h"
#include "core/file_helpers.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "store/data_folders.h"
#include "store/mail_item_file.h"
#include "store/mail_file_names.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

// Creates the parent folders first, so a nested path such as "shown/Mail.txt" yields both an item
// folder and its file. The bytes go to disk as given, without the program's item writer, which
// lets a test make header files with a field left out.
void Put(const std::string& path, const std::string& bytes)
{
    CreateDirectories(ParentPath(path));
    test::WriteFileBytes(path, bytes);
}

TEST(SwapNameOrderTest, SwapsAroundTheFirstSeparator)
{
    // The table pins the edge cases. Two spaces between the words come back as one, and a
    // full-width space stays full-width. "a.b" swaps, but a second dot or an @ leaves the text
    // alone. Quotes and the blank after the comma are dropped. Both characters of the "ソ表" row end
    // in byte 0x5C in Shift_JIS, so a scan that ignored lead bytes would see backslashes there.
    const struct {
        std::string in, out;
    } cases[] = {
        {"山田 太郎"_sj, "太郎 山田"_sj},
        {"山田　太郎"_sj, "太郎　山田"_sj},
        {"John  Smith", "Smith John"},
        {"a.b", "b.a"},
        {"a@b.c", "a@b.c"},
        {"a.b.c", "a.b.c"},
        {"\"Yamada, Taro\"", "Taro,Yamada"},
        {"ソ表"_sj, "ソ表"_sj},   // trail bytes are no separators
        {"single", "single"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SwapNameOrder(c.in), c.out) << c.in;
    // Both functions give an empty string whatever text or numbers they are handed.
    EXPECT_EQ(MakeEmptyString("anything"), "");
    EXPECT_EQ(MakeEmptyStringEx("anything", 1, 2), "");
}

class OutboxItemsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings folder has to be set before the folder members are read in the next lines.
        // The two list folders are then created, so items can be written straight into them.
        paths.SetSettingsFolder(home.DataHome() + "/Mardolin");
        CreateDirectories(paths.m_resvFolder);
        CreateDirectories(paths.m_sendFolder);
        // The row code reaches the folders through two pointers, env to context and context to
        // paths. InsertOutboxRow is called only with this env, so both links must be in place
        // before a test body runs.
        context.m_paths = &paths;
        env.rowContext = &context;
        // The returned column indexes belong to this list. Rows are inserted and cells read
        // through the same object, so the tests don't depend on fixed column numbers.
        columns = SetupMailListColumns(list, sets.Set(kOutboxColumns), kOutboxColumns);
    }
    // An item written the way the program writes it.
    std::string Item(const std::string& folder, const std::string& name, CMailItem item)
    {
        const std::string path = JoinPath(folder, name);
        ItemWriteEnv write;
        write.mailRoot = paths.m_mailRoot;
        // EXPECT rather than ASSERT, because a GoogleTest ASSERT can't be used in a function that
        // returns a value. A failed write is reported, and the test goes on with the path.
        EXPECT_TRUE(WriteMailItemFile(path, path, item, kMailHeldListId, write));
        return path;
    }
    std::string Cell(int row, int column) const { return std::string(list.GetItemText(row, column)); }

    // Members are destroyed in reverse order: env goes before the context it points to, context
    // before paths, and the temporary home last. Keep that order when adding members.
    test::TempHome home;
    DataFolderPaths paths;
    MailRowContext context;
    MailRowEnv env;
    ListColumnSets sets;
    AddressListModel list;
    MailListColumns columns;
    // ReadOutboxItems gets its file reader as an argument. The tests hand it the program's own
    // reader, so headers and bodies are really parsed.
    ItemFileReader read = [](const std::string& p, CMailItem& i) { return ReadMailItemFile(p, i); };
};

// Six .txt files lead to three items and two rows. The name rule drops custom.txt and list.txt,
// the hidden mark drops N0003, and the missing date stops N0004 at the row step.
TEST_F(OutboxItemsTest, FolderRowsSkipListFilesDeletedItemsAndUndatedItems)
{
    CMailItem held;
    held.m_to = "to@example.jp";
    held.m_subject = "件名"_sj;
    held.m_mark = 2;
    Put(JoinPath(paths.m_dataFolder, "a.bin"), "a");
    held.m_attachments = JoinPath(paths.m_dataFolder, "a.bin");
    Item(paths.m_resvFolder, "N0001.txt", held);
    CMailItem html;
    html.m_body = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"><html></html>";
    Item(paths.m_resvFolder, "X0002.txt", html);
    const std::string deleted = Item(paths.m_resvFolder, "N0003.txt", CMailItem());
    // The counts below rest on this mark, so the test stops here if it can't be set.
    ASSERT_TRUE(SetHidden(deleted, true));
    // Both list files carry a valid date. Without the name rule they would become rows, so the
    // date can't be what keeps them out.
    Put(JoinPath(paths.m_resvFolder, "custom.txt"), "Date: 10:00 01/01/2024\r\n");
    Put(JoinPath(paths.m_resvFolder, "list.txt"), "Date: 10:00 01/01/2024\r\n");
    Put(JoinPath(paths.m_resvFolder, "N0004.txt"), "Subject: no date\r\n");

    const std::vector<CMailItem> items = ReadOutboxItems(paths.m_resvFolder, read);
    ASSERT_EQ(items.size(), 3u);   // N0004 is read but, without a date, shows no row
    for (const CMailItem& item : items)
        InsertOutboxRow(list, columns, item, kMailHeldListId, true, env);
    ASSERT_EQ(list.GetItemCount(), 2);
    // Row 0 is the N item with icon 25, and the X item below gets 24. The extra column shows A for
    // the attachment and H for the HTML body.
    EXPECT_EQ(list.GetImage(0), 25);
    EXPECT_EQ(Cell(0, columns.extra), "A");
    EXPECT_EQ(Cell(0, columns.mark), GetMarkSymbol(2));
    EXPECT_EQ(Cell(0, columns.to), "to@example.jp");
    EXPECT_EQ(Cell(0, columns.subject), "件名"_sj);
    EXPECT_EQ(Cell(0, columns.file), "N0001.txt");
    // The size shown is that of the header file N0001.txt itself, not of the body or the
    // attachment.
    EXPECT_EQ(Cell(0, columns.size), std::to_string(GetFileSize(JoinPath(paths.m_resvFolder, "N0001.txt"))));
    EXPECT_EQ(list.GetImage(1), 24);
    EXPECT_EQ(Cell(1, columns.extra), "H");
    // With the third argument true the hidden N0003 is read as well, which makes four. The two
    // list files still stay out.
    EXPECT_EQ(ReadOutboxItems(paths.m_resvFolder, read, true).size(), 4u);
}

// A large folder is read by several threads at once; the rows keep the files' name order and
// each item its own body and size.
TEST_F(OutboxItemsTest, ALargeFolderIsReadInNameOrder)
{
    constexpr int kItems = 600;
    // The files are created from the highest number down, so the order of creation can't pass for
    // name order.
    for (int i = kItems - 1; i >= 0; --i) {
        // Adding 10000 gives names of equal length, N10000 to N10599, so sorting by name equals
        // sorting by number.
        const std::string title = "N" + std::to_string(10000 + i);
        Put(JoinPath(paths.m_resvFolder, title + "/Mail.txt"), "body " + std::to_string(i));
        Put(JoinPath(paths.m_resvFolder, title + ".txt"),
            "Date: 10:00 01/01/2024\r\nSubject: " + std::to_string(i) + "\r\nTextFile: Resv/" + title + "/Mail.txt\r\n");
    }
    const std::vector<CMailItem> items = ReadOutboxItems(paths.m_resvFolder, read);
    ASSERT_EQ(items.size(), static_cast<std::size_t>(kItems));
    for (int i = 0; i < kItems; ++i) {
        const CMailItem& item = items[static_cast<std::size_t>(i)];
        ASSERT_EQ(item.m_subject, std::to_string(i));
        EXPECT_EQ(item.m_body, "body " + std::to_string(i));
        // The list starts empty and rows are appended, so item i must land in row i.
        EXPECT_EQ(InsertOutboxRow(list, columns, item, kMailHeldListId, true, env), i);
        EXPECT_EQ(Cell(i, columns.size), std::to_string(GetFileSize(item.m_filePath)));
    }
}

TEST_F(OutboxItemsTest, IconsFollowListAndKindLetter)
{
    // The same letter gives another icon in another list: N is 25 when held, 9 in drafts and 15
    // when sent. Q has no icon of its own among the sent items and falls to 0.
    const struct {
        int listId;
        char letter;
        int icon;
    } cases[] = {
        {kMailHeldListId, 'N', 25}, {kMailHeldListId, 'Q', 24}, {kMailDraftsListId, 'N', 9},
        {kMailDraftsListId, 'R', 10}, {kMailSentListId, 'N', 15}, {kMailSentListId, 'R', 12},
        {kMailSentListId, 'A', 13}, {kMailSentListId, 'T', 14}, {kMailSentListId, 'S', 16},
        {kMailSentListId, 'F', 22}, {kMailSentListId, 'U', 23}, {kMailSentListId, 'I', 24},
        {kMailSentListId, 'Q', 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutboxItemIcon(c.listId, c.letter), c.icon) << c.listId << ' ' << c.letter;
}

TEST_F(OutboxItemsTest, UpdateChangesTheRowOfTheSameFileElseAppends)
{
    CMailItem item;
    item.m_date = "10:00 01/01/2024";
    item.m_subject = "first";
    item.m_filePath = JoinPath(paths.m_sendFolder, "S0001.txt");
    ASSERT_EQ(InsertOutboxRow(list, columns, item, kMailSentListId, true, env), 0);
    // Only the subject changes. The file path stays S0001.txt, and by that path the update finds
    // row 0 instead of adding a row.
    item.m_subject = "second";
    EXPECT_EQ(InsertOutboxRow(list, columns, item, kMailSentListId, false, env), 0);
    EXPECT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(Cell(0, columns.subject), "second");
    item.m_filePath = JoinPath(paths.m_sendFolder, "S0002.txt");
    EXPECT_EQ(InsertOutboxRow(list, columns, item, kMailSentListId, false, env), 1);
    // An item without a date is refused with -1 even when appending is asked for, and the count
    // stays at 2.
    item.m_date.clear();
    EXPECT_EQ(InsertOutboxRow(list, columns, item, kMailSentListId, true, env), -1);
    EXPECT_EQ(list.GetItemCount(), 2);
}

TEST_F(OutboxItemsTest, OrphanItemFoldersGoUnlessAnItemOwnsThem)
{
    const std::string& resv = paths.m_resvFolder;
    Put(JoinPath(resv, "shown/Mail.txt"), "x");
    Put(JoinPath(resv, "N0005/Mail.txt"), "x");   // its item is deleted, not gone
    Put(JoinPath(resv, "N0005.txt"), "Date: 10:00 01/01/2024\r\n");
    SetHidden(JoinPath(resv, "N0005.txt"), true);
    Put(JoinPath(resv, "orphan/Mail.txt"), "x");
    Put(JoinPath(resv, "Attf/kept.bin"), "x");
    // The result counts removed folders, here just "orphan". "shown" survives through the name
    // set, N0005 through its hidden header file, and Attf although it is not in the set and has no
    // header beside it.
    EXPECT_EQ(RemoveOrphanItemFolders(resv, {"shown"}, paths.m_mailRoot), 1);
    EXPECT_TRUE(IsDirectory(JoinPath(resv, "shown")));
    EXPECT_TRUE(IsDirectory(JoinPath(resv, "N0005")));
    EXPECT_TRUE(IsDirectory(JoinPath(resv, "Attf")));
    EXPECT_FALSE(PathExists(JoinPath(resv, "orphan")));
}

// The keep set is the list of named paths: nothing is marked read-only to say so, and a file
// that was read-only before stays so.
TEST_F(OutboxItemsTest, AttachmentCleanUpKeepsNamedFilesAndTheirPermissions)
{
    const std::string named = JoinPath(paths.m_resvAttf, "named.pdf");
    const std::string locked = JoinPath(paths.m_resvAttf, "locked.pdf");
    const std::string loose = JoinPath(paths.m_resvAttf, "loose.pdf");
    const std::string looseMail = JoinPath(paths.m_resvFolder, "old.eml");
    const std::string otherText = JoinPath(paths.m_resvFolder, "note.txt");
    for (const std::string& p : {named, locked, loose, looseMail, otherText})
        Put(p, "x");
    ASSERT_TRUE(SetReadOnly(locked, true));
    // The two removed are loose.pdf and old.eml. note.txt is not in the keep set either, yet it
    // stays, so a .txt file beside the items is not taken for a stray attachment.
    EXPECT_EQ(ReconcileOutboxAttachments(kMailHeldListId, paths, {named, locked}), 2);
    EXPECT_TRUE(FileExists(named));
    EXPECT_FALSE(IsReadOnly(named));
    EXPECT_TRUE(IsReadOnly(locked));
    EXPECT_FALSE(PathExists(loose));
    EXPECT_FALSE(PathExists(looseMail));
    EXPECT_TRUE(FileExists(otherText));
}

TEST_F(OutboxItemsTest, GroupListFilesAreExistingTxtFiles)
{
    const std::string folder = paths.m_groupFolder;
    Put(JoinPath(folder, "g.TXT"), "x");
    Put(JoinPath(folder, "g.txt1"), "x");
    Put(JoinPath(folder, "c.vcf"), "x");
    // The extension is matched without regard to case, and a longer one that starts with .txt, as
    // in g.txt1, passes too. A missing file or an empty path gives false.
    EXPECT_TRUE(IsExistingTxtFile(JoinPath(folder, "g.TXT")));
    EXPECT_TRUE(IsExistingTxtFile(JoinPath(folder, "g.txt1")));
    EXPECT_FALSE(IsExistingTxtFile(JoinPath(folder, "c.vcf")));
    EXPECT_FALSE(IsExistingTxtFile(JoinPath(folder, "gone.txt")));
    EXPECT_FALSE(IsExistingTxtFile(""));
}

} // namespace
} // namespace brl
