// CSV fields, quoting, line walking, the line builder and the address recogniser.
#include "addrlist/address_list_model.h"
#include "addrlist/csv_format.h"
#include "addrlist/string_view_set.h"
#include "platform/sjis_literal.h"
#include "tests/addrlist/addrlist_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

namespace brl {
namespace {

std::vector<std::string> Split(std::string_view line, char sep, bool* balanced = nullptr)
{
    std::vector<std::string_view> fields;
    const bool ok = SplitCsvFields(line, sep, fields);
    if (balanced)
        *balanced = ok;
    std::vector<std::string> out;
    for (auto f : fields)
        out.emplace_back(UnquoteCsvField(f));
    return out;
}

TEST(CsvFields, SplitAndUnquote)
{
    using V = std::vector<std::string>;
    struct Case {
        const char* line;
        char sep;
        V fields;
    } cases[] = {
        {"\"a, b\",x@y.jp", ',', V{"a, b", "x@y.jp"}},
        // A quote opens a cell only where it begins a field, and the cell ends at a quote that
        // ends the field; every other quote is text.
        {"a\"b,c", ',', V{"a\"b", "c"}},
        {"bad\"x,b3@a.jp", ',', V{"bad\"x", "b3@a.jp"}},
        {"tv,32\",ok", ',', V{"tv", "32\"", "ok"}},                  // an inch mark
        {"say \"hi\",x@y.jp", ',', V{"say \"hi\"", "x@y.jp"}},  // inner quotes stay
        {"\"\",x", ',', V{"", "x"}},
        {"\",x", ',', V{"", "x"}},
        {"\"open,quote,x@y.jp", ',', V{"\"open", "quote", "x@y.jp"}},
        {"\"a\"b,c", ',', V{"\"a\"b", "c"}},                     // closed, but text follows
        {"\"x\"\"y\",\"a,\"b\",z", ',', V{"x\"\"y", "\"a", "b", "z"}},
        {"x,\"a\tb\"\tc", '\t', V{"x,\"a", "b\"", "c"}},        // a quote after a comma begins no field in a TAB list
        {"a,b\tc", '\t', V{"a,b", "c"}},              // commas need no quotes in TAB lists
        {"a\tb,c", ',', V{"a\tb", "c"}},
        {"", ',', V{""}},
        {"a,,", ',', V{"a", "", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Split(c.line, c.sep), c.fields) << c.line;
    struct Balance {
        const char* line;
        bool cells;
    } balances[] = {
        {"x@y.jp,\"open", false}, {"\"a\"b,c", false}, {"bad\"x,b3@a.jp", true}, {"\"a, b\",\"\"", true}, {"", true},
    };
    for (const Balance& b : balances) {
        bool cells = !b.cells;
        Split(b.line, ',', &cells);
        EXPECT_EQ(cells, b.cells) << b.line;
    }
    EXPECT_EQ(UnquoteCsvField("\""), "");
    EXPECT_EQ(UnquoteCsvField("\"a"), "\"a");
}

// Cells are quoted when they hold the separator, a quote or a line break, with inner
// quotes doubled, and read back through DecodeCsvField; older undoubled cells read as before.
TEST(CsvFields, QuoteAndDecode)
{
    struct Case {
        std::string text;
        char sep;
        std::string quoted;
    };
    const std::string kana = "ソ表"_sj;   // trail bytes 0x5C
    const Case cases[] = {
        {"a, b", ',', "\"a, b\""},
        {"a b", ',', "a b"},
        {"say \"hi\"", ',', "\"say \"\"hi\"\"\""},
        {"two\nlines", ',', "\"two\nlines\""},
        {"l1\rl2", ',', "\"l1\rl2\""},
        {"a, b", '\t', "a, b"},
        {"a\tb", '\t', "\"a\tb\""},
        {kana, ',', kana},
        {"", ',', ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuoteCsvField(c.text, c.sep), c.quoted) << c.text;
        std::string scratch;
        EXPECT_EQ(DecodeCsvField(c.quoted, scratch), c.text) << c.quoted;
    }
    std::string scratch;
    EXPECT_EQ(DecodeCsvField("\"old, form\"", scratch), "old, form");
    EXPECT_EQ(DecodeCsvField("a\"\"b", scratch), "a\"\"b");   // not enclosed: taken as it stands
}

std::vector<std::pair<std::string, std::string>> Lines(std::string_view bytes)
{
    std::vector<std::pair<std::string, std::string>> out;
    CsvLineCursor cursor(bytes, ',');
    std::string_view text, raw;
    while (cursor.Next(text, raw))
        out.emplace_back(text, raw);
    return out;
}

TEST(CsvLines, LineBreakStyles)
{
    using L = std::vector<std::pair<std::string, std::string>>;
    // CR LF files keep a lone LF inside its line (a multi-line cell).
    EXPECT_EQ(Lines("a,\"x\ny\"\r\nb\r\n"), (L{{"a,\"x\ny\"", "a,\"x\ny\"\r\n"}, {"b", "b\r\n"}}));
    // Lines a tool added with LF only to a CR LF file stay lines; a quoted LF does not end one.
    EXPECT_EQ(Lines("a\r\nb\nc,\"x\ny\"\nd"),
              (L{{"a", "a\r\n"}, {"b", "b\n"}, {"c,\"x\ny\"", "c,\"x\ny\"\n"}, {"d", "d"}}));
    // LF-only files are read line by line, except inside a quoted cell; a stray quote inside
    // a field opens no cell, and a quote never closed leaves the lines as they are.
    EXPECT_EQ(Lines("a\nb\n\nc"), (L{{"a", "a\n"}, {"b", "b\n"}, {"", "\n"}, {"c", "c"}}));
    EXPECT_EQ(Lines("A,a@x.jp,\"l1\nl2\"\nB,b@x.jp,x"),
              (L{{"A,a@x.jp,\"l1\nl2\"", "A,a@x.jp,\"l1\nl2\"\n"}, {"B,b@x.jp,x", "B,b@x.jp,x"}}));
    EXPECT_EQ(Lines("Pat O\"Brien,p@x.jp\nB,\"b\"\n"),
              (L{{"Pat O\"Brien,p@x.jp", "Pat O\"Brien,p@x.jp\n"}, {"B,\"b\"", "B,\"b\"\n"}}));
    EXPECT_EQ(Lines("a,\"open\nb\n"), (L{{"a,\"open", "a,\"open\n"}, {"b", "b\n"}}));
    // A CR LF inside a quoted cell stays in its cell, doubled quotes included; a quote
    // never closed leaves the lines of a CR LF file as they are.
    EXPECT_EQ(Lines("A,a@x.jp,\"l1\r\nl2\"\r\nB\r\n"),
              (L{{"A,a@x.jp,\"l1\r\nl2\"", "A,a@x.jp,\"l1\r\nl2\"\r\n"}, {"B", "B\r\n"}}));
    EXPECT_EQ(Lines("a,\"say \"\"hi\"\"\r\nok\"\r\nb\r\n"),
              (L{{"a,\"say \"\"hi\"\"\r\nok\"", "a,\"say \"\"hi\"\"\r\nok\"\r\n"}, {"b", "b\r\n"}}));
    EXPECT_EQ(Lines("a,\"open\r\nb\r\n"), (L{{"a,\"open", "a,\"open\r\n"}, {"b", "b\r\n"}}));
    EXPECT_EQ(Lines("Pat O\"Brien,p@x.jp\r\nB,x\r\n"),
              (L{{"Pat O\"Brien,p@x.jp", "Pat O\"Brien,p@x.jp\r\n"}, {"B,x", "B,x\r\n"}}));
    // CR-only files too.
    EXPECT_EQ(Lines("a\rb\r"), (L{{"a", "a\r"}, {"b", "b\r"}}));
    EXPECT_EQ(Lines("a\r\n\r\nb"), (L{{"a", "a\r\n"}, {"", "\r\n"}, {"b", "b"}}));
    EXPECT_TRUE(Lines("").empty());
}


// A file's line ends are what its records end with, whatever line breaks its notes hold: CR,
// LF and CR LF files, each with a LF, a CR or a CR LF inside a quoted cell of its first, a
// middle or its last row, read as their rows.
TEST(CsvLines, LineEndsComeFromTheRecordsNotFromTheNotes)
{
    const std::string inner[] = {"\n", "\r", "\r\n"};
    for (const std::string eol : {"\r", "\n", "\r\n"}) {
        for (const std::string& in : inner) {
            for (int noted = 0; noted < 3; ++noted) {
                const int noteRow = noted == 0 ? 0 : noted == 1 ? 4 : 7;
                std::string bytes;
                std::vector<std::string> expected;
                for (int r = 0; r < 8; ++r) {
                    std::string row = "m" + std::to_string(r) + "@x.jp,N" + std::to_string(r) + ",";
                    row += r == noteRow ? "\"line 1" + in + "line 2, \"\"quoted\"\"\"" : "c";
                    expected.push_back(row);
                    bytes += row + eol;
                }
                SCOPED_TRACE(testing::PrintToString(bytes));
                std::vector<std::string> got;
                for (const auto& [text, raw] : Lines(bytes))
                    got.push_back(text);
                EXPECT_EQ(got, expected);
                EXPECT_EQ(CsvLineCursor(bytes, ',').Style() == LineBreakStyle::Cr, eol == "\r");
            }
        }
    }
}

// A quote that begins a cell and closes with a quote followed by the separator, a line end or
// the file's end encloses one cell, whatever lines it holds, as spreadsheets read it (also
// when those lines look like rows: a note in the last column, or a quote the user typed by
// mistake). A quote that never closes so is text, and its record keeps to its line.
TEST(CsvLines, AClosedQuotedCellIsOneCellWhateverLinesItHolds)
{
    auto rows = [](int from, int to) {
        std::string out;
        for (int r = from; r < to; ++r)
            out += "m" + std::to_string(r) + "@x.jp,N" + std::to_string(r) + ",tv," + std::to_string(r) + "\r\n";
        return out;
    };
    using Spans = std::vector<std::pair<int, int>>;   // file lines (from 1) of records over lines
    struct Case {
        const char* label;
        std::string bytes;
        std::size_t records;
        Spans spans;
    } cases[] = {
        {"a note with a line break, as spreadsheets write it",
         "佐藤 一郎,sato-ichiro@example.jp,\"担当が変わりました\n転送先,sato@example.jp,営業\"\nb,b@x.jp,c\n"_sj, 2, {{1, 2}}},
        {"the same in CR LF lines", "suzuki,suzuki@a.jp,\"forward to:\r\nyamada,yamada@b.jp,agent\r\nuntil March\"\r\nb,b@x.jp,c\r\n",
         2, {{1, 3}}},
        {"the same in CR lines", "suzuki,suzuki@a.jp,\"forward to:\ryamada,yamada@b.jp,agent\"\rb,b@x.jp,c\r", 2, {{1, 2}}},
        {"a quote left open, closed by an inch mark ten rows later",
         rows(0, 5) + "m5@x.jp,N5,\"M050000,ok\r\n" + rows(6, 15) + "m15@x.jp,N15,tv,32\"\r\n" + rows(16, 20), 10, {{6, 16}}},
        {"a quote left open, closed by a quoted cell later",
         rows(0, 5) + "m5@x.jp,N5,\"M050000,ok\r\n" + rows(6, 15) + "m15@x.jp,\"," + "東京都"_sj + "\",tv,15\r\n" + rows(16, 20), 10,
         {{6, 16}}},
        {"a quote before the address that text follows, in CR lines",
         "m0@x.jp,N0,tv,0\r\"m1@x.jp,N1,tv,1\rm2@x.jp,N2,tv,\"2\"\rm3@x.jp,N3,tv,3\r", 4, {}},
        {"a quote whose first closing quote text follows", "a,\"x\"y\r\nb@x.jp,c\"\r\n", 2, {}},
        {"a quote never closed", "a@x.jp,\"x\r\nb@x.jp,c\r\n", 2, {}},
        {"a note whose lines are no rows", rows(0, 3) + "m3@x.jp,N3,\"memo,\r\nm9@x.jp\r\nend\",3\r\n" + rows(4, 6), 6, {{4, 6}}},
        {"a note over lines, in a file with no address", "a,b,\"x\r\ny,z,w\",v\r\nc,d,e,f\r\n", 2, {{1, 2}}},
    };
    for (const Case& c : cases) {
        CsvLineCursor cursor(c.bytes, ',');
        std::string_view text, raw;
        std::size_t records = 0;
        Spans spans;
        while (cursor.Next(text, raw)) {
            ++records;
            if (cursor.LastFileLine() > cursor.FileLine())
                spans.emplace_back(cursor.FileLine() + 1, cursor.LastFileLine() + 1);
        }
        EXPECT_EQ(records, c.records) << c.label;
        EXPECT_EQ(spans, c.spans) << c.label;
    }
}

// However the quotes of a line or a file stand, the walk and the splitter look at each byte a
// bounded number of times: their work for a text twice as long is about twice as much.
TEST(CsvLines, WorkGrowsLinearlyWithTheText)
{
    struct Shape {
        const char* label;
        std::function<std::string(int)> make;   // a text of about n units
    } shapes[] = {
        {"many quoted cells on one line",
         [](int n) {
             std::string t;
             for (int i = 0; i < n; ++i)
                 t += "\"a" + std::to_string(i) + "@x.jp\",";
             return t + "\r\nb@x.jp\r\n";
         }},
        {"one huge quoted cell", [](int n) { return "a@x.jp,\"" + std::string(static_cast<std::size_t>(n) * 16, 'x') + "\"\r\n"; }},
        {"many quotes left open",
         [](int n) {
             std::string t;
             for (int i = 0; i < n; ++i)
                 t += "\"a,";
             return t + "\r\n";
         }},
        {"many stray quotes closed by text",
         [](int n) {
             std::string t;
             for (int i = 0; i < n; ++i)
                 t += "\"a\"b,";
             return t + "\r\n";
         }},
        {"many lines with a quote left open, one closing quote at the end",
         [](int n) {
             std::string t;
             for (int i = 0; i < n; ++i)
                 t += "m" + std::to_string(i) + "@x.jp,\"N\r\n";
             return t + "end\",x\r\n";
         }},
        {"many notes over lines",
         [](int n) {
             std::string t;
             for (int i = 0; i < n; ++i)
                 t += "m" + std::to_string(i) + "@x.jp,N,\"l1\r\nl2\"\r\n";
             return t;
         }},
    };
    auto work = [](const std::string& text) {
        std::size_t steps = 0;
        CsvLineCursor cursor(text, ',');
        std::string_view line, raw;
        std::vector<std::string_view> fields;
        while (cursor.Next(line, raw))
            SplitCsvFields(line, ',', fields, &steps);
        return steps + cursor.Steps();
    };
    for (const Shape& shape : shapes) {
        const std::string small = shape.make(20000);
        const std::string large = shape.make(40000);
        const std::size_t smallWork = work(small);
        const std::size_t largeWork = work(large);
        EXPECT_LE(smallWork, 8 * small.size()) << shape.label;
        EXPECT_LE(largeWork, 8 * large.size()) << shape.label;
        EXPECT_LE(static_cast<double>(largeWork) / static_cast<double>(smallWork), 2.2) << shape.label;
    }
}

// A record ends where its quotes say, counted as RFC 4180 counts them: a quoted cell of any
// length keeps its line breaks, and a quote that opens no real cell (its span would run over
// a line break and end in a quote followed by text, or never end) keeps its record to its line.
TEST(CsvLines, RecordsEndAtTheTrueEndOfTheirQuotes)
{
    using T = std::vector<std::string>;
    // A record as its size and first bytes, so that a failure stays readable.
    auto shape = [](std::string_view text) { return std::to_string(text.size()) + ":" + std::string(text.substr(0, 16)); };
    auto texts = [&](std::string_view bytes) {
        T out;
        for (const auto& [text, raw] : Lines(bytes))
            out.push_back(shape(text));
        return out;
    };
    auto shapes = [&](const T& records) {
        T out;
        for (const std::string& r : records)
            out.push_back(shape(r));
        return out;
    };
    // A note as spreadsheets write it, longer than any row the loader takes, ending in a line
    // break so that its closing quote begins a line.
    std::string note;
    while (note.size() < 70000)
        note += "\"\"memo\"\" line of a long note, " + std::to_string(note.size()) + "\n";
    const std::string quoted = "\"" + note + "\"";
    const int noteLines = static_cast<int>(std::count(note.begin(), note.end(), '\n'));
    for (const char* br : {"\r\n", "\n"}) {
        SCOPED_TRACE(br);
        const std::string b = br;
        struct Case {
            std::string bytes;
            T records;
            std::vector<int> fileLines;   // where each record starts, from 1
        } cases[] = {
            {"a@x.jp," + quoted + ",x" + b + "b@x.jp,\"y\"" + b + "c@x.jp" + b,
             {"a@x.jp," + quoted + ",x", "b@x.jp,\"y\"", "c@x.jp"},
             {1, 2 + noteLines, 3 + noteLines}},
            {quoted + b + "b@x.jp,\"y, z\"" + b, {quoted, "b@x.jp,\"y, z\""}, {1, 2 + noteLines}},
            // Stray quotes: the next quote is one that opens a cell on a later line.
            {"\"Tanaka,a@x.jp" + b + "b@x.jp,\"Sato, Jiro\"" + b + "c@x.jp" + b,
             {"\"Tanaka,a@x.jp", "b@x.jp,\"Sato, Jiro\"", "c@x.jp"},
             {1, 2, 3}},
            {"a@x.jp,\"Tanaka" + b + "b@x.jp" + b + "\"c@x.jp\",C" + b,
             {"a@x.jp,\"Tanaka", "b@x.jp", "\"c@x.jp\",C"},
             {1, 2, 3}},
            {"a@x.jp,\"open" + b + std::string(100000, 'x') + b + "b@x.jp" + b,
             {"a@x.jp,\"open", std::string(100000, 'x'), "b@x.jp"},
             {1, 2, 3}},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(texts(c.bytes), shapes(c.records)) << c.bytes.substr(0, 40);
            CsvLineCursor cursor(c.bytes, ',');
            std::string_view text, raw;
            std::vector<int> starts;
            while (cursor.Next(text, raw))
                starts.push_back(cursor.FileLine() + 1);
            EXPECT_EQ(starts, c.fileLines) << c.bytes.substr(0, 40);
        }
    }
}
// Whatever a file holds, its records follow each other without a byte lost or taken twice,
// and each knows the file line it starts on: the lines before it, as an editor counts them.
TEST(CsvLines, RecordsCoverAnyFileAndKnowTheirFileLines)
{
    static const std::vector<std::string> pieces = {"a", "@x.jp", ",", "\t", "\"", "\"\"", "\r", "\n", "\r\n",
                                                    std::string(1, '\0'), "表"_sj, " "};
    std::mt19937 rng(68);
    for (int file = 0; file < 3000; ++file) {
        std::string bytes;
        const int length = static_cast<int>(rng() % 40);
        for (int i = 0; i < length; ++i)
            bytes += pieces[rng() % pieces.size()];
        CsvLineCursor cursor(bytes, ',');
        const char lineEnd = cursor.Style() == LineBreakStyle::Cr ? '\r' : '\n';
        std::string_view text, raw;
        std::size_t covered = 0;
        while (cursor.Next(text, raw)) {
            ASSERT_EQ(raw.data(), bytes.data() + covered) << bytes;
            ASSERT_EQ(raw.substr(0, text.size()), text) << bytes;
            EXPECT_EQ(cursor.FileLine(), std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(covered), lineEnd))
                << bytes;
            covered += raw.size();
        }
        EXPECT_EQ(covered, bytes.size()) << bytes;
    }
}

TEST(CsvLineBuilder, RebuildsFieldsInOrderAndCarriesExtras)
{
    AddressListModel list;
    test::InitCsvSlot(list, 2);
    list.AppendRow({"", "", "Yamada, Taro", "t@example.jp", "c1", "", "3", "3", "1"});

    list.CsvOrder = 0;
    EXPECT_EQ(BuildCsvLine(list, 0, {}), "t@example.jp,\"Yamada, Taro\",c1,\r\n");
    list.CsvOrder = 1;
    EXPECT_EQ(BuildCsvLine(list, 0, {}), "\"Yamada, Taro\",t@example.jp,c1,\r\n");
    // Fields beyond name, address and the two comments come from the file line as they stand.
    EXPECT_EQ(BuildCsvLine(list, 0, "old,t@example.jp,a,b,\"x, y\",z\r\n"),
              "\"Yamada, Taro\",t@example.jp,c1,,\"x, y\",z\r\n");
    // A changed cell its line held between quotes keeps them.
    EXPECT_EQ(BuildCsvLine(list, 0, "\"o,ld\",t@example.jp,\"a,\",b,extra"),
              "\"Yamada, Taro\",t@example.jp,\"c1\",,extra\r\n");

    // A cell holding another separator a list may have is quoted too: no reading of the line
    // by that separator finds a field outside a quoted cell.
    list.Separator = '\t';
    EXPECT_EQ(BuildCsvLine(list, 0, "a\tb\tc\td\te"), "\"Yamada, Taro\"\tt@example.jp\tc1\t\te\r\n");

    // A multi-line comment stays in its line when the file is read again.
    list.Separator = ',';
    list.SetItemText(0, 4, "1行目\n2行目"_sj);
    const std::string line = BuildCsvLine(list, 0, {});
    EXPECT_EQ(line, "\"Yamada, Taro\",t@example.jp,\"1行目\n2行目\",\r\n"_sj);
    EXPECT_EQ(Lines(line + "b@example.jp,B\r\n").size(), 2u);
}

TEST(CsvLineBuilder, NoCommentColumns)
{
    AddressListModel list;
    test::InitCsvSlot(list, 0);
    EXPECT_EQ(list.InsertPosColumn(), 4);
    EXPECT_EQ(list.LineNumberColumn(), 5);
    EXPECT_EQ(list.RowStateColumn(), 6);
    list.AppendRow({"", "", "n", "a@b.jp", "0", "0", "0"});
    EXPECT_EQ(BuildCsvLine(list, 0, "a@b.jp,n,more,fields"), "a@b.jp,n,more,fields\r\n");
    // Only the line break goes: in a file whose lines end in CR, LFs before it are text.
    EXPECT_EQ(BuildCsvLine(list, 0, "a@b.jp,n,more,x\n\n\r", "\r"), "a@b.jp,n,more,x\n\n\r");
    EXPECT_EQ(BuildCsvLine(list, 0, "a@b.jp,n,more,x\r\r\n"), "a@b.jp,n,more,x\r\r\n");
}

TEST(AddressListModel, CellsAndBookkeeping)
{
    AddressListModel list;
    test::InitCsvSlot(list, 3);
    EXPECT_EQ(list.ColumnCount(), 10);
    EXPECT_EQ(list.Column(4).caption, "コメント1"_sj);
    EXPECT_EQ(list.Column(6).caption, "コメント3"_sj);
    EXPECT_EQ(list.Column(7).width, 0);
    const int r = list.AppendRow({"", "", "n", "a@b.jp", "c1", "c2", "c3", "5", "5", "0"});
    EXPECT_EQ(list.GetItemInt(r, list.LineNumberColumn()), 5);
    list.Changed = 0;
    list.SetItemInt(r, list.RowStateColumn(), kRowModified);
    EXPECT_EQ(list.GetItemText(r, 9), "1");
    EXPECT_EQ(list.Changed, 1);
    list.SetItemText(r, 5, "a much longer comment than before");
    EXPECT_EQ(list.GetItemText(r, 5), "a much longer comment than before");
    EXPECT_EQ(list.GetItemText(r, 4), "c1");
    EXPECT_EQ(list.GetItemText(r, 6), "c3");
    EXPECT_EQ(list.GetItemInt(r, 2), 0);          // not a number
    EXPECT_EQ(list.GetItemText(7, 2), "");        // no such row
    list.Changed = 0;
    list.RemoveItemUnmarked(r);
    EXPECT_EQ(list.Changed, 0);
    EXPECT_EQ(list.GetItemCount(), 0);

    for (int i = 0; i < 6; ++i)
        list.AppendRow({"", "", "n", std::to_string(i)});
    list.RemoveRows({true, false, true, false, false, true});
    EXPECT_EQ(test::Addresses(list), (std::vector<std::string>{"1", "3", "4"}));
}

// A cell may be given a text that lies in its own row, of the same length or not.
TEST(AddressListModel, CellsTakeTextsOfTheirOwnRow)
{
    AddressListModel list;
    test::InitCsvSlot(list, 3);
    list.AppendRow({"", "", "name", "a@b.jp", "c1", "c2", "long comment"});
    list.SetItemText(0, 4, list.GetItemText(0, 5));    // same length
    list.SetItemText(0, 5, list.GetItemText(0, 6));    // longer
    list.SetItemText(0, 6, list.GetItemText(0, 6).substr(5));
    list.SetItemText(0, 2, list.GetItemText(0, 2));
    EXPECT_EQ(list.GetItemText(0, 2), "name");
    EXPECT_EQ(list.GetItemText(0, 3), "a@b.jp");
    EXPECT_EQ(list.GetItemText(0, 4), "c2");
    EXPECT_EQ(list.GetItemText(0, 5), "long comment");
    list.SetItemText(0, 9, "0");                        // beyond the cells the row had
    EXPECT_EQ(list.GetItemText(0, 9), "0");
    EXPECT_EQ(list.GetItemText(0, 8), "");
    EXPECT_EQ(list.GetItemText(0, 6), "comment");
    EXPECT_EQ(list.GetItemText(0, 5), "long comment");
}

// An arena gives a block back once nothing in it is used, never the one being filled, and
// what is still used keeps its place and bytes.
TEST(AddressListModel, ArenaGivesBackUnusedBlocks)
{
    RowArena arena;
    std::vector<std::pair<char*, std::size_t>> rooms;
    for (int i = 0; arena.BlockCount() < 4; ++i) {
        const std::size_t bytes = 100 + static_cast<std::size_t>(i % 7);
        char* room = arena.Allocate(bytes);
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(room) % 4, 0u);
        std::memset(room, 'a' + i % 26, bytes);
        rooms.emplace_back(room, bytes);
    }
    const std::size_t all = arena.Used();
    // Every room but the last given back: only the block being filled is left, with it.
    for (std::size_t k = 0; k + 1 < rooms.size(); ++k)
        arena.Release(rooms[k].first, rooms[k].second);
    EXPECT_EQ(arena.BlockCount(), 1u);
    EXPECT_LT(arena.Used(), all);
    const auto [last, lastBytes] = rooms.back();
    const char fill = static_cast<char>('a' + static_cast<int>(rooms.size() - 1) % 26);
    EXPECT_EQ(std::string(last, lastBytes), std::string(lastBytes, fill));
    EXPECT_EQ(arena.Allocate(8), last + ((lastBytes + 3) & ~std::size_t{3}));
    arena.Release(last, lastBytes);
    EXPECT_EQ(arena.Used(), 8u);
    EXPECT_EQ(arena.BlockCount(), 1u);
    arena.Clear();
    EXPECT_EQ(arena.BlockCount(), 0u);
}

// Rows filled in one go share large blocks: their cells stay right when one is set to a
// longer or shorter text, when most rows leave, when the rows are put in another order, when
// a row is copied from them, and when the list is emptied and filled again.
TEST(AddressListModel, FilledRowsSurviveEdits)
{
    AddressListModel list;
    test::InitCsvSlot(list, 1);
    const std::string pad(60, 'x');
    auto address = [](int i) { return "u" + std::to_string(i) + "@x.jp"; };
    constexpr int kRows = 30000;   // over a megabyte of cells, most of them removed below
    for (int i = 0; i < kRows; ++i)
        list.AppendRow({"", "", "n" + std::to_string(i), address(i), pad});
    list.SetItemText(10, 4, "a much longer comment than the row had before " + pad);
    list.SetItemText(20, 4, std::string(pad.size(), 'y'));
    list.SetItemText(30, 4, "");
    list.MarkExcluded(40, kMarkDuplicate);
    auto expectRow = [&](int row, int i) {
        EXPECT_EQ(test::Addr(list, row), address(i)) << "row " << row;
        EXPECT_EQ(list.GetItemText(row, 2), "n" + std::to_string(i)) << "row " << row;
        const std::string comment = i == 10 ? "a much longer comment than the row had before " + pad
                                  : i == 20 ? std::string(pad.size(), 'y')
                                  : i == 30 ? std::string()
                                            : pad;
        EXPECT_EQ(list.GetItemText(row, 4), comment) << "row " << row;
        EXPECT_EQ(list.GetItemText(row, 1), i == 40 ? "U" : "") << "row " << row;
    };

    std::vector<int> gone;
    for (int i = 0; i < kRows; ++i)
        if (i % 10 != 0)
            gone.push_back(i);
    list.RemoveRowsAt(gone);
    ASSERT_EQ(list.GetItemCount(), kRows / 10);
    for (int row = 0; row < list.GetItemCount(); ++row)
        expectRow(row, row * 10);

    std::vector<int> reversed;
    for (int r = list.GetItemCount() - 1; r >= 0; --r)
        reversed.push_back(r);
    list.ReorderRows(reversed);
    for (int row = 0; row < list.GetItemCount(); ++row)
        expectRow(row, (list.GetItemCount() - 1 - row) * 10);
    // A copy into a row inserted by an edit, taken from a row of the arena.
    const int copied = (list.GetItemCount() - 1 - 5) * 10;
    list.InsertRow(0, {"", "", list.GetItemText(5, 2), list.GetItemText(5, 3), list.GetItemText(5, 4)});
    expectRow(0, copied);
    expectRow(6, copied);
    for (int row = list.GetItemCount() - 1; row > 0; row -= 2)
        list.DeleteItem(row);
    expectRow(0, copied);

    list.DeleteAllItems();
    list.AppendRow({"", "", "again", "a@x.jp"});
    EXPECT_EQ(list.GetItemText(0, 2), "again");
    EXPECT_EQ(list.GetItemText(0, 3), "a@x.jp");
}

// Rows leave in one pass wherever they stand, given by flags or by index; the rows left keep
// their cells and selection, and a view over the list is told which rows went.
TEST(AddressListModel, RowsLeaveTogether)
{
    struct Observer : AddressListObserver {
        void RowsRemoved(const std::vector<bool>& removed) override { told.push_back(removed); }
        void ListDestroyed() override {}
        std::vector<std::vector<bool>> told;
    };
    struct Case {
        std::vector<bool> remove;
        std::vector<std::string> left;
        std::vector<int> selected;
    } cases[] = {
        {{false, false, false, false, false}, {"0", "1", "2", "3", "4"}, {1, 3}},
        {{true, false, false, false, false}, {"1", "2", "3", "4"}, {0, 2}},
        {{false, false, false, false, true}, {"0", "1", "2", "3"}, {1, 3}},
        {{false, true, false, true, false}, {"0", "2", "4"}, {}},
        {{false, false, true, true}, {"0", "1", "4"}, {1}},   // flags for fewer rows than there are
        {{true, true, true, true, true}, {}, {}},
        {{}, {"0", "1", "2", "3", "4"}, {1, 3}},
    };
    for (const auto& c : cases)
        for (const bool byIndex : {false, true}) {
            Observer observer;
            AddressListModel list;
            test::InitCsvSlot(list, 0);
            list.SetObserver(&observer);
            for (int i = 0; i < 5; ++i)
                list.AppendRow({"", "", "n", std::to_string(i)});
            list.SetSelected(1, true);
            list.SetSelected(3, true);
            EXPECT_EQ(list.SelectedRows(), (std::vector<int>{1, 3}));
            list.Changed = 0;
            std::vector<int> rows;
            for (std::size_t i = 0; i < c.remove.size(); ++i)
                if (c.remove[i])
                    rows.push_back(static_cast<int>(i));
            if (byIndex)
                list.RemoveRowsAt(rows);
            else
                list.RemoveRows(c.remove);
            EXPECT_EQ(test::Addresses(list), c.left);
            EXPECT_EQ(list.SelectedRows(), c.selected);
            EXPECT_EQ(list.Changed, rows.empty() ? 0 : 1);
            ASSERT_EQ(observer.told.size(), rows.empty() ? 0u : 1u);
            for (const int r : rows)
                EXPECT_TRUE(observer.told[0][static_cast<std::size_t>(r)]);
        }

    // Indexes out of order, twice or beyond the list remove nothing.
    for (const std::vector<int>& rows : {std::vector<int>{2, 1}, {1, 1}, {4, 5}, {-1}}) {
        AddressListModel list;
        test::InitCsvSlot(list, 0);
        for (int i = 0; i < 5; ++i)
            list.AppendRow({"", "", "n", std::to_string(i)});
        list.RemoveRowsAt(rows);
        EXPECT_EQ(list.GetItemCount(), 5);
    }
}

// A new order moves every row with its cells, image and selection, whatever cycles the order
// is made of and whether a row's cells lie in the arena or in a block of their own; an order
// that is not one of the rows (an index twice, one beyond, too few) changes nothing.
TEST(AddressListModel, RowsTakeAnyOrder)
{
    auto make = [](AddressListModel& list) {
        test::InitCsvSlot(list, 0);
        for (int i = 0; i < 6; ++i)
            list.AppendRow({"", "", "n" + std::to_string(i), std::to_string(i)}, 27 + i % 2);
        list.InsertRow(6, {"", "", "n6", "6"}, 29);   // a block of its own
        list.SetItemText(2, 2, "a longer name");      // moved to a block of its own
        list.SetSelected(1, true);
        list.SetSelected(6, true);
    };
    struct Case {
        std::vector<int> order;
        std::vector<std::string> addresses;
        std::vector<int> selected;
    } cases[] = {
        {{0, 1, 2, 3, 4, 5, 6}, {"0", "1", "2", "3", "4", "5", "6"}, {1, 6}},
        {{6, 5, 4, 3, 2, 1, 0}, {"6", "5", "4", "3", "2", "1", "0"}, {0, 5}},
        // cycles of one, two and four rows
        {{0, 2, 1, 4, 5, 6, 3}, {"0", "2", "1", "4", "5", "6", "3"}, {2, 5}},
        {{1, 2, 3, 4, 5, 6, 0}, {"1", "2", "3", "4", "5", "6", "0"}, {0, 5}},
        {{0, 1, 1, 3, 4, 5, 6}, {"0", "1", "2", "3", "4", "5", "6"}, {1, 6}},
        {{0, 1, 2, 3, 4, 5, 7}, {"0", "1", "2", "3", "4", "5", "6"}, {1, 6}},
        {{0, 1, 2, 3, 4, 5, -1}, {"0", "1", "2", "3", "4", "5", "6"}, {1, 6}},
        {{1, 0}, {"0", "1", "2", "3", "4", "5", "6"}, {1, 6}},
    };
    for (const Case& c : cases) {
        AddressListModel list;
        make(list);
        list.ReorderRows(c.order);
        ASSERT_EQ(test::Addresses(list), c.addresses);
        EXPECT_EQ(list.SelectedRows(), c.selected);
        EXPECT_EQ(list.SelectedCount(), 2);
        for (int r = 0; r < list.GetItemCount(); ++r) {
            const int i = std::stoi(test::Addr(list, r));
            EXPECT_EQ(list.GetItemText(r, 2), i == 2 ? "a longer name" : "n" + std::to_string(i));
            EXPECT_EQ(list.GetImage(r), i == 6 ? 29 : 27 + i % 2);
        }
    }
}

// A list filled in one go whose row count is given first puts the cells of all those rows in
// one block of the arena, not in a chain of growing ones.
TEST(AddressListModel, AnExpectedFillTakesOneBlock)
{
    constexpr int kRows = 20000;
    for (const bool expected : {false, true}) {
        AddressListModel list;
        test::InitCsvSlot(list, 0);
        if (expected)
            list.ReserveWithCells(kRows);
        else
            list.Reserve(kRows);
        for (int i = 0; i < kRows; ++i)
            list.AppendRow({"", "", "n", std::to_string(i)});
        if (expected)
            EXPECT_EQ(list.Arena().BlockCount(), 1u);
        else
            EXPECT_GT(list.Arena().BlockCount(), 1u);
        EXPECT_EQ(test::Addr(list, kRows - 1), std::to_string(kRows - 1));
    }
}

} // namespace
} // namespace brl

namespace brl {
namespace {

TEST(StringViewSet, InsertContainsAndGrowth)
{
    std::vector<std::string> keys;
    for (int i = 0; i < 5000; ++i)
        keys.push_back("user" + std::to_string(i) + "@example.jp");
    StringViewSet set;
    for (const auto& k : keys)
        EXPECT_TRUE(set.Insert(k));
    EXPECT_FALSE(set.Insert(keys[1234]));
    EXPECT_TRUE(set.Insert(""));
    EXPECT_FALSE(set.Insert(std::string_view()));
    EXPECT_EQ(set.Size(), keys.size() + 1);
    for (const auto& k : keys)
        ASSERT_TRUE(set.Contains(k)) << k;
    EXPECT_FALSE(set.Contains("user5000@example.jp"));
    EXPECT_FALSE(set.Contains("USER1@example.jp"));   // exact, case-sensitive
    EXPECT_TRUE(set.Contains(""));
}

// Copied keys stay known after the buffer they came from is reused and freed.
TEST(StringViewSet, CopiedKeysOutliveTheirBuffer)
{
    StringViewSet set;
    auto buffer = std::make_unique<std::string>();
    for (int i = 0; i < 3000; ++i) {
        *buffer = "reused-buffer-user" + std::to_string(i) + "@example.jp";
        EXPECT_TRUE(set.InsertCopy(*buffer));
        EXPECT_FALSE(set.InsertCopy(*buffer));
    }
    buffer.reset();
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(set.Contains("reused-buffer-user" + std::to_string(i) + "@example.jp")) << i;
    EXPECT_FALSE(set.Contains("reused-buffer-user3000@example.jp"));
}

} // namespace
} // namespace brl
