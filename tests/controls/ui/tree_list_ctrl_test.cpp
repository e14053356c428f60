// The tree-list widget: glyph clicks, row clicks and keys reach the rows and the parent.
#include "controls/ui/tree_list_ctrl.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Drives a real tree-list widget with synthetic mouse and key events, then checks its shown rows,
// its selection and the messages it emits. The fixture fills a small closed tree and records
// parentMessage signals in a spy. Row numbers count only the rows now shown, so opening row 0
// moves Trash from row 1 to row 3. A test that wants a child row must therefore open the parent
// first.
struct Fixture {
    CTreeListCtrl list;
    // Must stay below the list: members are built in order of declaration, and the spy connects to
    // the finished list.
    QSignalSpy messages{&list, &CTreeListCtrl::parentMessage};
    Fixture()
    {
        list.resize(300, 300);
        list.InsertColumn(0, "Name", 0, 200);
        list.InsertColumn(1, "Count", 1, 50);
        list.InsertColumn(2, "Id", 0, 40);
        // The third argument is the depth: P1 and P2 at 1 lie under Projects, which starts closed,
        // so two rows show.
        list.AddItem("Projects", 0, 0, true);
        list.AddItem("P1", 1, 1, false);
        list.AddItem("P2", 1, 1, false);
        list.AddItem("Trash", 2, 0, false);
        list.show();
    }
    void Click(QPoint at)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(list.viewport()->mapToGlobal(at)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers before it returns, so a test can check the result on its next line
        // without running an event loop.
        QApplication::sendEvent(list.viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(list.viewport()->mapToGlobal(at)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &release);
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
    {
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(&list, &e);
    }
    int Count(int message) const
    {
        int n = 0;
        // The first signal argument is the message code; the second, read directly in one test, is
        // the row.
        for (const QList<QVariant>& m : messages)
            n += m[0].toInt() == message;
        return n;
    }
};

TEST(TreeListCtrlTest, GlyphClickTogglesWithoutTellingTheParent)
{
    Fixture f;
    ASSERT_EQ(f.list.GetItemCount(), 2);
    f.Click(f.list.GlyphRect(0).center());
    EXPECT_EQ(f.list.GetItemCount(), 4);
    EXPECT_EQ(f.list.GetRowStateImage(0), brl::kTreeStateExpanded);
    EXPECT_EQ(f.list.GetItemTextString(1, 0), "P1");
    EXPECT_EQ(f.Count(CTreeListCtrl::kClickMessage), 0);
    EXPECT_EQ(f.Count(CTreeListCtrl::kExpandMessage), 1);
    f.Click(f.list.GlyphRect(0).center());
    EXPECT_EQ(f.list.GetItemCount(), 2);
    EXPECT_EQ(f.list.GetRowStateImage(0), brl::kTreeStateCollapsed);
    EXPECT_EQ(f.list.IsNodeCollapsed(0), 1);
}

TEST(TreeListCtrlTest, ClicksLeftOfTheIconOnALeafOrInTheIndentDoNothing)
{
    Fixture f;
    f.Click(f.list.GlyphRect(0).center());
    f.Click(f.list.GlyphRect(1).center());             // leaf glyph zone
    QRect glyph = f.list.GlyphRect(1);
    // Eight pixels left of a depth 1 glyph is still inside the row, but belongs to no part that
    // reacts.
    f.Click(QPoint(glyph.left() - 8, glyph.center().y()));   // inside the indentation
    EXPECT_EQ(f.Count(CTreeListCtrl::kClickMessage), 0);
    EXPECT_EQ(f.list.GetItemCount(), 4);
}

TEST(TreeListCtrlTest, TextClickAndClickBelowRowsTellTheParent)
{
    Fixture f;
    QRect glyph = f.list.GlyphRect(1);
    // The tree is still closed here, so row 1 is Trash.
    f.Click(QPoint(glyph.right() + 40, glyph.center().y()));
    // Two rows end far above y 280, so the click reaches the parent with row -1.
    f.Click(QPoint(100, 280));
    ASSERT_EQ(f.messages.count(), 2);
    EXPECT_EQ(f.messages[0][0].toInt(), CTreeListCtrl::kClickMessage);
    EXPECT_EQ(f.messages[0][1].toInt(), 1);
    EXPECT_EQ(f.messages[1][1].toInt(), -1);
}

TEST(TreeListCtrlTest, KeysOpenCloseAndMove)
{
    Fixture f;
    f.list.SelectRow(0);
    f.Key(Qt::Key_Plus, Qt::KeypadModifier, QStringLiteral("+"));
    EXPECT_EQ(f.list.GetItemCount(), 4);
    // On an open node Right moves to the first child instead of opening it.
    f.Key(Qt::Key_Right);
    EXPECT_EQ(f.list.GetSelectedRow(), 1);
    f.Key(Qt::Key_Left);                        // a leaf never opened: to its parent
    EXPECT_EQ(f.list.GetSelectedRow(), 0);
    f.Key(Qt::Key_Minus, Qt::KeypadModifier, QStringLiteral("-"));
    EXPECT_EQ(f.list.GetItemCount(), 2);
    f.Key(Qt::Key_Asterisk, Qt::NoModifier, QStringLiteral("*"));
    EXPECT_EQ(f.list.GetItemCount(), 4);
    EXPECT_EQ(f.list.GetRowStateImage(0), brl::kTreeStateExpanded);
    // The main keyboard's minus is not the collapse key.
    f.Key(Qt::Key_Minus, Qt::NoModifier, QStringLiteral("-"));
    EXPECT_EQ(f.list.GetItemCount(), 4);
}

TEST(TreeListCtrlTest, RightClickRemembersTheRowSelectedBefore)
{
    Fixture f;
    // Row 1 is selected and row 0 is then right-clicked; the expected 1 is the old selection, not
    // the row under the mouse.
    f.list.SelectRow(1);
    QRect glyph = f.list.GlyphRect(0);
    QPoint at(glyph.right() + 40, glyph.center().y());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(f.list.viewport()->mapToGlobal(at)),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(f.list.viewport(), &press);
    EXPECT_EQ(f.list.GetRowAtRightClick(), 1);
}

} // namespace
