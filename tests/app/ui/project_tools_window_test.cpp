// The project tools in the running main window: the wizard from the Tools menu makes a
// project that shows in the tree and opens, the tree's menu renames it and shows its folder
// information, the copy takes another project's settings, the memo pad saves a memo, and
// command 7013 imports the predecessor's projects.
#include "addrlist/address_list_model.h"
#include "addrlist/ui/color_list.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/project_tools.h"
#include "controls/ui/tree_list_ctrl.h"
#include "controls/ui/ui_support.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/ui/custmize_dialog.h"
#include "project/ui/memo_pad_window.h"
#include "project/ui/project_tool_dialogs.h"
#include "project/ui/project_wizard_dialog.h"
#include "store/ui/property_sheet.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/popup_menu.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>

#include <regex>

namespace {

using namespace brl;

// Drives the project tools of a shown main window by menu items, router commands and tree menus,
// and answers the dialogs they open. Each test that expects a dialog first installs a runner,
// which recognises the dialog by its type, works its controls by id and returns the result code.
// What the runner sees goes into locals captured by reference, and these are checked after the
// command returns, together with the window's state and the files on disk. Installing another
// runner replaces the last, so the runner has to be set before the command that opens its dialog.
class ProjectToolsWindowTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        StartShown();
        ServerTable& servers = window->State().m_servers;
        servers[0].m_srvIdent = "main";
        servers[0].m_svrSmtpName = "smtp.example.jp";
        servers[0].m_srvName = "Sender";
        servers[0].m_srvMail = "sender@example.jp";
        outside = JoinPath(home.Root(), "outside");
        ASSERT_TRUE(CreateDirectories(outside));
    }
    void TearDown() override
    {
        // The runners capture locals of the test body, which are gone by now. The runner is
        // dropped before the window closes so that closing cannot call into them.
        SetProjectToolsDialogRunner(nullptr);
        window.reset();
    }

    // Runs a menu-bar command as a user choosing its item.
    void TriggerMenuItem(int id)
    {
        // Only the direct items of each top menu are searched, not submenus. Separators are passed
        // over so that one without data, which reads as 0, can't match. A failed assertion here
        // leaves this helper only; the calling test goes on.
        for (QAction* popup : window->menuBar()->actions())
            if (QMenu* menu = popup->menu())
                for (QAction* a : menu->actions())
                    if (!a->isSeparator() && a->data().toInt() == id) {
                        ASSERT_TRUE(a->isEnabled()) << id;
                        a->trigger();
                        return;
                    }
        FAIL() << "no menu item " << id;
    }

    // Finds a row by the id in its id column, or gives -1 when the tree has none. Tests keep the
    // id and ask again after a change, since a row number holds only until the tree is rebuilt or
    // sorted.
    int TreeRowOf(int id)
    {
        CTreeListCtrl* tree = window->Lists().FolderTree();
        for (int r = 0; r < tree->GetItemCount(); ++r)
            if (tree->GetItemInt(r, kTreeColId) == id)
                return r;
        return -1;
    }

    // Right-clicks a tree row and chooses `command` in its menu.
    void ChooseInTreeMenu(int id, int command)
    {
        CTreeListCtrl* tree = window->Lists().FolderTree();
        const int row = TreeRowOf(id);
        ASSERT_GE(row, 0);
        // The helper is given the action that opens the menu as well as the command to pick, and
        // its result tells whether the command was chosen.
        const bool chosen = test::ChooseInPopupMenu(
            command, [&] { window->ShowFolderTreeMenu(id, row, id, 0, tree->mapToGlobal(QPoint(5, 5))); });
        EXPECT_TRUE(chosen) << command;
    }

    // A null widget or one that is no button fails the cast, so a wrong control id is reported
    // instead of crashing. Qt's click() does nothing on a disabled button; the checks that follow
    // have to show that the click took effect.
    static void Click(QWidget* w)
    {
        auto* button = qobject_cast<QAbstractButton*>(w);
        ASSERT_NE(button, nullptr);
        button->click();
    }
    // Replaces the whole text, converted from Shift-JIS. setText does not emit textEdited, so a
    // field whose dialog reacts to typing needs that signal emitted as well.
    static void Type(QWidget* w, const std::string& sjis)
    {
        auto* edit = qobject_cast<QLineEdit*>(w);
        ASSERT_NE(edit, nullptr);
        edit->setText(ToQString(sjis));
    }

    std::string outside;
};

TEST_F(ProjectToolsWindowTest, WizardProjectIsRenamedDescribedFilledAndAMemoSaved)
{
    const std::string name = "ウィザード案件"_sj;
    const std::string list = JoinPath(outside, "list.csv");
    std::vector<std::string> summary;
    QString finishCaption;
    int backFromSummary = -1;
    QString customised;
    SetProjectToolsDialogRunner([&](QDialog& dialog) {
        // The customisation opens from inside the wizard, so this same runner is entered again
        // while the wizard's call is still running. It only reads the name field and rejects,
        // leaving the project as the wizard made it.
        if (auto* custom = dynamic_cast<CCustmize*>(&dialog)) {
            customised = qobject_cast<QLineEdit*>(custom->Control(1023))->text();
            return int(QDialog::Rejected);
        }
        auto* wizard = dynamic_cast<NewPrj*>(&dialog);
        if (!wizard)
            return int(QDialog::Rejected);
        EXPECT_EQ(wizard->windowTitle(), u"プロジェクト作成ウィザード"_qs);
        Click(wizard->Control(1439));                   // page 0 -> 1
        Type(wizard->Control(1441), name);
        Click(wizard->Control(1439));                   // -> 2
        EXPECT_EQ(wizard->Page, 2);
        Click(wizard->Control(1446));                   // a new list
        Type(wizard->Control(1451), list);
        Click(wizard->Control(1439));                   // -> 3, the list is made
        EXPECT_EQ(wizard->Page, 3);
        Click(wizard->Control(1439));                   // -> 4
        Click(wizard->Control(1439));                   // -> 6
        EXPECT_EQ(wizard->Page, 6);
        // Page 5 is left out on this path in both directions: forward goes 3, 4, 6, and back from
        // 6 lands on 4. The next click returns to the summary before its labels are read.
        Click(wizard->Control(1319));
        backFromSummary = wizard->Page;
        Click(wizard->Control(1439));
        for (int id : {1455, 1456, 1458, 1475})
            summary.push_back(FromQString(qobject_cast<QLabel*>(wizard->Control(id))->text()));
        Click(wizard->Control(1));                      // 作成
        finishCaption = qobject_cast<QAbstractButton*>(wizard->Control(1))->text();
        // After the project is made, the same button turns from create into finish and the way
        // back is closed, so a second click on it ends the wizard.
        EXPECT_FALSE(wizard->Control(1319)->isEnabled());
        // The new project's list loads first: a list in the middle of its load counts as changed.
        if (!wizard->CreatedProject)
            return int(QDialog::Rejected);
        // The index of a slot in the slot table is also the index of its list model, which is how
        // the project's slot leads to its load state.
        const AddressListModel& created =
            window->State().m_slotLists[window->State().m_listSlots.IndexOf(wizard->CreatedProject->m_listSlot)];
        EXPECT_TRUE(test::WaitFor([&] { return created.LoadState.load() == kLoadIdle && created.Changed == 0; }));
        Click(wizard->Control(1452));                   // the new project's customisation
        Click(wizard->Control(1));                      // 終了
        return wizard->result();
    });
    TriggerMenuItem(kCmdProjectWizard);

    EXPECT_EQ(backFromSummary, 4);
    EXPECT_EQ(FromQString(customised), name);
    EXPECT_EQ(finishCaption, u"終了(&E)"_qs);
    EXPECT_EQ(summary, (std::vector<std::string>{"プロジェクト名  :"_sj + name, "メールサーバー  :main"_sj,
                                                 "メール送信元 　 :Sender <sender@example.jp>"_sj,
                                                 "名簿ファイル 　 :"_sj + list}));
    // The wizard made the list file itself, and it is still empty.
    EXPECT_EQ(GetFileSize(list), 0);
    MainState& state = window->State();
    CProject* current = window->Lists().CurrentProjectLive();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->m_name, name);
    EXPECT_EQ(current->m_file, list);
    ASSERT_NE(current->m_listSlot, nullptr);
    // The slot's control id is also the id of the project's tree row. It stays the same through
    // the rename, so it serves to find the row again.
    const int slotId = current->m_listSlot->m_controlId;
    const int row = TreeRowOf(slotId);
    ASSERT_GE(row, 0);
    EXPECT_EQ(window->Lists().FolderTree()->GetItemTextString(row, kTreeColName), name);
    EXPECT_EQ(FromQString(qobject_cast<QLineEdit*>(window->GetControl(6106))->text()), "sender@example.jp");

    // The tree's menu: the customisation renames the folder and colours the list.
    const std::string renamed = "改名案件"_sj;
    SetProjectToolsDialogRunner([&](QDialog& dialog) {
        auto* custom = dynamic_cast<CCustmize*>(&dialog);
        if (!custom)
            return int(QDialog::Rejected);
        EXPECT_EQ(custom->windowTitle(), u"プロジェクトフォルダのカスタマイズ"_qs);
        Type(custom->Control(1023), renamed);
        auto* hex = qobject_cast<QLineEdit*>(custom->Control(1138));
        hex->setText(QStringLiteral("ff0000"));
        // setText alone is silent here, so the signal is sent by hand to make the dialog take the
        // hex value over into its other fields: the ff of "ff0000" shows as 255 in field 1126.
        emit hex->textEdited(hex->text());
        EXPECT_EQ(qobject_cast<QLineEdit*>(custom->Control(1126))->text(), u"255"_qs);
        Click(custom->Control(1));
        return custom->result();
    });
    ChooseInTreeMenu(slotId, 1612);
    const std::string newFolder = JoinPath(state.m_paths.m_projectFolder, renamed);
    // The rename moves the folder on disk too: the new name exists, the old one is gone, and the
    // customisation is stored inside the renamed folder.
    EXPECT_TRUE(IsDirectory(newFolder));
    EXPECT_FALSE(PathExists(JoinPath(state.m_paths.m_projectFolder, name)));
    EXPECT_TRUE(FileExists(JoinPath(newFolder, "custom.txt")));
    EXPECT_EQ(current->m_name, renamed);
    // The stored colour has red in its low byte, the reverse of the typed order: "ff0000" becomes
    // 0x0000FF.
    EXPECT_EQ(current->m_listSlot->m_custom.m_backColor, 0x0000FF);
    const int renamedRow = TreeRowOf(slotId);
    ASSERT_GE(renamedRow, 0);
    EXPECT_EQ(window->Lists().FolderTree()->GetItemTextString(renamedRow, kTreeColName), renamed);

    // Its properties name the list and when it was made.
    std::string info;
    SetProjectToolsDialogRunner([&](QDialog& dialog) {
        // Another dialog would leave the text empty, and the checks below would then fail.
        if (auto* sheet = dynamic_cast<CPropery*>(&dialog))
            info = FromQString(sheet->PageText(0, 1020));
        return int(QDialog::Accepted);
    });
    ChooseInTreeMenu(slotId, 1616);
    // rfind with position 0 matches only at the start, so this tests that the text begins with the
    // folder's description.
    EXPECT_EQ(info.rfind("プロジェクトを管理するフォルダ\n"_sj, 0), 0u) << info;
    EXPECT_NE(info.find("名簿存在場所\n"_sj + list + "\n作成日付\n"_sj), std::string::npos) << info;

    // The copy takes the sample project's settings and conditions, keeping name and list.
    const CProject& sample = state.m_projects.m_projects[0];
    ASSERT_EQ(sample.m_name, std::string(kDefaultProjectName));
    // The sample gets a conditions file with known content, so finding the same bytes in the
    // renamed project's folder proves that the file was copied.
    const std::string sampleCond = JoinPath(state.m_paths.m_projectFolder, sample.m_name, "cond.txt");
    ASSERT_TRUE(WriteFileAtomic(sampleCond, "COND\r\n"));
    std::string offered;
    SetProjectToolsDialogRunner([&](QDialog& dialog) {
        auto* copy = dynamic_cast<CPrjCopy*>(&dialog);
        if (!copy)
            return int(QDialog::Rejected);
        // The combo box is left as it opens: the sample has to be the entry already selected.
        offered = FromQString(qobject_cast<QComboBox*>(copy->Control(1001))->currentText());
        Click(copy->Control(1));
        return copy->result();
    });
    // The copy opens the project again at its end: the load the rename started is over first,
    // or that opening says "現在読み込み中です" instead.
    CColorList* shown = window->Lists().CurrentSlotList();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(test::WaitFor([&] { return shown->List().LoadState.load() == kLoadIdle; }));
    TriggerMenuItem(kCmdCopyProjectInfo);
    EXPECT_EQ(offered, sample.m_name);
    ASSERT_FALSE(capture.messages.empty());
    // The question names the source first and the target second, the target under its new name.
    EXPECT_EQ(capture.messages.back().text, sample.m_name + "\nのプロジェクト関連情報を現在のプロジェクト\n"_sj + renamed
                                                + "\nにコピーしますか"_sj);
    std::string cond;
    ASSERT_TRUE(ReadWholeFile(JoinPath(newFolder, "cond.txt"), cond));
    EXPECT_EQ(cond, "COND\r\n");
    EXPECT_EQ(current->m_name, renamed);
    EXPECT_EQ(current->m_file, list);

    // The memo pad from the View menu saves what was typed.
    TriggerMenuItem(kCmdMemoPad);
    CMemoPad* pad = MemoPadOf(*window);
    ASSERT_NE(pad, nullptr);
    EXPECT_TRUE(pad->isVisible());
    // One button does both steps: the first click starts a memo and changes the caption to save,
    // the second writes the file and changes it back.
    Click(pad->Button());
    EXPECT_EQ(pad->Button()->text(), u"メモ保存"_qs);
    pad->Editor()->insertPlainText(u"買い物\nパン"_qs);   // as typed
    Click(pad->Button());
    EXPECT_EQ(pad->Button()->text(), u"メモる"_qs);
    std::string memo;
    ASSERT_TRUE(ReadWholeFile(JoinPath(state.m_paths.m_dataFolder, "memo", "memo000.txt"), memo));
    // The dot matches no line break, so each group stays on its own line. Group 1 is the title, 2
    // to 6 are the signs after the two-digit month, day, hour, minute and second, and 7 and 8 are
    // the two body lines. The single line feed typed between them must be stored as CR LF.
    const std::regex shape("Name:(.*)\r\nDate:\\d\\d(.*)\\d\\d(.*) \\d\\d(.*)\\d\\d(.*)\\d\\d(.*)\r\n(.*)\r\n(.*)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(memo, m, shape)) << memo;
    // The title is the first line of the typed text, and the list below shows the memo under it.
    EXPECT_EQ(m[1].str(), std::string("買い物"_sj));
    EXPECT_EQ(m[2].str() + m[3].str() + m[4].str() + m[5].str() + m[6].str(), std::string("月日時分秒"_sj));
    EXPECT_EQ(m[7].str() + "|" + m[8].str(), "買い物|パン"_sj);
    ASSERT_EQ(pad->List()->topLevelItemCount(), 1);
    EXPECT_EQ(FromQString(pad->List()->topLevelItem(0)->text(0)), std::string("買い物"_sj));
}

TEST_F(ProjectToolsWindowTest, PredecessorProjectsImportThroughCommand7013)
{
    const std::string folder = JoinPath(outside, "old");
    ASSERT_TRUE(CreateDirectories(folder));
    const std::string list = JoinPath(outside, "names.csv");
    ASSERT_TRUE(WriteFileAtomic(list, "a,a@example.jp\r\n"));
    SetProjectToolsDialogRunner([&](QDialog& dialog) {
        auto* import = dynamic_cast<CInportBrel*>(&dialog);
        if (!import)
            return int(QDialog::Rejected);
        EXPECT_EQ(qobject_cast<QLineEdit*>(import->Control(1020))->text(), QString());
        Type(import->Control(1020), folder);
        Click(import->Control(1));   // no brelvane.ini yet: the dialog stays
        // A dialog that has not been closed still has result 0, which equals Rejected, so this
        // shows that the failed attempt did not accept it.
        EXPECT_EQ(import->result(), int(QDialog::Rejected));
        EXPECT_EQ(capture.messages.back().text, std::string("設定ファイルのオープンに失敗しました。"_sj));
        // The file is written between the two clicks, so the same open dialog fails first and then
        // succeeds. The last field of the record, "Imported", becomes the project's name.
        EXPECT_TRUE(WriteFileAtomic(JoinPath(folder, "brelvane.ini"),
                                    "0,0," + list + ",Old,old@example.jp,,,,,,0,0,2,,,1,Imported\r\n"));
        Click(import->Control(1));
        return import->result();
    });
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdImportPredecessor));
    EXPECT_EQ(capture.messages.back().text, "1 個のプロジェクトをインポートしました\nImported\n"_sj);
    int slotId = 0;
    // The project has to have a list slot as well as the name. The id stays 0 if none fits, which
    // the assertion below catches.
    for (const CProject& p : window->State().m_projects.m_projects)
        if (p.m_name == "Imported" && p.m_listSlot)
            slotId = p.m_listSlot->m_controlId;
    ASSERT_NE(slotId, 0);
    EXPECT_GE(TreeRowOf(slotId), 0);
}

// A customisation outlives the run: the next start shows the project's list in the colours
// chosen. A fixed list keeps its name and takes the colours as well.
TEST_F(ProjectToolsWindowTest, CustomisedListColoursComeBackAtTheNextStart)
{
    CProject* current = window->Lists().CurrentProjectLive();
    ASSERT_NE(current, nullptr);
    ASSERT_NE(current->m_listSlot, nullptr);
    const int slotId = current->m_listSlot->m_controlId;
    auto chooseGreen = [&](bool nameLocked) {
        // nameLocked is captured by value because the runner is called after chooseGreen has
        // returned, when a reference to its parameter would be dead.
        SetProjectToolsDialogRunner([&, nameLocked](QDialog& dialog) {
            auto* custom = dynamic_cast<CCustmize*>(&dialog);
            if (!custom)
                return int(QDialog::Rejected);
            EXPECT_EQ(qobject_cast<QLineEdit*>(custom->Control(1023))->isReadOnly(), nameLocked);
            auto* hex = qobject_cast<QLineEdit*>(custom->Control(1138));
            hex->setText(QStringLiteral("00ff00"));
            emit hex->textEdited(hex->text());
            Click(custom->Control(1));
            return custom->result();
        });
    };
    chooseGreen(false);
    ChooseInTreeMenu(slotId, 1612);
    auto* list = qobject_cast<CColorList*>(window->GetControl(slotId));
    ASSERT_NE(list, nullptr);
    // Green is the middle byte, so "00ff00" reads the same in either byte order and no swap shows
    // here.
    EXPECT_EQ(list->BackgroundColor(), 0x00FF00u);

    auto* external = qobject_cast<CColorList*>(window->GetControl(42000));
    ASSERT_NE(external, nullptr);
    chooseGreen(true);
    // Folder 40005 is customised by a direct call, and the colour arrives in list 42000. Its name
    // field has to be read-only, which the runner checks.
    window->CustomizeFolder(40005);
    EXPECT_EQ(external->BackgroundColor(), 0x00FF00u);

    SetProjectToolsDialogRunner(nullptr);
    // The first window is destroyed before the next is built, so the second start can know the
    // colour only from what was stored. Pointers into the old window end here; the list is fetched
    // anew by its id, which the project gets again.
    window.reset();
    window = std::make_unique<CMain>();
    StartShown();
    list = qobject_cast<CColorList*>(window->GetControl(slotId));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->BackgroundColor(), 0x00FF00u);
}

TEST_F(ProjectToolsWindowTest, RelatedInfoTakenIntoTheProjectIsConfirmed)
{
    ASSERT_NE(window->Lists().CurrentProjectLive(), nullptr);
    // Messages from the start are dropped, so that the count and the indices below cover just
    // these two commands, one message each and in order.
    capture.messages.clear();
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdSaveAllRelatedInfo));
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdSaveTabRelatedInfo));
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].text, "全ての関連情報をプロジェクトに取り込みました。"_sj);
    EXPECT_EQ(capture.messages[1].text, "全このタブの関連情報をプロジェクトに取り込みました。"_sj);
}

TEST_F(ProjectToolsWindowTest, MailItemPropertiesShowTheSelectedStoredMail)
{
    auto* trash = qobject_cast<CColorList*>(window->GetControl(1030));
    ASSERT_NE(trash, nullptr);
    trash->AppendRow({"", "a"}, 0);
    trash->SetRowSelected(0, true);
    const std::string mail = JoinPath(outside, "m_00000000.eml");
    ASSERT_TRUE(WriteFileAtomic(mail, "From: Taro <t@example.jp>\r\nTo: a@example.jp\r\nSubject: s\r\n"
                                      "Received: from src.example by mx.example\r\n\r\nbody\r\n"));
    MainState& state = window->State();
    // The hook ties the row to its stored mail: row 0 of list 1030 gives the path of the file,
    // anything else an empty string.
    state.m_hooks.getListItemText = [&](int listId, int row) { return listId == 1030 && row == 0 ? mail : std::string(); };
    state.m_viewMode = 1;
    QString kind, from, header, route;
    SetProjectToolsDialogRunner([&](QDialog& dialog) {
        // Texts are read by page index and control id: page 0 has the kind and sender, page 2 the
        // headers and page 3 the route.
        if (auto* sheet = dynamic_cast<CPropery*>(&dialog)) {
            kind = sheet->PageText(0, 1097);
            from = sheet->PageText(0, 1029);
            header = sheet->PageText(2, 1020);
            route = sheet->PageText(3, 1020);
        }
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdItemProperties));
    EXPECT_EQ(kind, u"ごみ箱内のアイテム"_qs);
    EXPECT_EQ(from, u"Taro <t@example.jp>"_qs);
    EXPECT_TRUE(header.startsWith(u"From: Taro"_qs)) << header.toStdString();
    // The header page ends at the blank line of the mail, so the body must not appear in it.
    EXPECT_FALSE(header.contains(u"body"_qs));
    // The route is built from the Received line: "from src.example by mx.example" gives the
    // sending host, then the receiving one, each on its own line below the sender's heading.
    EXPECT_EQ(route, u"送信者　↓\n\nsrc.example\nmx.example\n"_qs);
}

} // namespace
