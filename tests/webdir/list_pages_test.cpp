// The links and markers of a directory's list pages are found where a character begins them.
#include "webdir/list_pages.h"

#include "platform/sjis_literal.h"

#include <gtest/gtest.h>

namespace {

// 「ｏﾚ細」 (82 8F DA 8D D7) holds the bytes of 詳細 (8F DA 8D D7) from its second byte on.
const std::string kShifted = "\x82\x8F\xDA\x8D\xD7";

TEST(ListPages, ALinkOrAMarkerInsideAnotherCharacterIsNoneOfThem)
{
    const std::string item = "<li><a href=\"/r/a/\">銀座"_sj + kShifted + "</a>(12)<a href=\"/d/a/\">詳細</a></li>"_sj;
    EXPECT_EQ(brl::FindLinkByText(item, "詳細"_sj), "/d/a/");
    EXPECT_EQ(brl::FindLinkByText(item, "銀座"_sj), "/r/a/");
    EXPECT_EQ(brl::FindLinkByText("<a href=\"/r/a/\">"_sj + kShifted + "</a>", "詳細"_sj), "");

    const std::string page = "<p>" + kShifted + "</p><p>詳細</p><ul>"_sj;
    EXPECT_EQ(brl::FindAfterFirstMarker(page, {"詳細"_sj}), page.size() - 8);
    EXPECT_EQ(brl::FindAfterFirstMarker("<p>" + kShifted + "</p>", {"詳細"_sj}), std::string::npos);
}

} // namespace
