// The send-list checks through the real main window, offscreen: the domain check of a list
// against a scripted DNS server on 127.0.0.1 with its error list, its stop and its refusal
// of a second run, a dead server, the address check with its clicks and buttons (deleting
// the rows listed), the verified-domain cache kept across a restart, and the check of the
// send information with the body's conditions.
#include "app/ui/main_window_checks.h"

#include "addrlist/ui/color_list.h"
#include "addrlist/ui/error_check.h"
#include "app/ui/nt_check.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_window_lists.h"
#include "compose/ui/body_area.h"
#include "core/project_record.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/peer_process.h"

#include <QAbstractButton>
#include <QPushButton>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

namespace brl {
namespace {

using test::WaitFor;

class SendListChecksTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dns.Start("dns_server.py", {}));
        Start();
        ASSERT_EQ(List().GetItemCount(), 5);
    }
    // The window started, its lookups pointed at the test's DNS server, the list loaded.
    void Start()
    {
        StartShown();
        State().m_mxLookup.server = "127.0.0.1";
        State().m_mxLookup.port = dns.Port();
        // Generous: on a loaded machine nslookup itself starts slowly; only the silent domain waits it out.
        State().m_mxLookup.timeoutMs = 15000;
        ASSERT_TRUE(WaitFor([&] { return List().LoadState.load() == kLoadIdle && List().GetItemCount() > 0; }));
    }
    MainState& State() { return window->State(); }
    AddressListModel& List() { return State().m_slotLists[0]; }
    MainWindowChecks& Checks() { return *window->Checks(); }
    bool Dispatch(int id) { return window->Router().DispatchCommand(id); }

    // The current project's list replaced by these addresses, loaded.
    void LoadAddresses(const std::vector<std::string>& addresses)
    {
        CProject* project = window->Lists().CurrentProjectLive();
        ASSERT_NE(project, nullptr);
        std::string csv = "name,mail,,,\r\n";   // the sample project's list has a header row
        for (std::size_t i = 0; i < addresses.size(); ++i)
            csv += "name" + std::to_string(i) + "," + addresses[i] + ",,,\r\n";
        ASSERT_TRUE(WriteFileAtomic(project->m_file, csv));
        window->Lists().OpenProject(project, 1, 0, 0);
        const bool loaded = WaitFor([&] {
            return List().LoadState.load() == kLoadIdle && List().GetItemCount() == static_cast<int>(addresses.size());
        });
        for (int r = 0; !loaded && r < List().GetItemCount(); ++r)
            ADD_FAILURE() << r << ": " << List().GetItemText(r, 2) << " | " << List().GetItemText(r, 3);
        ASSERT_TRUE(loaded);
    }
    std::vector<std::pair<std::string, std::string>> ErrorRows()
    {
        std::vector<std::pair<std::string, std::string>> rows;
        CErrorCheck* e = Checks().ErrorList();
        for (int i = 0; e && i < e->RowCount(); ++i)
            rows.emplace_back(e->TextOf(i, 0), e->TextOf(i, 1));
        return rows;
    }
    bool WaitForDomainCheck()
    {
        return WaitFor([&] { return !Checks().IsDomainCheckRunning(); }, 120000);
    }
    std::string LastMessage() { return capture.messages.empty() ? "" : capture.messages.back().text; }

    test::PeerProcess dns;
};

TEST_F(SendListChecksTest, DomainCheckListsEachFailingRowAndRefusesASecondRun)
{
    LoadAddresses({"a@mx.test", "b@alias.test", "c@nx.test", "d@soaonly.test", "e@nx.test", "f@silent.test",
                   "g@[1.2.3.4]", "h@mx.test"});
    ASSERT_TRUE(Dispatch(kCmdCheckSendListDomains));
    CErrorCheck* errors = Checks().ErrorList();
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(errors->windowTitle(), QStringLiteral(u"ドメイン未検出アイテム"));
    EXPECT_TRUE(errors->Control(CErrorCheck::kIdStop)->isEnabled());

    // A second check while this one runs is refused, and the first goes on.
    ASSERT_TRUE(Dispatch(kCmdCheckSendListDomains));
    EXPECT_EQ(LastMessage(), "ドメイン名の検査中です。"_sj);
    EXPECT_EQ(Checks().ErrorList(), errors);

    ASSERT_TRUE(WaitForDomainCheck());
    ASSERT_TRUE(WaitFor([&] { return errors->IsFinished(); }));
    const std::string unresolved = "ドメイン名が解決できませんでした"_sj;
    const std::vector<std::pair<std::string, std::string>> expected{
        {"c@nx.test", unresolved},
        {"d@soaonly.test", unresolved},
        {"e@nx.test", unresolved},
        {"f@silent.test", "ドメイン名を検査できませんでした"_sj},
        {"g@[1.2.3.4]", "ドメイン名（メールアドレス）が不正です"_sj},
    };
    EXPECT_EQ(ErrorRows(), expected);
    EXPECT_EQ(LastMessage(), "ドメイン名の検査が終了しました(5件のエラーを検出しました)"_sj);
    EXPECT_TRUE(errors->Control(CErrorCheck::kIdSelectAll)->isEnabled());
    EXPECT_FALSE(errors->Control(CErrorCheck::kIdStop)->isEnabled());

    // A click selects the row in the main list.
    errors->OnRowClicked(2);
    ASSERT_TRUE(WaitFor([&] { return List().IsSelected(4); }));
    EXPECT_EQ(List().FirstSelectedRow(), 4);

    // The verified domains reach okdomain.txt and are skipped after a restart.
    EXPECT_TRUE(State().m_okDomains.Contains("mx.test"));
    EXPECT_TRUE(State().m_okDomains.Contains("alias.test"));
    EXPECT_FALSE(State().m_okDomains.Contains("silent.test"));
    const std::string okPath = JoinPath(State().m_paths.m_dataFolder, "okdomain.txt");
    window.reset();
    EXPECT_EQ(test::ReadFileBytes(ToSystemPath(okPath)), "mx.test\r\nalias.test\r\n");
    window = std::make_unique<CMain>();
    Start();
    LoadAddresses({"a@mx.test", "b@nx.test"});
    ASSERT_TRUE(Dispatch(kCmdCheckSendListDomains));
    ASSERT_TRUE(WaitForDomainCheck());
    ASSERT_TRUE(WaitFor([&] { return Checks().ErrorList()->IsFinished(); }));
    EXPECT_EQ(ErrorRows().size(), 1u);
}

TEST_F(SendListChecksTest, StopKeepsTheRowsFoundAndADeadServerIsNoVerdict)
{
    // Each a domain of its own: a domain that timed out once is not waited for again.
    LoadAddresses({"a@nx.test", "b@one.silent.test", "c@two.silent.test", "d@three.silent.test", "e@four.silent.test"});
    ASSERT_TRUE(Dispatch(kCmdCheckSendListDomains));
    CErrorCheck* errors = Checks().ErrorList();
    ASSERT_TRUE(WaitFor([&] { return errors->RowCount() >= 1; }));
    static_cast<QPushButton*>(errors->Control(CErrorCheck::kIdStop))->click();
    ASSERT_TRUE(WaitForDomainCheck());
    ASSERT_TRUE(WaitFor([&] { return LastMessage() == "ドメイン名の検査をキャンセルしました"_sj; }));
    EXPECT_GE(errors->RowCount(), 1);
    EXPECT_LT(errors->RowCount(), 5);
    EXPECT_EQ(errors->TextOf(0, 0), "a@nx.test");
    EXPECT_TRUE(errors->Control(CErrorCheck::kIdSelectAll)->isEnabled());

    // With the DNS server gone nothing can be said of any domain.
    dns.Stop();
    LoadAddresses({"a@mx.test", "b@nx.test"});
    ASSERT_TRUE(Dispatch(kCmdCheckSendListDomains));
    ASSERT_TRUE(WaitForDomainCheck());
    ASSERT_TRUE(WaitFor([&] { return Checks().ErrorList()->IsFinished(); }));
    const std::string failed = "ドメイン名を検査できませんでした"_sj;
    EXPECT_EQ(ErrorRows(), (std::vector<std::pair<std::string, std::string>>{{"a@mx.test", failed}, {"b@nx.test", failed}}));
}

// Through the window, a domain is listed only from an answer of its own query: a lookup
// that the machine was too slow to start (killed before it asked anything) says nothing of
// its domain, which is asked again. nslookup runs at the program's own priority, so that a
// busy machine does not starve the window's lookups.
TEST_F(SendListChecksTest, ADomainIsListedOnlyFromItsOwnQuery)
{
    test::ScratchDir scratch;
    const std::string queries = scratch.File("queries.log");
    const std::string runs = scratch.File("runs.log");
    dns.Stop();
    ASSERT_TRUE(dns.Start("dns_server.py", {queries}));
    State().m_mxLookup.port = dns.Port();
    // Every run is logged with its domain; the first run for alias.test never gets as far as
    // asking, and ends only when the program kills it (left alone it would end with no output,
    // which reads as a domain without mail and would list alias.test).
    const std::string program = scratch.File("nslookup.sh");
    ASSERT_TRUE(WriteFileAtomic(program, "#!/bin/sh\n"
                                         "nice >> '" + scratch.File("nice.txt") + "'\n"
                                         "for a in \"$@\"; do\n"
                                         "  case $a in *.test.) printf '%s\\n' \"$a\" >> '" + runs + "' ;; esac\n"
                                         "  if [ \"$a\" = alias.test. ] && [ ! -e '" + scratch.File("slow") + "' ]; then\n"
                                         "    : > '" + scratch.File("slow") + "'; exec sleep 120\n"
                                         "  fi\n"
                                         "done\n"
                                         "exec nslookup \"$@\"\n"));
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    State().m_mxLookup.program = program;
    // The kill comes 20 s after a run starts: the stalled run waits that long once, and an
    // answered lookup, which takes 2-5 s on a single core shared with two dozen busy
    // processes, is never killed for being slow.
    State().m_mxLookup.timeoutMs = 10000;

    LoadAddresses({"a@mx.test", "b@alias.test", "c@nx.test", "d@alias.test", "e@alias.test", "f@mx.test"});
    ASSERT_TRUE(Dispatch(kCmdCheckSendListDomains));
    ASSERT_TRUE(WaitForDomainCheck());
    ASSERT_TRUE(WaitFor([&] { return Checks().ErrorList()->IsFinished(); }));
    EXPECT_EQ(ErrorRows(), (std::vector<std::pair<std::string, std::string>>{
                               {"c@nx.test", "ドメイン名が解決できませんでした"_sj}}));
    // alias.test was run twice (the killed run, then its second try) and asked once; each
    // other domain was run and asked once.
    EXPECT_EQ(test::ReadFileBytes(runs), "mx.test.\nalias.test.\nalias.test.\nnx.test.\n");
    EXPECT_EQ(test::ReadFileBytes(queries), "mx.test\nalias.test\nnx.test\n");
    const std::string ours = std::to_string(::getpriority(PRIO_PROCESS, 0)) + "\n";
    const std::string nice = test::ReadFileBytes(scratch.File("nice.txt"));
    ASSERT_FALSE(nice.empty());
    for (std::size_t at = 0; at < nice.size(); at = nice.find('\n', at) + 1)
        EXPECT_EQ(nice.substr(at, nice.find('\n', at) + 1 - at), ours);
}

TEST_F(SendListChecksTest, AddressCheckListsBadRowsAndSelectsThemAll)
{
    ASSERT_TRUE(Dispatch(kCmdCheckSendListAddresses));
    EXPECT_EQ(LastMessage(), "エラーは発見できませんでした(5件検査しました)"_sj);
    EXPECT_EQ(Checks().ErrorList(), nullptr);

    LoadAddresses({"good@example.jp", "x..y@example.jp", "ok@example.jp", "bad@b_c.jp"});
    // The loaded list selects its first row by a posted message; the checks come after it.
    ASSERT_TRUE(WaitFor([&] { return List().IsSelected(0); }));
    ASSERT_TRUE(Dispatch(kCmdCheckSendListAddresses));
    CErrorCheck* errors = Checks().ErrorList();
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(errors->windowTitle(), QStringLiteral(u"エラーメール一覧"));
    EXPECT_EQ(ErrorRows(), (std::vector<std::pair<std::string, std::string>>{{"x..y@example.jp", "ﾛｰｶﾙ部に不正文字"_sj},
                                                                          {"bad@b_c.jp", "ﾄﾞﾒｲﾝ部に不正文字"_sj}}));
    EXPECT_TRUE(errors->Control(CErrorCheck::kIdStop)->isHidden());
    static_cast<QPushButton*>(errors->Control(CErrorCheck::kIdSelectAll))->click();
    EXPECT_EQ(LastMessage(), "メイン画面の項目 2 件選択しました。"_sj);
    EXPECT_TRUE(List().IsSelected(1));
    EXPECT_TRUE(List().IsSelected(3));
    EXPECT_FALSE(List().IsSelected(0));

    // Delete asks first; cancelled, the list keeps its rows, confirmed, the bad rows go.
    auto* remove = static_cast<QPushButton*>(errors->Control(CErrorCheck::kIdDeleteSelected));
    ASSERT_TRUE(remove->isEnabled());
    capture.answer = IDCANCEL;
    remove->click();
    EXPECT_EQ(LastMessage(), "送信名簿の選択している項目を全て削除します。"_sj);
    QCoreApplication::processEvents();
    EXPECT_EQ(List().GetItemCount(), 4);
    capture.answer = IDOK;
    remove->click();
    ASSERT_TRUE(WaitFor([&] { return List().GetItemCount() == 2; }));
    EXPECT_EQ(List().GetItemText(0, 3), "good@example.jp");
    EXPECT_EQ(List().GetItemText(1, 3), "ok@example.jp");
}

// A quote left open in a row's address cell: before the address, the row loads with its
// address and the load names the quote's line; inside the address, the address check lists
// the row with the quote as its reason, not a missing at sign.
TEST_F(SendListChecksTest, AQuoteLeftOpenIsNamedForWhatItIs)
{
    capture.messages.clear();
    LoadAddresses({"\"m-r0000137@example.jp", "x\"q@example.jp", "ok@example.jp"});
    ASSERT_TRUE(WaitFor([&] { return !capture.messages.empty(); }));
    const std::string& loadMessage = capture.messages[0].text;
    EXPECT_EQ(loadMessage.rfind("2 行目の引用符(\")は項目を囲んでいないため、文字として読みました。"_sj, 0), 0u)
        << Cp932ToUtf8(loadMessage);
    EXPECT_EQ(List().GetItemText(0, 3), "m-r0000137@example.jp");

    ASSERT_TRUE(WaitFor([&] { return List().IsSelected(0); }));
    ASSERT_TRUE(Dispatch(kCmdCheckSendListAddresses));
    CErrorCheck* errors = Checks().ErrorList();
    ASSERT_NE(errors, nullptr);
    EXPECT_TRUE(errors->isVisible());
    EXPECT_EQ(ErrorRows(), (std::vector<std::pair<std::string, std::string>>{{"x\"q@example.jp", "引用符(\")が閉じていない"_sj}}));
}

} // namespace
} // namespace brl

namespace brl {
namespace {

TEST_F(SendListChecksTest, SendInformationCheckOfTheSampleProject)
{
    ASSERT_EQ(State().m_sendBox.GetItemCount(), 0);
    ASSERT_TRUE(Dispatch(kCmdCheckSendInformation));
    CNTCheck* check = Checks().SendInfoWindow();
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->windowTitle(), QStringLiteral(u"送信情報の確認"));
    ASSERT_GE(check->RowCount(), 4);
    EXPECT_EQ(check->TextOf(0, 2), "送信BOX内の送信相手先の有無"_sj);
    EXPECT_EQ(check->TextOf(0, 3), "NG");
    EXPECT_TRUE(check->IsNgRow(0));
    EXPECT_EQ(check->TextOf(1, 2), "本文の有無"_sj);
    EXPECT_EQ(check->TextOf(1, 3), "OK");
    EXPECT_FALSE(check->IsNgRow(1));
    for (int r = 0; r < check->RowCount(); ++r)
        EXPECT_EQ(check->IsNgRow(r), check->TextOf(r, 3) == "NG") << r;
    check->AddRow({}, "x", "ng");
    EXPECT_TRUE(check->IsNgRow(check->RowCount() - 1));
}

// The body's conditions are analysed for the previewed recipient: a faulty line is "NG", sound
// conditions "OK", and with fast sending the row gives way to the refusal of conditions.
TEST_F(SendListChecksTest, SendInformationCheckAnalysesTheBodyConditions)
{
    CSendJob job;
    window->Body()->GatherJob(job, true);
    ASSERT_TRUE(job.m_textCond);   // the sample project has its conditions on
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    const std::string row = "本文内の条件文"_sj;
    const struct {
        const char* body;
        bool speed;
        const char* result;   // empty: no such row
    } cases[] = {
        {"Hello <NAME>\r\n#IF <NOSUCH> == \"x\"\r\ninside\r\n#END\r\n", false, "NG"},
        {"#IF <COMMENT1> >= 5000\r\nhigh\r\n#ELSE\r\nlow\r\n", false, "NG"},   // left open
        {"#IF <COMMENT1> >= 5000\r\nhigh\r\n#ELSE\r\nlow\r\n#END\r\n", false, "OK"},
        {"#IF <NOSUCH> == \"x\"\r\n#END\r\n", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string file = JoinPath(State().m_paths.m_dataFolder, "cond.txt");
        ASSERT_TRUE(WriteFileAtomic(file, c.body));
        ASSERT_TRUE(window->Body()->Area().OpenBodyFile(file));
        project->m_speed = c.speed ? 1 : 0;
        if (auto* speed = qobject_cast<QAbstractButton*>(window->GetControl(6110)))
            speed->setChecked(c.speed);
        ASSERT_TRUE(Dispatch(kCmdCheckSendInformation));
        CNTCheck* check = Checks().SendInfoWindow();
        ASSERT_NE(check, nullptr);
        std::string found;
        int at = -1;
        for (int r = 0; r < check->RowCount(); ++r)
            if (check->TextOf(r, 2) == row) {
                found = check->TextOf(r, 3);
                at = r;
            }
        EXPECT_EQ(found, c.result);
        if (at >= 0)
            EXPECT_EQ(check->TextOf(at + 1, 2), "本文の内容"_sj);   // in its place before the content row
        if (c.speed) {
            const std::string refused = "本文内の条件文使用不可(高速送信、設定)"_sj;
            bool listed = false;
            for (int r = 0; r < check->RowCount(); ++r)
                listed = listed || (check->TextOf(r, 2) == refused && check->TextOf(r, 3) == "NG");
            EXPECT_TRUE(listed);
        }
    }
}

} // namespace
} // namespace brl
