// The mail-server page, offscreen, on a main-window state of its own: adding, editing,
// deleting and enabling server entries, and the messages of refused edits.
#include "app/ui/server_page.h"

#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "store/data_folders.h"
#include "tests/support/test_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace brl {
namespace {

// Tests fill state->m_servers first and then call Open(), which builds the page over that same
// state through context. Expectations read either the controls or the entries, so a difference
// between what is shown and what is stored becomes visible. Message boxes go to capture, which
// supplies the answer and keeps the text.
class ServerPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The paths must be in the state before CreateDataFolders receives them; one test later
        // creates a folder under m_mailRoot itself.
        state->m_paths = DefaultDataFolderPaths();
        CreateDataFolders(state->m_paths);
    }

    CServerEntry& Entry(int i) { return state->m_servers[i]; }

    // Writes straight into the table, past the checks of the page, and does not refresh an open
    // page, so call it before Open(). Fields not assigned here keep their values, and m_srvFlag is
    // replaced as a whole, so a test sets its own flags and extra fields afterwards.
    void AddServer(int i, const std::string& ident, const std::string& smtp = "smtp.example.jp")
    {
        CServerEntry& e = Entry(i);
        e.m_srvIdent = ident;
        e.m_svrSmtpName = smtp;
        e.m_svrSmtpPort = 25;
        e.m_svrPopPort = 110;
        // Bit 0x1 is the enabled state that the list shows as a ticked row.
        e.m_srvFlag = 1;
        e.m_svrDelDay = 3;
    }

    // Can be called again within a test: the new page is constructed, then the previous one is
    // destroyed, and only then does OnInitDialog run.
    CSetMail& Open()
    {
        page = std::make_unique<CSetMail>(context, nullptr);
        page->OnInitDialog();
        return *page;
    }

    void Type(int id, const std::string& text) { page->ControlAs<QLineEdit>(id)->setText(ToQString(text)); }
    std::string Shown(int id) { return FromQString(page->ControlAs<QLineEdit>(id)->text()); }
    bool Checked(int id) { return page->ControlAs<QAbstractButton>(id)->isChecked(); }
    // Clears first so that exactly one row ends up selected. The row must be below Rows(), because
    // topLevelItem returns null outside that range and the result is dereferenced.
    void Select(int row)
    {
        auto* list = page->ControlAs<QTreeWidget>(CSetMail::kIdList);
        list->clearSelection();
        list->topLevelItem(row)->setSelected(true);
    }
    int Rows() { return page->ControlAs<QTreeWidget>(CSetMail::kIdList)->topLevelItemCount(); }

    test::TempHome home;
    // Message boxes are answered with OK unless a test changes capture.answer before the call that
    // asks.
    test::MessageCapture capture{IDOK};
    std::unique_ptr<MainState> state = std::make_unique<MainState>();
    SettingsDialogMemory memory;
    // Holds on to *state and memory, so both have to be declared above it.
    SettingsContext context{*state, memory};
    // Declared last and therefore destroyed first, while the context, memory and state it was
    // built on still exist.
    std::unique_ptr<CSetMail> page;
};

TEST_F(ServerPageTest, ShowsTheEntriesAndMasksPasswords)
{
    AddServer(0, "first");
    AddServer(1, "second", "mail.second.jp");
    // Has to follow AddServer, which sets the flag to 1; with 0 the row must come up unticked.
    Entry(1).m_srvFlag = 0;
    Entry(1).m_srvName = "送信者"_sj;
    Entry(1).m_srvMail = "me@second.jp";
    Entry(1).m_svrSmtpPass = "secret";
    Entry(1).m_authKind = 1;
    // Set before Open() because the page picks its starting row while it initialises; without it
    // the checks on the second server's fields would have no selection behind them.
    memory.m_lastServerRow = 1;
    Open();

    auto* list = page->ControlAs<QTreeWidget>(CSetMail::kIdList);
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral(u"second"));
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral(u"mail.second.jp"));
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(list->topLevelItem(1)->checkState(0), Qt::Unchecked);
    // The remembered row is shown.
    EXPECT_EQ(Shown(CSetMail::kIdIdent), "second");
    EXPECT_EQ(page->ControlAs<QLabel>(CSetMail::kIdFromText)->text(), QStringLiteral(u"From: 送信者 <me@second.jp>"));
    EXPECT_TRUE(Checked(CSetMail::kIdSmtpAuth));
    // An unset authentication port shows the SMTP AUTH default and is kept.
    EXPECT_EQ(Shown(CSetMail::kIdAuthPort), "25");
    // No save has run and AddServer does not touch this field, so opening the page is enough to
    // store the default.
    EXPECT_EQ(Entry(1).m_authPortNo, 25);
    EXPECT_EQ(page->ControlAs<QLineEdit>(CSetMail::kIdAuthPassword)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page->ControlAs<QLineEdit>(CSetMail::kIdPopPassword)->echoMode(), QLineEdit::Password);

    // Unticking a row switches the server off at once.
    list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    // The row changed is 0 while row 1 is the one on display, so the tick acts on the entry of its
    // own row, without OnSave.
    EXPECT_EQ(Entry(0).m_srvFlag & 1, 0);
    // The page is destroyed before memory is read, so the check covers what remains after closing.
    // Unticking row 0 must not have moved the remembered row away from 1.
    page.reset();
    EXPECT_EQ(memory.m_lastServerRow, 1);
}

// Each server keeps its own encryption choice; a new one starts as the program always
// behaved, and a server saved before the choice existed shows that.
TEST_F(ServerPageTest, EncryptionChoiceBelongsToItsEntry)
{
    AddServer(0, "old");
    AddServer(1, "chosen");
    // The stored number is also the index in the combo box: 0 自動, 2 STARTTLS, 3 暗号化しない. Setting
    // index 1 below therefore saves 1.
    Entry(1).m_smtpSecurity = 3;
    Entry(1).m_popSecurity = 2;
    Open();
    auto* smtp = page->ControlAs<QComboBox>(CSetMail::kIdSmtpSecurity);
    auto* pop = page->ControlAs<QComboBox>(CSetMail::kIdPopSecurity);
    EXPECT_EQ(smtp->currentText(), QStringLiteral(u"自動"));
    Select(1);
    EXPECT_EQ(smtp->currentText(), QStringLiteral(u"暗号化しない"));
    EXPECT_EQ(pop->currentText(), QStringLiteral(u"STARTTLS"));
    smtp->setCurrentIndex(1);
    page->OnSave();
    EXPECT_EQ(Entry(1).m_smtpSecurity, 1);
    EXPECT_EQ(Entry(1).m_popSecurity, 2);
    // The save went to the selected row only; the first server still has 0.
    EXPECT_EQ(Entry(0).m_smtpSecurity, 0);

    // Server 1, with 1 and 2 stored, was selected until now, so both boxes showing 自動 proves that
    // a new entry does not inherit the choice.
    page->OnNew();
    EXPECT_EQ(smtp->currentText(), QStringLiteral(u"自動"));
    EXPECT_EQ(pop->currentText(), QStringLiteral(u"自動"));
    Type(CSetMail::kIdIdent, "new");
    page->OnSave();
    // Slots 0 and 1 are taken, so the new server lands in slot 2.
    EXPECT_EQ(Entry(2).m_smtpSecurity, 0);
    EXPECT_EQ(Entry(2).m_popSecurity, 0);
}

TEST_F(ServerPageTest, AddsANewEntryWithItsFields)
{
    AddServer(0, "first");
    Open();
    page->OnNew();
    EXPECT_TRUE(page->IsNewEntryMode());
    EXPECT_EQ(Shown(CSetMail::kIdSmtpPort), "25");
    EXPECT_EQ(Shown(CSetMail::kIdPopPort), "110");
    // Contains two characters that are replaced on saving: the slash becomes F and the colon
    // becomes G, giving aFbGc below.
    Type(CSetMail::kIdIdent, "a/b:c");
    Type(CSetMail::kIdName, "山田"_sj);
    Type(CSetMail::kIdMail, "yamada@example.jp");
    Type(CSetMail::kIdSmtpServer, "127.0.0.1");
    Type(CSetMail::kIdSmtpPort, "2525");
    page->ControlAs<QCheckBox>(CSetMail::kIdNeedsAuth)->setChecked(true);
    page->ControlAs<QRadioButton>(CSetMail::kIdSmtpAuth)->setChecked(true);
    Type(CSetMail::kIdAuthAccount, "user");
    Type(CSetMail::kIdAuthPassword, "pw");
    page->OnSave();

    EXPECT_TRUE(capture.messages.empty());
    EXPECT_FALSE(page->IsNewEntryMode());
    ASSERT_EQ(Rows(), 2);
    const CServerEntry& e = Entry(1);
    EXPECT_EQ(e.m_srvIdent, "aFbGc");
    EXPECT_EQ(e.m_srvName, "山田"_sj);
    EXPECT_EQ(e.m_srvMail, "yamada@example.jp");
    EXPECT_EQ(e.m_svrSmtpName, "127.0.0.1");
    EXPECT_EQ(e.m_svrSmtpPort, 2525);
    EXPECT_EQ(e.m_authKind & 1, 1);
    EXPECT_EQ(e.m_authAcc, "user");
    EXPECT_EQ(e.m_svrSmtpPass, "pw");
    // Enabled, authentication needed, mark and reply information on.
    EXPECT_EQ(e.m_srvFlag & (0x1 | 0x10 | 0x20 | 0x200), 0x1 | 0x10 | 0x20 | 0x200);
    // The form shows the identifier as stored, not as typed, and the new row is selected, so the
    // page now edits this entry.
    EXPECT_EQ(Shown(CSetMail::kIdIdent), "aFbGc");
    EXPECT_EQ(page->ControlAs<QTreeWidget>(CSetMail::kIdList)->selectedItems().front()->text(0), QStringLiteral(u"aFbGc"));
}

// Identifiers name mail folders: a new one may not begin an existing one in any letter
// case, an edited one may only not equal another exactly.
TEST_F(ServerPageTest, DuplicateIdentifiers)
{
    struct Case {
        const char* existing;
        const char* typed;
        bool edit;
        bool accepted;
    };
    // For new entries only one direction counts: "abc" is refused beside "ABCD" because it begins
    // it when case is ignored, while "ABCD" is accepted beside "abc" because the longer name is
    // the new one. For edits "ABCD" beside "abcd" passes, since the exact comparison sees
    // different letters.
    const Case cases[] = {
        {"ABCD", "abc", false, false},
        {"abc", "ABCD", false, true},
        {"abc", "abc", false, false},
        {"abcd", "ABCD", true, true},
        {"abcd", "abcd", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.existing) + " / " + c.typed);
        // The cases share one state, and an accepted case leaves a renamed slot 1 or a filled slot
        // 2 behind, which would break the next one.
        for (CServerEntry& e : state->m_servers)
            e = CServerEntry{};
        capture.messages.clear();
        AddServer(0, c.existing);
        AddServer(1, "other");
        Open();
        if (c.edit)
            Select(1);
        else
            page->OnNew();
        Type(CSetMail::kIdIdent, c.typed);
        page->OnSave();
        if (c.accepted) {
            EXPECT_TRUE(capture.messages.empty());
            // An edit stays in slot 1, the selected row; a new entry takes slot 2, the first after
            // the two added above.
            EXPECT_EQ(Entry(c.edit ? 1 : 2).m_srvIdent, c.typed);
        } else {
            ASSERT_EQ(capture.messages.size(), 1u);
            EXPECT_EQ(capture.messages[0].text, std::string("このサーバー("_sj) + c.typed + ")は既に登録されています"_sj);
            EXPECT_EQ(Entry(1).m_srvIdent, "other");
            EXPECT_TRUE(Entry(2).m_srvIdent.empty());
        }
    }
}

TEST_F(ServerPageTest, SaveRulesForDaysAndTheProviderHosts)
{
    AddServer(0, "first");
    Open();
    struct Case {
        const char* days;
        int saved;
    };
    // Days are held within 1 to 10: "0" and the empty text rise to 1, "25" drops to 10, and "7" is
    // kept.
    for (const Case& c : {Case{"0", 1}, Case{"", 1}, Case{"25", 10}, Case{"7", 7}}) {
        Type(CSetMail::kIdDays, c.days);
        page->OnSave();
        EXPECT_EQ(Entry(0).m_svrDelDay, c.saved) << c.days;
    }

    // The provider's hosts take their TLS ports and SMTP AUTH whatever was typed.
    page->ControlAs<QRadioButton>(CSetMail::kIdDeleteOnReceipt)->setChecked(true);
    page->ControlAs<QCheckBox>(CSetMail::kIdDeleteWithTrash)->setChecked(true);
    // The mixed case is deliberate: the host must be recognised whatever its letter case.
    Type(CSetMail::kIdPopServer, "POP.Gmail.com");
    Type(CSetMail::kIdPopPort, "110");
    Type(CSetMail::kIdSmtpServer, "smtp.gmail.com");
    Type(CSetMail::kIdSmtpPort, "25");
    page->OnSave();
    const CServerEntry& e = Entry(0);
    EXPECT_EQ(e.m_svrPopPort, 995);
    // Two delete options were ticked just above, yet these bits must be clear after the save. The
    // typed ports 110 and 25 likewise give way to 995 and 465.
    EXPECT_EQ(e.m_srvFlag & (0x2 | 0x8 | 0x100), 0);
    EXPECT_EQ(e.m_svrSmtpPort, 465);
    EXPECT_EQ(e.m_authKind & 1, 1);
    // The test never ticked the authentication box; the save turned this bit on because of the
    // host.
    EXPECT_EQ(e.m_srvFlag & 0x10, 0x10);
}

TEST_F(ServerPageTest, RefusalsLeaveTheEntriesAlone)
{
    AddServer(0, "first");
    Open();
    // Save with an empty identifier.
    page->OnNew();
    page->OnSave();
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "識別名が設定されていません"_sj);
    // OK of the dialog with an empty identifier adds nothing, silently.
    page->OnOK();
    EXPECT_EQ(capture.messages.size(), 1u);
    EXPECT_TRUE(Entry(1).m_srvIdent.empty());

    // A new identifier whose received-mail folder exists asks; Cancel saves nothing.
    ASSERT_TRUE(CreateDirectories(JoinPath(state->m_paths.m_mailRoot, "Recv", "old")));
    capture.answer = IDCANCEL;
    Type(CSetMail::kIdIdent, "old");
    page->OnSave();
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_NE(capture.messages[1].text.find("は既に使用されています、既存のフォルダを使用しますか?"_sj), std::string::npos);
    EXPECT_TRUE(Entry(1).m_srvIdent.empty());
    // After Cancel the form stays in new-entry mode with "old" still typed, which is why OnOK
    // below can save it without typing it again.
    EXPECT_TRUE(page->IsNewEntryMode());
    // OK reuses the folder.
    capture.answer = IDOK;
    page->OnOK();
    EXPECT_EQ(Entry(1).m_srvIdent, "old");
}

TEST_F(ServerPageTest, FullTableRefusesANewEntry)
{
    // Fills every slot directly. Names such as "s1" and "s10" begin alike, but the duplicate rule
    // applies on saving, not here.
    for (int i = 0; i < kServerCount; ++i)
        AddServer(i, "s" + std::to_string(i));
    Open();
    // A copy, not a reference, so that it still holds the old identifiers after the save attempt.
    const brl::ServerTable before = state->m_servers;
    page->OnNew();
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "登録できる最大数(50個）に達しています。\nこれ以上の登録はできません。"_sj);
    // The refusal comes from OnNew itself, before anything is typed, and the page stays in edit
    // mode.
    EXPECT_FALSE(page->IsNewEntryMode());
    // Without a selected row, saving changes nothing.
    page->ControlAs<QTreeWidget>(CSetMail::kIdList)->clearSelection();
    Type(CSetMail::kIdIdent, "more");
    page->OnSave();
    for (int i = 0; i < kServerCount; ++i)
        EXPECT_EQ(state->m_servers[i].m_srvIdent, before[i].m_srvIdent);
}

TEST_F(ServerPageTest, NewEntryStartsFromTheFirstServersOptions)
{
    AddServer(0, "first");
    Entry(0).m_authKind = 1;
    Entry(0).m_authServer = "auth.first.jp";
    // Uses |= to keep the enabled bit that AddServer set.
    Entry(0).m_srvFlag |= 0x10;
    AddServer(1, "second");
    Entry(1).m_authServer = "auth.second.jp";
    Open();
    // The second server is selected before OnNew so that "auth.first.jp" can only come from slot 0
    // and not from the current selection.
    Select(1);
    EXPECT_EQ(Shown(CSetMail::kIdAuthServer), "auth.second.jp");
    page->OnNew();
    EXPECT_EQ(Shown(CSetMail::kIdAuthServer), "auth.first.jp");
    EXPECT_TRUE(Checked(CSetMail::kIdSmtpAuth));
    // The first server has 0x10 set, but this box is not copied: it starts unticked, and the
    // account field is disabled with it.
    EXPECT_FALSE(Checked(CSetMail::kIdNeedsAuth));
    EXPECT_FALSE(page->Control(CSetMail::kIdAuthAccount)->isEnabled());
    EXPECT_TRUE(Shown(CSetMail::kIdIdent).empty());
    // Picking a registered server again edits that server.
    Select(1);
    EXPECT_FALSE(page->IsNewEntryMode());
    EXPECT_EQ(Shown(CSetMail::kIdIdent), "second");
}

TEST_F(ServerPageTest, AuthenticationControlsFollowTheChoices)
{
    AddServer(0, "first");
    Open();
    auto enabled = [this](int id) { return page->Control(id)->isEnabled(); };
    page->ControlAs<QCheckBox>(CSetMail::kIdNeedsAuth)->click();
    page->ControlAs<QRadioButton>(CSetMail::kIdPopBeforeSmtp)->click();
    EXPECT_TRUE(enabled(CSetMail::kIdAuthServer));
    EXPECT_TRUE(enabled(CSetMail::kIdUsePopSettings));
    // Sharing the receiving server's settings leaves the separate server and password fields
    // without a use, so they are disabled.
    page->ControlAs<QCheckBox>(CSetMail::kIdUsePopSettings)->click();
    EXPECT_FALSE(enabled(CSetMail::kIdAuthServer));
    EXPECT_FALSE(enabled(CSetMail::kIdAuthPassword));
    // The box for sharing the POP settings is still ticked here. With SMTP AUTH it no longer holds
    // back account and password, while server and port stay disabled.
    page->ControlAs<QRadioButton>(CSetMail::kIdSmtpAuth)->click();
    EXPECT_FALSE(enabled(CSetMail::kIdAuthServer));
    EXPECT_FALSE(enabled(CSetMail::kIdAuthPort));
    EXPECT_TRUE(enabled(CSetMail::kIdAuthAccount));
    EXPECT_TRUE(enabled(CSetMail::kIdAuthPassword));
    // The second click unticks the box, and that disables even the choice of method, not just the
    // fields below it.
    page->ControlAs<QCheckBox>(CSetMail::kIdNeedsAuth)->click();
    EXPECT_FALSE(enabled(CSetMail::kIdAuthAccount));
    EXPECT_FALSE(enabled(CSetMail::kIdSmtpAuth));
}

// A deleted server's successors move up with all their values, days to keep mail and
// rotation included, and the freed entry at the end is blank.
TEST_F(ServerPageTest, DeletingMovesWholeEntries)
{
    AddServer(0, "one");
    AddServer(1, "two");
    AddServer(2, "three", "smtp.three.jp");
    Entry(2).m_svrDelDay = 9;
    Entry(2).m_serverChange = 2;
    Entry(2).m_serverChangeCount = 40;
    Entry(2).m_svrSmtpPass = "three-pass";
    Open();
    // Clears the enabled bit of "three" before the move, so that the check on slot 1 shows the
    // flag travelling with its entry.
    page->ControlAs<QTreeWidget>(CSetMail::kIdList)->topLevelItem(2)->setCheckState(0, Qt::Unchecked);

    capture.answer = IDCANCEL;
    Select(1);
    page->OnDeleteSelected();
    EXPECT_EQ(Entry(1).m_srvIdent, "two");

    capture.answer = IDOK;
    page->OnDeleteSelected();
    // One message from the cancelled attempt and one from the confirmed one; row 1 was still
    // selected for the second.
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[1].text, "サーバーの設定を削除しますか?"_sj);
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(Entry(1).m_srvIdent, "three");
    EXPECT_EQ(Entry(1).m_svrSmtpName, "smtp.three.jp");
    EXPECT_EQ(Entry(1).m_svrDelDay, 9);
    EXPECT_EQ(Entry(1).m_serverChange, 2);
    EXPECT_EQ(Entry(1).m_serverChangeCount, 40);
    EXPECT_EQ(Entry(1).m_srvFlag & 1, 0);
    EXPECT_TRUE(Entry(2).m_srvIdent.empty());
    EXPECT_TRUE(Entry(2).m_svrSmtpPass.empty());
    EXPECT_EQ(Entry(2).m_serverChange, 0);
    // A blank entry is not all zeros: it must still carry kServerIntegrity.
    EXPECT_EQ(Entry(2).m_integrity, kServerIntegrity);

    capture.answer = IDCANCEL;
    page->OnDeleteAll();
    EXPECT_EQ(Rows(), 2);
    capture.answer = IDOK;
    page->OnDeleteAll();
    EXPECT_EQ(capture.messages.back().text, "全てのサーバー設定を削除しますか?"_sj);
    EXPECT_EQ(Rows(), 0);
    for (const CServerEntry& e : state->m_servers)
        EXPECT_TRUE(e.m_srvIdent.empty() && e.m_svrSmtpName.empty() && e.m_svrPopName.empty());
    // With no server left to edit, the page goes into new-entry mode without a call to OnNew.
    EXPECT_TRUE(page->IsNewEntryMode());
}

} // namespace
} // namespace brl
