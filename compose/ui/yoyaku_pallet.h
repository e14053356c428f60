// CYoyakuPallet "差し込みキーワード入力": the insertion keywords on three tabs of buttons. In an
// HTML body a click inserts the keyword as document text; in a text body a button is dragged
// onto the body, subject or attachment field and dropped at a character.
#pragma once

#include "addrlist/ui/dialog_support.h"
#include "compose/ui/palette_support.h"

#include <QPoint>

#include <string>

class QPushButton;
class QTabBar;

class CYoyakuPallet : public brl::IdDialog {
    Q_OBJECT
public:
    static constexpr int kIdTabs = 1002;
    static constexpr int kIdPreview = 1821;
    static constexpr int kIdNote = 1018;
    static constexpr int kFirstButton = 5000;

    CYoyakuPallet(brl::PaletteTarget target, QWidget* parent = nullptr);

    QPushButton* Button(int tab, int row) const;
    void SelectTab(int tab);
    // A click on a keyword button (HTML bodies).
    void OnKeywordClicked(const std::string& keyword);
    // The end of a drag: the keyword goes to the body, subject or attachment field under the
    // point. The widget that took it, else null.
    QWidget* DropKeyword(const std::string& keyword, QPoint globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    brl::PaletteTarget m_target;
    QTabBar* m_tabs = nullptr;
    std::string m_dragKeyword;
    bool m_dragging = false;
};
