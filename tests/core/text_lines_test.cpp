/*
 * Checks how a text is walked line by line: which bytes end a line, and what remains unread after
 * each step.
 */
#include "core/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(std::string_view text)
{
    std::vector<std::string> lines;
    brl::TextLines walk(text);
    // The loop stops on Next's result, not on an empty view, so "a\n\nb" still gives three lines.
    for (std::string_view line; walk.Next(line);)
        lines.emplace_back(line);
    return lines;
}

TEST(TextLines, LineEndsAndLastLine)
{
    const struct {
        std::string_view text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\n", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"a\rb\r\r\n", {"a\rb\r"}},  // only the CR right before the LF goes
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lines(c.text), c.lines) << c.text;
}

TEST(TextLines, RestFollowsTheLastLineHandedOut)
{
    brl::TextLines walk("From: a\r\n\r\nbody\r\n");
    std::string_view line;
    ASSERT_TRUE(walk.Next(line));
    ASSERT_TRUE(walk.Next(line));
    // The second line is the bare CRLF after "From: a", so it comes out empty though Next
    // succeeds.
    EXPECT_TRUE(line.empty());
    EXPECT_EQ(walk.Rest(), "body\r\n");
    ASSERT_TRUE(walk.Next(line));
    EXPECT_EQ(walk.Rest(), "");
    // The CRLF after "body" ends that line and opens no further empty one.
    EXPECT_FALSE(walk.Next(line));
}

} // namespace
