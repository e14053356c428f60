// CNext: the small question "フォルダ変更確認" whether to move on to a folder that still has
// unread mail, with the choice not to ask again.
#pragma once

#include "addrlist/ui/dialog_support.h"

class CNext : public brl::IdDialog {
    Q_OBJECT
public:
    static constexpr int kIdChange = 1;
    static constexpr int kIdNo = 2;
    static constexpr int kIdDontAsk = 1700;
    static constexpr int kIdSaveSetting = 1701;
    static constexpr int kIdNoUnread = 1019;
    static constexpr int kIdQuestion = 1018;
    static constexpr int kIdPicture = 1263;

    // `bpFlag` is the main window's BpFlag; OK sets or clears its bit 0x80.
    CNext(QWidget* parent, int& bpFlag);

    // Placed with its top-left corner at the mouse, the first box checked, the second not.
    void OnInitDialog();
    void OnOK();

    int m_dontAskAgain = 0;

private:
    int& m_bpFlag;
};
