// What happens to a reservation's recipients around its run: the preparation that moves a
// project's send box into a reservation with copies of its settings and body, the return of
// the rows of a deleted reservation into its project, the fold of an interrupted reserved
// send, the start-time offsets and the texts the reservation lists show.
#pragma once

#include "compose/send_job.h"
#include "send/reservations.h"
#include "send/send_box_journal.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace brl {

// Steps of the preparation, in order, for tests that stop the program between them.
enum class PrepareStep { Chosen, Recorded, Moved, ProjectCopy, TextCopy, InfoCopy, Done };
using PrepareStepHook = std::function<void(PrepareStep step)>;
PrepareStepHook SetPrepareStepHook(PrepareStepHook hook);

struct PrepareResult {
    int slot = 0;                        // 1-based slot prepared, 0 none
    std::string infoPath;                // its "I" copy; empty when there was none
    std::vector<std::string> messages;   // the failures to show (stop icon), in order
};

// Whether `path` is a copy of the reservation folder: "<folder>/<letter>NNNN.txt" with one of
// the four letters. Paths of hand-edited files that point elsewhere are refused.
bool IsReservationCopyPath(const DataFolderPaths& paths, int folder, const std::string& path);

// The "S" and "H" copies of the folder that hold recipients while the folder, read into
// `table`, holds no reservation at all: nothing names them any more.
std::vector<std::string> FindUnclaimedRecipientCopies(const DataFolderPaths& paths, int folder,
                                                      const CReservationTable& table);

// The number of rows of a send box file (0 when it is missing).
int CountSendBoxRows(const std::string& path);

} // namespace brl

// Prepares the first reservation of `folder` that belongs to the job's project and has no
// copies yet: its send box file is moved into the folder ("S" copy), the job's settings, body
// and body control data are copied ("P", "T", "I"), Save becomes 1. The slot records the "S"
// copy's path before the move, so a stop at any step leaves each recipient either in the
// project's send.txt or in that copy, and the next preparation goes on where it stopped.
brl::PrepareResult PrepareTimedSend(const brl::DataFolderPaths& paths, int folder, const CSendJob& job);

// Moves the rows still in the "S" copy of `slot` (deliveries of an interrupted run taken out
// first) to the end of its project's send.txt and removes the copy. Returns an error text, empty
// on success (also when there was nothing to return). When the project is gone the copy stays
// where it is: `keptInCopy` is set and the text names the copy.
std::string ReturnReservationRows(const brl::DataFolderPaths& paths, int folder, const CReservationTable& table,
                                  int slot, bool* keptInCopy = nullptr);

// A reserved send that was interrupted (the folder's Now still names it): the deliveries its
// journal recorded leave its "S" copy, the rows in doubt move to the reservation's "H" copy
// (nobody is asked here; they wait for ResolveHeldReservationRows), its Count follows and Now
// becomes 0. Returns the 1-based slot that was interrupted, 0 when none was.
int RecoverInterruptedReservation(const brl::DataFolderPaths& paths, int folder);

// The answer about rows held in doubt: mail them again, drop them, or ask again next time
// (the question was closed without an answer, e.g. by the end of the program).
enum class HeldRowsAnswer { Resend, Drop, Later };

// Asked once per reservation that holds rows in doubt, with its project's name.
using HeldRowsChoice =
    std::function<HeldRowsAnswer(const std::string& project, const std::vector<brl::InFlightRecipient>& rows)>;

// Puts the rows each reservation holds in doubt to `choose`: Resend moves them back into the
// reservation's "S" copy so that its next send mails them, Drop drops them; either way the
// "H" copy goes. Later keeps them held. Returns an error text, empty on success.
std::string ResolveHeldReservationRows(const brl::DataFolderPaths& paths, int folder, const HeldRowsChoice& choose);

namespace brl {

// The quick start offsets of the timed-reservation dialog, from `now`: 0 1 minute, 1 5
// minutes, 2 10 minutes, 3 1 hour, 4 2 hours, 5 3 hours, 6 1 day, 7 the next day at 00:00:00.
std::time_t ApplyQuickOffset(std::time_t now, int choice);
// The local moment made of the date of `date` and the time of day of `time`.
std::time_t CombineStart(std::int64_t date, std::int64_t time);

// "%04d年%02d月%02d日 %02d:%02d:%02d" and "%02d月%02d日 %02d:%02d:%02d" of a start; "%02d/%02d
// %02d:%02d:%02d" for the standby list.
std::string FormatTimerStart(std::int64_t date, std::int64_t time);
std::string FormatJobStart(std::int64_t date, std::int64_t time);
std::string FormatStandbyStart(std::int64_t date, std::int64_t time);

// The "情報" column of a reservation. `projectKnown` false: no project carries its name, so
// its recipients wait in its copy; a prepared reservation whose "S" copy has gone says so.
std::string ReservationStatusText(const CReservationTable& table, int slot, bool projectKnown = true);

} // namespace brl
