// The main window's controls: the control table that names the controls of each view
// mode, main tab and related-information page with their tool tips, and the class that
// creates every control into the main window with its id, caption, icon, font and colours
// and finds it again by id.
#pragma once

#include "app/list_columns.h"
#include "core/colors.h"

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class CButtonST;
class CMacProgressCtrl;
class CXPTabCtrl;
class QAbstractItemView;
class QTreeView;
class QWidget;

namespace brl {

struct MainSettings;

// One row of the control table.
struct MainControlRow {
    int id;                 // control id; kSeparatorRow starts the next view mode, kEndRow ends the table
    std::uint8_t label;     // 1: a caption, check box, radio button or group box on the window's face colour
    std::uint8_t tab;       // main tab of the project view: 0 address list, 1 body, 2 send,
                            // kEveryTab, or kOwnVisibility (shown by dedicated code)
    std::uint8_t page;      // address-list tab: 1 only for CSV lists, 2 only for folder lists;
                            // related-information rows: their page 0-4
    const char* tooltip;    // CP932, may be empty
};

inline constexpr int kSeparatorRow = -1;
inline constexpr int kEndRow = -2;
inline constexpr std::uint8_t kEveryTab = 0xFF;
inline constexpr std::uint8_t kOwnVisibility = 0xFE;
inline constexpr int kFirstTableMode = 10;   // the first section belongs to the project view

// The table, ended by a row whose id is kEndRow (not counted in the size).
const MainControlRow* MainControlTable();
int MainControlTableSize();

// The tool tip of a control: the table's text; for a list slot 21000-21049 "%s の送信名簿です"
// with the project of that slot; a fixed text for the related-information tab 6531; else none.
std::optional<std::string> GetControlTooltip(int id, const std::function<std::string(int slot)>& slotProjectName);

// Skin colours of the palettes' buttons (colour slots 0 hover, 2 normal, 4 focus); the
// program's own are ApplyButtonColors (controls/ui/button_st.h).
void ApplyPaletteButtonColors(CButtonST* button);
void ApplyEmojiButtonColors(CButtonST* button, int osKind);
void ApplyToneButtonColors(CButtonST* button, int osKind);

// Gives a list view the header of a column set (captions, widths, alignment; hidden
// columns are left out) and binds the set's index variables.
void ApplyColumnSet(QTreeView* view, const ColumnSet& set);

// What the controls need to know of the main window's state.
struct MainControlsState {
    const MainSettings* settings = nullptr;                 // the fonts Fontw, Fontm and Fontl
    std::function<std::string(int slot)> slotProjectName;   // project shown in list slot 0-49 (CP932)
    bool themeActive = true;                                // the window's visual-theme flag
    int osKind = 4;                                         // the system kind
    int mainTab = 0;                                        // remembered page of the main tab
    int infoPage = 0;                                       // remembered related-information page
};

// Makers of the controls that later parts of the program provide; until they are set the
// controls are plain stand-ins with the same ids.
struct MainControlFactories {
    // A list control (the address lists, mail lists, send box ...).
    std::function<QAbstractItemView*(QWidget* parent, int id)> list;
    // A web view (preview, body views, HTML editor).
    std::function<QWidget*(QWidget* parent, int id)> browser;
    // The web views are made by MakeLaterBrowsers(), not with the other controls: until then
    // a light stand-in holds each one's place (the web engine starts with the first view, and
    // the window is painted before that). A browser maker that gives null keeps the stand-in.
    bool browsersLater = false;
    // A body editor: multi-line for 6016, single-line for 6012 and 6013.
    std::function<QWidget*(QWidget* parent, int id, bool multiLine)> bodyEditor;
    // Told of each control made after the others: the first time it is asked for. The window
    // shows one of the 50 list slots' lists at a time, and one view's lists: it makes only
    // those it needs.
    std::function<void(int id, QWidget* control)> made;
};

class MainControls {
public:
    MainControls(QWidget* parent, MainControlsState state, MainControlFactories factories = {});
    ~MainControls();
    MainControls(const MainControls&) = delete;
    MainControls& operator=(const MainControls&) = delete;

    // Kind 1 creates every control, 0 destroys them, 2 re-applies the fonts.
    void CreateMainControls(int kind);
    void CreateListControls(int kind);
    void CreateStatusControls(int kind);
    void SetUpMainControls();
    void CreateMainFonts();
    // The mail font again from the settings' Fontm (after its size changed).
    void RecreateMailFont();
    // The window's face colour (the colour tone's face) behind labels and the window.
    void RebuildFaceBrush();

    // Puts the web views in place of their stand-ins (see browsersLater), each with its
    // stand-in's place, visibility, font and tip. Later calls do nothing.
    void MakeLaterBrowsers();

    // The control with this id, or null when it was never created. A control made on demand
    // (a list slot's list, the lists of the other views) is made here the first time it is
    // asked for, with its font, tip, place and its rank among the controls, as if it had been
    // made with the others.
    QWidget* GetControl(int id);
    // The control with this id only if it is made: for passes over all 50 list slots, and
    // for what only matters to a control that is there.
    QWidget* MadeControl(int id) const;
    // Whether the control of this id is to be made on demand and is not made yet.
    bool MadeLater(int id) const { return m_later.count(id) != 0; }
    // Places or shows a control; one not made yet keeps its place for when it is made, and
    // is not made to be hidden.
    void PlaceControl(int id, const QRect& place);
    void ShowControl(int id, bool shown);
    template <typename T>
    T* Control(int id) { return qobject_cast<T*>(GetControl(id)); }
    int ControlCount() const { return static_cast<int>(m_controls.size()); }
    std::vector<int> ControlIds() const;
    // The loading bar and text of a list slot (or of the CSV tool's input list 9132).
    CMacProgressCtrl* LoadingBar(int listId) const;
    QWidget* LoadingText(int listId) const;

    std::optional<std::string> GetControlTooltip(int id) const;
    // The list-pane tab: the themed 1620 with visual themes, else the plain 1621.
    CXPTabCtrl* GetListTabControl() const;
    // Every list slot's list lies here (they are shown one at a time); one made later too.
    void PlaceSlotLists(const QRect& place);
    // Keyboard order of the controls shown by their own code follows the table.
    void ChainTabControlsOnPages();
    void RepaintModeControls(int viewMode);
    bool IsLabelControl(const QWidget* control) const;
    // The list-file edit 6003 gets a light yellow background while the list is remote.
    void SetRemoteListHighlight(bool remote);
    // The progress bars' colour follows the colour tone.
    ColorRef ProgressBarColor() const;

    // Shows the table's controls of a view mode (main tab and related-information page in
    // the project view) and hides the others; csvList chooses the rows of CSV or folder lists.
    void ApplyTableVisibility(int viewMode, int mainTab, int infoPage, bool csvList, bool relatedInfoHidden = false);
    // Places the project view's controls in a window of this size. A simple arrangement
    // until the window lays itself out.
    void ArrangeProjectView(const QSize& size, int mainTab, int infoPage);

    const QFont& WindowFont() const { return m_windowFont; }
    // The column sets of the mail and item lists.
    ListColumnSets& ColumnSets() { return m_columnSets; }
    const QFont& MailFont() const { return m_mailFont; }
    const QFont& ListFont() const { return m_listFont; }
    const QFont& SecondMailFont() const { return m_secondMailFont; }
    const QFont& SmallFont() const { return m_smallFont; }
    const QFont& TabFont() const { return m_tabFont; }
    int TabFontHeight() const { return m_tabFontHeight; }
    int RowPitch() const;

private:
    QWidget* Register(QWidget* control, int id, bool visible);
    void DestroyAll();
    void ReapplyFonts();
    void CreateTopButtons();
    void CreateAddressTab();
    void CreateBodyTab();
    void CreateSendTab();
    void CreateInfoPages();
    void CreateModeViews();
    void CreateListPane();

    // Factories; each gives the control an empty rectangle and the window font.
    CButtonST* ThemedPushButton(int id, const char* caption, int icon);
    CButtonST* ThemedButton(int id, const char* caption, int icon, bool flat);
    QWidget* SmallButton(int id, const char* caption, int icon = 0);
    QWidget* PlainButton(int id, const char* caption, int icon);
    QWidget* CheckBox(int id, const char* caption);
    QWidget* RadioButton(int id, const char* caption, bool checked, int group);
    QWidget* GroupBox(int id, const char* caption);
    QWidget* Static(int id, const char* caption, unsigned style = 0, bool visible = false);
    QWidget* CaptionStatic(int id, const char* caption);
    QWidget* IconStatic(int id, int icon);
    QWidget* GradientCaption(int id, const char* caption);
    QWidget* Edit(int id, unsigned flags = 0);
    QWidget* DropEdit(int id);
    QWidget* MultiLineEdit(int id, bool readOnly);
    QWidget* Combo(int id, bool editable = false);
    QWidget* ListView(int id);
    QWidget* Tab(int id, unsigned style, bool themed);
    QWidget* Separator(int id);
    QWidget* Spin(int id, int buddy);
    QWidget* Slider(int id);
    QWidget* Browser(int id);
    QWidget* BodyEditor(int id, bool multiLine);
    QAbstractItemView* List(int id);
    // Makes the control of this id by `make` the first time it is asked for.
    void MakeLater(int id, std::function<QWidget*()> make);
    QWidget* MakeLaterControl(int id);
    QAbstractItemView* MakeSlotList(int id);
    void AddLoadingIndicator(QAbstractItemView* list, int listId);

    void Place(int id, int x, int y, int w, int h);
    void LayoutInfoPage(int page, int x, int y, int w);

    QWidget* m_parent;
    MainControlsState m_state;
    MainControlFactories m_factories;
    std::unordered_map<int, QPointer<QWidget>> m_controls;
    std::vector<QPointer<QWidget>> m_owned;
    std::unordered_map<int, std::pair<QPointer<CMacProgressCtrl>, QPointer<QWidget>>> m_loading;
    std::unordered_map<int, std::vector<QWidget*>> m_radioGroups;
    std::vector<int> m_laterBrowsers;
    std::unordered_map<int, std::function<QWidget*()>> m_later;
    std::unordered_map<int, QRect> m_laterPlaces;
    // Every id in the order its control is (or would have been) made: a control made later
    // lies under the next one made, as if made with the others.
    std::vector<int> m_order;
    bool m_makingLater = false;
    QRect m_slotListPlace;
    ListColumnSets m_columnSets;

    QFont m_windowFont, m_mailFont, m_listFont, m_secondMailFont, m_smallFont, m_tabFont;
    int m_tabFontHeight = 15;
    int m_previousWindowHeight = 0;
    int m_dialogFontHeight = 0;
};

} // namespace brl
