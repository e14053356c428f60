// The address book's two edit dialogs: CMeiboAdd adds or changes one recipient-list entry
// (a vCard) or one member of a group list, CMakeList creates or renames a group list.
#pragma once

#include "addrlist/address_book.h"
#include "addrlist/ui/dialog_support.h"
#include "core/contact_record.h"

#include <functional>
#include <string>
#include <vector>

class CMailItem;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace brl {
class IRecipientList;
}

class CMeiboAdd : public brl::IdDialog {
    Q_OBJECT
public:
    static constexpr int kIdAdd = 1536;
    static constexpr int kIdIdentifier = 1026;
    static constexpr int kIdAddress = 1025;
    static constexpr int kIdRecipientName = 1028;
    static constexpr int kIdPreview = 1237;
    static constexpr int kIdServer = 1001;
    static constexpr int kIdTitle = 1021;
    static constexpr int kIdNoteGroup = 1317;
    static constexpr int kIdNote = 1159;
    static constexpr int kNoteGrowth = 160;   // pixels the dialog grows by to show the note

    enum Mode : int { kAddEntry = 0, kChangeEntry = 1, kChangeMember = 2 };

    explicit CMeiboAdd(QWidget* parent);

    std::string OldIdentifier, OldRecipientName, OldMailAddress, OldServer, OldNote;
    std::string Identifier, RecipientName, MailAddress, Server, Note;
    int Mode = kAddEntry;
    int EditedRow = 0;
    CContactRecord* EntryRecord = nullptr;

    // What the dialog works with: the identifiers of the server entries that have one, in
    // slot order; the first server entry's identifier for new records; the recipient list
    // the vCards are written into and shown in; in member mode the addresses of the group
    // list's rows.
    std::vector<std::string> servers;
    std::string firstServer;
    brl::IRecipientList* recipients = nullptr;
    std::vector<std::string> memberAddresses;
    // After "追加(&H)": the status line of the shown folder is refreshed.
    std::function<void()> onAdded;

    // Fills the controls; exec runs it first when it has not run.
    void OnInitDialog();
    int exec() override;
    // Validates and writes; true when the dialog may close.
    bool SaveEntry();
    void UpdatePreview();
    void OnOk();
    void OnAdd();

private:
    QLineEdit* m_identifier = nullptr;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_preview = nullptr;
    QComboBox* m_server = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_noteGroup = nullptr;
    QPlainTextEdit* m_note = nullptr;
    QPushButton* m_add = nullptr;
    bool m_initialised = false;
};

class CMakeList : public brl::IdDialog {
    Q_OBJECT
public:
    static constexpr int kIdName = 1020;
    static constexpr int kIdServer = 1527;
    static constexpr int kIdAddSelected = 1700;
    static constexpr int kIdNoteGroup = 1317;
    static constexpr int kIdNote = 1159;
    static constexpr int kNoteGrowth = 210;

    explicit CMakeList(QWidget* parent);

    std::string OldName, OldServer, OldNote;
    std::string ListPath;   // the group list's file; set after a create or a rename
    int ChangeMode = 0;
    int FromMailMode = 0;
    const CMailItem* Mail = nullptr;

    // The recipient-list folder and the server identifiers, as for CMeiboAdd; the member
    // lines of the recipient list's selected rows (added when 1700 is checked); the main
    // window's server-list-open flag while the drop-down is open.
    std::string folder;
    std::vector<std::string> servers;
    std::function<std::vector<brl::GroupMember>()> selectedMemberLines;
    std::function<void(bool open)> serverListOpen;

    void OnInitDialog();
    int exec() override;
    void OnOK();

private:
    bool Rename(const std::string& name);
    bool Create(const std::string& name, const std::string& server, const std::string& note);

    QLineEdit* m_name = nullptr;
    QComboBox* m_server = nullptr;
    QCheckBox* m_addSelected = nullptr;
    QWidget* m_noteGroup = nullptr;
    QPlainTextEdit* m_note = nullptr;
    bool m_initialised = false;
};
