// The CSV join and split tool: which lines go where, byte for byte; the questions and refusals
// of a run; broken inputs; and the domain lists of its filter dialog.
#include "addrlist/csv_tool.h"

#include "platform/codec.h"
#include "platform/format.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"
#include "tests/support/peer_process.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace brl {
namespace {

namespace stdfs = std::filesystem;

TEST(SplitCsvFieldTest, FirstTwoFieldsWithQuotesAndOrder)
{
    struct Case {
        const char* line;
        char separator;
        int order;
        const char* name;
        const char* address;
    };
    for (const Case& c : {Case{"Taro,taro@example.jp,x", ',', 0, "Taro", "taro@example.jp"},
                          Case{"\"Yamada, Taro\",t@example.jp", ',', 0, "Yamada, Taro", "t@example.jp"},
                          Case{"t@example.jp,Taro", ',', 1, "Taro", "t@example.jp"},
                          Case{"Taro\tt@example.jp", '\t', 0, "Taro", "t@example.jp"},
                          Case{"\x95\x5C,t@example.jp", ',', 0, "\x95\x5C", "t@example.jp"},
                          Case{"onlyname", ',', 0, "onlyname", ""},
                          // A quote that encloses nothing is text, and takes no separator.
                          Case{"\"open,x@example.jp,c", ',', 0, "\"open", "x@example.jp"},
                          Case{"O\"Brien,x@example.jp", ',', 0, "O\"Brien", "x@example.jp"},
                          // A quote left open before an address is no part of it, as the list
                          // load reads it: the not-send and repeat checks see the address.
                          Case{"Taro,\"x@example.jp,c", ',', 0, "Taro", "x@example.jp"},
                          Case{"\"x@example.jp\tTaro", '\t', 1, "Taro", "x@example.jp"}}) {
        std::string name = "old", address = "old";
        SplitCsvField(c.line, c.separator, c.order, name, address);
        EXPECT_EQ(name, c.name) << c.line;
        EXPECT_EQ(address, c.address) << c.line;
    }
}

class CsvToolTest : public ::testing::Test {
protected:
    // Writes an input file (CP932 path returned).
    std::string Input(const std::string& name, const std::string& bytes)
    {
        std::ofstream(dir.File(name), std::ios::binary) << bytes;
        return Utf8ToCp932(dir.File(name));
    }
    std::string Read(const std::string& name) { return test::ReadFileBytes(dir.File(name)); }
    std::string Path(const std::string& name) { return Utf8ToCp932(dir.File(name)); }
    std::string Folder() { return Utf8ToCp932(dir.Path()); }

    CsvToolCounts Run(const std::vector<std::string>& inputs)
    {
        CsvToolReport report;
        report.status = [&](const std::string& t) { status = t; };
        report.inputCounts = [&](int row, int lines, int excluded) {
            rowCounts.resize(std::max<std::size_t>(rowCounts.size(), static_cast<std::size_t>(row) + 1));
            rowCounts[static_cast<std::size_t>(row)] = {lines, excluded};
            if (afterRow)
                afterRow(row);
        };
        report.ask = [&](const std::string& text, unsigned) {
            questions.push_back(text);
            if (onAsk)
                onAsk();
            if (!answers.empty()) {
                const bool a = answers.front();
                answers.pop_front();
                return a;
            }
            return answer;
        };
        report.message = [&](const std::string& text, unsigned, bool captioned) {
            messages.push_back(text);
            lastCaptioned = captioned;
        };
        report.progress = [&](int percent) { lastProgress = percent; };
        return RunCsvTool(inputs, options, stop, report);
    }

    test::ScratchDir dir;
    CsvToolOptions options;
    std::atomic<int> stop{0};
    std::string status;
    std::vector<std::pair<int, int>> rowCounts;
    std::vector<std::string> questions;
    std::vector<std::string> messages;
    bool answer = true;
    std::deque<bool> answers;
    bool lastCaptioned = true;
    int lastProgress = -1;
    std::function<void(int row)> afterRow;
    std::function<void()> onAsk;
};

std::string Rows(int from, int count, const std::string& domain = "example.jp")
{
    std::string s;
    for (int i = from; i < from + count; ++i)
        s += Format("N%d,u%d@%s,c\r\n", i, i, domain.c_str());
    return s;
}

TEST_F(CsvToolTest, SplitLeavesOutHeadersEmptyNotSendAndRepeatedAddresses)
{
    // 1,700 lines are chosen: 1,000 + 750 distinct, less 50 repeated across the files.
    const std::string a = "名前,メール\r\n"_sj + Rows(0, 1000) + ",\r\nempty,\r\n";
    const std::string b = "名前,メール\r\n"_sj + Rows(950, 750) + "NS,stop@example.jp\r\n";
    options.split = true;
    options.header = true;
    options.rowsPerFile = 800;
    options.splitFolder = Folder();
    options.commonPart = "out";
    options.excludeNotSend = true;
    options.notSendAddresses = {"stop@example.jp"};
    const CsvToolCounts counts = Run({Input("a.csv", a), Input("b.csv", b)});

    EXPECT_EQ(counts.read, 1002 + 751);
    EXPECT_EQ(counts.excluded, 50 + 1);
    EXPECT_EQ(counts.output, 1700);
    EXPECT_EQ(status, Format("読み込み件数:%d\n条件除外件数:%d\n出力件数:%d"_sj, 1753, 51, 1700));
    ASSERT_EQ(rowCounts.size(), 2u);
    EXPECT_EQ(rowCounts[0], std::make_pair(1003, 0));    // header included in "件数"
    EXPECT_EQ(rowCounts[1], std::make_pair(752, 51));
    ASSERT_EQ(messages, std::vector<std::string>{"終了しました"_sj});

    EXPECT_EQ(Read("out_001.CSV"), Rows(0, 800));
    EXPECT_EQ(Read("out_002.CSV"), Rows(800, 200) + Rows(1000, 600));
    EXPECT_EQ(Read("out_003.CSV"), Rows(1600, 100));
    EXPECT_FALSE(stdfs::exists(dir.File("out_004.CSV")));
    EXPECT_EQ(lastProgress, 100);
}

TEST_F(CsvToolTest, JoinCopiesLinesAsTheyStand)
{
    // LF and CR LF lines, a line far longer than any fixed buffer, and a last line without a
    // break that must not run into the next file's first line.
    const std::string longName(3000, 'x');
    const std::string a = "A,a@example.jp\n" + longName + ",long@example.jp,\"q,1\"\r\nlast,z@example.jp";
    const std::string b = "B,b@example.jp\r\n";
    options.outputFile = Path("joined.csv");
    const CsvToolCounts counts = Run({Input("a.csv", a), Input("b.csv", b)});
    EXPECT_EQ(counts.written, 4);
    EXPECT_EQ(Read("joined.csv"), a + "\r\n" + b);
    // Nothing but the output was left in the folder.
    std::size_t files = 0;
    for (const auto& e : stdfs::directory_iterator(dir.Path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 3u);

    // A file whose lines end in CR alone (a spreadsheet's Macintosh export) keeps its line
    // ends: no line break is added after a line that already has one.
    const std::string mac = "M,m@example.jp\rN,n@example.jp\r";
    options.outputFile = Path("joined-cr.csv");
    EXPECT_EQ(Run({Input("mac.csv", mac), Input("b2.csv", b)}).written, 3);
    EXPECT_EQ(Read("joined-cr.csv"), mac + b);
}

// Records whose quoted cells hold line breaks (CR LF or LF) are kept whole, in a join and in
// a split, however long the cell: what Python's csv module reads from the output is what it
// reads from the inputs, less the repeated address.
TEST_F(CsvToolTest, QuotedLineBreaksStayInTheirRecords)
{
    std::string note;
    while (note.size() < 80 * 1024)
        note += "a spreadsheet's long note\n";
    std::string a;
    for (int i = 1; i <= 10; ++i) {
        if (i == 5)
            a += "N5,u5@example.jp,\"" + note + "\"\r\n";
        else if (i == 3)
            a += "\"三行\r\n目\",u3@example.jp,\"メモ\r\n続き\"\r\n"_sj;
        else if (i == 7)
            a += "N7,u7@example.jp,\"LF\nだけ, \"\"引用\"\"\"\r\n"_sj;
        else
            a += Format("N%d,u%d@example.jp,c%d\r\n", i, i, i);
    }
    const std::string b = "N1again,u1@example.jp,x\r\nN11,u11@example.jp,\"x\r\ny\"\r\n";
    const std::string inA = Input("a.csv", a), inB = Input("b.csv", b);
    const std::string script =
        "import csv, sys\n"
        "rows = []\n"
        "for p in sys.argv[2:]:\n"
        "    with open(p, encoding='cp932', newline='') as f:\n"
        "        rows += list(csv.reader(f))\n"
        "if sys.argv[1] == 'in':\n"
        "    seen = set(); kept = []\n"
        "    for r in rows:\n"
        "        if r[1] not in seen: seen.add(r[1]); kept.append(r)\n"
        "    rows = kept\n"
        "print(repr(rows))\n";
    const std::string expected =
        test::CaptureProgram({test::kSystemPython, "-c", script, "in", dir.File("a.csv"), dir.File("b.csv")});
    ASSERT_NE(expected.find("\\r\\n"), std::string::npos) << expected;

    options.outputFile = Path("joined.csv");
    CsvToolCounts counts = Run({inA, inB});
    EXPECT_EQ(counts.read, 12);
    EXPECT_EQ(counts.written, 11);
    EXPECT_EQ(test::CaptureProgram({test::kSystemPython, "-c", script, "out", dir.File("joined.csv")}), expected);

    options.split = true;
    options.rowsPerFile = 4;
    options.splitFolder = Folder();
    options.commonPart = "part";
    counts = Run({inA, inB});
    EXPECT_EQ(counts.outputFiles.size(), 3u);
    EXPECT_EQ(test::CaptureProgram({test::kSystemPython, "-c", script, "out", dir.File("part_001.CSV"),
                                    dir.File("part_002.CSV"), dir.File("part_003.CSV")}),
              expected);
    EXPECT_EQ(messages.back(), "終了しました"_sj);
}

TEST_F(CsvToolTest, QuestionsAndRefusalsOfTheWritingPhase)
{
    const std::string in = Input("in.csv", Rows(0, 3));
    // The join output is the input itself.
    options.outputFile = in;
    Run({in});
    ASSERT_GE(messages.size(), 1u);
    EXPECT_EQ(messages[0], Format("入力ファイルと出力ファイルが同じです。\n%s"_sj, in.c_str()));
    EXPECT_EQ(Read("in.csv"), Rows(0, 3));

    // An existing output kept when the overwrite is declined.
    messages.clear();
    const std::string existing = Input("old.csv", "keep me\r\n");
    options.outputFile = existing;
    answer = false;
    Run({in});
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], Format("このファイルは既に存在します。\n%s\n上書きしますか?"_sj, existing.c_str()));
    EXPECT_EQ(Read("old.csv"), "keep me\r\n");

    // A split file that would replace an input is refused too.
    messages.clear();
    options.split = true;
    options.rowsPerFile = 2;
    options.splitFolder = Folder();
    options.commonPart = "in";
    const std::string clash = Input("in_001.CSV", Rows(10, 1));
    answer = true;
    Run({in, clash});
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], Format("入力ファイルと出力ファイルが同じです。\n%s"_sj, clash.c_str()));
    EXPECT_EQ(Read("in_001.CSV"), Rows(10, 1));
}

TEST_F(CsvToolTest, StopsAndFilesThatChangeMeanwhile)
{
    // A stop asked for during a join ends it without a half-written output.
    const std::string in = Input("in.csv", Rows(0, 5));
    options.outputFile = Path("joined.csv");
    afterRow = [&](int) { stop = kCsvToolStopRequested; };
    Run({in});
    EXPECT_EQ(messages.back(), "途中キャンセルしました"_sj);
    EXPECT_FALSE(stdfs::exists(dir.File("joined.csv")));

    // A split asks once a stop is seen before its next file: Cancel goes on, OK stops.
    afterRow = {};
    options.split = true;
    options.rowsPerFile = 2;
    options.splitFolder = Folder();
    options.commonPart = "part";
    for (const bool stopIt : {false, true}) {
        messages.clear();
        questions.clear();
        stdfs::remove(dir.File("part_001.CSV"));
        stdfs::remove(dir.File("part_003.CSV"));
        Input("part_002.CSV", "old\r\n");
        // The overwrite question of the second file is where the user presses "停止".
        answers = {true, stopIt};
        onAsk = [&] { if (questions.size() == 1) stop = kCsvToolStopRequested; };
        Run({in});
        ASSERT_EQ(questions.size(), 2u);
        EXPECT_EQ(questions[1], "キャンセルしますか?"_sj);
        EXPECT_EQ(messages.back(), stopIt ? "途中キャンセルしました"_sj : "終了しました"_sj);
        EXPECT_EQ(stdfs::exists(dir.File("part_003.CSV")), !stopIt);
        EXPECT_EQ(Read("part_002.CSV"), Rows(2, 2));
    }
    onAsk = {};

    // The input shrank between reading and writing: the writing ends with a message.
    messages.clear();
    options.split = false;
    options.outputFile = Path("joined2.csv");
    afterRow = [&](int) { std::ofstream(dir.File("in.csv"), std::ios::binary) << Rows(0, 2); };
    Run({in});
    ASSERT_GE(messages.size(), 2u);
    EXPECT_NE(messages[0].find(in), std::string::npos);
    EXPECT_FALSE(stdfs::exists(dir.File("joined2.csv")));
}

TEST_F(CsvToolTest, BrokenInputsAreNamedAndNothingIsWritten)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* start;
    };
    const std::vector<Case> cases = {
        {"u16.csv", std::string("\xFF\xFE" "a\0,\0", 6), "入力ファイルはUTF-16"},
        {"nul.csv", std::string("a,b@example.jp\r\nx\0y\r\n", 21), "入力ファイルにテキストでないデータ"},
        {"u8.csv", "\xE5\x90\x8D\xE5\x89\x8D,a@example.jp\r\n", "入力ファイルはUTF-8"},
    };
    options.outputFile = Path("out.csv");
    for (const Case& c : cases) {
        messages.clear();
        const std::string path = Input(c.name, c.bytes);
        Run({Input("good.csv", Rows(0, 2)), path});
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_EQ(messages[0].rfind(Utf8ToCp932(c.start), 0), 0u) << c.name;
        EXPECT_NE(messages[0].find(path), std::string::npos) << c.name;
        EXPECT_EQ(Read(c.name), c.bytes) << c.name;
        EXPECT_FALSE(stdfs::exists(dir.File("out.csv"))) << c.name;
    }

    messages.clear();
    Run({Input("good.csv", Rows(0, 2)), Path("missing.csv")});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(Path("missing.csv")), std::string::npos);

    messages.clear();
    Run({Input("empty.csv", ""), Path("missing.csv")});
    EXPECT_EQ(messages, std::vector<std::string>{"有効なファイルがありません。"_sj});

    messages.clear();
    options.rowsPerFile = 0;
    options.split = true;
    Run({Input("good.csv", Rows(0, 2))});
    EXPECT_EQ(messages, std::vector<std::string>{"Error 1"});
    EXPECT_FALSE(lastCaptioned);

    // An output folder that cannot be written.
    messages.clear();
    options.split = false;
    options.rowsPerFile = 800;
    options.outputFile = Path("nofolder/out.csv");
    Run({Input("good.csv", Rows(0, 2))});
    ASSERT_GE(messages.size(), 1u);
    EXPECT_NE(messages[0].find(Path("nofolder/out.csv")), std::string::npos);
}

TEST(CsvDomainFilterTest, OneOfTheTwoListsSurvives)
{
    test::ScratchDir dir;
    const std::string data = Utf8ToCp932(dir.Path());
    std::ofstream(dir.File("CDdomain1.txt"), std::ios::binary) << "a.example.jp\r\n\r\nb.example.jp\n";
    std::ofstream(dir.File("CDdomain2.txt"), std::ios::binary) << "c.example.jp\r\n";
    CsvDomainFilter filter = LoadCsvDomainFilter(data);
    EXPECT_FALSE(filter.exclude);
    EXPECT_EQ(filter.domains, (std::vector<std::string>{"a.example.jp", "b.example.jp"}));
    EXPECT_FALSE(stdfs::exists(dir.File("CDdomain2.txt")));

    filter.exclude = true;
    filter.domains.push_back("d.example.jp");
    ASSERT_TRUE(SaveCsvDomainFilter(data, filter));
    EXPECT_FALSE(stdfs::exists(dir.File("CDdomain1.txt")));
    EXPECT_EQ(test::ReadFileBytes(dir.File("CDdomain2.txt")), "a.example.jp\r\nb.example.jp\r\nd.example.jp\r\n");
    EXPECT_TRUE(LoadCsvDomainFilter(data).exclude);
}

} // namespace
} // namespace brl
