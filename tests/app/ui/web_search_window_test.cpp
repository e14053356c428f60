// The web-directory search pane through the real main window in view mode 13, offscreen,
// against a local stand-in of the directory: a keyword search on the worker and one in the
// pane's browser collect the same rows, the collected addresses are checked against a DNS
// server on 127.0.0.1 and the not-send list, the rows saved as CSV open as a project's
// address list, the page time-out gives up after ten retries, and a close during a search
// cancels it and keeps the window.
#include "app/ui/main_window_web_search.h"

#include "addrlist/ui/color_list.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_lists.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/page_text.h"
#include "tests/support/peer_process.h"
#include "tests/support/sjis_signs.h"
#include "tests/webdir/directory_stand_in.h"
#include "webdir/web_search_bases.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QTcpServer>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace brl {
namespace {

using test::WaitFor;

const std::string kCharset = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">";

std::string Entry(const std::string& title, const std::string& mail)
{
    return "<h2><a href=\"/shop/1\">" + title + "</a></h2><p>" + mail + "</p>\r\n";
}

class WebSearchWindowTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        const std::string count = "<p>検索結果<span>4</span>件</p>"_sj;
        const std::string next = "<li class=\"next\"><a href=\"/result/?kw=2&amp;pg=2\">次へ</a></li>"_sj;
        const std::string last = "<li>次へ</li>"_sj;
        Write("result/?kw=歯科"_sj,
              count + Entry("一"_sj, "<a href=\"mailto:one@mx.example.jp\">メール</a> two@mx.example.jp"_sj)
                  + Entry("二"_sj, "two@nx.example.jp") + next);
        Write("result/?kw=2&pg=2", count + Entry("三"_sj, "three@mx.example.jp") + Entry("再"_sj, "one@mx.example.jp")
                                       + Entry("四"_sj, "blocked@mx.example.jp") + last);
        ASSERT_TRUE(server.Start("web_directory_server.py", {dir.Path()}));
        ASSERT_TRUE(dns.Start("dns_server.py", {}));
        base = "http://127.0.0.1:" + std::to_string(server.Port());
        SetBase(base);
        StartShown();
        State().m_mxLookup.server = "127.0.0.1";
        State().m_mxLookup.port = dns.Port();
        State().m_mxLookup.timeoutMs = 15000;
        State().m_settings.m_itInterval = 0;
        window->Lists().SetViewMode(13, 0);
        ASSERT_NE(Web(), nullptr);
        ASSERT_TRUE(Results());
    }
    void Write(const std::string& name, const std::string& body)
    {
        const std::string path = dir.File(name);
        CreateDirectories(path.substr(0, path.rfind('/')));
        ASSERT_TRUE(WriteFileAtomic(path, "<html><head>" + kCharset + "</head><body>" + body + "</body></html>"));
    }
    // A page of the bytes given, answered with `contentType`.
    void WriteBytes(const std::string& name, const std::string& bytes, const std::string& contentType)
    {
        const std::string path = dir.File(name);
        CreateDirectories(path.substr(0, path.rfind('/')));
        ASSERT_TRUE(WriteFileAtomic(path, bytes));
        ASSERT_TRUE(WriteFileAtomic(path + ".content-type", contentType));
    }
    static void SetBase(const std::string& address)
    {
        WebSearchBases bases = LoadWebSearchBases();
        bases[0] = address;
        ASSERT_TRUE(SaveWebSearchBases(bases));
    }
    MainState& State() { return window->State(); }
    MainWindowWebSearch* Web() { return window->WebSearch(); }
    CColorList* Results() { return Web()->ResultList(); }
    bool Enabled(int id) { return window->GetControl(id) && window->GetControl(id)->isEnabled(); }
    void SetThreadMode(bool on) { qobject_cast<QAbstractButton*>(window->GetControl(kWebThreadModeId))->setChecked(on); }
    std::string Status() { return FromQString(qobject_cast<QLabel*>(window->GetControl(kWebStatusId))->text()); }
    bool HasMessage(const std::string& prefix)
    {
        for (const auto& m : capture.messages)
            if (m.text.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    // Title, mail and flags of every result row.
    std::vector<std::tuple<std::string, std::string, std::string, std::string>> Rows()
    {
        std::vector<std::tuple<std::string, std::string, std::string, std::string>> rows;
        const AddressListModel& l = Results()->List();
        for (int r = 0; r < l.GetItemCount(); ++r)
            rows.emplace_back(l.GetItemText(r, kWebColTitle), l.GetItemText(r, kWebColMail), l.GetItemText(r, kWebColMark),
                              l.GetItemText(r, kWebColFlags));
        return rows;
    }
    void AddNotSend(const std::string& address)
    {
        auto* notSend = qobject_cast<CColorList*>(window->GetControl(6532));
        ASSERT_NE(notSend, nullptr);
        notSend->AppendRow({"blocked", address, "", "", ""});
    }
    void SearchFor(const std::string& keyword)
    {
        Web()->SetKeywordText(keyword);
        ASSERT_TRUE(window->Router().DispatchCommand(kCmdWebKeywordSearch));
    }

    test::ScratchDir dir;
    test::PeerProcess server;
    test::PeerProcess dns;
    std::string base;
};

// The rows both modes must collect with the checks on: the mailto link wins over the plain
// address (0x02), nx.example.jp has no mail exchanger ("O"), the address on the not-send list gets
// "N", and the repeated address of the second page is no new row.
const std::vector<std::tuple<std::string, std::string, std::string, std::string>> kCheckedRows = {
    {"一"_sj, "one@mx.example.jp", "", "2"},
    {"二"_sj, "two@nx.example.jp", "O", "32"},
    {"三"_sj, "three@mx.example.jp", "", "0"},
    {"四"_sj, "blocked@mx.example.jp", "N", "16"},
};

TEST_F(WebSearchWindowTest, ThreadModeCollectsCheckedRowsAndTheSavedCsvOpensAsAnAddressList)
{
    State().m_settings.m_bpFlag2 = 0;   // checks on, no proxy, no home pages
    AddNotSend("blocked@mx.example.jp");
    SetThreadMode(true);
    SearchFor("歯科"_sj);
    EXPECT_FALSE(Enabled(kCmdWebKeywordSearch));
    EXPECT_FALSE(Enabled(1025));
    ASSERT_TRUE(WaitFor([&] { return HasMessage("検索が終了しました。\n"_sj); }, 60000));
    EXPECT_EQ(Rows(), kCheckedRows);
    EXPECT_EQ(capture.messages.back().text,
              "検索が終了しました。\n\n  検索ページ数:2\n  検索項目数:5\n  抽出項目数:4\n"_sj);
    EXPECT_EQ(Status(), "検索ページ数:2 検索項目数:5 抽出項目数:4"_sj);
    EXPECT_TRUE(Enabled(kCmdWebKeywordSearch));
    EXPECT_TRUE(Enabled(kCmdWebSaveAll));
    EXPECT_FALSE(Enabled(kCmdWebCancel));
    // The domain that answered is kept for the next run; the failed one is not.
    EXPECT_TRUE(State().m_okDomains.Contains("mx.example.jp"));
    EXPECT_FALSE(State().m_okDomains.Contains("nx.example.jp"));
    // The keyword went to the history, newest first, and to the data folder.
    std::string history;
    ASSERT_TRUE(ReadWholeFile(JoinPath(State().m_paths.m_dataFolder, "itownhist.txt"), history));
    EXPECT_EQ(history, "歯科\r\n"_sj);

    // Saved as CSV under the keyword's name, the rows open as a project's list.
    std::string proposed;
    const std::string saved = dir.File("saved.csv");
    Web()->SetSavePathChooser([&](const std::string& name) {
        proposed = name;
        return saved;
    });
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdWebSaveAll));
    EXPECT_EQ(proposed, "歯科.CSV"_sj);
    EXPECT_EQ(capture.messages.back().text, "4 件のアイテムをセーブしました"_sj);
    EXPECT_FALSE(Web()->HasUnsavedResults());

    window->Lists().SetViewMode(10, 0);
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    std::string csv;
    ASSERT_TRUE(ReadWholeFile(saved, csv));
    ASSERT_TRUE(WriteFileAtomic(project->m_file, "name,mail,,,\r\n" + csv));   // the sample list's header row
    window->Lists().OpenProject(project, 1, 0, 0);
    AddressListModel& list = State().m_slotLists[0];
    // The address on the not-send list is left out of the list as in any project.
    const bool loaded = WaitFor([&] { return list.LoadState.load() == kLoadIdle && list.GetItemCount() == 3; });
    for (int r = 0; !loaded && r < list.GetItemCount(); ++r)
        ADD_FAILURE() << r << ": " << list.GetItemText(r, 2) << " | " << list.GetItemText(r, 3);
    ASSERT_TRUE(loaded) << csv;
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(list.GetItemText(r, 2), std::get<0>(kCheckedRows[r]));
        EXPECT_EQ(list.GetItemText(r, 3), std::get<1>(kCheckedRows[r]));
    }
}

// Pages write "E-mail：one@..." and "メールアドレスthree@...": the address collected is the one
// shown, never one that begins with the second byte of the character in front (： 81 46 is 'F').
// Every character whose second byte is an ASCII sign or letter stands in front of one address.
TEST_F(WebSearchWindowTest, ThreadModeCollectsTheAddressAPageShowsAfterAJapaneseCharacter)
{
    State().m_settings.m_bpFlag2 = kWebOptNoChecks;
    const std::vector<std::string> table = test::SjisCharsWithAsciiTrail();
    std::string entries;
    for (std::size_t n = 0; n < table.size(); ++n)
        entries += Entry(Format("店%zu"_sj, n), "E-mail" + table[n] + Format("m%zu@mx.example.jp", n));
    Write("result/?kw=全角"_sj, Format("<p>検索結果<span>%zu</span>件</p>"_sj, table.size()) + entries + "<li>次へ</li>"_sj);
    SetThreadMode(true);
    SearchFor("全角"_sj);
    ASSERT_TRUE(WaitFor([&] { return HasMessage("検索が終了しました。\n"_sj); }, 120000));
    const AddressListModel& rows = Results()->List();
    ASSERT_EQ(rows.GetItemCount(), static_cast<int>(table.size()));
    for (int r = 0; r < rows.GetItemCount(); ++r)
        EXPECT_EQ(std::string(rows.GetItemText(r, kWebColMail)), Format("m%d@mx.example.jp", r))
            << Cp932ToUtf8(table[static_cast<std::size_t>(r)]);
}

TEST_F(WebSearchWindowTest, BrowserModeWalksThePagesInThePanesBrowser)
{
    State().m_settings.m_bpFlag2 = 0;
    AddNotSend("blocked@mx.example.jp");
    SetThreadMode(false);
    SearchFor("歯科"_sj);
    EXPECT_TRUE(window->IsTimerActive(kTimerWebPage));
    ASSERT_TRUE(WaitFor([&] { return HasMessage("検索が終了しました。\n"_sj); }, 60000));
    EXPECT_EQ(Rows(), kCheckedRows);
    EXPECT_EQ(Status(), "検索ページ数:2 検索項目数:5 抽出項目数:4"_sj);
    EXPECT_FALSE(window->IsTimerActive(kTimerWebPage));
    EXPECT_FALSE(Web()->IsRunning());
    // Both pages went out under the program's agent.
    std::string log;
    ASSERT_TRUE(ReadWholeFile(dir.File("requests.log"), log));
    EXPECT_NE(log.find("/result/?kw=%8E%95%89%C8\tBrelvane Mailer"), std::string::npos) << log;
    EXPECT_NE(log.find("/result/?kw=2&pg=2\tBrelvane Mailer"), std::string::npos) << log;

    // A right click on the page offers the pane's own menu, in Japanese.
    auto* browser = brl::test::EngineView(window->GetControl(kWebBrowserId));
    ASSERT_NE(browser, nullptr);
    // The last page is on the screen first: a click before its first frame can be dropped.
    ASSERT_TRUE(WaitFor([&] { return test::PageHasDrawn(browser); }));
    QWidget* surface = brl::test::InputTarget(browser);
    ASSERT_FALSE(surface->rect().isEmpty());
    QTest::mouseClick(surface, Qt::RightButton, {}, surface->rect().center());
    QMenu* menu = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }));
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    EXPECT_EQ(texts, (QStringList{u"戻る(&B)"_qs, u"進む(&F)"_qs, u"再読み込み(&R)"_qs, u"コピー(&C)"_qs, u"すべて選択(&A)"_qs}));
    menu->close();
}

// Pages whose charset nothing declares are read by their bytes: a UTF-8 page with a byte-order
// mark answered as Shift_JIS and a UTF-8 page that names no charset give their rows. A page
// that reads as nothing but stand-ins is named in the end message, not left as an empty list.
TEST_F(WebSearchWindowTest, APagesBytesDecideWhereNothingDeclaresAndAnUnreadablePageIsNamed)
{
    State().m_settings.m_bpFlag2 = kWebOptNoChecks;
    const std::string count = "<p>検索結果<span>2</span>件</p>"_sj;
    const std::string first = "<html><head></head><body>" + count + Entry("眼科一"_sj, "eye1@mx.example.jp")
                              + "<li class=\"next\"><a href=\"/result/?kw=3&amp;pg=2\">次へ</a></li></body></html>"_sj;
    const std::string second = "<html><body>" + count + Entry("眼科二"_sj, "eye2@mx.example.jp") + "<li>次へ</li></body></html>"_sj;
    WriteBytes("result/?kw=眼科"_sj, "\xEF\xBB\xBF" + Cp932ToUtf8(first), "text/html; charset=Shift_JIS");
    WriteBytes("result/?kw=3&pg=2", Cp932ToUtf8(second), "text/html");
    SetThreadMode(true);
    SearchFor("眼科"_sj);
    ASSERT_TRUE(WaitFor([&] { return HasMessage("検索が終了しました。\n"_sj); }, 60000));
    EXPECT_EQ(capture.messages.back().text, "検索が終了しました。\n\n  検索ページ数:2\n  検索項目数:2\n  抽出項目数:2\n"_sj);
    ASSERT_EQ(Results()->List().GetItemCount(), 2);
    EXPECT_EQ(Results()->List().GetItemText(0, kWebColTitle), "眼科一"_sj);
    EXPECT_EQ(Results()->List().GetItemText(1, kWebColTitle), "眼科二"_sj);

    // Shift_JIS answered as UTF-8: not one character reads.
    WriteBytes("result/?kw=外科"_sj, "<html><body>" + count + Entry("外科"_sj, "cut@mx.example.jp") + "</body></html>",
               "text/html; charset=UTF-8");
    capture.messages.clear();
    SearchFor("外科"_sj);
    ASSERT_TRUE(WaitFor([&] { return HasMessage("検索が終了しました。\n"_sj); }, 60000));
    const std::string named = "\nページの文字をUTF-8として読めず、項目を取り出せませんでした: "_sj + base + "/result/?kw=";
    const std::string& end = capture.messages.back().text;
    EXPECT_NE(end.find("  抽出項目数:0\n"_sj + named), std::string::npos) << Cp932ToUtf8(end);
    EXPECT_EQ(Results()->List().GetItemCount(), 2);
}

// The pane's browser reads its pages by the same rule as the worker: a byte-order mark first,
// the program's text rule where nothing declares; a page that reads as nothing but stand-ins
// is named in the end message.
TEST_F(WebSearchWindowTest, BrowserModeReadsPagesThatDeclareNothingByTheirBytes)
{
    State().m_settings.m_bpFlag2 = kWebOptNoChecks;
    SetThreadMode(false);
    const std::size_t cases = test::UndeclaredPages("").size();
    int rows = 0;
    for (std::size_t i = 0; i < cases; ++i) {
        // Each page from its own text, so that no row repeats another.
        const std::string word = "w" + std::to_string(i);
        const std::string title = "眼科医院"_sj + word;
        const std::string page = "<html><head></head><body><p>検索結果<span>1</span>件</p>"_sj
                                 + Entry(title, word + "@mx.example.jp") + "<li>次へ</li></body></html>"_sj;
        const test::UndeclaredPage c = test::UndeclaredPages(page)[i];
        SCOPED_TRACE(c.name);
        WriteBytes("result/?kw=" + word, c.bytes, c.contentType);
        capture.messages.clear();
        SearchFor(word);
        ASSERT_TRUE(WaitFor([&] { return HasMessage("検索が終了しました。\n"_sj); }, 60000));
        const std::string& end = capture.messages.back().text;
        if (c.unreadableAs.empty()) {
            ASSERT_EQ(Results()->List().GetItemCount(), ++rows) << Cp932ToUtf8(end);
            EXPECT_EQ(Results()->List().GetItemText(rows - 1, kWebColTitle), title);
        } else {
            EXPECT_EQ(Results()->List().GetItemCount(), rows);
            const std::string named = "ページの文字を"_sj + c.unreadableAs + "として読めず、項目を取り出せませんでした: "_sj;
            EXPECT_NE(end.find("  抽出項目数:0\n\n"_sj + named + base + "/result/?kw=" + word), std::string::npos)
                << Cp932ToUtf8(end);
        }
    }
}

TEST_F(WebSearchWindowTest, ThreadModeGoesThroughTheProxyOfTheSettings)
{
    // A site no resolver knows: only the proxy can reach it.
    SetBase("http://directory.invalid");
    State().m_settings.m_bpFlag2 = kWebOptNoChecks | kWebOptUseProxy;
    State().m_settings.m_proxy = "127.0.0.1:" + std::to_string(server.Port());
    SetThreadMode(true);
    SearchFor("歯科"_sj);
    ASSERT_TRUE(WaitFor([&] { return HasMessage("検索が終了しました。\n"_sj); }, 60000));
    EXPECT_EQ(Results()->List().GetItemCount(), 4);
    std::string log;
    ASSERT_TRUE(ReadWholeFile(dir.File("requests.log"), log));
    EXPECT_NE(log.find("http://directory.invalid/result/?kw=2&pg=2\tBrelvane Mailer"), std::string::npos) << log;
}

TEST_F(WebSearchWindowTest, APageThatNeverLoadsIsRetriedTenTimesThenTheSearchStops)
{
    // A peer that takes the connection and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    SetBase("http://127.0.0.1:" + std::to_string(silent.serverPort()));
    Web()->SetPageTimeout(150);
    SetThreadMode(false);
    QElapsedTimer clock;
    clock.start();
    SearchFor("歯科"_sj);
    ASSERT_TRUE(WaitFor([&] { return HasMessage("通信エラーが発生しました。制御を中止します。"_sj); }, 60000));
    // The first wait and ten retries ran out before the search gave up (timers may fire a
    // little early: a bound of ten waits).
    EXPECT_GE(clock.elapsed(), 10 * 150);
    EXPECT_EQ(Status(), "TimeOut RetryOver! Page=1");
    EXPECT_FALSE(Web()->IsRunning());
    EXPECT_TRUE(Enabled(kCmdWebKeywordSearch));
    EXPECT_FALSE(window->IsTimerActive(kTimerWebPage));
}

TEST_F(WebSearchWindowTest, CloseDuringASearchCancelsItAndUnsavedRowsAreAskedAbout)
{
    State().m_settings.m_bpFlag2 = kWebOptNoChecks;
    State().m_settings.m_itInterval = 60000;   // the worker waits after its first page
    SetThreadMode(true);
    SearchFor("歯科"_sj);
    ASSERT_TRUE(WaitFor([&] { return Results()->List().GetItemCount() == 2; }, test::kHangMs));
    window->close();
    EXPECT_FALSE(window->HasEnded());
    EXPECT_TRUE(HasMessage("検索をキャンセルしました。"_sj));
    // The wait ends with the cancel; the controls come back once the worker is gone.
    ASSERT_TRUE(WaitFor([&] { return !Web()->IsWorkerActive() && Enabled(kCmdWebKeywordSearch); }));
    EXPECT_EQ(Results()->List().GetItemCount(), 2);

    capture.answer = IDCANCEL;
    window->close();
    EXPECT_FALSE(window->HasEnded());
    EXPECT_EQ(capture.messages.back().text, "取り込んだ情報がありますが保存しないで終了しますか?"_sj);
    capture.answer = IDOK;
    window->close();
    EXPECT_TRUE(window->HasEnded());
}

TEST_F(WebSearchWindowTest, ResultMenuDeletesRowsAndTheNextSearchMayCollectThemAgain)
{
    State().m_settings.m_bpFlag2 = kWebOptNoChecks;
    SetThreadMode(true);
    SearchFor("歯科"_sj);
    ASSERT_TRUE(WaitFor([&] { return HasMessage("検索が終了しました。\n"_sj); }, 60000));
    ASSERT_EQ(Results()->List().GetItemCount(), 4);

    Results()->SelectOnly(1);
    std::vector<int> commands;
    for (const WebMenuItem& item : Web()->ResultMenuItems())
        commands.push_back(item.command);
    // The row has no home page: no "ホームページを表示".
    EXPECT_EQ(commands, (std::vector<int>{kWebMenuDelete, kWebMenuDeleteAll, kWebMenuSaveSelected, kWebMenuResultPage}));
    Web()->RunResultMenuCommand(kWebMenuDelete);
    ASSERT_EQ(Results()->List().GetItemCount(), 3);
    EXPECT_EQ(Results()->List().GetItemText(1, kWebColMail), "three@mx.example.jp");

    // Saving the selection with nothing selected writes no line.
    Web()->SetSavePathChooser([&](const std::string&) { return dir.File("none.csv"); });
    for (int r = 0; r < 3; ++r)
        Results()->SetRowSelected(r, false);
    Web()->RunResultMenuCommand(kWebMenuSaveSelected);
    EXPECT_EQ(capture.messages.back().text, "0 件のアイテムをセーブしました"_sj);

    capture.messages.clear();
    SearchFor("歯科"_sj);
    ASSERT_TRUE(WaitFor([&] { return HasMessage("検索が終了しました。\n"_sj); }, 60000));
    ASSERT_EQ(Results()->List().GetItemCount(), 4);
    EXPECT_EQ(Results()->List().GetItemText(3, kWebColMail), "two@nx.example.jp");

    capture.answer = IDOK;
    Web()->RunResultMenuCommand(kWebMenuDeleteAll);
    EXPECT_EQ(Results()->List().GetItemCount(), 0);
    EXPECT_TRUE(Web()->ResultMenuItems().empty());
    EXPECT_FALSE(Enabled(kCmdWebSaveAll));
}

TEST_F(WebSearchWindowTest, OverLimitQuestionFromTheWorkerDecidesHowTheSearchEnds)
{
    Write("result/?kw=多数"_sj, "<p>検索結果<span>5001</span>件</p>"_sj + Entry("一"_sj, "one@mx.example.jp") + "<li>次へ</li>"_sj);
    State().m_settings.m_bpFlag2 = kWebOptNoChecks;
    SetThreadMode(true);
    struct Case {
        int answer;
        const char* end;
    };
    const Case cases[] = {
        {IDCANCEL, "キャンセルしました。\n  検索ページ数:1\n  検索項目数:0\n  抽出項目数:0\n"},
        {IDNO, "検索が終了しました(途中でキャンセルされた可能性があります)。\n\n  検索ページ数:1\n  検索項目数:0\n  抽出項目数:0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        capture.messages.clear();
        capture.answer = c.answer;
        SearchFor("多数"_sj);
        ASSERT_TRUE(WaitFor([&] { return !Web()->IsWorkerActive() && Enabled(kCmdWebKeywordSearch); }, test::kHangMs));
        ASSERT_EQ(capture.messages.size(), 2u);
        EXPECT_EQ(capture.messages[0].text.rfind("このキーワードによる検索は予定項目件数が5001件です。\n"_sj, 0), 0u);
        EXPECT_EQ(capture.messages[1].text, Utf8ToCp932(c.end));
        EXPECT_EQ(Results()->List().GetItemCount(), 0);
    }
}

TEST_F(WebSearchWindowTest, StartsWithoutKeywordOrSiteAreRefused)
{
    SearchFor("");
    EXPECT_EQ(capture.messages.back().text, "検索キーワードが未設定です。"_sj);
    SetBase("");
    SearchFor("歯科"_sj);
    EXPECT_EQ(capture.messages.back().text, "検索サイトのアドレスが設定されていません。"_sj);
    EXPECT_FALSE(Web()->IsRunning());
    // The pickers are plugged in: the region and category buttons serve while idle.
    EXPECT_TRUE(Enabled(kCmdWebAreaSearch));
    EXPECT_TRUE(Enabled(kCmdWebCitySearch));
    EXPECT_TRUE(Enabled(kCmdWebCategory));
}

} // namespace
} // namespace brl
