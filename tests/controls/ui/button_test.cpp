// The owner-drawn button: clicks, check-box mode, colours, hover rules and icon slots.
#include "controls/ui/button_st.h"

#include "controls/ui/icon_resources.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Drives the button with hand-made mouse events and reads the result from its state, its signals
// or its rendered pixels. Most tests never show the button: events are sent straight to it and
// grabbing renders it off screen. The popup test does show a window, because it needs a real menu
// and its position. Solid one-colour icons let a single pixel tell which icon was drawn.
QIcon SolidIcon(Qt::GlobalColor color)
{
    QPixmap pm(16, 16);
    pm.fill(color);
    return QIcon(pm);
}

// The position is in widget coordinates and is mapped to the screen for the event. The first
// button argument is the one that changed, none for a move; the second is the set still held
// afterwards, so a release passes none. The event is delivered before this returns, so callers can
// check the button straight away.
void Send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Grabbing paints the widget into a pixmap even if it was never shown, so each call reflects the
// current state.
QColor CentrePixel(QWidget* w)
{
    QImage image = w->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(ButtonTest, DoubleClickGivesTwoClicks)
{
    CXPStyleButtonST button;
    button.resize(60, 24);
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    QPoint c(30, 12);
    Send(&button, QEvent::MouseButtonPress, c, Qt::LeftButton, Qt::LeftButton);
    Send(&button, QEvent::MouseButtonRelease, c, Qt::LeftButton, Qt::NoButton);
    // Qt reports the second press of a double-click as its own event type. A button that ignored
    // it would count only one click here.
    Send(&button, QEvent::MouseButtonDblClick, c, Qt::LeftButton, Qt::LeftButton);
    Send(&button, QEvent::MouseButtonRelease, c, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicks.count(), 2);
}

TEST(ButtonTest, CheckBoxModeFlipsOnEveryClick)
{
    CXPStyleButtonST button;
    button.resize(60, 24);
    // The call reports success even though the state does not change in this mode.
    EXPECT_EQ(button.SetCheckState(1), CButtonST::ST_OK);
    EXPECT_EQ(button.GetCheckState(), 0);   // ignored outside check-box mode
    button.SetButtonStyle(BS_AUTOCHECKBOX);
    ASSERT_TRUE(button.IsCheckBoxMode());
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    button.click();
    EXPECT_EQ(button.GetCheckState(), 1);
    button.click();
    EXPECT_EQ(button.GetCheckState(), 0);
    button.click();
    EXPECT_EQ(clicks.count(), 3);
    // Values other than 0 are stored as 1, so 5 reads back as 1.
    button.SetCheckState(5);
    EXPECT_EQ(button.GetCheckState(), 1);
}

TEST(ButtonTest, StyleSetsDefaultFlag)
{
    CXPStyleButtonST button;
    // The button type has to be recognised even when other style bits are set beside it.
    button.SetButtonStyle(0x10000000 | BS_DEFPUSHBUTTON);
    EXPECT_TRUE(button.IsDefaultButton());
    EXPECT_FALSE(button.IsCheckBoxMode());
    button.SetButtonStyle(BS_PUSHBUTTON);
    EXPECT_FALSE(button.IsDefaultButton());
}

TEST(ButtonTest, ColourSlotsAndAlignment)
{
    CXPStyleButtonST button;
    ColorRef before = 0;
    ASSERT_EQ(button.GetColor(0, &before), CButtonST::ST_OK);
    // Index 6 is refused for writing and for reading alike, while index 2 works for both.
    EXPECT_EQ(button.SetColor(6, 0x123456), CButtonST::ST_INVALIDINDEX);
    EXPECT_EQ(button.GetColor(6, &before), CButtonST::ST_INVALIDINDEX);
    EXPECT_EQ(button.SetColor(2, 0x123456), CButtonST::ST_OK);
    ColorRef after = 0;
    button.GetColor(2, &after);
    EXPECT_EQ(after, 0x123456u);
    EXPECT_EQ(button.SetImageAlignment(3), CButtonST::ST_INVALIDALIGN);
    EXPECT_EQ(button.SetImageAlignment(2), CButtonST::ST_OK);
}

TEST(ButtonTest, HoverNeedsAnActiveWindowUnlessTrackingAlways)
{
    CXPStyleButtonST button;
    button.resize(60, 24);
    // The first check depends on this: without an active window and without constant tracking, a
    // move must not light the button.
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    Send(&button, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(button.IsHovered());
    button.SetTrackAlways(true);
    Send(&button, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(button.IsHovered());
    // A lit button stays lit while the mouse moves over it with the button held.
    Send(&button, QEvent::MouseMove, QPoint(12, 10), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(button.IsHovered());
    // x 200 lies outside the 60 pixel wide button, which ends the hover without a leave event.
    Send(&button, QEvent::MouseMove, QPoint(200, 10), Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(button.IsHovered());
    // Entered with the left button held, it does not light up.
    Send(&button, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(button.IsHovered());
    // Disabling ends the hover.
    Send(&button, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::NoButton);
    // Confirms that the button is lit first; otherwise the check after disabling would prove
    // nothing.
    ASSERT_TRUE(button.IsHovered());
    button.setEnabled(false);
    EXPECT_FALSE(button.IsHovered());
}

TEST(ButtonTest, ButtonThatIsNotFlatNeverLightsUp)
{
    CXPStyleButtonST button;
    button.resize(60, 24);
    // Constant tracking rules out the missing active window as a reason, so only the style can
    // keep the button dark.
    button.SetTrackAlways(true);
    button.SetFlatStyle(false);
    Send(&button, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(button.IsHovered());
}

TEST(ButtonTest, CheckedButtonShowsItsHoverIconAndEmptyCaptionCentresIt)
{
    CXPStyleButtonST button;
    button.resize(40, 40);
    button.SetButtonStyle(BS_AUTOCHECKBOX);
    // The first icon is for the hover state and the second for the normal one. Unchecked, the
    // button shows blue; checked, it shows red although no mouse is over it. Without a caption the
    // 16 pixel icon sits in the middle of the 40 by 40 button, where the pixel is read.
    button.SetIcon(SolidIcon(Qt::red), SolidIcon(Qt::blue), 16);
    EXPECT_EQ(CentrePixel(&button), QColor(Qt::blue));
    button.SetCheckState(1);
    EXPECT_EQ(CentrePixel(&button), QColor(Qt::red));
    // A null first icon only releases the images.
    button.SetIcon(QIcon());
    EXPECT_FALSE(button.HasIcon(0));
    EXPECT_FALSE(button.HasIcon(1));
}

// A resource icon is drawn when it is first shown: the button shows the same pixels, at every
// size asked of it, as with the icon drawn at once.
TEST(ButtonTest, AResourceIconShowsAsTheIconDrawnAtOnce)
{
    for (const auto& [id, size] : {std::pair{566, 32}, {163, 32}, {350, 16}, {687, 16}, {9999, 16}, {1, 24}}) {
        SCOPED_TRACE(id);
        const QPixmap drawn = brl::LoadIconPixmap(id, size);
        const QIcon atOnce(drawn);
        const QIcon later = brl::LoadIconResource(id, size);
        EXPECT_FALSE(later.isNull());
        EXPECT_EQ(later.availableSizes(), atOnce.availableSizes());
        // Asks for the icon's own size, half of it, a shape that is not square and a fixed 64, so
        // that scaling and limits are compared and not just the plain case.
        for (const QSize asked : {QSize(size, size), QSize(size / 2, size / 2), QSize(size * 2, size), QSize(64, 64)}) {
            EXPECT_EQ(later.actualSize(asked), atOnce.actualSize(asked));
            EXPECT_EQ(later.pixmap(asked).toImage(), atOnce.pixmap(asked).toImage());
            EXPECT_EQ(later.pixmap(asked, QIcon::Disabled).toImage(), atOnce.pixmap(asked, QIcon::Disabled).toImage());
        }
        // The two buttons differ only in how the icon was set. Size and caption are the same, so a
        // difference in the grabbed images comes from the icon.
        CXPStyleButtonST shown, reference;
        for (CXPStyleButtonST* button : {&shown, &reference}) {
            button->resize(size + 20, size + 12);
            button->SetCaption(QStringLiteral("OK"));
        }
        shown.SetIconResourceSized(id, size);
        reference.SetIcon(atOnce, atOnce, size);
        EXPECT_EQ(shown.grab().toImage(), reference.grab().toImage());
    }
}

TEST(ButtonTest, FaceUsesTheStateColours)
{
    CXPStyleButtonST button;
    button.resize(40, 20);
    button.SetColor(CButtonST::BTNST_COLOR_BK_OUT, 0x0000FF);   // red, COLORREF order
    button.SetColor(CButtonST::BTNST_COLOR_BK_IN, 0x00FF00);
    EXPECT_EQ(CentrePixel(&button), QColor(255, 0, 0));
    button.SetTrackAlways(true);
    // The move lights the button, so the face changes from the OUT colour to the IN colour.
    Send(&button, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(CentrePixel(&button), QColor(0, 255, 0));
}

TEST(ButtonTest, PopupMenuOpensUnderTheButtonAndReportsTheCommand)
{
    QWidget window;
    window.resize(200, 100);
    auto* button = new CXPStyleButtonST(&window);
    button->setGeometry(10, 10, 80, 24);
    window.show();
    auto* menu = new QMenu;
    menu->addAction(QStringLiteral("first"))->setData(41);
    menu->addAction(QStringLiteral("second"))->setData(42);
    button->SetPopupMenu(menu);
    QSignalSpy commands(button, &CButtonST::popupCommand);
    bool pressedWhileOpen = false;
    QPoint openedAt;
    // The click below does not return until the menu closes, so the checks must be queued
    // beforehand and run inside the menu's own event loop. Queued after the click, they would come
    // too late and nothing would close the menu. A failed assertion in here leaves only the
    // lambda, not the test.
    QTimer::singleShot(0, [&] {
        auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(open, nullptr);
        pressedWhileOpen = button->IsMenuOpen();
        openedAt = open->pos();
        // Makes the second entry current so that Return picks it; its data, 42, is what the signal
        // must carry.
        open->setActiveAction(open->actions()[1]);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(open, &enter);
    });
    button->click();
    EXPECT_TRUE(pressedWhileOpen);
    EXPECT_FALSE(button->IsMenuOpen());
    // The menu's top left corner belongs at the button's lower left corner, in screen coordinates.
    EXPECT_EQ(openedAt, button->mapToGlobal(QPoint(0, button->height())));
    ASSERT_EQ(commands.count(), 1);
    EXPECT_EQ(commands[0][0].toInt(), 42);
}

TEST(ButtonTest, LinkIsCutAt259Bytes)
{
    CXPStyleButtonST button;
    // The link is silently cut rather than refused: 300 bytes go in and 259 remain.
    button.SetLinkUrl(std::string(300, 'a'));
    EXPECT_EQ(button.LinkUrl().size(), 259u);
    button.SetLinkUrl("");
    EXPECT_TRUE(button.LinkUrl().empty());
}

} // namespace
