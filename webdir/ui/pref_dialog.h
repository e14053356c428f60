// CPrefDialog: a read-only list of the chosen regions (mode 0) or category keywords (mode 1).
#pragma once

#include "addrlist/ui/dialog_support.h"

#include <string>
#include <vector>

class QListWidget;

class CPrefDialog : public brl::IdDialog {
    Q_OBJECT
public:
    CPrefDialog(QWidget* parent, int mode);
    // The rows; filled before DoModal.
    std::vector<std::string> m_texts;
    void OnInitDialog();
    int DoModal();
    QListWidget* List() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_mode;
    QListWidget* m_list = nullptr;
};
