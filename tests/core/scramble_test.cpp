// Stored password form and the scrambling of stored mail files.
#include "core/scramble.h"

#include "platform/sjis_literal.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The plain form: every byte complemented, CR LF pairs kept.
std::string ComplementForm(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The length is tested before the next byte is read, so a CR at the very end counts as a
        // lone one and is complemented to 0xF2.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\r\n";
            ++i;
        } else {
            // The complement is computed as an int; the cast keeps its low byte.
            out.push_back(static_cast<char>(~static_cast<unsigned char>(text[i])));
        }
    }
    return out;
}

TEST(ScrambleTest, PasswordsOfEveryLengthRoundTrip)
{
    for (std::size_t len = 1; len <= 200; ++len) {
        std::string password;
        // The characters run from '!' to at most 'z', as (i * 7) % 90 stays below 90, so there is
        // no blank or control character among them.
        for (std::size_t i = 0; i < len; ++i)
            password.push_back(static_cast<char>('!' + (i * 7) % 90));
        const std::string stored = ScramblePassword(password, 1);
        EXPECT_NE(stored.find(password.substr(0, 1)), std::string::npos);
        // Three characters are put before the password and three after it, whatever its length.
        EXPECT_EQ(stored.size(), len + 6);
        // Nothing of more than a few bytes is stored as it was typed.
        if (len > 2)
            EXPECT_EQ(stored.find(password), std::string::npos) << len;
        EXPECT_EQ(ScramblePassword(stored, 0), password) << len;
    }
    const std::string japanese = "パスワード"_sj;
    EXPECT_EQ(ScramblePassword(ScramblePassword(japanese, 1), 0), japanese);
}

TEST(ScrambleTest, PasswordStoredFormShape)
{
    const std::string stored = ScramblePassword("abc", 1);
    ASSERT_EQ(stored.size(), 9u);
    // The password itself stands reversed between the two constants.
    EXPECT_EQ(stored.substr(3, 3), "cba");
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto isSymbol = [&](char c) { return c > ' ' && c < 0x7F && !isLetter(c) && !(c >= '0' && c <= '9'); };
    EXPECT_TRUE(isLetter(stored[0]) && isSymbol(stored[1]) && isLetter(stored[2]));
    EXPECT_TRUE(isLetter(stored[6]) && isLetter(stored[7]) && isSymbol(stored[8]));

    // The prefix is cut from a real result, so the cases below keep testing the right thing if the
    // constant changes.
    const std::string prefix = stored.substr(0, 3);
    EXPECT_EQ(ScramblePassword("", 1), "");
    EXPECT_EQ(ScramblePassword("", 0), "");
    // Texts without the prefix, or too short to hold a password, are plain.
    EXPECT_EQ(ScramblePassword("plainpass", 0), "plainpass");
    EXPECT_EQ(ScramblePassword(prefix + "xyz", 0), prefix + "xyz");
    // A long text typed in by hand stays plain unless it carries both constants.
    const std::string longPlain = prefix + std::string(60, 'p');
    EXPECT_EQ(ScramblePassword(longPlain, 0), longPlain);
}

TEST(ScrambleTest, TextKeepsTheComplementFormWhereItWasReversible)
{
    const std::string mail = "From: 山田 <a@b.jp>\r\nSubject: テスト\r\n\r\n本文\r\n\r\r\n\n"_sj;
    std::string s = mail;
    // The same call scrambles and restores: the second pass below gives the mail back. Its tail
    // holds a lone CR, a pair and a lone LF, each with its own treatment.
    ScrambleText(s);
    EXPECT_EQ(s, ComplementForm(mail));
    ScrambleText(s);
    EXPECT_EQ(s, mail);

    // A file scrambled by the plain form reads back unchanged.
    std::string stored = ComplementForm("abc\r\nxyz");
    ScrambleStringText(stored);
    EXPECT_EQ(stored, "abc\r\nxyz");
}

TEST(ScrambleTest, EveryByteSequenceRoundTrips)
{
    // These sequences break a plain complement. F2 F5 would become CR LF, which the next pass
    // keeps as a line end, so the original bytes would be lost.
    const std::string hard[] = {
        std::string("\xFF", 1),
        std::string("\x00", 1),
        std::string("\xF2\xF5", 2),
        std::string("\xFF\xF5", 2),
        std::string("\x00\x0A", 2),
        std::string("\x0D\xF5", 2),
        std::string("\xF2\x0A", 2),
        std::string("\xF2\xF2\xF5\xF5", 4),
        std::string("\x00\x00\xFF\xFF\x0D\x0A\xF2\xF5\xFF", 9),
        std::string("a\xFF\r\n\xF2\xF5\r", 7),
    };
    for (const std::string& original : hard) {
        std::string s = original;
        ScrambleText(s);
        // The way back goes through another entry point than the way there, so the functions must
        // undo each other's work.
        ScrambleTextInPlace(s);
        EXPECT_EQ(s, original);
    }

    // The seed is fixed so that a failing round can be run again with the same bytes.
    std::mt19937 rng(20240601);
    std::uniform_int_distribution<int> pick(0, 9);
    const unsigned char special[] = {0x00, 0xFF, 0xF2, 0xF5, 0x0D, 0x0A, 0x41, 0x82};
    for (int round = 0; round < 2000; ++round) {
        std::string original;
        const int len = round % 40;
        for (int i = 0; i < len; ++i) {
            const int k = pick(rng);
            // Picks 0 to 7 take a byte from the list and 8 and 9 take any byte, so about four in
            // five are the troublesome ones and often meet side by side.
            original.push_back(static_cast<char>(k < 8 ? special[k] : rng() & 0xFF));
        }
        std::string s = original;
        ScrambleText(s);
        ScrambleStringText2(s);
        ASSERT_EQ(s, original) << round;
    }
}

TEST(ScrambleTest, ScrambledTextHidesLineContent)
{
    // Only the line structure stays visible.
    std::string s = "password: secret\r\n";
    ScrambleText(s);
    EXPECT_EQ(s.find("secret"), std::string::npos);
    // The CR LF at the end must stay readable, since the line structure is kept.
    EXPECT_EQ(s.substr(s.size() - 2), "\r\n");
}

} // namespace
