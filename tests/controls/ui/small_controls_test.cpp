// Tabs, statics, the link and the icon list.
#include "controls/control_env.h"
#include "controls/ui/desktop_open.h"
#include "controls/ui/hyperlink.h"
#include "controls/ui/icon_list_box.h"
#include "controls/ui/static_controls.h"
#include "controls/ui/ui_support.h"
#include "controls/ui/xp_tab_ctrl.h"
#include "platform/codec.h"
#include "tests/support/test_env.h"
#include "tests/support/whole_on_screen.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTabBar>
#include <gtest/gtest.h>

namespace {

// Plays a user's click by sending the press and release straight to the inner tab bar, at the
// middle of the tab. Delivery is immediate, so callers can check the outcome on the next line.
// SetCurSel cannot stand in for it, because a change made by the program is not reported.
void ClickTab(CXPTabCtrl& tab, int index)
{
    QTabBar* bar = tab.TabBar();
    QPoint at = bar->tabRect(index).center();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(bar->mapToGlobal(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    // The last button argument is the state after the event: the left button is down after the
    // press and nothing is held after the release.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(bar->mapToGlobal(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
}

// The parameter says whether visual styles are available; switching and notifying must work the
// same with themed and plain drawing.
class TabTest : public ::testing::TestWithParam<bool> {};

TEST_P(TabTest, OnlyUserChangesReachTheSwitchRoutine)
{
    brl::SetVisualStylesAvailable(GetParam());
    std::vector<int> switched;
    // The handler is static, shared by all tab controls, and captures a local vector by reference.
    // It has to be taken out before the test returns, or a later tab change would write to a dead
    // vector.
    CXPTabCtrl::SetTabSwitchHandler([&](int id) { switched.push_back(id); });
    CXPTabCtrl tab(nullptr, TCS_FIXEDWIDTH);
    brl::SetControlId(&tab, 6000);
    tab.resize(600, 200);
    // Inserting at the current count appends, giving the indexes 0, 1 and 2.
    for (const char* text : {"a", "b", "c"})
        tab.InsertItem(tab.GetItemCount(), text);
    tab.SetItemSize(QSize(130, 33));
    tab.show();
    EXPECT_EQ(tab.IsThemedDrawing(), GetParam());
    EXPECT_EQ(tab.GetItemRect(1).size(), QSize(130, 33));
    tab.SetCurSel(2);
    EXPECT_TRUE(switched.empty());
    ClickTab(tab, 0);
    EXPECT_EQ(tab.GetCurSel(), 0);
    ClickTab(tab, 0);   // the selected tab again
    // The handler receives the control's id, not the tab index. Of the three changes so far,
    // SetCurSel(2) is silent, the click from 2 to 0 reports 6000, and the second click on 0
    // changes nothing.
    EXPECT_EQ(switched, std::vector<int>{6000});
    // A notification message replaces the routine.
    QSignalSpy messages(&tab, &CXPTabCtrl::parentMessage);
    tab.SetNotificationMessage(0x8010);
    ClickTab(tab, 1);
    EXPECT_EQ(switched.size(), 1u);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages[0][0].toInt(), 0x8010);
    CXPTabCtrl::SetTabSwitchHandler({});
    // Availability is a global setting, so the plain run must put it back for the tests that
    // follow.
    brl::SetVisualStylesAvailable(true);
}

INSTANTIATE_TEST_SUITE_P(ThemedAndPlain, TabTest, ::testing::Bool());

TEST(TabCtrlTest, OrientationFollowsTheStyle)
{
    CXPTabCtrl tab(nullptr, TCS_BOTTOM);
    tab.resize(300, 200);
    tab.InsertItem(0, "x");
    EXPECT_EQ(tab.Orientation(), 1);
    EXPECT_EQ(tab.TabBar()->shape(), QTabBar::RoundedSouth);
    // With the tabs at the bottom, the page area has to end above them.
    EXPECT_LT(tab.DisplayRect().bottom(), tab.GetItemRect(0).top());
    // In the Windows headers TCS_RIGHT and TCS_BOTTOM are the same bit, and TCS_VERTICAL decides
    // which side it means. The orientation therefore goes from 1 to 3, not back to 1.
    tab.SetTabStyle(TCS_VERTICAL | TCS_RIGHT);
    EXPECT_EQ(tab.Orientation(), 3);
}

TEST(TabCtrlTest, TabBackColours)
{
    CTabBack back;
    brl::SetMainThemeActive(true);
    back.SetTabPageFlag(true);
    // Colours hold red in the lowest byte, so 0xF4F7F7 is red F7, green F7, blue F4. A tab page
    // takes this fixed colour under the theme and the system's button face without it; with the
    // page flag off, the colour tone decides.
    EXPECT_EQ(back.BackgroundColor(), 0xF4F7F7u);
    brl::SetMainThemeActive(false);
    EXPECT_EQ(back.BackgroundColor(), brl::GetSysColor(brl::SysColor::ButtonFace));
    back.SetTabPageFlag(false);
    brl::SetColorTone(1);
    EXPECT_EQ(back.BackgroundColor(), 0xFFF8F0u);
    // Tone and theme are global, so both are reset for later tests.
    brl::SetColorTone(0);
    brl::SetMainThemeActive(true);
}

TEST(StaticTest, SeparatorDirectionAndCaption)
{
    CSeparator square;
    square.resize(20, 20);
    // Direction follows the size: only a height greater than the width makes it vertical, and
    // equal sides count as horizontal.
    EXPECT_FALSE(square.IsVertical());
    square.resize(10, 40);
    EXPECT_TRUE(square.IsVertical());
    CSeparator line(nullptr, SS_CENTER);
    line.resize(200, 20);
    line.SetText("Title");
    QImage image = line.grab().toImage();
    // Without a caption the middle is the etched line; the caption hides it there.
    CSeparator plain;
    // The same size as the captioned line, so that pixel (100, 8) is the same spot in both images.
    plain.resize(200, 20);
    QImage plainImage = plain.grab().toImage();
    EXPECT_NE(image.pixelColor(100, 8), plainImage.pixelColor(100, 8));
}

TEST(StaticTest, GradientCaption)
{
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette pal = parent.palette();
    // An unusual colour, so that finding it later proves the parent shows through where no
    // gradient is painted.
    pal.setColor(QPalette::Window, QColor(1, 2, 3));
    parent.setPalette(pal);
    parent.resize(200, 30);
    auto* caption = new CGradientStatic(&parent);
    caption->setGeometry(0, 0, 200, 30);
    // With red in the lowest byte, the gradient runs from red on the left to blue on the right.
    // The checks use limits of 250 and 5 because the colour is already changing close to the ends.
    caption->SetColors(0x0000FF, 0xFF0000, 0xFFFFFF);
    QImage image = parent.grab().toImage();
    EXPECT_GT(image.pixelColor(0, 15).red(), 250);
    EXPECT_LT(image.pixelColor(0, 15).blue(), 5);
    EXPECT_GT(image.pixelColor(197, 15).blue(), 250);
    caption->SetGradientAvailable(false);
    image = parent.grab().toImage();
    EXPECT_EQ(image.pixelColor(2, 15), QColor(1, 2, 3));
}

TEST(HyperLinkTest, TextAndTargetStandInForEachOther)
{
    CHyperLink noText(nullptr, "", "https://example.jp/");
    EXPECT_EQ(noText.text(), QStringLiteral("https://example.jp/"));
    CHyperLink noTarget(nullptr, "https://example.org/", "");
    EXPECT_EQ(noTarget.GetURL(), "https://example.org/");
    EXPECT_EQ(noTarget.toolTip(), QStringLiteral("https://example.org/"));
    EXPECT_TRUE(noTarget.font().underline());
}

TEST(HyperLinkTest, ClickOpensTargetOrReportsTheFailure)
{
    brl::test::MessageCapture capture;
    std::vector<QUrl> opened;
    bool succeed = true;
    // Replaces the desktop's opener, so nothing is launched. The lambda reads succeed by
    // reference, so changing the variable later makes the next call fail. It captures locals and
    // must be removed at the end.
    brl::SetUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return succeed;
    });
    CHyperLink link(nullptr, "祝日について", "https://example.jp/holiday");
    link.resize(100, 20);
    EXPECT_EQ(link.CurrentColour(), brl::MakeRgb(0, 0, 238));
    link.OpenTarget();
    EXPECT_TRUE(link.GetVisited());
    EXPECT_EQ(link.CurrentColour(), brl::MakeRgb(85, 26, 139));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.jp/holiday")));
    succeed = false;
    link.OpenTarget();
    // A failed opening also takes back the visited mark left by the earlier success.
    EXPECT_FALSE(link.GetVisited());
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text,
              brl::DesktopOpenFailureText(QUrl(QStringLiteral("https://example.jp/holiday")),
                                          brl::DesktopOpenResult::NoApplication));
    brl::SetUrlOpener({});
}

TEST(HyperLinkTest, HoverColourWhileTheMouseIsOver)
{
    CHyperLink link(nullptr, "link", "https://example.jp/");
    link.resize(100, 20);
    QMouseEvent inside(QEvent::MouseMove, QPointF(5, 5), QPointF(link.mapToGlobal(QPoint(5, 5))), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&link, &inside);
    EXPECT_TRUE(link.IsMouseOver());
    EXPECT_EQ(link.CurrentColour(), link.GetHoverColour());
    // The link is 100 wide, so x = 500 lies outside, yet the event is still delivered to it. The
    // link must judge by the position, not by having received a move.
    QMouseEvent outside(QEvent::MouseMove, QPointF(500, 5), QPointF(link.mapToGlobal(QPoint(500, 5))), Qt::NoButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&link, &outside);
    EXPECT_FALSE(link.IsMouseOver());
}

TEST(HyperLinkTest, FitsItselfToItsText)
{
    QWidget parent;
    auto* link = new CHyperLink(&parent, "abc", "https://example.jp/");
    link->setAlignment(Qt::AlignRight);
    link->setGeometry(100, 10, 300, 40);
    link->PositionWindow();
    QSize extent = link->fontMetrics().size(Qt::TextSingleLine, link->text());
    // Right alignment keeps the right edge in place: 100 + 300 - 1 = 399. A text 20 pixels wide
    // would leave the link at columns 380 to 399.
    EXPECT_EQ(link->geometry().right(), 399);
    EXPECT_EQ(link->width(), extent.width());
    EXPECT_EQ(link->height(), extent.height());
}

TEST(IconListBoxTest, LinesKeepTheirImageIndex)
{
    CIconListBox box;
    EXPECT_EQ(box.AddString("a"), 0);
    EXPECT_EQ(box.InsertString(0, "b", 3), 0);
    EXPECT_EQ(box.AddPlainString("c"), 2);
    EXPECT_EQ(box.GetItemData(0), 3);
    EXPECT_EQ(box.GetItemData(1), -1);
    EXPECT_EQ(box.GetItemData(2), 0);
    box.SetItemImage(1, 5);
    EXPECT_EQ(box.GetItemData(1), 5);
    EXPECT_EQ(box.sizeHintForRow(0), CIconListBox::kLineHeight);
}

// Each line shows its whole text in the desktop fonts users have: its row on the screen holds
// every dark pixel of the text drawn alone at the same place, unclipped. The ordinary 9 pt
// desktop keeps the 16-pixel lines.
TEST(IconListBoxTest, LinesShowTheirWholeTextsAtLargerFonts)
{
    // Full-width Japanese characters fill the height of the line, and "gjy" has descenders, which
    // a row that is too low would cut first.
    const QString texts[] = {QStringLiteral(u"メールサーバー"), QStringLiteral(u"表示カスタマイズ"),
                             QStringLiteral(u"電子署名、暗号化"), QStringLiteral(u"Paging (gjy)")};
    for (const int points : {9, 12, 16}) {
        CIconListBox box;
        box.setFont(QFont(QStringLiteral("Noto Sans CJK JP"), points));
        for (const QString& text : texts)
            box.AddString(brl::FromQString(text));
        // Wide enough for the longest line and high enough for 20, so no row is cut by the edge of
        // the box or scrolled away.
        box.resize(box.WidthNeeded(), 20 * box.LineHeight());
        // The box is never shown, so the layout is forced here; the row rectangles read below
        // depend on it.
        box.doItemsLayout();
        if (points == 9)
            EXPECT_EQ(box.sizeHintForRow(0), CIconListBox::kLineHeight);
        const QImage shown = box.viewport()->grab().toImage();
        for (int i = 0; i < box.count(); ++i) {
            const QRect row = box.visualItemRect(box.item(i));
            // The spare 200 pixels each way, with the text placed 100 down, leave room for
            // whatever reaches beyond the row. Those pixels count in this image but are lost in a
            // clipped list row, so the comparison fails.
            QImage alone(shown.width() + 200, row.height() + 200, QImage::Format_RGB32);
            alone.fill(Qt::white);
            {
                QPainter painter(&alone);
                painter.setFont(box.font());
                painter.setPen(Qt::black);
                // Starts 4 pixels in and centres vertically over the row's height, matching where
                // the list puts its text.
                painter.drawText(QRect(4, 100, row.width() - 4, row.height()),
                                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, texts[i]);
            }
            EXPECT_EQ(brl::test::DarkPixelsIn(shown, row), brl::test::DarkPixelsIn(alone, alone.rect()))
                << points << " pt, " << texts[i].toStdString() << ": a row of " << row.width() << "x" << row.height();
        }
    }
}

} // namespace
