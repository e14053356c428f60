// Control tips: where a tip goes beside its control, its size, and its pixels shown and
// erased on the window.
#include "controls/ui/mfec_tool_tip.h"
#include "controls/ui/ui_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Checks first where a tip is placed, then that it appears on the host window and goes again.
// Tools are looked up by control id, so a control gets its id before the tip is added and asked
// for by that id. Both tests use this two-line text, which takes 85 by 38 pixels in a host of
// ordinary height.
const std::vector<std::string> kTwoLines = {"0123456789", "abc"};

TEST(MfecToolTipTest, TipsArePlacedBesideTheirControls)
{
    struct Case {
        const char* name;
        QSize host;
        QRect control;
        QRect tip;
    };
    // Normally the tip starts at the control's centre and lower edge: {10, 10, 100, 20} gives (60,
    // 30). Too low, it is pushed up to 300 - 38 - 1 = 261. Too far right, it ends at the centre
    // instead, 370 - 85 = 285, and if that would be negative it starts at 1.
    const Case cases[] = {
        {"under-the-control", {400, 300}, {10, 10, 100, 20}, {60, 30, 85, 38}},
        {"above-the-bottom-edge", {400, 300}, {10, 270, 100, 20}, {60, 261, 85, 38}},
        {"ends-at-the-centre", {400, 300}, {350, 10, 40, 20}, {285, 30, 85, 38}},
        {"from-the-left-edge", {80, 300}, {0, 10, 100, 20}, {1, 30, 85, 38}},
        {"shorter-window-smaller-tip", {400, 30}, {0, 0, 40, 10}, {20, -5, 80, 34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        host.resize(c.host);
        auto* control = new QWidget(&host);
        control->setGeometry(c.control);
        brl::SetControlId(control, 1422);
        CMFECToolTip tip(&host);
        EXPECT_EQ(tip.AddTool(1422, kTwoLines, 0xFFFFFF, 0), 1);
        QRect rect;
        ASSERT_TRUE(tip.CalculateRect(1422, rect));
        EXPECT_EQ(rect, c.tip);
        // An id without a tool returns false, so the rectangle may be used only after a true
        // result.
        EXPECT_FALSE(tip.CalculateRect(9999, rect));
    }
}

TEST(MfecToolTipTest, ShownOnTheWindowAndErasedAgain)
{
    QWidget host;
    host.resize(300, 200);
    host.setAutoFillBackground(true);
    auto* control = new QWidget(&host);
    control->setGeometry(20, 20, 60, 20);
    brl::SetControlId(control, 1173);
    CMFECToolTip tip(&host);
    tip.AddTool(1173, kTwoLines, brl::MakeRgb(255, 255, 200), brl::MakeRgb(0, 0, 160));
    host.show();
    // Taken before the tip is shown, at the point sampled again later, so the last comparison
    // proves that the tip's pixels are gone.
    const QColor hostColour = host.grab().toImage().pixelColor(100, 60);
    QSignalSpy changed(&tip, &CMFECToolTip::tipChanged);

    tip.ShowTipAtPoint(QPoint(30, 30));
    EXPECT_EQ(tip.ShownControl(), 1173);
    tip.ShowTip(1173);   // already shown: nothing happens
    // One signal for two requests: asking for the tip already shown sends nothing.
    EXPECT_EQ(changed.count(), 1);
    const QImage shown = host.grab().toImage();
    EXPECT_EQ(shown.pixelColor(100, 60).toRgb(), QColor(255, 255, 200));   // inside the tip (50, 40, 85, 38)

    tip.RemoveTool(1173);
    // Removing the tool also takes down its visible tip; 0 means that none is shown.
    EXPECT_EQ(tip.ShownControl(), 0);
    EXPECT_EQ(host.grab().toImage().pixelColor(100, 60), hostColour);
    tip.ShowTipAtPoint(QPoint(250, 150));   // over no control
    EXPECT_EQ(tip.ShownControl(), 0);
}

} // namespace
