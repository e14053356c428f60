// Attachment names with a lone Shift-JIS lead byte: the byte after it is a character of its
// own, so control characters, DEL and '/' are replaced there too and every part is saved.
#include "mail/stored_mail.h"

#include "core/base64.h"
#include "platform/fs.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(AttachmentNames, ALeadByteHidesNoControlCharacterDelOrSlash)
{
    brl::test::TempHome home;
    const std::string attf = home.Root() + "/Attf";
    std::filesystem::create_directories(attf);
    const std::string names[] = {"a\x82\rb.txt", "t\x82\tx.txt", "d\x82\x7F" "e.txt", "c\x82/d.txt"};
    std::string mail = "Content-Type: multipart/mixed; boundary=B\r\n\r\n";
    for (const std::string& name : names)
        mail += "--B\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"=?Shift_JIS?B?" +
                EncodeBase64(name) + "?=\"\r\nContent-Transfer-Encoding: base64\r\n\r\nYQ==\r\n";
    mail += "--B--\r\n";
    const std::string path = home.Root() + "/mail.eml";
    brl::test::WriteFileBytes(path, mail);

    brl::StoredMailRequest request;
    request.flags = kParseRawText;
    request.mailPath = path;
    request.attachmentFolder = attf;
    CMailEntry entry;
    std::string text;
    ASSERT_TRUE(brl::ParseStoredMail(request, entry, text));

    int saved = 0;
    for (const auto& e : std::filesystem::directory_iterator(attf)) {
        ++saved;
        EXPECT_TRUE(e.is_regular_file()) << e.path();
        const std::string name = brl::FromSystemPath(e.path().filename().string());
        for (unsigned char c : name)
            EXPECT_TRUE(c >= 0x20 && c != 0x7F) << testing::PrintToString(name);
    }
    EXPECT_EQ(saved, 4);
}

} // namespace
