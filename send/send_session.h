// Opening and closing the SMTP session of a send for one mail-server entry: plain SMTP,
// SMTP AUTH, or POP-before-SMTP with a password prompt.
#pragma once

#include "core/server_entry.h"

#include <functional>
#include <string>

class CPOP3;
class CSMTP;

namespace brl {

// The answer of the POP3 password prompt ("パスワードの入力").
struct PopPasswordAnswer {
    enum Result : int {
        kOk = 0,      // OK with the password typed
        kClosed = 1,  // the dialog was closed otherwise: go on without a password
        kStop = 2,    // "中止する(&P)": give up the send
    };
    Result result = kClosed;
    std::string password;   // CP932
    bool save = false;      // "パスワードを保存する(&S)"
};

// The prompt; the desktop layer shows the dialog (owned by the main window), tests answer it.
class IPopPasswordPrompt {
public:
    virtual ~IPopPasswordPrompt() = default;
    // `server` is the host shown after "ｻｰﾊﾞｰ:".
    virtual PopPasswordAnswer AskPopPassword(const std::string& server) = 0;
};

// What opening a session borrows from the main window.
struct SendSessionHooks {
    IPopPasswordPrompt* prompt = nullptr;   // none: never prompt
    std::function<bool()> saveSettings;     // writes Ini.txt at once (a password was kept)
};

// Kinds of ConnectSendServer.
inline constexpr int kSessionOpen = 1;
inline constexpr int kSessionClose = 2;

// SrvFlag bit: the server needs authentication; AuthKind bits.
inline constexpr int kServerNeedsAuth = 0x10;
inline constexpr int kAuthSmtp = 0x1;
inline constexpr int kAuthPopAccount = 0x2;

} // namespace brl

// kind 1 opens the session (one attempt), kind 2 closes it (QUIT, then the POP3 QUIT when
// there is a POP3 client); any other kind does nothing. Returns the Japanese error text,
// empty on success. With `noPrompt` the password prompt is never shown. A password typed
// at the prompt is kept in the entry for this run; it is stored in SvrPopPass (and the
// settings saved) only when the user asked for it and the POP3 login with it succeeded.
std::string ConnectSendServer(int kind, bool noPrompt, CServerEntry& server, CSMTP& smtp, CPOP3* pop3,
                              const brl::SendSessionHooks& hooks = {});
