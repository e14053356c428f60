// The condition engine: directive recognition and every error code, the comparisons, nesting,
// the walk over text and HTML bodies, and the extraction script of cond.txt.
#include "compose/cond_test.h"

#include <gtest/gtest.h>

#include <vector>

#include "addrlist/cond_file.h"
#include "addrlist/condition_engine.h"
#include "platform/sjis_literal.h"
#include "tests/support/scan_work.h"

namespace {

// Drives the condition engine with one prepared recipient, first line by line and then over whole
// bodies and an extraction script. Line and Holds reset the nesting state, feed a single directive
// to ProcessConditionLine and read back its error, its kind or the resulting Keeping state. The
// body tests go through ApplyConditions, which returns the remaining text and reports the lines to
// an optional callback. The engine takes its values through SetJob, so a test that changes job
// calls SetJob again before it goes on.
struct CondTest : ::testing::Test {
    CSendJob job;
    CCondTest engine;

    void SetUp() override
    {
        job.m_toName = "Yamada";
        // The mixed case lets the comparisons show that case is ignored by default.
        job.m_address = "Taro@Example.jp";
        job.m_senderName = "Sender";
        job.m_key[0] = "k1";
        // Index 1 is COMMENT2. COMMENT1 stays unset and serves as the empty value in the
        // comparisons, as the unset sender address does for MYMAIL.
        job.m_comment[1] = "42";
        engine.SetJob(job);
    }

    // The error code and kind of one line on a fresh state.
    std::pair<int, int> Line(std::string_view line)
    {
        // Without the reset, an #IF from an earlier table row would still be open, and a lone
        // #ELSE or #END would find a partner instead of giving 0x8002.
        engine.ResetConditionState();
        int kind = -1;
        const int error = engine.ProcessConditionLine(line, kind, true);
        return {error, kind};
    }

    // Whether the text after a true condition is kept.
    bool Holds(std::string_view condition)
    {
        engine.ResetConditionState();
        int kind = -1;
        const std::string line = "#IF " + std::string(condition);
        // A condition that fails to parse is reported here with its text, so it cannot pass for
        // one that is merely false.
        EXPECT_EQ(engine.ProcessConditionLine(line, kind, true), 0) << condition;
        return engine.Keeping();
    }
};

TEST_F(CondTest, DirectivesAndTheirErrors)
{
    // A correct directive has kind 0 and ordinary text kind 1, while a faulty directive repeats
    // its error code as the kind. A line starting with #IF is judged strictly, so #IFX is an
    // error, but #ENDING and #ELSEWHERE are plain text because the whole word has to match.
    // Leading blanks and tabs are skipped; other text before #IF makes the line plain text.
    const struct {
        std::string line;
        int error;
        int kind;
    } cases[] = {
        {"#IF <NAME> == \"Yamada\"", 0, 0},
        {"\t  #if\t<name>\t==\t\"x\"", 0, 0},
        {"#IF <NAME>== \"x\"", 0x8006, 0x8006},   // no blank between field and operator
        {"#IF <DATE1> == 1", 0x8006, 0x8006},
        {"#IF NAME == 1", 0x8006, 0x8006},
        {"#IF <NAME> =< 1", 0x8007, 0x8007},
        {"#IF <NAME> === 1", 0x8007, 0x8007},
        {"#IF <NAME> == abc", 0x8009, 0x8009},
        {"#IF <NAME> > \"x\"", 0x8009, 0x8009},   // quoted constants only with == and !=
        {"#IF <NAME> == \"x", 0x8009, 0x8009},
        {"#IF <NAME> == -", 0x8009, 0x8009},
        {"#IF <NAME> ==", 0x8004, 0x8004},
        {"#IF <NAME>", 0x8004, 0x8004},
        {"#IF ", 0x8004, 0x8004},
        {"#IF", 0x8008, 0x8008},
        {"#IFX <NAME> == 1", 0x8008, 0x8008},
        {"#ELSE", 0x8002, 0x8002},
        {"#end", 0x8002, 0x8002},
        {"#END  trailing", 0x8002, 0x8002},
        {"#ENDING", 0, 1},
        {"#ELSEWHERE", 0, 1},
        {"#Select", 0, 1},
        {"#SendMail", 0, 1},
        {"text #IF <NAME> == 1", 0, 1},
        {"", 0, 1},
    };
    for (const auto& c : cases) {
        const auto [error, kind] = Line(c.line);
        EXPECT_EQ(error, c.error) << c.line;
        EXPECT_EQ(kind, c.kind) << c.line;
    }
}

TEST_F(CondTest, ErrorTexts)
{
    EXPECT_EQ(GetConditionErrorText(0x8001), "ネスティングが最大値を超えました。"_sj);
    EXPECT_EQ(GetConditionErrorText(0x8005), "#IFが閉じていません（#ENDが#IFより少ない）。"_sj);
    EXPECT_EQ(GetConditionErrorText(0x8009), "定数の記述にエラーがあります。"_sj);
    EXPECT_EQ(GetConditionErrorText(0x8010), "未定義なエラーコード"_sj);
    // 0 means no error elsewhere, but this function has no text for it and answers as for an
    // unknown code.
    EXPECT_EQ(GetConditionErrorText(0), "未定義なエラーコード"_sj);
}

TEST_F(CondTest, Comparisons)
{
    // An unquoted constant compares as a number, so the text Yamada reads as 0. An empty value is
    // a case of its own: it satisfies >= 5 yet fails == 5. Text after the constant is ignored.
    const struct {
        std::string condition;
        bool holds;
    } cases[] = {
        {"<NAME> == \"Yamada\"", true},
        {"<NAME> == \"yamada\"", true},          // ASCII case ignored by default
        {"<NAME> != \"Yamada\"", false},
        {"<MAIL> == \"taro@example.jp\"", true},
        {"<NAME> == \"Yam*\"", false},          // no wildcards unless asked
        {"<COMMENT1> == \"\"", true},            // empty value
        {"<COMMENT1> != \"\"", false},
        {"<COMMENT1> >= 5", true},
        {"<COMMENT1> == 5", false},
        {"<COMMENT2> == \"\"", false},           // value, empty constant
        {"<COMMENT2> != \"\"", true},
        {"<COMMENT2> > 40", true},
        {"<COMMENT2> <= 41", false},
        {"<COMMENT2> == 42", true},
        {"<COMMENT2> != 42", false},
        {"<COMMENT2> < -1", false},
        {"<COMMENT2> >= 42  anything", true},
        {"<NAME> == 0", true},                  // a text reads as 0
        {"<COMMENT101> == \"\"", true},          // outside 1-100: empty
        {"<KEY1> == \"K1\"", true},
        {"<MYNAME> == \"Sender\"", true},
        {"<MYMAIL> == \"\"", true},
        {"<NAME> == \"Yamada\" trailing text", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Holds(c.condition), c.holds) << c.condition;

    // The first option turns on wildcards, the second the comparison of case. They outlast the
    // ResetConditionState that Holds calls before each condition.
    engine.SetMainOptions(0, 1);   // case compared
    EXPECT_FALSE(Holds("<NAME> == \"yamada\""));
    engine.SetMainOptions(1, 0);   // wildcards
    EXPECT_TRUE(Holds("<NAME> == \"yam*\""));
    EXPECT_TRUE(Holds("<MAIL> == \"*@example.jp\""));
    // Since the rejected pattern counts as no match, == is false and != in the next check is true.
    EXPECT_FALSE(Holds("<NAME> == \"Ya**\""));   // a pattern the matcher rejects never matches
    EXPECT_TRUE(Holds("<NAME> != \"Ya**\""));
}

TEST_F(CondTest, TenLevelsNestAndTheEleventhFails)
{
    std::string body;
    for (int i = 0; i < 10; ++i)
        body += "#IF <NAME> == \"Yamada\"\r\n";
    body += "deep\r\n";
    for (int i = 0; i < 10; ++i)
        body += "#END\r\n";
    // The start value of -1 shows that ApplyConditions writes 0 itself when nothing is wrong.
    int error = -1;
    EXPECT_EQ(engine.ApplyConditions(body, error), "deep\r\n");
    EXPECT_EQ(error, 0);

    // Eleven deep: the innermost #IF opens no level, and the first #END closes the tenth.
    body = "#IF <NAME> == \"Yamada\"\r\n" + body;
    EXPECT_EQ(engine.ApplyConditions(body, error), "deep\r\n");
    // Only 0x8001 is set and not the code for an unclosed #IF, because the ten #END lines close
    // exactly the ten levels that were opened.
    EXPECT_EQ(error, 0x8001);
    EXPECT_EQ(engine.ErrorCount(), 1);
    // The #IF that was refused is counted too, hence 11 and not 10.
    EXPECT_EQ(engine.IfCount(), 11);
}

TEST_F(CondTest, BodyKeepsTheLinesOfTheRecipient)
{
    // The second #IF stands inside the #ELSE branch. For Yamada its condition 42 > 40 is true, but
    // the dropped outer branch wins and "big" goes as well.
    const std::string body = "Hello\r\n#IF <NAME> == \"Yamada\"\r\nfor yamada\r\n#ELSE\r\nfor others\r\n"
                             "#IF <COMMENT2> > 40\r\nbig\r\n#END\r\n#END\r\nBye";
    brl::MergeContext ctx;
    int error = -1;
    std::vector<std::pair<std::string, int>> lines;
    EXPECT_EQ(engine.ApplyConditions(body, error, &ctx,
                                     [&](std::string_view l, int kind, int n) {
                                         lines.emplace_back(std::string(l), kind);
                                         // Line numbers start at 1 and run without gaps, since
                                         // directives and dropped lines are reported along with
                                         // the kept ones.
                                         EXPECT_EQ(n, static_cast<int>(lines.size()));
                                     }),
              "Hello\r\nfor yamada\r\nBye\r\n");
    EXPECT_EQ(error, 0);
    EXPECT_EQ(ctx.CheckBits(), 0u);
    EXPECT_EQ(lines.size(), 10u);
    // Kind 2 marks text that a condition removes.
    EXPECT_EQ(lines[4], (std::pair<std::string, int>("for others", 2)));
    // Directives in a dropped branch count too: the inner #IF and its #END are included here.
    EXPECT_EQ(engine.IfCount(), 2);
    EXPECT_EQ(engine.ElseCount(), 1);
    EXPECT_EQ(engine.EndCount(), 2);

    job.m_toName = "Suzuki";
    engine.SetJob(job);
    // With the other name the #ELSE branch is kept, and now the inner condition decides about
    // "big". The last line had no line break and gains one.
    EXPECT_EQ(engine.ApplyConditions(body, error), "Hello\r\nfor others\r\nbig\r\nBye\r\n");
    // LF-only lines and a last "#END" without line break.
    EXPECT_EQ(engine.ApplyConditions("a\n#IF <NAME> == \"x\"\nb\n#END", error), "a\r\n");
    EXPECT_EQ(error, 0);
}

TEST_F(CondTest, UnclosedAndFaultyBodiesSetTheConditionBit)
{
    brl::MergeContext ctx;
    int error = 0;
    std::vector<std::string> lines;
    engine.ApplyConditions("#IF <NAME> == \"Yamada\"\r\nkept\r\n", error, &ctx,
                           [&](std::string_view l, int, int) { lines.emplace_back(l); });
    EXPECT_EQ(error, 0x8005);
    // The unclosed #IF adds one reported line that does not occur in the body.
    EXPECT_EQ(lines.back(), "###Not Close###");
    EXPECT_EQ(ctx.CheckBits(), 0x400u);

    // Clears the bit set by the first body, so that the check below can only see the one from the
    // second.
    ctx.Reset();
    // A faulty #IF opens no level: its #END is then unpaired, the text between stays.
    EXPECT_EQ(engine.ApplyConditions("#IF <X> == 1\r\nbody\r\n#END\r\n", error, &ctx), "body\r\n");
    // The expected value joins the codes of both faulty lines. The bits of 0x8002 are already
    // contained in 0x8006, so the sum of them is 0x8006 again.
    EXPECT_EQ(error, 0x8006 | 0x8002);
    EXPECT_EQ(ctx.CheckBits(), 0x400u);
}

TEST_F(CondTest, HtmlBodiesUseEscapedFormsAndHeadings)
{
    job.m_htmlMode = 2;
    engine.SetJob(job);
    // The directives sit in headings, with body text on the same source line. The heading has to
    // vanish together with its tags while the paragraph after it follows the condition.
    const std::string body = "<HTML><HEAD></HEAD><BODY>\r\n"
                             "<H3>#IF &lt;NAME&gt; == \"Yamada\"</H3><P>yes</P>\r\n"
                             "<H3>#ELSE</H3><P>no</P>\r\n"
                             "<H3>#END</H3><P>all</P></BODY></HTML>";
    int error = -1;
    // The #ELSE line leaves nothing behind, not even its line break, whereas the #END line keeps
    // the paragraph that follows the heading.
    EXPECT_EQ(engine.ApplyConditions(body, error), "<HTML><HEAD></HEAD><BODY>\r\n<P>yes</P>\r\n<P>all</P></BODY></HTML>\r\n");
    EXPECT_EQ(error, 0);

    // Blanks as "=20" and "&nbsp;", operators in quoted-printable and escaped forms.
    const struct {
        // An operator may be half escaped: &gt;=3D is >=, with =3D standing for the equals sign,
        // so 42 >= 43 is false. Tags around the field name are skipped, and 42 < 42 is false as
        // well.
        std::string condition;
        bool holds;
    } cases[] = {
        {"#IF=20&lt;NAME&gt;=20=3D=3D=20\"Yamada\"", true},
        {"#IF&nbsp;&lt;COMMENT2&gt;&nbsp;&gt;=&nbsp;42", true},
        {"#IF <SPAN>&lt;COMMENT2&gt;</SPAN> &lt; 42", false},
        {"#IF &lt;COMMENT2&gt; &gt;=3D 43", false},
        {"#IF &lt;NAME&gt; !=3D \"Yamada\"", false},
    };
    for (const auto& c : cases) {
        engine.ResetConditionState();
        int kind = -1;
        // These lines go straight to ProcessConditionLine, so no heading is needed; the engine
        // still works in the HTML mode set above.
        EXPECT_EQ(engine.ProcessConditionLine(c.condition, kind, true), 0) << c.condition;
        EXPECT_EQ(engine.Keeping(), c.holds) << c.condition;
    }

    // A quoted constant is decoded from quoted-printable and ISO-2022-JP.
    job.m_toName = "山田"_sj;
    engine.SetJob(job);
    engine.ResetConditionState();
    int kind = -1;
    // =1B is the escape byte, so the constant holds the switch to the Japanese character set, the
    // two characters of the name and the switch back to ASCII.
    EXPECT_EQ(engine.ProcessConditionLine("#IF &lt;NAME&gt; == \"=1B$B;3ED=1B(B\"", kind, true), 0);
    EXPECT_TRUE(engine.Keeping());
    // The same name as a Base64 encoded word gives the same text, so either form can be compared
    // with the field.
    EXPECT_EQ(brl::DecodeConstantText("=?ISO-2022-JP?B?GyRCOzNFRBsoQg==?="), "山田"_sj);
    // Encoded words that never end are each looked at only as far as a word may reach.
    brl::test::ReaderWork work{"encoded words without their end",
                               [](int n) {
                                   std::string text;
                                   for (int i = 0; i < n; ++i)
                                       text += "=?ISO-2022-JP?B?GyRC ";
                                   return text + "?=";
                               },
                               [](const std::string& text) { brl::DecodeConstantText(text); }};
    brl::test::ExpectLinearWork(work);
}

// A send reads its body's lines once and keeps them between mails: every mail must still get
// exactly what a fresh reading gives, whatever changed since the last one.
TEST_F(CondTest, LinesReadOnceServeOnlyTheSameBodyAndForm)
{
    const std::string body = "Hi\r\n#IF <NAME> == \"Yamada\"\r\nyes\r\n#ELSE\r\nno\r\n#END\r\n"
                             "#IF <COMMENT2> >= 42\r\nbig\r\n#END\r\n";
    const std::string html = "<P>#IF &lt;NAME&gt; == \"Yamada\"</P>\r\nyes\r\n<P>#END</P>\r\n";
    // The rows run in this order on purpose: most differ from a neighbour in a single byte, the
    // recipient or the mode, so lines kept wrongly from the row before would change the outcome.
    // The last three share one text and differ only in htmlMode, which shows that comparing the
    // text alone is not enough.
    const struct {
        const char* why;
        std::string body;
        int htmlMode;
        std::string name;
        std::string comment2;
    } rows[] = {
        {"first read", body, 0, "Yamada", "42"},
        {"another recipient", body, 0, "Suzuki", "41"},
        {"one byte of the constant", "Hi\r\n#IF <NAME> == \"Yamadb\"\r\nyes\r\n#ELSE\r\nno\r\n#END\r\n"
                                     "#IF <COMMENT2> >= 42\r\nbig\r\n#END\r\n", 0, "Yamada", "42"},
        {"one byte of the operator", "Hi\r\n#IF <NAME> != \"Yamada\"\r\nyes\r\n#ELSE\r\nno\r\n#END\r\n"
                                     "#IF <COMMENT2> >= 42\r\nbig\r\n#END\r\n", 0, "Yamada", "42"},
        {"one byte of the number", "Hi\r\n#IF <NAME> == \"Yamada\"\r\nyes\r\n#ELSE\r\nno\r\n#END\r\n"
                                   "#IF <COMMENT2> >= 43\r\nbig\r\n#END\r\n", 0, "Yamada", "42"},
        {"one byte of a directive", "Hi\r\n#IF <NAME> == \"Yamada\"\r\nyes\r\n#ELSE\r\nno\r\n#ENF\r\n"
                                    "#IF <COMMENT2> >= 42\r\nbig\r\n#END\r\n", 0, "Yamada", "42"},
        {"one byte of a kept line", "Hi\r\n#IF <NAME> == \"Yamada\"\r\nyes\r\n#ELSE\r\nno\r\n#END\r\n"
                                    "#IF <COMMENT2> >= 42\r\nbog\r\n#END\r\n", 0, "Yamada", "42"},
        {"a lone CR inside a line", "Hi\r\n#IF <NAME> == \"Yam\rada\"\r\nyes\r\n#END\r\n", 0, "Yamada", "42"},
        {"the HTML text as plain text", html, 0, "Yamada", "42"},
        {"the same text as HTML", html, 2, "Yamada", "42"},
        {"and plain again", html, 0, "Yamada", "42"},
    };
    // Lives outside the loop and is the only thing carried from row to row, as the engines are
    // created anew each time.
    CCondProgram program;
    for (const auto& row : rows) {
        job.m_htmlMode = row.htmlMode;
        job.m_toName = row.name;
        job.m_comment[1] = row.comment2;
        std::vector<std::string> kept, fresh;
        auto sinkInto = [](std::vector<std::string>& out) {
            // Number, kind and text go into one string, so a difference in any of them makes the
            // lists unequal.
            return [&out](std::string_view l, int kind, int n) { out.push_back(std::to_string(n) + ":" + std::to_string(kind) + ":" + std::string(l)); };
        };
        CCondTest reused;
        reused.SetJob(job);
        int reusedError = -1;
        // Passing the program lets the engine reuse the lines read before; the second engine gets
        // none and reads the body afresh.
        const std::string reusedText = reused.ApplyConditions(row.body, reusedError, nullptr, sinkInto(kept), &program);
        CCondTest once;
        once.SetJob(job);
        int onceError = -1;
        const std::string onceText = once.ApplyConditions(row.body, onceError, nullptr, sinkInto(fresh));
        EXPECT_EQ(reusedText, onceText) << row.why;
        EXPECT_EQ(reusedError, onceError) << row.why;
        // Equal output text could still hide a line reported with another number or kind, so the
        // reports are compared too.
        EXPECT_EQ(kept, fresh) << row.why;
        EXPECT_EQ(reused.IfCount(), once.IfCount()) << row.why;
        EXPECT_EQ(reused.ErrorCount(), once.ErrorCount()) << row.why;
    }
}

TEST_F(CondTest, ExtractionScriptOfCondFile)
{
    brl::ListConditionFile file;
    // The second number picks the field (0 name, 1 address, 2 the first comment) and the third the
    // operator (0 is ==, 2 is >=). Cells of a row are joined by "and", the rows by "or".
    file.Cell(0, 0) = {1, 0, 0, "Yamada"};   // <NAME> == "Yamada"
    file.Cell(0, 1) = {1, 2, 2, "40"};       // and <COMMENT1> >= 40
    file.Cell(1, 0) = {1, 1, 0, "*@x.jp"};   // or <MAIL> == "*@x.jp"
    const std::string script = file.BuildScript();

    std::vector<std::string_view> comments{"42"};
    brl::ConditionRecipient r;
    r.comments = comments;
    // Wildcards are needed for the address pattern in the second row.
    engine.SetOptions(1, 0);
    auto selected = [&](std::string_view name, std::string_view mail, std::string_view comment) {
        comments[0] = comment;
        r.name = name;
        r.address = mail;
        r.comments = comments;
        // The recipient is handed over again after each change, before the script is tested.
        engine.SetRecipient(r);
        return engine.TestConditionScript(script);
    };
    EXPECT_TRUE(selected("Yamada", "a@y.jp", "42"));
    EXPECT_FALSE(selected("Yamada", "a@y.jp", "39"));
    EXPECT_TRUE(selected("Suzuki", "b@x.jp", ""));
    // 50 would be enough for the comment, but the name fails the first row and the address the
    // second.
    EXPECT_FALSE(selected("Suzuki", "b@y.jp", "50"));
    engine.SetOptions(0, 0);   // "*@x.jp" is now a plain text
    EXPECT_FALSE(selected("Suzuki", "b@x.jp", ""));
    // An empty script selects nobody.
    EXPECT_FALSE(engine.TestConditionScript(""));
}

} // namespace
