// Searches of CP932 text that never start a match inside a double-byte character.
#include "core/sjis_view.h"

#include "platform/sjis_literal.h"
#include "tests/support/sjis_signs.h"

#include <gtest/gtest.h>

namespace {

using brl::LowByte;
using brl::SjisView;

constexpr std::size_t npos = std::string_view::npos;

TEST(SjisView, FindsANeedleOnlyWhereACharacterBeginsIt)
{
    // ｏ (82 8F) followed by ﾚ 細 holds the bytes of 詳細 (8F DA 8D D7) from its second byte on.
    const std::string shifted = "\x82\x8F\xDA\x8D\xD7";
    // `first` is the byte offset Find must return and `last` the one RFind must return; npos in
    // both means the word is absent. An empty word matches at 0 from the front and at the text's
    // size from the back.
    struct Case {
        std::string text;
        std::string word;
        std::size_t first;
        std::size_t last;
    } cases[] = {
        {"\x83\x7C|", "|", 2, 2},                                   // ポ|
        {"\x95\x5C\\x", "\\", 2, 2},                                // 表\x
        {"\x83\x40@", "@", 2, 2},                                   // ァ@
        {"\x83\x5B@]a[@]", "[@]", 5, 5},                            // ゼ@]a[@]
        {shifted, "詳細"_sj, npos, npos},
        {shifted + "詳細"_sj, "詳細"_sj, 5, 5},
        {"詳細"_sj + shifted, "詳細"_sj, 0, 0},
        {"\x82\xA0\x82\xA0", "\xA0\x82", npos, npos},               // ああ: no match across two
        {"\x8A\x8A\x8A", "\x8A\x8A", 0, 0},                         // 寛 then a lone lead byte
        {"abcabc", "bc", 1, 4},
        {"abc", "", 0, 3},
        {"", "a", npos, npos},
    };
    for (const Case& c : cases) {
        const SjisView view(c.text);
        EXPECT_EQ(view.Find(c.word), c.first) << c.text;
        EXPECT_EQ(view.RFind(c.word), c.last) << c.text;
        EXPECT_EQ(view.Contains(c.word), c.first != npos) << c.text;
        // One-byte words go through the char overloads too, which must agree with the string ones.
        if (c.word.size() == 1) {
            EXPECT_EQ(view.Find(c.word[0]), c.first) << c.text;
            EXPECT_EQ(view.RFind(c.word[0]), c.last) << c.text;
        }
    }
}

TEST(SjisView, EveryCharacterWithAnAsciiSecondByteHidesItsSign)
{
    for (const std::string& ch : brl::test::SjisCharsWithAsciiTrail()) {
        const char sign = ch[1];
        // Each `ch` is two bytes, so the lone sign sits at offset 4 of 7. A plain byte search
        // would give 1 from the front, 6 from the back and a count of 4, since the second byte of
        // each `ch` equals the sign.
        const std::string text = ch + ch + std::string(1, sign) + ch;
        const SjisView view(text);
        ASSERT_EQ(view.Find(sign), 4u) << text;
        ASSERT_EQ(view.Find(std::string_view(&sign, 1)), 4u) << text;
        ASSERT_EQ(view.RFind(sign), 4u) << text;
        ASSERT_EQ(view.Count(sign), 1u) << text;
        // The last byte equals the sign but belongs to the final `ch`, so only the whole character
        // is a suffix.
        ASSERT_FALSE(view.EndsWith(std::string_view(&sign, 1))) << text;
        ASSERT_TRUE(view.EndsWith(ch)) << text;
        ASSERT_EQ(view.Split(sign).size(), 2u) << text;
    }
}

TEST(LowByte, FindsAndCountsLikeAByteSearch)
{
    const std::string text = "a,\x83\x7C,\r\n\x95\x5C\r\n";
    const LowByte comma(',');
    // The text holds '\r', so that byte is chosen and each CR LF pair counts once.
    const LowByte lineEnd = text.find('\r') != npos ? LowByte('\r') : LowByte('\n');
    EXPECT_EQ(comma.Find(text), 1u);
    EXPECT_EQ(comma.Find(text, 2), 4u);
    EXPECT_EQ(comma.Count(text), 2u);
    EXPECT_EQ(lineEnd.Count(text), 2u);
    // The pointer form starts on the LF at offset 6, passes 表 at 7 and 8, and returns the address
    // of the CR at 9.
    EXPECT_EQ(lineEnd.Find(text.data() + 6, text.data() + text.size()), text.data() + 9);
    EXPECT_EQ(lineEnd.Find(text.data() + 10, text.data() + 10), nullptr);
}

} // namespace
