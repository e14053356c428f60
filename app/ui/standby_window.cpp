// The standby window.
#include "app/ui/standby_window.h"

#include "app/ui/main_window.h"
#include "app/ui/main_window_reservations.h"
#include "app/ui/timer_send.h"
#include "controls/ui/fit_to_screen.h"
#include "controls/ui/icon_resources.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"
#include "send/reservation_flag.h"
#include "send/reservation_prep.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Runs standby as a one-second loop over the reservation files. OnInitDialog lists the waiting
// starts and starts the timer; each tick goes through OnTimer to CheckDueReservation, which may
// run a CTimerSend window, and then either renews the clock or ends standby. The flag behind
// IsReservationPending is what the methods share: the check and the release button clear it, and
// OnTimer shows the main window again once it is clear. m_busy spans the run of the send window,
// because ticks keep coming in meanwhile.
constexpr int kTimerPeriodMs = 1000;

} // namespace

CStandby::CStandby(brl::MainWindowReservations& host) : IdDialog(nullptr), m_host(host)
{
    setWindowTitle(brl::ToQString("スタンバイ"_sj));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Closing must leave the object alive, since leaving standby only hides the window.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setModal(false);
    setWindowOpacity(180.0 / 255.0);
    setWindowIcon(brl::LoadIconResource(650, 32));
    setStyleSheet(QStringLiteral("CStandby, QLabel { background: rgb(235, 235, 235); }"));
    // A top-level window does not take over another window's font, so it is copied.
    setFont(m_host.Window().font());

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(brl::ToQString("送信開始時刻"_sj), this));
    m_starts = Register(kIdStarts, new QComboBox(this));
    layout->addWidget(m_starts);
    layout->addWidget(new QLabel(brl::ToQString("現在時刻"_sj), this));
    m_clock = Register(kIdClock, new QLabel(this));
    layout->addWidget(m_clock);
    layout->addWidget(Register(kIdState, new QLabel(brl::ToQString("ｽﾀﾝﾊﾞｲ中！"_sj), this)));
    auto* release = Register(kIdRelease, new QPushButton(brl::LoadIconResource(228, 16),
                                                         brl::ToQString("ｽﾀﾝﾊﾞｲの解除"_sj), this));
    connect(release, &QPushButton::clicked, this, [this] { OnRelease(); });
    layout->addWidget(release);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

CStandby::~CStandby() = default;

// Fills the list from the files as they are now. Later ticks read the files again for their
// decisions but leave this list alone.
void CStandby::OnInitDialog()
{
    m_busy = false;
    brl::MainState& state = m_host.Window().State();
    CReservationTable table;
    ReadReservationFiles(state.m_paths, brl::kTimerFolder, table);
    std::int64_t date = 0, time = 0;
    const int next = FindNextDueReservation(table, state.m_projects, date, time);
    m_starts->clear();
    for (int s = 0; s < table.Num; ++s) {
        if (table.Project[s].empty() || !table.IsPending(s))
            continue;
        m_starts->addItem(QString::fromLatin1(brl::FormatStandbyStart(table.Date[s], table.Time[s])));
        // FindNextDueReservation counts slots from 1 and gives 0 for none. Skipped slots get no
        // entry, so the list index differs from s: with slot 0 skipped and next = 2, s = 1 matches
        // and entry 0 is selected.
        if (s + 1 == next)
            m_starts->setCurrentIndex(m_starts->count() - 1);
    }
    m_timer->start(kTimerPeriodMs);
}

bool CStandby::IsTimerRunning() const
{
    return m_timer->isActive();
}

QStringList CStandby::StartLines() const
{
    QStringList lines;
    for (int i = 0; i < m_starts->count(); ++i)
        lines << m_starts->itemText(i);
    return lines;
}

QString CStandby::ClockText() const
{
    return m_clock->text();
}

void CStandby::OnTimer()
{
    // The check can run a whole send in its own event loop; the guarded pointer turns null if this
    // window is destroyed meanwhile.
    QPointer<CStandby> self(this);
    CheckDueReservation();
    if (!self)
        return;
    // Stopped first and started again only while the flag is set, so the end of standby leaves no
    // timer running.
    m_timer->stop();
    if (IsReservationPending()) {
        const std::time_t now = m_host.Now();
        std::tm tm{};
        localtime_r(&now, &tm);
        m_clock->setText(QString::fromLatin1(brl::Format("%02d/%02d %02d:%02d:%02d  ", tm.tm_mon + 1, tm.tm_mday,
                                                         tm.tm_hour, tm.tm_min, tm.tm_sec)));
        m_timer->start(kTimerPeriodMs);
        return;
    }
    m_host.Window().show();
    hide();
}

void CStandby::CheckDueReservation()
{
    // While a reserved send runs the clock goes on and nothing starts twice.
    if (m_busy)
        return;
    brl::MainState& state = m_host.Window().State();
    CReservationTable table;
    ReadReservationFiles(state.m_paths, brl::kTimerFolder, table);
    // A reservation whose project is gone is done, without a word.
    bool gone = false;
    // Marks are collected first and written once, so a tick that finds no missing project does not
    // rewrite the files.
    for (int s = 0; s < table.Num; ++s) {
        if (table.IsPending(s) && !table.Project[s].empty() && !m_host.FindProject(table.Project[s])) {
            table.Exe[s] = 1;
            gone = true;
        }
    }
    if (gone)
        WriteReservationFiles(state.m_paths, brl::kTimerFolder, table);
    std::int64_t date = 0, time = 0;
    const int next = FindNextDueReservation(table, state.m_projects, date, time);
    // Nothing is left to wait for. Clearing the flag makes OnTimer, on return, stop the timer and
    // show the main window.
    if (next == 0) {
        SetReservationPending(false);
        hide();
        return;
    }
    // A start that is already past counts as due too, so one held up by another send goes out on a
    // later tick.
    if (!IsReservationPending() || IsStartLater(m_host.Now(), date, time))
        return;
    // One broadcast at a time: a due reservation waits for a send of the main window.
    if (m_host.IsSending())
        return;
    if (!m_host.FindProject(table.Project[next - 1])) {
        table.Exe[next - 1] = 1;
        table.Now = 0;
        WriteReservationFiles(state.m_paths, brl::kTimerFolder, table);
        m_host.FinishReservedSend({});
        return;
    }
    m_busy = true;
    {
        // The inner scope destroys the window, and with it joins its worker, before m_busy is
        // cleared.
        CTimerSend send(nullptr, m_host);
        m_host.RunDialog(send);
    }
    m_busy = false;
}

void CStandby::OnRelease()
{
    if (IsReservationPending()) {
        // Cleared before the message box opens, so a tick that arrives while the box is up starts
        // no send.
        SetReservationPending(false);
        brl::ShowMessage("スタンバイが解除されました。"_sj, brl::MB_ICONINFORMATION);
    }
    m_timer->stop();
    hide();
    m_host.Window().show();
}

void CStandby::reject()
{
    // The program ends (its windows are closed after the main window): standby goes with it,
    // without a box and without showing the main window again.
    if (m_host.Window().HasEnded()) {
        m_timer->stop();
        hide();
        return;
    }
    OnRelease();
}

void CStandby::PlaceTopRight()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen || m_placing)
        return;
    m_placing = true;
    const QRect area = screen->geometry();
    // QRect::right() is the last column inside, hence the + 1: on a screen from 0 to 1919, a frame
    // 200 wide goes to 1919 + 1 - 200 = 1720.
    move(area.right() + 1 - brl::FrameOnScreen(this).width(), area.top());
    m_placing = false;
}

// Keeps the right edge at the screen border when the width changes. m_placing stops a resize set
// off by the move from placing the window again.
void CStandby::resizeEvent(QResizeEvent* event)
{
    IdDialog::resizeEvent(event);
    PlaceTopRight();
}
