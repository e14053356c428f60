// The menu bar's popup rules, the key table and the removal of a mail folder's files.
#include "app/mail_folder_files.h"
#include "app/main_menu.h"
#include "app/shortcuts.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <QtCore/qnamespace.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

using namespace brl;
namespace fs = std::filesystem;

// Collects the ids of the items that MenuPopupStates reports as off for one popup. A set makes the
// checks independent of item order, and count() on it gives 0 or 1, which the tests use as a yes
// or no.
std::set<int> Grey(int popup, const MenuPopupFacts& facts)
{
    std::set<int> out;
    for (const auto& [id, on] : MenuPopupStates(popup, facts))
        if (!on)
            out.insert(id);
    return out;
}

// The baseline that the menu tests copy and then change one or two facts of. The three list ids
// agree on 21000 and one of the three rows is selected, so the list items start open. Changing a
// value here shifts what several tests expect.
MenuPopupFacts Idle()
{
    MenuPopupFacts f;
    // State 0 with a handler present leaves an item to the popup's own rules; a state of 1 or a
    // missing handler greys it.
    f.commandState = [](int) { return 0; };
    f.hasHandler = [](int) { return true; };
    f.currentListId = 21000;
    f.editListId = 21000;
    f.currentListExists = true;
    f.currentListRows = 3;
    f.currentListSelected = 1;
    f.copyListsPresent = true;
    f.listWithSelection = 21000;
    f.namedProjects = 2;
    return f;
}

TEST(MainMenuTest, BarHoldsEveryPopupInOrderWithoutTheRemovedItems)
{
    // Indexed by item.popup without a bounds check, so each popup number must lie below
    // kMenuPopupCount. The comparison below also fixes that constant at six, since vectors of
    // different length are unequal.
    std::vector<int> counts(kMenuPopupCount);
    std::set<int> ids;
    for (const MenuBarItem& item : MainMenuBarItems()) {
        ++counts[item.popup];
        // An item with id 0 still counts towards its popup's total but adds no command id.
        if (item.id)
            ids.insert(item.id);
    }
    EXPECT_EQ(counts, (std::vector<int>{19, 17, 11, 6, 15, 7}));
    EXPECT_TRUE(ids.count(6611));   // the memo pad
    EXPECT_FALSE(ids.count(9124));
    EXPECT_FALSE(ids.count(9129));
    EXPECT_EQ(MainMenuPopupTitle(kPopupTools), "ﾂ-ﾙ(&T)　"_sj);
    // The first popup holds 19 items, indices 0 to 18, so index 19 is the first item of the
    // second. An item added to the first popup moves this index as well as the count.
    EXPECT_EQ(std::string(MainMenuBarItems()[19].text), "元に戻す(&U)\tCtrl+Z"_sj);
}

TEST(MainMenuTest, WhileSendingOnlyStopAndExitStayOpen)
{
    MenuPopupFacts f = Idle();
    f.sending = true;
    // The comparison works both ways: it fails if another item stays open, and also if exit (id 2)
    // or stop is greyed.
    for (int popup = 0; popup < kMenuPopupCount; ++popup)
        for (const auto& [id, on] : MenuPopupStates(popup, f))
            EXPECT_EQ(on, id == 2 || id == kCmdStopSend) << id;
    // Idle, stopping is grey and exit open.
    EXPECT_TRUE(Grey(kPopupOperation, Idle()).count(kCmdStopSend));
    EXPECT_FALSE(Grey(kPopupFile, Idle()).count(2));
}

TEST(MainMenuTest, EditItemsFollowTheFocusedEdit)
{
    struct Case {
        const char* name;
        bool edit, undo, readOnly, selection;
        std::set<int> grey;
    };
    // Each row lists only the grey ids from 32778 to 32783. Read-only with a selection greys
    // 32780, 32781 and 32782; losing the selection adds 32778. With undo unavailable in a writable
    // edit, only 32779 is grey.
    const Case cases[] = {
        {"no edit", false, false, false, false, {32779, 32780, 32778, 32781, 32782, 32783}},
        {"read-only with selection", true, true, true, true, {32780, 32781, 32782}},
        {"read-only without selection", true, true, true, false, {32780, 32778, 32781, 32782}},
        {"writable, nothing to undo", true, false, false, true, {32779}},
    };
    for (const Case& c : cases) {
        MenuPopupFacts f = Idle();
        f.focusIsEdit = c.edit;
        f.canUndo = c.undo;
        f.readOnly = c.readOnly;
        f.hasSelection = c.selection;
        std::set<int> grey;
        // The Edit popup also holds list items that depend on other facts, so the ids are narrowed
        // to this range before the exact comparison.
        for (int id : Grey(kPopupEdit, f))
            if (id >= 32778 && id <= 32783)
                grey.insert(id);
        EXPECT_EQ(grey, c.grey) << c.name;
    }
}

TEST(MainMenuTest, ListItemsNeedAListPageAndTheirListState)
{
    MenuPopupFacts f = Idle();
    EXPECT_TRUE(Grey(kPopupEdit, f).count(33040) == 0);
    f.mainTab = 1;   // the body page holds no list
    for (int id : {33024, 33025, 33040, 33039})
        EXPECT_TRUE(Grey(kPopupEdit, f).count(id)) << id;
    f = Idle();
    f.copyListsPresent = false;
    f.currentListSelected = 0;
    f.listWithSelection = 0;
    // Each count is at most 1, so a sum of 3 means that all three items are grey.
    EXPECT_EQ(Grey(kPopupEdit, f).count(33025) + Grey(kPopupEdit, f).count(33024) + Grey(kPopupEdit, f).count(33055), 3u);
    f = Idle();
    // Only the current list changes; editListId stays at 21000, so the two no longer agree.
    f.currentListId = 42000;
    EXPECT_TRUE(Grey(kPopupEdit, f).count(33046));
    // The table's verdict and a missing handler grey an item too.
    f = Idle();
    f.commandState = [](int id) { return id == 6159 ? 1 : 0; };
    f.hasHandler = [](int id) { return id != 6158; };
    EXPECT_EQ(Grey(kPopupView, f), (std::set<int>{6158, 6159}));
}

TEST(MainMenuTest, ToolsRulesAndTheWindowsMailImportItems)
{
    MenuPopupFacts f = Idle();
    // Nothing is grey at the start, so every id in the exact sets below comes from the facts
    // changed here.
    EXPECT_TRUE(Grey(kPopupTools, f).empty());
    // Both facts change before one check, so the expected set is their combined effect and does
    // not tell which fact greys which item.
    f.namedProjects = 1;
    f.viewMode = 14;
    EXPECT_EQ(Grey(kPopupTools, f), (std::set<int>{33052, 1824, 6526, 6625}));
    f = Idle();
    f.mainTab = 3;
    EXPECT_EQ(Grey(kPopupTools, f), (std::set<int>{33070, 64000, 33116}));

    // The mail store of kind 4 keeps both imports, named after Windows Mail.
    EXPECT_EQ(ImportItemText(kCmdImportSignatures, 4), "Windows メールの署名をインポート(&S)..."_sj);
    EXPECT_EQ(ImportItemText(kCmdImportAccounts, 4), "Windows メールのサーバー設定をインポート(&V)..."_sj);
    EXPECT_EQ(ImportItemText(kCmdImportAccounts, 3), "Outlook Expressのサーバー設定をインポート(&X)..."_sj);
}

TEST(ShortcutTest, KeyTableByModifiersViewAndTab)
{
    using A = ShortcutAction;
    struct Case {
        int key;
        bool alt, ctrl, shift;
        int mode, tab;
        A::Kind kind;
        int value;
    };
    // The same key can differ by mode and tab: Ctrl+R gives 6029, 7007 and 6160 on tabs 0 to 2 and
    // nothing on tab 3. Digits become zero-based indices, so Ctrl+3 selects main tab 2. Qt reports
    // Shift+Tab as Key_Backtab and, on many layouts, Shift+1 as Key_Exclam, hence those key codes.
    const Case cases[] = {
        {Qt::Key_X, true, false, false, 7, 0, A::Command, 6153},
        {Qt::Key_F1, true, false, false, 10, 0, A::Command, 1167},
        {Qt::Key_X, true, true, false, 10, 0, A::None, 0},
        {Qt::Key_Tab, false, true, false, 10, 0, A::NextMainTab, 0},
        {Qt::Key_Tab, false, true, false, 7, 0, A::None, 0},
        {Qt::Key_Backtab, false, true, true, 10, 2, A::PreviousMainTab, 0},
        {Qt::Key_Exclam, false, true, true, 10, 0, A::SelectInfoTab, 0},
        {Qt::Key_5, false, true, true, 10, 0, A::SelectInfoTab, 4},
        {Qt::Key_E, false, true, true, 7, 0, A::Command, 1826},
        {Qt::Key_R, false, true, false, 10, 0, A::Command, 6029},
        {Qt::Key_R, false, true, false, 10, 1, A::Command, 7007},
        {Qt::Key_R, false, true, false, 10, 2, A::Command, 6160},
        {Qt::Key_R, false, true, false, 10, 3, A::None, 0},
        {Qt::Key_A, false, true, false, 10, 0, A::Command, 6027},
        {Qt::Key_A, false, true, false, 10, 1, A::None, 0},   // the edit selects all itself
        {Qt::Key_C, false, true, false, 10, 0, A::None, 0},
        {Qt::Key_I, false, true, false, 10, 1, A::Command, 6007},
        {Qt::Key_F3, false, true, false, 10, 1, A::SelectBodyMode, 2},
        {Qt::Key_3, false, true, false, 10, 0, A::SelectMainTab, 2},
        {Qt::Key_Return, false, false, false, 10, 0, A::Return, 0},
        {Qt::Key_F1, false, false, false, 10, 0, A::Command, 57670},
        {Qt::Key_X, false, false, false, 10, 0, A::None, 0},
    };
    for (const Case& c : cases) {
        const A a = LookUpShortcut(c.key, c.alt, c.ctrl, c.shift, c.mode, c.tab, false);
        EXPECT_EQ(a.kind, c.kind) << std::hex << c.key << " mode " << std::dec << c.mode << " tab " << c.tab;
        // The value is compared only once the kinds match, and not for None, so the 0 in the None
        // rows is unchecked.
        if (a.kind == c.kind && c.kind != A::None)
            EXPECT_EQ(a.value, c.value) << std::hex << c.key;
    }
    // Up and Down belong to the folder tree only.
    EXPECT_EQ(LookUpShortcut(Qt::Key_Up, false, false, false, 10, 0, true).kind, A::PreviousFolder);
    EXPECT_EQ(LookUpShortcut(Qt::Key_Down, false, false, false, 10, 0, true).kind, A::NextFolder);
    EXPECT_EQ(LookUpShortcut(Qt::Key_Up, false, false, false, 10, 0, false).kind, A::None);
}

TEST(MailFolderFilesTest, RemovesOnlyTheNamedFilesOfAFolderInsideTheDataFolder)
{
    test::TempHome home;
    DataFolderPaths paths;
    paths.SetSettingsFolder(home.DataHome() + "/Mardolin");
    const std::string folder = paths.m_recvFolder + "/srv";
    fs::create_directories(folder);
    // A folder of the same name under the dust folder must go together with the received one, even
    // though it holds a mail.
    fs::create_directories(paths.m_dustFolder + "/srv");
    test::WriteFileBytes(folder + "/list.txt", "x");
    test::WriteFileBytes(folder + "/custom.txt", "x");
    test::WriteFileBytes(paths.m_dustFolder + "/srv/a.eml", "x");
    std::vector<int> dropped;
    // Three files disappear, yet the callback is expected to run exactly once, with id 1030.
    EXPECT_TRUE(RemoveMailFolderFiles(folder, paths, [&](int id, const std::string&) { dropped.push_back(id); }));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(paths.m_dustFolder + "/srv"));
    EXPECT_EQ(dropped, std::vector<int>{1030});

    // A mail of the user's own keeps the folder; a folder outside the data folder is not touched.
    fs::create_directories(folder);
    // This name is not one the removal takes, so the call must return false and leave the mail in
    // place.
    test::WriteFileBytes(folder + "/mine.eml", "x");
    test::WriteFileBytes(folder + "/list.bak", "x");
    EXPECT_FALSE(RemoveMailFolderFiles(folder, paths));
    EXPECT_TRUE(fs::exists(folder + "/mine.eml"));
    const std::string outside = home.Root() + "/elsewhere";
    fs::create_directories(outside);
    test::WriteFileBytes(outside + "/list.txt", "x");
    EXPECT_FALSE(RemoveMailFolderFiles(outside, paths));
    // The text begins with the data folder but the path leads out of it, so a matching prefix
    // alone does not prove that a folder is inside.
    EXPECT_FALSE(RemoveMailFolderFiles(paths.m_dataFolder + "/../elsewhere", paths));
    EXPECT_TRUE(fs::exists(outside + "/list.txt"));
}

} // namespace
