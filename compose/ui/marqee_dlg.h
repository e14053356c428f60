// CMarqee "スクロール選択": which motion a scrolling text gets.
#pragma once

#include "addrlist/ui/dialog_support.h"

class CMarqee : public brl::IdDialog {
    Q_OBJECT
public:
    static constexpr int kIdScroll = 1059;
    static constexpr int kIdAlternate = 1061;

    explicit CMarqee(QWidget* parent = nullptr);

    // 0 across the screen, 1 back and forth; set when the dialog ends with OK.
    int Choice() const { return m_choice; }
    void accept() override;

private:
    int m_choice = 0;
};
