// The send job: everything one broadcast send, timed send, preview or check needs, with the
// recipient currently being merged. A plain value record; every send works on its own copy.
#pragma once

#include <array>
#include <string>

#include "core/project_record.h"
#include "platform/codec_jis.h"

// Members in the order of the record; the comment names the project key a member is copied
// from (ExchangeJobAndProject), or where else it comes from. Texts are CP932. Copies are
// member by member (the compiler's copy), so a copy keeps all 100 comments and 5 keys.
class CSendJob {
public:
    static constexpr int kComments = 100;
    static constexpr int kKeys = 5;

    int m_row = 0;                          // row of the recipient in the list it came from
    std::string m_projectName;              // the project's name
    std::string m_mailFrom;                 // MAIL FROM: SrvMail of the project's server entry
    int m_lMode = 0;                        // LMode: session trace 0 none, 1 normal, 2 detailed
    int m_tMode = 0;                        // TMode: test mode 0 off, 1 no send, 2 no connect
    int m_csv = 0;                          // Csv: the list is a CSV file (1) or a folder (0)
    int m_htmlMode = 0;                     // HtmlMode: 0 text, 1 stored mail file, 2 HTML
    std::string m_file;                     // File: address-list file or folder
    int m_listCond = 0;                     // ListCond
    int m_keySrc = 0;                       // KeySrc
    int m_nsnd = 0;                         // Nsnd
    int m_uniq = 0;                         // Uniq
    int m_csvItem = 0;                      // CsvItem
    int m_csvCol = 0;                       // CsvCol
    int m_csvSep = 0;                       // CsvSep
    int m_tIndx = 0;                        // TIndx
    int m_ftpDir = 0;                       // FtpDir
    CFtpLocation m_ftp;                     // the project's FTP location
    std::string m_text;                     // Text: the body file (also the body combo's path)
    std::string m_prjText;                  // PrjText
    int m_autoRet = 0;                      // AutoRet
    int m_autoRetCnt = 0;                   // AutoRetCnt
    int m_priority = 0;                     // 0 high, 1 normal, 2 low (priority combo)
    int m_textCond = 0;                     // TextCond (the conditions check box)
    int m_beta = 0;                         // Beta (the run-on text check box)
    int m_openReq = 0;                      // OpenReq
    std::string m_kaihuMail;                // KaihuMail
    int m_respFlag = 0;                     // RespFlag: honorific mask 1 body, 2 subject, 4 To
    std::string m_respStr;                  // RespStr: the honorific
    int m_keitai = 0;                       // the body is a mobile-phone mail
    std::string m_srvr;                     // Srvr: identity of the project's server entry
    int m_speed = 0;                        // Speed: fast sending
    int m_speedNo = 0;                      // SpeedNo
    int m_serverCruse = 0;                  // ServerCruse
    std::string m_speedTo;                  // SpeedTo
    int m_time = 0;                         // Time: pause before each mail, ms
    int m_digitalSign = 0;                  // DigitalSign
    int m_enc = 0;                          // Enc
    std::string m_signName;                 // SignName
    std::string m_signDspName;              // SignDspName
    std::string m_encName;                  // EncName
    std::string m_encDspName;               // EncDspName
    std::array<std::string, kKeys> m_key;   // Key1-Key5: values of <KEY1>-<KEY5>
    std::string m_sign;                     // Sign: the file <SIGNP> inserts
    std::string m_mail;                     // Mail: sender address (<MYMAIL>)
    std::string m_senderName;               // Name: sender name (<MYNAME>)
    std::string m_rply;                     // Rply
    int m_ccAdd = 0;                        // CcAdd
    int m_bccAdd = 0;                       // BCcAdd
    int m_ccTop = 0;                        // CcTop
    int m_bccTop = 0;                       // BCcTop
    std::string m_cc;                       // Cc
    std::string m_bcc;                      // Bcc
    std::string m_subject;                  // subject before merging
    unsigned m_subjectJisForms = 0;         // the subject's forms of 〜 − ‖ — ¢ £ ¬ as typed (Cp932ToUtf8)
    brl::JisFormsEach m_subjectJisFormsEach; // and where it holds both forms of one, each one's (JisFormsOfUtf8)
    std::string m_attf;                     // attachment paths joined by "|"
    std::string m_body;                     // body before merging
    unsigned m_jisForms = 0;                // the body file's forms of 〜 − ‖ — ¢ £ ¬ (Cp932ToUtf8)
    brl::JisFormsEach m_jisFormsEach;       // and where it holds both forms of one, each one's (JisFormsOfUtf8)
    std::array<std::string, kComments> m_comment;   // comment columns 1-100 of the recipient
    std::string m_address;                  // the recipient's address
    std::string m_toName;                   // the recipient's name
    std::string m_toLine;                   // "To: name<address>" or "To: address"
};
