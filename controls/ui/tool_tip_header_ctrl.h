// CToolTipHeaderCtrl: a list header that shows a column's full title as its tool tip when
// the title does not fit the column.
#pragma once

#include <QHeaderView>

#include <map>
#include <string>

class CToolTipHeaderCtrl : public QHeaderView {
    Q_OBJECT
public:
    explicit CToolTipHeaderCtrl(QWidget* parent = nullptr);

    // Shows tips from now on.
    void CreateTip();
    // The tip text (CP932) of a column with the title's alignment (1 right, 2 centred).
    void SetColumnTip(int column, const std::string& text, int format);
    // Where the column's tip applies in the header; empty while its title fits.
    QRect ToolRect(int column) const;
    // The tip shown at a point of the header; empty for none.
    QString TipAt(const QPoint& pos) const;

protected:
    bool event(QEvent* event) override;

private:
    struct Tip {
        QString text;
        int format = 0;
    };
    std::map<int, Tip> m_tips;
    bool m_active = false;
};
