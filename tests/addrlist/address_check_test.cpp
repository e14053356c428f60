// The address syntax check and the end of an address inside a text.
#include "addrlist/address_check.h"
#include "platform/sjis_literal.h"

#include <gtest/gtest.h>

namespace {

struct SyntaxCase {
    const char* label;
    std::string address;
    int kind;
};

std::string Local(std::size_t n) { return std::string(n, 'a'); }

TEST(AddressSyntax, KindsInTheOrderTheyAreTested)
{
    const std::string longDomain(249, 'd');
    const SyntaxCase cases[] = {
        {"shortest", "a@b", 0},
        {"256 bytes", "abc@" + longDomain + ".jp", 0},
        {"257 bytes", "abcd@" + longDomain + ".jp", 1},
        {"no at sign", "ab.example.jp", 2},
        {"at sign first", "@example.jp", 2},
        {"at sign only inside quotes", "\"a@b\"", 2},
        // An at sign that a quote left open hides: the quote is the fault, not the at sign.
        {"quote left open before the address", "\"m-r0000137@example.jp", 8},
        {"quote left open inside the local part", "ab\"c@example.jp", 8},
        {"quote left open, no at sign", "\"abc", 2},
        {"64-byte local part", Local(64) + "@b.jp", 0},
        {"65-byte local part", Local(65) + "@b.jp", 3},
        {"nothing after the at sign, before the local-part test", "x.@", 7},
        {"leading dot", ".x@b.jp", 4},
        {"trailing dot", "x.@b.jp", 4},
        {"doubled dot", "x..y@b.jp", 4},
        {"unquoted blank", "x y@b.jp", 4},
        {"double-byte local part", "山田"_sj + std::string("@b.jp"), 4},
        {"quoted with escaped blank", "\"x\\ y\"@b.jp", 0},
        {"quoted with plain blank", "\"x y\"@b.jp", 4},
        {"quoted specials and doubled dot", "\"a..b(c)<d>[e]:;,\"@b.jp", 0},
        {"quoted at sign", "\"a@b\"@c.jp", 0},
        {"atom specials", "a!#$%&'*+-/=?^_{|}~`@b.jp", 0},
        {"underscore in the domain", "a@b_c.jp", 5},
        {"leading hyphen in the domain", "a@-b.jp", 5},
        {"doubled dot in the domain", "a@b..jp", 5},
        {"trailing dot in the domain", "a@b.jp.", 0},
        {"shell text in the domain", "a@b.jp;rm", 5},
        {"dotted quad literal", "a@[1.2.3.4]", 0},
        {"big numbers and a dot before the bracket", "a@[999.2.3.]", 0},
        {"two dots", "a@[1.2.3]", 6},
        {"dot after the bracket", "a@[.1.2.3]", 6},
        {"two dots together", "a@[1..2.3]", 6},
        {"letters in a literal", "a@[1.2.3.x]", 6},
        {"bracket pair only", "a@[]", 6},
    };
    for (const SyntaxCase& c : cases)
        EXPECT_EQ(CheckAddressSyntax(c.address), c.kind) << c.label << ": " << c.address;
}

TEST(AddressSyntax, DomainOutputOnlyForANamedValidDomain)
{
    std::string domain = "kept";
    EXPECT_EQ(CheckAddressSyntaxWithDomain("a@[1.2.3.4]", domain), 0);
    EXPECT_EQ(domain, "kept");
    EXPECT_EQ(CheckAddressSyntaxWithDomain("a@b_c.jp", domain), 5);
    EXPECT_EQ(domain, "kept");
    EXPECT_EQ(CheckAddressSyntaxWithDomain("\"x@y\"@mail.example.jp", domain), 0);
    EXPECT_EQ(domain, "mail.example.jp");
}

TEST(AddressSyntax, ErrorTextsAndEndOfAddress)
{
    EXPECT_EQ(GetAddressErrorText(1), "ﾄｰﾀﾙの長さが規定値ｵｰﾊﾞｰ"_sj);
    EXPECT_EQ(GetAddressErrorText(7), "ﾄﾞﾒｲﾝ部が存在しない"_sj);
    EXPECT_EQ(GetAddressErrorText(0), "");
    EXPECT_EQ(GetAddressErrorText(8), "引用符(\")が閉じていない"_sj);
    EXPECT_EQ(GetAddressErrorText(9), "");
    EXPECT_EQ(GetAddressErrorText(-3), "");

    EXPECT_EQ(FindAddressEnd("a@b_c.jp"), 3u);
    EXPECT_EQ(FindAddressEnd("taro@example.jp>, next"), 15u);
    EXPECT_EQ(FindAddressEnd("taro@example.jp"), std::string_view::npos);
    EXPECT_EQ(FindAddressEnd("x y@b.jp>"), std::string_view::npos);
}

} // namespace
