// The settings dialog and the broadcast send in the real main window, offscreen, over a
// temporary data folder: the settings commands with what OK and Cancel leave behind, the
// send-box commands, and a whole send of the sample project to aiosmtpd on 127.0.0.1 with
// the server added through the settings dialog.
#include "app/ui/main_window_send.h"

#include "addrlist/list_files.h"
#include "addrlist/list_loader.h"
#include "addrlist/ui/color_list.h"
#include "app/ui/app_object.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_window_body_commands.h"
#include "app/ui/server_page.h"
#include "compose/ui/body_area.h"
#include "compose/ui/edit_edit.h"
#include "controls/ui/desktop_open.h"
#include "controls/ui/mac_progress_ctrl.h"
#include "core/project_record.h"
#include "core/settings.h"
#include "mail/message_id.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/project_file.h"
#include "send/comm_log.h"
#include "send/send_box_journal.h"
#include "send/send_loop.h"
#include "tests/addrlist/addrlist_test_util.h"
#include "tests/addrlist/bad_list.h"
#include "tests/app/app_test_util.h"
#include "tests/app/main_window_test_util.h"
#include "tests/app/server_setup_util.h"
#include "tests/support/on_screen.h"
#include "tests/support/peer_process.h"
#include "tests/support/sjis_signs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace brl {
namespace {

using test::DataFolder;
using test::IniValue;
using test::AddServerAndOk;
using test::WaitFor;

QString TextOf(QWidget* control)
{
    return control ? control->property("text").toString() : QString();
}

// The mails send_smtpd.py stored in `out`, counted by their "senderN@example.com" recipient.
std::map<std::string, int> MailsByRecipient(const test::ScratchDir& out)
{
    std::map<std::string, int> got;
    for (int n = 1; FileExists(Utf8ToCp932(out.File(std::to_string(n) + ".json"))); ++n) {
        const std::string json = test::ReadFileBytes(out.File(std::to_string(n) + ".json"));
        const std::size_t at = json.find("sender", json.find("rcpt_tos"));
        if (at == std::string::npos) {
            ADD_FAILURE() << "no recipient in " << json;
            continue;
        }
        ++got[json.substr(at, json.find('"', at) - at)];
    }
    return got;
}

class MainWindowSendTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window->OnInitDialog());
        window->show();
        ASSERT_NE(window->Send(), nullptr);
    }

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const test::CapturedMessage& m : capture.messages)
            texts.push_back(m.text);
        return texts;
    }

    MainWindowSend& Send() { return *window->Send(); }
    MainState& State() { return window->State(); }
    bool Dispatch(int id) { return window->Router().DispatchCommand(id); }

    // The server on `port` added through the settings dialog, and the current project once its
    // list has loaded; null when either fails.
    CProject* AddServerAndWaitForTheList(int port)
    {
        Send().SetSettingsDialogRunner(AddServerAndOk(QStringLiteral("local"), QStringLiteral("sender@example.jp"), port));
        AddressListModel& list = State().m_slotLists[0];
        if (!Dispatch(kCmdSettings) ||
            !WaitFor([&] { return list.LoadState.load() == kLoadIdle && list.GetItemCount() > 0; }))
            return nullptr;
        return window->Lists().CurrentProjectLive();
    }

    // The server of `peer` added through the settings, the sample project's list grown to
    // `rows` members (member<i>@example.jp after the five it has) and all of it copied to the
    // send box.
    void FillSendBox(test::PeerProcess& peer, int rows)
    {
        Send().SetSettingsDialogRunner(AddServerAndOk(QStringLiteral("local"), QStringLiteral("sender@example.jp"), peer.Port()));
        ASSERT_TRUE(Dispatch(kCmdSettings));
        CProject* project = window->Lists().CurrentProjectLive();
        ASSERT_NE(project, nullptr);
        AddressListModel& list = State().m_slotLists[0];
        ASSERT_TRUE(WaitFor([&] { return list.LoadState.load() == kLoadIdle && list.GetItemCount() == 5; }));
        test::GrowWithMembers(list, rows);
        project->m_time = 0;
        window->Lists().ExchangeProjectControls(*project, 2, 1);
        ASSERT_TRUE(Dispatch(kCmdCopyAllToSendBox));
        ASSERT_EQ(State().m_sendBox.GetItemCount(), rows);
    }
};

TEST_F(MainWindowSendTest, SettingsOkSavesAtOnceAndRebuildsTheWindow)
{
    int treeBuilds = 0;
    State().m_hooks.buildFolderTree = [&](int) { ++treeBuilds; };
    // A font changed on the display page: the window takes the new fonts.
    const QFont before = window->Controls()->WindowFont();
    Send().SetSettingsDialogRunner([&](CSetupDlg& dlg) {
        State().m_settings.m_fontw[0] = -24;
        Send().SettingsMemory().m_fontChangeFlags |= SettingsDialogMemory::kFontChanged;
        return AddServerAndOk(QStringLiteral("main"), QStringLiteral("me@example.jp"), 2525)(dlg);
    });
    ASSERT_TRUE(Dispatch(kCmdSettings));

    const std::string ini = JoinPath(DataFolder(), "Ini.txt");
    EXPECT_NE(test::ReadFileBytes(Cp932ToUtf8(ini)).find("SrvIdent00=main\r\n"), std::string::npos);
    EXPECT_EQ(treeBuilds, 1);
    EXPECT_NE(window->Controls()->WindowFont(), before);
    EXPECT_EQ(window->font(), window->Controls()->WindowFont());
    // The server choice lists the new identity and shows its sender.
    auto* combo = qobject_cast<QComboBox*>(window->GetControl(kIdServerCombo));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), QStringLiteral("main"));
    EXPECT_EQ(TextOf(window->GetControl(kIdSenderField)), QStringLiteral("me@example.jp"));
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(MainWindowSendTest, SettingsCancelPutsTheServersBack)
{
    State().m_servers[3].m_srvIdent = "kept";
    State().m_servers[3].m_srvMail = "kept@example.jp";
    auto serverText = [this] { return FormatIniText(State().m_settings, State().m_servers, true); };
    const std::string before = serverText();
    const std::string iniBefore = test::ReadFileBytes(Cp932ToUtf8(JoinPath(DataFolder(), "Ini.txt")));
    Send().SetSettingsDialogRunner([&](CSetupDlg& dlg) {
        auto* page = static_cast<CSetMail*>(dlg.Page(kPageServer));
        page->OnNew();
        page->ControlAs<QLineEdit>(CSetMail::kIdIdent)->setText(QStringLiteral("temp"));
        page->ControlAs<QLineEdit>(CSetMail::kIdMail)->setText(QStringLiteral("t@example.jp"));
        page->ControlAs<QLineEdit>(CSetMail::kIdSmtpServer)->setText(QStringLiteral("smtp.example.jp"));
        page->OnSave();
        EXPECT_NE(serverText(), before);   // the page wrote straight into the entries
        dlg.reject();
        return dlg.result();
    });
    ASSERT_TRUE(Dispatch(kCmdSettings));
    EXPECT_EQ(serverText(), before);
    for (const CServerEntry& entry : State().m_servers)
        EXPECT_TRUE(entry.m_prevIdent.empty());
    EXPECT_EQ(test::ReadFileBytes(Cp932ToUtf8(JoinPath(DataFolder(), "Ini.txt"))), iniBefore);

    // 9001 opens on the remote-list page; the dialog remembers the page it closed on.
    int seenLastPage = -1;
    Send().SetSettingsDialogRunner([&](CSetupDlg& dlg) {
        seenLastPage = Send().SettingsMemory().m_lastPage;
        dlg.reject();
        return dlg.result();
    });
    ASSERT_TRUE(Dispatch(kCmdSettingsRemotePage));
    EXPECT_EQ(seenLastPage, kPageRemote);
}

TEST_F(MainWindowSendTest, SendBoxCommandsOfTheWindow)
{
    // Nothing to send, no log folder, stop while idle: messages only, nothing changes.
    ASSERT_TRUE(Dispatch(kCmdSendStart));
    ASSERT_TRUE(Dispatch(kCmdOpenSendLogFolder));
    ASSERT_TRUE(Dispatch(kCmdSendStop));
    ASSERT_TRUE(Dispatch(kCmdSendStop2));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"送信BOXに送信アイテムがありません"_sj,
                                                 "同報メールログファイルがありません"_sj}));
    EXPECT_EQ(State().m_sendState.load(), kSendIdle);
    EXPECT_FALSE(Send().Command().IsRunning());

    // The server choice: the later of two entries with the chosen identity gives the sender.
    State().m_servers[0].m_srvIdent = "a";
    State().m_servers[0].m_srvMail = "first@example.jp";
    State().m_servers[1].m_srvIdent = "b";
    State().m_servers[1].m_srvMail = "b@example.jp";
    State().m_servers[2].m_srvIdent = "a";
    State().m_servers[2].m_srvMail = "second@example.jp";
    // OK in the settings dialog shows the entries as they are now.
    Send().SetSettingsDialogRunner([](CSetupDlg& dlg) {
        dlg.accept();
        return dlg.result();
    });
    ASSERT_TRUE(Dispatch(kCmdSettings));
    auto* combo = qobject_cast<QComboBox*>(window->GetControl(kIdServerCombo));
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(combo->findText(QStringLiteral("b")));
    EXPECT_EQ(TextOf(window->GetControl(kIdSenderField)), QStringLiteral("b@example.jp"));
    combo->setCurrentIndex(combo->findText(QStringLiteral("a")));
    EXPECT_EQ(TextOf(window->GetControl(kIdSenderField)), QStringLiteral("second@example.jp"));
}

TEST_F(MainWindowSendTest, ClearButtonEmptiesTheSendBoxAfterTheQuestion)
{
    AddressListModel& list = State().m_slotLists[0];
    ASSERT_TRUE(WaitFor([&] { return list.LoadState.load() == kLoadIdle && list.GetItemCount() > 0; }));
    ASSERT_EQ(State().m_viewMode, 10);
    auto* clear = qobject_cast<QAbstractButton*>(window->GetControl(kCmdClearSendBox));
    ASSERT_NE(clear, nullptr);
    // An empty send box asks nothing.
    clear->click();
    EXPECT_TRUE(capture.messages.empty());

    ASSERT_TRUE(Dispatch(kCmdCopyAllToSendBox));
    ASSERT_EQ(State().m_sendBox.GetItemCount(), 5);
    const std::string saved = test::ReadFileBytes(Cp932ToUtf8(Send().Command().SendBoxPath()));
    capture.answer = IDCANCEL;
    clear->click();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"送信保留されたアイテムを削除しますか？"_sj}));
    EXPECT_EQ(State().m_sendBox.GetItemCount(), 5);
    EXPECT_EQ(test::ReadFileBytes(Cp932ToUtf8(Send().Command().SendBoxPath())), saved);

    capture.answer = IDOK;
    clear->click();
    EXPECT_EQ(State().m_sendBox.GetItemCount(), 0);
    EXPECT_EQ(qobject_cast<QAbstractItemView*>(window->GetControl(kSendBoxListId))->model()->rowCount(), 0);
    EXPECT_NE(test::ReadFileBytes(Cp932ToUtf8(Send().Command().SendBoxPath())), saved);
}

// The trace button opens Log.txt even before there is one; a traced send opens the fresh
// trace when it ends, as a send of the compose window does.
TEST_F(MainWindowSendTest, TheSessionTraceOpensFromItsButtonAndAfterATracedSend)
{
    std::vector<std::string> opened;
    SetUrlOpener([&](const QUrl& url) {
        opened.push_back(url.toLocalFile().toStdString());
        return true;
    });
    const std::string log = GetCommLogPath(DataFolder());
    ASSERT_FALSE(FileExists(log));
    auto* button = qobject_cast<QAbstractButton*>(window->GetControl(kCmdViewCommLog));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(opened, (std::vector<std::string>{ToSystemPath(log)}));

    test::ScratchDir mailsOut;
    test::PeerProcess peer;
    ASSERT_TRUE(peer.Start("aiosmtpd_server.py", {"--out", mailsOut.Path()}));
    Send().SetSettingsDialogRunner(AddServerAndOk(QStringLiteral("local"), QStringLiteral("sender@example.jp"), peer.Port()));
    ASSERT_TRUE(Dispatch(kCmdSettings));
    AddressListModel& list = State().m_slotLists[0];
    ASSERT_TRUE(WaitFor([&] { return list.LoadState.load() == kLoadIdle && list.GetItemCount() == 5; }));
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    project->m_time = 0;
    project->m_lMode = 1;
    window->Lists().ExchangeProjectControls(*project, 2, 1);
    ASSERT_TRUE(Dispatch(kCmdCopyAllToSendBox));
    ASSERT_TRUE(Dispatch(kCmdSendStart));
    Send().Command().WaitForSend();
    ASSERT_TRUE(WaitFor([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened[1], ToSystemPath(log));
    EXPECT_NE(test::ReadFileBytes(Cp932ToUtf8(log)).find("Connect 127.0.0.1"), std::string::npos);

    // A trace the compose window ends reaches the desktop through the same viewer.
    StartCommLog(1, DataFolder());
    EndCommLog(true);
    ASSERT_TRUE(WaitFor([&] { return opened.size() == 3; }));
    SetUrlOpener({});
}

// The window's display of a send: the bar in place of the status line, the counts, and the
// send box caption that follows the rows left.
TEST_F(MainWindowSendTest, ProgressShowsInTheWindow)
{
    AddressListModel& box = State().m_sendBox;
    box.SetupSendBoxColumns(3);
    box.AppendRow({"A", "a@example.jp", "", "", ""});
    box.AppendRow({"B", "b@example.jp", "", "", ""});
    auto* bar = qobject_cast<CMacProgressCtrl*>(window->GetControl(CSendProgress::kIdProgressBar));
    ASSERT_NE(bar, nullptr);
    CSendProgress& progress = Send().Progress();

    progress.OnSendProgress(kProgressStart, 0, 0, {});
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(window->GetControl(1011)->isHidden());
    progress.OnSendProgress(40, 0, 0, {});
    EXPECT_EQ(bar->GetPos(), 40);
    progress.OnSendProgress(kProgressCounts, 1, 1, "b@example.jp");
    EXPECT_EQ(TextOf(window->GetControl(CSendProgress::kIdStatusLine)), QStringLiteral(u"1 / 2 b@example.jp"));
    EXPECT_EQ(TextOf(window->GetControl(CSendProgress::kIdSendBoxCaption)), QStringLiteral(u"送信BOXには 2件のアイテムがあります"));
    progress.OnSendProgress(kProgressCounts, 2, 0, {});
    EXPECT_EQ(TextOf(window->GetControl(CSendProgress::kIdStatusLine)), QStringLiteral(u"2 / 2 終了"));
    // Both rows were delivered and left the box after the last count.
    box.DeleteAllItems();
    progress.OnSendProgress(kProgressEnd, 100, 0, {});
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(window->GetControl(1011)->isHidden());
    EXPECT_EQ(TextOf(window->GetControl(CSendProgress::kIdSendBoxCaption)), QStringLiteral(u"送信BOX"));
}

// Both stops end a running send before its next mail; what was not sent stays in the box.
TEST_F(MainWindowSendTest, StopEndsARunningSend)
{
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    AddressListModel& list = State().m_slotLists[0];
    ASSERT_TRUE(WaitFor([&] { return list.LoadState.load() == kLoadIdle && list.GetItemCount() == 5; }));
    // Test mode without a connection, the longest pause before each mail the send page holds
    // (its slider ends at 3 s), and a list long enough that the whole send takes five minutes:
    // however long a busy machine keeps this thread from its click, the send is still running.
    // How many mails went before the click is the machine's; what the stop does is not.
    constexpr int kRows = 100;
    test::GrowWithMembers(list, kRows);
    project->m_tMode = 2;
    project->m_time = 3000;
    window->Lists().ExchangeProjectControls(*project, 2, 1);
    ASSERT_TRUE(Dispatch(kCmdCopyAllToSendBox));
    ASSERT_EQ(State().m_sendBox.GetItemCount(), kRows);

    auto* stopButton = qobject_cast<QAbstractButton*>(window->GetControl(kCmdSendStop));
    ASSERT_NE(stopButton, nullptr);
    const std::function<void()> stops[] = {[&] { stopButton->click(); }, [&] { Dispatch(kCmdSendStop2); }};
    const std::string cancelled = "送信をキャンセルしました。\n成功件数: "_sj;
    for (const auto& stop : stops) {
        capture.messages.clear();
        ASSERT_TRUE(Dispatch(kCmdSendStart));
        ASSERT_TRUE(Send().Command().IsRunning());
        ASSERT_TRUE(stopButton->isEnabled());
        // Once the confirmations are answered the send waits before its first mail.
        ASSERT_TRUE(WaitFor([&] { return State().m_sendState.load() == kSendRunning && Send().Progress().Total() == kRows; }));
        stop();
        Send().Command().WaitForSend();
        ASSERT_FALSE(capture.messages.empty());
        const std::string& result = capture.messages.back().text;
        ASSERT_EQ(result.rfind(cancelled, 0), 0u) << Cp932ToUtf8(result);
        const int sent = std::atoi(result.c_str() + cancelled.size());
        EXPECT_LT(sent, kRows);
        EXPECT_EQ(result, cancelled + std::to_string(sent) + "件\n失敗件数: 0件"_sj);
        EXPECT_EQ(State().m_sendBox.GetItemCount(), kRows);
        EXPECT_TRUE(FileExists(Send().Command().SendBoxPath()));
        EXPECT_EQ(State().m_sendState.load(), kSendIdle);
        EXPECT_FALSE(stopButton->isEnabled());
    }
}

// While a send runs the send box shows only the row of the mail under way selected, and the
// delivered rows leave the view as they leave the list.
TEST_F(MainWindowSendTest, OnlyTheRowOfTheMailUnderWayShowsSelected)
{
    test::ScratchDir mailsOut;
    test::PeerProcess peer;
    ASSERT_TRUE(peer.Start("aiosmtpd_server.py", {"--out", mailsOut.Path()}));
    ASSERT_NO_FATAL_FAILURE(FillSendBox(peer, 45));

    auto* box = qobject_cast<CColorList*>(window->GetControl(kIdSendBox));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(Dispatch(kCmdSendStart));
    int mostShown = 0;
    while (Send().Command().IsRunning()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        mostShown = std::max<int>(mostShown, box->selectionModel()->selectedRows().size());
        int selected = 0;
        for (int r = 0; r < State().m_sendBox.GetItemCount(); ++r)
            selected += State().m_sendBox.IsSelected(r) ? 1 : 0;
        mostShown = std::max(mostShown, selected);
        EXPECT_EQ(box->model()->rowCount(), State().m_sendBox.GetItemCount());
    }
    Send().Command().WaitForSend();
    ASSERT_FALSE(capture.messages.empty());
    EXPECT_EQ(capture.messages.back().text, "送信が完了しました。\n成功件数: 45件\n失敗件数: 0件"_sj);
    EXPECT_LE(mostShown, 1);
    EXPECT_EQ(box->model()->rowCount(), 0);
}

// The send never waits for the window's thread: while that thread is held up (a desktop too
// busy to give it a core) mails keep going out and send.txt keeps being rewritten. The rows
// the send took out reach the list and its view once the thread runs again; after a stop the
// list, its view and send.txt hold the same rows, those whose mail did not go.
TEST_F(MainWindowSendTest, TheSendGoesOnWhileTheWindowIsHeldUpAndTheListCatchesUp)
{
    test::ScratchDir mailsOut;
    test::PeerProcess peer;
    ASSERT_TRUE(peer.Start("aiosmtpd_server.py", {"--out", mailsOut.Path()}));
    // Enough rows that the send is far from its end when it is stopped.
    constexpr int kRows = 20000;
    ASSERT_NO_FATAL_FAILURE(FillSendBox(peer, kRows));
    AddressListModel& box = State().m_sendBox;
    const std::string sendTxt = Send().Command().SendBoxPath();
    auto rowsOnDisk = [&] {
        std::string text;
        ReadWholeFile(sendTxt, text);
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    };

    ASSERT_TRUE(Dispatch(kCmdSendStart));
    ASSERT_TRUE(WaitFor([&] { return State().m_sendState.load() == kSendRunning && Send().Progress().Total() == kRows; }));
    // The window's thread handles no event from here on until two rewrites of send.txt, a
    // second apart, are seen on the disk.
    const std::vector<int> rewrites = test::HoldUntilRewritten(rowsOnDisk, kRows, 2);
    EXPECT_EQ(rewrites.size(), 2u) << "the send stopped while the window's thread was held up";
    ASSERT_TRUE(Dispatch(kCmdSendStop));
    Send().Command().WaitForSend();

    ASSERT_FALSE(capture.messages.empty());
    const std::string& result = capture.messages.back().text;
    ASSERT_EQ(result.rfind("送信をキャンセルしました。\n成功件数: "_sj, 0), 0u) << Cp932ToUtf8(result);
    const int sent = std::atoi(result.c_str() + std::string("送信をキャンセルしました。\n成功件数: "_sj).size());
    ASSERT_GT(sent, 0);
    ASSERT_LT(sent, kRows);
    EXPECT_EQ(box.GetItemCount(), kRows - sent);
    EXPECT_EQ(box.GetItemText(0, 1), "member" + std::to_string(sent) + "@example.jp");
    auto* view = qobject_cast<CColorList*>(window->GetControl(kIdSendBox));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->model()->rowCount(), box.GetItemCount());
    std::string onDisk;
    ASSERT_TRUE(ReadWholeFile(sendTxt, onDisk));
    EXPECT_TRUE(onDisk == FormatListFileText(box)) << "send.txt and the list differ";
    EXPECT_FALSE(FileExists(SendBoxJournalPath(sendTxt)));
}

// A send that is over before the window's thread first shows it: the start is shown with the
// rows the send began with, though every row has already left the send box by then.
TEST_F(MainWindowSendTest, ASendOverBeforeTheWindowShowsItsStartCountsTheRowsItBeganWith)
{
    test::ScratchDir mailsOut;
    test::PeerProcess peer;
    ASSERT_TRUE(peer.Start("aiosmtpd_server.py", {"--out", mailsOut.Path()}));
    constexpr int kRows = 5;
    ASSERT_NO_FATAL_FAILURE(FillSendBox(peer, kRows));
    const std::string sendTxt = Send().Command().SendBoxPath();
    const std::string logFolder = JoinPath(DataFolder(), "Log");
    auto logWritten = [&] {
        std::vector<std::string> logs;
        ListDirectory(logFolder, logs, ListFilter::FilesOnly);
        return !logs.empty();
    };

    ASSERT_TRUE(Dispatch(kCmdSendStart));
    // The send loop has begun once its log is written; from there it asks nothing of the
    // window's thread until it has ended, which the window's thread waits for without handling
    // an event: the end of the send removes send.txt.
    ASSERT_TRUE(WaitFor(logWritten));
    ASSERT_TRUE(test::HoldUntil([&] { return !FileExists(sendTxt); })) << "the send did not end";
    Send().Command().WaitForSend();

    ASSERT_FALSE(capture.messages.empty());
    EXPECT_EQ(capture.messages.back().text, "送信が完了しました。\n成功件数: 5件\n失敗件数: 0件"_sj);
    EXPECT_EQ(Send().Progress().Total(), kRows);
    EXPECT_EQ(TextOf(window->GetControl(CSendProgress::kIdStatusLine)), QStringLiteral(u"5 / 5 終了"));
    EXPECT_EQ(State().m_sendBox.GetItemCount(), 0);
}

// A send takes what it needs of the window when it starts: held up from "送信開始" on (a
// desktop too busy to give the window's thread a core), the window keeps the send from
// none of its mails, and once its thread runs again it shows the whole send.
TEST_F(MainWindowSendTest, TheWindowHeldUpFromTheStartKeepsTheSendFromNoMail)
{
    test::ScratchDir mailsOut;
    test::PeerProcess peer;
    ASSERT_TRUE(peer.Start("aiosmtpd_server.py", {"--out", mailsOut.Path()}));
    constexpr int kRows = 5;
    ASSERT_NO_FATAL_FAILURE(FillSendBox(peer, kRows));
    const std::string sendTxt = Send().Command().SendBoxPath();
    capture.messages.clear();

    ASSERT_TRUE(Dispatch(kCmdSendStart));
    // The window's thread handles no event from the command until the send has ended: the
    // end of the send removes send.txt.
    EXPECT_TRUE(test::HoldUntil([&] { return !FileExists(sendTxt); }))
        << "the send waited for the window's thread before its mails";
    Send().Command().WaitForSend();

    const std::vector<std::string> texts = Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "5 件のメールを送信します"_sj);
    EXPECT_EQ(texts.back(), "送信が完了しました。\n成功件数: 5件\n失敗件数: 0件"_sj);
    std::vector<std::string> files;
    ListDirectory(mailsOut.Path(), files, ListFilter::FilesOnly);
    EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const std::string& f) { return f.ends_with(".eml"); }), kRows);
    EXPECT_EQ(Send().Progress().Total(), kRows);
    EXPECT_EQ(TextOf(window->GetControl(CSendProgress::kIdStatusLine)), QStringLiteral(u"5 / 5 終了"));
    EXPECT_EQ(State().m_sendBox.GetItemCount(), 0);
    auto* view = qobject_cast<CColorList*>(window->GetControl(kIdSendBox));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->model()->rowCount(), 0);
}

// The whole road in the real window: a server added through the settings dialog (1025), the
// sample project's list copied into the send box with the button 1832, Alt+X, the
// confirmations answered, and aiosmtpd receiving one correctly encoded, merged mail per
// sample recipient.
TEST_F(MainWindowSendTest, SendsTheSampleProjectToARealServer)
{
    test::ScratchDir mailsOut;
    test::PeerProcess peer;
    ASSERT_TRUE(peer.Start("aiosmtpd_server.py", {"--out", mailsOut.Path()}));

    Send().SetSettingsDialogRunner(AddServerAndOk(QStringLiteral("local"), QStringLiteral("sender@example.jp"), peer.Port()));
    ASSERT_TRUE(Dispatch(kCmdSettings));
    ASSERT_EQ(State().m_servers[0].m_srvIdent, "local");

    // The window opened the sample project at start: its list loads, its body is shown.
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(project->m_name, std::string(kDefaultProjectName));
    AddressListModel& list = State().m_slotLists[0];
    ASSERT_TRUE(WaitFor([&] { return list.LoadState.load() == kLoadIdle && list.GetItemCount() > 0; }));
    ASSERT_EQ(list.GetItemCount(), 5);   // the duplicate of the second recipient is left out
    auto* body = window->findChild<BodyArea*>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->CurrentPath(), project->m_prjText);
    EXPECT_EQ(body->SubjectField()->text(), QStringLiteral(u"メール本文のサンプル"));
    // No pause between the mails: the send page's slider all the way down.
    project->m_time = 0;
    window->Lists().ExchangeProjectControls(*project, 2, 1);

    ASSERT_EQ(State().m_viewMode, 10);
    // The copy button of the send page, clicked.
    auto* copyAll = qobject_cast<QAbstractButton*>(window->GetControl(kCmdCopyAllToSendBox));
    ASSERT_NE(copyAll, nullptr);
    ASSERT_TRUE(copyAll->isEnabled());
    copyAll->click();
    ASSERT_EQ(State().m_sendBox.GetItemCount(), 5);
    const std::string sendBoxPath = Send().Command().SendBoxPath();
    EXPECT_TRUE(FileExists(sendBoxPath));

    // Alt+X starts the send when the send button can be used.
    QWidget* sendButton = window->GetControl(kCmdSendStart);
    ASSERT_NE(sendButton, nullptr);
    window->activateWindow();
    ASSERT_TRUE(CCommandRouter::IsControlUsable(sendButton));
    QTest::keyClick(test::KeyTarget(*window), Qt::Key_X, Qt::AltModifier);
    QApplication::processEvents();
    // The send runs with the controls locked.
    ASSERT_TRUE(Send().Command().IsRunning());
    EXPECT_FALSE(sendButton->isEnabled());
    EXPECT_TRUE(window->GetControl(kCmdSendStop)->isEnabled());
    EXPECT_FALSE(window->GetControl(kCmdCopyAllToSendBox)->isEnabled());
    Send().Command().WaitForSend();

    const std::vector<std::string> texts = Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "5 件のメールを送信します"_sj);
    EXPECT_EQ(texts.back(), "送信が完了しました。\n成功件数: 5件\n失敗件数: 0件"_sj);

    // What a receiver reads: envelope, subject, To and the merged body of each mail.
    const std::string readBack = test::CaptureProgram(
        {test::kSystemPython, test::TestToolsDir() + "/send_read_mails.py", mailsOut.Path()});
    std::map<std::string, std::vector<std::string>> byRecipient;
    for (const QString& line : QString::fromUtf8(readBack).split(u'\n', Qt::SkipEmptyParts)) {
        std::vector<std::string> fields;
        for (const QString& f : line.split(u'\t'))
            fields.push_back(Utf8ToCp932(f.toStdString()));
        ASSERT_EQ(fields.size(), 4u);
        EXPECT_TRUE(byRecipient.emplace(fields[0], fields).second) << fields[0];
    }
    ASSERT_EQ(byRecipient.size(), 5u);
    const std::map<std::string, std::vector<std::string>> expected = {
        {"sender1@example.com", {"お客様名１様　様へ"_sj, "所属なし"_sj, "あなたの年齢は35です。年齢は30才以上ですね。"_sj}},
        {"sender2@example.com", {"お客様名２様　様へ"_sj, "所属:CDEスポーツ"_sj, "あなたの年齢は45です。年齢は30才以上ですね。"_sj}},
        {"sender3@example.com", {"お客様名３様　様へ"_sj, "所属:スーパーEFG"_sj, "あなたの年齢は22です。年齢は30才以下ですね。"_sj}},
        {"sender4@example.com", {"各位"_sj, "所属:LMN大学"_sj, "あなたの年齢は22です。年齢は30才以下ですね。"_sj}},
        {"sender5@example.com", {"お客様名５様　様へ"_sj, "所属:XYZ短大"_sj, "あなたの年齢は20です。年齢は30才以下ですね。"_sj}},
    };
    for (const auto& [address, pieces] : expected) {
        ASSERT_EQ(byRecipient.count(address), 1u) << address;
        const std::vector<std::string>& mail = byRecipient[address];
        EXPECT_EQ(mail[1], "メール本文のサンプル"_sj);
        EXPECT_NE(mail[2].find(address), std::string::npos);
        const std::string& body = mail[3];
        EXPECT_NE(body.find("メール本文サンプルです。"_sj), std::string::npos);
        EXPECT_NE(body.find("ブレルベーンメーラーから"_sj), std::string::npos);
        for (const std::string& piece : pieces)
            EXPECT_NE(body.find(piece), std::string::npos) << address << ": " << Cp932ToUtf8(piece) << "\n"
                                                           << Cp932ToUtf8(body);
        EXPECT_EQ(body.find("#IF"), std::string::npos);
        EXPECT_EQ(body.find("<COMMENT"), std::string::npos);
    }
    // The mails travel as ISO-2022-JP.
    const std::string raw = test::ReadFileBytes(mailsOut.File("1.eml"));
    EXPECT_NE(QString::fromLatin1(raw).indexOf(QStringLiteral("charset=\"ISO-2022-JP\""), 0, Qt::CaseInsensitive), -1)
        << raw.substr(0, 600);
    // Each has a Message-ID of its own.
    std::set<std::string> ids;
    for (int n = 1; n <= 5; ++n) {
        const std::vector<std::string> id = test::MessageIdsOfStoredMail(mailsOut.File(std::to_string(n) + ".eml"));
        ASSERT_EQ(id.size(), 1u) << n;
        EXPECT_TRUE(IsValidMessageId(id[0])) << id[0];
        ids.insert(id[0]);
    }
    EXPECT_EQ(ids.size(), 5u);

    // The send box is empty and its file gone; the send log exists.
    EXPECT_EQ(State().m_sendBox.GetItemCount(), 0);
    EXPECT_FALSE(FileExists(sendBoxPath));
    std::vector<std::string> logs;
    ListDirectory(JoinPath(DataFolder(), "Log"), logs, ListFilter::FilesOnly);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].rfind("log_", 0), 0u);

    // The window followed the send and is back to idle.
    EXPECT_EQ(TextOf(window->GetControl(CSendProgress::kIdStatusLine)), QStringLiteral(u"5 / 5 終了"));
    EXPECT_EQ(TextOf(window->GetControl(CSendProgress::kIdSendBoxCaption)), QStringLiteral(u"送信BOX"));
    EXPECT_TRUE(window->GetControl(CSendProgress::kIdProgressBar)->isHidden());
    EXPECT_EQ(State().m_sendState.load(), kSendIdle);
    EXPECT_TRUE(sendButton->isEnabled());
    EXPECT_FALSE(window->GetControl(kCmdSendStop)->isEnabled());
}

// A send killed while a mail's final dot was out: the next open of the project in the window
// names that recipient once, and the answer decides whether the row stays to be sent again.
TEST_F(MainWindowSendTest, OpeningAProjectAsksOnceAboutTheMailOfAKilledSend)
{
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    const std::string boxPath = Send().Command().SendBoxPath();
    const int columns = project->m_csv ? std::max(project->m_csvCol, 0) : 2;
    for (const int answer : {IDYES, IDNO}) {
        {
            AddressListModel box;
            box.InitForList(kSendBoxListId);
            box.SetupSendBoxColumns(columns);
            box.AppendRow({"山田 \"ヤマダ, タロウ\""_sj, "a@example.jp"});
            box.AppendRow({"Pat O\"Brien", "b@example.jp"});
            box.AppendRow({"C", "c@example.jp"});
            SendBoxJournal killed(boxPath);
            std::string error;
            killed.Begin(box, error);
            ASSERT_EQ(error, "");
            ASSERT_TRUE(killed.Starting(0, 0));
            killed.Delivered(0);
            ASSERT_TRUE(killed.Starting(1, 1));
        }
        auto listLoaded = [&] { return State().m_slotLists[0].LoadState.load() == kLoadIdle; };
        ASSERT_TRUE(WaitFor(listLoaded));
        capture.messages.clear();
        capture.answer = answer;
        window->Lists().OpenProject(project, 1, 0, 0);
        ASSERT_EQ(capture.messages.size(), 1u);
        const std::string& question = capture.messages[0].text;
        EXPECT_NE(question.find("すでにメールが届いている可能性があります"_sj), std::string::npos) << Cp932ToUtf8(question);
        EXPECT_NE(question.find("Pat O\"Brien <b@example.jp>"), std::string::npos) << Cp932ToUtf8(question);
        EXPECT_EQ(question.find("c@example.jp"), std::string::npos);
        EXPECT_EQ(capture.messages[0].flags & MB_YESNO, static_cast<unsigned>(MB_YESNO));

        const AddressListModel& box = State().m_sendBox;
        std::vector<std::string> addresses;
        for (int r = 0; r < box.GetItemCount(); ++r)
            addresses.emplace_back(box.GetItemText(r, 1));
        EXPECT_EQ(addresses, answer == IDYES ? (std::vector<std::string>{"b@example.jp", "c@example.jp"})
                                             : (std::vector<std::string>{"c@example.jp"}));
        if (answer == IDYES)
            EXPECT_EQ(box.GetItemText(0, 0), "Pat O\"Brien");

        // Once: the next open asks nothing.
        ASSERT_TRUE(WaitFor(listLoaded));
        capture.messages.clear();
        window->Lists().OpenProject(project, 1, 0, 0);
        EXPECT_TRUE(capture.messages.empty()) << Cp932ToUtf8(capture.messages.empty() ? std::string() : capture.messages[0].text);
        EXPECT_EQ(State().m_sendBox.GetItemCount(), static_cast<int>(addresses.size()));
    }
}

// A server that stores a mail and closes without answering its final dot: the result box
// and the question right after it name that recipient, and only the user's "yes" mails it
// again. Counted at the server over the sends of two rounds.
TEST_F(MainWindowSendTest, AMailLeftWithoutAnAnswerIsAskedAboutBeforeItIsSentAgain)
{
    test::ScratchDir mailsOut;
    test::PeerProcess peer;
    // The last mail of the first send, and the last of the send after the resend (the last,
    // so that the window's send does not pause before reconnecting).
    ASSERT_TRUE(peer.Start("send_smtpd.py", {"--out", mailsOut.Path(), "--fault", "close-after-dot", "--fault-at",
                                             "5", "--fault-at", "11"}));
    FillSendBox(peer, 5);
    const std::string sendBoxPath = Send().Command().SendBoxPath();
    auto sendBoxAddresses = [&] {
        std::vector<std::string> addresses;
        for (int r = 0; r < State().m_sendBox.GetItemCount(); ++r)
            addresses.emplace_back(State().m_sendBox.GetItemText(r, 1));
        return addresses;
    };
    const std::string doubtful = "sender5@example.com";

    for (const int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "resend" : "drop");
        if (answer == IDNO) {
            ASSERT_TRUE(Dispatch(kCmdCopyAllToSendBox));
            ASSERT_EQ(State().m_sendBox.GetItemCount(), 5);
        }
        std::vector<test::CapturedMessage> shown;
        // The result is shown in the program's own box once, which the user reads whole.
        const MessageHandler capturing = SetMessageHandler({});
        InstallMessageBoxHandler();
        const MessageHandler realBox = SetMessageHandler(capturing);
        bool resultSeen = answer != IDYES;
        if (!resultSeen)
            test::AnswerTheBoxWhenUp(
                window.get(), [&](QMessageBox& box) {
                    EXPECT_EQ(test::WhyBoxNotSeen(box), "");
                    resultSeen = true;
                },
                [](const QMessageBox& box) { return box.text().contains(u"送信結果が不明な宛先"); });
        const MessageHandler previous = SetMessageHandler([&](const std::string& t, const std::string& c, unsigned f) {
            shown.push_back({t, c, f});
            if (!resultSeen && t.find("送信結果が不明な宛先"_sj) != std::string::npos)
                return realBox(t, c, f);
            return (f & MB_YESNO) == MB_YESNO ? answer : IDOK;
        });
        ASSERT_TRUE(Dispatch(kCmdSendStart));
        Send().Command().WaitForSend();
        SetMessageHandler(previous);
        EXPECT_TRUE(resultSeen);

        // The count, the result and then the question (the sample's body asks its own in between).
        ASSERT_GE(shown.size(), 3u);
        EXPECT_EQ(shown[0].text, "5 件のメールを送信します"_sj);
        const std::string& result = shown[shown.size() - 2].text;
        EXPECT_EQ(result.rfind("送信が完了しました。\n成功件数: 4件\n失敗件数: 0件\n\n"_sj, 0), 0u) << Cp932ToUtf8(result);
        EXPECT_NE(result.find("送信結果が不明な宛先: 1件"_sj), std::string::npos) << Cp932ToUtf8(result);
        EXPECT_NE(result.find(doubtful), std::string::npos) << Cp932ToUtf8(result);
        // The box says when the question comes: as soon as it is closed.
        EXPECT_TRUE(result.ends_with("\nこのメッセージを閉じると、これらの宛先に再送信するかどうかを確認します。"_sj))
            << Cp932ToUtf8(result);
        // The question of a send that was killed at that moment, once.
        const std::string& question = shown.back().text;
        EXPECT_EQ(shown.back().flags & MB_YESNO, static_cast<unsigned>(MB_YESNO));
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                                [](const test::CapturedMessage& m) { return (m.flags & MB_YESNO) == MB_YESNO; }),
                  1);
        EXPECT_NE(question.find("すでにメールが届いている可能性があります"_sj), std::string::npos) << Cp932ToUtf8(question);
        EXPECT_NE(question.find(doubtful), std::string::npos) << Cp932ToUtf8(question);
        EXPECT_EQ(question.find("sender1@example.com"), std::string::npos);

        // The send box holds what send.txt holds, as the answer left it; nobody is asked twice.
        EXPECT_EQ(sendBoxAddresses(), answer == IDYES ? std::vector<std::string>{doubtful} : std::vector<std::string>{});
        EXPECT_EQ(FileExists(sendBoxPath), answer == IDYES);
        EXPECT_FALSE(FileExists(SendBoxJournalPath(sendBoxPath)));
        if (answer == IDYES) {
            capture.messages.clear();
            ASSERT_TRUE(Dispatch(kCmdSendStart));
            Send().Command().WaitForSend();
            const std::vector<std::string> texts = Texts();
            ASSERT_FALSE(texts.empty());
            EXPECT_EQ(texts.front(), "1 件のメールを送信します"_sj);
            EXPECT_EQ(texts.back(), "送信が完了しました。\n成功件数: 1件\n失敗件数: 0件"_sj);
            EXPECT_TRUE(sendBoxAddresses().empty());
        }
    }

    // What each recipient got over the two rounds: one mail per round, and the one resend
    // the user asked for.
    EXPECT_EQ(MailsByRecipient(mailsOut), (std::map<std::string, int>{{"sender1@example.com", 2},
                                                {"sender2@example.com", 2},
                                                {"sender3@example.com", 2},
                                                {"sender4@example.com", 2},
                                                {doubtful, 3}}));
}

// A folder stands where the Message-ID of a mail left in doubt is kept for its second send: the
// user keeping the row is told that the id cannot be kept, by the file's name, and the row stays.
TEST_F(MainWindowSendTest, AMessageIdThatCannotBeKeptForTheSecondSendIsNamed)
{
    test::ScratchDir mailsOut;
    test::PeerProcess peer;
    ASSERT_TRUE(peer.Start("send_smtpd.py", {"--out", mailsOut.Path(), "--fault", "close-after-dot", "--fault-at", "5"}));
    FillSendBox(peer, 5);
    const std::string sendBoxPath = Send().Command().SendBoxPath();
    const std::string idFile = CarriedMessageIdPath(sendBoxPath);
    ASSERT_TRUE(CreateDirectories(idFile));

    // The user keeps the row in doubt for a second send.
    std::vector<std::string> texts;
    const MessageHandler previous = SetMessageHandler([&](const std::string& t, const std::string&, unsigned f) {
        texts.push_back(t);
        return (f & MB_YESNO) == MB_YESNO ? IDYES : IDOK;
    });
    ASSERT_TRUE(Dispatch(kCmdSendStart));
    Send().Command().WaitForSend();
    SetMessageHandler(previous);

    const auto named = std::find_if(texts.begin(), texts.end(), [&](const std::string& t) {
        return t.find("送信中に中断した宛先のメッセージIDを保存できませんでした。"_sj) != std::string::npos;
    });
    ASSERT_NE(named, texts.end());
    EXPECT_NE(named->find(idFile), std::string::npos) << Cp932ToUtf8(*named);
    EXPECT_NE(named->find("新しいメッセージIDが付き"_sj), std::string::npos) << Cp932ToUtf8(*named);
    ASSERT_EQ(State().m_sendBox.GetItemCount(), 1);
    EXPECT_EQ(State().m_sendBox.GetItemText(0, 1), "sender5@example.com");
    EXPECT_TRUE(IsDirectory(idFile));
}

// The last mail goes out without an answer and send.txt cannot be replaced at the end of the
// send: the result names send.txt, the question right after it names that mail alone, and
// nobody gets a second mail or is left out.
TEST_F(MainWindowSendTest, ASendBoxThatCannotBeWrittenAtTheEndAsksOnlyAboutTheMailInDoubt)
{
    test::ScratchDir mailsOut;
    test::PeerProcess peer;
    ASSERT_TRUE(peer.Start("send_smtpd.py", {"--out", mailsOut.Path(), "--fault", "close-after-dot", "--fault-at", "5"}));
    FillSendBox(peer, 5);
    const std::string sendBoxPath = Send().Command().SendBoxPath();
    const std::string doubtful = "sender5@example.com";
    // The renames of send.txt fail once the last mail is stored, until the send is over.
    std::atomic<int> failed{0};
    const WriteFaultHook previousHook = SetWriteFaultHook([&](WriteStep step, const std::string& path) {
        if (step != WriteStep::Rename || path != sendBoxPath || State().m_sendState.load() == kSendIdle ||
            !FileExists(Utf8ToCp932(mailsOut.File("5.json"))))
            return true;
        ++failed;
        return false;
    });
    std::vector<test::CapturedMessage> shown;
    const MessageHandler previous = SetMessageHandler([&](const std::string& t, const std::string& c, unsigned f) {
        shown.push_back({t, c, f});
        return (f & MB_YESNO) == MB_YESNO ? IDNO : IDOK;
    });
    ASSERT_TRUE(Dispatch(kCmdSendStart));
    Send().Command().WaitForSend();
    SetMessageHandler(previous);
    SetWriteFaultHook(previousHook);

    EXPECT_GE(failed.load(), 1);
    ASSERT_GE(shown.size(), 3u);
    const std::string& result = shown[shown.size() - 2].text;
    EXPECT_EQ(result.rfind("エラー検出のため送信をキャンセルしました。\n成功件数: 4件\n"_sj, 0), 0u) << Cp932ToUtf8(result);
    EXPECT_NE(result.find(sendBoxPath + "\n"), std::string::npos) << Cp932ToUtf8(result);
    const std::string& question = shown.back().text;
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const test::CapturedMessage& m) { return (m.flags & MB_YESNO) == MB_YESNO; }),
              1);
    EXPECT_EQ(shown.back().flags & MB_YESNO, static_cast<unsigned>(MB_YESNO));
    EXPECT_NE(question.find(doubtful), std::string::npos) << Cp932ToUtf8(question);
    for (const char* delivered : {"sender1@", "sender2@", "sender3@", "sender4@"})
        EXPECT_EQ(question.find(delivered), std::string::npos) << Cp932ToUtf8(question);

    // "No": the mail in doubt is not sent again, and the send box is empty on the disk too.
    EXPECT_EQ(State().m_sendBox.GetItemCount(), 0);
    EXPECT_FALSE(FileExists(sendBoxPath));
    EXPECT_FALSE(FileExists(SendBoxJournalPath(sendBoxPath)));
    EXPECT_EQ(MailsByRecipient(mailsOut), (std::map<std::string, int>{{"sender1@example.com", 1},
                                                {"sender2@example.com", 1},
                                                {"sender3@example.com", 1},
                                                {"sender4@example.com", 1},
                                                {doubtful, 1}}));
}

// A list saved as UTF-8 opens decoded in the window, and what its names and comments hold
// (half-width marks, a comma inside a name, a character Shift-JIS lacks) reaches the receiver
// as the user wrote it, in mails without a byte of 0x80 or above.
TEST_F(MainWindowSendTest, AUtf8ListIsSentAsItsUserWroteIt)
{
    test::ScratchDir mailsOut;
    test::PeerProcess peer;
    ASSERT_TRUE(peer.Start("aiosmtpd_server.py", {"--out", mailsOut.Path()}));
    CProject* project = AddServerAndWaitForTheList(peer.Port());
    ASSERT_NE(project, nullptr);
    AddressListModel& list = State().m_slotLists[0];
    auto listLoaded = [&] { return list.LoadState.load() == kLoadIdle && list.GetItemCount() > 0; };
    test::WriteFileBytes(Cp932ToUtf8(project->m_file),
                         "\xEF\xBB\xBF名前,メールアドレス,会社名,性別,年齢,,,,\r\n"
                         "(ﾟ∀ﾟ)ｱﾞ,kao@example.com,ｶﾞｷﾞ商会,男,35,,,,\r\n"
                         "\"山田, 太郎\",yamada@example.com,😀堂,女,22,,,,\r\n");
    capture.messages.clear();
    window->Lists().OpenProject(project, 1, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return listLoaded() && !capture.messages.empty(); }));
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemText(1, 2), "山田, 太郎"_sj);
    EXPECT_NE(capture.messages[0].text.find("U+1F600 (3 行目)"_sj), std::string::npos)
        << Cp932ToUtf8(capture.messages[0].text);

    project->m_time = 0;
    window->Lists().ExchangeProjectControls(*project, 2, 1);
    qobject_cast<QAbstractButton*>(window->GetControl(kCmdCopyAllToSendBox))->click();
    ASSERT_EQ(State().m_sendBox.GetItemCount(), 2);
    capture.messages.clear();
    ASSERT_TRUE(Dispatch(kCmdSendStart));
    Send().Command().WaitForSend();
    ASSERT_FALSE(capture.messages.empty());
    EXPECT_EQ(capture.messages.back().text, "送信が完了しました。\n成功件数: 2件\n失敗件数: 0件"_sj);

    for (const char* file : {"1.eml", "2.eml"}) {
        const std::string raw = test::ReadFileBytes(mailsOut.File(file));
        EXPECT_EQ(std::find_if(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }),
                  raw.end())
            << file;
    }
    const QString readBack = QString::fromUtf8(test::CaptureProgram(
        {test::kSystemPython, test::TestToolsDir() + "/send_read_mails.py", mailsOut.Path()}));
    EXPECT_TRUE(readBack.contains(u"(゜∀゜)ア゛")) << readBack.toStdString();
    EXPECT_TRUE(readBack.contains(u"ガギ商会")) << readBack.toStdString();
    EXPECT_TRUE(readBack.contains(u"山田, 太郎")) << readBack.toStdString();
    EXPECT_TRUE(readBack.contains(u"?堂")) << readBack.toStdString();
}

// Fast sending's common To name (送信先名(共通)) is what each mail's To header shows, whatever
// bytes its characters end in: ァ 83 40, 院 89 40, 法 96 40, 機 8B 40 and the full-width blank
// 81 40 end in the byte of an at sign, and names holding them went out with an empty To.
TEST_F(MainWindowSendTest, FastSendingsCommonNameReachesTheToHeader)
{
    test::ScratchDir mailsOut;
    test::PeerProcess peer;
    ASSERT_TRUE(peer.Start("aiosmtpd_server.py", {"--out", mailsOut.Path()}));
    CProject* project = AddServerAndWaitForTheList(peer.Port());
    ASSERT_NE(project, nullptr);
    project->m_time = 0;
    project->m_speed = 1;
    project->m_speedNo = 10;
    window->Lists().ExchangeProjectControls(*project, 2, 1);
    window->Layout().SelectMainTab(kTabBody);
    window->Body()->Area().TextEditor()->SetText("お知らせです。\r\n"_sj);

    std::vector<std::string> names = {"ファンクラブ会員各位"_sj, "病院関係者各位"_sj, "法人会員の皆様"_sj,
                                      "会員の皆様　各位"_sj,   "機関ご担当者様"_sj, "会員の皆様"_sj,
                                      "予定表ご担当者様"_sj,   "ポイント会員様"_sj};
    // Every character of JIS X 0208 that ends in 40 (the set the receiver's ISO-2022-JP reader
    // decodes: Python's codec lacks the NEC and IBM rows), twelve to a name.
    std::string atSigns;
    for (const std::string& ch : test::SjisCharsWithAsciiTrail('@')) {
        const auto lead = static_cast<unsigned char>(ch[0]);
        if (lead > 0x84 && (lead < 0x88 || lead > 0xEA))
            continue;
        atSigns += ch;
        if (atSigns.size() == 24) {
            names.push_back(atSigns + "様"_sj);
            atSigns.clear();
        }
    }
    if (!atSigns.empty())
        names.push_back(atSigns + "様"_sj);
    auto* field = qobject_cast<QLineEdit*>(window->GetControl(6112));
    ASSERT_NE(field, nullptr);
    std::vector<std::string> expected;   // the To name of each mail, in the order they came
    for (const std::string& name : names) {
        window->Layout().SelectMainTab(kTabSend);
        field->setText(ToQString(name));
        ASSERT_TRUE(Dispatch(kCmdCopyAllToSendBox));
        capture.messages.clear();
        ASSERT_TRUE(Dispatch(kCmdSendStart));
        Send().Command().WaitForSend();
        ASSERT_FALSE(capture.messages.empty());
        EXPECT_EQ(capture.messages.back().text, "送信が完了しました。\n成功件数: 5件\n失敗件数: 0件"_sj)
            << Cp932ToUtf8(name);
        std::vector<std::string> files;
        ListDirectory(mailsOut.Path(), files, ListFilter::FilesOnly, "*.eml");
        expected.resize(files.size(), name);
    }
    const QStringList lines = QString::fromUtf8(test::CaptureProgram(
        {test::kSystemPython, test::TestToolsDir() + "/send_read_mails.py", mailsOut.Path()})).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(expected.size()));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QStringList fields = lines[n].split(u'\t');
        ASSERT_EQ(fields.size(), 4) << n;
        EXPECT_EQ(fields[2].toStdString(), Cp932ToUtf8(expected[n])) << n;
    }
}

// A body typed without line breaks (自動改行 off): a paragraph of 600 full-width characters and
// a URL of 1,500 bytes, sent from the window to an ISO-2022-JP, a SoftBank and a DoCoMo
// recipient. Each mail arrives with no line past 998 bytes and Python's email reads the body
// as it was typed.
TEST_F(MainWindowSendTest, LongLinesArriveWholeAtEveryCarrier)
{
    test::ScratchDir mailsOut;
    test::PeerProcess peer;
    ASSERT_TRUE(peer.Start("aiosmtpd_server.py", {"--out", mailsOut.Path()}));
    CProject* project = AddServerAndWaitForTheList(peer.Port());
    ASSERT_NE(project, nullptr);
    AddressListModel& list = State().m_slotLists[0];
    test::WriteFileBytes(Cp932ToUtf8(project->m_file), "名前,メールアドレス,会社名,性別,年齢,,,,\r\n"
                                                       "山田,yamada@example.com,,,,,,,\r\n"
                                                       "鈴木,suzuki@softbank.ne.jp,,,,,,,\r\n"
                                                       "佐藤,sato@docomo.ne.jp,,,,,,,\r\n"_sj);
    window->Lists().OpenProject(project, 1, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return list.LoadState.load() == kLoadIdle && list.GetItemCount() == 3; }));
    project->m_time = 0;
    project->m_autoRet = 0;
    window->Lists().ExchangeProjectControls(*project, 2, 1);

    std::string paragraph;
    while (paragraph.size() < 600 * 3)
        paragraph += "長い段落を改行せずに書き続けた文章です。";
    paragraph.resize(600 * 3);
    std::string url = "https://example.jp/campaign/";
    while (url.size() < 1494)
        url += "a1b2c3d4e5/";
    url.resize(1494);
    url += "?id=12";
    const std::string body = "お知らせ\n" + paragraph + "\n" + url + "\n以上\n";
    window->Layout().SelectMainTab(kTabBody);
    std::string crlf;
    for (char c : body)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    window->Body()->Area().TextEditor()->SetText(Utf8ToCp932(crlf));

    ASSERT_TRUE(Dispatch(kCmdCopyAllToSendBox));
    ASSERT_EQ(State().m_sendBox.GetItemCount(), 3);
    capture.messages.clear();
    ASSERT_TRUE(Dispatch(kCmdSendStart));
    Send().Command().WaitForSend();
    ASSERT_FALSE(capture.messages.empty());
    EXPECT_EQ(capture.messages.back().text, "送信が完了しました。\n成功件数: 3件\n失敗件数: 0件"_sj);

    std::vector<std::string> argv = {test::kSystemPython, test::TestToolsDir() + "/line_limit_check.py"};
    for (int n = 1; n <= 3; ++n)
        argv.push_back(mailsOut.File(std::to_string(n) + ".eml"));
    const QStringList results = QString::fromUtf8(test::CaptureProgram(argv)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(results.size(), 3);
    std::set<std::string> recipients;
    for (int n = 1; n <= 3; ++n) {
        const std::string json = test::ReadFileBytes(mailsOut.File(std::to_string(n) + ".json"));
        for (const char* address : {"yamada@example.com", "suzuki@softbank.ne.jp", "sato@docomo.ne.jp"})
            if (json.find(address) != std::string::npos)
                recipients.insert(address);
        const QJsonObject got = QJsonDocument::fromJson(results[n - 1].toUtf8()).object();
        EXPECT_LE(got["longest"].toInt(), 998) << n;
        const QJsonArray texts = got["texts"].toArray();
        ASSERT_FALSE(texts.isEmpty()) << n;
        QString text = texts[0].toString();
        while (text.endsWith(u'\n'))
            text.chop(1);
        EXPECT_EQ(text.toStdString(), body.substr(0, body.size() - 1)) << n;
    }
    EXPECT_EQ(recipients.size(), 3u);
}

// A list of 100,000 rows with CR line ends (a spreadsheet's Macintosh export) that spreadsheets
// and hand edits have damaged (long notes with line breaks, stray quotes, quotes that close a
// cell rows later, NUL bytes), opened as the project's list and sent to a real server: the
// load names every damaged row by the file line it starts on and the lines of every cell that
// holds rows, every row that is not too long or binary reaches its recipient once, counted at
// the server, and no address inside a cell is mailed.
TEST_F(MainWindowSendTest, EveryWholeRowOfADamagedListIsMailedOnce)
{
    test::ScratchDir sinkDir;
    const std::string dump = sinkDir.File("dump");
    test::PeerProcess sink;
    ASSERT_TRUE(sink.Start("smtp_sink.py", {"--dump", dump}));
    CProject* project = AddServerAndWaitForTheList(sink.Port());
    ASSERT_NE(project, nullptr);
    AddressListModel& list = State().m_slotLists[0];
    auto listLoaded = [&] { return list.LoadState.load() == kLoadIdle && list.GetItemCount() > 0; };
    const test::BadList bad = test::MakeBadList(100000, 1009, "\r");
    test::WriteFileBytes(Cp932ToUtf8(project->m_file), bad.bytes);
    project->m_csvItem = 0;
    project->m_csvCol = 1;
    project->m_tIndx = 0;
    project->m_time = 0;
    ASSERT_EQ(ReadWriteProjectIni(0, *project, JoinPath(project->m_listSlot->m_folderPath, "Inifile.txt")), 1);
    capture.messages.clear();
    window->Lists().OpenProject(project, 1, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return listLoaded() && !capture.messages.empty(); }));

    // One message, each of its paragraphs one cause with the lines it applies to.
    ASSERT_EQ(capture.messages.size(), 1u);
    std::vector<int> named;
    const std::string& text = capture.messages[0].text;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find("\n\n", start), text.size());
        const std::vector<int> lines = test::LinesNamedIn(text.substr(start, end - start));
        named.insert(named.end(), lines.begin(), lines.end());
        start = end + 2;
    }
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, bad.badLines);

    window->Lists().ExchangeProjectControls(*project, 2, 1);
    ASSERT_TRUE(Dispatch(kCmdCopyAllToSendBox));
    const int rows = State().m_sendBox.GetItemCount();
    capture.messages.clear();
    ASSERT_TRUE(Dispatch(kCmdSendStart));
    Send().Command().WaitForSend();
    ASSERT_FALSE(capture.messages.empty());
    EXPECT_EQ(rows, static_cast<int>(bad.wholeAddresses.size() + bad.quoteAddresses.size()));
    EXPECT_EQ(capture.messages.back().text, Format("送信が完了しました。\n成功件数: %d件\n失敗件数: 0件"_sj, rows));

    std::map<std::string, int> received;
    const std::string sunk = test::ReadFileBytes(dump);
    const std::string_view mark = "\nX-Rcpt-Args: <";
    for (std::size_t at = sunk.find(mark); at != std::string::npos; at = sunk.find(mark, at + 1)) {
        const std::size_t begin = at + mark.size();
        ++received[sunk.substr(begin, sunk.find('>', begin) - begin)];
    }
    std::vector<std::string> notOnce;
    for (const std::vector<std::string>* sent : {&bad.wholeAddresses, &bad.quoteAddresses})
        for (const std::string& address : *sent)
            if (const auto it = received.find(address); it == received.end() || it->second != 1)
                notOnce.push_back(address);
    EXPECT_TRUE(notOnce.empty()) << notOnce.size() << " rows not mailed once, the first " << notOnce[0];
    for (const std::vector<std::string>* unsent : {&bad.skippedAddresses, &bad.cellAddresses})
        for (const std::string& address : *unsent)
            EXPECT_EQ(received.count(address), 0u) << address;
    for (const auto& [address, count] : received)
        EXPECT_EQ(count, 1) << address;
}

// Lists as spreadsheets write them (exports of LibreOffice Calc and Gnumeric), as hand edits
// leave them and as address books export them, opened as the project's list and sent to a
// real server: the recipients counted at the server are the sheet's, none from inside a note
// whatever its lines look like, a list written with another separator is named and mails
// nothing, and an address book whose addresses stand in another column is named and mails
// none of its names.
TEST_F(MainWindowSendTest, ListsFromSpreadsheetsMailTheSheetsRecipients)
{
    test::ScratchDir sinkDir;
    const std::string dump = sinkDir.File("dump");
    test::PeerProcess sink;
    ASSERT_TRUE(sink.Start("smtp_sink.py", {"--dump", dump}));
    CProject* project = AddServerAndWaitForTheList(sink.Port());
    ASSERT_NE(project, nullptr);
    AddressListModel& list = State().m_slotLists[0];
    const std::vector<std::string> sheet = {"sato-ichiro@example.jp", "suzuki@a.jp", "tanaka@example.jp",
                                            "tyamada@example.jp", "takahashi@example.jp", "ito@example.jp",
                                            "watanabe@example.jp"};
    auto exported = [](const char* name) { return test::ReadFileBytes(test::TestDataDir() + "/addrlist/spreadsheets/" + name); };
    auto book = [](const char* name) { return test::ReadFileBytes(test::TestDataDir() + "/addrlist/address_books/" + name); };
    const std::string header = "名前\tメール\t備考\r\n"_sj;
    const std::vector<std::string> members = {"member1@example.jp", "member2@example.jp", "member3@example.jp",
                                              "member4@example.jp", "member5@example.jp"};
    const struct {
        const char* label;
        std::string bytes;
        int tab;
        std::vector<std::string> recipients;
        const char* said;   // the start of the load's message; null: none
        int rows = -1;      // rows of the list, when not the recipients
    } cases[] = {
        {"TAB, notes of comma lines", header + test::NotesList('\t', ','), 1, members, nullptr},
        {"the same read with commas", header + test::NotesList('\t', ','), 0, {},
         "名簿ファイルの項目はTABで区切られているため、読み込みませんでした。"},
        {"commas, notes of TAB lines", test::NotesList(',', '\t'), 0, {"member2@example.jp", "member3@example.jp",
                                                                         "member4@example.jp", "member5@example.jp"}, nullptr},
        {"Google Contacts", book("google_contacts.csv"), 0, {}, "名簿ファイルはUTF-8で書かれていたため", 14},
        {"Outlook, Japanese", book("outlook_ja.csv"), 0, {}, "名簿の 14 行のうち", 0},
        {"Thunderbird", book("thunderbird.csv"), 0, {}, "名簿ファイルはUTF-8で書かれていたため", 14},
        {"pandas", book("pandas_to_csv.csv"), 0, {}, "名簿ファイルはUTF-8で書かれていたため", 14},
        {"LibreOffice, commas, Shift_JIS", exported("notes.lo.comma.needed.cp932.csv"), 0, sheet,
         "2～3, 4～6 行目は引用符(\")で囲まれた一つの項目として読みました。"},
        {"Gnumeric, TAB, UTF-8, CR LF", exported("notes.gnumeric.tab.auto.utf8.crlf.csv"), 1, sheet,
         "名簿ファイルはUTF-8で書かれていたため"},
        {"Gnumeric, commas, EUC-JP, all quoted", exported("notes.gnumeric.comma.always.eucjp.crlf.csv"), 0, sheet,
         "名簿ファイルはEUC-JPで書かれていたため"},
        {"a name with a quoted part, typed",
         "氏名,メールアドレス,備考,予備\r\n田中,tanaka@example.jp,x,y\r\n山田 \"ヤマダ, タロウ\",tyamada@example.jp,\"a, b\",c@example.jp\r\n"_sj,
         0, {"tanaka@example.jp", "tyamada@example.jp"}, nullptr},
        {"LibreOffice, semicolons", exported("notes.lo.semicolon.needed.cp932.csv"), 0, {},
         "名簿ファイルの項目はセミコロン(;)で区切られているため、読み込みませんでした。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::WriteFileBytes(Cp932ToUtf8(project->m_file), c.bytes);
        project->m_csvSep = c.tab;
        project->m_tIndx = 1;
        project->m_csvItem = -1;
        project->m_csvCol = -1;
        project->m_time = 0;
        ASSERT_EQ(ReadWriteProjectIni(0, *project, JoinPath(project->m_listSlot->m_folderPath, "Inifile.txt")), 1);
        capture.messages.clear();
        list.Loaded = 0;
        window->Lists().OpenProject(project, 1, 0, 0);
        const int rows = c.rows < 0 ? static_cast<int>(c.recipients.size()) : c.rows;
        ASSERT_TRUE(WaitFor([&] {
            return list.Loaded && list.LoadState.load() == kLoadIdle && list.GetItemCount() == rows &&
                   (!c.said || !capture.messages.empty());
        }));
        if (c.said) {
            ASSERT_EQ(capture.messages.size(), 1u);
            EXPECT_NE(capture.messages[0].text.find(Utf8ToCp932(c.said)), std::string::npos) << Cp932ToUtf8(capture.messages[0].text);
            // Rows without an address in the address column are named with the column that holds them.
            if (c.rows >= 0)
                EXPECT_NE(capture.messages[0].text.find("「項目の並び順」"_sj), std::string::npos)
                    << Cp932ToUtf8(capture.messages[0].text);
        } else {
            EXPECT_TRUE(capture.messages.empty()) << Cp932ToUtf8(capture.messages[0].text);
        }

        window->Lists().ExchangeProjectControls(*project, 2, 1);
        ASSERT_TRUE(Dispatch(kCmdCopyAllToSendBox));
        ASSERT_EQ(State().m_sendBox.GetItemCount(), rows);
        const std::size_t sunkBefore = FileExists(dump) ? test::ReadFileBytes(dump).size() : 0;
        if (rows > 0) {
            capture.messages.clear();
            ASSERT_TRUE(Dispatch(kCmdSendStart));
            Send().Command().WaitForSend();
            ASSERT_FALSE(capture.messages.empty());
            const int sent = static_cast<int>(c.recipients.size());
            EXPECT_EQ(capture.messages.back().text.rfind(
                          Format("送信が完了しました。\n成功件数: %d件\n失敗件数: %d件"_sj, sent, rows - sent), 0),
                      0u)
                << Cp932ToUtf8(capture.messages.back().text);
        }
        std::vector<std::string> received;
        const std::string sunk = FileExists(dump) ? test::ReadFileBytes(dump).substr(sunkBefore) : std::string();
        const std::string_view mark = "X-Rcpt-Args: <";
        for (std::size_t at = sunk.find(mark); at != std::string::npos; at = sunk.find(mark, at + 1)) {
            const std::size_t begin = at + mark.size();
            received.push_back(sunk.substr(begin, sunk.find('>', begin) - begin));
        }
        std::sort(received.begin(), received.end());
        std::vector<std::string> expected = c.recipients;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(received, expected);
    }
}

// A body file chosen with ファイル参照 is read in the encoding it was written in: the body tab
// says so once and names what Shift-JIS lacks, a body still holding its stand-ins is refused,
// and the receiver reads each mail as its user wrote it, a signature file it names included.
TEST_F(MainWindowSendTest, BodyFilesInOtherEncodingsAreSentAsTheirUsersWroteThem)
{
    test::ScratchDir mailsOut;
    test::PeerProcess peer;
    ASSERT_TRUE(peer.Start("aiosmtpd_server.py", {"--out", mailsOut.Path()}));
    CProject* project = AddServerAndWaitForTheList(peer.Port());
    ASSERT_NE(project, nullptr);
    project->m_time = 0;
    window->Lists().ExchangeProjectControls(*project, 2, 1);

    MainWindowBodyCommands* commands = BodyCommandsOf(*window);
    ASSERT_NE(commands, nullptr);
    BodyArea& area = window->Body()->Area();
    std::string chosen;
    commands->Dialogs().chooseFile = [&](const std::string&, const std::string&, const std::string&) { return chosen; };
    // "EUCの署名\n--\n高橋 花子 〒100-0001\n" as Python's euc_jp codec writes it: the name line,
    // then the signature, whose bytes are whole Shift-JIS text as well.
    ASSERT_TRUE(CreateDirectories(State().m_paths.m_mailRoot));
    test::WriteFileBytes(Cp932ToUtf8(JoinPath(State().m_paths.m_mailRoot, "sign0.txt")),
                         "EUC\xA4\xCE\xBD\xF0\xCC\xBE\n--\n\xB9\xE2\xB6\xB6 \xB2\xD6\xBB\xD2 \xA2\xA9" "100-0001\n");
    // "Tel\n--\n山田 太郎\nＴＥＬ ０３（１２３４）５６７８\n" in EUC-JP: full-width letters and digits,
    // whose bytes are the half-width marks ｣ and ｡ before half-width kana in Shift-JIS.
    test::WriteFileBytes(Cp932ToUtf8(JoinPath(State().m_paths.m_mailRoot, "sign1.txt")),
                         "Tel\n--\n\xBB\xB3\xC5\xC4 \xC2\xC0\xCF\xBA\n\xA3\xD4\xA3\xC5\xA3\xCC \xA3\xB0\xA3\xB3\xA1\xCA"
                         "\xA3\xB1\xA3\xB2\xA3\xB3\xA3\xB4\xA1\xCB\xA3\xB5\xA3\xB6\xA3\xB7\xA3\xB8\n");
    // "Kana\n--\nﾀｶﾊﾀ ﾀｶﾌﾐ\nTEL 00-3951-8479\n" in Shift-JIS: a half-width reading whose bytes are
    // the kanji "清弊 清茂" in EUC-JP.
    test::WriteFileBytes(Cp932ToUtf8(JoinPath(State().m_paths.m_mailRoot, "sign2.txt")),
                         "Kana\n--\n\xC0\xB6\xCA\xC0 \xC0\xB6\xCC\xD0\nTEL 00-3951-8479\n");

    struct Case {
        const char* name;
        std::string bytes;
        const char16_t* notice;    // a piece of the body tab's notice; null: none
        const char16_t* received;  // the body the receivers read
        bool refused = false;      // read with stand-ins: sent only once they are mended
    };
    const Case cases[] = {
        {"UTF-8", "拝啓 山田様\r\nお元気ですか。\r\n", u"UTF-8で書かれていたため", u"拝啓 山田様\nお元気ですか。\n"},
        {"UTF-8 with a mark", "\xEF\xBB\xBF◎のお知らせ\r\n", u"UTF-8で書かれていたため", u"◎のお知らせ\n"},
        {"CP932 that is valid UTF-8", "\xD6\xBC\xC4\xBC\r\n", nullptr, u"ヨシトシ\n"},
        {"EUC-JP", "\xA4\xB3\xA4\xF3\xA4\xCB\xA4\xC1\xA4\xCF\r\n", u"EUC-JPで書かれていたため", u"こんにちは\n"},
        // 山田太郎: whole CP932 as well, as half-width katakana.
        {"EUC-JP of kanji alone", "\xBB\xB3\xC5\xC4\xC2\xC0\xCF\xBA\r\n", u"EUC-JPで書かれていたため", u"山田太郎\n"},
        {"ASCII", "Hello\r\n", nullptr, u"Hello\n"},
        {"Shift-JIS with an EUC-JP signature", "いつもお世話になっております。\r\n<SIGN1>"_sj, nullptr,
         u"いつもお世話になっております。\n--\n高橋 花子 〒100-0001\n"},
        {"Shift-JIS with an EUC-JP signature of full-width digits", "いつもお世話になっております。\r\n<SIGN2>"_sj, nullptr,
         u"いつもお世話になっております。\n--\n山田 太郎\nＴＥＬ ０３（１２３４）５６７８\n"},
        // The same signature as a body of its own.
        {"EUC-JP of full-width digits",
         "\xBB\xB3\xC5\xC4 \xC2\xC0\xCF\xBA\r\n\xA3\xD4\xA3\xC5\xA3\xCC \xA3\xB0\xA3\xB3\xA1\xCA\xA3\xB1\xA3\xB2\xA3\xB3"
         "\xA3\xB4\xA1\xCB\xA3\xB5\xA3\xB6\xA3\xB7\xA3\xB8\r\n",
         u"EUC-JPで書かれていたため", u"山田 太郎\nＴＥＬ ０３（１２３４）５６７８\n"},
        {"Shift-JIS with a half-width signature", "いつもお世話になっております。\r\n<SIGN3>"_sj, nullptr,
         u"いつもお世話になっております。\n--\nタカハタ タカフミ\nTEL 00-3951-8479\n"},
        // Half-width readings alone (the kanji "和偽 六奔" in EUC-JP) and a name in EUC-JP (the
        // half-width "ﾀﾐﾟｷ ﾆﾗｻﾒ" in Shift-JIS).
        {"Shift-JIS of half-width readings", "\xCF\xC2\xB5\xB6 \xCF\xBB\xCB\xDB\r\n", nullptr,
         u"マツオカ マサヒロ\n"},
        {"EUC-JP of a name", "\xC0\xD0\xDF\xB7 \xC6\xD7\xBB\xD2\r\n", u"EUC-JPで書かれていたため", u"石澤 惇子\n"},
        // Half-width katakana words in Shift-JIS, "ｷｬﾉﾝ" and "ﾄﾎ" the kanji "桑怖" and "栂" in
        // EUC-JP: a word alone and a signature of words with a telephone number.
        {"Shift-JIS of a half-width word", "\xB7\xAC\xC9\xDD\r\n", nullptr, u"キャノン\n"},
        {"Shift-JIS of half-width words with TEL", "--\r\n\xB7\xAC\xC9\xDD \xC4\xCE\r\nTEL 045-4212-1843\r\n", nullptr,
         u"--\nキャノン トホ\nTEL 045-4212-1843\n"},
        {"UTF-8 with what Shift-JIS lacks", "森鷗外と☃😀\r\n", u"鷗 (U+9DD7, 1 行目) ☃ (U+2603, 1 行目) 😀 (U+1F600, 1 行目)",
         u"森鴎外と雪だるま\n", true},
        // A JIS X 0212 character and a code of no character.
        {"EUC-JP with what Shift-JIS lacks", "\xA4\xB3\xA4\xF3\xA4\xCB\xA4\xC1\xA4\xCF\xBF\xB9\x8F\xEC\xBF\xB3\xB0\xA2\xAF\r\n",
         u"鷗 (U+9DD7, 1 行目) \uFFFD (U+FFFD, 1 行目)", u"森鴎外と雪だるま\n", true},
    };
    int sent = 0;
    for (const Case& c : cases) {
        chosen = JoinPath(test::DataFolder(), "Text", "body" + std::to_string(sent) + ".txt");
        test::WriteFileBytes(Cp932ToUtf8(chosen), c.bytes);
        capture.messages.clear();
        ASSERT_TRUE(Dispatch(kCmdLoadBodyFile));
        EXPECT_EQ(area.CurrentPath(), chosen) << c.name;
        // Said once, in the body tab: no message box.
        EXPECT_TRUE(capture.messages.empty()) << c.name;
        window->Layout().SelectMainTab(kTabBody);
        const QString notice = area.Notice()->text();
        if (c.notice)
            EXPECT_TRUE(notice.contains(QString::fromUtf16(c.notice)) && !area.Notice()->isHidden())
                << c.name << ": " << notice.toStdString();
        else
            EXPECT_TRUE(notice.isEmpty()) << c.name << ": " << notice.toStdString();

        ASSERT_TRUE(Dispatch(kCmdCopyAllToSendBox));
        ASSERT_EQ(State().m_sendBox.GetItemCount(), 5) << c.name;
        if (c.refused) {
            // Read wrong, the body does not go out: the start is refused before anything is sent.
            capture.messages.clear();
            ASSERT_TRUE(Dispatch(kCmdSendStart));
            EXPECT_FALSE(Send().Command().IsRunning());
            ASSERT_EQ(capture.messages.size(), 1u) << c.name;
            EXPECT_NE(capture.messages[0].text.find("このままでは送信できません"_sj), std::string::npos)
                << Cp932ToUtf8(capture.messages[0].text);
            EXPECT_EQ(State().m_sendBox.GetItemCount(), 5);
            area.TextEditor()->SetText("森鴎外と雪だるま\r\n"_sj);
        }
        capture.messages.clear();
        ASSERT_TRUE(Dispatch(kCmdSendStart));
        Send().Command().WaitForSend();
        ASSERT_FALSE(capture.messages.empty()) << c.name;
        EXPECT_EQ(capture.messages.back().text, "送信が完了しました。\n成功件数: 5件\n失敗件数: 0件"_sj) << c.name;
        sent += 5;

        const QString readBack = QString::fromUtf8(test::CaptureProgram(
            {test::kSystemPython, test::TestToolsDir() + "/send_read_mails.py", mailsOut.Path()}));
        const QStringList mails = readBack.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(mails.size(), sent) << c.name;
        for (int k = sent - 5; k < sent; ++k) {
            const QStringList fields = mails[k].split(u'\t');
            ASSERT_EQ(fields.size(), 4) << c.name;
            auto trimmed = [](QString text) {
                while (text.endsWith(QStringLiteral(u"\\n")))
                    text.chop(2);
                return text;
            };
            const QString expected = QString::fromUtf16(c.received).replace(QStringLiteral(u"\n"), QStringLiteral(u"\\n"));
            EXPECT_EQ(trimmed(fields[3]).toStdString(), trimmed(expected).toStdString()) << c.name;
        }
    }
}

// The sample project sent from the window: its body names <NAME>, which the fourth recipient
// lacks. The question is asked as it always was, once, and the send log names the send box
// row and what the merge could not fill beside that recipient's address.
TEST_F(MainWindowSendTest, AMailBuiltWithAnErrorIsNamedInTheSendLog)
{
    test::ScratchDir mailsOut;
    test::PeerProcess peer;
    ASSERT_TRUE(peer.Start("aiosmtpd_server.py", {"--out", mailsOut.Path()}));
    FillSendBox(peer, 5);
    ASSERT_EQ(State().m_sendBox.GetItemText(3, 1), "sender4@example.com");
    capture.messages.clear();
    ASSERT_TRUE(Dispatch(kCmdSendStart));
    Send().Command().WaitForSend();

    const std::vector<std::string> texts = Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "本文作成時に誤りを検出しました。このまま送信しますか？"_sj), 1);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "送信が完了しました。\n成功件数: 5件\n失敗件数: 0件"_sj);
    const QString readBack = QString::fromUtf8(test::CaptureProgram(
        {test::kSystemPython, test::TestToolsDir() + "/send_read_mails.py", mailsOut.Path()}));
    EXPECT_EQ(readBack.split(u'\n', Qt::SkipEmptyParts).size(), 5);

    std::vector<std::string> logs;
    ListDirectory(JoinPath(DataFolder(), "Log"), logs, ListFilter::FilesOnly);
    ASSERT_EQ(logs.size(), 1u);
    const std::string log = test::ReadFileBytes(Cp932ToUtf8(JoinPath(DataFolder(), "Log", logs[0])));
    const std::string row = "sender4@example.com</TD><TD align=center>誤り</TD><TD align=center>"
                            "送信BOX 4 行目のメール作成時の誤り: 本文の差し込み項目 &lt;NAME&gt; に値がありません</TD>"_sj;
    EXPECT_NE(log.find(row), std::string::npos) << Cp932ToUtf8(log);
    // Only that recipient's mail had an error.
    const std::string noted = "メール作成時の誤り"_sj;
    EXPECT_EQ(log.find(noted), log.rfind(noted));
}

} // namespace
} // namespace brl
