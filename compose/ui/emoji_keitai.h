// CEmojiKeitai "携帯絵文字プレビュー": the current mail's subject and body as a DoCoMo, au and
// SoftBank recipient and any other recipient would see them, one script-free page per tab.
#pragma once

#include "addrlist/ui/dialog_support.h"
#include "compose/emoji_preview.h"

#include <array>
#include <string>

class QTabWidget;

namespace brl {
class MailWebView;
}

class CEmojiKeitai : public brl::IdDialog {
    Q_OBJECT
public:
    static constexpr int kIdTabs = 1002;
    static constexpr int kIdSender = 1029;
    static constexpr int kIdNote = 1277;
    static constexpr int kFirstBrowser = 4000;

    // Writes the four pages and shows them; `firstTab` counts from 1 (DoCoMo).
    CEmojiKeitai(const brl::CarrierPreview& preview, int firstTab, QWidget* parent = nullptr);

    brl::MailWebView* Browser(int tab) const { return m_browsers[static_cast<std::size_t>(tab)]; }
    const std::array<std::string, brl::kPreviewPages>& PagePaths() const { return m_paths; }

private:
    QTabWidget* m_tabs = nullptr;
    std::array<brl::MailWebView*, brl::kPreviewPages> m_browsers{};
    std::array<std::string, brl::kPreviewPages> m_paths;
};
