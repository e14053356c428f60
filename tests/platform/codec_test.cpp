// CP932 codec: round trips, extensions, replacement of what cannot be converted.
#include "platform/codec.h"

#include "platform/codec_jis.h"
#include "platform/sjis_literal.h"

#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using brl::Cp932ToUtf8;
using brl::Utf8ToCp932;

TEST(Codec, ConvertsBothWaysIncludingExtensions)
{
    struct Case { const char* sjis; const char* utf8; } cases[] = {
        {"\x83\x5C", "ソ"},                 // trail byte is a backslash
        {"\x87\x40", "①"},                 // NEC special row
        {"\xFA\x59", "№"},                 // IBM extension
        {"\xB1", "ｱ"},                     // half-width katakana
        {"\x81\x60", "～"},                // the Windows wave dash
        {"abc\r\n", "abc\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp932ToUtf8(c.sjis), c.utf8) << c.utf8;
    }
    EXPECT_EQ(Utf8ToCp932("ソ①ｱ～abc"), "\x83\x5C\x87\x40\xB1\x81\x60" "abc");
}

// The table the UTF-8 direction runs on agrees with iconv's CP932 on every single byte and
// every pair (a code iconv refuses gives U+FFFD), alone and in one long text.
TEST(Codec, AgreesWithIconvOnEveryCode)
{
    iconv_t cd = iconv_open("UTF-8", "CP932");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    auto byIconv = [&](std::string code) {
        char buf[16];
        char* in = code.data();
        size_t inLeft = code.size();
        char* out = buf;
        size_t outLeft = sizeof buf;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1))
            return std::string("\xEF\xBF\xBD");
        return std::string(buf, static_cast<size_t>(out - buf));
    };
    std::string all, expected;
    auto check = [&](const std::string& code) {
        const std::string want = byIconv(code);
        ASSERT_EQ(Cp932ToUtf8(code + "."), want + ".") << std::hex << static_cast<int>(static_cast<unsigned char>(code[0]));
        all += code + "\n";
        expected += want + "\n";
    };
    for (int b = 0; b < 0x100; ++b)
        if (!((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)))
            check(std::string(1, static_cast<char>(b)));
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0)
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail)
            if (trail != 0x7F)
                check(std::string{static_cast<char>(lead), static_cast<char>(trail)});
    }
    iconv_close(cd);
    EXPECT_EQ(Cp932ToUtf8(all), expected);
}

// A name the program cannot hold, written for the user: each character Shift-JIS lacks by its
// number, each byte that is no part of a UTF-8 character by its value, the rest as it is.
TEST(Codec, ReadableFormNamesWhatCannotBeConverted)
{
    const struct {
        const char* utf8;
        const char* readable;   // UTF-8 of the expected Shift-JIS
    } cases[] = {
        {"鷗外の案内", "[U+9DD7]外の案内"},
        {"a😀b", "a[U+1F600]b"},
        {"\xE9\x80案内", "[0xE9][0x80]案内"},       // a sequence cut short
        {"x\xC0\x80y", "x[0xC0][0x80]y"},           // an overlong NUL
        {"\xED\xA0\x80", "[0xED][0xA0][0x80]"},     // a surrogate
        {"ソ①ｱ～", "ソ①ｱ～"},
        {"tail\xE3\x81", "tail[0xE3][0x81]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(brl::Utf8ToReadableCp932(c.utf8), Utf8ToCp932(c.readable)) << c.readable;
}

TEST(Codec, ReplacesWhatCannotBeConverted)
{
    EXPECT_EQ(Utf8ToCp932("a😀b"), "a?b");
    EXPECT_EQ(Utf8ToCp932("a\xFF" "b"), "a?b");
    EXPECT_EQ(Cp932ToUtf8("a\x85\x40" "b"), "a\xEF\xBF\xBD" "b");  // undefined row
    EXPECT_EQ(Cp932ToUtf8("a\x82"), "a");                            // a lead byte that ends the text
    // A stray lead byte before a byte that cannot be a trail loses only itself: the line
    // end or the path separator after it stays.
    EXPECT_EQ(Cp932ToUtf8("a\x81\nb"), "a\xEF\xBF\xBD\nb");
    EXPECT_EQ(Cp932ToUtf8("dir\x9F/file"), "dir\xEF\xBF\xBD/file");
    EXPECT_EQ(Cp932ToUtf8("\xE0\r\n"), "\xEF\xBF\xBD\r\n");
}

// ASCII runs of every length up to past a machine word, before and after each kind of other
// character, convert as the characters alone do; the same comes out when written into a
// buffer that still holds a longer result of an earlier text.
TEST(Codec, AsciiRunsOfEveryLengthBesideOtherCharacters)
{
    const std::pair<std::string, std::string> others[] = {
        {"\x82\xA0", "あ"},
        {"\xB1", "ｱ"},
        {"\xFA\x59", "№"},
        {"\x85\x40", "\xEF\xBF\xBD"},  // undefined row
        {"\x81", "\xEF\xBF\xBD"},      // a stray lead byte before '.', which cannot be a trail
    };
    // Bytes below 0x40, none of which can follow a lead byte as its trail.
    const std::string ascii = "0123456789:;<=>?!#$%&()*+,-";
    std::string reused(4096, 'x');
    for (size_t run = 0; run <= 17; ++run) {
        for (const auto& [sjis, utf8] : others) {
            const std::string a = ascii.substr(0, run), b = ascii.substr(run % 5, run);
            const std::string text = a + sjis + "." + b + sjis + ".\x82";  // a lead byte at the end is dropped
            const std::string expected = a + utf8 + "." + b + utf8 + ".";
            EXPECT_EQ(Cp932ToUtf8(text), expected) << testing::PrintToString(text);
            const size_t length = brl::Cp932ToUtf8Into(text, reused);
            EXPECT_EQ(reused.substr(0, length), expected) << testing::PrintToString(text);
        }
    }
}

namespace {

// UTF-8 to CP932 the plain way: iconv over the whole text, and where it stops, the replacement
// for the sequence there (as long as its lead byte says, when its continuation bytes are there).
std::string Utf8ToCp932ByIconv(std::string_view utf8, char replacement)
{
    iconv_t cd = iconv_open("CP932", "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string out;
    char* in = const_cast<char*>(utf8.data());
    size_t left = utf8.size();
    while (left > 0) {
        char buf[256];
        char* o = buf;
        size_t oLeft = sizeof buf;
        const size_t r = iconv(cd, &in, &left, &o, &oLeft);
        out.append(buf, static_cast<size_t>(o - buf));
        if (r != static_cast<size_t>(-1) || errno == E2BIG)
            continue;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const auto* p = reinterpret_cast<const unsigned char*>(in);
        size_t skip = p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC2 && p[0] < 0xE0 ? 2 : 1;
        if (skip > left)
            skip = 1;
        for (size_t i = 1; i < skip; ++i)
            if ((p[i] & 0xC0) != 0x80)
                skip = 1;
        out += replacement;
        in += skip;
        left -= skip;
    }
    iconv_close(cd);
    return out;
}

// The UTF-8 of a code point as Qt writes it.
std::string Utf8Of(char32_t cp)
{
    return QString::fromUcs4(&cp, 1).toStdString();
}

// Every code point but the surrogates, 256 at a time, each followed by '.'.
std::vector<std::string> EveryCodePointByPage()
{
    std::vector<std::string> pages;
    for (char32_t page = 0; page <= 0x10FF; ++page) {
        std::string text;
        for (char32_t cp = page << 8; cp < (page + 1) << 8; ++cp)
            if (cp < 0xD800 || cp > 0xDFFF)
                text += Utf8Of(cp) + ".";
        pages.push_back(std::move(text));
    }
    return pages;
}

} // namespace

// Text a person wrote reads as the converter reads it but for the yen sign and the overline,
// which are ￥ and ￣ (the converter's backslash and tilde would reach a recipient as those): of
// every code point, in every page, only those two differ.
TEST(Codec, WrittenTextDiffersOnlyInTheYenSignAndOverline)
{
    std::vector<char32_t> differ;
    for (char32_t cp = 1; cp <= 0x10FFFF; cp += cp < 0x10000 ? 1 : 0x3FF)
        if ((cp < 0xD800 || cp > 0xDFFF) && Utf8ToCp932(Utf8Of(cp)) != brl::Utf8WrittenTextToCp932(Utf8Of(cp)))
            differ.push_back(cp);
    EXPECT_EQ(differ, (std::vector<char32_t>{0xA5, 0x203E}));
    EXPECT_EQ(brl::Utf8WrittenTextToCp932("価格¥1,000‾ \\~ ￥￣😀"), "価格￥1,000￣ \\~ ￥￣?"_sj);
    EXPECT_EQ(Utf8ToCp932("価格¥1,000‾"), "価格\\1,000~"_sj);
}

// The conversion from UTF-8 gives what iconv over the whole text gives, byte for byte: every
// code point (CP932's one- and two-byte codes, characters it lacks, those beyond the BMP), and
// text that is no UTF-8 (cut short, overlong, surrogates, past U+10FFFF, stray bytes), with
// each replacement; the readable form stops at the same places.
TEST(Codec, FromUtf8AgreesWithIconvByteForByte)
{
    const std::vector<std::string> pages = EveryCodePointByPage();
    for (size_t page = 0; page < pages.size(); ++page)
        ASSERT_EQ(Utf8ToCp932(pages[page]), Utf8ToCp932ByIconv(pages[page], '?')) << "page " << std::hex << page;

    const std::string texts[] = {
        "plain ASCII \x01\x7F and NUL " + std::string(1, '\0') + " inside",
        "ソ①ｱ～〜∥－￢¥\\~№ⅰ髙",                   // pairs, half-width, one-way and extension codes
        "\xEF\xBB\xBF" "BOM first",
        "鷗外 a😀b 𠮷野家 \xF4\x8F\xBF\xBF",        // lacked in the BMP, beyond it, the last code point
        "\xC0\x80 \xC1\xBF \xE0\x80\x80 \xE0\x9F\xBF \xF0\x80\x80\x80 \xF0\x8F\xBF\xBF",  // overlong
        "\xED\xA0\x80 \xED\xBF\xBF \xED\x9F\xBF",   // surrogates, and the last code point before them
        "\xF4\x90\x80\x80 \xF5\x80\x80\x80 \xF8\x88\x80\x80\x80 \xFE\xFF",  // past U+10FFFF, no lead bytes
        "\x80 \xBF\xBF a\xE3\x81" "A \xE3\x81\xE3\x81\x82 \xF0\x9F\x98" "x",  // stray and cut short
        "tail\xE3\x81",
        "tail\xF0\x9F\x98",
        "\xC2",
        "",
    };
    for (const std::string& text : texts) {
        for (const char replacement : {'?', '*', '\0'})
            EXPECT_EQ(Utf8ToCp932(text, replacement), Utf8ToCp932ByIconv(text, replacement))
                << testing::PrintToString(text);
        // The readable form marks the places where iconv gives up and nothing else (a run of
        // marks taken as one: a broken sequence is marked byte by byte). The text is CP932, whose
        // second bytes can be '[' or ']': it is read a character at a time.
        auto marksAsOne = [](const std::string& s, std::string_view open) {
            auto charSize = [&s](size_t at) -> size_t {
                const auto lead = static_cast<unsigned char>(s[at]);
                const bool twoBytes = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
                return twoBytes && at + 1 < s.size() ? 2 : 1;
            };
            std::string out;
            for (size_t at = 0; at < s.size();) {
                if (charSize(at) == 2) {
                    out.append(s, at, 2);
                    at += 2;
                } else if (s.compare(at, open.size(), open) == 0) {
                    if (out.empty() || out.back() != '\x01')
                        out += '\x01';
                    // The mark ends at its ']' (or, cut short, at the text's end), met by characters.
                    for (at += open.size(); at < s.size();) {
                        const bool closes = charSize(at) == 1 && s[at] == ']';
                        at += charSize(at);
                        if (closes)
                            break;
                    }
                } else {
                    if (s[at] != '\x01' || out.empty() || out.back() != '\x01')
                        out += s[at];
                    ++at;
                }
            }
            return out;
        };
        EXPECT_EQ(marksAsOne(marksAsOne(brl::Utf8ToReadableCp932(text), "[U+"), "[0x"),
                  marksAsOne(Utf8ToCp932ByIconv(text, '\x01'), "\x02")) // no marks there: runs of \x01 as one
            << testing::PrintToString(text);
    }

    // Bytes drawn from where UTF-8 breaks: ASCII, continuation bytes, lead bytes of each length.
    std::mt19937 random(107);
    const unsigned char kinds[][2] = {{0x20, 0x7E}, {0x80, 0xBF}, {0xC0, 0xDF}, {0xE0, 0xEF}, {0xF0, 0xFF}};
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 12) + 1;
        for (int i = 0; i < length; ++i) {
            const auto& kind = kinds[random() % 5];
            text += static_cast<char>(kind[0] + random() % (kind[1] - kind[0] + 1));
        }
        ASSERT_EQ(Utf8ToCp932(text), Utf8ToCp932ByIconv(text, '?')) << testing::PrintToString(text);
    }
}

// Threads that meet the same characters for the first time at once (the preview, the senders
// and the list loader do) each get every one of them right.
TEST(Codec, FromUtf8OnManyThreadsAtOnce)
{
    std::vector<std::string> pages = EveryCodePointByPage();
    pages.resize(0x100);
    std::vector<std::string> expected;
    for (const std::string& page : pages)
        expected.push_back(Utf8ToCp932ByIconv(page, '?'));
    std::vector<std::vector<std::string>> got(6);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < got.size(); ++t)
        threads.emplace_back([&, t] {
            got[t].resize(pages.size());
            // Each thread walks the pages from its own start, so that fills meet lookups.
            for (size_t k = 0; k < pages.size(); ++k) {
                const size_t page = (k + t * 37) % pages.size();
                got[t][page] = Utf8ToCp932(pages[page]);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (size_t t = 0; t < got.size(); ++t)
        for (size_t page = 0; page < pages.size(); ++page)
            ASSERT_EQ(got[t][page], expected[page]) << "thread " << t << " page " << std::hex << page;
}

TEST(Codec, Utf16AndQString)
{
    EXPECT_EQ(brl::Cp932ToUtf16("\x82\xA0" "A"), u"あA");
    EXPECT_EQ(brl::Utf16ToCp932(u"あA"), "\x82\xA0" "A");
    EXPECT_EQ(brl::ToQString("\x83\x5C"), QStringLiteral(u"ソ"));
    EXPECT_EQ(brl::FromQString(QStringLiteral(u"ソ")), "\x83\x5C");
}

// The UTF-16 side gives what Qt's strings give through the UTF-8 side: every code and broken
// texts one way; surrogate pairs, surrogates without their partner and characters CP932 lacks,
// with each replacement, the other.
TEST(Codec, Utf16SideAgreesWithQtStrings)
{
    std::string all = "\x85\x40" "a\x81\nb\xFD\x80\xA0";  // undefined row, stray lead, single bytes
    for (int lead = 0x81; lead <= 0xFC; ++lead)
        for (int trail = 0x40; trail <= 0xFC; ++trail)
            all += std::string{static_cast<char>(lead), static_cast<char>(trail)};
    all += "x\x82";  // a lead byte at the end
    EXPECT_EQ(brl::Cp932ToUtf16(all), QString::fromStdString(Cp932ToUtf8(all)).toStdU16String());

    const std::u16string texts[] = {
        u"あAｱ①№～",
        {u'a', 0xD83D, 0xDE00, u'b'},         // a pair: one character CP932 lacks
        {u'a', 0xD800, u'b', 0xDC00, u'c'},   // surrogates without their partner
        {0xDC00, 0xD800},                     // the two halves the wrong way round
        {u'x', 0xDBFF},                       // a high surrogate at the end
        {0x00E9, 0x20AC, 0xFFFD, 0x0000, u'z'},
    };
    for (const std::u16string& text : texts)
        for (const char replacement : {'?', '\0', '*'})
            EXPECT_EQ(brl::Utf16ToCp932(text, replacement),
                      brl::FromQString(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())), replacement))
                << testing::PrintToString(text) << " with " << static_cast<int>(replacement);
}

// A text put together from pieces of different forms: each of 〜 − ‖ — ¢ £ ¬ ￥ ￣ is written in
// the form its own piece gave it, whatever the pieces around it hold. Every code of CP932 that
// Windows reads as one of the nine (¬ has three) takes an entry, and no other code does.
TEST(Codec, EachOfTheNineKeepsTheFormOfItsPiece)
{
    const std::string windows = "\x81\x60\x81\x7C\x81\x61\x81\x5C\x81\x91\x81\x92\x81\xCA";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, unsigned>> pieces;
        const char* utf8;
    };
    const Case cases[] = {
        {"JIS text, then Windows'", {{"a" + windows, 0x7F}, {windows + "b", 0}},
         "a\u301C\u2212\u2016\u2014\u00A2\u00A3\u00AC\uFF5E\uFF0D\u2225\u2015\uFFE0\uFFE1\uFFE2b"},
        {"a wave dash alone in JIS form, then JIS text", {{"\x81\x60", 0x01}, {windows, 0x7F}},
         "\u301C\u301C\u2212\u2016\u2014\u00A2\u00A3\u00AC"},
        {"a wave dash alone in JIS form, then Windows'", {{"\x81\x60\x81\x7C", 0x01}, {windows, 0}},
         "\u301C\uFF0D\uFF5E\uFF0D\u2225\u2015\uFFE0\uFFE1\uFFE2"},
        {"the IBM codes of the sign, kanji around", {{"\xEE\xF9\x93\xFA\xFA\x54", 0x40}, {"\xEE\xF9", 0}},
         "\u00AC\u65E5\u00AC\uFFE2"},
        {"no piece", {}, ""},
    };
    for (const Case& c : cases) {
        brl::JisFormsEach each;
        std::string text;
        for (const auto& [piece, forms] : c.pieces) {
            brl::AppendJisFormsEach(piece, forms, each);
            text += piece;
        }
        EXPECT_EQ(each.size(), brl::CountJisFormsEach(text)) << c.name;
        EXPECT_EQ(Cp932ToUtf8(text, each), c.utf8) << c.name;
    }

    // Entry by entry against the converter over every two-byte code, from a given first entry.
    std::string all;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
            if ((lead <= 0x9F || lead >= 0xE0) && trail != 0x7F) {
                all += static_cast<char>(lead);
                all += static_cast<char>(trail);
            }
    brl::JisFormsEach each;
    brl::AppendJisFormsEach(all, brl::kAllJisForms, each);
    EXPECT_EQ(each.size(), 11u);   // nine, and ¬ twice more
    EXPECT_EQ(Cp932ToUtf8(all, each), brl::Cp932ToUtf8(all, brl::kAllJisForms));
    EXPECT_EQ(Cp932ToUtf8(all, each, each.size()), Cp932ToUtf8(all));
    // A list that ends early leaves the rest in Windows' forms.
    EXPECT_EQ(Cp932ToUtf8(windows, brl::JisFormsEach{true}), "\u301C\uFF0D\u2225\u2015\uFFE0\uFFE1\uFFE2");
}

// A text that holds both forms of one of the nine keeps the form of each occurrence; a text
// that holds one form of each keeps its set alone. A changed text keeps the forms of what it
// shares with the text at its start and end.
TEST(Codec, EachOccurrenceOfTheNineKeepsItsFormWithinItsText)
{
    struct Read {
        const char* utf8;
        unsigned jisForms;
        const char* each;   // "J" and "W" per occurrence; empty where the set tells all
    };
    const Read reads[] = {
        {"〜～−－‖∥¢￠", 0, "JWJWJWJW"},
        {"ア―—ｲ￡£¬￢x", 0, "WJWJJW"},
        {"〜−‖—¢£¬〜", 0x7F, ""},
        {"～〜 ― −", 0x02, "WJWJ"},
        {"日本", 0, ""},
        {"¥￥‾￣", 0, "JWJW"},
        {"¥100 ‾", 0x180, ""},
    };
    for (const Read& r : reads) {
        brl::JisFormsEach each;
        EXPECT_EQ(brl::JisFormsOfUtf8(r.utf8, &each), r.jisForms) << r.utf8;
        std::string written;
        for (bool jis : each)
            written += jis ? 'J' : 'W';
        EXPECT_EQ(written, r.each) << r.utf8;
        const std::string sjis = brl::Utf8WrittenTextToCp932(r.utf8);
        EXPECT_EQ(Cp932ToUtf8(sjis, each, 0, r.jisForms), r.utf8) << r.utf8;
    }

    struct Edit {
        const char* name;
        std::string before, after;
        const char* each;   // of `after`; the text before is "JWJ" in its occurrences
    };
    const std::string wave = "\x81\x60";
    const Edit edits[] = {
        {"unchanged", "a" + wave + wave + wave, "a" + wave + wave + wave, "JWJ"},
        {"text added at the start", wave + wave + wave, "x" + wave + wave + wave, "JWJ"},
        {"text added at the end", wave + wave + wave, wave + wave + wave + "x", "JWJ"},
        {"one put in between", wave + "a" + wave + "a" + wave, wave + "a" + wave + wave + "a" + wave, "JWWJ"},
        {"the middle one taken out", wave + "a" + wave + "b" + wave, wave + "ab" + wave, "JJ"},
        // A lead byte put before the shared end reads its first wave dash as another character:
        // the end is no longer read alike and the one left takes the set's form.
        {"a lead byte before the end", "\x83\x41" + wave + "a" + wave + wave, "\x83\x41\x81" + wave + wave, "W"},
        {"everything new", wave + wave + wave, "\x81\x7C", "W"},
    };
    const brl::JisFormsEach jwj{true, false, true};
    for (const Edit& e : edits) {
        std::string written;
        for (bool jis : brl::JisFormsEachAfterEdit(e.before, jwj, 0, e.after))
            written += jis ? 'J' : 'W';
        EXPECT_EQ(written, e.each) << e.name;
    }
    EXPECT_TRUE(brl::JisFormsEachAfterEdit(wave, {}, 0x01, wave + wave).empty());
}
