// The settings dialog, offscreen: the page list, OK of the pages that were shown, the
// put-back on Cancel, and the save and rebuilds after OK.
#include "app/ui/settings_dialog.h"

#include "app/ui/server_page.h"
#include "core/file_helpers.h"
#include "core/settings.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "store/data_folders.h"
#include "tests/support/test_env.h"
#include "tests/support/whole_on_screen.h"

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace brl {
namespace {

// A stand-in page that records its OK and changes what a real page of its kind changes.
class RecordingPage : public CSettingsPage {
public:
    RecordingPage(SettingsContext& context, QWidget* parent, int kind, std::vector<int>& okCalls,
                  std::function<void(SettingsContext&)> onOk, std::function<void(SettingsContext&)> onInit)
        : CSettingsPage(context, parent), m_kind(kind), m_okCalls(okCalls), m_onOk(std::move(onOk)),
          m_onInit(std::move(onInit))
    {
    }
    void OnInitDialog() override
    {
        if (m_onInit)
            m_onInit(m_context);
    }
    void OnOK() override
    {
        m_okCalls.push_back(m_kind);
        if (m_onOk)
            m_onOk(m_context);
    }

private:
    int m_kind;
    std::vector<int>& m_okCalls;
    std::function<void(SettingsContext&)> m_onOk;
    std::function<void(SettingsContext&)> m_onInit;
};

class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state->m_paths = DefaultDataFolderPaths();
        CreateDataFolders(state->m_paths);
        // The help folder lies in the data folder the main window publishes at start.
        SetDataFolderPath(state->m_paths.m_dataFolder);
        for (int i = 0; i < 3; ++i) {
            CServerEntry& e = state->m_servers[i];
            e.m_srvIdent = "srv" + std::to_string(i);
            e.m_svrSmtpName = "smtp" + std::to_string(i) + ".example.jp";
            e.m_svrSmtpPort = 25;
            e.m_srvFlag = 1 | (i == 1 ? 0x20 : 0);
            e.m_svrDelDay = i + 1;
        }
        state->m_settings.m_ftpHost = "ftp.example.jp";
        // Only the pages a test adds are in the dialog, whatever an earlier main window registered.
        for (int kind = kPageDisplay; kind <= kPageWebSearch; ++kind)
            RegisterSettingsPage(kind, {});
        hooks.buildFolderTree = [this](int flag) { treeBuilds.push_back(flag); };
        hooks.rebuildFonts = [this] { ++fontRebuilds; };
        hooks.recreateFaceBrush = [this] { ++brushes; };
        hooks.closeMainWindow = [this] { ++closes; };
        hooks.relayout = [this] { ++relayouts; };
    }

    void TearDown() override
    {
        SetDataFolderPath("");
        for (int kind : registered)
            RegisterSettingsPage(kind, {});
    }

    void AddPage(int kind, std::function<void(SettingsContext&)> onOk = {}, std::function<void(SettingsContext&)> onInit = {})
    {
        registered.push_back(kind);
        RegisterSettingsPage(kind, [this, kind, onOk, onInit](SettingsContext& c, QWidget* parent) -> CSettingsPage* {
            return new RecordingPage(c, parent, kind, okCalls, onOk, onInit);
        });
    }

    std::string IniBytes() { return test::ReadFileBytes(ToSystemPath(GetIniFilePath(state->m_paths.m_dataFolder, 0))); }

    test::TempHome home;
    test::MessageCapture capture{IDOK};
    std::unique_ptr<MainState> state = std::make_unique<MainState>();
    SettingsDialogMemory memory;
    SettingsContext context{*state, memory};
    SettingsApplyHooks hooks;
    std::vector<int> registered;
    std::vector<int> okCalls;
    std::vector<int> treeBuilds;
    int fontRebuilds = 0, brushes = 0, closes = 0, relayouts = 0;
};

TEST_F(SettingsDialogTest, ListsOnlyTheBuiltPagesAndReopensOnTheLastOne)
{
    AddPage(kPageRemote);
    memory.m_lastPage = kPageRemote;
    std::vector<QString> rows;
    hooks.run = [&](CSetupDlg& dlg) {
        auto* list = dlg.ControlAs<QListWidget>(CSetupDlg::kIdPageList);
        for (int i = 0; i < list->count(); ++i)
            rows.push_back(list->item(i)->text());
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral(u"設定"));
        EXPECT_EQ(dlg.CurrentPageKind(), kPageRemote);
        EXPECT_EQ(list->currentRow(), 1);
        list->setCurrentRow(0);   // switch pages through the list
        EXPECT_EQ(dlg.CurrentPageKind(), kPageServer);
        // Help opens the page's help page.
        dlg.ControlAs<QPushButton>(CSetupDlg::kIdHelp)->click();
        return static_cast<int>(QDialog::Rejected);
    };
    std::vector<std::string> helpPages;
    const HelpPageOpener opener = SetHelpPageOpener([&](const std::string& path) { helpPages.push_back(path); });
    EXPECT_FALSE(RunSettingsDialog(nullptr, context, hooks));
    SetHelpPageOpener(opener);
    ASSERT_EQ(helpPages.size(), 1u);
    // The page shows inside the help frame set.
    EXPECT_TRUE(helpPages[0].ends_with("/helpf.htm"));
    EXPECT_NE(test::ReadFileBytes(helpPages[0]).find("src=\"help/set_server.htm\" name=\"view\""), std::string::npos);
    EXPECT_EQ(rows, (std::vector<QString>{QStringLiteral(u"メールサーバー"), QStringLiteral(u"リモート環境")}));
    EXPECT_EQ(memory.m_lastPage, kPageServer);

    // A remembered page that the dialog does not have opens the server page.
    memory.m_lastPage = kPageSecurity;
    hooks.run = [&](CSetupDlg& dlg) {
        EXPECT_EQ(dlg.CurrentPageKind(), kPageServer);
        return static_cast<int>(QDialog::Rejected);
    };
    RunSettingsDialog(nullptr, context, hooks);
}

// The page list names every page whole at the desktop fonts users have: each line shows as
// much of its name as the same line of a list wide enough for any name, and the buttons under
// it show their texts in the list's width.
TEST_F(SettingsDialogTest, PageListShowsEveryPageNameWhole)
{
    for (int kind : {kPageDisplay, kPageSignature, kPageSecurity, kPageRemote, kPageDigitalSign})
        AddPage(kind);
    const QFont desktop = QApplication::font();
    for (const int points : {9, 12, 16}) {
        QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK JP"), points));
        CSetupDlg dlg(nullptr, context);
        dlg.layout()->activate();
        auto* list = dlg.ControlAs<QListWidget>(CSetupDlg::kIdPageList);
        ASSERT_EQ(list->count(), 6);
        // No line highlighted: the highlight's colour would count as text.
        list->clearSelection();
        list->doItemsLayout();
        const QImage shown = list->viewport()->grab().toImage();
        std::vector<QRect> rows;
        for (int i = 0; i < list->count(); ++i)
            rows.push_back(list->visualItemRect(list->item(i)));
        const int width = list->width();
        list->setFixedWidth(1000);
        list->doItemsLayout();
        const QImage wide = list->viewport()->grab().toImage();
        for (int i = 0; i < list->count(); ++i)
            EXPECT_EQ(test::DarkPixelsIn(shown, rows[i]), test::DarkPixelsIn(wide, list->visualItemRect(list->item(i))))
                << points << " pt: " << list->item(i)->text().toStdString() << " in a list " << width << " wide";
        for (int id : {CSetupDlg::kIdOk, CSetupDlg::kIdCancel, CSetupDlg::kIdHelp}) {
            auto* button = dlg.ControlAs<QPushButton>(id);
            EXPECT_GE(button->width(), button->sizeHint().width()) << points << " pt: " << button->text().toStdString();
            EXPECT_GE(button->height(), button->sizeHint().height()) << points << " pt: " << button->text().toStdString();
        }
    }
    QApplication::setFont(desktop);
}

TEST_F(SettingsDialogTest, CancelPutsEverythingBack)
{
    AddPage(kPageDisplay, {}, [](SettingsContext& c) {
        // The display page writes fonts while it is open.
        c.m_state.m_settings.m_fontm = {-20, 128, 700, 1};
        c.m_state.m_settings.m_fontmf = "ＭＳ 明朝"_sj;
    });
    state->m_servers[0].m_svrSmtpPass = "secret";
    const ServerTable before = state->m_servers;
    const MainSettings settingsBefore = state->m_settings;
    hooks.run = [&](CSetupDlg& dlg) {
        auto* page = static_cast<CSetMail*>(dlg.Page(kPageServer));
        // Add one, edit one, delete one.
        page->OnNew();
        page->ControlAs<QLineEdit>(CSetMail::kIdIdent)->setText(QStringLiteral(u"added"));
        page->OnSave();
        auto* list = page->ControlAs<QTreeWidget>(CSetMail::kIdList);
        list->clearSelection();
        list->topLevelItem(0)->setSelected(true);
        page->ControlAs<QLineEdit>(CSetMail::kIdSmtpServer)->setText(QStringLiteral(u"changed.example.jp"));
        page->OnSave();
        page->OnDeleteSelected();
        EXPECT_NE(state->m_servers[0].m_srvIdent, "srv0");
        dlg.SelectPage(kPageDisplay);
        EXPECT_EQ(state->m_settings.m_fontm[0], -20);
        // The saved identifiers are filled while the dialog is open.
        EXPECT_EQ(state->m_servers[0].m_prevIdent, "srv1");
        return static_cast<int>(QDialog::Rejected);
    };
    EXPECT_FALSE(RunSettingsDialog(nullptr, context, hooks));

    for (int i = 0; i < kServerCount; ++i) {
        SCOPED_TRACE(i);
        const CServerEntry& a = state->m_servers[i];
        const CServerEntry& b = before[i];
        EXPECT_EQ(a.m_srvIdent, b.m_srvIdent);
        EXPECT_EQ(a.m_svrSmtpName, b.m_svrSmtpName);
        EXPECT_EQ(a.m_svrSmtpPass, b.m_svrSmtpPass);
        EXPECT_EQ(a.m_svrDelDay, b.m_svrDelDay);
        EXPECT_EQ(a.m_srvFlag & ~0xC0, b.m_srvFlag);
        EXPECT_TRUE(a.m_prevIdent.empty());
    }
    EXPECT_EQ(state->m_settings.m_fontm, settingsBefore.m_fontm);
    EXPECT_EQ(state->m_settings.m_fontmf, settingsBefore.m_fontmf);
    EXPECT_EQ(okCalls, std::vector<int>{});
    EXPECT_TRUE(treeBuilds.empty());
    EXPECT_FALSE(FileExists(GetIniFilePath(state->m_paths.m_dataFolder, 0)));
}

TEST_F(SettingsDialogTest, OkSavesAtOnceAndAsksOnlyTheShownPages)
{
    AddPage(kPageDisplay);
    AddPage(kPageDigitalSign);
    AddPage(kPageSecurity);
    hooks.run = [&](CSetupDlg& dlg) {
        dlg.SelectPage(kPageSecurity);
        dlg.SelectPage(kPageDigitalSign);
        auto* page = static_cast<CSetMail*>(dlg.Page(kPageServer));
        // A new entry still being typed is added by OK.
        page->OnNew();
        page->ControlAs<QLineEdit>(CSetMail::kIdIdent)->setText(QStringLiteral(u"typed"));
        page->ControlAs<QLineEdit>(CSetMail::kIdPopPassword)->setText(QStringLiteral(u"pop-secret"));
        dlg.accept();
        return dlg.result();
    };
    EXPECT_TRUE(RunSettingsDialog(nullptr, context, hooks));

    // The fixed order, the display page never shown.
    EXPECT_EQ(okCalls, (std::vector<int>{kPageDigitalSign, kPageSecurity}));
    EXPECT_EQ(state->m_servers[3].m_srvIdent, "typed");
    const std::string ini = IniBytes();
    EXPECT_NE(ini.find("SrvIdent03=typed\r\n"), std::string::npos);
    EXPECT_EQ(ini.find("pop-secret"), std::string::npos);   // stored scrambled
    EXPECT_NE(ini.find("SvrPopPass03="), std::string::npos);
    // The mark bit prepared 0x40 for the entry that shows marks.
    EXPECT_EQ(state->m_servers[1].m_srvFlag & 0x60, 0x60);
    for (const CServerEntry& e : state->m_servers)
        EXPECT_TRUE(e.m_prevIdent.empty());
    EXPECT_EQ(treeBuilds, std::vector<int>{0});
    EXPECT_EQ(fontRebuilds, 0);
    EXPECT_EQ(brushes, 1);
    EXPECT_EQ(relayouts, 1);
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(SettingsDialogTest, FontAndFolderOptionChangesRebuildWithoutRestart)
{
    AddPage(kPageDisplay, [](SettingsContext& c) {
        c.m_memory.m_fontChangeFlags |= SettingsDialogMemory::kFontChanged;
        c.m_state.m_settings.m_brelFlag ^= 0x2;
    });
    hooks.run = [&](CSetupDlg& dlg) {
        dlg.SelectPage(kPageDisplay);
        dlg.accept();
        return dlg.result();
    };
    EXPECT_TRUE(RunSettingsDialog(nullptr, context, hooks));
    EXPECT_EQ(fontRebuilds, 1);
    EXPECT_EQ(treeBuilds, (std::vector<int>{0, 1}));
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_EQ(relayouts, 1);
}

TEST_F(SettingsDialogTest, ColourToneChangeAsksForARestart)
{
    AddPage(kPageDisplay, [](SettingsContext& c) { c.m_state.m_style = c.m_state.m_style == 1 ? 2 : 1; });
    hooks.run = [&](CSetupDlg& dlg) {
        dlg.SelectPage(kPageDisplay);
        dlg.accept();
        return dlg.result();
    };
    const int bpFlag2 = state->m_settings.m_bpFlag2;

    // Cancel: the program goes on with the old brush, the new tone waits for the next start.
    capture.answer = IDCANCEL;
    EXPECT_TRUE(RunSettingsDialog(nullptr, context, hooks));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "プログラムの再起動が必要です、今終了してもいいですか?"_sj);
    EXPECT_EQ(capture.messages[0].flags, unsigned(MB_OKCANCEL | MB_ICONINFORMATION));
    EXPECT_TRUE(memory.m_restartPending);
    EXPECT_EQ(brushes, 0);
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(relayouts, 1);
    EXPECT_EQ(state->m_settings.m_bpFlag2, bpFlag2);

    // OK: the program really ends.
    capture.answer = IDOK;
    EXPECT_TRUE(RunSettingsDialog(nullptr, context, hooks));
    EXPECT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(relayouts, 1);
    EXPECT_EQ(state->m_settings.m_bpFlag2 & 0x2, 0x2);
}

} // namespace
} // namespace brl
