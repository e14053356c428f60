// The HTML send log: one Shift_JIS page per send in the data folder's Log folder, with the
// send's settings and one row per recipient, written piece by piece while the send runs.
#pragma once

#include "compose/send_job.h"

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

// What one entry of the log is given.
struct CSendLogRow {
    const CSendJob* job = nullptr;   // read by the settings entry
    std::string logPath;             // set by the head entry
    std::string address;
    std::string name;
    std::string remark;              // error text of a failed row or of an error stop
    int encryptionFailed = 0;
    int status = 0;                  // 1 success, 0 failure
    bool unknown = false;            // the result is not known: the mail may have arrived
    int cancelled = 0;               // the end entry notes the cancellation
};

namespace brl {

// Entry types of WriteSendLog.
enum SendLogEntry : int {
    kLogHead = 0,
    kLogSettings = 1,
    kLogRow = 2,
    kLogErrorEnd = 3,
    kLogEnd = 4,
    kLogServerChange = 5,
};

// What the settings table and the body copy read of the main window.
struct SendLogSettings {
    std::string dataFolder;          // the log goes to <dataFolder>/Log
    std::string fontFace;            // the font of the page's style
    bool timedSend = false;          // "タイマー送信、"
    int attachCertificate = 0;       // signing: the certificate goes with the mail
    int encryptForSelf = 0;          // encryption: a copy the sender can read
    std::string encAlgorithmName;    // the chosen content-encryption algorithm
    std::string encAlgorithmOid;
    // A stored mail file (body kind 1) rendered as an HTML page for the body copy; without it
    // no copy is made.
    std::function<std::string(const std::string& mailPath)> renderStoredMailHtml;
    // The moment of the file name and the start and end times; the system clock when empty.
    std::function<std::time_t()> clock;
};

} // namespace brl

class CSendLog {
public:
    explicit CSendLog(brl::SendLogSettings settings);
    ~CSendLog();   // an open log is finished as an ended send
    CSendLog(const CSendLog&) = delete;
    CSendLog& operator=(const CSendLog&) = delete;

    // 0 only when the head entry cannot create the file, else 1. Every type but the head
    // does nothing while no log is open.
    int WriteSendLog(int type, CSendLogRow& row);

    // A result row as the SMTP client reports it: the name may be an encoded header text.
    int WriteSendLogRecipientRow(int status, std::string_view name, std::string_view address,
                                 std::string_view error, int encryptionFailed);
    // A result row of a test-mode send; the name is taken as it is.
    int WriteSendLogTestRow(int status, std::string_view name, std::string_view address, std::string_view remark,
                            int encryptionFailed);
    // A result row of a mail whose result is not known ("不明"), with the reason in `remark`.
    int WriteSendLogUnknownRow(std::string_view name, std::string_view address, std::string_view remark);
    // The result cell of such a row.
    static std::string UnknownStatus();

    bool IsOpen() const { return m_open; }
    // A piece of the log could not be written (a full disk): the file ends with the last
    // whole piece and takes nothing more. ErrorText names the file and the cause.
    bool Failed() const { return !m_error.empty(); }
    const std::string& ErrorText() const { return m_error; }
    const std::string& Path() const { return m_path; }
    int RowCount() const { return m_rowNumber; }

    // Writes what is buffered (rows are collected and appended about once a second).
    void Flush();

    // One row of the result table at the local time of `when`; number 0 leaves the number
    // cell blank; `status` is "1", "0" or the text of a result that is not known. The name and the remark are taken as page text when `escaped`, else
    // escaped here.
    static std::string FormatResultRow(int number, std::time_t when, std::string_view status, std::string_view name,
                                       std::string_view address, std::string_view remark, bool escaped = false);

    // The value as it may stand in the page: & < > " as entities.
    static std::string Escape(std::string_view text);

private:
    bool WriteHead(CSendLogRow& row);
    void WriteSettings(const CSendJob& job);
    void WriteBodyRow(const CSendJob& job);
    void WriteRow(const CSendLogRow& row, bool serverChange);
    void Close();
    void Put(std::string_view text);
    std::time_t Now() const;

    brl::SendLogSettings m_settings;
    bool m_open = false;
    bool m_tableOpen = false;   // the result table awaits its end
    bool m_encrypting = false;
    int m_rowNumber = 0;
    std::string m_path;
    std::string m_pending;
    std::string m_error;
    int m_fd = -1;
    long long m_size = -1;   // of the open log, as appended; -1: not known yet
    std::time_t m_lastFlush = 0;
};
