// The address book's vCard and group-list files.
#include "addrlist/address_book.h"

#include "addrlist/recipient_list.h"
#include "core/charset.h"
#include "core/sjis.h"
#include "mail/header_decode.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"

#include <cstdio>

using namespace brl;

namespace {

// The lines of a text, each cut at its first CR or LF.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    // The views point into the caller's text, which must stay alive while they are in use. A text
    // that ends in LF gives no extra empty line.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        const std::size_t cr = line.find('\r');
        if (cr != std::string_view::npos)
            line = line.substr(0, cr);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool ContainsNoCase(std::string_view text, std::string_view word)
{
    return FindTextNoCase(text, word) != std::string_view::npos;
}

// The value after the first ':' of a property line; false when there is none.
bool ValueAfterColon(std::string_view line, std::string_view& value, std::string_view& params,
                     std::size_t nameLength)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    value = line.substr(colon + 1);
    // With nameLength 4, "NOTE;CHARSET=UTF-8:x" gives ";CHARSET=UTF-8". The comparison keeps the
    // unsigned subtraction from wrapping when the colon comes before the end of the name.
    params = colon > nameLength ? line.substr(nameLength, colon - nameLength) : std::string_view();
    return true;
}

std::string FromUtf8If(bool utf8, std::string_view text)
{
    return utf8 ? ConvertUtf8ToAnsi(text) : std::string(text);
}

// A header line read back with "%d %d %d %d %s": fields that do not parse keep their values.
void ParseGroupHeader(std::string_view line, CContactRecord& record)
{
    // The cap of 4096 characters matches the width in the format; the server buffer has one byte
    // more for the terminator.
    const std::string text(line.substr(0, std::min<std::size_t>(line.size(), 4096)));
    int values[4] = {record.m_memberCount, record.m_useCount, record.m_mark, 0};
    char server[4097] = {};
    const int n = std::sscanf(text.c_str(), "%d %d %d %d %4096s", &values[0], &values[1], &values[2], &values[3],
                              server);
    // sscanf returns the number of fields stored, or a negative number for an empty line, so each
    // test lets a field through only if it was read. "3 5 2 0" without a server stores four, and
    // the record keeps the server it already had.
    if (n >= 1)
        record.m_memberCount = values[0];
    if (n >= 2)
        record.m_useCount = values[1];
    if (n >= 3)
        record.m_mark = values[2];
    if (n >= 5)
        record.m_server = server;
}

// The lines after the header up to the first empty line, and the note after it.
struct GroupBody {
    std::vector<std::string_view> members;
    std::string note;
};

GroupBody SplitGroupBody(std::string_view text)
{
    GroupBody body;
    // The header line is skipped here; without an LF after it there are neither members nor a
    // note.
    std::size_t pos = text.find('\n');
    if (pos == std::string_view::npos)
        return body;
    ++pos;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(pos, (end == std::string_view::npos ? text.size() : end) - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Only the first empty line separates. The note is copied from there to the end of the
        // text with its own line breaks and empty lines, while the members stay views into the
        // text.
        if (line.empty()) {
            body.note.assign(text.substr(next));
            break;
        }
        body.members.push_back(line);
        pos = next;
    }
    return body;
}

} // namespace

namespace brl {

std::string FormatContactDate(std::time_t when)
{
    std::tm tm{};
    localtime_r(&when, &tm);
    // tm_mon counts from 0 and tm_year from 1900, hence the two additions.
    return Format("%02d:%02d %02d/%02d/%04d", tm.tm_hour, tm.tm_min, tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
}

std::string QuoteNameIfNeeded(std::string_view name)
{
    // A name that is already quoted passes through, so a second call does not add a second pair of
    // quotes.
    if (!name.empty() && name.front() == '"')
        return std::string(name);
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (IsSjisDoubleByte(name, i)) {
            ++i;
            continue;
        }
        const char c = name[i];
        if (c == ',' || c == ';' || c == '<' || c == '>')
            return "\"" + std::string(name) + "\"";
    }
    return std::string(name);
}

std::string SplitNameToken(std::string& name)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (IsSjisDoubleByte(name, i)) {
            // The full-width blank is itself a double-byte character (81 40), so it has to be
            // recognised before the general skip below, and it takes up two bytes where the other
            // separators take one.
            if (static_cast<unsigned char>(name[i]) == 0x81 && static_cast<unsigned char>(name[i + 1]) == 0x40) {
                std::string rest = name.substr(i + 2);
                name.resize(i);
                return rest;
            }
            ++i;
            continue;
        }
        if (name[i] == ' ' || name[i] == ',') {
            // The rest is copied before the name is shortened. Only one separator is dropped: "A,
            // B" leaves "A" and returns " B" with its blank.
            std::string rest = name.substr(i + 1);
            name.resize(i);
            return rest;
        }
    }
    return {};
}

std::string EncodeNoteQuotedPrintable(std::string_view note)
{
    std::string out;
    out.reserve(note.size() * 3);
    bool endedWithBreak = false;
    for (std::size_t i = 0; i < note.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(note[i]);
        endedWithBreak = false;
        if (c == '\r' && i + 1 < note.size() && note[i + 1] == '\n') {
            ++i;
            out += "=0D=0A";
            // This '=' is a soft break that joins the next output line to the value. "a", CR LF,
            // "b" comes out as the lines "a=0D=0A=" and "b"; a note that ends in the line break
            // gets no '=', because the next line of the card is another property.
            if (i + 1 < note.size())
                out += '=';
            out += "\r\n";
            endedWithBreak = true;
        } else if (IsSjisDoubleByte(note, i)) {
            // Both bytes of a double-byte character are escaped, the trail byte too.
            AppendFormat(out, "=%02x=%02x", c, static_cast<unsigned char>(note[i + 1]));
            ++i;
        } else if (c == '=') {
            // '=' lies inside the printable range tested next, so it has to be caught first or it
            // would read back as the start of an escape. That range leaves out 5F, so an
            // underscore goes out as "=5f", and a lone CR or LF is escaped in the last branch.
            out += "=3D";
        } else if ((c >= 0x21 && c <= 0x5E) || (c >= 0x60 && c <= 0x7E) || c == ' ' || c == '\t') {
            out += static_cast<char>(c);
        } else {
            AppendFormat(out, "=%02x", c);
        }
    }
    // After a final CR LF the output line is already closed; a second one would put an empty line
    // into the card.
    if (!endedWithBreak)
        out += "\r\n";
    return out;
}

std::string NextVcardPath(const std::string& folder)
{
    int next = 0;
    return NextVcardPath(folder, next);
}

std::string NextVcardPath(const std::string& folder, int& next)
{
    // The number is not reserved: until a file exists at the path, another search from the same
    // start returns it again. With V00000000.vcf and V00000001.vcf present, a search from 0
    // returns V00000002.vcf and leaves next at 3.
    for (;; ++next) {
        std::string path = JoinPath(folder, Format("V%08d.vcf", next));
        if (!PathExists(path)) {
            ++next;
            return path;
        }
    }
}

std::string FormatGroupListHeader(int members, int useCount, int mark, std::string_view server)
{
    // The length goes along as the precision because a string_view need not end in a zero byte.
    // The fourth number is fixed at 0; ParseGroupHeader reads it only to get to the server behind
    // it.
    return Format("%d %d %d %d %.*s\r\n", members, useCount, mark, 0, static_cast<int>(server.size()), server.data());
}

std::string FormatGroupMemberLine(std::string_view mark, std::string_view address, std::string_view name)
{
    std::string line;
    // The 4 extra bytes are the two TABs and the CR LF.
    line.reserve(mark.size() + address.size() + name.size() + 4);
    line.append(mark).append(1, '\t').append(address).append(1, '\t').append(name).append("\r\n");
    return line;
}

} // namespace brl

// m_path, m_flags and m_memberCount are left as they are. ReadVcardFile depends on this, since it
// opens m_path after the call.
void InitContactRecord(CContactRecord& record, std::string_view firstServer, std::optional<std::time_t> now)
{
    record.m_familyName.clear();
    record.m_givenName.clear();
    record.m_displayName.clear();
    record.m_recipientName.clear();
    record.m_mailAddress.clear();
    record.m_note.clear();
    record.m_server = std::string(firstServer);
    record.m_date = FormatContactDate(now ? *now : std::time(nullptr));
    record.m_useCount = 0;
    record.m_mark = 0;
    record.m_foreign = 0;
}

bool ReadVcardFile(CContactRecord& record, std::string_view firstServer)
{
    InitContactRecord(record, firstServer);
    // The card counts as foreign until one of the four X- lines below proves otherwise. The value
    // is set before the file is read, so it also stands after a failed read.
    record.m_foreign = 1;
    std::string text;
    if (!ReadWholeFile(record.m_path, text))
        return false;

    bool begun = false;
    bool continueNext = false;   // the line before ended with '='
    bool noteOpen = false;       // ... and it was the note's
    bool noteQuoted = false;
    bool cardUtf8 = false;
    bool nameUtf8 = false, displayUtf8 = false, nickUtf8 = false, noteUtf8 = false;
    std::string reserve;         // the first INTERNET address without PREF
    std::string note;
    for (std::string_view line : SplitLines(text)) {
        const bool endsWithEquals = !line.empty() && line.back() == '=';
        // Continuation lines are consumed before any property is matched, so note text that
        // happens to begin with "N:" or "END:VCARD" is not taken for a property. Continuations of
        // other properties are dropped.
        if (continueNext) {
            if (noteOpen)
                note.append(endsWithEquals ? line.substr(0, line.size() - 1) : line);
            noteOpen = noteOpen && endsWithEquals;
            continueNext = endsWithEquals;
            continue;
        }
        noteOpen = false;
        if (!begun) {
            begun = MatchPrefixNoCase(line, "BEGIN:VCARD") != 0;
            continue;
        }
        if (MatchPrefixNoCase(line, "END:VCARD"))
            break;
        // A soft line break ends only a quoted-printable value: a name or an address that
        // ends in '=' keeps the line after it.
        const std::string_view head = line.substr(0, line.find(':'));
        continueNext = endsWithEquals && ContainsNoCase(head, "QUOTED-PRINTABLE");
        std::string_view value, params;
        if (MatchPrefixNoCase(line, "NOTE")) {
            if (!ValueAfterColon(line, value, params, 4))
                continue;
            noteQuoted = ContainsNoCase(params, "ENCODING=QUOTED-PRINTABLE");
            noteUtf8 = ContainsNoCase(params, "CHARSET=UTF-8");
            if (endsWithEquals) {
                value.remove_suffix(1);
                noteOpen = true;
            }
            note.assign(value);
        } else if (MatchPrefixNoCase(line, "VERSION:")) {
            const std::string_view v = line.substr(8);
            // Only the first digit counts, so "3.0" and "4.0" mark the whole card as UTF-8. The
            // conversion waits until after the loop, so it does not matter where the VERSION line
            // stands.
            cardUtf8 = !v.empty() && (v.front() == '3' || v.front() == '4');
        } else if (MatchPrefixNoCase(line, "NICKNAME:") || MatchPrefixNoCase(line, "NICKNAME;")) {
            if (ValueAfterColon(line, value, params, 8)) {
                record.m_recipientName.assign(value);
                nickUtf8 = ContainsNoCase(params, "CHARSET=UTF-8");
            }
        } else if (MatchPrefixNoCase(line, "N:") || MatchPrefixNoCase(line, "N;")) {
            if (!ValueAfterColon(line, value, params, 1))
                continue;
            nameUtf8 = ContainsNoCase(params, "CHARSET=UTF-8");
            // "Yamada;Taro;;" gives the family name "Yamada" and the given name "Taro"; further
            // parts are ignored. Without a semicolon the whole value is the family name.
            const std::size_t semi = value.find(';');
            record.m_familyName.assign(value.substr(0, semi));
            record.m_givenName.clear();
            if (semi != std::string_view::npos) {
                std::string_view given = value.substr(semi + 1);
                record.m_givenName.assign(given.substr(0, given.find(';')));
            }
        } else if (MatchPrefixNoCase(line, "FN:") || MatchPrefixNoCase(line, "FN;")) {
            if (ValueAfterColon(line, value, params, 2)) {
                record.m_displayName.assign(value);
                displayUtf8 = ContainsNoCase(params, "CHARSET=UTF-8");
            }
        } else if (MatchPrefixNoCase(line, "EMAIL;")) {
            // The first address marked PREF wins, and later EMAIL lines are skipped. An INTERNET
            // address without PREF only goes to the reserve, so a preferred one further down still
            // takes precedence.
            if (!record.m_mailAddress.empty())
                continue;
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos)
                continue;
            const std::string_view types = line.substr(6, colon - 6);
            // The types end at the first colon but the address starts after the last one, so a
            // value such as "mailto:x" loses its scheme.
            const std::string_view address = line.substr(line.rfind(':') + 1);
            if (ContainsNoCase(types, "PREF"))
                record.m_mailAddress.assign(address);
            else if (ContainsNoCase(types, "INTERNET") && reserve.empty())
                reserve.assign(address);
        } else if (MatchPrefixNoCase(line, "X-SERVER:")) {
            record.m_server.assign(line.substr(9));
            record.m_foreign = 0;
        } else if (MatchPrefixNoCase(line, "X-MARK-NO:")) {
            // atoi needs a terminated string, which a view into the text is not; text without a
            // number gives 0.
            record.m_mark = std::atoi(std::string(line.substr(10)).c_str());
            record.m_foreign = 0;
        } else if (MatchPrefixNoCase(line, "X-USE-COUNTER:")) {
            record.m_useCount = std::atoi(std::string(line.substr(14)).c_str());
            record.m_foreign = 0;
        } else if (MatchPrefixNoCase(line, "X-DATE:")) {
            record.m_date.assign(line.substr(7));
            record.m_foreign = 0;
        }
    }
    if (record.m_mailAddress.empty())
        record.m_mailAddress = reserve;
    // The pieces of the note are decoded only once they are all joined, and before the character
    // set is converted, because the UTF-8 bytes may still be written as "=XX" escapes.
    if (noteQuoted)
        note = DecodeQuotedPrintable(note);
    record.m_note = FromUtf8If(cardUtf8 || noteUtf8, note);
    if (cardUtf8 || nameUtf8) {
        record.m_familyName = ConvertUtf8ToAnsi(record.m_familyName);
        record.m_givenName = ConvertUtf8ToAnsi(record.m_givenName);
    }
    if (cardUtf8 || displayUtf8)
        record.m_displayName = ConvertUtf8ToAnsi(record.m_displayName);
    if (cardUtf8 || nickUtf8)
        record.m_recipientName = ConvertUtf8ToAnsi(record.m_recipientName);
    return true;
}

std::string BuildVcardText(CContactRecord& record)
{
    // The mixed case of "vCard" reads back, since ReadVcardFile matches the BEGIN and END lines
    // without regard to case.
    std::string out = "BEGIN:vCard\r\nVERSION:2.1\r\n";
    if (!record.m_displayName.empty()) {
        out += "FN:" + record.m_displayName + "\r\n";
    } else if (!record.m_familyName.empty()) {
        out += "FN:" + record.m_familyName;
        if (!record.m_givenName.empty())
            out += " " + record.m_givenName;
        out += "\r\n";
    } else {
        // This changes the caller's record, not just the text: the N line below and any later use
        // of the record see the address as family name.
        record.m_familyName = record.m_mailAddress;
        out += "FN:" + record.m_familyName + "\r\n";
    }
    out += "N:" + record.m_familyName;
    if (!record.m_givenName.empty())
        out += ";" + record.m_givenName;
    out += "\r\n";
    out += "NICKNAME:" + record.m_recipientName + "\r\n";
    out += "EMAIL;INTERNET,PREF:" + record.m_mailAddress + "\r\n";
    // The encoder closes the value with its own CR LF, so none is added here.
    if (!record.m_note.empty())
        out += "NOTE;ENCODING=QUOTED-PRINTABLE:" + EncodeNoteQuotedPrintable(record.m_note);
    // The X- lines are written even when their values are empty or 0. They are what makes
    // ReadVcardFile take the card as the program's own.
    out += "X-SERVER:" + record.m_server + "\r\n";
    AppendFormat(out, "X-USE-COUNTER:%d\r\n", record.m_useCount);
    AppendFormat(out, "X-MARK-NO:%d\r\n", record.m_mark);
    out += "X-DATE:" + record.m_date + "\r\n";
    out += "END:vCard\r\n";
    return out;
}

int WriteVcardFile(CContactRecord& record, const std::string& folder, IRecipientList* list)
{
    // The path is chosen before the test for a foreign card, so a new record gets its m_path even
    // when nothing is written.
    if (record.m_flags == kContactNew)
        record.m_path = NextVcardPath(folder);
    if (record.m_foreign == 1)
        return 0;
    if (!WriteFileAtomic(record.m_path, BuildVcardText(record)))
        return 0;
    // The flag is the top bit of a 32-bit word, so the test is made on unsigned values. A return
    // of 0 does not tell a failed write from a written file without a new row.
    if ((static_cast<unsigned>(record.m_flags) & kContactFileOnly) || !list)
        return 0;
    return ShowContactInRecipientList(*list, record);
}

bool ImportVcardAsNewEntry(const std::string& path, const std::string& folder, IRecipientList* list,
                           std::string_view firstServer)
{
    std::string text;
    // ReadVcardFile also returns true for a file that holds no card, so the marker is looked for
    // here first.
    if (!ReadWholeFile(path, text) || !ContainsNoCase(text, "BEGIN:VCARD"))
        return false;
    CContactRecord record;
    record.m_path = path;
    if (!ReadVcardFile(record, firstServer))
        return false;
    // Without this reset WriteVcardFile would refuse a card that came from another program.
    record.m_foreign = 0;
    // The new flag makes WriteVcardFile replace m_path; otherwise the record would be written over
    // the source file.
    record.m_flags = kContactNew;
    if (!IsDirectory(folder) && !CreateDirectories(folder))
        return false;
    WriteVcardFile(record, folder, list);
    // The result of WriteVcardFile cannot tell whether the file was written. The path was free
    // when it was picked, so a file there now shows that the write went through.
    return record.m_path != path && FileExists(record.m_path);
}

bool WriteGroupListFile(CContactRecord& record, const std::vector<GroupMember>& members)
{
    std::string text = FormatGroupListHeader(static_cast<int>(members.size()), record.m_useCount, record.m_mark,
                                             record.m_server);
    // A member whose fields are all empty still gives a line of two TABs, so it cannot be mistaken
    // for the empty line that ends the list.
    for (const GroupMember& m : members)
        text += FormatGroupMemberLine(m.mark, m.address, m.name);
    record.m_memberCount = static_cast<int>(members.size());
    if (!record.m_note.empty())
        text += "\r\n" + record.m_note;
    return WriteFileAtomic(record.m_path, text);
}

bool ReadGroupListHeader(CContactRecord& record, std::string_view firstServer)
{
    std::string text;
    if (!ReadWholeFile(record.m_path, text))
        return false;
    // The defaults have to be in place before the header is parsed, because fields that do not
    // parse keep them. As the file is read first, a failed read leaves the record untouched.
    InitContactRecord(record, firstServer);
    ParseGroupHeader(text.substr(0, text.find_first_of("\r\n")), record);
    GroupBody body = SplitGroupBody(text);
    // The counted lines replace the number from the header, so a wrong count there does no harm.
    record.m_memberCount = static_cast<int>(body.members.size());
    record.m_note = std::move(body.note);
    return true;
}

bool ReadGroupListFile(CContactRecord& record, std::vector<GroupMember>* members, std::string_view firstServer)
{
    // The list is emptied before the file is opened, so after a failure it holds no members of an
    // earlier call.
    if (members)
        members->clear();
    std::string text;
    if (!ReadWholeFile(record.m_path, text))
        return false;
    InitContactRecord(record, firstServer);
    ParseGroupHeader(text.substr(0, text.find_first_of("\r\n")), record);
    GroupBody body = SplitGroupBody(text);
    record.m_memberCount = static_cast<int>(body.members.size());
    record.m_note = std::move(body.note);
    if (!members)
        return true;
    members->reserve(body.members.size());
    for (std::string_view line : body.members) {
        GroupMember m;
        const std::size_t tab1 = line.find('\t');
        // A line without a TAB is all mark, with empty address and name. Only the first two TABs
        // separate; a further one stays in the name.
        std::string_view mark = line.substr(0, tab1);
        while (!mark.empty() && mark.front() == ' ')
            mark.remove_prefix(1);
        while (!mark.empty() && mark.back() == ' ')
            mark.remove_suffix(1);
        m.mark.assign(mark);
        if (tab1 != std::string_view::npos) {
            std::string_view rest = line.substr(tab1 + 1);
            const std::size_t tab2 = rest.find('\t');
            m.address.assign(rest.substr(0, tab2));
            if (tab2 != std::string_view::npos)
                m.name = QuoteNameIfNeeded(rest.substr(tab2 + 1));
        }
        members->push_back(std::move(m));
    }
    return true;
}

bool RewriteGroupListHeader(CContactRecord& record)
{
    if (record.m_useCount < 0)
        record.m_useCount = 0;
    std::string text;
    if (!ReadWholeFile(record.m_path, text))
        return false;
    // The member lines come from the file as it is now, not from the record, and each is written
    // back with CR LF whatever its ending was. The count in the header is the record's, which the
    // readers replace with their own.
    const GroupBody body = SplitGroupBody(text);
    std::string out = FormatGroupListHeader(record.m_memberCount, record.m_useCount, record.m_mark, record.m_server);
    for (std::string_view line : body.members)
        out.append(line).append("\r\n");
    // The note in the file is replaced by the record's, so an empty m_note removes it. A caller
    // has to load the note first to keep it.
    if (!record.m_note.empty())
        out += "\r\n" + record.m_note;
    return WriteFileAtomic(record.m_path, out);
}
