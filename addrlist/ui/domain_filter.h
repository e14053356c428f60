// "ドメインフィルター": the domain list of the CSV tool, kept in CDdomain1.txt (select) or
// CDdomain2.txt (exclude).
#pragma once

#include "addrlist/ui/dialog_support.h"

#include <string>

class QLineEdit;
class QListWidget;
class QRadioButton;

namespace brl {

class CDomainFilter : public IdDialog {
public:
    CDomainFilter(QWidget* parent, std::string dataFolder);

    void AddDomain();
    void DeleteSelected();
    // Writes the list to the file of the chosen mode (the other file goes) and closes.
    void OnOK();

private:
    std::string m_dataFolder;
    QRadioButton* m_select = nullptr;
    QRadioButton* m_exclude = nullptr;
    QListWidget* m_list = nullptr;
    QLineEdit* m_edit = nullptr;
};

} // namespace brl
