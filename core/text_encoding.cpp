// Telling a text file's encoding, reading it into Shift-JIS and writing it back.
#include "core/text_encoding.h"

#include "core/scan_steps.h"
#include "core/sjis.h"
#include "core/written_text.h"
#include "platform/codec.h"
#include "platform/codec_jis.h"
#include "platform/cp932_paths.h"
#include "platform/fs.h"
#include "platform/text_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brl {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kGeta = "\x81\xAC";       // 〓 in CP932
constexpr std::string_view kGetaUtf8 = "\xE3\x80\x93";

// Calls `f` with the offset of every 〓 that stands at a character of the CP932 text.
template <class F>
void ForEachGeta(std::string_view text, F&& f)
{
    for (std::size_t i = 0; i < text.size();) {
        if (IsSjisDoubleByte(text, i)) {
            if (text.compare(i, 2, kGeta) == 0)
                f(i);
            i += 2;
        } else {
            ++i;
        }
    }
}

std::size_t CountGeta(std::string_view text)
{
    std::size_t n = 0;
    ForEachGeta(text, [&](std::size_t) { ++n; });
    return n;
}

// The '?' that stand for the unmapped characters replaced by `standIn`, the offsets moved along.
void ReplaceQuestionMarks(std::string& text, std::vector<UnmappedCharacter>& unmapped, StandIn standIn)
{
    std::string out;
    out.reserve(text.size() + unmapped.size() * 8);
    std::size_t from = 0;
    for (UnmappedCharacter& u : unmapped) {
        out.append(text, from, u.offset - from);
        from = u.offset + 1;
        u.offset = out.size();
        if (standIn == StandIn::Geta) {
            out += kGeta;
        } else {
            out += "&#";
            out += std::to_string(static_cast<unsigned long>(u.codePoint));
            out += ';';
        }
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

// UTF-8 text with each "&#<decimal>;" of a character the reading put in as a reference turned
// back into that character.
std::string RestoreCharRefs(std::string_view utf8, const std::vector<UnmappedCharacter>& unmapped)
{
    std::string out;
    out.reserve(utf8.size());
    std::unordered_set<char32_t> known;
    for (const UnmappedCharacter& u : unmapped)
        known.insert(u.codePoint);
    std::size_t from = 0;
    for (std::size_t at = utf8.find("&#"); at != std::string_view::npos; at = utf8.find("&#", at + 2)) {
        std::size_t end = at + 2;
        char32_t cp = 0;
        while (end < utf8.size() && end - at < 10 && utf8[end] >= '0' && utf8[end] <= '9')
            cp = cp * 10 + static_cast<char32_t>(utf8[end++] - '0');
        if (end == at + 2 || end >= utf8.size() || utf8[end] != ';')
            continue;
        CountScanSteps(1);
        if (!known.contains(cp) || cp == 0xFFFD)
            continue;
        out.append(utf8, from, at - from);
        AppendUtf8(out, cp);
        from = end + 1;
    }
    out.append(utf8, from, std::string_view::npos);
    return out;
}

} // namespace

namespace {

// How a text reads as UTF-8: whether it is valid UTF-8 holding characters beyond ASCII, and
// whether one of them takes three or more bytes.
struct Utf8Shape {
    bool nonAsciiUtf8 = false;
    bool wide = false;
};

// The length of the UTF-8 character beyond ASCII that begins at `i`; 0 when the bytes there
// are none (a continuation byte, a sequence cut short, an overlong or surrogate form).
std::size_t Utf8CharacterAt(std::string_view bytes, std::size_t i)
{
    const auto c = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (length == 1 || i + length > bytes.size() ||
        !IsLegalUtf8Sequence(reinterpret_cast<const unsigned char*>(bytes.data() + i), static_cast<int>(length)))
        return 0;
    return length;
}

Utf8Shape ShapeAsUtf8(std::string_view bytes)
{
    Utf8Shape shape;
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = Utf8CharacterAt(bytes, i);
        if (!length)
            return {};
        shape.nonAsciiUtf8 = true;
        shape.wide = shape.wide || length >= 3;
        i += length;
    }
    return shape;
}

// How many bytes of `bytes` from `from` on could begin a UTF-8 character beyond ASCII (C0-FF):
// sixteen at a time where the processor has SSE2, else eight.
std::size_t CountUtf8LeadBytes(std::string_view bytes, std::size_t from)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t count = 0, i = from;
#if defined(__SSE2__)
    const __m128i leadBits = _mm_set1_epi8(static_cast<char>(0xC0));
    auto leads = [&](std::size_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
        return _mm_cmpeq_epi8(_mm_and_si128(v, leadBits), leadBits);
    };
    while (i + 64 <= n) {
        // Each lane counts down by one per lead byte, four a round, 63 rounds before it is summed.
        __m128i lanes = _mm_setzero_si128();
        for (int round = 0; round < 63 && i + 64 <= n; ++round, i += 64)
            lanes = _mm_sub_epi8(_mm_sub_epi8(lanes, _mm_add_epi8(leads(i), leads(i + 16))),
                                 _mm_add_epi8(leads(i + 32), leads(i + 48)));
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
    }
#else
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s + i, 8);
        // One bit per byte with its two top bits set, summed in the top byte.
        count += static_cast<std::size_t>((((w & (w << 1) & kHighBits) >> 7) * kOnes) >> 56);
    }
#endif
    for (; i < n; ++i)
        count += s[i] >= 0xC0 ? 1 : 0;
    return count;
}

// UTF-8 of characters of three bytes (Japanese, as a list of names is) of which a few bytes are
// no UTF-8: a byte lost or added, a character cut at the file's end, an overlong form. Shift-JIS
// and EUC-JP read as UTF-8 fail at nearly every character (their lead bytes are UTF-8's
// continuation bytes, or their second bytes are no continuation), never at one in sixteen.
bool IsDamagedUtf8(std::string_view bytes)
{
    constexpr std::size_t kValidPerDefect = 16;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t valid = 0, defects = 0;
    // The bytes not read yet that could begin a character, counted at the first defect: each
    // character still to come begins with one, which bounds how many more there can be.
    // Shift-JIS text, whose lead bytes are mostly below C0, is so told after a small part of it.
    std::size_t leadsLeft = 0;
    bool wide = false;
    for (std::size_t i = 0; i < bytes.size();) {
        while (i + 8 <= bytes.size()) {
            std::uint64_t w;
            std::memcpy(&w, s + i, 8);
            if (w & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i == bytes.size())
            break;
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = Utf8CharacterAt(bytes, i);
        if (defects != 0 && s[i] >= 0xC0)
            --leadsLeft;
        if (!length) {
            if (defects == 0)
                leadsLeft = CountUtf8LeadBytes(bytes, i + 1);
            // One defect, however many continuation bytes follow the byte that begins it.
            ++defects;
            for (++i; i < bytes.size() && (s[i] & 0xC0) == 0x80;)
                ++i;
            // Even were every byte left that could begin a character to begin one, too few
            // characters to outweigh the defects.
            if (defects * kValidPerDefect > valid + leadsLeft)
                return false;
            continue;
        }
        ++valid;
        wide = wide || length >= 3;
        i += length;
    }
    return defects > 0 && wide && defects * kValidPerDefect <= valid;
}

} // namespace

bool IsUtf8RatherThanCp932(std::string_view bytes)
{
    const Utf8Shape shape = ShapeAsUtf8(bytes);
    return shape.nonAsciiUtf8 && (shape.wide || !IsWholeCp932(bytes));
}

bool IsNonAsciiUtf8(std::string_view bytes)
{
    return ShapeAsUtf8(bytes).nonAsciiUtf8;
}

namespace {

bool IsHalfWidthKanaByte(unsigned char c) { return c >= 0xA1 && c <= 0xDF; }
// ｦ to ﾝ: the kana themselves, without the marks and punctuation.
bool IsHalfWidthKanaLetter(unsigned char c) { return c >= 0xA6 && c <= 0xDD; }

// Whether the half-width character `c` of a CP932 text makes sense after `before` (the
// character in front of it, 0 for none or no half-width kana) and `beforeThat` (the one in
// front of that): +1 where katakana text would write it so, -1 where only bytes of another
// encoding put it there, 0 where it tells nothing.
int HalfWidthKanaSign(unsigned char beforeThat, unsigned char before, unsigned char c)
{
    // not-text: a set of byte values
    auto among = [](unsigned char k, std::string_view set) { return set.find(static_cast<char>(k)) != std::string_view::npos; };
    if (c == 0xDE) // ﾞ after ｳ, ｶ to ﾄ and ﾊ to ﾎ
        return among(before, "\xB3\xB6\xB7\xB8\xB9\xBA\xBB\xBC\xBD\xBE\xBF\xC0\xC1\xC2\xC3\xC4\xCA\xCB\xCC\xCD\xCE") ? 1 : -1;
    if (c == 0xDF) // ﾟ after ﾊ to ﾎ
        return among(before, "\xCA\xCB\xCC\xCD\xCE") ? 1 : -1;
    if (c == 0xB0) // ｰ after a kana, a mark or another ｰ; it tells little, since any kana takes it
        return IsHalfWidthKanaLetter(before) || before == 0xB0 || before == 0xDE || before == 0xDF ? 0 : -1;
    if (c >= 0xA7 && c <= 0xAF) {
        // Small kana: ｬｭｮ after an i-row kana, ｧｨｩｪｫ after the kana that take them, ｯ after any.
        const unsigned char kana = (before == 0xDE || before == 0xDF) ? beforeThat : before;
        if (c == 0xAF)
            return IsHalfWidthKanaLetter(kana) || kana == 0xB0 ? 1 : -1;
        if (c >= 0xAC && c <= 0xAE)
            return among(kana, "\xB7\xBC\xC1\xC6\xCB\xD0\xD8") ? 1 : -1;
        return among(kana, "\xB3\xB8\xBC\xBD\xC1\xC2\xC3\xC4\xCC") ? 1 : -1;
    }
    return 0;
}

// How much a kanji of the EUC-JP reading, at JIS X 0208 row and cell (1-94 both), says against
// that reading: -1 a kanji names use often, +1 one that names hardly use and everyday text
// seldom, +2 one outside the common-use and name-use lists (half-width katakana read as EUC-JP
// become such kanji), 0 anything else.
int KanjiWeightAgainstEucJp(unsigned row, unsigned cell)
{
    static constexpr unsigned char kWeights[] = {
#include "core/kanji_weights.inc"
    };
    if (row < 16 || row > 84)
        return 0;
    const unsigned at = (row - 16) * 94 + cell - 1;
    static constexpr int kAgainst[] = {0, -1, 1, 2};
    return kAgainst[(kWeights[at / 4] >> (2 * (at % 4))) & 3];
}

// Of well-formed EUC-JP that is whole CP932 text as well (or neither), whether the EUC-JP
// reading is the more plausible Japanese text. Signs for CP932 count up, signs for EUC-JP
// down:
//  - in the CP932 reading, marks where katakana text has them (+) or where it has none (-);
//    a two-byte character touching half-width kana (-2: EUC-JP kanji read as CP932 become
//    half-width katakana with two-byte characters between them); one of ｡｢｣､･ followed by a
//    half-width byte, the two being one character of the EUC-JP reading, right after another
//    such pair (-: EUC-JP's full-width symbols, digits, letters and kana read as CP932, as in
//    "｣ｹ｣ｳ" for "９３"; half-width text never puts two marks one kana apart in step with
//    the EUC-JP reading). A mark is no sign for CP932 by itself: read as EUC-JP it is part of
//    a two-byte character, most often one of the full-width rows;
//  - in the EUC-JP reading, each rare character (+: the rows of Greek, Cyrillic and box
//    drawing, the rows no character is in, the rows past the kanji, JIS X 0212) and each kanji
//    by KanjiWeightAgainstEucJp: those of names count for EUC-JP, those outside the lists
//    (rare, +2) and those names and everyday text hardly use (+1) against it.
// The text is read until one side leads by eight signs, 64 KiB of its bytes past ASCII are
// read (a long ASCII head decides nothing and costs little), or it ends:
// then EUC-JP wins when its signs lead, and where neither leads, when it holds three or more
// characters and none rare (EUC-JP text of common characters is the likelier file than
// katakana text without a single mark; one or two characters tell too little, and stay CP932).
bool EucJpReadsMorePlausibly(std::string_view bytes, std::size_t characters)
{
    constexpr int kDecided = 8;
    constexpr std::size_t kSample = 64 * 1024;
    int evidence = 0;
    bool rare = false;
    std::size_t euc = 0;                        // where the next character of the EUC-JP reading begins
    unsigned char beforeThat = 0, before = 0;   // the half-width kana in front; 0 for none
    bool afterDouble = false;                   // a two-byte character stands right in front
    std::size_t markPairEnd = 0;                // where the last mark-and-kana EUC-JP character ends
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t sampled = 0;                    // bytes past ASCII read so far
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = s[i];
        sampled += c >= 0x80 ? 1 : 0;
        if (IsHalfWidthKanaByte(c)) {
            if (afterDouble)
                evidence -= 2;
            // `euc` == i: the mark begins a character of the EUC-JP reading, of which the
            // next byte is the rest.
            if (c <= 0xA5 && euc == i && i + 1 < bytes.size() && IsHalfWidthKanaByte(s[i + 1])) {
                if (markPairEnd == i)
                    --evidence;
                markPairEnd = i + 2;
            }
            evidence += HalfWidthKanaSign(beforeThat, before, c);
            beforeThat = before;
            before = c;
            afterDouble = false;
        } else if (c >= 0x80) {
            if (before != 0)
                evidence -= 2;
            ++i;
            beforeThat = before = 0;
            afterDouble = true;
        } else {
            beforeThat = before = 0;
            afterDouble = false;
        }
        // The EUC-JP reading kept up with the CP932 one (the caller found it well-formed).
        for (; euc <= i && euc < bytes.size(); euc += std::max<std::size_t>(1, EucJpCharacterLength(bytes, euc))) {
            const unsigned char e = s[euc];
            if (e == 0x8F || (e >= 0xA6 && e <= 0xAF) || e >= 0xF5) {
                ++evidence;
                rare = true;
            } else if (e >= 0xB0 && euc + 1 < bytes.size()) {
                const int weight = KanjiWeightAgainstEucJp(e - 0xA0u, s[euc + 1] - 0xA0u);
                evidence += weight;
                rare = rare || weight == 2;
            }
        }
        if (evidence >= kDecided || evidence <= -kDecided || sampled >= kSample)
            break;
    }
    return evidence < 0 || (evidence == 0 && !rare && characters >= 3);
}

#include "core/kana_weights.inc"

// Of well-formed EUC-JP whose bytes past ASCII are all half-width kana letters, ｰ, ﾞ and ﾟ in
// CP932 (A6-DF: the text is a reading in half-width katakana, or EUC-JP characters of two of
// those bytes each, most kanji of names and words among them), whether the EUC-JP reading is
// the likelier: each word of the CP932 reading (a run between ASCII bytes) weighed by how
// likely each kana follows the one in front in readings and katakana words, from the word's
// start to its end, against each character of the EUC-JP reading weighed by how likely
// Japanese words hold it (kKanaAfter and kEucJpPair, counted from a dictionary), and the two
// weighed by how often users have each encoding. The marks and small kana that
// EucJpReadsMorePlausibly weighs by hand (ﾞ only after the kana that take it, ｯ never first)
// are weighed here by the same counts as every other kana. Read up to 64 KiB past ASCII.
bool EucJpReadsLikelierThanHalfWidthKana(std::string_view bytes)
{
    constexpr std::size_t kSample = 64 * 1024;
    constexpr unsigned kRow = 0xDF - 0xA6 + 2;  // kKanaAfter: a row for the edge and each kana
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    long kanaOverEucJp = 0;                     // in quarter units of the natural log
    unsigned before = 0;                        // the kana in front, 1-58 for A6-DF; 0 at a word's start
    bool second = false;                        // the byte ends a character of the EUC-JP reading
    std::size_t sampled = 0;
    for (std::size_t i = 0; i < bytes.size() && sampled < kSample; ++i) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            if (before != 0)
                kanaOverEucJp += kKanaAfter[before * kRow];
            before = 0;
            second = false;
            continue;
        }
        const unsigned kana = c - 0xA6u + 1;
        kanaOverEucJp += kKanaAfter[before * kRow + kana];
        if (second)
            kanaOverEucJp -= kEucJpPair[(before - 1) * (kRow - 1) + kana - 1];
        second = !second;
        before = kana;
        ++sampled;
    }
    if (before != 0)
        kanaOverEucJp += kKanaAfter[before * kRow];
    // The files users hand the program are Shift-JIS (Windows programs and this program write
    // it) or UTF-8; EUC-JP is rare: taken as one file in 1000 against Shift-JIS, a misread
    // Shift-JIS text garbling every mail of a broadcast. The EUC-JP reading wins only where
    // its likelihood outweighs those odds: ln 1000, in the tables' quarter units.
    constexpr long kEucJpRarity = 28;
    return kanaOverEucJp < -kEucJpRarity;
}

} // namespace

long HalfWidthKanaLikelihood(std::string_view bytes)
{
    constexpr unsigned kRow = 0xDF - 0xA6 + 2;
    // ｡｢｣､ are no part of a reading and rare in half-width text (Japanese text writes its
    // punctuation full-width); ･ joins the words of a half-width name (ｼﾞｮﾝ･ｽﾐｽ). Weighed by
    // hand, in the tables' quarter units: e^-9 and e^-5.
    constexpr long kPunctuation = -36;
    constexpr long kMiddleDot = -20;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    long likelihood = 0;
    unsigned before = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = s[i];
        if (c < 0xA6 || c > 0xDF) {
            if (before != 0)
                likelihood += kKanaAfter[before * kRow];
            before = 0;
            likelihood += c == 0xA5 ? kMiddleDot : c >= 0xA1 && c <= 0xA4 ? kPunctuation : 0;
            continue;
        }
        const unsigned kana = c - 0xA6u + 1;
        likelihood += kKanaAfter[before * kRow + kana];
        before = kana;
    }
    if (before != 0)
        likelihood += kKanaAfter[before * kRow];
    return likelihood;
}

namespace {

// Whether every two-byte code of well-formed EUC-JP text is a character (EucJpDefinedCodes).
bool IsWholeEucJp(std::string_view text)
{
    const std::uint64_t* defined = EucJpDefinedCodes();
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0xA1 || c > 0xFE || i + 1 == n) {
            // ASCII, a half-width katakana (0x8E and its byte) or a JIS X 0212 character (0x8F
            // and its two bytes).
            i += c == 0x8E ? 2 : c == 0x8F ? 3 : 1;
            continue;
        }
        const unsigned bit = (c - 0xA1u) * 94 + (s[i + 1] - 0xA1u);
        if ((defined[bit / 64] >> (bit % 64) & 1) == 0)
            return false;
        i += 2;
    }
    return true;
}

} // namespace

bool EucJpRowHasUndefinedCodes(unsigned row)
{
    return (row >= 2 && row <= 15) || row == 47 || row == 84 || row == 92;
}

bool IsEucJpRatherThanCp932(std::string_view bytes)
{
    // One walk: the text is well-formed EUC-JP, its characters and kana counted, and whether
    // a two-byte code of it lies in a row where some codes are no character.
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    auto isEuc = [](unsigned char c) { return c >= 0xA1 && c <= 0xFE; };
    std::size_t characters = 0;
    std::size_t kana = 0;
    bool undefinedRows = false;
    bool halfWidthKanaOnly = true;  // every byte past ASCII is one of A6-DF
    auto isKanaLetter = [](unsigned char c) { return c >= 0xA6 && c <= 0xDF; };
    for (std::size_t i = 0; i < n;) {
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, s + i, 8);
            if (w & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i == n)
            break;
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        const unsigned char c1 = i + 1 < n ? s[i + 1] : 0;
        if (c == 0x8E) {
            if (c1 < 0xA1 || c1 > 0xDF)
                return false;
            halfWidthKanaOnly = false;
            i += 2;
        } else if (c == 0x8F) {
            if (!isEuc(c1) || i + 2 >= n || !isEuc(s[i + 2]))
                return false;
            halfWidthKanaOnly = false;
            i += 3;
        } else {
            if (!isEuc(c) || !isEuc(c1))
                return false;
            halfWidthKanaOnly = halfWidthKanaOnly && isKanaLetter(c) && isKanaLetter(c1);
            undefinedRows = undefinedRows || EucJpRowHasUndefinedCodes(c - 0xA0u);
            kana += c == 0xA4 || c == 0xA5 ? 1 : 0;
            i += 2;
        }
        ++characters;
    }
    if (characters == 0)
        return false;
    if (kana * 4 >= characters)
        return true;
    // A reading that holds a code its set does not define loses to one that holds none.
    const bool eucWhole = !undefinedRows || IsWholeEucJp(bytes);
    if (const bool cp932Whole = IsWholeCp932(bytes); cp932Whole != eucWhole)
        return eucWhole;
    if (halfWidthKanaOnly)
        return EucJpReadsLikelierThanHalfWidthKana(bytes);
    return EucJpReadsMorePlausibly(bytes, characters);
}

TextEncoding DetectTextEncoding(std::string_view bytes)
{
    if (bytes.starts_with(kUtf8Bom))
        return TextEncoding::Utf8Bom;
    if (IsUtf8RatherThanCp932(bytes) || IsDamagedUtf8(bytes))
        return TextEncoding::Utf8;
    if (IsEucJpRatherThanCp932(bytes))
        return TextEncoding::EucJp;
    return TextEncoding::Cp932;
}

const char* TextEncodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom: return "UTF-8";
    case TextEncoding::EucJp: return "EUC-JP";
    default: return "Shift-JIS";
    }
}

void DecodeTextInPlace(std::string& text, TextEncoding encoding, StandIn standIn,
                       std::vector<UnmappedCharacter>& unmapped)
{
    unmapped.clear();
    switch (encoding) {
    case TextEncoding::Cp932: return;
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom: Utf8TextToCp932InPlace(text, unmapped); break;
    case TextEncoding::EucJp:
        text = EucJpTextToCp932(text, [&](std::size_t offset, char32_t codePoint) {
            unmapped.push_back({offset, codePoint});
        });
        break;
    }
    if (standIn != StandIn::Question && !unmapped.empty())
        ReplaceQuestionMarks(text, unmapped, standIn);
}

namespace {

// How many bytes at the end of `piece` begin a UTF-8 character the piece does not hold whole:
// they are read again with the next piece. (Bytes that can begin no character are never held
// back: the decoding finds them wrong wherever the piece ends.)
std::size_t IncompleteTail(std::string_view piece)
{
    for (std::size_t back = 1; back <= 3 && back <= piece.size(); ++back) {
        const auto c = static_cast<unsigned char>(piece[piece.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue;
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return back < length ? back : 0;
    }
    return 0;
}

// Notes whether `piece` holds a byte of 0x80 or more (eightBit) and one of 0xE0 or more, the
// lead of a UTF-8 character of three bytes or more (wide); true when the piece holds no byte of
// 0x80 or more. Words of eight ASCII bytes are passed over whole: a list of 100,000 rows is
// mostly ASCII. Once wide is found the rest of the piece is not looked at (false then).
bool NoteHighBytes(std::string_view piece, bool& eightBit, bool& wide)
{
    bool ascii = true;
    std::size_t i = 0;
    for (std::uint64_t word; i + 8 <= piece.size(); i += 8) {
        std::memcpy(&word, piece.data() + i, 8);
        if (!(word & 0x8080808080808080u))
            continue;
        eightBit = true;
        ascii = false;
        // A byte whose top three bits are all set: bit 7 of each byte, ANDed with its bits 6 and 5.
        if (word & (word << 1) & (word << 2) & 0x8080808080808080u) {
            wide = true;
            return false;
        }
    }
    for (; i < piece.size(); ++i) {
        const auto c = static_cast<unsigned char>(piece[i]);
        ascii = ascii && c < 0x80;
        eightBit = eightBit || c >= 0x80;
        wide = wide || c >= 0xE0;
    }
    return ascii;
}

} // namespace

bool ReadTextFileDecoded(std::string_view path, std::string& text, TextEncoding& encoding, StandIn standIn,
                         std::vector<UnmappedCharacter>& unmapped, std::size_t pieceBytes)
{
    text.clear();
    unmapped.clear();
    // A file the program wrote in Shift-JIS or EUC-JP and that is as it left it is read in that
    // encoding, not guessed at. (UTF-8 the program writes reads as UTF-8 by the rule as well.)
    if (TextEncoding written; WrittenTextStateMatches(path, written) && written != TextEncoding::Utf8 &&
                              written != TextEncoding::Utf8Bom) {
        if (!ReadWholeFile(path, text))
            return false;
        encoding = TextFileEncoding(path, text);
        DecodeTextInPlace(text, encoding, standIn, unmapped);
        return true;
    }
    // Tried first as UTF-8, decoded piece by piece. The first byte that is no UTF-8 ends the
    // try (a Shift-JIS or EUC-JP file fails at its first character beyond ASCII), and so does
    // UTF-8 of two-byte characters alone, which the whole text must decide.
    bool begun = false, bom = false, eightBit = false, wide = false, notUtf8 = false;
    const bool read = ReadFilePieces(path, pieceBytes, [&](std::string_view piece, std::uint64_t fileSize, bool atEnd) {
        if (!begun) {
            if (!atEnd && piece.size() < 3)
                return piece.size(); // too little yet to tell a byte-order mark
            begun = true;
            ReserveText(text, static_cast<std::size_t>(fileSize) + 1);
            bom = piece.starts_with("\xEF\xBB\xBF");
            if (bom)
                piece.remove_prefix(3);
        }
        const std::size_t tail = atEnd ? 0 : IncompleteTail(piece);
        piece.remove_suffix(tail);
        const bool ascii = !wide && NoteHighBytes(piece, eightBit, wide);
        if (text.capacity() < text.size() + piece.size())
            ReserveText(text, std::max(text.capacity() * 2, text.size() + piece.size()));
        // ASCII is the same bytes in UTF-8 and CP932, and never wrong UTF-8.
        if (ascii)
            text.append(piece);
        else
            notUtf8 = !AppendUtf8PieceAsCp932(piece, !bom, text, unmapped);
        return notUtf8 ? kStopReading : tail;
    });
    if (read && (bom || wide || !eightBit)) {
        // UTF-8 throughout, or ASCII alone, which reads the same in every encoding.
        encoding = bom ? TextEncoding::Utf8Bom : eightBit ? TextEncoding::Utf8 : TextEncoding::Cp932;
        if (standIn != StandIn::Question && !unmapped.empty())
            ReplaceQuestionMarks(text, unmapped, standIn);
        return true;
    }
    if (!read && !notUtf8)
        return false;
    unmapped.clear();
    if (!ReadWholeFile(path, text))
        return false;
    encoding = DetectTextEncoding(text);
    DecodeTextInPlace(text, encoding, standIn, unmapped);
    return true;
}

std::string ReadTextFileBytesAs(std::string bytes, TextEncoding encoding, TextFileReading& reading, StandIn standIn)
{
    reading = TextFileReading{};
    reading.encoding = encoding;
    reading.standIn = standIn;
    reading.lfLineEnds = bytes.find('\n') != std::string::npos && bytes.find("\r\n") == std::string::npos;
    reading.jisForms = encoding == TextEncoding::EucJp ? kJisFormsOfEucJp
                       : encoding == TextEncoding::Utf8 || encoding == TextEncoding::Utf8Bom
                           ? JisFormsOfUtf8(bytes, &reading.jisFormsEach)
                           : 0;
    DecodeTextInPlace(bytes, encoding, standIn, reading.unmapped);
    // Each of the eighteen code points reads as one of the nine codes and no other character
    // does, so the entries follow the text as read.
    if (!reading.jisFormsEach.empty())
        reading.jisFormsText = bytes;
    if (standIn == StandIn::Geta) {
        std::size_t k = 0;
        ForEachGeta(bytes, [&](std::size_t at) {
            if (k < reading.unmapped.size() && reading.unmapped[k].offset == at) {
                reading.standInPlaces.push_back(reading.getaCount);
                ++k;
            }
            ++reading.getaCount;
        });
    }
    return bytes;
}

std::string ReadTextFileBytes(std::string bytes, TextFileReading& reading, StandIn standIn)
{
    const TextEncoding encoding = DetectTextEncoding(bytes);
    return ReadTextFileBytesAs(std::move(bytes), encoding, reading, standIn);
}

std::string ReadTextFileBytes(std::string_view path, std::string bytes, TextFileReading& reading, StandIn standIn)
{
    const TextEncoding encoding = TextFileEncoding(path, bytes);
    return ReadTextFileBytesAs(std::move(bytes), encoding, reading, standIn);
}

std::size_t StandInsLeft(std::string_view text, const TextFileReading& reading)
{
    if (reading.standInPlaces.empty())
        return 0;
    const std::size_t own = reading.getaCount - reading.standInPlaces.size();
    const std::size_t now = CountGeta(text);
    return now > own ? std::min(now - own, reading.standInPlaces.size()) : 0;
}

std::string EncodeTextAs(std::string_view text, const TextFileReading& reading)
{
    switch (reading.encoding) {
    case TextEncoding::EucJp: return ConvertSjisToEuc(text);
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom: return Cp932ToUtf8(text, reading.jisForms);
    default: return std::string(text);
    }
}

JisFormsEach JisFormsEachOf(std::string_view text, const TextFileReading& reading)
{
    return JisFormsEachAfterEdit(reading.jisFormsText, reading.jisFormsEach, reading.jisForms, text);
}

bool NeedsUtf8Mark(std::string_view utf8)
{
    return HasNonAsciiChars(utf8) && !IsUtf8RatherThanCp932(utf8);
}

std::string TextFileBytes(std::string_view whole, const TextFileReading& reading, std::size_t* lost)
{
    // CR and LF are never part of a double-byte character, nor of any encoding's other bytes.
    std::string lfText;
    if (reading.lfLineEnds) {
        lfText.reserve(whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i)
            if (!(whole[i] == '\r' && i + 1 < whole.size() && whole[i + 1] == '\n'))
                lfText += whole[i];
    }
    const std::string_view text = reading.lfLineEnds ? std::string_view(lfText) : whole;
    std::size_t lostCount = StandInsLeft(text, reading);
    // Dropping CRs drops none of 〜 − ‖ — ¢ £ ¬: the entries hold for `text` as well.
    const JisFormsEach each = JisFormsEachOf(whole, reading);
    std::string out;
    switch (reading.encoding) {
    case TextEncoding::Cp932:
    case TextEncoding::EucJp: out = EncodeTextAs(text, reading); break;
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom:
        if (!reading.standInPlaces.empty() && CountGeta(text) == reading.getaCount) {
            // Every 〓 is where it was read, in the same order: the stand-ins are known.
            std::size_t from = 0;
            std::size_t place = 0;
            std::size_t next = 0;
            std::size_t entry = 0;
            ForEachGeta(text, [&](std::size_t at) {
                const std::string_view piece = text.substr(from, at - from);
                out += Cp932ToUtf8(piece, each, entry, reading.jisForms);
                entry += each.empty() ? 0 : CountJisFormsEach(piece);
                if (next < reading.standInPlaces.size() && reading.standInPlaces[next] == place)
                    AppendUtf8(out, reading.unmapped[next++].codePoint);
                else
                    out += kGetaUtf8;
                from = at + 2;
                ++place;
            });
            out += Cp932ToUtf8(text.substr(from), each, entry, reading.jisForms);
            lostCount = 0;
        } else {
            out = each.empty() ? EncodeTextAs(text, reading) : Cp932ToUtf8(text, each, 0, reading.jisForms);
            if (reading.standIn == StandIn::CharRef && !reading.unmapped.empty())
                out = RestoreCharRefs(out, reading.unmapped);
        }
        if (reading.encoding == TextEncoding::Utf8Bom || NeedsUtf8Mark(out))
            out.insert(0, kUtf8Bom);
        break;
    }
    if (lost)
        *lost = lostCount;
    return out;
}

void NoteTextWritten(TextFileReading& reading, std::string_view text)
{
    if (!reading.jisFormsEach.empty()) {
        reading.jisFormsEach = JisFormsEachOf(text, reading);
        reading.jisFormsText = text;
    }
    const std::size_t count = CountGeta(text);
    if (count == reading.getaCount)
        return;
    reading.unmapped.clear();
    reading.standInPlaces.clear();
    reading.getaCount = count;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace brl
