// Queries over the table of mail-server entries.
#include "core/server_entry.h"

// Answers questions about the server table by index, accepting indexes outside it.
int CountEnabledServersAfter(const brl::ServerTable& servers, int index)
{
    if (index > brl::kServerCount - 2)
        return 0;
    int count = 0;
    // A negative index counts from entry 0; index 47 looks at entries 48 and 49 only.
    for (int i = index < 0 ? 0 : index + 1; i < brl::kServerCount; ++i) {
        const CServerEntry& e = servers[i];
        if (!e.m_svrPopName.empty() && (e.m_srvFlag & CServerEntry::kEnabled))
            ++count;
    }
    return count;
}

bool IsImapPortEntry(const brl::ServerTable& servers, int index)
{
    if (index < 0 || index >= brl::kServerCount)
        return false;
    int port = servers[index].m_svrPopPort;
    return port == 143 || port == 993;
}
