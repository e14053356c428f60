// Mail texts of the viewer to .eml: the date conversion and the header labels.
#include "mail/mail_text_export.h"

#include "core/file_helpers.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/run_id.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

// Converts the Japanese date of a viewer's mail text to a mail date, and a whole text file to an
// .eml file. The export turns the Japanese labels into From, To, Subject and Date lines, with or
// without a blank before the colon, passes the date through the same format, and copies the body.
// Its output goes to Temp under the data folder, which therefore has to be created and set first.
TEST(MailTextExport, Rfc822Dates)
{
    struct Case {
        std::string text;
        const char* expected;   // null: not a date
    } cases[] = {
        {"2024年01月05日 09:07"_sj, "Fri, 5 Jan 2024 09:07:00 +0900"},
        {"  2023年12月31日 23:59"_sj, "Sun, 31 Dec 2023 23:59:00 +0900"},
        {"2024年2月29日 0:0"_sj, "Thu, 29 Feb 2024 00:00:00 +0900"},
        {"24年01月05日 09:07"_sj, nullptr},
        {"2024年13月05日 09:07"_sj, nullptr},
        {"2024年01月05日 09時07分"_sj, nullptr},
        {"2023年02月29日 10:00"_sj, nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        // Preset so that a refused text, such as 29 February 2023, is seen to leave the output
        // untouched.
        std::string out = "unchanged";
        EXPECT_EQ(FormatRfc822Date(c.text, out), c.expected != nullptr) << c.text;
        EXPECT_EQ(out, c.expected ? c.expected : "unchanged") << c.text;
    }
}

TEST(MailTextExport, LabelsBecomeHeaderLinesAndTheBodyIsCopied)
{
    brl::test::TempHome home;
    const std::string data = brl::JoinPath(home.DataHome(), "data");
    brl::CreateDirectories(brl::JoinPath(data, "Temp"));
    brl::SetDataFolderPath(data);
    const std::string source = brl::JoinPath(data, "mail.txt");
    const std::string longBody(5000, 'x');
    ASSERT_TRUE(brl::WriteFileAtomic(source, "送信者: Taro <t@example.jp>\r\n宛先: a@example.jp\r\n件名 : 会議\r\n"
                                             "cc: c@example.jp\r\n日時 : 2024年01月05日 09:07\r\n\r\n"_sj +
                                                 longBody + "\r\nline 2\n"));
    std::string eml;
    ASSERT_TRUE(ExportMailTextToEml(source, &eml));
    // The output has one fixed name within a run, so the later export below overwrites it and the
    // same path is read again.
    EXPECT_EQ(eml, brl::JoinPath(data, "Temp", brl::RunOwnName("Tempx.eml")));
    std::string bytes;
    ASSERT_TRUE(brl::ReadWholeFile(eml, bytes));
    EXPECT_EQ(bytes, "From: Taro <t@example.jp>\r\nTo: a@example.jp\r\nSubject: 会議\r\ncc: c@example.jp\r\n"
                     "Date: Fri, 5 Jan 2024 09:07:00 +0900\r\n\r\n"_sj +
                         longBody + "\r\nline 2\n");

    // Without a date line there is no Date; an unparsable date is kept as it stands.
    ASSERT_TRUE(brl::WriteFileAtomic(source, "件名 : x\r\n日時 : yesterday\r\n本文\r\n"_sj));
    ASSERT_TRUE(ExportMailTextToEml(source));
    ASSERT_TRUE(brl::ReadWholeFile(eml, bytes));
    EXPECT_EQ(bytes, "Subject: x\r\nDate: yesterday\r\n本文\r\n"_sj);

    // A missing source is reported by the result.
    EXPECT_FALSE(ExportMailTextToEml(brl::JoinPath(data, "missing.txt")));
    // The data folder is process-wide; left set, it would point later tests at a removed
    // directory.
    brl::SetDataFolderPath("");
}

} // namespace
