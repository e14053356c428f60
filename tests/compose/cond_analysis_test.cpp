// The condition analysis of a body: rows with their marks and merged lines, the summary, the
// explanation of a faulty line, and the check over every recipient with its counts and stop.
#include "compose/cond_analysis.h"

#include "addrlist/address_list_model.h"
#include "platform/sjis_literal.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

// Runs small message bodies through AnalyzeConditions for one job and through
// RunWholeConditionCheck for a list of recipients, and compares the outcome line by line. Marks
// joins the marks of the rows into one string, so that a whole body is checked in one comparison:
// a blank is a kept line, C a directive, X a dropped line and N a faulty one. JobFor fills the
// fields the conditions read. The whole check reports its counts by line index, so the expected
// numbers follow the order of lines in the body.
std::string Marks(const CondAnalysis& a)
{
    std::string marks;
    for (const CondAnalysisRow& row : a.rows)
        marks += CondRowMark(row.kind);
    return marks;
}

CSendJob JobFor(std::string name, std::string age)
{
    CSendJob job;
    job.m_toName = std::move(name);
    job.m_address = "a@example.jp";
    // The array is zero-based, so index 2 is what COMMENT3 in a body reads.
    job.m_comment[2] = std::move(age);
    return job;
}

TEST(CondAnalysis, RowsMarksAndMergedResult)
{
    MergeContext ctx;
    const CSendJob job = JobFor("Sato", "35");
    const std::string body = "Dear <NAME>\r\n#IF <COMMENT3> >= 30\r\nold\r\n#ELSE\r\nyoung\r\n#END\r\n\tend\r\n";
    const CondAnalysis a = AnalyzeConditions(job, body, ctx, 0, 0);
    // 35 passes >= 30, so the seven rows are text, #IF, kept text, #ELSE, dropped text, #END and
    // text.
    EXPECT_EQ(Marks(a), " C CXC ");
    EXPECT_EQ(a.directives, 3);
    EXPECT_EQ(a.errorLines, 0);
    EXPECT_EQ(a.rows[0].merged, "Dear Sato");
    // The tab comes out as four blanks, and the joined result carries the same expansion.
    EXPECT_EQ(a.rows[6].line, "    end");
    EXPECT_EQ(a.rows[6].lineNumber, 7);
    EXPECT_EQ(a.result, "Dear Sato\r\nold\r\n    end\r\n");
    EXPECT_EQ(CondSummaryText(a.directives), "3 個の条件文が存在します。"_sj);
}

TEST(CondAnalysis, BodiesWithoutDirectivesAndWithFaults)
{
    MergeContext ctx;
    const CSendJob job = JobFor("Sato", "35");
    const CondAnalysis plain = AnalyzeConditions(job, "a\r\nb\r\n", ctx, 0, 0);
    EXPECT_EQ(Marks(plain), "  ");
    EXPECT_EQ(CondSummaryText(plain.directives), "条件文は見つかりませんでした。"_sj);

    const CondAnalysis faulty = AnalyzeConditions(job, "#IF <NOSUCH> == 1\r\nx\r\n#END\r\n", ctx, 0, 0);
    ASSERT_FALSE(faulty.rows.empty());
    EXPECT_EQ(std::string(CondRowMark(faulty.rows[0].kind)), "N");
    EXPECT_GT(faulty.errorLines, 0);
    // rfind from position 0 can match only at the very start, so 0 means the explanation begins
    // with this prefix; the size check then demands a reason after it.
    EXPECT_EQ(CondRowExplanation(faulty.rows[0].kind).rfind("エラーのある条件文です。\n\n"_sj, 0), 0u);
    EXPECT_GT(CondRowExplanation(faulty.rows[0].kind).size(), std::string("エラーのある条件文です。\n\n"_sj).size());

    // An unclosed #IF and eleven nested ones end in an error row each.
    const CondAnalysis open = AnalyzeConditions(job, "#IF <NAME> == \"Sato\"\r\nx\r\n", ctx, 0, 0);
    EXPECT_EQ(std::string(CondRowMark(open.rows.back().kind)), "N");
    std::string nested;
    for (int i = 0; i < 11; ++i)
        nested += "#IF <NAME> == \"Sato\"\r\n";
    for (int i = 0; i < 11; ++i)
        nested += "#END\r\n";
    EXPECT_GT(AnalyzeConditions(job, nested, ctx, 0, 0).errorLines, 0);

    EXPECT_EQ(CondRowExplanation(kCondLineDirective), "正常な条件文です。"_sj);
    EXPECT_EQ(CondRowExplanation(kCondLineKept), "有効な本文です。"_sj);
    EXPECT_EQ(CondRowExplanation(kCondLineDropped), "条件文によって削除される本文です。"_sj);
}

TEST(CondAnalysis, WildcardAndCaseOptionsOfTheWindow)
{
    MergeContext ctx;
    const CSendJob job = JobFor("Sato", "35");
    const std::string body = "#IF <NAME> == \"sa*\"\r\nhit\r\n#END\r\n";
    EXPECT_EQ(Marks(AnalyzeConditions(job, body, ctx, 0, 0)), "CXC");
    // The last two arguments are wildcards and case: sa* matches Sato while case is ignored, and
    // no longer does once it is compared.
    EXPECT_EQ(Marks(AnalyzeConditions(job, body, ctx, 1, 0)), "C C");
    EXPECT_EQ(Marks(AnalyzeConditions(job, body, ctx, 1, 1)), "CXC");
}

TEST(CondWholeCheck, CountsPerLineOverEveryRecipientAndStops)
{
    AddressListModel list;
    list.InitAddressList(21000, 1, 3);
    // The last cell comes back as comments[2]; 40 and 50 pass >= 30, and 10 does not.
    for (const char* age : {"10", "40", "50"})
        list.AppendRow({"", "", "n", "a@example.jp", "", "", age});
    CSendJob base;
    base.m_htmlMode = 0;
    const std::vector<CondCheckRecipient> rows = SnapshotRecipients(list, false, base);
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(rows[1].comments.size(), 3u);
    EXPECT_EQ(rows[1].comments[2], "40");

    const std::string body = "#IF <COMMENT3> >= 30\r\nold\r\n#ELSE\r\nyoung\r\n#END\r\nall\r\n";
    std::vector<CondLineCounts> counts;
    std::atomic<bool> stop{false};
    int seen = 0;
    EXPECT_TRUE(RunWholeConditionCheck(base, body, rows, 0, 0, counts, stop, [&](int) { ++seen; }));
    EXPECT_EQ(seen, 3);
    ASSERT_GE(counts.size(), 6u);
    EXPECT_EQ(counts[0].ok + counts[0].ng, 0);   // a directive is not counted
    EXPECT_EQ(counts[1].ok, 2);
    EXPECT_EQ(counts[1].ng, 1);
    EXPECT_EQ(counts[3].ok, 1);
    EXPECT_EQ(counts[3].ng, 2);
    EXPECT_EQ(counts[5].ok, 3);

    // A stop after the first recipient ends the run before the next one; counts stay.
    std::vector<CondLineCounts> partial;
    std::atomic<bool> stopAfterFirst{false};
    EXPECT_FALSE(RunWholeConditionCheck(base, body, rows, 0, 0, partial, stopAfterFirst,
                                        [&](int) { stopAfterFirst = true; }));
    // The last line lies outside the condition and counts as ok for each recipient handled, so 1
    // proves that only one was.
    EXPECT_EQ(partial[5].ok, 1);

    std::vector<CondLineCounts> none;
    // Without recipients the run counts as complete, leaves the counts empty and has no use for
    // the callback.
    EXPECT_TRUE(RunWholeConditionCheck(base, body, {}, 0, 0, none, stop, {}));
    EXPECT_TRUE(none.empty());
}

} // namespace
} // namespace brl
