// The stored-mail parser: one pass over a stored RFC 822 / MIME file that fills a CMailEntry,
// decodes the parts (attachments and inline images into the attachment folder) and gives the
// mail's display form (its text, or HTML through the installed display pages).
#pragma once

#include "core/base64.h"
#include "core/mail_records.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Flags of one parse (bits of one word).
enum StoredMailFlag : int {
    kParseAttachmentLinksA = 0x2,   // with 0x10: a text display gets the attachment links
    kParseNoHeaderBlock = 0x4,      // HTML output without the header table
    kParseKeepBreaks = 0x8,         // HTML-to-text keeps line breaks as "<br>"
    kParseAttachmentLinksB = 0x10,
    kParseRawText = 0x20,           // the decoded text part unchanged (no HTML)
    kParseHeaderOnly = 0x40,        // the body is not parsed, nothing is written
    kParseHtml = 0x80,              // HTML parts through the display cleaner
    kParseSavePage = 0x100,         // (the whole word) a page saved with relative links
    kParseRelativeLinks = 0x200,    // attachment links relative to the sync folder
    kParseWindowUpdate = 0x800,     // the preview pane is refreshed; a newer request stops it
    kParseNoAttachmentLinks = 0x1000,
    kParseFirstLines = 0x2000,      // only the first 500 lines
    kParseMarkSmime = 0x4000,
    kParseMarkEncrypted = 0x8000,
};

// Content classes, charsets, encodings and part flags of a SubHeader.
enum ContentClass : int { kClassNone = 0, kClassText = 1, kClassFile = 2, kClassHtml = 3, kClassDeliveryStatus = 4 };
enum PartCharset : int { kCharsetNone = 0, kCharsetJis = 1, kCharsetSjis = 2, kCharsetUtf8 = 3, kCharsetAscii = 4, kCharsetUtf7 = 5 };
enum PartEncoding : int { kEncodingNone = 0, kEncoding7bit = 1, kEncodingBase64 = 2, kEncodingQp = 3 };
// kPartInlineText: an inline text that has a file name is saved as a file and shown as text too.
enum PartFlag : int { kPartFile = 0x1, kPartSignature = 0x2, kPartFlowed = 0x8, kPartEnveloped = 0x10,
                      kPartInlineText = 0x20, kPartDelSp = 0x40 };

// One MIME part; the first part of a parse is the mail's top header.
struct SubHeader {
    std::string Name;                       // "name="; an inline image's saved path after saving
    std::string FileName;                   // "filename=" (decoded, safe for a file name)
    // A raw "filename=" / "name=" that reads either way and that nothing of the mail had decided
    // at the end of the part's header (a file before the mail's text): read again at the end.
    std::string UndecidedFileName;
    std::string UndecidedName;
    std::string SavedPath;                  // where an attachment part was written
    std::string Boundary;                   // "boundary=" as it stands (case and dashes kept)
    std::string ContentId;                  // without the angle brackets
    std::string MimeType;                   // "image/png": the Content-Type, lower case
    // A picture saved under a made name for the HTML: the name it is listed under when no
    // HTML of the mail shows it.
    std::string ListName;
    // Saved as a picture for the HTML (its path in Name), not as a file of the list: the
    // signature and the encrypted data of an S/MIME mail, saved as files and then taken off
    // the list, never are.
    bool SavedForHtml = false;
    // The part's header fields as collected, each unfolded onto one line.
    std::vector<std::string> HeaderFields;
    std::string Data;                       // collected and decoded content
    bool HasData = false;
    // The break that ended the last line of a part saved as a file, not written yet: the break
    // before a boundary line belongs to the boundary. The bytes the file holds ("\r\n", "\n" or
    // "\r"), or CR LF where an encoding says the line ends.
    std::string PendingBreak;
    bool Multipart = false;                 // the part's Content-Type is multipart/
    // The multipart whose boundary began the part (null for the top header).
    SubHeader* Parent = nullptr;
    // A multipart/related: the content id its "start" parameter names as its root (without the
    // angle brackets); empty: the first part is the root (RFC 2387).
    bool Related = false;
    std::string Start;
    // The part lies in a multipart/related outside its root: it is no text of the mail's body
    // but a thing the root refers to, or an attachment (as Python's email package reads it).
    // A part whose disposition asks for it inline is shown all the same.
    bool OffRoot = false;
    bool DispositionInline = false;
    bool InDigest = false;                  // a part of a multipart/digest: message/rfc822 by default
    brl::Base64Stream Base64;               // the decoder of a Base64 part saved as a file
    bool Base64Damaged = false;             // Base64 lines held bytes outside the alphabet
    bool QpDamaged = false;                 // a "=" began no escape and was kept as written
    int ContentClass = kClassNone;
    int Charset = kCharsetNone;
    std::string CharsetName;                // the "charset=" value as given
    int PartFlags = 0;
    int Encoding = kEncodingNone;
    int Priority = 0;                       // top header: X-Priority
    int ReadReceipt = 0;                    // top header: Disposition-Notification-To
};

// The header a pending (possibly folded) top-header line belongs to.
enum class PendingHeader { None, Date, From, To, Cc, ReplyTo, Subject, ThreadTopic, Mailer, ThreadIndex, MessageId,
                           References, Received, Skipped };

// One parse, created per call: nothing of it is shared between two parses.
struct CMailParseState {
    bool TextOfHtml = false;   // the text form was made of an HTML part
    std::string AttachmentFolder;
    std::string AttachmentFolderRelative;
    int State = 1;                          // 1 top header, 4 part header, 5 part body,
                                            // 6 preamble or epilogue (not shown)
    // The multipart whose preamble is being read, and the preamble's lines: shown as the
    // part's text when its boundary never comes.
    SubHeader* PreambleOf = nullptr;
    std::vector<std::string> Preamble;
    // The header being read has a field already (a continuation line before any is no header),
    // and its last line was collected into the part's fields (a continuation line joins it).
    bool HeaderFieldSeen = false;
    bool FieldOpen = false;
    bool PartEndedByBoundary = false;       // the part being finished ended at a boundary line
    bool LastLineUnended = false;           // the mail's last line has no line break
    bool ToSeen = false;                    // a To field was read: a second one adds to it
    bool CcSeen = false;
    bool IsMultipart = false;
    bool IsMixed = false;                   // the top header is multipart/mixed, whose parts are attachments
    int Flags = 0;
    std::string CurrentLine;
    std::string CurrentBreak;               // the bytes that ended CurrentLine in the file
    CMailEntry* Entry = nullptr;
    SubHeader* CurrentPart = nullptr;
    std::vector<std::unique_ptr<SubHeader>> Parts;   // Parts[0] is the top header

    // The pending top-header line and which header it is.
    PendingHeader Pending = PendingHeader::None;
    std::string PendingText;
    // A raw top-header value that reads both as UTF-8 and as half-width kana waits, with every
    // value after it (their order is kept), until the mail says which its mailer wrote: a raw
    // value that only one reading takes, the character set of its text, the bytes of a text
    // that names none, or else the doubtful values' likelihoods together (with that text's).
    struct HeldValue {
        PendingHeader header;
        std::string text;
        bool utf8;   // the value's own reading (for a doubtful one, alone)
        bool doubtful;
    };
    std::vector<HeldValue> HeldValues;
    // The top-header values taken into the entry, a bit per PendingHeader.
    unsigned TakenValues = 0;
    int Utf8OnlyValues = 0;   // raw values of the top header only UTF-8 reads
    int SjisOnlyValues = 0;   // raw values that are no valid UTF-8
    long HeldUtf8OverKana = 0;
    // How much the held values whose one character past ASCII stands beside ASCII words or
    // digits fall short of weighing e^15 for UTF-8, which they weigh in a mail that names no
    // content type (CompletePending).
    long HeldLoneShortfall = 0;
    // What the character set of the mail's text says of its writer (1 UTF-8, -1 Shift-JIS),
    // once a part of the text names one: 0 until then.
    int TextCharsetReading = 0;
    // The mail's first text that names no character set, while its bytes are looked at for
    // what they say of its writer (RawTextLineSeen), and what they said: 1 only UTF-8 reads
    // them, -1 only Shift-JIS (or they are ISO-2022-JP), 0 nothing yet.
    const SubHeader* UnnamedText = nullptr;
    std::int64_t UnnamedTextBytes = 0;
    int UnnamedTextReading = 0;
    // The reading the doubtful values were settled with (0: none was held).
    int SettledReading = 0;

    // Boundaries of all parts, exactly as given, for the boundary test.
    struct BoundaryHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_set<std::string, BoundaryHash, std::equal_to<>> Boundaries;
    std::unordered_set<std::string, BoundaryHash, std::equal_to<>> DigestBoundaries;
    // The multipart each boundary belongs to (the last one that named it).
    std::unordered_map<std::string, SubHeader*, BoundaryHash, std::equal_to<>> BoundaryOwners;
    // File names taken in the attachment folder by this parse, and the next number tried.
    std::unordered_map<std::string, int> UsedNames;
    int PartsMet = 0;
    // What the user is told in the preview about parts that could not be read as they stand.
    std::vector<std::string> Notices;
    void AddNotice(std::string notice);

    SubHeader& TopHeader() { return *Parts.front(); }
    void AddBoundary(const std::string& boundary, SubHeader& owner);
};

namespace brl {

// The display pages of stored mail (text as HTML lines, HTML cleaned for display, attachment
// links, the link check). Until they are installed, text is written as it is and HTML parts
// unchanged, and no link is checked.
struct StoredMailDisplay {
    std::function<std::string(const std::string& text, CMailParseState& state)> textToHtml;
    std::function<std::string(const std::string& html, CMailParseState& state)> cleanHtml;
    std::function<std::string(CMailParseState& state)> attachmentLinks;
    std::function<bool(const std::string& displayText)> linksAgree;
};
void SetStoredMailDisplay(StoredMailDisplay display);

// What ShowStoredMail needs of the main window. The main window implements it with queued
// calls to the UI thread, since the preview worker parses too; the defaults do nothing.
class StoredMailWindow {
public:
    virtual ~StoredMailWindow() = default;
    // The id of the list that shows the mail's folder (0 when none).
    virtual int ListIdOf(const std::string& mailPath) { (void)mailPath; return 0; }
    // The list's display state: 2 when a newer display request arrived.
    virtual int DisplayState(int listId) { (void)listId; return 0; }
    virtual void SetDisplayState(int listId, int state) { (void)listId; (void)state; }
    // The progress bar 1015 of a large mail (status line 1011 saved and emptied); false when
    // it is in use already, and then no progress is shown.
    virtual bool BeginProgress() { return false; }
    virtual void SetProgress(int percent) { (void)percent; }
    virtual void EndProgress() {}
    // The end of a parse with flag 0x800: view page, notice 1107, button 1016, row marks,
    // timer 1 and the message 0x4F79 that shows the page.
    virtual void DisplayFinished(const std::string& mailPath, const std::string& displayPath, const CMailEntry& entry,
                                 int flags)
    {
        (void)mailPath; (void)displayPath; (void)entry; (void)flags;
    }
};

// One parse request.
struct StoredMailRequest {
    int flags = 0;
    std::string mailPath;             // the file, or the mail text itself with entry bit 0x200
    std::string attachmentFolder;
    StoredMailWindow* window = nullptr;   // null: the window-less pass of RenderStoredMail
    // Set, when given, to whether the text form was made of an HTML part (a mail without a
    // text part): with flag 0x8 that text is HTML still.
    bool* textOfHtml = nullptr;
};

// Parses the mail into `entry` (added to, never cleared) and gives the display form in
// `output`. False when the mail cannot be read. Shows no message.
bool ParseStoredMail(const StoredMailRequest& request, CMailEntry& entry, std::string& output);

// A stored mail used as a body: its text (html false) or its HTML display form (html true),
// handed back in memory so that no two users share a scratch file. Empty when unreadable.
std::string RenderStoredMailBody(const std::string& mailPath, bool html, const std::string& attachmentFolder);
// The header block a stored mail keeps for a send of it (the 0x1080 pass): its header lines
// that are not kept in other fields of the entry, joined by CR LF.
std::string StoredMailHeaderBlock(const std::string& mailPath, const std::string& attachmentFolder);

// The folder Attf of the mail root, where decoded attachments and inline images go.
std::string GetAttachmentFolder();
// Temp.txt of the temporary folder; a parse never writes it on its own (see the callers).
std::string GetTempTxtPath();

} // namespace brl

// The main window's pass: the display file is written (when named) and returned, empty with
// flags 0x40 or 0x800 or when the mail cannot be read.
std::string ShowStoredMail(int flags, const std::string& mailPath, const std::string& displayPath,
                           const std::string& attachmentFolder, CMailEntry& entry, brl::StoredMailWindow& window);
// The window-less pass of the send and the preview.
std::string RenderStoredMail(int flags, const std::string& mailPath, const std::string& displayPath,
                             const std::string& attachmentFolder, CMailEntry& entry);

// --- Helpers of the parse, one per step -----------------------------------------------------

// Top header: mode 0 starts it, 1 takes CurrentLine, 2 ends it.
void ParseTopHeaderLine(CMailParseState& state, int mode);
// The held top-header values (CMailParseState::HeldValues) read as the mail says, with
// `textPart` the part whose character set tells what the mail's text is written in (null:
// none). With `last` false they wait on when neither another value nor that character set
// decides; when `textPart` is a text that names no set, they wait for its bytes
// (RawTextLineSeen, PartTextEnded), and a call with a null `textPart` settles them.
void SettleHeldTopValues(CMailParseState& state, const SubHeader* textPart, bool last);
// How the mail says its writer wrote a raw text that reads both as UTF-8 and as half-width
// kana: 1 UTF-8, -1 Shift-JIS, 0 it does not say (yet). The top header's raw values that only
// one reading takes, else the character set of `ownPart` (a text part; may be null), else that
// of the mail's text as far as it has been read, else the bytes of a text that names none.
int RawTextReading(const CMailParseState& state, const SubHeader* ownPart);
// A raw line of the text CMailParseState::UnnamedText: where only one reading takes it, the
// held values are settled as it says; after the first 32 KiB, as the mail has said.
void RawTextLineSeen(CMailParseState& state, std::string_view line);
// How many more bytes of the text CMailParseState::UnnamedText are looked at, as
// RawTextLineSeen counts them (each line and two for its break).
std::int64_t RawTextBytesLeft(const CMailParseState& state);
// The end of a part: when it was the text looked at, the held values are settled.
void PartTextEnded(CMailParseState& state, const SubHeader& part);
// The Content fields of a part's header (Content-Type with its parameters, the transfer
// encoding, the disposition with its file name, the content id) read into `part`; `top` for
// the mail's own header, which also gives the S/MIME marks, the flowed format, the priority and
// the read receipt.
void ReadContentFields(CMailParseState& state, SubHeader& part, bool top);
// A header line into the part's fields: a continuation line (one that begins with a blank)
// joins the field collected last.
void CollectHeaderField(CMailParseState& state, SubHeader& part, std::string_view line);
// Whether a header line is a field ("Name:" of printable characters without blanks, blanks
// allowed before the colon as RFC 5322's obsolete syntax does) or the continuation of one (it
// begins with a blank): the first other line begins the body.
bool IsHeaderFieldLine(std::string_view line);
// The length of `line` up to and including its colon when it is the header field `name` (given
// without the colon; ASCII letters without case), blanks allowed before the colon; 0 otherwise.
std::size_t MatchFieldName(std::string_view line, std::string_view name);
// A "charset=" value: the charset code, or `current` when it is not known.
int ParseCharsetParameter(std::string_view value, int current);
// The name a "charset=" value gives (quotes dropped).
std::string CharsetNameOf(std::string_view value);
// A text part's content in Shift-JIS: UTF-8 and every other character set iconv knows are
// converted ('?' for what CP932 lacks); Shift-JIS, ISO-2022-JP (converted before) and unknown
// sets stay as they are; a text that names no set (or us-ascii) is UTF-8 when plainly so, and
// when it reads both ways, as `told` says (RawTextReading, or the held values' reading).
std::string PartTextToSjis(const SubHeader& part, int told);
// Whether the part's text is in a character set that iconv converts at output (EUC-JP,
// ISO-2022-JP-2 ...): its bytes are then collected as they stand.
bool IsConvertedByName(const SubHeader& part);

// The files whose raw names were read before the mail said how its writer wrote (a file before
// the mail's first text part) are named again as its text's character set says, and renamed.
void RereadUndecidedNames(CMailParseState& state);
// The parts of a multipart/related outside its root (the part its "start" names, else its
// first) are marked OffRoot: they are not shown as the mail's text.
void MarkRelatedRoots(CMailParseState& state);
// The pictures that no shown HTML of the mail shows (by "cid:" and their content id) become
// attachments, listed under their own name or a made one with their type's extension; so do
// the texts outside a related root that it does not show.
void ListUnshownPictures(CMailParseState& state);

// Part header and body: mode 0 starts, 1 takes CurrentLine, 2 finishes.
void ParsePartHeaderLine(CMailParseState& state, int mode);
void ParsePartBodyLine(CMailParseState& state, int mode);

// Whether a line is a boundary line of any part of the parse: "--", a boundary exactly (case
// kept), then "--" for the closing one, then only blanks. 0 no, 1 a boundary, 2 a closing one;
// `boundary`, when given, gets the boundary the line names (a view into `line`).
int IsBoundaryLine(std::string_view line, const CMailParseState& state, std::string_view* boundary = nullptr);
// False for a text of only CR LF, full-width blanks and '@'.
bool HasVisibleText(std::string_view text);
// "\r\n..\r\n" becomes "\r\n.\r\n".
std::string UndoDotStuffing(std::string_view text);
// A flowed text (RFC 3676) with its soft breaks joined: a line ending in a blank joins the next
// line of the same quote depth (with `delSp` the blank goes too); the signature line "-- " is
// never joined; space-stuffing is undone and quoted lines keep their depth as ">" marks.
std::string JoinFlowedLines(std::string_view text, bool delSp);
// An HTML part as text, for a mail without a text part; with parse flag 0x8 line breaks are
// written as "<br>" and character references stay as written: that text is HTML still.
void HtmlToDisplayText(std::string& text, const CMailParseState& state);
// The character references of a CP932 text read as the characters they stand for, as a page
// shows them (a character CP932 lacks as '?'); the rest stays as it stands.
void DecodeHtmlReferences(std::string& text);
