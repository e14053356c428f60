// The main window's send-list checks and domain commands: the address, certificate and
// domain checks of the current list with their error list, the domain report of the
// selected rows, and the verified-domain cache with its load at start and save at close.
#pragma once

#include "addrlist/domain_check.h"
#include "addrlist/domain_lookup.h"
#include "addrlist/ui/error_check.h"
#include "app/ui/nt_check.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>


class CMain;

namespace brl {

inline constexpr int kCmdCheckSendListAddresses = 33070;
inline constexpr int kCmdCheckSendListCertificates = 33116;
inline constexpr int kCmdCheckSendListDomains = 64000;
inline constexpr int kCmdReportDomainValidity = 33310;   // "ドメインを確認する(&M)" of the address-list menus
inline constexpr int kCmdDeleteSelectedItems = 33040;
inline constexpr int kCmdCheckSendInformation = 6160;
// Codes of message 20345 that the error list posts.
inline constexpr int kCodeSelectRowOnly = 13;
inline constexpr int kCodeSelectRowsOfFile = 15;

class MainWindowChecks : public QObject {
public:
    // Enters the commands and message codes into the window's tables and loads okdomain.txt.
    explicit MainWindowChecks(CMain& window);
    // A running domain check is stopped and waited for.
    ~MainWindowChecks() override;
    MainWindowChecks(const MainWindowChecks&) = delete;
    MainWindowChecks& operator=(const MainWindowChecks&) = delete;

    void OnCheckSendListAddresses();
    void OnCheckSendListCertificates();
    void OnCheckSendListDomains();
    // 6160: the send information of the current project checked into the result window.
    void OnCheckSendInformation();
    CNTCheck* SendInfoWindow() const { return m_sendInfo.data(); }
    // One message box per selected row of the current list: the domain valid or not.
    void ReportDomainValidity();

    // The lookup of one address with the state's temporary folder and lookup options.
    MxLookupResult CheckDomainMx(const std::string& address);
    // Mode 1: whether the domain is known; mode 0 adds it. Always true otherwise.
    bool LookupOkDomain(int mode, const std::string& domain);
    // Mode 1 loads okdomain.txt, mode 0 saves it when it changed.
    bool LoadSaveOkDomains(int mode);

    // Asks a running domain check to stop and waits for it.
    void StopDomainCheck();

    CErrorCheck* ErrorList() const { return m_errorList.data(); }
    bool IsDomainCheckRunning() const { return m_running.load(); }
    // Shift as the keyboard has it, kept by the UI thread for the domain worker.
    std::atomic<bool>& ShiftHeld() { return m_shiftHeld; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ListRows;
    ListRows ReadCurrentList();
    // True (after its message) while a domain check runs or the list loads.
    bool RefusedWhileBusy(const ListRows& list);
    CErrorCheck* OpenErrorList(int mode, int listId);
    void ReleaseErrorList();
    void SelectMainRows(int listId, const std::vector<int>& rows);
    void SelectRowsOfFile(int listId, const std::string& file);
    std::string OkDomainPath() const;

    CMain& m_window;
    QPointer<CErrorCheck> m_errorList;
    QPointer<CNTCheck> m_sendInfo;
    std::thread m_worker;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_shiftHeld{false};
    std::shared_ptr<std::atomic<bool>> m_stop;
    std::string m_clickedFile;   // the item file of the last error row clicked (code 15)
};

} // namespace brl
