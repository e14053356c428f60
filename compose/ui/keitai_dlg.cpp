// The mobile preview dialog.
#include "compose/ui/keitai_dlg.h"

#include "controls/ui/ui_support.h"
#include "platform/codec.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

using namespace brl;

namespace {

// Shows one mail's sender, subject and body in read-only fields filled once by the constructor,
// and scrolls the body line by line. Button presses arm a single-shot timer whose ticks scroll and
// re-arm it at shorter intervals until the release; clicks and wheel notches reach the same
// ScrollLine. The caller's rectangle is read on construction and written back on destruction, so
// it must outlive the dialog.
constexpr const char* kScreenStyle = "color: #ffffff; background-color: rgb(60, 60, 60);";

} // namespace

CKeitai::CKeitai(const CSendJob& job, int mode, const BodyPreparer& prepare, const QFont& font,
                 std::array<int, 4>* savedRect, QWidget* parent)
    : IdDialog(parent), m_savedRect(savedRect)
{
    setWindowTitle(QStringLiteral(u"携帯プレビュー"));
    ApplyFaceColor();
    resize(260, 360);

    Register(kIdFromLabel, new QLabel(QStringLiteral("From"), this));
    Register(kIdSubjectLabel, new QLabel(QStringLiteral("Subj"), this));
    auto* from = Register(kIdFrom, new QLineEdit(this));
    auto* subject = Register(kIdSubject, new QLineEdit(this));
    m_body = Register(kIdBody, new QPlainTextEdit(this));
    auto* down = Register(kIdDown, new QPushButton(this));
    auto* up = Register(kIdUp, new QPushButton(this));
    down->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    up->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    for (QWidget* field : {static_cast<QWidget*>(from), static_cast<QWidget*>(subject), static_cast<QWidget*>(m_body)}) {
        field->setFont(font);
        field->setStyleSheet(QString::fromLatin1(kScreenStyle));
    }
    from->setReadOnly(true);
    subject->setReadOnly(true);
    m_body->setReadOnly(true);
    // Lines break at any character, as on the phone.
    m_body->setWordWrapMode(QTextOption::WrapAnywhere);
    // Wheel events over the text arrive at the viewport, not at the dialog, so they are caught
    // there.
    m_body->viewport()->installEventFilter(this);

    subject->setText(ToQString(job.m_subject));
    from->setText(ToQString(job.m_senderName.empty() ? job.m_mail : job.m_senderName));
    // Without a preparer the job's own body is shown and mode has no effect.
    QString body = ToQString(prepare ? prepare(job, mode) : job.m_body);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_body->setPlainText(body);

    m_timer = new QTimer(this);
    // Single-shot, because RepeatTick starts the timer anew with a different interval each time.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { RepeatTick(); });
    connect(down, &QPushButton::pressed, this, [this] { PressScroll(true); });
    connect(up, &QPushButton::pressed, this, [this] { PressScroll(false); });
    connect(down, &QPushButton::released, this, [this] { ReleaseScroll(); });
    connect(up, &QPushButton::released, this, [this] { ReleaseScroll(); });
    connect(down, &QPushButton::clicked, this, [this] { ClickScroll(true); });
    connect(up, &QPushButton::clicked, this, [this] { ClickScroll(false); });

    if (m_savedRect) {
        const auto& r = *m_savedRect;
        // A rectangle of zeros fails this test and leaves the 260 by 360 size set above.
        if (r[2] - r[0] >= 101 && r[3] - r[1] >= 101)
            setGeometry(r[0], r[1], r[2] - r[0], r[3] - r[1]);
    }
    LayOut();
}

CKeitai::~CKeitai()
{
    if (m_savedRect) {
        // Right and bottom are left plus width and top plus height, since QRect::right() would be
        // one less and the dialog would shrink by a pixel each time it is reopened.
        const QRect g = geometry();
        *m_savedRect = {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    }
}

bool CKeitai::Repeating() const
{
    return m_timer->isActive();
}

// Places everything by hand from the current size. At 260 by 360 with 34-pixel captions, the
// fields start at x 38 and are 218 wide, and the body covers y 52 to 322, above the buttons at
// 328. The lower limit of 10 keeps sizes positive in a tiny window.
void CKeitai::LayOut()
{
    const int w = width();
    const int h = height();
    // The captions take the width their texts need in the dialog's font, 34 pixels at least.
    const int labelWidth = std::max({34, TextWidthNeeded(Control(kIdFromLabel)), TextWidthNeeded(Control(kIdSubjectLabel))});
    Control(kIdFromLabel)->setGeometry(4, 2, labelWidth, 22);
    Control(kIdFrom)->setGeometry(4 + labelWidth, 2, std::max(w - 8 - labelWidth, 10), 22);
    Control(kIdSubjectLabel)->setGeometry(4, 26, labelWidth, 22);
    Control(kIdSubject)->setGeometry(4 + labelWidth, 26, std::max(w - 8 - labelWidth, 10), 22);
    m_body->setGeometry(4, 52, std::max(w - 8, 10), std::max(h - 90, 10));
    Control(kIdDown)->setGeometry(4, h - 32, 50, 30);
    Control(kIdUp)->setGeometry(55, h - 32, 50, 30);
}

void CKeitai::resizeEvent(QResizeEvent* event)
{
    IdDialog::resizeEvent(event);
    LayOut();
}

void CKeitai::ScrollLine(bool down)
{
    m_body->verticalScrollBar()->triggerAction(down ? QAbstractSlider::SliderSingleStepAdd
                                                    : QAbstractSlider::SliderSingleStepSub);
}

void CKeitai::PressScroll(bool down)
{
    m_direction = down ? 1 : 2;
    m_interval = kFirstInterval;
    m_timer->start(m_interval);
}

void CKeitai::ReleaseScroll()
{
    m_timer->stop();
    m_direction = 0;
}

// Qt emits released before clicked, so a hold of 600 ms scrolls at 300 and 580 ms and once more
// here, while a short tap scrolls just this one line.
void CKeitai::ClickScroll(bool down)
{
    m_timer->stop();
    ScrollLine(down);
}

void CKeitai::RepeatTick()
{
    if (m_direction == 0)
        return;
    ScrollLine(m_direction == 1);
    // The waits run 300, 280, 260 and so on down to 60, then stay at 50.
    m_interval = std::max(m_interval - kIntervalStep, kLeastInterval);
    m_timer->start(m_interval);
}

void CKeitai::wheelEvent(QWheelEvent* event)
{
    // One notch is 120 units, positive away from the user: a delta of -240 gives -2, two lines
    // down.
    const int notches = event->angleDelta().y() / 120;
    for (int i = 0; i < std::abs(notches); ++i)
        ScrollLine(notches < 0);
    event->accept();
}

bool CKeitai::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_body->viewport() && event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        // Returning true keeps the text view from scrolling a second time by its own step.
        return true;
    }
    return IdDialog::eventFilter(watched, event);
}
