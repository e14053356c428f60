// A static text that is a link: underlined in link colours, lit under the mouse, the
// target in its tool tip, opened with the desktop when clicked.
#pragma once

#include "core/colors.h"

#include <QCursor>
#include <QLabel>

#include <optional>
#include <string>

class CHyperLink : public QLabel {
    Q_OBJECT
public:
    // The window text and the target are CP932; an empty target takes the text, an empty
    // text shows the target.
    explicit CHyperLink(QWidget* parent = nullptr, const std::string& text = {}, const std::string& target = {});

    void SetURL(const std::string& target);
    const std::string& GetURL() const { return m_target; }
    void SetUnderline(bool underline);
    bool GetUnderline() const { return m_underline; }
    // A hover colour of -1 means the desktop's highlight colour.
    void SetColours(ColorRef link, ColorRef visited, long long hover = -1);
    ColorRef GetLinkColour() const { return m_linkColour; }
    ColorRef GetVisitedColour() const { return m_visitedColour; }
    ColorRef GetHoverColour() const { return m_hoverColour; }
    void SetVisited(bool visited);
    bool GetVisited() const { return m_visited; }
    void SetAutoSize(bool autoSize);
    bool GetAutoSize() const { return m_adjustSize; }
    void SetLinkCursor(std::optional<QCursor> cursor);
    bool IsMouseOver() const { return m_over; }
    // The colour the text is painted in now.
    ColorRef CurrentColour() const;
    // Fits the control to its text (keeping its alignment edge).
    void PositionWindow();
    // Hands the target to the desktop; the link turns visited once it opened, and a target
    // that did not open gets a beep and a message saying what and why.
    void OpenTarget();

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ApplyLook();

    ColorRef m_linkColour;
    ColorRef m_visitedColour;
    ColorRef m_hoverColour;
    bool m_over = false;
    bool m_visited = false;
    bool m_underline = true;
    bool m_adjustSize = true;
    std::string m_target;
};
