// The main window's key table.
#include "app/shortcuts.h"

#include <QtCore/qnamespace.h>

#include <map>

namespace brl {

namespace {

using A = ShortcutAction;

// Only describes the command, with its id as the argument; nothing is sent from here, and the
// caller of LookUpShortcut has to carry it out.
A Post(int command)
{
    return {A::Command, command};
}

A AltKey(int key)
{
    // Built once, on the first call. A key not listed gives the default action, which the
    // functions here use for "no shortcut".
    static const std::map<int, int> commands = {
        {Qt::Key_A, 6068}, {Qt::Key_B, 6039}, {Qt::Key_C, 6040}, {Qt::Key_D, 7004}, {Qt::Key_G, 6149},
        {Qt::Key_I, 6151}, {Qt::Key_J, 6001}, {Qt::Key_K, 6097}, {Qt::Key_L, 6158}, {Qt::Key_M, 6041},
        {Qt::Key_N, 6148}, {Qt::Key_P, 6159}, {Qt::Key_R, 6002}, {Qt::Key_S, 7005}, {Qt::Key_U, 1025},
        {Qt::Key_W, 6150}, {Qt::Key_X, 6153}, {Qt::Key_Y, 6164}, {Qt::Key_Z, 6155}, {Qt::Key_F1, 1167},
    };
    auto it = commands.find(key);
    return it == commands.end() ? A{} : Post(it->second);
}

// The page a digit key with Shift names (0-4), or -1.
int ShiftedDigit(int key)
{
    // With Shift held, Qt can report the symbol on the key instead of the digit, and the symbol
    // depends on the keyboard layout: Shift+2 is '@' on a US keyboard and '"' on a Japanese one,
    // so both name page 1.
    switch (key) {
    case Qt::Key_1: case Qt::Key_Exclam: return 0;
    case Qt::Key_2: case Qt::Key_At: case Qt::Key_QuoteDbl: return 1;
    case Qt::Key_3: case Qt::Key_NumberSign: return 2;
    case Qt::Key_4: case Qt::Key_Dollar: return 3;
    case Qt::Key_5: case Qt::Key_Percent: return 4;
    default: return -1;
    }
}

A CtrlShiftKey(int key, bool project)
{
    // Digits are settled before the switch, so outside the project view they end here without an
    // action.
    if (const int page = ShiftedDigit(key); page >= 0)
        return project ? A{A::SelectInfoTab, page} : A{};
    switch (key) {
    // Qt usually reports Shift+Tab as Key_Backtab, so both codes are accepted.
    case Qt::Key_Tab: case Qt::Key_Backtab: return project ? A{A::PreviousMainTab} : A{};
    case Qt::Key_Left: return project ? A{A::PreviousInfoTab} : A{};
    case Qt::Key_Right: return project ? A{A::NextInfoTab} : A{};
    case Qt::Key_A: return project ? Post(6522) : A{};
    case Qt::Key_E: return Post(1826);
    case Qt::Key_F: return Post(6004);
    case Qt::Key_I: return Post(6005);
    case Qt::Key_J: return Post(6045);
    case Qt::Key_R: return Post(6044);
    default: return {};
    }
}

A CtrlKey(int key, bool project, int tab)
{
    const bool list = project && tab == 0;
    const bool body = project && tab == 1;
    // Qt's digit codes are consecutive, so the difference is the zero-based tab: Ctrl+3 selects
    // tab 2. The F1 to F4 range below works the same way.
    if (key >= Qt::Key_1 && key <= Qt::Key_4)
        return project ? A{A::SelectMainTab, key - Qt::Key_1} : A{};
    if (key >= Qt::Key_F1 && key <= Qt::Key_F4)
        return body ? A{A::SelectBodyMode, key - Qt::Key_F1} : A{};
    switch (key) {
    case Qt::Key_Tab: return project ? A{A::NextMainTab} : A{};
    case Qt::Key_Left: return body ? A{A::PreviousBodyMode} : A{};
    case Qt::Key_Right: return body ? A{A::NextBodyMode} : A{};
    case Qt::Key_A: return list ? Post(6027) : A{};
    case Qt::Key_B: return body ? A{A::FocusSubject} : A{};
    case Qt::Key_D: return list ? Post(6025) : A{};
    case Qt::Key_E: return Post(1826);
    case Qt::Key_F: return Post(6006);
    case Qt::Key_G: return list ? Post(6534) : A{};
    case Qt::Key_I: return list ? Post(6026) : body ? Post(6007) : A{};
    case Qt::Key_M: return Post(7014);
    case Qt::Key_N: return list ? Post(6028) : A{};
    case Qt::Key_O: return Post(33036);
    case Qt::Key_R:
        // The undo, body-check and send-check commands belong to the first three pages.
        if (tab == 0) return Post(6029);
        if (tab == 1) return Post(7007);
        if (tab == 2) return Post(6160);
        return {};
    case Qt::Key_S: return A{A::FocusSearch};
    case Qt::Key_U: return list ? Post(6024) : A{};
    case Qt::Key_V: case Qt::Key_W: return list ? Post(6537) : A{};
    case Qt::Key_Y: return Post(1111);
    default: return {};
    }
}

} // namespace

// The modifiers pick the table, and their order matters. Alt is looked at first and counts only
// alone; Shift comes next, so the plain Ctrl table never sees a shifted key. Shift by itself gives
// no action, which also keeps Shift+Enter and Shift+F1 from reaching the last switch. View mode 10
// is the project view that many keys depend on.
ShortcutAction LookUpShortcut(int key, bool alt, bool ctrl, bool shift, int viewMode, int mainTab, bool treeFocused)
{
    const bool project = viewMode == 10;
    if (alt)
        return ctrl || shift ? A{} : AltKey(key);
    if (shift)
        return ctrl ? CtrlShiftKey(key, project) : A{};
    if (ctrl)
        return CtrlKey(key, project, mainTab);
    switch (key) {
    case Qt::Key_Return: case Qt::Key_Enter: return A{A::Return};
    case Qt::Key_F1: return Post(57670);   // the help of the current view
    // The arrow keys move between folders only while the tree has the focus; otherwise the empty
    // action is returned for them.
    case Qt::Key_Up: return treeFocused ? A{A::PreviousFolder} : A{};
    case Qt::Key_Down: return treeFocused ? A{A::NextFolder} : A{};
    default: return {};
    }
}

} // namespace brl
