// Clipboard text through the installed clipboard service.
#include "core/clipboard.h"

#include <atomic>

namespace {

std::atomic<brl::ClipboardService*> g_service{nullptr};

} // namespace

namespace brl {

ClipboardService* SetClipboardService(ClipboardService* service)
{
    return g_service.exchange(service);
}

ClipboardService* GetClipboardService()
{
    return g_service.load();
}

} // namespace brl

void CopyTextToClipboard(const std::string& text)
{
    if (brl::ClipboardService* service = brl::GetClipboardService())
        service->SetText(text);
}

std::string PasteTextFromClipboard()
{
    // Reading leaves the user's clipboard as it was.
    brl::ClipboardService* service = brl::GetClipboardService();
    if (!service)
        return {};
    return service->GetText().value_or(std::string());
}
