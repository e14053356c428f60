// CNewMenu: the owner-drawn menu behind every context menu and menu bar of the program. It
// keeps one item record per item over a QMenu (or a QMenuBar), gives the items the icons of
// the tool-bar strips, and lets the menu style measure and paint them in the current theme.
#pragma once

#include "controls/menu_colors.h"
#include "controls/menu_items.h"

#include <QFont>
#include <QPoint>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CNewMenuIcons;
class QAction;
class QMenu;
class QMenuBar;
class QObject;
class QWidget;

// One item of a CNewMenu; made and deleted by the menu only.
class CNewMenuItemData {
public:
    CNewMenuItemData() = default;
    ~CNewMenuItemData();
    CNewMenuItemData(const CNewMenuItemData&) = delete;
    CNewMenuItemData& operator=(const CNewMenuItemData&) = delete;

    // The text shown: the item's own text, tab and accelerator included (the program keeps no
    // accelerator table that would add key names).
    const std::string& GetString() const { return m_text; }
    void SetString(const std::string& text) { m_text = text; }
    // Takes a reference on `icons` (null drops the icon).
    void SetIcons(CNewMenuIcons* icons, int index);

    std::string m_text;                 // CP932
    int m_titleFlags = 0;
    unsigned m_flags = 0;
    std::uintptr_t m_commandId = 0;     // a popup item: its QMenu
    int m_inUse = 0;
    CNewMenuIcons* m_icons = nullptr;
    int m_iconIndex = -1;
    int m_extra = 0;
    QPointer<QAction> m_action;         // null while the command is not in the menu
};

class CNewMenu {
public:
    // `parentMenu`: the menu (QMenu or QMenuBar) this one hangs under, null for a top menu.
    explicit CNewMenu(QWidget* parentMenu = nullptr);
    virtual ~CNewMenu();
    CNewMenu(const CNewMenu&) = delete;
    CNewMenu& operator=(const CNewMenu&) = delete;

    // Makes a new, empty popup menu owned by this object and attaches it.
    bool CreatePopupMenu();
    QMenu* GetMenu() const;
    QMenuBar* GetMenuBar() const;
    QWidget* GetWidget() const { return m_widget.data(); }
    int GetMenuItemCount() const;

    // Appends an item; a command id of 0 makes a separator whatever the flags. With MF_POPUP
    // the id is a QMenu* that gets this menu as its parent. The icon index is carried, but
    // icons arrive through LoadToolBarIcons.
    bool AppendIconItem(unsigned flags, std::uintptr_t id, const std::string& text, int iconIndex = -1);
    // Inserts an item before `position`: with MF_BYPOSITION a position (-1 = the end), else the
    // command of an item anywhere in the menu tree (depth first); nothing and false when no menu
    // holds that command. A non-negative `iconToolBar` gives the item that tool bar's icon.
    bool InsertIconItem(int position, unsigned flags, std::uintptr_t id, const std::string& text, int iconToolBar = -1);
    // A new sub-menu appended under `text`; null on failure.
    CNewMenu* AppendPopupSubmenu(const std::string& text);
    // Gives every item of the menu tree whose command is on tool bar `toolBarId` that bar's icon;
    // commands not in the menu yet keep a record so that their items find it later.
    bool LoadToolBarIcons(int toolBarId);
    // Attaches an existing menu (or menu bar), wraps its sub-menus and makes its items owner-drawn.
    virtual bool LoadMenu(QMenu* menu);
    bool LoadMenu(QMenuBar* bar);
    // Deletes the sub-menu objects and the records, and the menu when this object made it.
    virtual void DestroyMenu();

    bool EnableMenuItem(std::uintptr_t command, bool enable);
    bool CheckMenuItem(std::uintptr_t command, bool check);

    // Shows the popup at `globalPos` and waits for the choice. With TPM_RETURNCMD the chosen
    // command (0 for none) is returned; otherwise a chosen command goes to `owner` and the
    // result tells whether one was chosen.
    int TrackPopupMenu(unsigned flags, const QPoint& globalPos, const std::function<void(int)>& owner = {});

    // The popup opens: records follow the items, the parent counts an open popup.
    void OnInitMenuPopup();
    // The popup closed: the parent's count goes down and a menu bar repaints.
    void OnUnInitMenuPopup();
    // A menu key: the first item whose text holds "&key" (case ignored); its position in the
    // low word and MNC_EXECUTE in the high word, 0 when none.
    int OnMenuChar(char key);

    // Records in position order; lookups in the menu tree.
    const std::vector<std::unique_ptr<CNewMenuItemData>>& Items() const { return m_items; }
    CNewMenuItemData* FindRecord(const QAction* action) const;
    CNewMenuItemData* FindRecordOfCommand(std::uintptr_t command);
    // The menu and position holding `command`, depth first; null and -1 when absent.
    CNewMenu* FindMenuOfCommand(std::uintptr_t command, int& position);
    CNewMenu* GetParentMenu() const;
    const std::vector<std::unique_ptr<CNewMenu>>& SubMenus() const { return m_subMenus; }

    int IconWidth() const { return m_iconWidth; }
    int IconHeight() const { return m_iconHeight; }
    bool IsPopup() const { return m_popup; }
    int OpenPopupCount() const { return m_openPopups; }
    // The background brush a menu bar was given (kind 0: none).
    void SetBackgroundBrush(const brl::MenuBarBrush& brush) { m_brush = brush; }
    const brl::MenuBarBrush& BackgroundBrush() const { return m_brush; }
    // The menu's colour: its brush's colour, else the rules of the menu colours.
    ColorRef MenuColor() const;

    // The CNewMenu showing `widget` (a QMenu or QMenuBar), or null.
    static CNewMenu* FromWidget(const QWidget* widget);

    // The theme set-up (twelve themes, theme 2 current) and the end clean-up (themes and strips).
    static void InitGlobals();
    static void ReleaseGlobals();
    // See brl::SetMenuDrawMode: 11 or 2 at start by the colour tone.
    static int SetMenuDrawMode(int themeId);
    static int GetMenuDrawMode();
    // The font of menu titles; the settings keep it in step with the display font.
    static void SetMenuTitleFont(const QFont& font);
    static QFont GetMenuTitleFont();

private:
    void Attach(QWidget* widget, bool owned);
    void MakeOwnerDrawn();
    void WrapSubMenus();
    CNewMenuItemData* AddRecord(QAction* action, unsigned flags, std::uintptr_t id, const std::string& text, int at);
    QAction* MakeAction(unsigned flags, std::uintptr_t id, const std::string& text);
    void InsertActionAt(QAction* action, int position);
    QAction* FindActionOfCommand(std::uintptr_t command);
    void CollectCommand(std::uintptr_t command, std::vector<CNewMenuItemData*>& out);
    void GrowIconSize(const CNewMenuIcons* icons);

    QPointer<QWidget> m_widget;
    bool m_owned = false;
    std::vector<std::unique_ptr<CNewMenuItemData>> m_items;
    std::vector<std::unique_ptr<CNewMenu>> m_subMenus;
    int m_iconWidth = 16;
    int m_iconHeight = 15;
    ColorRef m_bitmapBackColor = 0xFF000000;
    QPointer<QWidget> m_parent;
    bool m_popup = true;
    int m_openPopups = 0;
    brl::MenuBarBrush m_brush;
    std::unique_ptr<QObject> m_hooks;
};
