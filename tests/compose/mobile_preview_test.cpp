// The body the mobile preview shows: the recipient's conditions and keywords applied on each of
// its three roads.
#include "compose/mobile_preview.h"

#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

TEST(MobilePreviewBody, EachRoadAppliesTheRecipientsConditionsAndKeywords)
{
    test::TempHome home;
    CSendJob job;
    job.m_toName = "Aki";
    job.m_textCond = 1;
    MergeContext ctx;
    job.m_body = "#IF <NAME> == \"aki\"\r\nDear <NAME>\r\n#ELSE\r\nHi\r\n#END\r\n";
    for (int mode : {0, 1}) {
        const std::string body = PrepareMobilePreviewBody(job, mode, ctx);
        EXPECT_NE(body.find("Dear Aki"), std::string::npos) << mode << ": " << body;
        EXPECT_EQ(body.find("Hi"), std::string::npos) << mode;
        EXPECT_EQ(body.find("#IF"), std::string::npos) << mode;
    }
    job.m_body = "<HTML><BODY><P>Dear &lt;NAME&gt;</P></BODY></HTML>";
    const std::string html = PrepareMobilePreviewBody(job, 2, ctx);
    EXPECT_NE(html.find("Dear Aki"), std::string::npos) << html;
}

} // namespace
} // namespace brl
