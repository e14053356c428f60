// The domain check of a send list over a scripted lookup: one lookup per failing domain,
// the cache skipped unless Shift is held, a stop keeps what was found.
#include "addrlist/domain_check.h"
#include "platform/sjis_literal.h"

#include <gtest/gtest.h>

#include <map>

namespace brl {
namespace {

struct Recorded {
    std::string address, text, file;
    int row;
};

class RecordingReport : public IDomainCheckReport {
public:
    void AddErrorRow(const std::string& a, const std::string& t, int row, const std::string& f) override
    {
        rows.push_back({a, t, f, row});
    }
    void ShowLookup(int, const std::string& a) override { looked.push_back(a); }
    void SetStatusText(const std::string& t) override { status = t; }
    void ShowMessage(const std::string& t) override { messages.push_back(t); }
    std::vector<Recorded> rows;
    std::vector<std::string> looked, messages;
    std::string status;
};

class DomainCheckTest : public ::testing::Test {
protected:
    DomainCheckRun Run(std::vector<std::string> addresses)
    {
        DomainCheckRun run;
        for (auto& a : addresses)
            run.rows.push_back({a, ""});
        run.stop = &stop;
        run.shiftHeld = &shift;
        run.cache = &cache;
        run.lookup = [this](const std::string& a) {
            ++calls[a.substr(a.find('@') + 1)];
            const std::string d = a.substr(a.find('@') + 1);
            if (onLookup)
                onLookup();
            return answers.count(d) ? answers.at(d) : 0;
        };
        return run;
    }

    std::atomic<bool> stop{false}, shift{false};
    OkDomainCache cache;
    std::map<std::string, int> answers{{"nx.jp", kMxNotFound}, {"[1.2.3.4]", kMxNoDomainName},
                                       {"down.jp", kMxLookupFailed}};
    std::map<std::string, int> calls;
    std::function<void()> onLookup;
    RecordingReport report;
};

TEST_F(DomainCheckTest, FailingDomainIsLookedUpOnceAndEveryRowListed)
{
    const auto out = RunDomainCheck(Run({"a@ok.jp", "b@nx.jp", "c@ok.jp", "d@nx.jp", "e@[1.2.3.4]", "x..y@new.jp",
                                         "f@down.jp", "g@down.jp", "", "h@b_c.jp", "z@new.jp"}),
                                    report);
    EXPECT_EQ(calls["nx.jp"], 1);
    EXPECT_EQ(calls["ok.jp"], 1);
    EXPECT_EQ(calls["new.jp"], 1);
    EXPECT_EQ(calls["down.jp"], 2) << "a lookup that could not be made is not taken as the domain's answer";
    ASSERT_EQ(report.rows.size(), 7u);
    const std::pair<int, std::string> expected[] = {
        {1, "ドメイン名が解決できませんでした"_sj},
        {3, "ドメイン名が解決できませんでした"_sj},
        {4, "ドメイン名（メールアドレス）が不正です"_sj},
        {5, "ﾛｰｶﾙ部に不正文字"_sj},   // its own fault, not the domain's: z@new.jp passes
        {6, "ドメイン名を検査できませんでした"_sj},
        {7, "ドメイン名を検査できませんでした"_sj},
        {9, "ﾄﾞﾒｲﾝ部に不正文字"_sj},
    };
    for (std::size_t i = 0; i < report.rows.size(); ++i) {
        EXPECT_EQ(report.rows[i].row, expected[i].first);
        EXPECT_EQ(report.rows[i].text, expected[i].second) << i;
    }
    EXPECT_EQ(out.errors, 7);
    EXPECT_EQ(report.messages.back(), "ドメイン名の検査が終了しました(7件のエラーを検出しました)"_sj);
    EXPECT_EQ(report.status, "7 件存在します。クリックで名簿アイテムを選択します"_sj);
    EXPECT_TRUE(cache.Contains("ok.jp"));
    EXPECT_FALSE(cache.Contains("down.jp"));
}

TEST_F(DomainCheckTest, CachedDomainsSkippedUnlessShiftIsHeld)
{
    cache.Add("ok.jp");
    RunDomainCheck(Run({"a@ok.jp", "b@ok.jp"}), report);
    EXPECT_EQ(calls["ok.jp"], 0);
    EXPECT_EQ(report.messages.back(), "ドメイン名はすべて有効です(2件検査しました)"_sj);

    shift = true;
    RunDomainCheck(Run({"a@ok.jp", "b@ok.jp"}), report);
    EXPECT_EQ(calls["ok.jp"], 1);
}

TEST_F(DomainCheckTest, EmptyListAndStop)
{
    RunDomainCheck(Run({}), report);
    EXPECT_EQ(report.messages.back(), "ドメイン名はすべて有効です(0件検査しました)"_sj);

    int n = 0;
    onLookup = [&] {
        if (++n == 2)
            stop = true;
    };
    RecordingReport second;
    const auto out = RunDomainCheck(Run({"a@nx.jp", "b@x1.jp", "c@x2.jp", "d@nx.jp"}), second);
    EXPECT_TRUE(out.stopped);
    EXPECT_EQ(second.looked.size(), 2u);
    ASSERT_EQ(second.rows.size(), 1u) << "the rows found before the stop stay";
    EXPECT_EQ(second.messages.back(), "ドメイン名の検査をキャンセルしました"_sj);
}

TEST_F(DomainCheckTest, WorkFileOrTempFolderFailureEndsTheRunAtOnce)
{
    for (const auto& [result, text] : {std::pair{kMxWorkFileInvalid, "作業ファイルが無効です"_sj},
                                       std::pair{kMxInitFailed, "初期化に失敗しました。"_sj}}) {
        answers["bad.jp"] = result;
        RecordingReport r;
        const auto out = RunDomainCheck(Run({"a@bad.jp", "b@nx.jp"}), r);
        EXPECT_TRUE(out.aborted);
        EXPECT_EQ(r.messages, std::vector<std::string>{text});
        EXPECT_TRUE(r.rows.empty());
    }
}

} // namespace
} // namespace brl
