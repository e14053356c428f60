// The progress window: its position in the profile, the off-screen rule, cancel and the bar.
#include "controls/ui/mac_progress_ctrl.h"
#include "controls/ui/progress_wnd.h"
#include "controls/ui/ui_support.h"
#include "platform/profile.h"
#include "tests/support/event_wait.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The window's middle lies at the screen's middle (the frame may add a few pixels).
bool IsCentred(QWidget* w)
{
    // Both rectangles are in screen coordinates. frameGeometry counts the title bar and borders,
    // so a window centred without them is off by half of what they add, which the 4 pixels on each
    // axis allow for.
    QPoint d = QGuiApplication::primaryScreen()->geometry().center() - w->frameGeometry().center();
    return std::abs(d.x()) <= 4 && std::abs(d.y()) <= 4;
}

TEST(ProgressWndTest, PositionRoundTripsThroughTheProfile)
{
    // Declared before the windows so that it outlives them: a window that stores its position as
    // it goes must still find the temporary profile.
    brl::test::TempHome home;
    {
        CProgressWnd wnd(nullptr, "Progress");
        ASSERT_TRUE(wnd.HasWindow());
        // Nothing saved yet: centred.
        EXPECT_TRUE(IsCentred(wnd.Window()));
        wnd.Window()->move(40, 60);
    }
    // The default of -1 would come back if the key were missing, so a window that saved nothing
    // cannot pass for one at 40.
    EXPECT_EQ(brl::GetProfileInt("Settings", "X", -1), 40);
    EXPECT_EQ(brl::GetProfileInt("Settings", "Y", -1), 60);
    CProgressWnd again(nullptr, "Progress");
    EXPECT_EQ(again.Window()->pos(), QPoint(40, 60));
}

TEST(ProgressWndTest, OffScreenPositionIsCentred)
{
    brl::test::TempHome home;
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Each case breaks one edge and keeps the other coordinate valid at 10. On a screen 800 wide
    // the columns run from 0 to 799, so x = 800 is the first position outside.
    for (QPoint saved : {QPoint(screen.width(), 10), QPoint(10, screen.height()), QPoint(-5, 10)}) {
        brl::WriteProfileInt("Settings", "X", saved.x());
        brl::WriteProfileInt("Settings", "Y", saved.y());
        CProgressWnd wnd(nullptr, "Progress");
        EXPECT_TRUE(IsCentred(wnd.Window())) << saved.x() << "," << saved.y();
        // Keeps this window's centred position out of the profile, which goes on holding the pair
        // written above.
        wnd.SetSavePosition(false);
    }
}

TEST(ProgressWndTest, LayoutTextBarAndHiddenCancel)
{
    brl::test::TempHome home;
    CProgressWnd wnd(nullptr, "Import");
    EXPECT_EQ(wnd.Window()->windowTitle(), QStringLiteral("Import"));
    EXPECT_EQ(wnd.Window()->width(), CProgressWnd::kWidth + 20);
    QRect text = wnd.TextLabel()->geometry();
    QRect bar = wnd.Bar()->geometry();
    EXPECT_EQ(text.topLeft(), QPoint(10, 10));
    EXPECT_EQ(bar.left(), 20);
    // QRect::bottom() is the last row inside, so the bar starts directly under the text. With a
    // text 20 high, the bar takes rows 30 to 44, the button rows 60 to 79, and the window is 85
    // high.
    EXPECT_EQ(bar.top(), text.bottom() + 1);
    EXPECT_EQ(bar.height(), 15);
    EXPECT_EQ(wnd.Window()->height(), text.height() + 65);
    QRect cancel = wnd.CancelButton()->geometry();
    EXPECT_EQ(cancel.size(), QSize(100, 20));
    EXPECT_EQ(cancel.bottom() + 1, wnd.Window()->height() - 5);
    // isVisibleTo tells whether the button would show if the window did, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(wnd.CancelButton()->isVisibleTo(wnd.Window()));
    EXPECT_EQ(wnd.CancelButton()->text(), QStringLiteral(u"ｷｬﾝｾﾙ"));
    wnd.SetText("abc");
    EXPECT_EQ(wnd.TextLabel()->text(), QStringLiteral("abc"));
}

TEST(ProgressWndTest, CancelHidesAndSetPosShowsAgain)
{
    brl::test::TempHome home;
    CProgressWnd wnd(nullptr, "Progress");
    wnd.SetRange(0, 100, 1);
    EXPECT_EQ(wnd.SetPos(30), 0);
    wnd.ShowCancelButton(true);
    wnd.CancelButton()->click();
    EXPECT_TRUE(wnd.Cancelled());
    EXPECT_FALSE(wnd.IsVisible());
    EXPECT_TRUE(wnd.HasWindow());
    // SetPos returns the position it replaces: 0 on the first call, 30 here. Cancelling therefore
    // hid the window without losing the bar's state.
    EXPECT_EQ(wnd.SetPos(40), 30);
    EXPECT_TRUE(wnd.IsVisible());
    wnd.Clear();
    EXPECT_FALSE(wnd.Cancelled());
}

TEST(ProgressWndTest, EscapeDuringPumpCancels)
{
    brl::test::TempHome home;
    CProgressWnd wnd(nullptr, "Progress");
    QWidget other;
    // The key goes to an unrelated widget, since the pump has to notice Escape whichever widget it
    // is meant for. postEvent takes ownership, so the event must come from new, and each pump gets
    // its own.
    QCoreApplication::postEvent(&other, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_FALSE(wnd.PeekAndPump(false));   // without the flag Escape does nothing
    QCoreApplication::postEvent(&other, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_TRUE(wnd.PeekAndPump(true));
}

TEST(ProgressWndTest, ModalWindowDisablesItsOwnerUntilDestroyed)
{
    brl::test::TempHome home;
    QWidget owner;
    owner.show();
    CProgressWnd wnd;
    ASSERT_TRUE(wnd.Create(&owner, "Progress"));
    // Needs Create first, which supplies the owner to disable.
    ASSERT_TRUE(wnd.GoModal());
    EXPECT_FALSE(owner.isEnabled());
    // In Qt, disabling a widget reaches its children too. The progress window must stay enabled,
    // or nobody could press its cancel button.
    EXPECT_TRUE(wnd.Window()->isEnabled());
    wnd.ShowCancelButton(true);
    wnd.CancelButton()->click();   // a modal window closes on cancel
    EXPECT_TRUE(wnd.Cancelled());
    EXPECT_FALSE(wnd.HasWindow());
    EXPECT_TRUE(owner.isEnabled());
}

TEST(ProgressWndTest, CallsWithoutWindowAreHarmless)
{
    CProgressWnd wnd;
    EXPECT_FALSE(wnd.HasWindow());
    wnd.SetRange(0, 10);
    wnd.SetText("x");
    // Without a window there is no earlier position to return, so the answer is 0.
    EXPECT_EQ(wnd.SetPos(5), 0);
    wnd.Clear();
    wnd.DestroyWindow();
}

TEST(MacProgressCtrlTest, EmptyBarShowsOnlyTheBackground)
{
    CMacProgressCtrl bar;
    bar.resize(100, 15);
    // All three bytes are equal, so the expected colour does not depend on the byte order.
    bar.SetBkColor(0x969696);
    bar.SetRange(0, 100);
    bar.SetPos(0);
    QImage image = bar.grab().toImage();
    for (int x = 0; x < image.width(); x += 7)
        for (int y = 0; y < image.height(); y += 3)
            ASSERT_EQ(image.pixelColor(x, y), QColor(0x96, 0x96, 0x96)) << x << "," << y;
    // The bar is 100 pixels wide for a range of 100, so one step is one pixel: position 50 puts
    // the edge at column 50, with column 25 filled and column 80 still background. Row 7 is the
    // middle of the 15.
    bar.SetPos(50);
    image = bar.grab().toImage();
    EXPECT_EQ(image.pixelColor(25, 7), brl::ToQColor(bar.Shades().light3));
    EXPECT_EQ(image.pixelColor(80, 7), QColor(0x96, 0x96, 0x96));
    EXPECT_EQ(image.pixelColor(50, 7), brl::ToQColor(bar.Shades().edgeMiddle));
}

TEST(MacProgressCtrlTest, StripesMoveWhileIndeterminate)
{
    CMacProgressCtrl bar;
    bar.resize(100, 15);
    bar.SetIndeterminate(true);
    EXPECT_EQ(bar.StripeOffset(), 0);
    // The bar is never shown, so the stripes must advance without being visible; WaitFor lets the
    // events run meanwhile.
    EXPECT_TRUE(brl::test::WaitFor([&] { return bar.StripeOffset() > 0; }));
    bar.SetIndeterminate(false);
    EXPECT_FALSE(bar.IsIndeterminate());
}

} // namespace
