// The owner-drawn menu: items and records, tool-bar icon strips, tracking, menu keys, painting
// in the current theme, and the main-window base with its menu bar.
#include "controls/control_env.h"
#include "controls/menu_colors.h"
#include "controls/menu_themes.h"
#include "controls/ui/menu_icons.h"
#include "controls/ui/menu_style.h"
#include "controls/ui/new_dialog.h"
#include "controls/ui/new_menu.h"
#include "controls/ui/ui_support.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

using namespace brl;

// Runs the owner-drawn menu against real Qt popups and compares its records, icons, results and
// painted pixels. Each CNewMenu keeps item records beside the actions of the Qt menu it wraps, and
// menus that load the same tool bar share an icon strip. The shared menu state is set up before
// each test and released after it, always starting in draw mode 11, so a test may switch modes
// without restoring them. Tracking blocks, so the steps for an open popup have to be queued
// beforehand with WhenOpen.
class NewMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CNewMenu::InitGlobals();
        CNewMenu::SetMenuDrawMode(11);
    }
    void TearDown() override { CNewMenu::ReleaseGlobals(); }

    // Runs `step` once the popup is open (the popup's own event loop runs meanwhile).
    static void WhenOpen(std::function<void(QMenu*)> step)
    {
        // Must be called before TrackPopupMenu: the zero timer fires only once an event loop runs,
        // here the popup's own. The step is copied into the timer's lambda because WhenOpen has
        // returned by then.
        QTimer::singleShot(0, [step] {
            auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // ASSERT leaves only this lambda, so without an open popup the step is skipped while
            // the calling test goes on.
            ASSERT_NE(open, nullptr);
            step(open);
        });
    }
    static void Key(QWidget* to, int key, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        // sendEvent delivers before it returns, so the next line can already check the effect, and
        // the event may live on the stack.
        QApplication::sendEvent(to, &press);
    }
    // The command id travels in the action's data.
    static int Command(const QAction* a) { return a->data().toInt(); }
};

TEST_F(NewMenuTest, ItemsSeparatorsSubMenusAndInsertionByCommand)
{
    CNewMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    EXPECT_EQ(CNewMenu::FromWidget(menu.GetMenu()), &menu);
    EXPECT_EQ(menu.GetMenu()->style(), MenuStyle());
    ASSERT_TRUE(menu.AppendIconItem(MF_STRING, 10, "Ten"));
    // Command 0 is a separator whatever the flags asked for.
    ASSERT_TRUE(menu.AppendIconItem(MF_POPUP | MF_GRAYED, 0, "ignored"));
    // The sub-menu belongs to its parent's list, so this pointer is good only until the parent is
    // destroyed.
    CNewMenu* sub = menu.AppendPopupSubmenu("Sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetParentMenu(), &menu);
    ASSERT_TRUE(sub->AppendIconItem(MF_GRAYED, 20, "Twenty"));

    const QList<QAction*> top = menu.GetMenu()->actions();
    ASSERT_EQ(top.size(), 3);
    EXPECT_TRUE(top[1]->isSeparator());
    // The flags passed in are dropped: neither MF_POPUP nor MF_GRAYED is left in the record.
    EXPECT_EQ(menu.Items()[1]->m_flags, MF_SEPARATOR | MF_OWNERDRAW);
    EXPECT_EQ(top[2]->menu(), sub->GetMenu());
    EXPECT_FALSE(sub->GetMenu()->actions()[0]->isEnabled());

    // By command: found depth first in the sub-menu, inserted before that item there.
    ASSERT_TRUE(menu.InsertIconItem(20, MF_STRING, 19, "Nineteen"));
    ASSERT_EQ(sub->GetMenu()->actions().size(), 2);
    EXPECT_EQ(Command(sub->GetMenu()->actions()[0]), 19);
    EXPECT_EQ(sub->Items()[0]->m_commandId, 19u);
    // A command no menu holds inserts nothing.
    EXPECT_FALSE(menu.InsertIconItem(99, MF_STRING, 98, "None"));
    EXPECT_EQ(menu.GetMenuItemCount(), 3);
    EXPECT_EQ(sub->GetMenuItemCount(), 2);
    // By position, -1 the end.
    ASSERT_TRUE(menu.InsertIconItem(0, MF_BYPOSITION, 5, "Five"));
    ASSERT_TRUE(menu.InsertIconItem(-1, MF_BYPOSITION, 50, "Fifty"));
    std::vector<int> ids;
    for (QAction* a : menu.GetMenu()->actions())
        ids.push_back(a->isSeparator() || a->menu() ? -1 : Command(a));
    EXPECT_EQ(ids, (std::vector<int>{5, 10, -1, -1, 50}));
    int position = -1;
    EXPECT_EQ(menu.FindMenuOfCommand(20, position), sub);
    // 20 was the first item of the sub-menu until 19 was inserted before it, so it is found at
    // position 1.
    EXPECT_EQ(position, 1);

    // A QPointer turns null when its object is deleted, so this proves that the Qt menu is
    // destroyed and not just hidden.
    QPointer<QMenu> shown = menu.GetMenu();
    menu.DestroyMenu();
    EXPECT_TRUE(shown.isNull());
    EXPECT_TRUE(menu.Items().empty());
    EXPECT_TRUE(menu.SubMenus().empty());
}

TEST_F(NewMenuTest, ToolBarIconsAreOneSharedStripThatGoesWithItsLastItem)
{
    {
        // The inner block ends the life of both menus before the final check that no shared strip
        // is left.
        CNewMenu first;
        first.CreatePopupMenu();
        first.AppendIconItem(MF_STRING, 32778, "コピー\tCtrl+&C"_sj);
        first.AppendIconItem(MF_GRAYED, 32781, "貼り付け\tCtrl+&V"_sj);
        first.AppendIconItem(MF_STRING, 4242, "No icon");
        ASSERT_TRUE(first.LoadToolBarIcons(128));

        CNewMenu second;
        second.CreatePopupMenu();
        // Icons loaded before the item exists reach it when the popup opens.
        ASSERT_TRUE(second.LoadToolBarIcons(128));
        second.AppendIconItem(MF_STRING, 32781, "貼り付け"_sj);
        // An item added after the icons were loaded has none until OnInitMenuPopup matches it with
        // its waiting record.
        EXPECT_EQ(second.FindRecord(second.GetMenu()->actions()[0])->m_icons, nullptr);
        second.OnInitMenuPopup();

        // Both menus loaded tool bar 128, yet there is a single strip, which the reference count
        // then follows.
        ASSERT_EQ(CNewMenuIcons::SharedStrips().size(), 1u);
        CNewMenuIcons* strip = CNewMenuIcons::SharedStrips()[0];
        const CNewMenuItemData* paste = second.FindRecord(second.GetMenu()->actions()[0]);
        ASSERT_NE(paste, nullptr);
        EXPECT_EQ(paste->m_icons, strip);
        EXPECT_EQ(paste->m_iconIndex, strip->IndexOfCommand(32781));
        // The index counts images, three to a button: 9 is the button at position 3, and 32778
        // with 6 the one at position 2.
        EXPECT_EQ(paste->m_iconIndex, 9);
        EXPECT_EQ(first.FindRecord(first.GetMenu()->actions()[0])->m_iconIndex, 6);
        EXPECT_EQ(first.FindRecord(first.GetMenu()->actions()[2])->m_icons, nullptr);
        // The records waiting for commands that never came go when the popups open.
        EXPECT_EQ(strip->RefCount(), 10);
        first.OnInitMenuPopup();
        // Only records without an item were dropped; the items themselves stay, three here and one
        // in the second menu.
        EXPECT_EQ(first.Items().size(), 3u);
        EXPECT_EQ(second.Items().size(), 1u);
        // One reference is left for each item with an icon: two in the first menu and one in the
        // second. "No icon" holds none.
        EXPECT_EQ(strip->RefCount(), 3);

        // Images 3i, 3i+1 and 3i+2: normal, shaded by 50, grey tinted.
        const QImage normal = strip->Image(9).toImage();
        const QImage shaded = strip->Image(10).toImage();
        const QImage disabled = strip->Image(11).toImage();
        const ColorRef tint = DisabledIconTint();
        int opaque = 0;
        for (int y = 0; y < normal.height(); ++y)
            for (int x = 0; x < normal.width(); ++x) {
                const QColor n = normal.pixelColor(x, y);
                // The exact colour comparison is made for fully opaque pixels only.
                if (n.alpha() != 255)
                    continue;
                ++opaque;
                EXPECT_EQ(FromQColor(shaded.pixelColor(x, y)), ShadedIconPixel(FromQColor(n)));
                EXPECT_EQ(FromQColor(disabled.pixelColor(x, y)), DisabledIconPixel(FromQColor(n), tint));
            }
        // Guards the loop above: with an empty or transparent picture it would compare nothing and
        // still pass.
        EXPECT_GT(opaque, 10);
        EXPECT_EQ(strip->IndexOfCommand(1), -1);
        // Indexes run to ImageCount() - 1; one past the end gives a null picture.
        EXPECT_TRUE(strip->Image(strip->ImageCount()).isNull());
    }
    EXPECT_TRUE(CNewMenuIcons::SharedStrips().empty());
}

TEST_F(NewMenuTest, ToolBarWithoutPicturesGivesNoStripAndColourRefreshesAreSpaced)
{
    test::TempHome home;
    const char* old = std::getenv("BRELVANE_RES_DIR");
    // Copied before setenv, because the pointer from getenv may not stay valid once the
    // environment changes.
    const std::string saved = old ? old : "";
    const std::string res = home.Root() + "/res";
    ASSERT_TRUE(CreateDirectories(res + "/toolbars"));
    // Button 7 names no run-time icon and no strip picture exists.
    ASSERT_TRUE(WriteFileAtomic(res + "/toolbars/900.txt", "1 16 15\r\n6 164\r\n7\r\n"));
    setenv("BRELVANE_RES_DIR", res.c_str(), 1);
    CNewMenu menu;
    menu.CreatePopupMenu();
    menu.AppendIconItem(MF_STRING, 6, "Six");
    EXPECT_FALSE(menu.LoadToolBarIcons(900));
    // Only 900.txt was written to this folder, so 901 covers a tool bar with no description at
    // all.
    EXPECT_FALSE(menu.LoadToolBarIcons(901));
    EXPECT_EQ(menu.Items()[0]->m_icons, nullptr);
    EXPECT_TRUE(CNewMenuIcons::SharedStrips().empty());
    setenv("BRELVANE_RES_DIR", saved.c_str(), 1);

    EXPECT_TRUE(CNewMenuIcons::RefreshAfterColorChange(100000));
    // 1999 after the accepted refresh is refused and 2000 after it is accepted. The refused call
    // does not restart the spacing, or 102000 would come only 1 after it.
    EXPECT_FALSE(CNewMenuIcons::RefreshAfterColorChange(101999));
    EXPECT_TRUE(CNewMenuIcons::RefreshAfterColorChange(102000));
}

TEST_F(NewMenuTest, TrackingReturnsOrSendsTheChosenCommand)
{
    CNewMenu menu;
    menu.CreatePopupMenu();
    menu.AppendIconItem(MF_STRING, 41, "first");
    menu.AppendIconItem(MF_STRING, 42, "second");
    WhenOpen([](QMenu* open) {
        open->setActiveAction(open->actions()[1]);
        Key(open, Qt::Key_Return);
    });
    // With TPM_RETURNCMD the result is the chosen command itself; Escape gives 0 further down.
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, QPoint(10, 10)), 42);

    int sent = 0;
    WhenOpen([](QMenu* open) {
        open->setActiveAction(open->actions()[0]);
        Key(open, Qt::Key_Return);
    });
    // Without TPM_RETURNCMD the command goes to the callback, and the return value 1 only says
    // that the call succeeded.
    EXPECT_EQ(menu.TrackPopupMenu(TPM_LEFTALIGN, QPoint(10, 10), [&](int command) { sent = command; }), 1);
    EXPECT_EQ(sent, 41);

    WhenOpen([](QMenu* open) { Key(open, Qt::Key_Escape); });
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, QPoint(10, 10)), 0);

    // Right and bottom alignment: the menu ends at the point.
    QRect shownAt;
    WhenOpen([&](QMenu* open) {
        // Read before Escape, while the menu is still open. Capturing the local by reference works
        // because TrackPopupMenu does not return until the popup has closed.
        shownAt = open->geometry();
        Key(open, Qt::Key_Escape);
    });
    menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTALIGN | TPM_BOTTOMALIGN, QPoint(400, 300));
    // right() is the last pixel inside, so the menu covers x up to 399 and its edge lies at 400.
    EXPECT_EQ(shownAt.right() + 1, 400);
    EXPECT_EQ(shownAt.bottom() + 1, 300);
}

TEST_F(NewMenuTest, MenuKeyRunsTheFirstItemWithItAndAnUnknownKeyDoesNothing)
{
    CNewMenu menu;
    menu.CreatePopupMenu();
    menu.AppendIconItem(MF_STRING, 1, "&Open");
    menu.AppendIconItem(MF_STRING, 2, "&Copy");
    menu.AppendIconItem(MF_STRING, 3, "&Cut");
    // The low word is the item's position, not its command: "&Copy" is at position 1 with command
    // 2. The high word carries MNC_EXECUTE.
    EXPECT_EQ(menu.OnMenuChar('c'), 1 | (MNC_EXECUTE << 16));
    EXPECT_EQ(menu.OnMenuChar('z'), 0);
    bool stayedOpen = false;
    WhenOpen([&](QMenu* open) {
        Key(open, Qt::Key_Z, QStringLiteral("z"));
        stayedOpen = open->isVisible();
        // Two items start with C: the first one runs at once.
        Key(open, Qt::Key_C, QStringLiteral("c"));
    });
    // The result is Copy's command, so the second item with C, command 3, was not considered.
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, QPoint(10, 10)), 2);
    EXPECT_TRUE(stayedOpen);
}

TEST_F(NewMenuTest, OpenSubMenusAreCountedOnTheirParent)
{
    CNewMenu menu;
    menu.CreatePopupMenu();
    CNewMenu* sub = menu.AppendPopupSubmenu("Sub");
    sub->AppendIconItem(MF_STRING, 7, "Seven");
    // popup() returns at once, unlike TrackPopupMenu, so the count can be read while the menu is
    // open.
    sub->GetMenu()->popup(QPoint(20, 20));
    EXPECT_EQ(menu.OpenPopupCount(), 1);
    sub->GetMenu()->hide();
    EXPECT_EQ(menu.OpenPopupCount(), 0);
}

// The colour of the middle of an item's empty right part, with the item selected or not.
QColor ItemColour(CNewMenu& menu, int index, bool select)
{
    QMenu* popup = menu.GetMenu();
    // Opened first, so that the geometry and the grab below come from a menu that is laid out and
    // showing.
    popup->popup(QPoint(30, 30));
    QAction* action = popup->actions()[index];
    // A null active action clears any selection left from an earlier call.
    popup->setActiveAction(select ? action : nullptr);
    const QRect r = popup->actionGeometry(action);
    const QImage image = popup->grab().toImage();
    popup->hide();
    return image.pixelColor(r.right() - 6, r.top() + 2);
}

TEST_F(NewMenuTest, SelectionAndBackgroundFollowTheTheme)
{
    SetMenuSysColorSource(nullptr);
    CNewMenu menu;
    menu.CreatePopupMenu();
    menu.AppendIconItem(MF_STRING, 1, "Item one");
    menu.AppendIconItem(MF_STRING, 2, "Item two\tCtrl+T");

    CNewMenu::SetMenuDrawMode(11);
    EXPECT_EQ(ItemColour(menu, 0, true), ToQColor(0xC2EEFF));
    const ColorRef light = MixColors86(Darken(10, GetMenuSysColor(MenuSysColor::Window)), GetPlainMenuColor());
    EXPECT_EQ(ItemColour(menu, 1, false), ToQColor(light));

    // The same menu object is drawn again: the mode is read when painting, so items need not be
    // rebuilt after a switch.
    CNewMenu::SetMenuDrawMode(2);
    EXPECT_EQ(ItemColour(menu, 0, true), ToQColor(GetSelectionColor()));
    const ColorRef window = GetMenuSysColor(MenuSysColor::Window);
    EXPECT_EQ(ItemColour(menu, 1, false), ToQColor(MixColors86(window, GetMenuColor())));
    InstallMenuColorSource();

    // The item with an accelerator measures wider than its label by the accelerator column.
    QMenu* popup = menu.GetMenu();
    popup->popup(QPoint(30, 30));
    const int width = popup->actionGeometry(popup->actions()[1]).width();
    popup->hide();
    const QFontMetrics fm(GetMenuFont());
    const MenuMetrics metrics = GetMenuMetrics();
    // The tab is measured as the width of "nnn", which makes the gap before the accelerator. Half
    // the menu height, 16, 6 and the check-mark width less 1 are added around the text.
    EXPECT_EQ(width, metrics.cyMenu / 2 + 16 + fm.horizontalAdvance(QStringLiteral("Item twonnnCtrl+T")) + 6
                         + metrics.cxMenuCheck - 1);
}

TEST_F(NewMenuTest, DialogBaseDrawsItsMenuBarOnTheThemeBrush)
{
    CNewDialog window;
    // Wide enough for the bar to run past the 700-pixel gradient that is sampled below.
    window.resize(900, 200);
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Quit"))->setData(2);
    // The File menu is already in the bar at this point, and this call wraps it: afterwards the
    // bar has one sub-menu, tied to that Qt menu.
    ASSERT_TRUE(window.OnInitDialog());
    CNewMenu& bar = window.MenuBarMenu();
    ASSERT_EQ(bar.GetMenuBar(), window.menuBar());
    EXPECT_FALSE(bar.IsPopup());
    ASSERT_EQ(bar.SubMenus().size(), 1u);
    EXPECT_EQ(CNewMenu::FromWidget(file), bar.SubMenus()[0].get());
    EXPECT_EQ(window.menuBar()->style(), MenuStyle());
    EXPECT_EQ(bar.BackgroundBrush().kind, 10);
    window.show();
    QApplication::processEvents();

    // Far right of the bar, past the 700-pixel gradient: the brush's second colour.
    const QImage image = window.menuBar()->grab().toImage();
    EXPECT_EQ(image.pixelColor(image.width() - 5, image.height() / 2), ToQColor(bar.BackgroundBrush().second));

    // A palette change gives the bar the brush of the theme now current.
    CNewMenu::SetMenuDrawMode(3);
    QEvent change(QEvent::PaletteChange);
    // Sent directly to the window, so the bar has its new brush by the next line without an event
    // loop running.
    QApplication::sendEvent(&window, &change);
    EXPECT_EQ(bar.BackgroundBrush().kind, 2);
    const QImage solid = window.menuBar()->grab().toImage();
    // Brush kind 2 is a plain fill, so the far right shows its `color`, where the gradient was
    // checked against `second`.
    EXPECT_EQ(solid.pixelColor(solid.width() - 5, solid.height() / 2), ToQColor(bar.BackgroundBrush().color));
}

} // namespace
