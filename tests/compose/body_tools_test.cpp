// The body check's text, the wildcard search through a body, the attachment field, the BODY
// font face and the files that cannot become a body.
#include "compose/body_tools.h"

#include "compose/merge_context.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/sjis_signs.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace brl {
namespace {

TEST(BodyCheckMessagesTest, LinesFollowTheReadingOrderNotTheBitOrder)
{
    EXPECT_EQ(FormatBodyCheckMessages(0), std::string("メール本文に関して異常なしです"_sj));
    EXPECT_EQ(FormatBodyCheckMessages(kCheckEmptySubject | kCheckEmptyBody),
              std::string("本文が指定されていません\nSubject(件名)が指定されていません\n"_sj));
    const std::string all = FormatBodyCheckMessages(0x1FFF);
    const char* order[] = {"本文が指定"_sj,  "Subject(件名)"_sj, "添付ファイルに無効"_sj, "件名に異常コード"_sj,
                           "本文に異常コード"_sj, "メールヘッダの差し込み"_sj, "添付ファイルの差し込み"_sj,
                           "件名の差し込み"_sj, "本文の差し込み"_sj, "高速通信"_sj, "本文の条件文"_sj};
    std::size_t last = 0;
    for (const char* line : order) {
        const std::size_t at = all.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        EXPECT_GE(at, last) << line;
        last = at;
    }
    // The sender bit (0x2) and the To-line bit (0x8) have no line of the body check.
    EXPECT_EQ(FormatBodyCheckMessages(0x2 | 0x8), std::string("メール本文に関して異常なしです"_sj));
}

TEST(BodySearchTest, FindsLineByLineWithWildcardsAndNoCase)
{
    const std::string text = "first line\r\nAXXB here\r\nnothing\r\nab again\r\n";
    BodySearchState state;
    std::size_t start = 0, length = 0;
    ASSERT_EQ(FindNextInText(text, "a*b", state, start, length), BodySearch::Found);
    EXPECT_EQ(text.substr(start, length), "AXXB");
    EXPECT_EQ(state.line, 2);
    // The next search goes on past that line.
    ASSERT_EQ(FindNextInText(text, "a*b", state, start, length), BodySearch::Found);
    EXPECT_EQ(text.substr(start, length), "ab");
    // Past the last find nothing is left; the search after that starts at the top again.
    EXPECT_EQ(FindNextInText(text, "a*b", state, start, length), BodySearch::NotFound);
    EXPECT_EQ(state.line, 0);
    ASSERT_EQ(FindNextInText(text, "here", state, start, length), BodySearch::Found);
    EXPECT_EQ(text.substr(start, length), "here");
}

TEST(BodySearchTest, BadPatternsAndDoubleByteCharactersStayWhole)
{
    struct Case {
        const char* word;
        BodySearch expected;
    };
    // "ソ" is 0x83 0x5C: its trail byte is the backslash, which must not be found inside it.
    const std::string text = "ソフト\r\nC:\\data\r\n";
    const Case cases[] = {
        {"*", BodySearch::BadPattern},  {"**", BodySearch::BadPattern}, {"a**b", BodySearch::BadPattern},
        {"a*b*c", BodySearch::BadPattern}, {"zzz", BodySearch::NotFound},
    };
    for (const Case& c : cases) {
        BodySearchState state{1};
        std::size_t start = 0, length = 0;
        EXPECT_EQ(FindNextInText(text, c.word, state, start, length), c.expected) << c.word;
        EXPECT_EQ(state.line, 0) << c.word;
    }
    BodySearchState state;
    std::size_t start = 0, length = 0;
    ASSERT_EQ(FindNextInText(text, "\\", state, start, length), BodySearch::Found);
    EXPECT_EQ(state.line, 2);
    EXPECT_EQ(start, text.find("C:") + 2);
}

TEST(AttachmentFieldTest, SplitsJoinsAndAppends)
{
    EXPECT_EQ(SplitAttachmentField("a|b||c"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(JoinAttachmentField({"p1", "p2", "p3"}), "p1|p2|p3");
    std::string field;
    for (const char* p : {"p1", "p2", "p3"})
        field = AppendAttachmentPath(field, p);
    EXPECT_EQ(field, "p1|p2|p3");
}

// Paths holding any double-byte character whose second byte is an ASCII sign (ポ 83 7C among
// them) stay whole: each path is one entry.
TEST(AttachmentFieldTest, PathsWithEveryAsciiSecondByteStayWhole)
{
    for (const std::string& ch : test::SjisCharsWithAsciiTrail()) {
        const std::vector<std::string> paths{"/home/u/" + ch + ".pdf", ch, "/tmp/" + ch + ch + "/x.txt"};
        EXPECT_EQ(SplitAttachmentField(JoinAttachmentField(paths)), paths) << paths[0];
    }
    EXPECT_EQ(SplitAttachmentField("/home/u/月次レポート.pdf|/home/u/予定表.xlsx"_sj),
              (std::vector<std::string>{"/home/u/月次レポート.pdf"_sj, "/home/u/予定表.xlsx"_sj}));
}

TEST(BodyFontFaceTest, TakesTheBodyTagsFamily)
{
    EXPECT_EQ(BodyFontFaceOfHtml("<html><BODY style=\"font-size: 10pt; font-weight : 'normal'; font-family: "
                                 "'ＭＳ Ｐゴシック';\" bgColor=#ffffff><p style=\"font-family: x\">"_sj),
              std::string("ＭＳ Ｐゴシック"_sj));
    EXPECT_EQ(BodyFontFaceOfHtml("<body style=\"font-size: 9pt\"><font face=x>"), "");
    EXPECT_EQ(BodyFontFaceOfHtml("no body"), "");
}

TEST(BodyFileCheckTest, RefusesWhatIsNoShiftJisText)
{
    test::TempHome home;
    const std::string folder = FromSystemPath(home.Root());
    const std::string good = JoinPath(folder, "good.txt");
    test::WriteFileBytes(ToSystemPath(good), "本文\r\n"_sj);
    EXPECT_EQ(CheckBodyFileText(good), "");

    const std::string utf16 = JoinPath(folder, "utf16.txt");
    test::WriteFileBytes(ToSystemPath(utf16), std::string("\xFF\xFEh\0i\0", 6));
    const std::string large = JoinPath(folder, "large.txt");
    { std::ofstream(ToSystemPath(large)); }
    // A sparse file: the size counts, not the bytes written.
    std::filesystem::resize_file(ToSystemPath(large), kMaxBodyFileBytes + 1);

    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {JoinPath(folder, "gone.txt"), "ファイルが存在しません"_sj},
        {folder, "フォルダは本文にできません"_sj},
        {utf16, "テキストファイルではない"_sj},
        {large, "大きすぎる"_sj},
    };
    for (const Case& c : cases) {
        const std::string error = CheckBodyFileText(c.path);
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.path;
        EXPECT_EQ(error.rfind(c.path, 0), 0u) << c.path;
    }
}

} // namespace
} // namespace brl
