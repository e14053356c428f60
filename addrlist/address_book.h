// The address book's files: one vCard 2.1 file per recipient ("V%08d.vcf") and one text file
// per group list, read into and written from a CContactRecord. No Qt here.
#pragma once

#include "core/contact_record.h"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

class IRecipientList;

// Bits of CContactRecord::m_flags.
inline constexpr int kContactNew = 1;                           // the writer picks a free file number
inline constexpr int kContactKeepSelection = 0x40;              // showing the row leaves selection and count
inline constexpr unsigned kContactFileOnly = 0x80000000u;      // write the file, show no row

// One member line of a group list: its mark text, address and recipient name.
struct GroupMember {
    std::string mark;
    std::string address;
    std::string name;
};

// "%02d:%02d %02d/%02d/%04d" (hour, minute, month, day, year) of a local time.
std::string FormatContactDate(std::time_t when);

// A name that does not begin with '"' and holds ',' ';' '<' or '>' outside double-byte
// characters comes back in double quotes; any other name unchanged.
std::string QuoteNameIfNeeded(std::string_view name);

// Cuts `name` at its first blank, comma or full-width blank and returns the text after the
// separator (empty when there is none).
std::string SplitNameToken(std::string& name);

// The note as the vCard NOTE value: CR LF as "=0D=0A" with a soft break when text follows,
// "=" as "=3D", printable ASCII, blank and TAB unchanged, every other byte "=%02x"; the
// result ends with CR LF.
std::string EncodeNoteQuotedPrintable(std::string_view note);

// The first free "V%08d.vcf" path of the folder (a hidden file keeps its number).
std::string NextVcardPath(const std::string& folder);
// The same from number `next` on, which is left just after the number given out: a run of
// new cards asks each number once instead of from 0 for every card.
std::string NextVcardPath(const std::string& folder, int& next);
// The group-list header line with its CR LF.
std::string FormatGroupListHeader(int members, int useCount, int mark, std::string_view server);
// The member line "mark TAB address TAB name" with its CR LF.
std::string FormatGroupMemberLine(std::string_view mark, std::string_view address, std::string_view name);

} // namespace brl

// Initial values: texts empty, `Server` the first server entry's identifier, `Date` now.
void InitContactRecord(CContactRecord& record, std::string_view firstServer,
                       std::optional<std::time_t> now = std::nullopt);

// Reads `record.m_path` as a vCard (the first card of the file). Cards of other programs
// (no X-SERVER, X-MARK-NO, X-USE-COUNTER or X-DATE line) come back with m_foreign 1; UTF-8
// cards (CHARSET=UTF-8, VERSION 3.0 or 4.0) have their names and note converted to CP932.
// False when the file cannot be opened; a file without "BEGIN:VCARD" gives the initial values.
bool ReadVcardFile(CContactRecord& record, std::string_view firstServer = {});

// The vCard text of a record (FN falls back to the family and given name, then to the
// address, which then also becomes the family name).
std::string BuildVcardText(CContactRecord& record);

// Writes the record as a vCard into `folder` (with kContactNew the first free "V%08d.vcf",
// hidden files counting as taken) and shows it in `list` unless kContactFileOnly is set or
// `list` is null. A card of another program (m_foreign 1) is never written. Returns the
// result of ShowContactInRecipientList (1 a new row), 0 when nothing was written or shown.
int WriteVcardFile(CContactRecord& record, const std::string& folder, brl::IRecipientList* list);

// A vCard from outside (an attached card, another program's) written into `folder` as a new
// card of the program's own form and shown in `list` when given. False when the file holds no
// card or the new file could not be written.
bool ImportVcardAsNewEntry(const std::string& path, const std::string& folder, brl::IRecipientList* list,
                           std::string_view firstServer = {});


// Group-list files: the header "%d %d %d %d %s" (member count, use count, mark -1..7, 0,
// server), member lines "mark TAB address TAB name", then an empty line and the note.
// Readers count the member lines themselves.
bool WriteGroupListFile(CContactRecord& record, const std::vector<brl::GroupMember>& members);
bool ReadGroupListHeader(CContactRecord& record, std::string_view firstServer = {});
// Reads header, members (into `members` when given, replacing them; the mark trimmed, the
// name through QuoteNameIfNeeded) and note.
bool ReadGroupListFile(CContactRecord& record, std::vector<brl::GroupMember>* members,
                       std::string_view firstServer = {});
// Writes a new header and note over the file, keeping its member lines; the new text goes to
// a temporary file beside it that is renamed over it, so a failure leaves the file as it was.
bool RewriteGroupListHeader(CContactRecord& record);
