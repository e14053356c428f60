// The editor of the web-tab table's addresses (CTHist) with the entry of a row's ID or
// password (CIdPass), and the city dialog class that has no content of its own (CCity).
#pragma once

#include "addrlist/ui/dialog_support.h"
#include "core/mail_records.h"

#include <functional>
#include <string>

class QLineEdit;
class QCheckBox;
class QTreeWidget;
class QTreeWidgetItem;

// The ID (mode 0) or password (mode 1) of one address.
class CIdPass : public brl::IdDialog {
    Q_OBJECT
public:
    CIdPass(QWidget* parent, int mode, const std::string& value, const std::string& url);
    int DoModal();
    void OnOk();
    // The text taken by OK (CP932).
    std::string m_result;
    QLineEdit* Edit() const { return m_edit; }
    QCheckBox* EnterBox() const { return m_enter; }

private:
    int m_mode;
    QLineEdit* m_edit = nullptr;
    QCheckBox* m_enter = nullptr;
};

class CTHist : public brl::IdDialog {
    Q_OBJECT
public:
    // A row whose first number is this cannot be deleted (the program's own pages).
    static constexpr int kFixedRow = 1;

    CTHist(QWidget* parent, CWebTabTable& table);
    int DoModal();
    void OnInitDialog();

    // Commands.
    void OnOk();
    void DeleteSelected();
    void MoveSelected(int step);
    void EditAccount(int mode);   // 0 ID, 1 password
    void OpenRow(int row);

    // The entry of an ID or password: given the mode, the value and the address, the new
    // value or nothing when cancelled. A CIdPass dialog by default; tests replace it.
    using AccountEntry = std::function<bool(int mode, const std::string& value, const std::string& url, std::string& out)>;
    void SetAccountEntry(AccountEntry entry) { m_accountEntry = std::move(entry); }
    // Opens an address (the desktop's browser by default).
    void SetUrlOpener(std::function<void(const std::string&)> opener) { m_open = std::move(opener); }
    QTreeWidget* List() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row {
        std::array<std::string, CWebTabTable::kTextColumns> texts;
        std::array<int, 3> numbers{};
    };
    QTreeWidgetItem* AddRow(const Row& row, int at = -1);
    Row RowOf(const QTreeWidgetItem* item) const;
    void ShowRowMenu(const QPoint& pos);

    CWebTabTable& m_table;
    std::vector<Row> m_rows;   // the rows as read; items point into it by index
    QTreeWidget* m_list = nullptr;
    AccountEntry m_accountEntry;
    std::function<void(const std::string&)> m_open;
};

// A dialog class without controls or handlers of its own.
class CCity : public QDialog {
    Q_OBJECT
public:
    explicit CCity(QWidget* parent = nullptr);
    ~CCity() override;
};
