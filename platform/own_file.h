// The program's own files read whole (settings, project files, the send box and its journal):
// each within the size its kind ever reaches, so that a file a damaged disk or a sync client
// left far larger never holds up the start; such a file is set aside, kept, and named.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brl {

struct OwnFileKind {
    std::uint64_t maxBytes;        // far past the largest real file of the kind
    bool textOnly;                 // the program never writes a NUL byte into it: one marks it damaged
    std::string_view what;         // CP932: what the file is ("設定ファイル")
    std::string_view consequence;  // CP932: what the program does without it ("既定の設定で始めます。")
};

enum class OwnFileRead {
    Read,       // `out` holds the whole file
    Absent,     // nothing to read: missing, no regular file, or not readable
    SetAside,   // too large: not read, renamed beside itself, and the user told so
    Salvaged,   // damaged: `out` holds the whole file for what can be read of it; set aside and told
};

// Reads the file at `path` (CP932) into `out`. A file larger than the kind's bound is not read
// at all and is no longer left where the program would write over it on its next save: it is
// renamed "<name>.<date and time>.bad" in its folder, and a message names both names, its size
// and `consequence` (or that it stays in place when the rename fails). A damaged file of a
// text-only kind is read (Salvaged: the caller takes what it can) and set aside the same way,
// the message saying that the values read are used, so that the next save writes a whole file
// without taking the damaged one from the user. `out` is empty unless Read or Salvaged.
OwnFileRead ReadOwnFile(std::string_view path, const OwnFileKind& kind, std::string& out);

// Whether the read left bytes for the caller to take.
inline bool HasBytes(OwnFileRead read) { return read == OwnFileRead::Read || read == OwnFileRead::Salvaged; }

} // namespace brl
