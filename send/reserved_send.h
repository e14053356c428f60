// One reserved send: the choice of the reservation, the send record rebuilt from its copies,
// the send loop over its "S" copy, and the result written into the reservation.
#pragma once

#include "addrlist/address_list_model.h"
#include "compose/send_job.h"
#include "send/reservations.h"
#include "send/send_loop.h"

#include <atomic>
#include <string>

namespace brl {

// The reservation a run takes.
struct ReservedRun {
    int folder = kTimerFolder;
    int slot = 0;               // 1-based, 0 none
    std::string filePath;       // the reservation file, which finds the slot again
    std::string project;
    std::string sendBoxCopy;    // "S" copy; empty when it is missing or refused
    int interruptedRows = -1;   // rows an interrupted run of the same reservation had left, -1 none
};

// Timed mode (`filePath` empty): the interrupted run the folder's Now names comes first, else
// the next due reservation. Send-reservation mode: the last slot of that file. The slot's Now
// is written before anything is sent. slot 0 when there is nothing to send.
ReservedRun BeginReservedRun(const DataFolderPaths& paths, int folder, const std::string& filePath,
                             const ProjectTable& projects);

// The project and send record of the reservation from its "P", "I" and "T" copies (a missing
// copy leaves the defaults, an empty body); the project carries the reservation's name.
void LoadReservedJob(const DataFolderPaths& paths, int folder, const CReservationTable& table, int slot,
                     CProject& project, CSendJob& job, const ServerTable* servers = nullptr);

// Reads the "S" copy into `list` with the send box columns of the project.
void LoadReservedRecipients(const ReservedRun& run, const CProject& project, AddressListModel& list);

// Writes the end of the run: with `record`, Exe (2 after a stop by the user, else 1), the log
// and the rows left; always Now 0. An empty "S" copy of a timed reservation makes it done.
// Rows the run left in doubt move to the reservation's "H" copy, as after an interrupted run.
void FinishReservedRun(const DataFolderPaths& paths, const ReservedRun& run, bool record, int runState,
                       int rowsLeft, const std::string& logPath);

} // namespace brl
