// The reservation-pending flag: one process-wide value, read by the send workers.
#include "send/reservation_flag.h"

#include "platform/msgbox.h"
#include "send/reservations.h"

#include <atomic>

namespace {

// Keeps one atomic flag that tells the send path to stay silent; RecomputeReservationPending
// derives it from the reservation files, and ShowSendMessage reads it at each call to choose
// between a message box and the quiet answer.
std::atomic<bool> g_reservationPending{false};

} // namespace

bool IsReservationPending()
{
    return g_reservationPending.load();
}

void SetReservationPending(bool pending)
{
    g_reservationPending.store(pending);
}

bool RecomputeReservationPending(const brl::DataFolderPaths& paths, const brl::ProjectTable& projects)
{
    CReservationTable table;
    ReadReservationFiles(paths, brl::kTimerFolder, table);
    std::int64_t date = 0;
    std::int64_t time = 0;
    // The due date and time found are dropped; whether there is one is enough.
    const bool pending = FindNextDueReservation(table, projects, date, time) != 0;
    SetReservationPending(pending);
    return pending;
}

namespace brl {

int ShowSendMessage(const std::string& text, unsigned flags, int quietAnswer)
{
    if (IsReservationPending())
        return quietAnswer;
    return ShowMessage(text, flags);
}

} // namespace brl
