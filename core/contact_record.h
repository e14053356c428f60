// One address-book entry, filled from and written to vCard files by the address lists.
#pragma once

#include <string>

class CColorList;   // addrlist: the list the entry belongs to

struct CContactRecord {
    int m_flags = 0;
    std::string m_path;                  // the vCard file
    CColorList* m_targetList = nullptr;
    std::string m_familyName;
    std::string m_givenName;
    std::string m_displayName;           // FN
    std::string m_recipientName;         // nickname
    std::string m_mailAddress;
    std::string m_note;
    int m_number = 0;                    // not used by the address lists
    std::string m_text;                  // not used by the address lists
    std::string m_server;                // X-SERVER: SMTP server
    std::string m_date;                  // X-DATE
    int m_memberCount = 0;
    int m_useCount = 0;                  // X-USE-COUNTER
    int m_mark = 0;                      // X-MARK-NO
    int m_foreign = 0;                   // the vCard reader sets 1; cleared when the file holds one of our own X- lines
};
