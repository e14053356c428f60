// The project creation wizard: a base project, the name and kind of list, the list file or
// folder, the body, the sender and server, and the summary from which the project is made.
#pragma once

#include "core/project_record.h"
#include "core/server_entry.h"
#include "project/project_file.h"

#include <QDialog>
#include <QIcon>

#include <array>
#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class CPictureEx;

// What the wizard asks of the main window.
struct NewPrjHooks {
    // CMain::CreateProject: base name, folder, list, body; null when nothing was made.
    std::function<CProject*(const std::string& base, const std::string& path, const std::string& list,
                            const std::string& body)> createProject;
    // The address syntax check of the address lists: true for a usable address.
    std::function<bool(const std::string& address)> isValidAddress;
    // The list customisation request (20344, request 1) for the new project's list.
    std::function<void(int listId)> customiseList;
    // Command 6533: the icon of the current project, the new one.
    std::function<void()> setProjectIcon;
    std::function<void()> openHelp;
    // Whether a project's list is a folder of mail or vCard files (list kind 0).
    std::function<bool(const CProject& project)> isFolderList;
    // The project's icon in the folder tree.
    std::function<QIcon(const CProject& project)> projectIcon;
    // Browsers of pages 2 and 3; empty answers leave the field as it is.
    std::function<std::string(QWidget* parent, bool folderList, bool newList)> browseList;
    std::function<std::string(QWidget* parent)> browseBody;
};

class NewPrj : public QDialog {
public:
    static constexpr int kPageCount = 7;

    NewPrj(brl::ProjectTable& projects, const brl::ServerTable& servers, std::string projectFolder,
           NewPrjHooks hooks, QWidget* parent = nullptr);

    int DefaultListKind = 1;   // the list kind of the current project's slot; 1 a list file
    int Page = 0;
    CProject* CreatedProject = nullptr;
    int FolderList = 0;
    int ListMode = 2;
    int Created = 0;
    std::string ServerId;
    std::string SenderAddress;
    std::string SenderName;
    std::string ListPath;
    std::string ProjectName;
    std::string BodyFile;
    std::string BaseName;

    // Fills the controls and shows page 0; run before exec().
    void OnInitDialog();
    void OnNext();
    void OnBack();
    void OnOK();
    void OnCustomise();
    void OnSetIcon();
    // The control of an id (null when the wizard has none).
    QWidget* Control(int id) const;

private:
    void ShowPage(int page);
    bool ValidatePage();
    void UpdateButtons();
    void OnServerSelected(int index);
    void OnBrowseList();
    void OnBrowseBody();

    brl::ProjectTable& m_projects;
    const brl::ServerTable& m_servers;
    std::string m_projectFolder;
    NewPrjHooks m_hooks;
    // One widget per page, one over the other; page 5 is empty.
    std::array<QWidget*, kPageCount> m_pageWidgets{};
    QStackedWidget* m_stack = nullptr;
    QLabel* m_header = nullptr;
    QLabel* m_intro = nullptr;
    QComboBox* m_base = nullptr;
    QLineEdit* m_name = nullptr;
    QRadioButton* m_folderRadio = nullptr;
    QRadioButton* m_csvRadio = nullptr;
    QRadioButton* m_newRadio = nullptr;
    QRadioButton* m_preparedRadio = nullptr;
    QRadioButton* m_skipRadio = nullptr;
    QLineEdit* m_listPath = nullptr;
    QPushButton* m_listBrowse = nullptr;
    QLineEdit* m_body = nullptr;
    QLineEdit* m_senderName = nullptr;
    QLineEdit* m_senderAddress = nullptr;
    QLineEdit* m_server = nullptr;
    QComboBox* m_serverList = nullptr;
    std::array<QLabel*, 5> m_summary{};
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_finish = nullptr;
    QPushButton* m_customise = nullptr;
    QPushButton* m_icon = nullptr;
    QWidget* m_separator = nullptr;
    CPictureEx* m_startPicture = nullptr;
    CPictureEx* m_endPicture = nullptr;
    bool m_filling = false;
};
