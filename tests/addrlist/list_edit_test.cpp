// Editing a CSV address list and writing it back: the line walk over back.csv, the row
// bookkeeping of the item editor, undo, and the failures that must leave the file alone.
#include "addrlist/address_list_model.h"
#include "addrlist/csv_format.h"
#include "addrlist/csv_loader.h"
#include "addrlist/list_edit.h"
#include "addrlist/list_save.h"
#include "addrlist/list_undo.h"
#include "core/file_helpers.h"
#include "core/written_text.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/addrlist/addrlist_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace brl {
namespace {

using test::Addresses;
using V = std::vector<std::string>;

class ListEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = home.Root() + "/list";
        std::filesystem::create_directories(folder);
        test::InitCsvSlot(list);
        list.ListFolder = folder;
        path = folder + "/list.csv";
        project.m_file = path;
    }

    void Load(const std::string& bytes)
    {
        test::WriteFileBytes(path, bytes);
        ASSERT_TRUE(LoadAddressList(path, list, ',', project, kReadBaseList).fileRead || bytes.empty());
    }

    void AddMerge(const std::string& bytes)
    {
        const std::string merge = folder + "/merge.csv";
        test::WriteFileBytes(merge, bytes);
        ASSERT_TRUE(LoadAddressList(merge, list, ',', project, kReadAddedMerge).fileRead);
    }

    int RowOf(const std::string& address) const
    {
        for (int r = 0; r < list.GetItemCount(); ++r)
            if (test::Addr(list, r) == address)
                return r;
        return -1;
    }

    void Delete(std::initializer_list<const char*> addresses)
    {
        list.SelectNone();
        for (const char* a : addresses)
            list.SetSelected(RowOf(a), true);
        DeleteSelectedCsvRows(list);
    }

    // A save over the own file, as the window runs it.
    ListSaveResult Save()
    {
        return SaveAddressListFile(list, {path, path, true, true});
    }

    std::string Saved()
    {
        const ListSaveResult r = Save();
        EXPECT_TRUE(r.ok) << r.message;
        return test::ReadFileBytes(path);
    }

    test::TempHome home;
    std::string folder;
    std::string path;
    AddressListModel list;
    CProject project = test::FreshProject();
};

// The walk over back.csv: modified, deleted, inserted and appended rows in their places.
TEST_F(ListEditTest, SaveRebuildsTheFileLineByLine)
{
    project.m_tIndx = 1;
    project.m_csvCol = 1;
    Load("name,mail,c1\r\nA,a@x.jp,1\r\nB,b@x.jp,2\r\nC,c@x.jp,3\r\n");
    ASSERT_EQ(Addresses(list), (V{"a@x.jp", "b@x.jp", "c@x.jp"}));

    ModifyCsvListItem(list, RowOf("a@x.jp"), 0, {"A", "a@x.jp", {"9"}});
    Delete({"b@x.jp"});
    ModifyCsvListItem(list, kEditInsert, RowOf("c@x.jp"), {"D", "d@x.jp", {}});
    ModifyCsvListItem(list, kEditAppend, 0, {"E", "e@x.jp", {}});
    EXPECT_EQ(list.GetImage(RowOf("d@x.jp")), kImageEditedRow);
    EXPECT_EQ(test::RowCells(list, RowOf("a@x.jp")), (V{"", "A", "a@x.jp", "9", "1", "1", "1"}));

    const std::string golden = "name,mail,c1\r\nA,a@x.jp,9\r\nD,d@x.jp,\r\nC,c@x.jp,3\r\nE,e@x.jp,\r\n";
    EXPECT_EQ(Saved(), golden);
    // The list now stands for what is on the disk: a second save passes the change check
    // and writes the same file (the deleted line does not come back), and further edits
    // apply to the new lines.
    EXPECT_TRUE(list.UndoList.empty());
    EXPECT_EQ(Saved(), golden);
    ModifyCsvListItem(list, RowOf("e@x.jp"), 0, {"E", "e@x.jp", {"5"}});
    Delete({"d@x.jp"});
    EXPECT_EQ(Saved(), "name,mail,c1\r\nA,a@x.jp,9\r\nC,c@x.jp,3\r\nE,e@x.jp,5\r\n");
}

// Lines the list does not show stay byte for byte: the header, duplicates, a not-shown
// field beyond the comment columns, LF-only lines, and rows of added merge files are
// never written into the list file, however the rows beside them are edited.
TEST_F(ListEditTest, LinesTheListDoesNotShowStay)
{
    project.m_tIndx = 1;
    project.m_csvCol = 1;
    project.m_uniq = 1;
    const std::string file = "mail,name,c1,extra\r\n"
                             "a@x.jp,A,1,keep me\r\n"
                             "a@x.jp,A dup,1\r\n"
                             "b@x.jp,B,2\n"
                             "c@x.jp,C,3,\"x, y\"\r\n";
    Load(file);
    AddMerge("mail,name\r\nm1@x.jp,M1\r\nm2@x.jp,M2\r\nm3@x.jp,M3\r\nm4@x.jp,M4\r\n");
    ASSERT_EQ(Addresses(list), (V{"a@x.jp", "b@x.jp", "c@x.jp", "m1@x.jp", "m2@x.jp", "m3@x.jp", "m4@x.jp"}));

    // Merge rows carry line numbers of their own file: deleting m2 (its line 2) must not
    // drop the list file's hidden line 2, inserting before m3 must not land before line 3.
    Delete({"m2@x.jp"});
    ModifyCsvListItem(list, kEditInsert, RowOf("m3@x.jp"), {"N", "n@x.jp", {"5"}});
    ModifyCsvListItem(list, RowOf("c@x.jp"), 0, {"C2", "c@x.jp", {"33"}});
    EXPECT_EQ(Saved(), "mail,name,c1,extra\r\n"
                       "a@x.jp,A,1,keep me\r\n"
                       "a@x.jp,A dup,1\r\n"
                       "b@x.jp,B,2\n"
                       "c@x.jp,C2,33,\"x, y\"\r\n"
                       "n@x.jp,N,5\r\n");
}

// Records the load leaves out (a note too long, a NUL byte) stay in the file byte for byte
// when the rows around them are edited and saved.
TEST_F(ListEditTest, RecordsTheLoadSkipsStayInTheSavedFile)
{
    project.m_csvItem = 0;
    project.m_csvCol = 1;
    std::string note;
    while (note.size() <= kMaxListLineBytes)
        note += "a long note\n";
    const std::string longRecord = "l@x.jp,L,\"" + note + "\"\r\n";
    const std::string nulRecord("n@x.jp,\0N,1\r\n", 13);
    Load("a@x.jp,A,1\r\n" + longRecord + "b@x.jp,B,2\r\n" + nulRecord + "c@x.jp,C,3\r\n");
    ASSERT_EQ(Addresses(list), (V{"a@x.jp", "b@x.jp", "c@x.jp"}));
    ModifyCsvListItem(list, RowOf("b@x.jp"), 0, {"B2", "b@x.jp", {"22"}});
    Delete({"c@x.jp"});
    EXPECT_EQ(Saved(), "a@x.jp,A,1\r\n" + longRecord + "b@x.jp,B2,22\r\n" + nulRecord);
}

// A row inserted before an appended row has no line of the file to go before: it goes with
// the appended rows, in row order. Editing an appended row keeps it appended.
TEST_F(ListEditTest, RowsInsertedBeforeAppendedRowsAreWritten)
{
    project.m_csvCol = 0;
    Load("a@x.jp,A\r\nb@x.jp,B\r\nc@x.jp,C\r\n");
    ModifyCsvListItem(list, kEditAppend, 0, {"E", "e@x.jp", {}});
    ModifyCsvListItem(list, kEditInsert, RowOf("e@x.jp"), {"D", "d@x.jp", {}});
    ModifyCsvListItem(list, kEditDuplicate, RowOf("a@x.jp"), {});
    ModifyCsvListItem(list, RowOf("e@x.jp"), 0, {"E2", "e@x.jp", {}});
    EXPECT_EQ(list.GetItemInt(RowOf("e@x.jp"), list.RowStateColumn()), kRowAppended);
    EXPECT_EQ(Saved(), "a@x.jp,A\r\na@x.jp,A\r\nb@x.jp,B\r\nc@x.jp,C\r\nd@x.jp,D\r\ne@x.jp,E2\r\n");
}

// A file whose lines end in CR alone keeps them when a row is rebuilt or appended, in the
// first, a middle or the last line (which has no line break): a CR LF among them would make
// the next load read it as a CR LF file and run its lines together.
TEST_F(ListEditTest, ACrFileKeepsItsLineEndsWhenSaved)
{
    const struct {
        const char* edited;
        const char* saved;
    } cases[] = {
        {"a@x.jp", "a@x.jp,Z\rb@x.jp,B\r\rc@x.jp,C\re@x.jp,E\r"},
        {"b@x.jp", "a@x.jp,A\rb@x.jp,Z\r\rc@x.jp,C\re@x.jp,E\r"},
        {"c@x.jp", "a@x.jp,A\rb@x.jp,B\r\rc@x.jp,Z\re@x.jp,E\r"},
    };
    for (const auto& c : cases) {
        Load("a@x.jp,A\rb@x.jp,B\r\rc@x.jp,C");
        ModifyCsvListItem(list, RowOf(c.edited), 0, {"Z", c.edited, {}});
        ModifyCsvListItem(list, kEditAppend, 0, {"E", "e@x.jp", {}});
        EXPECT_EQ(Saved(), c.saved) << c.edited;
        Load(test::ReadFileBytes(path));
        EXPECT_EQ(Addresses(list), (V{"a@x.jp", "b@x.jp", "c@x.jp", "e@x.jp"})) << c.edited;
    }
}

TEST_F(ListEditTest, UndoTakesBackOneOperationAtATime)
{
    project.m_csvCol = 1;
    Load("a@x.jp,A,1\r\nb@x.jp,B,2\r\nc@x.jp,C,3\r\nd@x.jp,D,4\r\ne@x.jp,E,5\r\n");
    const V all{"a@x.jp", "b@x.jp", "c@x.jp", "d@x.jp", "e@x.jp"};
    const V rowB = test::RowCells(list, 1);

    // Three rows in one command come back with one undo; the operation before stays undone
    // only by the next undo.
    ModifyCsvListItem(list, 1, 0, {"B2", "b@x.jp", {"22"}});
    Delete({"a@x.jp", "c@x.jp", "e@x.jp"});
    EXPECT_EQ(Addresses(list), (V{"b@x.jp", "d@x.jp"}));
    EXPECT_TRUE(IsLineDeleted(list, 2));
    EXPECT_EQ(ApplyUndo(list), 0);
    EXPECT_EQ(Addresses(list), all);
    EXPECT_EQ(list.UndoList.size(), 1u);
    EXPECT_EQ(ApplyUndo(list), 1);
    EXPECT_EQ(test::RowCells(list, 1), rowB);
    EXPECT_EQ(list.GetImage(1), kImageOrdinaryRow);
    EXPECT_EQ(ApplyUndo(list), -1);   // nothing left: nothing changes
    EXPECT_EQ(Addresses(list), all);

    // A deleted row of a sorted list goes back to its sorted place; a modification goes
    // back to its row, wherever the row went.
    ModifyCsvListItem(list, 0, 0, {"Z", "a@x.jp", {"1"}});
    Delete({"a@x.jp"});
    list.SortColumn = 2;   // the rest is in name order B, C, D, E
    ApplyUndo(list);
    EXPECT_EQ(Addresses(list), (V{"b@x.jp", "c@x.jp", "d@x.jp", "e@x.jp", "a@x.jp"}));
    ApplyUndo(list);
    EXPECT_EQ(test::Addr(list, 4), "a@x.jp");
    EXPECT_EQ(list.GetItemText(4, 2), "A");
    list.SortColumn = -1;

    // An added row is removed exactly, though another row has the same address.
    ModifyCsvListItem(list, kEditInsert, RowOf("b@x.jp"), {"B copy", "b@x.jp", {}});
    ASSERT_EQ(list.GetItemCount(), 6);
    ApplyUndo(list);
    EXPECT_EQ(list.GetItemCount(), 5);
    EXPECT_EQ(list.GetItemText(RowOf("b@x.jp"), 2), "B");
}

// A list with more comment columns than a fixed-size record held keeps all of them.
TEST_F(ListEditTest, UndoRecordsEveryColumn)
{
    project.m_csvCol = 100;
    std::string line = "a@x.jp,A";
    for (int c = 0; c < 100; ++c)
        line += "," + std::to_string(c);
    Load(line + "\r\n");
    const V before = test::RowCells(list, 0);
    list.SetSelected(0, true);
    DeleteSelectedCsvRows(list);
    ApplyUndo(list);
    EXPECT_EQ(test::RowCells(list, 0), before);
}

// Failures leave the file as it was and tell the user why.
TEST_F(ListEditTest, SaveRefusalsLeaveTheFile)
{
    project.m_csvCol = 0;
    project.m_tIndx = 1;
    const std::string file = "h\r\na@x.jp,A\r\nb@x.jp,B\r\n";
    Load(file);
    ModifyCsvListItem(list, kEditAppend, 0, {"C", "c@x.jp", {}});

    // Changed by another program since the load (within the same second, too).
    test::WriteFileBytes(path, file);
    ListSaveResult r = Save();
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("外部で変更"_sj), std::string::npos);
    EXPECT_EQ(test::ReadFileBytes(path), file);
    list.ListFileTime = GetModifiedTimeNs(path);

    // A failed write (a full disk).
    auto previous = SetWriteFaultHook([](WriteStep step, const std::string&) { return step != WriteStep::Write; });
    r = Save();
    SetWriteFaultHook(previous);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("上書きに失敗しました"_sj), std::string::npos);
    EXPECT_EQ(test::ReadFileBytes(path), file);

    // back.csv gone: writing only the rows in memory would lose the header line.
    std::filesystem::remove(folder + "/back.csv");
    r = Save();
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("back.csv"), std::string::npos);
    EXPECT_EQ(test::ReadFileBytes(path), file);
    EXPECT_EQ(list.GetItemCount(), 3);
}

// A new, empty list has no back.csv: its added rows are the whole file.
TEST_F(ListEditTest, EmptyListSavesItsNewRows)
{
    project.m_csvCol = 1;
    Load("");
    ModifyCsvListItem(list, kEditAppend, 0, {"A", "a@x.jp", {"1"}});
    ModifyCsvListItem(list, kEditInsert, 0, {"B", "b@x.jp", {"2"}});
    EXPECT_EQ(Saved(), "b@x.jp,B,2\r\na@x.jp,A,1\r\n");
}

TEST(ListItemAddress, BlanksAreNoAddress)
{
    EXPECT_TRUE(IsBlankAddress(""));
    EXPECT_TRUE(IsBlankAddress(" \t\x81\x40 "));
    EXPECT_FALSE(IsBlankAddress(" a@x.jp"));
}

// Random rows with Japanese text, 0x5C trail bytes, quotes, commas, LF line breaks and empty
// cells, edited, saved and loaded again, come back as they were.
TEST_F(ListEditTest, SavedRowsReadBackTheSame)
{
    project.m_csvCol = 2;
    project.m_uniq = 0;
    Load("seed@x.jp,S,,\r\n");
    std::mt19937 rng(27);
    const std::vector<std::string> pieces{"表"_sj, "ソ"_sj, "能"_sj, "a", ",", "\"", "\n", " ", "山田"_sj, "x\"\"y"};
    auto cell = [&] {
        std::string s;
        const int n = static_cast<int>(rng() % 5);
        for (int i = 0; i < n; ++i)
            s += pieces[rng() % pieces.size()];
        return s;
    };
    std::vector<V> expected;
    for (int i = 0; i < 60; ++i) {
        ListItemFields f{cell(), "r" + std::to_string(i) + "@x.jp", {cell(), cell()}};
        ModifyCsvListItem(list, i % 3 == 0 ? 0 : kEditAppend, 0, f);
    }
    for (int r = 0; r < list.GetItemCount(); ++r)
        expected.push_back({std::string(list.GetItemText(r, 2)), std::string(list.GetItemText(r, 3)),
                            std::string(list.GetItemText(r, 4)), std::string(list.GetItemText(r, 5))});
    ASSERT_TRUE(Save().ok);

    AddressListModel again;
    test::InitCsvSlot(again);
    again.ListFolder = folder;
    CProject p = test::FreshProject(path);
    p.m_csvCol = 2;
    p.m_uniq = 0;
    ASSERT_TRUE(LoadAddressList(path, again, ',', p, kReadBaseList).fileRead);
    ASSERT_EQ(again.GetItemCount(), list.GetItemCount());
    for (int r = 0; r < again.GetItemCount(); ++r) {
        const V got{std::string(again.GetItemText(r, 2)), std::string(again.GetItemText(r, 3)),
                    std::string(again.GetItemText(r, 4)), std::string(again.GetItemText(r, 5))};
        EXPECT_EQ(got, expected[static_cast<std::size_t>(r)]) << "row " << r;
    }
}

// A list the program saved loads again as saved, and so does its next save, which starts from
// the copy (back.csv) of what the program wrote: one-record lists of half-width katakana words
// whose Shift-JIS bytes the rule alone would take for EUC-JP kanji.
TEST_F(ListEditTest, AListTheProgramSavedLoadsAsSaved)
{
    SetDataFolderPath(home.DataHome());
    brl::LoadWrittenTextRecord();
    std::filesystem::create_directories(home.DataHome());
    project.m_csvCol = 0;
    const char* const words[] = {"ﾜｰﾄﾞ", "ｷｬﾉﾝ", "ｴｱﾎﾟｰﾄ", "ﾄﾎ", "ﾊﾐ", "ﾎﾁｷｽ"};
    auto names = [&](const std::string& file) {
        AddressListModel again;
        test::InitCsvSlot(again);
        again.ListFolder = folder;
        CProject p = test::FreshProject(file);
        p.m_csvCol = 0;
        EXPECT_TRUE(LoadAddressList(file, again, ',', p, kReadBaseList).fileRead);
        std::vector<std::string> got;
        for (int r = 0; r < again.GetItemCount(); ++r)
            got.push_back(std::string(again.GetItemText(r, 2)));
        return got;
    };
    for (const char* word : words) {
        const std::string name = Utf8ToCp932(word);
        Load("seed@x.jp,S\r\n");
        ModifyCsvListItem(list, kEditAppend, 0, {name, "u100001@example.jp", {}});
        Delete({"seed@x.jp"});
        ASSERT_TRUE(Save().ok) << word;
        EXPECT_EQ(names(path), V{name}) << word;
        // Loaded again, edited and saved again: the rebuilt file is still Shift-JIS.
        ASSERT_TRUE(LoadAddressList(path, list, ',', project, kReadBaseList).fileRead);
        ModifyCsvListItem(list, kEditAppend, 0, {name + name, "u100002@example.jp", {}});
        ASSERT_TRUE(Save().ok) << word;
        EXPECT_EQ(names(path), (V{name, name + name})) << word;
    }
    SetDataFolderPath("");
    brl::LoadWrittenTextRecord();
}

// The selection is counted as rows come and go; whatever the edits, the count, the first
// selected row and the selected rows agree with the rows' own marks, and undoing every edit
// gives back the rows as loaded (cells that lay in the load's arena included).
TEST_F(ListEditTest, SelectionAndRowsFollowEveryEdit)
{
    project.m_csvCol = 1;
    std::string bytes;
    for (int i = 0; i < 60; ++i)
        bytes += "u" + std::to_string(i) + "@x.jp,N" + std::to_string(i) + ",c" + std::to_string(i) + "\r\n";
    Load(bytes);
    std::vector<V> loaded;
    for (int r = 0; r < list.GetItemCount(); ++r)
        loaded.push_back(test::RowCells(list, r));
    auto expectSelectionAgrees = [&](int step) {
        std::vector<int> marked;
        for (int r = 0; r < list.GetItemCount(); ++r)
            if (list.IsSelected(r))
                marked.push_back(r);
        ASSERT_EQ(list.SelectedRows(), marked) << "after step " << step;
        ASSERT_EQ(list.SelectedCount(), static_cast<int>(marked.size())) << "after step " << step;
        ASSERT_EQ(list.FirstSelectedRow(), marked.empty() ? -1 : marked.front()) << "after step " << step;
    };

    std::mt19937 random(61);
    auto any = [&](int n) { return n > 0 ? static_cast<int>(random() % static_cast<unsigned>(n)) : 0; };
    for (int step = 0; step < 400; ++step) {
        const int rows = list.GetItemCount();
        switch (any(7)) {
        case 0:
        case 1:
            list.SetSelected(any(rows + 1), true);   // one past the end selects nothing
            break;
        case 2:
            list.SetSelected(any(rows), false);
            break;
        case 3:
            if (any(4) == 0)
                list.SelectNone();
            else
                DeleteSelectedCsvRows(list);
            break;
        case 4:
            ModifyCsvListItem(list, kEditInsert, any(rows), {"I", "i" + std::to_string(step) + "@x.jp", {"c"}});
            break;
        case 5: {   // a longer name, or one of the same length
            const int row = any(rows);
            ModifyCsvListItem(list, row, 0, {any(2) ? "Name " + std::to_string(step) : "M", test::Addr(list, row), {}});
            break;
        }
        default:
            if (!list.UndoList.empty())
                ApplyUndo(list);
            break;
        }
        expectSelectionAgrees(step);
        if (HasFatalFailure())
            return;
    }
    list.SelectNone();
    while (!list.UndoList.empty())
        ApplyUndo(list);
    ASSERT_EQ(list.GetItemCount(), static_cast<int>(loaded.size()));
    for (int r = 0; r < list.GetItemCount(); ++r)
        EXPECT_EQ(test::RowCells(list, r), loaded[static_cast<std::size_t>(r)]) << "row " << r;

    // A sort keeps the selection and its count (the last undo left its row selected).
    expectSelectionAgrees(-1);
    list.SelectNone();
    list.SetSelected(3, true);
    list.SetSelected(50, true);
    std::vector<int> reversed;
    for (int r = list.GetItemCount() - 1; r >= 0; --r)
        reversed.push_back(r);
    list.ReorderRows(reversed);
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{9, 56}));
    EXPECT_EQ(test::RowCells(list, 56), loaded[3]);
    expectSelectionAgrees(-1);

    // A new load starts with nothing selected.
    Load("a@x.jp,A\r\n");
    EXPECT_EQ(list.SelectedCount(), 0);
    EXPECT_EQ(list.FirstSelectedRow(), -1);
}

} // namespace
} // namespace brl
