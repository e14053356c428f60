// Text on the desktop clipboard. The widget layer installs the real clipboard at start;
// logic code and tests use the interface.
#pragma once

#include <optional>
#include <string>

namespace brl {

class ClipboardService {
public:
    virtual ~ClipboardService() = default;
    // Replaces the clipboard's content by the text (CP932); an empty text empties it.
    virtual bool SetText(const std::string& text) = 0;
    // The clipboard's text (CP932); nothing when it holds no text.
    virtual std::optional<std::string> GetText() = 0;
};

// Installs the service (not owned; nullptr removes it) and returns the previous one.
ClipboardService* SetClipboardService(ClipboardService* service);
ClipboardService* GetClipboardService();

} // namespace brl

// Puts the text on the clipboard; an empty text leaves the clipboard empty.
void CopyTextToClipboard(const std::string& text);
// The clipboard's text (empty when none). The clipboard keeps its content.
std::string PasteTextFromClipboard();
