// CMFECToolTip: multi-line tips for the controls of a window, each with its own colours,
// placed under (or above) its control. A tip is an overlay child of that window, since one
// widget cannot paint on another's surface; erasing it repaints the window at once.
#pragma once

#include "core/colors.h"

#include <QRect>
#include <QWidget>

#include <string>
#include <vector>

struct ToolTipInfo {
    int controlId = 0;
    std::vector<std::string> lines;   // CP932
    ColorRef textColor = 0;
    ColorRef backgroundColor = 0;
};

class CMFECToolTip : public QWidget {
    Q_OBJECT
public:
    // `parent` is the window whose controls get tips (found there by their ids).
    explicit CMFECToolTip(QWidget* parent);
    ~CMFECToolTip() override;

    // Adds the tip of a control (a copy of its lines); 1.
    int AddTool(int controlId, const std::vector<std::string>& lines, ColorRef background, ColorRef text);
    // Erases the tip when it is shown and forgets it; 1.
    int RemoveTool(int controlId);
    // Shows the tip of a control (nothing when it is the one shown).
    void ShowTip(int controlId);
    // Shows the tip of the control under a point of the window (nothing over no control).
    void ShowTipAtPoint(const QPoint& point);
    // The control whose tip is shown, 0 for none.
    int ShownControl() const { return m_shownId; }

    // Where the tip of a control goes in the window; false when the control or its tip is
    // unknown.
    virtual bool CalculateRect(int controlId, QRect& rect);
    // Sets the tip's height and width for these lines.
    virtual void CalculateSize(const std::vector<std::string>& lines);

signals:
    // The shown tip changes to that of this control.
    void tipChanged(int controlId);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ToolTipInfo* Find(int controlId) const;
    void Erase();

    int m_height = 0;
    int m_width = 0;
    int m_lineHeight = 14;
    int m_lineCount = 0;
    int m_longest = 0;
    std::vector<ToolTipInfo> m_tools;
    int m_shownId = 0;
};
