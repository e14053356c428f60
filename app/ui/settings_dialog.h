// The settings dialog: a list of pages on the left and the chosen page on the right, and
// RunSettingsDialog, which copies the main window's settings in, puts them back on Cancel,
// and on OK saves them at once and has the main window rebuild what depends on them.
#pragma once

#include "addrlist/ui/dialog_support.h"
#include "app/main_state.h"

#include <QIcon>
#include <QList>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class CIconListBox;
class QStackedWidget;

namespace brl {

// Pages of the dialog, in the order of the page list.
enum SettingsPageKind : int {
    kPageServer = 0,        // "メールサーバー"
    kPageDisplay = 1,       // "表示カスタマイズ"
    kPageSignature = 2,     // "署名"
    kPageSecurity = 3,      // "セキュリティ"
    kPageRemote = 4,        // "リモート環境"
    kPageDigitalSign = 5,   // "電子署名、暗号化"
    kPageWebSearch = 6,     // the web-directory search page: asked at OK, never in the list
    kPageKinds = 6,
};

// What the main window keeps for the dialog from one opening to the next.
struct SettingsDialogMemory {
    static constexpr int kFontChanged = 0x08;

    int m_lastPage = kPageServer;   // the page shown when the dialog closed; above 6 opens page 0
    int m_lastServerRow = 0;        // the row last selected on the server page
    int m_fontChangeFlags = 0;      // cleared when the dialog opens; the display page sets kFontChanged
    bool m_restartPending = false;  // the colour tone changed: the new tone needs a restart
};

// What every page works on.
struct SettingsContext {
    MainState& m_state;
    SettingsDialogMemory& m_memory;
};

} // namespace brl

// A page of the settings dialog. Its controls are built and filled when the page is first
// shown (OnInitDialog); the dialog's OK calls OnOK only for pages that were shown, so
// values of pages never opened stay untouched.
class CSettingsPage : public QWidget {
public:
    CSettingsPage(brl::SettingsContext& context, QWidget* parent);

    virtual void OnInitDialog() = 0;
    virtual void OnOK() {}

    int m_row = -1;           // row in the page list
    int m_initialised = 0;    // 1 once OnInitDialog ran

    // The page's control with the program's id, or null.
    QWidget* Control(int id) const;
    template <typename T>
    T* ControlAs(int id) const { return qobject_cast<T*>(Control(id)); }

protected:
    // Gives a control its id (also as its object name "id<nnnn>").
    template <typename T>
    T* Register(int id, T* widget)
    {
        RegisterControl(id, widget);
        return widget;
    }

    brl::SettingsContext& m_context;

private:
    static void RegisterControl(int id, QWidget* widget);
};

namespace brl {

// Makes a page of one kind. The server page is built in; the other pages join the dialog
// when their makers are registered (a kind without a maker is left out of the list).
using SettingsPageFactory = std::function<CSettingsPage*(SettingsContext& context, QWidget* parent)>;
void RegisterSettingsPage(int kind, SettingsPageFactory factory);
bool IsSettingsPageRegistered(int kind);

} // namespace brl

class CSetupDlg : public brl::IdDialog {
public:
    static constexpr int kIdPageList = 1003;
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;
    static constexpr int kIdHelp = 1053;

    CSetupDlg(QWidget* parent, brl::SettingsContext& context);
    ~CSetupDlg() override;

    // Shows the page of a kind (built on first use); false when that kind is not in the dialog.
    bool SelectPage(int kind);
    // The kind of the page shown, or -1.
    int CurrentPageKind() const;
    // The page object of a kind, or null when that kind is not in the dialog or was never shown.
    CSettingsPage* Page(int kind) const;
    // The kinds in the page list, in row order.
    const std::vector<int>& PageKinds() const { return m_kinds; }

    // OK: the pages that were shown write their values back, in a fixed order.
    void accept() override;

private:
    void OnHelp();

    brl::SettingsContext& m_context;
    CIconListBox* m_pageList;
    QList<QIcon> m_icons;
    QStackedWidget* m_sheet;
    std::vector<int> m_kinds;                               // kind of each row
    std::array<CSettingsPage*, brl::kPageWebSearch + 1> m_pages{};  // by kind; the last is never in the list
};

namespace brl {

// The main window's part in applying the settings after OK. Every member may stay empty.
struct SettingsApplyHooks {
    std::function<void()> refreshProjectControls;       // project controls and project slots again
    std::function<void()> rebuildFonts;                 // a font changed: fonts and controls anew
    std::function<void(int flag)> buildFolderTree;      // flag 0 plain, 1 the second build
    std::function<void()> recreateFaceBrush;            // the face colour of the colour tone
    std::function<void(int slotIndex)> selectFolderTreeRow;
    std::function<void()> showCurrentViews;             // current slot's views, palettes closed, window shown
    std::function<void()> closeMainWindow;              // the restart question was answered OK
    std::function<void()> relayout;                     // layout, view mode, preview, visible row
    // Runs the dialog modally; the default is exec(). Tests drive the dialog here.
    std::function<int(CSetupDlg& dialog)> run;
};

// Runs the settings dialog over the main window's state and applies its result. Cancel
// puts back the string settings, all 50 server entries and the three fonts; OK saves
// Ini.txt and Iniv.txt at once and calls the hooks. Returns whether OK was chosen.
bool RunSettingsDialog(QWidget* parent, SettingsContext& context, const SettingsApplyHooks& hooks);

} // namespace brl
