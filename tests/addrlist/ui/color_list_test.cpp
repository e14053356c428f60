// The list control: sorting (domain order, reversal, 100,000 rows), the model/view selection,
// colours and marks, the empty text, and the notifications the main window acts on.
#include "addrlist/ui/color_list.h"

#include "platform/codec.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The widget tests run without a display; set before the test main creates the application.
struct OffscreenDefaults {
    OffscreenDefaults() { setenv("QT_QPA_PLATFORM", "offscreen", 0); }
} const g_offscreen;

using brl::AddressListModel;

void AddRow(CColorList& list, std::string_view name, std::string_view address, int image = brl::kImageOrdinaryRow)
{
    list.AppendRow({"", "", name, address, "0", "0", "0"}, image);
}

std::vector<std::string> Column(const AddressListModel& list, int column)
{
    std::vector<std::string> out;
    for (int r = 0; r < list.GetItemCount(); ++r)
        out.emplace_back(list.GetItemText(r, column));
    return out;
}

class ColorListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        list.resize(600, 300);
        list.InitForList(brl::kFirstSlotListId);
        list.InitAddressList(brl::kFirstSlotListId, 1, 0);
    }
    CColorList list;
};

TEST_F(ColorListTest, ShiftClickOnAddressSortsByDomainThenAddress)
{
    AddRow(list, "a", "zed@beta.jp");
    AddRow(list, "b", "amy@gamma.com");
    AddRow(list, "c", "bob@Alpha.org");
    AddRow(list, "d", "Al@beta.jp");
    AddRow(list, "e", "no-at-sign");
    list.List().Changed = 0;

    list.SortByColumnClick(3, true);
    EXPECT_EQ(Column(list.List(), 3),
              (std::vector<std::string>{"no-at-sign", "bob@Alpha.org", "Al@beta.jp", "zed@beta.jp", "amy@gamma.com"}));
    // Sorting reorders rows but is no edit of the list.
    EXPECT_EQ(list.List().Changed, 0);

    // A second click on the sorted column reverses it; without Shift the whole addresses
    // are compared, ignoring ASCII case.
    list.SortByColumnClick(3, false);
    EXPECT_EQ(Column(list.List(), 3),
              (std::vector<std::string>{"zed@beta.jp", "no-at-sign", "bob@Alpha.org", "amy@gamma.com", "Al@beta.jp"}));
    EXPECT_EQ(list.List().SortAscending, 0);
    EXPECT_EQ(list.header()->sortIndicatorOrder(), Qt::DescendingOrder);
    list.SortByColumnClick(3, false);
    EXPECT_EQ(Column(list.List(), 3),
              (std::vector<std::string>{"Al@beta.jp", "amy@gamma.com", "bob@Alpha.org", "no-at-sign", "zed@beta.jp"}));
    // Another column starts ascending.
    list.SortByColumnClick(2, false);
    EXPECT_EQ(list.List().SortAscending, 1);
    EXPECT_EQ(list.List().GetItemText(0, 2), "a");
}

// ァ (83 40) and the full-width blank (81 40) end in the at sign's byte: the domain that a
// Shift+click sorts by is the one after the at sign the address shows.
TEST_F(ColorListTest, TheDomainSortTakesTheAtSignTheAddressShows)
{
    const std::string small = "ァ"_sj, blank = "　"_sj;
    AddRow(list, "a", "zed@c.jp");
    AddRow(list, "b", small + "@b.jp");
    AddRow(list, "c", "amy" + blank + "x@a.jp");
    AddRow(list, "d", "bob" + small + "a.jp");
    list.SortByColumnClick(3, true);
    EXPECT_EQ(Column(list.List(), 3),
              (std::vector<std::string>{"bob" + small + "a.jp", "amy" + blank + "x@a.jp", small + "@b.jp", "zed@c.jp"}));
}

TEST_F(ColorListTest, TextSortIgnoresLeadingQuoteAndKeepsTrailBytesAndImagesWithRows)
{
    // "ア" is 0x83 0x41: its trail byte is an 'A' that must not be folded to 'a'.
    AddRow(list, "\"b", "1@x");
    AddRow(list, "ア"_sj, "2@x", brl::kImageExcludedRow);
    AddRow(list, "A", "3@x");
    AddRow(list, "\x83\x61", "4@x");
    list.List().SetSelected(1, true);
    list.SyncSelectionFromList();

    list.SortList(2, true);
    EXPECT_EQ(Column(list.List(), 3), (std::vector<std::string>{"3@x", "1@x", "2@x", "4@x"}));
    EXPECT_EQ(list.List().GetImage(2), brl::kImageExcludedRow);
    // The selection moved with its row, in the model and in the view.
    EXPECT_TRUE(list.List().IsSelected(2));
    EXPECT_EQ(list.SelectedRows(), std::vector<int>{2});
    EXPECT_TRUE(list.selectionModel()->isRowSelected(2, QModelIndex()));

    // Column 0 sorts by the row image.
    list.SortList(0, false);
    EXPECT_EQ(list.List().GetImage(0), brl::kImageExcludedRow);
}

TEST_F(ColorListTest, NotSendListSortsRegistrationDateAsDate)
{
    CColorList ns;
    ns.InitForList(brl::kNotSendListId);
    ns.AppendRow({"a", "a@x", "10:00 01/02/2024"});
    ns.AppendRow({"b", "b@x", "09:00 12/31/2023"});
    ns.AppendRow({"c", "c@x", "CSV File"});
    ns.AppendRow({"d", "d@x", "08:30 01/02/2024"});
    ns.SortList(2, true);
    EXPECT_EQ(Column(ns.List(), 0), (std::vector<std::string>{"c", "b", "d", "a"}));
}

// Rows that leave the list in one go (a send taking out its delivered rows) reach the view as
// removed runs, without a reset; the remaining rows keep their selection in the list and the view.
TEST_F(ColorListTest, RowsRemovedInOneGoReachTheViewRowByRow)
{
    for (int i = 0; i < 10; ++i)
        AddRow(list, "n" + std::to_string(i), "a" + std::to_string(i) + "@example.jp");
    list.show();
    list.SetRowSelected(4, true);
    list.SetRowSelected(8, true);
    QSignalSpy resets(list.model(), &QAbstractItemModel::modelReset);
    QSignalSpy removals(list.model(), &QAbstractItemModel::rowsRemoved);

    std::vector<bool> remove(10, false);
    for (int r : {0, 1, 2, 5, 9})
        remove[static_cast<std::size_t>(r)] = true;
    list.List().RemoveRows(remove);

    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(removals.count(), 3);   // the runs 9, 5 and 0-2, from the last
    EXPECT_EQ(removals[0][1].toInt(), 9);
    EXPECT_EQ(removals[2][1].toInt(), 0);
    EXPECT_EQ(removals[2][2].toInt(), 2);
    ASSERT_EQ(list.model()->rowCount(), 5);
    EXPECT_EQ(Column(list.List(), 3), (std::vector<std::string>{"a3@example.jp", "a4@example.jp", "a6@example.jp",
                                                                "a7@example.jp", "a8@example.jp"}));
    for (int r = 0; r < 5; ++r) {
        const bool selected = r == 1 || r == 4;
        EXPECT_EQ(list.List().IsSelected(r), selected) << r;
        EXPECT_EQ(list.selectionModel()->isRowSelected(r, QModelIndex()), selected) << r;
    }
}

// A list shown by the control may go first (the window's lists at its close): the view is
// left showing the control's own empty list, and the gone list is never touched again.
TEST_F(ColorListTest, AListThatGoesFirstLeavesTheViewEmpty)
{
    auto outside = std::make_unique<AddressListModel>();
    outside->InitForList(brl::kFirstSlotListId + 1);
    outside->AppendRow({"", "", "n", "a@example.jp", "0", "0", "0"});
    list.show();
    list.AttachList(outside.get());
    ASSERT_EQ(list.model()->rowCount(), 1);
    QSignalSpy resets(list.model(), &QAbstractItemModel::modelReset);

    outside.reset();
    EXPECT_EQ(list.TableModel().List(), &list.List());
    EXPECT_EQ(list.List().GetItemCount(), 0);
    EXPECT_EQ(list.model()->rowCount(), 0);
    EXPECT_GE(resets.count(), 1);
    list.repaint();
}

// Stands between the list and its own delegate and notes which rows the view asked about:
// a view that stays virtual paints and measures only the rows it shows.
class RowWatch : public QStyledItemDelegate {
public:
    explicit RowWatch(QAbstractItemDelegate* inner) : m_inner(inner) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        rows.insert(index.row());
        m_inner->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        rows.insert(index.row());
        return m_inner->sizeHint(option, index);
    }
    mutable std::set<int> rows;

private:
    QAbstractItemDelegate* m_inner;
};

// 100,000 rows sort by domain with every row keeping its cells, and the view, reset by the
// sort and scrolled to the end, only ever asks for the rows on screen. (How fast the sort is
// is measured by bench_addrlist_load, not here.)
TEST_F(ColorListTest, HundredThousandRowsSortByDomainAndStayVirtual)
{
    AddressListModel big;
    big.InitForList(brl::kFirstSlotListId);
    big.InitAddressList(brl::kFirstSlotListId, 1, 2);
    const int n = 100000;
    big.Reserve(n);
    for (int i = 0; i < n; ++i) {
        // Addresses spread over domains in an order unrelated to the row number.
        const int k = (i * 7919) % n;
        std::string name = "name" + std::to_string(k);
        std::string addr = "user" + std::to_string(k) + "@d" + std::to_string(k % 97) + ".example.jp";
        big.AppendRow({"", "", name, addr, "c1", "c2", std::to_string(k), std::to_string(i), "0"});
    }
    list.AttachList(&big);
    list.show();
    QApplication::processEvents();
    ASSERT_EQ(list.model()->rowCount(), n);
    const int onScreen = list.viewport()->height() / std::max(1, list.sizeHintForRow(0)) + 2;
    QAbstractItemDelegate* own = list.itemDelegate();
    RowWatch watch(own);
    list.setItemDelegate(&watch);

    list.SortByColumnClick(3, true);
    list.repaint();
    QApplication::processEvents();
    ASSERT_EQ(big.GetItemCount(), n);
    auto domainOf = [&](int r) {
        std::string_view a = big.GetItemText(r, 3);
        return std::string(a.substr(a.find('@') + 1));
    };
    for (int r = 1; r < n; ++r)
        ASSERT_LE(domainOf(r - 1), domainOf(r)) << r;
    // Every row is still there with its own cells: the address and column 6 were made of
    // the same number.
    for (int r = 0; r < n; r += 997) {
        const std::string_view address = big.GetItemText(r, 3);
        EXPECT_EQ(address.substr(0, address.find('@')), "user" + std::string(big.GetItemText(r, 6))) << r;
    }
    EXPECT_FALSE(watch.rows.empty()) << "the sorted rows were painted";
    EXPECT_LE(static_cast<int>(watch.rows.size()), onScreen);

    // Scrolling to the end only paints what is visible.
    watch.rows.clear();
    list.scrollToBottom();
    list.repaint();
    ASSERT_FALSE(watch.rows.empty());
    EXPECT_LE(static_cast<int>(watch.rows.size()), onScreen);
    EXPECT_GE(*watch.rows.begin(), n - onScreen);
    list.setItemDelegate(own);
    list.AttachList(nullptr);
}

TEST_F(ColorListTest, DefaultColoursAndColumnSetsFollowTheListId)
{
    struct Case {
        int id;
        ColorRef background;
        ColorRef text;
    };
    const Case cases[] = {
        {1030, brl::MakeRgb(235, 235, 235), 0},
        {1031, brl::MakeRgb(180, 180, 180), 0},
        {1074, brl::MakeRgb(180, 180, 180), 0},
        {1034, brl::MakeRgb(217, 210, 191), 0},
        {41000, brl::MakeRgb(100, 100, 100), brl::MakeRgb(250, 250, 250)},
        {42000, brl::MakeRgb(255, 255, 255), brl::MakeRgb(20, 20, 20)},
        {21003, brl::MakeRgb(255, 255, 255), 0},
    };
    for (const auto& c : cases) {
        ColorRef bk = 1, text = 1;
        GetDefaultListColors(c.id, bk, text);
        EXPECT_EQ(bk, c.background) << c.id;
        EXPECT_EQ(text, c.text) << c.id;
    }
    ColorRef bk = 0, text = 0;
    GetDefaultListColors(1261, bk, text);
    EXPECT_NE(bk, 0u);
    EXPECT_NE(bk, brl::MakeRgb(250, 239, 222));

    CColorList csvTool;
    csvTool.InitForList(brl::kCsvToolCondListId);
    ASSERT_EQ(csvTool.List().ColumnCount(), 3);
    EXPECT_EQ(csvTool.List().Column(1).caption, "件数"_sj);
    EXPECT_EQ(csvTool.List().Column(1).align, 1);
    EXPECT_EQ(csvTool.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral(u"ファイル名"));

    // The hidden bookkeeping columns of an address list are hidden in the view.
    list.InitAddressList(brl::kFirstSlotListId, 1, 3);
    EXPECT_TRUE(list.isColumnHidden(1));
    EXPECT_FALSE(list.isColumnHidden(6));
    EXPECT_TRUE(list.isColumnHidden(7));
    EXPECT_TRUE(list.isColumnHidden(9));
}

TEST_F(ColorListTest, CommentColumnsShareTheWidthAndMarksColumnFollowsShowAll)
{
    list.InitAddressList(brl::kFirstSlotListId, 1, 3);
    list.resize(900, 300);
    list.show();
    QApplication::processEvents();
    list.FitCommentColumns(3, false);
    const int each = list.columnWidth(4);
    EXPECT_GT(each, 0);
    EXPECT_EQ(list.columnWidth(5), each);
    EXPECT_EQ(list.columnWidth(6), each);
    EXPECT_EQ(each, (list.viewport()->width() - (30 + 170 + 200) - 5) / 3);
    for (int c = 7; c <= 9; ++c)
        EXPECT_TRUE(list.isColumnHidden(c)) << c;

    list.SetMarkColumnShown(true);
    EXPECT_FALSE(list.isColumnHidden(1));
    EXPECT_EQ(list.columnWidth(1), 30);
    EXPECT_EQ(list.List().ShowAllMode, 1);
    list.SetMarkColumnShown(false);
    EXPECT_TRUE(list.isColumnHidden(1));
}

TEST_F(ColorListTest, MarksAndGlyphsGiveTheirColours)
{
    EXPECT_EQ(brl::MailMarkColor("★"_sjv), brl::MakeRgb(255, 132, 0));
    EXPECT_EQ(brl::MailMarkColor("℡"_sjv), brl::MakeRgb(128, 0, 128));
    EXPECT_FALSE(brl::MailMarkColor("U").has_value());
    EXPECT_EQ(brl::MailGlyphColor("⇔"_sjv), brl::MakeRgb(33, 36, 195));
    EXPECT_EQ(brl::WebSearchStateColor(4), brl::MakeRgb(255, 20, 20));
    EXPECT_FALSE(brl::WebSearchStateColor(9).has_value());
    EXPECT_EQ(brl::ValidityCellColor("無効なアドレス"_sjv), brl::MakeRgb(139, 0, 0));

    CColorList mail;
    mail.InitForList(brl::kFirstSlotListId + 1);
    mail.List().ClearColumns();
    mail.List().AddColumn("M", 20);
    mail.List().AddColumn("S", 100);
    mail.RefreshFromList();
    mail.AppendRow({"▲"_sj, "x"});
    mail.AppendRow({"ｍ"_sj, "y"});
    mail.AppendRow({"?", "z"});
    mail.SetMarkColumn(0);
    EXPECT_EQ(mail.ColorsOf(0, 1, false).text, brl::MakeRgb(0, 0, 128));
    EXPECT_EQ(mail.ColorsOf(1, 1, false).text, brl::MakeRgb(0, 0, 128));   // "ｍ" follows row 0
    EXPECT_EQ(mail.ColorsOf(2, 1, false).text, mail.TextColor());
    // Selected: a marked row in white on its mark colour, the current row white on purple.
    auto sel = mail.ColorsOf(0, 1, true);
    EXPECT_TRUE(sel.custom);
    EXPECT_EQ(sel.background, brl::MakeRgb(0, 0, 128));
    mail.SetMarkedRow(2);
    EXPECT_EQ(mail.ColorsOf(2, 1, true).background, brl::MakeRgb(85, 26, 139));
    EXPECT_FALSE(mail.ColorsOf(2, 1, false).custom);

    mail.SetStripedRows(true);
    EXPECT_NE(mail.ColorsOf(0, 1, false).background, mail.ColorsOf(1, 1, false).background);
}

TEST_F(ColorListTest, EmptyTextNamesAnInvalidListAndIsPainted)
{
    brl::test::TempHome home;
    std::string file = brl::JoinPath(home.DataHome(), "missing.csv");
    list.SetListSource([&] { return file; });
    EXPECT_EQ(list.EffectiveEmptyText(), "名簿が無効です"_sj);

    brl::test::WriteFileBytes(file, "a,b@c\r\n");
    EXPECT_EQ(list.EffectiveEmptyText(), "");

    CColorList sendBox;
    sendBox.InitForList(brl::kSendBoxListId);
    sendBox.List().EmptyText = "送信箱は空です"_sj;
    EXPECT_EQ(sendBox.EffectiveEmptyText(), "送信箱は空です"_sj);

    // The text reaches the screen: the empty list paints more than its background.
    list.List().EmptyText.clear();
    file = brl::JoinPath(home.DataHome(), "still-missing.csv");
    list.show();
    QImage image = list.viewport()->grab().toImage();
    bool inked = false;
    const QRgb bg = image.pixel(1, image.height() - 1);
    for (int y = 0; y < std::min(image.height(), 80) && !inked; ++y)
        for (int x = 0; x < image.width() && !inked; ++x)
            inked = image.pixel(x, y) != bg;
    EXPECT_TRUE(inked);
}

TEST_F(ColorListTest, SelectionAndFocusAreReportedWithTheirCodes)
{
    for (int i = 0; i < 5; ++i)
        AddRow(list, "n" + std::to_string(i), "a" + std::to_string(i) + "@x");
    list.show();
    QApplication::processEvents();
    QSignalSpy codes(&list, &CColorList::deferredAction);
    QSignalSpy changed(&list, &CColorList::itemChanged);
    QSignalSpy focused(&list, &CColorList::listFocused);
    QSignalSpy clicked(&list, &CColorList::rowClicked);
    QSignalSpy sorted(&list, &CColorList::deferredAction);

    const QRect cell = list.visualRect(list.model()->index(2, 2));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), brl::kFirstSlotListId);
    EXPECT_EQ(changed.at(0).at(1).toInt(), 2);
    ASSERT_GE(codes.count(), 1);
    EXPECT_EQ(codes.at(0).at(0).toInt(), brl::kCodeShowSelectionCount);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(list.ClickedRow(), 2);
    EXPECT_TRUE(list.List().IsSelected(2));

    list.setFocus();
    QApplication::processEvents();
    list.clearFocus();
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(&list, &in);
    ASSERT_GE(focused.count(), 1);
    EXPECT_EQ(focused.last().at(0).toInt(), brl::kFirstSlotListId);

    // Code changes of the selection are not reported back.
    changed.clear();
    list.SelectOnly(4);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(list.SelectedRows(), std::vector<int>{4});

    // A header click first asks the main window to close the error list (code 16).
    codes.clear();
    list.SortByColumnClick(2, false);
    ASSERT_GE(codes.count(), 1);
    EXPECT_EQ(codes.at(0).at(0).toInt(), brl::kCodeCloseErrorList);
    // A real click on a header section sorts through the same path and shows the mark.
    QHeaderView* head = list.header();
    const QPoint onAddress(head->sectionViewportPosition(3) + 5, head->height() / 2);
    QTest::mouseClick(head->viewport(), Qt::LeftButton, {}, onAddress);
    EXPECT_EQ(list.List().SortColumn, 3);
    EXPECT_EQ(list.List().SortAscending, 1);
    EXPECT_EQ(head->sortIndicatorSection(), 3);
    EXPECT_EQ(head->sortIndicatorOrder(), Qt::AscendingOrder);
    QTest::mouseClick(head->viewport(), Qt::LeftButton, {}, onAddress);
    EXPECT_EQ(list.List().SortAscending, 0);
    EXPECT_EQ(head->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(list.List().GetItemText(0, 3), "a4@x");
    // The group lists never sort.
    CColorList groups;
    groups.InitForList(brl::kGroupListsListId);
    groups.AppendRow({"", "", "b", "b@x"});
    groups.AppendRow({"", "", "a", "a@x"});
    groups.SortByColumnClick(2, false);
    EXPECT_EQ(groups.List().GetItemText(0, 2), "b");
}

TEST_F(ColorListTest, LoadingListIsNotRead)
{
    AddRow(list, "a", "a@x");
    list.List().LoadState.store(brl::kLoadRunning);
    list.RefreshFromList();
    EXPECT_EQ(list.model()->rowCount(), 0);
    EXPECT_FALSE(list.model()->data(list.model()->index(0, 2)).isValid());
    list.SortByColumnClick(2, false);   // refused while loading
    list.List().LoadState.store(brl::kLoadIdle);
    list.RefreshFromList();
    EXPECT_EQ(list.model()->rowCount(), 1);
    EXPECT_EQ(list.model()->data(list.model()->index(0, 2)).toString(), QStringLiteral(u"a"));
}

} // namespace
