// The drawn list's row colours and empty-list text, and the header's tips in a real list.
#include "controls/ui/draw_list_ctrl.h"
#include "controls/ui/tool_tip_header_ctrl.h"
#include "controls/ui/ui_support.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Whether any pixel of the band differs from the list's base colour.
bool Inked(const QImage& shot, const QRect& band, const QColor& base)
{
    // QRect's bottom() and right() are the last pixels inside, hence <= in both loops.
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (shot.pixelColor(x, y).toRgb() != base)
                return true;
    return false;
}

TEST(DrawListCtrlTest, EmptyListSaysSoUntilItsFirstRow)
{
    CCDrawListCtrl list;
    list.setHeaderLabels({QStringLiteral("A"), QStringLiteral("B")});
    list.resize(300, 200);
    list.show();
    const QRect place = list.PlaceholderRect();
    // The text starts 13 pixels below the header's lower edge, mapped into the list's coordinates.
    // With the header hidden the same 13 count from the top of the list.
    EXPECT_EQ(place.top(), list.header()->mapTo(&list, QPoint(0, list.header()->height())).y() + 13);
    const QColor base = list.viewport()->palette().color(QPalette::Base).toRgb();
    const int line = list.fontMetrics().height();
    // Grabs again on each call, so every check sees the list as it is then.
    auto shot = [&] { return list.grab().toImage(); };
    const QRect band(20, place.top(), 260, line);
    // Covers rows top - 12 to top - 2, from just under the header to just above the text, so ink
    // here would mean that the text sits too high.
    const QRect gap(20, place.top() - 12, 260, 11);   // between the header and the text
    EXPECT_TRUE(Inked(shot(), band, base));
    EXPECT_FALSE(Inked(shot(), gap, base));

    list.header()->hide();
    EXPECT_EQ(list.PlaceholderRect().top(), 13);

    list.header()->show();
    list.InsertItem(0, "row");
    // The item rectangle is relative to the viewport but the picture is of the whole list, so the
    // viewport's offset is added; 2 more pixels keep the row itself out of the band.
    const QRect below(20, list.visualItemRect(list.topLevelItem(0)).bottom() + list.viewport()->y() + 2, 260, line);
    EXPECT_FALSE(Inked(shot(), below, base));
}

TEST(DrawListCtrlTest, RowsTakeTheColoursOfTheScheme)
{
    CCDrawListCtrl list;
    list.setHeaderLabels({QStringLiteral("A")});
    list.resize(200, 200);
    for (int i = 0; i < 3; ++i)
        list.InsertItem(i, "row");
    // The colour is chosen by item data, not by row number, so the rows get 2, 1 and 5 to keep the
    // two apart.
    list.SetItemData(0, 2);
    list.SetItemData(1, 1);
    list.SetItemData(2, 5);
    list.show();
    auto rowColour = [&](int row) {
        const QRect r = list.visualItemRect(list.topLevelItem(row));
        // Sampled near the right end of the row, away from its short text.
        return list.viewport()->grab().toImage().pixelColor(r.right() - 2, r.center().y()).toRgb();
    };
    const QColor base = list.viewport()->palette().color(QPalette::Base).toRgb();
    EXPECT_EQ(rowColour(0), base);
    EXPECT_EQ(rowColour(1), brl::ToQColor(0xF0F0F0));

    list.m_colorScheme = 1;
    list.viewport()->update();
    EXPECT_EQ(rowColour(0), brl::ToQColor(0xAFE1FF));
    EXPECT_EQ(rowColour(1), base);   // item data 1 keeps the default colours
    EXPECT_EQ(rowColour(2), brl::ToQColor(0x52B5FF));
    // Painting in a scheme only reads the item data; the value is still the one set above.
    EXPECT_EQ(list.GetItemData(2), 5);

    list.m_colorScheme = 3;
    // No update() is needed here, because the grab in rowColour paints the viewport anew and picks
    // up the new scheme.
    EXPECT_EQ(rowColour(0), brl::ToQColor(0x003C00));
}

TEST(ToolTipHeaderCtrlTest, TitleThatDoesNotFitGetsItsTip)
{
    QTreeWidget list;
    auto* header = new CToolTipHeaderCtrl(&list);
    list.setHeader(header);
    list.setHeaderLabels({QStringLiteral("ID"), QStringLiteral("Name")});
    list.resize(400, 200);
    list.show();
    // Widths 200 and 40 put the second column at x 200 to 239, which the expected rectangle below
    // is built from.
    header->resizeSection(0, 200);
    header->resizeSection(1, 40);
    header->CreateTip();
    header->SetColumnTip(0, "Short", 0);
    header->SetColumnTip(1, "A rather long column title", 0);

    // "Short" fits into 200 pixels, and a title that fits gets an empty rectangle.
    EXPECT_TRUE(header->ToolRect(0).isEmpty());
    const QRect tool = header->ToolRect(1);
    ASSERT_FALSE(tool.isEmpty());
    EXPECT_EQ(tool.left(), 200 + 8);   // wider than the column: narrowed on both sides
    // 240 is the first pixel past the column; 8 off for the margin and 1 because right() is the
    // last pixel inside gives 231.
    EXPECT_EQ(tool.right(), 240 - 8 - 1);
    EXPECT_EQ(header->TipAt(tool.center()), QStringLiteral("A rather long column title"));
    EXPECT_TRUE(header->TipAt(QPoint(50, 5)).isEmpty());

    header->resizeSection(1, 300);   // now it fits
    // The rectangle follows the present width: the title was not set again, only the section was
    // widened.
    EXPECT_TRUE(header->ToolRect(1).isEmpty());
}

} // namespace
