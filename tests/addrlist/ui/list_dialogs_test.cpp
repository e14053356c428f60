// The address-list dialogs, offscreen: the conditional-extraction dialog and the small
// name/address, domain and keyword dialogs.
#include "addrlist/address_list_model.h"
#include "addrlist/cond_file.h"
#include "addrlist/ui/cond_dialog.h"
#include "addrlist/ui/list_item_dialogs.h"
#include "core/mail_records.h"
#include "core/project_record.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace brl {
namespace {

// Operates a condition dialog and three small edit dialogs through their controls, then compares
// what they store with what was entered. CondDialogTest gives CLTCond a list model and a file
// path; the dialog loads the file when constructed, keeps five groups of rows behind its tabs and
// writes them on OK or apply, after which the tests read the file back with a new
// ListConditionFile. Two of the small dialogs edit a CMailEntry or CProject held by the test,
// which changes after OnOk alone. Captured messages and signal spies tell a refusal from an
// accepted close.
class CondDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = home.Root() + "/cond.txt";
        list.InitForList(kFirstSlotListId);
        list.InitAddressList(kFirstSlotListId, 1, 3);
        // The list has five columns the dialog can offer: name, address and three comments. Column
        // 5 is offered as entry 3 of a field box, so its caption turns up two places lower.
        list.SetColumnCaption(5, std::string("会社"_sj) + "▲"_sj);
        // The previous opener is kept and put back in TearDown, because this lambda points into
        // the fixture and must not be called after it is destroyed.
        opened = SetHelpPageOpener([this](const std::string& p) { helpPages.push_back(p); });
    }
    void TearDown() override { SetHelpPageOpener(opened); }

    // Writes a file with one enabled row in groups 0, 3 and 4. Cell takes group and row; the
    // braces hold enabled, field, operator and value, so {1, 4, 2, "10"} is an enabled row on
    // field 4 with operator 2.
    void WriteCells(int wildcards, int caseSensitive)
    {
        ListConditionFile f;
        f.path = path;
        f.wildcards = wildcards;
        f.caseSensitive = caseSensitive;
        f.Cell(0, 1) = {1, 1, 1, "a@example.jp"};
        f.Cell(3, 4) = {1, 4, 2, "10"};
        f.Cell(4, 0) = {1, 9, 0, "far"};   // a field the list does not have
        ASSERT_EQ(f.WriteCondFile(1), 1);
    }

    test::TempHome home;
    test::MessageCapture capture;
    std::string path;
    AddressListModel list;
    std::vector<std::string> helpPages;
    HelpPageOpener opened;
};

TEST_F(CondDialogTest, OpensWithTheListColumnsAndTheFile)
{
    WriteCells(1, 0);
    CLTCond dlg(nullptr, &list, path);
    auto* tabs = dlg.ControlAs<QTabBar>(CLTCond::kIdTab);
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 5);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral(u"または条件1"));
    EXPECT_EQ(tabs->tabText(4), QStringLiteral(u"または条件5 "));

    auto* field = dlg.ControlAs<QComboBox>(CLTCond::kIdRowField + 1);
    ASSERT_EQ(field->count(), 5);   // name, address and the three comments
    EXPECT_EQ(field->itemText(0), QStringLiteral(u"送信先名"));
    EXPECT_EQ(field->itemText(3), QStringLiteral(u"会社"));   // the sort mark is dropped
    EXPECT_EQ(field->itemData(4).toInt(), 4);
    EXPECT_EQ(field->currentIndex(), 1);
    EXPECT_EQ(dlg.ControlAs<QComboBox>(CLTCond::kIdRowOperator[1])->currentIndex(), 1);
    EXPECT_EQ(dlg.ControlAs<QLineEdit>(CLTCond::kIdRowValue + 1)->text(), QStringLiteral(u"a@example.jp"));
    EXPECT_TRUE(dlg.ControlAs<QCheckBox>(CLTCond::kIdRowCheck + 1)->isChecked());
    EXPECT_TRUE(field->isEnabled());
    // Row 0 of this group was not set in the file, so it loads unchecked and its field box is
    // disabled.
    EXPECT_FALSE(dlg.ControlAs<QComboBox>(CLTCond::kIdRowField)->isEnabled());
    EXPECT_TRUE(dlg.ControlAs<QCheckBox>(CLTCond::kIdWildcards)->isChecked());
    EXPECT_FALSE(dlg.ControlAs<QCheckBox>(CLTCond::kIdCase)->isChecked());

    // Changing the tab loads that group's rows into the same controls, so row 4 now shows the cell
    // of group 3.
    tabs->setCurrentIndex(3);
    EXPECT_EQ(dlg.ShownGroup(), 3);
    EXPECT_EQ(dlg.ControlAs<QLineEdit>(CLTCond::kIdRowValue + 4)->text(), QStringLiteral(u"10"));
    // A stored field the list cannot show selects nothing and is kept on saving.
    tabs->setCurrentIndex(4);
    EXPECT_EQ(dlg.ControlAs<QComboBox>(CLTCond::kIdRowField)->currentIndex(), -1);
    // Saves after two tab changes without an edit, so the cells read back must equal those loaded,
    // including field 9, which no box could show.
    dlg.OnOk();
    ListConditionFile back;
    back.path = path;
    back.ReadCondFile();
    EXPECT_EQ(back.Cell(4, 0).field, 9);
    EXPECT_EQ(back.Cell(3, 4).value, "10");
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(CondDialogTest, EditingStoresQuotesFlagsAndScript)
{
    CLTCond dlg(nullptr, &list, path);
    // Group 0: row 1 and row 3 enabled.
    dlg.ControlAs<QCheckBox>(CLTCond::kIdRowCheck + 1)->click();
    EXPECT_TRUE(dlg.ControlAs<QLineEdit>(CLTCond::kIdRowValue + 1)->isEnabled());
    dlg.ControlAs<QComboBox>(CLTCond::kIdRowField + 1)->setCurrentIndex(1);
    dlg.ControlAs<QComboBox>(CLTCond::kIdRowOperator[1])->setCurrentIndex(1);
    dlg.ControlAs<QLineEdit>(CLTCond::kIdRowValue + 1)->setText(QStringLiteral(u"\"x@y.jp\""));
    dlg.ControlAs<QCheckBox>(CLTCond::kIdRowCheck + 3)->click();
    dlg.ControlAs<QComboBox>(CLTCond::kIdRowField + 3)->setCurrentIndex(2);
    auto* op3 = dlg.ControlAs<QComboBox>(CLTCond::kIdRowOperator[3]);
    op3->setCurrentIndex(4);
    emit op3->activated(4);   // a number comparison gets "0" for an empty value
    EXPECT_EQ(dlg.ControlAs<QLineEdit>(CLTCond::kIdRowValue + 3)->text(), QStringLiteral(u"0"));
    dlg.ControlAs<QLineEdit>(CLTCond::kIdRowValue + 3)->setText(QStringLiteral(u"5"));
    // Group 1: a value with a quote only at its end keeps it.
    dlg.ControlAs<QTabBar>(CLTCond::kIdTab)->setCurrentIndex(1);
    // The tab change stored group 0 and cleared the rows for group 1, whose cells are still unset.
    EXPECT_FALSE(dlg.ControlAs<QCheckBox>(CLTCond::kIdRowCheck + 1)->isChecked());
    dlg.ControlAs<QCheckBox>(CLTCond::kIdRowCheck)->click();
    dlg.ControlAs<QLineEdit>(CLTCond::kIdRowValue)->setText(QStringLiteral(u"山田\""));
    // Without a file wildcards start off and case sensitivity on, so one click on each box gives
    // the 1 and 0 read back below.
    dlg.ControlAs<QCheckBox>(CLTCond::kIdWildcards)->click();
    dlg.ControlAs<QCheckBox>(CLTCond::kIdCase)->click();

    QSignalSpy accepted(&dlg, &QDialog::accepted);
    dlg.OnOk();
    EXPECT_EQ(accepted.count(), 1);
    ListConditionFile back;
    back.path = path;
    ASSERT_EQ(back.ReadCondFile(), ListConditionFile::ReadStatus::Ok);
    EXPECT_EQ(back.Cell(0, 1).value, "x@y.jp");
    EXPECT_EQ(back.Cell(1, 0).value, std::string("山田\""_sj));
    EXPECT_EQ(back.wildcards, 1);
    EXPECT_EQ(back.caseSensitive, 0);
    // Rows of one group nest, so both must hold before #SendMail; groups follow one another as
    // alternatives. Row 3 has field 2 and operator 4 and becomes a "greater than" test of COMMENT1
    // with a bare number, while text values stay in quotes. Row 0 of group 1 keeps field 0 and
    // operator 0, giving an equality test of NAME.
    EXPECT_EQ(back.BuildScript(), std::string("#IF <MAIL> != \"x@y.jp\"\r\n"
                                              "\t#IF <COMMENT1> >  5\r\n"
                                              "\t\t#SendMail\r\n"
                                              "\t#END\r\n"
                                              "#END\r\n"
                                              "#IF <NAME> == \"山田\"\"\r\n"
                                              "\t#SendMail\r\n"
                                              "#END\r\n"_sj));
}

TEST_F(CondDialogTest, CancelWritesNothingAndApplyReportsTheCount)
{
    {
        CLTCond dlg(nullptr, &list, path);
        dlg.ControlAs<QCheckBox>(CLTCond::kIdRowCheck)->click();
        dlg.ControlAs<QPushButton>(CLTCond::kIdCancel)->click();
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    int answer = 3;
    int calls = 0;
    // The callback returns how many items were selected. It runs after the save, and its result
    // picks the message: 3 is reported as a number, 0 as no match.
    CLTCond dlg(nullptr, &list, path, [&] {
        ++calls;
        EXPECT_TRUE(std::filesystem::exists(path));   // the file is saved before it is applied
        return answer;
    });
    QSignalSpy accepted(&dlg, &QDialog::accepted);
    dlg.OnApply();
    answer = 0;
    dlg.OnApply();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(accepted.count(), 0);   // the dialog stays open
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].text, "3 件選択しました。"_sj);
    EXPECT_EQ(capture.messages[1].text, "条件に合う項目はありませんでした。"_sj);

    dlg.OnHelp();
    ASSERT_EQ(helpPages.size(), 1u);
    EXPECT_EQ(helpPages[0].substr(helpPages[0].size() - 19), "/help/fnc_lcond.htm");
}

TEST_F(CondDialogTest, NoProjectPathAndBrokenFile)
{
    // An empty path leaves nowhere to save: OK and apply each raise a message and the dialog is
    // not accepted.
    CLTCond noPath(nullptr, &list, "");
    QSignalSpy accepted(&noPath, &QDialog::accepted);
    noPath.OnOk();
    noPath.OnApply();
    EXPECT_EQ(accepted.count(), 0);
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].text, "セーブするファイルを指定してください。"_sj);

    // The second line is a good cell for group 0, row 0. The third names group 9, beyond the five
    // tabs, so the file counts as broken, yet the cell read before it is kept.
    test::WriteFileBytes(path, "Flag=0 1\r\n0 0 1 1 0 kept\r\n9 0 1 0 0 x\r\n");
    capture.messages.clear();
    CLTCond broken(nullptr, &list, path);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "条件ファイルが壊れています。"_sj);
    EXPECT_EQ(broken.ControlAs<QLineEdit>(CLTCond::kIdRowValue)->text(), QStringLiteral(u"kept"));
    // A list of five columns or fewer gives empty field boxes.
    AddressListModel narrow;
    narrow.InitForList(kNotSendListId);
    CLTCond few(nullptr, &narrow, path);
    EXPECT_EQ(few.ControlAs<QComboBox>(CLTCond::kIdRowField)->count(), 0);
}

// The message capture is the sole shared state; entries and projects are local to a test and must
// outlive the dialog that points to them.
class SmallDialogTest : public ::testing::Test {
protected:
    test::MessageCapture capture;
};

TEST_F(SmallDialogTest, NotSendAddRequiresAnAddress)
{
    CMailEntry entry;
    CDohoUpd dlg(nullptr);
    dlg.entry = &entry;
    dlg.notSendMode = 1;
    dlg.handMadeMode = 1;
    // Prepare fills the controls and picks title and height from the mode fields, so entry and
    // modes must be set before it.
    dlg.Prepare();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral(u"不送信リスト項目の追加"));
    EXPECT_EQ(dlg.height(), CDohoUpd::kCutHeight);
    QSignalSpy accepted(&dlg, &QDialog::accepted);
    auto* name = dlg.ControlAs<QLineEdit>(CDohoUpd::kIdName);
    name->setText(QStringLiteral(u"名無し"));
    // setText resets the modified flag, so the flag has to be set after it.
    name->setModified(true);   // as typed by the user
    dlg.OnOk();
    EXPECT_EQ(accepted.count(), 0);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "メールアドレスは省略できません"_sj);
    EXPECT_EQ(capture.messages[0].flags, static_cast<unsigned>(MB_ICONWARNING));
    EXPECT_TRUE(entry.m_fromName.empty());

    QTest::keyClicks(dlg.ControlAs<QLineEdit>(CDohoUpd::kIdAddress), QStringLiteral(u"a@example.jp"));
    dlg.OnOk();
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(entry.m_fromAddress, "a@example.jp");
    EXPECT_EQ(entry.m_fromName, "名無し"_sj);
    EXPECT_EQ(entry.m_subject, "同報メールの名簿追加機能で追加されたアイテムです"_sj);
    EXPECT_EQ(dlg.bodyText, "このアイテムは手動で追加されたものです。"_sj);
}

TEST_F(SmallDialogTest, ModifyWithoutChangesCancels)
{
    CMailEntry entry;
    entry.m_fromName = "名前"_sj;
    entry.m_fromAddress = "old@example.jp";
    CDohoUpd dlg(nullptr);
    dlg.entry = &entry;
    dlg.notSendMode = 1;
    dlg.Prepare();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral(u"送信名簿項目の変更"));
    EXPECT_EQ(dlg.ControlAs<QLineEdit>(CDohoUpd::kIdName)->text(), QStringLiteral(u"名前"));
    QSignalSpy rejected(&dlg, &QDialog::rejected);
    // OK with no edited field ends in reject, which tells the caller there is nothing to save.
    dlg.OnOk();
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(entry.m_fromAddress, "old@example.jp");

    // Clearing the address asks for it and changes nothing.
    CDohoUpd again(nullptr);
    again.entry = &entry;
    again.notSendMode = 1;
    again.Prepare();
    auto* address = again.ControlAs<QLineEdit>(CDohoUpd::kIdAddress);
    address->selectAll();
    // A key press counts as a user edit and sets the modified flag, unlike a change through
    // setText.
    QTest::keyClick(address, Qt::Key_Delete);
    again.OnOk();
    EXPECT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(entry.m_fromAddress, "old@example.jp");
}

TEST_F(SmallDialogTest, ModifyShowsTheMailContent)
{
    CMailEntry entry;
    entry.m_fromAddress = "a@example.jp";
    entry.m_subject = "件名"_sj;
    entry.m_filePath = "/mail/1.eml";
    CDohoUpd dlg(nullptr);
    dlg.entry = &entry;
    // With notSendMode left unset, the body text comes from this callback, called with the entry.
    dlg.renderMailText = [](const CMailEntry& e) { return "本文 of "_sj + e.m_filePath; };
    dlg.Prepare();
    EXPECT_EQ(dlg.ControlAs<QPlainTextEdit>(CDohoUpd::kIdBody)->toPlainText(), QStringLiteral(u"本文 of /mail/1.eml"));
    EXPECT_EQ(dlg.ControlAs<QLineEdit>(CDohoUpd::kIdSubject)->text(), QStringLiteral(u"件名"));
    EXPECT_TRUE(dlg.ControlAs<QLineEdit>(CDohoUpd::kIdSubject)->isReadOnly());
    QTest::keyClicks(dlg.ControlAs<QLineEdit>(CDohoUpd::kIdName), QStringLiteral(u"X"));
    dlg.OnOk();
    EXPECT_EQ(entry.m_fromName, "X");
    EXPECT_EQ(entry.m_fromAddress, "a@example.jp");
    EXPECT_EQ(entry.m_subject, "件名"_sj);
}

TEST_F(SmallDialogTest, DomainAcceptsAnyNonEmptyText)
{
    CDomain dlg(nullptr);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral(u"不送信ドメイン"));
    QSignalSpy accepted(&dlg, &QDialog::accepted);
    dlg.OnOk();
    EXPECT_EQ(accepted.count(), 0);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "ドメイン名を指定してください。"_sj);
    EXPECT_EQ(capture.messages[0].flags, static_cast<unsigned>(MB_ICONQUESTION));
    // Neither the blanks at both ends nor the asterisk are refused or trimmed; the text is stored
    // as typed.
    dlg.ControlAs<QLineEdit>(CDomain::kIdDomain)->setText(QStringLiteral(u" *.example.com "));
    dlg.OnOk();
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(dlg.domain, " *.example.com ");
}

TEST_F(SmallDialogTest, KeywordDialogEditsTheProject)
{
    CProject project;
    project.m_keySrcS = "a@x.jp,b@x.jp";
    project.m_keySrcN = "名前:"_sj;
    std::vector<std::string> pages;
    // The lambda refers to the local pages, so the old opener is put back before the test ends.
    HelpPageOpener old = SetHelpPageOpener([&](const std::string& p) { pages.push_back(p); });
    {
        CKeyword dlg(nullptr, &project);
        EXPECT_EQ(dlg.ControlAs<QLineEdit>(CKeyword::kIdNameKey)->text(), QStringLiteral(u"名前:"));
        EXPECT_EQ(dlg.ControlAs<QLineEdit>(CKeyword::kIdSenders)->text(), QStringLiteral(u"a@x.jp,b@x.jp"));
        dlg.ControlAs<QLineEdit>(CKeyword::kIdMailKey)->setText(QStringLiteral(u"メール:"));
        dlg.ControlAs<QPushButton>(2)->click();   // cancel: nothing stored
        EXPECT_TRUE(project.m_keySrcM.empty());
        // Cancel closes the dialog but the object lives until the scope ends, so its help button
        // still works.
        dlg.ControlAs<QPushButton>(CKeyword::kIdHelp)->click();
    }
    SetHelpPageOpener(old);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(pages[0].find("help/fnc_keyword.htm"), std::string::npos);

    CKeyword dlg(nullptr, &project);
    dlg.ControlAs<QLineEdit>(CKeyword::kIdMailKey)->setText(QStringLiteral(u"メール:"));
    dlg.ControlAs<QLineEdit>(CKeyword::kIdSenders)->clear();
    dlg.OnOk();
    EXPECT_EQ(project.m_keySrcM, "メール:"_sj);
    EXPECT_EQ(project.m_keySrcN, "名前:"_sj);
    EXPECT_TRUE(project.m_keySrcS.empty());
}

} // namespace
} // namespace brl
