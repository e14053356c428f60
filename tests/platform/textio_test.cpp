// Line reading with fgets' limits, CR LF writing, and printf-style formatting.
#include "platform/textio.h"

#include "platform/codec.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"
#include "tests/support/thread_cpu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace brl {
namespace {

// Compares line reading, line writing and formatting with exact byte strings. ReadAll turns a text
// into a list of Pieces, so a table row states both what came back and whether the line was whole
// or cut at the limit. The writer is checked first in its buffer and then in the saved file. The
// formatting tests cover long results, appending, and a numeric locale with a decimal comma.
struct Piece {
    std::string text;
    bool complete;
    bool operator==(const Piece&) const = default;
};

// GoogleTest finds this operator through the namespace of Piece and uses it to print mismatching
// lists; "(piece)" marks a line cut at the limit.
std::ostream& operator<<(std::ostream& os, const Piece& p)
{
    return os << '"' << p.text << '"' << (p.complete ? "" : " (piece)");
}

std::vector<Piece> ReadAll(std::string_view bytes, size_t limit)
{
    LineReader reader(bytes);
    std::vector<Piece> out;
    std::string line;
    // LastLineComplete speaks of the line just read, so it has to be asked before the next
    // NextLine call. The buffer is reused, hence the copy into the list.
    while (reader.NextLine(line, limit))
        out.push_back({line, reader.LastLineComplete()});
    return out;
}

TEST(LineReaderTest, Table)
{
    struct Case {
        const char* name;
        std::string input;
        size_t limit;
        std::vector<Piece> lines;
    };
    // With limit 5, "abcd\r\n" gives "abcd" as a piece because four bytes fill the buffer, and the
    // line end left over then reads as an empty whole line. "efgh" at the end of the text counts
    // as whole although it fills the buffer too. Limit 0 still takes one byte at a time; without
    // that progress the loop in ReadAll would not end. The binary row passes its length, 7, so the
    // leading NUL does not cut the input.
    const Case cases[] = {
        {"crlf", "a\r\nbb\r\n", 100, {{"a", true}, {"bb", true}}},
        {"lf", "a\nbb\n", 100, {{"a", true}, {"bb", true}}},
        {"mixed", "a\r\nb\nc\r\n", 100, {{"a", true}, {"b", true}, {"c", true}}},
        {"no final newline", "a\r\nlast", 100, {{"a", true}, {"last", true}}},
        {"empty file", "", 100, {}},
        {"empty lines", "\r\n\n\r\n", 100, {{"", true}, {"", true}, {"", true}}},
        {"lone cr is a byte", "a\rb\r\n", 100, {{"a\rb", true}}},
        {"cr at the end", "a\r", 100, {{"a\r", true}}},
        {"binary bytes", std::string("\0\x01\xff\r\n\x82\xa0", 7), 100,
         {{std::string("\0\x01\xff", 3), true}, {"\x82\xa0", true}}},
        // fgets(buf, 5): at most 4 bytes at a time, the line end counted as one byte.
        {"fits", "abc\r\n", 5, {{"abc", true}}},
        {"exactly limit-1 gives an empty line", "abcd\r\nx\r\n", 5, {{"abcd", false}, {"", true}, {"x", true}}},
        {"long line in pieces", "abcdefghij\nk", 5, {{"abcd", false}, {"efgh", false}, {"ij", true}, {"k", true}}},
        {"long last line", "abcdefgh", 5, {{"abcd", false}, {"efgh", true}}},
        {"tiny limit", "ab\n", 0, {{"a", false}, {"b", false}, {"", true}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadAll(c.input, c.limit), c.lines) << c.name;
}

// A binary or broken file without line ends is read in pieces in linear time.
TEST(LineReaderTest, LongTextWithoutLineEndsIsReadInLinearTime)
{
    const std::string bytes(8 << 20, 'x');
    const auto start = brl::test::ThreadCpuTime();
    LineReader reader(bytes);
    std::string line;
    size_t pieces = 0, total = 0;
    // A limit of 520 leaves room for 519 bytes of text, as with an fgets buffer.
    while (reader.NextLine(line, 520)) {
        ++pieces;
        total += line.size();
        ASSERT_LE(line.size(), 519u);
    }
    EXPECT_EQ(total, bytes.size());
    // Division rounded up: 8,388,608 bytes make 16,163 full pieces of 519 and a last one of 11, so
    // 16,164 pieces.
    EXPECT_EQ(pieces, (bytes.size() + 518) / 519);
    // A reader that searched the whole remaining text for a line end at each piece would look at
    // about 68 billion bytes here and miss this bound.
    EXPECT_LT(brl::test::ThreadCpuTime() - start, std::chrono::seconds(1));
}

TEST(LineReaderTest, RawLinesRebuildTheInputByteForByte)
{
    // Mixes both kinds of line end, an empty line and a last line without an end. The 14 bytes of
    // "long-line-here" exceed the three small limits, so the cuts fall inside a line.
    const std::string input = "a\r\nbb\nlong-line-here\r\n\r\nend";
    for (size_t limit : {size_t{3}, size_t{4}, size_t{7}, LineReader::kNoLimit}) {
        LineReader reader(input);
        std::string line, rebuilt;
        // Raw lines keep their line ends, so plain concatenation must give the input back; a byte
        // lost or doubled at a cut would show.
        while (reader.NextRawLine(line, limit))
            rebuilt += line;
        EXPECT_EQ(rebuilt, input) << limit;
        EXPECT_TRUE(reader.AtEnd());
    }
    LineReader reader(input);
    std::string line;
    ASSERT_TRUE(reader.NextRawLine(line, 100));
    EXPECT_EQ(line, "a\r\n");
    ASSERT_TRUE(reader.NextRawLine(line, 100));
    EXPECT_EQ(line, "bb\n");
    // Both "a\r\n" and "bb\n" are three bytes long, so the position counts CR and LF as the
    // separate bytes they are.
    EXPECT_EQ(reader.Position(), 6u);
}

TEST(LineReaderTest, OpensFilesCaseInsensitivelyAndStaysValidWhenCopied)
{
    test::TempHome home;
    // The test helpers take the UTF-8 path, while the code under test takes CP932, so the folder
    // is held in both forms.
    const std::string dir = Utf8ToCp932(home.Root());
    test::WriteFileBytes(home.Root() + "/宛先.txt", "one\r\ntwo\r\n");

    LineReader reader;
    // A failed Open leaves the reader fit for another try, which the next line makes on the same
    // object.
    EXPECT_FALSE(reader.Open(JoinPath(dir, "missing.txt")));
    ASSERT_TRUE(reader.Open(JoinPath(dir, "宛先.TXT"_sj)));
    std::string line;
    ASSERT_TRUE(reader.NextLine(line, 256));
    EXPECT_EQ(line, "one");

    LineReader copy = reader;
    // Replacing the source discards the text it held. The copy must carry its own hold on the
    // bytes as well as the position after "one", or it could not go on with "two".
    reader = LineReader();
    ASSERT_TRUE(copy.NextLine(line, 256));
    EXPECT_EQ(line, "two");
    EXPECT_FALSE(copy.NextLine(line, 256));
}

TEST(CrLfWriterTest, BuildsCrLfLinesAndSavesThem)
{
    test::TempHome home;
    CrLfWriter w;
    // INT64_MIN shows that the number keeps its full 64-bit range, and Line without an argument
    // adds an empty line.
    w.Line("[Server]").KeyValue("Name", "送信"_sj).KeyValueInt("Port", 587).KeyValueInt("Min", INT64_MIN).Line();
    // Raw adds no line end, so the text stops right after "tail".
    w.Raw("tail");
    const std::string expected = std::string("[Server]\r\nName=") + "送信"_sj + "\r\nPort=587\r\nMin=" +
                                 std::to_string(INT64_MIN) + "\r\n\r\ntail";
    EXPECT_EQ(w.Text(), expected);

    const std::string path = JoinPath(Utf8ToCp932(home.Root()), "Inifile.txt");
    ASSERT_TRUE(w.SaveAtomic(path, 0600));
    EXPECT_EQ(test::ReadFileBytes(home.Root() + "/Inifile.txt"), expected);
    w.Clear();
    EXPECT_EQ(w.Text(), "");
}

TEST(CrLfWriterTest, AValueCannotStartALineOfItsOwn)
{
    CrLfWriter w;
    // CR and LF turn into one space apiece, which is why "hi" is followed by two, and a line end
    // in the key is treated alike. The length 8 keeps the NUL inside the string; the value then
    // ends at it, leaving "cut".
    w.KeyValue("Subject", "hi\r\nPassword=x").KeyValue("K\n", std::string("cut\0rest", 8));
    EXPECT_EQ(w.Text(), "Subject=hi  Password=x\r\nK =cut\r\n");
}

TEST(FormatTest, FormatsCp932TextsByteExact)
{
    EXPECT_EQ(Format("%d 件"_sj, 12), "12 件"_sj);
    EXPECT_EQ(Format("%s=%s", "表", "ソ"), "表=ソ");
    EXPECT_EQ(Format("%s", "表示"_sj), "表示"_sj);
    // The result is 5002 bytes long, so a formatter with a small fixed buffer would cut it.
    std::string big(5000, 'x');
    EXPECT_EQ(Format("[%s]", big.c_str()), "[" + big + "]");
    std::string out = "a";
    AppendFormat(out, "%03d", 7);
    AppendFormat(out, "%s", big.c_str());
    EXPECT_EQ(out, "a007" + big);
}

TEST(FormatTest, NumbersIgnoreTheDesktopLocale)
{
    // A desktop locale with a decimal comma, built for the test (no such locale need be installed).
    test::TempHome home;
    // U+002C is the comma and U+002E the full stop, so this locale writes 1.5 as "1,5".
    test::WriteFileBytes(home.Root() + "/comma",
                         "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3;3\n"
                         "END LC_NUMERIC\n");
    // The -c option makes localedef write its output despite warnings, which a source with nothing
    // but LC_NUMERIC can cause.
    const std::string cmd = "localedef -c -i '" + home.Root() + "/comma' -f ISO-8859-1 '" + home.Root() +
                            "/xx_COMMA' >/dev/null 2>&1";
    std::system(cmd.c_str());
    // LOCPATH tells the C library where to look for compiled locales. It must be set before
    // setlocale and is removed right after, so that later lookups use the system's folders again.
    setenv("LOCPATH", home.Root().c_str(), 1);
    // Copied into a string because the next setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    bool switched = std::setlocale(LC_NUMERIC, "xx_COMMA") != nullptr;
    unsetenv("LOCPATH");
    if (!switched)
        GTEST_SKIP() << "localedef could not build a test locale";
    char plain[16];
    std::snprintf(plain, sizeof(plain), "%.1f", 1.5);
    const std::string formatted = Format("%.1f", 1.5);
    // Both numbers are already formatted, so the locale goes back before the checks and later
    // tests do not inherit the comma. The skip above needs no restore, since a failed setlocale
    // changes nothing.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_STREQ(plain, "1,5");   // the locale is in effect...
    EXPECT_EQ(formatted, "1.5");  // ...and Format does not follow it
}

} // namespace
} // namespace brl
