// The reservation-pending flag: set while standby waits for a timed reservation. While it
// is set nothing on the send path shows a message box.
#pragma once

#include "project/project_file.h"
#include "store/data_folders.h"

#include <string>

bool IsReservationPending();
void SetReservationPending(bool pending);

// Reads the "Timer" folder and sets the flag to whether a pending reservation that can run
// exists; returns the flag.
bool RecomputeReservationPending(const brl::DataFolderPaths& paths, const brl::ProjectTable& projects);

namespace brl {

// ShowMessage, except while a timed send is pending: then nothing is shown and `quietAnswer`
// is returned.
int ShowSendMessage(const std::string& text, unsigned flags, int quietAnswer);

} // namespace brl
