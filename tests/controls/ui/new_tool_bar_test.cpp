// The menu-style tool bar on pixels: the strip's top-left colour becomes transparent (content
// of that colour too), dimmed and grey-tinted images, and the hot, pressed and checked button
// backgrounds of drawing modes 3 and 11; a disabled button never gets the hot background.
#include "controls/ui/new_tool_bar.h"

#include "controls/menu_colors.h"
#include "controls/ui/new_menu.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

using namespace brl;

ColorRef At(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return MakeRgb(qRed(p), qGreen(p), qBlue(p));
}

class NewToolBarTest : public ::testing::Test {
protected:
    void SetUp() override { CNewMenu::InitGlobals(); }
    void TearDown() override { CNewMenu::ReleaseGlobals(); }

    // Two 4x4 cells: a key colour around a red, and a blue pixel of the key colour inside.
    static QImage Strip()
    {
        QImage strip(8, 4, QImage::Format_RGB32);
        strip.fill(QColor(0, 128, 128));
        strip.setPixel(1, 1, qRgb(200, 0, 0));
        strip.setPixel(5, 1, qRgb(0, 0, 255));
        return strip;
    }
    QImage Render(unsigned state, int mode, int imageIndex = -1)
    {
        QImage out(24, 22, QImage::Format_ARGB32);
        out.fill(Qt::white);
        QPainter p(&out);
        bar.PaintButton(p, out.rect(), imageIndex, state, mode);
        return out;
    }

    CNewToolBar bar;
};

TEST_F(NewToolBarTest, TheTopLeftColourIsTransparentEvenInsideAPicture)
{
    QImage strip = Strip();
    strip.setPixel(6, 2, qRgb(0, 128, 128));   // content that happens to match the corner
    ASSERT_TRUE(bar.LoadImages(strip, QSize(4, 4)));
    ASSERT_EQ(bar.ImageCount(), 2);
    EXPECT_EQ(qAlpha(bar.NormalImage(0).pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(bar.NormalImage(1).pixel(2, 2)), 0);
    EXPECT_EQ(At(bar.NormalImage(0), 1, 1), MakeRgb(200, 0, 0));
    // Dimmed: darkened by 50; disabled: grey tinted, transparency kept.
    EXPECT_EQ(At(bar.DimmedImage(0), 1, 1), Darken(50, MakeRgb(200, 0, 0)));
    EXPECT_EQ(At(bar.DisabledImage(0), 1, 1), DisabledIconPixel(MakeRgb(200, 0, 0), DisabledIconTint()));
    EXPECT_EQ(qAlpha(bar.DisabledImage(0).pixel(0, 0)), 0);
    EXPECT_FALSE(bar.LoadImages(QImage(), QSize(4, 4)));
}

TEST_F(NewToolBarTest, ButtonBackgroundsOfThe2003Mode)
{
    const QImage hot = Render(CNewToolBar::kHot, 11);
    EXPECT_EQ(At(hot, 0, 5), 0x840204u);                       // frame
    EXPECT_EQ(At(hot, 5, 20), 0x840204u);                      // bottom edge one pixel higher
    EXPECT_EQ(At(hot, 5, 21), 0xFFFFFFu);
    const ColorRef top = At(hot, 5, 1), bottom = At(hot, 5, 19);
    EXPECT_NEAR(RedOf(top), RedOf(0xDBEFFA), 12);
    EXPECT_NEAR(BlueOf(top), BlueOf(0xDBEFFA), 12);
    EXPECT_NEAR(GreenOf(bottom), GreenOf(0x97D4FF), 12);
    EXPECT_NEAR(BlueOf(bottom), BlueOf(0x97D4FF), 12);

    const QImage pressed = Render(CNewToolBar::kHot | CNewToolBar::kSelected, 11);
    EXPECT_NEAR(RedOf(At(pressed, 5, 1)), RedOf(0x6B97F2), 12);
    EXPECT_NEAR(BlueOf(At(pressed, 5, 19)), BlueOf(0xA3CAF9), 12);
    EXPECT_EQ(At(pressed, 0, 5), 0x840204u);

    const QImage checked = Render(CNewToolBar::kChecked, 11);
    EXPECT_EQ(At(checked, 5, 5), 0xC2EEFFu);
    EXPECT_EQ(At(checked, 0, 5), 0x840204u);

    const QImage disabled = Render(CNewToolBar::kHot | CNewToolBar::kDisabled, 11);
    EXPECT_EQ(At(disabled, 5, 5), 0xFFFFFFu);
    EXPECT_EQ(At(disabled, 0, 5), 0xFFFFFFu);
}

TEST_F(NewToolBarTest, ImagesByStateInTheXpMode)
{
    ASSERT_TRUE(bar.LoadImages(Strip(), QSize(4, 4)));
    const QImage hot = Render(CNewToolBar::kHot, 3, 0);
    EXPECT_EQ(At(hot, 5, 10), GetSelectionColor());
    // The hot picture is raised one pixel up and left, over its shadow.
    const int x = (24 - 4) / 2 + 1 - 1, y = (22 - 4) / 2 + 1 - 1;
    EXPECT_EQ(At(hot, x, y), MakeRgb(200, 0, 0));
    EXPECT_EQ(At(hot, x + 2, y + 2), Dim70(GetSelectionColor()));

    const QImage idle = Render(0, 3, 0);
    EXPECT_EQ(At(idle, x + 1, y + 1), Darken(50, MakeRgb(200, 0, 0)));
    EXPECT_EQ(At(idle, 5, 10), 0xFFFFFFu);
    const QImage disabled = Render(CNewToolBar::kDisabled | CNewToolBar::kHot, 3, 0);
    EXPECT_EQ(At(disabled, x + 1, y + 1), DisabledIconPixel(MakeRgb(200, 0, 0), DisabledIconTint()));
    EXPECT_EQ(At(disabled, 5, 10), 0xFFFFFFu);
}

TEST_F(NewToolBarTest, TheComposeToolBarLoadsItsButtons)
{
    ASSERT_TRUE(bar.LoadToolBar(316));
    EXPECT_EQ(bar.ImageCount(), 15);
    for (int command : {1390, 1528, 32779, 32780, 32778, 32781, 32782, 32783, 1056, 32952, 1813, 1814, 1815, 1415, 1053})
        EXPECT_NE(bar.Button(command), nullptr) << command;
    int separators = 0;
    for (QAction* a : bar.actions())
        separators += a->isSeparator();
    EXPECT_EQ(separators, 4);
    int chosen = 0;
    QObject::connect(&bar, &CNewToolBar::commandTriggered, [&](int command) { chosen = command; });
    bar.Button(32781)->click();
    EXPECT_EQ(chosen, 32781);
}

} // namespace
