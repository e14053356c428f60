// The certificate commands through the real main window, offscreen, over certificates and
// S/MIME mails made by the openssl tool: the project's certificates in the certificate
// window (7022, 7030), the certificate of a folder-list row from its menu and of a signed
// mail (7025), the send-list certificate check over a folder list, an opaque-signed mail's content in a viewer (7033) and an encrypted mail
// decrypted into the content pane with a locked key (7034).
#include "app/ui/main_window_certificates.h"

#include "addrlist/ui/color_list.h"
#include "addrlist/ui/error_check.h"
#include "app/mail_list_rows.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_checks.h"
#include "app/ui/main_window_compose.h"
#include "app/ui/main_window_commands.h"
#include "app/ui/main_window_list_commands.h"
#include "app/ui/main_window_mail_files.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_mail_lists.h"
#include "app/ui/main_window_preview.h"
#include "controls/ui/desktop_open.h"
#include "controls/ui/static_controls.h"
#include "controls/ui/tree_list_ctrl.h"
#include "core/project_record.h"
#include "core/file_helpers.h"
#include "mail/smime_display.h"
#include "mail/ui/cert_view.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/folder_tree_rows.h"
#include "project/project_file.h"
#include "readmail/ui/viewer.h"
#include "store/ui/save_attf.h"
#include "tests/app/main_window_test_util.h"
#include "tests/app/save_all_attachments.h"
#include "tests/support/peer_process.h"
#include "tests/support/smime_certs.h"
#include "tests/support/page_gate.h"
#include "tests/support/page_text.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace brl {
namespace {

using test::WaitFor;

// What the certificate window showed: who it was issued to and its e-mail field.
struct Shown {
    std::string issuedTo;
    std::string email;
    bool expiredNote = false;
};

class CertificateCommandsTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(certs.ok);
        ASSERT_TRUE(certs.AddPerson("taro", "Taro Signer", "taro@example.jp"));
    }

    void Start()
    {
        StartShown();
        certificates = window->findChild<MainWindowCertificates*>();
        ASSERT_NE(certificates, nullptr);
        certificates->SetViewerRunner([this](CCertView& view) {
            shown.push_back({view.Details().issuedTo, view.FieldValue("電子メール"_sj),
                             view.Summary()->text().contains(QStringLiteral(u"有効期間外"))});
        });
        certificates->SetKeyPrompt([this](const std::string&, bool) -> std::optional<std::string> {
            ++asked;
            return password;
        });
    }

    // The user's own key, locked by a password, in the personal store.
    void ImportLockedKey()
    {
        std::string error;
        const KeyPasswordPrompt prompt = [](const std::string&, bool) -> std::optional<std::string> { return "secret"; };
        ASSERT_TRUE(CertStore().ImportFile(certs.Path("taro-pw.p12"), prompt, error)) << error;
        ForgetKeyPasswords();
    }

    bool Dispatch(int id) { return window->Router().DispatchCommand(id); }
    std::vector<std::string> Messages()
    {
        std::vector<std::string> texts;
        for (const auto& m : capture.messages)
            texts.push_back(m.text);
        capture.messages.clear();
        return texts;
    }

    test::ScratchDir scratch;
    test::SmimeCerts certs{scratch.File("certs")};
    MainWindowCertificates* certificates = nullptr;
    std::vector<Shown> shown;
    std::optional<std::string> password;
    int asked = 0;
};

TEST_F(CertificateCommandsTest, ProjectCertificatesShowByTheirSubject)
{
    Start();
    ImportLockedKey();
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    auto setNames = [&](const std::string& sign, const std::string& enc) {
        project->m_signName = sign;
        project->m_encName = enc;
        window->Lists().ExchangeProjectControls(*project, 2, 1);
    };

    setNames("", "");
    for (int command : {kCmdShowSignCertificate, kCmdShowEncryptCertificate})
        ASSERT_TRUE(Dispatch(command));
    EXPECT_EQ(Messages(), (std::vector<std::string>(2, "電子証明書が選択されていません"_sj)));
    EXPECT_TRUE(shown.empty());

    // The buttons beside the fields run the commands.
    setNames("Taro Signer, taro@example.jp", "Nobody Here");
    qobject_cast<QAbstractButton*>(window->GetControl(kCmdShowSignCertificate))->click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].issuedTo, "Taro Signer");
    EXPECT_EQ(shown[0].email, "taro@example.jp");
    EXPECT_FALSE(shown[0].expiredNote);
    ASSERT_TRUE(Dispatch(kCmdShowEncryptCertificate));
    EXPECT_EQ(Messages(), std::vector<std::string>{"電子証明書の表示に失敗しました Nobody Here"_sj});
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(asked, 0);   // showing needs no key
}

TEST_F(CertificateCommandsTest, FolderListRowShowsItsCertificateFromTheMenu)
{
    ASSERT_TRUE(certs.AddDated("old", "old@example.jp", -30, -1));
    const std::string folder = scratch.File("list");
    ASSERT_TRUE(CreateDirectories(folder));
    test::WriteFileBytes(folder + "/a.cer", test::ReadFileBytes(certs.Path("taro.cer")));
    test::WriteFileBytes(folder + "/b.cer", test::ReadFileBytes(certs.Path("old.pem")));
    Start();
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    project->m_file = folder;
    project->m_csv = 0;
    ReadWriteProjectIni(0, *project, JoinPath(project->m_listSlot->m_folderPath, "Inifile.txt"));
    window->Lists().OpenProject(project, 1, 0, 0);
    CColorList* view = window->Lists().CurrentSlotList();
    ASSERT_NE(view, nullptr);
    AddressListModel& list = view->List();
    ASSERT_TRUE(WaitFor([&] { return list.LoadState.load() == kLoadIdle && list.GetItemCount() == 2; }))
        << list.GetItemCount();
    auto select = [&](const std::string& address) {
        list.SelectNone();
        for (int r = 0; r < list.GetItemCount(); ++r)
            if (list.GetItemText(r, 3) == address)
                list.SetSelected(r, true);
        view->SyncSelectionFromList();
        QCoreApplication::processEvents();
    };

    // The row's menu entry shows the certificate of the row's file.
    select("taro@example.jp");
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            if (a->text().startsWith(QStringLiteral(u"証明書を表示する"))) {
                EXPECT_TRUE(a->isEnabled());
                menu->setActiveAction(a);
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(menu, &press);
                return;
            }
        ADD_FAILURE() << "no certificate entry";
        menu->close();
    });
    window->ListCommands()->ShowAddressListContextMenu(view->ListId(), view->mapToGlobal(QPoint(5, 5)));
    for (const std::string& m : Messages())
        ADD_FAILURE() << Cp932ToUtf8(m);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].issuedTo, "Taro Signer");

    // A certificate out of its validity names the reason.
    select("old@example.jp");
    ASSERT_TRUE(Dispatch(kCmdShowItemCertificate));
    EXPECT_EQ(Messages(), std::vector<std::string>{"電子証明書の有効期間外です"_sj});
    // The send-list certificate check reads the same files and lists the expired one.
    ASSERT_TRUE(Dispatch(kCmdCheckSendListCertificates));
    CErrorCheck* errors = window->Checks()->ErrorList();
    ASSERT_NE(errors, nullptr);
    ASSERT_EQ(errors->RowCount(), 1);
    EXPECT_EQ(errors->TextOf(0, 0), "old@example.jp");
    EXPECT_EQ(errors->TextOf(0, 1), std::string("電子証明書の有効期間外です"_sj));
    EXPECT_TRUE(Messages().empty());

    // No selection: nothing.
    list.SelectNone();
    view->SyncSelectionFromList();
    ASSERT_TRUE(Dispatch(kCmdShowItemCertificate));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(shown.size(), 1u);
}

class SmimeMailCommandsTest : public CertificateCommandsTest {
protected:
    void SetUp() override
    {
        CertificateCommandsTest::SetUp();
        ASSERT_TRUE(certs.AddPerson("hanako", "Hanako Other", "hanako@example.jp"));
        inbox = home.DataHome() + "/WindowsMail/Local Folders/Inbox";
        ASSERT_TRUE(CreateDirectories(inbox));
        const std::string signedText = scratch.File("signed.txt");
        const std::string secretText = scratch.File("secret.txt");
        test::WriteFileBytes(signedText, "Content-Type: text/plain; charset=us-ascii\r\n\r\nSigned-body-7033\r\n");
        // The secret mail carries an attachment: a decoded copy of it is plaintext too.
        test::WriteFileBytes(secretText, "Content-Type: multipart/mixed; boundary=\"SB\"\r\n\r\n--SB\r\n"
                                         "Content-Type: text/plain; charset=us-ascii\r\n\r\nSecret-body-7034\r\n"
                                         "--SB\r\nContent-Type: text/plain; name=\"plan.txt\"\r\n"
                                         "Content-Disposition: attachment; filename=\"plan.txt\"\r\n"
                                         "Content-Transfer-Encoding: base64\r\n\r\n"
                                         "U2VjcmV0LWF0dGFjaC03MDM0Cg==\r\n--SB--\r\n");
        const std::string headers = " -from taro@example.jp -to me@example.jp -subject ";
        ASSERT_TRUE(test::Sh("openssl cms -sign -nodetach -in " + signedText + " -signer " + certs.Path("taro.pem") +
                             " -inkey " + certs.Path("taro.key") + headers + "SignedMail -out '" + inbox + "/{0001}.eml'"));
        ASSERT_TRUE(test::Sh("openssl cms -encrypt -aes256 -in " + secretText + headers + "ForMe -out '" + inbox +
                             "/{0002}.eml' " + certs.Path("taro.pem")));
        ASSERT_TRUE(test::Sh("openssl cms -encrypt -aes256 -in " + secretText + headers + "ForHanako -out '" + inbox +
                             "/{0003}.eml' " + certs.Path("hanako.pem")));
        test::WriteFileBytes(inbox + "/{0004}.eml",
                             "From: a@example.jp\r\nTo: me@example.jp\r\nSubject: PlainMail\r\n\r\nplain\r\n");
        // A detached signature over a body that was changed afterwards.
        ASSERT_TRUE(test::Sh("openssl cms -sign -crlfeol -in " + signedText + " -signer " + certs.Path("taro.pem") +
                             " -inkey " + certs.Path("taro.key") + headers + "ChangedMail -out " +
                             scratch.File("changed.eml")));
        std::string changed = test::ReadFileBytes(scratch.File("changed.eml"));
        changed.replace(changed.find("Signed-body-7033"), 16, "Signed-body-9999");
        test::WriteFileBytes(inbox + "/{0005}.eml", changed);
        ASSERT_TRUE(test::Sh("openssl cms -sign -crlfeol -in " + signedText + " -signer " + certs.Path("hanako.pem") +
                             " -inkey " + certs.Path("hanako.key") + " -from hanako@example.jp -to me@example.jp "
                             "-subject FromHanako -out '" + inbox + "/{0006}.eml'"));
        // A signed mail with a file, and an AES-GCM encrypted copy of the secret mail.
        const std::string signedFiles = scratch.File("signed-files.txt");
        test::WriteFileBytes(signedFiles, "Content-Type: multipart/mixed; boundary=\"SF\"\r\n\r\n--SF\r\n"
                                          "Content-Type: text/plain; charset=us-ascii\r\n\r\nSigned-files-body\r\n"
                                          "--SF\r\nContent-Type: application/pdf\r\n"
                                          "Content-Disposition: attachment; filename*=UTF-8''%E5%A5%91%E7%B4%84%E6%9B%B8.pdf\r\n"
                                          "Content-Transfer-Encoding: base64\r\n\r\n" +
                                          QByteArray(kContractPdf).toBase64().toStdString() + "\r\n--SF--\r\n");
        ASSERT_TRUE(test::Sh("openssl cms -sign -crlfeol -in " + signedFiles + " -signer " + certs.Path("taro.pem") +
                             " -inkey " + certs.Path("taro.key") + headers + "SignedFiles -out '" + inbox + "/{0008}.eml'"));
        ASSERT_TRUE(test::Sh("openssl cms -encrypt -aes-256-gcm -in " + secretText + headers + "GcmForMe -out '" + inbox +
                             "/{0009}.eml' " + certs.Path("taro.pem")));
        const std::string signedHtml = scratch.File("signed.htm");
        test::WriteFileBytes(signedHtml, "Content-Type: text/html; charset=us-ascii\r\n\r\n<p>Signed-html-7035</p>\r\n");
        ASSERT_TRUE(test::Sh("openssl cms -sign -nodetach -in " + signedHtml + " -signer " + certs.Path("taro.pem") +
                             " -inkey " + certs.Path("taro.key") + headers + "SignedHtml -out '" + inbox + "/{0007}.eml'"));
        AddMails();
        window->Lists().SetStoreFolder(home.DataHome() + "/WindowsMail/Local Folders");
        Start();
        ImportLockedKey();
        window->State().m_settings.m_brelFlag |= 0x2;
        window->Lists().BuildFolderTree(false);
        CTreeListCtrl* tree = window->Lists().FolderTree();
        for (int row = 0; row < tree->GetItemCount(); ++row)
            if (tree->GetItemInt(row, kTreeColId) == kTreeStoreFolderId && tree->GetItemTextString(row, kTreeColPath) == inbox)
                window->Lists().OnFolderTreeSelect(row);
        list = window->MailLists()->MailList(kExternalStoreListId);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->List().GetItemCount(), 9 + extraMails) << window->State().m_viewMode;
    }

    // More mails of a fixture of its own, written into `inbox` (counted in `extraMails`).
    virtual void AddMails() {}
    int extraMails = 0;

    // Clicks the row of the mail with `subject` as the user does.
    void Click(const std::string& subject)
    {
        const int column = window->MailLists()->Columns(kExternalStoreListId)->subject;
        for (int r = 0; r < list->List().GetItemCount(); ++r)
            if (list->List().GetItemText(r, column) == subject) {
                const QModelIndex index = list->model()->index(r, column);
                list->scrollTo(index);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
                return;
            }
        ADD_FAILURE() << "no row " << subject;
    }

    bool Visible(int id) { return window->GetControl(id)->isVisible(); }

    // Clicks a row and waits until the content pane shows a page that holds `text`.
    bool ClickAndSee(const std::string& subject, const std::string& text)
    {
        Click(subject);
        return WaitFor([&] { return PageText().find(text) != std::string::npos; }, 60000);
    }

    // The files under the data folder that hold `text`.
    std::vector<std::string> FilesHolding(const std::string& text)
    {
        std::vector<std::string> found;
        const std::string out = test::CaptureProgram({"/usr/bin/grep", "-rl", "--", text, home.DataHome()});
        for (std::size_t at = 0; at < out.size();) {
            std::size_t end = out.find('\n', at);
            if (end == std::string::npos)
                end = out.size();
            if (end > at)
                found.push_back(out.substr(at, end - at));
            at = end + 1;
        }
        return found;
    }

    std::string PageText()
    {
        return test::PagePlainText(qobject_cast<MailWebView*>(window->WebView(kContentBrowserId)));
    }

    // The flags word of the row of the mail with `subject`.
    std::uint32_t RowFlags(const std::string& subject)
    {
        const MailListColumns& columns = *window->MailLists()->Columns(kExternalStoreListId);
        for (int r = 0; r < list->List().GetItemCount(); ++r)
            if (list->List().GetItemText(r, columns.subject) == subject)
                return MailRowFlags(list->List(), columns, r);
        return 0;
    }

    CViewer* OpenViewer()
    {
        MainWindowCompose* compose = window->Compose();
        const int before = compose->ViewerCount();
        if (!Dispatch(kCmdShowSelectedItem) || compose->ViewerCount() != before + 1)
            return nullptr;
        CViewer* viewer = compose->Viewer(before);
        return test::WaitForNextPage(*viewer->Pane(), "") ? viewer : nullptr;
    }

    bool CloseViewer(CViewer* viewer)
    {
        viewer->close();
        return WaitFor([&] { return window->Compose()->ViewerCount() == 0; });
    }

    static constexpr char kContractPdf[] = "%PDF-1.4 contract";
    std::string inbox;
    CColorList* list = nullptr;
};

TEST_F(SmimeMailCommandsTest, SignedMailShowsItsSignerAndOpensItsContentInAViewer)
{
    Click("SignedMail");
    EXPECT_TRUE(Visible(kCmdOpenSignedContent));
    EXPECT_FALSE(Visible(kCmdDecryptSelectedMail));
    ASSERT_TRUE(Dispatch(kCmdShowItemCertificate));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].email, "taro@example.jp");

    MainWindowCompose* compose = window->Compose();
    ASSERT_EQ(compose->ViewerCount(), 0);
    qobject_cast<QAbstractButton*>(window->GetControl(kCmdOpenSignedContent))->click();
    ASSERT_EQ(compose->ViewerCount(), 1);
    CViewer* viewer = compose->Viewer(0);
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    ASSERT_TRUE(test::WaitForNextPage(*viewer->Pane(), ""));
    const std::string page = test::ReadFileBytes(Cp932ToUtf8(viewer->DisplayPage()));
    EXPECT_NE(page.find("Signed-body-7033"), std::string::npos) << page;

    // A plain mail: no buttons, no viewer, and no certificate to show.
    Click("PlainMail");
    EXPECT_FALSE(Visible(kCmdOpenSignedContent));
    ASSERT_TRUE(Dispatch(kCmdOpenSignedContent));
    EXPECT_EQ(compose->ViewerCount(), 1);
    ASSERT_TRUE(Dispatch(kCmdShowItemCertificate));
    EXPECT_EQ(Messages(), std::vector<std::string>{"電子証明書を持っていません"_sj});
}

TEST_F(SmimeMailCommandsTest, AnOpaqueSignedHtmlMailShownMarksItsRowAsHtml)
{
    auto rowFlags = [&](const std::string& subject) { return RowFlags(subject); };
    EXPECT_FALSE(rowFlags("SignedHtml") & kMailHasHtml);
    Click("SignedHtml");
    // The signed content, shown as the S/MIME display asks for it (flag 0x4000).
    const std::string content = scratch.File("content.eml");
    test::WriteFileBytes(content, "Content-Type: text/html; charset=us-ascii\r\n\r\n<p>Signed-html-7035</p>\r\n");
    window->Preview()->RequestMailDisplay(kPreviewDisplayFlags | kDisplaySignedContent, content, MakeTempFilePath("Temph9.htm"),
                               GetAttachmentFolder(), kExternalStoreListId);
    ASSERT_TRUE(WaitFor([&] { return PageText().find("Signed-html-7035") != std::string::npos; }, 60000))
        << PageText();
    EXPECT_TRUE(WaitFor([&] { return (rowFlags("SignedHtml") & kMailHasHtml) != 0; })) << rowFlags("SignedHtml");
    EXPECT_FALSE(rowFlags("SignedHtml") & kMailHasAttachment);
}

TEST_F(SmimeMailCommandsTest, EncryptedMailIsDecryptedIntoThePreviewOnceItsKeyIsOpened)
{
    // The locked key keeps the preview from reading the mail on a click.
    Click("ForMe");
    EXPECT_TRUE(Visible(kCmdDecryptSelectedMail));
    EXPECT_FALSE(Visible(kCmdOpenSignedContent));
    EXPECT_EQ(asked, 0);

    // A declined password ends the command quietly.
    ASSERT_TRUE(Dispatch(kCmdDecryptSelectedMail));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Messages().empty());

    password = "secret";
    qobject_cast<QAbstractButton*>(window->GetControl(kCmdDecryptSelectedMail))->click();
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(WaitFor([&] { return PageText().find("Secret-body-7034") != std::string::npos; }, 60000))
        << PageText();
    EXPECT_TRUE(Messages().empty());
    // With the key open, a viewer of the mail reads it decrypted too.
    ASSERT_TRUE(Dispatch(kCmdShowSelectedItem));
    ASSERT_EQ(window->Compose()->ViewerCount(), 1);
    ASSERT_TRUE(test::WaitForNextPage(*window->Compose()->Viewer(0)->Pane(), ""));
    const std::string page = test::ReadFileBytes(Cp932ToUtf8(window->Compose()->Viewer(0)->DisplayPage()));
    EXPECT_NE(page.find("Secret-body-7034"), std::string::npos) << page;
    // Once the pane shows another mail and the viewer is closed, no decrypted text is left.
    Click("PlainMail");
    ASSERT_TRUE(WaitFor([&] { return PageText().find("plain") != std::string::npos; }, 60000));
    window->Compose()->Viewer(0)->close();
    EXPECT_EQ(FilesHolding("Secret-body-7034"), std::vector<std::string>{});

    // A mail for someone else's key cannot be decrypted.
    Click("ForHanako");
    ASSERT_TRUE(Dispatch(kCmdDecryptSelectedMail));
    EXPECT_EQ(Messages(), std::vector<std::string>{"復号化に失敗しました。"_sj});
}

// The file of a signed mail, and that of an encrypted one once decrypted, are saved from the
// window as any other mail's: the row gets its mark, the button shows, the dialog lists the
// file and saves its bytes. The decrypted copy goes once the pane shows another mail, and a
// reading that cannot decrypt the mail (its key locked again) leaves the mark as it was.
TEST_F(SmimeMailCommandsTest, TheFilesOfSignedAndDecryptedMailsAreSavedFromTheWindow)
{
    const std::string target = scratch.File("saved");
    ASSERT_TRUE(CreateDirectories(target));
    std::vector<std::string> listed;
    window->MailFiles()->SetDialogRunner([&](CSaveAttf& dialog) {
        listed.clear();
        for (int r = 0; r < dialog.List()->topLevelItemCount(); ++r)
            listed.push_back(dialog.List()->topLevelItem(r)->text(0).toStdString());
        qobject_cast<QLineEdit*>(dialog.Control(CSaveAttf::kIdFolder))->setText(ToQString(target));
        dialog.OnSelectAll();
        dialog.OnOK();
    });
    auto* button = qobject_cast<QAbstractButton*>(window->GetControl(kCmdSaveAttachments));
    ASSERT_NE(button, nullptr);

    ASSERT_TRUE(ClickAndSee("SignedFiles", "Signed-files-body"));
    ASSERT_TRUE(WaitFor([&] { return (RowFlags("SignedFiles") & kMailHasAttachment) != 0; }));
    EXPECT_TRUE(button->isVisible());
    button->click();
    EXPECT_EQ(listed, std::vector<std::string>{"契約書.pdf"});
    EXPECT_EQ(test::ReadFileBytes(target + "/契約書.pdf"), kContractPdf);

    // The encrypted mail tells nothing of its files until it is decrypted.
    listed.clear();
    ASSERT_TRUE(ClickAndSee("GcmForMe", "暗号化されたメールです（下のボタンで鍵のパスワードを入力すると表示します）"_sj));
    EXPECT_FALSE(RowFlags("GcmForMe") & kMailHasAttachment);
    EXPECT_FALSE(button->isVisible());
    password = "secret";
    ASSERT_TRUE(Dispatch(kCmdDecryptSelectedMail));
    ASSERT_TRUE(WaitFor([&] { return PageText().find("Secret-body-7034") != std::string::npos; }, 60000));
    ASSERT_TRUE(WaitFor([&] { return (RowFlags("GcmForMe") & kMailHasAttachment) != 0; }));
    EXPECT_TRUE(button->isVisible());
    button->click();
    EXPECT_EQ(listed, std::vector<std::string>{"plan.txt"});
    EXPECT_EQ(test::ReadFileBytes(target + "/plan.txt"), "Secret-attach-7034\n");
    EXPECT_TRUE(Messages().empty());

    ASSERT_TRUE(ClickAndSee("PlainMail", "plain"));
    EXPECT_EQ(FilesHolding("Secret-attach-7034"), std::vector<std::string>{});

    // Locked again, the key cannot open the mail: its mark stays, and the button says why it
    // saves nothing.
    ForgetKeyPasswords();
    ASSERT_TRUE(ClickAndSee("GcmForMe", "暗号化されたメールです（下のボタンで鍵のパスワードを入力すると表示します）"_sj));
    EXPECT_TRUE(RowFlags("GcmForMe") & kMailHasAttachment);
    EXPECT_TRUE(button->isVisible());
    listed.clear();
    button->click();
    EXPECT_TRUE(listed.empty());
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"暗号化されたメールです（下のボタンで鍵のパスワードを入力すると表示します）"_sj});
}

// A run killed while a decrypted mail is shown, its file saved with the attachment button and
// open in a viewer, leaves plaintext in the data folder; the next start removes every piece.
TEST_F(SmimeMailCommandsTest, NothingDecryptedOutlivesAKilledRun)
{
    const std::string target = scratch.File("saved");
    ASSERT_TRUE(CreateDirectories(target));
    window->MailFiles()->SetDialogRunner([&](CSaveAttf& dialog) {
        qobject_cast<QLineEdit*>(dialog.Control(CSaveAttf::kIdFolder))->setText(ToQString(target));
        dialog.OnSelectAll();
        dialog.OnOK();
    });
    Click("ForMe");
    password = "secret";
    ASSERT_TRUE(Dispatch(kCmdDecryptSelectedMail));
    ASSERT_TRUE(WaitFor([&] { return PageText().find("Secret-body-7034") != std::string::npos; }, 60000));
    ASSERT_TRUE(WaitFor([&] { return (RowFlags("ForMe") & kMailHasAttachment) != 0; }));
    qobject_cast<QAbstractButton*>(window->GetControl(kCmdSaveAttachments))->click();
    ASSERT_EQ(test::ReadFileBytes(target + "/plan.txt"), "Secret-attach-7034\n");
    ASSERT_TRUE(Dispatch(kCmdShowSelectedItem));
    ASSERT_EQ(window->Compose()->ViewerCount(), 1);

    // The kill: the data folder stays as it is at this moment, none of the run's clean-up runs.
    const std::string data = home.DataHome();
    const std::string left = scratch.File("left");
    ASSERT_TRUE(test::Sh("cp -a '" + data + "' '" + left + "'"));
    ASSERT_FALSE(FilesHolding("Secret-attach-7034").empty());
    window.reset();
    ASSERT_TRUE(test::Sh("rm -rf '" + data + "' && cp -a '" + left + "' '" + data + "'"));
    std::vector<std::string> plain = FilesHolding("Secret-attach-7034");
    for (const std::string& file : FilesHolding("Secret-body-7034"))
        plain.push_back(file);
    ASSERT_GE(plain.size(), 2u);

    window = std::make_unique<CMain>();
    Start();
    EXPECT_EQ(FilesHolding("Secret-body-7034"), std::vector<std::string>{});
    EXPECT_EQ(FilesHolding("Secret-attach-7034"), std::vector<std::string>{});
    for (const std::string& file : plain)
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
    // What the user saved is the user's.
    EXPECT_EQ(test::ReadFileBytes(target + "/plan.txt"), "Secret-attach-7034\n");
}

// A decrypted file the user opened from the pane stays readable while the run lasts, whatever
// the pane shows next (the user asked for it in plain text, and the program it went to may
// start slowly); the end of the run takes it, and after a kill the next start does.
TEST_F(SmimeMailCommandsTest, ADecryptedFileTheUserOpenedStaysWhileTheRunLastsAndNoLonger)
{
    std::vector<std::string> opened;
    SetUrlOpener([&](const QUrl& url) {
        opened.push_back(url.toLocalFile().toStdString());
        return true;
    });
    Click("ForMe");
    password = "secret";
    ASSERT_TRUE(Dispatch(kCmdDecryptSelectedMail));
    ASSERT_TRUE(WaitFor([&] { return PageText().find("Secret-body-7034") != std::string::npos; }, 60000));
    std::string file;
    for (const std::string& holding : FilesHolding("Secret-attach-7034"))
        if (BaseName(holding) == "plan.txt")
            file = holding;
    ASSERT_FALSE(file.empty());
    OpenMailLink(QUrl::fromLocalFile(QString::fromStdString(file)));
    ASSERT_EQ(opened, std::vector<std::string>{file});
    ASSERT_TRUE(ClickAndSee("PlainMail", "plain"));
    EXPECT_EQ(test::ReadFileBytes(file), "Secret-attach-7034\n");

    // The data folder as a kill would leave it now.
    const std::string data = home.DataHome();
    const std::string left = scratch.File("left");
    ASSERT_TRUE(test::Sh("cp -a '" + data + "' '" + left + "'"));
    window.reset();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(FilesHolding("Secret-attach-7034"), std::vector<std::string>{});
    // Killed instead: the next start takes it.
    ASSERT_TRUE(test::Sh("rm -rf '" + data + "' && cp -a '" + left + "' '" + data + "'"));
    ASSERT_TRUE(std::filesystem::exists(file));
    window = std::make_unique<CMain>();
    Start();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(FilesHolding("Secret-attach-7034"), std::vector<std::string>{});
    EXPECT_EQ(FilesHolding("Secret-body-7034"), std::vector<std::string>{});
    SetUrlOpener({});
}

// A viewer reads a signed mail as the pane does: the signature is checked, and its page and
// notice line say what the pane's say, a valid, a changed and an unknown signer's mail alike.
TEST_F(SmimeMailCommandsTest, TheViewerNamesASignatureAsThePaneDoes)
{
    struct Case {
        const char* subject;
        const char* text;
    };
    for (const Case& c : {Case{"SignedMail", "Signed-body-7033"}, Case{"ChangedMail", "Signed-body-9999"},
                          Case{"FromHanako", "Signed-body-7033"}}) {
        SCOPED_TRACE(c.subject);
        ASSERT_TRUE(ClickAndSee(c.subject, c.text));
        const std::string notice = window->Preview()->NoticeText();
        const std::string text = PageText();
        ASSERT_NE(text.find("S/MIME:"), std::string::npos) << text;
        const std::string line = text.substr(text.find("S/MIME:"));
        CViewer* viewer = OpenViewer();
        ASSERT_NE(viewer, nullptr);
        EXPECT_FALSE(notice.empty());
        EXPECT_EQ(viewer->Pane()->NoticeText(), notice);
        const std::string page = test::PagePlainText(viewer->Browser());
        EXPECT_NE(page.find(line.substr(0, line.find('\n'))), std::string::npos) << page;
        ASSERT_TRUE(CloseViewer(viewer));
    }
}

// What the pane says of each S/MIME mail: the signature checked (an unknown issuer, a
// changed body), an encrypted mail whose key is locked or missing; and nothing of a
// decrypted mail stays in the data folder once the pane shows another.
TEST_F(SmimeMailCommandsTest, ThePaneNamesWhatEachSecuredMailIsAndLeavesNoPlaintext)
{
    // The user's own certificate is one the user keeps: taro's signature is valid.
    ASSERT_TRUE(ClickAndSee("SignedMail", "Signed-body-7033"));
    EXPECT_NE(PageText().find("S/MIME:\tTaro Signer <taro@example.jp> の正しい署名です（証明書は有効です）"_sj),
              std::string::npos)
        << PageText();
    ASSERT_TRUE(ClickAndSee("ChangedMail", "Signed-body-9999"));
    EXPECT_NE(PageText().find("署名が正しくありません（内容が変更されている可能性があります）"_sj), std::string::npos);
    EXPECT_EQ(qobject_cast<CSeparator*>(window->GetControl(kContentNoticeId))->GetText(),
              std::string("署名が正しくありません（内容が変更されている可能性があります）"_sj));
    ASSERT_TRUE(ClickAndSee("FromHanako", "Signed-body-7033"));
    EXPECT_NE(PageText().find("Hanako Other <hanako@example.jp> の署名ですが、証明書は信頼されていません（発行者: "
                              "Brelvane Test CA）"_sj),
              std::string::npos)
        << PageText();
    // Once the issuer is one the user keeps, hanako's signature is valid too.
    test::WriteFileBytes(MyStoreFolder() + "/ca.pem", test::ReadFileBytes(certs.Path("ca.pem")));
    ASSERT_TRUE(ClickAndSee("PlainMail", "plain"));
    ASSERT_TRUE(ClickAndSee("FromHanako", "Hanako Other <hanako@example.jp> の正しい署名です"_sj));

    // The locked key: the pane says so and offers the button; no password is asked.
    ASSERT_TRUE(ClickAndSee("ForMe", "暗号化されたメールです（下のボタンで鍵のパスワードを入力すると表示します）"_sj));
    EXPECT_TRUE(Visible(kCmdDecryptSelectedMail));
    EXPECT_EQ(asked, 0);
    // A mail for a key the user lacks names the recipient's certificate.
    ASSERT_TRUE(ClickAndSee("ForHanako", "が、復号化する鍵がありません（受信者の証明書: 発行者 Brelvane Test CA、シリアル番号 "_sj));

    // Opened once, the key decrypts the mail on a plain click from then on.
    Click("ForMe");
    password = "secret";
    ASSERT_TRUE(Dispatch(kCmdDecryptSelectedMail));
    ASSERT_TRUE(WaitFor([&] { return PageText().find("Secret-body-7034") != std::string::npos; }, 60000));
    ASSERT_TRUE(ClickAndSee("PlainMail", "plain"));
    ASSERT_TRUE(ClickAndSee("ForMe", "暗号化されたメールです（復号化して表示しています）"_sj));
    EXPECT_NE(PageText().find("Secret-body-7034"), std::string::npos);
    EXPECT_EQ(asked, 1);
    // The pages of the pane are the user's alone.
    struct stat st{};
    ASSERT_EQ(::stat(Cp932ToUtf8(window->Preview()->ShownPage()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::vector<std::string> attachment = FilesHolding("Secret-attach-7034");
    EXPECT_EQ(attachment.size(), 1u);

    ASSERT_TRUE(ClickAndSee("PlainMail", "plain"));
    EXPECT_EQ(FilesHolding("Secret-body-7034"), std::vector<std::string>{});
    EXPECT_EQ(FilesHolding("Secret-attach-7034"), std::vector<std::string>{});

    // Nor once the program ends while it is shown.
    ASSERT_TRUE(ClickAndSee("ForMe", "Secret-body-7034"));
    EXPECT_EQ(FilesHolding("Secret-attach-7034").size(), 1u);
    window.reset();
    EXPECT_EQ(FilesHolding("Secret-body-7034"), std::vector<std::string>{});
    EXPECT_EQ(FilesHolding("Secret-attach-7034"), std::vector<std::string>{});
}

// Mails whose files carry names with double-byte characters whose second byte is an ASCII
// sign: the ones users meet most (ポ 83 7C, 十 8F 5C, 表 95 5C, ソ 83 5C) and, for each other
// sign a second byte can be, a character the codec makes with it. Each file holds a text of
// its own mail and place, so that a copy of it is found wherever it is left.
class SjisNamedFilesTest : public SmimeMailCommandsTest {
protected:
    static std::vector<std::string> Names()   // CP932
    {
        std::vector<std::string> names{std::string("月次レポート.txt"_sj), std::string("十月分.txt"_sj),
                                       std::string("表計算.csv"_sj), std::string("ソフト一覧.txt"_sj), "plan.bin"};
        for (const char sign : std::string_view("@[]^_`{}~")) {
            bool found = false;
            for (int lead = 0x89; lead <= 0x9F && !found; ++lead) {
                const std::string c{static_cast<char>(lead), sign};
                const std::string utf8 = Cp932ToUtf8(c);
                if (utf8.size() == 3 && Utf8ToCp932(utf8) == c) {
                    names.push_back(std::string("資料"_sj) + c + ".txt");
                    found = true;
                }
            }
            EXPECT_TRUE(found) << sign;
        }
        return names;
    }
    static std::vector<std::string> NamesUtf8()
    {
        std::vector<std::string> names;
        for (const std::string& name : Names())
            names.push_back(Cp932ToUtf8(name));
        return names;
    }
    static std::string FileText(const std::string& tag, std::size_t i) { return tag + "-file" + std::to_string(i) + "-7104"; }

    // A mail of text, an HTML alternative with a picture it shows, and the files.
    static std::string MailText(const std::string& tag)
    {
        std::string mail = "Content-Type: multipart/mixed; boundary=\"FB\"\r\n\r\n--FB\r\n"
                           "Content-Type: multipart/related; boundary=\"RB\"\r\n\r\n--RB\r\n"
                           "Content-Type: text/html; charset=us-ascii\r\n\r\n<p>" + tag + "-body-7104</p>"
                           "<img src=\"cid:logo@brelvane.example\">\r\n--RB\r\nContent-Type: image/png\r\n"
                           "Content-ID: <logo@brelvane.example>\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                           QByteArray::fromStdString(tag + "-picture-7104").toBase64().toStdString() + "\r\n--RB--\r\n";
        const std::vector<std::string> names = NamesUtf8();
        for (std::size_t i = 0; i < names.size(); ++i)
            mail += "--FB\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename*=UTF-8''" +
                    QByteArray::fromStdString(names[i]).toPercentEncoding().toStdString() +
                    "\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                    QByteArray::fromStdString(FileText(tag, i) + "\n").toBase64().toStdString() + "\r\n";
        return mail + "--FB--\r\n";
    }

    void AddMails() override
    {
        const std::string headers = " -from taro@example.jp -to me@example.jp -subject ";
        const std::string sign = " -signer " + certs.Path("taro.pem") + " -inkey " + certs.Path("taro.key") + headers;
        // The recipient's certificate comes after every option.
        const std::string recipient = " " + certs.Path("taro.pem");
        const std::tuple<const char*, std::string, std::string> mails[] = {
            {"Gcm", "openssl cms -encrypt -aes-256-gcm" + headers + "GcmFiles -in ", recipient},
            {"Cbc", "openssl cms -encrypt -aes256" + headers + "CbcFiles -in ", recipient},
            {"Opaque", "openssl cms -sign -nodetach" + sign + "OpaqueFiles -in ", ""},
            {"Detached", "openssl cms -sign -crlfeol" + sign + "DetachedFiles -in ", ""},
        };
        for (const auto& [tag, command, after] : mails) {
            const std::string text = scratch.File(std::string(tag) + ".txt");
            test::WriteFileBytes(text, MailText(tag));
            ASSERT_TRUE(test::Sh(command + text + " -out '" + inbox + "/{01" + std::to_string(extraMails) + "}.eml'" + after));
            ++extraMails;
        }
    }

    // The files of mail `tag` (its text, picture and files) found under the data folder.
    std::vector<std::string> FilesOf(const std::string& tag)
    {
        std::vector<std::string> found;
        for (const std::string& text : {tag + "-body-7104", tag + "-picture-7104", tag + "-file"})
            for (const std::string& file : FilesHolding(text))
                found.push_back(file);
        return found;
    }

    // The attachment links of a viewer's page: the name each shows (UTF-8) and the file it
    // opens (CP932).
    static std::vector<std::pair<std::string, std::string>> Links(const CViewer& viewer)
    {
        const std::string page = test::ReadFileBytes(Cp932ToUtf8(viewer.DisplayPage()));
        std::vector<std::pair<std::string, std::string>> links;
        const std::string open = "<a href=\"file://";
        for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
            const std::size_t hrefEnd = page.find('"', at + open.size());
            const std::size_t nameStart = page.find('>', hrefEnd) + 1;
            const std::size_t nameEnd = page.find("</a>", nameStart);
            if (hrefEnd == std::string::npos || nameEnd == std::string::npos)
                break;
            std::string href = page.substr(at + open.size(), hrefEnd - at - open.size());
            for (std::size_t amp; (amp = href.find("&amp;")) != std::string::npos;)
                href.replace(amp, 5, "&");
            // The URL keeps the path's CP932 bytes; only ASCII signs are escaped.
            std::string path;
            for (std::size_t i = 0; i < href.size(); ++i) {
                if (href[i] == '%' && i + 2 < href.size()) {
                    path += static_cast<char>(std::stoi(href.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    path += href[i];
                }
            }
            links.emplace_back(Cp932ToUtf8(page.substr(nameStart, nameEnd - nameStart)), path);
        }
        return links;
    }

    // The viewer names every file of mail `tag` whole, and each link opens that file.
    void ExpectWholeLinks(const CViewer& viewer, const std::string& tag)
    {
        const auto links = Links(viewer);
        std::vector<std::string> shown;
        for (const auto& [name, path] : links)
            shown.push_back(name);
        EXPECT_EQ(shown, NamesUtf8());
        for (std::size_t i = 0; i < links.size(); ++i) {
            EXPECT_EQ(Cp932ToUtf8(BaseName(links[i].second)), links[i].first);
            EXPECT_EQ(test::ReadFileBytes(Cp932ToUtf8(links[i].second)), FileText(tag, i) + "\n") << links[i].first;
        }
    }

};

// An encrypted mail (AES-GCM and AES-CBC) whose files bear such names: shown, its files saved
// and listed in a viewer, then another mail shown and the key locked again: no copy of its
// text, its picture or any of its files is left under the data folder.
TEST_F(SjisNamedFilesTest, ADecryptedFileOfAnyNameIsGoneOnceItsMailIsNoLongerShown)
{
    const std::string target = scratch.File("saved");
    ASSERT_TRUE(CreateDirectories(target));
    std::vector<std::string> listed;
    test::SaveEveryAttachmentInto(*window, target, listed);
    password = "secret";
    for (const std::string tag : {"Gcm", "Cbc"}) {
        SCOPED_TRACE(tag);
        const std::string subject = tag + "Files";
        ForgetKeyPasswords();
        Click(subject);
        ASSERT_TRUE(Dispatch(kCmdDecryptSelectedMail));
        ASSERT_TRUE(WaitFor([&] { return PageText().find(tag + "-body-7104") != std::string::npos; }, 60000));
        ASSERT_TRUE(WaitFor([&] { return (RowFlags(subject) & kMailHasAttachment) != 0; }));
        qobject_cast<QAbstractButton*>(window->GetControl(kCmdSaveAttachments))->click();
        // The dialog lists the last attachment first.
        const std::vector<std::string> names = NamesUtf8();
        EXPECT_EQ(listed, std::vector<std::string>(names.rbegin(), names.rend()));
        for (std::size_t i = 0; i < NamesUtf8().size(); ++i)
            EXPECT_EQ(test::ReadFileBytes(target + "/" + NamesUtf8()[i]), FileText(tag, i) + "\n") << NamesUtf8()[i];
        CViewer* viewer = OpenViewer();
        ASSERT_NE(viewer, nullptr);
        ExpectWholeLinks(*viewer, tag);
        ASSERT_TRUE(CloseViewer(viewer));

        ASSERT_TRUE(ClickAndSee("PlainMail", "plain"));
        EXPECT_EQ(FilesOf(tag), std::vector<std::string>{});
        // Locked again, the key opens nothing, and nothing of the mail comes back.
        ForgetKeyPasswords();
        ASSERT_TRUE(ClickAndSee(subject, "暗号化されたメールです（下のボタンで鍵のパスワードを入力すると表示します）"_sj));
        EXPECT_EQ(FilesOf(tag), std::vector<std::string>{});
        ASSERT_TRUE(ClickAndSee("PlainMail", "plain"));
    }
}

// The program ended while such a mail is shown, its files saved and open in a viewer: nothing
// of it is left; and a run killed at that moment leaves nothing past the next start.
TEST_F(SjisNamedFilesTest, NothingDecryptedOfAnyNameOutlivesTheRun)
{
    const std::string target = scratch.File("saved");
    ASSERT_TRUE(CreateDirectories(target));
    window->MailFiles()->SetDialogRunner([&](CSaveAttf& dialog) {
        qobject_cast<QLineEdit*>(dialog.Control(CSaveAttf::kIdFolder))->setText(ToQString(Utf8ToCp932(target)));
        dialog.OnSelectAll();
        dialog.OnOK();
    });
    password = "secret";
    Click("CbcFiles");
    ASSERT_TRUE(Dispatch(kCmdDecryptSelectedMail));
    ASSERT_TRUE(WaitFor([&] { return PageText().find("Cbc-body-7104") != std::string::npos; }, 60000));
    ASSERT_TRUE(WaitFor([&] { return (RowFlags("CbcFiles") & kMailHasAttachment) != 0; }));
    qobject_cast<QAbstractButton*>(window->GetControl(kCmdSaveAttachments))->click();
    ASSERT_NE(OpenViewer(), nullptr);
    const std::string data = home.DataHome();
    const std::string left = scratch.File("left");
    ASSERT_TRUE(test::Sh("cp -a '" + data + "' '" + left + "'"));

    window.reset();
    EXPECT_EQ(FilesOf("Cbc"), std::vector<std::string>{});

    // The kill: the data folder as it was while the mail was shown.
    ASSERT_TRUE(test::Sh("rm -rf '" + data + "' && cp -a '" + left + "' '" + data + "'"));
    ASSERT_FALSE(FilesOf("Cbc").empty());
    window = std::make_unique<CMain>();
    Start();
    EXPECT_EQ(FilesOf("Cbc"), std::vector<std::string>{});
    // What the user saved is the user's.
    for (std::size_t i = 0; i < NamesUtf8().size(); ++i)
        EXPECT_EQ(test::ReadFileBytes(target + "/" + NamesUtf8()[i]), FileText("Cbc", i) + "\n") << NamesUtf8()[i];
}

// A viewer shows a signed mail (opaque or detached) and a decrypted one whole, its text and
// every file named whole; the pane shows another mail meanwhile and the viewer keeps the
// files its links open. Once both have moved on, nothing decrypted or unwrapped is left.
TEST_F(SjisNamedFilesTest, TheViewerShowsEachSecuredMailWholeAndKeepsItsFilesWhileThePaneMovesOn)
{
    password = "secret";
    for (const std::string tag : {"Gcm", "Opaque", "Detached"}) {
        SCOPED_TRACE(tag);
        const std::string subject = tag + "Files";
        Click(subject);
        if (tag == "Gcm")
            ASSERT_TRUE(Dispatch(kCmdDecryptSelectedMail));
        ASSERT_TRUE(WaitFor([&] { return PageText().find(tag + "-body-7104") != std::string::npos; }, 60000));
        CViewer* viewer = OpenViewer();
        ASSERT_NE(viewer, nullptr);
        const std::string page = Cp932ToUtf8(test::ReadFileBytes(Cp932ToUtf8(viewer->DisplayPage())));
        EXPECT_NE(page.find(tag + "-body-7104"), std::string::npos) << page;
        ExpectWholeLinks(*viewer, tag);

        ASSERT_TRUE(ClickAndSee("PlainMail", "plain"));
        ExpectWholeLinks(*viewer, tag);
        ASSERT_TRUE(CloseViewer(viewer));
        if (tag != "Detached")
            EXPECT_EQ(FilesOf(tag), std::vector<std::string>{});
    }
}

} // namespace
} // namespace brl
