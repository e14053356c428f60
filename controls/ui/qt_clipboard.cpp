// The desktop clipboard behind the program's clipboard helpers.
#include "controls/ui/qt_clipboard.h"

#include "platform/codec.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace brl {

// Carries text between the program's CP932 strings and the desktop clipboard. An empty string
// clears the clipboard, and GetText() answers nullopt when it holds no text.
bool QtClipboardService::SetText(const std::string& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    if (text.empty())
        clipboard->clear();
    else
        clipboard->setText(ToQString(text));
    return true;
}

std::optional<std::string> QtClipboardService::GetText()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || !data->hasText())
        return std::nullopt;
    return FromQString(data->text());
}

void InstallQtClipboard()
{
    // Static, so the address handed over stays valid after this function returns.
    static QtClipboardService service;
    SetClipboardService(&service);
}

} // namespace brl
