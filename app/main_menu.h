// The main window's menu bar: its popups, items, texts and ids in order, and the rules that
// enable or grey each item of a popup as it opens, over the facts the window gathers then.
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>

namespace brl {

// Popups of the menu bar, by position.
inline constexpr int kPopupFile = 0;
inline constexpr int kPopupEdit = 1;
inline constexpr int kPopupView = 2;
inline constexpr int kPopupOperation = 3;
inline constexpr int kPopupTools = 4;
inline constexpr int kPopupHelp = 5;
inline constexpr int kMenuPopupCount = 6;

// Items whose text depends on the mail store the imports read.
inline constexpr int kCmdImportSignatures = 32930;
inline constexpr int kCmdImportAccounts = 32943;
inline constexpr int kCmdStopSend = 6157;

struct MenuBarItem {
    int popup;
    int id;              // 0: a separator
    const char* text;    // CP932; the part after '\t' is the key shown beside it
};

// Every item of the menu bar in order.
std::span<const MenuBarItem> MainMenuBarItems();
// The caption of popup 0-5 (CP932).
std::string MainMenuPopupTitle(int popup);
// The import items' captions for the mail store kind: 4 and above reads Windows Mail.
std::string ImportItemText(int id, int importKind);

// What the rules read when a popup opens.
struct MenuPopupFacts {
    bool sending = false;
    // The table's verdict for an id (0 enabled, 1 grey) and whether the window handles it.
    std::function<int(int id)> commandState;
    std::function<bool(int id)> hasHandler;
    // The focused control: an edit, with its undo, read-only and selection state.
    bool focusIsEdit = false;
    bool canUndo = false;
    bool readOnly = false;
    bool hasSelection = false;
    int viewMode = 10;
    int mainTab = 0;
    int currentListId = 0;
    int editListId = 0;
    bool currentListExists = false;
    int currentListRows = 0;
    int currentListSelected = 0;
    bool copyListsPresent = false;
    int listWithSelection = 0;
    bool infoToggleEnabled = true;    // the button 1165
    int namedProjects = 0;
    bool currentListIsCsv = false;
    bool certificateDialogs = true;
};

// The enabled state of every item of `popup` (by id) as the popup opens.
std::map<int, bool> MenuPopupStates(int popup, const MenuPopupFacts& facts);

} // namespace brl
