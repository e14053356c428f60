// The project record and the small records that project and folder settings embed:
// remote-list location, distribution rule and forwarding rule.
#pragma once

#include <array>
#include <string>

struct CListSlot;      // project/list_slots.h: the list slot that shows a project
struct CServerEntry;   // core/server_entry.h

// Where a remote address list lives. The password is held in clear in memory and
// stored in the ScramblePassword form.
struct CFtpLocation {
    std::string m_host;      // FtpHost
    std::string m_account;   // FtpAccount
    std::string m_pass;      // FtpPass
    std::string m_text4;     // used by the remote-list code
    std::string m_dir;       // FtpDir (custom.txt)
    std::string m_text6;     // used by the remote-list code
    std::string m_httpUrl;   // HttpUrl
    int m_flag = 0;          // FtpFlag
};

// A mail folder's distribution rule of received mail (custom.txt keys).
struct CDistRule {
    static constexpr int kKeyCount = 100;

    int m_distFlag = 0;                              // DistFlag
    int m_distKind = 0;                              // DistKind
    std::string m_distFrom;                          // DistFrom
    std::string m_distTom;                           // DistTom
    std::string m_distSrv;                           // DistSrv
    std::array<int, kKeyCount> m_distKeyFlag{};      // DistKeyFlag00-99
    std::array<std::string, kKeyCount> m_distKey;    // DistKey00-99
};

// A mail folder's automatic-forwarding settings (custom.txt keys).
struct CForwardRule {
    int m_forwardFlag = 0;                           // ForwardFlag
    int m_forwardLimitCr = 20;                       // ForwardLimitCr
    int m_forwardLimitSz = 200;                      // ForwardLimitSz
    std::string m_forwardTo;                         // ForwardTo
    std::string m_forwardCc;                         // ForwardCc
    std::string m_forwardStr = "_auto_forward_";     // ForwardStr
    std::string m_forwardFrom;                       // ForwardFrom
    CFtpLocation m_ftp;                              // FtpHost ... FtpPass
    std::string m_forwardStopStr;                    // ForwardStopStr
    std::string m_forwardStartStr;                   // ForwardStartStr
    int m_forwardToggle = 0;                         // ForwardToggle
};

// One project (the main window keeps 50). Fields are listed in the order of the
// keys of the project's Inifile.txt; the comment names the key. The defaults here are
// the construction defaults; Init sets the working defaults of a fresh project.
class CProject {
public:
    static constexpr int kMergeFiles = 10;
    static constexpr int kKeywords = 5;

    std::string m_name;                                  // the folder name; not stored
    std::string m_file;                                  // File
    int m_mpFileNG = 0;                                  // MPFileNG
    int m_mmFileNG = 0;                                  // MMFileNG
    std::array<std::string, kMergeFiles> m_mpFile;       // MPFile0-9
    std::array<std::string, kMergeFiles> m_mmFile;       // MMFile0-9
    int m_listCond = 0;                                  // ListCond
    int m_keySrc = 0;                                    // KeySrc
    std::string m_keySrcS;                               // KeySrcS
    std::string m_keySrcJ;                               // KeySrcJ
    std::string m_keySrcN;                               // KeySrcN
    std::string m_keySrcM;                               // KeySrcM
    int m_nsnd = 0;                                      // Nsnd (Init: 1)
    int m_uniq = 0;                                      // Uniq (Init: 1)
    int m_csvCol = 0;                                    // CsvCol (Init: -1)
    int m_csvItem = 0;                                   // CsvItem (Init: -1)
    int m_spare1 = 0;                                    // copied, not stored
    int m_csvSep = 0;                                    // CsvSep
    int m_tIndx = 0;                                     // TIndx
    int m_ftpDir = 0;                                    // FtpDir (a switch here)
    CFtpLocation m_ftp;                                  // only FtpPass is stored
    std::string m_text;                                  // Text
    std::string m_prjText;                               // PrjText
    int m_autoRet = 0;                                   // AutoRet
    int m_autoRetCnt = 0;                                // AutoRetCnt (Init: 72)
    int m_priority = 0;                                  // Priority (Init: 3)
    int m_textCond = 0;                                  // TextCond
    int m_beta = 0;                                      // Beta
    int m_openReq = 0;                                   // OpenReq
    std::string m_kaihuMail;                             // KaihuMail
    int m_respFlag = 0;                                  // RespFlag (Init: 4)
    std::string m_respStr;                               // RespStr (Init: "様")
    int m_spare2 = 0;                                    // not stored
    std::string m_srvr;                                  // Srvr (Init: server 0's identifier)
    int m_speed = 0;                                     // Speed
    int m_speedNo = 0;                                   // SpeedNo (Init: 10)
    std::string m_speedTo;                               // SpeedTo
    int m_serverCruse = 0;                               // ServerCruse
    int m_time = 0;                                      // Time (Init: 1500)
    int m_digitalSign = 0;                               // DigitalSign
    std::string m_signName;                              // SignName
    std::string m_signDspName;                           // SignDspName
    int m_enc = 0;                                       // Enc
    std::string m_encName;                               // EncName
    std::string m_encDspName;                            // EncDspName
    std::array<std::string, kKeywords> m_key;            // Key1-Key5
    std::string m_sign;                                  // Sign
    std::string m_mail;                                  // Mail (Init: server 0's address)
    std::string m_senderName;                            // Name (Init: server 0's name)
    std::string m_rply;                                  // Rply (Init: server 0's reply address)
    int m_ccAdd = 0;                                     // CcAdd
    int m_bccAdd = 0;                                    // BCcAdd
    int m_ccTop = 0;                                     // CcTop
    int m_bccTop = 0;                                    // BCcTop
    std::string m_cc;                                    // Cc
    std::string m_bcc;                                   // Bcc
    int m_csv = 0;                                       // Csv (written twice)
    int m_lMode = 0;                                     // LMode (kept by Init)
    int m_tMode = 0;                                     // TMode (kept by Init)
    int m_htmlMode = 0;                                  // HtmlMode
    int m_htmlSubMode = 0;                               // not stored
    int m_bColor = 0xFFFFFF;                             // BColor (0x00BBGGRR)
    int m_cCoror = 0;                                    // CCoror (0x00BBGGRR)
    int m_sortItem = 0;                                  // SortItem (Init: 2)
    int m_sortSeq = 0;                                   // SortSeq (Init: 1)
    int m_flag = 0;                                      // Flag
    std::string m_listItem;                              // ListItem
    std::string m_colom;                                 // Colom: "%d " per column (kept by Init)

    CListSlot* m_listSlot = nullptr;                     // the slot showing the list; not stored
    CProject* m_live = nullptr;                          // the record a copy came from; not stored

    // Resets the record to the defaults of a fresh project. The sender fields and the
    // server come from mail-server entry 0. LMode, TMode, Colom and m_live are kept.
    void Init(const std::string& srvIdent, const std::string& senderName,
              const std::string& senderMail, const std::string& replyMail);
    // The same with the fields of mail-server entry 0.
    void Init(const CServerEntry& server0);
};
