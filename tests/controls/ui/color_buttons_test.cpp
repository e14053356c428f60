// The colour button's faces, frames and engraved caption; the image button's layout.
#include "controls/ui/clr_button.h"
#include "controls/ui/sx_button.h"
#include "controls/ui/ui_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using brl::GetSysColor;
using brl::SysColor;
using brl::ToQColor;

// Renders a button off screen and compares single pixels with the expected colours, and checks the
// image button's layout through its rectangles as well. Each call grabs the widget afresh, so a
// change of colour, enabled state or pressed state shows up in the next pixel read. Coordinates
// count from the widget's top left corner, so a 60 by 20 button ends at 59, 19. Colours are
// converted to plain RGB first, so that comparisons do not depend on how the image stores them.
QColor Pixel(QWidget& w, int x, int y)
{
    return w.grab().toImage().pixelColor(x, y).toRgb();
}

TEST(ClrButtonTest, FaceFollowsTheColoursAndTheEnabledState)
{
    CClrButton button;
    button.resize(80, 24);
    const ColorRef chosen = brl::MakeRgb(200, 30, 60);
    // The order is text colour, then face colour.
    button.SetColors(brl::MakeRgb(0, 90, 0), chosen);
    EXPECT_EQ(button.GetTextColor(), brl::MakeRgb(0, 90, 0));   // the text colour, not the face
    EXPECT_EQ(Pixel(button, 4, 4), ToQColor(chosen));

    button.setEnabled(false);
    EXPECT_EQ(Pixel(button, 4, 4), ToQColor(GetSysColor(SysColor::ButtonFace)));
    // The third colour is the face while disabled. Until it is set, a disabled button falls back
    // to the system face and ignores the chosen one.
    button.SetColors3(0, chosen, brl::MakeRgb(1, 2, 3));
    EXPECT_EQ(Pixel(button, 4, 4), QColor(1, 2, 3));

    button.setEnabled(true);
    button.ResetColors();
    EXPECT_EQ(button.GetTextColor(), GetSysColor(SysColor::ButtonText));
    EXPECT_EQ(Pixel(button, 4, 4), ToQColor(GetSysColor(SysColor::ButtonFace)));
}

TEST(ClrButtonTest, RaisedPressedAndDefaultFrames)
{
    CClrButton button;
    button.resize(60, 20);
    button.SetColors(0, brl::MakeRgb(250, 250, 250));
    struct Edge {
        int x, y;
        SysColor colour;
    };
    // The frame is two pixels thick, so each pair of corners is tested on the outer ring (0, 0 and
    // 59, 19) and on the inner one (1, 1 and 58, 18).
    const Edge raised[] = {{0, 0, SysColor::ButtonHighlight}, {59, 19, SysColor::DarkShadow},
                           {1, 1, SysColor::Light3D}, {58, 18, SysColor::ButtonShadow}};
    for (const Edge& e : raised)
        EXPECT_EQ(Pixel(button, e.x, e.y), ToQColor(GetSysColor(e.colour))) << e.x;

    // Presses the button without a mouse event; both rings turn dark at the top left as well.
    button.setDown(true);
    const Edge pressed[] = {{0, 0, SysColor::DarkShadow}, {59, 19, SysColor::DarkShadow},
                            {1, 1, SysColor::ButtonShadow}, {58, 18, SysColor::ButtonShadow}};
    for (const Edge& e : pressed)
        EXPECT_EQ(Pixel(button, e.x, e.y), ToQColor(GetSysColor(e.colour))) << e.x;

    // The default button gets a black line round the edge with the raised frame inside it.
    button.setDown(false);
    button.setDefault(true);
    EXPECT_EQ(Pixel(button, 0, 0), QColor(0, 0, 0));
    EXPECT_EQ(Pixel(button, 59, 19), QColor(0, 0, 0));
    EXPECT_EQ(Pixel(button, 1, 1), ToQColor(GetSysColor(SysColor::ButtonHighlight)));
    EXPECT_EQ(Pixel(button, 58, 18), ToQColor(GetSysColor(SysColor::DarkShadow)));
}

TEST(ClrButtonTest, DisabledCaptionIsEngraved)
{
    CClrButton button;
    QFont font = button.font();
    // Smoothing would blend the caption's edges with the face, and the exact colour matches below
    // could then fail.
    font.setStyleStrategy(QFont::NoAntialias);
    font.setPixelSize(16);
    button.setFont(font);
    button.resize(120, 30);
    button.setText(QStringLiteral("WWWW"));
    // Blue text on a green face means that the white and grey searched for cannot come from the
    // chosen colours.
    button.SetColors(brl::MakeRgb(0, 0, 255), brl::MakeRgb(0, 120, 0));
    button.setEnabled(false);
    const QImage shot = button.grab().toImage();
    bool white = false;
    bool grey = false;
    // Leaves out the two pixel frame on each side, whose own colours could otherwise satisfy the
    // search.
    for (int y = 2; y < 28; ++y)
        for (int x = 2; x < 118; ++x) {
            const QColor c = shot.pixelColor(x, y).toRgb();
            white = white || c == QColor(255, 255, 255);
            grey = grey || c == QColor(128, 128, 128);
        }
    EXPECT_TRUE(white);
    EXPECT_TRUE(grey);
}

TEST(SxButtonTest, AutomaticAndGivenLayouts)
{
    CSXButton button;
    button.resize(120, 32);
    button.setText(QStringLiteral("Send"));
    QPixmap red(16, 16);
    red.fill(Qt::red);
    // A null bitmap is refused with 0, while a usable icon gives 1.
    EXPECT_EQ(button.SetBitmap(QPixmap(), 16, 16), 0);
    ASSERT_EQ(button.SetIcon(QIcon(red), 16, 16), 1);

    // The automatic layout puts the image at the margin of 8 and centres it vertically: (32 - 16)
    // / 2 = 8. The text starts after margin, image and gap.
    EXPECT_EQ(button.ImageRect(), QRect(8, 8, 16, 16));
    EXPECT_EQ(button.TextRect().left(), 8 + 16 + 4);
    EXPECT_EQ(Pixel(button, 12, 16), QColor(255, 0, 0));
    // The setters return the previous value, here the defaults 4 and 8.
    EXPECT_EQ(button.SetImageGap(10), 4);
    EXPECT_EQ(button.SetMargin(2), 8);
    EXPECT_EQ(button.TextRect().left(), 2 + 16 + 10);

    // Given positions; -1 centres that axis.
    EXPECT_EQ(button.SetImagePos(QPoint(-1, 3)), QPoint(0, 0));
    EXPECT_FALSE(button.IsAutoLayout());
    EXPECT_EQ(button.ImageRect(), QRect(52, 3, 16, 16));
    button.SetTextPos(QPoint(70, -1));
    EXPECT_EQ(button.TextRect().left(), 70);
    EXPECT_NEAR(button.TextRect().center().y(), 16, 1);
    EXPECT_EQ(Pixel(button, 56, 6), QColor(255, 0, 0));
    // Setting a gap is what switches back to the automatic layout.
    button.SetImageGap(4);
    EXPECT_TRUE(button.IsAutoLayout());

    QSignalSpy owner(&button, &CSXButton::ownerMessage);
    // The id has to be set before the window is linked, because linking sends the message that
    // carries it.
    brl::SetControlId(&button, 7001);
    QWidget linked;
    button.SetLinkedWindow(&linked);
    ASSERT_EQ(owner.count(), 1);
    EXPECT_EQ(owner[0][0].toInt(), brl::kWmUser + 1);
    EXPECT_EQ(owner[0][1].toInt(), 7001);
}

} // namespace
