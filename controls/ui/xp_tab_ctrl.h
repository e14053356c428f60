// The tab control of the main window, the compose window and the dialogs: a row of tabs
// over (or under, or beside) a pane; with visual themes active it paints the tabs itself,
// turning them for tabs at the bottom or the sides. CTabBack is the one-colour page
// background placed behind tab pages.
#pragma once

#include "core/colors.h"

#include <QIcon>
#include <QList>
#include <QTabBar>
#include <QWidget>

#include <functional>
#include <string>

// Tab control style bits, as given to the control factories.
inline constexpr unsigned TCS_BOTTOM = 0x0002;
inline constexpr unsigned TCS_RIGHT = 0x0002;
inline constexpr unsigned TCS_VERTICAL = 0x0080;
inline constexpr unsigned TCS_FIXEDWIDTH = 0x0400;
inline constexpr unsigned TCS_TOOLTIPS = 0x4000;

class XPTabBar;

class CXPTabCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CXPTabCtrl(QWidget* parent = nullptr, unsigned style = 0);

    // Orientation: 0 top, 1 bottom, 2 left, 3 right (from the style bits).
    void SetTabStyle(unsigned style);
    unsigned TabStyle() const { return m_style; }
    int Orientation() const;

    int InsertItem(int index, const std::string& text, int image = -1);
    bool DeleteItem(int index);
    void DeleteAllItems();
    int GetItemCount() const;
    std::string GetItemText(int index) const;
    void SetItemText(int index, const std::string& text);
    int GetCurSel() const;
    // Selects a tab without notifying anybody (as the control's own selection message).
    int SetCurSel(int index);
    // Every tab the same size (fixed-width tabs); an empty size returns to natural sizes.
    void SetItemSize(const QSize& size);
    QSize ItemSize() const { return m_itemSize; }
    void SetImageList(const QList<QIcon>& images);
    int SetBitmapImages(int bitmapId);
    QRect GetItemRect(int index) const;            // in this control's coordinates
    int HitTest(const QPoint& point) const;        // tab under a point of this control, -1 none
    // The pane area below the tabs, in this control's coordinates.
    QRect DisplayRect() const;
    // Repaints the tab (inflated by 2 pixels) in the parent.
    void InvalidateTab(int index);
    void SetTabToolTip(int index, const QString& tip);

    // Themed painting switch (on by default) and the text offset option.
    void EnableThemedDrawing(bool on);
    bool IsThemedDrawing() const;
    void SetTextOffset(bool on);
    // When set, a selection change goes out as parentMessage(message, 0, 0) instead of
    // calling the window's tab-switch routine.
    void SetNotificationMessage(int message) { m_notifyMessage = message; }

    // The main window's tab-switch routine, called with the control's id after the user
    // changed the selection.
    static void SetTabSwitchHandler(std::function<void(int controlId)> handler);

    QTabBar* TabBar() const;
    // Room for every tab whole beside (or above) a pane.
    QSize minimumSizeHint() const override;

signals:
    void parentMessage(int message, qintptr wParam, qintptr lParam);
    // Every user change of the selection, with the control id.
    void tabSwitched(int controlId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnCurrentChanged(int index);
    void Relayout();

    XPTabBar* m_bar;
    unsigned m_style = 0;
    QSize m_itemSize;
    int m_previous = -1;
    int m_notifyMessage = -1;
    bool m_settingSelection = false;
};

// A child painted in one colour behind tab pages.
class CTabBack : public QWidget {
    Q_OBJECT
public:
    explicit CTabBack(QWidget* parent = nullptr);
    // With the flag the colour is that of tab pages, else the window face of the colour tone.
    void SetTabPageFlag(bool on) { m_tabPage = on; update(); }
    bool TabPageFlag() const { return m_tabPage; }
    // The colour worked out at each paint.
    ColorRef BackgroundColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_tabPage = false;
};
