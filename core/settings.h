// The program's settings (Ini.txt: general settings and the mail-server entries;
// Iniv.txt: window, pane and font values) and their load and save.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/server_entry.h"

namespace brl {

// The version written as "Ver"; another value read back marks a version change.
inline constexpr std::string_view kSettingsVersion = "1.17";

// Start state of the main window as the settings load changes it.
inline constexpr int kRunStateVersionChanged = 2;

// Every setting of the two files. The comment names the key; texts are CP932.
// The main window owns one record; a worker saves it through SaveSettings.
struct MainSettings {
    // ---- Ini.txt, in the order written ----
    std::uint8_t m_seqNo = 0;                  // SeqNo: one-byte counter for mail file names
    int m_syFlag = 0xC;                        // SyFlag
    int m_syKind = 0;                          // SyKind
    int m_interval = 5;                        // Interval: minutes of the periodic timer
    int m_aRead = 2;                           // ARead: seconds before a shown mail is read
    int m_bpFlag2 = 0x400;                     // BpFlag2
    int m_bpFlag = static_cast<int>(0x84040200u);   // BpFlag
    int m_autDelDust = 0;                      // AutDelDust
    int m_autDelSpam = 0;                      // AutDelSpam
    int m_autBackup = 0;                       // AutBackup
    int m_goFlag = 0x1C;                       // GoFlag
    std::string m_goDir;                       // GoDir
    int m_backFlag = 0;                        // BackFlag
    int m_autoCol = 72;                        // AutoCol: wrap column of the compose window
    std::string m_backDir;                     // BackDir
    std::string m_backupDir;                   // BackupDir (SetFolderDefaults: <settings>/Backup)
    std::string m_editor = "/usr/bin/xdg-open";   // Editor: the external editor
    std::string m_findWord;                    // FindWord
    std::string m_editorPara;                  // EditorPara
    std::string m_windowsMailDir;              // WindowsMailDir
    int m_brelFlag = 7;                        // BrelFlag
    int m_condUpLowT = 0;                      // CondUpLowT
    int m_condWCardT = 0;                      // CondWCardT
    std::string m_ftpHost;                     // FtpHost
    std::string m_ftpAcc;                      // FtpAcc
    std::string m_ftpPass;                     // FtpPass (clear here, scrambled on disk)
    std::string m_ftpFol;                      // FtpFol
    std::string m_nSendCsv;                    // NSendCsv
    int m_nSendColom = 0;                      // NSendColom
    int m_nSendTop = 0;                        // NSendTop
    int m_nSendDlm = 0;                        // NSendDlm
    int m_itInterval = 1500;                   // ITINTERVAL
    int m_itPrevWnd = 0;                       // ITPREVWND
    std::string m_proxy;                       // Proxy
    int m_cdUniq = 1;                          // CDUNIQ
    int m_cdFilter = 0;                        // CDFILTER
    int m_cdNSend = 0;                         // CDNSEND
    int m_cdCond = 0;                          // CDCOND
    int m_cdDevide = 0;                        // CDDEVIDE
    int m_cdCount = 800;                       // CDCOUNT
    int m_cdCsvSeq = 0;                        // CDCSVSEQ
    int m_cdCsvIndex = 0;                      // CDCSVINDEX
    int m_cdCsvTab = 0;                        // CDCSVTAB
    std::string m_computerName;                // ComputerName: taken from the system at every save
    std::string m_maxDsp;                      // MaxDsp: start-up password as a hash record (startup_password.h)
    std::string m_bpResp;                      // BpResp: honorific (constructor: "様")
    int m_sigDefault = 0;                      // SigDefault
    int m_sigQuotes = 0;                       // SigQuotes
    int m_dtFlag = 0;                          // DtFlag: written, never read
    int m_firstStart = 0;                      // FirstStart: counted up at every exit

    // Read from Ini.txt, never written (portable-player synchronisation).
    std::string m_imageFol;                    // ImageFol
    std::string m_pspSyncFol;                  // PspSyncfol
    std::string m_syncExt = "txt";             // Syncext
    int m_syMaxCntIPod = 10;                   // SyMaxcntiPod
    int m_syMaxCntPsp = 10;                    // SyMaxcntPsp

    // ---- Iniv.txt, in the order written ----
    std::array<int, 10> m_lastCond{};          // LastCond (the third is written as 0, not read)
    std::array<int, 4> m_fontm{-13, 128, 400, 0};   // Fontm: height, charset, weight, italic
    std::string m_fontmf;                      // Fontmf (constructor: "ＭＳ ゴシック")
    std::array<int, 4> m_fontl{-12, 128, 400, 0};   // Fontl
    std::string m_fontlf;                      // Fontlf (constructor: "メイリオ")
    std::array<int, 4> m_fontw{-12, 128, 100, 0};   // Fontw
    std::string m_fontwf;                      // Fontwf (constructor: "メイリオ")
    int m_smdFont = 0;                         // SMDFont
    int m_srvNo = -1;                          // SrvNo: server entry selected last
    std::array<int, 4> m_meiboRect{};          // MeiboRect: left, top, right, bottom
    std::array<int, 4> m_meiboRect2{};         // MeiboRect2
    std::array<int, 4> m_prevRect{};           // PrevRect
    std::array<int, 4> m_keitaiRect{};         // KeitaiRect
    // WindowPos: left, top, width, height, three pane sizes, view mode, four pane sizes.
    std::array<int, 12> m_windowPos{0, 0, 1070, 802, 350, 350, 300, 10, 580, 860, 520, 400};
    std::array<int, 4> m_dSign{1, 1, 0, 0};    // DSign
    int m_itWidth = -1;                        // ITWIDTH

    // Read from Iniv.txt, never written.
    std::string m_webHome = "https://mail.google.com/mail/u/0/#inbox";   // WebHome
    std::string m_webHomeName;                 // WebHomeName
    std::string m_webHomeIconUrl;              // WebHomeIconUrl

    MainSettings();

    // Defaults that depend on the environment: BackupDir = <settingsFolder>/Backup.
    void SetFolderDefaults(const std::string& settingsFolder);
    // The three fonts for the main window's system class (4: the current desktop set).
    void SetFontDefaults(int osKind);
};

// Ini.txt and Iniv.txt as bytes, exactly as SaveSettings writes them (ComputerName is
// taken from the record as it is). Without passwords the two server passwords are left out.
std::string FormatIniText(const MainSettings& settings, const ServerTable& servers, bool withPasswords);
std::string FormatInivText(const MainSettings& settings);

// Reads the bytes of Ini.txt (then compacts the server entries to the front) or of
// Iniv.txt into the records; keys that do not occur keep their values. `runState`
// becomes 2 when "Ver" differs; Iniv.txt's "LastStartDir" makes it 0 unless it is 2.
void ParseIniText(std::string_view bytes, MainSettings& settings, ServerTable& servers, int& runState);
void ParseInivText(std::string_view bytes, MainSettings& settings, int& runState);

// The host name recorded as ComputerName.
std::string GetComputerName();

} // namespace brl

// 0 "<dataFolder>/Ini.txt", 1 "<dataFolder>/Iniv.txt", 2 "Ini.txt", 3 "Iniv.txt".
std::string GetIniFilePath(const std::string& dataFolder, int kind);

// When `number` is given and the line begins with `keyWithEquals`: *number = the decimal
// value after it (0 when none), returns true. Otherwise, when `text` is given, the line
// begins with the key and the value is neither empty nor begins with "(null)": *text =
// the value, returns true. Otherwise false.
bool MatchIniLine(std::string_view line, std::string_view keyWithEquals, int* number, std::string* text);

// Reads Ini.txt, then Iniv.txt, of the data folder. A missing file leaves every value
// as it was; bad lines are skipped. `runState` as for ParseIniText/ParseInivText.
void LoadSettings(const std::string& dataFolder, brl::MainSettings& settings, brl::ServerTable& servers,
                  int& runState);

// Writes Ini.txt (mode 0600: it holds passwords), then Iniv.txt, each to a temporary
// file renamed over the old one. Takes the computer name into the record first. Saves of
// all threads are serialised. Refuses with "設定のデータ異常です" when entry 0 lost its
// integrity word; a file that cannot be written shows the failure message with the file and
// the system's reason, and stops (the old file stays). Returns whether both files were written.
bool SaveSettings(const std::string& dataFolder, brl::MainSettings& settings, const brl::ServerTable& servers,
                  bool withPasswords = true);
