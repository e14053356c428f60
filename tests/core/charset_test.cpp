// Character-set conversion: ISO-2022-JP both ways (checked against Python's codecs and the
// WHATWG decoder of Node), half-width katakana, EUC-JP, strict and lax UTF-8, UTF-16.
#include "core/charset.h"

#include "core/sjis.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <QString>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// The folder of this suite's scripts. The test environment names tests/data, but when it does
// not reach the test the folder is found beside this source file.
std::string ScriptDir()
{
    if (std::getenv("BRELVANE_TEST_DATA"))
        return brl::test::TestDataDir() + "/charset";
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/../data/charset";
}

// Runs a command line made only of fixed texts and our own temporary paths; returns its output.
std::string RunCommand(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// Every double-byte pair with the given leads and the valid trail bytes.
std::string AllPairs(std::initializer_list<std::pair<int, int>> leadRanges, bool lineBreaks)
{
    std::string s;
    for (auto [from, to] : leadRanges)
        for (int lead = from; lead <= to; ++lead)
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F)
                    continue;
                s += static_cast<char>(lead);
                s += static_cast<char>(trail);
                if (lineBreaks)
                    s += '\n';
            }
    return s;
}

TEST(CharsetJis, ArithmeticMapsBothWays)
{
    EXPECT_EQ(SjisCodeToJis(0x82A0), 0x2422u); // あ
    EXPECT_EQ(SjisCodeToJis(0x8140), 0x2121u);
    EXPECT_EQ(SjisCodeToJis(0x8180), 0x2160u);
    EXPECT_EQ(SjisCodeToJis(0x889F), 0x3021u); // 亜
    EXPECT_EQ(SjisCodeToJis(0xEAA4), 0x7426u); // 熙
    EXPECT_EQ(brl::JisCodeToSjis(0x2422), 0x82A0u);
    for (unsigned bad : {0x2020u, 0x217Fu, 0x7F21u, 0x0041u, 0x1B24u, 0x0D0Au, 0x12345u})
        EXPECT_EQ(brl::JisCodeToSjis(bad), 0u) << std::hex << bad;
    // The two directions are inverse over the whole 94 x 94 square.
    for (unsigned row = 0x21; row <= 0x7E; ++row)
        for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
            unsigned sjis = brl::JisCodeToSjis(row << 8 | cell);
            ASSERT_NE(sjis, 0u);
            ASSERT_EQ(SjisCodeToJis(sjis), row << 8 | cell);
        }
}

TEST(CharsetJis, EncodesShiftJisAsIso2022Jp)
{
    struct Case {
        std::string sjis, jis;
    } cases[] = {
        {"あA"_sj, Bytes({0x1B, 0x24, 0x42, 0x24, 0x22, 0x1B, 0x28, 0x42, 0x41})},
        {"Aあ"_sj, "A\x1B$B$\x22\x1B(B"},
        {"漢字\r\nかな"_sj, "\x1B$B4A;z\x1B(B\r\n\x1B$B$+$J\x1B(B"},
        {"abc", "abc"},
        {"", ""},
        {"\xFA\x59", "\x1B$B-b\x1B(B"},             // IBM No. goes out as its NEC twin 0x8782
        // ISO-2022-JP is 7-bit: nothing of 0x80 or above may reach it.
        {"\xB1" "a", "\x1B$B%\x22\x1B(Ba"},          // half-width katakana go full-width
        {"\xB6\xDE\xCA\xDF", "\x1B$B%,%Q\x1B(B"},   // a mark merges into a kana that takes it
        {"\xB1\xDE", "\x1B$B%\x22!+\x1B(B"},        // and becomes ゛ after one that does not
        {"\xDF" "x\xA0", "\x1B$B!,\x1B(Bx\x1B$B!!\x1B(B"}, // a lone ゜; 0xA0 the full-width blank
        {"\x82\xA0\x82", "\x1B$B$\x22\x1B(B"},       // a lead byte that ends the text goes
        {"\x82\r\n", "\r\n"},                       // and so does one before a line break
        {"a\x80\xFD\xFF" "b", "ab"},                // bytes that begin no character
        {"\xF0\x40\xF8\x9F", "\x1B$B\x22.\x22.\x1B(B"}, // no JIS code (user rows, emoji): 〓
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertSjisToJisText(c.sjis), c.jis) << c.jis;

    std::string buf = "あ"_sj;
    ConvertSjisToJis(buf, true);
    EXPECT_EQ(buf, "\x1B$B$\x22\x1B(B\r\n");
    buf = "x";
    ConvertSjisToJis(buf, false);
    EXPECT_EQ(buf, "x");
}

TEST(CharsetJis, DecodesIso2022Jp)
{
    struct Case {
        std::string jis, sjis;
    } cases[] = {
        {"\x1B(I\x31", "\xB1"},
        {"\x1B$B$\x22\x1B(BA", "あA"_sj},
        {"\x1B$@$\x22\x1B(JA", "あA"_sj},
        {"\x1B(I\x31\r\n", "\xB1\x8D\x8A"},            // kana mode lasts until the next escape
        {"a\x1B$B$\x22$", "a\x82\xA0"},               // a lone byte at the end is dropped
        {"a\x1B$B$\x22\r\nb", "a\x82\xA0"},           // CR LF is no JIS pair: the text ends there
        {"a\x1BZb", "aZb"},                           // an unknown escape loses its ESC only
        {"\x1B$B$\x22\x1B%Gx", "\x82\xA0%Gx"},        // and returns to single bytes
        {"ab\x1B", "ab"},                             // a truncated escape at the end
        {"ab\x1B$", "ab$"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertJisToSjis(c.jis), c.sjis) << testing::PrintToString(c.jis);
}

// The reading of stored ISO-2022-JP parts: runs converted, other bytes kept as they are.
TEST(CharsetJis, ReadsTheRunsOfStoredParts)
{
    struct Case {
        std::string jis, sjis;
    } cases[] = {
        {"plain\ttext\r\n", "plain\ttext\r\n"},                    // no escape: the text itself
        {"\x1B$B$\x22\x1B(BA\x1B$@$\x22\x1B(JB", "あAあB"_sj},
        {"\x1B$B$\x22\r\nb", "あ"_sj},                             // CR LF read as a pair without code
        {"\x1B$B$\x22\x7F\x7F$\x24\x1B(Bx", "あいx"_sj},           // a pair without code is dropped, the run goes on
        {"\x1B$B$\x22$\x1B(Bx", "あx"_sj},                         // a cut pair loses its lone byte
        {"\x1B$B$\x22$", "あ"_sj},                                 // also at the end
        {"\x1B(I\x31\x32\x1B(Bz", "\xB1\xB2z"},                    // half-width kana
        {"a\x0E\x31\x0F" "b", "a\xB1" "b"},                        // shifted-out kana
        {"a\x1BZb\x1B", "aZb"},                                    // unknown and cut escapes lose the ESC
        {"a\x1B$", "a$"},
        {"\x82\xA0\x1B$B$\x22\x1B(B\x82\xA0", "\x82\xA0" + std::string("あ"_sj) + "\x82\xA0"}, // bytes outside runs stay
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(brl::ConvertJisRunsToSjis(c.jis), c.sjis) << testing::PrintToString(c.jis);
}

// Converting in the text's own memory, as the readers of stored parts and list files do,
// gives what the conversion into a new text gives, whatever the text holds.
TEST(CharsetInPlace, TheTextsOwnMemoryGivesWhatANewTextGives)
{
    std::mt19937 rng(6161);
    std::uniform_int_distribution<int> len(0, 300), byte(0, 255);
    // Random bytes, half of them from the bytes the converter treats specially.
    auto randomText = [&](std::string_view favoured) {
        std::string t(static_cast<size_t>(len(rng)), '\0');
        for (char& c : t) {
            const int b = byte(rng);
            c = b < 128 ? favoured[static_cast<size_t>(b) % favoured.size()] : static_cast<char>(b);
        }
        return t;
    };

    std::vector<std::string> jis = {
        "\x1B$B$\x22\x1B(BA\x1B$@$\x22\x1B(JB", "\x1B$B$\x22\x7F\x7F$\x24\x1B(Bx", "\x1B$B$\x22$",
        "\x1B(I\x31\x32\x1B(Bz", "a\x0E\x31\x0F" "b\x1B$B$\x22", "a\x1BZb\x1B", "\x1B$B", "",
    };
    for (int round = 0; round < 500; ++round)
        jis.push_back(randomText("\x1B$B(IJ@\r\n\x0E\x0F\x21\x22\x24\x30\x7E\x7F\xB1\x82"));
    for (const std::string& text : jis) {
        std::string inPlace = text;
        brl::ConvertJisRunsToSjisInPlace(inPlace);
        ASSERT_EQ(inPlace, brl::ConvertJisRunsToSjis(text)) << testing::PrintToString(text);
    }

    std::vector<std::string> utf8 = {
        "\xEF\xBB\xBF" + std::string("\xE3\x81\x82\xC2\xA7\xCE\xB1\xD0\x96\xEF\xBD\xB1\xF0\x9F\x98\x80x"),
        "\xEF\xBB\xBF", "\xC0\xAF\xE3\x81\xED\xA0\x80\xF4\x90\x80\x80\xE2\x82\xAC\xE3\x80\x9C", "\xE3\x81", "",
    };
    for (int round = 0; round < 500; ++round)
        utf8.push_back(randomText("\xE3\x81\x82\x80\xBF\xC2\xCE\xEF\xBB\xBD\xF0\x9F\xED\xA0\xC0" "a\n"));
    for (const std::string& text : utf8) {
        std::vector<brl::UnmappedCharacter> expectedUnmapped, unmapped;
        const std::string expected = brl::Utf8TextToCp932(text, expectedUnmapped);
        std::string inPlace = text;
        brl::Utf8TextToCp932InPlace(inPlace, unmapped);
        ASSERT_EQ(inPlace, expected) << testing::PrintToString(text);
        ASSERT_EQ(unmapped.size(), expectedUnmapped.size());
        for (size_t i = 0; i < unmapped.size(); ++i) {
            EXPECT_EQ(unmapped[i].offset, expectedUnmapped[i].offset);
            EXPECT_EQ(unmapped[i].codePoint, expectedUnmapped[i].codePoint);
        }
    }
}

// A long text converted piece by piece gives exactly what the whole text gives, wherever the
// pieces end, including where a strict decoder stops the whole text early.
TEST(CharsetPieces, PiecesJoinIntoTheWholeConversion)
{
    using brl::TextConversion;
    const std::pair<TextConversion, std::string (*)(std::string_view)> conversions[] = {
        {TextConversion::SjisToJis, ConvertSjisToJisText},
        {TextConversion::SjisKanaToJis, [](std::string_view s) { return ConvertSjisToJisText(ConvertHalfWidthKana(s)); }},
        {TextConversion::JisToSjis, ConvertJisToSjis},
        {TextConversion::Utf8ToSjis, ConvertUtf8ToAnsi},
        {TextConversion::SjisToUtf8, [](std::string_view s) { return brl::Cp932ToUtf8(s); }},
        {TextConversion::SjisToEuc, ConvertSjisToEuc},
    };
    // Texts of lines with what each converter treats specially, and random ones.
    std::vector<std::string> texts = {
        std::string("漢字\r\nかな\r\nabc\r\n"_sj) + "\xB6\xDE\n\x82\r\n\xFA\x59\n\xF0\x40",
        "\x1B$B$\x22$\x24\x1B(B\r\n\x1B$B$\x22\r\n$\x24\x1B(Bx\x1B(I\x31\x1B(J\r\ny\x1B$B\x7F\x7F\x1B(B\r\nlost",
        "\x1B(I\x31\x0E\x32\x0F\x1B(B\r\n\x1B$B$\x22\x0E\x33\x0F$\x24\x1B(B",
        "\xE3\x81\x82\n\xE2\x82\xAC\n\xF0\x9F\x98\x80\nok\n\xC0\xAF\nlost\n",
    };
    std::mt19937 rng(2061);
    std::uniform_int_distribution<int> len(0, 200), byte(0, 255);
    for (int round = 0; round < 300; ++round) {
        std::string t(static_cast<size_t>(len(rng)), '\0');
        for (char& c : t) {
            const int b = byte(rng);
            c = static_cast<char>(b < 60 ? "\x1B$B(IJ@\r\n\n\x0E\x0F\x8E\xDE\xDF\xFA\xFC\xE3\x82\xA0\x21\x7F\xB1"[b % 23] : b);
        }
        texts.push_back(t);
    }
    for (const auto& [conversion, whole] : conversions)
        for (const std::string& text : texts)
            for (size_t pieceBytes : {size_t{1}, size_t{2}, size_t{7}, size_t{64}, size_t{1} << 20}) {
                std::string joined;
                size_t pieces = 0;
                EXPECT_TRUE(brl::ConvertTextPieces(text, conversion, [&](std::string_view piece) {
                    joined += piece;
                    ++pieces;
                    return true;
                }, pieceBytes));
                ASSERT_EQ(joined, whole(text)) << "conversion " << static_cast<int>(conversion) << ", pieces of "
                                               << pieceBytes << ": " << testing::PrintToString(text);
            }
    // A writer that fails stops the conversion.
    size_t calls = 0;
    EXPECT_FALSE(brl::ConvertTextPieces(texts[0], TextConversion::SjisToJis, [&](std::string_view) {
        ++calls;
        return false;
    }, 1));
    EXPECT_EQ(calls, 1u);
}

TEST(CharsetJis, RoundTripsEveryPairOfTheJisSquare)
{
    // Leads 0x81-0x9F and 0xE0-0xEF cover rows 0x21-0x7E: every pair survives unchanged,
    // in one long run and with a mode change on every line.
    for (bool lines : {false, true}) {
        const std::string text = AllPairs({{0x81, 0x9F}, {0xE0, 0xEF}}, lines);
        EXPECT_EQ(ConvertJisToSjis(ConvertSjisToJisText(text)), text);
    }
}

TEST(CharsetJis, DecoderAgreesWithPython)
{
    brl::test::TempHome home;
    const std::string script = ScriptDir() + "/jis0208_pairs.py";
    const std::string count = RunCommand(std::string(brl::test::kSystemPython) + " '" + script + "' '" +
                                         home.Root() + "'");
    ASSERT_EQ(count, "6879\n");
    const std::string jis = brl::test::ReadFileBytes(home.Root() + "/text.jis");
    const std::string sjis = brl::test::ReadFileBytes(home.Root() + "/text.sjis");
    EXPECT_EQ(ConvertJisToSjis(jis), sjis);
    EXPECT_EQ(ConvertSjisToJisText(sjis), jis);
}

TEST(CharsetJis, ReceiversDecodeOurIso2022JpLikeTheShiftJis)
{
    if (access("/usr/bin/node", X_OK) != 0)
        GTEST_SKIP() << "node is not installed";
    brl::test::TempHome home;
    // Standard rows, the NEC special row 13, the NEC-selected IBM rows (0xED, 0xEE) and the
    // IBM rows (0xFA-0xFC), which go out as their NEC twins.
    const std::string sjis = AllPairs({{0x81, 0x9F}, {0xE0, 0xEF}, {0xFA, 0xFC}}, true) + "ASCII \\~\n";
    brl::test::WriteFileBytes(home.Root() + "/in.sjis", sjis);
    brl::test::WriteFileBytes(home.Root() + "/out.jis", ConvertSjisToJisText(sjis));
    const std::string script = ScriptDir() + "/decode_as_receiver.js";
    const std::string report = RunCommand("/usr/bin/node '" + script + "' '" + home.Root() + "/in.sjis' '" +
                                          home.Root() + "/out.jis'");
    EXPECT_EQ(report.substr(0, 9), "compared ");
    EXPECT_NE(report.find(" mismatched 0\n"), std::string::npos) << report;
    EXPECT_GT(std::atoi(report.c_str() + 9), 7000) << report;
}

TEST(CharsetKana, WidensHalfWidthKatakana)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"\xB6\xDE", "ガ"_sj},               // ｶﾞ
        {"\xB1\xDE", std::string("ア"_sj) + "\xDE"},        // ｱ does not take the mark
        {"\x82\xCD\xDE", std::string("は"_sj) + "\xDE"},    // は: a trail byte 0xCD is no kana
        {"\xCA\xDF", "パ"_sj},               // ﾊﾟ
        {"\xCE\xDE", "ボ"_sj},               // ﾎﾞ
        {"\xB3\xDE", "ヴ"_sj},               // ｳﾞ
        {"\xC0\xDF", std::string("タ"_sj) + "\xDF"},        // ﾀ takes no semi-voiced mark
        {"\xB6\xDE\xDE", std::string("ガ"_sj) + "\xDE"},    // one mark merges, the second stays
        {"\xDE" "a", "\xDE" "a"},
        {"\xA1\xA2\xA3\xA4\xA5\xDD", "。「」、・ン"_sj},
        {"a\xA0z", "a\xA0z"},
        {"\xB6", "カ"_sj},
        {"\xB6\x82", "カ"_sj},                      // a lead byte that ends the text is dropped
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertHalfWidthKana(c.in), c.out) << testing::PrintToString(c.in);

    std::string text = "ﾃｽﾄ abc"_sj;
    ConvertHalfWidthKanaText(text);
    EXPECT_EQ(text, "テスト abc"_sj);
}

// Unicode compatibility composition (NFKC) widens half-width katakana and composes a kana with
// a following voiced mark exactly where a composed character exists: an independent oracle.
TEST(CharsetKana, AgreesWithUnicodeNormalisation)
{
    for (int kana = 0xA1; kana <= 0xDD; ++kana) {
        const std::string single(1, static_cast<char>(kana));
        const std::string wide = brl::FromQString(brl::ToQString(single).normalized(QString::NormalizationForm_KC));
        ASSERT_EQ(ConvertHalfWidthKana(single), wide) << kana;
        for (int mark : {0xDE, 0xDF}) {
            const std::string pair = single + static_cast<char>(mark);
            const QString composed = brl::ToQString(pair).normalized(QString::NormalizationForm_KC);
            // ヷ and ヺ exist in Unicode but not in CP932: they stay two characters.
            const std::string merged = composed.size() == 1 ? brl::FromQString(composed) : "?";
            const std::string expected = merged != "?" ? merged : wide + static_cast<char>(mark);
            EXPECT_EQ(ConvertHalfWidthKana(pair), expected) << kana << " " << mark;
        }
    }
}

TEST(CharsetEuc, ConvertsShiftJisToEucJp)
{
    struct Case {
        std::string sjis, euc;
    } cases[] = {
        {"\xB1", "\x8E\xB1"},
        {"\xFA\x59", "\xAD\xE2"},           // IBM № becomes the NEC row 13 character
        {"あA"_sj, "\xA4\xA2" "A"},
        {"\x87\x40", "\xAD\xA1"},           // ①
        {"\xF0\x40", "\xF0\x40"},           // user-defined area: no JIS code, copied unchanged
        {"\xFC\x4C", "\xFC\x4C"},           // beyond the IBM rows
        {"\x82\x20", "\x8E\x82 "},          // a lead without a valid trail
        {"a\x82", "a"},                     // a lead byte that ends the text is dropped
        {"\x80\xFF", "\x8E\x80\x8E\xFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConvertSjisToEuc(c.sjis), c.euc) << testing::PrintToString(c.sjis);
        EXPECT_EQ(CountEucBytes(c.sjis), c.euc.size() + 1);
    }
    EXPECT_EQ(SjisToJisExtended("\xFA\x59"), 0x2D62u);
    EXPECT_EQ(SjisToJisExtended("\x82\x7F"), 0u);
    EXPECT_EQ(SjisToJisExtended("\x82"), 0u);
}

// Each IBM extension character is moved to the NEC code that the CP932 converter reads as the
// same Unicode character.
TEST(CharsetEuc, IbmRowsMoveToTheirNecTwins)
{
    int checked = 0;
    for (unsigned code = 0xFA40; code <= 0xFC4B; ++code) {
        unsigned trail = code & 0xFF;
        if (trail < 0x40 || trail == 0x7F || trail > 0xFC)
            continue;
        const std::string ibm = Bytes({static_cast<int>(code >> 8), static_cast<int>(trail)});
        unsigned jis = SjisToJisExtended(ibm);
        ASSERT_NE(jis, 0u) << std::hex << code;
        unsigned nec = brl::JisCodeToSjis(jis);
        const std::string necBytes = Bytes({static_cast<int>(nec >> 8), static_cast<int>(nec & 0xFF)});
        EXPECT_EQ(brl::Cp932ToUtf8(necBytes), brl::Cp932ToUtf8(ibm)) << std::hex << code;
        ++checked;
    }
    EXPECT_EQ(checked, 388);
}

TEST(CharsetEuc, ConvertsEucPairsBack)
{
    // Every pair of the JIS square goes to EUC-JP and back.
    const std::string text = AllPairs({{0x81, 0x9F}, {0xE0, 0xEF}}, false);
    std::string euc = ConvertSjisToEuc(text);
    ASSERT_EQ(euc.size(), text.size());
    ConvertEucPairsToSjis(euc);
    EXPECT_EQ(euc, text);

    std::string odd = "\xA4\xA2\xA4";
    ConvertEucPairsToSjis(odd.data(), odd.size());
    EXPECT_EQ(odd, "\x82\xA0\xA4"); // the last lone byte is left alone

    // Only pairs that pass the double-byte test are converted.
    std::string mixed = "\xE0\xA1" "a\xA4\xA2";
    ConvertEucTextToSjis(mixed.data(), mixed.size());
    EXPECT_EQ(mixed, "\xE0\x9F" "a\xA4\xA2");
}

TEST(CharsetUtf8, StrictDecodingStopsAtTheFirstBadSequence)
{
    struct Case {
        std::string utf8;
        int result;
        std::u16string utf16;
        size_t consumed;
    } cases[] = {
        {"a\xC0\xAF" "b", kUtf8SourceIllegal, u"a", 1},                // overlong
        {"a\xED\xA0\x80" "b", kUtf8SourceIllegal, u"a", 1},            // a surrogate
        {"\xF0\x9F\x98\x80", kUtf8ConversionOk, u"\U0001F600", 4},     // a surrogate pair
        {"\xF4\x90\x80\x80", kUtf8SourceIllegal, u"", 0},              // above 0x10FFFF
        {"\xE3\x81\x82\xE3\x81", kUtf8SourceExhausted, u"あ", 3},      // incomplete at the end
        {"\x80", kUtf8SourceIllegal, u"", 0},                          // a lone trail byte
        {"\xE0\x80\x80", kUtf8SourceIllegal, u"", 0},
        {"\xEF\xBF\xBF", kUtf8ConversionOk, u"\uFFFF", 3},
        {"\xF8\x88\x80\x80\x80", kUtf8SourceIllegal, u"", 0},
        {"", kUtf8ConversionOk, u"", 0},
    };
    for (const auto& c : cases) {
        char16_t buf[16] = {};
        const char* src = c.utf8.data();
        char16_t* dst = buf;
        EXPECT_EQ(ConvertUtf8ToUtf16Strict(src, c.utf8.data() + c.utf8.size(), dst, buf + 16), c.result)
            << testing::PrintToString(c.utf8);
        EXPECT_EQ(std::u16string(buf, dst), c.utf16);
        EXPECT_EQ(static_cast<size_t>(src - c.utf8.data()), c.consumed);
    }

    // A full target stops before the character that does not fit.
    const std::string two = "ab\xF0\x9F\x98\x80";
    char16_t buf[3];
    const char* src = two.data();
    char16_t* dst = buf;
    EXPECT_EQ(ConvertUtf8ToUtf16Strict(src, two.data() + two.size(), dst, buf + 3), kUtf8TargetExhausted);
    EXPECT_EQ(dst - buf, 2);
    EXPECT_EQ(src - two.data(), 2);

    // Leniently, an out-of-range code point becomes U+FFFD; illegal forms still stop.
    const std::string big = "\xF7\xBF\xBF\xBF";
    char16_t lbuf[4];
    src = big.data();
    dst = lbuf;
    EXPECT_EQ(ConvertUtf8ToUtf16Strict(src, big.data() + big.size(), dst, lbuf + 4, true), kUtf8SourceIllegal);
}

TEST(CharsetUtf8, ConvertsToShiftJis)
{
    struct Case {
        std::string utf8, sjis;
    } cases[] = {
        {"aあ", "a\x82\xA0"},
        {"ソ①ｱ～髙", "\x83\x5C\x87\x40\xB1\x81\x60\xFB\xFC"},
        {"a\xC0\xAF" "b", "a"},        // decoding stops at the bad sequence
        {"x\xED\xA0\x80y", "x"},
        {"é😀z", "??z"},               // characters CP932 lacks
        {"ab\xE3\x81", "ab"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConvertUtf8ToAnsi(c.utf8), c.sjis) << c.utf8;
        EXPECT_EQ(ConvertUtf8ToAnsi2(c.utf8), c.sjis);
    }
}

// A character that ends the text is written right up to the end of the text's memory, whatever
// the length of its UTF-8 and CP932 forms; in place, the text's room holds only the text and
// its terminator (a write beyond them shows in the sanitizer build).
TEST(CharsetUtf8, TheLastCharacterEndsTheRoom)
{
    const std::string ascii(40, 'a');
    struct Case {
        std::string last, cp932;
    } cases[] = {
        {"§", "\x81\x98"},            // two bytes into two
        {"×Α", "\x81\x7E\x83\x9F"},
        {"あ", "\x82\xA0"},           // three into two
        {"ｱ", "\xB1"},                // three into one
        {"é", "?"},                   // two bytes CP932 lacks
        {"\xE3\x81", "??"},           // cut at the end
    };
    for (const auto& c : cases) {
        for (const std::string& text : {c.last, ascii + c.last}) {
            const std::string expected = text.substr(0, text.size() - c.last.size()) + c.cp932;
            std::vector<brl::UnmappedCharacter> unmapped;
            EXPECT_EQ(brl::Utf8TextToCp932(text, unmapped), expected) << text;
            std::string inPlace = text;
            inPlace.shrink_to_fit();
            brl::Utf8TextToCp932InPlace(inPlace, unmapped);
            EXPECT_EQ(inPlace, expected) << text;
            if (c.last != "\xE3\x81") // the strict decoder stops there instead
                EXPECT_EQ(ConvertUtf8ToAnsi(text), expected) << text;
        }
    }
}

// The Unicode table agrees with the CP932 converter: on every character CP932 holds, and on a
// spread of those it lacks (each of which is slow for the converter).
TEST(CharsetUtf8, AgreesWithTheConverterAcrossTheBmp)
{
    std::u16string all;
    int lacking = 0;
    for (unsigned u = 1; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;
        const std::u16string one(1, static_cast<char16_t>(u));
        if (ConvertUtf16ToAnsiAlloc(one) != " " || u == ' ')
            all += one;
        else if (lacking++ % 32 == 0)
            all += one;
    }
    ASSERT_GT(all.size(), 9000u);
    const std::string utf8 = QString::fromStdU16String(all).toStdString();
    EXPECT_EQ(ConvertUtf8ToAnsi(utf8), brl::Utf8ToCp932(utf8));
    EXPECT_EQ(ConvertUtf16ToAnsiAlloc(all), brl::Utf16ToCp932(all, ' '));
    EXPECT_EQ(ConvertUtf8ToAnsiAlloc(utf8), brl::Utf16ToCp932(all, ' '));
    // The converter's own choices stand: the IBM form of small roman numerals, the yen sign.
    EXPECT_EQ(ConvertUtf8ToAnsi("ⅰ¥"), "\xFA\x40\x5C");
}

TEST(CharsetUtf16, ConvertsUnitByUnit)
{
    EXPECT_EQ(ConvertUtf16ToAnsiAlloc(u"\uFEFFあa"), "\x82\xA0" "a");
    EXPECT_EQ(ConvertUtf16ToAnsiAlloc(u"\uFFFEa"), "a");
    EXPECT_EQ(ConvertUtf16ToAnsiAlloc(u"a\uFEFF"), "a ");      // only a leading mark is skipped
    EXPECT_EQ(ConvertUtf16ToAnsiAlloc(u"é😀x"), "   x");       // failures become blanks
    EXPECT_EQ(ConvertUtf16ToAnsiAlloc(u""), "");

    const std::u16string units = {0x41, 0x7F, 0x80, 0x7FF, 0x800, 0xD83D, 0xDE00, 0xFFFF};
    EXPECT_EQ(ConvertUtf16ToUtf8Alloc(units), "A\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80"
                                              "\xED\xA0\xBD\xED\xB8\x80\xEF\xBF\xBF");

    EXPECT_EQ(ConvertUtf8ToUtf16Alloc("aé\xE3\x81\x82"), u"aéあ");
    EXPECT_EQ(ConvertUtf8ToUtf16Alloc("a\xE3\x81"), u"a");          // incomplete at the end
    EXPECT_EQ(ConvertUtf8ToUtf16Alloc("a\xC3"), u"a");
    EXPECT_EQ(ConvertUtf8ToUtf16Alloc("\xE3\x81\x82", true), u"\x4230");
    EXPECT_EQ(ConvertUtf8ToAnsiAlloc("あ\xEF\xBB\xBF"), "\x82\xA0 "); // no BOM skipping inside

    EXPECT_EQ(ConvertAnsiToUtf8("ソa"_sj), "ソa");
    EXPECT_EQ(ConvertAnsiToUtf8(""), "");
    EXPECT_EQ(ConvertAnsiToUtf8Alloc("①"_sj), "①");
    EXPECT_EQ(ConvertAnsiToUtf16Alloc("あ"_sj), u"あ");

    EXPECT_EQ(WideStringByteLength(std::string("a\0b\0\0\0c\0", 8)), 4u);
    EXPECT_EQ(WideStringByteLength(std::string("\0a\0\0", 4)), 2u); // odd offsets do not count
    EXPECT_EQ(WideStringByteLength(std::string("a\0b", 3)), 2u);
    EXPECT_EQ(WideStringByteLength(""), 0u);
}

// Broken input never crashes, never loops and never reads past the end of its text.
TEST(CharsetRobustness, RandomBytesThroughEveryConverter)
{
    std::mt19937 rng(777);
    std::uniform_int_distribution<int> len(0, 40), byte(0, 255);
    for (int round = 0; round < 3000; ++round) {
        const size_t n = static_cast<size_t>(len(rng));
        auto block = std::make_unique<char[]>(n);
        for (size_t i = 0; i < n; ++i) {
            int b = byte(rng);
            block[i] = static_cast<char>(b < 30 ? "\x1B$B(IJ@\r\n\x8E\xDE\xDF\xFA\xFC\xE3"[b % 15] : b);
        }
        if (n > 0 && round % 4 == 0)
            block[n - 1] = static_cast<char>(round % 8 ? 0x82 : 0xE3);
        const std::string_view v(block.get(), n);

        const std::string jis = ConvertSjisToJisText(v);
        EXPECT_LE(jis.size(), 5 * n + 3);
        EXPECT_FALSE(HasNonAsciiChars(jis)) << testing::PrintToString(std::string(v));
        EXPECT_LE(ConvertJisToSjis(v).size(), n);
        EXPECT_LE(ConvertHalfWidthKana(v).size(), 2 * n);
        EXPECT_LE(ConvertSjisToEuc(v).size(), 2 * n);
        (void)SjisToJisExtended(v);
        EXPECT_LE(ConvertUtf8ToAnsi(v).size(), n);
        EXPECT_LE(ConvertUtf8ToAnsiAlloc(v).size(), 2 * n);
        (void)ConvertUtf8ToUtf16Alloc(v, true);
        (void)ConvertAnsiToUtf8(v);
        (void)WideStringByteLength(v);
        std::string copy(v);
        ConvertEucPairsToSjis(copy);
        copy.assign(v);
        ConvertEucTextToSjis(copy.data(), copy.size());
        std::u16string wide(reinterpret_cast<const char16_t*>(v.data()), n / 2);
        (void)ConvertUtf16ToAnsiAlloc(wide);
        (void)ConvertUtf16ToUtf8Alloc(wide);

        char16_t out[8];
        const char* src = v.data();
        char16_t* dst = out;
        int r = ConvertUtf8ToUtf16Strict(src, v.data() + n, dst, out + 8);
        EXPECT_TRUE(r >= kUtf8ConversionOk && r <= kUtf8SourceIllegal);
        EXPECT_LE(src, v.data() + n);
    }
}

} // namespace
