// The main window's key table: what a key with its modifiers does in a view mode and on a
// main tab (a posted command, a tab or page switch, a focus move), before the window acts.
#pragma once

namespace brl {

struct ShortcutAction {
    enum Kind {
        None,
        Command,          // post `value` unless its control cannot be used
        NextMainTab,
        PreviousMainTab,
        SelectMainTab,    // page `value`
        NextInfoTab,
        PreviousInfoTab,
        SelectInfoTab,    // page `value`
        NextBodyMode,
        PreviousBodyMode,
        SelectBodyMode,   // page `value`
        FocusSubject,
        FocusSearch,
        Return,
        PreviousFolder,
        NextFolder,
    };
    Kind kind = None;
    int value = 0;
};

// `key` is a Qt key code. Ctrl+Shift with a digit arrives as the digit's shifted symbol on
// most layouts; both are taken. Up and Down act only while the folder tree has the focus.
ShortcutAction LookUpShortcut(int key, bool alt, bool ctrl, bool shift, int viewMode, int mainTab, bool treeFocused);

} // namespace brl
