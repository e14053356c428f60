// Signed and encrypted broadcasts through the real main window, offscreen: the signing
// certificate imported and chosen with 7024, the sample project sent signed to aiosmtpd,
// then a folder list of certificate files sent signed and encrypted, each mail checked
// with openssl cms and read back with Python's email package.
#include "app/ui/main_window_send.h"

#include "addrlist/cert_import.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/server_page.h"
#include "core/project_record.h"
#include "mail/ui/dsign_sel.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/project_file.h"
#include "tests/app/app_test_util.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/peer_process.h"
#include "tests/support/smime_certs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace brl {
namespace {

using test::WaitFor;

// The stored mails of the peer by envelope recipient (<n>.eml, <n>.json).
std::map<std::string, std::string> MailsByRecipient(const std::string& folder)
{
    // Keyed by the first envelope recipient. A second mail to the same address replaces the
    // earlier one, so the map's size counts distinct recipients, not stored mails.
    std::map<std::string, std::string> mails;
    std::vector<std::string> names;
    ListDirectory(folder, names, ListFilter::FilesOnly, "*.json");
    for (const std::string& name : names) {
        const std::string json = test::ReadFileBytes(folder + "/" + name);
        const std::size_t at = json.find("\"rcpt_tos\": [\"");
        if (at == std::string::npos)
            continue;
        // 14 is the length of the searched text, from the quote before rcpt_tos to the quote that
        // opens the address. The address then runs up to the next quote.
        const std::size_t from = at + 14;
        const std::string to = json.substr(from, json.find('"', from) - from);
        // Dropping five characters removes ".json", so 3.json leads to its mail 3.eml.
        mails[to] = test::ReadFileBytes(folder + "/" + name.substr(0, name.size() - 5) + ".eml");
    }
    return mails;
}

// Subject, To and text body as Python's email package reads the mail.
std::vector<std::string> ReadWithPython(const test::ScratchDir& dir, const std::string& mail)
{
    // The script reads a folder in the peer's layout, so the mail is stored as number 1 with a
    // dummy recipient. Each call overwrites both files, which lets one folder serve a whole loop.
    test::WriteFileBytes(dir.File("1.eml"), mail);
    test::WriteFileBytes(dir.File("1.json"), "{\"rcpt_tos\": [\"x\"]}");
    const std::string out =
        test::CaptureProgram({test::kSystemPython, test::TestToolsDir() + "/send_read_mails.py", dir.Path()});
    std::vector<std::string> fields;
    // The fields arrive as one tab-separated UTF-8 line. trimmed() takes off the line end, but
    // would also swallow an empty first or last field; callers therefore check for four fields
    // before indexing. The conversion to CP932 makes them comparable with the _sj literals.
    for (const QString& f : QString::fromUtf8(out).trimmed().split(u'\t'))
        fields.push_back(Utf8ToCp932(f.toStdString()));
    return fields;
}

// Main window fixture with a throwaway certificate store. A fatal failure in SetUp keeps the test
// body from running, so the tests can rely on Taro's certificate existing and on the window being
// initialised and shown.
class SmimeSendTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(certs.ok);
        ASSERT_TRUE(certs.AddPerson("taro", "Taro Signer", "taro@example.jp"));
        ASSERT_TRUE(window->OnInitDialog());
        window->show();
    }
    MainWindowSend& Send() { return *window->Send(); }
    MainState& State() { return window->State(); }
    bool Dispatch(int id) { return window->Router().DispatchCommand(id); }
    // Reads the control through its Qt "text" property, so the widget's class need not be known. A
    // control without that property yields an empty string.
    std::string Text(int id) { return FromQString(window->GetControl(id)->property("text").toString()); }

    // Must stay above certs, whose initialiser asks it for a path; members are built in
    // declaration order.
    test::ScratchDir scratch;
    test::SmimeCerts certs{scratch.File("certs")};
};

TEST_F(SmimeSendTest, SignedThenEncryptedBroadcastsReachTheServerIntact)
{
    test::ScratchDir mailsOut;
    test::PeerProcess peer;
    ASSERT_TRUE(peer.Start("aiosmtpd_server.py", {"--out", mailsOut.Path()}));
    // The runner stands in for the modal loop: it fills in the server page and accepts at once.
    // The port comes from the running peer, so Start has to precede the dispatch below.
    Send().SetSettingsDialogRunner([&](CSetupDlg& dlg) {
        auto* page = static_cast<CSetMail*>(dlg.Page(kPageServer));
        page->OnNew();
        auto type = [page](int id, const QString& text) { page->ControlAs<QLineEdit>(id)->setText(text); };
        type(CSetMail::kIdIdent, QStringLiteral("local"));
        type(CSetMail::kIdMail, QStringLiteral("taro@example.jp"));
        type(CSetMail::kIdSmtpServer, QStringLiteral("127.0.0.1"));
        type(CSetMail::kIdSmtpPort, QString::number(peer.Port()));
        dlg.accept();
        return dlg.result();
    });
    ASSERT_TRUE(Dispatch(kCmdSettings));

    // 7024: the dialog imports the password-protected PKCS#12 file and its certificate is chosen.
    int askedPasswords = 0;
    Send().SetCertificateDialogRunner([&](CDSignSel& dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral(u"デジタル署名の選択"));
        EXPECT_EQ(dlg.List()->topLevelItemCount(), 0);
        // Both hooks must be in place before OnImport, which takes the file and its password from
        // them instead of opening dialogs.
        dlg.chooseImportFile = [&](QWidget*) { return certs.Path("taro-pw.p12"); };
        dlg.passwordPrompt = [&](const std::string&, bool) -> std::optional<std::string> {
            ++askedPasswords;
            return "secret";
        };
        dlg.OnImport();
        EXPECT_EQ(dlg.List()->topLevelItemCount(), 1);
        EXPECT_EQ(dlg.List()->topLevelItem(0)->text(0), QStringLiteral("Taro Signer"));
        EXPECT_EQ(dlg.List()->topLevelItem(0)->text(1), QStringLiteral("Brelvane Test CA"));
        // No row is picked by hand: the import leaves the new certificate selected, which is why
        // the last test has to clear the selection to get its message.
        dlg.OnOK();
        return dlg.result();
    });
    ASSERT_TRUE(Dispatch(kCmdChooseSignCertificate));
    EXPECT_EQ(askedPasswords, 1);
    EXPECT_EQ(Text(kIdSignSubject), "Taro Signer, taro@example.jp");
    EXPECT_EQ(Text(kIdSignDisplayName), "Taro Signer");

    // The sample project, signed.
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    AddressListModel& list = State().m_slotLists[0];
    // The list loads asynchronously. Waiting for idle together with the expected count avoids
    // taking the idle state before loading for the finished list.
    ASSERT_TRUE(WaitFor([&] { return list.LoadState.load() == kLoadIdle && list.GetItemCount() == 5; }));
    EXPECT_EQ(project->m_signName, "Taro Signer, taro@example.jp");
    project->m_time = 0;
    project->m_digitalSign = 1;
    // With these arguments the project's members go out to the window's controls. Without it the
    // controls would still show the values from before the direct assignments.
    window->Lists().ExchangeProjectControls(*project, 2, 1);
    ASSERT_TRUE(Dispatch(kCmdCopyAllToSendBox));
    // A new session: the locked key is asked for once, before the send thread starts.
    ForgetKeyPasswords();
    // Records the calling thread of each prompt. Comparing the whole vector with a single id later
    // checks two things at once: one prompt, and on this thread.
    std::vector<std::thread::id> askedOn;
    Send().Command().SetKeyPrompt([&](const std::string&, bool) -> std::optional<std::string> {
        askedOn.push_back(std::this_thread::get_id());
        return "secret";
    });
    ASSERT_TRUE(Dispatch(kCmdSendStart));
    // Sending runs on its own thread, so the messages, mails and askedOn may be examined only
    // after this returns.
    Send().Command().WaitForSend();
    EXPECT_EQ(askedOn, std::vector<std::thread::id>{std::this_thread::get_id()});
    ASSERT_FALSE(capture.messages.empty());
    EXPECT_EQ(capture.messages.back().text, "送信が完了しました。\n成功件数: 5件\n失敗件数: 0件"_sj);

    test::ScratchDir reading;
    std::map<std::string, std::string> mails = MailsByRecipient(mailsOut.Path());
    // Five entries in a map keyed by address mean that five different recipients were reached.
    ASSERT_EQ(mails.size(), 5u);
    for (const auto& [to, mail] : mails) {
        EXPECT_TRUE(certs.Verify(mail)) << to;
        const std::vector<std::string> read = ReadWithPython(reading, mail);
        ASSERT_EQ(read.size(), 4u);
        EXPECT_EQ(read[1], "メール本文のサンプル"_sj);
        EXPECT_NE(read[3].find("メール本文サンプルです。"_sj), std::string::npos) << to;
    }

    // A folder of three certificate files as the list, signed and encrypted; one certificate
    // has expired, and the policy skips its recipient and goes on.
    ASSERT_TRUE(certs.AddPerson("r1", "Reader One", "r1@example.jp"));
    ASSERT_TRUE(certs.AddPerson("r2", "Reader Two", "r2@example.jp"));
    ASSERT_TRUE(certs.AddDated("old", "old@example.jp", -30, -1));
    const std::string folder = scratch.File("list");
    ASSERT_TRUE(CreateDirectories(folder));
    // Both files end in .cer but differ in encoding, so the list has to recognise PEM and DER by
    // content rather than by extension.
    test::WriteFileBytes(folder + "/r1.cer", test::ReadFileBytes(certs.Path("r1.pem")));   // PEM
    test::WriteFileBytes(folder + "/r2.cer", test::ReadFileBytes(certs.Path("r2.cer")));   // DER
    test::WriteFileBytes(folder + "/old.cer", test::ReadFileBytes(certs.Path("old.pem")));
    // Decides what happens to a recipient whose mail cannot be encrypted. The test goes through
    // skip, send plain and stop in turn, with the expired certificate as the failing case.
    State().m_settings.m_dSign[2] = kEncryptFailSkip;
    State().m_settings.m_dSign[3] = 1;   // RC2(40-bit)
    project->m_file = folder;
    project->m_csv = 0;
    project->m_enc = 1;
    project->m_encName = "Taro Signer";
    // The changed fields are saved to the project's own folder first, so that OpenProject finds
    // the certificate folder as the list.
    ReadWriteProjectIni(0, *project, JoinPath(project->m_listSlot->m_folderPath, "Inifile.txt"));
    window->Lists().OpenProject(project, 1, 0, 0);
    // Three rows, not the five of the sample list, show that the new source was loaded. The
    // expired certificate still gets a row; it fails only when sending.
    ASSERT_TRUE(WaitFor([&] { return list.LoadState.load() == kLoadIdle && list.GetItemCount() == 3; }));
    EXPECT_EQ(std::string(list.GetItemText(0, 3)), "old@example.jp");
    EXPECT_EQ(std::string(list.GetItemText(1, 2)), "Reader One");
    // Fetched again because OpenProject has run since the old pointer was taken.
    project = window->Lists().CurrentProjectLive();
    project->m_time = 0;
    window->Lists().ExchangeProjectControls(*project, 2, 1);

    // A separate folder and port keep the five signed mails of the first send out of the counts
    // below.
    test::ScratchDir secondOut;
    test::PeerProcess second;
    ASSERT_TRUE(second.Start("aiosmtpd_server.py", {"--out", secondOut.Path()}));
    State().m_servers[0].m_svrSmtpPort = second.Port();
    capture.messages.clear();
    ASSERT_TRUE(Dispatch(kCmdCopyAllToSendBox));
    ASSERT_EQ(State().m_sendBox.GetItemCount(), 3);
    ASSERT_TRUE(Dispatch(kCmdSendStart));
    Send().Command().WaitForSend();

    mails = MailsByRecipient(secondOut.Path());
    ASSERT_EQ(mails.size(), 2u);
    for (const char* person : {"r1", "r2"}) {
        // operator[] adds an empty string for a missing recipient, so the check on the next line
        // also catches a mail that did not arrive.
        const std::string& mail = mails[std::string(person) + "@example.jp"];
        ASSERT_FALSE(mail.empty()) << person;
        EXPECT_NE(mail.find("smime-type=enveloped-data"), std::string::npos);
        const std::string inner = certs.Decrypt(mail, person);
        ASSERT_FALSE(inner.empty()) << person;
        // A string terminator encrypted along with the text would show up here as the last byte.
        // back() needs the non-empty check above.
        EXPECT_NE(inner.back(), '\0');
        // The sender's own copy opens with the sender's key too.
        EXPECT_EQ(certs.Decrypt(mail, "taro"), inner);
        // Cuts off the outer mail headers just before the encrypted part. Put in front of the
        // decrypted content, they form a complete signed mail again, which Verify and the Python
        // reader can take like one sent in the clear.
        const std::string header = mail.substr(0, mail.find("MIME-Version: 1.0\r\nContent-Type: application/x-pkcs7-mime"));
        EXPECT_TRUE(certs.Verify(header + inner)) << person;
        const std::vector<std::string> read = ReadWithPython(reading, header + inner);
        ASSERT_EQ(read.size(), 4u);
        EXPECT_EQ(read[1], "メール本文のサンプル"_sj);
        EXPECT_NE(read[3].find("メール本文サンプルです。"_sj), std::string::npos) << person;
    }
    std::vector<std::string> logs;
    ListDirectory(JoinPath(test::DataFolder(), "Log"), logs, ListFilter::FilesOnly);
    // One log for each of the two sends so far. Their texts are joined, so the check does not
    // depend on the order in which the files are listed.
    ASSERT_EQ(logs.size(), 2u);
    std::string log;
    for (const std::string& name : logs)
        log += test::ReadFileBytes(Cp932ToUtf8(JoinPath(test::DataFolder(), "Log", name)));
    EXPECT_NE(log.find("暗号化:失敗"_sj), std::string::npos);
    // The skipped recipient stayed in the send box.
    ASSERT_EQ(State().m_sendBox.GetItemCount(), 1);
    EXPECT_EQ(std::string(State().m_sendBox.GetItemText(0, 1)), "old@example.jp");

    // "Send unencrypted": the left recipient gets the signed mail in the clear.
    State().m_settings.m_dSign[2] = kEncryptFailSendPlain;
    // The send box is not refilled: this send works on the one row the skip policy left behind.
    ASSERT_TRUE(Dispatch(kCmdSendStart));
    Send().Command().WaitForSend();
    mails = MailsByRecipient(secondOut.Path());
    // The peer and its folder are unchanged, so this is the two encrypted mails plus the new one.
    ASSERT_EQ(mails.size(), 3u);
    const std::string& plain = mails["old@example.jp"];
    EXPECT_EQ(plain.find("enveloped-data"), std::string::npos);
    EXPECT_TRUE(certs.Verify(plain));
    EXPECT_EQ(State().m_sendBox.GetItemCount(), 0);

    // "Stop": the send ends at the first recipient it cannot encrypt for; nothing more goes out.
    State().m_settings.m_dSign[2] = kEncryptFailStop;
    capture.messages.clear();
    // The previous send emptied the box, so all three rows are put back, with the expired
    // recipient first. Stopping there leaves r1 and r2 unsent and all three rows in place.
    ASSERT_TRUE(Dispatch(kCmdCopyAllToSendBox));
    ASSERT_TRUE(Dispatch(kCmdSendStart));
    Send().Command().WaitForSend();
    std::vector<std::string> files;
    // Counts files instead of using the map, where a repeated mail to r1 would replace the earlier
    // entry and go unnoticed.
    ListDirectory(secondOut.Path(), files, ListFilter::FilesOnly, "*.eml");
    EXPECT_EQ(files.size(), 3u);
    ASSERT_FALSE(capture.messages.empty());
    // rfind with position 0 is a starts-with test; the rest of the message is left open.
    EXPECT_EQ(capture.messages.back().text.rfind("エラー検出のため送信をキャンセルしました。"_sj, 0), 0u)
        << Cp932ToUtf8(capture.messages.back().text);
    EXPECT_EQ(State().m_sendBox.GetItemCount(), 3);
    // The password of the session served every later send.
    EXPECT_EQ(askedOn.size(), 1u);
}

// Cancelling the choice empties the project's certificate and both fields.
TEST_F(SmimeSendTest, CancelledChoiceEmptiesTheEncryptionCertificate)
{
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    project->m_encName = "Someone, someone@example.jp";
    project->m_encDspName = "Someone";
    window->Lists().ExchangeProjectControls(*project, 2, 1);
    // Confirms that the field was filled beforehand; otherwise finding it empty after the cancel
    // would prove nothing.
    ASSERT_EQ(Text(kIdEncryptDisplayName), "Someone");
    Send().SetCertificateDialogRunner([](CDSignSel& dlg) {
        dlg.reject();
        return dlg.result();
    });
    ASSERT_TRUE(Dispatch(kCmdChooseEncryptCertificate));
    EXPECT_EQ(Text(kIdEncryptSubject), "");
    EXPECT_EQ(Text(kIdEncryptDisplayName), "");
    EXPECT_EQ(project->m_encName, "");
    EXPECT_EQ(project->m_encDspName, "");
    EXPECT_TRUE(capture.messages.empty());
}

// OK without a certificate to take says why, and the dialog stays open for the choice.
TEST_F(SmimeSendTest, OkWithoutACertificateSaysWhyAndTheDialogStays)
{
    const std::string none = "選択できる証明書がありません。\n「インポート」で秘密キー付きの証明書を取り込んでから選択してください。"_sj;
    const std::string pick = "一覧から証明書を選択してください。"_sj;
    bool imported = false;
    // The first pass leaves the store empty and expects the "none" text. The second imports a
    // certificate, clears the selection and expects "pick". The imported flag tells the passes
    // apart.
    for (const std::string& expected : {none, pick}) {
        capture.messages.clear();
        bool stayed = false;
        Send().SetCertificateDialogRunner([&](CDSignSel& dlg) {
            // The dialog has to be visible for the isVisible() check below to mean anything.
            dlg.show();
            if (!imported) {
                imported = true;
            } else {
                dlg.chooseImportFile = [&](QWidget*) { return certs.Path("taro-pw.p12"); };
                dlg.passwordPrompt = [](const std::string&, bool) { return std::optional<std::string>("secret"); };
                dlg.OnImport();
                dlg.List()->clearSelection();
            }
            // Clicking the real button also covers its connection to the handler, which a direct
            // call to OnOK would bypass.
            QPushButton* ok = nullptr;
            for (QPushButton* b : dlg.findChildren<QPushButton*>())
                if (b->text() == u"OK")
                    ok = b;
            EXPECT_NE(ok, nullptr);
            if (ok)
                QTest::mouseClick(ok, Qt::LeftButton);
            // Taken before reject(), which hides the dialog and would make the check fail
            // regardless of what OK did.
            stayed = dlg.isVisible() && dlg.result() != QDialog::Accepted;
            dlg.reject();
            return dlg.result();
        });
        ASSERT_TRUE(Dispatch(kCmdChooseSignCertificate));
        EXPECT_TRUE(stayed) << expected;
        ASSERT_EQ(capture.messages.size(), 1u) << expected;
        EXPECT_EQ(capture.messages[0].text, expected);
    }
}

} // namespace
} // namespace brl
