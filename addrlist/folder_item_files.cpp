// Rewrites and creations of the item files of folder lists.
#include "addrlist/folder_item_files.h"

#include "core/charset.h"
#include "core/dates.h"
#include "core/file_helpers.h"
#include "core/scramble.h"
#include "core/sjis.h"
#include "mail/header_encoders.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "store/mail_file_names.h"
#include "store/mail_store_ops.h"

#include <cerrno>
#include <vector>

namespace brl {
namespace {

// An item file's From line: nothing of the name or the address ends it early.
std::string FromLine(std::string_view name, std::string_view address)
{
    return "From: " + NameAndAddressText(name, WithoutLineBreaks(address)) + "\r\n";
}

// Line breaks are taken out before encoding, so a subject typed or pasted with a break cannot end
// the header line early and start another.
std::string SubjectLine(std::string_view subject)
{
    return "Subject: " + EncodeSubjectHeader(WithoutLineBreaks(subject), 0) + "\r\n";
}

// Offsets and a view into the split text, which must stay alive and unchanged while the lines are
// used. Copying start to end gives the line back byte for byte, whichever line end it had.
struct Line {
    std::size_t start = 0;
    std::size_t end = 0;    // past the line end
    std::string_view text;  // without the line end
};

// Splits at '\n' and leaves a '\r' before it out of the text: "a\r\nb" gives {0, 3, "a"} and {3,
// 4, "b"}. Empty text gives no lines, and a final line end adds no empty line after it.
std::vector<Line> SplitLines(std::string_view text)
{
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        std::string_view body = text.substr(pos, (nl == std::string_view::npos ? text.size() : nl) - pos);
        if (!body.empty() && body.back() == '\r')
            body.remove_suffix(1);
        lines.push_back({pos, end, body});
        pos = end;
    }
    return lines;
}

// The ':' or ';' must follow the N directly, so NOTE does not match, nor does FN, since the match
// starts at the line's beginning.
bool IsVcardNameLine(std::string_view line)
{
    return MatchPrefixNoCase(line, "N:") || MatchPrefixNoCase(line, "N;");
}

bool IsVcardEmailLine(std::string_view line)
{
    return MatchPrefixNoCase(line, "EMAIL;") || MatchPrefixNoCase(line, "EMAIL:");
}

bool HasTextNoCase(std::string_view text, std::string_view part)
{
    return FindTextNoCase(text, part) != std::string_view::npos;
}

// The first and last line (inclusive) of the card that holds line `line`; false outside a card.
bool FindCard(const std::vector<Line>& lines, int line, int& first, int& last)
{
    first = -1;
    // Going up, an END:VCARD met before any BEGIN:VCARD means the line lies between cards. The
    // starting line is exempt, as an END line belongs to the card it closes.
    for (int i = line; i >= 0; --i) {
        if (MatchPrefixNoCase(lines[static_cast<std::size_t>(i)].text, "END:VCARD") && i != line)
            return false;
        if (MatchPrefixNoCase(lines[static_cast<std::size_t>(i)].text, "BEGIN:VCARD")) {
            first = i;
            break;
        }
    }
    if (first < 0)
        return false;
    // Without an END:VCARD further down, the card reaches to the last line of the text.
    last = static_cast<int>(lines.size()) - 1;
    for (int i = line; i < static_cast<int>(lines.size()); ++i)
        if (MatchPrefixNoCase(lines[static_cast<std::size_t>(i)].text, "END:VCARD")) {
            last = i;
            break;
        }
    return true;
}

} // namespace

FolderItemKind FolderItemKindOf(std::string_view path)
{
    const std::string extension = GetExtensionFromPath(path);
    if (CompareTextNoCase(extension, "vcf") == 0)
        return FolderItemKind::Vcard;
    if (CompareTextNoCase(extension, "contact") == 0)
        return FolderItemKind::Contact;
    if (CompareTextNoCase(extension, "cer") == 0)
        return FolderItemKind::Certificate;
    return FolderItemKind::Mail;
}

// One pass over the lines: header lines are copied or replaced until the first empty line, and
// from there on everything is copied as it is.
std::string RewriteMailHeaderText(std::string_view text, std::string_view name, std::string_view address,
                                  std::string_view subject)
{
    std::string out;
    out.reserve(text.size() + 256);
    bool sawFrom = false, sawSubject = false, dropping = false, inHeader = true;
    // Called once per text, either at the empty line that ends the header or after the loop when
    // there is none.
    auto addMissing = [&] {
        if (!sawFrom)
            out += FromLine(name, address);
        if (!sawSubject && !subject.empty())
            out += SubjectLine(subject);
        sawFrom = sawSubject = true;
    };
    for (const Line& line : SplitLines(text)) {
        const std::string_view whole = text.substr(line.start, line.end - line.start);
        if (!inHeader) {
            out += whole;
            continue;
        }
        // The missing lines have to go in before the empty line is copied; after it they would be
        // part of the body.
        if (line.text.empty()) {
            addMissing();
            inHeader = false;
            out += whole;
            continue;
        }
        const char first = line.text.front();
        // A continuation line shares the fate of the line it continues. With a Subject folded over
        // three lines, the new Subject line stands for all three; a folded To line is kept whole.
        if (first == ' ' || first == '\t') {
            if (!dropping)
                out += whole;
            continue;
        }
        dropping = false;
        // A repeated From or Subject line is replaced each time, not dropped.
        if (MatchPrefixNoCase(line.text, "From:")) {
            out += FromLine(name, address);
            sawFrom = dropping = true;
        } else if (MatchPrefixNoCase(line.text, "Subject:")) {
            // An existing Subject is replaced even when the new one is empty; only the adding of a
            // missing one depends on there being text.
            out += SubjectLine(subject);
            sawSubject = dropping = true;
        } else {
            out += whole;
        }
    }
    if (inHeader) {
        // A mail that is all header: its last line needs its end before the added lines.
        if (!out.empty() && out.back() != '\n')
            out += "\r\n";
        addMissing();
    }
    return out;
}

bool RewriteMailItemFile(const std::string& path, std::string_view name, std::string_view address,
                         std::string_view subject, FileFailure* failure)
{
    std::string text;
    if (!FileExists(path) || !ReadWholeFile(path, text))
        return false;
    // Asked of the file before it is written, so that the item goes back in the form it was stored
    // in. The same ScrambleText call serves both directions.
    const bool scrambled = IsScrambledMailFile(path);
    if (scrambled)
        ScrambleText(text);
    std::string out = RewriteMailHeaderText(text, name, address, subject);
    if (scrambled)
        ScrambleText(out);
    // The failure is noted only when the write fails; a file that could not be read returned false
    // above with nothing noted.
    return WriteFileAtomic(path, out) || NoteFileFailure(failure, path);
}

std::string BuildHandMadeMailText(std::string_view name, std::string_view address, std::string_view subject,
                                  std::time_t now)
{
    std::string text = "To: Brelvane Mailer\r\n";
    text += "Date: " + FormatDateHeader(true, now) + "\r\n";
    text += FromLine(name, address);
    // The Subject line is written even for an empty subject, and its second line end closes the
    // header.
    text += "Subject: " + EncodeSubjectHeader(WithoutLineBreaks(subject), 0) + "\r\n\r\n";
    text += "\r\n\r\nIt was added by the hand input. \r\n\r\n";
    return text;
}

std::string CreateHandMadeMailItem(const std::string& folder, std::string_view name, std::string_view address,
                                   std::string_view subject, std::uint32_t number, std::time_t now,
                                   FileFailure* failure)
{
    if (!IsDirectory(folder)) {
        NoteFileFailure(failure, folder);
        return {};
    }
    // The text is written whole under a scratch name, then takes a free item name without
    // ever replacing a file that has it.
    std::string scratch;
    // The scratch file lies in the target folder itself, so the later rename never has to move it
    // between folders.
    if (!CreateUniqueFile(folder, ".~brl-new-", ".tmp", scratch)) {
        NoteFileFailure(failure, folder);
        return {};
    }
    if (!WriteFileAtomic(scratch, BuildHandMadeMailText(name, address, subject, now))) {
        // The failure is noted before the scratch file is removed, because the removal could
        // change errno.
        NoteFileFailure(failure, folder);
        RemoveFile(scratch);
        return {};
    }
    // With 5.eml and 6.eml present, number 5 gives 7.eml. The mask keeps the number from turning
    // negative in "%d": after 2147483647 comes 0.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string target = JoinPath(folder, Format("%d.eml", static_cast<int>((number + static_cast<unsigned>(attempt)) & 0x7FFFFFFFu)));
        // This only skips names already taken. A file that appears between this check and the
        // rename is still not overwritten, since the rename itself refuses to replace.
        if (PathExists(target))
            continue;
        if (RenameFileNoReplace(scratch, target))
            return target;
    }
    // NoteFileFailure gets its reason from errno, so the reason is set by hand once the attempts
    // are used up.
    errno = EEXIST;
    NoteFileFailure(failure, folder);
    RemoveFile(scratch);
    return {};
}

bool RewriteVcardEntry(const std::string& path, std::uint32_t position, std::string_view name,
                       std::string_view address, FileFailure* failure)
{
    std::string text;
    if (!ReadWholeFile(path, text))
        return false;
    const std::vector<Line> lines = SplitLines(text);
    const std::size_t emailLine = position & 0xFFFFu;
    const std::size_t nameLine = position >> 16;
    // If the file has changed since the row was read, the line may no longer be an EMAIL line; the
    // file is then left alone.
    if (emailLine >= lines.size() || !IsVcardEmailLine(lines[emailLine].text))
        return false;
    int first = 0, last = 0;
    if (!FindCard(lines, static_cast<int>(emailLine), first, last))
        return false;
    const bool hasName = nameLine < lines.size() && IsVcardNameLine(lines[nameLine].text) &&
                         static_cast<int>(nameLine) > first && static_cast<int>(nameLine) < last;
    std::string shownName = WithoutLineBreaks(name);
    if (hasName) {
        // A card of the UTF-8 kind keeps its names in UTF-8.
        bool utf8 = HasTextNoCase(lines[nameLine].text.substr(0, lines[nameLine].text.find(':')), "CHARSET=UTF-8");
        // "VERSION:" is 8 characters long, so l[8] is the first digit of the version. A 3.0 or 4.0
        // card counts as UTF-8 without a CHARSET parameter; a 2.1 card needs one on its N line.
        for (int i = first; i <= last; ++i) {
            const std::string_view l = lines[static_cast<std::size_t>(i)].text;
            if (MatchPrefixNoCase(l, "VERSION:") && l.size() > 8 && (l[8] == '3' || l[8] == '4'))
                utf8 = true;
        }
        if (utf8)
            shownName = ConvertAnsiToUtf8(shownName);
    }
    std::string out;
    out.reserve(text.size() + name.size() + address.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view whole = std::string_view(text).substr(lines[i].start, lines[i].end - lines[i].start);
        if (i == emailLine)
            out += ReplaceHeaderValue(whole, WithoutLineBreaks(address));
        else if (hasName && i == nameLine)
            out += ReplaceHeaderValue(whole, shownName);
        else
            out += whole;
    }
    return WriteFileAtomic(path, out) || NoteFileFailure(failure, path);
}

// On success the lines below move up, so positions kept for later entries of the same file no
// longer fit and must be read again.
bool RemoveVcardEntry(const std::string& path, std::uint32_t position, FileFailure* failure)
{
    std::string text;
    if (!ReadWholeFile(path, text))
        return NoteFileFailure(failure, path);
    const std::vector<Line> lines = SplitLines(text);
    const std::size_t emailLine = position & 0xFFFFu;
    if (emailLine >= lines.size() || !IsVcardEmailLine(lines[emailLine].text))
        return false;
    int first = 0, last = 0;
    if (!FindCard(lines, static_cast<int>(emailLine), first, last))
        return false;
    // The count takes in the line to be removed, so 1 means that the card has no other address.
    int addresses = 0;
    for (int i = first; i <= last; ++i)
        if (IsVcardEmailLine(lines[static_cast<std::size_t>(i)].text))
            ++addresses;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool cardGoes = addresses == 1 && static_cast<int>(i) >= first && static_cast<int>(i) <= last;
        if (i == emailLine || cardGoes)
            continue;
        out.append(text, lines[i].start, lines[i].end - lines[i].start);
    }
    // When the last card goes, the file is written without it but not deleted.
    return WriteFileAtomic(path, out) || NoteFileFailure(failure, path);
}

// The position is a byte offset into the file, not the packed line numbers of a vCard entry.
bool RewriteContactAddress(const std::string& path, std::size_t position, std::string_view address,
                           FileFailure* failure)
{
    return ReplaceTextUpToAngle(path, WithoutLineBreaks(address), position, failure);
}

// Only builds the path: nothing is renamed, and whether a file of that name exists is left to the
// caller.
std::string ContactPathForName(const std::string& path, std::string_view name)
{
    // A '/' would lead into another folder, and a NUL would cut the name short in a system call.
    // Line breaks are refused as well.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\r\n") != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return {};
    return JoinPath(GetFolderFromPath(path), std::string(name) + ".contact");
}

} // namespace brl
