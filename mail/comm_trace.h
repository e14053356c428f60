// The two reports the mail clients give while they talk to a server: the communication
// trace (Log.txt) and the per-recipient result rows of a broadcast. The send layer fills them.
#pragma once

#include <string_view>

namespace brl {

// Entry kinds of the communication trace.
enum CommLogType : int {
    kCommConnect = 0,     // the host and the port, or a failure text and 0
    kCommDisconnect = 1,  // the host
    kCommReceive = 2,     // bytes read
    kCommSend = 3,        // bytes written (passwords already masked)
};

// AppendCommLog of the send layer. Texts are CP932 or raw protocol bytes. An implementation
// that has the trace switched off simply ignores the calls.
class ICommTrace {
public:
    virtual ~ICommTrace() = default;
    virtual void AppendCommLog(int type, std::string_view data, int number) = 0;
};

// WriteSendLogRecipientRow of the send layer: one result row per recipient (status 1 success,
// 0 failure). `context` is the message's NotifyContext, passed through unchanged.
class IRecipientResultSink {
public:
    virtual ~IRecipientResultSink() = default;
    virtual void WriteSendLogRecipientRow(int status, std::string_view name, std::string_view address,
                                          std::string_view error, int context) = 0;
};

} // namespace brl
