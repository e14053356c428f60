// The address syntax check and the end of an address inside a text; addresses typed with
// Japanese text read the same by the syntax check, the carrier and the not-send domains.
#include "addrlist/address_check.h"
#include "addrlist/address_list_model.h"
#include "addrlist/not_send_filter.h"
#include "core/carrier.h"
#include "core/sjis.h"
#include "platform/sjis_literal.h"
#include "tests/addrlist/addrlist_test_util.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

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

namespace brl {
namespace {

// Addresses as a user may type them into a list before any check: ァ (83 40) and the
// full-width blank (81 40) end in the byte of the at sign, ソ (83 5C) in a backslash. Each
// reading takes the at sign the text holds, and only that one.
struct TypedAddress {
    const char* label;
    std::string address;
    int kind;        // the syntax check's finding
    int carrier;     // the carrier of its domain
    bool notSent;    // left out by the not-send domain "example.jp" (Japanese text only)
};

const TypedAddress kTypedAddresses[] = {
    {"ァ in place of the at sign", "taro"s + "ァ"_sj + "example.jp", kAddressNoAtSign, kCarrierOther, false},
    {"ァ before the at sign", std::string("ァ"_sj) + "@example.jp", kAddressBadLocal, kCarrierOther, true},
    {"a full-width blank in the name", std::string("山田　太郎"_sj) + "@example.jp", kAddressBadLocal, kCarrierOther, true},
    {"ァ before a carrier's domain", std::string("ァ"_sj) + "@docomo.ne.jp", kAddressBadLocal, kCarrierDocomo, false},
    {"ァ in place of the at sign of a carrier", "user"s + "ァ"_sj + "docomo.ne.jp", kAddressNoAtSign, kCarrierOther,
     false},
    {"ァ after the domain", "user@example.jp"s + "ァ"_sj, kAddressBadDomain, kCarrierOther, false},
    {"ソ before a closing quote", "\"a"s + "ソ"_sj + "\"@example.jp", kAddressBadLocal, kCarrierOther, true},
    {"an escaped quote in ASCII", "\"a\\\"@b\"@example.jp", kAddressValid, kCarrierOther, true},
    {"an at sign inside quotes", "\"x@y\"@example.jp", kAddressValid, kCarrierOther, true},
};

TEST(AddressSyntax, TypedJapaneseTextHoldsOnlyTheAtSignsItShows)
{
    AddressListModel list;
    test::InitCsvSlot(list);
    std::vector<std::string> kept;
    for (const TypedAddress& c : kTypedAddresses) {
        EXPECT_EQ(CheckAddressSyntax(c.address), c.kind) << c.label;
        EXPECT_EQ(GetCarrierOfAddress(c.address), c.carrier) << c.label;
        if (!HasNonAsciiChars(c.address))
            continue;
        list.AppendRow({"", "", "n", c.address});
        if (!c.notSent)
            kept.push_back(c.address);
    }
    ApplyNotSendDomains(list, {"example.jp"});
    EXPECT_EQ(test::Addresses(list), kept);
}

} // namespace
} // namespace brl
