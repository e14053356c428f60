// The conditional-extraction dialog "名簿の条件抽出": five OR tabs of five AND rows over
// the columns of the project's list, saved as the project's cond.txt.
#pragma once

#include "addrlist/cond_file.h"
#include "addrlist/ui/dialog_support.h"

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTabBar;

namespace brl {

class AddressListModel;

class CLTCond : public IdDialog {
    Q_OBJECT
public:
    // Control ids.
    static constexpr int kIdTab = 1001;
    static constexpr int kIdRowCheck = 1370;      // + row
    static constexpr int kIdRowField = 1355;      // + row
    static constexpr int kIdRowValue = 1365;      // + row
    static constexpr int kIdRowOperator[5] = {1135, 1136, 1137, 1139, 1140};
    static constexpr int kIdWildcards = 1302;
    static constexpr int kIdCase = 1303;
    static constexpr int kIdApply = 1293;
    static constexpr int kIdHelp = 1377;
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;

    // `list` gives the field titles (the project's slot; may be null); `condPath` is the
    // project's cond.txt (empty when there is no current project); `applyNow` applies the
    // saved conditions to the list at once and returns the number of matching rows.
    CLTCond(QWidget* parent, const AddressListModel* list, std::string condPath,
            std::function<int()> applyNow = {});

    const ListConditionFile& Conditions() const { return m_file; }
    int ShownGroup() const { return m_group; }

    // The button handlers (public for the main window's accelerators and for tests).
    void OnOk();
    void OnApply();
    void OnHelp();

private:
    void FillFieldBoxes(const AddressListModel* list);
    void StoreGroup();
    void ShowGroup(int group);
    void StoreFlags();
    void EnableRow(int row);
    void OnTabChanged(int index);
    void OnOperatorChosen(int row);

    ListConditionFile m_file;
    std::function<int()> m_applyNow;
    int m_group = 0;
    QTabBar* m_tabs = nullptr;
    QCheckBox* m_check[5] = {};
    QComboBox* m_field[5] = {};
    QComboBox* m_operator[5] = {};
    QLineEdit* m_value[5] = {};
    QCheckBox* m_wildcards = nullptr;
    QCheckBox* m_case = nullptr;
};

} // namespace brl
