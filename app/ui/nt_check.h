// CNTCheck: the modeless result window of the send-information check, one row per item
// with its "OK" or "NG" mark.
#pragma once

#include "addrlist/ui/dialog_support.h"

#include <string>

class QTreeWidget;

class CNTCheck : public brl::IdDialog {
public:
    static constexpr int kIdList = 1003;

    // `reservationTitle` keeps "タイマー予約の確認", else "送信情報の確認"; without the
    // project column that column has no width.
    CNTCheck(QWidget* parent, bool reservationTitle, bool projectColumn);

    // Appends a row; a result "NG" (in any letter case) gets the NG mark.
    void AddRow(const std::string& project, const std::string& item, const std::string& result);

    int RowCount() const;
    std::string TextOf(int row, int column) const;
    // Whether the row carries the NG mark.
    bool IsNgRow(int row) const;

private:
    QTreeWidget* m_list = nullptr;
};
