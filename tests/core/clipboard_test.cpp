// Clipboard text through the installed service.
#include "core/clipboard.h"

#include "platform/sjis_literal.h"

#include <gtest/gtest.h>

namespace {

// A clipboard in memory, as the widget layer's would behave.
class FakeClipboard : public brl::ClipboardService {
public:
    bool SetText(const std::string& text) override
    {
        // Empty text is held as no value at all, so an emptied clipboard never looks like one
        // holding "".
        if (text.empty())
            content.reset();
        else
            content = text;
        ++writes;
        return true;
    }
    std::optional<std::string> GetText() override { return content; }

    std::optional<std::string> content;
    int writes = 0;
};

class ClipboardTest : public ::testing::Test {
protected:
    // The service pointer outlives each test while the fake dies with its fixture, so TearDown
    // must put the previous one back or later calls would reach a destroyed object.
    void SetUp() override { m_previous = brl::SetClipboardService(&clipboard); }
    void TearDown() override { brl::SetClipboardService(m_previous); }
    FakeClipboard clipboard;

private:
    brl::ClipboardService* m_previous = nullptr;
};

TEST_F(ClipboardTest, CopyAndPasteKeepTheClipboard)
{
    CopyTextToClipboard("宛先\r\nrow"_sj);
    EXPECT_EQ(clipboard.content, "宛先\r\nrow"_sj);
    EXPECT_EQ(PasteTextFromClipboard(), "宛先\r\nrow"_sj);
    // Pasting leaves the user's clipboard as it was.
    EXPECT_EQ(clipboard.content, "宛先\r\nrow"_sj);
    EXPECT_EQ(PasteTextFromClipboard(), "宛先\r\nrow"_sj);
    // Only the copy wrote: a paste that took the text and put it back would raise the count.
    EXPECT_EQ(clipboard.writes, 1);
}

TEST_F(ClipboardTest, EmptyTextEmptiesTheClipboard)
{
    // Set directly, so there is old text to lose.
    clipboard.content = "old";
    CopyTextToClipboard("");
    EXPECT_FALSE(clipboard.content.has_value());
    EXPECT_EQ(PasteTextFromClipboard(), "");
}

TEST(ClipboardWithoutServiceTest, NothingHappens)
{
    // Without the fixture no fake is installed; this also fails if an earlier test left its own
    // behind.
    ASSERT_EQ(brl::GetClipboardService(), nullptr);
    CopyTextToClipboard("x");
    EXPECT_EQ(PasteTextFromClipboard(), "");
}

} // namespace
