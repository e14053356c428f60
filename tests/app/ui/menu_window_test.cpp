// The owner-drawn menus in the running main window: the folder tree's menu in the theme the
// colour tone selects, its choice reaching the command router, and the body editor's icons.
#include "app/main_state.h"
#include "app/ui/app_object.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window_lists.h"
#include "compose/ui/edit_edit.h"
#include "controls/menu_colors.h"
#include "controls/ui/menu_icons.h"
#include "controls/ui/menu_style.h"
#include "controls/ui/new_menu.h"
#include "controls/ui/tree_list_ctrl.h"
#include "controls/ui/ui_support.h"
#include "platform/profile.h"
#include "platform/sjis_literal.h"
#include "tests/app/main_window_test_util.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMenu>
#include <QTimer>

#include <functional>

namespace {

using namespace brl;

// Opens owner-drawn menus in a shown main window and checks what they paint and what they trigger.
// A test first calls Start with a colour style, which has to happen before the window exists;
// TearDown undoes it in reverse. A context menu runs its own event loop, so the checks travel as a
// callback: OpenMenu queues it, sends the right-click and gets control back once the callback has
// closed the menu. The menu bar's popup does not block, so its test works on it directly.
class MenuWindowTest : public test::MainWindowFixture {
protected:
    // Takes the style as an argument because it differs between tests. The profile value is
    // written before ReadColorTone so that the tone comes from it: style 2 leads to draw mode 11,
    // style 0 to draw mode 3.
    void Start(int style)
    {
        ASSERT_TRUE(WriteProfileInt(kProfileSection, kProfileStyle, style));
        CNewMenu::InitGlobals();
        CToviApp::ReadColorTone();
        StartShown();
    }
    void TearDown() override
    {
        capture.messages.clear();
        // The window goes first, so its menus are gone before the globals set up by InitGlobals
        // are released.
        window.reset();
        CNewMenu::ReleaseGlobals();
    }

    // Right-clicks the folder tree's project row; `step` runs once the menu is open.
    void RightClickProject(std::function<void(QMenu*)> step)
    {
        CTreeListCtrl* tree = window->Lists().FolderTree();
        int row = -1;
        // Scans to the end without stopping, so the last row whose column 2 holds 21000 is taken;
        // -1 stays when none does.
        for (int r = 0; r < tree->GetItemCount(); ++r)
            if (tree->GetItemInt(r, 2) == 21000)
                row = r;
        ASSERT_GE(row, 0);
        tree->SelectRow(row);
        const QPoint at = tree->visualItemRect(tree->topLevelItem(row)).center();
        OpenMenu(tree->viewport(), at, std::move(step));
    }
    static void OpenMenu(QWidget* target, const QPoint& at, std::function<void(QMenu*)> step)
    {
        bool ran = false;
        // Queued before the event is sent, since sendEvent does not return until the menu closes.
        // The zero timer fires inside the menu's loop, when the popup is already active.
        QTimer::singleShot(0, [&ran, step] {
            auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ran = true;
            ASSERT_NE(open, nullptr);
            step(open);
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &event);
        EXPECT_TRUE(ran);
    }
    static void Key(QWidget* to, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(to, &press);
    }
    // Looks at the menu's own entries, not at those of submenus. Separators are skipped because
    // missing data reads as 0 through toInt.
    static QAction* ActionOf(QMenu* menu, int command)
    {
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->data().toInt() == command)
                return a;
        return nullptr;
    }

    // Opens the tree's menu, selects the project-icon item, returns the colour of its empty
    // right part, and chooses it.
    QColor SelectedColourAndChooseSetIcon()
    {
        QColor colour;
        RightClickProject([&](QMenu* open) {
            EXPECT_NE(CNewMenu::FromWidget(open), nullptr);
            EXPECT_EQ(open->style(), MenuStyle());
            QAction* item = ActionOf(open, kCmdSetProjectIcon);
            ASSERT_NE(item, nullptr);
            // The grab has to show the item selected, and Return triggers the active item. Return
            // comes last because it closes the menu and ends the loop OpenMenu waits in.
            open->setActiveAction(item);
            const QRect r = open->actionGeometry(item);
            colour = open->grab().toImage().pixelColor(r.right() - 6, r.top() + 2);
            Key(open, Qt::Key_Return);
        });
        return colour;
    }
};

TEST_F(MenuWindowTest, BlueToneDrawsTheTreeMenuIn2003ColoursAndItsChoiceRunsTheCommand)
{
    Start(2);
    EXPECT_EQ(CNewMenu::GetMenuDrawMode(), 11);
    bool asked = false;
    window->Lists().Dialogs().askIconFile = [&](QWidget*) {
        asked = true;
        return std::string();
    };
    EXPECT_EQ(SelectedColourAndChooseSetIcon(), ToQColor(0xC2EEFF));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(MenuWindowTest, NormalToneDrawsTheTreeMenuWithTheXpSelection)
{
    Start(0);
    EXPECT_EQ(CNewMenu::GetMenuDrawMode(), 3);
    bool asked = false;
    window->Lists().Dialogs().askIconFile = [&](QWidget*) {
        asked = true;
        return std::string();
    };
    EXPECT_EQ(SelectedColourAndChooseSetIcon(), ToQColor(GetSelectionColor()));
    EXPECT_TRUE(asked);
}

TEST_F(MenuWindowTest, BodyEditorMenuShowsTheDisabledPasteImageWithoutClipboardText)
{
    Start(2);
    QApplication::clipboard()->clear();
    auto* editor = qobject_cast<CEditEdit*>(window->GetControl(kBodyEditorId));
    ASSERT_NE(editor, nullptr);
    // Counts the compared pixels, so that an image without opaque pixels cannot pass the test
    // unnoticed.
    int compared = 0;
    OpenMenu(editor->viewport(), QPoint(10, 10), [&](QMenu* open) {
        CNewMenu* menu = CNewMenu::FromWidget(open);
        ASSERT_NE(menu, nullptr);
        QAction* paste = ActionOf(open, kCmdEditPaste);
        ASSERT_NE(paste, nullptr);
        EXPECT_FALSE(paste->isEnabled());
        const CNewMenuItemData* record = menu->FindRecord(paste);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->m_icons, nullptr);
        EXPECT_EQ(record->m_icons->ResourceId(), 128);
        EXPECT_EQ(record->m_iconIndex, record->m_icons->IndexOfCommand(kCmdEditPaste));
        // The record holds the index IndexOfCommand gives; the disabled image lies two further on.
        const QImage disabled = record->m_icons->Image(record->m_iconIndex + 2).toImage();
        const QRect r = open->actionGeometry(paste);
        const QImage shown = open->grab().toImage();
        // Centres the image in the icon column, which starts 3 pixels in: a 16-pixel image in a
        // 20-pixel column begins at left + 3 + 2.
        const int x0 = r.left() + 3 + (menu->IconWidth() - disabled.width()) / 2;
        const int y0 = r.top() + (r.height() - disabled.height()) / 2;
        // Partly transparent pixels mix with the menu's background, so just the fully opaque ones
        // have a known colour.
        for (int y = 0; y < disabled.height(); ++y)
            for (int x = 0; x < disabled.width(); ++x)
                if (disabled.pixelColor(x, y).alpha() == 255) {
                    ++compared;
                    EXPECT_EQ(shown.pixelColor(x0 + x, y0 + y), disabled.pixelColor(x, y)) << x << "," << y;
                }
        Key(open, Qt::Key_Escape);
    });
    EXPECT_GT(compared, 10);
}

TEST_F(MenuWindowTest, MenuBarItemsFollowTheirHandlersAndReachTheRouter)
{
    Start(2);
    EXPECT_EQ(CNewMenu::FromWidget(window->menuBar()), &window->MenuBarMenu());
    EXPECT_EQ(window->MenuBarMenu().BackgroundBrush().kind, 10);
    window->Lists().Dialogs().askProjectName = [](QWidget*, const std::string&) { return std::string("バー案件"_sj); };

    QMenu* file = window->menuBar()->actions()[0]->menu();
    ASSERT_NE(file, nullptr);
    // Opens the popup without a nested event loop, so the test can go on here without a timer.
    window->menuBar()->setActiveAction(file->menuAction());
    ASSERT_TRUE(file->isVisible());
    QAction* create = ActionOf(file, kCmdNewProject);
    ASSERT_NE(create, nullptr);
    EXPECT_TRUE(create->isEnabled());
    file->setActiveAction(create);
    Key(file, Qt::Key_Return);
    EXPECT_NE(window->State().m_listSlots.FindProjectSlotByName("バー案件"_sj), nullptr);
}

} // namespace
