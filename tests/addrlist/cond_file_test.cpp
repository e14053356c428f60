// cond.txt: the golden file form, the generated script, reading old and broken files.
#include "addrlist/cond_file.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/addrlist/addrlist_test_util.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace brl {
namespace {

// SetUp only names the file inside a temporary folder and does not create it, so a test must write
// it before a read can succeed. The capture collects the messages shown, letting tests check their
// number, text and flags.
class CondFileTest : public ::testing::Test {
protected:
    void SetUp() override { file.path = home.Root() + "/cond.txt"; }
    test::TempHome home;
    test::MessageCapture capture;
    ListConditionFile file;
};

TEST_F(CondFileTest, WritesTheGoldenForm)
{
    file.wildcards = 1;
    file.caseSensitive = 0;
    // A cell is given as enabled, field, operator, value. Here field 1 is MAIL and operator 1 is
    // !=, which makes the first #IF line of the script below.
    file.Cell(0, 1) = {1, 1, 1, "a@example.jp"};
    file.Cell(0, 3) = {1, 3, 4, "10"};
    // A disabled cell is saved and read back with its value but adds no line to the script.
    file.Cell(0, 4) = {0, 2, 0, "ignored"};
    file.Cell(2, 0) = {1, 0, 0, "山田"_sj};
    file.Cell(2, 2) = {1, 2, 5, ""};
    // With 1 the file holds flags, cells and script; with 0, further down, the script alone.
    ASSERT_EQ(file.WriteCondFile(1), 1);

    std::string expected = "Flag=1 0\r\n";
    for (int g = 0; g < 5; ++g)
        for (int r = 0; r < 5; ++r) {
            const CondCell& c = file.Cell(g, r);
            expected += std::to_string(g) + " " + std::to_string(r) + " " + std::to_string(c.enabled) + " " +
                        std::to_string(c.field) + " " + std::to_string(c.op) + " " + c.value + "\r\n";
        }
    expected += "----------\r\n";
    // Enabled cells of one group nest, so they must hold together before #SendMail is reached,
    // while a further group starts a block of its own. Groups 1, 3 and 4 have no enabled cell and
    // leave no trace. Tabs follow the depth of nesting, not the row: row 3 of group 0 is the
    // second condition and gets one tab.
    const std::string script = "#IF <MAIL> != \"a@example.jp\"\r\n"
                               "\t#IF <COMMENT2> >  10\r\n"
                               "\t\t#SendMail\r\n"
                               "\t#END\r\n"
                               "#END\r\n" +
                               std::string("#IF <NAME> == \"山田\"\r\n"_sj) +
                               "\t#IF <COMMENT1> <  \r\n"
                               "\t\t#SendMail\r\n"
                               "\t#END\r\n"
                               "#END\r\n";
    EXPECT_EQ(file.BuildScript(), script);
    EXPECT_EQ(test::ReadFileBytes(file.path), expected + script);
    EXPECT_NE(expected.find("0 2 0 0 0 \r\n"), std::string::npos);   // empty value: trailing blank

    // The script alone.
    ASSERT_EQ(file.WriteCondFile(0, home.Root() + "/script.txt"), 1);
    EXPECT_EQ(test::ReadFileBytes(home.Root() + "/script.txt"), script);

    // Reading gives back the same cells and flags.
    ListConditionFile back;
    back.path = file.path;
    // Both flags start opposite to the saved ones, so the checks below pass only if the read sets
    // them.
    back.wildcards = 0;
    back.caseSensitive = 1;
    ASSERT_EQ(back.ReadCondFile(), ListConditionFile::ReadStatus::Ok);
    EXPECT_EQ(back.wildcards, 1);
    EXPECT_EQ(back.caseSensitive, 0);
    EXPECT_EQ(back.BuildFileText(), expected + script);
    EXPECT_EQ(back.Cell(0, 4).value, "ignored");
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(CondFileTest, OperatorTextsAndValues)
{
    // Fields from 2 up are comments numbered one lower, so 11 gives COMMENT10. Values are quoted
    // after == and != but stand bare after the other operators, and > and < get a second blank to
    // match the width of the two-character ones.
    struct Case {
        int field, op;
        const char* value;
        const char* line;
    } cases[] = {
        {0, 0, "a", "#IF <NAME> == \"a\""},
        {1, 1, "x@y.jp", "#IF <MAIL> != \"x@y.jp\""},
        {2, 2, "5", "#IF <COMMENT1> >= 5"},
        {11, 3, "5", "#IF <COMMENT10> <= 5"},
        {3, 4, "7", "#IF <COMMENT2> >  7"},
        {3, 5, "7", "#IF <COMMENT2> <  7"},
        {1, 0, "", "#IF <MAIL> == \"\""},
        {1, 2, "", "#IF <MAIL> >= "},
    };
    for (const auto& c : cases) {
        file.Cell(1, 2) = {1, c.field, c.op, c.value};
        EXPECT_EQ(file.BuildCondIfLine(1, 2), c.line);
    }
}

TEST_F(CondFileTest, ReadsOldAndPartialFiles)
{
    // The value is the rest of the line after the fifth number and one blank, so "abc def" keeps
    // its inner blank. The dashed line ends the cells: "#IF x" after it is no error, while "not
    // numbers" in the cell part breaks the file.
    struct Case {
        const char* text;
        ListConditionFile::ReadStatus status;
        int wildcards, caseSensitive;
        const char* value00;
        bool message;
    } cases[] = {
        // Only the header: all cells empty, no message.
        {"Flag=1 0\r\n", ListConditionFile::ReadStatus::Ok, 1, 0, "", false},
        // The older "Name=" form keeps the default flags.
        {"Name=sample\r\n0 0 1 1 0 abc def\r\n----------\r\n#IF x\r\n", ListConditionFile::ReadStatus::Ok, 0, 1,
         "abc def", false},
        // LF-only and lower-case keys.
        {"flag=0 1\n0 0 1 0 0 v\n", ListConditionFile::ReadStatus::Ok, 0, 1, "v", false},
        // A cell naming group 5 breaks the file; cells read before it stay.
        {"Flag=0 1\r\n0 0 1 0 0 kept\r\n5 0 1 0 0 x\r\n", ListConditionFile::ReadStatus::Broken, 0, 1, "kept", true},
        {"Flag=0 1\r\n0 7 1 0 0 x\r\n", ListConditionFile::ReadStatus::Broken, 0, 1, "", true},
        {"garbage\r\n", ListConditionFile::ReadStatus::Broken, 0, 1, "", true},
        {"", ListConditionFile::ReadStatus::Broken, 0, 1, "", true},
        {"Flag=0 1\r\nnot numbers\r\n", ListConditionFile::ReadStatus::Broken, 0, 1, "", true},
    };
    // One object serves these cases in turn, so a read must empty the old cells first, even when
    // it fails: the case with row 7 expects an empty cell although the case before it left "kept"
    // there.
    for (const auto& c : cases) {
        test::WriteFileBytes(file.path, c.text);
        capture.messages.clear();
        file.wildcards = 0;
        file.caseSensitive = 1;
        EXPECT_EQ(file.ReadCondFile(), c.status) << c.text;
        EXPECT_EQ(file.wildcards, c.wildcards) << c.text;
        EXPECT_EQ(file.caseSensitive, c.caseSensitive) << c.text;
        EXPECT_EQ(file.Cell(0, 0).value, c.value00) << c.text;
        // This must stop the test on a mismatch, since messages[0] is read next and would not
        // exist in an empty list.
        ASSERT_EQ(capture.messages.size(), c.message ? 1u : 0u) << c.text;
        if (c.message) {
            EXPECT_EQ(capture.messages[0].text, "条件ファイルが壊れています。"_sj);
            EXPECT_EQ(capture.messages[0].flags, static_cast<unsigned>(MB_ICONQUESTION));
        }
    }
    // A missing file reads nothing, silently.
    file.path = home.Root() + "/none.txt";
    capture.messages.clear();
    EXPECT_EQ(file.ReadCondFile(), ListConditionFile::ReadStatus::Missing);
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(CondFileTest, WriteFailuresAreReported)
{
    ListConditionFile none;
    EXPECT_EQ(none.WriteCondFile(1), 0);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "保存するファイルを指定してください。"_sj);

    // The parent folder does not exist and the write does not create it, so opening fails with
    // ENOENT. The message joins the one from the write without a path, hence the count of 2.
    file.path = home.Root() + "/missing/folder/cond.txt";
    EXPECT_EQ(file.WriteCondFile(1), 0);
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[1].text, SaveFailureText("ファイルのオープンに失敗しました。"_sj, file.path, ENOENT));
    EXPECT_EQ(CondFilePath("/d", "P1"), "/d/Project/P1/cond.txt");
}

} // namespace
} // namespace brl
