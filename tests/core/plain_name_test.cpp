// The plain-name test every reader applies to a name it takes from a file.
#include "core/plain_name.h"

#include "platform/sjis_literal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PlainName, RefusesEveryWayOutOfTheFolderAndEveryNameThatIsNoWholeText)
{
    const struct {
        std::string name;
        bool plain;
    } cases[] = {
        {"案内"_sj, true},
        // ソ and 表 end in the byte of '\': part of their character, not a separator.
        {"ソフト表"_sj, true},
        {"a..b", true},
        {"続き..."_sj, true},
        {".hidden", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../..", false},
        {"a/b", false},
        {"/etc", false},
        {"..\\..", false},
        {"a\\b", false},
        {"ソ\\"_sj, false},
        {std::string("\0x", 2), false},
        {std::string("x\0/..", 5), false},
        // Bytes that are no whole text: the path layer could not keep them as they are.
        {"..\x81", false},
        {".\x81", false},
        {"\x81", false},
        {"\x80", false},                // a trail byte alone
        {"a\xA0", false},               // nor a character of its own
        {"\x81.eml", false},            // a lead byte before a byte that cannot trail
        {"a\x85\x40", false},           // a pair CP932 leaves undefined
        {"\xFD", false},
        {"ｱｲｳ"_sj, true},                // half-width kana are single bytes
        {"\xF0\x40", true},             // the user-defined area is text too
    };
    for (const auto& c : cases)
        EXPECT_EQ(brl::IsPlainName(c.name), c.plain) << c.name;
}

} // namespace
