// The raw-bytes check of the list search: which forms a word can take in a mail, and where the
// parse could show it although the bytes do not hold it as they stand.
#include "store/raw_word_filter.h"

#include "core/base64.h"
#include "core/charset.h"
#include "core/html_char_refs.h"
#include "core/sjis.h"
#include "core/text_encoding.h"
#include "core/text_lines.h"
#include "mail/header_decode.h"
#include "mail/mime_params.h"
#include "mail/stored_mail.h"
#include "platform/codec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brl {

namespace {

constexpr char kEsc = '\x1b';

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool IsAsciiLetter(char c)
{
    c = LowerAscii(c);
    return c >= 'a' && c <= 'z';
}

// Sixteen bytes of a text at once.
using Bytes = unsigned char __attribute__((vector_size(16)));

Bytes Load(const char* at)
{
    Bytes bytes;
    std::memcpy(&bytes, at, 16);
    return bytes;
}

Bytes Splat(unsigned char byte)
{
    Bytes bytes;
    for (int i = 0; i < 16; ++i)
        bytes[i] = byte;
    return bytes;
}

// What comparing two of them gives: each lane all ones where it holds.
using Lanes = signed char __attribute__((vector_size(16)));

// Bit i set where lane i of a comparison holds.
unsigned LaneBits(Lanes lanes)
{
#if defined(__SSE2__)
    return static_cast<unsigned>(_mm_movemask_epi8((__m128i)lanes));
#else
    unsigned bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= (lanes[i] ? 1u : 0u) << i;
    return bits;
#endif
}

// Letters compare with their case bit set where case is ignored.
unsigned char CaseMask(char c, bool exact)
{
    return static_cast<unsigned char>(!exact && IsAsciiLetter(c) ? 0x20 : 0);
}

unsigned char Folded(char c, bool exact)
{
    return static_cast<unsigned char>(exact ? c : LowerAscii(c));
}

// The places from `from` (up to `end`, one past the last) where `first` stands and `second`
// `gap` bytes after it, thirty-two places at a time; `test` decides on each place whose bytes
// pass, and the first it takes is returned (npos for none). A mail's text holds few such
// places, so nearly every step is a handful of vector operations.
template <typename Second, typename Test>
std::size_t FindPlaces(std::string_view hay, std::size_t from, std::size_t end, char first, std::size_t gap,
                       bool exact, const Second& second, const Test& test)
{
    const Bytes firstBytes = Splat(Folded(first, exact)), firstMask = Splat(CaseMask(first, exact));
    auto block = [&](std::size_t at) {
        return LaneBits(((Load(hay.data() + at) | firstMask) == firstBytes) & second(Load(hay.data() + at + gap)));
    };
    for (; from + 32 <= end; from += 32) {
        const unsigned bits = block(from) | block(from + 16) << 16;
        for (unsigned rest = bits; rest; rest &= rest - 1) {
            const std::size_t place = from + static_cast<std::size_t>(__builtin_ctz(rest));
            if (test(place))
                return place;
        }
    }
    for (; from < end; ++from)
        if (test(from))
            return from;
    return std::string_view::npos;
}

// The first place from `from` where `needle` stands in `hay`, npos for none. Without `exact`
// ASCII letters match either case. Places are tried on their first and last byte; the few
// that pass are compared whole. Every byte is folded and every place tried, whatever the set:
// the match on the parsed text, which steps by characters, drops what is no hit there (ア
// never finds ヂ).
std::size_t Find(std::string_view hay, std::string_view needle, bool exact, std::size_t from = 0)
{
    const std::size_t m = needle.size();
    if (m == 0)
        return std::min(from, hay.size());
    if (hay.size() < m || from > hay.size() - m)
        return std::string_view::npos;
    auto at = [&](std::size_t place) {
        for (std::size_t k = 0; k < m; ++k)
            if (Folded(hay[place + k], exact) != Folded(needle[k], exact))
                return false;
        return true;
    };
    const Bytes last = Splat(Folded(needle[m - 1], exact)), lastMask = Splat(CaseMask(needle[m - 1], exact));
    return FindPlaces(hay, from, hay.size() - m + 1, needle[0], m - 1, exact,
                      [&](Bytes b) { return (b | lastMask) == last; }, at);
}

// The first place from `from` where a word whose bytes are `form` may begin when a tag, a
// reference or a CR may stand after any of its bytes: its first byte, followed by its second,
// '<', '&' or CR. Most texts have none, which spares trying each place of the first byte alone.
std::size_t FindStart(std::string_view hay, std::string_view form, bool exact, std::size_t from)
{
    if (form.size() < 2)
        return Find(hay, form, exact, from);
    if (hay.size() < 2 || from > hay.size() - 2)
        return std::string_view::npos;
    auto startsAt = [&](std::size_t at) {
        const char next = hay[at + 1];
        return Folded(hay[at], exact) == Folded(form[0], exact) &&
               (Folded(next, exact) == Folded(form[1], exact) || next == '<' || next == '&' || next == '\r');
    };
    const Bytes second = Splat(Folded(form[1], exact)), secondMask = Splat(CaseMask(form[1], exact));
    const Bytes tag = Splat('<'), reference = Splat('&'), cr = Splat('\r');
    return FindPlaces(hay, from, hay.size() - 1, form[0], 1, exact,
                      [&](Bytes b) { return ((b | secondMask) == second) | (b == tag) | (b == reference) | (b == cr); },
                      startsAt);
}

bool Contains(std::string_view hay, std::string_view needle, bool exact)
{
    return Find(hay, needle, exact) != std::string_view::npos;
}

std::size_t CharLength(std::string_view text, std::size_t at)
{
    return IsSjisDoubleByte(text, at) ? 2 : 1;
}

unsigned CodeOf(std::string_view ch)
{
    return ch.size() == 2 ? static_cast<unsigned char>(ch[0]) << 8 | static_cast<unsigned char>(ch[1])
                          : static_cast<unsigned char>(ch[0]);
}

// Which bytes of one character set decode to each CP932 character, as the program's own
// decoders read them: a character that more than one byte sequence gives (or that a decoder
// writes for what it lacks) has no sure form.
class SourceTable {
public:
    SourceTable() : m_forms(std::make_unique<std::uint32_t[]>(0x10000)) {}

    void Add(std::string_view decoded, std::string_view source)
    {
        if (decoded.empty())
            return;
        if (CharLength(decoded, 0) != decoded.size() || source.size() > 3) {
            // A sequence read as several characters: none of them is sure of its form.
            for (std::size_t i = 0; i < decoded.size(); i += CharLength(decoded, i))
                m_forms[CodeOf(decoded.substr(i, CharLength(decoded, i)))] |= kDoubtful;
            return;
        }
        std::uint32_t packed = static_cast<std::uint32_t>(source.size()) << 24;
        for (std::size_t i = 0; i < source.size(); ++i)
            packed |= static_cast<std::uint32_t>(static_cast<unsigned char>(source[i])) << (16 - 8 * i);
        std::uint32_t& form = m_forms[CodeOf(decoded)];
        if (form == 0)
            form = packed;
        else if ((form & ~kDoubtful) != packed)
            form |= kDoubtful;
    }

    // The one form of a character; false when it has none or several.
    bool Form(std::string_view ch, std::string& out) const
    {
        const std::uint32_t form = m_forms[CodeOf(ch)];
        if (form == 0 || (form & kDoubtful))
            return false;
        const std::size_t length = form >> 24 & 0x3;
        out.clear();
        for (std::size_t i = 0; i < length; ++i)
            out += static_cast<char>(form >> (16 - 8 * i) & 0xFF);
        return true;
    }

private:
    static constexpr std::uint32_t kDoubtful = 0x80000000u;
    std::unique_ptr<std::uint32_t[]> m_forms;
};

const SourceTable& Utf8Sources()
{
    static const SourceTable table = [] {
        SourceTable t;
        std::string utf8;
        for (char32_t cp = 0; cp < 0x10000; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF)
                continue;
            utf8.clear();
            AppendUtf8(utf8, cp);
            t.Add(Utf8ToCp932(utf8, '?'), utf8);
        }
        return t;
    }();
    return table;
}

// EUC-JP as CharsetToCp932 reads the names of its family (both kinds of rows 89-92).
const SourceTable& EucSources()
{
    static const SourceTable table = [] {
        SourceTable t;
        std::string converted;
        auto add = [&](std::string_view bytes) {
            t.Add(EucJpTextToCp932(bytes, {}), bytes);
            if (CharsetToCp932(bytes, "eucJP-ms", converted))
                t.Add(converted, bytes);
        };
        for (int b = 0; b < 0x80; ++b)
            add(std::string(1, static_cast<char>(b)));
        for (int b = 0xA1; b <= 0xDF; ++b)
            add(std::string{'\x8E', static_cast<char>(b)});
        for (int lead = 0xA1; lead <= 0xFE; ++lead)
            for (int trail = 0xA1; trail <= 0xFE; ++trail) {
                add(std::string{static_cast<char>(lead), static_cast<char>(trail)});
                add(std::string{'\x8F', static_cast<char>(lead), static_cast<char>(trail)});
            }
        return t;
    }();
    return table;
}

// ISO-2022-JP without its escapes, as both readers of raw runs read it (the header decoder,
// which the text of a 7bit part goes through line by line, and the run converter of decoded
// parts): a pair means a character of JIS X 0208 or JIS X 0212.
const SourceTable& JisSources()
{
    static const SourceTable table = [] {
        SourceTable t;
        for (int b = 0; b < 0x80; ++b)
            if (b != kEsc && b != 0x0E && b != 0x0F && b != '\t')
                t.Add(std::string(1, static_cast<char>(b)), std::string(1, static_cast<char>(b)));
        for (int b = 0x21; b <= 0x7E; ++b) {
            const std::string byte(1, static_cast<char>(b));
            t.Add(DecodeHeaderToString("\x1b(J" + byte), byte);
        }
        for (int lead = 0x21; lead <= 0x7E; ++lead)
            for (int trail = 0x21; trail <= 0x7E; ++trail) {
                const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
                t.Add(DecodeHeaderToString("\x1b$B" + pair), pair);
                t.Add(ConvertJisRunsToSjis("\x1b$B" + pair), pair);
                t.Add(DecodeHeaderToString("\x1b$(D" + pair), pair);
            }
        return t;
    }();
    return table;
}

// The longest run of the needle's characters that each have one form, by `formOf`.
RawWordFilter::Piece LongestRun(std::string_view needle,
                                const std::function<bool(std::string_view ch, std::string& form)>& formOf)
{
    RawWordFilter::Piece best, run;
    std::string form;
    for (std::size_t i = 0; i <= needle.size();) {
        const std::size_t n = i < needle.size() ? CharLength(needle, i) : 0;
        const std::string_view ch = needle.substr(i, n);
        if (n && formOf(ch, form)) {
            run.sjis += ch;
            run.form += form;
            run.chars.push_back({std::string(ch), form});
        } else {
            if (run.chars.size() > best.chars.size())
                best = run;
            run = {};
        }
        if (!n)
            break;
        i += n;
    }
    return best;
}

RawWordFilter::Piece LongestRun(std::string_view needle, const SourceTable& table)
{
    return LongestRun(needle, [&table](std::string_view ch, std::string& form) { return table.Form(ch, form); });
}

// The line around `at`: the parse ends a line at LF, at CR LF and at a lone CR.
std::string_view LineAround(std::string_view raw, std::size_t at)
{
    std::size_t from = at;
    while (from > 0 && raw[from - 1] != '\n' && raw[from - 1] != '\r')
        --from;
    std::size_t to = at;
    while (to < raw.size() && raw[to] != '\n' && raw[to] != '\r')
        ++to;
    return raw.substr(from, to - from);
}

// Whether an escape in the line follows a byte of 0x80 or more: ISO-2022-JP has none there,
// so the escape stands inside a character of an 8-bit set.
bool EscapeInsideCharacter(std::string_view line)
{
    for (std::size_t at = line.find(kEsc, 1); at != std::string_view::npos; at = line.find(kEsc, at + 1))
        if (static_cast<unsigned char>(line[at - 1]) >= 0x80)
            return true;
    return false;
}

// Whether the text holds a CR that is no part of a CR LF: the parse ends a line there, which
// the check, reading lines at LF, does not follow.
bool HasLoneCr(std::string_view text)
{
    // Sixteen places at once: a mail's lines end in CR LF, which a search for each CR stops at.
    const Bytes cr = Splat('\r'), lf = Splat('\n');
    std::size_t at = 0;
    for (; at + 17 <= text.size(); at += 16)
        if (LaneBits((Load(text.data() + at) == cr) & (Load(text.data() + at + 1) != lf)))
            return true;
    for (; at < text.size(); ++at)
        if (text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n'))
            return true;
    return false;
}

// The search reads a line without its CRs: a CR that a decoding brings into a text (base64,
// "=0D", an encoded word), where the parse does not end a line, joins the characters around it.
void DropInnerCrs(std::string& text, std::size_t from)
{
    if (!HasLoneCr(std::string_view(text).substr(from)))
        return;
    std::size_t out = from;
    for (std::size_t i = from; i < text.size(); ++i)
        if (text[i] != '\r' || (i + 1 < text.size() && text[i + 1] == '\n'))
            text[out++] = text[i];
    text.resize(out);
}

// The type before its slash, as the parse tells parts apart (the token is lower case).
std::string_view MainType(std::string_view token)
{
    return token.substr(0, token.find('/'));
}

bool IsNonTextType(std::string_view token)
{
    for (std::string_view type : {"application", "image", "audio", "video", "multipart"})
        if (MainType(token) == type)
            return true;
    return false;
}

// A Content-Type whose text the parse decodes from a form that changes ASCII, or takes out of
// a container (nested mails, digests, S/MIME data).
bool IsUnfollowedType(const std::string& lowered)
{
    for (std::string_view marker : {"message/", "multipart/digest", "pkcs7-mime", "utf-16", "utf-32", "utf-7", "ucs-",
                                    "unicode"})
        // any-byte: a type met inside a character only sends the mail to the parse
        if (lowered.find(marker) != std::string::npos)
            return true;
    return false;
}

bool EqualFolded(std::string_view a, std::string_view b, bool exact)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (exact ? a[i] != b[i] : LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// One header of the mail or of a part, as far as the check needs it.
struct HeaderFacts {
    std::string contentType;   // the field's value with its continuation lines
    int contentTypes = 0;
    int encodings = 0;
    bool base64 = false;
    bool quotedPrintable = false;
    std::vector<std::string> addresses;   // To and Cc of the mail's own header, unfolded
    std::size_t body = 0;                 // where the body starts
};

// Reads the header at `at` as the parse reads a header that ends at an empty line (tabs are
// blanks there). False for what the parse repairs or reads otherwise: an envelope or POP3
// line first, a header without its empty line, a line it would split at a lone CR.
bool ReadHeader(std::string_view raw, std::size_t at, bool top, HeaderFacts& facts)
{
    enum class Field { None, Other, Type, Encoding, Address };
    Field field = Field::None;
    std::string* address = nullptr;
    std::string encoding;
    auto endField = [&] {
        if (field == Field::Encoding) {
            std::string_view v = encoding;
            v.remove_prefix(std::min(v.size(), v.find_first_not_of(" \t")));
            facts.base64 = MatchPrefixNoCase(v, "base64");
            facts.quotedPrintable = MatchPrefixNoCase(v, "quoted-printable");
        }
        field = Field::Other;
    };
    if (top && (raw.starts_with("From ") || raw.starts_with("+OK")))
        return false;
    TextLines lines(raw, at);
    std::string_view line;
    while (lines.Next(line)) {
        if (line.find('\r') != std::string_view::npos)
            return false;
        if (line.empty())
            break;
        if (line.front() == ' ' || line.front() == '\t') {
            if (field == Field::None)
                return false;
            if (field == Field::Address)
                *address += line;
            else if (field == Field::Type)
                facts.contentType += line;
            else if (field == Field::Encoding)
                encoding += line;
            continue;
        }
        // A field line as the parse reads it: a name of signs, blanks before the colon included.
        std::size_t named = 0;
        while (named < line.size() && line[named] != ':' && line[named] >= 0x21 && line[named] <= 0x7E)
            ++named;
        std::size_t colon = named;
        while (colon > 0 && colon < line.size() && (line[colon] == ' ' || line[colon] == '\t'))
            ++colon;
        if (colon >= line.size() || line[colon] != ':')
            return false;
        endField();
        const std::string_view name = line.substr(0, named);
        const std::string_view value = line.substr(colon + 1);
        if (EqualFolded(name, "Content-Type", false)) {
            field = Field::Type;
            facts.contentType = value;
            ++facts.contentTypes;
        } else if (EqualFolded(name, "Content-Transfer-Encoding", false)) {
            field = Field::Encoding;
            encoding = value;
            ++facts.encodings;
        } else if (top && (EqualFolded(name, "To", false) || EqualFolded(name, "Cc", false))) {
            field = Field::Address;
            facts.addresses.emplace_back(value);
            address = &facts.addresses.back();
        }
    }
    endField();
    facts.body = raw.size() - lines.Rest().size();
    return true;
}

// The bytes a character reference spells its number or name with: '#', ASCII letters and digits.
bool IsReferenceByte(char c)
{
    static constexpr auto kSpelling = [] {
        std::array<bool, 256> table{};
        table['#'] = true;
        for (int c = '0'; c <= '9'; ++c)
            table[c] = true;
        for (int c = 'a'; c <= 'z'; ++c)
            table[c] = table[c - 32] = true;
        return table;
    }();
    return kSpelling[static_cast<unsigned char>(c)];
}

// The character a reference at `at` stands for, in CP932 or its usual spelled-out form, and in
// `length` the bytes it takes; null where no reference stands. The text is good until the
// next reference is read.
const std::string* ReadReference(std::string_view hay, std::size_t at, std::size_t& length)
{
    if (at >= hay.size() || hay[at] != '&')
        return nullptr;
    // A reference that ends at its ';' within sixteen bytes reads the same wherever it stands
    // (its number or name ends there): a page repeats a few, each read once a thread.
    struct Spelled {
        std::array<char, 16> bytes{};
        std::size_t size = 0;
        std::size_t length = 0;
        char32_t code = 0;
    };
    thread_local std::array<Spelled, 64> spelled;
    std::size_t end = at + 1;
    unsigned hash = 0;
    for (const std::size_t limit = std::min(hay.size(), at + 16); end < limit && IsReferenceByte(hay[end]); ++end)
        hash = hash * 31 + static_cast<unsigned char>(hay[end]);
    char32_t code = 0;
    if (end < std::min(hay.size(), at + 16) && hay[end] == ';') {
        const std::size_t size = end + 1 - at;
        Spelled& one = spelled[hash % spelled.size()];
        if (one.size != size || std::memcmp(one.bytes.data(), hay.data() + at, size) != 0) {
            one.code = ReadHtmlCharRef(hay.substr(at), one.length);
            std::memcpy(one.bytes.data(), hay.data() + at, size);
            one.size = size;
        }
        code = one.code;
        length = one.length;
    } else {
        code = ReadHtmlCharRef(hay.substr(at), length);
    }
    if (!code)
        return nullptr;
    // A page repeats a few references (&nbsp;, &amp;, &#169;) on every line: each character
    // is converted once a thread, not at each of its references.
    struct Known {
        char32_t code = 0;
        bool shown = false;
        std::string text;
    };
    thread_local std::array<Known, 256> known;
    Known& slot = known[code & 0xFF];
    if (slot.code != code) {
        slot.text.clear();
        slot.shown = AppendCodePointAsCp932(slot.text, code) || AppendCodePointAsText(slot.text, code);
        slot.code = code;
    }
    return slot.shown ? &slot.text : nullptr;
}

// What may stand between two characters of a word that the search finds: CRs and references to
// CR, which the search drops with the line's CR, and, in HTML as it stands, tags. False when a tag
// begins text its made text leaves out (a style, a script, a title), which only the made text
// can tell.
bool SkipBetween(std::string_view hay, std::size_t& at, bool tags)
{
    for (std::size_t length = 0;;) {
        if (tags && at < hay.size() && hay[at] == '<') {
            const std::string_view name = hay.substr(at + 1);
            for (std::string_view unshown : {"style", "script", "title"})
                if (MatchPrefixNoCase(name, unshown))
                    return false;
            // A tag that never closes hides the rest: the place is left where nothing follows.
            at = std::min(hay.find('>', at), hay.size() - 1) + 1;
        } else if (at < hay.size() && hay[at] == '\r') {
            ++at;
        } else if (const std::string* referred = ReadReference(hay, at, length); referred && *referred == "\r") {
            at += length;
        } else {
            return true;
        }
    }
}

// Whether the characters stand in `hay` from `at` on, each as its form or as a character
// reference to it (a browser shows "&#x7DD1;" as 緑). With `tags`, `hay` is HTML as it stands
// and tags may stand between the characters: true then also where only the made text can tell.
// What may stand between characters may stand between the bytes of one as well: the made text
// joins them again.
bool CharsAt(std::string_view hay, std::size_t at, const std::vector<std::pair<std::string, std::string>>& chars,
             bool exact, bool sjisForms, bool tags)
{
    bool first = true;
    for (const auto& [sjis, inSet] : chars) {
        if (!first && !SkipBetween(hay, at, tags))
            return true;
        first = false;
        std::size_t length = 0;
        if (const std::string* referred = ReadReference(hay, at, length); referred && EqualFolded(*referred, sjis, exact)) {
            at += length;
            continue;
        }
        const std::string_view form = sjisForms ? sjis : inSet;
        for (std::size_t k = 0; k < form.size(); ++k) {
            if (k && !SkipBetween(hay, at, tags))
                return true;
            if (at >= hay.size() || !EqualFolded(hay.substr(at, 1), form.substr(k, 1), exact))
                return false;
            ++at;
        }
    }
    return true;
}

// Whether a text holds a needle in one of its sets, its characters written as they are or as
// character references. With `tags`, whether HTML as it stands may: its made text may show the
// needle only where this is true.
bool HoldsWithReferences(std::string_view hay, const RawWordFilter::Needle& n, bool exact, bool tags = false)
{
    if (hay.empty())
        return false;
    // The references of the text read once: where each that gives the first character of one of
    // the needle's runs stands, and that character.
    thread_local std::vector<std::pair<std::size_t, std::string>> references;
    bool read = false;
    auto holds = [&](const RawWordFilter::Piece& piece, bool sjisForms) {
        const auto& [firstSjis, firstInSet] = piece.chars.front();
        // Without a reference, a tag or a CR inside a line the bytes stand as they are.
        const bool referenced = hay.find('&') != std::string_view::npos;
        const std::string_view form = sjisForms ? std::string_view(piece.sjis) : std::string_view(piece.form);
        if (!referenced && !tags && !HasLoneCr(hay))
            return Contains(hay, form, exact);
        // The word begins with its first character as written or as a reference to it. Its
        // bytes may stand apart, with a tag or a reference after any of them.
        for (std::size_t at = FindStart(hay, form, exact, 0); at != std::string_view::npos;
             at = FindStart(hay, form, exact, at + 1))
            if (CharsAt(hay, at, piece.chars, exact, sjisForms, tags))
                return true;
        if (!referenced)
            return false;
        if (!read) {
            read = true;
            references.clear();
            // The runs of the sets mostly begin with one character.
            std::string_view firsts[4];
            std::size_t count = 0;
            for (const RawWordFilter::Piece* run : {&n.sjis, &n.utf8, &n.euc, &n.jis})
                // not-text: a search among the characters, not in a text
                if (std::find(firsts, firsts + count, run->chars.front().first) == firsts + count)
                    firsts[count++] = run->chars.front().first;
            std::size_t length = 0;
            for (std::size_t at = hay.find('&'); at != std::string_view::npos; at = hay.find('&', at + 1))
                if (const std::string* referred = ReadReference(hay, at, length);
                    referred && std::any_of(firsts, firsts + count,
                                            [&](std::string_view first) { return EqualFolded(*referred, first, exact); }))
                    references.emplace_back(at, *referred);
        }
        for (const auto& [at, referred] : references)
            if (EqualFolded(referred, firstSjis, exact) && CharsAt(hay, at, piece.chars, exact, sjisForms, tags))
                return true;
        return false;
    };
    // A form the sets share (every ASCII word's) is looked for once.
    return holds(n.sjis, false) || (n.utf8.form != n.sjis.form && holds(n.utf8, false)) ||
           (n.euc.form != n.sjis.form && n.euc.form != n.utf8.form && holds(n.euc, false)) ||
           (n.jis.sjis != n.sjis.form && holds(n.jis, true));
}

// Whether a tag stands inside a character reference of HTML ("&#35<b>937;"): its made text
// holds the reference whole, which the search reads as the page shows it.
bool HasCutReference(std::string_view html)
{
    for (std::size_t at = html.find('&'); at != std::string_view::npos; at = html.find('&', at + 1)) {
        std::size_t end = at + 1;
        while (end < html.size() && IsReferenceByte(html[end]))
            ++end;
        if (end < html.size() && html[end] == '<')
            return true;
    }
    return false;
}

// What one walk of a mail found: the texts the parse decodes, the texts it rebuilds, and
// whether a part is in EUC-JP.
struct Walk {
    std::string& decoded;
    // HTML made text and flowed lines joined, in the part's own set: character references
    // stand in it as written.
    std::string& rebuilt;
    bool markupWord = false;   // a needle holds '<' or '>', which HTML made text adds of its own
    const std::vector<RawWordFilter::Needle>& needles;
    bool exact = false;
    bool euc = false;
    std::size_t scratch = SIZE_MAX;   // what `decoded` and `rebuilt` may take together
    std::size_t topBody = 0;   // where the mail's own header ends
    // The bodies of text/html parts: the parse shows only what `rebuilt` holds of them.
    std::vector<std::pair<std::size_t, std::size_t>> html{};

    bool InHtml(std::size_t from, std::size_t to) const
    {
        for (const auto& [start, end] : html)
            if (from >= start && to <= end)
                return true;
        return false;
    }

    // Where the body of the text/html part that `at` stands in ends; npos outside them.
    std::size_t HtmlEnd(std::size_t at) const
    {
        for (const auto& [start, end] : html)
            if (at >= start && at < end)
                return end;
        return std::string_view::npos;
    }

    // Whether the texts may grow by `bytes` within the scratch.
    bool Room(std::size_t bytes) const { return decoded.size() + rebuilt.size() + bytes <= scratch; }

    // Whether text in ISO-2022-JP may show a needle once converted: each character of one of a
    // needle's runs stands in it somewhere (in ISO-2022-JP as its pair) or as a reference to
    // it. The conversions are needed only then. Bytes of another set beside the runs, whose
    // characters the converted text may join across an escape or a tag, and encoded words are
    // left to the conversions.
    bool JisMayShow(std::string_view text) const
    {
        if (text.find("=?") != std::string_view::npos || HasCutReference(text) ||
            std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            return true;
        std::vector<std::string> referred;
        std::size_t length = 0;
        for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1))
            if (const std::string* one = ReadReference(text, at, length))
                referred.push_back(*one);
        auto stands = [&](const RawWordFilter::Piece& piece, bool jis) {
            for (const auto& [sjis, inSet] : piece.chars)
                if (!Contains(text, inSet, exact) && !(jis && Contains(text, sjis, exact)) &&
                    std::none_of(referred.begin(), referred.end(),
                                 [&](const std::string& r) { return EqualFolded(r, sjis, exact); }))
                    return false;
            return true;
        };
        for (const RawWordFilter::Needle& n : needles)
            if (stands(n.jis, true) || stands(n.sjis, false) || stands(n.utf8, false) || stands(n.euc, false))
                return true;
        return false;
    }

    // Whether HTML as it stands may show a needle once made text: the made text is needed only then.
    bool MayShow(std::string_view html) const
    {
        if (HasCutReference(html))
            return true;
        for (const RawWordFilter::Needle& n : needles)
            if (HoldsWithReferences(html, n, exact, true))
                return true;
        return false;
    }
};

// The parse's notion of a boundary line, with the boundaries the mail has declared so far.
class Boundaries {
public:
    void Clear() { m_state.Boundaries.clear(); }
    void Add(const std::string& boundary) { m_state.Boundaries.insert(boundary); }
    bool Empty() const { return m_state.Boundaries.empty(); }
    // The next boundary line from `at` (npos for none); `kind` 1 a boundary, 2 a closing one,
    // `named` the boundary it names, `after` where the line after it starts.
    std::size_t Next(std::string_view raw, std::size_t at, int& kind, std::string_view& named, std::size_t& after) const
    {
        while (at < raw.size()) {
            if (raw.compare(at, 2, "--") == 0) {
                TextLines lines(raw, at);
                std::string_view line;
                lines.Next(line);
                after = raw.size() - lines.Rest().size();
                kind = IsBoundaryLine(line, m_state, &named);
                if (kind)
                    return at;
            }
            const std::size_t lf = Find(raw, "\n--", true, at);
            if (lf == std::string_view::npos)
                break;
            at = lf + 1;
        }
        after = raw.size();
        return std::string_view::npos;
    }

private:
    CMailParseState m_state;
};

// The text of an encoded part, decoded as the parse decodes it, and its ISO-2022-JP runs.
// Returns the length of the decoded text, which starts where `decoded` ended; `crInside` tells
// whether the decoding gave a CR inside a line.
std::size_t DecodePart(std::string_view body, bool base64, std::string& decoded, bool& crInside)
{
    const std::size_t start = decoded.size();
    decoded.reserve(start + (base64 ? body.size() / 4 * 3 : body.size()) + 16);
    Base64Stream stream;
    TextLines lines(body);
    std::string_view line;
    while (lines.Next(line)) {
        if (base64)
            stream.Feed(line, decoded);
        else if (!AppendQuotedPrintableLine(line, decoded))
            decoded += "\r\n";
    }
    if (base64)
        stream.Finish(decoded);
    const std::size_t length = decoded.size() - start;
    const std::string_view bytes = std::string_view(decoded).substr(start);
    if (bytes.find(kEsc) != std::string_view::npos) {
        std::string runs = ConvertJisRunsToSjis(bytes);
        decoded += '\n';
        decoded += runs;
    }
    decoded += '\n';
    // The text is shown with its CRs, which flowed lines and HTML read; the search drops them.
    crInside = HasLoneCr(std::string_view(decoded).substr(start));
    if (crInside) {
        std::string searched = decoded.substr(start);
        DropInnerCrs(searched, 0);
        decoded += searched;
    }
    return length;
}

// Whether ISO-2022-JP read line by line as header text gives what its runs converted give:
// 7-bit text with lines ending in CR LF, without an encoded word, a tab (a blank there), a run
// of JIS X 0212 or shifted-out kana (each reader takes them its own way), and with each run of
// pairs or kana ending at an escape before its line does (a line of header text ends it).
// Mail written as ISO-2022-JP asks for this; only then is the line reading spared.
bool LinesReadAsRuns(std::string_view text)
{
    if (Find(text, "=?", true) != std::string_view::npos)
        return false;
    // A byte past ASCII, a tab or a shift-out, and a CR or LF that is no part of a CR LF: sixteen
    // places at once.
    auto odd = [&](std::size_t at) {
        const auto c = static_cast<unsigned char>(text[at]);
        const char before = at ? text[at - 1] : '\0';
        const char after = at + 1 < text.size() ? text[at + 1] : '\0';
        return c >= 0x80 || c == '\t' || c == 0x0E || (c == '\r' && after != '\n') || (c == '\n' && before != '\r');
    };
    const Bytes high = Splat(0x80), none = Splat(0), tab = Splat('\t'), shift = Splat(0x0E), cr = Splat('\r'),
                lf = Splat('\n');
    std::size_t at = 1;
    if (!text.empty() && odd(0))
        return false;
    for (; at + 17 <= text.size(); at += 16) {
        const Bytes before = Load(text.data() + at - 1), here = Load(text.data() + at), after = Load(text.data() + at + 1);
        if (LaneBits(((here & high) != none) | (here == tab) | (here == shift) | ((here == cr) & (after != lf)) |
                     ((here == lf) & (before != cr))))
            return false;
    }
    for (; at < text.size(); ++at)
        if (odd(at))
            return false;
    // Each run of pairs or kana ends at an escape before its line does.
    for (std::size_t esc = text.find(kEsc); esc != std::string_view::npos; esc = text.find(kEsc, esc + 1)) {
        const std::string_view sequence = text.substr(esc + 1, 2);
        if (sequence == "$(")
            return false;
        if (sequence != "$B" && sequence != "$@" && sequence != "(I")
            continue;
        const std::size_t next = std::min(text.find(kEsc, esc + 1), text.size());
        const std::size_t lineEnd = std::min(text.find('\r', esc + 1), text.find('\n', esc + 1));
        if (lineEnd < next)
            return false;
        esc = next - 1;
    }
    return true;
}

// A text part as the parse rebuilds it, appended to `out`: an HTML text made text by the
// parse's own rule, or flowed lines joined (always as if their blank went too, which only joins
// more). Each reading of the bytes the parse may take is rebuilt: as they stand (but for
// ISO-2022-JP), with each line read as header text (the parse reads a 7bit text so), and with
// ISO-2022-JP runs converted.
void Rebuild(std::string_view text, bool html, bool lineDecoded, bool decodedCr, const Walk& walk, std::string& out)
{
    // The search's parse keeps breaks of HTML as "<br>" and its references as written (it
    // reads them after), as this check does where it looks for a word.
    thread_local const CMailParseState htmlState = [] {
        CMailParseState state;
        state.Flags = kParseRawText | kParseKeepBreaks;
        return state;
    }();
    // Most pages cannot show the word wherever their tags stand: those are not made text.
    // The search drops the CRs of what is made; a page that a decoding gave a CR inside a line
    // (`decodedCr`; the parse ends a line of bytes as they stand there) is made text whatever
    // its bytes, since its characters may stand on either side of one.
    auto add = [&](std::string_view variant, bool crInside) {
        if (html && !crInside && !walk.MayShow(variant))
            return;
        std::string made(variant);
        if (html)
            HtmlToDisplayText(made, htmlState);
        else
            made = JoinFlowedLines(UndoDotStuffing(made), true);
        DropInnerCrs(made, 0);
        out += made;
        out += '\n';
    };
    // ISO-2022-JP is shown converted: its pairs hold '<' and '>' of their own.
    const bool jis = text.find(kEsc) != std::string_view::npos;
    if (jis && !walk.JisMayShow(text))
        return;
    if (!jis)
        add(text, decodedCr);
    if (lineDecoded && (jis || text.find("=?") != std::string_view::npos) && !(jis && LinesReadAsRuns(text))) {
        std::string lines;
        TextLines reader(text);
        std::string_view line;
        while (reader.Next(line)) {
            lines += DecodeHeaderToString(line);
            lines += "\r\n";
        }
        const bool linesCr = HasLoneCr(lines);
        add(lines, linesCr);
        // An encoded word in another set may carry ISO-2022-JP, whose runs the parse converts.
        if (lines.find(kEsc) != std::string::npos)
            add(ConvertJisRunsToSjis(lines), linesCr);
    }
    if (jis)
        add(ConvertJisRunsToSjis(text), decodedCr);
}

// What the check takes from a part's Content-Type: its reading, and whether it can follow the
// part's text. A store repeats a few values ("text/plain; charset=ISO-2022-JP") in mail after
// mail: each is read once a thread, and read again only when another value took its place.
struct TypeFacts {
    std::string value;
    bool read = false;
    MimeHeaderValue type;
    bool unfollowed = false;   // the parse decodes the text from a form the check cannot follow
    bool euc = false;          // the text is in EUC-JP
    bool otherSet = false;     // in another set iconv reads: its bytes of a kanji are its own
};

const TypeFacts& ReadType(const std::string& value)
{
    thread_local std::array<TypeFacts, 32> known;
    TypeFacts& facts = known[std::hash<std::string>{}(value) % known.size()];
    if (facts.read && facts.value == value)
        return facts;
    facts.value = value;
    facts.read = true;
    facts.type = ReadMimeHeaderValue(value);
    facts.unfollowed = IsUnfollowedType(CopyLowercaseAscii(value));
    facts.euc = facts.otherSet = false;
    if (const MimeParameter* charset = facts.type.Find("charset"); charset && !charset->value.empty()) {
        const int code = ParseCharsetParameter(charset->value, kCharsetNone);
        const std::string name = CharsetNameOf(charset->value);
        if (code == kCharsetUtf7)
            facts.unfollowed = true;
        else if (code == kCharsetNone && IsKnownCharset(name))
            (IsEucJpCharset(name) ? facts.euc : facts.otherSet) = true;
    }
    return facts;
}

// The header's part: false when the parse may show text the check cannot follow. `type` is good
// until the next header is taken.
bool TakeHeader(const HeaderFacts& facts, bool asciiWord, Walk& walk, const MimeHeaderValue*& type)
{
    if (facts.contentTypes > 1 || facts.encodings > 1)
        return false;
    const TypeFacts& read = ReadType(facts.contentType);
    type = &read.type;
    if (read.unfollowed || (read.otherSet && !asciiWord))
        return false;
    walk.euc = walk.euc || read.euc;
    for (const std::string& value : facts.addresses) {
        if (value.find("=?") == std::string::npos && value.find(kEsc) == std::string::npos)
            continue;
        // Either reading of raw bytes beside the encoded words.
        walk.decoded += DecodeHeaderValueAs(value, true);
        walk.decoded += '\n';
        walk.decoded += DecodeHeaderValueAs(value, false);
        walk.decoded += '\n';
    }
    return true;
}

// The body of a part that is no multipart, up to `end`.
bool TakeBody(std::string_view raw, std::size_t from, std::size_t end, const HeaderFacts& facts,
              const MimeHeaderValue& type, Walk& walk)
{
    const bool text = facts.contentType.empty() || !IsNonTextType(type.token);
    if (!text || from >= end)
        return true;
    const std::string_view body = raw.substr(from, end - from);
    if (!walk.Room(body.size()) || (facts.quotedPrintable && HasLoneCr(body)))
        return false;
    // A text/html part is shown as HTML made text alone; a text that begins like HTML may be
    // shown so as well as it stands. Only a text that is no HTML has its flowed lines joined.
    const bool htmlOnly = type.token == "text/html";
    const bool html = htmlOnly || body.front() == '<';
    if (html && walk.markupWord)
        return false;
    if (htmlOnly)
        walk.html.emplace_back(from, end);
    const MimeParameter* format = type.Find("format");
    const bool flowed = !htmlOnly && format && MatchPrefixNoCase(format->value, "flowed");
    std::string_view shown = body;
    thread_local std::string page;
    const bool encoded = facts.base64 || facts.quotedPrintable;
    bool decodedCr = false;
    if (encoded) {
        std::string& out = htmlOnly ? page : walk.decoded;
        page.clear();
        const std::size_t start = out.size();
        const std::size_t length = DecodePart(body, facts.base64, out, decodedCr);
        shown = std::string_view(out).substr(start, length);
    }
    if (html)
        Rebuild(shown, true, !encoded, decodedCr, walk, walk.rebuilt);
    if (flowed)
        Rebuild(shown, false, !encoded, decodedCr, walk, walk.rebuilt);
    ReleaseLargeScratch(page);
    return walk.Room(0);
}

// Walks the mail's parts; false when the parse may show text the check cannot follow.
bool WalkMail(std::string_view raw, bool asciiWord, Walk& walk)
{
    thread_local Boundaries boundaries;
    boundaries.Clear();
    HeaderFacts facts;
    const MimeHeaderValue* type = nullptr;
    if (!ReadHeader(raw, 0, true, facts) || !TakeHeader(facts, asciiWord, walk, type))
        return false;
    walk.topBody = facts.body;
    std::size_t at = facts.body;
    for (;;) {
        const bool multipart = MainType(type->token) == "multipart";
        std::string_view own;
        if (multipart) {
            const MimeParameter* boundary = type->Find("boundary");
            // Without its boundary the parse shows the body whole as one text.
            if (!boundary || boundary->value.empty())
                return false;
            // Boundary lines are found at LF alone.
            if (boundaries.Empty() && HasLoneCr(raw.substr(at)))
                return false;
            boundaries.Add(boundary->value);
            own = boundary->value;
        }
        int kind = 0;
        std::string_view named;
        std::size_t after = 0;
        std::size_t line = boundaries.Empty() ? std::string_view::npos : boundaries.Next(raw, at, kind, named, after);
        // A multipart whose own boundary does not come next is shown whole as one text.
        if (multipart && (line == std::string_view::npos || named != own))
            return false;
        if (line == std::string_view::npos)
            return TakeBody(raw, at, raw.size(), facts, *type, walk);
        if (!multipart && !TakeBody(raw, at, line, facts, *type, walk))
            return false;
        // The closing line of a multipart: the text after it is not shown, up to the next
        // boundary line of a multipart around it.
        while (kind == 2) {
            line = boundaries.Next(raw, after, kind, named, after);
            if (line == std::string_view::npos)
                return true;
        }
        facts = {};
        if (!ReadHeader(raw, after, false, facts) || !TakeHeader(facts, asciiWord, walk, type))
            return false;
        at = facts.body;
    }
}

} // namespace

RawWordFilter::RawWordFilter(const std::vector<std::string>& needles, bool exact) : m_exact(exact)
{
    for (const std::string& n : needles) {
        for (std::size_t i = 0; i < n.size(); i += CharLength(n, i)) {
            const auto byte = static_cast<unsigned char>(n[i]);
            // Blanks can stand for a folded line or a tab; half-width kana have no sure form
            // in ISO-2022-JP and in a header read either way.
            if (byte == ' ' || byte == '\t' || (byte >= 0x80 && !IsSjisDoubleByte(n, i)))
                m_always = true;
            m_ascii = m_ascii && byte < 0x80;
            m_markup = m_markup || byte == '<' || byte == '>';
        }
        Needle needle;
        needle.sjis = LongestRun(n, [](std::string_view ch, std::string& form) {
            form = ch;
            return ch != "?";
        });
        needle.utf8 = LongestRun(n, Utf8Sources());
        needle.euc = LongestRun(n, EucSources());
        needle.jis = LongestRun(n, JisSources());
        for (const Piece* piece : {&needle.sjis, &needle.utf8, &needle.euc, &needle.jis})
            m_always = m_always || piece->chars.empty();
        m_needles.push_back(std::move(needle));
    }
}

bool RawWordFilter::MayHold(std::string_view raw, std::size_t scratchBytes) const
{
    if (m_always)
        return true;
    // Uuencoded text is shown decoded.
    if (Contains(raw, "\nbegin ", true))
        return true;
    // The bytes as they stand first: a mail that holds the word and no HTML is parsed without
    // more ado.
    std::vector<bool> inRaw;
    bool all = true;
    for (const Needle& n : m_needles) {
        inRaw.push_back(Contains(raw, n.sjis.form, m_exact) ||
                        (n.utf8.form != n.sjis.form && Contains(raw, n.utf8.form, m_exact)));
        all = all && inRaw.back();
    }
    if (all && !Contains(raw, "text/html", false))
        return true;
    thread_local std::string decoded, rebuilt;
    decoded.clear();
    rebuilt.clear();
    struct Release {
        std::string& text;
        ~Release() { ReleaseLargeScratch(text); }
    } releaseDecoded{decoded}, releaseRebuilt{rebuilt};
    Walk walk{.decoded = decoded, .rebuilt = rebuilt, .markupWord = m_markup, .needles = m_needles, .exact = m_exact,
              .scratch = scratchBytes};
    if (!WalkMail(raw, m_ascii, walk))
        return true;
    // A form that stands only inside HTML counts where its made text shows it.
    auto standsOutsideHtml = [&](std::string_view form) {
        for (std::size_t at = Find(raw, form, m_exact); at != std::string_view::npos;
             at = Find(raw, form, m_exact, at + 1))
            if (!walk.InHtml(at, at + form.size()))
                return true;
        return false;
    };
    if (!walk.html.empty())
        for (std::size_t i = 0; i < m_needles.size(); ++i)
            inRaw[i] = inRaw[i] && (standsOutsideHtml(m_needles[i].sjis.form) || standsOutsideHtml(m_needles[i].utf8.form));
    // The lines of 7bit texts that the parse reads as header text: encoded words, and
    // ISO-2022-JP runs where each character of a needle's run stands in the line, as its pair
    // or as its Shift-JIS bytes, or where an escape cuts a character of another set in two
    // (the reader drops a lone escape, which joins the bytes around it). Each such line is
    // decoded once; the text part then has its ISO-2022-JP runs converted, those an encoded
    // word in another set carried included.
    std::size_t esc = raw.find(kEsc, walk.topBody);
    std::size_t word = Find(raw, "=?", true, walk.topBody);
    while (esc != std::string_view::npos || word != std::string_view::npos) {
        // The lines of HTML were rebuilt so already: a page's body holds whole lines, and
        // all of them are passed at once.
        if (const std::size_t pageEnd = walk.HtmlEnd(std::min(esc, word)); pageEnd != std::string_view::npos) {
            if (esc != std::string_view::npos && esc < pageEnd)
                esc = raw.find(kEsc, pageEnd);
            if (word != std::string_view::npos && word < pageEnd)
                word = Find(raw, "=?", true, pageEnd);
            continue;
        }
        const std::string_view line = LineAround(raw, std::min(esc, word));
        const std::size_t lineStart = static_cast<std::size_t>(line.data() - raw.data());
        const std::size_t after = lineStart + line.size();
        const bool html = walk.InHtml(lineStart, after);
        bool wanted = !html && (line.find("=?") != std::string_view::npos || EscapeInsideCharacter(line));
        for (std::size_t i = 0; i < m_needles.size() && !wanted && !html; ++i) {
            wanted = true;
            for (const auto& [sjis, pair] : m_needles[i].jis.chars)
                wanted = wanted && (Contains(line, pair, m_exact) || Contains(line, sjis, m_exact));
        }
        if (wanted) {
            // The line decoded, and its runs converted.
            if (!walk.Room(2 * line.size()))
                return true;
            const std::size_t start = decoded.size();
            decoded += DecodeHeaderToString(line);
            if (decoded.find(kEsc, start) != std::string::npos) {
                const std::string runs = ConvertJisRunsToSjis(std::string_view(decoded).substr(start));
                decoded += '\n';
                decoded += runs;
            }
            decoded += '\n';
            DropInnerCrs(decoded, start);
        }
        if (esc != std::string_view::npos && esc < after)
            esc = raw.find(kEsc, after);
        if (word != std::string_view::npos && word < after)
            word = Find(raw, "=?", true, after);
    }
    // The search drops a line's CRs: a CR that a transfer encoding wrote inside the word joins
    // it again there.
    std::string_view shown = decoded;
    thread_local std::string joined;
    if (HasLoneCr(decoded)) {
        joined.assign(decoded);
        std::erase(joined, '\r');
        shown = joined;
    }
    struct ReleaseJoined {
        ~ReleaseJoined() { ReleaseLargeScratch(joined); }
    } releaseJoined;
    for (std::size_t i = 0; i < m_needles.size(); ++i) {
        const Needle& n = m_needles[i];
        const bool found = inRaw[i] || (walk.euc && standsOutsideHtml(n.euc.form)) ||
                           Contains(shown, n.sjis.form, m_exact) ||
                           (n.utf8.form != n.sjis.form && Contains(shown, n.utf8.form, m_exact)) ||
                           (n.euc.form != n.sjis.form && Contains(shown, n.euc.form, m_exact)) ||
                           (n.jis.sjis != n.sjis.form && Contains(shown, n.jis.sjis, m_exact)) ||
                           HoldsWithReferences(rebuilt, n, m_exact);
        if (!found)
            return false;
    }
    return true;
}

bool RawWordFilter::AnyFormIn(std::string_view bytes) const
{
    // A form the sets share (every ASCII word's) is looked for once.
    for (const Needle& n : m_needles)
        if (Contains(bytes, n.sjis.form, m_exact) || (n.utf8.form != n.sjis.form && Contains(bytes, n.utf8.form, m_exact)) ||
            (n.euc.form != n.sjis.form && n.euc.form != n.utf8.form && Contains(bytes, n.euc.form, m_exact)))
            return true;
    return false;
}

} // namespace brl
