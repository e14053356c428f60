// Files the program writes with cells never begin with bytes its readers take for a byte-order
// mark (FF FE, FE FF: UTF-16, refused; EF BB BF: UTF-8): each writer's first cell, whatever its
// bytes, reads back as those bytes, and such bytes inside a file stay cell bytes.
#include "addrlist/address_list_model.h"
#include "addrlist/csv_format.h"
#include "addrlist/csv_loader.h"
#include "addrlist/csv_tool.h"
#include "addrlist/list_copy.h"
#include "addrlist/list_edit.h"
#include "addrlist/list_files.h"
#include "addrlist/list_save.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"
#include "tests/addrlist/addrlist_test_util.h"
#include "tests/fuzz/list_input.h"
#include "tests/support/peer_process.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace brl {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// First cells: the marks (whole, alone, with a quote in the cell) and cells that begin as
// none does. A Shift-JIS name in another row keeps every file Shift-JIS text, as lists are.
const std::vector<std::string>& FirstCells()
{
    static const std::vector<std::string> cells{
        "\xFF\xFE" "A",     "\xFE\xFF" "A", "\xFF\xFE",       "\xEF\xBB\xBF" "A", "\xEF\xBB\xBF",
        "\xFF\xFE" "a\"b",  "\xFF" "A",     "\xEF\xBB" "A",   "山田"_sj,           "A",
        "\xEF\xBB\xBF" "a\"b;c",
    };
    return cells;
}

std::string Hex(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes)
        out += Format("%02X ", static_cast<unsigned char>(c));
    return out;
}

// Name and address of every row (the lists here have no comment columns).
Rows NamesAndAddresses(const AddressListModel& list)
{
    return fuzz::ListRows(list);
}

class ListFileStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = home.Root() + "/list";
        std::filesystem::create_directories(folder);
        path = folder + "/list.csv";
        Reset(list, project);
    }

    void Reset(AddressListModel& l, CProject& p)
    {
        test::InitCsvSlot(l);
        l.ListFolder = folder;
        p = test::FreshProject(path);
        p.m_csvItem = 1;   // name first
        p.m_csvCol = 0;
    }

    // The rows of a file as the list load reads it, with no warning.
    Rows LoadBack(const std::string& file, const std::string& what)
    {
        AddressListModel again;
        CProject p;
        Reset(again, p);
        const CsvLoadResult r = LoadAddressList(file, again, ',', p, kReadBaseList);
        EXPECT_TRUE(r.fileRead) << what;
        EXPECT_EQ(r.warnings, std::vector<std::string>{}) << what;
        return NamesAndAddresses(again);
    }

    // A list loaded from `bytes`, edited by `edit`, saved over its file and loaded again.
    void SaveAndReload(const std::string& bytes, const std::function<void()>& edit, const std::string& what)
    {
        Reset(list, project);
        test::WriteFileBytes(path, bytes);
        ASSERT_TRUE(LoadAddressList(path, list, ',', project, kReadBaseList).fileRead) << what;
        edit();
        const Rows expected = NamesAndAddresses(list);
        const ListSaveResult saved = SaveAddressListFile(list, {path, path, true, true});
        ASSERT_TRUE(saved.ok) << saved.message;
        EXPECT_EQ(LoadBack(path, what), expected) << what << "\n" << Hex(test::ReadFileBytes(path));
    }

    int RowOf(const std::string& address) const
    {
        for (int r = 0; r < list.GetItemCount(); ++r)
            if (test::Addr(list, r) == address)
                return r;
        return -1;
    }

    test::TempHome home;
    std::string folder;
    std::string path;
    AddressListModel list;
    CProject project;
};

// The list save's first line in each of its forms: a row rebuilt over the first line, a row
// inserted before it, and a line of the file copied as read once the line before it is
// deleted. Every row comes back with its bytes.
TEST_F(ListFileStartTest, TheListSaveReadsBackWhateverItsFirstCell)
{
    for (const std::string& cell : FirstCells()) {
        const std::string what = Hex(cell);
        // The cell in the middle of a file, unquoted as another program writes it, is a cell.
        const std::string file = "山田,a@x.jp\r\n"_sj + cell + ",b@x.jp\r\n佐藤,c@x.jp\r\n"_sj;
        SaveAndReload(file, [&] {
            ASSERT_EQ(NamesAndAddresses(list), (Rows{{"山田"_sj, "a@x.jp"}, {cell, "b@x.jp"}, {"佐藤"_sj, "c@x.jp"}}))
                << what;
        }, what + "(read)");
        SaveAndReload(file, [&] { ModifyCsvListItem(list, RowOf("a@x.jp"), 0, {cell, "a@x.jp", {}}); }, what + "(rebuilt)");
        SaveAndReload(file, [&] { ModifyCsvListItem(list, kEditInsert, 0, {cell, "n@x.jp", {}}); }, what + "(inserted)");
        SaveAndReload(file, [&] {
            list.SelectNone();
            list.SetSelected(RowOf("a@x.jp"), true);
            DeleteSelectedCsvRows(list);
        }, what + "(copied)");
    }
}

// A first cell of UTF-16 marks with a quote stays unquoted only while the file holds no NUL:
// in a file with a row of binary data the load would refuse it as UTF-16, so it is quoted.
TEST_F(ListFileStartTest, AMarkBeforeAQuoteIsQuotedWhereTheFileHoldsNul)
{
    const std::string cell = "\xFF\xFE" "a\"b";
    test::WriteFileBytes(path, "山田,a@x.jp\r\n"_sj + cell + ",b@x.jp\r\n" + std::string("bin\0,c@x.jp\r\n", 14));
    ASSERT_TRUE(LoadAddressList(path, list, ',', project, kReadBaseList).fileRead);
    list.SelectNone();
    list.SetSelected(RowOf("a@x.jp"), true);
    DeleteSelectedCsvRows(list);
    ASSERT_TRUE(SaveAddressListFile(list, {path, path, true, true}).ok);
    const std::string saved = test::ReadFileBytes(path);
    EXPECT_EQ(saved.substr(0, 8), "\"" + cell.substr(0, 3) + "\"\"b\"") << Hex(saved);

    AddressListModel again;
    CProject p;
    Reset(again, p);
    const CsvLoadResult r = LoadAddressList(path, again, ',', p, kReadBaseList);
    EXPECT_FALSE(r.refused) << Hex(saved);
    EXPECT_EQ(NamesAndAddresses(again), (Rows{{cell, "b@x.jp"}})) << Hex(saved);
}

// Mark bytes inside a file of ASCII text. UTF-16 marks are no text of any encoding: the cell
// keeps them. A UTF-8 mark makes the file UTF-8 throughout, read as such by the rule every
// text file is read by: each row loads, and the user is told which character became "?".
TEST_F(ListFileStartTest, MarkBytesInsideAFileLeaveEveryRowThere)
{
    const struct {
        std::string cell;
        std::string read;
        std::vector<std::string> warnings;
    } cases[] = {
        {"\xFF\xFE" "B", "\xFF\xFE" "B", {}},
        {"\xFE\xFF" "B", "\xFE\xFF" "B", {}},
        {"\xEF\xBB\xBF" "B", "?B",
         {"名簿ファイルはUTF-8で書かれていたため、Shift-JISに変換して読み込みました。保存するときはUTF-8で書き戻します。\n"
          "Shift-JISにない次の文字は「?」に置き換えました。編集しない行ではこれらの文字は保存しても元のまま残りますが、編集した行では失われます。\n"
          "U+FEFF (2 行目)"_sj}},
    };
    for (const auto& c : cases) {
        test::WriteFileBytes(path, "A,a@x.jp\r\n" + c.cell + ",b@x.jp\r\nC,c@x.jp\r\n");
        Reset(list, project);
        const CsvLoadResult r = LoadAddressList(path, list, ',', project, kReadBaseList);
        EXPECT_EQ(r.warnings, c.warnings) << Hex(c.cell);
        EXPECT_EQ(NamesAndAddresses(list), (Rows{{"A", "a@x.jp"}, {c.read, "b@x.jp"}, {"C", "c@x.jp"}})) << Hex(c.cell);
    }
}

// A list the program saved before its first cell was quoted begins with those bytes unquoted:
// it opens with every row, in the list load and in the CSV tool. A file in UTF-16 (its
// commas and line breaks hold NUL bytes) is still refused with the load's message.
TEST_F(ListFileStartTest, AListSavedWithAnUnquotedMarkOpens)
{
    const std::string utf16 = "\xFF\xFE" + std::string("a\0,\0b\0@\0x\0\r\0\n\0", 14);
    const std::string refused = "名簿ファイルはUTF-16で書かれているため読み込めません。Shift-JIS(CSV)で保存し直してください。"_sj;
    const struct {
        std::string bytes;
        Rows rows;
        std::vector<std::string> warnings;
    } cases[] = {
        {std::string("\xFF\xFEX,a@x.jp\r\n") + "山田,b@x.jp\r\n"_sj, {{"\xFF\xFEX", "a@x.jp"}, {"山田"_sj, "b@x.jp"}}, {}},
        {"\xFE\xFF,a@x.jp\r\nB,b@x.jp\r\n", {{"\xFE\xFF", "a@x.jp"}, {"B", "b@x.jp"}}, {}},
        {utf16, {}, {refused}},
        {"\xFE\xFF" + std::string("\0a\0,\0b\0@\0x\0\r\0\n", 14), {}, {refused}},
    };
    for (const auto& c : cases) {
        test::WriteFileBytes(path, c.bytes);
        Reset(list, project);
        const CsvLoadResult r = LoadAddressList(path, list, ',', project, kReadBaseList);
        EXPECT_EQ(r.warnings, c.warnings) << Hex(c.bytes);
        EXPECT_EQ(NamesAndAddresses(list), c.rows) << Hex(c.bytes);

        test::ScratchDir dir;
        CsvToolOptions options;
        options.outputFile = Utf8ToCp932(dir.File("joined.csv"));
        std::atomic<int> stop{0};
        std::vector<std::string> messages;
        CsvToolReport report;
        report.message = [&](const std::string& text, unsigned, bool) { messages.push_back(text); };
        RunCsvTool({Utf8ToCp932(path)}, options, stop, report);
        ASSERT_EQ(messages.size(), 1u);
        if (c.rows.empty())
            EXPECT_EQ(messages[0].rfind("入力ファイルはUTF-16で書かれているため使えません。"_sj, 0), 0u) << Hex(c.bytes);
        else
            EXPECT_EQ(LoadBack(dir.File("joined.csv"), Hex(c.bytes)), c.rows);
    }
}

// The send box, the not-send list, and a list exported as CSV: the first row's first cell
// reads back through the reader of each file.
TEST_F(ListFileStartTest, TheListFilesAndTheExportReadBackWhateverTheirFirstCell)
{
    for (const std::string& cell : FirstCells()) {
        const std::string what = Hex(cell);
        test::InitCsvSlot(list);
        list.AppendRow({"", "", cell, "a@x.jp"});
        list.AppendRow({"", "", "山田"_sj, "b@x.jp"});
        const Rows expected = NamesAndAddresses(list);

        const std::string exported = folder + "/export.csv";
        test::WriteFileBytes(exported, FormatExportCsv(list, ListCopyKind::kCsvList, ','));
        EXPECT_EQ(LoadBack(exported, what), expected) << what;

        const std::string sendBox = folder + "/send.txt";
        ASSERT_EQ(WriteListFile(list, sendBox), "");
        AddressListModel again;
        test::InitCsvSlot(again);
        ASSERT_TRUE(ReadListFile(again, sendBox));
        EXPECT_EQ(NamesAndAddresses(again), expected) << what;
    }
}

// The CSV tool copies lines as they stand: the first line of each file it writes (after a
// header left out, and in every file of a split) reads back through the list load, and the
// tool takes its own output again.
TEST_F(ListFileStartTest, TheCsvToolsFilesReadBackWhateverTheirFirstCell)
{
    for (const std::string& cell : FirstCells()) {
        const std::string what = Hex(cell);
        test::ScratchDir dir;
        const std::string input = Utf8ToCp932(dir.File("in.csv"));
        test::WriteFileBytes(dir.File("in.csv"),
                             "名前,メール\r\n"_sj + cell + ",a@x.jp\r\n山田,b@x.jp\r\n"_sj + cell +
                                 ",c@x.jp\r\n佐藤,d@x.jp\r\n"_sj);
        CsvToolOptions options;
        options.header = true;
        options.split = true;
        options.rowsPerFile = 2;
        options.splitFolder = Utf8ToCp932(dir.Path());
        options.commonPart = "out";
        std::atomic<int> stop{0};
        std::vector<std::string> messages;
        CsvToolReport report;
        report.message = [&](const std::string& text, unsigned, bool) { messages.push_back(text); };
        RunCsvTool({input}, options, stop, report);
        ASSERT_EQ(messages, std::vector<std::string>{"終了しました"_sj}) << what;
        EXPECT_EQ(LoadBack(dir.File("out_001.CSV"), what), (Rows{{cell, "a@x.jp"}, {"山田"_sj, "b@x.jp"}})) << what;
        EXPECT_EQ(LoadBack(dir.File("out_002.CSV"), what), (Rows{{cell, "c@x.jp"}, {"佐藤"_sj, "d@x.jp"}})) << what;

        // Joined again, with no header: the tool reads its own files.
        messages.clear();
        options = {};
        options.outputFile = Utf8ToCp932(dir.File("joined.csv"));
        RunCsvTool({Utf8ToCp932(dir.File("out_001.CSV")), Utf8ToCp932(dir.File("out_002.CSV"))}, options, stop, report);
        ASSERT_EQ(messages, std::vector<std::string>{"終了しました"_sj}) << what;
        EXPECT_EQ(LoadBack(dir.File("joined.csv"), what),
                  (Rows{{cell, "a@x.jp"}, {"山田"_sj, "b@x.jp"}, {cell, "c@x.jp"}, {"佐藤"_sj, "d@x.jp"}}))
            << what;
    }
}

} // namespace
} // namespace brl
