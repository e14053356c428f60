// A list the program loaded and saved loads again with the same rows and fields, whatever
// kind of file the load took: its encoding (a byte-order mark, UTF-8, EUC-JP, Shift-JIS), its
// separator, its quoted cells over lines and its line ends.
#include "addrlist/address_list_model.h"
#include "addrlist/csv_loader.h"
#include "addrlist/csv_tool.h"
#include "addrlist/list_save.h"
#include "core/charset.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"
#include "tests/addrlist/addrlist_test_util.h"
#include "tests/fuzz/list_input.h"
#include "tests/support/peer_process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>

namespace brl {
namespace {

using Rows = std::vector<std::vector<std::string>>;

std::string Hex(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes)
        out += Format("%02X ", static_cast<unsigned char>(c));
    return out;
}

struct RoundTrip {
    const char* what;
    char separator;
    std::string bytes;
    int rows;
};

std::vector<RoundTrip> Cases()
{
    // Shift-JIS names whose second bytes are '\' and '|' beside the quotes and separators.
    const std::string notes = "\"表計算ソフト, \"\"社外\"\"\r\n二行目\",山田 ソ表\r\n"_sj;
    return {
        // A first cell of UTF-16 marks over Shift-JIS bytes, in a TAB list whose comma reading
        // holds the next lines in a cell over lines: what the fuzzer found.
        {"mark FF FE, TAB list, comma cell over lines", '\t',
         std::string("\xFF\xFE!@\xA3 le.zp,N1,\"Mq\x17\nn2@example.jp,J2,c2\r\nn3@exaample.jp,"
                     "\x83\x65\x83\x8C\x83\x72,32\",ojp,N2,c2an1@exam"),
         3},
        {"mark FE FF, TAB list, comma cell over lines", '\t',
         "\xFE\xFFx,\"q\r\nn2@example.jp,J2,c2\r\nn3@example.jp,J3,32\",N2\r\n", 3},
        {"mark FF FE, comma list, TAB cell over lines", ',',
         "\xFF\xFEx\t\"q\nn2@example.jp\tJ2\tc2\r\nn3@example.jp\tJ3\t32\"\tN2", 3},
        {"mark FE FF, comma list, semicolon cell over lines", ',',
         "\xFE\xFFx;\"q\r\nn2@example.jp;J2;c2\r\nn3@example.jp;J3;32\";N2\r\n", 3},
        {"mark FF FE alone in its cell", ',', std::string("\xFF\xFE") + "A,a@example.jp\r\n山田,b@example.jp\r\n"_sj, 2},
        {"Shift-JIS, commas, CR LF, notes over lines", ',',
         "名前,メール,備考\r\n山田,a@example.jp,"_sj + notes + "佐藤,b@example.jp,\"x;y\tz\"\r\n"_sj, 3},
        {"Shift-JIS, TAB, LF, notes over lines", '\t',
         "a@example.jp\t山田\t\"一行目\n\t二行目, \"\"引用\"\"\"\nb@example.jp\t佐藤\t\r\n"_sj, 2},
        {"Shift-JIS, commas, CR", ',', "山田,a@example.jp,\"メモ\r\n続き\"\r佐藤,b@example.jp,x\r"_sj, 2},
        {"UTF-8, commas, CR LF, notes over lines", ',',
         Cp932ToUtf8("山田,a@example.jp,\"備考, \"\"一\"\"\r\n二\"\r\n佐藤,b@example.jp,\r\n"_sj), 2},
        {"UTF-8 with its mark, TAB, LF", '\t',
         "\xEF\xBB\xBF" + Cp932ToUtf8("a@example.jp\tやまだ\t\"メモ\n二行\"\nb@example.jp\tさとう\tx\n"_sj), 2},
        {"EUC-JP, commas, CR LF", ',',
         ConvertSjisToEuc("やまだ たろう,a@example.jp,\"ひとこと\r\nふたこと\"\r\nさとう はなこ,b@example.jp,\r\n"_sj), 2},
    };
}

class ListRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = home.Root() + "/list";
        std::filesystem::create_directories(folder);
        path = folder + "/list.csv";
    }

    test::TempHome home;
    std::string folder;
    std::string path;

    // The rows of the list file `file` by the list load, which must take it.
    Rows Load(const std::string& file, char separator, const std::string& what)
    {
        AddressListModel list;
        test::InitCsvSlot(list);
        list.ListFolder = folder;
        CProject project = test::FreshProject(file);
        const CsvLoadResult loaded = LoadAddressList(file, list, separator, project, kReadBaseList);
        EXPECT_TRUE(loaded.fileRead && !loaded.refused)
            << what << "\n" << (loaded.warnings.empty() ? "" : Cp932ToUtf8(loaded.warnings.back())) << "\n"
            << Hex(test::ReadFileBytes(file));
        return fuzz::ListRows(list);
    }
};

// Saved as loaded, and with every row rebuilt by the writer: the file loads again, not
// refused, with the rows and fields of the first load. The next load is the program's own,
// with the project as the first load left it.
TEST_F(ListRoundTripTest, EveryListTheLoadTakesLoadsAgainAfterASave)
{
    for (const RoundTrip& c : Cases()) {
        for (const bool rebuilt : {false, true}) {
            const std::string what = std::string(c.what) + (rebuilt ? " (rows rebuilt)" : " (as loaded)");
            test::WriteFileBytes(path, c.bytes);
            AddressListModel list;
            test::InitCsvSlot(list);
            list.ListFolder = folder;
            CProject project = test::FreshProject(path);
            project.m_csvSep = c.separator == '\t' ? 1 : 0;
            const CsvLoadResult loaded = LoadAddressList(path, list, c.separator, project, kReadBaseList);
            ASSERT_TRUE(loaded.fileRead && !loaded.refused) << what;
            ASSERT_EQ(list.GetItemCount(), c.rows) << what;
            const Rows before = fuzz::ListRows(list);
            if (rebuilt)
                for (int r = 0; r < list.GetItemCount(); ++r)
                    list.SetItemInt(r, list.RowStateColumn(), kRowModified);
            const ListSaveResult saved = SaveAddressListFile(list, {path, path, true, true});
            ASSERT_TRUE(saved.ok) << what << ": " << saved.message;

            AddressListModel again;
            test::InitCsvSlot(again);
            again.ListFolder = folder;
            const CsvLoadResult reloaded = LoadAddressList(path, again, c.separator, project, kReadBaseList);
            const std::string file = test::ReadFileBytes(path);
            EXPECT_FALSE(reloaded.refused) << what << "\n"
                                           << (reloaded.warnings.empty() ? "" : Cp932ToUtf8(reloaded.warnings.back()))
                                           << "\n" << Hex(file);
            EXPECT_EQ(fuzz::ListRows(again), before) << what << "\n" << Hex(file);
        }
    }
}

// The CSV tool copies lines as they stand, the first of its file quoted where it begins as a
// byte-order mark: a first line whose marks stand before quotes and other separators loads
// from the tool's file as it loads from a list file.
TEST_F(ListRoundTripTest, TheCsvToolsFileLoadsAsItsLinesDo)
{
    for (const RoundTrip& c : Cases()) {
        if (!c.bytes.starts_with("\xFF\xFE") && !c.bytes.starts_with("\xFE\xFF"))
            continue;
        test::WriteFileBytes(path, c.bytes);
        const Rows expected = Load(path, c.separator, c.what);
        ASSERT_EQ(static_cast<int>(expected.size()), c.rows) << c.what;

        test::ScratchDir dir;
        test::WriteFileBytes(dir.File("in.csv"), "header\r\n" + c.bytes);
        CsvToolOptions options;
        options.outputFile = Utf8ToCp932(dir.File("out.csv"));
        options.tab = c.separator == '\t';
        options.header = true;
        options.order = 1;   // the address first: each line is one cell by the list's separator
        std::atomic<int> stop{0};
        std::vector<std::string> messages;
        CsvToolReport report;
        report.message = [&](const std::string& text, unsigned, bool) { messages.push_back(text); };
        RunCsvTool({Utf8ToCp932(dir.File("in.csv"))}, options, stop, report);
        ASSERT_EQ(messages, std::vector<std::string>{"終了しました"_sj}) << c.what;
        EXPECT_EQ(Load(dir.File("out.csv"), c.separator, c.what), expected) << c.what;
    }
}

// An edited cell that its line held between quotes is written between quotes again: a quote
// left open on a line before (one the list reads as text) meets the quote that opens the cell
// first, as at the load, and never one further on that would make it a cell over lines.
TEST_F(ListRoundTripTest, AnEditedCellKeepsTheQuotesItsLineHadAround)
{
    test::WriteFileBytes(path, "#x\ta0@example.jp\r\n\"表計算\ta1@example.jp\r\n\"Jean\"\ta2@example.jp\tx\"\r\n"_sj);
    AddressListModel list;
    test::InitCsvSlot(list);
    list.ListFolder = folder;
    CProject project = test::FreshProject(path);
    project.m_csvSep = 1;
    ASSERT_FALSE(LoadAddressList(path, list, '\t', project, kReadBaseList).refused);
    Rows expected = fuzz::ListRows(list);
    ASSERT_EQ(expected.size(), 3u);
    ASSERT_EQ(expected[2][0], "Jean");
    list.SetItemText(2, 2, "Jean 追記"_sj);
    list.SetItemInt(2, list.RowStateColumn(), kRowModified);
    expected[2][0] = "Jean 追記"_sj;
    ASSERT_TRUE(SaveAddressListFile(list, {path, path, true, true}).ok);
    EXPECT_EQ(Load(path, '\t', "edited"), expected) << Hex(test::ReadFileBytes(path));
}

// Lists whose load named lines in a warning and took another separator than their lines have,
// found refused at the next load once every row was rebuilt and saved, as loaded or ("edited-")
// with names edited: an address after a quote left open lost that quote, a name with a quote
// inside gained quotes around it, and the readings by the other separators paired their quotes
// anew. The last letter of each name is the list's separator: c comma, t TAB.
TEST_F(ListRoundTripTest, ListsWhoseLoadNamedLinesLoadAgainAfterARebuiltSave)
{
    for (const auto& e : std::filesystem::directory_iterator(test::DataFile("rebuilt_saves"))) {
        const char separator = e.path().string().back() == 't' ? '\t' : ',';
        for (const bool edited : {false, true})
            EXPECT_EQ(fuzz::RunListInputWith(test::ReadFileBytes(e.path().string()), separator, home.Root(), edited), "")
                << e.path() << (edited ? " with names edited\n" : "\n") << Hex(test::ReadFileBytes(e.path().string()));
    }
}

// A member list as LibreOffice writes it from .xlsx and .ods (spreadsheet_saves/make_exports.sh):
// numbers kept as text with their leading zeros, cells that begin or end with a quote or are
// one, commas, a tab and line breaks inside cells; by comma or TAB, quoted when needed or
// always, in Shift-JIS or UTF-8 with or without its mark. Saved with every row rebuilt, as
// loaded and with names edited, it loads again as the same rows, read with either separator.
TEST_F(ListRoundTripTest, SpreadsheetExportsLoadAgainAfterARebuiltSave)
{
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(test::DataFile("spreadsheet_saves"))) {
        if (e.path().extension() != ".csv")
            continue;
        ++files;
        const std::string bytes = test::ReadFileBytes(e.path().string());
        for (const bool edited : {false, true})
            for (const char separator : {',', '\t'})
                EXPECT_EQ(fuzz::RunListInputWith(bytes, separator, home.Root(), edited), "")
                    << e.path() << " read with " << (separator == ',' ? "commas" : "TAB")
                    << (edited ? ", names edited" : "");
    }
    EXPECT_EQ(files, 8);
}

// Where the lines the user did not touch decide the separator whatever form the edited cells
// take (most of them read as rows of another separator, whose quotes pair with the ones an edit
// needs), the list is saved with every edit and the user is told that the next load takes it
// for a list of that separator, which it then does.
TEST_F(ListRoundTripTest, ASaveTheNextLoadWouldTakeForAnotherSeparatorSaysSo)
{
    test::WriteFileBytes(path, test::ReadFileBytes(test::DataFile("rebuilt_saves/edited-03814-utf-8-sig-t-mix.c")));
    AddressListModel list;
    test::InitCsvSlot(list);
    list.ListFolder = folder;
    CProject project = test::FreshProject(path);
    ASSERT_FALSE(LoadAddressList(path, list, ',', project, kReadBaseList).refused);
    for (int r = 0; r < list.GetItemCount(); r += 2) {
        list.SetItemText(r, 2, std::string(list.GetItemText(r, 2)) + " 追記"_sj);
        list.SetItemInt(r, list.RowStateColumn(), kRowModified);
    }
    const ListSaveResult saved = SaveAddressListFile(list, {path, path, true, true});
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(saved.reading.otherSeparator, '\t');
    EXPECT_TRUE(saved.warning.starts_with("名簿を保存しましたが、変更していない行の多くがTABで区切られているため"_sj))
        << Cp932ToUtf8(saved.warning);
    EXPECT_NE(test::ReadFileBytes(path).find(Cp932ToUtf8(" 追記"_sj)), std::string::npos);

    AddressListModel again;
    test::InitCsvSlot(again);
    again.ListFolder = folder;
    const CsvLoadResult reloaded = LoadAddressList(path, again, ',', project, kReadBaseList);
    EXPECT_TRUE(reloaded.refused);
    ASSERT_FALSE(reloaded.warnings.empty());
    EXPECT_NE(reloaded.warnings.back().find("TABで区切られているため"_sj), std::string::npos);
}

// A list as spreadsheets, hand edits and other programs leave them: cells over lines, quotes
// that enclose nothing, separators of another list inside cells and as the file's own, line
// ends CR LF, LF, CR alone or mixed, in Shift-JIS, UTF-8 (with or without its mark) or EUC-JP.
// `separator` receives the separator the list is loaded with, which need not be its lines'.
std::string GeneratedList(std::mt19937& random, char& separator)
{
    auto pick = [&random](std::size_t count) { return static_cast<std::size_t>(random() % count); };
    // Shift-JIS words with '\' and '|' as second bytes, half-width kana, text a spreadsheet takes
    // for a formula, quotes where hand edits leave them.
    static const std::vector<std::string> words = {
        "山田 太郎"_sj, "株式会社"_sj, "O'Neil", "ｶﾀｶﾅ ﾃｽﾄ"_sj, "Ｔａｒｏ"_sj, "予\\定"_sj, "表計算"_sj, "ソフト"_sj,
        "ポ表ソ"_sj, "①②"_sj, "TEL 03-1234", "'quoted", "A|B", "=1+2", "#x", "memo", "a b", "x", "",
        " ", "ー～ 備考"_sj, "能登"_sj, "佐藤花子"_sj, "あ"_sj, "Jean", "高橋"_sj};
    static const char* const separators = ",\t;";
    const char own = separators[pick(3)];
    separator = pick(2) ? ',' : '\t';
    const int lineEnds = static_cast<int>(pick(4));   // CR LF, LF, CR, mixed
    auto lineEnd = [&]() -> std::string {
        const int style = lineEnds == 3 ? static_cast<int>(pick(3)) : lineEnds;
        return style == 0 ? "\r\n" : style == 1 ? "\n" : "\r";
    };
    auto word = [&]() { return words[pick(words.size())]; };
    auto cell = [&]() -> std::string {
        switch (pick(9)) {
        case 0: return "\"" + word() + lineEnd() + word() + "\"";                    // a note over lines
        case 1: return "\"" + word() + separators[pick(3)] + word() + "\"";          // a separator inside
        case 2: return word() + "\"" + word();                                       // a quote inside
        case 3: return "\"" + word();                                                // a quote that opens nothing
        case 4: return word() + "\"";
        case 5: return "\"" + word() + lineEnd() + word();                           // a note left open
        default: return word();
        }
    };
    std::string list;
    const int rows = 3 + static_cast<int>(pick(5));
    for (int r = 0; r < rows; ++r) {
        const std::string n = std::to_string(r);
        std::string address;
        switch (pick(7)) {
        case 0: address = "x" + n + "@docomo.ne.jp"; break;
        case 1: address = "<b" + n + "@example.jp>"; break;
        case 2: address = "山田"_sj + n + "@example.jp"; break;
        case 3: address = "bad address " + n; break;
        case 4: address = "\"taro." + n + "@example.co.jp\""; break;
        default: address = "taro." + n + "@example.co.jp"; break;
        }
        std::vector<std::string> cells = {cell(), address};
        if (pick(2))
            std::swap(cells[0], cells[1]);
        for (std::size_t more = pick(4); more > 0; --more)
            cells.push_back(cell());
        for (std::size_t c = 0; c < cells.size(); ++c)
            list += (c ? std::string(1, own) : std::string()) + cells[c];
        if (r + 1 < rows || pick(2))
            list += lineEnd();
    }
    switch (pick(4)) {
    case 0: return list;
    case 1: return Cp932ToUtf8(list);
    case 2: return "\xEF\xBB\xBF" + Cp932ToUtf8(list);
    default: return ConvertSjisToEuc(list);
    }
}

// Generated lists loaded, every row rebuilt by the writer, saved and loaded again, as loaded
// and with every other row's name edited: each list the first load took loads again the same
// way, as the same rows.
TEST_F(ListRoundTripTest, GeneratedListsLoadAgainAfterARebuiltSave)
{
    for (const bool edited : {false, true}) {
        std::mt19937 random(20261218);
        int failures = 0;
        for (int k = 0; k < (edited ? 4000 : 2000) && failures < 5; ++k) {
            char separator = ',';
            const std::string bytes = GeneratedList(random, separator);
            const std::string fault = fuzz::RunListInputWith(bytes, separator, home.Root(), edited);
            if (!fault.empty()) {
                ++failures;
                ADD_FAILURE() << "list " << k << (edited ? " with names edited" : "") << " read with separator "
                              << Hex(std::string(1, separator)) << ": " << Cp932ToUtf8(fault) << "\n" << Hex(bytes);
            }
        }
    }
}

} // namespace
} // namespace brl
