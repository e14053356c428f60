// The send of one mail from the compose window, and the .eml export through the same routine:
// the session to the chosen server, the header fields encoded for the wire, the body as it
// goes out, and attachments as a multipart mail. Runs on any thread.
#pragma once

#include "core/mail_records.h"
#include "core/server_entry.h"
#include "send/send_session.h"

#include <functional>
#include <string>

namespace brl {

// The mail of a send that ended in doubt, as the window keeps it: sent again unchanged, it
// keeps its Message-ID, so that a receiver that has the first can tell the second is the same.
struct MailInDoubt {
    std::string print;       // what the mail was made of (see SendComposedMail)
    std::string messageId;
};

struct ComposeSendEnv {
    CServerEntry server;             // the entry of the record's server index
    int bpFlag = 0;                  // 0x20000 wrap, 0x800000 remove soft line breaks
    int autoCol = 72;                // wrap width
    bool trace = false;              // the whole session goes to Log.txt, which opens afterwards
    std::string dataFolder;          // where Log.txt is written
    int timeoutSeconds = 60;
    bool noPrompt = false;           // never ask for a POP3 password
    SendSessionHooks session;
    // Receives the entry as the session left it (a password typed at the POP3 prompt).
    CServerEntry* usedServer = nullptr;
    // Set when the mail went out whole and the server never answered it: it may have arrived.
    bool* inDoubt = nullptr;
    // The window's mail left in doubt: read, and written when this send ends in doubt.
    MailInDoubt* mailInDoubt = nullptr;
    std::function<void(const std::string& text)> status;   // the status line (CP932)
    std::function<bool()> stopRequested;                   // ends a stalled session
};

// Sends (or, with the record's output file, writes) the mail. Returns the error text, empty
// on success; `sent` is non-zero when the mail went out. Fills the record's encoded fields.
std::string SendComposedMail(const ComposeSendEnv& env, CMailItem& item, int& sent);

} // namespace brl
