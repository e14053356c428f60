// ConnectSendServer: the three ways into a send session and its close.
#include "send/send_session.h"

#include "mail/client_session.h"
#include "mail/pop3.h"
#include "mail/smtp.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"

namespace {

std::string AuthFailureText(const std::string& label, const std::string& error)
{
    return brl::Format("%s%s \n%s", label.c_str(), "の認証に失敗しました"_sj, error.c_str());
}

// A connection, certificate or encryption failure names its server itself and is no
// authentication failure; only a refused greeting or login gets the authentication text.
std::string SmtpFailureText(const std::string& label, const CSMTP& smtp)
{
    switch (smtp.GetConnectFailure()) {
    case CSMTP::ConnectFailure::Connection:
    case CSMTP::ConnectFailure::Encryption:
        return smtp.GetLastError();
    default:
        return AuthFailureText(label, smtp.GetLastError());
    }
}

// Asks until the user gives a password or leaves the dialog; shows it again on an empty OK.
brl::PopPasswordAnswer AskPassword(brl::IPopPasswordPrompt& prompt, const std::string& label)
{
    for (;;) {
        brl::PopPasswordAnswer answer = prompt.AskPopPassword(label);
        if (answer.result != brl::PopPasswordAnswer::kOk || !answer.password.empty())
            return answer;
    }
}

std::string OpenSession(bool noPrompt, CServerEntry& server, CSMTP& smtp, CPOP3* pop3,
                        const brl::SendSessionHooks& hooks)
{
    if (server.m_svrSmtpName.empty())
        return "送信サーバーが未設定です"_sj;
    smtp.SetServer(server.m_svrSmtpName, server.m_svrSmtpPort, server.m_authAcc, server.m_svrSmtpPass);
    smtp.SetSecurity(server.m_smtpSecurity);

    if (!(server.m_srvFlag & brl::kServerNeedsAuth)) {
        if (!smtp.Connect(false))
            return brl::Format("%s\n%s", smtp.GetLastError().c_str(), "");
        return {};
    }
    if (server.m_authKind & brl::kAuthSmtp) {
        if (!smtp.Connect(true))
            return SmtpFailureText(server.m_svrSmtpName, smtp);
        return {};
    }

    // POP-before-SMTP.
    CPOP3 ownPop3;
    CPOP3& pop = pop3 ? *pop3 : ownPop3;
    const bool popAccount = (server.m_authKind & brl::kAuthPopAccount) != 0;
    std::string label;
    bool typedNow = false;
    bool saveTyped = false;
    if (popAccount) {
        label = server.m_svrPopName;
        pop.SetSecurity(server.m_popSecurity);
        pop.SetSecuritySetting(brl::PopSecuritySetting());
        pop.SetServer(server.m_svrPopName, server.m_svrPopPort, 0);
        pop.SetAccount(server.m_svrPopAcc, server.m_svrPopPass.empty() ? server.m_typedPass : server.m_svrPopPass);
        // The prompt asks for the POP3 account's password, so it only matters when that account logs in.
        if (pop.GetPassword().empty() && !noPrompt && hooks.prompt) {
            const brl::PopPasswordAnswer answer = AskPassword(*hooks.prompt, label);
            if (answer.result == brl::PopPasswordAnswer::kStop)
                return "送信を中止します"_sj;
            if (answer.result == brl::PopPasswordAnswer::kOk) {
                pop.SetAccount(server.m_svrPopAcc, answer.password);
                server.m_typedPass = answer.password;
                typedNow = true;
                saveTyped = answer.save;
            }
        }
    } else {
        label = server.m_authServer;
        // The authentication server has a choice of its own, beside its fields.
        pop.SetSecurity(server.m_authSecurity);
        pop.SetSecuritySetting(brl::AuthServerSecuritySetting());
        pop.SetServer(server.m_authServer, server.m_authPortNo, 0);
        pop.SetAccount(server.m_authAcc, server.m_svrSmtpPass);
    }

    const int login = pop.Login();
    if (login == 0) {
        if (label.empty())
            return "認証サーバー名が未設定です"_sj;
        if (pop.GetConnectFailure())
            return pop.GetLastError();
        return AuthFailureText(label, pop.GetLastError());
    }
    // A refused password is not kept for the next attempt of this run.
    if (login == 1 && typedNow)
        server.m_typedPass.clear();
    if (!smtp.Connect(false))
        return SmtpFailureText(label, smtp);

    if (saveTyped && login == 2) {
        server.m_svrPopPass = server.m_typedPass;
        if (hooks.saveSettings)
            hooks.saveSettings();
    }
    return {};
}

} // namespace

std::string ConnectSendServer(int kind, bool noPrompt, CServerEntry& server, CSMTP& smtp, CPOP3* pop3,
                              const brl::SendSessionHooks& hooks)
{
    if (kind == brl::kSessionOpen)
        return OpenSession(noPrompt, server, smtp, pop3, hooks);
    if (kind == brl::kSessionClose) {
        smtp.Disconnect();
        if (pop3)
            pop3->Quit();
    }
    return {};
}
