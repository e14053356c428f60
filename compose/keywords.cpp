// The keyword merge: one walk over the text, values from the send job, the clock and the
// signature files, written as text, HTML or the coloured preview page.
#include "compose/keywords.h"

#include "core/address_scan.h"
#include "core/carrier.h"
#include "core/dates.h"
#include "core/server_entry.h"
#include "core/signature_files.h"
#include "core/sjis.h"
#include "core/text_encoding.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"

#include <cstring>

namespace {

using brl::MergeContext;

// The class picks the colour of a value in the preview. Sender values are also the ones that
// MergeKeywords does not report through CountInsertion.
enum class KeywordClass { Sender, Recipient, Dynamic, Emoji };

constexpr std::string_view kPageTail = "</BODY></HTML>\r\n";

// Values for these parts end up in header lines, so MergeKeywords writes them through
// AppendHeaderSafe.
bool IsHeaderPart(int part)
{
    return part == brl::kMergeSubject || part == brl::kMergeTo || part == brl::kMergeAttachment;
}

// The bit that records a keyword without a value in this part; a part not listed gives 0 and so
// adds nothing.
unsigned KeywordCheckBit(int part)
{
    switch (part) {
    case brl::kMergeBody: return brl::kCheckBodyKeyword;
    case brl::kMergeSubject: return brl::kCheckSubjectKeyword;
    case brl::kMergeTo: return brl::kCheckToKeyword;
    case brl::kMergeAttachment: return brl::kCheckAttachmentKeyword;
    default: return 0;
    }
}

// The part of the mail a merge fills, as the user names it.
const char* PartName(int part)
{
    switch (part) {
    case brl::kMergeSubject: return "件名"_sj;
    case brl::kMergeTo: return "宛先"_sj;
    case brl::kMergeAttachment: return "添付ファイル名"_sj;
    default: return "本文"_sj;
    }
}

// A keyword as the user typed it: an HTML body holds it escaped.
std::string KeywordAsTyped(std::string_view keyword)
{
    // Undoes just the two bracket escapes, so "&lt;NAME&gt;" is reported as "<NAME>". Copying byte
    // by byte is enough, because "&" cannot be the second byte of a Shift-JIS character.
    std::string out;
    for (std::size_t i = 0; i < keyword.size();) {
        if (std::size_t n = MatchPrefix(keyword.substr(i), "&lt;")) {
            out += '<';
            i += n;
        } else if ((n = MatchPrefix(keyword.substr(i), "&gt;"))) {
            out += '>';
            i += n;
        } else {
            out += keyword[i++];
        }
    }
    return out;
}

std::string_view SpanOf(KeywordClass cls, int closing)
{
    switch (cls) {
    case KeywordClass::Sender: return PreviewSpanSender(closing);
    case KeywordClass::Recipient: return PreviewSpanRecipient(closing);
    case KeywordClass::Dynamic: return PreviewSpanDynamic(closing);
    case KeywordClass::Emoji: return PreviewSpanEmoji(closing);
    }
    return PreviewSpanMissing(closing);
}

// Appends `value` without CR, LF and NUL (a value bound for a header line).
void AppendHeaderSafe(std::string& out, std::string_view value)
{
    // A line break in a name or signature would end the header line and turn the rest into a line
    // of its own. "A\r\nB" becomes "AB".
    for (char c : value)
        if (c != '\r' && c != '\n' && c != '\0')
            out.push_back(c);
}

// One digit 1..maxDigit after `prefix` and the terminator right after it.
std::size_t MatchDigitTag(std::string_view text, std::string_view prefix, std::string_view terminator, int maxDigit,
                          int& digit)
{
    // For "DATE3>" with `maxDigit` 7 the prefix takes 4, the digit 1 and the terminator 1, so the
    // result is 6. "DATE>", "DATE8>" and "DATE12>" give 0, and `digit` is written only on a match.
    const std::size_t n = MatchPrefixNoCase(text, prefix);
    if (!n || n >= text.size())
        return 0;
    const char c = text[n];
    if (c < '1' || c > '0' + maxDigit)
        return 0;
    const std::size_t t = MatchPrefix(text.substr(n + 1), terminator);
    if (!t)
        return 0;
    digit = c - '0';
    return n + 1 + t;
}

bool IsUrlEnd(std::string_view text, std::size_t i)
{
    const char c = text[i];
    // A double quote ends the link too: inside the href it would end the attribute.
    if (c == '\0' || c == '\t' || c == ' ' || c == '<' || c == '>' || c == '"' || c == '\r' || c == '\n')
        return true;
    // A double-byte character ends the link, so Japanese text may follow a URL without a space.
    return IsSjisDoubleByte(text, i);
}

void AppendUrl(std::string& out, std::string_view url)
{
    // "&" is the one character left to escape, since IsUrlEnd has already stopped the URL at
    // quotes and angle brackets.
    for (char c : url) {
        if (c == '&')
            out += "&amp;";
        else
            out.push_back(c);
    }
}

// The rest of a link whose "<a href=\"" is written: the URL, "\">", the URL and "</a>".
void CloseLink(std::string& out, std::string_view url)
{
    AppendUrl(out, url);
    out += "\">";
    AppendUrl(out, url);
    out += "</a>";
}

// The local time of the run, read once per merge call.
struct LazyTime {
    MergeContext& ctx;
    bool have = false;
    std::tm tm{};
    const std::tm& Get()
    {
        // With one reading, a date and a time in the same text cannot fall on different sides of
        // midnight.
        if (!have) {
            tm = ctx.LocalNow();
            have = true;
        }
        return tm;
    }
};

// The forms of 〜 − ‖ — ¢ £ ¬ of a value from a file of its own: the file's set, and where it holds
// both forms of one, the form of each in the value.
struct ValueForms {
    unsigned jisForms = 0;
    brl::JisFormsEach each;
};

// `fileForms`, when given, receives a signature file's forms of 〜 − ‖ — ¢ £ ¬.
std::string DateTimeSignValue(std::string_view keyword, int digit, const CSendJob& job, MergeContext& ctx,
                              LazyTime* lazy, bool* signatureStandIns = nullptr, ValueForms* fileForms = nullptr)
{
    // Without a LazyTime each call asks the context for the time again, as the two single-tag
    // functions below do.
    auto localTime = [&]() -> std::tm {
        if (lazy)
            return lazy->Get();
        return ctx.LocalNow();
    };
    // The names are compared exactly; ParseDateTimeSign accepts any case in the text but passes
    // these upper-case constants.
    if (keyword == "DATE")
        return brl::FormatDateKeyword(digit, localTime());
    if (keyword == "TIME")
        return brl::FormatTimeKeyword(digit, localTime());
    // A signature read with characters Shift-JIS lacks goes in with their stand-ins, and the
    // merge says so.
    auto noteStandIns = [&](const brl::TextFileReading& reading, const std::string& file) {
        if (reading.standInPlaces.empty())
            return;
        if (signatureStandIns)
            *signatureStandIns = true;
        std::string codes;
        // Each character is listed by its code point with at least four digits, for instance "
        // U+00E9".
        for (const brl::UnmappedCharacter& u : reading.unmapped)
            codes += brl::Format(" U+%04X", static_cast<unsigned>(u.codePoint));
        ctx.NoteProblem(brl::Format("署名ファイル %s のShift-JISにない文字が「〓」になります:%s"_sj, file.c_str(),
                                    codes.c_str()));
    };
    if (keyword == "SIGNP") {
        std::string bytes;
        // No path or an unreadable file gives an empty value, which MergeKeywords then reports as
        // a keyword without a value.
        if (job.m_sign.empty() || !brl::ReadWholeFile(job.m_sign, bytes))
            return {};
        brl::TextFileReading reading;
        bytes = brl::ReadTextFileBytes(job.m_sign, std::move(bytes), reading);
        noteStandIns(reading, job.m_sign);
        // The file is inserted as text: a NUL would end it.
        if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos)
            bytes.resize(nul);
        // The forms are taken after the cut at the NUL, so they are built from the text that is
        // returned.
        if (fileForms)
            *fileForms = {reading.jisForms, brl::JisFormsEachOf(bytes, reading)};
        return bytes;
    }
    // Digits 1 to 3 select the entries 0 to 2. The set is loaded anew for each such tag, and a
    // digit outside the range falls through to the empty value.
    if (keyword == "SIGN" && digit >= 1 && digit <= 3) {
        CSignatureSet set;
        ReadWriteSignatures(0, set, ctx.Settings().dataFolder);
        const CSignatureSet::Signature& sign = set.m_signs[static_cast<std::size_t>(digit - 1)];
        noteStandIns(sign.m_reading, SignatureFilePath(ctx.Settings().dataFolder, digit - 1));
        if (fileForms)
            *fileForms = {sign.m_reading.jisForms, brl::JisFormsEachOf(sign.m_text, sign.m_reading)};
        return sign.m_text;
    }
    return {};
}

// `length` tells whether a keyword stood at the start of `text`: 0 means none. An empty value with
// a length above 0 is a keyword that was recognised but has nothing to insert, and callers must
// keep the two apart.
std::string ParseDateTimeSign(bool escaped, std::string_view text, std::size_t& length, const CSendJob& job,
                              MergeContext& ctx, LazyTime* lazy, bool* signatureStandIns = nullptr,
                              ValueForms* fileForms = nullptr)
{
    length = 0;
    const std::string_view open = escaped ? "&lt;" : "<";
    const std::string_view close = escaped ? "&gt;" : ">";
    const std::size_t o = MatchPrefix(text, open);
    if (!o)
        return {};
    const std::string_view rest = text.substr(o);
    int digit = 0;
    std::size_t n = 0;
    // The limits 7 here and 6 for TIME match the cases of FormatDateKeyword and FormatTimeKeyword.
    // A limit raised without a new case there would accept a tag that has no value.
    if ((n = MatchDigitTag(rest, "DATE", close, 7, digit))) {
        // The length covers the brackets too: "&lt;DATE3&gt;" is 4 for the opening and 9 for the
        // rest, 13 in all.
        length = o + n;
        return DateTimeSignValue("DATE", digit, job, ctx, lazy);
    }
    if ((n = MatchDigitTag(rest, "TIME", close, 6, digit))) {
        length = o + n;
        return DateTimeSignValue("TIME", digit, job, ctx, lazy);
    }
    if (const std::size_t s = MatchPrefixNoCase(rest, "SIGNP")) {
        if (const std::size_t t = MatchPrefix(rest.substr(s), close)) {
            length = o + s + t;
            return DateTimeSignValue("SIGNP", 0, job, ctx, lazy, signatureStandIns, fileForms);
        }
    }
    if ((n = MatchDigitTag(rest, "SIGN", close, 3, digit))) {
        length = o + n;
        return DateTimeSignValue("SIGN", digit, job, ctx, lazy, signatureStandIns, fileForms);
    }
    return {};
}

// The positions in kSimpleKeywords are used as numbers by the switch in MergeKeywords: 0 to 3 are
// the names and addresses, and from 4 on `k - 4` indexes the sender's keys. A reordered table
// needs a matching change there.
struct SimpleKeyword {
    std::string_view plain;
    std::string_view escaped;
};

// NAME, MAIL, MYNAME, MYMAIL, KEY1-KEY5 in the order they are tried.
constexpr SimpleKeyword kSimpleKeywords[] = {
    {"<NAME>", "&lt;NAME&gt;"},   {"<MAIL>", "&lt;MAIL&gt;"},   {"<MYNAME>", "&lt;MYNAME&gt;"},
    {"<MYMAIL>", "&lt;MYMAIL&gt;"}, {"<KEY1>", "&lt;KEY1&gt;"}, {"<KEY2>", "&lt;KEY2&gt;"},
    {"<KEY3>", "&lt;KEY3&gt;"},   {"<KEY4>", "&lt;KEY4&gt;"},   {"<KEY5>", "&lt;KEY5&gt;"},
};

} // namespace

std::string_view PreviewSpanSender(int closing)
{
    return closing ? "</FONT>" : "<FONT style=\"background-color : #009000;color : white;\">";
}

std::string_view PreviewSpanRecipient(int closing)
{
    return closing ? "</FONT>" : "<FONT style=\"background-color : #0000ff;color : white;\">";
}

std::string_view PreviewSpanDynamic(int closing)
{
    return closing ? "</FONT>" : "<FONT style=\"background-color : #ffd700;color : black;\">";
}

std::string_view PreviewSpanEmoji(int closing)
{
    return closing ? "</FONT>" : "<FONT style=\"background-color : #9400D3;color : white;\">";
}

// Marks two things on the preview page: a keyword that has no value, and a character found by
// MarkBadCharacters.
std::string_view PreviewSpanMissing(int closing)
{
    return closing ? "</FONT>" : "<FONT style=\"background-color : #900000;color : white;\">";
}

std::string GetHonorific(int mask, const std::string& honorific, int part)
{
    // `part` serves as a bit of `mask`, so the honorific can be switched on separately for each
    // part of the mail.
    return (mask & part) ? honorific : std::string();
}

// "<COMMENT12>" gives index 12 and the result 11. "<COMMENT>" without digits also matches, with
// index 0. The range is left to the caller, and `index` is unchanged when nothing matches.
std::size_t ParseCommentTag(bool escapedToo, std::string_view text, int& index)
{
    struct Form {
        std::string_view open, close;
    };
    // With `escapedToo` the plain form is still tried first, so both forms are recognised in an
    // HTML body.
    const Form forms[] = {{"<COMMENT", ">"}, {"&lt;COMMENT", "&gt;"}};
    const int count = escapedToo ? 2 : 1;
    for (int f = 0; f < count; ++f) {
        const std::size_t n = MatchPrefixNoCase(text, forms[f].open);
        if (!n)
            continue;
        std::size_t i = n;
        long long value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Further digits are consumed but no longer added, so the value stays below ten
            // million and fits an int however long the number is.
            if (value < 1000000)
                value = value * 10 + (text[i] - '0');
            ++i;
        }
        const std::size_t t = MatchPrefix(text.substr(i), forms[f].close);
        if (!t)
            continue;
        index = static_cast<int>(value);
        return i + t;
    }
    return 0;
}

std::string ParseDateTimeSignTag(bool escaped, std::string_view text, std::size_t& length, const CSendJob& job,
                                 brl::MergeContext& ctx)
{
    return ParseDateTimeSign(escaped, text, length, job, ctx, nullptr);
}

std::string FormatDateTimeSignValue(std::string_view keyword, int digit, bool /*escaped*/, const CSendJob& job,
                                    brl::MergeContext& ctx)
{
    return DateTimeSignValue(keyword, digit, job, ctx, nullptr);
}

// One walk with two states: outside a link characters are escaped one at a time, inside a link
// they are only passed over until IsUrlEnd, and then CloseLink writes the whole URL. With
// `linkify` false the text is just escaped.
std::string HtmlEscapeValue(bool linkify, std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 4 + 16);
    bool inLink = false;
    std::size_t urlStart = 0;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        if (inLink) {
            if (!IsUrlEnd(text, i)) {
                ++i;
                continue;
            }
            CloseLink(out, text.substr(urlStart, i - urlStart));
            inLink = false;
            // The ending character is written as any other character outside a link.
            continue;
        }
        const char c = text[i];
        if (linkify && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
            // The address is tried before anything else at a letter or digit; when it matches, the
            // whole of it is skipped so that no part is scanned again.
            if (const int len = ScanMailAddress(text.substr(i)); len > 0) {
                const std::string_view address = text.substr(i, static_cast<std::size_t>(len));
                out += "<a href=\"mailto:";
                out += address;
                out += "\">";
                out += address;
                out += "</a>";
                i += static_cast<std::size_t>(len);
                continue;
            }
        }
        switch (c) {
        case '"': out += "&quot;"; ++i; continue;
        case '&': out += "&amp;"; ++i; continue;
        case '>': out += "&gt;"; ++i; continue;
        case '<': out += "&lt;"; ++i; continue;
        // Each space becomes a non-breaking one, because HTML would show a run of ordinary spaces
        // as a single space.
        case ' ': out += "&nbsp;"; ++i; continue;
        default: break;
        }
        if (linkify && (c == 'h' || c == 'H')) {
            const std::string_view rest = text.substr(i);
            const std::size_t scheme = MatchPrefix(rest, "http://") ? 7 : MatchPrefix(rest, "https://") ? 8 : 0;
            if (scheme) {
                out += "<a href=\"";
                urlStart = i;
                // Skipping the scheme puts the scan at the first character after "//". From here
                // nothing is written until the link ends, so `urlStart` must keep its start.
                i += scheme;
                inLink = true;
                continue;
            }
        }
        // Only the pair CR LF becomes a line break tag; a lone CR or LF is copied as it is.
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n') {
            out += "<br>\r\n";
            i += 2;
            continue;
        }
        // Both bytes go out together. A second byte may equal a letter such as "h" (0x68), which
        // would otherwise be examined as the start of an address or a URL.
        if (IsSjisDoubleByte(text, i)) {
            out.append(text.data() + i, 2);
            i += 2;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    // The value can end inside a URL; without this the link would stay open and its text would be
    // lost.
    if (inLink)
        CloseLink(out, text.substr(urlStart));
    return out;
}

// Expects finished HTML and marks characters only in the text between tags and outside double
// quotes, since a FONT tag placed inside an attribute would break the markup. What it does not
// mark is copied unchanged.
std::string MarkBadCharacters(std::string_view html, bool& found)
{
    found = false;
    std::string out;
    out.reserve(html.size() + 64);
    bool inTag = false;
    bool inQuote = false;
    const std::size_t n = html.size();
    std::size_t i = 0;
    // Writes `len` bytes from the current position but does not advance `i`; each caller does that
    // itself.
    auto wrap = [&](std::size_t len) {
        out += PreviewSpanMissing(0);
        out.append(html.data() + i, len);
        out += PreviewSpanMissing(1);
        found = true;
    };
    while (i < n) {
        const auto c = static_cast<unsigned char>(html[i]);
        const bool dbcs = IsSjisDoubleByte(html, i);
        if (inTag) {
            if (c == '>')
                inTag = false;
        } else if (inQuote) {
            if (c == '"')
                inQuote = false;
        } else if (c == '<') {
            inTag = true;
        } else if (c == '"') {
            inQuote = true;
        } else if (dbcs) {
            const int code = c * 256 + static_cast<unsigned char>(html[i + 1]);
            // The two bytes are compared as one number: 0x87 0x54 gives 0x8754 and is marked, 0x87
            // 0x40 gives 0x8740 and is copied.
            if (code >= 0x8750 && code <= 0x878F) {
                wrap(2);
                i += 2;
                continue;
            }
        } else if (c >= 0x80) {
            // A byte of 0x80 or above that does not begin a double-byte character, such as
            // half-width katakana, is marked by itself.
            wrap(1);
            ++i;
            continue;
        }
        const std::size_t len = dbcs ? 2 : 1;
        out.append(html.data() + i, len);
        i += len;
    }
    return out;
}

// Walks the text once, copying what is not a keyword and replacing each keyword by its value.
// Problems do not stop the merge: `ok` becomes 0, check bits and notes go to `ctx`, and the text
// is still returned in full. When `forms` is given it is filled alongside the output, and
// `givenForms` then stands in for the forms kept in the job.
std::string MergeKeywords(int part, int mode, int forSend, std::string_view text, int& ok, const CSendJob& job,
                          brl::MergeContext& ctx, brl::JisFormsEach* forms, const brl::JisFormsEach* givenForms)
{
    ok = 1;
    const bool escaped = mode != 0;
    const bool headerPart = IsHeaderPart(part);
    const bool fast = job.m_speed != 0;
    // In fast sending the name, address and comments count as empty, so a keyword asking for one
    // is reported as having no value.
    const std::string_view name = fast ? std::string_view() : std::string_view(job.m_toName);
    const std::string_view address = fast ? std::string_view() : std::string_view(job.m_address);
    // A job with CSV data offers all its comments, one without offers only the first, and fast
    // sending offers none.
    const int commentLimit = fast ? 0 : (job.m_csv ? CSendJob::kComments : 1);
    LazyTime lazy{ctx};

    std::string out;
    out.reserve(text.size() + text.size() / 2 + 64);
    if (mode == brl::kMergePreviewPage) {
        const char* face = ctx.Settings().fontFace.c_str();
        const int pt = ctx.Settings().fontPoints;
        out += "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n";
        out += "<HTML><HEAD><STYLE>\r\n";
        brl::AppendFormat(out, "BODY {font-family=\"%s\" }\r\nTT {font-family=\"%s\"}\r\n", face, face);
        brl::AppendFormat(out, "<!--\r\nBODY{font-size : %dpt;}\r\nTABLE{font-size : %dpt;}\r\n-->\r\n", pt, pt);
        out += "</STYLE></HEAD><BODY>\r\n";
    }

    // `value` is a view, so text made during the merge needs a string that lives until it has been
    // appended. Each keyword may overwrite this one.
    std::string owned;   // values that are not fields of the job
    bool signatureStandIns = false;
    // The text's own forms of 〜 − ‖ — ¢ £ ¬; a value takes them too unless it comes from a
    // file of its own (a signature), whose forms it keeps.
    const unsigned textForms = part == brl::kMergeBody ? job.m_jisForms
                               : part == brl::kMergeSubject ? job.m_subjectJisForms
                                                            : 0;
    // Where the text holds both forms of one, each occurrence keeps its own; they are the text's
    // as long as no step before the merge (conditions, an HTML body made text) dropped one.
    static const brl::JisFormsEach kNone;
    const brl::JisFormsEach& ownForms = givenForms                   ? *givenForms
                                        : part == brl::kMergeBody    ? job.m_jisFormsEach
                                        : part == brl::kMergeSubject ? job.m_subjectJisFormsEach
                                                                     : kNone;
    // The list is used only if it has as many entries as the text has such characters. Otherwise
    // the entries would belong to the wrong places, and the general flags in `textForms` apply
    // instead.
    const bool ownFormsHold = forms && !ownForms.empty() && brl::CountJisFormsEach(text) == ownForms.size();
    // The next unused entry of `ownForms`. Both copied text and the text of replaced keywords must
    // advance it, or later characters would take the wrong entry.
    std::size_t ownNext = 0;
    // Examines what was appended to `out` since `from`, so it has to be called after the append.
    auto noteForms = [&](std::size_t from, unsigned jisForms, const brl::JisFormsEach& each, std::size_t& next) {
        if (forms)
            brl::AppendJisFormsEach(std::string_view(out).substr(from), jisForms, each, next, *forms);
    };
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Every keyword starts with '<' or, escaped, with '&': copy up to the next one at once.
        const char* p = text.data() + i;
        const char* lt = static_cast<const char*>(std::memchr(p, '<', n - i));
        std::size_t next = lt ? static_cast<std::size_t>(lt - text.data()) : n;
        if (escaped) {
            // The search for "&" ends at the "<" already found, so `next` is the nearer of the
            // two.
            const char* amp = static_cast<const char*>(std::memchr(p, '&', next - i));
            if (amp)
                next = static_cast<std::size_t>(amp - text.data());
        }
        if (next > i) {
            // Trail bytes are 0x40 and above, so '<' and '&' always start a character.
            const std::size_t from = out.size();
            out.append(text.data() + i, next - i);
            noteForms(from, textForms, ownFormsHold ? ownForms : kNone, ownNext);
            i = next;
            if (i >= n)
                break;
        }
        const std::string_view rest = text.substr(i);

        std::size_t length = 0;
        std::string_view value;
        KeywordClass cls = KeywordClass::Sender;
        bool isName = false;
        bool emoji = false;
        // A value takes the forms of the surrounding text by default; a signature replaces them
        // with those of its own file.
        ValueForms valueForms{textForms, {}};

        // Only the form that fits the mode is tried here. In an HTML body "<NAME>" with real
        // brackets is therefore not a keyword, while the comment, date and signature tags below
        // are accepted in both forms.
        for (std::size_t k = 0; k < std::size(kSimpleKeywords); ++k) {
            const std::string_view form = escaped ? kSimpleKeywords[k].escaped : kSimpleKeywords[k].plain;
            if ((length = MatchPrefixNoCase(rest, form))) {
                switch (k) {
                case 0: value = name; cls = KeywordClass::Recipient; isName = true; break;
                case 1: value = address; cls = KeywordClass::Recipient; break;
                case 2: value = job.m_senderName; break;
                case 3: value = job.m_mail; break;
                default: value = job.m_key[k - 4]; break;
                }
                break;
            }
        }
        if (!length && MatchPrefixNoCase(rest, escaped ? "&lt;EM " : "<EM ")) {
            // When the tag cannot be expanded `length` stays 0, and unless a later test matches,
            // the tag is copied as ordinary text.
            if ((length = ExpandCarrierTag(rest, address, mode, forSend != 0, owned))) {
                value = owned;
                cls = KeywordClass::Emoji;
                emoji = true;
            }
        }
        if (!length) {
            int index = 0;
            if ((length = ParseCommentTag(escaped, rest, index))) {
                cls = KeywordClass::Recipient;
                // An index of 0 or above the limit leaves `value` empty, so the tag is recognised
                // and then reported as having no value.
                if (index >= 1 && index <= commentLimit)
                    value = job.m_comment[static_cast<std::size_t>(index - 1)];
            }
        }
        if (!length) {
            owned = ParseDateTimeSign(false, rest, length, job, ctx, &lazy, &signatureStandIns, &valueForms);
            // The plain form came first; the escaped one is tried only if that found nothing,
            // judged by `length` because a found keyword may have an empty value.
            if (!length && escaped)
                owned = ParseDateTimeSign(true, rest, length, job, ctx, &lazy, &signatureStandIns, &valueForms);
            if (length) {
                value = owned;
                cls = KeywordClass::Dynamic;
            }
        }
        if (!length) {
            // Only the "<" or "&" itself is copied. The rest goes through the loop again, so a
            // keyword right behind a stray bracket is still found.
            out.push_back(text[i]);
            ++i;
            continue;
        }

        // Counted before the value is looked at, so a keyword of these classes counts even when it
        // has nothing to insert.
        if (cls != KeywordClass::Sender)
            ctx.CountInsertion();
        if (!value.empty()) {
            std::string withHonorific;
            // The honorific is added only to a name that exists, so an empty name is still
            // reported rather than becoming a bare honorific. The string is declared outside this
            // block because `value` goes on pointing into it.
            if (isName) {
                const std::string honorific = GetHonorific(job.m_respFlag, job.m_respStr, part);
                if (!honorific.empty()) {
                    withHonorific.reserve(value.size() + honorific.size());
                    withHonorific.append(value);
                    withHonorific += honorific;
                    value = withHonorific;
                }
            }
            std::string escapedValue;
            // An emoji's replacement is already in the form the mode needs and must not be
            // escaped. Other values are escaped after the honorific is joined, so that is covered
            // too.
            if ((mode == brl::kMergePreviewPage || mode == brl::kMergeHtml) && !emoji) {
                escapedValue = HtmlEscapeValue(true, value);
                value = escapedValue;
            }
            if (mode == brl::kMergePreviewPage)
                out += SpanOf(cls, 0);
            // Taken after the opening span, so the forms are collected from the value alone.
            const std::size_t from = out.size();
            if (headerPart)
                AppendHeaderSafe(out, value);
            else
                out += value;
            std::size_t valueNext = 0;
            noteForms(from, valueForms.jisForms, valueForms.each, valueNext);
            if (mode == brl::kMergePreviewPage)
                out += SpanOf(cls, 1);
        } else {
            // In the preview the keyword itself is shown marked; in the other modes nothing is put
            // in its place.
            ok = 0;
            ctx.NoteProblem(brl::Format("%sの差し込み項目 %s に値がありません"_sj, PartName(part),
                                        KeywordAsTyped(rest.substr(0, length)).c_str()));
            if (fast)
                ctx.AddCheckBits(brl::kCheckFastSendKeyword);
            if (mode == brl::kMergePreviewPage) {
                out += PreviewSpanMissing(0);
                out += rest.substr(0, length);
                out += PreviewSpanMissing(1);
            }
        }
        // The keyword's own text is not copied, but any of these characters in it still have
        // entries in the list, which are skipped here.
        if (ownFormsHold)
            ownNext += brl::CountJisFormsEach(rest.substr(0, length));
        i += length;
    }

    if (!ok)
        ctx.AddCheckBits(KeywordCheckBit(part));
    if (signatureStandIns) {
        ok = 0;
        ctx.AddCheckBits(part == brl::kMergeSubject ? brl::kCheckBadSubjectChars : brl::kCheckBadBodyChars);
    }
    if (mode == brl::kMergePreviewPage) {
        out += kPageTail;
        bool found = false;
        // Runs on the finished page, so characters in the fixed text and in inserted values are
        // both checked. The font names in the page's style stand between double quotes and are
        // therefore passed over.
        out = MarkBadCharacters(out, found);
        if (found) {
            ok = 0;
            if (part == brl::kMergeBody)
                ctx.AddCheckBits(brl::kCheckBadBodyChars);
            else if (part == brl::kMergeSubject)
                ctx.AddCheckBits(brl::kCheckBadSubjectChars);
        }
    }
    return out;
}

namespace brl {

std::string FormatDateKeyword(int digit, const std::tm& t)
{
    // The tm structure counts years from 1900 and months from 0. The month is padded with a space,
    // not a zero: 3 May 2024 in form 1 is "2024年 5月3日".
    const int y = t.tm_year + 1900;
    const int m = t.tm_mon + 1;
    const int d = t.tm_mday;
    // The Reiwa era began on 1 May 2019.
    const bool reiwa = y > 2019 || (y == 2019 && m >= 5);
    switch (digit) {
    case 1: return Format("%4d年%2d月%d日"_sj, y, m, d);
    case 2: return Format("%4d/%2d/%d", y, m, d);
    case 3: return Format("%02d/%2d/%d", y - 2000, m, d);
    case 4:
        // The era year counts its first year as 1: May 2019 gives 2019 - 2018 = 1 for Reiwa, and
        // April 2019 gives 2019 - 1988 = 31 for Heisei. Form 5 uses the same numbers with the
        // era's letter.
        return reiwa ? Format("令和%2d年%2d月%d日"_sj, y - 2018, m, d) : Format("平成%2d年%2d月%d日"_sj, y - 1988, m, d);
    case 5: return reiwa ? Format("R%2d,%2d,%2d", y - 2018, m, d) : Format("H%2d,%2d,%2d", y - 1988, m, d);
    case 6: return Format("%2d月%2d日"_sj, m, d);
    case 7: return Format("%2d/%2d", m, d);
    // An unknown digit gives an empty text, which a merge treats as a keyword without a value.
    default: return {};
    }
}

std::string FormatTimeKeyword(int digit, const std::tm& t)
{
    const int h = t.tm_hour;
    const int n = t.tm_min;
    const int s = t.tm_sec;
    switch (digit) {
    case 1: return Format("%2d時%2d分"_sj, h, n);
    case 2: return Format("%2d:%2d:%02d", h, n, s);
    case 3: return Format("%2d:%02d", h, n);
    case 4: return Format("%2d時%2d分%02d秒"_sj, h, n, s);
    // This form counts each half of the day from 0: 0:05 is "午前 0時 5分", noon is hour 0 of the
    // afternoon, and 13:05 is "午後 1時 5分".
    case 5: return h < 12 ? Format("午前 %d時%2d分"_sj, h, n) : Format("午後 %d時%2d分"_sj, h - 12, n);
    // The 12-hour clock has no hour 0: midnight and noon are 12.
    case 6: return Format(h < 12 ? "%2d:%02d AM" : "%2d:%02d PM", h % 12 == 0 ? 12 : h % 12, n);
    default: return {};
    }
}

} // namespace brl
