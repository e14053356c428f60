// The main window's layout, tabs, splitters and tool tips.
#include "app/ui/main_layout.h"

#include "addrlist/ui/color_list.h"
#include "app/ui/command_router.h"
#include "app/ui/main_controls.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_window_list_edit.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_preview.h"
#include "app/ui/main_window_web_search.h"
#include "app/ui/view_modes.h"
#include "compose/body_files.h"
#include "controls/ui/button_st.h"
#include "controls/ui/hyperlink.h"
#include "controls/ui/mac_progress_ctrl.h"
#include "controls/ui/tree_list_ctrl.h"
#include "controls/ui/ui_support.h"
#include "controls/ui/xp_tab_ctrl.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"
#include "store/ui/content_pane.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>
#include <map>
#include <vector>

namespace brl {

namespace {

constexpr int kHolidayLinkId = 1292;

// Whether a view mode shows the notice line under the list (also the list's splitter).
bool ShowsListNotice(int mode)
{
    // The answer drives both splitter 1107 in ApplyViewModePanes and the content pane's visibility
    // in PlaceListPane, so a change here moves both. The test names the exceptions: a mode that is
    // not listed, 13 for instance, counts as showing the line.
    return !(mode == 5 || mode == 9 || mode == 10 || mode == 11 || mode == 12);
}
constexpr int kToolTop = 55;
// This bounds the stored tree height, not the height of the tree widget: PlaceListPane gives the
// widget 39 pixels less, so 100 leaves a tree of 61.
constexpr int kLeastTreeHeight = 100;
// MinimumLowerHeight reserves room for a bar of this height and OnSize gives the tab's items the
// same height; both must use one value, or the pages' reserved room would not match the bar.
constexpr int kInfoTabItemHeight = 22;

// The struct keeps a bare pointer, which is enough for literals that live as long as the program.
// The table also tells InstallTooltips which ids to visit, so a new row needs no second entry
// there.
struct FallbackTip {
    int id;
    const char* text;
};

// Rows of the fallback table that carry a text; the others give no tool tip.
const FallbackTip kFallbackTips[] = {
    {1030, "削除されたメールの一覧リストです"_sj},
    {1422, "添付ファイルの一覧を表示しています、ダブルクリックで開けます。"_sj},
    {1173, "フォントサイズを一段大きくして表示します(Ctrl+Shift+↑)"_sj},
    {1174, "フォントサイズを一段小さくして表示します(Ctrl+Shift+↓)"_sj},
    {1425, "メールコンテンツビューの表示/非表示を切り替えます(Ctrl+C)"_sj},
    {42000, "Windows メールのリストです"_sj},
};

// The order is the order on screen: LayoutBodyTab sets the buttons 22 pixels apart from left to
// right, so the 19 of them take 418 pixels. A hidden button keeps its gap, because the placing
// does not ask what shows.
constexpr int kHtmlToolbar[] = {6200, 6201, 6202, 6203, 6204, 6205, 6206, 6207, 6208, 6209,
                                6210, 6211, 6212, 6213, 6214, 6215, 6216, 6217, 6218};
// ShowBodyControls sorts these ids into three sets: 1836 and 1838 for a body that is not HTML,
// 6222 and 6223 for HTML, and the rest for HTML on a mobile body. An id added here falls into the
// third set unless that code names it.
constexpr int kPalettes[] = {1836, 1838, 1834, 1837, 1835, 6222, 6223};

// The controls of the related-information pages with their page: the table's rows from the
// first page caption up to the save button.
const std::vector<std::pair<int, int>>& InfoPageRows()
{
    // The rows are gathered on the first call and kept for the rest of the run, so a later change
    // of the table would not be seen here.
    static const std::vector<std::pair<int, int>> rows = [] {
        std::vector<std::pair<int, int>> result;
        const MainControlRow* table = MainControlTable();
        bool inside = false;
        for (int i = 0; i < MainControlTableSize(); ++i) {
            // The order of the two tests matters: the flag is set before the row is stored, so
            // 6500 is in the result, while 6522 ends the loop before it is stored. The result
            // therefore depends on the order of the table's rows.
            if (table[i].id == 6500)
                inside = true;
            if (table[i].id == 6522)
                break;
            // Rows with a negative id are not controls that can be shown, so they are left out.
            if (inside && table[i].id >= 0)
                result.emplace_back(table[i].id, table[i].page);
        }
        return result;
    }();
    return rows;
}

// The part of the client area, in its own coordinates, that the window's view shows: all of
// it, unless the window is smaller than its controls need and they scroll.
QRect ClientPartInView(CMain& window)
{
    auto* area = qobject_cast<QScrollArea*>(window.centralWidget());
    QWidget* client = window.Client();
    // The empty rectangle has a right edge of -1, so the test in LayoutBodyTab fails for it and
    // the notice keeps the full width of the page.
    if (!area || !client)
        return {};
    QWidget* view = area->viewport();
    // The view's corner is turned into client coordinates, which takes the scrolling into account.
    // Scrolled 120 pixels across, a view 800 wide shows the client's pixels 120 to 919. The
    // intersection cuts off what lies beyond the client when the view is the larger one.
    return QRect(client->mapFrom(view, QPoint(0, 0)), view->size()) & client->rect();
}

} // namespace

// Gives one column the width that the other visible columns from 0 to lastColumn leave free. With
// force 0 the column can grow but not shrink: in a view 500 wide with 200 taken by the others, a
// column of 200 becomes 300 and one of 350 stays. The null test matters because callers pass the
// result of a cast, which is null for a control that does not exist.
void StretchListColumn(QTreeView* list, int column, int lastColumn, int force)
{
    if (!list || column < 0)
        return;
    const int clientWidth = list->viewport()->width();
    int others = 0;
    for (int c = 0; c <= lastColumn; ++c)
        if (c != column && !list->isColumnHidden(c))
            others += list->columnWidth(c);
    const int room = clientWidth - others;
    if (force == 0 && list->columnWidth(column) >= room)
        return;
    // The others can be wider than the view, which makes the room negative; the column then gets
    // width 0.
    list->setColumnWidth(column, std::max(room, 0));
    list->viewport()->update();
}

// An id without a row gives no value rather than an empty text, so ToolTipText can tell that it
// has to look further.
std::optional<std::string> FallbackTooltip(int id)
{
    for (const FallbackTip& tip : kFallbackTips)
        if (tip.id == id)
            return std::string(tip.text);
    return std::nullopt;
}

// Placing and measuring share this walk. PlaceTopStrip passes a function that moves the buttons;
// MinimumClientSize passes one that does nothing and uses the returned right end. With 19 buttons
// at their least width the strip ends at 10 + 19 * 50 = 960.
int PlaceToolStripButtons(const PlaceControlFn& place, const TextNeedsFn& needs)
{
    int x = 10;
    // The order of the ids is the order on screen. A button takes its width whether it shows or
    // not, so the ones after it keep their places when the mode changes.
    for (int id : {7004, 7005, 6148, 6149, 6150, 6151, 1565, 1564, 6039, 6040, 6041, 6097, 6526, 6153, 6155, 6164,
                   6159, 6158, 6068}) {
        const int width = std::max(50, needs ? needs(id) : 0);
        place(id, x, 1, width, 50);
        x += width;
    }
    return x;
}

// The place function is the sole output, which lets the same code set the controls, measure a
// page's height and search for the least width. It must therefore depend on nothing but its
// arguments: reading a control's state here would make the measured pages differ from the placed
// ones.
void PlaceInfoPageControls(const PlaceControlFn& place, int page, int x, int y, int w, int pitch,
                           const TextNeedsFn& needs)
{
    // Rows lie pitch pixels apart and controls are 3 pixels lower than that, which is the gap
    // between rows.
    const int h = pitch - 3;
    int row = y;
    const auto need = [&](int id) { return needs ? needs(id) : 0; };
    // Where the caption of the row ends: its field starts after it.
    int captionEnd = 0;
    // The caption's end is forgotten with the row; otherwise a wide caption would push aside the
    // field of a later row that has no caption.
    auto next = [&](int rows = 1) {
        row += pitch * rows;
        captionEnd = 0;
    };
    auto caption = [&](int id, int width = 66) {
        width = std::max(width, need(id));
        place(id, x, row, width, h);
        captionEnd = width + 2;
    };
    // The field starts at its usual offset or after the caption, whichever is further right, and
    // runs to the right edge. If a caption needs 90 pixels, it ends at 92, so a field that would
    // start at 70 starts at 92 and is w - 92 wide.
    auto field = [&](int id, int from = 70) {
        from = std::max(from, captionEnd);
        place(id, x + from, row, w - from, h);
    };
    auto lastColumn = [&](int id) { place(id, x + w - 70, row, 70, h); };
    // The pair is tied to the right edge: 40 pixels of edit and 20 of spin, starting 65 from the
    // edge. That is why captions in such rows are given at most w - 70 to begin with.
    auto spinPair = [&](int edit, int spin) {
        place(edit, x + w - 65, row, 40, h);
        place(spin, x + w - 25, row, 20, h);
    };
    // The right half takes the odd pixel: a width of 161 splits into 80 and 81. The test uses the
    // same two widths that halves places.
    auto sideBySide = [&](int left, int right) { return need(left) <= w / 2 && need(right) <= w - w / 2; };
    // A pair that does not fit side by side takes two rows and moves the current row down by one.
    // A group around such a pair must count that extra row itself, with the same sideBySide test,
    // because its box is placed before the pair.
    auto halves = [&](int left, int right) {
        if (sideBySide(left, right)) {
            place(left, x, row, w / 2, h);
            place(right, x + w / 2, row, w - w / 2, h);
            return;
        }
        place(left, x, row, w, h);
        next();
        place(right, x, row, w, h);
    };
    // A group's first row starts below its title, which grows with the font as the rows do.
    const int titleDrop = std::max(16, pitch - 12);
    // The box reaches 4 pixels above the current row and does not move it; the caller adds
    // titleDrop afterwards. With a pitch of 27, titleDrop is 16 and three rows give a box of 81 +
    // 9 + 16 = 106 pixels.
    auto group = [&](int id, int rows) { place(id, x - 5, row - 4, w + 10, pitch * rows + 9 + titleDrop); };
    // The caption ids follow the page numbers, 6500 for page 0 up to 6504 for page 4. The 35
    // pixels left free hold the save button, which ShowInfoPage puts beside the caption and which
    // is at most 32 wide.
    place(6500 + page, x + 35, row, w - 35, h);
    next();
    switch (page) {
    case 0:
        place(6044, x, row, 26, h);
        place(6045, x + 28, row, 26, h);
        place(6046, x + 58, row, w - 58, h);
        next();
        place(6055, x, row, w - 75, h);
        lastColumn(6047);
        next();
        place(6056, x, row, w - 75, h);
        lastColumn(6048);
        next();
        place(6057, x, row, w, h);
        next();
        place(6054, x, row, w, h);
        next();
        caption(6058, w - 70);
        spinPair(6059, 6060);
        next();
        row += 8;
        // The box grows by one row when its pair has to stack, so the height of the page depends
        // on the texts as well as on the font.
        group(6064, sideBySide(6063, 6066) ? 3 : 4);
        row += titleDrop;
        caption(6061, 90);
        // The field begins at 95 or 3 pixels after a longer caption, and the same offset is taken
        // off its width, so its right end stays 5 pixels inside the page.
        place(6062, x + std::max(95, captionEnd + 3), row, w - 5 - std::max(95, captionEnd + 3), h);
        next();
        halves(6063, 6066);
        next(2);
        place(9000, x, row, w - 75, h);
        lastColumn(9001);
        break;
    case 1:
        place(6069, x, row, 26, h);
        place(6078, x + 30, row, w - 30, h);
        next();
        place(6133, x, row, w - 70, h);
        spinPair(6134, 6135);
        next();
        place(6138, x, row, 90, h);
        field(6518, 90);
        next();
        row += 8;
        // A test that is true counts as 1, so the box holds three rows plus one for either pair
        // that stacks: three to five rows in all.
        group(6141, 3 + !sideBySide(6143, 6144) + !sideBySide(6145, 6146));
        row += titleDrop;
        halves(6143, 6144);
        next();
        halves(6145, 6146);
        next();
        caption(6147);
        field(6142);
        break;
    case 2:
        caption(6101, 120);
        field(6102, 122);
        next();
        caption(6510, 120);
        field(6511, 122);
        next();
        place(7020, x, row, w, h);
        next();
        place(7021, x + 20, row, w - 95, h);
        lastColumn(7024);
        next();
        place(7023, x + 20, row, w - 95, h);
        lastColumn(7022);
        next();
        place(7029, x, row, w, h);
        next();
        place(7027, x + 20, row, w - 95, h);
        lastColumn(7026);
        next();
        place(7028, x + 20, row, w - 95, h);
        lastColumn(7030);
        next();
        place(6110, x, row, w, h);
        next();
        caption(6111);
        field(6112);
        next();
        caption(6113, w - 70);
        spinPair(6114, 6115);
        next();
        caption(6119);
        field(6120);
        next();
        // The scale under the slider: "0" to "3秒", the last one at the right edge.
        for (int i = 0; i < 4; ++i) {
            // The four labels spread over the width less 100. In a page 400 wide they start at 70,
            // 170, 270 and 370, and the last, 30 wide, ends at 400. In a narrow page the first
            // three shrink so that they do not run into one another.
            const int at = x + 70 + (w - 100) * i / 3;
            place(6121 + i, at, row, i == 3 ? 30 : std::min(30, (w - 100) / 3 - 2), h);
        }
        break;
    case 3:
        // Captions have the even ids and the field of a caption has the id after it, so the step
        // of 2 walks five pairs, one to a row.
        for (int id = 6080; id <= 6088; id += 2) {
            caption(id);
            field(id + 1);
            next();
        }
        caption(6523);
        place(6525, x + 70, row, 26, h);
        field(6524, 100);
        break;
    case 4:
        for (int id = 6103; id <= 6107; id += 2) {
            caption(id, 90);
            field(id + 1, 92);
            next();
        }
        place(6116, x, row, w, h);
        next();
        halves(6117, 6118);
        next();
        place(6508, x, row, w, h);
        next();
        place(6505, x, row, w, h);
        next();
        halves(6512, 6513);
        next();
        place(6509, x, row, w, h);
        break;
    default:
        break;
    }
}

// Lays the page out from y 0 into a function that just notes the lowest bottom edge, so group
// boxes count as well as rows. The same width must be used as for the real layout, since a
// narrower one can stack pairs and make the page higher.
int InfoPageHeight(int page, int pitch, const TextNeedsFn& needs, int w)
{
    int bottom = 0;
    PlaceInfoPageControls([&bottom](int, int, int y, int, int h) { bottom = std::max(bottom, y + h); }, page, 0, 0,
                          w, pitch, needs);
    return bottom;
}

// Searches in two rounds. The first lays the five pages out 1000 wide and notes the needs of the
// controls that reach them there. The second tries 150, 154, 158 and so on, and takes the first
// width at which the noted controls fit. If none below 1000 does, the answer is 1000. Unlike the
// placing code, this calls needs without testing it, so it must hold a function.
int InfoPageLeastWidth(int pitch, const TextNeedsFn& needs)
{
    constexpr int kLeast = 150;
    constexpr int kMost = 1000;
    // Only the controls that grow with the column decide its width.
    std::map<int, int> need;
    for (int page = 0; page < 5; ++page)
        PlaceInfoPageControls([&](int id, int, int, int width, int) {
            // A control of fixed width that is too small even here, such as a 26-pixel button with
            // a longer text, is left out. It would fail at any width and drive the result up to
            // 1000.
            if (const int n = needs(id); n > 0 && width >= n)
                need[id] = n;
        }, page, 0, 0, kMost, pitch, needs);
    for (int w = kLeast; w < kMost; w += 4) {
        bool whole = true;
        // The pages after the first one that fails are not laid out, as one failure already rules
        // this width out.
        for (int page = 0; page < 5 && whole; ++page)
            PlaceInfoPageControls([&](int id, int, int, int width, int) {
                if (auto it = need.find(id); it != need.end() && width < it->second)
                    whole = false;
            }, page, 0, 0, w, pitch, needs);
        if (whole)
            return w;
    }
    return kMost;
}

// Places the send page except the recipients' list at the upper left, whose rectangle it returns:
// that place belongs to the list slots, and LayoutSendTab passes it on to PlaceSlotLists.
QRect PlaceSendPageControls(const PlaceControlFn& place, int x, int y, int w, int h, int pitch)
{
    const int rowH = pitch - 3;
    const int px = x, py = y, pw = w, ph = h;
    const int bottom = py + ph;
    // The upper part is two lists with a column of buttons between them. At a width of 800 the
    // left list takes 370, the buttons start at 377, the right list runs from 430 to 770, and the
    // small buttons stand at 776 to 800.
    const int half = (pw - 60) / 2;
    // The list starts under its caption, at rowH + 2, so this height ends it 2 pixels above the
    // middle; the lower half begins 6 pixels below the middle.
    const int listH = ph / 2 - rowH - 4;
    place(1211, px, py, half, rowH);
    const int mid = px + half + 7;
    place(1831, mid, py + 40, 45, 45);
    place(1832, mid, py + 90, 45, 45);
    place(1833, mid, py + 140, 45, 50);
    place(1212, mid + 53, py, half - 30, rowH);
    place(kSendBoxListId, mid + 53, py + rowH + 2, half - 30, listH);
    place(6162, px + pw - 24, py + rowH + 2, 24, 24);
    place(1822, px + pw - 24, py + rowH + 30, 24, 24);
    place(6160, px + pw - 24, py + rowH + 58, 24, 24);
    const int lowTop = py + ph / 2 + 6;
    // Leaves room on the right for the 270-pixel column of options and attachments, with 10 pixels
    // on either side of it.
    const int fieldW = pw - 290;
    int row = lowTop;
    for (const auto& [captionId, fieldId] : {std::pair{1188, 1192}, {1205, 1206}, {1189, 1604}}) {
        place(captionId, px, row, 90, rowH);
        place(fieldId, px + 92, row, fieldW - 92, rowH + 2);
        row += pitch + 2;
    }
    place(1215, px, row, 90, rowH);
    // The last field takes what is left down to the bottom. In a low window that can be negative,
    // which Place raises to 0.
    place(6100, px + 92, row, fieldW - 92, bottom - row);
    const int rx = px + fieldW + 10;
    // The options group's rows start below its title, which grows with the font.
    const int optionsRow = lowTop - 4 + std::max(22, pitch - 8);
    // The box is the drop to its first row, two rows and 11 pixels. With a pitch of 27 the drop is
    // 22, so the box is 22 + 54 + 11 = 87 high.
    const int optionsH = optionsRow - (lowTop - 4) + 2 * pitch + 11;
    place(6516, rx, lowTop - 4, 185, optionsH);
    place(6515, rx + 10, optionsRow, 140, rowH);
    place(6517, rx + 152, optionsRow, 24, 25);
    place(6514, rx + 10, optionsRow + pitch, 170, rowH);
    const int listsTop = lowTop + 5 + optionsH;
    // What remains above the button row at the bottom is shared by the attachment list and the
    // preview. With 101 pixels the list gets 50, then 2 pixels stay free, and the preview gets 49.
    const int attachmentsH = bottom - listsTop - rowH - 4;
    place(1422, rx, listsTop, 270, attachmentsH / 2);
    place(kAttachmentBrowserId, rx, listsTop + attachmentsH / 2 + 2, 270, attachmentsH - attachmentsH / 2 - 2);
    place(6519, rx, bottom - rowH, 270, rowH);
    place(6538, rx + 190, lowTop, 80, rowH);
    return QRect(px, py + rowH + 2, half, listH);
}

CMainLayout::CMainLayout(CMain& window) : m_window(window) {}

CMainLayout::~CMainLayout() = default;

// Asking for a control here can make one that is made on demand. Code that merely wants to hide or
// place such a control asks NotMadeYet or MadeControl first, so that it does not create lists
// nobody looks at.
QWidget* CMainLayout::Control(int id) const
{
    return m_window.GetControl(id);
}

bool CMainLayout::NotMadeYet(int id) const
{
    MainControls* controls = m_window.Controls();
    return controls && controls->MadeLater(id) && !m_window.MadeControl(id);
}

// Callers may pass sizes worked out for a wide window: for a control that exists, a negative width
// or height becomes 0. An id without a control is passed over, so the layout does not have to know
// which controls were built.
void CMainLayout::Place(int id, int x, int y, int w, int h) const
{
    // A list of a view not shown yet takes its place when it is made.
    if (NotMadeYet(id))
        m_window.Controls()->PlaceControl(id, QRect(x, y, w, h));
    else if (QWidget* c = Control(id))
        c->setGeometry(x, y, std::max(0, w), std::max(0, h));
}

void CMainLayout::Show(int id, bool shown) const
{
    // A control that does not exist is as good as hidden, and going on would make it just to hide
    // it.
    if (!shown && NotMadeYet(id))
        return;
    if (QWidget* c = Control(id))
        c->setVisible(shown);
}

// ---- pane sizes --------------------------------------------------------------------------

int CMainLayout::LeftPaneWidth() const
{
    // The pane sizes live in the settings' array, next to the window's own place and size. There
    // is no copy here to keep in step, and a change takes effect on screen with the next layout.
    return m_window.State().m_settings.m_windowPos[kPosLeftPane];
}

int CMainLayout::TreeHeight() const
{
    // This is a reference line rather than the widget's height. With the pages below it, the tree
    // runs from 55 to tree + 16, its splitter starts at tree + 19 and the pages' tab at tree + 35.
    return m_window.State().m_settings.m_windowPos[kPosTreeHeight];
}

int CMainLayout::ListHeight() const
{
    return m_window.State().m_settings.m_windowPos[kPosListHeight];
}

void CMainLayout::SetLeftPaneWidth(int w)
{
    m_window.State().m_settings.m_windowPos[kPosLeftPane] = w;
}

void CMainLayout::SetTreeHeight(int h)
{
    m_window.State().m_settings.m_windowPos[kPosTreeHeight] = h;
}

void CMainLayout::SetListHeight(int h)
{
    m_window.State().m_settings.m_windowPos[kPosListHeight] = h;
}

int CMainLayout::RowHeight() const
{
    // A combo box sizes itself by its font, so its preferred height serves as the height of a row.
    // Without the control, 24 is used.
    QWidget* combo = Control(6514);
    return combo ? combo->sizeHint().height() : 24;
}

// While one of these lives, the text widths and least widths are measured once and kept. Passes
// nest, as when OnSize calls MinimumLowerHeight, and the inner ones use what the outer has
// gathered. No text or font may change during a pass, or the kept widths would be out of date.
CMainLayout::LayoutPass::LayoutPass(const CMainLayout& layout) : m_layout(layout)
{
    ++m_layout.m_passes;
}

CMainLayout::LayoutPass::~LayoutPass()
{
    // An inner pass leaves the kept widths alone; the outermost one clears them, so the next
    // layout measures afresh.
    if (--m_layout.m_passes > 0)
        return;
    m_layout.m_passTextNeeds.clear();
    m_layout.m_passLeastWidths.clear();
}

int CMainLayout::TextNeeds(int id) const
{
    // Outside a pass nothing would clear a kept width, so it is measured at every call.
    if (m_passes == 0)
        return TextWidthNeeded(Control(id));
    auto [it, added] = m_passTextNeeds.try_emplace(id, 0);
    if (added)
        it->second = TextWidthNeeded(Control(id));
    return it->second;
}

// The result is kept by pitch because the search is long: it may lay the five pages out at more
// than 200 widths, and one layout asks for the answer several times.
int CMainLayout::InfoColumnLeastWidth(int pitch) const
{
    const LayoutPass pass(*this);
    // The entry is added before its value is known. That is sound because the search fills the
    // other map, m_passTextNeeds, and leaves this one untouched.
    auto [it, added] = m_passLeastWidths.try_emplace(pitch, 0);
    if (added)
        it->second = InfoPageLeastWidth(pitch, Needs());
    return it->second;
}

// The function holds a pointer to this object, so it must not be kept longer than the layout
// lives.
TextNeedsFn CMainLayout::Needs() const
{
    return [this](int id) { return TextNeeds(id); };
}

// The inverse of the width ShowInfoPage uses, which is the pane less 40: a column that needs 190
// pixels asks for a pane of 230. The two sums must change together.
int CMainLayout::LeastLeftPaneWidth() const
{
    // The pages sit 15 pixels into the pane and end 25 pixels before its edge.
    return InfoColumnLeastWidth(RowPitch()) + 40;
}

// The height that has to stay free below the tree for the highest of the five pages. A highest
// page of 300 gives 300 + 15 + 62 + 22 + 10 = 409.
int CMainLayout::MinimumLowerHeight() const
{
    const LayoutPass pass(*this);
    int tallest = 0;
    // Taking the 40 off again gives the column's least width. A wider column stacks no more pairs
    // than this one, so the heights measured here hold for wider panes too.
    const int least = LeastLeftPaneWidth() - 40;
    for (int page = 0; page < 5; ++page)
        tallest = std::max(tallest, InfoPageHeight(page, RowPitch(), Needs(), least));
    // The pages start 15 pixels below the tab's top; the tab ends 62 pixels above the
    // client's bottom edge and has its bar of 22-pixel items, with their frame, at its bottom.
    return tallest + 15 + 62 + kInfoTabItemHeight + 10;
}

// Works from what earlier layouts left behind: the width of the page grid from LayoutAllInfoPages
// and the height of the button column from LayoutBodyTab. Those must have run for the present
// state first, which is why OnSize asks for the least size after it has placed the pages.
QSize CMainLayout::MinimumClientSize() const
{
    const LayoutPass pass(*this);
    const int stripEnd = PlaceToolStripButtons([](int, int, int, int, int) {}, Needs());
    // The help and settings buttons sit 90 pixels from the right edge; the tree keeps its least
    // height; the related-information pages of the project view keep their columns.
    int width = stripEnd + std::max(45, TextNeeds(1167)) + std::max(45, TextNeeds(1025));
    // The 21 pixels are the ones GetPageArea takes off the client's width, so the page area comes
    // out exactly as wide as the grid needs: a pane of 250 and a grid of 600 ask for 871.
    if (m_window.State().m_viewMode == 10 && m_mainTab == kTabRelatedInfo)
        width = std::max(width, LeftPaneWidth() + 21 + m_infoGridWidth);
    int height = kLeastTreeHeight + MinimumLowerHeight();
    // The body page's column of buttons stays above the status line: the page is as high
    // as the client less a fixed part.
    if (m_mainTab == kTabBody && m_bodyColumnHeight > 0)
        height = std::max(height, m_bodyColumnHeight + m_clientHeight - GetPageArea().h);
    return QSize(width, height);
}

// The rectangle the pages of the main tab are laid out in, measured from the last client size
// OnSize took. A client of 1000 by 700 with a left pane of 250, the tool view shown and m_osKind
// other than 4 gives x 260, y 98, width 729 and height 574.
PageArea CMainLayout::GetPageArea() const
{
    PageArea a;
    const int left = LeftPaneWidth();
    a.x = left + 10;
    a.y = (m_toolViewHidden ? 5 : kToolTop) + 43;
    a.w = m_clientWidth - left - 21;
    a.h = m_clientHeight - (m_window.State().m_osKind == 4 ? 95 : 98) - 28;
    return a;
}

int CMainLayout::BodyTabPage() const
{
    auto* tab = qobject_cast<CXPTabCtrl*>(Control(6037));
    // A tab without a selection, or no tab, counts as the first page, so callers can compare the
    // result without testing for a negative one.
    return tab ? std::max(tab->GetCurSel(), 0) : 0;
}

void CMainLayout::SetRelatedInfoHidden(bool hidden)
{
    // The flag comes first because both calls below read it: one shows or hides the pages'
    // controls, the other gives the tree the room they leave or take.
    m_relatedInfoHidden = hidden;
    UpdateListPaneButtons(-1);
    Relayout();
}

int CMainLayout::IsRelatedInfoViewHidden() const
{
    // On the related-information tab of modes 0 and 10 the pages count as shown whatever the flag
    // says. The flag itself is kept and applies again on the other tabs.
    const int mode = m_window.State().m_viewMode;
    if ((mode == 0 || mode == 10) && m_mainTab == kTabRelatedInfo)
        return 0;
    return m_relatedInfoHidden ? 1 : 0;
}

// ---- set-up -----------------------------------------------------------------------------

void CMainLayout::AttachToControls()
{
    QWidget* client = m_window.Client();
    // Both backgrounds start with an empty rectangle, so they cover nothing until a layout runs.
    // OnSize gives the first its place, LayoutInfoPages the second.
    m_infoBack = new CTabBack(client);
    m_infoBack->setGeometry(0, 0, 0, 0);
    m_infoBack->lower();
    m_infoBack->show();
    m_pageBack = new CTabBack(client);
    m_pageBack->SetTabPageFlag(true);
    m_pageBack->setGeometry(0, 0, 0, 0);
    m_pageBack->lower();
    m_pageBack->show();

    if (auto* main = qobject_cast<CXPTabCtrl*>(Control(6000))) {
        // The current and the previous tab start out equal, so the first real change is seen as
        // one. A tab with no selection counts as the first.
        m_mainTab = std::max(main->GetCurSel(), 0);
        m_previousTab = m_mainTab;
        connect(main, &CXPTabCtrl::tabSwitched, this, [this](int) { OnMainTabSelChange(); });
    }
    if (auto* info = qobject_cast<CXPTabCtrl*>(Control(6531))) {
        m_infoPage = std::max(info->GetCurSel(), 0);
        connect(info, &CXPTabCtrl::tabSwitched, this, [this, info](int) { SelectInfoTab(info->GetCurSel()); });
    }
    if (auto* body = qobject_cast<CXPTabCtrl*>(Control(6037)))
        connect(body, &CXPTabCtrl::tabSwitched, this, [this, body](int) { SelectBodyModeTab(body->GetCurSel()); });

    // The body's notice keeps to the part of the page in view: a view that scrolls across, or
    // that changes its size while the client keeps its least size, places it again.
    if (auto* area = qobject_cast<QScrollArea*>(m_window.centralWidget())) {
        // A change of the view's size arrives through eventFilter and a scroll through the bar's
        // signal; the notice depends on both.
        area->viewport()->installEventFilter(this);
        connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceBodyNoticeInView(); });
    }
    for (int id : {1106, 1107, 1112})
        if (QWidget* splitter = Control(id)) {
            splitter->setCursor(id == 1106 ? Qt::SplitHCursor : Qt::SplitVCursor);
            // These splitters are plain controls: their dragging is done by eventFilter, which
            // recognises them by their ids.
            splitter->installEventFilter(this);
        }
    InstallTooltips();
}

void CMainLayout::InstallTooltips()
{
    // On a list made on demand once it is made.
    auto apply = [this](int id) {
        m_window.WhenControlMade(id, this, [this, id](QWidget* w) {
            // A tip that is already there stays. An id visited twice, through the fallback table
            // and the command table, therefore keeps its first text.
            if (!w->toolTip().isEmpty())
                return;
            if (std::optional<std::string> text = ToolTipText(id); text && !text->empty())
                w->setToolTip(ToQString(*text));
        });
    };
    for (const FallbackTip& tip : kFallbackTips)
        apply(tip.id);
    for (int i = 0; i < CommandButtonTableSize(); ++i)
        apply(CommandButtonTable()[i].id);
    apply(1165);
    apply(kFolderTreeId);
    // The pane's buttons are reached through the pane and not by id, so their tips are handed over
    // together, with an empty text for one that has none.
    if (ContentPane* pane = m_window.Preview())
        pane->SetButtonTips(ToolTipText(kCmdOpenSelectedItem).value_or(std::string()),
                            ToolTipText(kCmdToggleContentView).value_or(std::string()));
}

// Asks from the most specific source to the most general: the control's own tip, the fallback
// table, the list slots, two single ids and at last the command table. The first hit wins, and an
// empty text from the control does not count as one.
std::optional<std::string> CMainLayout::ToolTipText(int id) const
{
    if (MainControls* controls = m_window.Controls())
        if (std::optional<std::string> text = controls->GetControlTooltip(id); text && !text->empty())
            return text;
    if (std::optional<std::string> text = FallbackTooltip(id))
        return text;
    // The number above 24000 is the slot's index, tested against two rising limits. With 3 project
    // slots and 8 used ones, index 2 gets the first text, index 5 the second and index 8 the
    // third.
    if (id >= 24000 && id <= 24050) {
        const CListSlotTable& table = m_window.State().m_listSlots;
        if (id - 24000 < table.CountProjectSlots())
            return std::string("サーバーのフォルダを選択します"_sj);
        if (id - 24000 < table.CountUsedSlots())
            return std::string("メールフォルダを選択します"_sj);
        return std::string("右クリックでフォルダを作成します"_sj);
    }
    if (id == 1165)
        return std::string("ツールビューの表示をしない(Ctrl+O)"_sj);
    if (id == kFolderTreeId)
        return std::string("フォルダまたはプロジェクトの表示を切り替えます"_sj);
    if (const CommandButtonRow* row = FindCommandButton(id))
        return std::string(row->tooltip);
    return std::nullopt;
}

// Lays the whole body page out again rather than the notice alone, because the notice's width
// decides its height and so where the editor below it starts. With the notice hidden, scrolling
// changes nothing and the call ends early.
void CMainLayout::PlaceBodyNoticeInView()
{
    MainWindowBody* body = m_window.Body();
    if (m_window.IsInitialising() || !m_window.Controls() || m_mainTab != kTabBody || !body ||
        body->Area().Notice()->isHidden())
        return;
    LayoutBodyTab(GetPageArea());
}

bool CMainLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        if (auto* area = qobject_cast<QScrollArea*>(m_window.centralWidget()); area && watched == area->viewport()) {
            PlaceBodyNoticeInView();
            // The resize is merely observed; the view still handles it itself.
            return false;
        }
    }
    auto* w = qobject_cast<QWidget*>(watched);
    const int id = w ? GetControlId(w) : 0;
    if (id != 1106 && id != 1107 && id != 1112)
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        // The press is taken and the splitter noted. Qt keeps sending the mouse to the widget it
        // was pressed on, so the release arrives here even when the pointer has left the narrow
        // splitter. The panes move at the release, not during the drag.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_dragSplitter = id;
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease && m_dragSplitter == id) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The event's own position is relative to the splitter, while the pane sizes are measured
        // in the client area, so the point goes through global coordinates.
        const QPoint client = m_window.Client()->mapFromGlobal(mouse->globalPosition().toPoint());
        m_dragSplitter = 0;
        OnSplitterReleased(id, client);
        return true;
    }
    return false;
}

void CMainLayout::OnSplitterReleased(int splitterId, const QPoint& p)
{
    const int W = m_clientWidth;
    const int H = m_clientHeight;
    // A splitter let go outside the window leaves the panes as they were.
    if (p.x() < 0 || p.y() < 0 || p.x() >= W || p.y() >= H)
        return;
    // The upper limit is applied last and so wins in a low window. At a height of 700, a value of
    // 575 becomes 480 and one of 75 becomes 150; at a height of 300 even the minimum of 150 gives
    // way to 80.
    auto clampHeight = [H](int v, int minimum) {
        v = std::max(v, minimum);
        return v >= H - 220 ? H - 220 : v;
    };
    switch (splitterId) {
    case 1107:
        SetListHeight(clampHeight(p.y() - 25, 150));
        Relayout();
        break;
    case 1112:
        // The related-information pages below the tree keep their room.
        SetTreeHeight(std::min(clampHeight(p.y() - 25, kLeastTreeHeight), H - MinimumLowerHeight()));
        Relayout();
        break;
    // The upper limit is raised to the least width where W - 400 is smaller, since std::clamp
    // needs its bounds in order. With W 1000 and a least width of 230, letting go at x 700 gives
    // 600.
    case 1106:
        // The panes right of it keep room for their controls.
        SetLeftPaneWidth(std::clamp(p.x() + 5, LeastLeftPaneWidth(), std::max(LeastLeftPaneWidth(), W - 400)));
        Relayout(kSizeRelayoutAndNotify);
        break;
    default:
        break;
    }
}

void CMainLayout::OnWindowMoved()
{
    // The stored place and size are those of the normal window. Keeping a maximized or minimized
    // one would lose the size to go back to.
    if (m_window.isMinimized() || m_window.isMaximized() || m_window.isFullScreen())
        return;
    std::array<int, 12>& pos = m_window.State().m_settings.m_windowPos;
    pos[kPosLeft] = m_window.x();
    pos[kPosTop] = m_window.y();
    pos[kPosWidth] = m_window.width();
    pos[kPosHeight] = m_window.height();
}

// ---- the layout -------------------------------------------------------------------------

void CMainLayout::Relayout(int type)
{
    QWidget* client = m_window.Client();
    OnSize(type, client->width(), client->height());
}

// The main layout pass, and its order matters. It takes the client's size, refreshes the buttons
// after a minimize, corrects the stored pane sizes, places the panes and then the pages from them,
// and sets the client's least size at the end. The width and height passed in are ignored in
// favour of the client's own.
void CMainLayout::OnSize(int type, int, int)
{
    if (m_window.IsInitialising() || !Control(6000))
        return;
    MainState& state = m_window.State();
    QWidget* client = m_window.Client();
    // Before the window shows, its client area has not been given the window's size yet; the
    // window has no bars, so the client area is the whole window.
    if (!m_window.isVisible())
        client->setGeometry(QRect(QPoint(0, 0), m_window.size()));
    const int W = client->width();
    const int H = client->height();
    // A minimized window is not laid out, just remembered, so that the next size of another type
    // refreshes the command buttons.
    if (type == kSizeMinimized) {
        m_lastSizeType = type;
        return;
    }
    m_clientWidth = W;
    m_clientHeight = H;
    if (m_lastSizeType == kSizeMinimized)
        m_window.Views().UpdateCommandButtons();
    // After the buttons took their texts: nothing below changes a text or a font.
    const LayoutPass pass(*this);
    // The tree gives way to the pages below it. At a height of 700 with 409 needed below, a tree
    // of 400 becomes 291. A result under 150 becomes 100, even if the pages then lack room; the
    // client's least height makes up for that. A maximized window leaves the stored height alone.
    if (type != kSizeMaximized) {
        int tree = TreeHeight();
        const int lower = MinimumLowerHeight();
        if (H - tree < lower)
            tree = H - lower;
        if (tree < 150)
            tree = kLeastTreeHeight;
        SetTreeHeight(tree);
    }
    // A negative type is a request from within the program and does not replace the last type the
    // window reported.
    if (type >= 0)
        m_lastSizeType = type;
    // The related-information pages keep the width their texts need.
    if (const int least = LeastLeftPaneWidth(); LeftPaneWidth() < least)
        SetLeftPaneWidth(least);

    // Read here, after the corrections above, since the rest of the layout is measured from these
    // two.
    const int left = LeftPaneWidth();
    const int tree = TreeHeight();
    const int mode = state.m_viewMode;

    if (CXPTabCtrl* listTab = m_window.Controls() ? m_window.Controls()->GetListTabControl() : nullptr) {
        listTab->setGeometry(3, tree + 35, std::max(left - 15, 0), std::max(H - tree - 60, 0));
        // The test guards the division. The items share the tab's width up to 90 each: with a left
        // pane of 255 and 3 pages, 80 less 2 gives 78, or 79 without a theme.
        if (const int pages = listTab->GetItemCount(); pages > 0)
            listTab->SetItemSize(
                QSize(std::min(90, (left - 15) / pages - 2 + (state.m_themeActive ? 0 : 1)), 22));
    }

    const int y0 = m_toolViewHidden ? 5 : kToolTop;
    Place(42000, left, y0, W - left - 6, ListHeight() - 40);
    if (mode == 12)
        PlaceCsvTool(left, y0, W);
    if (MainWindowWebSearch* web = m_window.WebSearch())
        web->LayOut(mode == 13, QRect(left, y0, W - left - 6, H - y0 - 25));

    PlaceTopStrip(W);
    // This list and the x offsets below belong together entry by entry, 13 in each. The loop takes
    // its length from this one, so an id added here needs its offset there.
    const int webIds[] = {1623, 1029, 1806, 1805, 1807, 1423, 1800, 1801, 1803, 1809, 1810, 1816, 1804};
    if (mode == 13 && Control(1623)) {
        const int webX[] = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 389};
        for (std::size_t i = 0; i < std::size(webIds); ++i)
            Place(webIds[i], left + webX[i], y0, 32, 23);
        Place(1287, left + 426, y0, W - left - 466, 23);
        Place(1802, W - 38, y0, 32, 23);
        Place(1299, W - 60, H - 16, 60, 16);
    }
    PlaceListPane(mode, 1);
    if (mode == 11)
        LayoutNotSendView();

    const int sy = H - (state.m_themeActive ? 20 : 16);
    Place(1010, 10, sy, left - 20, 20);
    // The selection status gives way to the send status at the right on a narrow window.
    Place(1009, left, sy, std::clamp(W - 530 - left, 0, 300), 20);
    Place(kHolidayLinkId, left + 310, sy + 2, 120, 16);
    if (auto* link = qobject_cast<CHyperLink*>(Control(kHolidayLinkId)))
        link->PositionWindow();
    Place(1011, W - 520, sy, 270, 20);
    Place(1015, W - 240, sy + 2, 130, 15);
    Place(7032, W - 160, H - 20, 18, 20);
    Place(7033, W - 140, H - 20, 18, 20);
    Place(7034, W - 120, H - 20, 18, 20);
    Place(1175, W - 100, H - 20, 18, 20);
    Place(1173, W - 80, H - 20, 18, 10);
    Place(1174, W - 80, H - 10, 18, 10);
    Place(1424, W - 60, H - 20, 18, 20);
    // The pane's button has no id to place it by, so it is set directly into the gap that the ids
    // around it leave at W - 40.
    if (ContentPane* pane = m_window.Preview(); pane && pane->ViewButton())
        pane->ViewButton()->setGeometry(W - 40, H - 20, 18, 20);
    Place(1019, W - 20, H - 20, 20, 20);

    // Lies 2 pixels inside the frame of tab 6531, which is placed next from the same tree height,
    // so that frame stays visible around it.
    if (m_infoBack)
        m_infoBack->setGeometry(5, tree + 37, std::max(left - 20, 0), std::max(H - tree - 90, 0));
    if (auto* info = qobject_cast<CXPTabCtrl*>(Control(6531))) {
        info->setGeometry(3, tree + 35, std::max(left - 15, 0), std::max(H - tree - 62, 0));
        if (const int pages = info->GetItemCount(); pages > 0)
            info->SetItemSize(QSize(std::max(std::min(90, (left - 15) / pages - 1), 10), kInfoTabItemHeight));
    }
    StackBackgrounds();

    LayoutInfoPages(0);
    // A client smaller than its controls need scrolls in the window.
    UpdateClientLeast();
    // Has to follow the placing, because the columns are stretched to the width the lists have
    // now.
    StretchListColumn(qobject_cast<QTreeView*>(Control(1817)), 2, 2, 0);
    StretchListColumn(qobject_cast<QTreeView*>(Control(1036)), 2, 2, 0);
    StretchListColumn(qobject_cast<QTreeView*>(Control(1422)), 0, 0, 0);
    if (MainWindowLists* lists = &m_window.Lists())
        lists->ResizeFolderTreeColumns();

    // The message is posted and not handled here, so its receiver finds the layout finished.
    if (type == kSizeRelayoutAndNotify)
        m_window.Router().PostMessage(kMsgDeferredAction, 20, 0);
    if (type == kSizeMaximized)
        return;
    OnWindowMoved();
}

void CMainLayout::UpdateClientLeast()
{
    QWidget* client = m_window.Client();
    // Nothing happens while the least size stays the same. That ends the circle in which a new
    // least size resizes the client, which lays out again and comes back here.
    if (const QSize least = MinimumClientSize(); client && client->minimumSize() != least) {
        client->setMinimumSize(least);
        // The window grows for it where the screen has room, once this layout is done.
        QMetaObject::invokeMethod(&m_window, [window = &m_window] { window->UpdateMinimumSize(); }, Qt::QueuedConnection);
    }
}

// Lowering a widget puts it beneath its siblings, so the calls run from the uppermost of the group
// to the lowest: the widget lowered last, 6531, ends at the very bottom. Reversing two calls would
// let a frame cover its background.
void CMainLayout::StackBackgrounds()
{
    // From the bottom: the tabs' frames, the page backgrounds, the body-mode tab, the controls.
    if (QWidget* body = Control(6037))
        body->lower();
    if (m_pageBack)
        m_pageBack->lower();
    if (QWidget* main = Control(6000))
        main->lower();
    if (m_infoBack)
        m_infoBack->lower();
    if (QWidget* info = Control(6531))
        info->lower();
}

void CMainLayout::PlaceTopStrip(int width)
{
    // With the tool view hidden the line shrinks to nothing instead of being hidden, so its place
    // on screen follows the flag at each layout.
    Place(1088, 2, 51, m_toolViewHidden ? 0 : width - 4, m_toolViewHidden ? 0 : 1);
    for (int id = 1143; id <= 1147; ++id)
        Place(id, 0, 0, 0, 0);
    PlaceToolStripButtons([this](int id, int x, int y, int w, int h) { Place(id, x, y, w, h); }, Needs());
    const int left = LeftPaneWidth();
    // The store view's strip: next, previous, the content pane's open button, and 33024.
    Place(1567, left, 1, 50, 50);
    Place(1566, left + 50, 1, 50, 50);
    if (ContentPane* pane = m_window.Preview(); pane && pane->OpenButton())
        pane->OpenButton()->setGeometry(left + 100, 1, 50, 50);
    Place(33024, left + 150, 1, 50, 50);
    int x = left;
    // These start at the same x as 1567 and the buttons after it. The two sets share their places
    // and rely on the view mode to show the right one.
    for (int id : {9151, 9164, 9159}) {
        Place(id, x, 1, 50, 50);
        x += 50;
    }
    // Both buttons are measured from the right edge, 1025 outermost, with the same widths that
    // MinimumClientSize adds to the strip. If one sum changes, the other has to follow, or the
    // buttons could cover the strip's end.
    const int settingsWidth = std::max(45, TextNeeds(1025));
    const int helpWidth = std::max(45, TextNeeds(1167));
    Place(1025, width - settingsWidth, 3, settingsWidth, 45);
    Place(1167, width - settingsWidth - helpWidth, 3, helpWidth, 45);
}

// Divides the height between the content pane under the list and the tree in the left pane. The
// second argument is not used. It reads the stored sizes and does not correct them, so OnSize
// calls it after its corrections.
void CMainLayout::PlaceListPane(int mode, int)
{
    MainState& state = m_window.State();
    const int W = m_clientWidth;
    const int H = m_clientHeight;
    const int left = LeftPaneWidth();
    const int listHeight = ListHeight();
    const int x = left;
    const int y = listHeight + 37;
    const int w = W - left - (state.m_osKind == 4 ? 17 : 12);
    const int h = H - listHeight - (state.m_themeActive ? 117 : 107);

    // Modes 0 and 10 are ruled out by name, even where IsMailFolderMode accepts them, because
    // their own pages take that room.
    const bool showsPreview =
        (IsMailFolderMode(mode) || mode == 2 || mode == 4) && mode != 10 && mode != 0 && !state.m_contentPaneHidden;
    // The content pane is one widget: its notice line (also the splitter under the list) at
    // its top, its view below.
    if (ContentPane* pane = m_window.Preview()) {
        // The pane starts at the notice and not at the view below it. With a list height of 300, a
        // theme, m_osKind other than 4 and a client 700 high, the notice starts at 320, the view
        // at 337, and the pane is 300 high.
        const int noticeTop = listHeight + 20 + (state.m_osKind == 4 ? 17 : 0);
        const int noticeHeight = state.m_osKind == 4 ? 20 : 15;
        pane->SetRows(noticeHeight, y - noticeTop);
        // Without its view the pane is its notice line alone: the pages under it take the clicks.
        pane->setGeometry(x, noticeTop, w, showsPreview ? std::max(y + h - noticeTop, 0) : noticeHeight);
        pane->ShowView(showsPreview);
        // With neither, the pane is hidden whole, so that it lies over no page of the view.
        pane->setVisible(showsPreview || ShowsListNotice(mode));
    }
    if (mode == 3)
        Place(1600, x, y, w, h);

    const int tree = TreeHeight();
    const int extra = state.m_themeActive ? 0 : 10;
    // Without the pages the tree takes the full height, the same as splitter 1106 beside it. The
    // button 1165 and splitter 1112 shrink to nothing then, so they cannot take clicks meant for
    // the tree.
    if (IsRelatedInfoViewHidden()) {
        Place(kFolderTreeId, 3, kToolTop, left - 15, H - 135 + extra);
        Place(1165, 0, 0, 0, 0);
        Place(1112, 0, 0, 0, 0);
    } else {
        Place(kFolderTreeId, 3, kToolTop, left - 15, tree - 39);
        Place(1112, 3, tree + 19, left - 35, 15);
        Place(1165, left - 30, tree + 16, 18, 18);
    }
    Place(1106, left - 11, kToolTop, 10, H - 135 + extra);
    if (QWidget* tree = Control(kFolderTreeId))
        tree->update();
}

// The splitters are shown first and UpdateListPaneButtons may hide 1112 again, according to the
// mode and to whether the pages are hidden. UpdateTabControls comes last and settles the controls
// of the table.
void CMainLayout::ApplyViewModePanes(int mode)
{
    Show(1107, ShowsListNotice(mode));
    Show(1112, true);
    Show(1106, true);
    UpdateListPaneButtons(mode);
    PlaceListPane(mode, 0);
    UpdateTabControls();
}

void CMainLayout::UpdateListPaneButtons(int mode)
{
    MainState& state = m_window.State();
    // Two values are not modes: -1 stands for the current mode, and -2 for the current mode with
    // the list tab set back to its first page.
    if (mode == -1)
        mode = state.m_viewMode;
    if (mode == -2) {
        m_listTabPage = 0;
        mode = state.m_viewMode;
    }
    if (m_listTabPage > 3)
        m_listTabPage = 0;
    CXPTabCtrl* listTab = m_window.Controls() ? m_window.Controls()->GetListTabControl() : nullptr;
    // From mode 10 on, the left pane holds the related-information pages, and the flag that hides
    // them decides for their controls together. Below 10 the pages go and the list tab takes their
    // place, subject to the same flag.
    if (mode >= 10) {
        for (int id : {1620, 1621, 1150, 1292})
            Show(id, false);
        Show(1165, !m_relatedInfoHidden);
        Show(1112, !m_relatedInfoHidden);
        Show(6531, !m_relatedInfoHidden);
        if (m_infoBack)
            m_infoBack->setVisible(!m_relatedInfoHidden);
        ShowInfoPage(-1);
        return;
    }
    Show(6531, false);
    if (m_infoBack)
        m_infoBack->hide();
    for (int id : {1276, 1292, 1165, 1112, 1620, 1621, 1150, 1074, 1261})
        Show(id, false);
    if (listTab && !m_relatedInfoHidden)
        listTab->show();
    Show(1260, mode == 5);
}

void CMainLayout::ShowFontSizeButtons()
{
    const int mode = m_window.State().m_viewMode;
    // Mode 8 shows the two buttons without a selection; the other modes that have them, those
    // below 10 except 5 and 9, need a mail to be selected.
    const bool fontButtons = mode != 5 && mode != 9 && mode < 10 && m_window.Views().HasSelectionInMailView();
    Show(1173, fontButtons || mode == 8);
    Show(1174, fontButtons || mode == 8);
}

void CMainLayout::ShowListPaneExtras()
{
    const int mode = m_window.State().m_viewMode;
    ShowFontSizeButtons();
    Show(1424, false);
    Show(1175, mode != 10 && IsStoredMailListId(GetCurrentListId()));
}

// Decides what shows, while the layout functions decide where. The command buttons come first,
// then the rows of the control table, then the controls with rules of their own, and last the
// lists and edit buttons. Some layout code skips hidden controls, so this has to run before a
// layout that follows a change of tab.
void CMainLayout::UpdateTabControls()
{
    if (m_window.IsInitialising() || !m_window.Controls())
        return;
    MainState& state = m_window.State();
    const int mode = state.m_viewMode;
    const int tab = m_mainTab;

    // The command buttons are gone through just when the mode or the tab has changed; a repeated
    // call in the same view leaves them as they are.
    if (mode != m_lastTabMode || tab != m_lastTabTab) {
        for (int i = 0; i < CommandButtonTableSize(); ++i) {
            const CommandButtonRow& row = CommandButtonTable()[i];
            const int column = CommandModeColumn(mode);
            // The column is checked before it is used as an index, since a mode may have none; the
            // button is then hidden.
            const bool shown = column >= 0 && column < 16 && row.modes[column] == 1;
            if (row.id != kCmdOpenSelectedItem)
                Show(row.id, shown);
            else if (ContentPane* pane = m_window.Preview())
                pane->ShowOpenCommand(shown);
        }
        Show(1143, false);
        for (int id = 1144; id <= 1147; ++id)
            Show(id, mode <= 9);
        m_lastTabMode = mode;
        m_lastTabTab = tab;
    }

    // Without a project the list counts as a file list. The answer picks which of two alternative
    // sets of rows on tab 0 shows: page 1 for a file, page 2 otherwise.
    bool csvList = true;
    if (const CProject* project = m_window.Lists().CurrentProjectLive())
        csvList = IsListFilePath(project->m_file);

    const MainControlRow* table = MainControlTable();
    // The table is cut into sections by separator rows: the first belongs to kFirstTableMode and
    // each separator moves on to the next mode. Adding or moving a separator therefore shifts the
    // modes of the rows after it.
    int section = kFirstTableMode;
    QWidget* previous = nullptr;
    for (int i = 0; i < MainControlTableSize(); ++i) {
        const MainControlRow& row = table[i];
        if (row.id == kSeparatorRow) {
            ++section;
            continue;
        }
        if (row.tab == kOwnVisibility)
            continue;
        // The list slots and the send controls show through their own rules below.
        if (CListSlotTable::IsSlotId(row.id))
            continue;
        bool show = mode >= kFirstTableMode && section == mode;
        // Just the first section is divided by main tab, so its rows must also match the current
        // tab or be marked for every tab. In later sections the mode alone decides.
        if (show && section == kFirstTableMode) {
            if (row.tab != kEveryTab && row.tab != tab)
                show = false;
            else if (row.tab == 0 && row.page != 0)
                show = row.page == (csvList ? 1 : 2);
        }
        // A control made on demand is not made to be hidden.
        QWidget* w = show || !NotMadeYet(row.id) ? Control(row.id) : nullptr;
        if (!w)
            continue;
        w->setVisible(show);
        // The shown controls are chained as they come, so the order of the table's rows is also
        // the order the Tab key follows.
        if (show) {
            if (previous)
                QWidget::setTabOrder(previous, w);
            previous = w;
        }
    }
    // These modes have no section in the table. The loop above passes over the rows with their own
    // visibility, so they are hidden here before the rules below show what the mode needs.
    if (mode < kFirstTableMode) {
        for (int i = 0; i < MainControlTableSize(); ++i)
            if (table[i].id >= 0 && table[i].tab == kOwnVisibility)
                Show(table[i].id, false);
    }

    ShowBodyControls(mode == 10 && tab == kTabBody);
    Show(6099, mode == 10 && tab == kTabAddressList);
    Show(6100, mode == 10 && tab == kTabSend);
    // The attachment preview shares the attachment list's place on the send page.
    Show(kAttachmentBrowserId, mode == 10 && tab == kTabSend);
    Show(42000, mode == 14);
    Show(1600, mode == 3);
    if (m_pageBack)
        m_pageBack->setVisible(mode == 10);

    // The related-information pages.
    const bool infoShown = mode >= 10 && !IsRelatedInfoViewHidden();
    // On the related-information tab the rows of all pages show at once, as LayoutAllInfoPages
    // spreads them over the page; elsewhere just the selected page does.
    const bool allPages = mode == 10 && tab == kTabRelatedInfo;
    for (const auto& [id, page] : InfoPageRows())
        Show(id, mode >= 10 && (allPages || (infoShown && page == m_infoPage)));
    const bool sending = state.m_sendState.load() != kSendIdle;
    Show(6522, mode >= 10 && infoShown && !(mode == 10 && tab == kTabRelatedInfo) && !sending);

    ShowProjectListViews();
    UpdateListEditButtons();
    ShowListPaneExtras();
}

void CMainLayout::BodyNoticeChanged()
{
    if (m_window.IsInitialising() || !m_window.Controls())
        return;
    // Shown first and placed second: LayoutBodyTab gives the notice room when it is visible, so
    // the other order would leave it lying over the editor or leave a gap behind it.
    ShowBodyControls(m_window.State().m_viewMode == 10 && m_mainTab == kTabBody);
    LayoutInfoPages(0);
}

// Shows the controls of the body page from four facts: whether the page is up, the kind of body,
// whether it is mobile, and the page of the body tab. With shown false the controls handled here
// are hidden. Without a body object the kind counts as text and the plain control 6016 stands in
// for the editor stack.
void CMainLayout::ShowBodyControls(bool shown)
{
    MainWindowBody* body = m_window.Body();
    const int kind = body ? body->Kind() : kBodyText;
    const bool mobile = body && body->IsMobile();
    const int page = BodyTabPage();
    const bool html = kind == kBodyHtml;
    const BodyView view = BodyViewOfPage(kind, page);
    const bool preview = view != BodyView::Editor;
    const bool editPage = !preview;

    Show(6037, shown);
    QWidget* stack = body ? body->EditorStack() : nullptr;
    if (stack)
        stack->setVisible(shown && !preview);
    if (!body)
        Show(6016, shown && !preview);
    Show(6079, shown && view == BodyView::PreviewText);
    Show(kBodyPreviewBrowserId, shown && view == BodyView::PreviewPage);
    Show(kBodyTextPreviewBrowserId, false);
    const bool toolbar = shown && html && page == kBodyPageHtml;
    // The buttons show with the HTML page, but 6213 and 6216 are for a body that is not mobile and
    // 6214, 6217 and 6218 for a mobile one.
    for (int id : kHtmlToolbar) {
        bool on = toolbar;
        if (id == 6213 || id == 6216)
            on = toolbar && !mobile;
        if (id == 6214 || id == 6217 || id == 6218)
            on = toolbar && mobile;
        Show(id, on);
    }
    Show(6165, toolbar);
    Show(6221, toolbar);
    Show(6014, shown && mobile && editPage);
    Show(6168, shown && mobile && editPage);
    // The carrier group shows in a mobile preview and the palettes show while editing.
    // LayoutBodyTab counts on that and gives both the same place.
    for (int id = 6169; id <= 6173; ++id)
        Show(id, shown && mobile && preview);
    for (int id : kPalettes) {
        bool on = false;
        if (shown && editPage && kind != kBodyMailFile) {
            if (id == 1836 || id == 1838)
                on = !html;
            else if (id == 6222 || id == 6223)
                on = html;
            else
                on = html && mobile;
        }
        Show(id, on);
    }
    Show(1826, shown && kind == kBodyText && !mobile && editPage);
    if (body) {
        // Whatever the notice says (how the file was read, that a stored mail cannot be
        // edited) is seen above the body on every page of the body tab.
        QLabel* notice = body->Area().Notice();
        notice->setVisible(shown && !notice->text().isEmpty());
    } else {
        Show(6090, false);
    }
    Show(6521, shown && preview);
    Show(7010, shown && preview);
    Show(9148, false);
    Show(9149, false);
}

// At most one slot list shows: the current one, and just on the address and send pages of mode 10.
// Its loading bar and text follow the load state of the same slot, so they vanish with the list
// even while it is still loading.
void CMainLayout::ShowProjectListViews()
{
    MainState& state = m_window.State();
    const int current = GetCurrentListId();
    const bool listPage = state.m_viewMode == 10 && (m_mainTab == kTabAddressList || m_mainTab == kTabSend);
    for (int i = 0; i < kListSlotCount; ++i) {
        const int id = kFirstSlotId + i;
        const bool shown = listPage && id == current;
        // Only the list shown is made for it; the others wait until they are.
        QWidget* list = shown ? Control(id) : m_window.MadeControl(id);
        if (!list)
            continue;
        list->setVisible(shown);
        MainControls* controls = m_window.Controls();
        // The tip names the project the slot holds now (a list may be made before the
        // projects are read, and a slot changes hands).
        if (shown && controls)
            if (std::optional<std::string> tip = controls->GetControlTooltip(id))
                list->setToolTip(ToQString(*tip));
        CMacProgressCtrl* bar = controls ? controls->LoadingBar(id) : nullptr;
        QWidget* text = controls ? controls->LoadingText(id) : nullptr;
        const int load = state.m_slotLists[i].LoadState.load();
        // A load that was asked for but has not begun shows the bar as well, so the list does not
        // look empty and finished in between.
        const bool loading = shown && (load == kLoadRunning || load == kLoadRequested);
        if (bar)
            bar->setVisible(loading);
        if (text)
            text->setVisible(loading);
    }
    Show(kSendBoxListId, state.m_viewMode == 10 && m_mainTab == kTabSend);
}

void CMainLayout::UpdateListEditButtons()
{
    MainState& state = m_window.State();
    const bool project = state.m_viewMode == 10;
    auto enable = [this](int id, bool on) {
        if (QWidget* w = Control(id))
            w->setEnabled(on);
    };
    if (project && m_mainTab == kTabAddressList) {
        // The editor is refreshed when it merely shows an item; in another editor mode it is left
        // as it is.
        if (MainWindowListEdit* edit = m_window.Lists().ListEdit(); edit && edit->Mode() == kEditorShow)
            edit->UpdateItemEditor(kEditorShow);
    }
    if (project && m_mainTab == kTabBody) {
        MainWindowBody* body = m_window.Body();
        // A stored mail or a mobile body turns these four buttons off, while 6005 stays on in both
        // cases.
        const bool fixedBody = body && (body->Kind() == kBodyMailFile || body->IsMobile());
        enable(6005, true);
        for (int id : {6007, 6139, 6140, 6132})
            enable(id, !fixedBody);
    }
    const bool relatedPage = project && m_mainTab == kTabRelatedInfo;
    enable(1165, !relatedPage);
    enable(1111, !relatedPage);
    // The body pages without text to search: a text body's second page, the first and third
    // of the others.
    bool unsearchableBody = false;
    if (MainWindowBody* body = m_window.Body(); body && m_mainTab == kTabBody) {
        const int page = BodyTabPage();
        unsearchableBody = body->Kind() == kBodyText ? page == 1 : (page == 0 || page == 2);
    }
    enable(1110, !relatedPage && !unsearchableBody);
}

// Places the selected page in the left pane and returns its number. A negative argument means the
// page the tab has selected, or the last known one without a tab. It also brings m_infoPage and
// the tab into step, which is why the layout calls it with -1.
int CMainLayout::ShowInfoPage(int page)
{
    MainState& state = m_window.State();
    auto* info = qobject_cast<CXPTabCtrl*>(Control(6531));
    if (page < 0)
        page = info ? std::max(info->GetCurSel(), 0) : m_infoPage;
    const int left = LeftPaneWidth();
    const int tree = TreeHeight();
    const int x = 15;
    const int y = tree + 50;
    const int w = left - 40;
    if (m_infoBack)
        m_infoBack->setVisible(!IsRelatedInfoViewHidden() && state.m_viewMode >= 10);
    if (state.m_viewMode == 10 && m_mainTab == kTabRelatedInfo) {
        // Here pages 0 to 3 fill the main area through LayoutAllInfoPages, so the left pane keeps
        // page 4 whatever the tab has selected.
        LayoutPage(4, x, y, w);
        Show(6522, false);
    } else {
        // The save button beside the page's caption ends above the page's second row.
        const int side = std::min(32, RowPitch() + 4);
        Place(6522, 15, y - 5, side, side);
        LayoutPage(page, x, y, w);
    }
    m_infoPage = page;
    if (info && info->GetCurSel() != page)
        info->SetCurSel(page);
    return page;
}

void CMainLayout::LayoutPage(int page, int x, int y, int w) const
{
    PlaceInfoPageControls([this](int id, int cx, int cy, int cw, int ch) { Place(id, cx, cy, cw, ch); }, page, x, y, w,
                          RowPitch(), Needs());
}

void CMainLayout::LayoutInfoPages(int kind)
{
    // Before the first OnSize the client width is 0 and there is nothing to measure from.
    if (!m_window.Controls() || m_clientWidth <= 0)
        return;
    const LayoutPass pass(*this);
    MainState& state = m_window.State();
    const PageArea a = GetPageArea();
    const int pitch = RowPitch();
    const bool project = state.m_viewMode == 10;

    if (project && m_mainTab == kTabRelatedInfo)
        LayoutAllInfoPages(a);
    ShowInfoPage(-1);
    // The caller asked for the left pane alone, as SelectInfoTab does: a change of page there does
    // not move the main area.
    if (kind == 2)
        return;

    const int left = LeftPaneWidth();
    if (auto* tab = qobject_cast<CXPTabCtrl*>(Control(6000))) {
        tab->SetItemSize(QSize(130, 33));
        tab->setGeometry(left, kToolTop, a.w + 15, a.h + 45);
    }
    if (m_pageBack)
        m_pageBack->setGeometry(left + 2, a.y - 7, a.w + 10, a.h + 7);
    if (project) {
        const int rowH = pitch - 3;
        Place(1111, left + 525, kToolTop + 4, 26, 26);
        Place(1110, left + 530 + pitch, kToolTop + 6, m_clientWidth - (left + 530 + pitch) - 8, rowH);
    }
    // Outside OnSize the strip is placed again once for a new mode, not at every call.
    if (m_lastStripMode != state.m_viewMode) {
        PlaceTopStrip(m_clientWidth);
        m_lastStripMode = state.m_viewMode;
    }
    // The three calls can stand in a row because each returns at once unless its own tab is
    // current.
    LayoutAddressTab(a);
    LayoutBodyTab(a);
    LayoutSendTab(a);
}

void CMainLayout::LayoutAllInfoPages(const PageArea& a)
{
    // The four pages go into as few columns as hold them, each page under an earlier one of a
    // column where the area's height leaves room for it, in page order otherwise; every
    // column keeps the width the pages' texts need. Pages that need more room than the
    // window has widen the client area, which then scrolls.
    const int pitch = RowPitch();
    const TextNeedsFn needs = Needs();
    const int least = InfoColumnLeastWidth(pitch);
    constexpr int kGap = 25;
    int height[4];
    for (int page = 0; page < 4; ++page)
        height[page] = InfoPageHeight(page, pitch, needs, least);
    int column[4] = {};
    std::vector<int> used;
    for (int page = 0; page < 4; ++page) {
        std::size_t c = 0;
        // Takes the first column with room. With an area 574 high, a pitch of 27 and pages of 300,
        // 200, 150 and 400, page 1 fits under page 0 and ends at 527. Page 2 would reach 704 and
        // opens column 1. Page 3 would reach 577 there and opens column 2.
        while (c < used.size() && used[c] + pitch + height[page] > a.h)
            ++c;
        // A new column starts one pitch above the top, so the gap added with its first page
        // cancels out. A page higher than the whole area still gets a column of its own.
        if (c == used.size())
            used.push_back(-pitch);
        column[page] = static_cast<int>(c);
        used[c] += pitch + height[page];
    }
    const int columns = static_cast<int>(used.size());
    // The columns share the area but do not go below the least width: 729 pixels and 3 columns
    // give (729 - 15 - 50) / 3 = 221.
    const int width = std::max(least, (a.w - 15 - kGap * (columns - 1)) / columns);
    std::vector<int> top(used.size(), a.y);
    for (int page = 0; page < 4; ++page) {
        const int c = column[page];
        LayoutPage(page, a.x + 10 + c * (width + kGap), top[c], width);
        top[c] += height[page] + pitch;
    }
    Show(6522, false);
    // Records the width at the least column size, not the present one, so that MinimumClientSize
    // does not hold the window at the width it happens to have. Three columns of 190 give 570 + 50
    // + 15 = 635.
    m_infoGridWidth = columns * least + (columns - 1) * kGap + 15;
}

void CMainLayout::LayoutAddressTab(const PageArea& a)
{
    if (m_mainTab != kTabAddressList)
        return;
    const int pitch = RowPitch();
    const int rowH = pitch - 3;
    const int px = a.x, py = a.y, pw = a.w;
    const int bottom = a.y + a.h;
    Place(6002, px, py, 120, rowH);
    Place(6001, px + 122, py, 120, rowH);
    Place(7014, px + 245, py, 26, rowH);
    Place(6003, px + 275, py, pw - 365, rowH);
    Place(6625, px + pw - 84, py, 26, rowH);
    Place(6537, px + pw - 56, py, 26, rowH);
    Place(6536, px + pw - 28, py, 26, rowH);
    const int listTop = py + pitch + 2;
    // Keeps the lower 150 pixels for the item editor and one row for 6036, which is placed right
    // under the list.
    const int listBottom = bottom - 150 - rowH;
    if (MainControls* controls = m_window.Controls())
        controls->PlaceSlotLists(QRect(px, listTop, pw, listBottom - listTop));
    Place(6036, px, listBottom + 2, pw, rowH);
    // The item buttons keep 35 pixels, or what their texts need, 5 apart.
    int itemButton = 35;
    for (int id : {6024, 6025, 6027, 6026, 6028, 6029})
        itemButton = std::max(itemButton, TextNeeds(id));
    int bx = px + 10;
    // The width was settled over all six buttons before the first is placed, so they come out
    // equal. With a widest text of 40 they start 10, 55, 100 pixels in, and so on.
    for (int id : {6024, 6025, 6027, 6026, 6028, 6029}) {
        Place(id, bx, bottom - 140, itemButton, 35);
        bx += itemButton + 5;
    }
    Place(6534, px + 375, bottom - 140, 35, 35);
    Place(6099, px + 430, bottom - 140, pw - 430, 135);
    int y = bottom - 95;
    int captionWidth = 100;
    for (int id : {6030, 6032, 6034, 6042})
        captionWidth = std::max(captionWidth, TextNeeds(id));
    for (const auto& [captionId, fieldId] : {std::pair{6030, 6031}, {6032, 6033}, {6034, 6035}, {6042, 6043}}) {
        QWidget* c = Control(captionId);
        // A hidden row takes no space and the rows below it move up. This is why the controls have
        // to be shown or hidden before the page is laid out.
        if (!c || c->isHidden())
            continue;
        Place(captionId, px + 10, y, captionWidth, rowH);
        // The last limit makes the field end at most 426 pixels in, just before 6099 at 430,
        // however wide the captions are. With captions of 100 and a page of 800 the field is the
        // least of 300, 240 and 314, so 240.
        Place(fieldId, px + 12 + captionWidth, y, std::min({300, std::max(pw - 560, 120), 414 - captionWidth}), rowH);
        y += pitch;
    }
}

void CMainLayout::LayoutBodyTab(const PageArea& a)
{
    if (m_mainTab != kTabBody)
        return;
    const int pitch = RowPitch();
    const int rowH = pitch - 3;
    const int px = a.x, py = a.y, pw = a.w, ph = a.h;
    const int right = px + pw;
    // The column left of the body keeps 120 pixels, or what the widest text in it needs.
    int col = 120;
    for (int id : {6006, 6007, 6008, 6009, 6139, 6140, 6131, 6132, 1826, 1836, 1838, 1834, 1837, 1835, 6222, 6223, 6168})
        col = std::max(col, TextNeeds(id));
    // The radios sit 10 pixels inside their group on either side, so the column must be 20 wider
    // than their texts.
    for (int id : {6169, 6170, 6171, 6172})
        col = std::max(col, TextNeeds(id) + 20);
    // These two pairs stand side by side with 4 pixels between them: a text of 70 needs a column
    // of 144, which gives each button 70.
    col = std::max({col, 2 * TextNeeds(6098) + 4, 2 * TextNeeds(6167) + 4});
    Place(6006, px, py, col, rowH);
    Place(kBodyComboId, px + col + 5, py, pw - col - 85, rowH);
    Place(6004, right - 70, py, 70, rowH);
    Place(6007, px, py + 30, col, rowH);
    Place(kAttachmentFieldId, px + col + 5, py + 30, pw - col - 85, rowH);
    Place(6005, right - 70, py + 30, 70, rowH);
    Place(6008, px, py + 60, col, rowH);
    Place(kSubjectFieldId, px + col + 5, py + 60, pw - col - 85, rowH);
    Place(7007, right - 70, py + 60, 70, rowH);
    // The column's rows are 30 pixels apart, or a row's height where the font is larger.
    const int step = std::max(30, pitch);
    int y = py + 100;
    for (int id : {6009, 6139, 6140, 6131, 6132}) {
        Place(id, px, y, col, rowH);
        y += step;
    }
    Place(1826, px, y - 2, col, std::max(28, rowH));
    y += std::max(28, rowH) + 2;
    const int buttonsTop = y;
    const int buttonH = std::max(30, rowH);
    for (int id : {1836, 1838, 1834, 1837, 1835}) {
        Place(id, px, y, col, buttonH);
        y += buttonH + 2;
    }
    // These start where the other palettes start, because ShowBodyControls shows them for an HTML
    // body and 1836 and 1838 for any other.
    Place(6222, px, buttonsTop, col, buttonH);
    Place(6223, px, buttonsTop + buttonH + 2, col, buttonH);
    Place(6168, px, y + 4, col, rowH);
    Place(6014, px, y + 4 + pitch, col, rowH);
    // The carrier group: its radios below its title and a row each, as tall as their font.
    const int groupTop = buttonsTop;
    QWidget* carriers = Control(6173);
    const int titleH = carriers ? carriers->fontMetrics().height() + 2 : 20;
    const int radioH = std::max(20, Control(6169) ? Control(6169)->sizeHint().height() : 0);
    const int groupH = std::max(110, titleH + 4 * radioH + 10);
    Place(6173, px, groupTop, col, groupH);
    for (int i = 0; i < 4; ++i)
        Place(6169 + i, px + 10, groupTop + std::max(20, titleH) + radioH * i, col - 20, radioH);
    // The pair at the foot of the column stays below what the column shows above it.
    int columnEnd = 0;
    // Just the controls that show count, so the result depends on ShowBodyControls having run for
    // the present body. QRect's bottom is the last pixel inside, hence the 1, and 4 more keep a
    // gap.
    for (int id : {1826, 1836, 1838, 1834, 1837, 1835, 6222, 6223, 6168, 6014, 6173})
        if (QWidget* shown = Control(id); shown && !shown->isHidden())
            columnEnd = std::max(columnEnd, shown->geometry().bottom() + 1 + 4);
    const int pairTop = std::max(py + ph - 32, columnEnd);
    // The height the column needs, with the button pair, is handed to MinimumClientSize. With a
    // column that ends at 500 and a page top of 98 it is 434. The comparison stops the layout that
    // a new least size sets off from asking for another one.
    if (const int height = columnEnd + 32 - py; height != m_bodyColumnHeight) {
        m_bodyColumnHeight = height;
        UpdateClientLeast();
    }
    Place(6098, px, pairTop, (col - 4) / 2, 26);
    Place(6167, px + (col - 4) / 2 + 4, pairTop, (col - 4) / 2, 26);

    const int tabX = px + col + 2;
    const int tabY = py + 100;
    Place(6037, tabX, tabY, pw - col - 10, ph - 135 + 30);
    auto* tab = qobject_cast<CXPTabCtrl*>(Control(6037));
    if (!tab)
        return;
    // The tab reports its inner area in its own coordinates, while the controls on the page are
    // placed in the client's, so the tab's position is added.
    QRect inner = tab->DisplayRect().translated(tab->pos()).adjusted(2, 2, -2, -2);
    // The HTML tool bar sits on top of the page of an HTML body.
    MainWindowBody* body = m_window.Body();
    const bool htmlPage = body && body->Kind() == kBodyHtml && BodyTabPage() == kBodyPageHtml;
    int x = inner.x();
    for (int id : kHtmlToolbar) {
        Place(id, x, inner.y(), 22, 22);
        x += 22;
    }
    Place(6221, x + 4, inner.y(), 150, 22);
    Place(6165, inner.x(), inner.y() + 22, inner.width(), 1);
    // Moving the top edge keeps the bottom, so whatever is placed later shrinks by the bar: 22
    // pixels of buttons, the line and a small gap.
    if (htmlPage)
        inner.setTop(inner.y() + 26);
    if (QLabel* notice = body ? body->Area().Notice() : nullptr; notice && !notice->isHidden()) {
        // The notice is read where the window shows the page: in a window narrower than its
        // controls need, they scroll across, and the notice keeps to the part in view.
        int x = inner.x();
        int width = inner.width();
        // The notice is narrowed when the part in view overlaps the page by more than a sliver. A
        // page from 300 to 999 of which 400 to 899 is seen puts the notice at 400 with a width of
        // 500; the 1 is added because QRect's right edge is the last pixel inside.
        if (const QRect seen = ClientPartInView(m_window); seen.right() > x + rowH && seen.left() < inner.right()) {
            x = std::max(x, seen.left());
            width = std::min(inner.right(), seen.right()) + 1 - x;
        }
        // The notice gets the lines its text needs, up to two fifths of the page: at the least
        // size a notice of another encoding and of emptied fields together still reads whole.
        const int height = std::clamp(notice->heightForWidth(width), rowH, std::max(inner.height() * 2 / 5, rowH));
        Place(kBodyNoticeId, x, inner.y(), width, height);
        inner.setTop(inner.y() + height + 2);
    }
    if (QWidget* stack = body ? body->EditorStack() : nullptr)
        stack->setGeometry(inner);
    else
        Place(6016, inner.x(), inner.y(), inner.width(), inner.height());
    // The preview pages: the received page or text, the size and recipient lines under it.
    const int lines = inner.height() - rowH - 2;
    // The text and page previews take the same rectangle, as ShowBodyControls shows at most one of
    // them.
    Place(6079, inner.x(), inner.y(), inner.width(), lines);
    Place(kBodyPreviewBrowserId, inner.x(), inner.y(), inner.width(), lines);
    Place(kBodyTextPreviewBrowserId, inner.x(), inner.y(), inner.width(), 0);
    Place(6521, inner.x(), inner.y() + lines + 2, 150, rowH);
    Place(7010, inner.x() + 155, inner.y() + lines + 2, inner.width() - 155, rowH);
}

// Both the address page and this one show the same slot lists, so they must be given this page's
// rectangle whenever it is laid out.
void CMainLayout::LayoutSendTab(const PageArea& a)
{
    if (m_mainTab != kTabSend)
        return;
    const QRect list = PlaceSendPageControls([this](int id, int x, int y, int w, int h) { Place(id, x, y, w, h); },
                                             a.x, a.y, a.w, a.h, RowPitch());
    if (MainControls* controls = m_window.Controls())
        controls->PlaceSlotLists(list);
}

void CMainLayout::LayoutNotSendView()
{
    const int left = LeftPaneWidth();
    const int pitch = RowPitch();
    const int rowH = pitch - 3;
    const int x = left + 5;
    const int y = kToolTop + 5;
    const int w = m_clientWidth - left - 15;
    const int h = m_clientHeight - y - 40;
    // The list takes three fifths of the width and the side column the rest after a gap of 10.
    // With a client of 1000 and a left pane of 250, the 735 pixels split into 441 and 284.
    const int listW = w * 3 / 5;
    const int sideX = x + listW + 10;
    const int sideW = w - listW - 10;
    Place(6602, x, y, listW, rowH);
    Place(6532, x, y + pitch, listW, h - pitch);
    Place(6620, sideX, y, sideW, rowH * 2);
    Place(6604, sideX, y + 2 * pitch, sideW, h / 2 - 2 * pitch);
    Place(6623, x + listW - 60, y, 60, rowH);
    Place(6605, sideX + sideW - 60, y + h / 2 + 4, 60, rowH);
    int gy = y + h / 2 + pitch + 10;
    // The box holds 20 pixels of title and five rows: 6603 takes two and the three lines below it
    // one each. A row added there needs another pitch here.
    Place(9012, sideX, gy, sideW, pitch * 5 + 20);
    gy += 20;
    Place(6603, sideX + 8, gy, sideW - 16, rowH * 2);
    gy += pitch * 2;
    Place(9005, sideX + 8, gy, sideW - 150, rowH);
    Place(9006, sideX + sideW - 138, gy, 60, rowH);
    Place(9011, sideX + sideW - 72, gy, 64, rowH);
    gy += pitch;
    Place(9009, sideX + 8, gy, (sideW - 16) / 2, rowH);
    Place(9008, sideX + 8 + (sideW - 16) / 2, gy, (sideW - 16) / 2, rowH);
    gy += pitch;
    Place(9010, sideX + 8, gy, sideW - 100, rowH);
    Place(9007, sideX + sideW - 85, gy, 50, rowH);
    Place(9013, sideX + sideW - 33, gy, 25, rowH);
}

// The rows sit at fixed distances from y0 and do not follow the font; just the widths follow the
// window. The three boxes start at y0 + 30, y0 + 260 and y0 + 390, and the controls inside them
// are placed from the same origin, so a box and its contents have to be moved together.
void CMainLayout::PlaceCsvTool(int x0, int y0, int width)
{
    const int wide = width - x0 - 10;
    // Leaves room for the box 9150, 200 wide and 10 to the right of the list, which then ends 20
    // pixels before the client's edge.
    const int w2 = width - x0 - 230;
    Place(9165, x0, y0 + 5, wide, 20);
    Place(9166, x0, y0 + 235, wide, 20);
    Place(9167, x0, y0 + 365, wide, 20);
    Place(9134, x0, y0 + 30, wide, 200);
    Place(9133, x0 + 5, y0 + 50, w2, 170);
    if (auto* list = qobject_cast<QTreeView*>(Control(9133))) {
        // The first column takes what the two of 60 leave, less 25 pixels kept free at the right.
        list->setColumnWidth(0, std::max(w2 - 145, 20));
        list->setColumnWidth(1, 60);
        list->setColumnWidth(2, 60);
    }
    Place(9150, x0 + w2 + 10, y0 + 45, 200, 175);
    Place(9142, x0 + w2 + 20, y0 + 65, 90, 25);
    Place(9157, x0 + w2 + 110, y0 + 65, 90, 50);
    Place(9155, x0 + w2 + 20, y0 + 125, 150, 25);
    Place(9156, x0 + w2 + 20, y0 + 155, 150, 25);
    Place(9135, x0, y0 + 260, 290, 100);
    Place(9137, x0 + 10, y0 + 280, 270, 22);
    Place(6176, x0 + 10, y0 + 304, 270, 22);
    Place(9169, x0 + 10, y0 + 328, 270, 22);
    Place(9144, x0 + 300, y0 + 280, wide - 300, 22);
    Place(9136, x0, y0 + 390, wide, 200);
    Place(9160, x0 + 10, y0 + 420, wide / 2 - 10, 22);
    Place(9161, x0 + wide / 2, y0 + 420, wide / 2 - 10, 22);
    Place(9139, x0 + 10, y0 + 440, 170, 25);
    Place(9158, x0 + 185, y0 + 440, 80, 25);
    Place(9153, x0 + 10, y0 + 470, wide - 20, 25);
    Place(9138, x0 + 10, y0 + 500, 170, 25);
    Place(9152, x0 + 185, y0 + 500, 80, 25);
    Place(9140, x0 + 10, y0 + 530, 170, 25);
    Place(9154, x0 + 10, y0 + 555, 170, 25);
    Place(9141, x0 + 185, y0 + 555, 80, 25);
    Place(9143, x0 + 280, y0 + 500, 110, 25);
    // Fills the space up to the button after it: its start at 395 and the width less 480 end it 10
    // pixels before that button.
    Place(9162, x0 + 395, y0 + 500, std::max(wide - 480, 60), 25);
    Place(9163, x0 + wide - 75, y0 + 500, 65, 25);
}

// ---- tabs ---------------------------------------------------------------------------------

void CMainLayout::OnMainTabChanged(CProject& project)
{
    // The work below selects tabs and lays out again, which can lead back here; the flag turns
    // such a nested call into nothing. It is cleared at the end, so a return added in between
    // would block later changes of tab.
    if (m_changingTab)
        return;
    m_changingTab = true;
    auto* main = qobject_cast<CXPTabCtrl*>(Control(6000));
    const int tab = main ? std::max(main->GetCurSel(), 0) : m_mainTab;
    // Taken before the tab changes, because the answer depends on the current tab. The comparison
    // further down then sees a change of tab as well as a change of the flag.
    const bool hiddenBefore = IsRelatedInfoViewHidden() != 0;
    m_mainTab = tab;
    MainWindowBody* body = m_window.Body();
    if (tab == kTabSend) {
        if (body)
            body->SwitchBodyEditMode(BodyTabPage());
        m_sendBoxActive = false;
    }
    // Opening this tab brings back hidden pages and selects page 4, the one that stays in the left
    // pane while the others fill the main area. The flag stays off after the tab is left.
    if (tab == kTabRelatedInfo) {
        m_relatedInfoHidden = false;
        m_infoPage = 4;
        if (auto* info = qobject_cast<CXPTabCtrl*>(Control(6531)))
            info->SetCurSel(4);
    }
    if (hiddenBefore != (IsRelatedInfoViewHidden() != 0))
        UpdateListPaneButtons(-1);

    if (tab != m_previousTab) {
        if (auto* apply = qobject_cast<CButtonST*>(Control(6068)))
            apply->SetIconResource(568, tab == kTabRelatedInfo ? 158 : 568);
        if (auto* send = qobject_cast<CButtonST*>(Control(6153)))
            send->SetIconResource(566, tab == kTabSend ? 618 : 566);
    }
    // The page's controls show before they are placed: the address page places only the
    // rows that show.
    UpdateTabControls();
    Relayout();
    UpdateTabControls();
    m_window.Views().UpdateCommandButtons();
    m_window.Views().ShowSendListCounts();
    if (body && tab == kTabSend)
        body->ShowBodyPreview();
    // The tab that was left is repainted, so this must come before m_previousTab takes the new
    // value.
    if (project.m_listSlot && main)
        main->InvalidateTab(m_previousTab);
    m_previousTab = tab;
    m_changingTab = false;
}

void CMainLayout::OnMainTabSelChange()
{
    CProject project;
    m_window.Lists().GetCurrentProject(project);
    OnMainTabChanged(project);
}

void CMainLayout::CycleMainTab(bool forward)
{
    auto* main = qobject_cast<CXPTabCtrl*>(Control(6000));
    if (!main || main->isHidden() || m_window.State().m_viewMode != 10)
        return;
    const int count = main->GetItemCount();
    if (count <= 0)
        return;
    const int current = std::max(main->GetCurSel(), 0);
    // Adding count - 1 steps back without a negative remainder: with four tabs, 0 goes back to 3,
    // and 3 goes on to 0.
    const int next = forward ? (current + 1) % count : (current + count - 1) % count;
    main->SetCurSel(next);
    OnMainTabSelChange();
}

void CMainLayout::SelectMainTab(int index)
{
    auto* main = qobject_cast<CXPTabCtrl*>(Control(6000));
    if (!main)
        return;
    const int count = main->GetItemCount();
    // -1 asks for the last tab. If the tab has no items this stays -1 and the range test below
    // ends the call.
    if (index == -1)
        index = count - 1;
    if (index < 0 || index >= count || index == main->GetCurSel())
        return;
    main->SetCurSel(index);
    OnMainTabSelChange();
}

// Unlike SelectMainTab this does not stop when the page is already selected: the tab's own signal
// arrives after the switch with the new page as its argument, and the page still has to be placed
// and shown.
void CMainLayout::SelectInfoTab(int index)
{
    auto* info = qobject_cast<CXPTabCtrl*>(Control(6531));
    if (!info)
        return;
    if (index == -1)
        index = info->GetItemCount() - 1;
    if (index < 0 || index >= info->GetItemCount())
        return;
    info->SetCurSel(index);
    m_infoPage = index;
    LayoutInfoPages(2);
    UpdateTabControls();
}

void CMainLayout::CycleInfoTab(bool forward)
{
    auto* info = qobject_cast<CXPTabCtrl*>(Control(6531));
    if (!info || info->GetItemCount() <= 0)
        return;
    const int count = info->GetItemCount();
    const int current = std::max(info->GetCurSel(), 0);
    SelectInfoTab(forward ? (current + 1) % count : (current + count - 1) % count);
}

// The body changes its page first, then the controls are shown for it, and then they are placed,
// since LayoutBodyTab goes by what is visible. It runs for the selected page too, because the
// tab's signal leads here.
void CMainLayout::SelectBodyModeTab(int index)
{
    auto* tab = qobject_cast<CXPTabCtrl*>(Control(6037));
    if (!tab || index < 0 || index >= tab->GetItemCount())
        return;
    tab->SetCurSel(index);
    if (MainWindowBody* body = m_window.Body())
        body->SwitchBodyEditMode(index);
    UpdateTabControls();
    LayoutInfoPages(0);
}

void CMainLayout::CycleBodyModeTab(bool forward)
{
    auto* tab = qobject_cast<CXPTabCtrl*>(Control(6037));
    if (!tab || tab->GetItemCount() <= 0)
        return;
    const int count = tab->GetItemCount();
    const int current = std::max(tab->GetCurSel(), 0);
    // The step goes through SelectBodyModeTab, so the keyboard and a click on the tab do the same
    // work.
    SelectBodyModeTab(forward ? (current + 1) % count : (current + count - 1) % count);
}

void CMainLayout::PreviewSelectedRecipient(int listId)
{
    // Without a selected row the preview and the noted list stay as they were.
    if (m_window.Lists().FirstSelectedRow(listId) < 0)
        return;
    // Notes which of the lists the recipient comes from before the preview is asked for;
    // OnMainTabChanged clears it when the send page opens.
    m_sendBoxActive = listId == kSendBoxListId;
    if (MainWindowBody* body = m_window.Body())
        body->ShowBodyPreview();
}

} // namespace brl
