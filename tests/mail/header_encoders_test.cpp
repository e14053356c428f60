// Encoded Subject and address-list headers: byte-exact words per carrier, folding on character
// boundaries, and a read-back through Python's email package.
#include "mail/header_encoders.h"

#include "core/base64.h"
#include "core/charset.h"
#include "core/sjis.h"
#include "platform/codec.h"
#include "platform/codec_jis.h"
#include "platform/sjis_literal.h"
#include "tests/support/peer_process.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>
#include <vector>

namespace {

TEST(HeaderEncoders, SubjectWordsPerCarrier)
{
    struct Case {
        int mode;
        std::string expected;
    };
    const Case cases[] = {
        {0, "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?="},
        {2, "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?="},
        {8, "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?="},
        {4, "=?UTF-8?B?44OG44K544OI?="},
        {1, "=?SJIS?B?g2WDWINn?="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeSubjectHeader("テスト"_sj, c.mode), c.expected) << c.mode;
}

TEST(HeaderEncoders, SubjectPiecesAndFolding)
{
    const std::pair<std::string, std::string> cases[] = {
        // ASCII stays as it is, however long.
        {std::string(200, 'x'), std::string(200, 'x')},
        // 25 half-width kana fill the first piece; made full-width they need two words of at
        // most 75 characters. The kanji starts the second piece.
        {std::string(25, '\xB1') + "漢"_sj,
         "=?ISO-2022-JP?B?GyRCJSIlIiUiJSIlIiUiJSIlIiUiJSIlIiUiJSIlIiUiJSIlIiUiGyhC?=\r\n"
         " =?ISO-2022-JP?B?GyRCJSIlIiUiJSIlIiUiJSIbKEI=?=\r\n =?ISO-2022-JP?B?GyRCNEEbKEI=?="},
        // A kanji whose lead byte is byte 25 goes whole into the first piece (26 bytes).
        {std::string(24, 'a') + "漢字"_sj,
         "=?ISO-2022-JP?B?YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhGyRCNEEbKEI=?=\r\n =?ISO-2022-JP?B?GyRCO3obKEI=?="},
        // Half-width kana with their marks become the full-width voiced forms.
        {"\xB6\xDE\xCA\xDF", "=?ISO-2022-JP?B?GyRCJSwlURsoQg==?="},
        // A line break in merged data never ends the header line.
        {"件名\r\nBcc: x"_sj, "=?ISO-2022-JP?B?GyRCN29MPhsoQkJjYzogeA==?="},
        {"a\r\nBcc: x", "aBcc: x"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(EncodeSubjectHeader(in, 0), out) << brl::Cp932ToUtf8(in);
}

TEST(HeaderEncoders, EveryJisWordEndsInAscii)
{
    const std::string subject = "ご案内：春の新製品ｾｰﾙのお知らせ（期間限定）ABCです。"_sj;
    const std::string header = EncodeSubjectHeader(subject, 0);
    size_t pos = 0;
    int words = 0;
    while ((pos = header.find("=?ISO-2022-JP?B?", pos)) != std::string::npos) {
        pos += 16;
        size_t end = header.find("?=", pos);
        std::string bytes;
        DecodeBase64Text(std::string_view(header).substr(pos, end - pos), bytes, false);
        if (bytes.find('\x1b') != std::string::npos) {
            EXPECT_EQ(bytes.substr(bytes.size() - 3), "\x1b(B") << words;
        }
        ++words;
    }
    EXPECT_GE(words, 3);
}

TEST(HeaderEncoders, PythonReadsTheFoldedSubjectBack)
{
    const std::string subject = "【重要】ご注文の確認：ｶﾀｶﾅ半角と全角のテスト、髙﨑さまへ①"_sj;
    const char* script =
        "import sys, email.header\n"
        "parts = email.header.decode_header(sys.argv[1])\n"
        "sys.stdout.write(''.join(b.decode(c) if c else b.decode() for b, c in parts))\n";
    // In ISO-2022-JP the half-width kana come back full-width; the NEC and IBM extensions
    // (髙, 﨑, ①) need the carriers' wider character sets, so only UTF-8 and Shift_JIS carry them.
    const std::string plain = "【重要】ご注文の確認：カタカナ半角と全角のテスト、さまへ"_sj;
    const std::string jisInput = "【重要】ご注文の確認：ｶﾀｶﾅ半角と全角のテスト、さまへ"_sj;
    EXPECT_EQ(brl::test::CaptureProgram({brl::test::kSystemPython, "-c", script, EncodeSubjectHeader(jisInput, 0)}),
              brl::Cp932ToUtf8(plain));
    EXPECT_EQ(brl::test::CaptureProgram({brl::test::kSystemPython, "-c", script, EncodeSubjectHeader(subject, 4)}),
              brl::Cp932ToUtf8(subject));
    const char* sjisScript =
        "import sys, email.header\n"
        "parts = email.header.decode_header(sys.argv[1])\n"
        "sys.stdout.write(''.join(b.decode('cp932') for b, c in parts))\n";
    EXPECT_EQ(brl::test::CaptureProgram({brl::test::kSystemPython, "-c", sjisScript, EncodeSubjectHeader(subject, 1)}),
              brl::Cp932ToUtf8(subject));

    // In UTF-8 each of 〜 − ‖ — ¢ £ ¬ takes the form its entry gives it, across the pieces and
    // words a long subject is folded into (¢ is two bytes shorter in its JIS form).
    std::string forms;
    brl::JisFormsEach each;
    for (int k = 0; k < 6; ++k) {
        const std::string piece = "お知らせ〜−‖―¢£¬"_sj;
        forms += piece;
        brl::AppendJisFormsEach(piece, k % 2 == 0 ? 0x7F : 0, each);
    }
    const std::string folded = EncodeSubjectHeader(forms, 4, &each);
    EXPECT_GE(std::count(folded.begin(), folded.end(), '\n'), 4) << folded;
    EXPECT_EQ(brl::test::CaptureProgram({brl::test::kSystemPython, "-c", script, folded}), brl::Cp932ToUtf8(forms, each));
    EXPECT_EQ(brl::Cp932ToUtf8(forms, each).substr(0, 45),
              "お知らせ\u301C\u2212\u2016\u2014\u00A2\u00A3\u00ACお知らせ\uFF5E");
    EXPECT_EQ(EncodeSubjectHeader(forms, 0, &each), EncodeSubjectHeader(forms, 0));
}

TEST(HeaderEncoders, AddressLists)
{
    const std::pair<std::string, std::string> cases[] = {
        // A display name holding a comma is one name, quoted or not, and goes out bare.
        {"\"山田, 太郎\" <to@example.jp>"_sj, "=?ISO-2022-JP?B?GyRCOzNFRBsoQiwgGyRCQkBPOhsoQg==?= <to@example.jp>"},
        {"山田, 太郎 <to@example.jp>"_sj, "=?ISO-2022-JP?B?GyRCOzNFRBsoQiwgGyRCQkBPOhsoQg==?= <to@example.jp>"},
        {"Ito, Hanako <h@example.jp>", "\"Ito, Hanako\" <h@example.jp>"},
        // A name part before a bare address has nobody to belong to: it goes, never raw.
        {"山田, b@example.jp"_sj, "b@example.jp"},
        {"Pat O\"Brien <p@example.jp>", "\"Pat O'Brien\" <p@example.jp>"},
        {"山田 太郎 <taro@example.jp>; hanako@example.jp"_sj,
         "=?ISO-2022-JP?B?GyRCOzNFRBsoQiAbJEJCQE86GyhC?= <taro@example.jp>,hanako@example.jp"},
        {"Taro Yamada <taro@example.jp>, \"Ito, Hanako\" <hanako@example.jp>",
         "Taro Yamada <taro@example.jp>,\"Ito, Hanako\" <hanako@example.jp>"},
        {"\"Only A Name\", b@example.jp", "b@example.jp"},
        {"a@example.jp\r\n, b@example.jp\r\nBcc: c@example.jp", "a@example.jp,b@example.jpBcc: c@example.jp"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(EncodeAddressListHeader(in), out) << brl::Cp932ToUtf8(in);
}

// The "name <address>" of a From or To header of one recipient.
TEST(HeaderEncoders, NameAndAddress)
{
    struct Case {
        std::string name;
        std::string address;
        std::string text;
    };
    const Case cases[] = {
        {"山田"_sj, "to@example.jp", "=?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= <to@example.jp>"},
        {"Taro", "t@example.jp", "Taro <t@example.jp>"},
        {"Ito, Hanako", "h@example.jp", "\"Ito, Hanako\" <h@example.jp>"},
        {"\"Taro\"", "t@example.jp", "Taro <t@example.jp>"},
        {"Ta\r\nro", "t@example.jp", "Taro <t@example.jp>"},
        // A name that comes to nothing leaves the bare address.
        {"", "t@example.jp", "t@example.jp"},
        {"\"\"\r\n", "t@example.jp", "t@example.jp"},
        {"Taro", std::string("t@example.jp\0Bcc", 16), "Taro <t@example.jp>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(brl::NameAndAddressText(c.name, c.address), c.text) << brl::Cp932ToUtf8(c.name);
}

// What Python's email package reads from the From and the Subject we write, for names a list
// holds: each value comes back as the user wrote it (half-width kana full-width in ISO-2022-JP,
// the only set a From name goes in), in the old reader (compat32: parseaddr on the raw field,
// then the name's words decoded) and in the new one (policy.default). Python 3.11's new reader
// keeps the blank between two encoded words of a display name (it drops it in a Subject and in
// a quoted parameter): a name too long for one word is read there with a blank at each cut.
TEST(HeaderEncoders, PythonReadsEveryNameAndSubjectBack)
{
    struct Case {
        std::string name;
        std::string jis;    // UTF-8, as ISO-2022-JP carries it
        std::string wide;   // UTF-8, as UTF-8 and Shift_JIS carry it
    };
    const Case cases[] = {
        {"山田太郎"_sj, "山田太郎", "山田太郎"},
        {"株式会社ブレルベーン東日本営業本部第二営業部　山田太郎"_sj, "株式会社ブレルベーン東日本営業本部第二営業部　山田太郎",
         "株式会社ブレルベーン東日本営業本部第二営業部　山田太郎"},
        {"Taro Yamada 山田 (営業部)"_sj, "Taro Yamada 山田 (営業部)", "Taro Yamada 山田 (営業部)"},
        {"山田, 太郎"_sj, "山田, 太郎", "山田, 太郎"},
        {"山田 \"太郎\" <営業>"_sj, "山田 \"太郎\" <営業>", "山田 \"太郎\" <営業>"},
        {"ﾔﾏﾀﾞ ﾀﾛｳ"_sj, "ヤマダ タロウ", "ﾔﾏﾀﾞ ﾀﾛｳ"},
        {"★山田☆〒100-0001"_sj, "★山田☆〒100-0001", "★山田☆〒100-0001"},
        {"Brelvane Mailer サポートセンター お問い合わせ窓口 担当：山田"_sj,
         "Brelvane Mailer サポートセンター お問い合わせ窓口 担当：山田",
         "Brelvane Mailer サポートセンター お問い合わせ窓口 担当：山田"},
    };
    const char* script = R"(
import json, sys, email, email.header, email.policy, email.utils
def words(value):
    return ''.join(b.decode('cp932' if c == 'sjis' else c) if c else b.decode() for b, c in email.header.decode_header(value))
for mail in sys.argv[1:]:
    new = email.message_from_bytes(mail.encode(), policy=email.policy.default)
    old = email.message_from_bytes(mail.encode(), policy=email.policy.compat32)
    print(json.dumps([new['From'].addresses[0].display_name, words(email.utils.parseaddr(old['From'])[0]),
                      str(new['Subject']), words(old['Subject'])], ensure_ascii=False))
)";
    std::vector<std::string> argv = {brl::test::kSystemPython, "-c", script};
    std::vector<std::string> expected;
    const auto quoted = [](const std::string& text) {
        std::string out = "\"";
        for (const char c : text)
            out += c == '"' ? std::string("\\\"") : std::string(1, c);
        return out + "\"";
    };
    for (const Case& c : cases) {
        const std::string from = brl::NameAndAddressText(c.name, "a@example.jp");
        const bool oneWord = from.find("?= =?") == std::string::npos;
        for (const int mode : {0, 4, 1}) {
            argv.push_back("From: " + from + "\r\nSubject: " + EncodeSubjectHeader(c.name, mode) + "\r\n\r\nbody\r\n");
            const std::string subject = mode == 0 ? c.jis : c.wide;
            expected.push_back("[" + quoted(oneWord ? c.jis : "") + ", " + quoted(c.jis) + ", " + quoted(subject) + ", "
                               + quoted(subject) + "]");
        }
    }
    const std::string out = brl::test::CaptureProgram(argv);
    std::vector<std::string> lines;
    for (size_t pos = 0, end; (end = out.find('\n', pos)) != std::string::npos; pos = end + 1)
        lines.push_back(out.substr(pos, end - pos));
    ASSERT_EQ(lines.size(), expected.size()) << out;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        // A name of several words: the new reader's display name is left out of the comparison.
        if (expected[i].rfind("[\"\"", 0) == 0)
            line = "[\"\"" + line.substr(line.find("\", \"") + 1);
        EXPECT_EQ(line, expected[i]) << brl::Cp932ToUtf8(cases[i / 3].name) << " mode " << (i % 3);
    }
}

// The words of a header value, with the character count of each.
std::vector<std::string> WordsOf(const std::string& header)
{
    std::vector<std::string> words;
    size_t pos = 0;
    while ((pos = header.find("=?", pos)) != std::string::npos) {
        const size_t end = header.find("?=", header.find("?B?", pos) + 3);
        words.push_back(header.substr(pos, end + 2 - pos));
        pos = end + 2;
    }
    return words;
}

std::string Unfolded(std::string header)
{
    for (size_t p; (p = header.find("\r\n ")) != std::string::npos;)
        header.replace(p, 3, " ");
    return header;
}

// What mail clients show: every header and body we write in ISO-2022-JP, whatever the carrier,
// is 7-bit and decodes in Node's WHATWG decoder to the text the user wrote (half-width kana,
// their marks and the 0xA0 blank full-width, a lead byte that ends the text dropped).
TEST(HeaderEncoders, ReceiversReadEveryWordAsWritten)
{
    if (access("/usr/bin/node", X_OK) != 0)
        GTEST_SKIP() << "node is not installed";
    struct Case {
        std::string sjis;
        std::string shown; // UTF-8
    };
    const Case cases[] = {
        {"(ﾟ∀ﾟ)ｱﾞ"_sj, "(゜∀゜)ア゛"},
        {"ｶﾞｷﾞｸﾞ ﾊﾟﾋﾟﾌﾟ ｳﾞｧｲｵﾘﾝ"_sj, "ガギグ パピプ ヴァイオリン"},
        {"a\xA0" "b", "a　b"},
        {std::string("終わり"_sj) + "\x82", "終わり"},
        {std::string(30, '\xB1') + "漢字かな混じり"_sj, std::string(30 * 3, ' ') + "漢字かな混じり"},
        {"①②髙﨑№"_sj, "①②髙﨑№"},
        {"外字"_sj + std::string("\xF0\x40") + "です"_sj, "外字〓です"},
    };
    brl::test::TempHome home;
    std::string records;
    std::vector<std::string> expected;
    auto add = [&](const std::string& kind, const std::string& value, const std::string& shown) {
        records += kind + " " + value + "\n";
        expected.push_back("\"" + shown + "\"");
    };
    for (Case c : cases) {
        if (c.shown.front() == ' ')
            for (int k = 0; k < 30; ++k)
                c.shown.replace(k * 3, 3, "ア");
        for (int carrier : {0, 2, 8}) {
            const std::string subject = EncodeSubjectHeader(c.sjis, carrier);
            for (const std::string& w : WordsOf(subject))
                EXPECT_LE(w.size(), brl::kMaxEncodedWord) << w;
            add("H", Unfolded(subject), c.shown);
        }
        add("H", EncodeAddressListHeader(c.sjis + " <a@example.jp>"), c.shown + " <a@example.jp>");
        std::string body = c.sjis + "\r\n2行目\r\n"_sj;
        ConvertHalfWidthKanaText(body);
        add("B", EncodeBase64(PrepareBodyText(body, false, 0, true)), c.shown + "\\r\\n2行目\\r\\n");
    }
    brl::test::WriteFileBytes(home.Root() + "/records", records);
    const std::string script = brl::test::TestDataDir() + "/charset/decode_mail_texts.js";
    const std::string shown = brl::test::CaptureProgram({"/usr/bin/node", script, home.Root() + "/records"});
    std::vector<std::string> lines;
    for (size_t pos = 0, end; (end = shown.find('\n', pos)) != std::string::npos; pos = end + 1)
        lines.push_back(shown.substr(pos, end - pos));
    ASSERT_EQ(lines.size(), expected.size()) << shown;
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "record " << i;
}

// Every encoded word is at most 75 characters, in every character set, and is cut between
// characters: each word decodes on its own.
TEST(HeaderEncoders, EveryWordFitsTheLimitAndStandsAlone)
{
    const std::string texts[] = {
        std::string(60, '\xB6') + std::string(10, '\xDE'),
        "漢字と English が交互に並ぶ長い件名 a漢b字c混d在e文f字g列h"_sj,
        "ﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟ"_sj,
        std::string(50, 'x') + "全角"_sj,
    };
    for (const std::string& text : texts)
        for (int mode : {0, 1, 4}) {
            const std::string header = brl::EncodeWords(text, mode, " ");
            for (const std::string& word : WordsOf(header)) {
                EXPECT_LE(word.size(), brl::kMaxEncodedWord) << word;
                std::string bytes;
                DecodeBase64Text(word.substr(word.find("?B?") + 3, word.size() - word.find("?B?") - 5), bytes, false);
                if (mode == 0 && bytes.find('\x1B') != std::string::npos)
                    EXPECT_EQ(bytes.substr(bytes.rfind('\x1B'), 3), "\x1B(B") << word;
                if (mode == 1) {
                    size_t i = 0, last = 0;
                    while (i < bytes.size())
                        i += IsSjisDoubleByte(bytes, last = i) ? 2 : 1;
                    const auto end = static_cast<unsigned char>(bytes[last]);
                    EXPECT_FALSE(last + 1 == bytes.size() && (end >= 0x81 && end <= 0x9F)) << word;
                    EXPECT_FALSE(bytes[0] == '\xDE' || bytes[0] == '\xDF') << word;
                }
                if (mode == 4)
                    EXPECT_EQ(brl::Cp932ToUtf8(brl::Utf8ToCp932(bytes)), bytes) << word;
            }
        }
}

// Where the words of a text are cut, byte for byte as the headers of earlier sends: a text
// that fits one word, and texts that take several, in ISO-2022-JP and Shift_JIS.
TEST(HeaderEncoders, WordsAreCutWhereTheyAlwaysWere)
{
    struct Case {
        std::string text;
        int mode;
        std::string expected;
    };
    const std::string kana(60, '\xB6');
    const Case cases[] = {
        {"会員12様へのお知らせ"_sj, 0,
         "=?ISO-2022-JP?B?GyRCMnEwdxsoQjEyGyRCTU0kWCROJCpDTiRpJDsbKEI=?="},
        {"会員12様へのお知らせ"_sj, 1,
         "=?SJIS?B?ie+I9TEyl2yC1oLMgqiSbYLngrk=?="},
        {kana + std::string(10, '\xDE'), 0,
         "=?ISO-2022-JP?B?GyRCJSslKyUrJSslKyUrJSslKyUrJSslKyUrJSslKyUrJSslKyUrGyhC?= "
         "=?ISO-2022-JP?B?GyRCJSslKyUrJSslKyUrJSslKyUrJSslKyUrJSslKyUrJSslKyUrGyhC?= "
         "=?ISO-2022-JP?B?GyRCJSslKyUrJSslKyUrJSslKyUrJSslKyUrJSslKyUrJSslKyUrGyhC?= "
         "=?ISO-2022-JP?B?GyRCJSslKyUrJSslKyUsISshKyErISshKyErISshKyErGyhC?="},
        {kana + std::string(10, '\xDE'), 1,
         "=?SJIS?B?tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2?= "
         "=?SJIS?B?tra2tra2tra2tra23t7e3t7e3t7e3g==?="},
        {"漢字と English が交互に並ぶ長い件名 a漢b字c混d在e文f字g列h"_sj, 0,
         "=?ISO-2022-JP?B?GyRCNEE7eiRIGyhCIEVuZ2xpc2ggGyRCJCw4cjhfJEtKQiRWRDkbKEI=?= "
         "=?ISO-2022-JP?B?GyRCJCQ3b0w+GyhCIGEbJEI0QRsoQmIbJEI7ehsoQmMbJEI6LhsoQmQ=?= "
         "=?ISO-2022-JP?B?GyRCOl8bKEJlGyRCSjgbKEJmGyRCO3obKEJnGyRCTnMbKEJo?="},
        {"漢字と English が交互に並ぶ長い件名 a漢b字c混d在e文f字g列h"_sj, 1,
         "=?SJIS?B?ir+OmoLGIEVuZ2xpc2gggqqM8IzdgsmVwILUkreCooyPlrwgYYq/Yo6aY42sZI3d?= "
         "=?SJIS?B?ZZW2Zo6aZ5fxaA==?="},
        {"ﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟ"_sj, 0,
         "=?ISO-2022-JP?B?GyRCJVElUSVRJVElUSVRJVElUSVRJVElUSVRJVElUSVRJVElUSVRGyhC?= "
         "=?ISO-2022-JP?B?GyRCJVElUSVRJVElURsoQg==?="},
        {std::string(50, 'x') + "全角"_sj, 0,
         "=?ISO-2022-JP?B?eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4?= "
         "=?ISO-2022-JP?B?eHh4eHh4eHgbJEJBNDNRGyhC?="},
        {std::string(41, 'x') + "全角"_sj, 0,
         "=?ISO-2022-JP?B?eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHg=?= "
         "=?ISO-2022-JP?B?GyRCQTQzURsoQg==?="},
    };
    for (const Case& c : cases)
        EXPECT_EQ(brl::EncodeWords(c.text, c.mode, " "), c.expected) << brl::Cp932ToUtf8(c.text) << " mode " << c.mode;
}

} // namespace
