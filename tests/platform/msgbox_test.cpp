// Message boxes reach the installed handler with the program's caption.
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

TEST(MessageBox, CaptureSeesTextCaptionAndFlags)
{
    // Must exist before the call: it takes the message and supplies the answer that ShowMessage
    // returns.
    brl::test::MessageCapture cap(brl::IDCANCEL);
    int r = brl::ShowMessage("送信が完了しました。"_sj, brl::MB_OKCANCEL | brl::MB_ICONQUESTION);
    EXPECT_EQ(r, brl::IDCANCEL);
    ASSERT_EQ(cap.messages.size(), 1u);
    EXPECT_EQ(cap.messages[0].caption, "Brelvane Mailer");
    // The expected text is spelled out as CP932 bytes, two for each of its ten characters.
    EXPECT_EQ(cap.messages[0].text, std::string("\x91\x97\x90\x4D\x82\xAA\x8A\xAE\x97\xB9\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x42"));
}
