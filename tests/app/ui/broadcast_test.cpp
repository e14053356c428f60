// The broadcast send of the main window, offscreen: the start command's checks and
// refusals, the confirmations, stop, the progress display and the locking around a send,
// the send-box commands, and a whole send of the sample project to aiosmtpd on 127.0.0.1
// with the server added through the settings dialog.
#include "app/ui/send_command.h"

#include "addrlist/list_loader.h"
#include "app/ui/command_router.h"
#include "app/ui/send_progress.h"
#include "app/ui/server_page.h"
#include "app/ui/settings_dialog.h"
#include "compose/send_box_fill.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/default_project.h"
#include "project/project_file.h"
#include "send/send_loop.h"
#include "store/data_folders.h"
#include "tests/support/event_wait.h"
#include "tests/support/peer_process.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace brl {
namespace {

// What a receiver reads of the stored mails: one line per mail with the envelope
// recipients, the decoded subject, the decoded To and the text body.
std::vector<std::vector<std::string>> ReadMails(const std::string& folder)
{
    QProcess p;
    p.start(QString::fromLatin1(test::kSystemPython),
            {QString::fromStdString(test::TestToolsDir() + "/send_read_mails.py"), QString::fromStdString(folder)});
    p.waitForFinished(test::kHangMs);
    std::vector<std::vector<std::string>> mails;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        std::vector<std::string> fields;
        for (const QString& f : line.split(u'\t'))
            fields.push_back(Utf8ToCp932(f.toStdString()));
        mails.push_back(std::move(fields));
    }
    return mails;
}

class BroadcastTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state->m_paths = DefaultDataFolderPaths();
        CreateDataFolders(state->m_paths);
        sendBox.InitForList(kSendBoxListId);

        controls[CSendProgress::kIdProgressBar] = &bar;
        controls[CSendProgress::kIdStatusLine] = &statusLine;
        controls[CSendProgress::kIdSendBoxCaption] = &caption;
        bar.hide();
        CSendProgress::Hooks hooks;
        hooks.control = [this](int id) -> QWidget* {
            auto it = controls.find(id);
            return it == controls.end() ? nullptr : it->second;
        };
        hooks.sendBoxRows = [this] { return sendBox.GetItemCount(); };
        hooks.lockControls = [this] {
            ++locks;
            EXPECT_EQ(state->m_sendState.load(), kSendRunning);
        };
        hooks.unlockControls = [this] {
            ++unlocks;
            EXPECT_EQ(state->m_sendState.load(), kSendIdle);
        };
        hooks.sendBoxChanged = [this] { ++sendBoxChanges; };
        progress = std::make_unique<RecordingProgress>(std::move(hooks));
    }

    // Records the codes on their way to the display.
    class RecordingProgress : public CSendProgress {
    public:
        using CSendProgress::CSendProgress;
        void OnSendProgress(int code, int done, int nextRow, const std::string& address) override
        {
            codes.push_back(code);
            CSendProgress::OnSendProgress(code, done, nextRow, address);
        }
        std::vector<int> codes;
    };

    CSendCommand& Command()
    {
        if (!command) {
            SendCommandEnv env;
            env.state = state.get();
            env.sendBox = &sendBox;
            env.sink = progress.get();
            env.gatherJob = [this](CSendJob& job, bool) { gather(job); };
            env.projectName = [this] { return project.m_name; };
            env.currentAddressList = [this] { return &list; };
            env.reconnectPauseMs = 50;
            env.timeoutSeconds = 10;
            env.openFolder = [this](const std::string& folder) {
                openedFolders.push_back(folder);
                return true;
            };
            command = std::make_unique<CSendCommand>(std::move(env));
        }
        return *command;
    }

    void AddSendBoxRows(int n)
    {
        sendBox.SetupSendBoxColumns(1);
        for (int i = 0; i < n; ++i) {
            const std::string address = "r" + std::to_string(i) + "@example.jp";
            sendBox.AppendRow({"name", address, ""});
        }
    }

    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (const test::CapturedMessage& m : capture.messages)
            texts.push_back(m.text);
        return texts;
    }

    test::TempHome home;
    test::MessageCapture capture{IDOK};
    std::unique_ptr<MainState> state = std::make_unique<MainState>();
    AddressListModel sendBox;
    AddressListModel list;
    CProject project;
    std::function<void(CSendJob&)> gather = [](CSendJob&) {};
    QProgressBar bar;
    QLabel statusLine;
    QLabel caption;
    std::map<int, QWidget*> controls;
    std::unique_ptr<RecordingProgress> progress;
    std::unique_ptr<CSendCommand> command;
    int locks = 0, unlocks = 0, sendBoxChanges = 0;
    std::vector<std::string> openedFolders;
};

TEST_F(BroadcastTest, StartIsRefusedWithItsMessages)
{
    // An empty send box.
    Command().OnSendStart();
    EXPECT_EQ(Texts(), std::vector<std::string>{"送信BOXに送信アイテムがありません"_sj});
    // Fast sending with encryption.
    AddSendBoxRows(2);
    gather = [](CSendJob& job) {
        job.m_speed = 1;
        job.m_enc = 1;
    };
    Command().OnSendStart();
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[1].text, "高速送信と暗号化送信は同時に選択できません"_sj);
    EXPECT_EQ(capture.messages[1].flags, unsigned(MB_ICONQUESTION));
    EXPECT_FALSE(Command().IsRunning());
    EXPECT_EQ(state->m_sendState.load(), kSendIdle);
    EXPECT_EQ(locks, 0);
    // Stop while idle changes nothing.
    Command().OnSendStop();
    EXPECT_EQ(state->m_sendState.load(), kSendIdle);
}

TEST_F(BroadcastTest, DeclinedConfirmationsSendNothing)
{
    AddSendBoxRows(3);
    sendBox.SetSelected(1, true);
    capture.answer = IDCANCEL;
    Command().OnSendStart();
    EXPECT_TRUE(Command().IsRunning());
    EXPECT_EQ(locks, 1);
    Command().WaitForSend();
    EXPECT_EQ(Texts(), std::vector<std::string>{"3 件のメールを送信します"_sj});
    EXPECT_EQ(capture.messages[0].flags, unsigned(MB_OKCANCEL | MB_ICONINFORMATION));
    EXPECT_EQ(sendBox.GetItemCount(), 3);
    EXPECT_FALSE(sendBox.IsSelected(1));   // the send box is deselected before the questions
    EXPECT_EQ(unlocks, 1);
    EXPECT_EQ(state->m_sendState.load(), kSendIdle);
    EXPECT_TRUE(progress->codes.empty());

    // The test-mode notice comes first and names the mode.
    capture.messages.clear();
    gather = [](CSendJob& job) { job.m_tMode = 1; };
    Command().OnSendStart();
    Command().WaitForSend();
    EXPECT_EQ(Texts(), std::vector<std::string>{"テストモード送信です。\nメールサーバーへの接続はしますが、メールは送信しません"_sj});
    EXPECT_EQ(unlocks, 2);
}

// Two quick starts never run two send threads over one send box.
TEST_F(BroadcastTest, SecondStartWhileSendingIsRefused)
{
    AddSendBoxRows(2);
    gather = [](CSendJob& job) { job.m_tMode = 2; };
    // Through the main window's command table, as a double click on the send button.
    QWidget window;
    CCommandRouter router(&window);
    RegisterSendCommands(router, Command());
    ASSERT_TRUE(router.DispatchCommand(kCmdSendStart));
    ASSERT_TRUE(router.DispatchCommand(kCmdSendStart));
    Command().WaitForSend();
    EXPECT_EQ(locks, 1);
    EXPECT_EQ(unlocks, 1);
    int confirmations = 0;
    for (const std::string& text : Texts())
        confirmations += text == "2 件のメールを送信します"_sj;
    EXPECT_EQ(confirmations, 1);
    EXPECT_EQ(Texts().back(), "送信が完了しました。\n成功件数: 2件\n失敗件数: 0件"_sj);
    // Once the send ended a new one may start.
    Command().OnSendStart();
    Command().WaitForSend();
    EXPECT_EQ(locks, 2);
}

TEST_F(BroadcastTest, StopEndsTheSendBeforeTheNextMail)
{
    AddSendBoxRows(4);
    gather = [](CSendJob& job) { job.m_tMode = 2; };
    std::vector<std::string> texts;
    std::mutex textsMutex;
    const MessageHandler previous = SetMessageHandler([&](const std::string& text, const std::string&, unsigned) {
        std::lock_guard lock(textsMutex);
        texts.push_back(text);
        // The user clicks stop right after confirming.
        if (text == "4 件のメールを送信します"_sj)
            Command().OnSendStop();
        return static_cast<int>(IDOK);
    });
    Command().OnSendStart();
    Command().WaitForSend();
    SetMessageHandler(previous);
    ASSERT_EQ(texts.size(), 3u);   // the test-mode notice, the count, the result
    EXPECT_EQ(texts[2], "送信をキャンセルしました。\n成功件数: 0件\n失敗件数: 0件"_sj);
    EXPECT_EQ(sendBox.GetItemCount(), 4);
    EXPECT_EQ(state->m_sendState.load(), kSendIdle);
    ASSERT_FALSE(progress->codes.empty());
    EXPECT_EQ(progress->codes.front(), kProgressStart);
    EXPECT_EQ(progress->codes.back(), kProgressEnd);
    EXPECT_TRUE(bar.isHidden());
}

// A fast send reaches the display a few times a second, not once per mail: a UI thread that is
// handed an event per mail takes the cores the send needs on a busy desktop. What the display
// shows at the end is still the last count.
TEST_F(BroadcastTest, TheDisplayFollowsAFastSendAFewTimesASecond)
{
    const std::string mailsOut = home.Root() + "/mails";
    std::filesystem::create_directories(mailsOut);
    test::PeerProcess peer;
    ASSERT_TRUE(peer.Start("aiosmtpd_server.py", {"--out", mailsOut}));
    state->m_servers[0].m_srvIdent = "local";
    state->m_servers[0].m_svrSmtpName = "127.0.0.1";
    state->m_servers[0].m_svrSmtpPort = peer.Port();
    project.m_name = "P";
    ASSERT_TRUE(CreateDirectories(JoinPath(state->m_paths.m_projectFolder, "P")));
    constexpr int kRows = 400;
    AddSendBoxRows(kRows);
    gather = [](CSendJob& job) {
        job.m_srvr = "local";
        job.m_mailFrom = job.m_mail = "sender@example.jp";
        job.m_subject = "subject";
        job.m_body = "body\r\n";
    };
    QElapsedTimer clock;
    clock.start();
    Command().OnSendStart();
    Command().WaitForSend();
    const qint64 elapsedMs = clock.elapsed();
    EXPECT_EQ(Texts().back(), "送信が完了しました。\n成功件数: 400件\n失敗件数: 0件"_sj);
    EXPECT_EQ(sendBox.GetItemCount(), 0);

    const auto counts = std::count(progress->codes.begin(), progress->codes.end(), kProgressCounts);
    const auto percentages = std::count_if(progress->codes.begin(), progress->codes.end(), [](int c) { return c >= 0; });
    const qint64 shows = 2 + elapsedMs / CSendCommand::kDisplayEveryMs;
    EXPECT_GE(counts, 1);
    EXPECT_LE(counts, shows) << elapsedMs << " ms";
    EXPECT_LE(percentages, shows) << elapsedMs << " ms";
    EXPECT_EQ(progress->codes.front(), kProgressStart);
    EXPECT_EQ(progress->codes.back(), kProgressEnd);
    EXPECT_EQ(statusLine.text(), ToQString(Format("%d / %d %s", kRows, kRows, "終了"_sj)));
}

TEST_F(BroadcastTest, SendBoxCommands)
{
    // Server choice: the sender of the last entry with that identity.
    state->m_servers[0].m_srvIdent = "a";
    state->m_servers[0].m_srvMail = "first@example.jp";
    state->m_servers[1].m_srvIdent = "b";
    state->m_servers[1].m_srvMail = "b@example.jp";
    state->m_servers[2].m_srvIdent = "a";
    state->m_servers[2].m_srvMail = "second@example.jp";
    EXPECT_EQ(Command().OnServerChoice("a"), "second@example.jp");
    EXPECT_EQ(Command().OnServerChoice(""), std::nullopt);
    EXPECT_EQ(Command().OnServerChoice("c"), std::nullopt);

    // The send-log folder.
    Command().OnOpenSendLogFolder();
    EXPECT_EQ(Texts(), std::vector<std::string>{"同報メールログファイルがありません"_sj});
    const std::string logFolder = JoinPath(state->m_paths.m_dataFolder, "Log");
    ASSERT_TRUE(CreateDirectories(logFolder));
    Command().OnOpenSendLogFolder();
    EXPECT_EQ(openedFolders, std::vector<std::string>{logFolder});

    // Copying to the send box: only in the project view; all rows but duplicates, or the selected ones.
    project.m_name = "P";
    ASSERT_TRUE(CreateDirectories(JoinPath(state->m_paths.m_projectFolder, "P")));
    list.InitForList(kFirstSlotListId);
    list.InitAddressList(kFirstSlotListId, 1, 1);
    list.AppendRow({"", "", "A", "a@example.jp", "x"});
    list.AppendRow({"U", "", "A", "a@example.jp", "x"}, kImageExcludedRow);
    list.AppendRow({"", "", "B", "b@example.jp", "y"});
    state->m_viewMode = 1;
    EXPECT_EQ(Command().OnCopyToSendBox(true), 0);
    state->m_viewMode = 10;
    EXPECT_EQ(Command().OnCopyToSendBox(true), 2);
    list.SetSelected(2, true);
    EXPECT_EQ(Command().OnCopyToSendBox(false), 3);
    EXPECT_EQ(std::string(sendBox.GetItemText(2, 1)), "b@example.jp");
    EXPECT_TRUE(FileExists(Command().SendBoxPath()));
}

// The whole road: a server added on the settings page, the sample project's list loaded and
// copied into the send box, "送信開始" with its confirmations answered, and aiosmtpd receiving
// one correctly encoded mail per sample recipient.
TEST_F(BroadcastTest, SendsTheSampleProjectToARealServer)
{
    const std::string mailsOut = home.Root() + "/mails";
    std::filesystem::create_directories(mailsOut);
    test::PeerProcess peer;
    ASSERT_TRUE(peer.Start("aiosmtpd_server.py", {"--out", mailsOut}));

    // The server, through the settings dialog.
    SettingsDialogMemory memory;
    SettingsContext context{*state, memory};
    SettingsApplyHooks applyHooks;
    applyHooks.run = [&](CSetupDlg& dlg) {
        auto* page = static_cast<CSetMail*>(dlg.Page(kPageServer));
        page->OnNew();
        auto type = [page](int id, const QString& text) { page->ControlAs<QLineEdit>(id)->setText(text); };
        type(CSetMail::kIdIdent, QStringLiteral("local"));
        type(CSetMail::kIdName, QStringLiteral(u"配信担当"));
        type(CSetMail::kIdMail, QStringLiteral("sender@example.jp"));
        type(CSetMail::kIdSmtpServer, QStringLiteral("127.0.0.1"));
        type(CSetMail::kIdSmtpPort, QString::number(peer.Port()));
        dlg.accept();
        return dlg.result();
    };
    ASSERT_TRUE(RunSettingsDialog(nullptr, context, applyHooks));
    ASSERT_EQ(state->m_servers[0].m_srvIdent, "local");

    // The sample project.
    const std::string projectFolder = JoinPath(state->m_paths.m_projectFolder, std::string(kDefaultProjectName));
    ASSERT_TRUE(CreateDirectories(projectFolder));
    project.Init(state->m_servers[0]);
    project.m_name = std::string(kDefaultProjectName);
    SampleBodyControl body;
    FillDefaultProject(project, projectFolder, state->m_paths.m_textFolder,
                       [&body](const SampleBodyControl& c) { body = c; });
    project.m_srvr = "local";
    project.m_time = 0;
    std::string bodyText;
    ASSERT_TRUE(ReadWholeFile(body.m_bodyPath, bodyText));

    list.InitForList(kFirstSlotListId);
    list.InitAddressList(kFirstSlotListId, 1, 0);
    list.ListFolder = projectFolder;
    ListLoadServices services;
    services.dataFolder = state->m_paths.m_dataFolder;
    ListLoader loader(services);
    ASSERT_EQ(loader.StartListLoad(project.m_file, list, project, 1), 0);
    ASSERT_EQ(list.GetItemCount(), 5);   // the duplicate of the second recipient is left out

    gather = [&](CSendJob& job) {
        SendJobSources sources;
        sources.project = &project;
        sources.servers = &state->m_servers;
        sources.subject = body.m_subject;
        sources.editorText = bodyText;
        sources.bodyPath = body.m_bodyPath;
        sources.textCond = body.m_condUse;
        sources.priority = body.m_priority;
        GatherSendJob(job, sources);
    };
    state->m_viewMode = 10;
    ASSERT_EQ(Command().OnCopyToSendBox(true), 5);

    Command().OnSendStart();
    Command().WaitForSend();

    // The confirmation and the result; the sample body's own faults are asked about once.
    const std::vector<std::string> texts = Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "5 件のメールを送信します"_sj);
    EXPECT_EQ(texts.back(), "送信が完了しました。\n成功件数: 5件\n失敗件数: 0件"_sj);
    EXPECT_LE(texts.size(), 3u);

    const auto mails = ReadMails(mailsOut);
    ASSERT_EQ(mails.size(), 5u);
    std::map<std::string, std::vector<std::string>> byRecipient;
    for (const auto& mail : mails) {
        ASSERT_EQ(mail.size(), 4u);
        EXPECT_TRUE(byRecipient.emplace(mail[0], mail).second) << mail[0];
    }
    for (int n = 1; n <= 5; ++n) {
        const std::string address = "sender" + std::to_string(n) + "@example.com";
        ASSERT_EQ(byRecipient.count(address), 1u) << address;
        const auto& mail = byRecipient[address];
        EXPECT_EQ(mail[1], "メール本文のサンプル"_sj);
        EXPECT_NE(mail[2].find(address), std::string::npos);
        EXPECT_NE(mail[3].find("メール本文サンプルです。"_sj), std::string::npos);
    }
    EXPECT_NE(byRecipient["sender1@example.com"][3].find("お客様名１様　様へ"_sj), std::string::npos)
        << Cp932ToUtf8(byRecipient["sender1@example.com"][3]);
    EXPECT_NE(byRecipient["sender2@example.com"][3].find("所属:CDEスポーツ"_sj), std::string::npos);
    EXPECT_NE(byRecipient["sender4@example.com"][3].find("各位"_sj), std::string::npos);
    EXPECT_NE(byRecipient["sender1@example.com"][3].find("ブレルベーンメーラーから"_sj), std::string::npos);

    // The send box is empty and its file gone; the send log exists.
    EXPECT_EQ(sendBox.GetItemCount(), 0);
    EXPECT_FALSE(FileExists(Command().SendBoxPath()));
    std::vector<std::string> logs;
    ListDirectory(JoinPath(state->m_paths.m_dataFolder, "Log"), logs, ListFilter::FilesOnly);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].rfind("log_", 0), 0u);

    // The display followed the send and the controls came back.
    EXPECT_EQ(progress->codes.front(), kProgressStart);
    EXPECT_EQ(progress->codes.back(), kProgressEnd);
    EXPECT_EQ(statusLine.text(), QStringLiteral(u"5 / 5 終了"));
    EXPECT_EQ(caption.text(), QStringLiteral(u"送信BOX"));
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(locks, 1);
    EXPECT_EQ(unlocks, 1);
    EXPECT_GT(sendBoxChanges, 0);
    EXPECT_EQ(state->m_sendState.load(), kSendIdle);
}

} // namespace
} // namespace brl
