// Every command the running main window offers has a handler: the window is walked through
// its view modes, main tabs and body pages, and each enabled menu-bar item, each enabled entry
// of the folder tree's and the lists' context menus and each visible enabled button must name
// a command the router handles.
#include "addrlist/ui/color_list.h"
#include "app/ui/command_router.h"
#include "app/ui/main_controls.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_window_lists.h"
#include "controls/ui/new_menu.h"
#include "controls/ui/tree_list_ctrl.h"
#include "core/project_record.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "project/folder_tree_rows.h"
#include "store/mail_item_file.h"
#include "tests/app/main_window_test_util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace brl {
namespace {

using test::WaitFor;

bool IsMailListOrItemList(int id)
{
    return id == 1030 || id == 1031 || id == 1033 || id == 1034 || id == 1038 || id == 41000 || id == 42000;
}

class CommandCoverageTest : public test::MainWindowFixture {
protected:
    void SetUp() override { CNewMenu::InitGlobals(); }
    void TearDown() override
    {
        window.reset();
        CNewMenu::ReleaseGlobals();
    }

    // Records an entry or button, by where it was seen, unless the router handles its id.
    void Check(int id, const std::string& where)
    {
        if (id > 0 && !window->Router().HasCommandHandler(id))
            unhandled[id].insert(where);
    }

    // The enabled entries of a menu and its submenus.
    void CheckMenu(QMenu* menu, const std::string& where)
    {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isEnabled() || !a->isVisible())
                continue;
            if (a->menu())
                CheckMenu(a->menu(), where);
            else
                Check(a->data().toInt(), where + " '" + a->text().toStdString() + "'");
        }
    }

    // Runs `open`, which may show a popup menu (checked, then closed without a choice) or a
    // dialog (closed); nothing else runs.
    void CheckPopup(const std::function<void()>& open, const std::string& where)
    {
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                timer.stop();
                CheckMenu(menu, where);
                menu->close();
            } else if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                dialog->reject();
            }
        });
        timer.start();
        open();
        timer.stop();
    }

    void CheckMenuBar(const std::string& where)
    {
        QMenuBar* bar = window->menuBar();
        for (QAction* popup : bar->actions()) {
            QMenu* menu = popup->menu();
            if (!menu)
                continue;
            // Opening the popup sets its items' states as the user would see them.
            bar->setActiveAction(popup);
            CheckMenu(menu, where + " menu bar");
            menu->hide();
            bar->setActiveAction(nullptr);
        }
    }

    // The buttons of the control table: a click is the command of the button's id.
    void CheckButtons(const std::string& where)
    {
        MainControls* controls = window->Controls();
        for (int id : controls->ControlIds()) {
            auto* button = qobject_cast<QAbstractButton*>(controls->GetControl(id));
            // A check box or a radio button is its own state; the others are commands.
            if (!button || qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
                continue;
            if (button->isVisible() && button->isEnabled() && button->width() > 0)
                Check(id, where + " button");
        }
    }

    // The menus of the mail and item lists' rows (the address lists' menus run their own
    // entries): no row, one row and two rows selected.
    void CheckMailItemMenus(const std::string& where)
    {
        for (CColorList* list : window->findChildren<CColorList*>()) {
            const int id = list->List().ListId;
            if (!list->isVisible() || list->width() == 0 || !IsMailListOrItemList(id))
                continue;
            const int rows = list->List().GetItemCount();
            for (int selected = 0; selected <= std::min(rows, 2); ++selected) {
                list->clearSelection();
                for (int r = 0; r < selected; ++r)
                    list->SetRowSelected(r, true);
                CheckPopup([&] { window->ShowMailItemMenu(id, list->mapToGlobal(QPoint(5, 5))); },
                           where + " list " + std::to_string(id) + " with " + std::to_string(selected) + " rows");
            }
            list->clearSelection();
        }
    }

    void CheckTreeMenus()
    {
        CTreeListCtrl* tree = window->Lists().FolderTree();
        for (int row = 0; row < tree->GetItemCount(); ++row) {
            const int id = tree->GetItemInt(row, kTreeColId);
            CheckPopup([&] { window->ShowFolderTreeMenu(id, row, id, 0, tree->mapToGlobal(QPoint(5, 5))); },
                       "tree row " + std::to_string(id));
        }
    }

    void CheckView(const std::string& where)
    {
        QCoreApplication::processEvents();
        CheckMenuBar(where);
        CheckButtons(where);
        CheckMailItemMenus(where);
    }

    // Every row of the folder tree shown (but the root: its about box), every main tab of the
    // project view and every page of each body kind.
    void Walk()
    {
        CheckTreeMenus();
        CTreeListCtrl* tree = window->Lists().FolderTree();
        for (int row = 0; row < tree->GetItemCount(); ++row) {
            const int id = tree->GetItemInt(row, kTreeColId);
            if (id == kTreeRootId)
                continue;
            tree->SelectRow(row);
            window->Lists().OnFolderTreeSelect(row);
            CheckView("mode " + std::to_string(window->State().m_viewMode) + " (tree row " + std::to_string(id) + ")");
        }
        for (int mode : {1, 2, 3, 4, 5, 6, 7, 9, 13, 10}) {
            window->Lists().SetViewMode(mode, 0);
            CheckView("mode " + std::to_string(mode));
        }
        for (int tab = 0; tab < 4; ++tab) {
            window->Layout().SelectMainTab(tab);
            CheckView("project tab " + std::to_string(tab));
        }
        window->Layout().SelectMainTab(kTabBody);
        for (int kind = 0; kind < 3; ++kind) {
            window->Body()->NewBodyOfKind(kind);
            for (int page = 0; page < 4; ++page) {
                window->Layout().SelectBodyModeTab(page);
                CheckView("body kind " + std::to_string(kind) + " page " + std::to_string(page));
            }
        }
        std::string report;
        for (const auto& [id, places] : unhandled) {
            report += std::to_string(id) + ":";
            for (const std::string& p : places)
                report += " [" + p + "]";
            report += "\n";
        }
        EXPECT_TRUE(unhandled.empty()) << "commands without a handler:\n" << report;
    }

    std::map<int, std::set<std::string>> unhandled;
};

TEST_F(CommandCoverageTest, AFreshDataFolderOffersNoCommandWithoutAHandler)
{
    StartShown();
    AddressListModel& list = window->State().m_slotLists[0];
    ASSERT_TRUE(WaitFor([&] { return list.LoadState.load() == kLoadIdle && list.GetItemCount() > 0; }));
    Walk();
}

TEST_F(CommandCoverageTest, AStoredMailAHeldItemAndARemoteListOfferNoCommandWithoutAHandler)
{
    StartShown();
    MainState& state = window->State();
    const std::string dust = state.m_paths.m_dustFolder + "/srv1";
    ASSERT_TRUE(CreateDirectories(dust));
    test::WriteFileBytes(dust + "/old00_10000000.eml",
                         "From: Hanako <hanako@example.jp>\r\nTo: taro@example.jp\r\nSubject: Meeting\r\n"
                         "Date: Mon, 1 Jan 2024 10:00:00 +0900\r\nMessage-ID: <m1@example.jp>\r\n\r\nFirst line\r\n");
    const std::string resv = state.m_paths.m_resvFolder;
    ASSERT_TRUE(CreateDirectories(resv));
    CMailItem item;
    item.m_subject = "held item";
    item.m_from = "me@example.jp";
    item.m_to = "you@example.jp";
    item.m_body = "held_body\r\n";
    ASSERT_TRUE(WriteMailItemFile(resv + "/N0001.txt", resv + "/N0001.txt", item, 1038));
    window->Lists().SetViewMode(1, 0);
    window->Router().DispatchCommand(32894);
    window->Lists().SetViewMode(10, 0);
    AddressListModel& list = state.m_slotLists[0];
    ASSERT_TRUE(WaitFor([&] { return list.LoadState.load() == kLoadIdle && list.GetItemCount() > 0; }));
    // The project's list counts as one on the FTP server.
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    project->m_ftpDir = 1;
    window->Lists().ExchangeProjectControls(*project, -1, 1);
    ASSERT_TRUE(window->IsFtpListMode(false));
    Walk();
}

} // namespace
} // namespace brl
