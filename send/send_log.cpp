// The HTML send log.
#include "send/send_log.h"

#include "core/base64.h"
#include "core/sjis.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Builds one HTML page per send and appends to it while the send runs. The head entry creates the
// file and opens it; the settings entry then writes the settings and starts the result table, rows
// follow, and an end entry finishes and closes the page. Text passes from Put through m_pending to
// Flush, which is where the open file is appended to. The first error stays in m_error and stops
// further appends, but the calls go on returning normally, so a broken log does not halt the send.
// Pending text is flushed at this size at the latest.
constexpr std::size_t kFlushBytes = 64 * 1024;
const std::string kFullWidthBlank = "　"_sj;
const char* const kLabelCell = "<TR><TD bgcolor=#cbdcf9>";

// A text as printf's %s copies it: up to its first NUL.
std::string_view UpToNul(std::string_view text)
{
    // Without a NUL, find gives npos and substr returns the whole text.
    return text.substr(0, text.find('\0'));
}

std::tm LocalTm(std::time_t t)
{
    // localtime_r fills this local value instead of the static buffer localtime shares, so a later
    // conversion cannot change a result already taken.
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// "log_%04d年%02d月%02d日 %02d時%02d分%02d秒.htm"; a second send within the same second gets
// a number rather than replacing the first one's log.
std::string NewLogPath(const std::string& folder, const std::tm& tm)
{
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 are written as 2024 and 01.
    const std::string base =
        brl::Format("log_%04d%s%02d%s%02d%s %02d%s%02d%s%02d%s", tm.tm_year + 1900, "年"_sj, tm.tm_mon + 1, "月"_sj,
                    tm.tm_mday, "日"_sj, tm.tm_hour, "時"_sj, tm.tm_min, "分"_sj, tm.tm_sec, "秒"_sj);
    std::string path = brl::JoinPath(folder, base + ".htm");
    // The plain name is tried first, then "(2)", "(3)" and so on until a name is free.
    for (int n = 2; brl::PathExists(path); ++n)
        path = brl::JoinPath(folder, brl::Format("%s(%d).htm", base.c_str(), n));
    return path;
}

std::string TraceLevelText(int level)
{
    // Only 0 and 1 are tested; any other level is reported as the detailed log.
    if (level == 0)
        return "通信ログなし"_sj;
    if (level == 1)
        return "通信ログ（普通）"_sj;
    return "通信ログ（詳細）"_sj;
}

std::string TestModeText(int mode)
{
    // As with the trace level, any value but 0 and 1 falls to the last text, here the mode without
    // a server connection.
    if (mode == 0)
        return "テストモードなし"_sj;
    if (mode == 1)
        return "テストモード（サーバー接続あり）"_sj;
    return "テストモード（サーバー接続なし）"_sj;
}

// One row of the result table as the send hands it over.
CSendLogRow ResultRow(int status, std::string_view name, std::string_view address, std::string_view remark,
                      int encryptionFailed)
{
    // The views are copied into strings, so the row does not depend on the caller's buffers.
    CSendLogRow row;
    row.status = status;
    row.name = name;
    row.address = address;
    row.remark = remark;
    row.encryptionFailed = encryptionFailed;
    return row;
}

} // namespace

CSendLog::CSendLog(brl::SendLogSettings settings) : m_settings(std::move(settings)) {}

CSendLog::~CSendLog()
{
    // A log already ended has m_open false and gets no second ending. The default row carries no
    // cancellation, so the page ends like a completed send.
    if (m_open) {
        CSendLogRow end;
        WriteSendLog(brl::kLogEnd, end);
    }
}

std::time_t CSendLog::Now() const
{
    // Row times and the flush interval use this clock too, so a fixed clock also stops the flush
    // that a new second would cause.
    return m_settings.clock ? m_settings.clock() : std::time(nullptr);
}

std::string CSendLog::Escape(std::string_view text)
{
    // The four characters are below 0x40, so they never occur as the trail byte of a
    // double-byte character and a byte scan is exact.
    std::size_t plain = FindFirstOfBytes(text, "&<>\"");
    // Text without special characters, the common case, is copied whole and skips the loop.
    if (plain == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    out.append(text.substr(0, plain));
    // One pass over the source means an inserted "&" is not escaped again: "a<b" becomes "a&lt;b".
    // Calling Escape on that result would give "a&amp;lt;b", so each value must be escaped exactly
    // once.
    for (char c : text.substr(plain)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

void CSendLog::Put(std::string_view text)
{
    m_pending.append(text);
    const std::time_t now = Now();
    // The test is for a different second, not a later one, so a clock set back also causes a
    // flush.
    if (m_pending.size() >= kFlushBytes || now != m_lastFlush)
        Flush();
}

void CSendLog::Flush()
{
    // After a failed write nothing more goes in: the log ends with the last whole piece
    // rather than leaving a gap that would hide rows.
    if (!m_pending.empty() && m_fd >= 0 && m_error.empty() && !brl::AppendWholeToFd(m_fd, m_pending, m_path, &m_size))
        m_error = brl::FileErrorText(m_path, errno);
    // The buffer is emptied even when the write failed or no file is open; otherwise it would keep
    // growing for the rest of the send.
    m_pending.clear();
    m_lastFlush = Now();
}

int CSendLog::WriteSendLog(int type, CSendLogRow& row)
{
    // The head is handled before the open test because it is the entry that opens the log.
    if (type == brl::kLogHead)
        return WriteHead(row) ? 1 : 0;
    if (!m_open)
        return 1;
    switch (type) {
    case brl::kLogSettings:
        // Without a job nothing is written, and the result table is not started either.
        if (row.job)
            WriteSettings(*row.job);
        break;
    case brl::kLogRow:
        WriteRow(row, false);
        break;
    case brl::kLogServerChange:
        WriteRow(row, true);
        break;
    case brl::kLogErrorEnd:
        // The table end is written only if the settings entry opened the table, so a send that
        // stops before that still gets matching tags.
        if (m_tableOpen)
            Put("</TBODY></TABLE>\r\n");
        m_tableOpen = false;
        if (!row.remark.empty()) {
            Put("<br>");
            Put(Escape(row.remark));
            Put("<br>\r\n");
        }
        Put("</BODY></HTML>\r\n");
        Close();
        break;
    case brl::kLogEnd: {
        if (m_tableOpen)
            Put("</TBODY></TABLE>\r\n");
        m_tableOpen = false;
        if (row.cancelled)
            Put(brl::Format("<br>%s<br>\r\n", "途中キャンセルしました"_sj));
        // The end time is read when this entry is handled. Close then clears m_open, so later
        // entries other than a head are ignored.
        const std::tm tm = LocalTm(Now());
        Put(brl::Format("<br>%s%04d/%02d/%02d %02d:%02d:%02d<br>\r\n", "送信終了日時："_sj, tm.tm_year + 1900,
                        tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec));
        Put("</BODY></HTML>\r\n");
        Close();
        break;
    }
    default:
        break;
    }
    return 1;
}

bool CSendLog::WriteHead(CSendLogRow& row)
{
    // m_fd holds a single descriptor, so an earlier log must be flushed and closed before a new
    // one takes its place.
    if (m_open)
        Close();
    const std::string folder = brl::JoinPath(m_settings.dataFolder, "Log");
    if (!brl::CreateDirectories(folder))
        return false;
    // One reading serves both the file name and the start time, so the two agree.
    const std::time_t now = Now();
    const std::tm tm = LocalTm(now);
    const std::string path = NewLogPath(folder, tm);

    const std::string face = Escape(m_settings.fontFace);
    std::string head = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n";
    head += "<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\r\n";
    head += brl::Format("<STYLE>\r\n<!--\r\nBODY{\r\nfont-size : 10pt; font-family : \"%s\";}\r\n"
                        "TABLE{ font-size : 10pt; font-family : \"%s\";}\r\n"
                        "TEXTAREA{ font-size : 10pt; font-family : \"%s\";}\r\nDIV{ color : black;}\r\n-->\r\n"
                        "</STYLE>",
                        face.c_str(), face.c_str(), face.c_str());
    head += brl::Format("<TITLE>%s %s</TITLE></HEAD>\r\n", "Brelvane Mailer", "同報メールログ"_sj);
    head += "<BODY bgcolor=#f0f8ff>\r\n";
    head += brl::Format("<h3>%s(%s) %s</h3><BR>", "Brelvane Mailer", "1.17", "同報メール送信ログ"_sj);
    head += brl::Format("%s%04d/%02d/%02d %02d:%02d:%02d<br><br>\r\n", "送信開始日時："_sj, tm.tm_year + 1900,
                        tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    // The head is written as a complete file first. The open below has no O_CREAT and relies on
    // that file existing; O_APPEND then puts each later piece after the head.
    if (!brl::WriteFileAtomic(path, head))
        return false;
    m_fd = ::open(brl::ToSystemPath(path).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    m_size = -1;
    m_path = path;
    m_open = true;
    m_tableOpen = false;
    m_rowNumber = 0;
    m_pending.clear();
    // If the reopening fails, the head still counts as written and the log as open. The error is
    // kept, Flush drops what follows, and the caller learns of it through Failed.
    m_error = m_fd < 0 ? brl::FileErrorText(path, errno) : std::string();
    m_lastFlush = now;
    row.logPath = path;
    return true;
}

void CSendLog::WriteSettings(const CSendJob& job)
{
    // Both helpers escape the value themselves, so callers pass raw text. The second uses a
    // TEXTAREA for values that can be long or span lines; escaping keeps a "</TEXTAREA>" in the
    // value from ending the field.
    auto plain = [&](const char* label, const std::string& value) {
        Put(brl::Format("%s%s</TD><TD>%s</TD></TR>\r\n", kLabelCell, label, Escape(value).c_str()));
    };
    auto area = [&](const char* label, const std::string& value) {
        Put(brl::Format("%s%s</TD><TD><TEXTAREA cols=60 rows=1>%s</TEXTAREA></TD></TR>\r\n", kLabelCell, label,
                        Escape(value).c_str()));
    };

    Put("<TABLE border=1><TBODY>\r\n");
    plain("プロジェクト名"_sj, job.m_projectName);
    plain("名簿フォルダ"_sj, job.m_file);
    plain("本文ファイル"_sj, job.m_text);
    plain("送信サーバー"_sj, job.m_srvr);
    plain("送信オプション"_sj, TraceLevelText(job.m_lMode) + "," + TestModeText(job.m_tMode));
    plain("送信種別"_sj, std::string(m_settings.timedSend ? "タイマー送信、"_sj : "") +
                            (job.m_speed ? "高速送信"_sj : "通常送信"_sj));
    if (job.m_speed)
        plain("高速送信件数"_sj, brl::Format("%d", job.m_speedNo));
    // 0 is high and 2 is low; any other value is shown as normal.
    plain("重要度"_sj, job.m_priority == 0 ? "高"_sj : job.m_priority == 2 ? "低"_sj : "普通"_sj);
    plain("送信間隔"_sj, brl::Format("%d %s", job.m_time, "ミリ秒"_sj));
    if (job.m_digitalSign)
        plain("電子署名"_sj, brl::Format("%s%s , %s", "証明書:"_sj, job.m_signDspName.c_str(),
                                         m_settings.attachCertificate ? "電子証明書:付加"_sj
                                                                      : "電子証明書:付加しない"_sj));
    // Kept for WriteRow, which does not see the job and reports a failed encryption only when the
    // job asked for it.
    m_encrypting = job.m_enc != 0;
    if (job.m_enc)
        plain("暗号化"_sj,
              brl::Format("%s%s , %s%s[%s] , %s", "証明書:"_sj,
                          job.m_encDspName.empty() ? "無し"_sj : job.m_encDspName.c_str(), "暗号化アルゴリズム:"_sj,
                          m_settings.encAlgorithmName.c_str(), m_settings.encAlgorithmOid.c_str(),
                          m_settings.encryptForSelf ? "自分用の暗号化:有り"_sj : "自分用の暗号化:無し"_sj));
    plain("敬称挿入"_sj, job.m_respFlag ? job.m_respStr : std::string("なし"_sj));
    if (!job.m_cc.empty())
        area("CC", job.m_cc);
    if (!job.m_bcc.empty())
        area("BCC", job.m_bcc);
    if (!job.m_rply.empty())
        area("返信メールアドレス"_sj, job.m_rply);
    if (!job.m_attf.empty())
        area("添付ファイル"_sj, job.m_attf);
    if (job.m_speed)
        area("送信先名(共通)"_sj, job.m_speedTo);
    area("送付元(差出人)"_sj, FormatNameAndAddress(job.m_senderName, job.m_mail));
    area("件名"_sj, job.m_subject);
    WriteBodyRow(job);

    Put("</TBODY></TABLE>\r\n");
    Put(brl::Format("<br><b>%s</b><br>\r\n", "送信結果"_sj));
    Put("<TABLE border=1><TBODY>\r\n");
    Put(brl::Format("<TR><TD bgcolor=#cbdcf9 align=center>No.</TD><TD bgcolor=#cbdcf9 align=center>%s</TD>"
                    "<TD bgcolor=#cbdcf9 align=center>%s</TD><TD bgcolor=#cbdcf9 align=center>%s</TD>"
                    "<TD bgcolor=#cbdcf9 align=center>%s<BR>%s</TD><TD bgcolor=#cbdcf9 align=center>%s</TD></TR>\r\n",
                    "時刻"_sj, "名前"_sj, "メールアドレス"_sj, "成功:1"_sj, "失敗:0"_sj, "その他"_sj));
    // From here the page has an open table that an end entry must close. The flush below puts all
    // settings on file before the first result arrives.
    m_tableOpen = true;
    m_rowNumber = 0;
    Flush();
}

void CSendLog::WriteBodyRow(const CSendJob& job)
{
    std::string copyName;
    if (job.m_htmlMode != 0) {
        const std::string folder = brl::JoinPath(m_settings.dataFolder, "Log", "Html");
        brl::CreateDirectories(folder);
        std::string path;
        // The search starts at 00000000.htm for each send and takes the first free number, so a
        // gap left by a deleted copy is filled again.
        for (int n = 0;; ++n) {
            copyName = brl::Format("%08d.htm", n);
            path = brl::JoinPath(folder, copyName);
            if (!brl::PathExists(path))
                break;
        }
        bool copied = false;
        // Kind 1 renders the stored mail named by m_text, while kind 2 writes m_body as it is. Any
        // other nonzero kind makes no copy.
        if (job.m_htmlMode == 1) {
            if (m_settings.renderStoredMailHtml)
                copied = brl::WriteFileAtomic(path, m_settings.renderStoredMailHtml(job.m_text));
        } else if (job.m_htmlMode == 2) {
            copied = brl::WriteFileAtomic(path, job.m_body);
        }
        // Clearing the name selects the row without a link, so the page does not point to a copy
        // that was not written.
        if (!copied)
            copyName.clear();
    }
    // The link is relative to the Log folder where the page lies, so it still works when the data
    // folder is moved as a whole. The body text is shown in either case.
    if (!copyName.empty())
        Put(brl::Format("<TR><TD bgcolor=#cbdcf9><a href=\"%s\" target=blank>%s</a></TD>"
                        "<TD><TEXTAREA cols=60 rows=10>%s</TEXTAREA></TD></TR>\r\n",
                        Escape("Html/" + copyName).c_str(), "本文"_sj, Escape(job.m_body).c_str()));
    else
        Put(brl::Format("%s%s</TD><TD><TEXTAREA cols=60 rows=10>%s</TEXTAREA></TD></TR>\r\n", kLabelCell,
                        "本文"_sj, Escape(job.m_body).c_str()));
}

void CSendLog::WriteRow(const CSendLogRow& row, bool serverChange)
{
    const std::time_t now = Now();
    // The remark starts as a full-width blank so that the cell is not empty. A failed encryption
    // replaces it, and the error text of a failed or unknown row replaces that in turn. A row with
    // status 1 that is not unknown does not show its remark.
    std::string remark = kFullWidthBlank;
    if (m_encrypting && row.encryptionFailed)
        remark = "暗号化:失敗"_sj;
    if ((row.status == 0 || row.unknown) && !row.remark.empty())
        remark = Escape(row.remark);
    const std::string name = row.name.empty() ? kFullWidthBlank : Escape(row.name);
    // A server change uses the table's columns differently: the fixed word stands under the name
    // and row.name under the address. It returns before the counter, so after row 5 the next mail
    // is still number 6.
    if (serverChange) {
        const std::tm tm = LocalTm(now);
        const std::string time = brl::Format("%02d:%02d:%02d\r\n", tm.tm_hour, tm.tm_min, tm.tm_sec);
        Put(brl::Format("<TR><TD align=center>%s</TD><TD>%s</TD><TD width=210>%s</TD><TD width=210>%s</TD>"
                        "<TD align=center>%d</TD><TD align=center>%s</TD></TR>\r\n",
                        kFullWidthBlank.c_str(), time.c_str(), "ServerChange", name.c_str(), row.status,
                        remark.c_str()));
        return;
    }
    ++m_rowNumber;
    std::string status;
    if (row.unknown)
        status = UnknownStatus();
    else
        brl::AppendDecimal(status, row.status);
    // Name and remark are already page text here, hence the true; escaping them again would show
    // entities to the reader. The address is passed raw because FormatResultRow escapes it in
    // either case.
    Put(FormatResultRow(m_rowNumber, now, status, name, row.address, remark, true));
    // Each result reaches the file at once, so that the log of a send that was killed lists
    // every mail the server took.
    Flush();
}

std::string CSendLog::FormatResultRow(int number, std::time_t when, std::string_view status, std::string_view name,
                                      std::string_view address, std::string_view remark, bool escaped)
{
    // Written out piece by piece rather than through printf, once per mail of a send. The
    // texts end at a NUL as printf's %s ended them.
    const std::tm tm = LocalTm(when);
    std::string out;
    // Only an estimate of markup and text to save reallocations; a longer row still fits because
    // the string grows.
    out.reserve(160 + name.size() + 2 * address.size() + remark.size());
    out += "<TR><TD align=center>";
    if (number > 0)
        brl::AppendDecimal(out, number);
    else
        out += kFullWidthBlank;
    out += "</TD><TD>";
    brl::AppendDecimal(out, tm.tm_hour, 2);
    out += ':';
    brl::AppendDecimal(out, tm.tm_min, 2);
    out += ':';
    brl::AppendDecimal(out, tm.tm_sec, 2);
    out += "\r\n</TD><TD width=210>";
    // With escaped set, an empty name stays empty, so the caller must supply the blank, as
    // WriteRow does. Otherwise it is filled in here.
    if (escaped)
        out += UpToNul(name);
    else
        out += name.empty() ? kFullWidthBlank : Escape(UpToNul(name));
    out += "</TD><TD width=210>";
    out += Escape(UpToNul(address));
    out += "</TD><TD align=center>";
    out += UpToNul(status);
    out += "</TD><TD align=center>";
    // Both branches become a view. The string made by Escape lives until the end of this
    // statement, long enough to be appended, but the view must not be stored for later use.
    out += escaped ? UpToNul(remark) : Escape(UpToNul(remark));
    out += "</TD></TR>\r\n";
    return out;
}

void CSendLog::Close()
{
    // Buffered text must go out before the sync and the close. Each step records an error only if
    // none is held, so the first cause is the one reported.
    Flush();
    if (m_fd >= 0) {
        // A full disk may first show at the flush or the close.
        if (!brl::SyncFd(m_fd, m_path) && m_error.empty())
            m_error = brl::FileErrorText(m_path, errno);
        if (::close(m_fd) != 0 && m_error.empty())
            m_error = brl::FileErrorText(m_path, errno);
    }
    // Path, error text and row count are left alone, so they can still be read after the end.
    m_fd = -1;
    m_open = false;
    m_tableOpen = false;
}

int CSendLog::WriteSendLogRecipientRow(int status, std::string_view name, std::string_view address,
                                       std::string_view error, int encryptionFailed)
{
    // The name is decoded before the row is built, so WriteRow escapes the readable text. The
    // result is 0 even when no log is open or a write fails.
    CSendLogRow row = ResultRow(status, brl::DecodeHeaderForNames(name), address, error, encryptionFailed);
    WriteSendLog(brl::kLogRow, row);
    return 0;
}

std::string CSendLog::UnknownStatus()
{
    return "不明"_sj;
}

int CSendLog::WriteSendLogUnknownRow(std::string_view name, std::string_view address, std::string_view remark)
{
    CSendLogRow row = ResultRow(0, name, address, remark, 0);
    // Status 0 is only a filler: the flag makes WriteRow print the unknown text instead and show
    // the remark.
    row.unknown = true;
    WriteSendLog(brl::kLogRow, row);
    return 0;
}

int CSendLog::WriteSendLogNoteRow(std::string_view name, std::string_view address, std::string_view remark)
{
    // This row bypasses WriteSendLog, so it tests for an open log itself. Number 0 leaves the
    // number cell blank and RowCount unchanged, and the raw texts are escaped by FormatResultRow.
    if (m_open) {
        Put(FormatResultRow(0, Now(), "誤り"_sj, name, address, remark));
        Flush();
    }
    return 0;
}

int CSendLog::WriteSendLogTestRow(int status, std::string_view name, std::string_view address,
                                  std::string_view remark, int encryptionFailed)
{
    // The row passes through WriteRow, so a remark given with status 1 is not shown.
    CSendLogRow row = ResultRow(status, name, address, remark, encryptionFailed);
    WriteSendLog(brl::kLogRow, row);
    return 0;
}
