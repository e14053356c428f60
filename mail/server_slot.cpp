// The choice of a mail-server entry for an identity, a file or an address.
#include "mail/server_slot.h"

#include "core/file_helpers.h"
#include "core/sjis.h"

namespace {

int FirstEnabledEntry(const brl::ServerTable& servers)
{
    for (int i = 0; i < brl::kServerCount; ++i)
        if (servers[i].m_srvFlag & CServerEntry::kEnabled)
            return i;
    return 0;
}

int FindByIdent(const brl::ServerTable& servers, std::string_view ident)
{
    for (int i = 0; i < brl::kServerCount; ++i)
        if (servers[i].m_srvIdent == ident)
            return i;
    return -1;
}

// Mode 2: an identity name, else an SMTP host.
int FindByNameOrHost(const brl::ServerTable& servers, std::string_view text)
{
    if (!text.empty()) {
        if (int i = FindByIdent(servers, text); i >= 0)
            return i;
        for (int i = 0; i < brl::kServerCount; ++i)
            if (servers[i].m_svrSmtpName == text)
                return i;
    }
    return FirstEnabledEntry(servers);
}

// Mode 1: received-mail folders carry their server's identity name; other mail folders
// name their server in their list slot.
int FindByFile(const brl::ServerTable& servers, std::string_view path, const brl::SlotServerLookup& slots)
{
    std::string folderName = GetFileNameFromPath(GetFolderFromPath(path));
    if (folderName.empty())
        return 0;
    if (int i = FindByIdent(servers, folderName); i >= 0)
        return i;
    if (!slots)
        return 0;
    std::string server = slots(folderName);
    if (server.empty())
        return 0;
    int i = FindByIdent(servers, server);
    return i >= 0 ? i : 0;
}

// Mode 0: the entry with that address, else the first with its domain.
int FindByAddress(const brl::ServerTable& servers, std::string_view address)
{
    if (address.empty())
        return FirstEnabledEntry(servers);
    for (int i = 0; i < brl::kServerCount; ++i) {
        const CServerEntry& e = servers[i];
        if (!e.m_srvIdent.empty() && CompareTextNoCase(e.m_srvMail, address) == 0)
            return i;
    }
    std::size_t at = FindSjisByte(address, '@');
    if (at != std::string_view::npos) {
        std::string_view domain = address.substr(at);
        for (int i = 0; i < brl::kServerCount; ++i) {
            const CServerEntry& e = servers[i];
            if (e.m_srvIdent.empty())
                continue;
            std::size_t entryAt = FindSjisByte(e.m_srvMail, '@');
            // An entry without an address domain ends the search; the entry there is
            // taken only when it has an address at all.
            if (entryAt == std::string::npos ||
                CompareTextNoCase(std::string_view(e.m_srvMail).substr(entryAt), domain) == 0)
                return e.m_srvMail.empty() ? FirstEnabledEntry(servers) : i;
        }
    }
    return FirstEnabledEntry(servers);
}

} // namespace

int FindServerSlot(const brl::ServerTable& servers, std::string_view text, int mode,
                   const brl::SlotServerLookup& slots)
{
    switch (mode) {
    case 2:
        return FindByNameOrHost(servers, text);
    case 1:
        return FindByFile(servers, text, slots);
    default:
        return FindByAddress(servers, text);
    }
}
