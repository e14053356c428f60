// Addresses taken from mail, vCard and Contacts files for the recipient list: which header
// lines count, double-byte text that must not start an address, and one entry per address.
#include "addrlist/address_extract.h"

#include "platform/sjis_literal.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

using Addresses = std::vector<std::string>;

// The last extension alone decides, in either letter case, and a name with neither known extension
// counts as mail. So "/d/vcf", which has no dot, and "/d/x.vcf.txt", which ends in .txt, both come
// out as Mail.
TEST(AddressExtract, FileKindFollowsTheExtension)
{
    const std::pair<const char*, AddressFileKind> cases[] = {
        {"/d/a.vcf", AddressFileKind::Vcard},      {"/d/A.VCF", AddressFileKind::Vcard},
        {"/d/b.Contact", AddressFileKind::Contact}, {"/d/c_00000000.eml", AddressFileKind::Mail},
        {"/d/vcf", AddressFileKind::Mail},          {"/d/x.vcf.txt", AddressFileKind::Mail},
    };
    for (const auto& [path, kind] : cases)
        EXPECT_EQ(AddressFileKindOf(path), kind) << path;
}

TEST(AddressExtract, AddressesOfEachFileKind)
{
    struct Case {
        const char* what;
        std::string text;
        AddressFileKind kind;
        Addresses expected;
    };
    const std::string sjisA = "ア"_sj;   // its trail byte is 'A'
    const Case cases[] = {
        {"mail: address fields, folded lines and the body; ids and routes left out",
         "Return-Path: <bounce@relay.com>\r\n"
         "Received: from mx.relay.com by host for <rcpt@relay.com>\r\n"
         "Message-ID: <20261213.abc@mail.x.jp>\r\n"
         "From: =?ISO-2022-JP?B?GyRCOzMbKEI=?= <Sender@x.jp>\r\n"
         "To: a@x.jp, \"B\" <b@x.jp>\r\n"
         "Cc: c@x.jp,\r\n"
         "\td@x.jp\r\n"
         "Subject: write to subject@x.jp\r\n"
         "\r\n"
         "Ask mailto:e@x.jp or sender@X.JP again.\r\n",
         AddressFileKind::Mail,
         {"Sender@x.jp", "a@x.jp", "b@x.jp", "c@x.jp", "d@x.jp", "e@x.jp"}},
        {"mail header without a body", "FROM: only@x.jp", AddressFileKind::Mail, {"only@x.jp"}},
        {"Shift_JIS trail byte does not begin the address",
         "From: x@x.jp\r\n\r\n" + sjisA + "bc@x.jp\r\n", AddressFileKind::Mail, {"x@x.jp", "bc@x.jp"}},
        {"ISO-2022-JP double-byte run is skipped",
         "From: x@x.jp\r\n\r\n\x1b$Bab@x.jp\x1b(B real@x.jp\r\n", AddressFileKind::Mail, {"x@x.jp", "real@x.jp"}},
        {"a local part too long is no address, nor is its tail",
         "From: x@x.jp\r\n\r\nabcdefghijklmnopqrstuvwxyz0123456789@x.jp\r\n", AddressFileKind::Mail, {"x@x.jp"}},
        {"vCard with several cards",
         "BEGIN:VCARD\r\nN:A;\r\nEMAIL;PREF;INTERNET:one@x.jp\r\nEMAIL:two@x.com\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nN:B;\r\nEMAIL;INTERNET:ONE@x.jp\r\nEMAIL:three@x.jp\r\nEND:VCARD\r\n",
         AddressFileKind::Vcard,
         {"one@x.jp", "two@x.com", "three@x.jp"}},
        {"Contacts file: its e-mail elements only",
         "<c:contact><c:Notes>ask note@x.jp</c:Notes><c:EmailAddressCollection>"
         "<c:EmailAddress><c:Address>p@x.jp</c:Address></c:EmailAddress>"
         "<c:EmailAddress><c:Address>q@x.jp</c:Address></c:EmailAddress>"
         "</c:EmailAddressCollection></c:contact>",
         AddressFileKind::Contact,
         {"p@x.jp", "q@x.jp"}},
        {"nothing to find", "From: nobody\r\n\r\nno address at all@\r\n", AddressFileKind::Mail, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindAddressesInText(c.text, c.kind), c.expected) << c.what;
}

TEST(AddressExtract, MergeKeepsTheFirstSpellingOfEachAddress)
{
    Addresses into = {"A@x.jp"};
    MergeAddresses(into, {"a@X.jp", "b@x.jp", "B@x.jp", "c@x.jp"});
    EXPECT_EQ(into, (Addresses{"A@x.jp", "b@x.jp", "c@x.jp"}));
}

} // namespace
} // namespace brl
