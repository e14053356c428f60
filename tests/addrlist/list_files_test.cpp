// send.txt, nsend.txt, domain.txt, the not-send CSV and the not-send filters.
#include "addrlist/address_list_model.h"
#include "addrlist/list_files.h"
#include "addrlist/not_send_filter.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/addrlist/addrlist_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <random>
#include <regex>

namespace brl {
namespace {

using V = std::vector<std::string>;

class ListFilesTest : public ::testing::Test {
protected:
    // Must stay declared above dir: members are initialized in declaration order, and dir's
    // initializer calls home.Root().
    test::TempHome home;
    std::string dir = home.Root();
};

// The expected bytes are spelled out by hand, then the file is read into a second list and
// formatted again. A mistake shared by writer and reader, which a plain round trip would hide,
// still shows here.
TEST_F(ListFilesTest, SendBoxRoundTripIsByteExact)
{
    AddressListModel box;
    box.InitForList(kSendBoxListId);
    ASSERT_EQ(box.ColumnCount(), 5);   // name, address and three comment columns
    box.AppendRow({"山田, 太郎"_sj, "taro@example.jp", "c1", "", "say \"hi\""});
    // In Shift-JIS both characters end in byte 0x5C, the backslash. They must pass through as
    // text, with no escaping and no quotes.
    box.AppendRow({"ソ表"_sj, "x@example.jp", "", "", ""});
    const std::string path = SendBoxPath(dir, "P1");
    // The folder has to exist before the write: WriteListFile reports an error for a path whose
    // folder is not there.
    ASSERT_TRUE(CreateDirectories(dir + "/Project/P1"));
    EXPECT_EQ(path, dir + "/Project/P1/send.txt");
    ASSERT_EQ(WriteListFile(box, path), "");
    // A cell holding a comma or a quote is enclosed, and its inner quotes are doubled. Empty cells
    // keep their commas, so a row of five columns always has four separators.
    const std::string expected = std::string("\"山田, 太郎\",taro@example.jp,c1,,\"say \"\"hi\"\"\"\r\n"_sj) +
                                 std::string("ソ表,x@example.jp,,,\r\n"_sj);
    EXPECT_EQ(test::ReadFileBytes(path), expected);

    AddressListModel back;
    back.InitForList(kSendBoxListId);
    ASSERT_TRUE(ReadListFile(back, path));
    ASSERT_EQ(back.GetItemCount(), 2);
    EXPECT_EQ(back.GetItemText(0, 0), "山田, 太郎"_sj);
    EXPECT_EQ(back.GetItemText(0, 4), "say \"hi\"");
    EXPECT_EQ(FormatListFileText(back), expected);
}

TEST_F(ListFilesTest, ReadingToleratesLineEndsAndMissingFiles)
{
    AddressListModel box;
    box.InitForList(kSendBoxListId);
    // LF, CRLF and a lone CR each end a line, and the empty lines between the first two rows add
    // none. The last row has no line end and still counts, which makes three.
    test::WriteFileBytes(dir + "/s.txt", "a,a@x.jp\n\r\n\rb,b@x.jp,1,2,3,4,5\r\"c,d\",c@x.jp");
    ASSERT_TRUE(ReadListFile(box, dir + "/s.txt"));
    ASSERT_EQ(box.GetItemCount(), 3);
    EXPECT_EQ(box.GetItemText(1, 4), "3");   // fields beyond the columns are dropped
    EXPECT_EQ(box.GetItemText(2, 0), "c,d");

    // The list still holds three rows here. A failed read empties it rather than leaving the
    // earlier rows in place.
    EXPECT_FALSE(ReadListFile(box, dir + "/none.txt"));
    EXPECT_EQ(box.GetItemCount(), 0);
}

// Cells of every kind a list can hold: quotes, commas, line breaks of each kind, double-byte
// text whose trail bytes are 0x5C or look like quotes' neighbours, empty cells.
std::string RandomCell(std::mt19937& rng)
{
    // Every piece is made of whole characters, so joining them in any order never leaves half of a
    // double-byte one. The piece 81 40 has "@" as its trail byte.
    static const std::vector<std::string> pieces = {
        "a", "Z", " ", ",", "\"", "\"\"", "\r", "\n", "\r\n", "\t", "@",
        "ソ"_sj, "表"_sj, "能"_sj, "予"_sj, "山田"_sj, "ｱ"_sj, "\x81\x40", "\\"};
    std::string cell;
    // Zero to five pieces; zero is what gives the empty cells.
    const int length = static_cast<int>(rng() % 6);
    for (int i = 0; i < length; ++i)
        cell += pieces[rng() % pieces.size()];
    return cell;
}

TEST_F(ListFilesTest, EveryCellSurvivesTheFilesOfAllThreeLists)
{
    // A fixed seed yields the same cells on each run, so a failure can be repeated. Adding or
    // moving a call to rng changes all the data after it.
    std::mt19937 rng(18);
    for (int listId : {kSendBoxListId, kNotSendListId, kNotSendDomainListId}) {
        for (int round = 0; round < 40; ++round) {
            AddressListModel list;
            list.InitForList(listId);
            const int rows = 1 + static_cast<int>(rng() % 8);
            std::vector<std::vector<std::string>> expected;
            for (int r = 0; r < rows; ++r) {
                std::vector<std::string> cells;
                for (int c = 0; c < list.ColumnCount(); ++c)
                    cells.push_back(RandomCell(rng));
                // The not-send list's writer leaves out rows with this mark in column 2, so such a
                // row would make the count read back fall short.
                if (listId == kNotSendListId && cells[2] == kCsvFileMark)
                    cells[2].clear();
                // A row of empty cells only is an empty line, which holds no row.
                if (std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return c.empty(); }))
                    cells[0] = "x";
                expected.push_back(cells);
                std::vector<std::string_view> views(cells.begin(), cells.end());
                list.AppendRow(views);
            }
            // One path serves every round, so each write must replace the whole file; rows left
            // from a longer round would break the count below.
            const std::string path = dir + "/rows.txt";
            ASSERT_EQ(WriteListFile(list, path), "");
            AddressListModel back;
            back.InitForList(listId);
            ASSERT_TRUE(ReadListFile(back, path));
            ASSERT_EQ(back.GetItemCount(), rows) << test::ReadFileBytes(path);
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < list.ColumnCount(); ++c)
                    ASSERT_EQ(back.GetItemText(r, c), expected[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])
                        << "list " << listId << " row " << r << " column " << c << "\n" << test::ReadFileBytes(path);
        }
    }
}

TEST_F(ListFilesTest, FilesOfOlderVersionsReadAsBefore)
{
    // Older versions quoted only cells with a comma and doubled nothing.
    struct Case {
        const char* line;
        V cells;
    } cases[] = {
        {"\"Yamada, Taro\",t@x.jp,,,", {"Yamada, Taro", "t@x.jp", "", "", ""}},
        {"Pat O\"Brien,pat@x.jp,,,", {"Pat O\"Brien", "pat@x.jp", "", "", ""}},
        {"\"quoted\",q@x.jp,say \"hi\",,", {"quoted", "q@x.jp", "say \"hi\"", "", ""}},
        // A quote that encloses nothing is text: the fields after it stay fields.
        {"\"open,o@x.jp,,,", {"\"open", "o@x.jp", "", "", ""}},
    };
    // The row "next" follows each old line to show where that line ended: if a quote ran past the
    // line break, the count would not be 2 or the second address would be wrong.
    for (const Case& c : cases) {
        AddressListModel box;
        box.InitForList(kSendBoxListId);
        test::WriteFileBytes(dir + "/old.txt", std::string(c.line) + "\r\nnext,n@x.jp,,,\r\n");
        ASSERT_TRUE(ReadListFile(box, dir + "/old.txt"));
        ASSERT_EQ(box.GetItemCount(), 2) << c.line;
        V cells;
        for (int col = 0; col < box.ColumnCount(); ++col)
            cells.emplace_back(box.GetItemText(0, col));
        EXPECT_EQ(cells, c.cells) << c.line;
        EXPECT_EQ(box.GetItemText(1, 1), "n@x.jp");
    }
}

// A quote that opens a cell of an older row and is never closed as RFC 4180 closes one keeps
// to its own row: the next quote of the file, one that opens a cell rows later, does not join
// the rows between into one cell. A cell written with its line breaks still reads whole.
TEST_F(ListFilesTest, AnOpenQuoteNeverTakesTheRowsAfterIt)
{
    struct Case {
        std::string text;
        V addresses;
    } cases[] = {
        {"\"Tanaka,t@x.jp,,,\r\nb,b@x.jp,\"x, y\",,\r\nc,c@x.jp,,,\r\n", {"t@x.jp", "b@x.jp", "c@x.jp"}},
        {"\"Tanaka,t@x.jp,,,\r\nb,b@x.jp,,,\r\n\"c\",c@x.jp,,,\r\n", {"t@x.jp", "b@x.jp", "c@x.jp"}},
        {"a,a@x.jp,\"open\r\nb,b@x.jp,\"\"q\"\",,\r\n", {"a@x.jp", "b@x.jp"}},
        {"a,a@x.jp,\"l1\r\nl2\",,\r\nb,b@x.jp,\"x, y\",,\r\n", {"a@x.jp", "b@x.jp"}},
    };
    // Addresses alone show whether rows were joined. In the first case the quote after "Tanaka" is
    // before x, where it opens a cell, so it closes nothing. In the last, the quote after l2 is
    // followed by a comma and does close the cell: three lines, two rows.
    for (const Case& c : cases) {
        AddressListModel box;
        box.InitForList(kSendBoxListId);
        test::WriteFileBytes(dir + "/s.txt", c.text);
        ASSERT_TRUE(ReadListFile(box, dir + "/s.txt"));
        V addresses;
        for (int r = 0; r < box.GetItemCount(); ++r)
            addresses.emplace_back(box.GetItemText(r, 1));
        EXPECT_EQ(addresses, c.addresses) << c.text;
    }
}

TEST_F(ListFilesTest, FailedSendBoxWriteIsReportedAndKeepsTheOldFile)
{
    AddressListModel box;
    box.InitForList(kSendBoxListId);
    box.AppendRow({"n", "a@example.jp"});
    const std::string path = dir + "/send.txt";
    test::WriteFileBytes(path, "old,old@example.jp,,,\r\n");
    // The hook answers false for the rename alone, so the steps before it go through and the write
    // fails just as the new text would take the old file's place.
    SetWriteFaultHook([](WriteStep step, const std::string&) { return step != WriteStep::Rename; });
    std::string error;
    const bool ok = ReadWriteListFile(false, box, path, &error);
    // Cleared before the checks, since the hook is not tied to this test's objects and would go on
    // failing the renames of later writes.
    SetWriteFaultHook(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(path), std::string::npos);
    EXPECT_NE(error.find("保存に失敗しました"_sj), std::string::npos);
    EXPECT_EQ(test::ReadFileBytes(path), "old,old@example.jp,,,\r\n");

    // A folder that does not exist fails the same way.
    EXPECT_NE(WriteListFile(box, dir + "/no/such/send.txt"), "");
}

TEST_F(ListFilesTest, NotSendListLeavesCsvRowsOut)
{
    AddressListModel ns;
    ns.InitForList(kNotSendListId);
    ASSERT_EQ(ns.ColumnCount(), 5);
    // Index -1 appends a row, while a row number replaces that row. The last argument tells a CSV
    // row from one entered by hand, and decides whether column 2 gets the mark or the time.
    AddNotSendEntry(-1, ns, "Hand", "hand@example.jp", false);
    AddNotSendEntry(-1, ns, "", "csv@example.jp", true);
    EXPECT_TRUE(std::regex_match(std::string(ns.GetItemText(0, 2)),
                                 std::regex(R"(\d\d:\d\d \d\d/\d\d/\d\d\d\d)")));
    EXPECT_EQ(ns.GetItemText(1, 2), "CSV File");
    const std::string path = NotSendListPath(dir);
    ASSERT_EQ(WriteListFile(ns, path), "");
    // The time comes from the clock, so the expected line takes it from the list. The row marked
    // "CSV File" is missing from the file.
    EXPECT_EQ(test::ReadFileBytes(path), "Hand,hand@example.jp," + std::string(ns.GetItemText(0, 2)) + ",,\r\n");

    // Replacing a row changes only its name and address.
    AddNotSendEntry(0, ns, "New", "new@example.jp", false);
    EXPECT_EQ(ns.GetItemText(0, 1), "new@example.jp");
    EXPECT_NE(ns.GetItemText(0, 2), "");
    // Five characters of time, a space and ten of date make 16.
    EXPECT_EQ(FormatRegistrationTime(0).size(), 16u);
}

// One cell is given per row, yet each line ends in a comma: the empty second column is written
// too. The "*." prefix is stored as typed.
TEST_F(ListFilesTest, DomainFileFormat)
{
    AddressListModel domains;
    domains.InitForList(kNotSendDomainListId);
    domains.AppendRow({"*.example.com"});
    domains.AppendRow({"spam.jp"});
    const std::string path = NotSendDomainPath(dir);
    ASSERT_EQ(WriteListFile(domains, path), "");
    EXPECT_EQ(test::ReadFileBytes(path), "*.example.com,\r\nspam.jp,\r\n");
}

TEST_F(ListFilesTest, NotSendCsvOptions)
{
    const std::string csv = dir + "/ns.csv";
    // C repeats A's address and is dropped, F has no address column and G an empty one. D keeps
    // its quotes as part of the address. E loses its double-byte characters but keeps the
    // single-byte kana B1. H loads without a line end.
    test::WriteFileBytes(csv, std::string("head,mail\r\n"
                                          "A,a@example.jp\r\n"
                                          "\"B,b\",b@example.jp\r\n"
                                          "C,a@example.jp\r\n"
                                          "D,\"q@example.jp\"\r\n"
                                          "E,ｱ日本x@example.jp\r\n"
                                          "F\r\n"
                                          "G,,\r\n"
                                          "H,h@example.jp"_sj));
    struct Case {
        int header;
        V addresses;
    } cases[] = {
        {0, {"mail", "a@example.jp", "b@example.jp", "\"q@example.jp\"", "\xB1x@example.jp", "h@example.jp"}},
        {1, {"a@example.jp", "b@example.jp", "\"q@example.jp\"", "\xB1x@example.jp", "h@example.jp"}},
    };
    for (const auto& c : cases) {
        AddressListModel ns;
        ns.InitForList(kNotSendListId);
        AddNotSendEntry(-1, ns, "hand", "a@example.jp", false);   // a manual row is not compared
        // The options are the file, the address column, the header flag and the separator (0
        // comma, 1 TAB). Without the header flag the title "mail" loads as an address, giving six
        // rows instead of five.
        const int added = LoadNotSendCsv(ns, {csv, 1, c.header, 0});
        V got;
        // Row 0 is the manual entry, so the CSV rows start at 1.
        for (int r = 1; r < ns.GetItemCount(); ++r) {
            got.emplace_back(ns.GetItemText(r, 1));
            EXPECT_EQ(ns.GetItemText(r, 2), "CSV File");
        }
        EXPECT_EQ(got, c.addresses);
        EXPECT_EQ(added, static_cast<int>(c.addresses.size()));

        RemoveNotSendCsvRows(ns);
        ASSERT_EQ(ns.GetItemCount(), 1);
        EXPECT_EQ(ns.GetItemText(0, 0), "hand");
    }

    // TAB-separated, first column.
    test::WriteFileBytes(csv, "t@example.jp\tT\r\n");
    AddressListModel ns;
    ns.InitForList(kNotSendListId);
    EXPECT_EQ(LoadNotSendCsv(ns, {csv, 0, 0, 1}), 1);
    EXPECT_EQ(ns.GetItemText(0, 1), "t@example.jp");
    EXPECT_EQ(LoadNotSendCsv(ns, {dir + "/none.csv", 0, 0, 0}), 0);
}

TEST(NotSendFilter, Domains)
{
    struct Case {
        const char* pattern;
        V kept;
    } cases[] = {
        {"*.example.com", {"a@badexample.com", "a@example.co", "@example.com", "", "example.org"}},
        {"example.com", {"a@sub.example.com", "a@badexample.com", "a@example.co", "@example.com", "", "example.org"}},
        {"EXAMPLE.com", {"a@example.com", "a@sub.example.com", "a@badexample.com", "a@example.co", "@example.com",
                         "", "example.org"}},
        {"example.org", {"a@example.com", "a@sub.example.com", "a@badexample.com", "a@example.co", "@example.com", ""}},
    };
    const V rows = {"a@example.com", "a@sub.example.com", "a@badexample.com", "a@example.co",
                    "@example.com", "", "example.org"};
    for (const auto& c : cases) {
        AddressListModel list;
        test::InitCsvSlot(list);
        for (const auto& a : rows)
            list.AppendRow({"", "", "n", a});
        ApplyNotSendDomains(list, {c.pattern});
        EXPECT_EQ(test::Addresses(list), c.kept) << c.pattern;
    }
    EXPECT_EQ(StripWildcardPrefix("*.a.jp"), "a.jp");
    // Only "*." together is a prefix; a star without the dot stays.
    EXPECT_EQ(StripWildcardPrefix("*a.jp"), "*a.jp");
}

TEST(NotSendFilter, AddressesAndShowAllMarks)
{
    AddressListModel list;
    test::InitCsvSlot(list);
    for (const char* a : {"a@x.jp", "b@x.jp", "A@x.jp", "c@y.jp"})
        list.AppendRow({"", "", "n", a});
    // In this mode excluded rows are marked and stay in the list, so the count below is still 4.
    list.ShowAllMode = 1;
    EXPECT_EQ(ApplyNotSendAddresses(list, {"a@x.jp", "zz@x.jp"}), 1);
    // x.jp matches three rows and *.y.jp one. The first row, already marked by the address stage,
    // is counted again.
    EXPECT_EQ(ApplyNotSendDomains(list, {"*.y.jp", "x.jp"}), 4);
    ASSERT_EQ(list.GetItemCount(), 4);
    // The later stage's mark wins.
    EXPECT_EQ(list.GetItemText(0, 1), "D");
    EXPECT_EQ(list.GetImage(0), kImageExcludedRow);
    EXPECT_EQ(list.GetItemText(3, 1), "D");

    // Now matches are removed. The rows marked "D" above stay, because only the addresses given to
    // this call decide.
    list.ShowAllMode = 0;
    ApplyNotSendAddresses(list, {"b@x.jp"});
    EXPECT_EQ(test::Addresses(list), (V{"a@x.jp", "A@x.jp", "c@y.jp"}));

    AddressListModel ns, dom;
    ns.InitForList(kNotSendListId);
    dom.InitForList(kNotSendDomainListId);
    AddNotSendEntry(-1, ns, "n", "q@x.jp", false);
    dom.AppendRow({"*.x.jp"});
    // The snapshot takes the address column of one list and the first column of the other, with
    // the "*." still on the domain.
    const NotSendSnapshot snap = TakeNotSendSnapshot(ns, dom);
    EXPECT_EQ(snap.addresses, (V{"q@x.jp"}));
    EXPECT_EQ(snap.domains, (V{"*.x.jp"}));
}

} // namespace
} // namespace brl
