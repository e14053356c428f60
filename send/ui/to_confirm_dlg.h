// CToConfirm "メールアドレスの確認": the addresses of one address field as rows of name and
// address, from which the user deletes entries before sending; OK gives the field's new text.
#pragma once

#include "addrlist/ui/dialog_support.h"

#include <string>
#include <utility>
#include <vector>

class QTreeWidget;

namespace brl {

// The entries of an address field as (name, address) pairs, up to the first empty entry.
std::vector<std::pair<std::string, std::string>> SplitAddressField(const std::string& text);
// The rows joined back: "name <address>" or the bare address, separated by ","; a name
// holding a separator or a quote is quoted.
std::string JoinAddressRows(const std::vector<std::pair<std::string, std::string>>& rows);

} // namespace brl

class CToConfirm : public brl::IdDialog {
    Q_OBJECT
public:
    static constexpr int kIdList = 1003;
    static constexpr int kIdDelete = 1017;
    static constexpr int kIdHint = 1018;
    static constexpr int kIdLabel = 1236;

    // `text` is the field's text (CP932), `label` the field's name.
    CToConfirm(std::string text, const std::string& label, QWidget* parent = nullptr);

    // The field's text: rebuilt from the rows after a deletion, else as given.
    const std::string& AddressText() const { return m_text; }
    bool Changed() const { return m_changed; }
    QTreeWidget* List() const { return m_list; }

    // Deletes the selected rows (button 1017 and the list's menu item).
    void DeleteSelected(bool selectNext);
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowMenu(const QPoint& globalPos);

    std::string m_text;
    bool m_changed = false;
    QTreeWidget* m_list = nullptr;
};
