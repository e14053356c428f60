// The modeless, topmost progress window of long operations: a text, a shaded bar and an
// optional cancel button. Its position is kept in the profile ("Settings", "X" and "Y").
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <string>

class CMacProgressCtrl;
class QLabel;
class QPushButton;
class QWidget;

class CProgressWnd : public QObject {
    Q_OBJECT
public:
    // Control ids of the parts.
    static constexpr int kCancelId = 10;
    static constexpr int kTextId = 1031;
    static constexpr int kBarId = 12;
    static constexpr int kWidth = 390;

    CProgressWnd();
    CProgressWnd(QWidget* parent, const std::string& title, bool smooth = false);
    ~CProgressWnd() override;

    // Creates the window owned by `parent` (or by the application's main window). False
    // when it could not be made.
    bool Create(QWidget* parent, const std::string& title, bool smooth = false);
    bool GoModal(const std::string& title = "Progress", bool smooth = false);
    // Saves the position, re-enables the owner after GoModal and destroys the window.
    void DestroyWindow();

    void SetRange(int lower, int upper, int step = 1);
    int SetPos(int pos);
    int OffsetPos(int delta);
    int StepIt();
    int SetStep(int step);
    void Clear();
    // The text (CP932), at most 511 bytes.
    void SetText(const std::string& text);
    // Keeps the window responsive between steps of the work; Escape anywhere in the
    // application cancels when `cancelOnEscape`. Returns the cancelled flag.
    bool PeekAndPump(bool cancelOnEscape = true);
    void Cancel();

    bool Cancelled() const { return m_cancelled; }
    bool HasWindow() const { return !m_window.isNull(); }
    bool IsVisible() const;
    void SetSavePosition(bool save) { m_savePosition = save; }
    void ShowCancelButton(bool show);

    QWidget* Window() const { return m_window; }
    CMacProgressCtrl* Bar() const { return m_bar; }
    QPushButton* CancelButton() const { return m_cancelButton; }
    QLabel* TextLabel() const { return m_text; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Layout();
    void RestorePosition();
    void ShowNoActivate();

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_owner;
    QPushButton* m_cancelButton = nullptr;
    QLabel* m_text = nullptr;
    CMacProgressCtrl* m_bar = nullptr;
    bool m_cancelled = false;
    bool m_modal = false;
    bool m_savePosition = true;
    bool m_pumping = false;
    bool m_cancelOnEscape = true;
    int m_pos = 0;
    int m_step = 1;
    int m_upper = 100;
    int m_lower = 0;
    int m_lines = 4;
    std::string m_title = "Progress";
    std::string m_cancelText;
};
