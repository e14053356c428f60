// Single mails through the real main window, offscreen, against aiosmtpd: the problem report
// of the Help menu typed and sent; a trashed mail double-clicked into a reply that goes out
// with its quote, thread and an attachment; a stopped server that leaves the window open;
// replies to sent items and mails to the recipient list; the POP3 password prompt; and a
// list of stored mails stepped through in a viewer that keeps the list in step.
#include "app/ui/main_window_compose.h"

#include "addrlist/ui/color_list.h"
#include "app/ui/command_router.h"
#include "app/mail_list_rows.h"
#include "app/ui/main_menus.h"
#include "app/ui/main_window_address_book.h"
#include "app/ui/main_window_commands.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_mail_lists.h"
#include "app/ui/main_window_preview.h"
#include "app/ui/view_modes.h"
#include "compose/ui/edit_edit.h"
#include "controls/ui/tree_list_ctrl.h"
#include "mail/client_session.h"
#include "mail/message_id.h"
#include "mail/stored_mail.h"
#include "project/folder_tree_rows.h"
#include "project/project_file.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "readmail/compose_mail.h"
#include "readmail/ui/compose_window.h"
#include "send/send_session.h"
#include "send/ui/to_confirm_dlg.h"
#include "store/mail_item_file.h"
#include "tests/app/main_window_test_util.h"
#include "tests/app/store_inbox_fixture.h"
#include "tests/support/page_gate.h"
#include "tests/support/page_text.h"
#include "tests/support/peer_process.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace brl {
namespace {

using test::WaitFor;

// Reads a mail that the server stored with a Python parser, so that the program's encoding is not
// judged by its own decoder. If the tool prints no valid JSON the object is empty, and the lookups
// in it give empty texts that fail the comparisons.
QJsonObject ParseMail(const std::string& path)
{
    const std::string out = test::CaptureProgram({test::kSystemPython, test::TestToolsDir() + "/mime_parse.py", path});
    return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
}

// Turns a literal in CP932, as _sj makes it, into a QString for comparison with window texts.
QString U(const char* cp932)
{
    return ToQString(std::string(cp932));
}

// Answers the next modal dialog that `match` accepts, once it shows.
void AnswerModal(std::function<bool(QWidget&)> match, std::function<void(QWidget&)> answer)
{
    // The timer fires after this function has returned, so `match` and `answer` are captured by
    // value. A modal dialog that does not match is left alone and looked at again on the next
    // tick.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, match, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && match(*modal)) {
            // Stopped first, because the answer can close the dialog or run events, and another
            // tick in between would answer again.
            timer->stop();
            timer->deleteLater();
            answer(*modal);
        }
    });
    timer->start(10);
}

// The main window with one server entry that points at a local SMTP server. What is sent ends up
// as numbered files in `out`, and the message boxes are answered and recorded by `capture`.
class SingleMailWindowTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        StartShown();
        // The server must run before the entry is filled in, because its port is known only then.
        // A fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(peer.Start("aiosmtpd_server.py", {"--out", out.Path()}));
        CServerEntry& server = window->State().m_servers[0];
        server.m_srvIdent = "local";
        server.m_srvName = "Taro";
        server.m_srvMail = "taro@example.jp";
        server.m_svrSmtpName = "127.0.0.1";
        server.m_svrSmtpPort = peer.Port();
        server.m_srvFlag = 1;
        compose = window->Compose();
        ASSERT_NE(compose, nullptr);
    }
    CMReply* Window() { return compose->ComposeWindow(); }
    // Sends with both questions answered OK and waits for the window's verdict.
    void Send()
    {
        // One answer serves the question and the closing message alike. With the list emptied
        // first, front() is the question and back() the verdict; the tests read them right after
        // the click, so the click must not return before the send is over.
        capture.answer = IDOK;
        capture.messages.clear();
        qobject_cast<QPushButton*>(Window()->Control(kIdComposeSend))->click();
    }
    // The path of the n-th mail the server stored, counted from 1.
    std::string Stored(int n) { return out.File(std::to_string(n) + ".eml"); }
    void DoubleClickRow(CColorList* list, int row)
    {
        // A row outside the viewport has no place to click, so it is scrolled into view before its
        // rectangle is asked for. The single click comes first, as with a real mouse, and selects
        // the row that the double-click then opens.
        const QModelIndex index = list->model()->index(row, 1);
        list->scrollTo(index);
        const QPoint at = list->visualRect(index).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    // Declared before the peer on purpose of lifetime: members are destroyed in reverse order, so
    // the server object goes before the folder it writes to.
    test::ScratchDir out;
    test::PeerProcess peer;
    MainWindowCompose* compose = nullptr;
};

TEST_F(SingleMailWindowTest, TheProblemReportIsTypedAndSent)
{
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdBugReportMail));
    CMReply* w = Window();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), U("バグ報告、要望事項のメール"_sj));
    EXPECT_TRUE(w->NoMenu());
    EXPECT_EQ(w->Editor(kIdComposeTo)->GetText(), kFeedbackAddress);
    EXPECT_EQ(w->Editor(kIdComposeFrom)->GetText(), "Taro <taro@example.jp>");

    CEditEdit* to = w->Editor(kIdComposeTo);
    to->setFocus();
    // The report comes up addressed to kFeedbackAddress. Selecting everything first makes the
    // typing replace that address instead of adding to it.
    to->selectAll();
    QTest::keyClicks(to, QStringLiteral("dev@example.jp"));
    CEditEdit* body = w->Editor(kIdComposeBody);
    // The body already holds a line of instructions. The cursor goes to its end so that the typed
    // sentence follows it, which is the order expected in the sent text below.
    body->moveCursor(QTextCursor::End);
    body->insertPlainText(QStringLiteral(u"画面が固まります。"));
    Send();
    ASSERT_FALSE(capture.messages.empty());
    EXPECT_EQ(capture.messages.front().text, std::string("この内容でメールを送信しますか？"_sj));
    EXPECT_EQ(capture.messages.back().text, std::string("メール送信が完了しました"_sj));
    // A successful send hides the window; after a failed one it stays, as the tests with a stopped
    // or faulty server show.
    EXPECT_FALSE(w->isVisible());

    const QJsonObject mail = ParseMail(Stored(1));
    EXPECT_EQ(mail["from"].toString(), QStringLiteral("Taro <taro@example.jp>"));
    EXPECT_EQ(mail["to"].toString(), QStringLiteral("dev@example.jp"));
    const std::vector<std::string> id = test::MessageIdsOfStoredMail(Stored(1));
    ASSERT_EQ(id.size(), 1u);
    EXPECT_TRUE(IsValidMessageId(id[0]) && id[0].ends_with("@example.jp>")) << id[0];
    // Compared by its beginning, because what follows "OS(" depends on the machine.
    EXPECT_TRUE(mail["subject"].toString().startsWith(QStringLiteral(u"ブレルベーンメーラー２ バグ報告、要望事項  バージョン 1.17   OS(")))
        << mail["subject"].toString().toStdString();
    EXPECT_EQ(mail["x_priority"].toString(), QStringLiteral("2"));
    EXPECT_EQ(mail["parts"].toArray()[0].toObject()["text"].toString().remove(QChar(u'\r')).trimmed(),
              QStringLiteral(u"バグ報告、要望事項を記入して下さい。\n\n画面が固まります。"));
}

// Starts with a reply already open: a mail lies in the trash, its list is shown, and a
// double-click on it has opened the compose window. Its Message-ID and References are what the
// reply's thread headers are built from.
class ReplyFromTrashTest : public SingleMailWindowTest {
protected:
    void SetUp() override
    {
        SingleMailWindowTest::SetUp();
        const std::string dust = window->State().m_paths.m_dustFolder + "/srv1";
        ASSERT_TRUE(CreateDirectories(dust));
        // The file is put there before the list is rebuilt, since the rebuild is what brings it
        // into the list.
        test::WriteFileBytes(dust + "/old00_10000000.eml",
                             "From: Hanako <hanako@example.jp>\r\nTo: taro@example.jp\r\nSubject: Meeting\r\n"
                             "Date: Mon, 1 Jan 2024 10:00:00 +0900\r\nMessage-ID: <m1@example.jp>\r\n"
                             "References: <r0@example.jp>\r\n\r\nFirst line\r\nSecond line\r\n");
        MainSettings& s = window->State().m_settings;
        // One bit is cleared and one set, while the others keep what the start gave them. This
        // happens before the list is rebuilt and the mail is opened.
        s.m_bpFlag = (s.m_bpFlag & ~0x40000) | 0x100000;
        window->Lists().SetViewMode(1, 0);
        window->Router().DispatchCommand(kCmdRebuildMailList);
        trash = window->MailLists()->MailList(1030);
        ASSERT_NE(trash, nullptr);
        // With exactly one row, row 0 is certain to be the mail written above.
        ASSERT_EQ(trash->List().GetItemCount(), 1);
        DoubleClickRow(trash, 0);
        ASSERT_NE(Window(), nullptr);
    }
    CColorList* trash = nullptr;
};

TEST_F(ReplyFromTrashTest, ADoubleClickedMailIsAnsweredWithItsQuoteAndAnAttachment)
{
    CMReply* w = Window();
    EXPECT_EQ(w->windowTitle(), U("返信"_sj));
    EXPECT_EQ(w->Editor(kIdComposeSubject)->GetText(), "Re: Meeting");
    EXPECT_EQ(w->Editor(kIdComposeTo)->GetText(), "Hanako <hanako@example.jp>");

    test::ScratchDir files;
    std::string bytes;
    // The pattern runs through the values 0 to 250 and so contains NUL, CR and LF; any conversion
    // of line ends or cut at a zero byte on the way changes the digest compared at the end.
    for (int i = 0; i < 5000; ++i)
        bytes += static_cast<char>(i % 251);
    test::WriteFileBytes(files.File("plan.pdf"), bytes);
    w->Editor(kIdComposeAttachments)->SetText(files.File("plan.pdf"));
    Send();
    EXPECT_EQ(capture.messages.back().text, std::string("メール送信が完了しました"_sj));

    const QJsonObject mail = ParseMail(Stored(1));
    EXPECT_EQ(mail["subject"].toString(), QStringLiteral("Re: Meeting"));
    EXPECT_EQ(mail["to"].toString(), QStringLiteral("Hanako <hanako@example.jp>"));
    EXPECT_EQ(mail["in_reply_to"].toString(), QStringLiteral("<m1@example.jp>"));
    // The thread grows by one: the references of the answered mail come first, then its own
    // Message-ID, which is also the In-Reply-To.
    EXPECT_EQ(mail["references"].toString(), QStringLiteral("<r0@example.jp> <m1@example.jp>"));
    const QJsonArray parts = mail["parts"].toArray();
    ASSERT_EQ(parts.size(), 2);
    const QString text = parts[0].toObject()["text"].toString().remove(QChar(u'\r'));
    // Carriage returns were removed above, so the quoted lines can be compared with plain line
    // feeds; each line of the original has its own mark.
    EXPECT_TRUE(text.contains(QStringLiteral("> First line\n> Second line"))) << text.toStdString();
    EXPECT_EQ(parts[1].toObject()["sha256"].toString(),
              QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex()));
}

TEST_F(ReplyFromTrashTest, AStoppedServerLeavesTheWindowOpenWithTheReason)
{
    CMReply* w = Window();
    // Stopped after the reply was opened and before it is sent, so nothing listens at the port in
    // the entry and the connection itself fails.
    peer.Stop();
    Send();
    ASSERT_GE(capture.messages.size(), 2u);
    const test::CapturedMessage& failure = capture.messages.back();
    EXPECT_EQ(failure.flags & MB_ICONSTOP, static_cast<unsigned>(MB_ICONSTOP));
    EXPECT_TRUE(w->isVisible());
    // The status line has room for the first line of the message, so the text is cut at the first
    // CR or LF. Without a line break find_first_of gives npos and substr keeps the whole text.
    std::string firstLine = failure.text.substr(0, failure.text.find_first_of("\r\n"));
    EXPECT_EQ(FromQString(qobject_cast<QLabel*>(w->Control(kIdComposeStatus))->text()), firstLine);
    EXPECT_EQ(w->Editor(kIdComposeSubject)->GetText(), "Re: Meeting");

    // Another reply asks before the unsent one is discarded; Cancel keeps it.
    w->Editor(kIdComposeBody)->insertPlainText(QStringLiteral("draft"));
    capture.answer = IDCANCEL;
    capture.messages.clear();
    compose->ComposeMail(kComposeReply, 0);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, std::string("現在の編集を中止して、新しい編集を開始しますか?"_sj));
    // No second compose window is made: after Cancel the same one is there, still holding the
    // draft.
    EXPECT_EQ(Window(), w);
}

// A server that stores the reply and closes without answering its final dot: the window says
// the mail may have arrived and stays open; a second send goes only when the user says so.
TEST_F(ReplyFromTrashTest, AReplyLeftWithoutAnAnswerIsSentAgainOnlyWhenTheUserSaysSo)
{
    CMReply* w = Window();
    peer.Stop();
    test::PeerProcess faulty;
    // The replacement writes into the same folder, so Stored() still finds its mails. The fault is
    // asked for at mail 1; the second one gets its answer and can succeed.
    ASSERT_TRUE(faulty.Start("send_smtpd.py", {"--out", out.Path(), "--fault", "close-after-dot", "--fault-at", "1"}));
    // The send reads the port from the live entry, so changing it here is enough to lead the open
    // reply to the other server.
    window->State().m_servers[0].m_svrSmtpPort = faulty.Port();
    // Counts the files 1.eml, 2.eml and so on up to the first gap: with 1.eml alone there, it
    // stops at 2.eml and returns 1.
    auto stored = [&] {
        int n = 0;
        while (FileExists(Utf8ToCp932(Stored(n + 1))))
            ++n;
        return n;
    };

    Send();
    ASSERT_GE(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages.front().text, std::string("この内容でメールを送信しますか？"_sj));
    const std::string& result = capture.messages.back().text;
    // rfind with position 0 tests whether the message begins with this text.
    EXPECT_EQ(result.rfind("送信結果を確認できませんでした。"_sj, 0), 0u) << Cp932ToUtf8(result);
    EXPECT_NE(result.find("届いている可能性があります"_sj), std::string::npos) << Cp932ToUtf8(result);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(stored(), 1);

    const std::string again = "前回の送信で、このメールはすでに届いている可能性があります。\nもう一度送信しますか？"_sj;
    capture.answer = IDCANCEL;
    capture.messages.clear();
    // Clicked directly, because Send() would set the answer to OK. The warning is the single
    // message and nothing new is stored, so Cancel stops before the server is reached.
    qobject_cast<QPushButton*>(w->Control(kIdComposeSend))->click();
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, again);
    EXPECT_EQ(stored(), 1);

    // This time the question is answered OK. The warning takes the place of the usual question,
    // and it is still asked although the send before was cancelled.
    Send();
    ASSERT_FALSE(capture.messages.empty());
    EXPECT_EQ(capture.messages.front().text, again);
    EXPECT_EQ(capture.messages.back().text, std::string("メール送信が完了しました"_sj));
    EXPECT_EQ(stored(), 2);
    // The receiver can tell the second is the first mail again.
    ASSERT_EQ(test::MessageIdsOfStoredMail(Stored(1)).size(), 1u);
    // A mail sent again keeps its Message-ID; a new one would make it look like a different mail
    // to the receiver.
    EXPECT_EQ(test::MessageIdsOfStoredMail(Stored(2)), test::MessageIdsOfStoredMail(Stored(1)));
}

class ViewerWindowTest : public test::StoreInboxFixture {
protected:
    // TEST_F needs a fixture that can be made without arguments, which the default of 3 provides;
    // a derived fixture can ask for another number of mails.
    explicit ViewerWindowTest(int mails = 3) : StoreInboxFixture(mails) {}
    // The start of the window is passed in as a callback, so that the base fixture places it among
    // its own steps.
    void SetUp() override { OpenInbox([this] { StartShown(); }); }
};

TEST_F(ViewerWindowTest, AListOfStoredMailsIsSteppedInAViewer)
{
    const QModelIndex index = list->model()->index(0, 3);
    list->scrollTo(index);
    const QPoint at = list->visualRect(index).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(compose->ViewerCount(), 1);
    CViewer* viewer = compose->Viewer(0);
    AddressListModel& model = list->List();
    // The title comes with the page, which is made in the background, so it is waited for; the
    // selected row, by contrast, changes at once and is checked directly.
    EXPECT_TRUE(WaitFor([&] { return FromQString(viewer->windowTitle()) == SubjectOf(0); })) << FromQString(viewer->windowTitle());
    EXPECT_TRUE(viewer->StatusText().endsWith(U("フォルダ   3件存在します"_sj))) << viewer->StatusText().toStdString();
    EXPECT_EQ(viewer->size(), QSize(680, 680));

    QTest::mouseClick(viewer->Button(kIdViewerNext), Qt::LeftButton);
    EXPECT_EQ(model.FirstSelectedRow(), 1);
    EXPECT_TRUE(WaitFor([&] { return FromQString(viewer->windowTitle()) == SubjectOf(1); })) << FromQString(viewer->windowTitle());
    viewer->activateWindow();
    // Shortcuts reach a window only when it is active. Ctrl+period steps forward and Ctrl+comma
    // back, with the list in the main window following.
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer, test::kHangMs));
    QTest::keyClick(viewer, Qt::Key_Period, Qt::ControlModifier);
    EXPECT_EQ(model.FirstSelectedRow(), 2);
    viewer->OnNext();
    EXPECT_EQ(model.FirstSelectedRow(), 2);   // the last row stays
    QTest::keyClick(viewer, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(model.FirstSelectedRow(), 1);
    // From row 1 the first call goes to row 0 and the second finds no row before it.
    viewer->OnPrevious();
    viewer->OnPrevious();
    EXPECT_EQ(model.FirstSelectedRow(), 0);   // row 0 stays
    EXPECT_TRUE(WaitFor([&] { return FromQString(viewer->windowTitle()) == SubjectOf(0); })) << FromQString(viewer->windowTitle());
    EXPECT_EQ(viewer->Browser()->PageFile(), viewer->DisplayPage());

    viewer->OnFind();
    EXPECT_TRUE(viewer->FindBar()->isVisible());
    // The window's rectangle is remembered for the next viewer.
    viewer->resize(500, 400);
    // The remembered rectangle holds left, top, right and bottom, so the width is element 2 less
    // element 0.
    EXPECT_EQ(compose->ViewerRect()[2] - compose->ViewerRect()[0], 500);

    // Closing frees its slot through the main window.
    viewer->close();
    // The slot is not free at the moment close() returns, so the count is waited for.
    ASSERT_TRUE(WaitFor([&] { return compose->ViewerCount() == 0; }));
}

// A mail of 100 MB stepped to in a viewer is read on the viewer's reader: while the reading
// runs the viewer's window goes on (a queued call and a timer of it run) and still shows the
// mail before; then it shows the large one.
TEST_F(ViewerWindowTest, AHundredMegabyteMailNeverHoldsTheViewersWindow)
{
    std::string large = "From: s2@example.jp\r\nTo: r@example.jp\r\nSubject: Large mail\r\n\r\n";
    const std::string line = std::string(76, 'a') + "\r\n";
    // A line is 78 bytes with its CR LF, so about 1.34 million of them fill the 104,857,600 bytes.
    // The mark added after the loop shows at the end whether the mail was read to its last line.
    while (large.size() < 100u * 1024 * 1024)
        large += line;
    large += "large-end\r\n";
    // The file behind row 1 is overwritten while the list is already loaded. The viewer is opened
    // on row 0, so the large mail is not read before the step to it.
    const std::string file = compose->RowFile(kExternalStoreListId, 1);
    test::WriteFileBytes(file, large);
    large.clear();
    list->SelectOnly(0);
    compose->OpenSelectedItem();
    ASSERT_EQ(compose->ViewerCount(), 1);
    CViewer* viewer = compose->Viewer(0);
    // Without this wait `before` could be empty, and the check that the old page stays would prove
    // nothing.
    ASSERT_TRUE(test::WaitForNextPage(*viewer->Pane(), ""));
    const std::string before = viewer->DisplayPage();
    {
        // The gate lives as long as this block and holds the making of the next page, so the
        // checks inside run while it is under way; leaving the block lets it finish.
        test::PageGate gate(*viewer->Pane());
        QTest::mouseClick(viewer->Button(kIdViewerNext), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return gate.Reached(); }, test::kLongHangMs));
        EXPECT_FALSE(gate.RanOnTheWindowsThread());
        test::ExpectTheWindowGoesOn(*viewer);
        // The old page stays until the new one is complete; a half-made page is never named as the
        // one on display.
        EXPECT_EQ(viewer->DisplayPage(), before);
    }
    // The page is handed to the view (whose engine draws it in its own processes).
    ASSERT_TRUE(WaitFor([&] { return !viewer->Pane()->Worker().Busy() && viewer->DisplayPage() != before; },
                        test::kLongHangMs));
    EXPECT_EQ(viewer->Browser()->PageFile(), viewer->DisplayPage());
    EXPECT_EQ(FromQString(viewer->windowTitle()), "Large mail");
    // The mark from the very end of the mail is in the page, so nothing was cut off.
    EXPECT_NE(test::ReadFileBytes(viewer->DisplayPage()).find("large-end"), std::string::npos);
    viewer->close();
    ASSERT_TRUE(WaitFor([&] { return compose->ViewerCount() == 0; }));
}

TEST_F(ViewerWindowTest, TheViewersDeleteTakesTheShownRowAndShowsTheNext)
{
    list->SelectOnly(1);
    compose->OpenSelectedItem();
    ASSERT_EQ(compose->ViewerCount(), 1);
    CViewer* viewer = compose->Viewer(0);
    QPushButton* remove = viewer->Button(kIdViewerDelete);
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->isVisible());
    EXPECT_TRUE(remove->isEnabled());
    // Asked for before the delete, because the rows move up: what is row 2 now is row 1
    // afterwards.
    const std::string next = SubjectOf(2);
    QTest::mouseClick(remove, Qt::LeftButton);
    // The store's rows leave the list; their files stay.
    EXPECT_EQ(list->List().GetItemCount(), 2);
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(FileExists(inbox + Format("/{%d}.eml", n))) << n;
    // The number of the selected row stays the same, but the mail after the deleted one has moved
    // into it, and the viewer follows.
    EXPECT_EQ(list->List().FirstSelectedRow(), 1);
    EXPECT_TRUE(WaitFor([&] { return FromQString(viewer->windowTitle()) == next; })) << FromQString(viewer->windowTitle());
}

// Enough mails that Page Down stops short of the last.
class ViewerStepTest : public ViewerWindowTest {
protected:
    // Sixty rows are more than a page of the list, which the Page Down check further on depends
    // on.
    ViewerStepTest() : ViewerWindowTest(60) {}
    void Click(int row)
    {
        const QModelIndex index = list->model()->index(row, 3);
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    }
    // The key is sent after the target's window has become active, as the steps alternate between
    // the main window and the viewer. A failed wait returns from this helper alone.
    void Keys(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        target->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(target->window(), test::kHangMs));
        QTest::keyClick(target, key, modifiers);
    }
};

// After each step the row is compared with the mail on show, through clicks, list keys and the
// viewer's own steps in turn, so that neither window can run ahead of the other unnoticed.
TEST_F(ViewerStepTest, ThePaneTheHighlightedRowAndTheViewerNameOneMail)
{
    Click(0);
    ExpectOneMail(0, "row 0 clicked");
    list->setFocus();
    Keys(list, Qt::Key_Down);
    ExpectOneMail(1, "Down");
    Keys(list, Qt::Key_PageDown);
    // How far a page goes depends on the height of the list, so the row is read back instead of
    // fixed. It must lie beyond a single step from row 1 and before the last row, or Page Down
    // would prove no more than Down or End.
    const int paged = list->List().FirstSelectedRow();
    ASSERT_GT(paged, 2);
    ASSERT_LT(paged, mails - 1);
    ExpectOneMail(paged, "Page Down");
    Keys(list, Qt::Key_End);
    ExpectOneMail(mails - 1, "End");
    Keys(list, Qt::Key_Home);
    ExpectOneMail(0, "Home");
    Click(5);
    ExpectOneMail(5, "row 5 clicked");

    compose->OpenSelectedItem();
    ASSERT_EQ(compose->ViewerCount(), 1);
    CViewer* viewer = compose->Viewer(0);
    ExpectOneMail(5, "viewer opened");
    Keys(viewer, Qt::Key_Period, Qt::ControlModifier);
    ExpectOneMail(6, "next in the viewer");
    Keys(viewer, Qt::Key_Period, Qt::ControlModifier);
    ExpectOneMail(7, "next again");
    Keys(viewer, Qt::Key_Comma, Qt::ControlModifier);
    ExpectOneMail(6, "previous in the viewer");
    QTest::mouseClick(viewer->Button(kIdViewerNext), Qt::LeftButton);
    ExpectOneMail(7, "the viewer's next button");
    QTest::mouseClick(viewer->Button(kIdViewerPrevious), Qt::LeftButton);
    ExpectOneMail(6, "the viewer's previous button");
    QTest::mouseClick(viewer->Button(kIdViewerUnread), Qt::LeftButton);
    ExpectOneMail(7, "the viewer's next unread mail");

    // The main window on a list of another kind: the viewer's step takes its own list back.
    ASSERT_GE(SelectTreeRow(NotSendList), 0);
    // Without a real change of list the next step would pass trivially. The viewer stands on row 7
    // of the store's list, so its step has to bring that list back and land on row 8.
    ASSERT_NE(CurrentListIdOf(window->State()), kExternalStoreListId);
    Keys(viewer, Qt::Key_Period, Qt::ControlModifier);
    ASSERT_EQ(CurrentListIdOf(window->State()), kExternalStoreListId);
    ExpectOneMail(8, "next in the viewer after another list");

    viewer->close();
    ASSERT_TRUE(WaitFor([&] { return compose->ViewerCount() == 0; }));
    // Closing the viewer must not move the selection: the list goes on from the row where the
    // viewer left it, here from 8 to 9.
    ExpectOneMail(8, "viewer closed");
    Keys(list, Qt::Key_Down);
    ExpectOneMail(9, "Down after the viewer");

    // Another folder of the store in the same list.
    ASSERT_GE(SelectTreeRow(StoreFolder(other)), 0);
    // The other folder has 2 mails. The selection must begin anew at row 0, as row 9 of the folder
    // before does not exist here.
    ASSERT_EQ(list->List().GetItemCount(), 2);
    ExpectOneMail(0, "another folder");
    Keys(list, Qt::Key_Down);
    ExpectOneMail(1, "Down in another folder");
}

TEST_F(SingleMailWindowTest, EveryViewerIsClosedAtTheEnd)
{
    const std::string dust = window->State().m_paths.m_dustFolder + "/srv1";
    ASSERT_TRUE(CreateDirectories(dust));
    test::WriteFileBytes(dust + "/old00_10000000.eml", "From: a@example.jp\r\nSubject: x\r\n\r\nbody\r\n");
    window->Lists().SetViewMode(1, 0);
    window->Router().DispatchCommand(kCmdRebuildMailList);
    window->MailLists()->MailList(1030)->SelectOnly(0);
    // Two more viewers than there are slots are opened on the same mail, so the end must also
    // reach those beyond the slots.
    for (int i = 0; i < kViewerSlots + 2; ++i)
        compose->OpenSelectedItem();
    EXPECT_EQ(compose->ViewerCount(), kViewerSlots + 2);
    // The hook is called directly in place of ending the program, and the count must be 0 on its
    // return, without waiting for events.
    window->State().m_hooks.closeToolWindows();
    EXPECT_EQ(compose->ViewerCount(), 0);
}

TEST_F(ReplyFromTrashTest, TheToCheckDropsAnAddressAndTheClockRuns)
{
    CMReply* w = Window();
    CEditEdit* to = w->Editor(kIdComposeTo);
    to->SetText("a@example.jp, Bob <b@example.jp>");
    // Setting the text marks the window as changed. The mark is cleared so that it tells
    // afterwards whether the check dialog altered the field.
    w->ClearModified();
    auto* check = qobject_cast<QPushButton*>(w->Control(kIdComposeCheckTo));
    ASSERT_TRUE(check->isEnabled());

    // Cancel leaves the field as it was.
    AnswerModal([](QWidget& d) { return qobject_cast<CToConfirm*>(&d) != nullptr; },
                [](QWidget& d) { static_cast<CToConfirm&>(d).reject(); });
    check->click();
    EXPECT_EQ(to->GetText(), "a@example.jp, Bob <b@example.jp>");
    EXPECT_FALSE(w->IsModified());

    AnswerModal([](QWidget& d) { return qobject_cast<CToConfirm*>(&d) != nullptr; },
                [](QWidget& d) {
                    auto& dialog = static_cast<CToConfirm&>(d);
                    dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));
                    dialog.DeleteSelected(false);
                    dialog.accept();
                });
    check->click();
    EXPECT_EQ(to->GetText(), "Bob <b@example.jp>");
    EXPECT_TRUE(w->IsModified());
    EXPECT_EQ(w->focusWidget(), to);

    // The clock beside the status line shows the hour, minute, month and day.
    const auto clock = [] {
        // The hour has no leading zero and the other numbers have two digits: five past nine on 31
        // January reads "9:05 01/31".
        const QDateTime now = QDateTime::currentDateTime();
        return QString::asprintf("%d:%02d %02d/%02d", now.time().hour(), now.time().minute(), now.date().month(),
                                 now.date().day());
    };
    const QString before = clock();
    const QString shown = qobject_cast<QLabel*>(w->Control(kIdComposeClock))->text();
    // The minute may turn while the label is read, so the time taken before and the time taken now
    // are both accepted.
    EXPECT_TRUE(shown == before || shown == clock()) << shown.toStdString();
}

TEST_F(ReplyFromTrashTest, TextSelectedInThePreviewIsQuotedAndFoundThere)
{
    auto* preview = brl::test::EngineView(window->WebView(kContentBrowserId));
    ASSERT_NE(preview, nullptr);
    // Select "Second line" in the shown mail (its blank is a no-break space on the page).
    const QString select = QStringLiteral(
        "(function(){if(!document.body)return false;var w=document.createTreeWalker(document.body,NodeFilter.SHOW_TEXT),n;"
        "while((n=w.nextNode())){var i=n.data.indexOf('Second');if(i>=0){var r=document.createRange();"
        "r.setStart(n,i);r.setEnd(n,i+11);var s=window.getSelection();s.removeAllRanges();s.addRange(r);"
        "return true;}}return false;})()");
    // Selecting the row makes a new page of the mail, and a selection made on an earlier page
    // would be lost when it is replaced.
    window->MailLists()->SelectionToPreview(1030, 0);
    // Selected once the preview has loaded the last page made of the mail.
    ASSERT_TRUE(WaitFor([&] {
        // As long as the worker is busy or the view is loading, the text read would belong to a
        // page that is about to go.
        if (window->Preview()->Worker().Busy() || preview->page()->isLoading())
            return false;
        // The text arrives by a callback that may come after the wait below has given up. The
        // shared pointer keeps its target alive then, where a local captured by reference would be
        // gone.
        auto text = std::make_shared<std::optional<QString>>();
        preview->page()->toPlainText([text](const QString& t) { *text = t; });
        return WaitFor([&] { return text->has_value(); }) && (*text)->contains(QStringLiteral("Second"));
    }));
    auto selected = std::make_shared<std::optional<bool>>();
    // The range ends 11 characters after its start: "Second line" is 6 + 1 + 4. The script runs in
    // a world of its own beside the page's scripts but works on the same document, and its false
    // result means that the word was not found.
    preview->page()->runJavaScript(select, QWebEngineScript::ApplicationWorld,
                                   [selected](const QVariant& found) { *selected = found.toBool(); });
    ASSERT_TRUE(WaitFor([&] { return selected->has_value(); }));
    ASSERT_TRUE(**selected);
    // The engine reports the selection from another process, so it is waited for before the reply
    // is made, which quotes what is selected at that time.
    ASSERT_TRUE(WaitFor([&] {
        return preview->page()->selectedText().replace(QChar(0xA0), QChar(u' ')) == QStringLiteral("Second line");
    }));
    // The reply opened by SetUp is still there. OK lets it be discarded if the question comes, and
    // the new one is made from the selection.
    capture.answer = IDOK;
    compose->ComposeMail(kComposeReply, 0);
    const QString body = ToQString(Window()->Editor(kIdComposeBody)->GetText());
    EXPECT_TRUE(body.contains(QStringLiteral("> Second line"))) << body.toStdString();
    // A reply without a selection quotes both lines, so the first line must be missing here.
    EXPECT_FALSE(body.contains(QStringLiteral("First line"))) << body.toStdString();

    // 60113 opens a find bar over the preview; Return searches the shown mail, once the
    // preview has loaded the last page made of it (a busy machine may still be making one).
    ASSERT_TRUE(WaitFor([&] { return !window->Preview()->Worker().Busy() && !preview->page()->isLoading(); }));
    // The compose window is put away so that the main window can become active and give the focus
    // to the find bar.
    Window()->hide();
    window->activateWindow();
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdFindInPreview));
    QLineEdit* bar = window->Preview()->FindBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(window->focusWidget(), bar);
    // Zero is a valid number of matches, so -1 marks that no result has come yet.
    int matches = -1;
    QObject::connect(preview->page(), &QWebEnginePage::findTextFinished, bar,
                     [&](const QWebEngineFindTextResult& r) { matches = r.numberOfMatches(); });
    QTest::keyClicks(bar, QStringLiteral("line"));
    QTest::keyClick(bar, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return matches >= 0; }));
    // The word stands once in "First line" and once in "Second line".
    EXPECT_EQ(matches, 2);
    QTest::keyClick(bar, Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    // The find command of the stored-mail lists brings up the same bar.
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdFindInStoredMail));
    EXPECT_TRUE(bar->isVisible());
}

TEST_F(SingleMailWindowTest, NoViewerOpensWhileTheRemoteListIsUsed)
{
    const std::string dust = window->State().m_paths.m_dustFolder + "/srv1";
    ASSERT_TRUE(CreateDirectories(dust));
    test::WriteFileBytes(dust + "/old00_10000000.eml", "From: a@example.jp\r\nSubject: x\r\n\r\nbody\r\n");
    window->Lists().SetViewMode(1, 0);
    window->Router().DispatchCommand(kCmdRebuildMailList);
    window->MailLists()->MailList(1030)->SelectOnly(0);
    auto* remote = qobject_cast<QAbstractButton*>(window->GetControl(9000));
    ASSERT_NE(remote, nullptr);
    // The button's state is what tells that the remote list is in use. With its signals blocked
    // the state changes without the handlers behind the button running.
    const QSignalBlocker quiet(remote);
    remote->setChecked(true);
    compose->OpenSelectedItem();
    EXPECT_EQ(compose->ViewerCount(), 0);
    ASSERT_EQ(capture.messages.size(), 1u);
    // The refusal is the single message, and no viewer was opened behind it.
    EXPECT_EQ(capture.messages[0].text, kFtpListRefusal);
    remote->setChecked(false);
    // The same call on the same row opens a viewer once the button is off, so the refusal came
    // from the button and not from the row.
    compose->OpenSelectedItem();
    EXPECT_EQ(compose->ViewerCount(), 1);
}

TEST_F(SingleMailWindowTest, ASentItemIsAnsweredWithItsOwnText)
{
    const std::string folder = window->State().m_paths.m_sendFolder;
    ASSERT_TRUE(CreateDirectories(folder));
    CMailItem sent;
    sent.m_server = "local";
    sent.m_from = "Taro <taro@example.jp>";
    // Differs from m_to, which has the bare address. The To field checked below shows that the
    // reply takes this one, and not the sender, who is the user himself.
    sent.m_replyTo = "Hanako <hanako@example.jp>";
    sent.m_to = "hanako@example.jp";
    sent.m_subject = "Plan";
    sent.m_body = "Shall we meet?\r\nAt ten.\r\n";
    const std::string path = folder + "/Z0001.txt";
    // The file has to exist before the view is switched, because that brings the sent items into
    // the list.
    ASSERT_TRUE(WriteMailItemFile(path, path, sent, kMailSentListId));
    window->Lists().SetViewMode(4, 0);
    CColorList* list = window->MailLists()->MailList(kMailSentListId);
    ASSERT_EQ(list->List().GetItemCount(), 1);
    list->SelectOnly(0);

    compose->ComposeMail(kComposeReply, 0);
    CMReply* w = Window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Editor(kIdComposeTo)->GetText(), "Hanako <hanako@example.jp>");
    EXPECT_EQ(w->Editor(kIdComposeSubject)->GetText(), "Re: Plan");
    Send();
    EXPECT_EQ(capture.messages.back().text, std::string("メール送信が完了しました"_sj));
    const QJsonObject mail = ParseMail(Stored(1));
    EXPECT_EQ(mail["subject"].toString(), QStringLiteral("Re: Plan"));
    EXPECT_EQ(mail["to"].toString(), QStringLiteral("Hanako <hanako@example.jp>"));
    const QString text = mail["parts"].toArray()[0].toObject()["text"].toString().remove(QChar(u'\r'));
    // The CR LF in the stored body separates the quoted lines, so both sentences have their own
    // mark.
    EXPECT_TRUE(text.contains(QStringLiteral("> Shall we meet?\n> At ten."))) << text.toStdString();
}

TEST_F(SingleMailWindowTest, ANewMailInTheRecipientViewIsAddressedToTheSelectedEntries)
{
    MainWindowAddressBook* book = window->AddressBook();
    const std::string group = book->RecipientFolder();
    ASSERT_TRUE(CreateDirectories(group));
    test::WriteFileBytes(group + "/V00000001.vcf",
                         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Ann\r\nEMAIL;PREF:ann@example.jp\r\nEND:VCARD\r\n");
    test::WriteFileBytes(group + "/V00000002.vcf",
                         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Ben\r\nEMAIL;PREF:ben@example.jp\r\nEND:VCARD\r\n");
    test::WriteFileBytes(group + "/V00000003.vcf",
                         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Cat\r\nEMAIL;PREF:cat@example.jp\r\nEND:VCARD\r\n");
    window->Lists().SetViewMode(5, 0);
    // The cards were written behind the program's back, so the list is read again before its rows
    // are counted.
    book->ReloadRecipientList();
    AddressListModel& rows = book->Recipients()->List().List();
    ASSERT_EQ(rows.GetItemCount(), 3);
    std::vector<std::string> picked;
    // The order of the rows is not assumed: entries are picked by address, and `picked` is filled
    // in row order, the order in which the To field must name them. Ben is deselected explicitly,
    // so a selection left from loading cannot bring him in.
    for (int row = 0; row < 3; ++row) {
        const std::string address = book->Recipients()->Cell(row, RecipientColumn::Address);
        rows.SetSelected(row, address != "ben@example.jp");
        if (address != "ben@example.jp")
            picked.push_back((address == "ann@example.jp" ? "Ann <" : "Cat <") + address + ">");
    }

    compose->ComposeMail(kComposeNew, 0);
    CMReply* w = Window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), U("新規作成"_sj));
    EXPECT_EQ(w->Editor(kIdComposeTo)->GetText(), picked[0] + "," + picked[1]);
    w->Editor(kIdComposeSubject)->SetText("Hello");
    w->Editor(kIdComposeBody)->SetText("Hi all\r\n");
    Send();
    EXPECT_EQ(capture.messages.back().text, std::string("メール送信が完了しました"_sj));
    const QJsonObject mail = ParseMail(Stored(1));
    EXPECT_TRUE(mail["to"].toString().contains(QStringLiteral("ann@example.jp"))) << mail["to"].toString().toStdString();
    EXPECT_TRUE(mail["to"].toString().contains(QStringLiteral("cat@example.jp")));
}

// A POP-before-SMTP server without a stored password: the main send's prompt asks, the
// typed password logs in and, asked to be kept, is stored in the entry.
TEST_F(SingleMailWindowTest, TheSendAsksForThePop3PasswordOnce)
{
    test::ScratchDir popDir;
    test::PeerProcess pop;
    // S lines are sent and R reads one line from the client: greeting, then USER, PASS and QUIT,
    // each with its reply. A further command would find no answer in the script.
    ASSERT_TRUE(test::StartScriptedServer(pop, popDir, "S +OK ready\nR\nS +OK\nR\nS +OK in\nR\nS +OK bye\n"));
    CServerEntry& server = window->State().m_servers[0];
    // Added to the flags with |=, since SetUp already set one that the entry still needs.
    server.m_srvFlag |= kServerNeedsAuth;
    server.m_authKind = kAuthPopAccount;
    server.m_svrPopName = "127.0.0.1";
    server.m_svrPopPort = pop.Port();
    // The account is given but no password, which is what makes the send ask.
    server.m_svrPopAcc = "taro";
    server.m_popSecurity = kSecurityNone;

    ASSERT_TRUE(window->Router().DispatchCommand(kCmdBugReportMail));
    CMReply* w = Window();
    w->Editor(kIdComposeTo)->SetText("dev@example.jp");
    int asked = 0;
    // Armed before Send(), which blocks in the prompt. The answer fills the password field id1020,
    // ticks id1700 so that the password is kept, and presses OK, which is id1.
    AnswerModal([](QWidget& d) { return d.objectName() == QStringLiteral("PasswordPrompt"); },
                [&asked](QWidget& d) {
                    ++asked;
                    d.findChild<QLineEdit*>(QStringLiteral("id1020"))->setText(QStringLiteral("pop secret"));
                    d.findChild<QAbstractButton*>(QStringLiteral("id1700"))->setChecked(true);
                    d.findChild<QAbstractButton*>(QStringLiteral("id1"))->click();
                });
    Send();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(capture.messages.back().text, std::string("メール送信が完了しました"_sj));
    // The transcript is complete once the server has finished, so the test gives it up to two
    // seconds to exit.
    pop.WaitExit(2000);
    EXPECT_EQ(test::ReadTranscript(popDir), "--- connection\nUSER taro\r\nPASS pop secret\r\nQUIT\r\n");
    // The typed password is kept in m_typedPass, and because the box was ticked also as the stored
    // one in m_svrPopPass. `server` refers to the live entry, so both are seen here.
    EXPECT_EQ(server.m_typedPass, "pop secret");
    EXPECT_EQ(server.m_svrPopPass, "pop secret");
    EXPECT_EQ(ParseMail(Stored(1))["to"].toString(), QStringLiteral("dev@example.jp"));
}

TEST_F(SingleMailWindowTest, AFolderListOfMailsOpensTheViewerThatStepsItsRows)
{
    const std::string folder = home.Root() + "/people";
    ASSERT_TRUE(CreateDirectories(folder));
    for (int n = 1; n <= 3; ++n)
        test::WriteFileBytes(folder + Format("/m%d.eml", n),
                             Format("From: p%d@example.jp\r\nTo: r@example.jp\r\nSubject: Folder %d\r\n\r\nBody %d\r\n", n,
                                    n, n));
    // The live project is changed in place to point at the folder of mails and then opened again,
    // which loads the folder into its list.
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    project->m_file = folder;
    project->m_csv = 0;
    window->Lists().OpenProject(project, 1, 0, 0);
    window->Lists().SetViewMode(10, 0);
    AddressListModel* model = window->Lists().CurrentAddressList();
    ASSERT_NE(model, nullptr);
    // The list is loaded in the background, so both the finished mark and the idle state are
    // waited for before its rows are used.
    ASSERT_TRUE(WaitFor([&] { return model->Loaded && model->LoadState.load() == kLoadIdle; }));
    CColorList* view = window->Lists().CurrentSlotList();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->List().GetItemCount(), 3);

    // Finds the subject in the file behind a row, reading just the headers. The test thus needs no
    // assumption about the order in which the three files were listed.
    const auto subjectOf = [&](int row) {
        CMailEntry entry;
        StoredMailRequest request;
        request.flags = kParseHeaderOnly;
        request.mailPath = compose->RowFile(view->ListId(), row);
        std::string out;
        ParseStoredMail(request, entry, out);
        return entry.m_subject;
    };
    // The list's double-click on its first row (the project view may show another tab, so
    // the row is not clicked with the mouse).
    view->SelectOnly(0);
    emit view->rowsDoubleClicked(0, {0});
    ASSERT_EQ(compose->ViewerCount(), 1);
    CViewer* viewer = compose->Viewer(0);
    EXPECT_TRUE(WaitFor([&] { return FromQString(viewer->windowTitle()) == subjectOf(0); })) << FromQString(viewer->windowTitle());
    // Guards the comparison above: two empty subjects would be equal too, so the one read from the
    // file must really be one of those written here.
    EXPECT_EQ(subjectOf(0).rfind("Folder ", 0), 0u);
    viewer->OnNext();
    // The viewer steps the list it was opened from, here the project's own list and not one of the
    // mail lists, and its title follows to the mail in that row.
    EXPECT_EQ(view->List().FirstSelectedRow(), 1);
    EXPECT_TRUE(WaitFor([&] { return FromQString(viewer->windowTitle()) == subjectOf(1); })) << FromQString(viewer->windowTitle());
}

} // namespace
} // namespace brl
