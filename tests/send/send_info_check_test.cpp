// The rows of the send-information check from the facts the window gathers.
#include "send/send_info_check.h"
#include "platform/sjis_literal.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// Turns the rows into plain pairs, so that a whole result can be compared at once, order included.
Rows RowsOf(const SendInfoFacts& f)
{
    Rows out;
    for (const SendInfoRow& r : BuildSendInfoRows(f))
        out.emplace_back(r.item, r.result);
    return out;
}

// Facts with which every row comes out OK. The tests change single facts from here, so a changed
// row can be traced to the fact that was set.
SendInfoFacts Ready()
{
    SendInfoFacts f;
    f.sendBoxRows = 3;
    f.job.m_body = "body";
    f.job.m_subject = "subject";
    f.job.m_srvr = "local";
    f.serverKnown = true;
    f.job.m_mail = "me@example.jp";
    f.job.m_senderName = "me";
    return f;
}

// With 3 rows the first item names the count; with none it has another text and is NG. The empty
// send also lacks the body content row, so it gives six rows instead of seven. Its server is named
// but not known, which is NG too.
TEST(SendInfoCheck, AReadySendAndAnEmptyOne)
{
    EXPECT_EQ(RowsOf(Ready()), (Rows{{"送信相手先の有無(3件)"_sj, "OK"},
                                     {"本文の有無"_sj, "OK"},
                                     {"Subjectの有無"_sj, "OK"},
                                     {"送信ｻｰﾊﾞｰの指定"_sj, "OK"},
                                     {"送付元ﾒｰﾙｱﾄﾞﾚｽの指定"_sj, "OK"},
                                     {"送付元名前の指定"_sj, "OK"},
                                     {"本文の内容"_sj, "OK"}}));
    SendInfoFacts empty;
    empty.job.m_srvr = "gone";
    EXPECT_EQ(RowsOf(empty), (Rows{{"送信BOX内の送信相手先の有無"_sj, "NG"},
                                   {"本文の有無"_sj, "NG"},
                                   {"Subjectの有無"_sj, "NG"},
                                   {"送信ｻｰﾊﾞｰの指定"_sj, "NG"},
                                   {"送付元ﾒｰﾙｱﾄﾞﾚｽの指定"_sj, "NG"},
                                   {"送付元名前の指定"_sj, "NG"}}));
    // A reservation's check has no send box row.
    SendInfoFacts reservation = Ready();
    reservation.plainForm = false;
    EXPECT_EQ(RowsOf(reservation).front().first, "本文の有無"_sj);
}

// Index 0 is the send box row, so the rows that encryption or signing adds are expected from index
// 1.
TEST(SendInfoCheck, EncryptionSigningAndMergeFaults)
{
    SendInfoFacts f = Ready();
    f.job.m_enc = 1;
    f.job.m_speed = 1;
    f.job.m_speedNo = 10;
    f.job.m_speedTo = "all";
    f.listIsCsv = true;
    Rows rows = RowsOf(f);
    EXPECT_EQ(rows[1], (std::pair{std::string("暗号化不可(高速送信)"_sj), std::string("NG")}));
    EXPECT_EQ(rows[2], (std::pair{std::string("暗号化不可(CSVファイル)"_sj), std::string("NG")}));
    // With these two faults reported, the row about encryption for the list must not appear at
    // all.
    for (const auto& r : rows)
        EXPECT_NE(r.first, "暗号化(名簿）"_sj);

    f = Ready();
    f.job.m_digitalSign = 1;
    f.job.m_signName = "ME@example.jp, Me";
    f.signKeyUsage = true;
    rows = RowsOf(f);
    EXPECT_EQ(rows[1].first, "電子署名の設定"_sj);
    EXPECT_EQ(rows[2].second, "OK");   // key usage
    EXPECT_EQ(rows[3].second, "OK");   // the name begins with the sender's address, case aside
    EXPECT_EQ(rows[4].second, "NG");   // no private key
    // A signing error puts the certificate row, as NG, at the place where the signature setting
    // stood.
    f.signError = "CryptSignMessage failed";
    EXPECT_EQ(RowsOf(f)[1], (std::pair{std::string("電子署名の証明書"_sj), std::string("NG")}));

    // An HTML body with only line ends is empty, and its content rows are left out.
    f = Ready();
    f.htmlBody = true;
    // m_body still holds "body" from Ready(), so the NG below shows that an HTML body is judged by
    // its text preview.
    f.textPreview = "\r\n\r\n";
    f.checkBits = 0x40 | 0x80 | 0x200;
    rows = RowsOf(f);
    EXPECT_EQ(rows[1], (std::pair{std::string("本文の有無"_sj), std::string("NG")}));
    for (const auto& r : rows)
        EXPECT_NE(r.first, "本文の内容"_sj);
    // The rows for the Subject's content and the mail header do not depend on the body, and they
    // still close the list in this order.
    EXPECT_EQ(rows[rows.size() - 2].first, "Subjectの内容"_sj);
    EXPECT_EQ(rows.back().first, "メールヘッダー"_sj);
}

} // namespace
} // namespace brl
