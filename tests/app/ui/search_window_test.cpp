// The searches and the project name dialog in the real main window, offscreen: a new project
// named in the dialog (bad and taken names refused), find next through a project's list
// forwards, again and backwards, a word in a stored mail's body found from the external
// store's list and marked in the preview, a word in a draft selected in the draft editor and
// one in a sent item, also after it went to the trash, marked in the preview, and the project search whose hit opens its list.
#include "app/ui/main_window_search.h"

#include "addrlist/ui/color_list.h"
#include "app/ui/command_router.h"
#include "app/ui/find_dialog.h"
#include "app/ui/main_window_body_commands.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_mail_lists.h"
#include "app/ui/main_window_preview.h"
#include "controls/ui/desktop_open.h"
#include "controls/ui/static_controls.h"
#include "controls/ui/tree_list_ctrl.h"
#include "core/base64.h"
#include "core/charset.h"
#include "core/file_helpers.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/folder_tree_rows.h"
#include "project/ui/make_folder_dialog.h"
#include "store/mail_item_file.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/page_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <set>

namespace brl {
namespace {

using test::WaitFor;
using namespace std::string_literals;

class SearchWindowTest : public test::MainWindowFixture {
protected:
    MainState& State() { return window->State(); }
    MainWindowLists& Lists() { return window->Lists(); }
    MainWindowSearch& Search() { return *SearchOf(*window); }
    bool Idle(int slotId) { return State().m_slotLists[slotId - kFirstSlotId].LoadState.load() == kLoadIdle; }

    // A project over a CSV file of these lines, made current with its list loaded.
    int MakeCsvProject(const std::string& name, const std::vector<std::string>& lines)
    {
        const std::string csv = JoinPath(home.DataHome(), name + ".csv");
        std::string text;
        for (const std::string& line : lines)
            text += line + "\r\n";
        EXPECT_TRUE(WriteFileAtomic(csv, text));
        Lists().Dialogs().askCsvFiles = [csv](QWidget*) { return std::vector<std::string>{csv}; };
        window->Router().DispatchCommand(kCmdNewProjectFromCsv);
        const CListSlot* slot = State().m_listSlots.FindProjectSlotByName(name);
        EXPECT_NE(slot, nullptr);
        if (!slot)
            return 0;
        EXPECT_TRUE(WaitFor([&] { return Idle(slot->m_controlId); }));
        return slot->m_controlId;
    }

    // Runs find next with the word in box 1110 and waits for its end; the row found or -1.
    int FindNext(const std::string& word, bool shift)
    {
        qobject_cast<QLineEdit*>(window->GetControl(kSearchFieldId))->setText(ToQString(word));
        Search().SetShiftSource([shift] { return shift; });
        bool finished = false;
        int found = -2;
        Search().SetFindFinished([&](int row) {
            finished = true;
            found = row;
        });
        window->Router().DispatchCommand(kCmdFindNext);
        EXPECT_TRUE(WaitFor([&] { return finished; }));
        Search().SetFindFinished({});
        return found;
    }

    std::string Notice()
    {
        return qobject_cast<CSeparator*>(window->GetControl(kContentNoticeId))->GetText();
    }

    // Starts the window on a store folder holding `mails` ({0000}.eml, {0001}.eml, ...), shown in
    // the mail list; the list.
    CColorList* ShowStoreFolder(const std::vector<std::string>& mails)
    {
        const std::string storeRoot = home.DataHome() + "/WindowsMail/Local Folders";
        const std::string inbox = storeRoot + "/Inbox";
        EXPECT_TRUE(CreateDirectories(inbox));
        for (std::size_t n = 0; n < mails.size(); ++n)
            test::WriteFileBytes(inbox + Format("/{%04d}.eml", static_cast<int>(n)), mails[n]);
        window->Lists().SetStoreFolder(storeRoot);
        StartShown();
        State().m_settings.m_brelFlag |= 0x2;
        Lists().BuildFolderTree(false);
        CTreeListCtrl* tree = Lists().FolderTree();
        for (int row = 0; row < tree->GetItemCount(); ++row)
            if (tree->GetItemInt(row, kTreeColId) == kTreeStoreFolderId && tree->GetItemTextString(row, kTreeColPath) == inbox)
                Lists().OnFolderTreeSelect(row);
        EXPECT_EQ(State().m_viewMode, 14);
        return window->MailLists()->MailList(kMailExternalListId);
    }
};

TEST_F(SearchWindowTest, NewProjectCommandAsksTheNameInTheFolderDialog)
{
    StartShown();
    const std::string taken = State().m_projects.m_projects[State().m_projects.m_current].m_name;
    ASSERT_FALSE(taken.empty());
    QString title;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CMakeFol*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        for (const std::string& name : {std::string("a:b"), taken, std::string("新案件"_sj)}) {
            dialog->NameEdit()->setText(ToQString(name));
            dialog->OnOK();
        }
        // A dialog left open by a refused name would hang the test: close it anyway.
        if (dialog->isVisible())
            dialog->reject();
    });
    window->Router().DispatchCommand(kCmdNewProject);
    EXPECT_EQ(title, QStringLiteral(u"プロジェクトの作成"));
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].text, "フォルダ名として使用できない文字が含まれています\n\n:"_sj);
    EXPECT_EQ(capture.messages[1].text, "このプロジェクトは既に存在します。新しいプロジェクト名を指定してください"_sj);
    const CListSlot* slot = State().m_listSlots.FindProjectSlotByName("新案件"_sj);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(State().m_currentListId, slot->m_controlId);
    EXPECT_TRUE(IsDirectory(JoinPath(State().m_paths.m_projectFolder, "新案件"_sj)));
}

TEST_F(SearchWindowTest, FindNextWalksTheProjectListBothWays)
{
    StartShown();
    std::vector<std::string> lines;
    for (int i = 0; i < 100; ++i)
        lines.push_back(Format("Name%d,user%d@example.jp,%s", i, i, i == 40 || i == 70 ? "VIP guest" : "plain"));
    const int listId = MakeCsvProject("顧客"_sj, lines);
    ASSERT_NE(listId, 0);
    Lists().SetViewMode(10, 0);
    auto* list = qobject_cast<CColorList*>(window->GetControl(listId));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->List().GetItemCount(), 100);
    ASSERT_EQ(list->List().GetItemText(40, 4), "VIP guest");

    EXPECT_EQ(FindNext("vip", false), 40);
    EXPECT_EQ(list->SelectedRows(), std::vector<int>{40});
    // The cell that holds the word is drawn marked; the others of the row are not.
    EXPECT_TRUE(list->ColorsOf(40, 4, true).custom);
    EXPECT_EQ(list->ColorsOf(40, 4, true).background, MakeRgb(85, 26, 139));
    EXPECT_NE(list->ColorsOf(40, 2, true).background, MakeRgb(85, 26, 139));
    EXPECT_EQ(Notice(), Format("一覧表項目（%s）に存在します"_sj, list->List().Column(4).caption.c_str()));
    EXPECT_EQ(FindNext("vip", false), 70);
    EXPECT_EQ(FindNext("vip", true), 40);
    // Backwards from the first hit: nothing above it, and the next find starts afresh.
    EXPECT_EQ(FindNext("vip", true), -1);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "最後まで検索しました"_sj);
    EXPECT_EQ(FindNext("vip", false), 40);
    // A word the wildcard rules refuse.
    capture.messages.clear();
    qobject_cast<QLineEdit*>(window->GetControl(kSearchFieldId))->setText(QStringLiteral("a**b"));
    window->Router().DispatchCommand(kCmdFindNext);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "検索文字列に誤りがあります"_sj);
}

TEST_F(SearchWindowTest, AWordInAStoredMailBodyIsFoundAndMarkedInThePreview)
{
    std::vector<std::string> mails;
    for (int n = 0; n < 120; ++n)
        mails.push_back(Format("From: s%d@example.jp\r\nTo: me@example.jp\r\nSubject: Mail %03d\r\n"
                               "Date: 1 Jan 2024 10:00:00 +0900\r\n\r\nHello\r\nsecond line\r\nsee %s here\r\n",
                               n, n, n == 77 ? "zebracorn" : "nothing"));
    CColorList* list = ShowStoreFolder(mails);
    ASSERT_EQ(list->List().GetItemCount(), 120);
    MainWindowMailLists* mail = window->MailLists();
    const std::string inbox = home.DataHome() + "/WindowsMail/Local Folders/Inbox";

    const int row = FindNext("ZebraCorn", false);
    ASSERT_GE(row, 0);
    EXPECT_EQ(mail->GetListItemText(kMailExternalListId, row), inbox + "/{0077}.eml");
    EXPECT_EQ(list->SelectedRows(), std::vector<int>{row});
    const std::string where = "ファイル中に存在します　3行目,の5バイト目"_sj;
    EXPECT_EQ(Notice(), where);
    // The preview shows the mail with the found line marked, and keeps the notice.
    ContentPane* preview = window->Preview();
    ASSERT_TRUE(WaitFor([&] {
        std::string page;
        ReadWholeFile(preview->ShownPage(), page);
        return page.find("#551a8b;color : #ffffff;\">see&nbsp;zebracorn&nbsp;here") != std::string::npos;
    }));
    EXPECT_EQ(Notice(), where);

    // Without a word the preview's selection is taken, up to its first line break, and the
    // clipboard keeps what it held.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    auto* browser = brl::test::EngineView(window->WebView(kContentBrowserId));
    // The page shown last is loaded before anything is selected in it.
    ASSERT_TRUE(WaitFor([&] {
        QString text;
        bool done = false;
        browser->page()->toPlainText([&](const QString& t) {
            text = t;
            done = true;
        });
        return WaitFor([&] { return done; }) && text.contains(QStringLiteral("zebracorn"))
               && browser->url() == QUrl::fromLocalFile(ToQString(window->Preview()->ShownPage()));
    }));
    browser->setFocus();
    browser->page()->triggerAction(QWebEnginePage::SelectAll);
    ASSERT_TRUE(WaitFor([&] { return browser->page()->selectedText().contains(QStringLiteral("zebracorn")); }))
        << FromQString(browser->page()->selectedText());
    const QString selected = browser->page()->selectedText();
    const std::string seed = Search().GetSearchSeedText(false);
    EXPECT_EQ(seed, FromQString(selected.left(selected.indexOf(QLatin1Char('\n')))));
    EXPECT_EQ(Search().GetSearchSeedText(true), FromQString(selected));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

// Find next over a folder of HTML newsletters: the mail that names the word only in a link is
// passed over, those that show it across a tag or with a letter written as a character
// reference are found, and so is a mail whose fields are written with a blank before the
// colon, as old gateways write them.
TEST_F(SearchWindowTest, FindNextFindsWhatHtmlMailsAndOldFieldsShow)
{
    std::vector<std::string> mails;
    for (int n = 0; n < 60; ++n) {
        const std::string head = Format("From: s%d@example.jp\r\nTo: me@example.jp\r\nSubject: Mail %03d\r\n"
                                        "Date: 1 Jan 2024 10:00:00 +0900\r\nMIME-Version: 1.0\r\n", n, n);
        if (n == 45) {
            mails.push_back(head + "Content-Type : text/plain; charset=UTF-8\r\nContent-Transfer-Encoding : base64\r\n\r\n" +
                            EncodeBase64("the zebracorn\r\n") + "\r\n");
            continue;
        }
        const char* shown = n == 20 ? "<a href=\"https://example.jp/zebracorn\">this week</a>"
                            : n == 30 ? "the zebra<b>corn</b> of the week"
                            : n == 35 ? "the zebr&#x61;corn of the week"
                            : n == 40 ? "the &#122;ebra<i>corn</i>"
                                      : "nothing&nbsp;new";
        mails.push_back(head + "Content-Type: text/html; charset=UTF-8\r\n\r\n<html><body><p>" + shown +
                        "</p></body></html>\r\n");
    }
    CColorList* list = ShowStoreFolder(mails);
    ASSERT_EQ(list->List().GetItemCount(), 60);
    MainWindowMailLists* mail = window->MailLists();
    const std::string inbox = home.DataHome() + "/WindowsMail/Local Folders/Inbox";
    std::set<std::string> found;
    for (int n = 0; n < 4; ++n) {
        const int row = FindNext("zebracorn", false);
        ASSERT_GE(row, 0);
        found.insert(mail->GetListItemText(kMailExternalListId, row));
    }
    EXPECT_EQ(found, (std::set<std::string>{inbox + "/{0030}.eml", inbox + "/{0035}.eml", inbox + "/{0040}.eml",
                                            inbox + "/{0045}.eml"}));
    EXPECT_EQ(FindNext("zebracorn", false), -1);
}

TEST_F(SearchWindowTest, AWordInAnItemIsShownWhereItWasFound)
{
    StartShown();
    const DataFolderPaths& paths = State().m_paths;
    auto write = [&](int listId, const std::string& folder, const std::string& name, const std::string& body) {
        ASSERT_TRUE(CreateDirectories(folder));
        CMailItem item;
        item.m_subject = name;
        item.m_to = "to@example.jp";
        item.m_from = "me@example.jp";
        item.m_body = body;
        const std::string path = JoinPath(folder, name);
        ASSERT_TRUE(WriteMailItemFile(path, path, item, listId));
    };
    write(kMailDraftsListId, paths.m_ysndFolder, "N0001.txt", "nothing here\r\n");
    write(kMailDraftsListId, paths.m_ysndFolder, "N0002.txt", "first line\r\n"s + "日本語の zebra です"_sj + "\r\nlast\r\n");
    write(kMailSentListId, paths.m_sendFolder, "S0001.txt", "one\r\ntwo\r\nsee giraffe here\r\n");

    // A draft: the draft editor shows it with the word selected.
    Lists().SetViewMode(3, 0);
    MainWindowMailLists* mail = window->MailLists();
    const int row = FindNext("zebra", false);
    ASSERT_GE(row, 0);
    EXPECT_EQ(GetFileNameFromPath(mail->GetListItemText(kMailDraftsListId, row)), "N0002.txt");
    auto* editor = qobject_cast<QPlainTextEdit*>(window->GetControl(1600));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->toPlainText().contains(QStringLiteral(u"日本語の zebra です")));
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("zebra"));
    EXPECT_EQ(Notice(), "ファイル中に存在します　2行目,の10バイト目"_sj);
    // Deleting the drafts leaves the editor with the next one, then with none.
    ASSERT_TRUE(window->Router().DispatchCommand(1017));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("nothing here\n"));
    ASSERT_TRUE(window->Router().DispatchCommand(1017));
    EXPECT_TRUE(editor->toPlainText().isEmpty());

    // A sent item: the preview shows it with the found line marked.
    Lists().SetViewMode(4, 0);
    EXPECT_FALSE(editor->isVisible());
    ASSERT_EQ(FindNext("giraffe", false), 0);
    ContentPane* preview = window->Preview();
    ASSERT_TRUE(WaitFor([&] {
        std::string page;
        ReadWholeFile(preview->ShownPage(), page);
        return page.find("#551a8b;color : #ffffff;\">see&nbsp;giraffe&nbsp;here") != std::string::npos;
    }));

    // The same item deleted into the trash is found there and shown as an item.
    mail->MailList(kMailSentListId)->SelectOnly(0);
    ASSERT_TRUE(window->Router().DispatchCommand(1017));
    Lists().SetViewMode(1, 0);
    const std::string before = preview->ShownPage();
    const int trashRow = FindNext("giraffe", false);
    ASSERT_GE(trashRow, 0);
    EXPECT_EQ(mail->GetItemFlags(kMailTrashListId, trashRow), 0x400000u);
    ASSERT_TRUE(WaitFor([&] {
        std::string page;
        ReadWholeFile(preview->ShownPage(), page);
        return preview->ShownPage() != before
               && page.find("#551a8b;color : #ffffff;\">see&nbsp;giraffe&nbsp;here") != std::string::npos;
    }));
}

TEST_F(SearchWindowTest, TheProjectSearchFindsACommentAndOpensItsProject)
{
    StartShown();
    const int first = MakeCsvProject("第一"_sj, {"Aoki,aoki@example.jp,regular", "Baba,baba@example.jp,regular"});
    const int second = MakeCsvProject("第二"_sj, {"Chiba,chiba@example.jp,plain", "Doi,doi@example.jp,Golden member",
                                                 "Endo,endo@example.jp,plain"});
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    Lists().MakeSlotCurrent(first);
    Lists().SetViewMode(10, 0);
    ASSERT_TRUE(WaitFor([&] { return Idle(first); }));

    window->Router().DispatchCommand(kCmdSearchAllProjects);
    CFind* dialog = Search().FindDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral(u"全プロジェクト名簿の一括検索"));
    auto* word = dialog->findChild<QComboBox*>(QStringLiteral("id1351"));
    ASSERT_NE(word, nullptr);
    word->setCurrentText(QString());
    dialog->OnOK();
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "検索キーを指定してください"_sj);

    word->setCurrentText(QStringLiteral("golden"));
    dialog->OnOK();
    ASSERT_TRUE(WaitFor([&] { return !dialog->Running(); }));
    EXPECT_EQ(dialog->StatusText(), "検索が終了しました"_sj);
    QTreeWidget* results = dialog->Results();
    ASSERT_EQ(results->topLevelItemCount(), 1);
    EXPECT_EQ(FromQString(results->topLevelItem(0)->text(0)), "第二"_sj);
    EXPECT_EQ(FromQString(results->topLevelItem(0)->text(2)), "Golden member");
    // The project that was current is current again after the search.
    EXPECT_EQ(State().m_currentListId, first);

    // A hit in a list carries no file: a double click opens nothing.
    int opened = 0;
    SetUrlOpener([&](const QUrl&) { return ++opened > 0; });
    results->setCurrentItem(results->topLevelItem(0));
    dialog->OnResultDblClk();
    SetUrlOpener({});
    EXPECT_EQ(opened, 0);

    dialog->OnResultClick(0);
    EXPECT_EQ(State().m_viewMode, 10);
    EXPECT_EQ(State().m_currentListId, second);
    auto* list = qobject_cast<CColorList*>(window->GetControl(second));
    ASSERT_TRUE(WaitFor([&] { return Idle(second) && list->List().GetItemCount() == 3; }));
    EXPECT_EQ(list->SelectedRows(), std::vector<int>{1});

    // Closing saves the word; the next dialog offers it first with the same options.
    dialog->OnCancel();
    window->Router().DispatchCommand(kCmdSearchAllProjects);
    CFind* again = Search().FindDialog();
    ASSERT_NE(again, nullptr);
    auto* box = again->findChild<QComboBox*>(QStringLiteral("id1351"));
    EXPECT_EQ(box->itemText(0), QStringLiteral("golden"));
    EXPECT_EQ(box->currentText(), QStringLiteral("golden"));
}

// A list written by common tools holds 髙 as EE E0; typed here it is FB FC. The project
// search finds every row, and a CSV list made from the most common file shape (a header line
// not marked as one) reads name and address in their places.
TEST_F(SearchWindowTest, TheProjectSearchFindsACharacterUnderEitherOfItsCodes)
{
    StartShown();
    std::vector<std::string> lines{"名前,メールアドレス,会社名"_sj};
    for (int i = 1; i <= 83; ++i)
        lines.push_back(Format("\xEE\xE0%s%04d,u%d@example.jp,A", "橋一郎"_sj, i, i));
    const int slot = MakeCsvProject("髙橋"_sj, lines);
    ASSERT_NE(slot, 0);
    const AddressListModel& list = qobject_cast<CColorList*>(window->GetControl(slot))->List();
    ASSERT_EQ(list.GetItemCount(), 84);
    EXPECT_EQ(list.GetItemText(1, 3), "u1@example.jp");
    EXPECT_EQ(list.GetItemText(1, 2), Format("\xEE\xE0%s%04d", "橋一郎"_sj, 1));

    window->Router().DispatchCommand(kCmdSearchAllProjects);
    CFind* dialog = Search().FindDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QComboBox*>(QStringLiteral("id1351"))->setCurrentText(QStringLiteral(u"髙橋一郎"));
    dialog->OnOK();
    ASSERT_TRUE(WaitFor([&] { return !dialog->Running(); }));
    EXPECT_EQ(dialog->Results()->topLevelItemCount(), 83);
}

// ア is 83 41 and ヂ 83 61: they differ only where a letter's case would. Find next over a mail
// list stops only at the mail whose subject holds the word, and the project search for a whole
// cell ("と一致する項目を検索します") finds only the row that is the word.
TEST_F(SearchWindowTest, ACharacterNeverFindsTheOneWhoseSecondByteDiffersInCase)
{
    const std::string subjects[] = {"ヂの件"_sj, "アンケートの件"_sj, "ヂ"_sj, "ア"_sj};
    std::vector<std::string> mails;
    for (int n = 0; n < 4; ++n)
        mails.push_back(Format("From: s%d@example.jp\r\nTo: me@example.jp\r\nSubject: =?ISO-2022-JP?B?%s?=\r\n"
                               "Date: %d Dec 2024 10:00:00 +0900\r\nContent-Type: text/plain; charset=ISO-2022-JP\r\n\r\n",
                               n, EncodeJisBase64(subjects[n]).c_str(), n + 1) +
                        ConvertSjisToJisText("本文です"_sj + subjects[n]) + "\r\n");
    CColorList* list = ShowStoreFolder(mails);
    ASSERT_EQ(list->List().GetItemCount(), 4);
    MainWindowMailLists* mail = window->MailLists();
    // Every row find next stops at, from the top until it says it searched to the end.
    auto found = [&](const std::string& word) {
        std::set<std::string> files;
        for (int row = FindNext(word, false), guard = 0; row >= 0 && guard < 8; row = FindNext(word, false), ++guard)
            files.insert(BaseName(mail->GetListItemText(kMailExternalListId, row)));
        return files;
    };
    EXPECT_EQ(found("ア"_sj), (std::set<std::string>{"{0001}.eml", "{0003}.eml"}));
    EXPECT_EQ(found("ヂ"_sj), (std::set<std::string>{"{0000}.eml", "{0002}.eml"}));
    EXPECT_EQ(found("アンケート"_sj), (std::set<std::string>{"{0001}.eml"}));

    const int slot = MakeCsvProject("社員"_sj, {"ア,a1@example.jp", "ヂ,c1@example.jp", "アンケート,q1@example.jp"});
    ASSERT_NE(slot, 0);
    window->Router().DispatchCommand(kCmdSearchAllProjects);
    CFind* dialog = Search().FindDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QComboBox*>(QStringLiteral("id1351"))->setCurrentText(QStringLiteral(u"ア"));
    auto* equals = dialog->findChild<QRadioButton*>(QStringLiteral("id%1").arg(CFind::kIdEquals));
    ASSERT_NE(equals, nullptr);
    equals->setChecked(true);
    // Letters of either case are one: the case box is off.
    auto* caseBox = dialog->findChild<QCheckBox*>(QStringLiteral("id%1").arg(CFind::kIdCase));
    ASSERT_NE(caseBox, nullptr);
    caseBox->setChecked(false);
    dialog->OnOK();
    ASSERT_TRUE(WaitFor([&] { return !dialog->Running(); }));
    QTreeWidget* results = dialog->Results();
    ASSERT_EQ(results->topLevelItemCount(), 1);
    EXPECT_EQ(results->topLevelItem(0)->text(2), QStringLiteral(u"ア"));
}

} // namespace
} // namespace brl
