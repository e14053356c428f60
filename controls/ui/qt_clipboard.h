// The desktop clipboard behind the program's clipboard helpers (text only, CP932 inside).
#pragma once

#include "core/clipboard.h"

namespace brl {

class QtClipboardService : public ClipboardService {
public:
    bool SetText(const std::string& text) override;
    std::optional<std::string> GetText() override;
};

// Installs one QtClipboardService for the program; call once a QApplication exists.
void InstallQtClipboard();

} // namespace brl
