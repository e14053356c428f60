// The line loop of the stored-mail parser, its output and the entry's state bits.
#include "mail/stored_mail.h"

#include "core/charset.h"
#include "core/dates.h"
#include "core/file_helpers.h"
#include "core/html_char_refs.h"
#include "core/scramble.h"
#include "core/sjis.h"
#include "core/text_lines.h"
#include "mail/view_folders.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace {

constexpr std::int64_t kProgressThreshold = 1000000;
constexpr int kFirstLinesLimit = 500;
constexpr int kHeaderOnlyLineLimit = 1000;
// How far the header pass looks for a part that is a file before it gives up.
constexpr std::int64_t kAttachmentSeekBytes = 1 << 20;
constexpr int kExternalStoreListId = 42000;
// Line-by-line reading takes lines of at most this many bytes, longer ones in pieces.
constexpr std::size_t kLineReadLimit = 2599;
constexpr std::size_t kReadChunk = 64 * 1024;

// A part saved as a file, other than the signature or enveloped data of an S/MIME mail.
bool IsAttachedFilePart(const SubHeader* part)
{
    return part && (part->PartFlags & kPartFile) && !(part->PartFlags & (kPartSignature | kPartEnveloped));
}

std::mutex g_displayMutex;
brl::StoredMailDisplay g_display;

brl::StoredMailDisplay CurrentDisplay()
{
    std::lock_guard lock(g_displayMutex);
    return g_display;
}

// How many bytes `bytes` begins with that are ASCII other than ESC, which begins ISO-2022-JP's
// escapes: the high bits looked at 32 bytes at a time, then ESC found in what they leave.
std::size_t PlainAsciiLength(std::string_view bytes)
{
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    std::size_t i = 0;
    for (std::uint64_t w[4]; i + sizeof w <= bytes.size(); i += sizeof w) {
        std::memcpy(w, bytes.data() + i, sizeof w);
        if ((w[0] | w[1] | w[2] | w[3]) & kHigh)
            break;
    }
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    const void* esc = std::memchr(bytes.data(), '\x1B', i);
    return esc ? static_cast<std::size_t>(static_cast<const char*>(esc) - bytes.data()) : i;
}

// The lines of a mail: from a text in memory, or read from the file in chunks so that a
// pass that stops early does not read a large file whole.
class MailLines {
public:
    explicit MailLines(std::string text) : m_text(std::move(text)), m_whole(true) {}
    // From the file; `capped`: lines of at most 2599 bytes (longer ones in pieces).
    // `first` holds the file's first chunk, read already; a short one is the whole file.
    MailLines(std::string path, bool capped, std::string first)
        : m_text(std::move(first)), m_path(std::move(path)), m_fileOffset(static_cast<std::int64_t>(m_text.size())),
          m_whole(false), m_capped(capped), m_eof(m_text.size() < kReadChunk)
    {
    }

    // The next line without its break. A line ends at CR LF, LF or a lone CR, as Python's
    // email package reads a mail; `Break()` gives the bytes that ended it.
    bool Next(std::string& line)
    {
        for (;;) {
            std::size_t end = m_breaks.Next(m_text, m_pos);
            // A CR at the end of what is read may be the first half of CR LF.
            const bool crAtEdge = end != std::string::npos && m_text[end] == '\r' && end + 1 == m_text.size() &&
                                  !m_whole && !m_eof;
            const bool capped = m_capped && (end == std::string::npos ? m_text.size() : end) - m_pos > kLineReadLimit;
            if (end != std::string::npos && !capped && !crAtEdge) {
                const std::size_t breakLength = m_text[end] == '\r' && end + 1 < m_text.size() && m_text[end + 1] == '\n'
                                                    ? 2
                                                    : 1;
                line.assign(m_text, m_pos, end - m_pos);
                m_break.assign(m_text, end, breakLength);
                m_consumed += end + breakLength - m_pos;
                m_pos = end + breakLength;
                return true;
            }
            if (capped) {
                line.assign(m_text, m_pos, kLineReadLimit);
                m_break.clear();
                m_pos += kLineReadLimit;
                m_consumed += kLineReadLimit;
                return true;
            }
            if (m_whole || m_eof) {
                if (m_pos >= m_text.size())
                    return false;
                line.assign(m_text, m_pos, std::string::npos);
                m_break.clear();
                m_consumed += m_text.size() - m_pos;
                m_pos = m_text.size();
                m_lastUnended = true;
                return true;
            }
            std::string chunk;
            if (!brl::ReadFileRange(m_path, m_fileOffset, kReadChunk, chunk) || chunk.empty())
                m_eof = true;
            m_fileOffset += static_cast<std::int64_t>(chunk.size());
            m_text.erase(0, m_pos);
            m_breaks.Drop(m_pos);
            m_pos = 0;
            m_text += chunk;
        }
    }
    // Passes over the whole lines ahead, read already, that hold ASCII other than ESC alone and
    // begin with no "--" (so are no boundary), while what they count for (each line and two for
    // its break) stays below `room`: adds the lines passed to `lines` and what they count for to
    // `counted`. A line ends as Next ends it, at its first CR or LF.
    void SkipPlainLines(std::int64_t room, int& lines, std::int64_t& counted)
    {
        // A line counts for at least its bytes: no more than `room` of them can be passed over.
        const std::size_t ahead = std::min<std::size_t>(m_text.size() - m_pos, static_cast<std::size_t>(std::max<std::int64_t>(room, 0)));
        const std::size_t end = m_pos + PlainAsciiLength(std::string_view(m_text).substr(m_pos, ahead));
        const char* const text = m_text.data();
        std::size_t pos = m_pos;
        while (pos < end && !(text[pos] == '-' && (pos + 1 >= m_text.size() || text[pos + 1] == '-'))) {
            const void* lf = std::memchr(text + pos, '\n', end - pos);
            const std::size_t lfAt = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text) : end;
            const void* cr = std::memchr(text + pos, '\r', lfAt - pos);
            const std::size_t lineEnd = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text) : lfAt;
            if (!cr && !lf)
                break;
            // A CR at the end of what is read may be the first half of CR LF.
            if (cr && lineEnd + 1 == m_text.size() && !m_whole && !m_eof)
                break;
            const std::size_t length = lineEnd - pos;
            if ((m_capped && length > kLineReadLimit) || counted + static_cast<std::int64_t>(length) + 2 >= room)
                break;
            const std::size_t breakLength = cr && lineEnd + 1 < m_text.size() && text[lineEnd + 1] == '\n' ? 2 : 1;
            pos = lineEnd + breakLength;
            ++lines;
            counted += static_cast<std::int64_t>(length) + 2;
        }
        m_consumed += pos - m_pos;
        m_pos = pos;
    }
    // The break that ended the last line given: "\r\n", "\n", "\r", or nothing.
    const std::string& Break() const { return m_break; }
    std::int64_t Consumed() const { return static_cast<std::int64_t>(m_consumed); }
    // The last line given ended the text without a line break.
    bool LastLineUnended() const { return m_lastUnended; }

private:
    std::string m_text;
    std::string m_path;
    std::size_t m_pos = 0;
    std::size_t m_consumed = 0;
    std::int64_t m_fileOffset = 0;
    bool m_whole;
    bool m_capped = false;
    bool m_eof = false;
    bool m_lastUnended = false;
    std::string m_break;
    brl::LineBreakFinder m_breaks;
};

// Every `pattern` replaced by `replacement`; the search resumes `resume` bytes after the
// start of a hit.
std::string ReplaceEvery(std::string_view text, std::string_view pattern, std::string_view replacement,
                         std::size_t resume)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    // char-start: the pattern begins with CR
    for (std::size_t hit; (hit = text.find(pattern, pos)) != std::string_view::npos; pos = hit + resume) {
        out.append(text.substr(pos, hit - pos));
        out.append(replacement);
    }
    out.append(text.substr(pos));
    return out;
}

// The character reference at the start of `text` ("&amp;", "&#12354;", "&#x3042;" ...)
// appended to `out` in Shift-JIS ('?' for what CP932 lacks); an unknown one is copied. Returns
// the bytes consumed.
std::size_t DecodeHtmlEntity(std::string_view text, std::string& out)
{
    std::size_t length = 0;
    const char32_t code = brl::ReadHtmlCharRef(text, length);
    if (!code) {
        out += '&';
        return 1;
    }
    if (!brl::AppendCodePointAsCp932(out, code))
        out += '?';
    return length;
}

// The date of the first Received field of `received` (the fields joined by CR LF, each
// unfolded): what follows its last ';', where the server writes it.
std::string ReceivedDate(std::string_view received)
{
    std::string_view field = received.substr(0, received.find("\r\n"));
    field.remove_prefix(MatchFieldName(field, "Received"));
    if (const std::size_t semicolon = field.rfind(';'); semicolon != std::string_view::npos)
        field.remove_prefix(semicolon + 1);
    field.remove_prefix(std::min(SkipSpaces(field), field.size()));
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t'))
        field.remove_suffix(1);
    return ConvertMailDateToDisplay(field);
}

void AppendLine(std::string& text, const std::string& line)
{
    if (!text.empty())
        text += "\r\n";
    text += line;
}

void CutAtFirstLineBreak(std::string& line, bool tabsToBlanks)
{
    if (tabsToBlanks)
        CutAtLineEnd(line);
    else
        CutAtLineBreakMb(line);
}

// The line as the state reads it: header lines are cut at their first CR (tabs made blanks,
// so that tab continuation lines look like blank ones), text at its first line break; a part
// saved as a file keeps its bytes.
std::string CutForState(const CMailParseState& state, const std::string& raw)
{
    std::string line = raw;
    if (state.State == 1 || state.State == 4)
        CutAtFirstLineBreak(line, true);
    else if (!(state.Flags & kParseHeaderOnly) &&
             !(state.State == 5 && state.CurrentPart &&
               ((state.CurrentPart->PartFlags & kPartFile) || state.CurrentPart->ContentClass == kClassFile)))
        CutAtFirstLineBreak(line, false);
    return line;
}

// Whether the current line of a header is a line of it (a field or a continuation), repaired
// where a mailer broke it: a first line that begins with blanks before a field is that field,
// and a line that is no field under a field ending in ';' is a parameter line the mailer forgot
// to fold. Any other line begins the body.
bool TakeAsHeaderLine(CMailParseState& state)
{
    std::string& line = state.CurrentLine;
    if (line[0] == ' ') {
        if (state.HeaderFieldSeen)
            return true;
        const std::size_t blanks = SkipSpaces(line);
        if (blanks >= line.size() || !IsHeaderFieldLine(std::string_view(line).substr(blanks)))
            return false;
        line.erase(0, blanks);
        return true;
    }
    if (IsHeaderFieldLine(line))
        return true;
    const std::vector<std::string>& fields = state.CurrentPart->HeaderFields;
    if (!state.FieldOpen || fields.empty())
        return false;
    std::string_view last = fields.back();
    while (!last.empty() && last.back() == ' ')
        last.remove_suffix(1);
    if (!last.ends_with(';'))
        return false;
    line.insert(0, 1, ' ');
    return true;
}

// The part is read as one text: it is a multipart that cannot be divided.
void ReadMultipartAsText(CMailParseState& state, SubHeader& part, const std::string& notice)
{
    part.Multipart = false;
    part.ContentClass = kClassText;
    if (&part == &state.TopHeader()) {
        state.IsMultipart = false;
        state.IsMixed = false;
    }
    state.AddNotice(notice);
}

// The end of a multipart's preamble: dropped when its own boundary follows; when another
// boundary or the end of the mail comes first, the boundary is missing and the preamble is the
// part's whole text, shown.
void EndPreamble(CMailParseState& state, bool boundaryMissing)
{
    SubHeader& part = *state.PreambleOf;
    state.PreambleOf = nullptr;
    std::vector<std::string> lines = std::move(state.Preamble);
    state.Preamble.clear();
    if (!boundaryMissing)
        return;
    ReadMultipartAsText(
        state, part,
        "マルチパートの区切り(boundary)が本文中に見つからないため、本文を一つのテキストとして表示しています"_sj);
    state.CurrentPart = &part;
    state.State = 5;
    ParsePartBodyLine(state, 0);
    for (std::string& line : lines) {
        state.CurrentLine = std::move(line);
        ParsePartBodyLine(state, 1);
    }
    state.PartEndedByBoundary = false;
    ParsePartBodyLine(state, 2);
}

// The part being read ends, at the line of boundary `named` or (`named` null) at the end of the
// mail.
void FinishOpenPart(CMailParseState& state, const std::string_view* named)
{
    state.PartEndedByBoundary = named != nullptr;
    if (state.State == 1) {
        ParseTopHeaderLine(state, 2);   // a mail that is all header keeps its last header
    } else if (state.State == 4) {
        ParsePartHeaderLine(state, 2);
        // A file part that ends with its header is an empty file.
        if (state.CurrentPart->PartFlags & kPartFile)
            ParsePartBodyLine(state, 2);
    } else if (state.State == 5) {
        ParsePartBodyLine(state, 2);
    } else if (state.State == 6 && state.PreambleOf) {
        EndPreamble(state, !named || *named != state.PreambleOf->Boundary);
    }
}

// After a header ends: the body of a multipart with a boundary starts with its preamble,
// which is not shown unless the boundary never comes; any other body is read.
void StartBody(CMailParseState& state, SubHeader& part)
{
    if (part.Multipart && part.Boundary.empty()) {
        // Nothing divides the body: it is read whole as one text, and the pane says why.
        ReadMultipartAsText(
            state, part,
            "マルチパートの区切り(boundary)が指定されていないため、本文を一つのテキストとして表示しています"_sj);
    }
    if (part.Multipart) {
        state.State = 6;
        state.PreambleOf = &part;
        state.Preamble.clear();
        return;
    }
    state.State = 5;
    ParsePartBodyLine(state, 0);
}

// The end of the mail's header (`top`) or of a part's header, and the start of its body.
void EndHeader(CMailParseState& state, bool top)
{
    if (top) {
        ParseTopHeaderLine(state, 2);
        StartBody(state, state.TopHeader());
    } else {
        ParsePartHeaderLine(state, 2);
        StartBody(state, *state.CurrentPart);
    }
}

std::string ToAnsi(const CMailParseState& state, const SubHeader& part)
{
    const int told = RawTextReading(state, &part);
    return PartTextToSjis(part, told ? told : state.SettledReading);
}

std::string BuildOutput(CMailParseState& state, const brl::StoredMailDisplay& display)
{
    const int flags = state.Flags;
    std::string out;
    if ((flags & kParseHtml) || flags == kParseSavePage) {
        bool anyHtml = false;
        for (const auto& p : state.Parts) {
            if (p->ContentClass != kClassHtml || !p->HasData || p->Data.empty() || p->OffRoot)
                continue;
            anyHtml = true;
            if (state.TopHeader().ReadReceipt)
                state.Entry->m_flags |= kMailReceiptRequested;
            const std::string html = ToAnsi(state, *p);
            out += display.cleanHtml ? display.cleanHtml(html, state) : html;
            if (!state.IsMultipart)
                break;
        }
        // A mail without an HTML part shows its text in the HTML form too, not an empty page.
        if (anyHtml)
            return out;
    }
    bool anyText = false;
    for (const auto& p : state.Parts) {
        const bool isText = p->ContentClass == kClassText || p->ContentClass == kClassNone ||
                          p->ContentClass == kClassDeliveryStatus;
        if (!isText || p->OffRoot || !HasVisibleText(p->Data))
            continue;
        std::string text = UndoDotStuffing(ToAnsi(state, *p));
        // Each text part says whether it is flowed (a single-part mail's part is its header).
        if (p->PartFlags & kPartFlowed)
            text = JoinFlowedLines(text, p->PartFlags & kPartDelSp);
        // The texts of two parts never run together on one line.
        if (anyText && !out.empty() && out.back() != '\n' && (flags & kParseRawText))
            out += "\r\n";
        anyText = true;
        if (flags & kParseRawText)
            out += text;
        else
            out += display.textToHtml ? display.textToHtml(text, state) : text;
    }
    if (!anyText) {
        for (const auto& p : state.Parts) {
            if (p->ContentClass != kClassHtml || p->Data.empty() || p->OffRoot)
                continue;
            std::string text = ToAnsi(state, *p);
            HtmlToDisplayText(text, state);
            out += text;
            state.TextOfHtml = true;
        }
    }
    if ((flags & kParseAttachmentLinksA) && (flags & kParseAttachmentLinksB) && display.attachmentLinks)
        out += display.attachmentLinks(state);
    return out;
}

void SetEntryState(CMailParseState& state, bool windowLess, bool htmlOutput, const std::string& output,
                   const brl::StoredMailDisplay& display)
{
    CMailEntry& entry = *state.Entry;
    entry.m_attachments.clear();
    for (const auto& p : state.Parts) {
        if (!p->SavedPath.empty() && brl::FileExists(p->SavedPath)) {
            if (!entry.m_attachments.empty())
                entry.m_attachments += '|';
            entry.m_attachments += p->SavedPath;
        }
    }
    for (const auto& p : state.Parts) {
        // A multipart's own header is no file: what marks it so is the protocol of a signed
        // mail, whose signature part the header pass may never reach.
        const bool multipartHeader = state.IsMultipart && p == state.Parts.front();
        if (IsAttachedFilePart(p.get()) && !multipartHeader) {
            // The files of a signed or decrypted mail are files like any other; only the S/MIME
            // data that is the whole body of a mail marks nothing.
            const bool smimeBody = p == state.Parts.front() && (entry.m_flags & (kMailSmime | kMailEnveloped));
            if (!smimeBody && (windowLess || (state.Flags & kParseHeaderOnly) || !p->SavedPath.empty()))
                entry.m_flags |= kMailHasAttachment;
        } else if (p->ContentClass == kClassHtml && !p->OffRoot) {
            entry.m_flags |= kMailHasHtml;
        }
    }
    const int priority = state.TopHeader().Priority;
    if (priority == 1 || priority == 2)
        entry.m_flags |= kMailHighPriority;
    else if (priority > 3)
        entry.m_flags |= kMailLowPriority;
    if (state.TopHeader().ReadReceipt)
        entry.m_flags |= kMailReceiptRequested;
    if (!entry.m_replyTo.empty())
        entry.m_flags |= kMailHasReplyTo;
    if ((entry.m_flags & kMailHasHtml) && htmlOutput && display.linksAgree && !display.linksAgree(output))
        entry.m_flags |= kMailLinkMismatch;
}

} // namespace

namespace brl {

void SetStoredMailDisplay(StoredMailDisplay display)
{
    std::lock_guard lock(g_displayMutex);
    g_display = std::move(display);
}

bool ParseStoredMail(const StoredMailRequest& request, CMailEntry& entry, std::string& output)
{
    output.clear();
    if (request.mailPath.empty())
        return false;
    StoredMailWindow* window = request.window;
    const int flags = request.flags;
    const int listId = window ? window->ListIdOf(request.mailPath) : 0;
    const bool inMemory = window && (entry.m_flags & kMailPathIsText);

    std::int64_t size = 0;
    std::unique_ptr<MailLines> lines;
    if (inMemory) {
        size = static_cast<std::int64_t>(request.mailPath.size());
        lines = std::make_unique<MailLines>(request.mailPath);
    } else {
        size = GetFileSize(request.mailPath);
        const bool scrambled = DecodeItemFileNameFlags(BaseName(request.mailPath), 0) & kMailScrambled;
        const bool versionChanged = window && GetStartState() == 2;
        const bool byLine = (flags & kParseFirstLines) || ((flags & kParseHeaderOnly) && !versionChanged);
        if (size < 0) {
            if (window)
                window->SetDisplayState(listId, 0);
            return false;
        }
        std::string first;
        if (!scrambled && !brl::ReadFileRange(request.mailPath, 0, kReadChunk, first)) {
            if (window)
                window->SetDisplayState(listId, 0);
            return false;
        }
        if (!scrambled) {
            // Read in chunks: a large mail is never held whole beside its decoded parts.
            lines = std::make_unique<MailLines>(request.mailPath, byLine, std::move(first));
        } else {
            std::string text;
            if (!ReadWholeFile(request.mailPath, text)) {
                if (window)
                    window->SetDisplayState(listId, 0);
                return false;
            }
            // The scrambling maps tokens of up to two bytes, some of which hold a line feed:
            // the file is unscrambled whole before it is split into lines.
            if (scrambled)
                ScrambleText(text);
            lines = std::make_unique<MailLines>(std::move(text));
        }
    }

    const StoredMailDisplay display = CurrentDisplay();
    CMailParseState state;
    state.Flags = flags;
    state.Entry = &entry;
    state.AttachmentFolder = request.attachmentFolder;
    state.AttachmentFolderRelative = request.attachmentFolder;
    state.State = 1;
    state.CurrentLine.clear();
    ParseTopHeaderLine(state, 0);

    const bool progress = window && size > kProgressThreshold && window->BeginProgress();
    int lastPercent = -1;
    bool stopped = false;
    int lineCount = 0;
    bool receivedFirst = false;
    const std::size_t receivedBefore = entry.m_received.size();
    std::string line;
    while (lines->Next(line)) {
        ++lineCount;
        if (lineCount == 1) {
            receivedFirst = MatchPrefix(line, "Received: ") != 0;
            if (!receivedFirst)
                entry.m_receivedDate = ConvertMailDateToDisplay(FormatDateHeader(true));
        }
        if (window && (flags & kParseWindowUpdate) && window->DisplayState(listId) == 2) {
            stopped = true;
            break;
        }
        if (progress && size > 0) {
            const int percent = static_cast<int>(lines->Consumed() * 100 / size);
            if (percent != lastPercent) {
                lastPercent = percent;
                window->SetProgress(percent);
            }
        }
        const std::string raw = std::move(line);
        state.CurrentBreak = lines->Break();
        line.clear();
        // A line that ends a header without the empty line is read again as the first line of
        // the body.
        bool again = true;
        bool stop = false;
        while (again && !stop) {
            again = false;
            state.CurrentLine = CutForState(state, raw);
            std::string_view named;
            if (state.State != 1) {
                if (const int boundary = IsBoundaryLine(state.CurrentLine, state, &named)) {
                    const bool digest = state.DigestBoundaries.contains(named);
                    FinishOpenPart(state, &named);
                    // After a closing boundary come epilogue lines up to the next boundary.
                    if (boundary == 2) {
                        state.State = 6;
                    } else {
                        state.State = 4;
                        ParsePartHeaderLine(state, 0);
                        state.CurrentPart->InDigest = digest;
                        if (const auto owner = state.BoundaryOwners.find(named); owner != state.BoundaryOwners.end())
                            state.CurrentPart->Parent = owner->second;
                    }
                    break;
                }
            }
            if (state.State == 1 || state.State == 4) {
                const bool top = state.State == 1;
                if (state.CurrentLine.empty()) {
                    EndHeader(state, top);
                } else if (top && lineCount == 1 && MatchPrefix(raw, "From ") && !MatchFieldName(raw, "From")) {
                    // The envelope line of an mbox file is no part of the mail ("From : x" is a field).
                } else if ((top && lineCount == 1 && MatchPrefix(raw, "+OK")) || TakeAsHeaderLine(state)) {
                    if (top)
                        ParseTopHeaderLine(state, 1);
                    else
                        ParsePartHeaderLine(state, 1);
                } else {
                    // A line that is neither a field nor a continuation begins the body, as
                    // Python's email package reads it: nothing of it is lost.
                    state.AddNotice(
                        "ヘッダーの後の空行がないため、ヘッダーの形でない最初の行から本文として表示しています"_sj);
                    EndHeader(state, top);
                    again = true;
                }
            } else if (state.State == 6) {
                if (window && (flags & kParseFirstLines) && lineCount > kFirstLinesLimit)
                    stop = true;
                // A list row does not wait for a boundary that never comes.
                else if ((flags & kParseHeaderOnly) && lines->Consumed() >= kAttachmentSeekBytes)
                    stop = true;
                else if (state.PreambleOf && !(flags & kParseHeaderOnly))
                    state.Preamble.push_back(state.CurrentLine);
            } else {
                if (flags & kParseHeaderOnly) {
                    const bool readOn = window && (GetStartState() == 2 || listId == kExternalStoreListId);
                    // The list marks mails with attachments: a multipart/mixed mail is read on
                    // over its part headers, the bodies skipped, until a part that is a file
                    // shows. Other multiparts hold alternatives and inline pictures, which mark
                    // no row.
                    const bool seekFile = state.IsMixed && !IsAttachedFilePart(state.CurrentPart)
                                          && lines->Consumed() < kAttachmentSeekBytes;
                    // Doubtful header values wait for the first bytes of a text naming no set.
                    const bool seekReading = state.UnnamedText == state.CurrentPart && !state.HeldValues.empty();
                    if ((!readOn && IsAttachedFilePart(state.CurrentPart))
                        || (!seekFile && !seekReading && (!readOn || lineCount >= kHeaderOnlyLineLimit))) {
                        stop = true;
                        break;
                    }
                }
                if (window && (flags & kParseFirstLines) && lineCount > kFirstLinesLimit) {
                    stop = true;
                    break;
                }
                ParsePartBodyLine(state, 1);
                // Lines of ASCII never say how the writer wrote: the list passes over them to the
                // first that may, counting them as the reading does.
                if ((flags & kParseHeaderOnly) && !(flags & kParseFirstLines) && state.UnnamedText == state.CurrentPart
                    && !state.HeldValues.empty()) {
                    std::int64_t counted = 0;
                    lines->SkipPlainLines(RawTextBytesLeft(state), lineCount, counted);
                    state.UnnamedTextBytes += counted;
                }
            }
        }
        if (stop)
            break;
    }
    state.LastLineUnended = lines->LastLineUnended();
    if (!stopped)
        FinishOpenPart(state, nullptr);
    // A multipart whose text part never came, or a parse stopped early, settles the header with
    // what it has.
    SettleHeldTopValues(state, nullptr, true);
    if (!stopped && !(flags & kParseHeaderOnly)) {
        RereadUndecidedNames(state);
        MarkRelatedRoots(state);
        ListUnshownPictures(state);
    }
    if (receivedFirst)
        entry.m_receivedDate = ReceivedDate(std::string_view(entry.m_received).substr(
            std::min(receivedBefore, entry.m_received.size())));
    if (flags & kParseMarkSmime)
        entry.m_flags |= kMailSmime;
    if (flags & kParseMarkEncrypted)
        entry.m_flags |= kMailEnveloped;

    const bool htmlOutput = (flags & kParseHtml) || flags == kParseSavePage;
    if (!(flags & kParseHeaderOnly) && !stopped)
        output = BuildOutput(state, display);
    if (request.textOfHtml)
        *request.textOfHtml = state.TextOfHtml;
    if (progress)
        window->EndProgress();
    entry.m_readNotice.clear();
    for (const std::string& notice : state.Notices)
        AppendLine(entry.m_readNotice, notice);
    SetEntryState(state, window == nullptr, htmlOutput, output, display);
    return !stopped;
}

std::string RenderStoredMailBody(const std::string& mailPath, bool html, const std::string& attachmentFolder)
{
    StoredMailRequest request;
    request.flags = html ? kParseHtml : kParseRawText;
    request.mailPath = mailPath;
    request.attachmentFolder = attachmentFolder;
    CMailEntry entry;
    std::string output;
    ParseStoredMail(request, entry, output);
    return output;
}

std::string StoredMailHeaderBlock(const std::string& mailPath, const std::string& attachmentFolder)
{
    StoredMailRequest request;
    request.flags = kParseHeaderOnly;   // the block comes from the top header alone
    request.mailPath = mailPath;
    request.attachmentFolder = attachmentFolder;
    CMailEntry entry;
    std::string output;
    ParseStoredMail(request, entry, output);
    return entry.m_otherHeaders;
}

} // namespace brl

namespace {

std::string RunPass(int flags, const std::string& mailPath, const std::string& displayPath,
                    const std::string& attachmentFolder, CMailEntry& entry, brl::StoredMailWindow* window)
{
    brl::StoredMailRequest request;
    request.flags = flags;
    request.mailPath = mailPath;
    request.attachmentFolder = attachmentFolder;
    request.window = window;
    std::string output;
    const bool done = brl::ParseStoredMail(request, entry, output);
    if (!done || (flags & kParseHeaderOnly))
        return {};
    if (!displayPath.empty() && !brl::WriteScratchFile(displayPath, output))
        brl::TellViewFileFailure(brl::ParentPath(displayPath), errno);
    if (window && (flags & kParseWindowUpdate)) {
        window->DisplayFinished(mailPath, displayPath, entry, flags);
        return {};
    }
    return displayPath;
}

} // namespace

std::string ShowStoredMail(int flags, const std::string& mailPath, const std::string& displayPath,
                           const std::string& attachmentFolder, CMailEntry& entry, brl::StoredMailWindow& window)
{
    return RunPass(flags, mailPath, displayPath, attachmentFolder, entry, &window);
}

std::string RenderStoredMail(int flags, const std::string& mailPath, const std::string& displayPath,
                             const std::string& attachmentFolder, CMailEntry& entry)
{
    return RunPass(flags, mailPath, displayPath, attachmentFolder, entry, nullptr);
}

int IsBoundaryLine(std::string_view line, const CMailParseState& state, std::string_view* boundary)
{
    if (state.Boundaries.empty() || line.size() < 3 || line[0] != '-' || line[1] != '-')
        return 0;
    std::string_view rest = line.substr(2);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
        rest.remove_suffix(1);
    int kind = 0;
    if (state.Boundaries.find(rest) != state.Boundaries.end()) {
        kind = 1;
    } else if (rest.size() > 2 && rest.ends_with("--") &&
               state.Boundaries.find(rest.substr(0, rest.size() - 2)) != state.Boundaries.end()) {
        kind = 2;
        rest.remove_suffix(2);
    }
    if (kind && boundary)
        *boundary = rest;
    return kind;
}

bool HasVisibleText(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        } else if (c == '\x81' && i + 1 < text.size() && text[i + 1] == '\x40') {
            ++i;
        } else if (c != '@') {
            return true;
        }
    }
    return false;
}

std::string UndoDotStuffing(std::string_view text)
{
    // The closing CR LF of a hit stays to open the next line, which may be ".." again.
    return ReplaceEvery(text, "\r\n..\r\n", "\r\n.", 4);
}

std::string JoinFlowedLines(std::string_view text, bool delSp)
{
    std::string out;
    out.reserve(text.size());
    bool open = false;   // the last line was flowed: the next one of its depth continues it
    int openDepth = 0;
    brl::LineBreakFinder breaks;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = breaks.Next(text, pos);
        const bool broken = end != std::string_view::npos;
        if (!broken)
            end = text.size();
        std::string_view content = text.substr(pos, end - pos);
        pos = !broken ? end : end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        int depth = 0;
        while (!content.empty() && content.front() == '>') {
            ++depth;
            content.remove_prefix(1);
        }
        if (!content.empty() && content.front() == ' ')
            content.remove_prefix(1);   // space-stuffing (or the blank after the quote marks)
        const bool signature = content == "-- ";
        const bool flowed = !signature && !content.empty() && content.back() == ' ';
        if (!open || depth != openDepth || signature) {
            if (open)
                out += "\r\n";   // a paragraph that a line of another depth ends
            if (depth)
                out.append(static_cast<std::size_t>(depth), '>').append(" ");
        }
        if (flowed && delSp)
            content.remove_suffix(1);
        out += content;
        open = flowed;
        openDepth = depth;
        if (!flowed && broken)
            out += "\r\n";
    }
    return out;
}

void DecodeHtmlReferences(std::string& text)
{
    // char-start: '&' is below 0x40, never the second byte of a Shift-JIS character.
    if (text.find('&') == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size());
    const std::string_view in = text;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '&')
            i += DecodeHtmlEntity(in.substr(i), out) - 1;
        else
            out += in[i];
    }
    text = std::move(out);
}

void HtmlToDisplayText(std::string& text, const CMailParseState& state)
{
    const bool keepBreaks = state.Flags & kParseKeepBreaks;
    const std::string_view in = text;
    std::string out;
    out.reserve(in.size());
    bool inTag = false, pre = false, style = false, script = false, title = false;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '<') {
            inTag = true;
            const std::string_view name = in.substr(i + 1);
            // Pages hold many tags: only the names that begin with the tag's letter are compared.
            const char lead = name.empty() ? '\0' : name[0] >= 'A' && name[0] <= 'Z' ? static_cast<char>(name[0] + 32) : name[0];
            auto is = [&](std::string_view tag) { return lead == tag[0] && MatchPrefixNoCase(name, tag) != 0; };
            if (is("br") || is("p ") || is("p>") || is("/p") || is("/tr") || is("/div"))
                out += keepBreaks ? "<br>" : "\r\n";
            if (is("pre"))
                pre = true;
            else if (is("style"))
                style = true;
            else if (is("script"))
                script = true;
            else if (is("/style"))
                style = false;
            else if (is("/script"))
                script = false;
            else if (is("title"))
                title = true;
            else if (is("/title"))
                title = false;
            continue;
        }
        if (inTag) {
            if (c == '>' && !script)
                inTag = false;
            continue;
        }
        if (style || script || title)
            continue;
        if (keepBreaks) {
            if (pre && c == '\n')
                out += "<br>";
            else
                out += c;
        } else if (c == '&') {
            i += DecodeHtmlEntity(in.substr(i), out) - 1;
        } else {
            out += c;
        }
    }
    text = std::move(out);
}
