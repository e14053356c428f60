// The settings pages, the start-up login and the small dialogs through the real main
// window: the keys and commands that reach them and what the next start sees.
#include "app/ui/info_dialogs.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_send.h"
#include "app/ui/server_change.h"
#include "app/ui/server_page.h"
#include "app/ui/settings_pages.h"
#include "controls/ui/hyperlink.h"
#include "core/scramble.h"
#include "core/startup_password.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/default_project.h"
#include "tests/app/app_test_util.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/locale_env.h"
#include "tests/support/page_text.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace brl {
namespace {

using test::DataFolder;
using test::IniValue;
using test::WaitFor;

// Dialogs would stop a test in their modal loop, so a test hands over the user's part beforehand:
// a runner that receives the dialog and returns its result, or, for the login, a timer set by
// AnswerModal. Either has to be in place before the key or command that opens the dialog.
class SettingsWindowTest : public test::MainWindowFixture {
protected:
    // The runner is set through a free function, not through the window, and the tests' lambdas
    // capture their locals by reference. Emptying it here keeps a later test from calling into
    // variables that are gone, also when an ASSERT left the test early.
    void TearDown() override { SetInfoDialogRunner({}); }

    // Opens the settings dialog by its key. An ASSERT that fails in here returns from this helper
    // alone, so the callers still wait for their `ran` flag before they look at anything the
    // runner collected.
    void PressAltU()
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), test::kHangMs));
        // The key goes to the widget with the focus as a user's would, but only when that widget
        // belongs to this window; with no focus, or the focus in another window, the main window
        // itself gets it.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == window.get() ? focus : window.get(), Qt::Key_U, Qt::AltModifier);
    }

    // Answers the next modal dialog of type T with `answer` once it shows.
    template <typename T>
    void AnswerModal(std::function<void(T&)> answer)
    {
        // The caller goes on to block in the dialog's own event loop, and a timer still fires
        // there. As a child of the main window it is also deleted with the window if the dialog
        // never shows.
        auto* timer = new QTimer(window.get());
        QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
            // With no modal widget, or one of another type, the cast gives null and the timer just
            // tries again 10 ms later.
            if (auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget())) {
                // Stopped before the answer, because the answer may run events and a second tick
                // would then answer the same dialog twice. deleteLater is needed since this code
                // still runs inside the timer's own signal.
                timer->stop();
                timer->deleteLater();
                answer(*dialog);
            }
        });
        timer->start(10);
    }
};

TEST_F(SettingsWindowTest, StartUpPasswordSetThroughTheSecurityPageGuardsTheNextStart)
{
    StartShown();
    std::vector<QString> rows;
    bool ran = false;
    // The runner gets the finished dialog, does the user's clicks and hands back the result that
    // OK or Cancel left in it.
    window->Send()->SetSettingsDialogRunner([&](CSetupDlg& dlg) {
        ran = true;
        auto* list = dlg.ControlAs<QListWidget>(CSetupDlg::kIdPageList);
        for (int i = 0; i < list->count(); ++i)
            rows.push_back(list->item(i)->text());
        // The page constants serve both as rows of the list and as arguments of Page(), so the
        // order of the list and the constants have to stay in step; the titles compared below
        // would show a moved page.
        list->setCurrentRow(kPageSecurity);
        auto* page = static_cast<CSecurity*>(dlg.Page(kPageSecurity));
        // click() emits clicked as a user's press does, which setChecked() would not, so whatever
        // the page ties to the click runs here too.
        page->ControlAs<QCheckBox>(CSecurity::kIdAsk)->click();
        QTest::keyClicks(page->ControlAs<QLineEdit>(CSecurity::kIdPassword), QStringLiteral(u"Kagi7"));
        dlg.ControlAs<QPushButton>(CSetupDlg::kIdOk)->click();
        return dlg.result();
    });
    PressAltU();
    ASSERT_TRUE(WaitFor([&] { return ran; }));
    EXPECT_EQ(rows, (std::vector<QString>{QStringLiteral(u"メールサーバー"), QStringLiteral(u"表示カスタマイズ"),
                                          QStringLiteral(u"署名"), QStringLiteral(u"セキュリティ"),
                                          QStringLiteral(u"リモート環境"), QStringLiteral(u"電子署名、暗号化")}));

    const std::string ini = JoinPath(DataFolder(), "Ini.txt");
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(ini, bytes));
    EXPECT_EQ(bytes.find("Kagi7"), std::string::npos);
    // The scrambling can be undone: mode 1 scrambles and mode 0 turns it back, as the next step
    // does. The password scrambled by itself would therefore be as readable in the file as the
    // plain one, so neither form may be there.
    EXPECT_EQ(bytes.find(ScramblePassword("Kagi7", 1)), std::string::npos);
    // What the file keeps under MaxDsp is a scrambled password record. It is unscrambled first,
    // and the record then does not yield the password but can be checked against a candidate.
    const std::string stored = ScramblePassword(IniValue(ini, "MaxDsp"), 0);
    ASSERT_TRUE(IsPasswordRecord(stored));
    EXPECT_TRUE(CheckStartupPassword(stored, "Kagi7"));
    // The first run has to be over before the second CMain is made on the same data folder, so
    // that the second one starts from what was written to disk.
    window->close();
    ASSERT_TRUE(window->HasEnded());

    // The next start asks with the login dialog: a wrong case is refused, the right one opens.
    window = std::make_unique<CMain>();
    int refusals = 0;
    // Armed after the new window replaced the old one, since the timer is a child of the window,
    // and before OnInitDialog, which does not return until the login is answered.
    AnswerModal<CLogin>([&](CLogin& login) {
        auto* edit = login.ControlAs<QLineEdit>(CLogin::kIdPassword);
        edit->setText(QStringLiteral(u"kagi7"));
        // Button 1 is the login's OK. The refused password leaves the dialog open with its error
        // text, so the same field can take the second try: "kagi7" fails by its first letter,
        // "Kagi7" passes.
        login.ControlAs<QPushButton>(1)->click();
        if (login.ControlAs<QLabel>(CLogin::kIdError)->text() == QStringLiteral(u"このパスワードは違います"))
            ++refusals;
        edit->setText(QStringLiteral(u"Kagi7"));
        login.ControlAs<QPushButton>(1)->click();
    });
    ASSERT_TRUE(window->OnInitDialog());
    // The count stays 0 if the login never came up or showed another text, so 1 proves both the
    // question and the refusal.
    EXPECT_EQ(refusals, 1);
    EXPECT_FALSE(window->HasEnded());
}

// OK in the settings dialog on a disk that refuses the write: the message names Ini.txt and
// the system's reason in the locale's language, and the settings saved before stay whole.
TEST_F(SettingsWindowTest, AFailedSaveAfterOkNamesTheFileAndTheReasonAndKeepsTheOldSettings)
{
    // The system's error text follows the process locale. The scope puts the old locale back for
    // the tests after this one, and a machine without the Japanese locale stops at the next check
    // and not at a puzzling text difference.
    test::ScopedLocale locale("ja_JP.UTF-8");
    ASSERT_TRUE(locale.Active());
    StartShown();
    const std::string ini = JoinPath(DataFolder(), "Ini.txt");
    // Written after the start, so that nothing the start itself saved can replace these bytes;
    // they are compared to the last byte at the end.
    ASSERT_TRUE(WriteFileAtomic(ini, "Ver=1.17\r\nInterval=7\r\n"));
    bool ran = false;
    window->Send()->SetSettingsDialogRunner([&](CSetupDlg& dlg) {
        ran = true;
        // The hook returns false, and so fails the step, just when data is written to Ini.txt;
        // other steps and other files go on. It is set inside the runner so that writes before OK
        // are not hit.
        SetWriteFaultHook([ini](WriteStep step, const std::string& path) { return step != WriteStep::Write || path != ini; });
        dlg.ControlAs<QPushButton>(CSetupDlg::kIdOk)->click();
        return dlg.result();
    });
    // Messages from the start are dropped, so that the one counted below is that of the failed
    // save.
    capture.messages.clear();
    PressAltU();
    ASSERT_TRUE(WaitFor([&] { return ran; }));
    // The hook is shared by the whole process and must go before the checks that may leave the
    // test. The ASSERT above cannot leave it behind: when `ran` is false the runner never set it.
    SetWriteFaultHook(nullptr);
    ASSERT_EQ(capture.messages.size(), 1u);
    // Three parts joined by line breaks: the program's own text in CP932, the path, and the C
    // library's Japanese words for an input/output error, which is why the locale was set above.
    EXPECT_EQ(capture.messages[0].text, "設定の保存に失敗しました、環境を変えて起動してください\n"_sj + ini + "\n" +
                                            "入力/出力エラーです"_sj);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(ini, bytes));
    EXPECT_EQ(bytes, "Ver=1.17\r\nInterval=7\r\n");
}

// The server page says when its empty fields are a new entry: at the start without servers
// and after 新規(&N); a saved entry shown is no new one.
TEST_F(SettingsWindowTest, NewServerEntrySaysItIsBeingTyped)
{
    StartShown();
    bool ran = false;
    window->Send()->SetSettingsDialogRunner([&](CSetupDlg& dlg) {
        ran = true;
        dlg.show();
        auto* page = static_cast<CSetMail*>(dlg.Page(kPageServer));
        auto* hint = page->ControlAs<QLabel>(1257);
        const QString typing = QStringLiteral(u"新しい設定を入力しています。識別名などを入力して「保存」で登録します。");
        // Without servers the page opens on a new entry, and says so.
        EXPECT_EQ(hint->text(), typing);
        // isVisibleTo asks whether the label would show if the page did, so the check does not
        // depend on the page being the one on top.
        EXPECT_TRUE(hint->isVisibleTo(page));
        QTest::keyClicks(page->ControlAs<QLineEdit>(CSetMail::kIdIdent), QStringLiteral(u"local"));
        // Saving registers the typed name as an entry. The fields then show a stored entry, which
        // is why the hint has to be empty until the new button clears them again.
        page->OnSave();
        EXPECT_EQ(hint->text(), QString());
        QTest::mouseClick(page->ControlAs<QPushButton>(CSetMail::kIdNew), Qt::LeftButton);
        EXPECT_EQ(hint->text(), typing);
        EXPECT_EQ(page->ControlAs<QLineEdit>(CSetMail::kIdIdent)->text(), QString());
        dlg.reject();
        return dlg.result();
    });
    PressAltU();
    ASSERT_TRUE(WaitFor([&] { return ran; }));
}

TEST_F(SettingsWindowTest, CommandsOpenTheRemotePageTheRotationAndTheSmallDialogs)
{
    StartShown();
    // The rotation dialog lists servers, so two entries are filled in directly in the state; two
    // are the fewest that show an order.
    for (int i = 0; i < 2; ++i) {
        window->State().m_servers[i].m_srvIdent = "srv" + std::to_string(i);
        window->State().m_servers[i].m_svrSmtpName = "smtp.example.jp";
    }
    CCommandRouter& router = window->Router();

    int remoteRow = -1;
    window->Send()->SetSettingsDialogRunner([&](CSetupDlg& dlg) {
        // The command must have chosen the page by itself: nothing has been selected in the list
        // yet when the runner is called.
        EXPECT_EQ(dlg.CurrentPageKind(), kPageRemote);
        remoteRow = dlg.ControlAs<QListWidget>(CSetupDlg::kIdPageList)->currentRow();
        dlg.reject();
        return dlg.result();
    });
    ASSERT_TRUE(router.DispatchCommand(9001));
    EXPECT_EQ(remoteRow, kPageRemote);

    std::vector<QString> titles;
    // One runner serves three dialogs in the order of the commands below. The cast singles out the
    // rotation, which is filled in and accepted; the version box and the feedback box fall through
    // to Rejected.
    SetInfoDialogRunner([&](QDialog& dialog) {
        titles.push_back(dialog.windowTitle());
        if (auto* rotation = dynamic_cast<CServerChange*>(&dialog)) {
            rotation->ControlAs<QTreeWidget>(CServerChange::kIdServers)->selectAll();
            rotation->OnAdd();
            rotation->accept();
            return static_cast<int>(QDialog::Accepted);
        }
        return static_cast<int>(QDialog::Rejected);   // Esc
    });
    int composed = 0;
    // Stands in for the composing that follows an accepted feedback box. It captures a local
    // counter and TearDown does not reset it, so it is taken out again below, right after the last
    // command.
    SetFeedbackComposer([&] { ++composed; });
    ASSERT_TRUE(router.DispatchCommand(kCmdAbout));
    ASSERT_TRUE(router.DispatchCommand(kCmdFeedback));
    EXPECT_EQ(composed, 0);   // Esc composes nothing
    ASSERT_TRUE(router.DispatchCommand(kCmdServerRotation));
    SetFeedbackComposer({});
    EXPECT_EQ(titles, (std::vector<QString>{QStringLiteral(u"ブレルベーンメーラー２ のバージョン情報"),
                                            QStringLiteral(u"ブレルベーンメーラーの削除にあたって..."),
                                            QStringLiteral(u"サーバー巡回")}));
    // The send reads the rotation from the entries.
    EXPECT_EQ(window->State().m_servers[0].m_serverChange, 1);
    // The number is the server's place in the rotation, counted from 1: both rows were added at
    // once in list order, so entry 0 has 1 and entry 1 has 2.
    EXPECT_EQ(window->State().m_servers[1].m_serverChange, 2);
}

// The program unpacked where a Japanese user puts it, under ~/ダウンロード: the version box names
// the folder of NOTICES as it is.
TEST_F(SettingsWindowTest, TheVersionBoxNamesAProgramFolderOfJapaneseNameAsItIs)
{
    StartShown();
    const std::string folder = home.Root() + "/ダウンロード/ブレルベーン/res";
    // The file functions take paths in CP932 while `folder` is UTF-8, so it is converted for them.
    // The environment variable further down gets the UTF-8 form, as a shell would set it.
    ASSERT_TRUE(CreateDirectories(Utf8ToCp932(folder)));
    ASSERT_TRUE(WriteFileAtomic(Utf8ToCp932(folder + "/NOTICES"), "notices\n"));
    const char* before = std::getenv("BRELVANE_RES_DIR");
    // Copied at once, because the pointer from getenv may no longer hold after the setenv that
    // follows.
    const std::string saved = before ? before : "";
    setenv("BRELVANE_RES_DIR", folder.c_str(), 1);
    QString notice;
    SetInfoDialogRunner([&](QDialog& dialog) {
        if (auto* about = dynamic_cast<CAboutDlg*>(&dialog))
            notice = about->ControlAs<QPlainTextEdit>(CAboutDlg::kIdNotice)->toPlainText();
        return static_cast<int>(QDialog::Rejected);
    });
    // The result is kept and checked after the variable has been put back; an ASSERT around the
    // call itself would return with the test's folder still set.
    const bool dispatched = window->Router().DispatchCommand(kCmdAbout);
    setenv("BRELVANE_RES_DIR", saved.c_str(), 1);
    ASSERT_TRUE(dispatched);
    EXPECT_TRUE(notice.contains(QString::fromStdString(folder + "/NOTICES"))) << notice.toStdString();
}

TEST(InfoDialogs, TextsLinksAndTheFullScreenGeometry)
{
    // The box is never shown or run, so the texts read here must be filled in by its construction.
    CAboutDlg about(nullptr);
    EXPECT_EQ(about.ControlAs<QLabel>(CAboutDlg::kIdVersion)->text(), QStringLiteral(u"ブレルベーンメーラー２     Version 1.17"));
    auto* mail = about.ControlAs<CHyperLink>(CAboutDlg::kIdMailLink);
    EXPECT_EQ(mail->text(), QStringLiteral(u"Mail              "));
    EXPECT_EQ(mail->GetURL(), std::string("mailto:") + kMakerContactAddress);
    EXPECT_EQ(about.ControlAs<CHyperLink>(CAboutDlg::kIdWebLink)->GetURL(), kMakerWebPage);
    // The data compiled into the program is named with its sources' copyright and licences, in
    // the words of NOTICES at the root of the tree.
    const QString notice = about.ControlAs<QPlainTextEdit>(CAboutDlg::kIdNotice)->toPlainText();
    // simplified() turns each run of blanks and line breaks into one blank, so a sentence wrapped
    // differently in NOTICES and in the box still compares equal.
    auto words = [](const QString& text) { return text.simplified(); };
    const QString notices = words(QString::fromStdString(test::ReadFileBytes(test::TestDataDir() + "/../../NOTICES")));
    for (const QString& source : {QStringLiteral(u"KANJIDIC"), QStringLiteral(u"Electronic Dictionary Research and Development Group"),
                                  QStringLiteral(u"CC BY-SA 3.0"), QStringLiteral(u"mecab-ipadic"),
                                  QStringLiteral(u"Copyright 2000, 2001, 2002, 2003 Nara Institute of Science"),
                                  QStringLiteral(u"ICOT"), QStringLiteral(u"NO WARRANTY")})
        EXPECT_TRUE(notice.contains(source)) << source.toStdString();
    // It says where the rest is: NOTICES in the program folder, the folder res beside the
    // executable, where the build puts it for the program it builds (build/app/res).
    EXPECT_TRUE(notice.contains(ToQString(JoinPath(ProgramFolder(), "NOTICES")))) << notice.toStdString();
    // An executable at build/tests/t gives build/tests/../app/res, which is build/app/res. The
    // file there must equal the one at the root of the tree byte for byte.
    const std::string builtFolder = JoinPath(JoinPath(ExecutablePath().substr(0, ExecutablePath().rfind('/')), ".."), "app/res");
    EXPECT_EQ(test::ReadFileBytes(JoinPath(builtFolder, "NOTICES")), test::ReadFileBytes(test::TestDataDir() + "/../../NOTICES"));
    for (const QString& paragraph : notice.split(QStringLiteral(u"\n\n"))) {
        if (paragraph.contains(QStringLiteral(u"Copyright")) || paragraph.contains(QStringLiteral(u"Licence")) ||
            paragraph.contains(QStringLiteral(u"warrant"), Qt::CaseInsensitive))
            for (const QString& line : paragraph.split(u'\n'))
                if (!line.contains(QStringLiteral(u"人名")))
                    EXPECT_TRUE(notices.contains(words(line))) << line.toStdString();
    }

    CBye bye(nullptr, "/tmp");
    const QString text = bye.ControlAs<QPlainTextEdit>(CBye::kIdText)->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral(u"1.17")));
    EXPECT_TRUE(text.contains(QString::fromStdString(OsVersionText())));
    EXPECT_TRUE(bye.Control(CBye::kIdMailer)->isHidden());
    // The check above compares the function with its own output and would pass for a version of
    // zeros too; this one rules that out.
    EXPECT_NE(OsVersionText(), "OS(0.0)");

    CFullSrcreen full(nullptr, QStringLiteral("about:blank"), QStringLiteral(u"件名"));
    EXPECT_EQ(full.windowTitle(), QStringLiteral(u"件名"));
    full.show();
    full.resize(600, 400);
    // Lets the resize reach the window before the geometry is read. At 600 by 400 the view starts
    // at 10,10 and measures 585 by 370, which leaves 5 pixels at the right (600-10-585) and 20 at
    // the bottom (400-10-370).
    QApplication::processEvents();
    EXPECT_EQ(full.Browser()->geometry(), QRect(10, 10, 585, 370));
    EXPECT_FALSE(brl::test::EngineView(full.Browser())->page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
}

} // namespace
} // namespace brl
