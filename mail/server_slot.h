// Picks the mail-server entry for an identity name or SMTP host, a mail or project file,
// or a mail address.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/server_entry.h"

namespace brl {

// The server identity (custom.txt "Server") of the first list slot after the project
// slots whose display name equals `folderName`; empty when no slot has that name or
// its value is empty. Filled by the list slots; without it mode 1 knows no slots.
using SlotServerLookup = std::function<std::string(std::string_view folderName)>;

} // namespace brl

// The index (0-49) of a server entry:
//   mode 2: `text` is an identity name or an SMTP host; else the first enabled entry;
//   mode 1: `text` is the path of a mail or project file; the entry named after its
//           folder, or the server of the list slot of that name, else 0;
//   other:  `text` is a mail address; the entry with that address, else one with its
//           domain, else the first enabled entry.
// The first enabled entry is the lowest one with bit 0x1 of SrvFlag, or 0.
int FindServerSlot(const brl::ServerTable& servers, std::string_view text, int mode,
                   const brl::SlotServerLookup& slots = {});
