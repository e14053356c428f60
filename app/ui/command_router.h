// The main window's routing: one table from command id to handler, one from private
// message code to handler, posted (queued) commands and messages, the rule that drops a
// command whose control cannot be used, and the keyboard filter that turns shortcuts
// into posted commands and swallows Escape.
#pragma once

#include "platform/ui/queued_call.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>

class QWidget;

class CCommandRouter : public QObject {
public:
    using CommandHandler = std::function<void(int id)>;
    using MessageHandler = std::function<void(std::intptr_t wParam, std::intptr_t lParam)>;
    // The control of a command id, or null when the id has none.
    using ControlLookup = std::function<QWidget*(int id)>;
    // A key and its modifiers (Qt key code); non-zero when the key was used.
    using ShortcutTranslator = std::function<int(int key, bool alt, bool ctrl, bool shift)>;

    // `window` is the main window whose keys are filtered.
    explicit CCommandRouter(QWidget* window);
    ~CCommandRouter() override;

    // ---- tables ----
    void SetCommandHandler(int id, CommandHandler handler);
    void SetCommandRange(int first, int last, CommandHandler handler);
    void SetMessageHandler(int code, MessageHandler handler);
    bool HasCommandHandler(int id) const;
    // The handler of a command id (empty when it has none): a later handler of a shared
    // command hands the lists it does not own on to it.
    CommandHandler CommandHandlerOf(int id) const;
    bool HasMessageHandler(int code) const;
    // One code of the private message `message` whose first argument is a code and whose
    // second its value (20345): the handler of the code gets the value. The first code
    // entered makes the message's handler.
    void SetMessageCodeHandler(int message, int code, std::function<void(std::intptr_t value)> handler);
    // The handler of one code (empty when it has none): a later handler of the code hands the
    // values it does not serve on to it.
    std::function<void(std::intptr_t value)> MessageCodeHandlerOf(int message, int code) const;

    void SetControlLookup(ControlLookup lookup) { m_controlLookup = std::move(lookup); }
    void SetShortcutTranslator(ShortcutTranslator translator) { m_translator = std::move(translator); }
    // While it answers true (a modal dialog of the program is open) keys pass untouched.
    void SetModalCheck(std::function<bool()> check) { m_modalCheck = std::move(check); }

    // ---- dispatch on the calling (UI) thread; false when the table has no handler ----
    bool DispatchCommand(int id);
    bool DispatchMessage(int code, std::intptr_t wParam, std::intptr_t lParam);

    // ---- queued; may be called from any thread ----
    void PostCommand(int id);
    void PostMessage(int code, std::intptr_t wParam = 0, std::intptr_t lParam = 0);

    // Posts the command unless its control exists and is hidden, disabled or of zero
    // width; ids without a control are always posted. 1 when posted.
    int PostCommandIfEnabled(int id);

    // Whether a control may receive its command: shown, enabled and wider than zero.
    static bool IsControlUsable(const QWidget* control);

    // Installs the keyboard filter on the application (for the window's own widgets).
    void InstallKeyFilter();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const CommandHandler* FindCommand(int id) const;

    struct Range {
        int last;
        CommandHandler handler;
    };

    QWidget* m_window;
    std::map<int, CommandHandler> m_commands;
    std::map<int, Range> m_ranges;   // first id -> range
    std::map<int, MessageHandler> m_messages;
    std::map<int, std::map<int, std::function<void(std::intptr_t)>>> m_messageCodes;
    ControlLookup m_controlLookup;
    ShortcutTranslator m_translator;
    std::function<bool()> m_modalCheck;
    bool m_filterInstalled = false;
};
