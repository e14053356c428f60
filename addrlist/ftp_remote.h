// Address lists kept on an FTP server: the connection with its password prompt, the list
// paths ("ftp://" + folder + "/" + name, never the host), the download of a remote CSV list,
// and CFolderFind, the finder that walks a local folder or a folder of the server.
#pragma once

#include "platform/ftp_client.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

// The remote-list settings as they stand: FtpHost, FtpAcc, FtpPass (when empty, the password
// remembered for this run) and FtpFol.
struct FtpRemoteSettings {
    std::string host;
    std::string account;
    std::string password;
    std::string folder;
};

struct FtpPasswordAnswer {
    bool ok = false;        // false: "中止する" or the dialog closed
    std::string password;   // CP932
    bool save = false;      // "パスワードを保存する(&S)"
};

// What the remote lists borrow from the main window. Every member may be empty.
struct FtpRemoteAccess {
    std::function<FtpRemoteSettings()> settings;
    // The password prompt "パスワードの入力" with the host as its server; may be called from a
    // worker, the main window shows it on its own thread.
    std::function<FtpPasswordAnswer(const std::string& host)> askPassword;
    // A password that logged in after the prompt: to FtpPass (saved) or kept for this run.
    std::function<void(const std::string& password, bool save)> keepPassword;
    long connectTimeout = 20;
    long stallTimeout = 60;
};

enum class FtpConnectResult {
    kOk,
    kNotFtp,       // "接続先はFTPではありません"
    kInvalidUrl,   // "URLが不正です"
    kFailed,       // "FTP 接続に失敗しました": no server, or the prompt was cancelled
};

// Connects with the settings; a refused login asks for the password (OK with an empty one asks
// again) and tries again until it logs in or the prompt is cancelled. `url` gets the server's
// URL for the status text.
FtpConnectResult ConnectRemote(const FtpRemoteAccess& access, std::unique_ptr<FtpSession>& session,
                               std::string& url, const std::atomic<bool>* stop = nullptr);

// In place: every '\\' that is a character of its own becomes '/'; the second byte of 表 or
// ソ stays, and a backslash after 料 or a half-width kana is a separator all the same.
void ToFtpPathSeparators(std::string& text);

// Files moved in ASCII mode: eml, csv, vcf, contact, cgi, pl, htm, html, txt, h, css, c, js,
// cpp, inf, in any letter case.
bool IsTextTransferFile(std::string_view fileName);

// True for "ftp://..." in any letter case.
bool IsFtpListPath(std::string_view path);

// Splits a list path at its last '/': the folder after "ftp://" (empty at the top) and the name.
void SplitFtpListPath(std::string_view path, std::string& folder, std::string& name);

// The list path of an entry chosen in the folder `current` of the server.
std::string MakeFtpListPath(std::string_view current, std::string_view name);

// The folder above `folder` (the top stays the top).
std::string FtpParentFolder(std::string_view folder);

// "%02d月%02d日 %02d時%02d分%02d秒" of a listed time, taken as local time. The text has no year,
// so the year a listing leaves out (or gives as last year's) changes nothing here.
std::string FtpEntryTimeText(const FtpEntry& entry);

// Downloads the remote CSV list of `path` to `localPath`. False, with no local file left,
// when the server, the folder or the file cannot be reached or the transfer breaks off.
bool DownloadFtpListFile(const FtpRemoteAccess& access, std::string_view path, const std::string& localPath);

// A file finder over a local folder or, with FtpMode set, a folder of the FTP server whose
// entries are handed out as local copies. One object serves one walk.
class CFolderFind {
public:
    // `tempParent` is the folder under which the finder makes its own folder for the copies.
    explicit CFolderFind(FtpRemoteAccess access = {}, std::string tempParent = {});
    ~CFolderFind();
    CFolderFind(const CFolderFind&) = delete;
    CFolderFind& operator=(const CFolderFind&) = delete;

    int FtpMode = 0;

    // Starts a search of "<folder>/<pattern>" (local) or "ftp://<folder>/<pattern>"; greater
    // than 0 when something was found, 0 when nothing, -1 when the server or its root folder
    // cannot be reached.
    int FindFile(const std::string& pattern);
    // Moves to the next entry; false when the entry it moved to is the last one (as the
    // class library's finder: call it before reading the first entry).
    bool FindNextFile();
    bool IsDots() const;
    bool IsDirectory() const;
    std::string GetFileName() const;
    // Local mode: the entry's path. FTP mode: a copy downloaded now into the finder's own
    // folder (a.vcf, a0.vcf, a1.vcf ... when the name is taken); empty when the download fails.
    std::string GetLocalFilePath();
    // The finder's folder of copies (empty until the first copy).
    const std::string& TempFolder() const { return m_tempFolder; }

private:
    struct Entry {
        std::string name;
        bool folder = false;
    };
    FtpRemoteAccess m_access;
    std::string m_tempParent;
    std::string m_tempFolder;
    std::unique_ptr<FtpSession> m_session;
    std::string m_folder;           // local folder, or the remote folder of the search
    std::vector<Entry> m_entries;
    int m_next = 0;                 // index of the entry FindNextFile moves to
};

} // namespace brl
