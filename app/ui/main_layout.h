// The main window's layout: panes, lists, tabs and pages placed in pixels from the client
// size and three splitter positions; the main tab, the related-information tab and the
// body-mode tab with their page switching and keyboard cycling; the per-mode visibility pass
// over the control table; the splitter drags and the tool tips of the window.
#pragma once

#include "core/project_record.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

class CMain;
class CTabBack;
class QTreeView;
class QWidget;

namespace brl {

// The pane sizes of the window: the list height, the folder-tree height and the left pane
// width are the first three pane sizes of the setting WindowPos.
inline constexpr int kPosListHeight = 4;
inline constexpr int kPosTreeHeight = 5;

// Size types of OnSize beside the desktop's: -1 lays out again, -2 also posts code 20 of
// the deferred-action message.
inline constexpr int kSizeRelayout = -1;
inline constexpr int kSizeRelayoutAndNotify = -2;
inline constexpr int kSizeRestored = 0;
inline constexpr int kSizeMinimized = 1;
inline constexpr int kSizeMaximized = 2;

// Main tab pages.
inline constexpr int kTabAddressList = 0;
inline constexpr int kTabBody = 1;
inline constexpr int kTabSend = 2;
inline constexpr int kTabRelatedInfo = 3;

// The rectangle of the main tab pages.
struct PageArea {
    int x = 0, y = 0, w = 0, h = 0;
};

// Fits column `column` of a list to the list's width: the columns 0..lastColumn other than
// it keep their widths. With `force` 0 a column already wider than the room keeps its width.
void StretchListColumn(QTreeView* list, int column, int lastColumn, int force);

// Sets the geometry of the control with this id; an id without a control is passed over.
using PlaceControlFn = std::function<void(int id, int x, int y, int w, int h)>;

// The width the text of the control with this id needs (0: none, or no control).
using TextNeedsFn = std::function<int(int id)>;

// Places the tool strip's buttons along the top of the window, each at least 50 pixels wide
// and as wide as its text needs; the x where the strip ends.
int PlaceToolStripButtons(const PlaceControlFn& place, const TextNeedsFn& needs = {});

// Places the controls of related-information page 0-4 in a column of width w from (x, y),
// one row every `pitch` pixels. A caption wider than its place pushes its field right, and a
// pair of check boxes that does not fit side by side takes a row each.
void PlaceInfoPageControls(const PlaceControlFn& place, int page, int x, int y, int w, int pitch,
                           const TextNeedsFn& needs = {});

// The height the controls of related-information page 0-4 take from their first row, in a
// column of width w.
int InfoPageHeight(int page, int pitch, const TextNeedsFn& needs = {}, int w = 200);

// The least column width in which every control of the five related-information pages shows
// its whole text.
int InfoPageLeastWidth(int pitch, const TextNeedsFn& needs);

// Places the send page's controls in the area (x, y, w, h), one row every `pitch` pixels;
// returns where the address list of the current slot goes, which the caller places.
QRect PlaceSendPageControls(const PlaceControlFn& place, int x, int y, int w, int h, int pitch);

// The fallback tool tip of a control, for ids the control table leaves without one.
std::optional<std::string> FallbackTooltip(int id);

class CMainLayout : public QObject {
public:
    explicit CMainLayout(CMain& window);
    ~CMainLayout() override;

    // After the controls exist: tab signals, splitters, shortcuts and tool tips.
    void AttachToControls();

    // ---- pane sizes ----
    int LeftPaneWidth() const;
    int TreeHeight() const;
    int ListHeight() const;
    // The least height kept below the folder tree: the tallest related-information page
    // with the tab bar under it.
    int MinimumLowerHeight() const;
    // The least client size at which the tool strip and every page fit.
    QSize MinimumClientSize() const;
    // The width the text of a control needs, from its own font (0: none). Within a layout
    // pass (a LayoutPass alive) each control is measured once.
    int TextNeeds(int id) const;
    TextNeedsFn Needs() const;
    // The least width of the left pane, in which the related-information pages show every
    // text whole.
    int LeastLeftPaneWidth() const;
    void SetLeftPaneWidth(int w);
    void SetTreeHeight(int h);
    void SetListHeight(int h);
    int ClientWidth() const { return m_clientWidth; }
    int ClientHeight() const { return m_clientHeight; }
    int RowHeight() const;
    int RowPitch() const { return RowHeight() + 3; }
    PageArea GetPageArea() const;

    // ---- tabs and flags ----
    int MainTab() const { return m_mainTab; }
    int InfoPage() const { return m_infoPage; }
    int BodyTabPage() const;
    int ListTabPage() const { return m_listTabPage; }
    bool SendBoxActive() const { return m_sendBoxActive; }
    void SetSendBoxActive(bool on) { m_sendBoxActive = on; }
    bool RelatedInfoHiddenFlag() const { return m_relatedInfoHidden; }
    void SetRelatedInfoHidden(bool hidden);
    bool ToolViewHidden() const { return m_toolViewHidden; }
    int IsRelatedInfoViewHidden() const;

    // ---- the layout ----
    void OnSize(int type, int width, int height);
    void Relayout(int type = kSizeRelayout);
    void PlaceListPane(int mode, int flag);
    void ApplyViewModePanes(int mode);
    void UpdateListPaneButtons(int mode);
    void ShowListPaneExtras();
    // The font-size buttons 1173 and 1174 alone: shown while a mail list has a selected row;
    // the mail lists call it on every change of their selection.
    void ShowFontSizeButtons();
    void UpdateTabControls();
    // The body's notice changed its text: it is shown or hidden, and the body given the rest.
    void BodyNoticeChanged();
    void ShowProjectListViews();
    int ShowInfoPage(int page);
    void LayoutInfoPages(int kind);
    void PlaceTopStrip(int width);

    // ---- tabs ----
    void OnMainTabChanged(CProject& project);
    void OnMainTabSelChange();
    void CycleMainTab(bool forward);
    void SelectMainTab(int index);
    void SelectInfoTab(int index);
    void CycleInfoTab(bool forward);
    void SelectBodyModeTab(int index);
    void CycleBodyModeTab(bool forward);
    void PreviewSelectedRecipient(int listId);

    // The tool tip the window shows for a control: its table text, the fallback table, the
    // folder buttons, the related-information toggle, the tree and the button table.
    std::optional<std::string> ToolTipText(int id) const;

    // The last window position and size while the window is being moved or sized.
    void OnWindowMoved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One placing of the controls: texts and fonts do not change while it runs, so what is
    // measured (each control's text, the related-information column) is kept until the
    // outermost pass ends. Measuring a text takes longer than placing every control, and a
    // resize asks for the same widths a few hundred times.
    class LayoutPass {
    public:
        explicit LayoutPass(const CMainLayout& layout);
        ~LayoutPass();
        LayoutPass(const LayoutPass&) = delete;
        LayoutPass& operator=(const LayoutPass&) = delete;

    private:
        const CMainLayout& m_layout;
    };
    // The least column of the related-information pages at a row pitch (InfoPageLeastWidth).
    int InfoColumnLeastWidth(int pitch) const;
    QWidget* Control(int id) const;
    void Place(int id, int x, int y, int w, int h) const;
    void Show(int id, bool shown) const;
    // A control made on demand that is not made yet (see MainControls::MadeLater).
    bool NotMadeYet(int id) const;
    void LayoutPage(int page, int x, int y, int w) const;
    void LayoutAllInfoPages(const PageArea& a);
    void LayoutAddressTab(const PageArea& a);
    void LayoutBodyTab(const PageArea& a);
    // Places the body tab's notice again where the part of the page in view changed.
    void PlaceBodyNoticeInView();
    void LayoutSendTab(const PageArea& a);
    void LayoutNotSendView();
    void PlaceCsvTool(int x0, int y0, int width);
    void ShowBodyControls(bool shown);
    void UpdateListEditButtons();
    void OnSplitterReleased(int splitterId, const QPoint& clientPoint);
    void InstallTooltips();
    void StackBackgrounds();

    CMain& m_window;
    QPointer<CTabBack> m_pageBack;     // behind the main tab pages
    QPointer<CTabBack> m_infoBack;     // behind the related-information pages
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    int m_mainTab = 0;
    int m_previousTab = 0;
    int m_infoPage = 0;
    int m_listTabPage = 0;
    bool m_sendBoxActive = false;
    bool m_relatedInfoHidden = false;
    bool m_toolViewHidden = false;
    bool m_changingTab = false;
    bool m_moving = false;
    int m_lastSizeType = 0;
    int m_lastTabMode = -1;
    int m_lastTabTab = -1;
    int m_lastStripMode = -1;
    // The page area's least width for the related-information pages side by side.
    int m_infoGridWidth = 0;
    // The height the body page's left column needs, its foot buttons included.
    int m_bodyColumnHeight = 0;
    // Gives the client area the least size its controls need now.
    void UpdateClientLeast();
    int m_lastPaneMode = -100;
    int m_lastPaneTabPage = -1;
    int m_lastPaneMemo = -1;
    int m_dragSplitter = 0;
    // What the layout passes under way have measured.
    mutable int m_passes = 0;
    mutable std::unordered_map<int, int> m_passTextNeeds;
    mutable std::unordered_map<int, int> m_passLeastWidths;
};

} // namespace brl
