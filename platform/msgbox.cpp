// Routing of message boxes to the installed handler.
#include "platform/msgbox.h"

#include <cstdio>
#include <mutex>

namespace brl {
namespace {
std::mutex g_mutex;
MessageHandler g_handler;
}

int ShowMessage(const std::string& text, unsigned flags, const std::string& caption)
{
    MessageHandler h;
    {
        // Only the copy is made under the lock; the handler runs without it, so it may itself call
        // ShowMessage or SetMessageHandler.
        std::lock_guard<std::mutex> lock(g_mutex);
        h = g_handler;
    }
    if (h)
        return h(text, caption, flags);
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    // The low four bits hold the buttons: MB_YESNO | MB_ICONWARNING is 0x34 and leaves 4.
    unsigned kind = flags & 0xF;
    if (kind == MB_YESNO || kind == MB_YESNOCANCEL)
        return IDYES;
    return IDOK;
}

MessageHandler SetMessageHandler(MessageHandler handler)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    MessageHandler old = std::move(g_handler);
    g_handler = std::move(handler);
    return old;
}

} // namespace brl
