// Header decoding: encoded words, raw ISO-2022-JP, quoted-printable and "name <address>".
#include "mail/header_decode.h"

#include "core/base64.h"
#include "core/charset.h"
#include "core/sjis.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <vector>

namespace {

struct DecodeCase {
    const char* name;
    std::string text;
    std::string expected;
};

TEST(HeaderDecode, EncodedWordsAndRawJisBecomeShiftJis)
{
    const std::string jisA = "\x1B$B$\"\x1B(B";   // あ
    const DecodeCase cases[] = {
        {"two-b-words-blank-dropped", "=?iso-2022-jp?B?GyRCJCIbKEI=?= =?iso-2022-jp?B?GyRCJCQbKEI=?=", "あい"_sj},
        {"misspelt-charset", "=?iso-2202-jp?B?GyRCJCIbKEI=?=", "あ"_sj},
        {"shift-jis-b", "=?shift_jis?B?gqA=?=", "あ"_sj},
        {"x-sjis-q", "=?x-sjis?Q?=82=A0=82=A2?=", "あい"_sj},
        {"utf8-q-three-bytes", "=?utf-8?Q?=E3=81=82?=", "あ"_sj},
        {"utf8-b-split-over-two-words", "=?UTF-8?B?44E=?= =?UTF-8?B?gg==?=", "あ"_sj},
        {"q-underscore-is-blank", "=?us-ascii?Q?a_b_c?=", "a b c"},
        {"short-q-text-stays", "=?us-ascii?Q?=41?=", "=41"},
        {"raw-jis", "Re: " + jisA, std::string("Re: ") + "あ"_sj},
        {"raw-half-width-kana", "\x1B(I\x31\x1B(B!", "\xB1!"},
        // Adjacent words of one character set are joined before decoding: a character split
        // between them stays whole.
        {"jis-character-split-between-words", "=?ISO-2022-JP?B?GyRCJCIk?=\r\n =?ISO-2022-JP?B?JBsoQg==?=", "あい"_sj},
        {"utf8-character-split-q-and-b", "=?UTF-8?B?5bm05Q==?= =?utf-8?Q?=BA=A6?=", "年度"_sj},
        {"different-charsets-not-joined", "=?UTF-8?B?44E=?= =?ISO-2022-JP?B?GyRCJCIbKEI=?=", "あ"_sj},
        // Every character set iconv knows; '?' for what CP932 lacks; unknown ones stay.
        {"euc-jp", "=?EUC-JP?B?xvzL3Ljs?=", "日本語"_sj},
        {"gb2312", "=?gb2312?B?1tDOxA==?=", "中文"_sj},
        {"latin1-lacking-in-cp932", "=?ISO-8859-1?Q?caf=E9?=", "caf?"},
        {"windows-1252-language-suffix", "=?windows-1252*en?Q?=80uro_and_x?=", "?uro and x"},
        {"unknown-charset-copied", "=?x-no-such-set?Q?caf=E9?=", "=?x-no-such-set?Q?caf=E9?="},
        // The usual aliases of a set name it, ours as well as iconv's.
        {"alias-latin-1", "=?latin-1?Q?10=B0C_=B1_2?=", "10°C ± 2"_sj},
        {"alias-latin_1", "=?Latin_1?Q?=D7_=F7?=", "× ÷"_sj},
        {"alias-utf_8", "=?utf_8?Q?=E3=81=82?=", "あ"_sj},
        {"alias-s_jis", "=?s_jis?B?gqA=?=", "あ"_sj},
        {"alias-koi8_r", "=?koi8_r?B?6dfBzg==?=", "Иван"_sj},
        {"hostile-charset-name-copied", "=?UTF-8//TRANSLIT?Q?a?=", "=?UTF-8//TRANSLIT?Q?a?="},
        // Half-width katakana shifted out (SO/SI) as with ESC ( I.
        {"shift-out-kana-raw", "\x0E\x31\x0F!", "\xB1!"},
        {"shift-out-kana-in-word", "=?iso-2022-jp?B?DjEyDw==?=", "\xB1\xB2"},
        {"shift-out-kana-inside-kanji-run", "\x1B$B$\"\x0E\x31\x0F$$\x1B(B", "あ"_sj + std::string("\xB1") + "い"_sj},
        {"blank-to-plain-text-kept", "=?iso-2022-jp?B?GyRCJCIbKEI=?= x", "あ x"_sj},
        {"tab-becomes-blank", "a\tb", "a b"},
        {"word-without-end", "=?us-ascii?Q?abcd", "abcd"},
        {"jis-cut-after-esc", "ab\x1B", "ab"},
        {"jis-cut-in-pair", "\x1B$B$", ""},
        {"invalid-utf8-stops-quietly", "=?utf-8?Q?=FF=FEab?=", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeHeaderToString(c.text), c.expected) << c.name;
}

// A raw header value (RFC 6532) is UTF-8 when it is valid UTF-8, whatever the length of its
// characters; anything else is read as Shift-JIS, as Japanese mailers write raw headers.
TEST(HeaderDecode, RawHeaderValuesThatAreUtf8ReadAsUtf8)
{
    const DecodeCase cases[] = {
        {"two-byte-cyrillic", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD <ivan@example.ru>", std::string("Иван"_sj) + " <ivan@example.ru>"},
        {"two-byte-latin", "I\xC3\xB1" "aki", "I?aki"},
        {"greek-word-and-sign", "\xCE\xA9\xCE\xBC\xCE\xB5\xCE\xB3\xCE\xB1 \xC2\xB1", "Ωμεγα ±"_sj},
        {"three-byte", "\xE5\xB1\xB1\xE7\x94\xB0", "山田"_sj},
        {"utf8-beside-an-encoded-word", "\xD0\x98 =?iso-2022-jp?B?GyRCJCIbKEI=?=", "И あ"_sj},
        // Shift-JIS that is no UTF-8 stays, half-width katakana included.
        {"cp932-kanji", "山田 太郎"_sj, "山田 太郎"_sj},
        {"cp932-kana", "\xB1\xB2\xB3", "\xB1\xB2\xB3"},
        {"cp932-kana-cut-pair", "\xC3\xBD\xC4", "\xC3\xBD\xC4"},
        {"raw-jis", "\x1B$B$\"\x1B(B", "あ"_sj},
        {"ascii", "plain", "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeHeaderValue(c.text), c.expected) << c.name;
}

// Raw Shift-JIS of half-width katakana whose bytes are also two-byte UTF-8 ("ﾕｷ", d5 b7, is
// one Armenian letter) stays Shift-JIS: two kana are a name, a lone letter past ASCII is none.
// UTF-8 whose every byte is also a half-width kana stays UTF-8 where its letters make words.
TEST(HeaderDecode, RawHalfWidthKanaThatIsAlsoUtf8StaysShiftJis)
{
    auto isUtf8 = [](std::string_view b) {
        return static_cast<unsigned char>(b[0]) >= 0xC2 && static_cast<unsigned char>(b[0]) <= 0xDF &&
               static_cast<unsigned char>(b[1]) >= 0x80 && static_cast<unsigned char>(b[1]) <= 0xBF;
    };
    // Every value of two half-width kana (ｦ to ﾝ and ｰ) that is also UTF-8, as a From name and
    // as a Subject.
    int pairs = 0;
    for (unsigned first = 0xA6; first <= 0xDD; ++first)
        for (unsigned second = 0xA6; second <= 0xDD; ++second) {
            const std::string kana{static_cast<char>(first), static_cast<char>(second)};
            if (!isUtf8(kana))
                continue;
            ++pairs;
            EXPECT_EQ(DecodeHeaderValue(kana + " <yuki@example.jp>"), kana + " <yuki@example.jp>") << std::hex << first << ' ' << second;
            EXPECT_EQ(DecodeHeaderValue(kana), kana) << std::hex << first << ' ' << second;
        }
    EXPECT_EQ(pairs, 28 * 26);
    const DecodeCase cases[] = {
        // Readings of names, whose pairs are each a UTF-8 letter, alone and with a surname.
        {"reading-two-latin", "\xC4\xB7\xC4\xBC", "\xC4\xB7\xC4\xBC"},                                   // ﾄｷﾄｼ
        {"reading-two-greek-signs", "\xCF\xBD\xCF\xBB", "\xCF\xBD\xCF\xBB"},                             // ﾏｽﾏｻ
        {"reading-two-armenian", "\xD5\xB3\xD5\xB3", "\xD5\xB3\xD5\xB3"},                                // ﾕｳﾕｳ
        {"reading-cyrillic-and-armenian", "\xD0\xB7\xD5\xB7", "\xD0\xB7\xD5\xB7"},                       // ﾐｷﾕｷ
        {"surname-and-reading", "\xC0\xC5\xB6 \xC5\xB5 <nao@example.jp>", "\xC0\xC5\xB6 \xC5\xB5 <nao@example.jp>"}, // ﾀﾅｶ ﾅｵ
        {"quoted-reading", "\"\xD0\xB7\" <miki@example.jp>", "\"\xD0\xB7\" <miki@example.jp>"},          // "ﾐｷ"
        {"reading-beside-a-digit", "\xD8\xB6 2026", "\xD8\xB6 2026"},                                         // ﾘｶ 2026
        // UTF-8 names whose every byte is a half-width kana in Shift-JIS too.
        {"latin-accent", "Jos\xC3\xA9 <jose@example.es>", "Jos? <jose@example.es>"},
        {"latin-tilde", "I\xC3\xB1" "aki", "I?aki"},
        {"latin-umlaut-first", "\xC3\xBC" "ber", "?ber"},
        {"latin-diaeresis", "Zo\xC3\xAB Smith", "Zo? Smith"},
        {"greek-name", "\xCE\xA1\xCE\xB5\xCE\xB1 <rea@example.gr>", "Ρεα <rea@example.gr>"_sj},
        {"greek-lower", "\xCE\xBD\xCE\xB1\xCE\xB9", "ναι"_sj},
        {"cyrillic-name", "\xD0\xA1\xD0\xB5\xD0\xB2\xD0\xB0 <seva@example.ru>", "Сева <seva@example.ru>"_sj},
        {"cyrillic-two-names", "\xD0\xA2\xD0\xB8\xD0\xBD\xD0\xB0 \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xB0",
         "Тина Иванова"_sj},
        // Catalog lines of one- and two-letter words between format signs: the "s" of "%s" is
        // an ASCII letter no name of two kana has beside it.
        {"cyrillic-one-letter-format", "%s \xD0\xB8 %s", "%s и %s"_sj},             // ﾐｸ
        {"cyrillic-two-letters-format", "%d \xD0\xBD\xD0\xB0 %d", "%d на %d"_sj}, // ﾐｽﾐｰ
        {"cyrillic-one-letter-tail", "%s: %s \xD0\xB8", "%s: %s и"_sj},
        {"greek-one-letter-format", "\xCE\xB7 %s", "η %s"_sj},                      // ﾎｷ
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeHeaderValue(c.text), c.expected) << c.name;
}

// Raw values whose bytes both readings can take, made from real words (bench/header_shapes.py
// --fixture): UTF-8 of message catalogs' words (an accented letter within words, "è" or "å"
// between words, a sign beside a number) and half-width kana readings of naist-jdic alone,
// glued to an ASCII word or beside one, in a From name and beside digits. Each is read as
// meant; the reading weighs likelihoods, and the bench (bench/header_misreads.py) measures a
// few values in a hundred misread in the glued shapes, so a shape may hold one of its 40.
TEST(HeaderDecode, RawValuesOfEveryShapeReadAsTheirWritersMeant)
{
    std::ifstream table(brl::test::TestDataDir() + "/mail/raw_header_values.tsv");
    ASSERT_TRUE(table) << "tests/data/mail/raw_header_values.tsv";
    std::map<std::string, std::vector<std::string>> misread;
    std::map<std::string, int> values;
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        ASSERT_NE(tab2, std::string::npos) << line;
        const std::string group = line.substr(0, tab1);
        std::string value;
        for (std::size_t i = tab2 + 1; i + 1 < line.size(); i += 2)
            value += static_cast<char>(HexPairToByte(std::string_view(line).substr(i, 2)));
        const bool utf8 = line.compare(tab1 + 1, tab2 - tab1 - 1, "utf_8") == 0;
        const std::string meant = utf8 ? DecodeHeaderToString(brl::Utf8ToCp932(value, '?')) : value;
        ++values[group];
        if (DecodeHeaderValue(value) != meant)
            misread[group].push_back(brl::Cp932ToUtf8(DecodeHeaderValue(value)));
    }
    EXPECT_EQ(values.size(), 9u);
    for (const auto& [group, count] : values) {
        EXPECT_GE(count, 40) << group;
        std::string shown;
        for (const std::string& v : misread[group])
            shown += "\n  " + v;
        EXPECT_LE(misread[group].size(), 1u) << group << ": " << misread[group].size() << " of " << count << shown;
    }
}

TEST(HeaderDecode, QuotedPrintableFlagAndSoftBreak)
{
    std::string out;
    EXPECT_EQ(DecodeHeaderText("abc=", out, 1), 1);
    EXPECT_EQ(out, "abc");
    EXPECT_EQ(DecodeHeaderText("=82=A0x", out, 1), 0);
    EXPECT_EQ(out, "あx"_sj);
    EXPECT_EQ(DecodeHeaderText("ab=4", out, 1), 0);   // "=" and one character at the end
    EXPECT_EQ(out, "ab=4");

    EXPECT_EQ(DecodeQuotedPrintable("a=\r\nb=3D=e9="), "ab=\xE9");
    // A "=" that begins no escape stays as written, and says so; blanks after a soft break
    // are the transport's.
    bool damaged = false;
    EXPECT_EQ(DecodeQuotedPrintable("=3D=Z9 x=4", &damaged), "==Z9 x=4");
    EXPECT_TRUE(damaged);
    damaged = false;
    EXPECT_EQ(DecodeQuotedPrintable("a= \t\r\nb=41= ", &damaged), "abA");
    EXPECT_FALSE(damaged);
}

TEST(HeaderDecode, SplitNameAndAddress)
{
    struct Case {
        const char* text;
        const char* address;
        std::string name;
    } cases[] = {
        {"\"Yamada, Taro\" <taro@example.jp>", "taro@example.jp", "\"Yamada, Taro\""},
        {"Taro <taro@example.jp>", "taro@example.jp", "Taro"},
        {"<taro@example.jp>", "taro@example.jp", ""},
        {"taro@example.jp", "taro@example.jp", ""},
        {"taro@example.jp (Taro)", "taro@example.jp", "(Taro)"},
        {"\"Taro\" taro@example.jp", "taro@example.jp", "Taro"},
        {"<a@b.jp>>", "a@b.jp", ""},
        // A name (a decoded encoded word) before a bare address: the address is the address.
        {"\x89\xa4\x8f\xac\x96\xbe user@example.com.tw", "user@example.com.tw", "\x89\xa4\x8f\xac\x96\xbe"},
        {"Taro Yamada taro@example.jp ", "taro@example.jp", "Taro Yamada"},
        // A name whose last word only looks like one of an address stays a name.
        {"taro (at home)", "taro", "(at home)"},
    };
    for (const auto& c : cases) {
        std::string address, name;
        SplitNameAndAddress(c.text, address, name);
        EXPECT_EQ(address, c.address) << c.text;
        EXPECT_EQ(name, c.name) << c.text;
    }
    // Each field is limited to 259 bytes.
    std::string address, name;
    SplitNameAndAddress(std::string(600, 'n') + " <a@b.jp>", address, name);
    EXPECT_EQ(name.size(), 259u);
}

TEST(HeaderDecode, AddressTokenAndIsoBWord)
{
    std::string out;
    EXPECT_EQ(ExtractAddressToken("  taro@example.jp, x", out), 1);
    EXPECT_EQ(out, "taro@example.jp");
    EXPECT_EQ(ExtractAddressToken("taro@example.local", out), 0);
    EXPECT_EQ(ExtractAddressToken("[a@b.jp]", out), 0);

    EXPECT_EQ(ExtractIso2022JpBWord("=?ISO-2022-JP?B?GyRCJCIbKEI=?= rest", out), 30);
    EXPECT_EQ(out, "GyRCJCIbKEI=");
    EXPECT_EQ(ExtractIso2022JpBWord("=?utf-8?B?YQ==?=", out), 0);
    EXPECT_EQ(ExtractIso2022JpBWord("=?iso-2022-jp?b?abc", out), 19);   // no "?=": up to the end
}

TEST(HeaderDecode, InstalledDecodersServeTheSharedNameHelpers)
{
    brl::InstallMailHeaderDecoders();
    std::string name;
    ExtractDisplayName("=?iso-2022-jp?B?GyRCJCIbKEI=?= <a@b.jp>", name, 0);
    EXPECT_EQ(name, "あ "_sj);
    std::string address;
    GetAddressListEntry("\"Yamada, T\" <t@example.jp>, b@example.jp", &address, &name, 0);
    EXPECT_EQ(address, "t@example.jp");
    EXPECT_EQ(name, "\"Yamada, T\"");
    brl::SetHeaderTextDecoder(nullptr);
    brl::SetNameAddressSplitter(nullptr);
}

} // namespace

// The search reads a 7-bit ISO-2022-JP text once, by its runs, where its runs end inside their
// lines: the header reading of each line must then give the same text, pair by pair.
TEST(HeaderDecode, RawJisRunsReadAsTheTextConverterReadsThem)
{
    // Every 7-bit byte but those that end a run or a line, or that each reader takes its own way.
    auto inRun = [](int byte) { return byte != 0x1B && byte != '\t' && byte != '\r' && byte != '\n' && byte != 0x0E; };
    std::vector<std::string> differ;
    for (int lead = 0; lead < 0x80; ++lead)
        for (int trail = 0; trail < 0x80; ++trail) {
            if (!inRun(lead) || !inRun(trail))
                continue;
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            for (const char* run : {"\x1b$B", "\x1b$@", "\x1b(I", "\x1b(J"}) {
                const std::string text = "a" + std::string(run) + pair + "\x1b(Bb";
                if (DecodeHeaderToString(text) != brl::ConvertJisRunsToSjis(text))
                    differ.push_back(text);
            }
        }
    // A cut pair, a lone escape and an unknown escape are dropped alike; a run left open ends
    // with the text, and bytes outside runs stand as they are.
    const std::vector<std::string> others = {"\x1b$BNPN\x1b(Bx", "a\x1b" "b", "a\x1b$Zb", "\x1b$BNP\x1b", "\x1b$",
                                             "a\x1b$BNP?", "a\x1b(I12", std::string("a\x01\x7f\0\x1b(Jb~", 9)};
    for (const std::string& text : others)
        if (DecodeHeaderToString(text) != brl::ConvertJisRunsToSjis(text))
            differ.push_back(text);
    EXPECT_TRUE(differ.empty()) << differ.size() << " differ, the first: " << testing::PrintToString(differ.front());
}
