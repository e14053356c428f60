// The one reader of MIME parameters: plain, quoted and RFC 2231 forms of every parameter.
#include "mail/mime_params.h"

#include "platform/sjis_literal.h"
#include "tests/support/sjis_signs.h"

#include <gtest/gtest.h>

namespace {

TEST(MimeParams, EveryFormOfAParameterGivesItsValue)
{
    struct Case {
        const char* name;
        const char* header;
        const char* parameter;
        std::string value;
        std::string charset = {};
    };
    const Case cases[] = {
        {"plain", "multipart/mixed; boundary=abc-1", "boundary", "abc-1"},
        {"quoted with escapes", "multipart/mixed; boundary=\"a \\\"b\\\\ c\"", "boundary", "a \"b\\ c"},
        {"pieces", "multipart/mixed; boundary*0=\"----=_Part_\"; boundary*1=12; boundary*2=\"_end\"", "boundary",
         "----=_Part_12_end"},
        {"pieces out of order", "text/plain; name*1=\"b.txt\"; name*0=\"a\"", "name", "ab.txt"},
        {"extended", "multipart/mixed; boundary*=us-ascii'en'a%20b", "boundary", "a b", "us-ascii"},
        {"extended and quoted", "multipart/signed; boundary*=\"ansi-x3.4-1968''EeQf\"", "boundary", "EeQf",
         "ansi-x3.4-1968"},
        {"extended pieces, some plain", "attachment; filename*0*=UTF-8''%E5%B9%B4; filename*1=\"%41.txt\"",
         "filename", "\xE5\xB9\xB4%41.txt", "UTF-8"},
        {"a bad escape stays", "attachment; filename*=utf-8''100%25%ZZ", "filename", "100%%ZZ", "utf-8"},
        {"names in any case", "Text/Plain; CHARSET*=utf-8''ISO-2022-JP", "charset", "ISO-2022-JP", "utf-8"},
        {"no semicolon", "application/pdf name=\"a.pdf\"", "name", "a.pdf"},
        {"no closing quote", "text/html; charset=\"UTF-8", "charset", "UTF-8"},
        {"the RFC 2231 form wins", "text/plain; name=\"old.txt\"; name*=utf-8''new.txt", "name", "new.txt", "utf-8"},
        {"the first of two", "application/pdf; name=\"a.pdf\"; name=\"b.pdf\"", "name", "a.pdf"},
        {"a word without value is skipped", "text/html;iso-8859-1; charset=utf-8", "charset", "utf-8"},
        {"blanks around =", "text/plain; charset = \"utf-8\" ; format=flowed", "charset", "utf-8"},
    };
    for (const Case& c : cases) {
        const brl::MimeHeaderValue value = brl::ReadMimeHeaderValue(c.header);
        const brl::MimeParameter* p = value.Find(c.parameter);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->value, c.value) << c.name;
        EXPECT_EQ(p->charset, c.charset) << c.name;
    }
    const brl::MimeHeaderValue value = brl::ReadMimeHeaderValue("  INLINE ;filename=a.txt");
    EXPECT_EQ(value.token, "inline");
    EXPECT_EQ(brl::ReadMimeHeaderValue("inline").token, "inline");
    EXPECT_EQ(brl::ReadMimeHeaderValue("text/plain; a; =b; c=").Find("c")->value, "");
}

// Old Japanese mailers write raw Shift-JIS into a quoted string: the second byte of 十 or 表
// (0x5C) stays in its character, for every character with an ASCII second byte, and the
// parameter after it is still read. A real escape keeps its meaning in ASCII, UTF-8 and
// Shift-JIS text alike.
TEST(MimeParams, RawShiftJisInAQuotedStringKeepsItsCharacters)
{
    for (const std::string& ch : brl::test::SjisCharsWithAsciiTrail()) {
        const std::string name = "\x8C\xDC" + ch + "\x97\x52.pdf";  // 五 ch 由 .pdf
        const brl::MimeHeaderValue value = brl::ReadMimeHeaderValue("attachment; filename=\"" + name + "\"; size=3");
        ASSERT_NE(value.Find("filename"), nullptr) << name;
        EXPECT_EQ(value.Find("filename")->value, name);
        ASSERT_NE(value.Find("size"), nullptr) << name;
        EXPECT_EQ(value.Find("size")->value, "3") << name;
    }
    struct Case {
        std::string header, value;
    } cases[] = {
        {"attachment; filename=\"五十嵐真由美.pdf\""_sj, "五十嵐真由美.pdf"_sj},
        {"attachment; filename=\"予定表\\\"案\\\".xlsx\""_sj, "予定表\"案\".xlsx"_sj},
        {"attachment; filename=\"\xE3\x81\x82\\\"b\"", "\xE3\x81\x82\"b"},  // UTF-8 あ, then \"
        {"attachment; filename=\"a\\\\b\\\"c\"", "a\\b\"c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(brl::ReadMimeHeaderValue(c.header).Find("filename")->value, c.value) << c.header;
    // A lead byte that ends the text reads no further.
    EXPECT_EQ(brl::ReadMimeHeaderValue("attachment; filename=\"\x8F").Find("filename")->value, "\x8F");
    EXPECT_EQ(brl::ReadMimeHeaderValue("attachment; filename=\"\x8F\\").Find("filename")->value, "\x8F\\");
}

} // namespace
