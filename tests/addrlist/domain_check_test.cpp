// The domain check of a send list over a scripted lookup: one lookup per failing domain,
// the cache skipped unless Shift is held, a stop keeps what was found.
#include "addrlist/domain_check.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/addrlist/quick_nslookup.h"
#include "tests/support/peer_process.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>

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
    EXPECT_EQ(calls["down.jp"], 1) << "a domain whose lookup timed out would only time out again";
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

// A lookup that never ran to its end heard nothing from the server: the row is asked once
// more, and a domain is never failed on it, so its later rows are asked again.
TEST_F(DomainCheckTest, ALookupThatDidNotEndIsNoVerdictOnItsDomain)
{
    answers["stuck.jp"] = kMxLookupNotDone;
    answers["late.jp"] = kMxLookupNotDone;
    onLookup = [&] {
        if (calls["late.jp"] == 2)
            answers["late.jp"] = 0;   // its second try ends
    };
    const auto out = RunDomainCheck(Run({"a@late.jp", "b@stuck.jp", "c@late.jp", "d@stuck.jp"}), report);
    EXPECT_EQ(calls["late.jp"], 2);
    EXPECT_EQ(calls["stuck.jp"], 4);
    ASSERT_EQ(report.rows.size(), 2u);
    for (const Recorded& r : report.rows)
        EXPECT_EQ(r.text, "ドメイン名を検査できませんでした"_sj) << r.address;
    EXPECT_EQ(report.rows[0].row, 1);
    EXPECT_EQ(report.rows[1].row, 3);
    EXPECT_EQ(out.lookups, 6);
    EXPECT_TRUE(cache.Contains("late.jp"));
}

// The second try of a lookup that did not end is a lookup like any other: none starts once
// the time limit has passed or the user has stopped the check.
TEST_F(DomainCheckTest, ALookupThatDidNotEndIsNotAskedAgainPastTheLimitOrAfterAStop)
{
    answers["stuck.jp"] = kMxLookupNotDone;
    std::chrono::steady_clock::time_point clock{};
    {
        DomainCheckRun run = Run({"a@stuck.jp", "b@ok.jp"});
        run.timeLimitMs = 1000;
        run.now = [&] { return clock; };
        onLookup = [&] { clock += std::chrono::seconds(2); };
        const auto out = RunDomainCheck(run, report);
        EXPECT_EQ(calls["stuck.jp"], 1);
        EXPECT_EQ(out.lookups, 1);
        EXPECT_TRUE(out.timedOut);
        ASSERT_EQ(report.rows.size(), 2u);
        for (const Recorded& r : report.rows)
            EXPECT_EQ(r.text, "時間切れのため検査していません"_sj) << r.address;
        EXPECT_NE(report.messages.back().find("制限時間"_sj), std::string::npos);
    }
    calls.clear();
    onLookup = [&] { stop = true; };
    RecordingReport stopped;
    const auto out = RunDomainCheck(Run({"a@stuck.jp", "b@ok.jp"}), stopped);
    EXPECT_EQ(calls["stuck.jp"], 1);
    EXPECT_TRUE(out.stopped);
    ASSERT_EQ(stopped.rows.size(), 1u);
    EXPECT_EQ(stopped.rows[0].text, "ドメイン名を検査できませんでした"_sj);
    EXPECT_EQ(stopped.messages.back(), "ドメイン名の検査をキャンセルしました"_sj);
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

// Against a DNS server on 127.0.0.1 that never answers some names: the time-out of a domain
// is its answer for the rest of the run, and the whole run stops looking up at its limit.
// What is checked is what happened (the queries the server saw, the rows listed), never how
// long it took: a busy machine may be slow at any of it.
class DomainCheckDnsTest : public DomainCheckTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dns.Start("dns_server.py", {queries}));
        options.server = "127.0.0.1";
        options.port = dns.Port();
        ASSERT_TRUE(test::WriteQuickNslookup(quick, dir.File("args.log")));
    }
    DomainCheckRun RunAgainstDns(std::vector<std::string> addresses)
    {
        DomainCheckRun run = Run(std::move(addresses));
        run.lookup = [this](const std::string& address) {
            const std::string domain = address.substr(address.find('@') + 1);
            ++calls[domain];
            // Every name but the silent ones is answered at once, so only they wait out a
            // time-out: one second of the stand-in's, long before the program would kill
            // nslookup. The others get ample time on a busy machine.
            const bool silent = domain.ends_with("silent.test");
            options.program = silent ? quick : "nslookup";
            options.timeoutMs = silent ? 60000 : 15000;
            const MxLookupResult r = CheckDomainMx(address, dir.File("Temp"), options);
            if (!r.outputPath.empty())
                RemoveFile(r.outputPath);
            if (silent)
                clock += std::chrono::seconds(test::kQuickQuerySeconds);
            return r.result;
        };
        // The run's clock moves only by the query time-outs the lookups spent.
        run.now = [this] { return clock; };
        return run;
    }
    std::vector<int> ErrorRows() const
    {
        std::vector<int> out;
        for (const Recorded& r : report.rows)
            out.push_back(r.row);
        return out;
    }
    // How many queries the server saw for `name`.
    int QueriesFor(const std::string& name) const
    {
        std::istringstream lines(test::ReadFileBytes(queries));
        int n = 0;
        for (std::string line; std::getline(lines, line);)
            n += line == name;
        return n;
    }

    test::ScratchDir dir;
    std::string queries = dir.File("queries.log");
    std::string quick = dir.File("nslookup.sh");
    test::PeerProcess dns;
    MxLookupOptions options;
    std::chrono::steady_clock::time_point clock{};
};

TEST_F(DomainCheckDnsTest, ADomainThatNeverAnswersCostsOneTimeOutPerRun)
{
    const auto out = RunDomainCheck(RunAgainstDns({"a@mx.test", "b@silent.test", "c@silent.test", "d@nx.test",
                                                   "e@silent.test", "f@mx.test", "g@silent.test"}),
                                    report);
    EXPECT_EQ(calls["silent.test"], 1);
    EXPECT_EQ(calls["mx.test"], 1);
    EXPECT_EQ(QueriesFor("silent.test"), 1) << "one query, one time-out";
    EXPECT_EQ(QueriesFor("mx.test"), 1);
    EXPECT_EQ(ErrorRows(), (std::vector<int>{1, 2, 3, 4, 6}));
    for (const Recorded& r : report.rows) {
        if (r.row != 3)
            EXPECT_EQ(r.text, "ドメイン名を検査できませんでした"_sj) << r.row;
    }
    EXPECT_EQ(report.rows[2].text, "ドメイン名が解決できませんでした"_sj);
    EXPECT_EQ(out.errors, 5);
    EXPECT_FALSE(out.timedOut);
}

TEST_F(DomainCheckDnsTest, TheWholeCheckEndsAtItsLimitAndTheRestReadsAsNotChecked)
{
    DomainCheckRun run = RunAgainstDns({"a@mx.test", "b@one.silent.test", "c@two.silent.test", "d@three.silent.test",
                                        "e@mx.test", "f@soaonly.test", "g@nx.test"});
    // Two query time-outs pass the limit: the second starts before it, the third would not.
    run.timeLimitMs = test::kQuickQuerySeconds * 1500;
    const auto out = RunDomainCheck(run, report);
    EXPECT_TRUE(out.timedOut);
    EXPECT_EQ(out.lookups, 3);
    EXPECT_EQ(QueriesFor("two.silent.test"), 1);
    EXPECT_EQ(QueriesFor("three.silent.test"), 0);
    EXPECT_EQ(QueriesFor("soaonly.test"), 0);
    EXPECT_EQ(calls["three.silent.test"], 0);
    // Row 4 shares a domain that answered; the rows after the limit are not checked.
    EXPECT_EQ(ErrorRows(), (std::vector<int>{1, 2, 3, 5, 6}));
    EXPECT_EQ(report.rows[2].text, "時間切れのため検査していません"_sj);
    EXPECT_EQ(report.rows.back().text, "時間切れのため検査していません"_sj);
    EXPECT_NE(report.messages.back().find("制限時間"_sj), std::string::npos);
}

// A row whose address is not checked yet is not skipped for a verified domain that only a
// second byte 40 (ァ 83 40) seems to name: its fault is listed.
TEST_F(DomainCheckTest, AnAddressWithoutAnAtSignIsCheckedWhateverItsSecondBytes)
{
    cache.Add("example.jp");
    const std::string noAt = "taro"_sj + std::string("\x83\x40") + "example.jp";
    RunDomainCheck(Run({noAt, "b@example.jp"}), report);
    ASSERT_EQ(report.rows.size(), 1u);
    EXPECT_EQ(report.rows[0].address, noAt);
    EXPECT_EQ(report.rows[0].text, "@が存在しない"_sj);
    EXPECT_TRUE(calls.empty());
}

} // namespace
} // namespace brl
