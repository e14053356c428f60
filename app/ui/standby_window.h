// CStandby "スタンバイ": the small window at the top right of the screen while timed
// reservations wait. It lists their starts, shows the clock, checks every second whether the
// next one is due and then opens the timed-send window; its button leaves standby.
#pragma once

#include "addrlist/ui/dialog_support.h"

#include <QStringList>

#include <cstdint>

class QComboBox;
class QLabel;
class QTimer;

namespace brl {
class MainWindowReservations;
}

class CStandby : public brl::IdDialog {
public:
    static constexpr int kIdRelease = 1;
    static constexpr int kIdStarts = 1001;
    static constexpr int kIdClock = 1069;
    static constexpr int kIdState = 1097;

    explicit CStandby(brl::MainWindowReservations& host);
    ~CStandby() override;

    void OnInitDialog();
    // Timer 33: the check, then the clock, or the end of standby when the flag went.
    void OnTimer();
    // The next due reservation opens the timed-send window; nothing starts while a broadcast runs.
    void CheckDueReservation();
    // The release button, Esc and WM_CLOSE.
    void OnRelease();

    bool Busy() const { return m_busy; }
    bool IsTimerRunning() const;
    QStringList StartLines() const;
    QString ClockText() const;
    // Moves the window to the top right corner of its screen.
    void PlaceTopRight();

protected:
    void reject() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    brl::MainWindowReservations& m_host;
    QComboBox* m_starts = nullptr;
    QLabel* m_clock = nullptr;
    QTimer* m_timer = nullptr;
    bool m_busy = false;
    bool m_placing = false;
};
