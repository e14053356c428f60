// Attachment names: after a lone Shift-JIS lead byte, control characters, DEL and '/' are
// replaced too, and names too long for the file system still get a free name of their own.
#include "mail/stored_mail.h"

#include "core/base64.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace {

// Parses a mail whose parts are attachments of the given names (Shift-JIS, sent encoded);
// the attachment folder is returned.
// With `raw`, the names stand in the header as raw Shift-JIS bytes, as old Japanese mailers write them.
std::string SaveAttachments(const brl::test::TempHome& home, const std::vector<std::string>& names, bool raw = false)
{
    const std::string attf = home.Root() + "/Attf";
    std::filesystem::create_directories(attf);
    std::string mail = "Content-Type: multipart/mixed; boundary=B\r\n\r\n";
    for (const std::string& name : names)
        mail += "--B\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"" +
                (raw ? name : "=?Shift_JIS?B?" + EncodeBase64(name) + "?=") +
                "\"\r\nContent-Transfer-Encoding: base64\r\n\r\nYQ==\r\n";
    mail += "--B--\r\n";
    const std::string path = home.Root() + "/mail.eml";
    brl::test::WriteFileBytes(path, mail);

    brl::StoredMailRequest request;
    request.flags = kParseRawText;
    request.mailPath = path;
    request.attachmentFolder = attf;
    CMailEntry entry;
    std::string text;
    EXPECT_TRUE(brl::ParseStoredMail(request, entry, text));
    return attf;
}

TEST(AttachmentNames, ALeadByteHidesNoControlCharacterDelOrSlash)
{
    brl::test::TempHome home;
    const std::string attf = SaveAttachments(home, {"a\x82\rb.txt", "t\x82\tx.txt", "d\x82\x7F" "e.txt", "c\x82/d.txt"});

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

// The second of two parts with the same overlong name is cut to make room for its number.
TEST(AttachmentNames, RepeatedOverlongNamesGetNumberedNames)
{
    brl::test::TempHome home;
    std::string name;
    for (int i = 0; i < 84; ++i)
        name += "\x82\xA0";   // 168 bytes here, 252 in UTF-8 on the disk
    name += ".pdf";
    const std::string attf = SaveAttachments(home, {name, name, name});
    std::vector<std::string> saved;
    for (const auto& e : std::filesystem::directory_iterator(attf))
        saved.push_back(e.path().filename().string());
    std::sort(saved.begin(), saved.end());
    ASSERT_EQ(saved.size(), 3u);
    std::string kana;
    for (int i = 0; i < 82; ++i)
        kana += "\xE3\x81\x82";
    EXPECT_EQ(saved[0], kana + " (2).pdf");
    EXPECT_EQ(saved[1], kana + " (3).pdf");
    EXPECT_EQ(saved[2], kana + "\xE3\x81\x82.pdf");
}

// Raw Shift-JIS names whose characters end in 0x5C (十 表 ソ 能 ...) are saved whole.
TEST(AttachmentNames, RawShiftJisNamesWithABackslashByteAreSavedWhole)
{
    brl::test::TempHome home;
    const std::vector<std::string> names{"五十嵐真由美.pdf"_sj, "予定表.xlsx"_sj, "ソフト申込書.doc"_sj, "十月分.txt"_sj};
    const std::string attf = SaveAttachments(home, names, true);
    std::vector<std::string> saved;
    for (const auto& e : std::filesystem::directory_iterator(attf))
        saved.push_back(brl::FromSystemPath(e.path().filename().string()));
    std::vector<std::string> expected = names;
    std::sort(saved.begin(), saved.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(saved, expected);
}

} // namespace
