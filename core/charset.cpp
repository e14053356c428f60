// Character-set conversion: ISO-2022-JP, half-width katakana, EUC-JP, UTF-8 and UTF-16.
// ISO-2022-JP and EUC-JP are byte arithmetic; the Unicode side uses a table that is built
// once from the CP932 converter, so every lookup agrees with it.
#include "core/charset.h"

#include "core/sjis.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"
#include "platform/text_buffer.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <memory>

namespace {

constexpr unsigned char kEsc = 0x1B;

constexpr bool IsLeadOfPair(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The double-byte test as tables: the trail bytes that make a pair with each byte (the pair
// value in 0x8140-0x9FFC or 0xE040-0xFCFC, the trail not NUL). No byte pairs with nothing.
struct PairTables {
    unsigned char minTrail[256];
    unsigned char maxTrail[256];
};

constexpr PairTables MakePairTables()
{
    PairTables t{};
    for (unsigned c = 0; c < 256; ++c) {
        t.minTrail[c] = 1;
        t.maxTrail[c] = 0;
        if (IsLeadOfPair(static_cast<unsigned char>(c))) {
            t.minTrail[c] = (c == 0x81 || c == 0xE0) ? 0x40 : 1;
            t.maxTrail[c] = (c == 0x9F || c == 0xFC) ? 0xFC : 0xFF;
        }
    }
    return t;
}

constexpr PairTables kPair = MakePairTables();

// IsSjisDoubleByte at s[i] of a buffer of n bytes.
inline bool DoubleByteAt(const unsigned char* s, size_t i, size_t n)
{
    return i + 1 < n && s[i + 1] >= kPair.minTrail[s[i]] && s[i + 1] <= kPair.maxTrail[s[i]];
}

// The Shift-JIS to JIS X 0208 arithmetic split by byte: the row comes from the lead byte
// (plus one for a trail of 0x9F or more), the cell from the trail byte alone.
struct ToJisTables {
    unsigned char row[256];
    unsigned char rowAdd[256];
    unsigned char cell[256];
};

constexpr ToJisTables MakeToJisTables()
{
    ToJisTables t{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned d = b < 0xA0 ? b - 0x81 : b - 0xC1;
        t.row[b] = static_cast<unsigned char>(2 * d + 0x21);
        t.rowAdd[b] = b >= 0x9F ? 1 : 0;
        t.cell[b] = static_cast<unsigned char>(b < 0x9F ? (b < 0x7F ? b - 0x1F : b - 0x20) : b - 0x7E);
    }
    return t;
}

constexpr ToJisTables kToJis = MakeToJisTables();

// The reverse: the lead byte of a row, the trail byte of a cell in an odd or an even row;
// 0 outside 0x21-0x7E.
struct ToSjisTables {
    unsigned char lead[256];
    unsigned char trail[2][256];
};

constexpr ToSjisTables MakeToSjisTables()
{
    ToSjisTables t{};
    for (unsigned b = 0x21; b <= 0x7E; ++b) {
        unsigned lead = ((b - 0x21) >> 1) + 0x81;
        t.lead[b] = static_cast<unsigned char>(lead > 0x9F ? lead + 0x40 : lead);
        t.trail[1][b] = static_cast<unsigned char>(b + 0x1F >= 0x7F ? b + 0x20 : b + 0x1F);
        t.trail[0][b] = static_cast<unsigned char>(b + 0x7E);
    }
    return t;
}

constexpr ToSjisTables kToSjis = MakeToSjisTables();

// Appends to a string through a raw pointer. The string grows only by what the next piece
// may need, so the converters neither allocate per character nor fill more than they write.
class Sink {
public:
    // `expected` is the likely final size, reserved at once so that growing rarely copies.
    Sink(std::string& s, size_t expected) : m_s(s), m_used(s.size()) { brl::ReserveText(m_s, m_used + expected); }
    ~Sink() { m_s.resize(m_used); }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    unsigned char* Room(size_t bytes)
    {
        if (m_s.size() - m_used < bytes) {
            size_t need = m_used + bytes;
            if (m_s.capacity() < need)
                brl::ReserveText(m_s, std::max(need, m_s.capacity() * 2));
            m_s.resize(need);
        }
        return reinterpret_cast<unsigned char*>(m_s.data()) + m_used;
    }
    void Commit(unsigned char* end) { m_used = static_cast<size_t>(end - reinterpret_cast<unsigned char*>(m_s.data())); }

private:
    std::string& m_s;
    size_t m_used;
};

constexpr size_t kChunk = 64 * 1024;

// --- Half-width katakana ---

// The full-width forms of the single bytes 0xA0-0xDF: the blank, the katakana and the two marks.
constexpr std::string_view kFullWidthOfHalf =
    "　。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜"_sjv;
constexpr std::string_view kVoicedKana = "ガギグゲゴザジズゼゾダヂヅデド"_sjv; // for 0xB6-0xC4
constexpr std::string_view kVoicedHa = "バビブベボ"_sjv;                     // for 0xCA-0xCE
constexpr std::string_view kSemiVoicedHa = "パピプペポ"_sjv;                 // for 0xCA-0xCE
constexpr std::string_view kVoicedU = "ヴ"_sjv;                             // for 0xB3
static_assert(kFullWidthOfHalf.size() == 64 * 2 && kVoicedKana.size() == 15 * 2 && kVoicedHa.size() == 10);

constexpr bool IsHalfWidth(unsigned char c)
{
    return c >= 0xA0 && c <= 0xDF;
}

// The full-width form of a half-width kana followed by a voiced (0xDE) or semi-voiced (0xDF)
// mark, or null when that kana does not take the mark.
const char* MergedKana(unsigned char kana, unsigned char mark)
{
    if (mark == 0xDE) {
        if (kana >= 0xB6 && kana <= 0xC4)
            return kVoicedKana.data() + (kana - 0xB6) * 2;
        if (kana >= 0xCA && kana <= 0xCE)
            return kVoicedHa.data() + (kana - 0xCA) * 2;
        if (kana == 0xB3)
            return kVoicedU.data();
    } else if (mark == 0xDF && kana >= 0xCA && kana <= 0xCE) {
        return kSemiVoicedHa.data() + (kana - 0xCA) * 2;
    }
    return nullptr;
}

// The full-width Shift-JIS pair for the half-width byte at s[i] (0xA0-0xDF), a following mark
// merged into a kana that takes it. Returns the bytes consumed: 1, or 2 with a merged mark.
inline size_t WidenHalfWidthAt(const unsigned char* s, size_t i, size_t n, const char*& pair)
{
    const unsigned char c = s[i];
    if (i + 1 < n && (s[i + 1] == 0xDE || s[i + 1] == 0xDF)) {
        if (const char* merged = MergedKana(c, s[i + 1])) {
            pair = merged;
            return 2;
        }
    }
    pair = kFullWidthOfHalf.data() + (c - 0xA0) * 2;
    return 1;
}

// --- Unicode to CP932 ---

constexpr std::uint16_t kNoCode = 0xFFFF;

// The CP932 code of every BMP code point (a value below 0x100 is one byte), kNoCode where
// CP932 has none. Built once by one pass of every code point through the CP932 converter
// (iconv, as in platform/codec), so each lookup gives what the converter gives. The pass
// skips what CP932 lacks instead of stopping there: stopping at each of the ~54000 such code
// points would cost the first conversion a third of a second.
std::unique_ptr<std::uint16_t[]> BuildUnicodeTable()
{
    auto table = std::make_unique<std::uint16_t[]>(0x10000);
    for (unsigned u = 0; u < 0x10000; ++u)
        table[u] = u < 0x80 ? static_cast<std::uint16_t>(u) : kNoCode;

    // Every code point from 0x80 as UTF-8, each followed by a LF.
    std::string probe;
    probe.reserve(4 * 0x10000);
    for (unsigned u = 0x80; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;
        if (u < 0x800) {
            probe += static_cast<char>(0xC0 | (u >> 6));
        } else {
            probe += static_cast<char>(0xE0 | (u >> 12));
            probe += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        }
        probe += static_cast<char>(0x80 | (u & 0x3F));
        probe += '\n';
    }

    iconv_t cd = iconv_open("CP932//IGNORE", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return table;
    std::string bytes(probe.size(), '\0');
    char* in = probe.data();
    size_t inLeft = probe.size();
    char* out = bytes.data();
    size_t outLeft = bytes.size();
    while (inLeft > 0) {
        char* before = in;
        if (iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) || errno != EILSEQ)
            break;
        if (in == before) {
            // Nothing moved: step over the one character the converter refused.
            size_t skip = (static_cast<unsigned char>(*in) >= 0xE0) ? 3 : 2;
            in += std::min(skip, inLeft);
            inLeft -= std::min(skip, inLeft);
        }
    }
    iconv_close(cd);
    bytes.resize(static_cast<size_t>(out - bytes.data()));

    // Line k holds the CP932 form of the k-th probed code point; an empty line means none.
    size_t pos = 0;
    for (unsigned u = 0x80; u < 0x10000 && pos < bytes.size(); ++u) {
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos)
            break;
        auto b = reinterpret_cast<const unsigned char*>(bytes.data()) + pos;
        if (end - pos == 1)
            table[u] = b[0];
        else if (end - pos == 2)
            table[u] = static_cast<std::uint16_t>(b[0] << 8 | b[1]);
        pos = end + 1;
    }
    return table;
}

const std::uint16_t* UnicodeTable()
{
    static const std::unique_ptr<std::uint16_t[]> table = BuildUnicodeTable();
    return table.get();
}

// UnicodeTable for the text of a file a person wrote: the yen sign and the overline are ￥ and
// ￣ there. The converter writes them as ASCII's backslash and tilde, which every mail reader
// and font but Windows' Japanese ones shows as those signs, so that "¥1,000" would reach a
// recipient as "\1,000". JIS X 0208's ￥ and ￣ are the same characters in a Japanese text.
const std::uint16_t* WrittenTextUnicodeTable()
{
    static const std::unique_ptr<std::uint16_t[]> table = [] {
        auto t = std::make_unique<std::uint16_t[]>(0x10000);
        std::copy_n(UnicodeTable(), 0x10000, t.get());
        t[0xA5] = 0x818F;
        t[0x203E] = 0x8150;
        return t;
    }();
    return table.get();
}

// Writes the CP932 form of `unit`, or `fallback` when CP932 lacks it.
inline unsigned char* PutAnsi(unsigned char* o, const std::uint16_t* table, unsigned unit, unsigned char fallback)
{
    std::uint16_t code = table[unit];
    if (code == kNoCode) {
        *o++ = fallback;
    } else if (code < 0x100) {
        *o++ = static_cast<unsigned char>(code);
    } else {
        *o++ = static_cast<unsigned char>(code >> 8);
        *o++ = static_cast<unsigned char>(code);
    }
    return o;
}

// --- UTF-8 ---

constexpr unsigned char kTrailingBytes[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5,
};
constexpr std::uint32_t kOffsetsFromUtf8[6] = {0x00000000UL, 0x00003080UL, 0x000E2080UL,
                                               0x03C82080UL, 0xFA082080UL, 0x82082080UL};

// One strictly decoded code point: the result code and, on success, the code point and the
// number of bytes it took.
struct Utf8Step {
    int result;
    std::uint32_t cp;
    size_t length;
};

inline Utf8Step DecodeStrict(const unsigned char* s, size_t left)
{
    unsigned extra = kTrailingBytes[s[0]];
    if (extra >= left)
        return {kUtf8SourceExhausted, 0, 0};
    if (!IsLegalUtf8Sequence(s, static_cast<int>(extra) + 1))
        return {kUtf8SourceIllegal, 0, 0};
    std::uint32_t ch = 0;
    for (unsigned k = 0; k <= extra; ++k) {
        ch += s[k];
        if (k < extra)
            ch <<= 6;
    }
    ch -= kOffsetsFromUtf8[extra];
    return {kUtf8ConversionOk, ch, extra + 1};
}

} // namespace

// --- Shift-JIS and ISO-2022-JP ------------------------------------------------------------------

unsigned SjisCodeToJis(unsigned code)
{
    unsigned lead = (code >> 8) & 0xFF;
    unsigned trail = code & 0xFF;
    unsigned row = (kToJis.row[lead] + kToJis.rowAdd[trail]) & 0xFF;
    return row << 8 | kToJis.cell[trail];
}

namespace brl {

unsigned JisCodeToSjis(unsigned jis)
{
    if (jis > 0xFFFF)
        return 0;
    unsigned row = jis >> 8;
    unsigned cell = jis & 0xFF;
    unsigned lead = kToSjis.lead[row];
    unsigned trail = kToSjis.trail[row & 1][cell];
    return lead && trail ? (lead << 8 | trail) : 0;
}

} // namespace brl

namespace {

unsigned IbmToNec(unsigned code);

constexpr bool IsTrailOfPair(unsigned char c)
{
    return c >= 0x40 && c <= 0xFC && c != 0x7F;
}

// The stand-in a receiver shows for a character that has no JIS X 0208 code (〓).
constexpr unsigned kGetaJis = 0x222E;

// The JIS X 0208 code of a valid pair, IBM extension rows moved to their NEC twins (which
// receivers read); 0 for the rows beyond JIS X 0208 (user-defined characters, carrier emoji).
inline unsigned PairToJis(unsigned char lead, unsigned char trail)
{
    if (lead >= 0xFA && lead <= 0xFC) {
        const unsigned nec = IbmToNec(lead * 256u + trail);
        lead = static_cast<unsigned char>(nec >> 8);
        trail = static_cast<unsigned char>(nec & 0xFF);
    }
    const unsigned row = kToJis.row[lead] + kToJis.rowAdd[trail];
    return row > 0x7E ? 0 : row << 8 | kToJis.cell[trail];
}

// ISO-2022-JP is 7-bit: whatever reaches it becomes a JIS X 0208 character or goes. Half-width
// katakana, their marks and 0xA0 are written full-width, a character without a JIS code as 〓;
// a lead byte without its trail (cut off at the end or before a byte that cannot follow it)
// and the bytes that begin no character (0x80, 0xFD-0xFF) are dropped.
void AppendSjisAsJis(std::string_view text, std::string& out)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    Sink sink(out, n + n / 4 + 16);
    bool twoByte = false;
    size_t i = 0;
    while (i < n) {
        const size_t end = std::min(n, i + kChunk);
        // A byte becomes at most four (an escape and the byte), a half-width kana five.
        unsigned char* o = sink.Room((end - i) * 5 + 8);
        while (i < end) {
            const unsigned char c = s[i];
            if (c < 0x80) {
                if (twoByte) {
                    *o++ = kEsc, *o++ = '(', *o++ = 'B';
                    twoByte = false;
                }
                do {
                    *o++ = s[i++];
                } while (i < end && s[i] < 0x80);
                continue;
            }
            unsigned jis;
            if (IsLeadOfPair(c)) {
                if (i + 1 >= n || !IsTrailOfPair(s[i + 1])) {
                    ++i;
                    continue;
                }
                jis = PairToJis(c, s[i + 1]);
                if (jis == 0)
                    jis = kGetaJis;
                i += 2;
            } else if (IsHalfWidth(c)) {
                const char* pair;
                i += WidenHalfWidthAt(s, i, n, pair);
                jis = SjisCodeToJis(static_cast<unsigned char>(pair[0]) << 8 | static_cast<unsigned char>(pair[1]));
            } else {
                ++i;
                continue;
            }
            if (!twoByte) {
                *o++ = kEsc, *o++ = '$', *o++ = 'B';
                twoByte = true;
            }
            *o++ = static_cast<unsigned char>(jis >> 8);
            *o++ = static_cast<unsigned char>(jis);
        }
        sink.Commit(o);
    }
    if (twoByte) {
        unsigned char* o = sink.Room(3);
        *o++ = kEsc, *o++ = '(', *o++ = 'B';
        sink.Commit(o);
    }
}

} // namespace

namespace {

void AppendHalfWidthKanaWidened(std::string_view src, std::string& out)
{
    const auto* s = reinterpret_cast<const unsigned char*>(src.data());
    const size_t n = src.size();
    Sink sink(out, n + n / 8 + 16);
    size_t i = 0;
    while (i < n) {
        const size_t end = std::min(n, i + kChunk);
        unsigned char* o = sink.Room((end - i) * 2 + 2);
        while (i < end) {
            const unsigned char c = s[i];
            if (c < 0x80) {
                *o++ = c;
                ++i;
            } else if (DoubleByteAt(s, i, n)) {
                *o++ = c;
                *o++ = s[i + 1];
                i += 2;
            } else if (c >= 0xA1 && c <= 0xDD) {
                const char* pair;
                i += WidenHalfWidthAt(s, i, n, pair);
                *o++ = static_cast<unsigned char>(pair[0]);
                *o++ = static_cast<unsigned char>(pair[1]);
            } else {
                if (i + 1 < n || !IsLeadOfPair(c)) // a lead byte that ends the text is dropped
                    *o++ = c;
                ++i;
            }
        }
        sink.Commit(o);
    }
}

} // namespace

std::string ConvertHalfWidthKana(std::string_view src)
{
    std::string out;
    AppendHalfWidthKanaWidened(src, out);
    return out;
}

void ConvertSjisToJis(std::string& buf, bool addCrLf)
{
    std::string out;
    AppendSjisAsJis(buf, out);
    if (addCrLf)
        out += "\r\n";
    buf.swap(out);
}

std::string ConvertSjisToJisText(std::string_view text)
{
    std::string out;
    AppendSjisAsJis(text, out);
    return out;
}

void brl::AppendSjisToJis(std::string_view text, std::string& out)
{
    AppendSjisAsJis(text, out);
}

std::string ShiftOutKanaToEscapes(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 16);
    // SI goes back to the set G0 held before SO: the last designation seen.
    std::string_view g0 = "\x1B(B";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == kEsc && i + 2 < text.size()) {
            const std::string_view seq = text.substr(i, 3);
            if (seq == "\x1B$B" || seq == "\x1B$@" || seq == "\x1B(B" || seq == "\x1B(J" || seq == "\x1B(I")
                g0 = seq;
        }
        if (c == 0x0E)
            out += "\x1B(I";
        else if (c == 0x0F)
            out += g0;
        else
            out += c;
    }
    return out;
}

namespace {

// ISO-2022-JP to Shift-JIS without shift-out kana, written from the start of `out` (grown to
// the size of `src` when smaller, never shrunk, so that a buffer reused for many pieces is
// filled only once); returns the length written. `stopped` tells whether the conversion ended
// before the end of `src` (at a pair without a Shift-JIS code).
size_t JisToSjisInto(std::string_view src, bool& stopped, std::string& out)
{
    enum class Mode { Single, TwoByte, Kana };
    const auto* s = reinterpret_cast<const unsigned char*>(src.data());
    const size_t n = src.size();
    stopped = false;
    // Escapes vanish and every other byte gives at most one byte.
    if (out.size() < n) {
        brl::ReserveText(out, n);
        out.resize(n);
    }
    auto* const first = reinterpret_cast<unsigned char*>(out.data());
    unsigned char* o = first;
    Mode mode = Mode::Single;
    size_t i = 0;
    while (i < n) {
        // The run up to the next escape, in the current mode.
        const void* esc = std::memchr(s + i, kEsc, n - i);
        const size_t runEnd = esc ? static_cast<size_t>(static_cast<const unsigned char*>(esc) - s) : n;
        if (mode == Mode::Single) {
            std::memcpy(o, s + i, runEnd - i);
            o += runEnd - i;
            i = runEnd;
        } else if (mode == Mode::Kana) {
            while (i < runEnd)
                *o++ = static_cast<unsigned char>(s[i++] | 0x80);
        } else {
            // Pairs run to the escape; a pair whose second byte is the escape is no JIS pair.
            for (; i < runEnd; i += 2) {
                if (i + 1 >= n)
                    goto done; // a lone byte at the end is dropped
                const unsigned char lead = kToSjis.lead[s[i]];
                const unsigned char trail = kToSjis.trail[s[i] & 1][s[i + 1]];
                if (!lead || !trail) {
                    stopped = true; // a pair without a Shift-JIS code ends the text
                    goto done;
                }
                *o++ = lead;
                *o++ = trail;
            }
        }
        if (i >= n)
            break;
        mode = Mode::Single;
        if (i + 2 < n) {
            const unsigned char a = s[i + 1], b = s[i + 2];
            if (a == '$' && (b == 'B' || b == '@'))
                mode = Mode::TwoByte;
            else if (a == '(' && b == 'I')
                mode = Mode::Kana;
            if (mode != Mode::Single || (a == '(' && (b == 'B' || b == 'J'))) {
                i += 3;
                continue;
            }
        }
        ++i; // an unknown escape: only the ESC byte is dropped
    }
done:
    return static_cast<size_t>(o - first);
}

} // namespace

std::string ConvertJisToSjis(std::string_view src)
{
    if (std::memchr(src.data(), 0x0E, src.size()))
        return ConvertJisToSjis(ShiftOutKanaToEscapes(src));
    bool stopped;
    std::string out;
    out.resize(JisToSjisInto(src, stopped, out));
    return out;
}

namespace {

// The runs of s[0..n) as Shift-JIS into o, which may be s itself: escapes vanish and every
// other byte gives at most one byte, so the writing never overtakes the reading. Returns the
// length written.
size_t JisRunsToSjisInto(const unsigned char* s, size_t n, unsigned char* const first)
{
    unsigned char* o = first;
    size_t i = 0;
    while (i < n) {
        if (s[i] != kEsc) {
            *o++ = s[i++]; // plain bytes are kept as they are
            continue;
        }
        const unsigned char a = i + 2 < n ? s[i + 1] : 0, b = i + 2 < n ? s[i + 2] : 0;
        if (a == '$' && (b == 'B' || b == '@')) {
            // Pairs up to the next escape; a pair without a JIS X 0208 code is dropped, and so
            // is a lone byte before the next escape or at the end (a cut pair).
            size_t j = i + 3;
            while (j + 1 < n && s[j] != kEsc && s[j + 1] != kEsc) {
                const unsigned char lead = kToSjis.lead[s[j]];
                const unsigned char trail = kToSjis.trail[s[j] & 1][s[j + 1]];
                o[0] = lead;
                o[1] = trail;
                o += lead && trail ? 2 : 0;
                j += 2;
            }
            if (j < n && s[j] != kEsc)
                ++j;
            i = j;
        } else if (a == '(' && (b == 'B' || b == 'J')) {
            i += 3;
        } else if (a == '(' && b == 'I') {
            for (i += 3; i < n && s[i] != kEsc; ++i)
                *o++ = static_cast<unsigned char>(s[i] | 0x80);
        } else {
            ++i; // any other escape byte is dropped
        }
    }
    return static_cast<size_t>(o - first);
}

} // namespace

namespace brl {

std::string ConvertJisRunsToSjis(std::string_view text)
{
    if (std::memchr(text.data(), 0x0E, text.size()))
        return ConvertJisRunsToSjis(ShiftOutKanaToEscapes(text));
    std::string out;
    ReserveText(out, text.size());
    out.resize(text.size());
    out.resize(JisRunsToSjisInto(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                 reinterpret_cast<unsigned char*>(out.data())));
    return out;
}

void ConvertJisRunsToSjisInPlace(std::string& text)
{
    if (std::memchr(text.data(), 0x0E, text.size()))
        text = ShiftOutKanaToEscapes(text);
    auto* const bytes = reinterpret_cast<unsigned char*>(text.data());
    text.resize(JisRunsToSjisInto(bytes, text.size(), bytes));
}

} // namespace brl

void ConvertHalfWidthKanaText(std::string& text)
{
    if (HasHalfWidthKana(text))
        text = ConvertHalfWidthKana(text);
}

// --- EUC-JP ---------------------------------------------------------------------------------------

namespace {

inline bool IsValidPair(unsigned char lead, unsigned char trail)
{
    return IsLeadOfPair(lead) && trail >= 0x40 && trail <= 0xFC && trail != 0x7F;
}

// IBM extension rows (0xFA40-0xFC4B) moved to their NEC equivalents.
unsigned IbmToNec(unsigned code)
{
    unsigned lead = code >> 8;
    if (lead != 0xFA && lead != 0xFB && !(lead == 0xFC && (code & 0xFF) <= 0x4B))
        return code;
    if (code >= 0xFA40 && code <= 0xFA49)
        return code - 0x0B51;
    if (code >= 0xFA4A && code <= 0xFA53)
        return code - 0x72F6;
    if (code >= 0xFA54 && code <= 0xFA57)
        return code - 0x0B5B;
    switch (code) {
    case 0xFA58: return 0x878A;
    case 0xFA59: return 0x8782;
    case 0xFA5A: return 0x8784;
    case 0xFA5B: return 0x879A;
    default: break;
    }
    if ((code >= 0xFB40 && code <= 0xFB5B) || (code >= 0xFC40 && code <= 0xFC4B))
        return code - 0x0D5F;
    if ((code >= 0xFA80 && code <= 0xFA9B) || (code >= 0xFB80 && code <= 0xFB9B))
        return code - 0x0D1D;
    return code - 0x0D1C; // 0xFA5C-0xFA7E, 0xFA9C-0xFAFC, 0xFB5C-0xFB7E, 0xFB9C-0xFBFC
}

unsigned PairToJisExtended(unsigned char lead, unsigned char trail)
{
    if (!IsValidPair(lead, trail))
        return 0;
    unsigned code = IbmToNec(lead * 256u + trail);
    unsigned jis = SjisCodeToJis(code);
    unsigned row = jis >> 8, cell = jis & 0xFF;
    if ((code >> 8) >= 0xF0 || row < 0x21 || row > 0x7E || cell < 0x21 || cell > 0x7E)
        return 0;
    return jis;
}

inline void EucPairToSjis(unsigned char* p)
{
    unsigned a = p[0], b = p[1];
    if (a & 1) {
        p[0] = static_cast<unsigned char>(a / 2 + (a < 0xDF ? 0x31 : 0x71));
        p[1] = static_cast<unsigned char>(b < 0xE0 ? b - 0x61 : b - 0x60);
    } else {
        p[0] = static_cast<unsigned char>(a / 2 + (a < 0xDF ? 0x30 : 0x70));
        p[1] = static_cast<unsigned char>(b - 2);
    }
}

} // namespace

unsigned SjisToJisExtended(std::string_view p)
{
    if (p.size() < 2)
        return 0;
    return PairToJisExtended(static_cast<unsigned char>(p[0]), static_cast<unsigned char>(p[1]));
}

namespace {

void AppendSjisAsEuc(std::string_view src, std::string& out)
{
    const auto* s = reinterpret_cast<const unsigned char*>(src.data());
    const size_t n = src.size();
    Sink sink(out, n + n / 8 + 16);
    size_t i = 0;
    while (i < n) {
        const size_t end = std::min(n, i + kChunk);
        unsigned char* o = sink.Room((end - i) * 2 + 4);
        while (i < end) {
            unsigned char c = s[i];
            if (c < 0x80) {
                *o++ = c;
                ++i;
            } else if (i + 1 < n && IsValidPair(c, s[i + 1])) {
                if (unsigned jis = PairToJisExtended(c, s[i + 1])) {
                    *o++ = static_cast<unsigned char>((jis >> 8) | 0x80);
                    *o++ = static_cast<unsigned char>(jis | 0x80);
                } else {
                    *o++ = c;
                    *o++ = s[i + 1];
                }
                i += 2;
            } else {
                if (i + 1 < n || !IsLeadOfPair(c)) { // a lead byte that ends the text is dropped
                    *o++ = 0x8E;
                    *o++ = c;
                }
                ++i;
            }
        }
        sink.Commit(o);
    }
}

} // namespace

std::string ConvertSjisToEuc(std::string_view src)
{
    std::string out;
    AppendSjisAsEuc(src, out);
    return out;
}

size_t CountEucBytes(std::string_view src)
{
    return ConvertSjisToEuc(src).size() + 1;
}

void ConvertEucPairsToSjis(char* buf, size_t len)
{
    auto* p = reinterpret_cast<unsigned char*>(buf);
    for (size_t i = 0; i + 1 < len; i += 2)
        EucPairToSjis(p + i);
}

void ConvertEucPairsToSjis(std::string& buf)
{
    ConvertEucPairsToSjis(buf.data(), buf.size());
}

void ConvertEucTextToSjis(char* buf, size_t len)
{
    auto* p = reinterpret_cast<unsigned char*>(buf);
    for (size_t i = 0; i < len;) {
        if (DoubleByteAt(p, i, len)) {
            EucPairToSjis(p + i);
            i += 2;
        } else {
            ++i;
        }
    }
}

// --- Characters with more than one code ---------------------------------------------------------

namespace {

struct TwinTable {
    std::vector<std::uint16_t> fold = std::vector<std::uint16_t>(65536, 0);   // 0: the code stays
    std::vector<bool> twin = std::vector<bool>(65536, false);                // either side of a pair
};

const TwinTable& Twins()
{
    static const TwinTable table = [] {
        TwinTable t;
        // Only these rows hold codes that Unicode maps back to another code.
        for (const unsigned lead : {0x87u, 0xEDu, 0xEEu, 0xFAu, 0xFBu, 0xFCu}) {
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F)
                    continue;
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                const std::u16string u = brl::Cp932ToUtf16(std::string_view(pair, 2));
                if (u.size() != 1 || u[0] == u'\uFFFD')
                    continue;
                const std::string back = brl::Utf16ToCp932(u, '\0');
                if (back.size() != 2 || back == std::string_view(pair, 2))
                    continue;
                const unsigned code = lead << 8 | trail;
                const unsigned to = static_cast<unsigned char>(back[0]) << 8 | static_cast<unsigned char>(back[1]);
                t.fold[code] = static_cast<std::uint16_t>(to);
                t.twin[code] = true;
                t.twin[to] = true;
            }
        }
        return t;
    }();
    return table;
}

inline bool IsLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Bytes that can begin a code with a twin; a text without any needs no walk.
inline bool MayBeginTwin(unsigned char c)
{
    return c == 0x87 || c >= 0xED;
}

} // namespace

std::string_view FoldCp932Twins(std::string_view text, std::string& scratch)
{
    if (std::none_of(text.begin(), text.end(), [](char c) { return MayBeginTwin(static_cast<unsigned char>(c)); }))
        return text;
    const TwinTable& t = Twins();
    bool copied = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (!IsLeadByte(lead) || i + 1 >= text.size())
            continue;
        const unsigned code = lead << 8 | static_cast<unsigned char>(text[i + 1]);
        if (const unsigned to = t.fold[code]) {
            if (!copied) {
                scratch.assign(text);
                copied = true;
            }
            scratch[i] = static_cast<char>(to >> 8);
            scratch[i + 1] = static_cast<char>(to & 0xFF);
        }
        ++i;
    }
    return copied ? std::string_view(scratch) : text;
}

bool HasCp932Twins(std::string_view text)
{
    const TwinTable& t = Twins();
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (!IsLeadByte(lead))
            continue;
        if (t.twin[lead << 8 | static_cast<unsigned char>(text[i + 1])])
            return true;
        ++i;
    }
    return false;
}

// --- UTF-8 and UTF-16 -----------------------------------------------------------------------------

bool IsLegalUtf8Sequence(const unsigned char* p, int length)
{
    if (length < 1 || length > 4)
        return false;
    const unsigned char* q = p + length;
    unsigned char a;
    switch (length) {
    case 4:
        if ((a = *--q) < 0x80 || a > 0xBF)
            return false;
        [[fallthrough]];
    case 3:
        if ((a = *--q) < 0x80 || a > 0xBF)
            return false;
        [[fallthrough]];
    case 2:
        if ((a = *--q) > 0xBF)
            return false;
        switch (*p) {
        case 0xE0: if (a < 0xA0) return false; break;
        case 0xED: if (a > 0x9F) return false; break;
        case 0xF0: if (a < 0x90) return false; break;
        case 0xF4: if (a > 0x8F) return false; break;
        default: if (a < 0x80) return false;
        }
        [[fallthrough]];
    case 1:
        if (*p >= 0x80 && *p < 0xC2)
            return false;
    }
    return *p <= 0xF4;
}

int ConvertUtf8ToUtf16Strict(const char*& src, const char* srcEnd, char16_t*& dst, char16_t* dstEnd, bool lenient)
{
    auto s = reinterpret_cast<const unsigned char*>(src);
    const auto end = reinterpret_cast<const unsigned char*>(srcEnd);
    char16_t* t = dst;
    int result = kUtf8ConversionOk;
    while (s < end) {
        Utf8Step step = DecodeStrict(s, static_cast<size_t>(end - s));
        if (step.result != kUtf8ConversionOk) {
            result = step.result;
            break;
        }
        if (t >= dstEnd) {
            result = kUtf8TargetExhausted;
            break;
        }
        std::uint32_t ch = step.cp;
        if (ch <= 0xFFFF) {
            if (ch >= 0xD800 && ch <= 0xDFFF) {
                if (!lenient) {
                    result = kUtf8SourceIllegal;
                    break;
                }
                ch = 0xFFFD;
            }
            *t++ = static_cast<char16_t>(ch);
        } else if (ch > 0x10FFFF) {
            if (!lenient) {
                result = kUtf8SourceIllegal;
                break;
            }
            *t++ = 0xFFFD;
        } else {
            if (t + 1 >= dstEnd) {
                result = kUtf8TargetExhausted;
                break;
            }
            ch -= 0x10000;
            *t++ = static_cast<char16_t>((ch >> 10) + 0xD800);
            *t++ = static_cast<char16_t>((ch & 0x3FF) + 0xDC00);
        }
        s += step.length;
    }
    src = reinterpret_cast<const char*>(s);
    dst = t;
    return result;
}

namespace {

// UTF-8 to CP932 through the table. A character CP932 cannot hold becomes '?' and is told to
// `missing` (its offset in the result, its code point). Strict: decoding stops at the first
// illegal or incomplete sequence, `stop` telling where. Otherwise such a byte becomes '?' too,
// told as U+FFFD.
// The result is written from `at` in `out` (grown, never shrunk, as JisToSjisInto); the
// offsets told to `missing` count from the start of `out`. The end of what was written is
// returned.
template <class Missing>
size_t Utf8ToAnsiInto(const std::uint16_t* table, std::string_view src, bool strict, Missing&& missing, size_t* stop,
                      std::string& out, size_t at = 0)
{
    const auto* s = reinterpret_cast<const unsigned char*>(src.data());
    const size_t n = src.size();
    // A CP932 character is never longer than its UTF-8 form.
    if (out.size() < at + n) {
        brl::ReserveText(out, at + n);
        out.resize(at + n);
    }
    auto* const first = reinterpret_cast<unsigned char*>(out.data());
    unsigned char* o = first + at;
    // A CP932 form of one byte or two is written as two bytes at once, the second overwritten
    // next when the form has one, so that no branch has to guess the form's length. Both bytes
    // lie inside the room and on bytes already read: no form is longer than the character it
    // comes from, so what is written never passes the reading, and every character put here
    // has two bytes or more (ASCII is copied apart), so the second byte lies at most on the
    // character's own second byte.
    auto put = [&](std::uint32_t cp) {
        const std::uint16_t code = cp <= 0xFFFF ? table[cp] : kNoCode;
        if (code == kNoCode) {
            missing(static_cast<size_t>(o - first), cp);
            *o++ = '?';
            return;
        }
        const unsigned two = code > 0xFF;
        o[0] = static_cast<unsigned char>(two ? code >> 8 : code);
        o[1] = static_cast<unsigned char>(code);
        o += 1 + two;
    };
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            *o++ = s[i++];
            continue;
        }
        // The common three-byte form outside the E0 and ED special cases, decoded directly; its
        // two continuation bytes are tested at once.
        if (c >= 0xE1 && c <= 0xEF && c != 0xED && i + 2 < n) {
            std::uint16_t follow;
            std::memcpy(&follow, s + i + 1, 2);
            if ((follow & 0xC0C0) == 0x8080) {
                put((c & 0x0Fu) << 12 | (s[i + 1] & 0x3Fu) << 6 | (s[i + 2] & 0x3Fu));
                i += 3;
                continue;
            }
        }
        // A legal sequence never holds a surrogate or a code point above 0x10FFFF.
        Utf8Step step = DecodeStrict(s + i, n - i);
        if (step.result != kUtf8ConversionOk) {
            if (strict)
                break;
            put(0xFFFD0000u); // no character: always missing
            ++i;
            continue;
        }
        put(step.cp);
        i += step.length;
    }
    if (stop)
        *stop = i;
    return static_cast<size_t>(o - first);
}

template <class Missing>
std::string Utf8ToAnsi(std::string_view src, bool strict, Missing&& missing)
{
    std::string out;
    out.resize(Utf8ToAnsiInto(UnicodeTable(), src, strict, missing, nullptr, out));
    return out;
}

} // namespace

std::string ConvertUtf8ToAnsi(std::string_view src)
{
    return Utf8ToAnsi(src, true, [](size_t, std::uint32_t) {});
}

namespace {

// Utf8TextToCp932 without its byte-order mark dropped, written from `at` in `out`, which may
// hold `utf8` itself at `at`. Strict:
// stops at the first illegal or incomplete sequence, `stop` telling where.
size_t Utf8TextToCp932Into(std::string_view utf8, std::vector<brl::UnmappedCharacter>& unmapped, std::string& out,
                           size_t at = 0, bool strict = false, size_t* stop = nullptr)
{
    return Utf8ToAnsiInto(
        WrittenTextUnicodeTable(), utf8, strict,
        [&](size_t offset, std::uint32_t cp) { unmapped.push_back({offset, cp > 0x10FFFF ? 0xFFFDu : cp}); }, stop,
        out, at);
}

} // namespace

namespace brl {

std::string Utf8TextToCp932(std::string_view utf8, std::vector<UnmappedCharacter>& unmapped)
{
    if (utf8.starts_with("\xEF\xBB\xBF"))
        utf8.remove_prefix(3);
    std::string out;
    out.resize(Utf8TextToCp932Into(utf8, unmapped, out));
    return out;
}

void Utf8TextToCp932InPlace(std::string& text, std::vector<UnmappedCharacter>& unmapped)
{
    // The decoding reads each character before its CP932 form, never longer, is written.
    std::string_view utf8 = text;
    if (utf8.starts_with("\xEF\xBB\xBF"))
        utf8.remove_prefix(3);
    text.resize(Utf8TextToCp932Into(utf8, unmapped, text));
}

bool AppendUtf8PieceAsCp932(std::string_view piece, bool strict, std::string& text,
                            std::vector<UnmappedCharacter>& unmapped)
{
    size_t stop = 0;
    text.resize(Utf8TextToCp932Into(piece, unmapped, text, text.size(), strict, &stop));
    return !strict || stop == piece.size();
}

} // namespace brl

std::string ConvertUtf8ToAnsi2(std::string_view src)
{
    return ConvertUtf8ToAnsi(src);
}

std::string ConvertAnsiToUtf8(std::string_view text)
{
    return brl::Cp932ToUtf8(text);
}

std::string ConvertUtf16ToUtf8Alloc(std::u16string_view text)
{
    std::string out;
    Sink sink(out, text.size() * 3);
    size_t i = 0;
    while (i < text.size()) {
        const size_t end = std::min(text.size(), i + kChunk);
        unsigned char* o = sink.Room((end - i) * 3);
        for (; i < end; ++i) {
            unsigned u = text[i];
            if (u < 0x80) {
                *o++ = static_cast<unsigned char>(u);
            } else if (u >= 0x800) {
                *o++ = static_cast<unsigned char>(0xE0 | (u >> 12));
                *o++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
                *o++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
            } else {
                *o++ = static_cast<unsigned char>(0xC0 | (u >> 6));
                *o++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
            }
        }
        sink.Commit(o);
    }
    return out;
}

std::u16string ConvertUtf8ToUtf16Alloc(std::string_view text, bool swap)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    std::u16string out(n, u'\0');
    char16_t* o = out.data();
    size_t i = 0;
    while (i < n) {
        const unsigned a = s[i];
        unsigned u;
        if (a < 0x80) {
            u = a;
            i += 1;
        } else if ((a & 0xE0) == 0xC0) {
            if (i + 2 > n)
                break; // an incomplete sequence at the end
            u = ((a & 0x1F) << 6) | (s[i + 1] & 0x3F);
            i += 2;
        } else {
            if (i + 3 > n)
                break;
            u = ((a & 0x0F) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3F);
            i += 3;
        }
        if (swap)
            u = ((u & 0xFF) << 8) | (u >> 8);
        *o++ = static_cast<char16_t>(u);
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

std::string ConvertUtf16ToAnsiAlloc(std::u16string_view text)
{
    if (!text.empty() && (text[0] == 0xFEFF || text[0] == 0xFFFE))
        text.remove_prefix(1);
    const std::uint16_t* table = UnicodeTable();
    std::string out;
    brl::ReserveText(out, text.size() * 2);
    out.resize(text.size() * 2);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    for (char16_t u : text)
        o = PutAnsi(o, table, u, ' ');
    out.resize(static_cast<size_t>(o - reinterpret_cast<unsigned char*>(out.data())));
    return out;
}

std::string ConvertUtf8ToAnsiAlloc(std::string_view text)
{
    return ConvertUtf16ToAnsiAlloc(ConvertUtf8ToUtf16Alloc(text));
}

std::u16string ConvertAnsiToUtf16Alloc(std::string_view text)
{
    return brl::Cp932ToUtf16(text);
}

std::string ConvertAnsiToUtf8Alloc(std::string_view text)
{
    return ConvertUtf16ToUtf8Alloc(ConvertAnsiToUtf16Alloc(text));
}

size_t WideStringByteLength(std::string_view bytes)
{
    size_t i = 0;
    while (i + 1 < bytes.size() && (bytes[i] != '\0' || bytes[i + 1] != '\0'))
        i += 2;
    return i;
}

namespace brl {

namespace {

// Where the piece that begins at `pos` ends: at the first line end (ISO-2022-JP: the first
// escape back to ASCII) from `pos + pieceBytes` on, or at the end of the text.
size_t PieceEnd(std::string_view text, size_t pos, size_t pieceBytes, TextConversion conversion)
{
    const size_t from = pos + std::max<size_t>(pieceBytes, 1) - 1;
    if (from >= text.size())
        return text.size();
    if (conversion != TextConversion::JisToSjis) {
        const size_t lf = text.find('\n', from);
        return lf == std::string_view::npos ? text.size() : lf + 1;
    }
    // After ESC ( B or ESC ( J the converter is back in its first state, and the run before
    // it ended at the escape, inside this piece.
    for (size_t esc = text.find('\x1B', from); esc != std::string_view::npos; esc = text.find('\x1B', esc + 1))
        if (esc + 2 < text.size() && text[esc + 1] == '(' && (text[esc + 2] == 'B' || text[esc + 2] == 'J'))
            return esc + 3;
    return text.size();
}

} // namespace

bool ConvertTextPieces(std::string_view text, TextConversion conversion,
                       const std::function<bool(std::string_view)>& write, std::size_t pieceBytes)
{
    // Shift-out kana carry the set in use before them through the whole text.
    if (conversion == TextConversion::JisToSjis && std::memchr(text.data(), 0x0E, text.size()))
        pieceBytes = text.size();
    // One buffer for every piece: its memory is taken from the system once.
    std::string out, widened;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = PieceEnd(text, pos, pieceBytes, conversion);
        const std::string_view piece = text.substr(pos, end - pos);
        // The strict decoders end the whole text where they stop.
        bool stopped = false;
        size_t length = 0;
        switch (conversion) {
        case TextConversion::SjisToJis:
            out.clear();
            AppendSjisAsJis(piece, out);
            length = out.size();
            break;
        case TextConversion::SjisKanaToJis:
            widened.clear();
            AppendHalfWidthKanaWidened(piece, widened);
            out.clear();
            AppendSjisAsJis(widened, out);
            length = out.size();
            break;
        case TextConversion::JisToSjis:
            if (piece.size() == text.size()) {
                out = ConvertJisToSjis(piece);
                length = out.size();
            } else {
                length = JisToSjisInto(piece, stopped, out);
            }
            break;
        case TextConversion::Utf8ToSjis: {
            size_t stop = 0;
            length = Utf8ToAnsiInto(UnicodeTable(), piece, true, [](size_t, std::uint32_t) {}, &stop, out);
            stopped = stop < piece.size();
            break;
        }
        case TextConversion::SjisToUtf8:
            length = Cp932ToUtf8Into(piece, out);
            break;
        case TextConversion::SjisToEuc:
            out.clear();
            AppendSjisAsEuc(piece, out);
            length = out.size();
            break;
        }
        if (length > 0 && !write(std::string_view(out).substr(0, length)))
            return false;
        if (stopped)
            break;
        pos = end;
    }
    return true;
}

} // namespace brl
