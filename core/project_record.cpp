// Working defaults of a fresh project record.
#include "core/project_record.h"

#include "core/server_entry.h"
#include "platform/sjis_literal.h"

#include <utility>

// Rebuilds a record as a fresh project by assigning a default-constructed one over it, then laying
// the working defaults and the caller's sender fields on top; the server-entry overload only
// forwards here.
void CProject::Init(const std::string& srvIdent, const std::string& senderName,
                    const std::string& senderMail, const std::string& replyMail)
{
    // Saved first because the assignment below overwrites every field; m_listSlot is not saved and
    // becomes null.
    const int lMode = m_lMode;
    const int tMode = m_tMode;
    std::string colom = std::move(m_colom);
    CProject* live = m_live;

    *this = CProject();

    m_lMode = lMode;
    m_tMode = tMode;
    m_colom = std::move(colom);
    m_live = live;

    m_nsnd = 1;
    m_uniq = 1;
    m_csvCol = -1;
    m_csvItem = -1;
    m_autoRetCnt = 72;
    m_priority = 3;
    m_respFlag = 4;
    m_respStr = "様"_sj;
    m_speedNo = 10;
    m_time = 1500;
    m_bColor = 0xFFFFFF;
    m_sortItem = 2;
    m_sortSeq = 1;
    m_srvr = srvIdent;
    m_senderName = senderName;
    m_mail = senderMail;
    m_rply = replyMail;
}

void CProject::Init(const CServerEntry& server0)
{
    Init(server0.m_srvIdent, server0.m_srvName, server0.m_srvMail, server0.m_srvReply);
}
