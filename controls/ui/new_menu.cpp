// CNewMenu over QMenu and QMenuBar: item records, sub-menus, tool-bar icons, tracking and keys.
#include "controls/ui/new_menu.h"

#include "controls/menu_themes.h"
#include "controls/ui/menu_icons.h"
#include "controls/ui/menu_style.h"
#include "platform/codec.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <unordered_map>

namespace {

// Wraps Qt menus and menu bars in objects that keep one record per item with its text, flags and
// icon. A registry maps each wrapped widget to its object, which is how a child finds its parent
// and how an already wrapped sub-menu is recognised. Items enter through the append and insert
// calls or from an existing menu, and the records are matched to the widget's actions again each
// time a popup opens. Commands are searched through the whole tree of sub-menus. Destroying a menu
// releases its sub-menus and records before the widget.
std::unordered_map<const QWidget*, CNewMenu*>& Registry()
{
    static std::unordered_map<const QWidget*, CNewMenu*> map;
    return map;
}

// The one shared title font, handed out by reference so that SetMenuTitleFont can replace it. The
// pixel size is set on the first call only, so a font assigned later keeps its own size.
QFont& TitleFont()
{
    static QFont font(QStringLiteral("Arial"), -1, QFont::Bold);
    static bool sized = false;
    if (!sized) {
        font.setPixelSize(16);
        sized = true;
    }
    return font;
}

// The popup's opening and closing and its menu keys, for the menu object that shows it.
class MenuHooks : public QObject {
public:
    // A menu bar gets no popup signals and no key filter, but the object still serves Attach as
    // the context of its destroyed connection.
    MenuHooks(CNewMenu& menu, QWidget* widget) : m_menu(menu)
    {
        if (auto* popup = qobject_cast<QMenu*>(widget)) {
            connect(popup, &QMenu::aboutToShow, this, [this] { m_menu.OnInitMenuPopup(); });
            connect(popup, &QMenu::aboutToHide, this, [this] { m_menu.OnUnInitMenuPopup(); });
            popup->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Only a single printable ASCII character without Ctrl or Meta is looked up as a menu key.
        // Arrows, Escape and Return pass on to QMenu.
        if (text.size() != 1 || !text[0].isPrint() || text[0].unicode() > 0x7E
            || (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
            return false;
        auto* popup = static_cast<QMenu*>(watched);
        const int result = m_menu.OnMenuChar(static_cast<char>(text[0].unicode()));
        if (result == 0)
            return true;   // no item has that key: the menu stays as it is
        // The low 16 bits hold the item's position, the upper ones the execute code, so a match at
        // position 0 still differs from the 0 of no match.
        const int position = result & 0xFFFF;
        const QList<QAction*> actions = popup->actions();
        if (position < actions.size()) {
            popup->setActiveAction(actions[position]);
            // The item is run by a Return key sent to the popup. That event passes this filter
            // again, but it has no text and so reaches QMenu.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(popup, &enter);
        }
        return true;
    }

private:
    CNewMenu& m_menu;
};

// The key that ties an action to its record: 0 for a separator, the QMenu's address for a
// sub-menu, else the command. Records store the same value in m_commandId.
std::uintptr_t KeyOf(const QAction* action)
{
    if (action->isSeparator())
        return 0;
    if (action->menu())
        return reinterpret_cast<std::uintptr_t>(action->menu());
    return static_cast<std::uintptr_t>(action->data().toLongLong());
}

} // namespace

// ---- records ---------------------------------------------------------------------------------

CNewMenuItemData::~CNewMenuItemData()
{
    SetIcons(nullptr, -1);
}

void CNewMenuItemData::SetIcons(CNewMenuIcons* icons, int index)
{
    // The new strip is referenced before the old one is released; setting the same strip again
    // could otherwise drop its last reference in between.
    if (icons)
        icons->AddRef();
    if (m_icons)
        m_icons->Release();
    m_icons = icons;
    m_iconIndex = icons ? index : -1;
}

// ---- the menu ------------------------------------------------------------------------------

CNewMenu::CNewMenu(QWidget* parentMenu) : m_parent(parentMenu)
{
}

CNewMenu::~CNewMenu()
{
    DestroyMenu();
}

CNewMenu* CNewMenu::FromWidget(const QWidget* widget)
{
    auto it = Registry().find(widget);
    return it == Registry().end() ? nullptr : it->second;
}

// Binds this object to a widget; `owned` decides whether DestroyMenu deletes it. The style is
// shared, and setStyle does not take ownership of it.
void CNewMenu::Attach(QWidget* widget, bool owned)
{
    m_widget = widget;
    m_owned = owned;
    Registry()[widget] = this;
    widget->setStyle(brl::MenuStyle());
    widget->setFont(brl::GetMenuFont());
    m_hooks = std::make_unique<MenuHooks>(*this, widget);
    // A menu deleted by its owner leaves no stale entry behind.
    QObject::connect(widget, &QObject::destroyed, m_hooks.get(), [widget] { Registry().erase(widget); });
}

bool CNewMenu::CreatePopupMenu()
{
    if (m_widget)
        return false;
    Attach(new QMenu, true);
    m_popup = true;
    return true;
}

QMenu* CNewMenu::GetMenu() const
{
    return qobject_cast<QMenu*>(m_widget.data());
}

QMenuBar* CNewMenu::GetMenuBar() const
{
    return qobject_cast<QMenuBar*>(m_widget.data());
}

// Counts the widget's actions, not the records, which can be more after LoadToolBarIcons.
int CNewMenu::GetMenuItemCount() const
{
    return m_widget ? static_cast<int>(m_widget->actions().size()) : 0;
}

CNewMenu* CNewMenu::GetParentMenu() const
{
    return m_parent ? FromWidget(m_parent) : nullptr;
}

// Creates the action without adding it to the menu. With MF_POPUP, `id` is the address of a QMenu,
// whose own menu action is returned; otherwise it is the command stored as the action's data.
QAction* CNewMenu::MakeAction(unsigned flags, std::uintptr_t id, const std::string& text)
{
    QAction* action;
    if (flags & brl::MF_SEPARATOR) {
        action = new QAction(m_widget);
        action->setSeparator(true);
        return action;
    }
    if (flags & brl::MF_POPUP) {
        auto* sub = reinterpret_cast<QMenu*>(id);
        sub->setTitle(brl::ToQString(text));
        action = sub->menuAction();
        // The child needs its parent's widget to report its opening and closing there.
        if (CNewMenu* child = FromWidget(sub))
            child->m_parent = m_widget;
        return action;
    }
    action = new QAction(brl::ToQString(text), m_widget);
    action->setData(QVariant::fromValue<qlonglong>(static_cast<qlonglong>(id)));
    action->setEnabled(!(flags & (brl::MF_GRAYED | brl::MF_DISABLED)));
    if (flags & brl::MF_CHECKED) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    return action;
}

void CNewMenu::InsertActionAt(QAction* action, int position)
{
    const QList<QAction*> actions = m_widget->actions();
    // A position outside the list gives a null `before`, which makes insertAction append.
    QAction* before = position >= 0 && position < actions.size() ? actions[position] : nullptr;
    m_widget->insertAction(before, action);
}

// Takes an index among the records, not among the items; an index outside the list appends.
CNewMenuItemData* CNewMenu::AddRecord(QAction* action, unsigned flags, std::uintptr_t id, const std::string& text, int at)
{
    auto record = std::make_unique<CNewMenuItemData>();
    record->m_text = text;
    record->m_flags = flags;
    record->m_commandId = id;
    record->m_action = action;
    CNewMenuItemData* raw = record.get();
    if (at < 0 || at >= static_cast<int>(m_items.size()))
        m_items.push_back(std::move(record));
    else
        m_items.insert(m_items.begin() + at, std::move(record));
    return raw;
}

bool CNewMenu::AppendIconItem(unsigned flags, std::uintptr_t id, const std::string& text, int iconIndex)
{
    if (!m_widget)
        return false;
    flags = brl::OwnerDrawnItemFlags(flags, id);
    QAction* action = MakeAction(flags, id, text);
    m_widget->addAction(action);
    AddRecord(action, flags, id, text, -1)->m_iconIndex = iconIndex;
    return true;
}

bool CNewMenu::InsertIconItem(int position, unsigned flags, std::uintptr_t id, const std::string& text, int iconToolBar)
{
    if (!m_widget)
        return false;
    // Without MF_BYPOSITION, `position` is the command of the item to insert before, and it may
    // sit in a sub-menu. The menu holding it does the insertion, with the flag now set so that the
    // call does not search again.
    if (!(flags & brl::MF_BYPOSITION)) {
        int found = -1;
        CNewMenu* holder = FindMenuOfCommand(static_cast<std::uintptr_t>(position), found);
        if (!holder)
            return false;
        return holder->InsertIconItem(found, flags | brl::MF_BYPOSITION, id, text, iconToolBar);
    }
    if (position < 0)
        position = GetMenuItemCount();
    flags = brl::OwnerDrawnItemFlags(flags, id);
    QAction* action = MakeAction(flags, id, text);
    InsertActionAt(action, position);
    // The record goes where its item went among the records that have items.
    int at = 0;
    // Records without an item are passed over in the count. With records A, one without item, and
    // B, position 1 gives index 1 and position 2 gives index 3.
    for (int seen = 0; at < static_cast<int>(m_items.size()) && seen < position; ++at)
        if (m_items[at]->m_action)
            ++seen;
    CNewMenuItemData* record = AddRecord(action, flags, id, text, at);
    if (iconToolBar >= 0 && id != 0) {
        if (CNewMenuIcons* strip = CNewMenuIcons::ForToolBar(iconToolBar, m_bitmapBackColor)) {
            const int index = strip->IndexOfCommand(static_cast<unsigned>(id));
            if (index >= 0) {
                record->SetIcons(strip, index);
                GrowIconSize(strip);
            }
        }
    }
    return true;
}

CNewMenu* CNewMenu::AppendPopupSubmenu(const std::string& text)
{
    if (!m_widget)
        return nullptr;
    // The new menu belongs to the local pointer until the item is in place, so an early return
    // destroys it; afterwards m_subMenus owns it.
    auto sub = std::make_unique<CNewMenu>(m_widget);
    sub->m_bitmapBackColor = m_bitmapBackColor;
    if (!sub->CreatePopupMenu())
        return nullptr;
    if (!AppendIconItem(brl::MF_POPUP, reinterpret_cast<std::uintptr_t>(sub->GetMenu()), text))
        return nullptr;
    m_subMenus.push_back(std::move(sub));
    return m_subMenus.back().get();
}

// The icon area only grows, so that it fits the largest strip used so far.
void CNewMenu::GrowIconSize(const CNewMenuIcons* icons)
{
    m_iconWidth = std::max(m_iconWidth, icons->IconSize().width());
    m_iconHeight = std::max(m_iconHeight, icons->IconSize().height());
}

// Gathers the records of a command from this menu and all its sub-menus, as several items may
// share it. Records without an item are left out, and so are sub-menus, whose id is an address.
void CNewMenu::CollectCommand(std::uintptr_t command, std::vector<CNewMenuItemData*>& out)
{
    for (auto& record : m_items)
        if (record->m_action && record->m_commandId == command && !(record->m_flags & (brl::MF_POPUP | brl::MF_SEPARATOR)))
            out.push_back(record.get());
    for (auto& sub : m_subMenus)
        sub->CollectCommand(command, out);
}

bool CNewMenu::LoadToolBarIcons(int toolBarId)
{
    CNewMenuIcons* strip = CNewMenuIcons::ForToolBar(toolBarId, m_bitmapBackColor);
    if (!strip)
        return false;
    // Hold the strip while records take it, so that an unused new strip still goes in the end.
    strip->AddRef();
    const std::vector<unsigned>& commands = strip->Commands();
    // Runs from the last command to the first, so when a command is listed twice its first icon is
    // the one that stays. The icon index is three times the place: the third command, i = 2, gets
    // 6.
    for (size_t i = commands.size(); i-- > 0;) {
        const unsigned command = commands[i];
        std::vector<CNewMenuItemData*> records;
        CollectCommand(command, records);
        if (records.empty()) {
            // A command without an item still gets a record holding its icon. MakeOwnerDrawn gives
            // it to an item with that command, or drops it when there is none.
            AddRecord(nullptr, brl::MF_OWNERDRAW, command, std::string(), -1)->SetIcons(strip, static_cast<int>(3 * i));
            continue;
        }
        for (CNewMenuItemData* record : records) {
            record->SetIcons(strip, static_cast<int>(3 * i));
            record->m_flags = (record->m_flags & ~brl::MF_BYPOSITION) | brl::MF_OWNERDRAW;
        }
    }
    GrowIconSize(strip);
    for (auto& sub : m_subMenus)
        sub->GrowIconSize(strip);
    strip->Release();
    if (m_widget)
        m_widget->update();
    return true;
}

bool CNewMenu::LoadMenu(QMenu* menu)
{
    if (!menu || m_widget)
        return false;
    // The widget stays its owner's: DestroyMenu lets go of it without deleting it.
    Attach(menu, false);
    m_popup = true;
    // Sub-menus are wrapped first so that MakeOwnerDrawn finds their objects in the registry and
    // can set their parent.
    WrapSubMenus();
    MakeOwnerDrawn();
    return true;
}

bool CNewMenu::LoadMenu(QMenuBar* bar)
{
    if (!bar || m_widget)
        return false;
    Attach(bar, false);
    m_popup = false;
    WrapSubMenus();
    MakeOwnerDrawn();
    return true;
}

void CNewMenu::WrapSubMenus()
{
    for (QAction* action : m_widget->actions()) {
        QMenu* sub = action->menu();
        // A sub-menu that already has an object is left to it; a second one would overwrite its
        // registry entry. Loading the wrapper wraps the deeper levels in turn.
        if (!sub || FromWidget(sub))
            continue;
        auto wrapper = std::make_unique<CNewMenu>(m_widget);
        wrapper->m_bitmapBackColor = m_bitmapBackColor;
        wrapper->LoadMenu(sub);
        m_subMenus.push_back(std::move(wrapper));
    }
}

// Rebuilds the records so that they match the widget's actions one to one and in the same order. A
// record with the same key is reused, which keeps its icon; others are made new. Safe to repeat
// whenever actions were added or removed.
void CNewMenu::MakeOwnerDrawn()
{
    if (!m_widget)
        return;
    for (auto& record : m_items)
        record->m_inUse = 0;
    std::vector<std::unique_ptr<CNewMenuItemData>> ordered;
    // Moves the first record with this key out of m_items. Equal keys, such as the 0 of all
    // separators, thus each get a record of their own.
    auto takeFree = [this](std::uintptr_t key) -> std::unique_ptr<CNewMenuItemData> {
        for (auto it = m_items.begin(); it != m_items.end(); ++it)
            if (*it && (*it)->m_commandId == key && !(*it)->m_inUse) {
                std::unique_ptr<CNewMenuItemData> record = std::move(*it);
                m_items.erase(it);
                return record;
            }
        return nullptr;
    };
    for (QAction* action : m_widget->actions()) {
        const std::uintptr_t key = KeyOf(action);
        unsigned flags = brl::MF_BYPOSITION | brl::MF_OWNERDRAW;
        if (action->isSeparator())
            flags |= brl::MF_SEPARATOR;
        else if (action->menu())
            flags |= brl::MF_POPUP;
        if (!action->isEnabled())
            flags |= brl::MF_GRAYED;
        if (action->isChecked())
            flags |= brl::MF_CHECKED;
        const std::string text = brl::FromQString(action->text());
        std::unique_ptr<CNewMenuItemData> record = takeFree(key);
        if (record) {
            // An action without text does not wipe the text the record already has.
            if (!text.empty())
                record->m_text = text;
            // The old grayed and checked bits are cleared first, or an item enabled since then
            // would stay grayed in its record.
            record->m_flags = (record->m_flags & ~(brl::MF_GRAYED | brl::MF_CHECKED)) | flags;
        } else {
            record = std::make_unique<CNewMenuItemData>();
            record->m_commandId = key;
            record->m_flags = flags;
            record->m_text = text;
        }
        record->m_inUse = 1;
        record->m_action = action;
        if (CNewMenu* child = action->menu() ? FromWidget(action->menu()) : nullptr)
            child->m_parent = m_widget;
        ordered.push_back(std::move(record));
    }
    // The records no action claimed are freed here, so pointers to them must not be kept across a
    // rebuild.
    m_items = std::move(ordered);
}

void CNewMenu::DestroyMenu()
{
    // Sub-menus go while this widget still exists, as their own widgets may be in it.
    while (!m_subMenus.empty())
        m_subMenus.pop_back();
    while (!m_items.empty())
        m_items.pop_back();
    // The hooks go before the widget so that its last signals do not reach this object. That also
    // ends the destroyed connection, hence the explicit registry erase below.
    m_hooks.reset();
    if (m_widget) {
        Registry().erase(m_widget.data());
        if (m_owned)
            delete m_widget.data();
    }
    m_widget = nullptr;
    m_owned = false;
}

QAction* CNewMenu::FindActionOfCommand(std::uintptr_t command)
{
    int position = -1;
    CNewMenu* holder = FindMenuOfCommand(command, position);
    return holder ? holder->m_widget->actions()[position] : nullptr;
}

bool CNewMenu::EnableMenuItem(std::uintptr_t command, bool enable)
{
    QAction* action = FindActionOfCommand(command);
    if (action)
        action->setEnabled(enable);
    return action != nullptr;
}

bool CNewMenu::CheckMenuItem(std::uintptr_t command, bool check)
{
    QAction* action = FindActionOfCommand(command);
    if (!action)
        return false;
    // The item is made checkable before it is checked, as a plain action shows no check mark. It
    // stays checkable after unchecking.
    action->setCheckable(true);
    action->setChecked(check);
    return true;
}

CNewMenuItemData* CNewMenu::FindRecord(const QAction* action) const
{
    if (!action)
        return nullptr;
    for (const auto& record : m_items)
        if (record->m_action == action)
            return record.get();
    return nullptr;
}

// Searches this menu's records before its sub-menus. Unlike FindMenuOfCommand it also returns
// records that have no item.
CNewMenuItemData* CNewMenu::FindRecordOfCommand(std::uintptr_t command)
{
    for (auto& record : m_items)
        if (record->m_commandId == command)
            return record.get();
    for (auto& sub : m_subMenus)
        if (CNewMenuItemData* found = sub->FindRecordOfCommand(command))
            return found;
    return nullptr;
}

// Returns the menu that holds the command, searching its own items first and then each sub-menu in
// depth. `position` is an index in the returned menu, not in this one, and is -1 when nothing is
// found.
CNewMenu* CNewMenu::FindMenuOfCommand(std::uintptr_t command, int& position)
{
    position = -1;
    if (!m_widget)
        return nullptr;
    const QList<QAction*> actions = m_widget->actions();
    for (int i = 0; i < actions.size(); ++i)
        if (!actions[i]->isSeparator() && !actions[i]->menu() && KeyOf(actions[i]) == command) {
            position = i;
            return this;
        }
    for (auto& sub : m_subMenus)
        if (CNewMenu* found = sub->FindMenuOfCommand(command, position))
            return found;
    return nullptr;
}

ColorRef CNewMenu::MenuColor() const
{
    return brl::GetMenuColor(m_brush.kind != 0 ? m_brush.color : ColorRef(-1));
}

// Shows the popup and waits until it closes. With TPM_RETURNCMD the result is the command and
// `owner` is not called; otherwise `owner` gets the command and the result is 1. Both ways 0 means
// that nothing was chosen.
int CNewMenu::TrackPopupMenu(unsigned flags, const QPoint& globalPos, const std::function<void(int)>& owner)
{
    QMenu* menu = GetMenu();
    if (!menu)
        return 0;
    // Aligned at the right or bottom edge, the menu ends at the point instead of starting there.
    QPoint at = globalPos;
    if (flags & (brl::TPM_RIGHTALIGN | brl::TPM_BOTTOMALIGN)) {
        // For a menu of 120 by 200 with both flags, the point (500, 400) becomes (380, 200).
        const QSize size = menu->sizeHint();
        if (flags & brl::TPM_RIGHTALIGN)
            at.rx() -= size.width();
        if (flags & brl::TPM_BOTTOMALIGN)
            at.ry() -= size.height();
    }
    QAction* chosen = menu->exec(at);
    const int command = chosen && !chosen->menu() ? chosen->data().toInt() : 0;
    if (flags & brl::TPM_RETURNCMD)
        return command;
    if (command != 0 && owner)
        owner(command);
    return command != 0 ? 1 : 0;
}

void CNewMenu::OnInitMenuPopup()
{
    m_popup = true;
    if (m_widget)
        m_widget->setFont(brl::GetMenuFont());
    // Done at each opening, so items changed since the last one have their records before they are
    // painted.
    MakeOwnerDrawn();
    if (CNewMenu* parent = GetParentMenu())
        ++parent->m_openPopups;
}

void CNewMenu::OnUnInitMenuPopup()
{
    CNewMenu* parent = GetParentMenu();
    if (!parent)
        return;
    // Under a menu bar the count goes straight to 0; under another popup it drops by one and stops
    // at 0.
    if (!parent->m_popup)
        parent->m_openPopups = 0;
    else if (parent->m_openPopups > 0)
        --parent->m_openPopups;
    if (parent->m_widget)
        parent->m_widget->update();
}

int CNewMenu::OnMenuChar(char key)
{
    if (!m_widget)
        return 0;
    // The position found among the records is used as an index into the actions, so both lists
    // must have the same length.
    if (static_cast<int>(m_items.size()) != GetMenuItemCount())
        MakeOwnerDrawn();
    std::vector<std::string> texts;
    // A record without an item adds an empty text, which keeps the later positions in step.
    for (const auto& record : m_items)
        texts.push_back(record->m_action ? record->GetString() : std::string());
    const int position = brl::FindMenuKeyItem(texts, key);
    return position < 0 ? 0 : (position | (brl::MNC_EXECUTE << 16));
}

// ---- globals -------------------------------------------------------------------------------

void CNewMenu::InitGlobals()
{
    brl::InitMenuThemes();
    brl::InstallMenuColorSource();
}

void CNewMenu::ReleaseGlobals()
{
    brl::ReleaseMenuThemes();
    CNewMenuIcons::ReleaseAll();
}

int CNewMenu::SetMenuDrawMode(int themeId)
{
    // The themes are initialised here too, so the mode can be set without an earlier InitGlobals.
    brl::InitMenuThemes();
    return brl::SetMenuDrawMode(themeId);
}

int CNewMenu::GetMenuDrawMode()
{
    return brl::CurrentMenuThemeId();
}

void CNewMenu::SetMenuTitleFont(const QFont& font)
{
    TitleFont() = font;
}

QFont CNewMenu::GetMenuTitleFont()
{
    return TitleFont();
}
