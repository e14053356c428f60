// The main window's routing of commands, private messages and keys.
#include "app/ui/command_router.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>


// Keeps handlers in maps and runs the one that matches an id or code. The Dispatch calls look it
// up and run it at once; the Post calls queue that same lookup on the router's own thread. Key
// presses enter through eventFilter, which passes them to the translator set from outside.
// Handlers are copied out of the maps before they run, so a handler may change the tables.
CCommandRouter::CCommandRouter(QWidget* window) : QObject(window), m_window(window) {}

CCommandRouter::~CCommandRouter()
{
    if (m_filterInstalled && qApp)
        qApp->removeEventFilter(this);
}

void CCommandRouter::SetCommandHandler(int id, CommandHandler handler)
{
    m_commands[id] = std::move(handler);
}

void CCommandRouter::SetCommandRange(int first, int last, CommandHandler handler)
{
    // A range is keyed by its first id, so a second range with the same start replaces the earlier
    // one.
    m_ranges[first] = Range{last, std::move(handler)};
}

void CCommandRouter::SetMessageHandler(int code, MessageHandler handler)
{
    m_messages[code] = std::move(handler);
}

std::function<void(std::intptr_t)> CCommandRouter::MessageCodeHandlerOf(int message, int code) const
{
    const auto table = m_messageCodes.find(message);
    if (table == m_messageCodes.end())
        return {};
    const auto it = table->second.find(code);
    return it != table->second.end() ? it->second : std::function<void(std::intptr_t)>();
}

void CCommandRouter::SetMessageCodeHandler(int message, int code, std::function<void(std::intptr_t)> handler)
{
    auto& codes = m_messageCodes[message];
    if (codes.empty()) {
        // One shared handler serves every code of the message. It searches the code table when it
        // runs, so codes added later are found without installing it again.
        SetMessageHandler(message, [this, message](std::intptr_t wParam, std::intptr_t lParam) {
            const auto& table = m_messageCodes[message];
            if (auto it = table.find(static_cast<int>(wParam)); it != table.end() && it->second) {
                const auto run = it->second;
                run(lParam);
            }
        });
    }
    codes[code] = std::move(handler);
}

// A single-id entry wins over a range; an empty single-id handler counts as none and falls through
// to the ranges.
const CCommandRouter::CommandHandler* CCommandRouter::FindCommand(int id) const
{
    if (auto it = m_commands.find(id); it != m_commands.end() && it->second)
        return &it->second;
    // Finds the last range starting at or below id. With ranges 100-109 and 200-209, id 105 yields
    // 200, steps back to 100 and matches; id 150 also lands on 100 but exceeds 109. Ranges must
    // not overlap, since just this one candidate is tested.
    auto it = m_ranges.upper_bound(id);
    if (it == m_ranges.begin())
        return nullptr;
    --it;
    if (id <= it->second.last && it->second.handler)
        return &it->second.handler;
    return nullptr;
}

bool CCommandRouter::HasCommandHandler(int id) const
{
    return FindCommand(id) != nullptr;
}

CCommandRouter::CommandHandler CCommandRouter::CommandHandlerOf(int id) const
{
    const CommandHandler* handler = FindCommand(id);
    return handler ? *handler : CommandHandler();
}

bool CCommandRouter::HasMessageHandler(int code) const
{
    auto it = m_messages.find(code);
    return it != m_messages.end() && it->second;
}

bool CCommandRouter::DispatchCommand(int id)
{
    const CommandHandler* handler = FindCommand(id);
    if (!handler)
        return false;
    // A copy: the handler may replace its own table entry while it runs.
    const CommandHandler run = *handler;
    run(id);
    return true;
}

bool CCommandRouter::DispatchMessage(int code, std::intptr_t wParam, std::intptr_t lParam)
{
    auto it = m_messages.find(code);
    if (it == m_messages.end() || !it->second)
        return false;
    const MessageHandler run = it->second;
    run(wParam, lParam);
    return true;
}

void CCommandRouter::PostCommand(int id)
{
    // The handler is looked up on delivery, so one set after the post still gets the command. Qt
    // drops the call if the router is destroyed first.
    QMetaObject::invokeMethod(this, [this, id] { DispatchCommand(id); }, Qt::QueuedConnection);
}

void CCommandRouter::PostMessage(int code, std::intptr_t wParam, std::intptr_t lParam)
{
    QMetaObject::invokeMethod(
        this, [this, code, wParam, lParam] { DispatchMessage(code, wParam, lParam); }, Qt::QueuedConnection);
}

bool CCommandRouter::IsControlUsable(const QWidget* control)
{
    // isVisible is also false when a parent is hidden. The control must not be null.
    return control->isVisible() && control->isEnabled() && control->contentsRect().width() > 0;
}

int CCommandRouter::PostCommandIfEnabled(int id)
{
    // The control is tested now, not on delivery, and this reads widgets, so call it on the UI
    // thread.
    if (m_controlLookup) {
        if (const QWidget* control = m_controlLookup(id); control && !IsControlUsable(control))
            return 0;
    }
    PostCommand(id);
    return 1;
}

void CCommandRouter::InstallKeyFilter()
{
    if (m_filterInstalled || !qApp)
        return;
    qApp->installEventFilter(this);
    m_filterInstalled = true;
}

bool CCommandRouter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // A key first reaches the focused control (or the window); the same event then
    // climbs to the parents, which must not translate it a second time. Only that one
    // receiver is looked at: the filter sees the keys of every object of the program,
    // the web view's Qt Quick items among them, which are no widgets.
    QWidget* focus = QApplication::focusWidget();
    // With no focus, or focus in another window, the main window itself is the receiver.
    QObject* receiver = focus && focus->window() == m_window ? focus : m_window;
    if (watched != receiver)
        return false;
    // This stands before the Escape test so that an open dialog still gets its Escape.
    if (QApplication::activeModalWidget() || (m_modalCheck && m_modalCheck()))
        return false;

    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const int key = keyEvent->key();
    if (key == Qt::Key_Escape)
        return true;
    // A modifier pressed alone is no shortcut; it is reported as a flag with the next key.
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr)
        return false;
    const Qt::KeyboardModifiers mods = keyEvent->modifiers();
    if (m_translator
        && m_translator(key, mods.testFlag(Qt::AltModifier), mods.testFlag(Qt::ControlModifier),
                        mods.testFlag(Qt::ShiftModifier)))
        return true;
    // Enter goes on to the focused control and never closes the window.
    return false;
}
