// The session trace Log.txt: while a traced send runs, every exchange of the SMTP and POP3
// clients is appended to the data folder's Log.txt, one entry at a time.
#pragma once

#include "mail/comm_trace.h"

#include <functional>
#include <string>
#include <string_view>

// Starts the trace at `level` (1 normal, 2 detailed): Log.txt of `dataFolder` is created or
// emptied. When it cannot be created the trace stays off (level 0).
void StartCommLog(int level, const std::string& dataFolder);

// Appends one entry while the trace is on. `kind` is one of brl::CommLogType (0 connect,
// 1 disconnect, 2 received, 3 sent; any other value an "Other" entry); `number` is the port
// of a connect entry. The clients have already masked passwords as "********".
void AppendCommLog(int kind, std::string_view data, int number);

// Ends the trace; with `open` the file is handed to the viewer (SetCommLogViewer).
void EndCommLog(bool open);

// 0 off, 1 normal, 2 detailed.
int GetCommLogLevel();

// "<dataFolder>/Log.txt".
std::string GetCommLogPath(const std::string& dataFolder);

namespace brl {

// What the mail clients get as their trace: forwards every call to AppendCommLog.
class CommLogTrace : public ICommTrace {
public:
    void AppendCommLog(int type, std::string_view data, int number) override;
};

// The one trace object the clients of a send are given.
CommLogTrace& SendCommLogTrace();

// Opens Log.txt for the user (the desktop layer installs it); without one, EndCommLog(true)
// only ends the trace.
using CommLogViewer = std::function<void(const std::string& path)>;
void SetCommLogViewer(CommLogViewer viewer);

} // namespace brl
