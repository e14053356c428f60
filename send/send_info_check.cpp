// The rows of the send-information check.
#include "send/send_info_check.h"

#include "platform/format.h"
#include "core/sjis.h"
#include "platform/sjis_literal.h"

namespace brl {

// Turns the gathered facts into an ordered list of rows, each marked OK or NG. It only reads the
// facts, and every row goes through the local add helper. Some checks give a row for both
// outcomes, while others add one only on failure, so a missing row means nothing was found or the
// check did not apply. The groups run from send box, encryption and signing through required
// fields and fast sending to the merge bits.
std::vector<SendInfoRow> BuildSendInfoRows(const SendInfoFacts& f)
{
    std::vector<SendInfoRow> rows;
    const auto add = [&rows](std::string item, bool ok) { rows.push_back({std::move(item), ok ? "OK" : "NG"}); };
    const CSendJob& job = f.job;

    if (f.plainForm) {
        if (f.sendBoxRows == 0)
            add("送信BOX内の送信相手先の有無"_sj, false);
        else
            add(Format("送信相手先の有無(%d件)"_sj, f.sendBoxRows), true);
    }
    if (job.m_enc) {
        if (f.externalBody) {
            add("暗号化不可(外部編集本文ﾌｧｲﾙ)"_sj, false);
        } else {
            // The OK row needs all four obstacles to be absent. Otherwise each obstacle below gets
            // its own NG row, so CC plus BCC gives two.
            if (!job.m_speed && !f.listIsCsv && !job.m_ccAdd && !job.m_bccAdd)
                add("暗号化(名簿）"_sj, true);
            if (job.m_speed)
                add("暗号化不可(高速送信)"_sj, false);
            if (f.listIsCsv)
                add("暗号化不可(CSVファイル)"_sj, false);
            if (job.m_ccAdd)
                add("暗号化不可(CC先)"_sj, false);
            if (job.m_bccAdd)
                add("暗号化不可(BCC先)"_sj, false);
        }
    }
    if (job.m_digitalSign) {
        if (f.externalBody) {
            // Without a usable certificate the three detail rows are left out, since their facts
            // describe a trial signing that did not succeed.
            add("電子署名不可(外部編集本文ﾌｧｲﾙ)"_sj, false);
        } else if (job.m_signName.empty() || !f.signError.empty()) {
            add("電子署名の証明書"_sj, false);
        } else {
            add("電子署名の設定"_sj, true);
            add("　証明書キー用途"_sj, f.signKeyUsage);
            add("　証明書メールアドレスと送付元メールアドレスの一致"_sj,
                !job.m_mail.empty() && MatchPrefixNoCase(job.m_signName, job.m_mail) != 0);
            add("　秘密キー保持"_sj, f.signPrivateKey);
        }
    }
    // An HTML body counts by what a text-only receiver reads; line ends alone are empty.
    const std::string& body = f.htmlBody ? f.textPreview : job.m_body;
    // "\r\n\r\n" counts as no body, but a single space is enough for one.
    const bool hasBody = body.find_first_not_of("\r\n") != std::string::npos;
    add("本文の有無"_sj, hasBody);
    add("Subjectの有無"_sj, !job.m_subject.empty());
    add("送信ｻｰﾊﾞｰの指定"_sj, !job.m_srvr.empty() && f.serverKnown);
    add("送付元ﾒｰﾙｱﾄﾞﾚｽの指定"_sj, !job.m_mail.empty());
    add("送付元名前の指定"_sj, !job.m_senderName.empty());
    if (job.m_ccAdd)
        add("CCﾒｰﾙｱﾄﾞﾚｽの指定"_sj, !job.m_cc.empty());
    if (job.m_bccAdd)
        add("BCCﾒｰﾙｱﾄﾞﾚｽの指定"_sj, !job.m_bcc.empty());
    if (job.m_speed) {
        if (job.m_ccAdd && !job.m_ccTop)
            add("CCの全付加指定(高速送信)"_sj, false);
        if (job.m_bccAdd && !job.m_bccTop)
            add("BCCの全付加指定(高速送信)"_sj, false);
        if (job.m_speedTo.empty())
            add("送信先名未設定(高速送信)"_sj, false);
        if (job.m_speedNo == 0)
            add("高速送信件数"_sj, false);
    }
    if (f.attachments)
        add("添付ﾌｧｲﾙの存在"_sj, !(f.checkBits & 0x10));
    if (hasBody) {
        if (job.m_speed) {
            if (job.m_textCond)
                add("本文内の条件文使用不可(高速送信、設定)"_sj, false);
            if (f.insertCount != 0)
                add("本文内の予約語使用不可(高速送信)"_sj, false);
        } else if (job.m_textCond && f.conditionsChecked) {
            // Conditions that were not run give no row, rather than an OK nobody tested.
            add("本文内の条件文"_sj, !f.conditionsFaulty);
        }
        // Either bit alone gives NG: 0x40 fails here, while 0x10 concerns only the attachment row
        // above.
        add("本文の内容"_sj, !(f.checkBits & (0x100 | 0x40)));
    }
    // An empty subject already has its NG row, so its content is not judged again.
    if (!job.m_subject.empty() && (f.checkBits & (0x80 | 0x20)))
        add("Subjectの内容"_sj, false);
    if (f.checkBits & 0x800)
        add("差し込み不可(高速送信)"_sj, false);
    if (f.checkBits & 0x200)
        add("メールヘッダー"_sj, false);
    return rows;
}

} // namespace brl
