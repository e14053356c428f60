// The carrier emoji preview's pages: each carrier's emoji as its picture in subject and body,
// the caption for other addresses, the subject line after the body tag of an HTML body, and
// the count of emoji tags.
#include "compose/emoji_preview.h"

#include "core/carrier.h"
#include "platform/sjis_literal.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

bool Has(const std::string& text, std::string_view piece)
{
    return text.find(piece) != std::string::npos;
}

TEST(CarrierPreview, PlaceholdersBelongToTheirCarriers)
{
    EXPECT_EQ(GetCarrierOfAddress(CarrierPreviewAddress(kPreviewDocomo)), kCarrierDocomo);
    EXPECT_EQ(GetCarrierOfAddress(CarrierPreviewAddress(kPreviewAu)), kCarrierAu);
    EXPECT_EQ(GetCarrierOfAddress(CarrierPreviewAddress(kPreviewSoftbank)), kCarrierSoftbank);
    EXPECT_EQ(GetCarrierOfAddress(CarrierPreviewAddress(kPreviewOther)), kCarrierOther);
}

TEST(CarrierPreview, TextBodyShowsEachCarriersPicture)
{
    MergeContext ctx;
    CSendJob job;
    job.m_senderName = "";
    job.m_mail = "me@example.jp";
    job.m_subject = "Hi <EM f8c0 f68a 504e ＲＶ>"_sj;
    job.m_body = "Body <EM f89f 0000 0000 晴れ> end\r\n"_sj;
    const CarrierPreview p = BuildCarrierPreview(job, 0, ctx, "Gothic", 10);
    EXPECT_EQ(p.sender, "me@example.jp");
    EXPECT_EQ(p.emojiCount, 2);

    const std::string& docomo = p.pages[kPreviewDocomo];
    EXPECT_TRUE(Has(docomo, "Subject: Hi <IMG")) << docomo;
    EXPECT_TRUE(Has(docomo, "f8c0.gif"));
    EXPECT_TRUE(Has(docomo, "f89f.gif"));
    EXPECT_TRUE(Has(docomo, "FONT-FAMILY=\"Gothic\"; FONT-SIZE: 10PT"));
    EXPECT_TRUE(Has(p.pages[kPreviewAu], "f68a.gif"));
    // The body's emoji lacks an au code: the au page shows its caption.
    EXPECT_TRUE(Has(p.pages[kPreviewAu], "【晴れ】"_sj));
    EXPECT_TRUE(Has(p.pages[kPreviewSoftbank], "P4e.gif"));
    const std::string& other = p.pages[kPreviewOther];
    EXPECT_TRUE(Has(other, "Subject: Hi 【ＲＶ】"_sj));
    EXPECT_FALSE(Has(other, "<IMG"));
}

TEST(CarrierPreview, HtmlBodyGetsTheSubjectRightAfterItsBodyTag)
{
    MergeContext ctx;
    CSendJob job;
    job.m_htmlMode = 2;
    job.m_senderName = "Sender";
    job.m_subject = "S";
    job.m_body = "<HTML><HEAD></HEAD><body bgcolor=#ffffff><P>first</P></body></HTML>";
    const CarrierPreview p = BuildCarrierPreview(job, 2, ctx, "Gothic", 10);
    EXPECT_EQ(p.sender, "Sender");
    EXPECT_EQ(p.emojiCount, 0);
    for (const std::string& page : p.pages) {
        const std::size_t body = page.find("<body bgcolor=#ffffff>");
        ASSERT_NE(body, std::string::npos) << page;
        EXPECT_EQ(page.compare(body + 22, 12, "<DIV STYLE=\""), 0) << page;
        EXPECT_LT(page.find("Subject: S</DIV>"), page.find("first"));
    }

    job.m_body.clear();
    const CarrierPreview empty = BuildCarrierPreview(job, 2, ctx, "Gothic", 10);
    EXPECT_TRUE(Has(empty.pages[kPreviewOther], "Subject: S</DIV>"));
    EXPECT_TRUE(Has(empty.pages[kPreviewOther], "<!DOCTYPE HTML PUBLIC"));
}

} // namespace
} // namespace brl
