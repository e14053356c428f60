// "FTP参照": a folder of the remote-list FTP server, with its entries, navigation, a kind
// filter, deletes and uploads by drop; returns the chosen file or folder.
#pragma once

#include "addrlist/ftp_remote.h"
#include "addrlist/ui/dialog_support.h"

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace brl {

class CFtpRef : public IdDialog {
public:
    CFtpRef(QWidget* parent, FtpRemoteAccess access);
    ~CFtpRef() override;

    // Set before the dialog opens.
    int FileMode = 1;      // 1 a file is chosen, 0 a folder
    int BrowseMode = 0;    // 1 only shows the server ("選択(&O)" disabled)
    std::string LocalFolder;

    // After OK: "<LocalFolder>/<name>" of the chosen entry, else empty.
    std::string Result;
    std::string CurrentFolder;

    // Builds the filter, loads the settings and lists their folder (exec does it first).
    void OnInitDialog();
    int exec() override;

    void ListFolder(const std::string& folder, const std::string& select, bool progress);
    void UploadFile(const std::string& localPath);
    void DeleteSelected();
    void GoUp();
    void GoDown();
    void Choose();
    void SortBy(int column);

    QTreeWidget* EntryList() const { return m_list; }
    QString PathText() const;

private:
    bool Connect();
    void Fill(const std::string& select);
    void OnDoubleClick(int row);
    bool RowIsFolder(int row) const;
    std::string RemotePath(const std::string& name) const;

    FtpRemoteAccess m_access;
    std::unique_ptr<FtpSession> m_session;
    std::vector<FtpEntry> m_entries;   // what the list shows, in its order
    bool m_initialised = false;
    int m_sortColumn = -1;
    bool m_sortDescending = false;
    QTreeWidget* m_list = nullptr;
    QLabel* m_path = nullptr;
    QComboBox* m_filter = nullptr;
    QPushButton* m_choose = nullptr;
};

} // namespace brl
