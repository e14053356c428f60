// The main window's remote lists: the FTP settings and the password remembered for this run,
// the FTP browser for choosing a list path or looking at the server, and the download of a
// remote CSV list for the list loader.
#pragma once

#include "addrlist/ftp_remote.h"

#include <QObject>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CMain;

namespace brl {

class CFtpRef;

class MainWindowRemoteLists : public QObject {
public:
    explicit MainWindowRemoteLists(CMain& window);

    // The settings, prompt and password keeping for a connection; usable from any thread.
    FtpRemoteAccess Access();

    // The browser for the current list slot; the chosen "ftp://" path, or empty.
    std::string SelectFtpListPath(int fileMode);
    // The browser in browse mode, on the folder of the settings.
    void BrowseFtpListFolder();
    // Downloads the remote CSV list of `path` to `localPath` (any thread). False, with no
    // file left, when it cannot be had.
    bool DownloadFtpList(const std::string& path, const std::string& localPath);
    // Copies the mail, vCard, Contacts and certificate files of the remote folder `path`
    // ("ftp://<folder>") into a new folder under Temp (any thread); the copies stay until the
    // program ends, as rows of the list point into them. False when the server or the folder
    // cannot be had.
    bool FetchFtpFolder(const std::string& path, std::string& localFolder);
    ~MainWindowRemoteLists() override;

    std::string RememberedFtpPass() const;

    // Tests answer the prompt and drive the browser instead of the modal dialogs.
    void SetPasswordPrompt(std::function<FtpPasswordAnswer(const std::string& host)> prompt)
    {
        m_prompt = std::move(prompt);
    }
    void SetBrowserRunner(std::function<int(CFtpRef& dialog)> runner) { m_runner = std::move(runner); }
    void SetTimeouts(long connectSeconds, long stallSeconds);

private:
    int RunBrowser(CFtpRef& dialog);

    CMain& m_window;
    mutable std::mutex m_mutex;
    std::string m_rememberedPass;
    std::vector<std::string> m_folderCopies;
    long m_connectTimeout = 20;
    long m_stallTimeout = 60;
    std::function<FtpPasswordAnswer(const std::string& host)> m_prompt;
    std::function<int(CFtpRef& dialog)> m_runner;
};

} // namespace brl
