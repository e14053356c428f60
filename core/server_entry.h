// The mail-server entries (accounts for sending) that the main window keeps, and the
// set of three signatures.
#pragma once

#include "core/text_encoding.h"

#include <array>
#include <string>

namespace brl {

inline constexpr int kServerCount = 50;
// Written into every entry at start-up; a save refuses to run when entry 0 lost it.
inline constexpr int kServerIntegrity = 0x5AA5;

} // namespace brl

// One mail-server entry. Passwords are held in clear in memory and stored in the
// ScramblePassword form. The comment after a field names its Ini.txt key ("%02d" of the
// slot appended). An entry without identifier is not in use. Copying copies every field.
struct CServerEntry {
    // Bits of m_srvFlag.
    static constexpr int kEnabled = 0x1;
    static constexpr int kOwnAddress = 0x20;   // mails to its address are "to me"

    std::string m_srvIdent;                    // SrvIdent
    int m_integrity = brl::kServerIntegrity;   // not stored
    int m_srvFlag = 0;                         // SrvFlag
    int m_authKind = 0;                        // AuthKind
    int m_svrDelDay = 0;                       // SvrDelDay: days to keep mail on the server
    int m_srvSignNo = 0;                       // SrvSignNo
    int m_svrPopPort = 0;                      // SvrPopPort
    int m_svrSmtpPort = 0;                     // SvrSmtpPort
    int m_authPortNo = 0;                      // AuthPortNo (POP-before-SMTP server)
    int m_spare = 0;                           // not stored
    int m_serverChange = 0;                    // ServerChange: position in the rotation
    int m_serverChangeCount = 0;               // ServerChangeCount: mails since the last step
    std::string m_prevIdent;                   // identifier before the settings dialog; not stored
    std::string m_srvName;                     // SrvName: sender's display name
    std::string m_srvMail;                     // SrvMail: sender's address
    std::string m_srvReply;                    // SrvReply
    std::string m_svrPopName;                  // SvrPopName: POP3 host
    std::string m_svrPopAcc;                   // SvrPopAcc
    std::string m_svrPopPass;                  // SvrPopPass (scrambled on disk)
    std::string m_typedPass;                   // typed at send time; never stored
    std::string m_svrSmtpName;                 // SvrSmtpName: SMTP host
    std::string m_authServer;                  // AuthServer
    std::string m_authAcc;                     // AuthAcc
    std::string m_svrSmtpPass;                 // SvrSmtpPass (scrambled on disk)
    std::string m_srvFolder;                   // SrvFolder: mail folder of the entry
    // How the SMTP and the POP3 connection are protected (brl::ConnectionSecurity of mail/:
    // 0 as before the choice existed, 1 SSL/TLS, 2 STARTTLS, 3 none). Files written before
    // these keys lack them and read as 0.
    int m_smtpSecurity = 0;                    // SvrSmtpSecure
    int m_popSecurity = 0;                     // SvrPopSecure
    // The same choice for the separate authentication server of POP before SMTP (AuthServer).
    int m_authSecurity = 0;                    // AuthSecure
};

namespace brl {

using ServerTable = std::array<CServerEntry, kServerCount>;

} // namespace brl

// The number of entries after `index` (up to the last) that have a POP3 host and are
// enabled; 0 for an index above 48.
int CountEnabledServersAfter(const brl::ServerTable& servers, int index);

// Whether the POP3 port of entry `index` is an IMAP port (143 or 993).
bool IsImapPortEntry(const brl::ServerTable& servers, int index);

// The user's three signatures, each a name and a text (sign0.txt to sign2.txt).
struct CSignatureSet {
    struct Signature {
        std::string m_name;
        std::string m_text;   // every line ends with CR LF
        // How the file was read; it is written back the same way.
        brl::TextFileReading m_reading;
    };

    int m_number1 = 0;
    int m_number2 = 0;        // set to 0 whenever the set is read from disk
    std::array<Signature, 3> m_signs;
};
