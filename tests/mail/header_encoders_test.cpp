// Encoded Subject and address-list headers: byte-exact words per carrier, folding on character
// boundaries, and a read-back through Python's email package.
#include "mail/header_encoders.h"

#include "core/base64.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"
#include "tests/support/peer_process.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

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
        // 25 half-width kana fill the first piece (made full-width); the kanji starts the second.
        {std::string(25, '\xB1') + "漢"_sj,
         "=?ISO-2022-JP?B?GyRCJSIlIiUiJSIlIiUiJSIlIiUiJSIlIiUiJSIlIiUiJSIlIiUiJSIlIiUiJSIlIiUiJSIbKEI=?=\r\n"
         " =?ISO-2022-JP?B?GyRCNEEbKEI=?="},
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
}

TEST(HeaderEncoders, AddressLists)
{
    const std::pair<std::string, std::string> cases[] = {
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

} // namespace
