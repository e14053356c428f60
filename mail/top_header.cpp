// The top header of a stored mail: folded lines collected, the kept values decoded into the
// entry, and the Content fields read at the end of the header.
#include "mail/stored_mail.h"

#include "core/charset.h"
#include "core/dates.h"
#include "core/sjis.h"
#include "core/text_encoding.h"
#include "mail/header_decode.h"
#include "platform/charset_aliases.h"
#include "platform/codec.h"

#include <algorithm>

namespace {

struct TopHeaderKey {
    std::string_view name;   // the field's name, without its colon
    PendingHeader header;
    bool wholeLine;    // the pending text is the whole line ("From:" and the value) rather than the value
    bool blankAfter;   // the colon must be followed by a blank, which is not part of the value
};

// Tried in this order; the first match wins.
constexpr TopHeaderKey kTopHeaderKeys[] = {
    {"Date", PendingHeader::Date, false, false},
    {"From", PendingHeader::From, true, false},
    {"To", PendingHeader::To, true, false},
    {"Cc", PendingHeader::Cc, true, false},
    {"Reply-To", PendingHeader::ReplyTo, false, true},
    {"Subject", PendingHeader::Subject, false, true},
    {"Thread-Topic", PendingHeader::ThreadTopic, false, true},
    {"x-Mailer", PendingHeader::Mailer, false, true},
    {"User-Agent", PendingHeader::Mailer, false, true},
    {"Thread-Index", PendingHeader::ThreadIndex, false, true},
    {"Message-ID", PendingHeader::MessageId, false, true},
    {"References", PendingHeader::References, false, true},
    {"Return-Path", PendingHeader::Skipped, false, false},
    {"Delivered-To", PendingHeader::Skipped, false, false},
};

void AppendJoined(std::string& text, std::string_view piece, std::string_view separator)
{
    if (!text.empty())
        text += separator;
    text += piece;
}

// A To or Cc field (`value` the whole line) into the entry's line "To: ..." : a second field of
// the same name adds its addresses, as every receiver of the mail got it.
void JoinAddressField(bool& seen, std::string& line, std::string_view label, std::string_view value)
{
    value = value.substr(std::min(value.find(':') + 1, value.size()));
    value = value.substr(SkipSpaces(value));
    if (!seen)
        line.assign(label).append(value);
    else if (!value.empty())
        line.append(line.size() > label.size() ? ", " : "").append(value);
    seen = true;
}

// A decoded value into the entry.
void TakeValue(CMailParseState& state, PendingHeader header, std::string value)
{
    CMailEntry& entry = *state.Entry;
    // A field RFC 5322 allows once is read from its first occurrence, as Python's email and the
    // common mail programs read it: a second From is most often a forger's, put where a reader
    // taking the last would show it.
    const bool once = header != PendingHeader::To && header != PendingHeader::Cc && header != PendingHeader::Received;
    const unsigned bit = 1u << static_cast<unsigned>(header);
    if (once && (state.TakenValues & bit))
        return;
    state.TakenValues |= bit;
    switch (header) {
    case PendingHeader::From:
        SplitNameAndAddress(std::string_view(value).substr(std::min<std::size_t>(5, value.size())), entry.m_fromAddress,
                            entry.m_fromName);
        break;
    case PendingHeader::To: JoinAddressField(state.ToSeen, entry.m_toLine, "To: ", value); break;
    case PendingHeader::Cc: JoinAddressField(state.CcSeen, entry.m_ccLine, "Cc: ", value); break;
    case PendingHeader::Date: {
        // A date shown as written is shown without the blanks around it.
        std::string_view date = std::string_view(value).substr(SkipSpaces(value));
        while (!date.empty() && (date.back() == ' ' || date.back() == '\t'))
            date.remove_suffix(1);
        entry.m_date = ConvertMailDateToDisplay(date);
        break;
    }
    case PendingHeader::ReplyTo: entry.m_replyTo = std::move(value); break;
    case PendingHeader::Subject: entry.m_subject = std::move(value); break;
    case PendingHeader::ThreadTopic: entry.m_threadTopic = std::move(value); break;
    case PendingHeader::Mailer: entry.m_mailer = std::move(value); break;
    case PendingHeader::ThreadIndex: entry.m_threadIndex = std::move(value); break;
    case PendingHeader::MessageId: entry.m_messageId = std::move(value); break;
    case PendingHeader::References: entry.m_references = std::move(value); break;
    case PendingHeader::Received: AppendJoined(entry.m_received, value, "\r\n"); break;
    default: break;
    }
}

// One character past ASCII beside ASCII words or digits ("3º lugar", "α 2", "Zoom в 10") in a
// mail that names no content type, whose text says nothing (ASCII, or none), weighs e^15 for
// UTF-8 at least. Japanese mailers that write raw Shift-JIS headers write Japanese texts, which
// decide, and a kana word of two beside ASCII in such a mail is far rarer than a price, an
// ordinal, a unit or a one-letter word of a European mailer's subject. Alone, with nothing of
// its mail to weigh with it, the value's own likelihood decides (a word of two kana, "ﾎｳ",
// "ﾐｵ", is as often the same bytes). A character CP932 lacks that stands as a word of two kana
// does ("Fw: ﾈｵ 77") gains nothing: the program would show it as '?', where the kana reading
// shows the word a Japanese mailer wrote.
constexpr long kLoneInPlainMail = 60;

void CompletePending(CMailParseState& state)
{
    const PendingHeader pending = state.Pending;
    state.Pending = PendingHeader::None;
    if (pending == PendingHeader::None || pending == PendingHeader::Skipped)
        return;
    if ((state.Flags & kParseRelativeLinks) || pending == PendingHeader::Date) {
        TakeValue(state, pending, state.PendingText);
        state.PendingText.clear();
        return;
    }
    const std::string& text = state.PendingText;
    long utf8OverKana = 0;
    bool lone = false;
    // A line kept whole is weighed without its field's name and the blanks after it: "From" is
    // no ASCII word beside a name of two kana ("From: ﾐｷ <miki@example.jp>"), and the name
    // stands first in its value.
    const bool wholeLine = pending == PendingHeader::From || pending == PendingHeader::To ||
                           pending == PendingHeader::Cc || pending == PendingHeader::Received;
    std::size_t valueAt = wholeLine ? std::min(text.find(':') + 1, text.size()) : 0;
    valueAt += wholeLine ? SkipSpaces(std::string_view(text).substr(valueAt)) : 0;
    const RawValueReading reading = ReadingsOfRawValue(std::string_view(text).substr(valueAt), utf8OverKana, &lone,
                                                       wholeLine && pending != PendingHeader::Received);
    const bool doubtful = reading == RawValueReading::Either;
    // Received lines are written by the servers on the way, not by the mail's writer.
    if (pending != PendingHeader::Received) {
        state.Utf8OnlyValues += reading == RawValueReading::Utf8Only ? 1 : 0;
        state.SjisOnlyValues += reading == RawValueReading::SjisOnly ? 1 : 0;
        state.HeldUtf8OverKana += doubtful ? utf8OverKana : 0;
        state.HeldLoneShortfall += doubtful && lone ? std::max(0L, kLoneInPlainMail - utf8OverKana) : 0;
    }
    const bool utf8 = reading == RawValueReading::Utf8Only || (doubtful && utf8OverKana > 0);
    if (doubtful || !state.HeldValues.empty()) {
        if (state.HeldValues.empty())
            state.HeldValues.reserve(16);
        state.HeldValues.push_back({pending, std::move(state.PendingText), utf8, doubtful});
    } else {
        TakeValue(state, pending, DecodeHeaderValueAs(text, utf8));
    }
    state.PendingText.clear();
}

// The first bytes of a text that names no character set looked at for what they say of its
// writer: far more than a letter or a greeting takes, and little for the list to read on.
constexpr std::int64_t kRawTextLookBytes = 32 * 1024;

// A text of the mail (not a file) whose bytes are kept as they come and name no character set
// (none, or only us-ascii).
bool IsUnnamedRawText(const SubHeader& part)
{
    return (part.ContentClass == kClassNone || part.ContentClass == kClassText || part.ContentClass == kClassHtml)
           && !part.Multipart && !(part.PartFlags & kPartFile) && part.Encoding != kEncodingQp
           && part.Encoding != kEncodingBase64
           && (part.Charset == kCharsetAscii || (part.Charset == kCharsetNone && part.CharsetName.empty()));
}

// Whether a raw line holds an escape into the kanji set of ISO-2022-JP (ESC $ B, ESC $ @). The
// line may be Shift-JIS or UTF-8, but ESC (1B) is no byte of a character of either: no second
// byte of Shift-JIS (those are 40 and up) nor any byte of a UTF-8 sequence past ASCII, so a
// search for it lands only on an escape.
bool HoldsJisKanjiEscape(std::string_view line)
{
    for (std::size_t esc = line.find('\x1B'); esc != std::string_view::npos; esc = line.find('\x1B', esc + 1)) {
        if (esc + 2 < line.size() && line[esc + 1] == '$' && (line[esc + 2] == 'B' || line[esc + 2] == '@'))
            return true;
    }
    return false;
}

// What the character set a part names says of the mail's writer: 1 UTF-8, -1 a Japanese
// mailer's Shift-JIS or ISO-2022-JP, 0 nothing (us-ascii, none, another set).
int CharsetReading(const SubHeader& part)
{
    if (part.Charset == kCharsetUtf8)
        return 1;
    if (part.Charset == kCharsetJis || part.Charset == kCharsetSjis)
        return -1;
    if (part.CharsetName.empty())
        return 0;
    const std::string name = brl::CanonicalCharsetName(CharsetNameOf(part.CharsetName));
    for (std::string_view japanese : {"CP932", "WINDOWS-31J", "ISO-2022-JP-2", "ISO-2022-JP-3", "SHIFT_JISX0213"}) {
        if (CompareTextNoCase(name, japanese) == 0)
            return -1;
    }
    return 0;
}

} // namespace

int RawTextReading(const CMailParseState& state, const SubHeader* ownPart)
{
    // A value only one reading takes tells what the mailer wrote; values of both kinds (a
    // relay's damage, a header added on the way) tell nothing. The values come before any
    // character set: they are the header's own bytes, while a text may have been converted on
    // the way, and an attached text's set is that of the file, not of its mailer.
    if (state.Utf8OnlyValues && !state.SjisOnlyValues)
        return 1;
    if (state.SjisOnlyValues && !state.Utf8OnlyValues)
        return -1;
    if (ownPart && (ownPart->ContentClass == kClassText || ownPart->ContentClass == kClassHtml)) {
        if (const int reading = CharsetReading(*ownPart))
            return reading;
    }
    if (state.TextCharsetReading)
        return state.TextCharsetReading;
    return state.UnnamedTextReading;
}

void SettleHeldTopValues(CMailParseState& state, const SubHeader* textPart, bool last)
{
    if (textPart && !state.TextCharsetReading)
        state.TextCharsetReading = CharsetReading(*textPart);
    // A text that names no set may say by its bytes, which come next.
    if (textPart && !state.TextCharsetReading && !state.UnnamedText && !state.UnnamedTextReading
        && IsUnnamedRawText(*textPart))
        state.UnnamedText = textPart;
    if (state.HeldValues.empty())
        return;
    int reading = RawTextReading(state, nullptr);
    if (!reading && (!last || (textPart && state.UnnamedText)))
        return;
    if (!reading) {
        const bool namesNoType = state.TopHeader().MimeType.empty();
        reading = state.HeldUtf8OverKana + (namesNoType ? state.HeldLoneShortfall : 0) > 0 ? 1 : -1;
    }
    state.SettledReading = reading;
    std::vector<CMailParseState::HeldValue> held = std::move(state.HeldValues);
    state.HeldValues.clear();
    for (CMailParseState::HeldValue& value : held)
        TakeValue(state, value.header, DecodeHeaderValueAs(value.text, value.doubtful ? reading > 0 : value.utf8));
}

void RawTextLineSeen(CMailParseState& state, std::string_view line)
{
    int says = HoldsJisKanjiEscape(line) ? -1 : 0;   // ISO-2022-JP, the Japanese mailers' text
    long utf8OverKana = 0;
    switch (says ? RawValueReading::Ascii : ReadingsOfRawValue(line, utf8OverKana)) {
    case RawValueReading::Utf8Only: says = 1; break;
    case RawValueReading::SjisOnly: says = -1; break;
    case RawValueReading::Either: state.HeldUtf8OverKana += utf8OverKana; break;   // more of the writer's text
    default: break;
    }
    state.UnnamedTextBytes += static_cast<std::int64_t>(line.size()) + 2;
    if (!says && state.UnnamedTextBytes < kRawTextLookBytes)
        return;
    state.UnnamedTextReading = says;
    state.UnnamedText = nullptr;
    SettleHeldTopValues(state, nullptr, true);
}

std::int64_t RawTextBytesLeft(const CMailParseState& state)
{
    return kRawTextLookBytes - state.UnnamedTextBytes;
}

void PartTextEnded(CMailParseState& state, const SubHeader& part)
{
    if (&part != state.UnnamedText)
        return;
    state.UnnamedText = nullptr;
    SettleHeldTopValues(state, nullptr, true);
}

void CMailParseState::AddNotice(std::string notice)
{
    // One line per kind of trouble is enough: the first parts named show what it is.
    if (Notices.size() < 3 && std::find(Notices.begin(), Notices.end(), notice) == Notices.end())
        Notices.push_back(std::move(notice));
}

void CMailParseState::AddBoundary(const std::string& boundary, SubHeader& owner)
{
    if (boundary.empty())
        return;
    Boundaries.insert(boundary);
    BoundaryOwners.insert_or_assign(boundary, &owner);
}

void ParseTopHeaderLine(CMailParseState& state, int mode)
{
    if (mode == 0) {
        state.Parts.push_back(std::make_unique<SubHeader>());
        state.CurrentPart = state.Parts.back().get();
        state.Pending = PendingHeader::None;
        state.PendingText.clear();
        state.HeaderFieldSeen = false;
        state.FieldOpen = false;
        state.HeldValues.clear();
        state.Utf8OnlyValues = state.SjisOnlyValues = 0;
        state.HeldUtf8OverKana = 0;
        state.HeldLoneShortfall = 0;
        state.TextCharsetReading = 0;
        state.TakenValues = 0;
    }
    const std::string& line = state.CurrentLine;
    // Only a line read is a continuation: at the header's end, the last line read is complete.
    const bool continuation = mode == 1 && !line.empty() && line[0] == ' ';
    if (continuation && state.Pending != PendingHeader::None) {
        if (state.Pending != PendingHeader::Skipped) {
            std::size_t blanks = SkipSpaces(line);
            state.PendingText.append(line, blanks - 1, std::string::npos);
        }
        return;
    }
    CompletePending(state);
    if (mode != 1) {
        if (mode == 2) {
            ReadContentFields(state, state.TopHeader(), true);
            state.TopHeader().HeaderFields.clear();
            // A multipart's own header names no character set: its first text part may.
            SettleHeldTopValues(state, &state.TopHeader(), !state.TopHeader().Multipart);
        }
        return;
    }
    state.HeaderFieldSeen = true;
    if (!continuation)
        state.FieldOpen = false;
    // A POP3 server's reply left at the top of a saved mail.
    if (MatchPrefixNoCase(line, "+OK"))
        return;
    for (const TopHeaderKey& key : kTopHeaderKeys) {
        std::size_t len = MatchFieldName(line, key.name);
        if (!len || (key.blankAfter && (len >= line.size() || line[len] != ' ')))
            continue;
        // A skipped line sets no mark: its continuation lines count as unknown lines.
        if (key.header != PendingHeader::Skipped) {
            state.Pending = key.header;
            len += key.blankAfter ? 1 : 0;
            state.PendingText = key.wholeLine ? std::string(key.name).append(":").append(line, len) : line.substr(len);
        }
        return;
    }
    if (MatchFieldName(line, "Received")) {
        if (state.CurrentPart->HeaderFields.empty()) {
            state.Pending = PendingHeader::Received;
            state.PendingText = line;
        } else {
            state.Pending = PendingHeader::Skipped;   // skipped with its continuation lines
        }
        return;
    }
    CollectHeaderField(state, *state.CurrentPart, line);
    AppendJoined(state.Entry->m_otherHeaders, line, "\r\n");
}

int ParseCharsetParameter(std::string_view value, int current)
{
    constexpr std::pair<std::string_view, int> kCharsets[] = {
        {"us-ascii", kCharsetAscii}, {"iso-2022-jp", kCharsetJis}, {"shift_jis", kCharsetSjis},
        {"utf-8", kCharsetUtf8},     {"utf-7", kCharsetUtf7},
    };
    // The whole name, or an alias of it ("utf8", "sjis"): "iso-2022-jp-2" is another set, which
    // iconv reads.
    const std::string name = brl::CanonicalCharsetName(CharsetNameOf(value));
    for (const auto& [known, code] : kCharsets) {
        if (CompareTextNoCase(name, known) == 0)
            return code;
    }
    return current;
}

std::string CharsetNameOf(std::string_view value)
{
    value = value.substr(SkipSpaces(value));
    if (value.starts_with('"'))
        value.remove_prefix(1);
    return std::string(value.substr(0, std::min(value.find_first_of("\"; \t"), value.size())));
}

bool IsConvertedByName(const SubHeader& part)
{
    return part.Charset == kCharsetNone && !part.CharsetName.empty() && brl::IsKnownCharset(part.CharsetName);
}

std::string PartTextToSjis(const SubHeader& part, int told)
{
    // '?' for what CP932 lacks, as in headers: a blank would hide that a character is missing.
    if (part.Charset == kCharsetUtf8)
        return brl::Utf8ToCp932(part.Data, '?');
    // A text that names no character set (or only us-ascii) is Shift-JIS, unless it is plainly
    // UTF-8, or reads both ways in a mail that says its writer wrote UTF-8.
    const bool unnamed = part.Charset == kCharsetAscii || (part.Charset == kCharsetNone && part.CharsetName.empty());
    if (unnamed && (told > 0 ? brl::IsNonAsciiUtf8(part.Data) : brl::IsUtf8RatherThanCp932(part.Data)))
        return brl::Utf8ToCp932(part.Data, '?');
    if (IsConvertedByName(part)) {
        std::string converted;
        if (brl::CharsetToCp932(part.Data, part.CharsetName, converted))
            return converted;
    }
    return part.Data;
}
