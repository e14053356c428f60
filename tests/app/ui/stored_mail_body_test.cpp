// A stored mail used as the body in the real main window, offscreen: chosen through the body
// combo, shown decoded and read-only with its subject and attachments, and sent to aiosmtpd
// on 127.0.0.1 with each recipient's address merged in and both attachments intact.
#include "app/ui/main_window_send.h"

#include "addrlist/list_files.h"
#include "addrlist/ui/color_list.h"
#include "app/ui/command_router.h"
#include "app/slot_folder_import.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_address_book.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_window_body_commands.h"
#include "app/ui/main_window_compose.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_mail_lists.h"
#include "app/ui/main_window_preview.h"
#include "app/ui/main_window_reservations.h"
#include "app/ui/nt_check.h"
#include "app/ui/reservation_dialogs.h"
#include "app/ui/standby_window.h"
#include "app/ui/view_modes.h"
#include "app/ui/server_page.h"
#include "compose/body_files.h"
#include "compose/ui/body_area.h"
#include "compose/ui/edit_edit.h"
#include "controls/ui/tree_list_ctrl.h"
#include "core/base64.h"
#include "core/charset.h"
#include "core/file_helpers.h"
#include "core/sjis.h"
#include "mail/mime_parts.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/folder_tree_rows.h"
#include "readmail/compose_mail.h"
#include "readmail/ui/compose_window.h"
#include "readmail/ui/viewer.h"
#include "send/reservation_flag.h"
#include "send/reservations.h"
#include "store/files_together.h"
#include "tests/app/app_test_util.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/page_gate.h"
#include "tests/support/peer_process.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>

namespace brl {
namespace {

using test::WaitFor;

std::string PercentEncode(std::string_view bytes)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

std::string Base64Lines(const std::string& bytes)
{
    std::string out;
    AppendBase64Lines(out, bytes);
    return out;
}

QString Sha256(const std::string& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                                        QCryptographicHash::Sha256)
                                   .toHex());
}

class StoredMailBodyTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window->OnInitDialog());
        window->show();
        ASSERT_NE(window->Send(), nullptr);
    }
    bool Dispatch(int id) { return window->Router().DispatchCommand(id); }

    // The program ends and starts again, and is whole: what it lays out after its first paint
    // (the web views, the help folder in the data folder) is there, as for a user who goes on.
    void Restart()
    {
        window.reset();
        window = std::make_unique<CMain>();
        ASSERT_TRUE(window->OnInitDialog());
        window->show();
        ASSERT_TRUE(WaitFor([&] { return window->WebViewsMade(); }));
    }

    // The reservations' clock and dialogs, in this run's window.
    void HookUpReservations()
    {
        auto* reservations = window->findChild<MainWindowReservations*>(QStringLiteral("reservations"));
        ASSERT_NE(reservations, nullptr);
        reservations->SetClock([this] { return m_now; });
        reservations->SetDialogRunner([this](QDialog& dialog) {
            if (m_onDialog && (dynamic_cast<CNewTimer*>(&dialog) || dynamic_cast<CJob*>(&dialog)))
                return m_onDialog(dialog);
            return dialog.exec();
        });
    }

    // The body shown and the send box filled, reserved in `folder`: a timed reservation for
    // now, or a send reservation.
    void Reserve(int folder)
    {
        HookUpReservations();
        m_onDialog = [](QDialog& dialog) {
            if (auto* timer = dynamic_cast<CNewTimer*>(&dialog)) {
                timer->OnRegister();
                timer->OnQuickOffset(0);
                timer->OnSaveRow();
            } else {
                QApplication::processEvents();   // the question of the opening registers it
            }
            dialog.accept();
            return dialog.result();
        };
        ASSERT_TRUE(Dispatch(folder == kTimerFolder ? kCmdTimerReservation : kCmdReserveSend));
        ASSERT_EQ(window->State().m_sendBox.GetItemCount(), 0);
    }

    // Sends the newest reservation of `folder` as the user does: the standby window waits for
    // its moment, the send-reservation list sends the row chosen (its last).
    void SendReservation(int folder)
    {
        HookUpReservations();
        if (folder == kTimerFolder) {
            m_onDialog = [](QDialog& dialog) {
                static_cast<CNewTimer&>(dialog).OnStandby();
                return dialog.result();
            };
            ASSERT_TRUE(Dispatch(kCmdTimerReservation));
            QApplication::processEvents();
            auto* reservations = window->findChild<MainWindowReservations*>(QStringLiteral("reservations"));
            ASSERT_NE(reservations->Standby(), nullptr);
            m_now += 61;
            reservations->Standby()->OnTimer();
            QApplication::processEvents();
        } else {
            m_onDialog = [](QDialog& dialog) {
                auto& job = static_cast<CJob&>(dialog);
                job.SelectRow(job.RowCount() - 1);
                job.OnSend();
                dialog.accept();
                return dialog.result();
            };
            ASSERT_TRUE(Dispatch(kCmdReserveSend));
        }
    }

    // The settings' first server: the local SMTP peer.
    void UseLocalServer(const test::PeerProcess& peer)
    {
        window->Send()->SetSettingsDialogRunner([&](CSetupDlg& dlg) {
            auto* page = static_cast<CSetMail*>(dlg.Page(kPageServer));
            page->OnNew();
            auto type = [page](int id, const QString& text) { page->ControlAs<QLineEdit>(id)->setText(text); };
            type(CSetMail::kIdIdent, QStringLiteral("local"));
            type(CSetMail::kIdMail, QStringLiteral("sender@example.jp"));
            type(CSetMail::kIdSmtpServer, QStringLiteral("127.0.0.1"));
            type(CSetMail::kIdSmtpPort, QString::number(peer.Port()));
            dlg.accept();
            return dlg.result();
        });
        ASSERT_TRUE(Dispatch(kCmdSettings));
    }

    // Chooses the stored mail as the body through the body combo, as the user does.
    BodyArea* ChooseBody(const std::string& mailPath)
    {
        auto* body = window->findChild<BodyArea*>();
        if (!body)
            return nullptr;
        body->Combo()->insertItem(0, ToQString(mailPath));
        body->Combo()->setCurrentIndex(0);
        emit body->Combo()->activated(0);
        QApplication::processEvents();
        return body;
    }

    // Imports the mail of the store folder `inbox` (under `storeRoot`) as the body, as the user
    // does: the folder clicked in the tree, its mail selected, the import command.
    BodyArea* ImportStoredMail(const std::string& storeRoot, const std::string& inbox)
    {
        window->Lists().SetStoreFolder(storeRoot);
        window->State().m_settings.m_brelFlag |= 0x2;
        window->Lists().BuildFolderTree(false);
        CTreeListCtrl* tree = window->Lists().FolderTree();
        for (int row = 0; row < tree->GetItemCount(); ++row)
            if (tree->GetItemInt(row, kTreeColId) == kTreeStoreFolderId && tree->GetItemTextString(row, kTreeColPath) == inbox)
                window->Lists().OnFolderTreeSelect(row);
        CColorList* list = window->MailLists()->MailList(kMailStoreListId);
        if (!list || !WaitFor([&] { return list->List().GetItemCount() == 1; }))
            return nullptr;
        list->SelectOnly(0);
        if (!Dispatch(kCmdImportMailAsBody))
            return nullptr;
        return window->findChild<BodyArea*>();
    }

    // The body shown saved under `path`, typed into the file dialog's name field as the user
    // does. Not preselected with selectFile: the dialog leaves its name field as it is once
    // that field has the focus, which it has whenever the dialog became active before the
    // answer came, as on a busy machine, and the body then went to the name proposed.
    void SaveBodyAs(const std::string& path)
    {
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
            if (!name)
                return;
            answer.stop();
            name->setText(ToQString(path));
            static_cast<QDialog*>(dialog)->accept();
        });
        answer.start();
        ASSERT_TRUE(Dispatch(kCmdSaveBodyAs));
        ASSERT_TRUE(FileExists(path));
    }

    // aiosmtpd started, writing what it receives into `mailsOut`, as the settings' server.
    void StartLocalServer(test::PeerProcess& peer, const test::ScratchDir& mailsOut)
    {
        ASSERT_TRUE(peer.Start("aiosmtpd_server.py", {"--out", mailsOut.Path()}));
        UseLocalServer(peer);
    }

    static int ReceivedCount(const test::ScratchDir& mailsOut)
    {
        std::vector<std::string> names;
        ListDirectory(mailsOut.Path(), names, ListFilter::FilesOnly, "*.eml");
        return static_cast<int>(names.size());
    }

    // The sample project's list into the send box, no pause between mails; the rows, -1 when
    // the list did not load.
    int FillSendBox()
    {
        // The project's list shown again, as after a mail of a store folder was imported.
        CTreeListCtrl* tree = window->Lists().FolderTree();
        for (int row = 0; row < tree->GetItemCount(); ++row)
            if (tree->GetItemInt(row, kTreeColId) == 21000 && window->Views().GetCurrentListId() != 21000) {
                tree->SelectRow(row);
                window->Lists().OnFolderTreeSelect(row);
            }
        AddressListModel& list = window->State().m_slotLists[0];
        if (!WaitFor([&] { return list.LoadState.load() == kLoadIdle && list.GetItemCount() > 0; }))
            return -1;
        CProject* project = window->Lists().CurrentProjectLive();
        if (!project)
            return -1;
        project->m_time = 0;
        window->Lists().ExchangeProjectControls(*project, 2, 1);
        auto* copyAll = qobject_cast<QAbstractButton*>(window->GetControl(kCmdCopyAllToSendBox));
        if (!copyAll)
            return -1;
        copyAll->click();
        return window->State().m_sendBox.GetItemCount();
    }

    // The send box filled and the send button; the number of mails sent, -1 when the send did
    // not complete.
    int Broadcast()
    {
        const int rows = FillSendBox();
        QWidget* sendButton = window->GetControl(kCmdSendStart);
        window->activateWindow();
        if (rows <= 0 || !sendButton || !CCommandRouter::IsControlUsable(sendButton))
            return -1;
        qobject_cast<QAbstractButton*>(sendButton)->click();
        QApplication::processEvents();
        if (!window->Send()->Command().IsRunning())
            return -1;
        window->Send()->Command().WaitForSend();
        if (capture.messages.empty() ||
            capture.messages.back().text != Format("送信が完了しました。\n成功件数: %d件\n失敗件数: 0件"_sj, rows))
            return -1;
        return rows;
    }

    // Mail `n` the peer received, as Python's email package reads it.
    static QJsonObject ReceivedMail(const test::ScratchDir& mailsOut, int n)
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(test::CaptureProgram(
                                           {test::kSystemPython, test::TestToolsDir() + "/mime_parse.py",
                                            mailsOut.File(std::to_string(n)) + ".eml"})))
            .object();
    }

    // Recipients `first`..`last` each got `subject` at low priority with exactly `files`
    // (name -> sha256).
    static void ExpectEveryRecipientGot(const test::ScratchDir& mailsOut, int first, int last, const QString& subject,
                                        const std::map<QString, QString>& files)
    {
        for (int n = first; n <= last; ++n) {
            const QJsonObject mail = ReceivedMail(mailsOut, n);
            EXPECT_EQ(mail["subject"].toString(), subject) << n;
            EXPECT_EQ(mail["x_priority"].toString(), QStringLiteral("5")) << n;
            const QJsonArray parts = mail["parts"].toArray();
            std::map<QString, QString> got;
            for (int i = 1; i < parts.size(); ++i)
                got[parts[i].toObject()["filename"].toString()] = parts[i].toObject()["sha256"].toString();
            EXPECT_EQ(got, files) << n;
        }
    }

    // The store folder the tests import mail from, and its folder of that mail.
    const std::string m_storeRoot = home.DataHome() + "/WindowsMail/Local Folders";
    const std::string m_inbox = m_storeRoot + "/Inbox";
    std::time_t m_now = std::time(nullptr);
    std::function<int(QDialog&)> m_onDialog;
};

TEST_F(StoredMailBodyTest, StoredMailBodyIsShownDecodedAndSentToEveryRecipient)
{
    test::ScratchDir mailsOut;
    test::PeerProcess peer;
    ASSERT_TRUE(peer.Start("aiosmtpd_server.py", {"--out", mailsOut.Path()}));
    UseLocalServer(peer);

    // The stored mail: an encoded subject, an ISO-2022-JP text holding <MAIL>, a PDF and an
    // attachment whose Japanese name is given in RFC 2231 pieces.
    const std::string pdf = "%PDF-1.4\n% test document\n1 0 obj << /Type /Catalog >> endobj\ntrailer\n%%EOF\n";
    const std::string notes = "memo line 1\r\nmemo line 2\r\n";
    const std::string jisName = ConvertSjisToJisText("資料"_sj);
    const std::string mail =
        "From: sender@example.jp\r\n"
        "Subject: =?ISO-2022-JP?B?" + EncodeJisBase64("ご案内"_sj) + "?=\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"=_body_21\"\r\n"
        "\r\n"
        "--=_body_21\r\n"
        "Content-Type: text/plain; charset=ISO-2022-JP\r\n"
        "Content-Transfer-Encoding: 7bit\r\n"
        "\r\n" +
        ConvertSjisToJisText("こんにちは"_sj) + " <MAIL>\r\n"
        "--=_body_21\r\n"
        "Content-Type: application/pdf; name=\"doc.pdf\"\r\n"
        "Content-Disposition: attachment; filename=\"doc.pdf\"\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n" +
        Base64Lines(pdf) +
        "--=_body_21\r\n"
        "Content-Type: text/plain\r\n"
        "Content-Disposition: attachment;\r\n"
        " filename*0*=ISO-2022-JP''" + PercentEncode(jisName.substr(0, 5)) + ";\r\n"
        " filename*1*=" + PercentEncode(jisName.substr(5)) + ".txt\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n" +
        Base64Lines(notes) + "--=_body_21--\r\n";
    const std::string mailPath = JoinPath(window->State().m_paths.m_textFolder, "stored.eml");
    ASSERT_TRUE(WriteFileAtomic(mailPath, mail));

    BodyArea* body = ChooseBody(mailPath);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->CurrentPath(), mailPath);
    EXPECT_EQ(body->TextEditor()->GetText(), "こんにちは <MAIL>\r\n"_sj);
    EXPECT_TRUE(body->TextEditor()->isReadOnly());
    EXPECT_EQ(FromQString(body->SubjectField()->text()), "ご案内"_sj);
    // The body's files, in a folder of the body's own inside the attachment folder.
    const std::string attached = FromQString(body->AttachmentField()->text());
    const std::string folder = ParentPath(attached.substr(0, FindSjisByte(attached, '|')));
    EXPECT_EQ(ParentPath(folder), window->State().m_paths.m_mailAttf);
    EXPECT_EQ(attached, JoinPath(folder, "doc.pdf") + "|" + JoinPath(folder, "資料.txt"_sj));
    EXPECT_EQ(FromQString(body->Notice()->text()), "他のソフトで作成されたファイルです、編集できません"_sj);

    const int rows = Broadcast();
    ASSERT_GT(rows, 0) << capture.messages.size();

    // Each recipient's mail, as Python's email package reads it.
    std::set<std::string> recipients;
    for (int n = 1; n <= rows; ++n) {
        const std::string base = mailsOut.File(std::to_string(n));
        const QJsonObject envelope = QJsonDocument::fromJson(QByteArray::fromStdString(test::ReadFileBytes(base + ".json"))).object();
        ASSERT_EQ(envelope["rcpt_tos"].toArray().size(), 1);
        const std::string address = envelope["rcpt_tos"].toArray()[0].toString().toStdString();
        recipients.insert(address);
        const QJsonObject parsed = ReceivedMail(mailsOut, n);
        EXPECT_EQ(parsed["subject"].toString(), QStringLiteral(u"ご案内"));
        const QJsonArray parts = parsed["parts"].toArray();
        ASSERT_EQ(parts.size(), 3) << address;
        EXPECT_TRUE(parts[0].toObject()["text"].toString().contains(QStringLiteral(u"こんにちは ") + QString::fromStdString(address)))
            << parts[0].toObject()["text"].toString().toStdString();
        std::map<QString, QString> hashes;
        for (int i = 1; i < 3; ++i)
            hashes[parts[i].toObject()["filename"].toString()] = parts[i].toObject()["sha256"].toString();
        EXPECT_EQ(hashes[QStringLiteral("doc.pdf")], Sha256(pdf));
        EXPECT_EQ(hashes[QStringLiteral(u"資料.txt")], Sha256(notes));
    }
    EXPECT_EQ(static_cast<int>(recipients.size()), rows);
}

// A mail with one attachment named doc.pdf.
std::string MailWithPdf(const std::string& subject, const std::string& pdf)
{
    return "From: sender@example.jp\r\nSubject: " + subject + "\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"=_b\"\r\n\r\n"
           "--=_b\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nsee the file\r\n"
           "--=_b\r\nContent-Type: application/pdf; name=\"doc.pdf\"\r\n"
           "Content-Disposition: attachment; filename=\"doc.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           Base64Lines(pdf) + "--=_b--\r\n";
}

// Whatever reads another mail whose file has the name of the body mail's file (the content
// pane, a viewer, a reply, forward or redirect being prepared, the slot import, the trash
// viewer), the body's file keeps the body mail's bytes, and the broadcast attaches them to
// every recipient.
TEST_F(StoredMailBodyTest, EveryReaderOfAnotherMailLeavesTheBodysFileAlone)
{
    test::ScratchDir mailsOut;
    test::PeerProcess peer;
    ASSERT_TRUE(peer.Start("aiosmtpd_server.py", {"--out", mailsOut.Path()}));
    UseLocalServer(peer);
    const std::string bodyPdf = "%PDF-1.4\n% the body's own document\n%%EOF\n";
    const std::string otherPdf = "%PDF-1.4\n% another mail's document of the same name\n%%EOF\n";
    const std::string& textFolder = window->State().m_paths.m_textFolder;
    const std::string bodyMail = JoinPath(textFolder, "body.eml");
    const std::string otherMail = JoinPath(textFolder, "other.eml");
    ASSERT_TRUE(WriteFileAtomic(bodyMail, MailWithPdf("body", bodyPdf)));
    ASSERT_TRUE(WriteFileAtomic(otherMail, MailWithPdf("other", otherPdf)));
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);

    auto prepare = [&](int kind) {
        ComposeSource source;
        source.kind = kind;
        source.mailFile = otherMail;
        source.servers = &window->State().m_servers;
        source.mailFolder = window->State().m_paths.m_mailRoot;
        CMailItem item;
        EXPECT_TRUE(PrepareComposeItem(source, item));
    };
    struct Reader {
        const char* name;
        std::function<void()> read;
    };
    const Reader readers[] = {
        {"content pane",
         [&] {
             ContentPane* preview = window->Preview();
             preview->ShowMailFile(otherMail);
             ASSERT_TRUE(WaitFor([&] {
                 std::string page;
                 return !preview->Worker().Busy() && ReadWholeFile(preview->ShownPage(), page) &&
                        page.find(">other<") != std::string::npos;
             }));
         }},
        {"viewer",
         [&] {
             window->Compose()->OpenMailViewer(otherMail);
             ASSERT_EQ(window->Compose()->ViewerCount(), 1);
             ASSERT_TRUE(test::WaitForNextPage(*window->Compose()->Viewer(0)->Pane(), ""));
             window->Compose()->Viewer(0)->close();
         }},
        {"reply", [&] { prepare(kComposeReply); }},
        {"forward", [&] { prepare(kComposeForward); }},
        {"redirect", [&] { prepare(kComposeRedirect); }},
        {"slot import",
         [&] {
             std::string address, name, third;
             ExtractKeywordValues(*project, otherMail, address, name, third);
         }},
        {"trash viewer", [&] { window->AddressBook()->OpenTrashItem(otherMail); }},
        {"compose window's source page",
         [&] {
             ComposeWindowEnv env;
             env.settings = &window->State().m_settings;
             env.servers = &window->State().m_servers;
             env.mailFolder = window->State().m_paths.m_mailRoot;
             CMailItem item;
             item.m_replyState = kComposeRedirect;
             item.m_sourceIsHtml = 1;
             item.m_forward = otherMail;
             CMReply compose(std::move(env));
             compose.SetMailItem(&item);
             ASSERT_TRUE(compose.OnInitDialog());
             ASSERT_NE(compose.findChild<QWidget*>(QString::number(kIdComposeSourceView)), nullptr);
         }},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        BodyArea* body = ChooseBody(bodyMail);
        ASSERT_NE(body, nullptr);
        const std::string attached = FromQString(body->AttachmentField()->text());
        ASSERT_EQ(BaseName(attached), "doc.pdf");
        reader.read();
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(attached, bytes));
        EXPECT_EQ(bytes, bodyPdf);
    }

    const int rows = Broadcast();
    ASSERT_GT(rows, 0) << capture.messages.size();
    for (int n = 1; n <= rows; ++n) {
        const QJsonArray parts = ReceivedMail(mailsOut, n)["parts"].toArray();
        ASSERT_EQ(parts.size(), 2) << n;
        EXPECT_EQ(parts[1].toObject()["filename"].toString(), QStringLiteral("doc.pdf"));
        EXPECT_EQ(parts[1].toObject()["sha256"].toString(), Sha256(bodyPdf)) << n;
    }
}


// A stored mail with a file taken as the body and reserved, the program ended and started
// again (the end and the start clear the folder the body's files were read into): the
// reservation's send gives every recipient the mail's own file, a timed reservation sent from
// standby as a send reservation sent from its dialog.
TEST_F(StoredMailBodyTest, AReservedStoredMailBodySendsItsFileAfterARestart)
{
    test::ScratchDir mailsOut;
    test::PeerProcess peer;
    ASSERT_TRUE(peer.Start("aiosmtpd_server.py", {"--out", mailsOut.Path()}));
    UseLocalServer(peer);
    const std::string pdf = "%PDF-1.4\n% the reserved body's own document\n%%EOF\n";
    int sent = 0;
    for (const int folder : {kTimerFolder, kJobFolder}) {
        SCOPED_TRACE(folder == kTimerFolder ? "timed reservation" : "send reservation");
        const std::string mailPath = JoinPath(window->State().m_paths.m_textFolder, "reserved.eml");
        ASSERT_TRUE(WriteFileAtomic(mailPath, MailWithPdf("reserved", pdf)));
        BodyArea* body = ChooseBody(mailPath);
        ASSERT_NE(body, nullptr);
        ASSERT_EQ(BaseName(FromQString(body->AttachmentField()->text())), "doc.pdf");
        const int rows = FillSendBox();
        ASSERT_GT(rows, 0);
        Reserve(folder);
        Restart();
        SendReservation(folder);
        ASSERT_TRUE(WaitFor([&] { return ReceivedCount(mailsOut) == sent + rows; })) << ReceivedCount(mailsOut);
        for (int n = sent + 1; n <= sent + rows; ++n) {
            const QJsonArray parts = ReceivedMail(mailsOut, n)["parts"].toArray();
            ASSERT_EQ(parts.size(), 2) << n;
            EXPECT_EQ(parts[1].toObject()["filename"].toString(), QStringLiteral("doc.pdf"));
            EXPECT_EQ(parts[1].toObject()["sha256"].toString(), Sha256(pdf)) << n;
        }
        sent += rows;
        // The reserved send is over once the window has taken its result, a turn after the
        // last mail reached the server.
        EXPECT_TRUE(WaitFor([] { return !IsReservationPending(); }));
    }
}

// A stored mail with a file imported as the body, the program ended and started again (the
// end and the start clear the folder the mail's files were read into): the body gives every
// recipient the mail's own file, as does a text body saved with a file the run read. Each
// imported body keeps copies of its own, which go with the body and when an import writes it
// again.
TEST_F(StoredMailBodyTest, AMailImportedAsTheBodySendsItsFileAfterARestart)
{
    test::ScratchDir mailsOut;
    test::PeerProcess peer;
    ASSERT_TRUE(peer.Start("aiosmtpd_server.py", {"--out", mailsOut.Path()}));
    UseLocalServer(peer);
    const std::string pdf = "%PDF-1.4\n% the imported body's own document\n%%EOF\n";
    const std::string storeRoot = home.DataHome() + "/WindowsMail/Local Folders";
    const std::string inbox = storeRoot + "/Inbox";
    ASSERT_TRUE(CreateDirectories(inbox));
    ASSERT_TRUE(WriteFileAtomic(inbox + "/{0000}.eml", MailWithPdf("imported", pdf)));
    BodyArea* body = ImportStoredMail(storeRoot, inbox);
    ASSERT_NE(body, nullptr);
    ASSERT_FALSE(capture.messages.empty());
    const std::string target = JoinPath(window->State().m_paths.m_textFolder, "imported.txt");
    EXPECT_EQ(capture.messages.back().text, Format("%s でインポートしました"_sj, target.c_str()));
    const std::string firstCopy = FromQString(body->AttachmentField()->text());
    ASSERT_EQ(BaseName(firstCopy), "doc.pdf");

    // A text body given a file the run read out of a mail (a pane's file dropped on the
    // attachment field) and saved.
    const std::string savedBody = JoinPath(window->State().m_paths.m_textFolder, "saved.txt");
    ASSERT_TRUE(WriteFileAtomic(savedBody, "saved body"));
    const std::string readFile = JoinPath(window->State().m_paths.m_mailAttf, "price.pdf");
    const std::string pricePdf = "%PDF-1.4\n% a file the run read out of a mail\n%%EOF\n";
    ASSERT_TRUE(WriteFileAtomic(readFile, pricePdf));
    body = ChooseBody(savedBody);
    ASSERT_NE(body, nullptr);
    body->AttachmentField()->setText(ToQString(readFile));
    body->AttachmentField()->setModified(true);
    ASSERT_TRUE(Dispatch(kCmdOverwriteBody));

    // The program ends and starts again; the user picks the saved body, then the imported one.
    Restart();
    ASSERT_FALSE(FileExists(readFile));
    body = ChooseBody(savedBody);
    ASSERT_NE(body, nullptr);
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(FromQString(body->AttachmentField()->text()), bytes));
    EXPECT_EQ(bytes, pricePdf);
    body = ChooseBody(target);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(FromQString(body->AttachmentField()->text()), firstCopy);
    const int rows = Broadcast();
    ASSERT_GT(rows, 0) << (capture.messages.empty() ? std::string() : capture.messages.back().text);
    for (int n = 1; n <= rows; ++n) {
        const QJsonArray parts = ReceivedMail(mailsOut, n)["parts"].toArray();
        ASSERT_EQ(parts.size(), 2) << n;
        EXPECT_EQ(parts[1].toObject()["filename"].toString(), QStringLiteral("doc.pdf"));
        EXPECT_EQ(parts[1].toObject()["sha256"].toString(), Sha256(pdf)) << n;
    }

    // Imported again, the mail makes a body of its own with copies of its own; deleted, that
    // body takes its copies with it and leaves the first body's alone.
    const std::string& dataFolder = window->State().m_paths.m_dataFolder;
    const std::string second = JoinPath(window->State().m_paths.m_textFolder, "imported0.txt");
    body = ImportStoredMail(storeRoot, inbox);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->ComboText(), second);
    const std::string secondCopy = FromQString(body->AttachmentField()->text());
    EXPECT_NE(secondCopy, firstCopy);
    EXPECT_TRUE(ReadWholeFile(secondCopy, bytes));
    EXPECT_EQ(bytes, pdf);
    ASSERT_TRUE(Dispatch(kCmdDeleteBody));
    EXPECT_FALSE(FileExists(second));
    EXPECT_FALSE(PathExists(GetBodyFilesFolder(second, dataFolder)));
    EXPECT_TRUE(FileExists(firstCopy));

    // A mail without a subject is imported under a numbered name, which the next import takes
    // again once the user emptied that body: the body names new copies and the earlier ones go.
    std::string noSubject = MailWithPdf("", pdf);
    noSubject.erase(noSubject.find("Subject: \r\n"), 11);
    ASSERT_TRUE(WriteFileAtomic(inbox + "/{0000}.eml", noSubject));
    const std::string numbered = JoinPath(window->State().m_paths.m_textFolder, "インポートした本文0.txt"_sj);
    std::string earlierCopy;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round)
            ASSERT_TRUE(WriteFileAtomic(numbered, ""));
        body = ImportStoredMail(storeRoot, inbox);
        ASSERT_NE(body, nullptr);
        ASSERT_EQ(body->ComboText(), numbered);
        const std::string copy = FromQString(body->AttachmentField()->text());
        EXPECT_TRUE(ReadWholeFile(copy, bytes));
        EXPECT_EQ(bytes, pdf);
        if (round)
            EXPECT_FALSE(PathExists(earlierCopy));
        earlierCopy = copy;
    }
    std::vector<std::string> folders;
    ListDirectory(GetBodyFilesFolder(numbered, dataFolder), folders, ListFilter::FoldersOnly);
    EXPECT_EQ(folders.size(), 1u);
}

// What is wrong with what the body area shows against the subject and the files (name ->
// sha256) it should: each file named once, readable, with its bytes.
std::vector<std::string> BodyShows(BodyArea* body, const QString& subject, std::map<QString, QString> files)
{
    std::vector<std::string> problems;
    if (!body)
        return {"no body"};
    if (body->SubjectField()->text() != subject)
        problems.push_back("subject " + FromQString(body->SubjectField()->text()));
    for (const std::string& path : SplitSjisFields(FromQString(body->AttachmentField()->text()), '|', EmptyField::Skip)) {
        std::string bytes;
        const QString name = ToQString(BaseName(path));
        if (!files.contains(name) || !ReadWholeFile(path, bytes) || Sha256(bytes) != files[name])
            problems.push_back("file " + path);
        files.erase(name);
    }
    for (const auto& [name, hash] : files)
        problems.push_back("missing " + FromQString(name));
    return problems;
}

// A mail of attachments (<stem>1.pdf …, 見積書 by default, their names in RFC 2231 UTF-8), of high
// priority, under `subject` (UTF-8, encoded in words of ten characters).
std::string MailWithFiles(const QString& subject, const std::vector<std::string>& pdfs,
                          const QString& stem = QStringLiteral(u"見積書"))
{
    std::string mail = "From: sender@example.jp\r\nSubject:";
    for (qsizetype at = 0; at < subject.size(); at += 10)
        mail += " =?UTF-8?B?" + QByteArray(subject.mid(at, 10).toUtf8()).toBase64().toStdString() + "?=\r\n";
    if (subject.isEmpty())
        mail += " \r\n";
    mail += "X-Priority: 1\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"=_b\"\r\n\r\n"
            "--=_b\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nsee the files\r\n";
    for (std::size_t k = 0; k < pdfs.size(); ++k) {
        const std::string name =
            QUrl::toPercentEncoding(QStringLiteral(u"%1%2.pdf").arg(stem).arg(k + 1)).toStdString();
        mail += "--=_b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename*=UTF-8''" + name +
                "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(pdfs[k]);
    }
    return mail + "--=_b--\r\n";
}

// `count` small PDF documents, and each under the name MailWithFiles gives it -> its sha256.
std::map<QString, QString> QuoteDocuments(int count, std::vector<std::string>& pdfs)
{
    std::map<QString, QString> names;
    pdfs.clear();
    for (int k = 1; k <= count; ++k) {
        pdfs.push_back(Format("%%PDF-1.4\n%% document %d of %d\n%%%%EOF\n", k, count));
        names[QStringLiteral(u"見積書%1.pdf").arg(k)] = Sha256(pdfs.back());
    }
    return names;
}

// A received mail with many files taken as the body keeps its subject, its priority and every
// file through what the user does with a body: opened again, saved, saved under another name
// (the first deleted), given a file of this run and saved, the program ended and started again;
// every recipient of the broadcast gets them all.
TEST_F(StoredMailBodyTest, ABodyOfManyFilesKeepsThemThroughOpenSaveSaveAsDeleteAndARestart)
{
    test::ScratchDir mailsOut;
    test::PeerProcess peer;
    StartLocalServer(peer, mailsOut);
    ASSERT_TRUE(CreateDirectories(m_inbox));
    QString subject;
    while (subject.size() < 100)
        subject += QStringLiteral(u"見積のご案内");
    subject.truncate(100);
    const std::string added = "\x89PNG\r\n\x1a\n a file of this run";
    int sent = 0;
    for (const int files : {0, 1, 4, 8, 20}) {
        SCOPED_TRACE(files);
        std::vector<std::string> pdfs;
        std::map<QString, QString> expected = QuoteDocuments(files, pdfs);   // file name -> sha256
        ASSERT_TRUE(WriteFileAtomic(m_inbox + "/{0000}.eml", MailWithFiles(subject, pdfs)));
        // The body is imported with the priority set (low), which its control file keeps: each
        // opening below starts from another.
        auto priority = [&] { return qobject_cast<QComboBox*>(window->GetControl(6140)); };
        priority()->setCurrentIndex(2);
        BodyArea* body = ImportStoredMail(m_storeRoot, m_inbox);
        ASSERT_NE(body, nullptr);
        const std::string first = body->ComboText();
        EXPECT_EQ(BodyShows(body, subject, expected), std::vector<std::string>{});

        priority()->setCurrentIndex(1);
        body = ChooseBody(first);   // opened again
        EXPECT_EQ(BodyShows(body, subject, expected), std::vector<std::string>{});
        EXPECT_EQ(priority()->currentIndex(), 2);
        ASSERT_TRUE(Dispatch(kCmdOverwriteBody));
        EXPECT_EQ(BodyShows(body, subject, expected), std::vector<std::string>{});

        // Saved under another name, and the first body deleted.
        const std::string savedAs = JoinPath(window->State().m_paths.m_textFolder, Format("saved-as-%d.txt", files));
        SaveBodyAs(savedAs);
        body = ChooseBody(first);
        ASSERT_TRUE(Dispatch(kCmdDeleteBody));
        ASSERT_FALSE(FileExists(first));
        priority()->setCurrentIndex(1);
        body = ChooseBody(savedAs);
        EXPECT_EQ(BodyShows(body, subject, expected), std::vector<std::string>{});
        EXPECT_EQ(priority()->currentIndex(), 2);

        // A file of this run added and saved.
        const std::string runFile = JoinPath(window->State().m_paths.m_mailAttf, "added.png");
        ASSERT_TRUE(WriteFileAtomic(runFile, added));
        body->AttachmentField()->setText(body->AttachmentField()->text() + u'|' + ToQString(runFile));
        body->AttachmentField()->setModified(true);
        ASSERT_TRUE(Dispatch(kCmdOverwriteBody));
        expected[QStringLiteral("added.png")] = Sha256(added);
        EXPECT_EQ(BodyShows(body, subject, expected), std::vector<std::string>{});

        // The program ends and starts again; the saved body is sent.
        Restart();
        priority()->setCurrentIndex(1);
        body = ChooseBody(savedAs);
        EXPECT_EQ(BodyShows(body, subject, expected), std::vector<std::string>{});
        const int rows = Broadcast();
        ASSERT_GT(rows, 0) << (capture.messages.empty() ? std::string() : capture.messages.back().text);
        ExpectEveryRecipientGot(mailsOut, sent + 1, sent + rows, subject, expected);
        sent += rows;
    }
}

// A received mail of 4 and of 20 files under a subject of 100 characters, imported as the body:
// another body chosen and this one again, a timed reservation and a send reservation each sent
// after the program ended and started again; every recipient of each send gets the body's
// subject, priority and files.
TEST_F(StoredMailBodyTest, ABodyOfManyFilesKeepsThemWhenSwitchedAndWhenReservedAndSentAfterARestart)
{
    test::ScratchDir mailsOut;
    test::PeerProcess peer;
    StartLocalServer(peer, mailsOut);
    ASSERT_TRUE(CreateDirectories(m_inbox));
    const std::string other = JoinPath(window->State().m_paths.m_textFolder, "other.txt");
    ASSERT_TRUE(WriteFileAtomic(other, "another body"));
    auto priority = [&] { return qobject_cast<QComboBox*>(window->GetControl(6140)); };
    int sent = 0;
    // Waits for the send of `rows` mails and checks what each recipient got.
    auto expectSent = [&](int rows, const QString& subject, const std::map<QString, QString>& files) {
        ASSERT_GT(rows, 0) << (capture.messages.empty() ? std::string() : capture.messages.back().text);
        ASSERT_TRUE(WaitFor([&] { return ReceivedCount(mailsOut) == sent + rows; })) << ReceivedCount(mailsOut);
        ExpectEveryRecipientGot(mailsOut, sent + 1, sent + rows, subject, files);
        sent += rows;
    };
    for (const int files : {4, 20}) {
        SCOPED_TRACE(files);
        QString subject = QStringLiteral(u"%1通の見積書").arg(files);
        while (subject.size() < 100)
            subject += QStringLiteral(u"、ご確認ください");
        subject.truncate(100);
        std::vector<std::string> pdfs;
        const std::map<QString, QString> expected = QuoteDocuments(files, pdfs);
        ASSERT_TRUE(WriteFileAtomic(m_inbox + "/{0000}.eml", MailWithFiles(subject, pdfs)));
        priority()->setCurrentIndex(2);
        BodyArea* body = ImportStoredMail(m_storeRoot, m_inbox);
        ASSERT_NE(body, nullptr);
        const std::string imported = body->ComboText();
        EXPECT_EQ(BodyShows(body, subject, expected), std::vector<std::string>{});

        // Another body chosen, then this one again.
        body = ChooseBody(other);
        EXPECT_EQ(BodyShows(body, QString(), {}), std::vector<std::string>{});
        priority()->setCurrentIndex(1);
        body = ChooseBody(imported);
        EXPECT_EQ(BodyShows(body, subject, expected), std::vector<std::string>{});
        EXPECT_EQ(priority()->currentIndex(), 2);
        expectSent(Broadcast(), subject, expected);

        for (const int folder : {kTimerFolder, kJobFolder}) {
            SCOPED_TRACE(folder == kTimerFolder ? "timed reservation" : "send reservation");
            priority()->setCurrentIndex(1);
            body = ChooseBody(imported);
            EXPECT_EQ(BodyShows(body, subject, expected), std::vector<std::string>{});
            const int rows = FillSendBox();
            Reserve(folder);
            Restart();
            SendReservation(folder);
            expectSent(rows, subject, expected);
            EXPECT_TRUE(WaitFor([] { return !IsReservationPending(); }));
        }
    }
}

// An import over a body and a save of it, each stopped where a kill would stop it (before each
// file takes its place: a copy, the text, the control file): started again, the program shows
// the body before or the body after, whole, and keeps no copy that nothing names.
TEST_F(StoredMailBodyTest, AKillDuringAnImportOrASaveLeavesTheOldBodyOrTheNewOneWhole)
{
    namespace fs = std::filesystem;
    const std::string storeRoot = home.DataHome() + "/WindowsMail/Local Folders";
    const std::string inbox = storeRoot + "/Inbox";
    ASSERT_TRUE(CreateDirectories(inbox));
    const std::string settings = home.DataHome() + "/Mardolin";
    const std::string dataFolder = window->State().m_paths.m_dataFolder;
    const std::string numbered = JoinPath(window->State().m_paths.m_textFolder, "インポートした本文0.txt"_sj);
    auto files = [](const QString& stem, int count, std::vector<std::string>& pdfs) {
        std::map<QString, QString> hashes;
        for (int k = 1; k <= count; ++k) {
            pdfs.push_back(Format("%%PDF-1.4\n%% %s %d\n%%%%EOF\n", FromQString(stem).c_str(), k));
            hashes[QStringLiteral("%1%2.pdf").arg(stem).arg(k)] = Sha256(pdfs.back());
        }
        return hashes;
    };
    // A first import without a subject, the body then emptied by the user: the next import of
    // a mail without a subject writes over it.
    std::vector<std::string> pdfsA, pdfsB;
    const std::map<QString, QString> filesA = files(QStringLiteral("a"), 2, pdfsA);
    const std::map<QString, QString> filesB = files(QStringLiteral("b"), 3, pdfsB);
    ASSERT_TRUE(WriteFileAtomic(inbox + "/{0000}.eml", MailWithFiles({}, pdfsA, QStringLiteral("a"))));
    ASSERT_NE(ImportStoredMail(storeRoot, inbox), nullptr);
    ASSERT_TRUE(WriteFileAtomic(numbered, ""));
    ASSERT_TRUE(WriteFileAtomic(inbox + "/{0000}.eml", MailWithFiles({}, pdfsB, QStringLiteral("b"))));

    // The data as a kill would leave it before each file takes its place, and at the end.
    std::vector<std::string> kills;
    int snapshots = 0;
    auto snapshot = [&] {
        const std::string copy = JoinPath(home.Root(), "kill" + std::to_string(snapshots++));
        fs::copy(settings, copy, fs::copy_options::recursive);
        kills.push_back(copy);
    };
    auto stopped = [&](const std::function<void()>& operation) {
        kills.clear();
        SetWriteFaultHook([&](WriteStep step, const std::string&) {
            if (step == WriteStep::Rename)
                snapshot();
            return true;
        });
        SetReplaceStepHook([&](const std::string&) { snapshot(); });
        operation();
        SetWriteFaultHook(nullptr);
        SetReplaceStepHook(nullptr);
        snapshot();
        return kills;
    };
    const std::vector<std::string> importKills = stopped([&] { ASSERT_NE(ImportStoredMail(storeRoot, inbox), nullptr); });

    const std::string runFile = JoinPath(window->State().m_paths.m_mailAttf, "added.png");
    const std::string added = "\x89PNG\r\n\x1a\n added";
    ASSERT_TRUE(WriteFileAtomic(runFile, added));
    BodyArea* body = window->findChild<BodyArea*>();
    ASSERT_EQ(body->ComboText(), numbered);
    body->TextEditor()->SetText("edited\r\n");
    body->AttachmentField()->setText(body->AttachmentField()->text() + u'|' + ToQString(runFile));
    body->AttachmentField()->setModified(true);
    const std::vector<std::string> saveKills = stopped([&] { ASSERT_TRUE(Dispatch(kCmdOverwriteBody)); });
    std::map<QString, QString> filesSaved = filesB;
    filesSaved[QStringLiteral("added.png")] = Sha256(added);

    const struct {
        const char* operation;
        const std::vector<std::string>& kills;
        std::string oldText, newText;
        const std::map<QString, QString>& oldFiles;
        const std::map<QString, QString>& newFiles;
    } cases[] = {
        {"import", importKills, "", "see the files\r\n", filesA, filesB},
        {"save", saveKills, "see the files\r\n", "edited\r\n", filesB, filesSaved},
    };
    window.reset();
    for (const auto& c : cases) {
        ASSERT_GE(c.kills.size(), 4u) << c.operation;
        bool sawOld = false, sawNew = false;
        for (const std::string& kill : c.kills) {
            SCOPED_TRACE(std::string(c.operation) + " " + kill);
            fs::remove_all(settings);
            fs::copy(kill, settings, fs::copy_options::recursive);
            window = std::make_unique<CMain>();
            ASSERT_TRUE(window->OnInitDialog());
            window->show();
            body = ChooseBody(numbered);
            ASSERT_NE(body, nullptr);
            const std::string text = body->TextEditor()->GetText();
            const bool isOld = text == c.oldText && BodyShows(body, {}, c.oldFiles).empty();
            const bool isNew = text == c.newText && BodyShows(body, {}, c.newFiles).empty();
            EXPECT_TRUE(isOld || isNew) << text << "\n" << FromQString(body->AttachmentField()->text());
            sawOld = sawOld || isOld;
            sawNew = sawNew || isNew;
            // The copies the body names, and nothing more.
            std::set<std::string> named, kept;
            for (const std::string& path : SplitSjisFields(FromQString(body->AttachmentField()->text()), '|', EmptyField::Skip))
                named.insert(path);
            for (const auto& entry : fs::recursive_directory_iterator(JoinPath(dataFolder, "TextCtl", "Files")))
                if (entry.is_regular_file())
                    kept.insert(entry.path().string());
            EXPECT_EQ(kept, named);
            window.reset();
        }
        EXPECT_TRUE(sawOld && sawNew) << c.operation;
    }
}

// Where the body's copies cannot be made, the import says so and writes no body that would
// send without the mail's file.
TEST_F(StoredMailBodyTest, AMailWhoseFileCannotBeCopiedIsNotImported)
{
    const std::string storeRoot = home.DataHome() + "/WindowsMail/Local Folders";
    const std::string inbox = storeRoot + "/Inbox";
    ASSERT_TRUE(CreateDirectories(inbox));
    ASSERT_TRUE(WriteFileAtomic(inbox + "/{0000}.eml", MailWithPdf("blocked", "%PDF-1.4\n%%EOF\n")));
    // A file where the bodies' copies go.
    const std::string dataFolder = window->State().m_paths.m_dataFolder;
    ASSERT_TRUE(WriteFileAtomic(JoinPath(dataFolder, "TextCtl", "Files"), "in the way"));
    ASSERT_NE(ImportStoredMail(storeRoot, inbox), nullptr);
    const std::string target = JoinPath(window->State().m_paths.m_textFolder, "blocked.txt");
    ASSERT_FALSE(capture.messages.empty());
    const std::string& text = capture.messages.back().text;
    EXPECT_NE(text.find("添付ファイルを本文用のフォルダにコピーできなかったため、インポートを中止しました。"_sj),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(GetBodyFilesFolder(target, dataFolder)), std::string::npos) << text;
    EXPECT_FALSE(FileExists(target));
    EXPECT_FALSE(FileExists(GetBodyControlPath(target, dataFolder)));
}

// Ten stored mails of every form chosen one after another in the body combo, as the user
// does: each shows its own text, subject and files, whatever bytes it holds (8-bit UTF-8 and
// Shift_JIS text, raw Shift_JIS file names, RFC 2231 names, an HTML mail), and an .eml text
// that is no mail shows as text with no subject or files of the body before. A broadcast of the
// last 8-bit mail sends its text and its file, not its source.
TEST_F(StoredMailBodyTest, EveryStoredMailChosenAsTheBodyShowsItsOwnTextSubjectAndFiles)
{
    const std::string pdf = "%PDF-1.4\n% body document\n%%EOF\n";
    auto part = [](const std::string& headers, const std::string& content) {
        return "--=_c\r\n" + headers + "\r\n" + content;
    };
    auto pdfPart = [&](const std::string& name) {
        return part("Content-Type: application/pdf; name=\"" + name + "\"\r\n"
                    "Content-Disposition: attachment; filename=\"" + name + "\"\r\nContent-Transfer-Encoding: base64\r\n",
                    Base64Lines(pdf));
    };
    auto mixed = [](const std::string& subject, const std::string& parts) {
        return "From: S <s@example.jp>\r\nSubject: " + subject + "\r\nMIME-Version: 1.0\r\n"
               "Content-Type: multipart/mixed; boundary=\"=_c\"\r\n\r\n" + parts + "--=_c--\r\n";
    };
    const std::string utf8Text = Cp932ToUtf8("八ビットの本文です\r\n"_sj);
    const std::string jisName = ConvertSjisToJisText("見積書"_sj);
    struct Mail {
        const char* file;
        std::string bytes;
        std::string text;      // the editor's text
        std::string subject;
        std::vector<std::string> files;   // the names of the attachment field's files
    };
    const std::vector<Mail> mails = {
        {"seven.eml",
         mixed("=?ISO-2022-JP?B?" + EncodeJisBase64("ご案内"_sj) + "?=",
               part("Content-Type: text/plain; charset=ISO-2022-JP\r\n", ConvertSjisToJisText("七ビット"_sj) + "\r\n") +
                   pdfPart("a.pdf") + pdfPart("b.pdf")),
         "七ビット\r\n"_sj, "ご案内"_sj, {"a.pdf", "b.pdf"}},
        {"utf8.eml",
         "From: S <s@example.jp>\r\nSubject: =?UTF-8?B?" + EncodeBase64(Cp932ToUtf8("八ビット"_sj)) +
             "?=\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + utf8Text,
         "八ビットの本文です\r\n"_sj, "八ビット"_sj, {}},
        {"sjis.eml",
         mixed("sjis", part("Content-Type: text/plain; charset=Shift_JIS\r\nContent-Transfer-Encoding: 8bit\r\n",
                            "シフトJISの本文\r\n"_sj) + pdfPart("c.pdf")),
         "シフトJISの本文\r\n"_sj, "sjis", {"c.pdf"}},
        {"plain.eml", "これはメールではないメモです。\r\n\r\n二段落目\r\n"_sj,
         "これはメールではないメモです。\r\n\r\n二段落目\r\n"_sj, "", {}},
        {"rawname.eml",
         mixed("raw name", part("Content-Type: text/plain; charset=us-ascii\r\n", "see\r\n") + pdfPart("資料.pdf"_sj)),
         "see\r\n", "raw name", {"資料.pdf"_sj}},
        {"rfc2231.eml",
         mixed("pieces", part("Content-Type: text/plain; charset=us-ascii\r\n", "two\r\n") +
                             part("Content-Type: application/pdf\r\nContent-Disposition: attachment;\r\n"
                                  " filename*0*=ISO-2022-JP''" + PercentEncode(jisName.substr(0, 5)) + ";\r\n"
                                  " filename*1*=" + PercentEncode(jisName.substr(5)) + ".pdf\r\n"
                                  "Content-Transfer-Encoding: base64\r\n",
                                  Base64Lines(pdf))),
         "two\r\n", "pieces", {"見積書.pdf"_sj}},
        {"html.eml",
         "From: S <s@example.jp>\r\nSubject: html\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/alternative; boundary=\"=_c\"\r\n\r\n" +
             part("Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n", utf8Text) +
             part("Content-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n",
                  "<html><body><p>" + utf8Text + "</p></body></html>\r\n") + "--=_c--\r\n",
         "", "html", {}},
        {"rawsubject.eml",
         "From: S <s@example.jp>\r\nSubject: " + Cp932ToUtf8("生の件名"_sj) +
             "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + utf8Text,
         "八ビットの本文です\r\n"_sj, "生の件名"_sj, {}},
        {"qp.eml",
         mixed("qp", part("Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable\r\n",
                          "=E3=81=82\r\n") + pdfPart("d.pdf")),
         "あ\r\n"_sj, "qp", {"d.pdf"}},
        {"last8bit.eml",
         mixed("last", part("Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n",
                            Cp932ToUtf8("最後の本文 <MAIL>\r\n"_sj)) + pdfPart("e.pdf")),
         "最後の本文 <MAIL>\r\n"_sj, "last", {"e.pdf"}},
    };
    for (const Mail& m : mails) {
        const std::string path = JoinPath(window->State().m_paths.m_textFolder, m.file);
        ASSERT_TRUE(WriteFileAtomic(path, m.bytes));
        BodyArea* body = ChooseBody(path);
        ASSERT_NE(body, nullptr);
        ASSERT_EQ(body->CurrentPath(), path) << m.file;
        EXPECT_EQ(body->TextEditor()->GetText(), m.text) << m.file;
        EXPECT_EQ(FromQString(body->SubjectField()->text()), m.subject) << m.file;
        std::vector<std::string> names;
        const std::string attached = FromQString(body->AttachmentField()->text());
        for (std::size_t at = 0; at < attached.size();) {
            const std::size_t bar = std::min(FindSjisByte(attached, '|', at), attached.size());
            names.push_back(GetFileNameFromPath(attached.substr(at, bar - at)));
            at = bar + 1;
        }
        EXPECT_EQ(names, m.files) << m.file << ": " << Cp932ToUtf8(attached);
    }

    test::ScratchDir mailsOut;
    test::PeerProcess peer;
    ASSERT_TRUE(peer.Start("aiosmtpd_server.py", {"--out", mailsOut.Path()}));
    UseLocalServer(peer);
    const int rows = Broadcast();
    ASSERT_GT(rows, 0) << capture.messages.size();
    const QJsonObject received = ReceivedMail(mailsOut, 1);
    const QJsonArray parts = received["parts"].toArray();
    ASSERT_EQ(parts.size(), 2) << QJsonDocument(received).toJson().toStdString();
    EXPECT_TRUE(parts[0].toObject()["text"].toString().startsWith(QStringLiteral(u"最後の本文 ")));
    EXPECT_EQ(parts[1].toObject()["filename"].toString(), QStringLiteral(u"e.pdf"));
    EXPECT_EQ(parts[1].toObject()["sha256"].toString(), Sha256(pdf));
}

// The data folder's files and folders, as paths below it (on-disk names), without the mark of
// the run that reads them: each run has its own.
std::set<std::string> DataFolderEntries(const std::string& dataFolder)
{
    namespace fs = std::filesystem;
    const fs::path root = ToSystemPath(dataFolder);
    std::set<std::string> entries;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        entries.insert(fs::relative(e.path(), root).string());
    std::erase_if(entries, [](const std::string& e) { return e.starts_with("Mail/EndConfirm-"); });
    return entries;
}

// Fifty rounds of bodies imported, saved, saved under another name, reserved (timed and send)
// and all of it deleted again, beside a body and two reservations that stand: after an end and
// a start the data folder holds what it held before the rounds, nothing more.
TEST_F(StoredMailBodyTest, BodiesAndReservationsMadeAndDeletedLeaveTheDataFolderAsItWas)
{
    ASSERT_TRUE(CreateDirectories(m_inbox));
    std::vector<std::string> pdfs;
    QuoteDocuments(3, pdfs);
    ASSERT_TRUE(WriteFileAtomic(m_inbox + "/{0000}.eml", MailWithFiles(QStringLiteral(u"残る本文"), pdfs)));
    BodyArea* body = ImportStoredMail(m_storeRoot, m_inbox);
    ASSERT_NE(body, nullptr);
    const std::string standing = body->ComboText();
    for (const int folder : {kTimerFolder, kJobFolder}) {
        ASSERT_GT(FillSendBox(), 0);
        Reserve(folder);
    }
    Restart();
    const std::string dataFolder = window->State().m_paths.m_dataFolder;
    const std::set<std::string> before = DataFolderEntries(dataFolder);

    // Deletes the reservation of `folder` other than the one that stands (row 0), as the user
    // does in its dialog; its recipients go back to the send box.
    auto deleteReservation = [&](int folder) {
        HookUpReservations();
        m_onDialog = [folder](QDialog& dialog) {
            auto& list = static_cast<CReservationDialog&>(dialog);
            if (list.RowCount() != 2)
                return static_cast<int>(QDialog::Rejected);
            list.SelectRow(1);
            list.OnMenuCommand(folder == kTimerFolder ? CNewTimer::kCmdDelete : CJob::kCmdDelete);
            dialog.accept();
            return dialog.result();
        };
        ASSERT_TRUE(Dispatch(folder == kTimerFolder ? kCmdTimerReservation : kCmdReserveSend));
    };
    const std::string runFile = JoinPath(window->State().m_paths.m_mailAttf, "added.png");
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        const QString subject = QStringLiteral(u"消える本文%1").arg(round);
        ASSERT_TRUE(WriteFileAtomic(m_inbox + "/{0000}.eml", MailWithFiles(subject, pdfs)));
        body = ImportStoredMail(m_storeRoot, m_inbox);
        ASSERT_NE(body, nullptr);
        const std::string imported = body->ComboText();
        ASSERT_NE(imported, standing);
        ASSERT_TRUE(WriteFileAtomic(runFile, "\x89PNG\r\n\x1a\n a file of this run"));
        body->AttachmentField()->setText(body->AttachmentField()->text() + u'|' + ToQString(runFile));
        body->AttachmentField()->setModified(true);
        ASSERT_TRUE(Dispatch(kCmdOverwriteBody));
        const std::string savedAs = JoinPath(window->State().m_paths.m_textFolder, Format("saved-as-%d.txt", round));
        SaveBodyAs(savedAs);
        const int folder = round % 2 ? kJobFolder : kTimerFolder;
        ASSERT_GT(FillSendBox(), 0);
        Reserve(folder);
        deleteReservation(folder);
        for (const std::string& made : {savedAs, imported}) {
            ASSERT_NE(ChooseBody(made), nullptr);
            ASSERT_TRUE(Dispatch(kCmdDeleteBody));
            ASSERT_FALSE(FileExists(made));
        }
    }
    Restart();
    const std::set<std::string> after = DataFolderEntries(dataFolder);
    std::vector<std::string> added, gone;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
    // The recipients of each deleted reservation went back to the project's send box.
    const std::string sendBox = SendBoxPath(dataFolder, window->Lists().CurrentProjectLive()->m_name);
    EXPECT_EQ(added, std::vector<std::string>{std::filesystem::relative(ToSystemPath(sendBox), ToSystemPath(dataFolder))});
    EXPECT_EQ(gone, std::vector<std::string>{});
}

} // namespace
} // namespace brl
