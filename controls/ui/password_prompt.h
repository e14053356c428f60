// The password prompt "パスワードの入力" of the POP3 login before a send and of the FTP server
// of the remote lists.
#pragma once

#include <string>

namespace brl {

struct PasswordPromptAnswer {
    enum Result : int {
        kOk = 0,      // OK with a password typed (OK with an empty one keeps the dialog open)
        kClosed = 1,  // the dialog was closed otherwise
        kStop = 2,    // "中止する(&P)"
    };
    Result result = kClosed;
    std::string password;   // CP932
    bool save = false;      // "パスワードを保存する(&S)"
};

// Shows the prompt modally with `server` after "ｻｰﾊﾞｰ:"; `ftp` labels it "FTPパスワード"
// instead of "POP3パスワード". UI thread only.
PasswordPromptAnswer ShowPasswordPrompt(const std::string& server, bool ftp);

} // namespace brl
