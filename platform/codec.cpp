// CP932 conversions: to UTF-8 and UTF-16 through a table built once from iconv, from UTF-8
// through a table iconv fills a block at a time (one converter per thread). Qt's strings are met
// in codec_qt.cpp, so that a program that only converts does not load Qt.
#include "platform/codec.h"

#include "platform/charset_aliases.h"
#include "platform/codec_jis.h"
#include "platform/cp932_paths.h"
#include "platform/text_buffer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace brl {
namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv_open failed");
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much as it can; returns false at an invalid or unmappable sequence,
    // leaving `in`/`inLeft` at it. Output is appended to `out`.
    bool Run(const char*& in, size_t& inLeft, std::string& out)
    {
        char buf[4096];
        while (inLeft > 0) {
            char* o = buf;
            size_t oLeft = sizeof(buf);
            size_t r = iconv(m_cd, const_cast<char**>(&in), &inLeft, &o, &oLeft);
            out.append(buf, static_cast<size_t>(o - buf));
            if (r == static_cast<size_t>(-1)) {
                if (errno == E2BIG)
                    continue;
                iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
                return false;
            }
        }
        return true;
    }

    // One character alone into `out` (room for 8 bytes): how many bytes it wrote, -1 where it
    // stopped (no character of the output, or bytes that are none of the input).
    int One(const char* in, size_t inLeft, char* out)
    {
        char* o = out;
        size_t oLeft = 8;
        if (iconv(m_cd, const_cast<char**>(&in), &inLeft, &o, &oLeft) == static_cast<size_t>(-1)) {
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
            return -1;
        }
        return static_cast<int>(o - out);
    }

private:
    iconv_t m_cd;
};

Converter& Utf8ToSjisConv()
{
    thread_local Converter c("CP932", "UTF-8");
    return c;
}

// Length of the UTF-8 sequence starting at p (1 for an invalid lead byte).
size_t Utf8SeqLen(const unsigned char* p, size_t left)
{
    size_t n = 1;
    if (p[0] >= 0xF0 && p[0] <= 0xF4)
        n = 4;
    else if (p[0] >= 0xE0)
        n = 3;
    else if (p[0] >= 0xC2 && p[0] < 0xE0)
        n = 2;
    if (n > left)
        return 1;
    for (size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 1;
    return n;
}

// The UTF-8 form of `cp` written at `out` (room for four bytes); returns its length.
size_t EncodeUtf8(char32_t cp, char* out)
{
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | cp >> 6);
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | cp >> 12);
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | cp >> 18);
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

} // namespace

namespace {

constexpr std::uint16_t kUndefined = 0xFFFF;

constexpr bool IsLead(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

constexpr bool IsTrail(unsigned char c)
{
    return c >= 0x40 && c <= 0xFC && c != 0x7F;
}

// The code point of every CP932 code: a single byte at its own value, a pair at lead * 256 +
// trail; kUndefined where CP932 has none. Built once from the converter, code by code, so each
// lookup gives what iconv gives (all of CP932 lies in the BMP).
std::unique_ptr<std::uint16_t[]> BuildCp932Table()
{
    auto table = std::make_unique<std::uint16_t[]>(0x10000);
    std::fill_n(table.get(), 0x10000, kUndefined);
    Converter conv("UTF-8", "CP932");
    auto probe = [&](unsigned code, size_t bytes) {
        const char in[2] = {static_cast<char>(bytes == 2 ? code >> 8 : code), static_cast<char>(code)};
        const char* p = bytes == 2 ? in : in + 1;
        size_t left = bytes;
        std::string out;
        if (!conv.Run(p, left, out) || out.empty())
            return;
        const auto* u = reinterpret_cast<const unsigned char*>(out.data());
        unsigned cp = u[0];
        if (out.size() == 2)
            cp = (u[0] & 0x1Fu) << 6 | (u[1] & 0x3Fu);
        else if (out.size() == 3)
            cp = (u[0] & 0x0Fu) << 12 | (u[1] & 0x3Fu) << 6 | (u[2] & 0x3Fu);
        else if (out.size() != 1)
            return;
        table[code] = static_cast<std::uint16_t>(cp);
    };
    for (unsigned b = 0; b < 0x100; ++b)
        if (!IsLead(static_cast<unsigned char>(b)))
            probe(b, 1);
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsLead(static_cast<unsigned char>(lead)))
            continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
            if (IsTrail(static_cast<unsigned char>(trail)))
                probe(lead << 8 | trail, 2);
    }
    return table;
}

const std::uint16_t* Cp932Table()
{
    static const std::unique_ptr<std::uint16_t[]> table = BuildCp932Table();
    return table.get();
}

// The UTF-8 form of every CP932 code of Cp932Table (U+FFFD where CP932 has none): its bytes,
// then their count in the fourth byte, so that one four-byte copy writes any character.
struct Utf8Form {
    unsigned char bytes[3];
    unsigned char length;
};
static_assert(sizeof(Utf8Form) == 4);

std::unique_ptr<Utf8Form[]> BuildUtf8Forms()
{
    const std::uint16_t* table = Cp932Table();
    auto forms = std::make_unique<Utf8Form[]>(0x10000);
    for (unsigned code = 0; code < 0x10000; ++code) {
        const unsigned cp = table[code] == kUndefined ? 0xFFFDu : table[code];
        Utf8Form& f = forms[code];
        if (cp < 0x80) {
            f = {{static_cast<unsigned char>(cp), 0, 0}, 1};
        } else if (cp < 0x800) {
            f = {{static_cast<unsigned char>(0xC0 | cp >> 6), static_cast<unsigned char>(0x80 | (cp & 0x3F)), 0}, 2};
        } else {
            f = {{static_cast<unsigned char>(0xE0 | cp >> 12), static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)),
                  static_cast<unsigned char>(0x80 | (cp & 0x3F))},
                 3};
        }
    }
    return forms;
}

const Utf8Form* Utf8Forms()
{
    static const std::unique_ptr<Utf8Form[]> forms = BuildUtf8Forms();
    return forms.get();
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// What a lead byte that ends the text gives: nothing (a text cut inside its last character), or
// U+FFFD (a path, whose every byte must stay a part of its name).
enum class LoneLead { Drop, Replace };

// Calls `ascii(p, count)` for each run of ASCII bytes and `other(code)` for each other
// character of a CP932 text, with its code as Cp932Table indexes it; a lead byte that ends the
// text as `loneLead` says.
template <class Ascii, class Other>
inline void ForEachCode(const unsigned char* s, size_t n, LoneLead loneLead, Ascii&& ascii, Other&& other)
{
    size_t i = 0;
    while (i < n) {
        // ASCII eight bytes at a time, then what is left of the run.
        const size_t run = i;
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, s + i, 8);
            if (w & kHighBits)
                break;
            i += 8;
        }
        while (i < n && s[i] < 0x80)
            ++i;
        if (i > run)
            ascii(s + run, i - run);
        if (i >= n)
            break;
        const unsigned char c = s[i];
        unsigned code = c;
        if (IsLead(c) && i + 1 < n && IsTrail(s[i + 1])) {
            code = c << 8 | s[i + 1];
            i += 2;
        } else if (IsLead(c) && i + 1 == n && loneLead == LoneLead::Drop) {
            break;
        } else {
            // A single byte, or a stray lead byte before one that cannot be a trail (a line
            // end, a '/', any ASCII below 0x40), which then stays for the next character.
            ++i;
        }
        other(code);
    }
}

// Writes the UTF-8 form of s[0..n) at `o`, which has room for it and one byte more (each
// character is written as four bytes); returns the end of what was written.
unsigned char* WriteUtf8(const unsigned char* s, size_t n, LoneLead loneLead, const Utf8Form* forms, unsigned char* o)
{
    ForEachCode(
        s, n, loneLead,
        [&](const unsigned char* p, size_t count) {
            std::memcpy(o, p, count);
            o += count;
        },
        [&](unsigned code) {
            std::memcpy(o, &forms[code], sizeof(Utf8Form));
            o += forms[code].length;
        });
    return o;
}

std::string ToUtf8(std::string_view sjis, LoneLead loneLead)
{
    // ASCII is its own UTF-8: a file name or a key needs no table, and a process that meets
    // only such texts never builds one.
    if (std::all_of(sjis.begin(), sjis.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(sjis);
    const Utf8Form* forms = Utf8Forms();
    const auto* s = reinterpret_cast<const unsigned char*>(sjis.data());
    const size_t n = sjis.size();
    // Measured first, so that a long text is written once into room of its exact size.
    size_t length = 0;
    ForEachCode(
        s, n, loneLead, [&](const unsigned char*, size_t count) { length += count; },
        [&](unsigned code) { length += forms[code].length; });
    std::string out;
    ReserveText(out, length + 1);
    out.resize(length + 1);
    WriteUtf8(s, n, loneLead, forms, reinterpret_cast<unsigned char*>(out.data()));
    out.resize(length);
    return out;
}

} // namespace

std::string Cp932ToUtf8(std::string_view sjis)
{
    return ToUtf8(sjis, LoneLead::Drop);
}

std::string Cp932PathToUtf8(std::string_view path)
{
    return ToUtf8(path, LoneLead::Replace);
}

bool IsWholeCp932(std::string_view text)
{
    const std::uint16_t* table = Cp932Table();
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = s[i];
        if (c < 0x80)
            continue;
        if (IsLead(c)) {
            if (i + 1 == text.size() || !IsTrail(s[i + 1]) || table[c << 8 | s[i + 1]] == kUndefined)
                return false;
            ++i;
        } else if (table[c] == kUndefined) {
            return false;
        }
    }
    return true;
}

namespace {

// The two UTF-8 forms of the nine characters of Cp932ToUtf8's JIS forms, in the order of
// their bits: Windows' first, then JIS's (X 0208's, and X 0201's for the yen sign and the
// overline).
constexpr std::string_view kTwoForms[][2] = {
    {"\xEF\xBD\x9E", "\xE3\x80\x9C"}, // 〜
    {"\xEF\xBC\x8D", "\xE2\x88\x92"}, // −
    {"\xE2\x88\xA5", "\xE2\x80\x96"}, // ‖
    {"\xE2\x80\x95", "\xE2\x80\x94"}, // —
    {"\xEF\xBF\xA0", "\xC2\xA2"},      // ¢
    {"\xEF\xBF\xA1", "\xC2\xA3"},      // £
    {"\xEF\xBF\xA2", "\xC2\xAC"},      // ¬
    {"\xEF\xBF\xA5", "\xC2\xA5"},      // ￥
    {"\xEF\xBF\xA3", "\xE2\x80\xBE"}, // ￣
};
constexpr unsigned kFormCount = std::size(kTwoForms);
static_assert(kAllJisForms == (1u << kFormCount) - 1);

} // namespace

std::string Cp932ToUtf8(std::string_view sjis, unsigned jisForms)
{
    std::string utf8 = ToUtf8(sjis, LoneLead::Drop);
    if ((jisForms & kAllJisForms) == 0)
        return utf8;
    // Every Windows form of these is a character of its own in the UTF-8 text (each begins with
    // a lead byte), and comes from one of the nine codes.
    std::string out;
    out.reserve(utf8.size());
    std::size_t from = 0;
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        const auto c = static_cast<unsigned char>(utf8[at]);
        if (c != 0xEF && c != 0xE2)
            continue;
        // utf-8: the text converted above
        for (unsigned k = 0; k < kFormCount; ++k)
            if ((jisForms >> k & 1) != 0 && utf8.compare(at, 3, kTwoForms[k][0]) == 0) {
                out.append(utf8, from, at - from);
                out += kTwoForms[k][1];
                from = at + 3;
                at += 2;
                break;
            }
    }
    if (from == 0)
        return utf8;
    out.append(utf8, from, std::string::npos);
    return out;
}

unsigned JisFormsOfUtf8(std::string_view utf8, JisFormsEach* each)
{
    unsigned windows = 0, jis = 0;
    if (each)
        each->clear();
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        const auto c = static_cast<unsigned char>(utf8[at]);
        if (c != 0xC2 && c != 0xE2 && c != 0xE3 && c != 0xEF)
            continue;
        for (unsigned k = 0; k < kFormCount; ++k) {
            // utf-8: the text this function reads
            if (utf8.compare(at, kTwoForms[k][0].size(), kTwoForms[k][0]) == 0) {
                windows |= 1u << k;
                if (each)
                    each->push_back(false);
            } else if (utf8.compare(at, kTwoForms[k][1].size(), kTwoForms[k][1]) == 0) {   // utf-8: as above
                jis |= 1u << k;
                if (each)
                    each->push_back(true);
            }
        }
    }
    if (each && (jis & windows) == 0)
        each->clear();
    return jis & ~windows;
}

namespace {

// Which of the nine characters of kTwoForms a CP932 code is in Windows' reading, else -1.
int TwoFormsIndexOf(unsigned code)
{
    switch (Cp932Table()[code]) {
    case 0xFF5E: return 0;
    case 0xFF0D: return 1;
    case 0x2225: return 2;
    case 0x2015: return 3;
    case 0xFFE0: return 4;
    case 0xFFE1: return 5;
    case 0xFFE2: return 6;
    case 0xFFE5: return 7;
    case 0xFFE3: return 8;
    default: return -1;
    }
}

// Calls `each(k, at)` for each of the nine in `sjis`, `at` its offset, stepping through the
// text as ForEachCode does.
template <class Each>
void ForEachTwoForms(std::string_view sjis, Each&& each)
{
    const auto* s = reinterpret_cast<const unsigned char*>(sjis.data());
    const std::size_t n = sjis.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x81) {
            ++i;
        } else if (IsLead(c) && i + 1 < n && IsTrail(s[i + 1])) {
            if (const int k = TwoFormsIndexOf(c << 8 | s[i + 1]); k >= 0)
                each(static_cast<unsigned>(k), i);
            i += 2;
        } else {
            ++i;
        }
    }
}

// Where a character begins at or after `from` when `sjis` is read from its start.
std::size_t CharacterStartFrom(std::string_view sjis, std::size_t from)
{
    const auto* s = reinterpret_cast<const unsigned char*>(sjis.data());
    std::size_t i = 0;
    while (i < from)
        i += IsLead(s[i]) && i + 1 < sjis.size() && IsTrail(s[i + 1]) ? 2 : 1;
    return i;
}

} // namespace

void AppendJisFormsEach(std::string_view sjis, unsigned jisForms, JisFormsEach& each)
{
    ForEachTwoForms(sjis, [&](unsigned k, std::size_t) { each.push_back((jisForms >> k & 1) != 0); });
}

void AppendJisFormsEach(std::string_view sjis, unsigned jisForms, const JisFormsEach& own, std::size_t& next,
                        JisFormsEach& each)
{
    ForEachTwoForms(sjis, [&](unsigned k, std::size_t) {
        each.push_back(next < own.size() ? own[next] : (jisForms >> k & 1) != 0);
        ++next;
    });
}

std::size_t CountJisFormsEach(std::string_view sjis)
{
    std::size_t n = 0;
    ForEachTwoForms(sjis, [&](unsigned, std::size_t) { ++n; });
    return n;
}

std::string Cp932ToUtf8(std::string_view sjis, const JisFormsEach& each, std::size_t first, unsigned jisForms)
{
    const Utf8Form* forms = Utf8Forms();
    std::string out;
    out.reserve(sjis.size() * 3 / 2 + 16);
    std::size_t entry = first;
    ForEachCode(
        reinterpret_cast<const unsigned char*>(sjis.data()), sjis.size(), LoneLead::Drop,
        [&](const unsigned char* p, size_t count) { out.append(reinterpret_cast<const char*>(p), count); },
        [&](unsigned code) {
            if (const int k = TwoFormsIndexOf(code); k >= 0) {
                const bool jis = entry < each.size() ? each[entry] : (jisForms >> k & 1) != 0;
                ++entry;
                if (jis) {
                    out += kTwoForms[k][1];
                    return;
                }
            }
            out.append(reinterpret_cast<const char*>(forms[code].bytes), forms[code].length);
        });
    return out;
}

JisFormsEach JisFormsEachAfterEdit(std::string_view before, const JisFormsEach& each, unsigned jisForms,
                                   std::string_view after)
{
    if (each.empty() || before == after)
        return each;
    const std::size_t shorter = std::min(before.size(), after.size());
    std::size_t head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    std::size_t tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    // Both texts read alike up to `head`; from the end on only where both reach the shared end
    // part at the same place within it, so that each reads it character for character alike.
    const std::size_t tailBefore = CharacterStartFrom(before, before.size() - tail);
    const std::size_t tailAfter = CharacterStartFrom(after, after.size() - tail);
    const bool tailShared = tailBefore - (before.size() - tail) == tailAfter - (after.size() - tail);
    std::size_t countBefore = 0, tailFirstBefore = 0;
    ForEachTwoForms(before, [&](unsigned, std::size_t at) {
        tailFirstBefore += at < tailBefore ? 1 : 0;
        ++countBefore;
    });
    std::size_t countAfter = 0, tailFirstAfter = 0;
    ForEachTwoForms(after, [&](unsigned, std::size_t at) {
        tailFirstAfter += at < tailAfter ? 1 : 0;
        ++countAfter;
    });
    JisFormsEach out;
    out.reserve(countAfter);
    std::size_t index = 0;
    ForEachTwoForms(after, [&](unsigned k, std::size_t at) {
        bool jis = (jisForms >> k & 1) != 0;
        if (at + 2 <= head && index < each.size())
            jis = each[index];
        else if (tailShared && at >= tailAfter && countBefore == each.size())
            jis = each[tailFirstBefore + (index - tailFirstAfter)];
        out.push_back(jis);
        ++index;
    });
    return out;
}

size_t Cp932ToUtf8Into(std::string_view sjis, std::string& out)
{
    // A character never takes more than three bytes, and the last one is written as four.
    const size_t room = sjis.size() * 3 + 1;
    if (out.size() < room) {
        ReserveText(out, room);
        out.resize(room);
    }
    auto* const first = reinterpret_cast<unsigned char*>(out.data());
    return static_cast<size_t>(
        WriteUtf8(reinterpret_cast<const unsigned char*>(sjis.data()), sjis.size(), LoneLead::Drop, Utf8Forms(), first) -
        first);
}

namespace {

// The CP932 code of every code point of the BMP, filled a block of 64 code points at a time by
// the UTF-8 converter itself, code point by code point, when a text first holds one of the
// block: each lookup gives what iconv gives, and a program pays only for the blocks its texts
// use (one code point asked costs some 700 instructions of iconv, a character it lacks more; a
// block of a page's 256 made the first mails of a run dearer than iconv itself). Readers on
// many threads at once (the preview, the senders, the list loader): a block is written under
// the lock and published by its flag.
constexpr std::uint16_t kLacked = 0xFFFF;       // CP932 has no code for it (no pair ends in FF)
constexpr std::uint16_t kAskConverter = 0xFFFE; // iconv wrote other than one or two bytes
constexpr unsigned kUtf8Block = 64;
std::uint16_t g_utf8Codes[0x10000];
constinit std::atomic<bool> g_utf8BlockFilled[0x10000 / kUtf8Block]{};
std::mutex g_utf8BlockFilling;

// The code the converter gives one character alone.
std::uint16_t ProbeCp932Code(Converter& conv, const char* utf8, size_t length)
{
    char out[8];
    const int written = conv.One(utf8, length, out);
    const auto* o = reinterpret_cast<const unsigned char*>(out);
    if (written < 0)
        return kLacked;
    if (written == 1)
        return o[0];
    if (written == 2 && IsLead(o[0]))
        return static_cast<std::uint16_t>(o[0] << 8 | o[1]);
    return kAskConverter;
}

void FillUtf8Block(unsigned block)
{
    std::lock_guard<std::mutex> lock(g_utf8BlockFilling);
    if (g_utf8BlockFilled[block].load(std::memory_order_relaxed))
        return;
    Converter& conv = Utf8ToSjisConv();
    for (unsigned cp = block * kUtf8Block; cp < (block + 1) * kUtf8Block; ++cp) {
        std::uint16_t& code = g_utf8Codes[cp];
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            code = kLacked; // never looked up: no valid UTF-8 holds a surrogate
            continue;
        }
        char utf8[4];
        code = ProbeCp932Code(conv, utf8, EncodeUtf8(cp, utf8));
    }
    g_utf8BlockFilled[block].store(true, std::memory_order_release);
}

std::uint16_t Cp932CodeOf(unsigned cp)
{
    const unsigned block = cp / kUtf8Block;
    if (!g_utf8BlockFilled[block].load(std::memory_order_acquire))
        FillUtf8Block(block);
    return g_utf8Codes[cp];
}

// The length of the well-formed UTF-8 character at p (no overlong form, no surrogate, nothing
// past U+10FFFF), its code point in `cp`; 0 when there is none.
size_t WellFormedUtf8(const unsigned char* p, size_t left, unsigned& cp)
{
    const unsigned char c = p[0];
    auto cont = [&](size_t i, unsigned char low, unsigned char high) {
        return i < left && p[i] >= low && p[i] <= high;
    };
    if (c >= 0xC2 && c <= 0xDF) {
        if (!cont(1, 0x80, 0xBF))
            return 0;
        cp = (c & 0x1Fu) << 6 | (p[1] & 0x3Fu);
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = c == 0xED ? 0x9F : 0xBF;
        if (!cont(1, low, high) || !cont(2, 0x80, 0xBF))
            return 0;
        cp = (c & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
        if (!cont(1, low, high) || !cont(2, 0x80, 0xBF) || !cont(3, 0x80, 0xBF))
            return 0;
        cp = (c & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
        return 4;
    }
    return 0;
}

// UTF-8 to CP932 as the converter writes it, ASCII copied as it is; with `wideSigns` the yen
// sign and the overline as ￥ and ￣. Where the converter would stop (an invalid sequence, or a
// character CP932 lacks), `lacking(p, left, out)` appends what stands for it and returns how
// many bytes it stood for.
template <bool wideSigns = false, class Lacking>
std::string ConvertUtf8ToCp932(std::string_view utf8, Lacking&& lacking)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    // A character the table gives takes no more bytes in CP932 than in UTF-8: the result is
    // written into room for the whole text, and grown only by what stands for the rest.
    std::string out(utf8.size(), '\0');
    char* o = out.data();
    std::string piece;
    while (p < end) {
        // Each byte is read once into a local: the writes through `o` may alias the text.
        const unsigned c = *p;
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
            ++p;
            continue;
        }
        unsigned cp = 0;
        size_t length = 0;
        if (c - 0xE1 <= 0xEF - 0xE1 && c != 0xED && end - p > 2) {
            // Most of Japanese text: three bytes under a lead byte that needs no other check.
            const unsigned c1 = p[1] ^ 0x80u, c2 = p[2] ^ 0x80u;
            if ((c1 | c2) < 0x40) {
                cp = (c & 0x0Fu) << 12 | c1 << 6 | c2;
                length = 3;
            }
        } else {
            length = WellFormedUtf8(p, static_cast<size_t>(end - p), cp);
        }
        std::uint16_t code = length == 0 ? kLacked : cp < 0x10000 ? Cp932CodeOf(cp) : kAskConverter;
        if constexpr (wideSigns) {
            if (cp == 0xA5)
                code = 0x818F;
            else if (cp == 0x203E)
                code = 0x8150;
        }
        if (code < kAskConverter) {
            if (code > 0xFF)
                *o++ = static_cast<char>(code >> 8);
            *o++ = static_cast<char>(code & 0xFF);
            p += length;
            continue;
        }
        piece.clear();
        const char* in = reinterpret_cast<const char*>(p);
        size_t left = length;
        // Beyond the BMP, where CP932 holds nothing, the converter is asked each time.
        if (code == kAskConverter && Utf8ToSjisConv().Run(in, left, piece))
            p += length;
        else
            p += lacking(p, static_cast<size_t>(end - p), piece);
        // What stands for a character may be longer than it (a readable mark): the room grows
        // by doubling, so that a text of such characters costs no more than once its length.
        const size_t written = static_cast<size_t>(o - out.data());
        const size_t needed = written + piece.size() + static_cast<size_t>(end - p);
        if (needed > out.size())
            out.resize(std::max(needed, out.size() * 2));
        o = out.data() + written;
        std::memcpy(o, piece.data(), piece.size());
        o += piece.size();
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

} // namespace

std::string Utf8ToCp932(std::string_view utf8, char replacement)
{
    return ConvertUtf8ToCp932(utf8, [replacement](const unsigned char* p, size_t left, std::string& out) {
        out += replacement;
        return Utf8SeqLen(p, left);
    });
}

std::string Utf8WrittenTextToCp932(std::string_view utf8, char replacement)
{
    return ConvertUtf8ToCp932<true>(utf8, [replacement](const unsigned char* p, size_t left, std::string& out) {
        out += replacement;
        return Utf8SeqLen(p, left);
    });
}

std::string Utf8ToReadableCp932(std::string_view utf8)
{
    return ConvertUtf8ToCp932(utf8, [](const unsigned char* p, size_t left, std::string& out) {
        char mark[16];
        const size_t skip = Utf8SeqLen(p, left);
        char32_t code = skip == 1 ? 0 : p[0] & (0x7F >> skip);
        for (size_t i = 1; i < skip; ++i)
            code = code << 6 | (p[i] & 0x3F);
        constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (skip > 1 && code >= kLeast[skip] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
            std::snprintf(mark, sizeof mark, "[U+%04X]", static_cast<unsigned>(code));
            out += mark;
        } else {
            for (size_t i = 0; i < skip; ++i) {
                std::snprintf(mark, sizeof mark, "[0x%02X]", static_cast<unsigned>(p[i]));
                out += mark;
            }
        }
        return skip;
    });
}

namespace {

// One converter to UTF-8 per character-set name and thread; null for a name iconv does not
// know. Names are checked first: iconv reads suffixes such as "//TRANSLIT" from them.
Converter* ConverterFromCharset(std::string_view label)
{
    const std::string canonical = CanonicalCharsetName(label);
    const std::string_view charset = canonical;
    if (charset.empty() || charset.size() > 40)
        return nullptr;
    std::string name;
    for (const char c : charset) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == ':';
        if (!plain)
            return nullptr;
        name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    // ISO-2022-JP-1 is a subset of ISO-2022-JP-2, which iconv knows.
    if (name == "ISO-2022-JP-1")
        name = "ISO-2022-JP-2";
    thread_local std::unordered_map<std::string, std::unique_ptr<Converter>> converters;
    auto it = converters.find(name);
    if (it == converters.end()) {
        // A hostile mail may name many sets: the table is started afresh now and then.
        if (converters.size() >= 256)
            converters.clear();
        std::unique_ptr<Converter> converter;
        try {
            converter = std::make_unique<Converter>("UTF-8", name.c_str());
        } catch (const std::runtime_error&) {
        }
        it = converters.emplace(name, std::move(converter)).first;
    }
    return it->second.get();
}

// The EUC-JP family by how its rows 85-94 are read: Windows (CP51932, and what its mailers label
// EUC-JP) holds the NEC-selected IBM extensions in rows 89-92; eucJP-ms holds user-defined
// characters there and the IBM extensions in JIS X 0212.
enum class EucKind { None, Windows, Ms };

EucKind EucKindOf(std::string_view label)
{
    const std::string canonical = CanonicalCharsetName(label);
    std::string name;
    for (const char c : canonical)
        if (c != '-' && c != '_')
            name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (name == "EUCJP" || name == "XEUCJP" || name == "CP51932" || name == "WINDOWS51932")
        return EucKind::Windows;
    if (name == "EUCJPMS" || name == "EUCJPOPEN" || name == "EUCJPWIN")
        return EucKind::Ms;
    return EucKind::None;
}

// The code point of the one character of a UTF-8 text as iconv writes it.
char32_t CodePointOfUtf8(std::string_view utf8)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t length = std::min<std::size_t>(utf8.size(), p[0] < 0x80 ? 1 : p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : 2);
    char32_t cp = length == 1 ? p[0] : p[0] & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        cp = cp << 6 | (p[k] & 0x3F);
    return cp;
}

// The CP932 code of JIS X 0208 row and cell (1-94 both), by the standard code arithmetic.
unsigned JisRowCellToSjis(unsigned row, unsigned cell)
{
    const unsigned lead = (row + 1) / 2 + (row <= 62 ? 0x80 : 0xC0);
    const unsigned trail = (row & 1) ? cell + 0x3F + (cell >= 64 ? 1 : 0) : cell + 0x9E;
    return lead << 8 | trail;
}

// One character of the EUC-JP family converted by iconv's eucJP-ms (a superset of EUC-JP):
// appended in CP932, or '?' when CP932 lacks it; returns the character CP932 lacks (U+FFFD
// when the bytes are none), or 0 when it was appended.
char32_t AppendEucMsCharacter(std::string_view bytes, std::string& out)
{
    Converter* converter = ConverterFromCharset("EUC-JP-MS");
    std::string utf8;
    const char* in = bytes.data();
    std::size_t left = bytes.size();
    if (!converter || !converter->Run(in, left, utf8) || utf8.empty()) {
        out += '?';
        return 0xFFFD;
    }
    const std::string sjis = Utf8ToCp932(utf8, '?');
    out += sjis;
    return sjis == "?" ? CodePointOfUtf8(utf8) : 0;
}

// EUC-JP text to CP932 character by character, so that one character CP932 lacks (or a byte
// the set does not define) costs one '?' and nothing after it; `unmapped`, when given, is told
// of each such '?'. The JIS X 0208 rows, NEC row 13 included, map to CP932 by the standard code
// arithmetic.
std::string EucJpToCp932(std::string_view text, EucKind kind, const EucUnmapped* unmapped)
{
    const std::uint16_t* table = Cp932Table();
    std::string out;
    out.reserve(text.size());
    auto missing = [&](std::size_t at, char32_t codePoint) {
        if (unmapped && *unmapped)
            (*unmapped)(at, codePoint);
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = EucJpCharacterLength(text, i);
        if (length == 0) {
            missing(out.size(), 0xFFFD);
            out += '?';
            ++i;
            continue;
        }
        if (length == 1) {
            out += static_cast<char>(c);
        } else if (c == 0x8E) {
            out += text[i + 1];
        } else if (c == 0x8F) {
            const std::size_t at = out.size();
            if (const char32_t lacked = AppendEucMsCharacter(text.substr(i, 3), out))
                missing(at, lacked);
        } else {
            const unsigned row = c - 0xA0;
            const unsigned cell = static_cast<unsigned char>(text[i + 1]) - 0xA0;
            const bool windowsRow = row >= 89 && row <= 92 && kind == EucKind::Windows;
            if (row >= 85 && !windowsRow) {
                const std::size_t at = out.size();
                if (const char32_t lacked = AppendEucMsCharacter(text.substr(i, 2), out))
                    missing(at, lacked);
            } else {
                const unsigned code = JisRowCellToSjis(row, cell);
                if (table[code] == kUndefined) {
                    // A code of no character of the set as Windows reads it.
                    missing(out.size(), 0xFFFD);
                    out += '?';
                } else {
                    out += static_cast<char>(code >> 8);
                    out += static_cast<char>(code & 0xFF);
                }
            }
        }
        i += length;
    }
    return out;
}

} // namespace

std::size_t EucJpCharacterLength(std::string_view text, std::size_t at)
{
    auto isEuc = [](unsigned char c) { return c >= 0xA1 && c <= 0xFE; };
    const auto c = static_cast<unsigned char>(text[at]);
    const auto c1 = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
    const auto c2 = at + 2 < text.size() ? static_cast<unsigned char>(text[at + 2]) : 0;
    if (c < 0x80)
        return 1;
    if (c == 0x8E)
        return c1 >= 0xA1 && c1 <= 0xDF ? 2 : 0;
    if (c == 0x8F)
        return isEuc(c1) && isEuc(c2) ? 3 : 0;
    return isEuc(c) && isEuc(c1) ? 2 : 0;
}

const std::uint64_t* EucJpDefinedCodes()
{
    static const std::unique_ptr<std::uint64_t[]> bits = [] {
        const std::uint16_t* table = Cp932Table();
        auto b = std::make_unique<std::uint64_t[]>((94 * 94 + 63) / 64);
        for (unsigned row = 1; row <= 94; ++row)
            for (unsigned cell = 1; cell <= 94; ++cell) {
                const bool vendor = row >= 89 && row <= 92;
                if ((row >= 85 && !vendor) || table[JisRowCellToSjis(row, cell)] != kUndefined) {
                    const unsigned bit = (row - 1) * 94 + cell - 1;
                    b[bit / 64] |= std::uint64_t{1} << (bit % 64);
                }
            }
        return b;
    }();
    return bits.get();
}

std::string EucJpTextToCp932(std::string_view text, const EucUnmapped& unmapped)
{
    return EucJpToCp932(text, EucKind::Windows, &unmapped);
}

bool IsEucJpCharset(std::string_view charset)
{
    return EucKindOf(charset) != EucKind::None;
}

bool IsKnownCharset(std::string_view charset)
{
    return EucKindOf(charset) != EucKind::None || ConverterFromCharset(charset) != nullptr;
}

bool CharsetToCp932(std::string_view text, std::string_view charset, std::string& out)
{
    if (const EucKind kind = EucKindOf(charset); kind != EucKind::None) {
        out = EucJpToCp932(text, kind, nullptr);
        return true;
    }
    std::string utf8;
    if (!CharsetToUtf8(text, charset, utf8))
        return false;
    out = Utf8ToCp932(utf8, '?');
    return true;
}

bool CharsetToUtf8(std::string_view text, std::string_view charset, std::string& out)
{
    Converter* converter = ConverterFromCharset(charset);
    if (!converter)
        return false;
    std::string utf8;
    utf8.reserve(text.size() * 2);
    const char* in = text.data();
    std::size_t left = text.size();
    while (!converter->Run(in, left, utf8)) {
        // A byte the set does not define, or a sequence cut at the end: one '?' for it.
        utf8 += '?';
        ++in;
        --left;
    }
    out = std::move(utf8);
    return true;
}

std::u16string Cp932ToUtf16(std::string_view sjis)
{
    const std::uint16_t* table = Cp932Table();
    std::u16string out;
    out.reserve(sjis.size());
    ForEachCode(
        reinterpret_cast<const unsigned char*>(sjis.data()), sjis.size(), LoneLead::Drop,
        [&](const unsigned char* p, size_t count) { out.append(p, p + count); },
        [&](unsigned code) { out += static_cast<char16_t>(table[code] == kUndefined ? 0xFFFD : table[code]); });
    return out;
}

std::string Utf16ToCp932(std::u16string_view utf16, char replacement)
{
    // UTF-8 first, a surrogate pair as the one character it stands for and a surrogate
    // without its partner as '?', as a QString gives it.
    std::string utf8;
    utf8.reserve(utf16.size() * 3);
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDFFF) {
            if (u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
                ++i;
            } else {
                utf8 += '?';
                continue;
            }
        }
        char bytes[4];
        utf8.append(bytes, EncodeUtf8(u, bytes));
    }
    return Utf8ToCp932(utf8, replacement);
}

} // namespace brl
