// Address scanning and the delimiter tests of the text scanners.
#include "core/address_scan.h"

#include <gtest/gtest.h>

// Table tests for scanners that look at the start of a text. ScanMailAddress returns the byte
// length of the address found there, or 0, and the delimiter tests say whether the byte at an
// offset ends their kind of token.
TEST(AddressScan, RecognisesAddressesAtTheStart)
{
    struct Case {
        const char* text;
        int length;
    } cases[] = {
        {"taro@mail.example.jp rest", 20},
        {"taro@mail.example.local", 0},
        {"Taro@EXAMPLE.JP,x", 15},
        {"a@b.co.jp", 9},
        {"123456789012345678901234567890@a.jp", 0},   // 30 bytes before the at sign
        {"12345678901234567890123456789@a.jp", 34},    // 29 bytes
        {"-a@b.jp", 0},
        {"a@-b.jp", 0},
        {"a@b..jp", 7},
        {"a@b.jp.", 0},
        {"a@b.jp\x82\xA0", 6},
        {"a b@c.jp", 0},
        {"", 0},
        {"name", 0},
        {"a@b@c.jp", 0},
        {"a/b_c.d-e@x_y.com", 17},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScanMailAddress(c.text), c.length) << c.text;
}

TEST(AddressScan, DelimiterTestsDifferInWhatEndsTheirToken)
{
    struct Case {
        const char* text;
        // A comma ends only an address; a blank also ends a URL, but not a link text.
        bool address, url, linkText;
    } cases[] = {
        {" ", true, true, false},
        {"\t", true, true, true},
        {",", true, false, false},
        {":", true, false, false},
        {"<", true, true, true},
        {"\r", true, false, false},
        {"\xB1", true, false, false},          // half-width katakana
        {"\x82\xA0", true, true, false},      // a double-byte character
        {"a", false, false, false},
        {"", true, true, true},                 // the end counts as NUL
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsAddressDelimiter(c.text, 0), c.address) << c.text;
        EXPECT_EQ(IsUrlDelimiter(c.text, 0), c.url) << c.text;
        EXPECT_EQ(IsLinkTextDelimiter(c.text, 0), c.linkText) << c.text;
    }
}
