// View modes and command availability: the list of each mode, the lookups between list ids
// and lists, the enabled state of the command buttons and menu commands, the send lock with
// its captions; and in the real window the folder tree's clicks and the project commands.
#include "app/ui/view_modes.h"

#include "addrlist/list_files.h"
#include "addrlist/ui/color_list.h"
#include "app/ui/command_router.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_list_commands.h"
#include "app/ui/main_window_lists.h"
#include "controls/ui/tree_list_ctrl.h"
#include "controls/ui/ui_support.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/default_project.h"
#include "project/project_commands.h"
#include "tests/app/app_test_util.h"
#include "tests/app/main_window_test_util.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using brl::MainState;
using brl::test::WaitFor;

// ---- the state alone ------------------------------------------------------------------------

TEST(ViewModes, EachModeShowsItsList)
{
    MainState state;
    state.m_listSlots[3].m_inUse = 1;
    state.m_currentListId = 21003;
    const std::pair<int, int> modes[] = {{0, 21003}, {1, 1030},  {2, 1038},  {3, 1033},  {4, 1034},
                                         {5, 1260},  {6, 1031},  {7, 41000}, {8, 1817},  {9, 0},
                                         {10, 21003}, {11, 6532}, {12, 9132}, {13, 9104}, {14, 42000},
                                         {15, 21000}, {99, 21000}};
    for (const auto& [mode, id] : modes) {
        state.m_viewMode = mode;
        EXPECT_EQ(brl::CurrentListIdOf(state), id) << "mode " << mode;
    }
    // A current slot that is not used, and no current slot at all, fall back to 21000.
    state.m_currentListId = 21007;
    for (int mode : {0, 10}) {
        state.m_viewMode = mode;
        EXPECT_EQ(brl::CurrentListIdOf(state), 21000) << mode;
    }
    state.m_currentListId = 0;
    EXPECT_EQ(brl::CurrentListIdOf(state), 21000);
    state.m_currentSlot = -1;
    brl::CurrentListIdOf(state);
    EXPECT_EQ(state.m_currentSlot, 0);

    // The list editing commands work on the send box on the send tab, and on the domain
    // list of the not-send view while it has the focus.
    state.m_viewMode = 10;
    state.m_currentListId = 21003;
    EXPECT_EQ(brl::CurrentEditListIdOf(state, 2, true, 0), 6161);
    EXPECT_EQ(brl::CurrentEditListIdOf(state, 2, false, 0), 21003);
    EXPECT_EQ(brl::CurrentEditListIdOf(state, 0, true, 0), 21003);
    state.m_viewMode = 11;
    EXPECT_EQ(brl::CurrentEditListIdOf(state, 0, false, 6604), 6604);
    EXPECT_EQ(brl::CurrentEditListIdOf(state, 2, true, 1110), 6532);
}

TEST(ViewModes, ListIdsAndTheirViewIndexesAndObjects)
{
    const std::pair<int, int> indexes[] = {{21000, 15}, {21003, 18}, {21049, 64}, {1030, 1}, {1031, 6},
                                           {1033, 3},   {1034, 4},   {1038, 2},   {1260, 5}, {40003, 7},
                                           {41000, 7},  {40005, 14}, {42000, 14}, {6532, 7777}, {21050, 7777}};
    for (const auto& [id, index] : indexes)
        EXPECT_EQ(brl::ListIdToViewIndexOf(7777, id), index) << id;
    EXPECT_EQ(ListIdToViewIndex(7, 21003), 18);

    MainState state;
    state.m_listSlots[2].m_inUse = 1;
    brl::AddressListModel member;
    std::vector<int> asked;
    auto members = [&](int id) -> brl::AddressListModel* {
        asked.push_back(id);
        return &member;
    };
    EXPECT_EQ(brl::FindListEntryOf(state, 21002, members), &state.m_slotLists[2]);
    EXPECT_EQ(brl::FindListEntryOf(state, 21049, members), &state.m_slotLists[0]);   // unused: the first slot
    EXPECT_EQ(brl::FindListEntryOf(state, 40001, members), &state.m_slotLists[0]);
    for (int id : {1030, 1031, 1033, 1034, 1038, 1260, 41000, 0})
        EXPECT_EQ(brl::FindListEntryOf(state, id, members), nullptr) << id;
    for (int id : {6161, 6532, 9104, 9132, 9133, 9501, 9521, 42000, 43000})
        EXPECT_EQ(brl::FindListEntryOf(state, id, members), &member) << id;
    EXPECT_EQ(asked.size(), 9u);
}

TEST(ViewModes, Predicates)
{
    std::vector<int> mailFolderModes, mailOrOutboxModes;
    for (int mode = 0; mode <= 15; ++mode) {
        if (brl::IsMailFolderMode(mode))
            mailFolderModes.push_back(mode);
        if (brl::IsMailOrOutboxMode(mode))
            mailOrOutboxModes.push_back(mode);
    }
    EXPECT_EQ(mailFolderModes, (std::vector<int>{0, 1, 6, 7, 10, 14}));
    EXPECT_EQ(mailOrOutboxModes, (std::vector<int>{0, 1, 2, 4, 6, 7, 10, 14}));
    struct Case {
        int id;
        int mail, stored, known, project;
    };
    const Case cases[] = {
        {1030, 1, 1, 1, 0}, {1031, 1, 1, 1, 0}, {1033, 0, 0, 1, 0}, {1034, 0, 1, 1, 0}, {1038, 0, 1, 1, 0},
        {1260, 0, 0, 1, 0}, {41000, 1, 1, 1, 0}, {42000, 1, 1, 1, 0}, {21000, 1, 1, 1, 1}, {21049, 1, 1, 1, 1},
        {21050, 0, 0, 0, 0}, {6532, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsMailListId(c.id), c.mail) << c.id;
        EXPECT_EQ(IsStoredMailListId(c.id), c.stored) << c.id;
        EXPECT_EQ(IsKnownListId(c.id), c.known) << c.id;
        EXPECT_EQ(IsProjectListId(c.id), c.project) << c.id;
    }
    EXPECT_EQ(IsProjectViewMode(0) + IsProjectViewMode(10) + IsProjectViewMode(11), 2);
    EXPECT_EQ(IsListSlotLookupForced(), 0);

    MainState state;
    state.m_listSlots[0].m_inUse = state.m_listSlots[1].m_inUse = 1;   // two projects
    EXPECT_FALSE(brl::IsUnusedSlotId(state, 21001));
    EXPECT_TRUE(brl::IsUnusedSlotId(state, 21002));
    EXPECT_TRUE(brl::IsUnusedSlotId(state, 21049));
}

TEST(ViewModes, ButtonTableHasItsRowsAndModeColumns)
{
    EXPECT_EQ(brl::CommandButtonTableSize(), 25);
    EXPECT_EQ(brl::CommandButtonTable()[25].id, -1);
    for (int mode : {7, 8, 9, 14})
        EXPECT_EQ(brl::CommandModeColumn(mode), 0);
    EXPECT_EQ(brl::CommandModeColumn(10), 10);
    const brl::CommandButtonRow* next = brl::FindCommandButton(1565);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ((std::tuple{next->needsItems, next->singleSelection, next->modes[10], next->modes[11], next->modes[14]}),
              (std::tuple{1, 1, 1, 0, 1}));
    EXPECT_STREQ(brl::FindCommandButton(1025)->tooltip, "設定ダイアログを表示します"_sj);
}

// ---- the rules over a window of plain controls ----------------------------------------------

class FakeLists : public brl::IViewLists {
public:
    struct List {
        int rows = 0;
        std::vector<int> selected;
        std::map<int, int> flags;
    };
    std::map<int, List> lists;

    int RowCount(int id) override { return lists.count(id) ? lists[id].rows : 0; }
    int SelectedCount(int id, int limit) override
    {
        return lists.count(id) ? std::min<int>(limit, static_cast<int>(lists[id].selected.size())) : 0;
    }
    int FirstSelectedRow(int id) override
    {
        return lists.count(id) && !lists[id].selected.empty() ? lists[id].selected.front() : -1;
    }
    int ItemFlags(int id, int row) override { return lists.count(id) ? lists[id].flags[row] : 0; }
    std::string ItemFile(int, int) override { return {}; }
};

class CommandRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int id : {1565, 1564, 1167, 1025, 7004, 7005, 6148, 6149, 6150, 6151, 6039, 6040, 6041, 6097,
                       6526, 6155, 6164, 6159, 6158, 6068, 6522, 33024, 1111, 1110, 6160, 6514, 6515, 6162, 1822,
                       6517, 1832, 1831, 1833, 6153, 6000, 1086, 21000, 41000, 1034, 1038, 42000, 6532})
            Add(id, new QPushButton(&window));
        for (int id : {1011, 1211, 1212})
            Add(id, new QLabel(&window));
        state.m_listSlots[0].m_inUse = 1;
        state.m_listSlots[0].m_projectIndex = 0;
        state.m_projects.m_projects[0].m_name = "p";
        state.m_projects.m_projects[0].m_file = "/l/Sample.csv";
        state.m_currentListId = 21000;
        state.m_sendBox.InitForList(6161);

        brl::ViewModesEnv env;
        env.state = &state;
        env.control = [this](int id) -> QWidget* { return controls.count(id) ? controls[id] : nullptr; };
        env.lists = &lists;
        env.mainTab = [this] { return mainTab; };
        env.sendBox = [this] { return &state.m_sendBox; };
        env.currentListFile = [this] { return state.m_projects.m_projects[0].m_file; };
        env.currentAddressList = [this] { return &state.m_slotLists[0]; };
        // The open command's button is the content pane's: the table's verdict reaches it
        // through the pane, never by its id.
        env.openCommand = [this](bool allowed) -> QWidget* {
            openButton->setEnabled(allowed);
            return openButton;
        };
        views = std::make_unique<brl::CViewModes>(std::move(env));
    }

    void Add(int id, QWidget* w) { controls[id] = w; }
    bool On(int id) { return (id == 1016 ? openButton : controls.at(id))->isEnabled(); }
    QString Text(int id) { return static_cast<QLabel*>(controls.at(id))->text(); }

    QWidget window;
    QWidget* openButton = new QPushButton(&window);
    std::map<int, QWidget*> controls;
    MainState state;
    FakeLists lists;
    int mainTab = 0;
    std::unique_ptr<brl::CViewModes> views;
};

TEST_F(CommandRulesTest, ButtonsFollowTheModeTheListAndTheSelection)
{
    // The backup view takes the flags of mode 0: next and previous need rows.
    state.m_viewMode = 7;
    views->UpdateCommandButtons();
    EXPECT_FALSE(On(1565));
    lists.lists[41000].rows = 2;
    views->UpdateCommandButtons();
    EXPECT_TRUE(On(1565));
    EXPECT_TRUE(On(1564));
    EXPECT_TRUE(On(1167));

    // HTML/text: a selected row with an HTML part, but never in the sent view.
    struct Case {
        int mode, list;
        bool on;
    };
    for (const Case& c : {Case{4, 1034, false}, Case{2, 1038, true}}) {
        state.m_viewMode = c.mode;
        lists.lists[c.list] = {3, {1}, {{1, 0x20}}};
        views->UpdateCommandButtons();
        EXPECT_EQ(On(1016), c.on) << c.mode;
    }
    lists.lists[1038].flags[1] = 0;
    views->UpdateCommandButtons();
    EXPECT_FALSE(On(1016));

    // The project view: the list commands off on the body tab, the body commands off on the list tab.
    state.m_viewMode = 10;
    lists.lists[21000].rows = 5;
    for (int tab : {0, 1, 2}) {
        mainTab = tab;
        views->UpdateCommandButtons();
        EXPECT_EQ(On(6148), tab != 1) << tab;
        EXPECT_EQ(On(6151), tab != 1) << tab;
        EXPECT_EQ(On(6039), tab != 0) << tab;
        EXPECT_EQ(On(6097), tab != 0) << tab;
        EXPECT_FALSE(On(6149)) << "a list that is not a CSV file here is not written back";
        EXPECT_FALSE(On(1016));
        EXPECT_TRUE(On(1565));
    }
    state.m_slotLists[0].IsCsvList = 1;
    mainTab = 0;
    views->UpdateCommandButtons();
    EXPECT_TRUE(On(6149));
    state.m_projects.m_projects[0].m_ftpDir = 1;
    views->UpdateCommandButtons();
    EXPECT_FALSE(On(6150));

    // With the list's control missing (no list in mode 9) nothing changes.
    views->DisableCommandButtons();
    state.m_viewMode = 9;
    views->UpdateCommandButtons();
    EXPECT_FALSE(On(1167));
    EXPECT_FALSE(On(7004));
}

TEST_F(CommandRulesTest, MenuStatesOfTheTable)
{
    state.m_viewMode = 10;
    lists.lists[21000] = {5, {1, 3}, {}};
    views->UpdateCommandButtons();
    EXPECT_TRUE(On(1565));   // the button stays usable
    EXPECT_EQ(views->GetCommandMenuState(1565), 1);
    EXPECT_EQ(views->GetCommandMenuState(1564), 1);
    lists.lists[21000].selected = {3};
    EXPECT_EQ(views->GetCommandMenuState(1565), 0);
    lists.lists[21000].rows = 0;
    EXPECT_EQ(views->GetCommandMenuState(1565), 1);
    EXPECT_EQ(views->GetCommandMenuState(1016), 1);   // not in the project view
    EXPECT_EQ(views->GetCommandMenuState(6153), 0);   // not in the table
    state.m_viewMode = 12;
    EXPECT_EQ(views->GetCommandMenuState(1565), 0);
    state.m_viewMode = 11;
    EXPECT_EQ(views->GetCommandMenuState(1565), 1);
    EXPECT_EQ(views->GetCommandMenuState(1025), 0);
}

TEST_F(CommandRulesTest, SendLockSwitchesOnceAndShowsTheCounts)
{
    brl::AddressListModel& list = state.m_slotLists[0];
    list.InitAddressList(21000, 1, 0);
    for (const char* address : {"a@example.jp", "b@example.jp"})
        list.AppendRow({"", "", "n", address});
    list.SetSelected(1, true);
    state.m_sendBox.AppendRow({"n", "x@example.jp"});

    // The first call with an idle send changes nothing: the state has not changed.
    EXPECT_EQ(views->LockControlsForSending(), 1);
    EXPECT_EQ(Text(1211), QStringLiteral(""));

    state.m_sendState = brl::kSendRunning;
    views->LockControlsForSending();
    for (int id : {1111, 1110, 6160, 6514, 6515, 6162, 1822, 6517, 1832, 1831, 6153, 6000, 1086})
        EXPECT_FALSE(On(id)) << id;
    EXPECT_TRUE(On(1833));
    EXPECT_TRUE(controls[1011]->isHidden());

    state.m_sendState = brl::kSendIdle;
    views->LockControlsForSending();
    for (int id : {1111, 1110, 6160, 6514, 6515, 6162, 1822, 6517, 1832, 1831, 6153, 6000, 1086})
        EXPECT_TRUE(On(id)) << id;
    EXPECT_FALSE(On(1833));
    EXPECT_FALSE(controls[1011]->isHidden());
    EXPECT_EQ(brl::FromQString(Text(1211)), "送信名簿(Sample.csv)には 2件のアイテムがあります"_sj);
    EXPECT_EQ(brl::FromQString(Text(1212)), "送信BOXには 1件のアイテムがあります"_sj);

    // A second call with the same state leaves everything as it was, counts included.
    state.m_sendBox.DeleteAllItems();
    views->LockControlsForSending();
    EXPECT_EQ(brl::FromQString(Text(1212)), "送信BOXには 1件のアイテムがあります"_sj);
    // The counts themselves follow the lists when asked for.
    list.SelectNone();
    views->ShowSendListCounts();
    EXPECT_EQ(brl::FromQString(Text(1212)), "送信BOX"_sj);
    EXPECT_FALSE(On(1831));
    EXPECT_TRUE(On(1832));
    list.DeleteAllItems();
    views->ShowSendListCounts();
    EXPECT_EQ(brl::FromQString(Text(1211)), "送信名簿"_sj);
    EXPECT_FALSE(On(1832));

    views->DisableCommandButtons();
    for (int id : {1565, 1564, 7004, 6148, 6039, 6155, 6068, 6522, 33024, 1167, 1025, 1016})
        EXPECT_FALSE(On(id)) << id;
}

// ---- the real window ------------------------------------------------------------------------

class WindowProjectsTest : public brl::test::MainWindowFixture {
protected:
    void SetUp() override { StartShown(); }
    void TearDown() override
    {
        capture.messages.clear();
        window.reset();
    }

    MainState& State() { return window->State(); }
    brl::MainWindowLists& Lists() { return window->Lists(); }
    CTreeListCtrl* Tree() { return Lists().FolderTree(); }
    std::vector<std::string> TreeTexts()
    {
        std::vector<std::string> texts;
        for (int row = 0; row < Tree()->GetItemCount(); ++row)
            texts.push_back(Tree()->GetItemTextString(row, 0));
        return texts;
    }
    int TreeRowOf(int id)
    {
        for (int row = 0; row < Tree()->GetItemCount(); ++row)
            if (Tree()->GetItemInt(row, 2) == id)
                return row;
        return -1;
    }
    std::string ProjectFolder() { return State().m_paths.m_projectFolder; }
    bool Idle(int slotId) { return State().m_slotLists[slotId - 21000].LoadState.load() == brl::kLoadIdle; }
};

TEST_F(WindowProjectsTest, StartShowsTheSampleProjectAndTheTreeSwitchesViews)
{
    EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"ブレルベーンメーラー２"_sj, "プロジェクト"_sj,
                                                     std::string(brl::kDefaultProjectName), "不送信リスト"_sj,
                                                     "名簿結合・分割"_sj}));
    EXPECT_EQ(State().m_viewMode, 10);
    EXPECT_EQ(GetCurrentListId(), 21000);
    auto* list = qobject_cast<CColorList*>(window->GetControl(21000));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(&list->List(), &State().m_slotLists[0]);
    EXPECT_EQ(list->List().GetItemCount(), 5);   // read before the window showed
    EXPECT_FALSE(list->isHidden());
    ASSERT_TRUE(WaitFor([&] { return Tree()->GetItemTextString(2, 1) == "5"; }));
    EXPECT_EQ(brl::FromQString(qobject_cast<QLineEdit*>(window->GetControl(6031))->text()), "お客様名１"_sj);

    Lists().OnFolderTreeSelect(TreeRowOf(6532));
    EXPECT_EQ(State().m_viewMode, 11);
    EXPECT_EQ(GetCurrentListId(), 6532);
    EXPECT_TRUE(list->isHidden());
    EXPECT_FALSE(window->GetControl(6532)->isHidden());
    Lists().OnFolderTreeSelect(TreeRowOf(40806));
    EXPECT_EQ(State().m_viewMode, 12);
    EXPECT_EQ(GetCurrentListId(), 9132);
    Lists().OnFolderTreeSelect(TreeRowOf(21000));
    EXPECT_EQ(State().m_viewMode, 10);
    EXPECT_FALSE(list->isHidden());

    // A click on the root's glyph row folds nothing away; the tree is off while a send runs.
    State().m_sendState = brl::kSendRunning;
    Lists().OnFolderTreeSelect(TreeRowOf(6532));
    EXPECT_EQ(State().m_viewMode, 10);
    State().m_sendState = brl::kSendIdle;
    EXPECT_TRUE(capture.messages.empty());
}

// The window makes a project's list when it first shows it: the start makes only the list it
// shows, and a list first shown after a change of view is whole: its rows, font, tip, place,
// colours, menu and drops, as the list shown at the start.
TEST_F(WindowProjectsTest, AListFirstShownAfterAChangeOfViewIsWhole)
{
    ASSERT_TRUE(brl::test::WaitForListsShown(*window));
    auto madeLists = [&] {
        std::set<int> ids;
        for (QWidget* w : window->Client()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (const int id = brl::GetControlId(w); CListSlotTable::IsSlotId(id))
                ids.insert(id);
        return ids;
    };
    EXPECT_EQ(madeLists(), std::set<int>{21000});
    auto* first = qobject_cast<CColorList*>(window->GetControl(21000));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->toolTip(), brl::ToQString(std::string(brl::kDefaultProjectName) + " の送信名簿です"_sj));

    // A project read in without being shown (as an import makes them), then chosen in the tree
    // after another view.
    const std::string csv = brl::JoinPath(home.DataHome(), "顧客.csv"_sj);
    ASSERT_TRUE(brl::WriteFileAtomic(csv, "山田,yamada@example.jp\r\n"_sj));
    MainState& s = State();
    brl::ProjectContext ctx{s.m_projects, s.m_listSlots, s.m_servers, s.m_paths.m_dataFolder, ProjectFolder(), 0};
    std::vector<int> created;
    CProject* record = brl::CreateProject(ctx, {}, brl::JoinPath(ProjectFolder(), "顧客"_sj), csv, {}, &created);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->m_listSlot, nullptr);
    for (int index : created)
        s.m_slotLists[index].InitForList(21000 + index);
    const int id = record->m_listSlot->m_controlId;
    Lists().BuildFolderTree(true);
    Lists().OnFolderTreeSelect(TreeRowOf(6532));
    ASSERT_EQ(State().m_viewMode, 11);
    EXPECT_EQ(madeLists(), std::set<int>{21000});
    Lists().OnFolderTreeSelect(TreeRowOf(id));
    ASSERT_EQ(State().m_viewMode, 10);
    ASSERT_TRUE(brl::test::WaitForListsShown(*window));
    EXPECT_EQ(madeLists(), (std::set<int>{21000, id}));

    auto* list = qobject_cast<CColorList*>(window->GetControl(id));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(first->isHidden());
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(list->model()->index(0, 3).data().toString(), QStringLiteral("yamada@example.jp"));
    EXPECT_EQ(list->font(), window->Controls()->ListFont());
    EXPECT_EQ(list->toolTip(), brl::ToQString("顧客 の送信名簿です"_sj));
    EXPECT_EQ(list->geometry(), first->geometry());
    EXPECT_FALSE(list->geometry().isEmpty());
    EXPECT_EQ(list->palette().color(QPalette::Base), first->palette().color(QPalette::Base));
    EXPECT_EQ(list->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_NE(window->Controls()->LoadingBar(id), nullptr);
    // A file dropped on it asks whether it becomes the project's list.
    const std::string other = brl::JoinPath(home.DataHome(), "other.csv");
    ASSERT_TRUE(brl::WriteFileAtomic(other, "One,one@example.jp\r\n"));
    capture.answer = brl::IDCANCEL;
    ASSERT_TRUE(brl::test::DropFileOn(list, other));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, std::string("プロジェクトの名簿を切り替えますか?"_sj));
    EXPECT_EQ(record->m_file, csv);
}

// The start makes the lists of the view it shows; each other view's list is made when the view
// is first shown, placed, stacked and set up as if it had been made with the others.
TEST_F(WindowProjectsTest, AViewsListFirstShownIsWhole)
{
    // A start that finds not-send domains from an earlier run.
    const std::string domainFile = brl::NotSendDomainPath(State().m_paths.m_dataFolder);
    window.reset();
    brl::AddressListModel domains;
    domains.InitForList(brl::kNotSendDomainListId);
    domains.AppendRow({"example.org"});
    ASSERT_EQ(brl::WriteListFile(domains, domainFile), "");
    window = std::make_unique<CMain>();
    StartShown();
    ASSERT_TRUE(brl::test::WaitForListsShown(*window));
    const std::set<int> laterLists{1030, 1031, 1033, 1034, 1038, 41000, 42000, 6161, 6604, 9132, 9133};
    auto made = [&](int id) {
        for (QWidget* w : window->Client()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (brl::GetControlId(w) == id)
                return w;
        return static_cast<QWidget*>(nullptr);
    };
    for (int id : laterLists)
        EXPECT_EQ(made(id), nullptr) << id;
    // The send box shows what the project's send box holds.
    State().m_sendBox.AppendRow({"山田"_sj, "yamada@example.jp"});
    window->Layout().SelectMainTab(2);
    auto* sendBox = qobject_cast<CColorList*>(made(brl::kSendBoxListId));
    ASSERT_NE(sendBox, nullptr);
    EXPECT_TRUE(sendBox->isVisible());
    EXPECT_EQ(&sendBox->List(), &State().m_sendBox);
    ASSERT_EQ(sendBox->model()->rowCount(), 1);
    EXPECT_EQ(sendBox->contextMenuPolicy(), Qt::CustomContextMenu);
    window->Layout().SelectMainTab(0);

    // The views that show a list: it is there, placed where the layout puts it, under the
    // controls made after it (the status row's progress bar).
    QWidget* bar = window->GetControl(1015);
    ASSERT_NE(bar, nullptr);
    for (const auto& [mode, id] : {std::pair{14, 42000}, std::pair{12, 9133}, std::pair{11, 6604}}) {
        SCOPED_TRACE(mode);
        Lists().SetViewMode(mode, 0);
        ASSERT_EQ(State().m_viewMode, mode);
        QWidget* list = made(id);
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->isVisible());
        const QRect place = list->geometry();
        EXPECT_FALSE(place.isEmpty());
        window->Layout().Relayout();
        EXPECT_EQ(list->geometry(), place);
        const QObjectList& order = window->Client()->children();
        EXPECT_LT(order.indexOf(list), order.indexOf(bar));
    }
    // Every list, once asked for, has the font, columns and menu it would have had from the start.
    for (const auto& [id, columns] : {std::pair{1030, 3}, {1031, 3}, {1033, 3}, {1034, 3}, {1038, 3}, {1260, 2},
                                      {41000, 3}, {42000, 3}, {9133, 3}, {6604, 1}}) {
        SCOPED_TRACE(id);
        auto* list = qobject_cast<QTreeView*>(window->GetControl(id));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->font(), window->Controls()->ListFont());
        EXPECT_GE(list->header()->count(), columns);
        EXPECT_EQ(list->contextMenuPolicy(), Qt::CustomContextMenu);
        const QObjectList& order = window->Client()->children();
        EXPECT_LT(order.indexOf(list), order.indexOf(bar));
    }
    // The CSV tool's input list takes the files dropped on it.
    auto* input = qobject_cast<CColorList*>(made(9133));
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(input->viewport()->acceptDrops());
    EXPECT_EQ(input->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(input->List().ColumnCount(), 3);

    // The not-send domains' view shows the domains the start read, with its tip, and what is
    // deleted there is gone from the file.
    auto* domainView = qobject_cast<CColorList*>(made(brl::kNotSendDomainListId));
    ASSERT_NE(domainView, nullptr);
    EXPECT_EQ(&domainView->List(), &Lists().NotSendDomainList());
    ASSERT_EQ(domainView->model()->rowCount(), 1);
    EXPECT_EQ(domainView->model()->index(0, 0).data().toString(), QStringLiteral("example.org"));
    EXPECT_EQ(domainView->toolTip(), brl::ToQString("不送信リストのドメイン名"_sj));
    EXPECT_FALSE(domainView->isHidden());
    domainView->List().SetSelected(0, true);
    window->ListCommands()->OnNotSendDomainCommand(brl::kMenuDelete);
    EXPECT_EQ(domainView->model()->rowCount(), 0);
    brl::AddressListModel saved;
    saved.InitForList(brl::kNotSendDomainListId);
    ASSERT_TRUE(brl::ReadListFile(saved, domainFile));
    EXPECT_EQ(saved.GetItemCount(), 0);
}

// A project's row count in the folder tree shows whole, however many rows its list holds.
TEST_F(WindowProjectsTest, TreeCountsShowWhole)
{
    brl::AddressListModel& list = State().m_slotLists[0];
    ASSERT_TRUE(WaitFor([&] { return Idle(21000) && Tree()->GetItemTextString(2, 1) == "5"; }));
    for (int i = list.GetItemCount(); i < 103000; ++i)
        list.AppendRow({"n", "a@example.jp"});
    Lists().RefreshFolderTreeCounts();
    ASSERT_EQ(Tree()->GetItemTextString(2, 1), "103000");
    EXPECT_GT(Tree()->columnWidth(1), Tree()->fontMetrics().horizontalAdvance(QStringLiteral("103000")) + 6);
    EXPECT_EQ(Tree()->columnWidth(0) + Tree()->columnWidth(1), Tree()->viewport()->width());
}

TEST_F(WindowProjectsTest, CreateOpenCloseAndDeleteProjects)
{
    // A new project by name becomes the current one with its own slot and tree row.
    Lists().Dialogs().askProjectName = [](QWidget*, const std::string&) { return std::string("案件"_sj); };
    window->Router().DispatchCommand(brl::kCmdNewProject);
    const CListSlot* slot = State().m_listSlots.FindProjectSlotByName("案件"_sj);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(State().m_currentListId, slot->m_controlId);
    EXPECT_EQ(Lists().CurrentProjectLive()->m_name, "案件"_sj);
    EXPECT_GE(TreeRowOf(slot->m_controlId), 0);
    EXPECT_TRUE(brl::FileExists(brl::JoinPath(ProjectFolder(), "案件"_sj, "Inifile.txt")));

    // A project from a list folder: the folder's name, numbered while taken; the list is read.
    const std::string lists = brl::JoinPath(home.DataHome(), "名簿"_sj);
    ASSERT_TRUE(brl::CreateDirectories(lists));
    ASSERT_TRUE(brl::CreateDirectories(brl::JoinPath(ProjectFolder(), "名簿"_sj)));
    Lists().Dialogs().askListFolder = [&](QWidget*) { return lists + "/"; };
    window->Router().DispatchCommand(brl::kCmdNewProjectFromFolder);
    const CListSlot* fromFolder = State().m_listSlots.FindProjectSlotByName("名簿1"_sj);
    ASSERT_NE(fromFolder, nullptr);
    EXPECT_EQ(Lists().CurrentProjectLive()->m_file, lists);
    EXPECT_EQ(brl::FromQString(qobject_cast<QLineEdit*>(window->GetControl(6003))->text()), lists);
    // The folder's list loads on a worker; the commands below wait for it.
    ASSERT_TRUE(WaitFor([&] { return Idle(fromFolder->m_controlId); }));

    // The same folder again: No opens the project that has it.
    Lists().MakeSlotCurrent(21000);
    Lists().SetViewMode(10, 0);
    // The command is refused while the list made current still loads.
    ASSERT_TRUE(WaitFor([&] { return Idle(21000); }));
    capture.answer = brl::IDNO;
    window->Router().DispatchCommand(brl::kCmdNewProjectFromFolder);
    ASSERT_EQ(capture.messages.size(), 1u) << brl::Cp932ToUtf8(capture.messages.back().text);
    EXPECT_EQ(capture.messages[0].text.rfind("同一フォルダのプロジェクト(名簿1)が存在します。"_sj, 0), 0u);
    EXPECT_EQ(State().m_currentListId, fromFolder->m_controlId);
    EXPECT_EQ(State().m_listSlots.CountUsedSlots(), 3);

    // A project from CSV files, one per file.
    const std::string csv = brl::JoinPath(home.DataHome(), "顧客.csv"_sj);
    ASSERT_TRUE(brl::WriteFileAtomic(csv, "山田,yamada@example.jp\r\n"_sj));
    Lists().Dialogs().askCsvFiles = [&](QWidget*) { return std::vector<std::string>{csv}; };
    capture.messages.clear();
    window->Router().DispatchCommand(brl::kCmdNewProjectFromCsv);
    const CListSlot* fromCsv = State().m_listSlots.FindProjectSlotByName("顧客"_sj);
    ASSERT_NE(fromCsv, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Idle(fromCsv->m_controlId); }));
    EXPECT_EQ(State().m_slotLists[fromCsv->m_controlId - 21000].GetItemCount(), 1);

    // Closing empties the list; a deleted project keeps the user's files in its folder.
    window->Router().DispatchCommand(brl::kCmdCloseProject);
    EXPECT_EQ(State().m_slotLists[fromCsv->m_controlId - 21000].GetItemCount(), 0);
    // Deleted at once when the slot is no longer busy; a slow machine may still be emptying it.
    ASSERT_TRUE(WaitFor([&] { return Idle(fromCsv->m_controlId); }));
    const std::string folder = brl::JoinPath(ProjectFolder(), "顧客"_sj);
    ASSERT_TRUE(brl::WriteFileAtomic(brl::JoinPath(folder, "mine.csv"), "keep"));
    capture.answer = brl::IDOK;
    capture.messages.clear();
    window->Router().DispatchCommand(brl::kCmdDeleteProject);
    ASSERT_EQ(capture.messages.size(), 1u) << brl::Cp932ToUtf8(capture.messages.back().text);
    EXPECT_EQ(capture.messages[0].text, brl::DeleteProjectQuestion("顧客"_sj));
    EXPECT_EQ(State().m_listSlots.FindProjectSlotByName("顧客"_sj), nullptr);
    EXPECT_EQ(brl::test::ReadFileBytes(brl::JoinPath(home.DataHome(), "顧客.csv")), "山田,yamada@example.jp\r\n"_sj);
    EXPECT_TRUE(brl::FileExists(brl::JoinPath(folder, "mine.csv")));
    EXPECT_FALSE(brl::FileExists(brl::JoinPath(folder, "Inifile.txt")));
    EXPECT_EQ(State().m_currentListId, State().m_listSlots.FindListSlotById(0)->m_controlId);
    EXPECT_EQ(State().m_viewMode, 10);
    EXPECT_EQ(TreeRowOf(fromCsv->m_controlId), -1);

    // Cancel keeps the project; the last project cannot go.
    capture.answer = brl::IDCANCEL;
    window->Router().DispatchCommand(brl::kCmdDeleteProject);
    EXPECT_EQ(State().m_listSlots.CountUsedSlots(), 3);
    capture.answer = brl::IDOK;
    const std::string sampleList = State().m_projects.m_projects[0].m_file;
    ASSERT_TRUE(brl::FileExists(sampleList));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(WaitFor([&] { return Idle(State().m_currentListId); }));
        window->Router().DispatchCommand(brl::kCmdDeleteProject);
    }
    EXPECT_EQ(State().m_listSlots.CountUsedSlots(), 1);
    EXPECT_EQ(capture.messages.back().text, "最低１個のプロジェクトが必要です"_sj);
    EXPECT_TRUE(brl::FileExists(sampleList)) << "the sample project's list stays with its folder";
    EXPECT_FALSE(brl::IsDirectory(brl::JoinPath(ProjectFolder(), "案件"_sj)));
}

TEST_F(WindowProjectsTest, ExternalStoreRowsOpenTheStoreViewAndKeepTheirState)
{
    EXPECT_EQ(TreeRowOf(40005), -1);   // no store configured
    const std::string store = brl::JoinPath(home.DataHome(), "Windows Mail", "Local Folders");
    ASSERT_TRUE(brl::CreateDirectories(brl::JoinPath(store, "Inbox")));
    ASSERT_TRUE(brl::CreateDirectories(brl::JoinPath(store, "Archiv", "2024")));
    Lists().SetStoreFolder(store);
    Lists().BuildFolderTree(true);
    const int group = TreeRowOf(40005);
    ASSERT_GE(group, 0);
    EXPECT_EQ(Tree()->GetItemTextString(group, 0), "Windows メール"_sj);
    // A group that was not in the tree before the rebuild comes collapsed; a click opens it.
    EXPECT_EQ(Lists().GetTreeRowState(40005), 1);
    Lists().OnFolderTreeSelect(group);
    EXPECT_EQ(Tree()->GetItemTextString(group + 1, 0), "受信トレイ"_sj);
    EXPECT_EQ(Tree()->GetItemTextString(group + 6, 0), "Archiv");
    EXPECT_EQ(Lists().GetTreeRowState(40005), 2);

    Lists().OnFolderTreeSelect(group + 1);
    EXPECT_EQ(State().m_viewMode, 14);
    EXPECT_EQ(GetCurrentListId(), 42000);
    EXPECT_FALSE(window->GetControl(42000)->isHidden());
    EXPECT_TRUE(window->GetControl(21000)->isHidden());

    // Both states of the group survive a rebuild.
    Lists().BuildFolderTree(true);
    EXPECT_EQ(Lists().GetTreeRowState(40005), 2);
    Lists().OnFolderTreeSelect(group);
    EXPECT_EQ(Lists().GetTreeRowState(40005), 1);
    EXPECT_EQ(TreeRowOf(42000), -1);
    Lists().BuildFolderTree(true);
    EXPECT_EQ(Lists().GetTreeRowState(40005), 1);
    EXPECT_EQ(TreeRowOf(42000), -1);
}

TEST_F(WindowProjectsTest, CurrentProjectReadsTheEditedPagesWithoutChangingTheRecord)
{
    CProject* live = Lists().CurrentProjectLive();
    ASSERT_NE(live, nullptr);
    const std::string before = live->m_respStr;
    qobject_cast<QLineEdit*>(window->GetControl(6142))->setText(QStringLiteral(u"殿"));
    CProject copy;
    Lists().GetCurrentProject(copy);
    EXPECT_EQ(copy.m_respStr, "殿"_sj);
    EXPECT_EQ(copy.m_live, live);
    EXPECT_EQ(copy.m_listSlot, live->m_listSlot);
    EXPECT_EQ(live->m_respStr, before);
    EXPECT_EQ(copy.m_senderName, "ブレルベーンメーラー"_sj);   // the project's own sender stays

    window->Router().DispatchCommand(brl::kCmdSaveAllRelatedInfo);
    EXPECT_EQ(live->m_respStr, "殿"_sj);
    std::string ini;
    ASSERT_TRUE(brl::ReadWholeFile(brl::JoinPath(ProjectFolder(), std::string(brl::kDefaultProjectName), "Inifile.txt"), ini));
    EXPECT_NE(ini.find("RespStr=殿"_sj), std::string::npos);
}

} // namespace
