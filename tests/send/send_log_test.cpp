// The HTML send log: file name, settings table, result rows, escaping, body copies, ends.
#include "send/send_log.h"

#include "platform/codec.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using brl::test::ReadFileBytes;

// Writes send logs through CSendLog with a fixed clock and compares the resulting files with
// expected pieces of HTML. A log takes its entries in order: the head opens the file, the settings
// follow, then the recipient rows, and an end entry closes it. The job travels in a CSendLogRow as
// a pointer, while recipient rows go through methods of their own. The log is in Shift-JIS, so
// expected pieces written in UTF-8 are converted before the search.
constexpr std::time_t kMoment = 1709615229;   // 2024-03-05 05:07:09 UTC

class SendLogTest : public ::testing::Test {
protected:
    // The face name carries angle brackets so that escaping in the style sheet is exercised, and
    // the fixed clock makes the logs of a test fall in the same second.
    brl::SendLogSettings Settings() const
    {
        brl::SendLogSettings s;
        s.dataFolder = brl::Utf8ToCp932(home.DataHome());
        s.fontFace = "Noto <Sans>";
        s.clock = [] { return kMoment; };
        s.encAlgorithmName = "AES256";
        s.encAlgorithmOid = "2.16.840.1.101.3.4.1.42";
        return s;
    }
    static CSendJob Job()
    {
        CSendJob job;
        job.m_projectName = "案内"_sj;
        job.m_file = "/lists/a&b.csv";
        job.m_text = "/bodies/body.txt";
        job.m_srvr = "main";
        job.m_priority = 1;
        job.m_time = 1500;
        job.m_senderName = "送信者"_sj;
        job.m_mail = "from@example.jp";
        job.m_subject = "<NAME>様へ</TEXTAREA>"_sj;
        // The body already holds an entity; its ampersand is escaped once more, so that &amp;
        // becomes &amp;amp; in the log and the page shows the text as typed.
        job.m_body = "本文 <b>&amp;</b>"_sj;
        return job;
    }
    std::string LogText(const CSendLog& log) const { return ReadFileBytes(brl::Cp932ToUtf8(log.Path())); }
    brl::test::TempHome home;
};

// Names, addresses and remarks go into the HTML page as text: the four markup characters are
// escaped wherever they stand, double-byte text passes as it is.
TEST(SendLogEscape, MarkupCharactersAreEscapedAnywhere)
{
    // The fifth case shows that each character is replaced once: the ampersands of &lt; and &gt;,
    // put in for the first two, are not escaped again.
    const std::pair<std::string, std::string> cases[] = {
        {"taro@example.jp", "taro@example.jp"},
        {"山田 <taro@example.jp>"_sj, "山田 &lt;taro@example.jp&gt;"_sj},
        {"&", "&amp;"},
        {"a\"b\"", "a&quot;b&quot;"},
        {"<>&\"", "&lt;&gt;&amp;&quot;"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CSendLog::Escape(in), out) << in;
}

TEST_F(SendLogTest, HeadSettingsRowsAndEndOfAnOrdinarySend)
{
    CSendJob job = Job();
    job.m_cc = "cc@example.jp";
    job.m_speed = 1;
    job.m_speedNo = 10;
    job.m_speedTo = "皆様"_sj;
    job.m_respFlag = 4;
    job.m_respStr = "様"_sj;
    CSendLog log(Settings());
    CSendLogRow row;
    row.job = &job;
    ASSERT_EQ(log.WriteSendLog(brl::kLogHead, row), 1);
    EXPECT_EQ(row.logPath, log.Path());

    // The file name carries local time, so the expected name is worked out in the machine's zone;
    // at UTC+9 it would be log_2024年03月05日 14時07分09秒.htm.
    std::tm tm{};
    localtime_r(&kMoment, &tm);
    char name[128];
    std::strftime(name, sizeof name, "log_%Y年%m月%d日 %H時%M分%S秒.htm", &tm);
    EXPECT_EQ(brl::Cp932ToUtf8(log.Path()), home.DataHome() + "/Log/" + name);

    log.WriteSendLog(brl::kLogSettings, row);
    // The first argument is the row's result, 1 for success and 0 for failure; this row brings the
    // running totals to 成功:1 and 失敗:0. An empty remark leaves a full-width blank in its cell.
    log.WriteSendLogRecipientRow(1, "山田"_sj, "yamada@example.jp", "", 0);
    log.WriteSendLogTestRow(0, "", "x<y>@example.jp", "550 <x>", 0);
    log.WriteSendLogTestRow(0, "鈴木"_sj, "suzuki@example.jp", "", 0);
    EXPECT_EQ(log.RowCount(), 3);
    log.WriteSendLog(brl::kLogEnd, row);
    EXPECT_FALSE(log.IsOpen());

    const std::string text = LogText(log);
    EXPECT_EQ(text.rfind("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n", 0), 0u);
    EXPECT_NE(text.find("font-family : \"Noto &lt;Sans&gt;\";}"), std::string::npos);
    EXPECT_NE(text.find("<TITLE>Brelvane Mailer " + std::string("同報メールログ"_sj) + "</TITLE>"), std::string::npos);
    EXPECT_NE(text.find("<h3>Brelvane Mailer(1.17) " + std::string("同報メール送信ログ"_sj) + "</h3><BR>"),
              std::string::npos);
    const char* inOrder[] = {
        "<TR><TD bgcolor=#cbdcf9>プロジェクト名</TD><TD>案内</TD></TR>\r\n",
        "<TR><TD bgcolor=#cbdcf9>名簿フォルダ</TD><TD>/lists/a&amp;b.csv</TD></TR>\r\n",
        "<TR><TD bgcolor=#cbdcf9>送信オプション</TD><TD>通信ログなし,テストモードなし</TD></TR>\r\n",
        "<TR><TD bgcolor=#cbdcf9>送信種別</TD><TD>高速送信</TD></TR>\r\n",
        "<TR><TD bgcolor=#cbdcf9>高速送信件数</TD><TD>10</TD></TR>\r\n",
        "<TR><TD bgcolor=#cbdcf9>重要度</TD><TD>普通</TD></TR>\r\n",
        "<TR><TD bgcolor=#cbdcf9>送信間隔</TD><TD>1500 ミリ秒</TD></TR>\r\n",
        "<TR><TD bgcolor=#cbdcf9>敬称挿入</TD><TD>様</TD></TR>\r\n",
        "<TR><TD bgcolor=#cbdcf9>CC</TD><TD><TEXTAREA cols=60 rows=1>cc@example.jp</TEXTAREA></TD></TR>\r\n",
        "<TR><TD bgcolor=#cbdcf9>送信先名(共通)</TD><TD><TEXTAREA cols=60 rows=1>皆様</TEXTAREA></TD></TR>\r\n",
        "<TR><TD bgcolor=#cbdcf9>送付元(差出人)</TD><TD><TEXTAREA cols=60 rows=1>送信者 &lt;from@example.jp&gt;"
        "</TEXTAREA></TD></TR>\r\n",
        "<TR><TD bgcolor=#cbdcf9>件名</TD><TD><TEXTAREA cols=60 rows=1>&lt;NAME&gt;様へ&lt;/TEXTAREA&gt;"
        "</TEXTAREA></TD></TR>\r\n",
        "<TR><TD bgcolor=#cbdcf9>本文</TD><TD><TEXTAREA cols=60 rows=10>本文 &lt;b&gt;&amp;amp;&lt;/b&gt;"
        "</TEXTAREA></TD></TR>\r\n",
        "</TBODY></TABLE>\r\n<br><b>送信結果</b><br>\r\n<TABLE border=1><TBODY>\r\n",
        "<TD bgcolor=#cbdcf9 align=center>成功:1<BR>失敗:0</TD>",
        "<TD align=center>1</TD><TD>",
        "</TD><TD width=210>山田</TD><TD width=210>yamada@example.jp</TD><TD align=center>1</TD>"
        "<TD align=center>　</TD></TR>\r\n",
        "<TD width=210>　</TD><TD width=210>x&lt;y&gt;@example.jp</TD><TD align=center>0</TD>"
        "<TD align=center>550 &lt;x&gt;</TD></TR>\r\n",
        "<TD width=210>鈴木</TD><TD width=210>suzuki@example.jp</TD><TD align=center>0</TD>"
        "<TD align=center>　</TD></TR>\r\n",
        "</TBODY></TABLE>\r\n<br>送信終了日時：",
        "</BODY></HTML>\r\n",
    };
    // Each search starts where the previous piece ended, which checks the order as well as the
    // presence; text between two pieces is passed over.
    std::size_t at = 0;
    for (const char* piece : inOrder) {
        const std::string sj = brl::Utf8ToCp932(piece);
        const std::size_t found = text.find(sj, at);
        ASSERT_NE(found, std::string::npos) << piece;
        at = found + sj.size();
    }
    // The last piece must end at the last byte, so nothing follows the closing HTML tag.
    EXPECT_EQ(at, text.size());
    EXPECT_EQ(text.find("途中キャンセル"_sj), std::string::npos);
    EXPECT_EQ(text.find("電子署名"_sj), std::string::npos);
}

TEST_F(SendLogTest, EncryptionSigningTimedSendAndCancellation)
{
    CSendJob job = Job();
    job.m_enc = 1;
    job.m_digitalSign = 1;
    job.m_signDspName = "Sign & Co";
    job.m_priority = 0;
    brl::SendLogSettings settings = Settings();
    settings.timedSend = true;
    settings.attachCertificate = 1;
    CSendLog log(settings);
    CSendLogRow row;
    row.job = &job;
    ASSERT_EQ(log.WriteSendLog(brl::kLogHead, row), 1);
    log.WriteSendLog(brl::kLogSettings, row);
    // With 3 as the last argument, a row without a remark of its own shows 暗号化:失敗 even though its
    // result is 1; the next row keeps its own remark, refused.
    log.WriteSendLogTestRow(1, "a", "a@example.jp", "", 3);
    log.WriteSendLogTestRow(0, "b", "b@example.jp", "refused", 3);
    // Set just before the end entry, which is where it takes effect: the cancellation line comes
    // after the table is closed and before the end time.
    row.cancelled = 1;
    log.WriteSendLog(brl::kLogEnd, row);
    const std::string text = LogText(log);
    for (const char* piece : {"<TD>タイマー送信、通常送信</TD>", "<TD>高</TD>",
                              "<TD>証明書:Sign &amp; Co , 電子証明書:付加</TD>",
                              "<TD>証明書:無し , 暗号化アルゴリズム:AES256[2.16.840.1.101.3.4.1.42] , 自分用の暗号化:無し</TD>",
                              "<TD align=center>1</TD><TD align=center>暗号化:失敗</TD>",
                              "<TD align=center>0</TD><TD align=center>refused</TD>",
                              "</TBODY></TABLE>\r\n<br>途中キャンセルしました<br>\r\n<br>送信終了日時："})
        EXPECT_NE(text.find(brl::Utf8ToCp932(piece)), std::string::npos) << piece;
}

TEST_F(SendLogTest, ErrorEndClosesTheTableAndLaterEntriesWriteNothing)
{
    CSendJob job = Job();
    CSendLog log(Settings());
    CSendLogRow row;
    row.job = &job;
    ASSERT_EQ(log.WriteSendLog(brl::kLogHead, row), 1);
    log.WriteSendLog(brl::kLogSettings, row);
    log.WriteSendLogTestRow(1, "a", "a@example.jp", "", 0);
    row.remark = "本文にエラー検出しました <x>"_sj;
    log.WriteSendLog(brl::kLogErrorEnd, row);
    // Taken after the error end; the row and the ordinary end written below must leave the file at
    // exactly these bytes.
    const std::string closed = LogText(log);
    EXPECT_NE(closed.find("</TBODY></TABLE>\r\n<br>" + std::string("本文にエラー検出しました &lt;x&gt;"_sj) +
                          "<br>\r\n</BODY></HTML>\r\n"),
              std::string::npos);
    log.WriteSendLogTestRow(1, "b", "b@example.jp", "", 0);
    log.WriteSendLog(brl::kLogEnd, row);
    EXPECT_EQ(LogText(log), closed);
}

TEST_F(SendLogTest, HtmlBodiesAreCopiedUnderTheFirstFreeNumber)
{
    namespace fs = std::filesystem;
    const std::string htmlDir = home.DataHome() + "/Log/Html";
    fs::create_directories(htmlDir);
    // Numbers 0 to 2 are taken, so the search for a free one has to go on to 00000003.htm instead
    // of reusing an old copy.
    for (const char* n : {"00000000.htm", "00000001.htm", "00000002.htm"})
        brl::test::WriteFileBytes(htmlDir + "/" + n, "old");
    CSendJob job = Job();
    job.m_htmlMode = 2;
    job.m_body = "<HTML><BODY>&lt;NAME&gt;</BODY></HTML>";
    CSendLog log(Settings());
    CSendLogRow row;
    row.job = &job;
    ASSERT_EQ(log.WriteSendLog(brl::kLogHead, row), 1);
    log.WriteSendLog(brl::kLogSettings, row);
    log.WriteSendLog(brl::kLogEnd, row);
    // The copy holds the body byte for byte, its entities untouched, unlike text shown in the log
    // page; the link to it is relative to the Log folder.
    EXPECT_EQ(ReadFileBytes(htmlDir + "/00000003.htm"), job.m_body);
    EXPECT_NE(LogText(log).find(brl::Utf8ToCp932("<a href=\"Html/00000003.htm\" target=blank>本文</a>")),
              std::string::npos);
}

TEST_F(SendLogTest, TwoSendsInOneSecondKeepBothLogsAndAFailedHeadReportsZero)
{
    CSendJob job = Job();
    CSendLog first(Settings());
    // Both logs get the same fixed second and the first is still open, so a name built from the
    // time alone would collide; the paths must differ.
    CSendLog second(Settings());
    CSendLogRow row;
    row.job = &job;
    ASSERT_EQ(first.WriteSendLog(brl::kLogHead, row), 1);
    ASSERT_EQ(second.WriteSendLog(brl::kLogHead, row), 1);
    EXPECT_NE(first.Path(), second.Path());

    brl::SendLogSettings bad = Settings();
    // An ordinary file stands where the data folder should be, so the log's folders cannot be
    // created beneath it and the head fails.
    brl::test::WriteFileBytes(home.DataHome() + "/file", "x");
    bad.dataFolder = brl::Utf8ToCp932(home.DataHome() + "/file");
    CSendLog failed(bad);
    EXPECT_EQ(failed.WriteSendLog(brl::kLogHead, row), 0);
    EXPECT_FALSE(failed.IsOpen());
    // The failure shows in the head's result; a row entry on a log that never opened still returns
    // 1.
    EXPECT_EQ(failed.WriteSendLog(brl::kLogRow, row), 1);
}

} // namespace
