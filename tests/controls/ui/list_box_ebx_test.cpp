// The pop-up choice list: positions of inserts and deletes, painted line colours and
// heights, and the messages its owner hears.
#include "controls/ui/list_box_ebx.h"
#include "controls/ui/ui_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Record = CListBoxEBX::LineRecord;

// The lines run a, c after the first inserts, then a, b, c, d; deleting the selected "a" leaves b,
// c, d, and the later indexes refer to that order.
TEST(ListBoxEbxTest, InsertAndDeletePositions)
{
    CListBoxEBX list;
    EXPECT_EQ(list.InsertItem("a", 0), 0);
    EXPECT_EQ(list.InsertItem("c", 1), 1);   // the count itself appends
    // Valid positions run from 0 to the count. With two lines, 2 would append and 3 is already
    // refused.
    EXPECT_EQ(list.InsertItem("x", 3), -1);
    EXPECT_EQ(list.InsertItem("x", -1), -1);
    EXPECT_EQ(list.InsertItem("b", 1, Record{0x0000FF, 0x00FF00, brl::kDtRight, 4, 5, 6}), 1);
    EXPECT_EQ(list.AddItem("d"), 3);
    EXPECT_EQ(list.count(), 4);

    // Nothing selected: -1 names no line.
    list.setCurrentRow(-1);
    EXPECT_FALSE(list.IsItem(-1));
    // In the delete and set calls -1 stands for the selected line. With no selection it resolves
    // to nothing, and the call returns 0 and changes nothing.
    EXPECT_EQ(list.DeleteItem(-1), 0);
    EXPECT_EQ(list.SetItemBkColor(-1, 0x123456), 0);
    EXPECT_EQ(list.SetItemTextColor(9, 0x123456), 0);
    EXPECT_EQ(list.count(), 4);

    // Deleting the selected line takes its record with it.
    list.setCurrentRow(0);
    EXPECT_EQ(list.DeleteItem(-1), 1);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.GetItemText(0), "b");
    // The record of "b" moved from index 1 to 0 together with its line. "c" was inserted without a
    // record and reports the system default background.
    EXPECT_EQ(list.GetRecord(0)->background, 0x0000FFu);
    EXPECT_EQ(list.GetRecord(0)->value4, 4);
    EXPECT_EQ(list.GetRecord(1)->background, brl::kSystemDefaultColor);

    list.setCurrentRow(1);
    EXPECT_EQ(list.SetItemFormat(-1, brl::kDtCenter), 1);
    EXPECT_EQ(list.SetItemValue5(-1, 55), 1);
    // An explicit index is used as given: row 1 is selected, but the value lands on row 2.
    EXPECT_EQ(list.SetItemValue6(2, 66), 1);
    EXPECT_EQ(list.GetRecord(1)->format, brl::kDtCenter);
    EXPECT_EQ(list.GetRecord(1)->value5, 55);
    EXPECT_EQ(list.GetRecord(2)->value6, 66);
    list.DeleteAllItems();
    EXPECT_EQ(list.count(), 0);
    // An index without a line gives a null record, so callers have to test the pointer before
    // reading it.
    EXPECT_EQ(list.GetRecord(0), nullptr);
}

TEST(ListBoxEbxTest, LinesArePaintedInTheirColours)
{
    CListBoxEBX list;
    list.resize(160, 120);
    list.AddItem("own", Record{brl::MakeRgb(10, 120, 200), brl::MakeRgb(255, 255, 0)});
    list.AddItem("default");
    // This line has its own background and is also the selected one; the Highlight colour expected
    // below shows that selection wins over the record.
    list.AddItem("picked", Record{brl::MakeRgb(10, 120, 200)});
    list.setCurrentRow(2);
    list.show();
    EXPECT_EQ(list.LineHeight(), list.fontMetrics().height() + 6);
    EXPECT_EQ(list.visualItemRect(list.item(0)).height(), list.LineHeight());

    const QImage shot = list.viewport()->grab().toImage();
    auto edgeOf = [&](int row) {
        const QRect r = list.visualItemRect(list.item(row));
        // One pixel in from the corner is background, clear of the text.
        return shot.pixelColor(r.left() + 1, r.top() + 1).toRgb();
    };
    EXPECT_EQ(edgeOf(0), QColor(10, 120, 200));
    EXPECT_EQ(edgeOf(1), brl::ToQColor(brl::GetSysColor(brl::SysColor::Window)));
    EXPECT_EQ(edgeOf(2), brl::ToQColor(brl::GetSysColor(brl::SysColor::Highlight)));
    // The text of the first line is drawn in its own colour (smoothed at its edges).
    const QRect first = list.visualItemRect(list.item(0));
    bool yellow = false;
    for (int x = first.left(); x < first.right() && !yellow; ++x)
        for (int y = first.top(); y < first.bottom() && !yellow; ++y) {
            const QColor c = shot.pixelColor(x, y).toRgb();
            // The loose limits let smoothed pixels count as yellow. The line's background has red
            // 10, far below 180, so it cannot pass by itself.
            yellow = c.red() > 180 && c.green() > 180 && c.blue() < 120;
        }
    EXPECT_TRUE(yellow);

    list.SetLineHeight(20);
    // The six pixels of spacing are added to a set height as well: 20 + 6.
    EXPECT_EQ(list.LineHeight(), 26);
}

TEST(ListBoxEbxTest, KeysAndClicksReachTheOwner)
{
    // Held by pointer because the test destroys the list at the end and listens to what it sends
    // while going.
    auto list = std::make_unique<CListBoxEBX>();
    list->resize(160, 120);
    for (const char* text : {"a", "b", "c"})
        list->AddItem(text);
    list->show();
    QSignalSpy owner(list.get(), &CListBoxEBX::ownerMessage);
    auto lastIs = [&](int code, int value) {
        // The spy is tested for emptiness first, since last() needs at least one entry.
        return !owner.isEmpty() && owner.last()[0].toInt() == code && owner.last()[1].toInt() == value;
    };

    list->setCurrentRow(0);
    QTest::keyClick(list.get(), Qt::Key_Down);
    EXPECT_TRUE(owner.isEmpty());
    EXPECT_TRUE(list->isVisible());
    QTest::keyClick(list.get(), Qt::Key_Return);
    // Down moved the selection from row 0 to row 1 without a message, and Return reports that row
    // as the value.
    EXPECT_TRUE(lastIs(brl::kListBoxEnter, 1));
    EXPECT_FALSE(list->isVisible());

    list->show();
    QTest::keyClick(list.get(), Qt::Key_Escape);
    EXPECT_TRUE(lastIs(brl::kListBoxEscape, 0));

    // A character hides the list at once and reaches the owner afterwards.
    QTest::keyClick(list.get(), Qt::Key_Q);
    EXPECT_FALSE(list->isVisible());
    // wait() succeeds only if a signal arrives after it starts, so this also fails if the
    // character were sent during the key press itself.
    EXPECT_TRUE(owner.wait(1000));
    EXPECT_TRUE(lastIs(brl::kListBoxChar, 'q'));

    // Other keys only hide.
    list->show();
    // The spy collects over the whole test, so silence is shown by an unchanged count, not by an
    // empty spy.
    const qsizetype before = owner.count();
    QTest::keyClick(list.get(), Qt::Key_F5);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(owner.count(), before);

    list->show();
    const QPoint row = list->visualItemRect(list->item(2)).center();
    // Item rectangles are in viewport coordinates, so the mouse events go to the viewport. The
    // press is heard at once, the release only after a wait.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, row);
    EXPECT_TRUE(lastIs(brl::kListBoxPress, 0));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, row);
    EXPECT_TRUE(owner.wait(1000));
    EXPECT_TRUE(lastIs(brl::kListBoxRelease, 0));
    EXPECT_EQ(list->currentRow(), 2);

    int atDestruction = -1;
    // The message comes out during destruction, so the code is stored in a local that outlives the
    // list.
    QObject::connect(list.get(), &CListBoxEBX::ownerMessage, [&](int code, int) { atDestruction = code; });
    list.reset();
    EXPECT_EQ(atDestruction, brl::kListBoxEscape);
}

} // namespace
