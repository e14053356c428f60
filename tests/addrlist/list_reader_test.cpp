// Lists as spreadsheets and hand edits write them, through the load: exports of LibreOffice
// Calc and Gnumeric in every separator, quoting and charset they offer, names with a quoted
// part, and files written with another separator than the list's.
#include "addrlist/address_list_model.h"
#include "addrlist/csv_format.h"
#include "addrlist/csv_loader.h"
#include "addrlist/list_edit.h"
#include "addrlist/list_reader.h"
#include "addrlist/list_save.h"
#include "core/charset.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"
#include "tests/addrlist/addrlist_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace brl {
namespace {

using V = std::vector<std::string>;

// The rows of the sheets the exports were made from (tests/data/addrlist/spreadsheets/
// make_exports.sh): name, address and the comment cells, in CP932.
struct SheetRow {
    std::string name, address;
    V comments;
};

std::vector<SheetRow> NotesSheet()
{
    return {
        {"佐藤 一郎"_sj, "sato-ichiro@example.jp", {"担当が変わりました\n転送先,sato@example.jp,営業"_sj}},
        {"suzuki", "suzuki@a.jp", {"forward to:\nyamada,yamada@b.jp,agent\nuntil March"}},
        {"田中 花子"_sj, "tanaka@example.jp", {"通常"_sj}},
        {"山田 \"ヤマダ, タロウ\""_sj, "tyamada@example.jp", {"a, b"}},
        {"高橋"_sj, "takahashi@example.jp", {"メモ; セミコロン入り"_sj}},
        {"伊藤"_sj, "ito@example.jp", {""}},
        {"渡辺"_sj, "watanabe@example.jp", {"32\" テレビ"_sj}},
    };
}

std::vector<SheetRow> PlainSheet()
{
    std::vector<SheetRow> rows;
    for (int i = 1; i <= 20; ++i)
        rows.push_back({"会員"_sj + std::to_string(i), "member" + std::to_string(i) + "@example.jp",
                        {"株式会社"_sj + std::to_string(i) + ", 本社"_sj, "メモ "_sj + std::to_string(i) + "; \"至急\""_sj}});
    return rows;
}

class ListReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = home.Root() + "/list";
        std::filesystem::create_directories(folder);
        test::InitCsvSlot(list);
        list.ListFolder = folder;
    }

    CsvLoadResult Load(const std::string& path, char separator)
    {
        project.m_file = path;
        project.m_csvSep = separator == '\t';
        return LoadAddressList(path, list, separator, project, kReadBaseList);
    }

    // `bytes` written as the list file `name` and loaded with the order detected (or `csvItem`),
    // the comment columns counted and no header row.
    CsvLoadResult LoadBytes(const std::string& name, const std::string& bytes, char separator, int csvItem = -1)
    {
        const std::string path = folder + "/" + name;
        test::WriteFileBytes(path, bytes);
        project.m_csvItem = csvItem;
        project.m_csvCol = -1;
        project.m_tIndx = 0;
        return Load(path, separator);
    }

    std::vector<SheetRow> Rows() const
    {
        std::vector<SheetRow> rows;
        for (int r = 0; r < list.GetItemCount(); ++r) {
            SheetRow row{std::string(list.GetItemText(r, 2)), std::string(list.GetItemText(r, 3)), {}};
            for (int c = 0; c < list.CommentColumns; ++c)
                row.comments.emplace_back(list.GetItemText(r, 4 + c));
            rows.push_back(std::move(row));
        }
        return rows;
    }

    test::TempHome home;
    std::string folder;
    AddressListModel list;
    CProject project = test::FreshProject();
};

std::string Shown(const std::vector<SheetRow>& rows)
{
    std::string out;
    for (const SheetRow& r : rows) {
        out += Cp932ToUtf8(r.name) + " | " + r.address;
        for (const std::string& c : r.comments)
            out += " | " + Cp932ToUtf8(c);
        out += "\n";
    }
    return out;
}

std::string Shown(const std::vector<std::string>& warnings)
{
    std::string out;
    for (const std::string& w : warnings)
        out += Cp932ToUtf8(w) + "\n";
    return out;
}

// Every export of the two sheets loads as the sheet holds it: each row once with its note
// whole, line breaks and commas included, no recipient from inside a note, and the cells
// that hold lines of the list's shape named by their first and last line. The same files read
// with the other separator, and every semicolon export, are refused with a message naming
// the separator found and where the list's is chosen; nothing is loaded from them.
TEST_F(ListReaderTest, SpreadsheetExportsLoadAsTheSheetHoldsThem)
{
    const std::string dir = test::DataFile("spreadsheets");
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".csv")
            continue;
        ++files;
        SCOPED_TRACE(name);
        const bool notes = name.starts_with("notes.");
        const char written = name.find(".comma.") != std::string::npos ? ','
                             : name.find(".tab.") != std::string::npos ? '\t'
                                                                         : ';';
        for (const char chosen : {',', '\t'}) {
            project.m_tIndx = 1;
            project.m_csvItem = -1;
            project.m_csvCol = -1;
            const CsvLoadResult r = Load(entry.path().string(), chosen);
            ASSERT_TRUE(r.fileRead);
            std::vector<std::string> warnings = r.warnings;
            // A UTF-8 or EUC-JP export is read decoded, and says so first.
            if (name.find(".utf8.") != std::string::npos || name.find(".eucjp.") != std::string::npos) {
                ASSERT_FALSE(warnings.empty());
                EXPECT_EQ(warnings[0].rfind("名簿ファイルは"_sj, 0), 0u) << Cp932ToUtf8(warnings[0]);
                warnings.erase(warnings.begin());
            }
            if (written != chosen) {
                EXPECT_EQ(list.GetItemCount(), 0);
                EXPECT_TRUE(r.refused);
                ASSERT_EQ(warnings.size(), 1u) << Shown(warnings);
                const std::string expected =
                    Format("名簿ファイルの項目は%sで区切られているため、読み込みませんでした。この名簿の区切り文字は%sです。"_sj,
                           SeparatorName(written).c_str(), SeparatorName(chosen).c_str());
                EXPECT_EQ(warnings[0].rfind(expected, 0), 0u) << Shown(warnings);
                EXPECT_NE(warnings[0].find("「区切り文字はTAB」"_sj), std::string::npos) << Shown(warnings);
                continue;
            }
            EXPECT_EQ(Shown(Rows()), Shown(notes ? NotesSheet() : PlainSheet()));
            // The notes' lines hold addresses between commas: rows of a comma list, not of a TAB list.
            if (notes && written == ',')
                EXPECT_EQ(Shown(warnings),
                          Shown(V{"2～3, 4～6 行目は引用符(\")で囲まれた一つの項目として読みました。項目の中にあるメールアドレスには送信しません。"_sj}));
            else
                EXPECT_EQ(Shown(warnings), "");
        }
    }
    EXPECT_GE(files, 100);
}

// A row edited after the load is saved as one row, its note whole, and reads back so.
TEST_F(ListReaderTest, AnEditedRowWithANoteOverLinesIsSavedWhole)
{
    for (const char* file : {"notes.lo.comma.needed.cp932.csv", "notes.gnumeric.tab.always.cp932.crlf.csv"}) {
        SCOPED_TRACE(file);
        const std::string path = folder + "/list.csv";
        const char sep = std::string_view(file).find(".tab.") != std::string_view::npos ? '\t' : ',';
        test::WriteFileBytes(path, test::ReadFileBytes(test::DataFile(std::string("spreadsheets/") + file)));
        project.m_tIndx = 1;
        project.m_csvCol = -1;
        Load(path, sep);
        ASSERT_EQ(list.GetItemCount(), 7);
        ModifyCsvListItem(list, 0, 0, {"佐藤 一郎様"_sj, "sato-ichiro@example.jp", {std::string(list.GetItemText(0, 4))}});
        const ListSaveResult saved = SaveAddressListFile(list, {path, path, true, true});
        ASSERT_TRUE(saved.ok) << saved.message;
        project.m_csvCol = -1;
        Load(path, sep);
        std::vector<SheetRow> expected = NotesSheet();
        expected[0].name = "佐藤 一郎様"_sj;
        EXPECT_EQ(Shown(Rows()), Shown(expected));
    }
}

// A quoted part inside a cell that holds the separator (a hand-edited name) never moves the
// address out of its column: where the address column would hold none, that part is read as
// text of its cell when this gives the row the file's field count and an address there;
// otherwise the line is named.
TEST_F(ListReaderTest, AQuotedPartInsideACellNeverMovesTheAddress)
{
    struct Case {
        const char* label;
        std::string bytes;
        char separator;
        std::vector<SheetRow> rows;
        V warnings;
    } cases[] = {
        {"a name with a quoted part holding a comma",
         "田中,tanaka@example.jp,x,y\r\n山田 \"ヤマダ, タロウ\",tyamada@example.jp,\"a, b\",c@example.jp\r\n"_sj, ',',
         {{"田中"_sj, "tanaka@example.jp", {"x", "y"}}, {"山田 \"ヤマダ, タロウ\""_sj, "tyamada@example.jp", {"a, b", "c@example.jp"}}},
         {}},
        // The comment columns are counted from the first record as it is written.
        {"the same as the first row",
         "山田 \"ヤマダ, タロウ\",tyamada@example.jp,\"a, b\",c@example.jp\n田中,tanaka@example.jp,x,y\n"_sj, ',',
         {{"山田 \"ヤマダ, タロウ\""_sj, "tyamada@example.jp", {"a, b", "c@example.jp", ""}},
          {"田中"_sj, "tanaka@example.jp", {"x", "y", ""}}},
         {}},
        {"two quoted parts, in a TAB list",
         "田中\ttanaka@example.jp\tx\r\n\"A\" 山田 \"ヤマダ\tタロウ\" 様\tt@example.jp\tz\r\n"_sj, '\t',
         {{"田中"_sj, "tanaka@example.jp", {"x"}}, {"\"A\" 山田 \"ヤマダ\tタロウ\" 様"_sj, "t@example.jp", {"z"}}},
         {}},
        {"address first, the quoted part in the note",
         "a@example.jp,A,note\r\nb@example.jp,B,say \"hi, there\"\r\n", ',',
         {{"A", "a@example.jp", {"note"}}, {"B", "b@example.jp", {"say \"hi"}}},
         {}},
        {"a row that the quoted part would leave short: named",
         "田中,tanaka@example.jp,x,y\r\n山田 \"ヤマダ, タロウ\",tyamada@example.jp\r\n"_sj, ',',
         {{"田中"_sj, "tanaka@example.jp", {"x", "y"}}, {"山田 \"ヤマダ"_sj, " タロウ\""_sj, {"tyamada@example.jp", ""}}},
         {"2 行目は項目の途中の引用符(\")で囲まれた部分に区切り文字があるため、メールアドレスの列にアドレスがありません。"_sj}},
        {"a header and rows without quotes stay as they are",
         "名前,メール,備考\r\n田中,tanaka@example.jp,x\r\n"_sj, ',',
         {{"名前"_sj, "メール"_sj, {"備考"_sj}}, {"田中"_sj, "tanaka@example.jp", {"x"}}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = folder + "/q.csv";
        test::WriteFileBytes(path, c.bytes);
        project.m_csvItem = -1;
        project.m_csvCol = -1;
        const CsvLoadResult r = Load(path, c.separator);
        EXPECT_EQ(Shown(Rows()), Shown(c.rows));
        EXPECT_EQ(Shown(r.warnings), Shown(c.warnings));
        // An unchanged row rebuilt by the save keeps exactly its fields.
        for (int row = 0; row < list.GetItemCount(); ++row) {
            const std::string line = BuildCsvLine(list, row, {});
            EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        }
    }
}

// A file written with another separator than the list's is refused, named, and loses
// nothing: a typed table beside the exports, with files that must still load.
TEST_F(ListReaderTest, AFileWithAnotherSeparatorIsNamed)
{
    struct Case {
        const char* label;
        std::string bytes;
        char chosen;
        char found;   // 0: the file loads
        std::size_t rows;
    } cases[] = {
        {"semicolons", "a;a@example.jp;x\r\nb;b@example.jp;\"y, b2@example.jp, z\"\r\n", ',', ';', 0},
        {"TAB, read with commas", "a\ta@example.jp\r\nb\tb@example.jp\r\n", ',', '\t', 0},
        {"commas, read with TAB", "a,a@example.jp\r\nb,b@example.jp\r\n", '\t', ',', 0},
        {"commas with semicolons in notes", "a,a@example.jp,\"x; y@example.jp\"\r\nb,b@example.jp,z;w\r\n", ',', 0, 2},
        {"a TAB list with commas in names", "Yamada, Taro\ty@example.jp\r\nb\tb@example.jp\r\n", '\t', 0, 2},
        {"no address at all", "a;b;c\r\nd;e;f\r\n", ',', 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = folder + "/sep.csv";
        test::WriteFileBytes(path, c.bytes);
        project.m_csvCol = -1;
        const CsvLoadResult r = Load(path, c.chosen);
        EXPECT_EQ(static_cast<std::size_t>(list.GetItemCount()), c.rows);
        EXPECT_EQ(r.refused, c.found != 0);
        if (c.found) {
            ASSERT_EQ(r.warnings.size(), 1u);
            EXPECT_NE(r.warnings[0].find(SeparatorName(c.found) + "で区切られている"_sj), std::string::npos) << Shown(r.warnings);
            EXPECT_NE(r.warnings[0].find(path), std::string::npos);
            // A save could not write the rows added later over the lines not read.
            ModifyCsvListItem(list, kEditAppend, 0, {"n", "n@example.jp", {}});
            EXPECT_FALSE(SaveAddressListFile(list, {path, path, true, true}).ok);
            EXPECT_EQ(test::ReadFileBytes(path), c.bytes);
        } else {
            for (const std::string& w : r.warnings)
                EXPECT_EQ(w.find("で区切られている"_sj), std::string::npos) << Shown(r.warnings);
        }
    }
}

// A list's separator is judged by the records each separator reads with the quote rule: the
// lines of a note never count for another separator, a list is refused only where its records
// plainly have another one, and then the lines the readings disagree on are named. A line
// that another separator reads inside a note is never a recipient.
TEST_F(ListReaderTest, TheSeparatorIsJudgedByTheRecordsNotByTheLinesOfANote)
{
    const V five = {"member1@example.jp", "member2@example.jp", "member3@example.jp", "member4@example.jp",
                    "member5@example.jp"};
    std::string ccNotes;
    for (int i = 1; i <= 5; ++i)
        ccNotes += "m" + std::to_string(i) + ",m" + std::to_string(i) + "@example.jp,\"cc:\r\nx" + std::to_string(i) +
                   "@b.jp;y" + std::to_string(i) + "@b.jp\r\nz" + std::to_string(i) + "@b.jp\"\r\n";
    const std::string fiveLinesAndASemicolon =
        "A,a@example.jp,\"x1@b.jp\r\nx2@b.jp\r\nx3@b.jp\r\nx4@b.jp\r\nx5@b.jp\"\r\nB,b@example.jp,memo; 2\r\n";
    const struct Case {
        const char* label;
        std::string bytes;
        char chosen;
        char found;              // 0: the list loads
        V addresses;
        const char* lines;       // the lines the message names (refused), or the lines left out
    } cases[] = {
        {"TAB list, comma lines in its notes", test::NotesList('\t', ','), '\t', 0, five, nullptr},
        {"the same read with commas", test::NotesList('\t', ','), ',', '\t', {}, "2, 3, 4, 6, 7, 8, 10, 11, 12, 14, 15, 16, 18, 19, 20"},
        {"comma list, TAB lines in its notes", test::NotesList(',', '\t'), ',', 0, five, nullptr},
        {"the same read with TAB", test::NotesList(',', '\t'), '\t', ',', {}, "2, 3, 4, 6, 7, 8, 10, 11, 12, 14, 15, 16, 18, 19, 20"},
        {"comma list, addresses one per line in its notes", ccNotes, ',', 0,
         {"m1@example.jp", "m2@example.jp", "m3@example.jp", "m4@example.jp", "m5@example.jp"}, nullptr},
        {"a note of addresses and a semicolon, no TAB at all", fiveLinesAndASemicolon, ',', 0,
         {"a@example.jp", "b@example.jp"}, nullptr},
        {"comma list whose TAB reading holds its second line in a cell",
         "a@x.jp,A,memo\t\"start\r\nb@x.jp,B,m2\"\tend\r\nc@x.jp,C,m3\r\n", ',', 0, {"a@x.jp", "c@x.jp"}, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = folder + "/sep.csv";
        const CsvLoadResult r = LoadBytes("sep.csv", c.bytes, c.chosen);
        EXPECT_EQ(r.refused, c.found != 0);
        EXPECT_EQ(test::Addresses(list), c.addresses);
        if (c.found) {
            ASSERT_EQ(r.warnings.size(), 1u) << Shown(r.warnings);
            EXPECT_EQ(r.warnings[0].rfind("名簿ファイルの項目は"_sj + SeparatorName(c.found) + "で区切られている"_sj, 0), 0u)
                << Shown(r.warnings);
            EXPECT_NE(r.warnings[0].find(SeparatorName(c.found) + "で区切ると "_sj + c.lines + " 行目は"_sj), std::string::npos)
                << Shown(r.warnings);
            // Following the message reads the records its separator has, none from a note.
            const CsvLoadResult followed = Load(path, c.found);
            EXPECT_FALSE(followed.refused);
            EXPECT_EQ(test::Addresses(list), five);
        } else if (c.lines) {
            ASSERT_EQ(r.warnings.size(), 1u) << Shown(r.warnings);
            EXPECT_EQ(r.warnings[0].rfind(c.lines + std::string(" 行目は、TABで区切ると"_sj), 0), 0u) << Shown(r.warnings);
        } else {
            for (const std::string& w : r.warnings)
                EXPECT_EQ(w.find("区切"_sj), std::string::npos) << Shown(r.warnings);
        }
    }
}

// A list the program saved loads again with its rows, whatever its cells hold: the other
// separators and line breaks in rebuilt cells included, and beside lines copied as read whose
// stray quotes another separator's reading pairs with the quotes of the rebuilt row.
TEST_F(ListReaderTest, AListTheProgramSavedAlwaysLoads)
{
    const struct {
        char separator;
        std::string file;   // empty: one row, k k@example.jp note
        int row;
        ListItemFields edit;
        int csvItem = 1;
    } cases[] = {
        {'\t', {}, 0, {"旧\r\n,,old@example.jp"_sj, "a@example.jp", {}}},
        {'\t', {}, 0, {"x", "b,c@example.jp", {}}},
        {',', {}, 0, {"x\ty@example.jp\tz", "n", {"\r\n\"\tq@example.jp"}}},
        {',', {}, 0, {"a", "b", {"x;y@example.jp;z\r\nw;v@example.jp"}}},
        // The quotes of an unchanged cell made the TAB reading's quote in the line above a stray
        // one; without them it would open a cell up to the quote of the last line.
        {',', "A,a@x.jp,m\t\"n\r\nB,b@x.jp,\"~\"\r\nC,c@x.jp,d\"\r\n", 1, {"B2", "b@x.jp", {"~"}}},
        // Quotes around an unchanged cell that begins with the other separator would close such a cell.
        {',', "A,a@x.jp,m\t\"n\r\nB,b@x.jp,\tx\r\nC,c@x.jp,z\r\n", 1, {"B2", "b@x.jp", {"\tx"}}},
        {'\t', "A\ta@x.jp\tm;\"n\r\nB\tb@x.jp\t\"~\"\r\nC\tc@x.jp\td\"\r\n", 1, {"B2", "b@x.jp", {"~"}}},
        {'\t', "A\ta@x.jp\tm;\"n\r\nB\tb@x.jp\t;x\r\nC\tc@x.jp\tz\r\n", 1, {"B2", "b@x.jp", {";x"}}},
        {',', "A,a@x.jp,m;\"n\rB,b@x.jp,\"~\"\rC,c@x.jp,d\"\r", 1, {"B", "b2@x.jp", {"~"}}},
        // In a file whose lines end in CR, an LF at the end of a cell is the cell's own.
        {',', "K,k@x.jp,k\rA,a@x.jp,m\t\"n\rB,b@x.jp,\tx\n\rC,c@x.jp,z\r", 2, {"B2", "b@x.jp", {"\tx\n"}}},
        // A row ending in a quote that closes such a cell gets no empty cell after that quote.
        {',', "A,a@x.jp,m\t\"n\r\nB,x@\t\"\r\nC,c@x.jp,w\r\nq\"\r\n", 1, {"B2", "x@\t\"", {}}},
        // A CR LF among lines ending in CR stays: the comma reading of this TAB list cuts its lines
        // at LF, and would otherwise read the row with the lines around it as one record.
        {'\t', "o@x.jp,p\t\"x\ny\"\ra2\r\nm\t\"\r\nd\"\r8\"12\n\"nam*e\",+x.", 1, {"B", "a2", {}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Cp932ToUtf8(c.file.empty() ? c.edit.name : c.file));
        const std::string path = folder + "/saved.csv";
        const std::string sep(1, c.separator);
        test::WriteFileBytes(path, c.file.empty() ? "k" + sep + "k@example.jp" + sep + "note\r\n" : c.file);
        project.m_csvItem = c.csvItem;
        project.m_csvCol = 1;
        project.m_tIndx = 0;
        Load(path, c.separator);
        ASSERT_GT(list.GetItemCount(), c.row);
        ModifyCsvListItem(list, c.row, c.row, c.edit);
        const std::string edited = Shown(Rows());
        const ListSaveResult saved = SaveAddressListFile(list, {path, path, true, true});
        ASSERT_TRUE(saved.ok) << saved.message;
        const CsvLoadResult again = Load(path, c.separator);
        EXPECT_FALSE(again.refused) << Shown(again.warnings);
        EXPECT_EQ(Shown(Rows()), edited) << Shown(again.warnings) << test::ReadFileBytes(path);
    }
}

// Exports of address books whose addresses stand in another column load with a message that
// says so, names the column and how the list's column order is set; nothing names a note
// without an address.
TEST_F(ListReaderTest, AListWhoseAddressesStandElsewhereIsNamed)
{
    const std::string order = "「関連情報」タブの「名簿関係」にある「項目の並び順」"_sj;
    const struct {
        const char* file;
        int header;
        const char* said;
    } cases[] = {
        {"google_contacts.csv", 1, "メールアドレスは 31 列目（「E-mail 1 - Value」）にあります。"},
        {"outlook_ja.csv", 1, "メールアドレスは 17 列目（「電子メール アドレス」）にあります。"},
        {"thunderbird.csv", 0, "メールアドレスは 5 列目（「Primary Email」）にあります。"},
        {"pandas_to_csv.csv", 0, "メールアドレスは 3 列目（「メール」）にあります。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        project.m_csvItem = -1;
        project.m_csvCol = -1;
        project.m_tIndx = c.header;
        const CsvLoadResult r = Load(test::DataFile(std::string("address_books/") + c.file), ',');
        std::vector<std::string> warnings = r.warnings;
        if (!warnings.empty() && warnings[0].starts_with("名簿ファイルは"_sj))
            warnings.erase(warnings.begin());
        ASSERT_EQ(warnings.size(), 1u) << Shown(r.warnings);
        EXPECT_EQ(warnings[0].rfind("名簿の "_sj, 0), 0u) << Shown(warnings);
        EXPECT_NE(warnings[0].find(Utf8ToCp932(c.said)), std::string::npos) << Shown(warnings);
        EXPECT_NE(warnings[0].find(order), std::string::npos) << Shown(warnings);
        EXPECT_NE(warnings[0].find("メールアドレスでない行には送信しません。"_sj), std::string::npos);
    }

    // An address in the other of the first two columns names the order that reads it.
    const struct {
        const char* bytes;
        int csvItem;
        const char* said;   // null: no message
    } typed[] = {
        {"山田,a@example.jp\r\n佐藤,b@example.jp\r\n", 0, "「項目の並び順」を「名前->メール」にすると読み込めます。"},
        {"a@example.jp,山田\r\nb@example.jp,佐藤\r\n", 1, "「項目の並び順」を「メール->名前」にすると読み込めます。"},
        {"山田,a@example.jp\r\n佐藤,b@example.jp\r\n", -1, nullptr},
        {"山田,佐藤\r\n鈴木,高橋\r\n", -1, "どの列にもメールアドレスが見つかりません。"},
        {"山田,a@example.jp\r\n佐藤,b@example.jp\r\n鈴木,間違い\r\n", 1, nullptr},
    };
    for (const auto& c : typed) {
        SCOPED_TRACE(c.bytes);
        const CsvLoadResult r = LoadBytes("typed.csv", Utf8ToCp932(c.bytes), ',', c.csvItem);
        if (!c.said) {
            EXPECT_TRUE(r.warnings.empty()) << Shown(r.warnings);
            continue;
        }
        ASSERT_EQ(r.warnings.size(), 1u) << Shown(r.warnings);
        EXPECT_NE(r.warnings[0].find(Utf8ToCp932(c.said)), std::string::npos) << Shown(r.warnings);
    }
}

// A cell over lines is named only where it holds an address.
TEST_F(ListReaderTest, ACellNoteNamesOnlyCellsThatHoldAnAddress)
{
    const struct {
        const char* label;
        std::string bytes;
        char separator;
        V warnings;
    } cases[] = {
        {"a note over lines, then an address column", "a@example.jp,\"note\r\nmore\",b@example.jp\r\n", ',', {}},
        {"the same in a TAB list", "a@example.jp\t\"note\r\nmore\"\tb@example.jp\r\n", '\t', {}},
        {"a note over lines before the address of the next row", "\"note\r\nmore\",a@example.jp\r\nB,b@example.jp\r\n", ',', {}},
        {"a note holding an address on its first line", "A,a@example.jp,\"x@b.jp\r\nmore\"\r\n", ',',
         {"1～2 行目は引用符(\")で囲まれた一つの項目として読みました。項目の中にあるメールアドレスには送信しません。"_sj}},
        {"a note holding addresses joined by semicolons", "A,a@example.jp,\"cc:\r\nx@b.jp;y@b.jp\"\r\n", ',',
         {"1～2 行目は引用符(\")で囲まれた一つの項目として読みました。項目の中にあるメールアドレスには送信しません。"_sj}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const CsvLoadResult r = LoadBytes("note.csv", c.bytes, c.separator);
        EXPECT_EQ(Shown(r.warnings), Shown(c.warnings));
    }
}

// A list read in UTF-8 (with or without its mark) or EUC-JP is written back in it: the lines
// the user did not touch keep their bytes, characters Shift-JIS lacks included, and an edited
// row is written in the file's encoding.
TEST_F(ListReaderTest, AListIsWrittenBackInTheEncodingItWasReadIn)
{
    const std::string header = "名前,メールアドレス,備考\r\n";
    const std::string kept = "𠮷野 家,yoshino@example.jp,鷗外 ① ～\r\n";
    const std::string edited = "佐藤,sato@example.jp,メモ\r\n";
    const std::string after = "佐藤 様,sato@example.jp,メモ\r\n";
    const struct {
        const char* label;
        std::string (*encode)(const std::string&);
    } cases[] = {
        {"UTF-8 with its mark", [](const std::string& t) { return t; }},
        {"UTF-8", [](const std::string& t) { return t; }},
        {"EUC-JP", [](const std::string& t) { return ConvertSjisToEuc(Utf8ToCp932(t)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string mark = std::string_view(c.label) == "UTF-8 with its mark" ? "\xEF\xBB\xBF" : "";
        // EUC-JP has no 𠮷: that row is written with a character it has.
        const bool euc = std::string_view(c.label) == "EUC-JP";
        const std::string keptRow = euc ? "吉野 家,yoshino@example.jp,森 鴎外 ～\r\n" : kept;
        const std::string path = folder + "/enc.csv";
        const std::string original = mark + c.encode(header) + c.encode(keptRow) + c.encode(edited);
        test::WriteFileBytes(path, original);
        project.m_csvItem = -1;
        project.m_csvCol = -1;
        project.m_tIndx = 1;
        Load(path, ',');
        ASSERT_EQ(list.GetItemCount(), 2);
        ModifyCsvListItem(list, 1, 0, {"佐藤 様"_sj, "sato@example.jp", {"メモ"_sj}});
        const ListSaveResult saved = SaveAddressListFile(list, {path, path, true, true});
        ASSERT_TRUE(saved.ok) << saved.message;
        EXPECT_EQ(test::ReadFileBytes(path), mark + c.encode(header) + c.encode(keptRow) + c.encode(after));
        // Saved again untouched, nothing changes.
        ModifyCsvListItem(list, 1, 0, {"佐藤 様"_sj, "sato@example.jp", {"メモ"_sj}});
        ASSERT_TRUE(SaveAddressListFile(list, {path, path, true, true}).ok);
        EXPECT_EQ(test::ReadFileBytes(path), mark + c.encode(header) + c.encode(keptRow) + c.encode(after));
    }
}

} // namespace
} // namespace brl
