// CKeitai "携帯プレビュー": a phone-style preview of one mail (sender, subject, body in light
// text on a dark screen) with scroll buttons that repeat faster while held.
#pragma once

#include "addrlist/ui/dialog_support.h"
#include "compose/send_job.h"

#include <QFont>

#include <array>
#include <functional>
#include <string>

class QPlainTextEdit;
class QPushButton;
class QTimer;

class CKeitai : public brl::IdDialog {
    Q_OBJECT
public:
    static constexpr int kIdFromLabel = 1018;
    static constexpr int kIdSubjectLabel = 1019;
    static constexpr int kIdFrom = 1029;
    static constexpr int kIdSubject = 1514;
    static constexpr int kIdBody = 1031;
    static constexpr int kIdDown = 1023;
    static constexpr int kIdUp = 1026;
    static constexpr int kFirstInterval = 300;
    static constexpr int kIntervalStep = 20;
    static constexpr int kLeastInterval = 50;

    // The body for the job by mode (0 text part, 1 the recipient's body, 2 HTML part).
    using BodyPreparer = std::function<std::string(const CSendJob& job, int mode)>;

    // `savedRect` (left, top, right, bottom in screen coordinates) places the dialog when it is
    // at least 101 pixels wide and high, and receives the dialog's last rectangle when it goes.
    CKeitai(const CSendJob& job, int mode, const BodyPreparer& prepare, const QFont& font,
            std::array<int, 4>* savedRect, QWidget* parent = nullptr);
    ~CKeitai() override;

    QPlainTextEdit* BodyView() const { return m_body; }
    // 0 none, 1 down, 2 up.
    int ScrollDirection() const { return m_direction; }
    int RepeatInterval() const { return m_interval; }
    bool Repeating() const;

    // The scroll buttons: a press starts the repeat, a release ends it, a click scrolls a line.
    void PressScroll(bool down);
    void ReleaseScroll();
    void ClickScroll(bool down);
    // One tick of the repeat: a line in the direction, and a shorter interval.
    void RepeatTick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayOut();
    void ScrollLine(bool down);

    QPlainTextEdit* m_body = nullptr;
    QTimer* m_timer = nullptr;
    int m_direction = 0;
    int m_interval = kFirstInterval;
    std::array<int, 4>* m_savedRect = nullptr;
};
