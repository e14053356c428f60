// The address book's edit dialogs.
#include "addrlist/ui/recipient_dialogs.h"

#include "addrlist/recipient_list.h"
#include "core/base64.h"
#include "core/mail_records.h"
#include "core/sjis.h"
#include "mail/header_decode.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using brl::FromQString;
using brl::ToQString;
using brl::ShowMessage;

namespace {

// Runs two dialogs, one for a single recipient or group member and one for a group list file. In
// both, the caller sets public fields, exec runs OnInitDialog once to copy them into the controls,
// and OK reads the controls back and compares them with the Old values to see whether a write is
// needed. The first writes a vCard or, for a member, leaves the result in its public fields; the
// second creates, renames or gives a new header to a text file. Both fill their server box here,
// where an unknown server selects the first row and an empty list selects nothing.
void FillServerCombo(QComboBox* combo, const std::vector<std::string>& servers, const std::string& selected)
{
    combo->clear();
    int pick = 0;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        combo->addItem(ToQString(servers[i]), static_cast<int>(i));
        if (servers[i] == selected)
            pick = static_cast<int>(i);
    }
    if (combo->count() > 0)
        combo->setCurrentIndex(pick);
}

// A combo box that reports its drop-down opening and closing.
class ServerCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Gets true just before the list opens and false after it has closed; it may be left empty.
    std::function<void(bool)> onPopup;
    void showPopup() override
    {
        if (onPopup)
            onPopup(true);
        QComboBox::showPopup();
    }
    void hidePopup() override
    {
        QComboBox::hidePopup();
        if (onPopup)
            onPopup(false);
    }
};

// The note box gives LF line breaks; notes keep the CR LF of the files.
std::string NoteText(const QPlainTextEdit* edit)
{
    std::string note;
    // Turns "a\nb" into "a\r\nb". Going byte by byte is sound because a line feed is never the
    // second byte of a Shift JIS character.
    for (char c : FromQString(edit->toPlainText())) {
        if (c == '\n')
            note += '\r';
        note += c;
    }
    return note;
}

const std::string& CreateFailedMessage()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::string text = "このグループリストの作成に失敗しました。不正な文字が含まれているかも知れません"_sj;
    return text;
}

// The typed group name becomes a file name in the recipient-list folder: a separator or a
// name of the folder itself would write elsewhere. A backslash counts only as a character of
// its own: the second byte of 表 or ソ is none ("取引先一覧表" is a good name).
bool IsUsableGroupName(const std::string& name)
{
    // A plain search is enough for the slash, which is never a second byte in Shift JIS, while the
    // backslash can be one and needs FindSjisByte. An embedded null would end the name early
    // wherever it is passed on as a C string.
    return name != "." && name != ".." && name.find('/') == std::string::npos &&
           FindSjisByte(name, '\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// Appends to what is already in the vector, so several headers can be gathered one after another.
// Entries that yield no address are dropped; nothing here merges repeats.
void AppendAddressMembers(std::vector<brl::GroupMember>& members, std::string_view header)
{
    for (const std::string& entry : brl::SplitAddressList(header)) {
        brl::GroupMember m;
        SplitNameAndAddress(entry, m.address, m.name);
        if (!m.address.empty())
            members.push_back(std::move(m));
    }
}

} // namespace

// ---- CMeiboAdd ------------------------------------------------------------------------------

CMeiboAdd::CMeiboAdd(QWidget* parent) : IdDialog(parent)
{
    setWindowTitle(QStringLiteral(u"宛先ﾘｽﾄの追加/変更"));
    ApplyFaceColor();
    auto* top = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    head->addWidget(Register(1290, new QLabel(this)));
    m_title = Register(kIdTitle, new QLabel(this));
    head->addWidget(m_title, 1);
    top->addLayout(head);

    auto* items = Register(1278, new QGroupBox(QStringLiteral(u"ｱｲﾃﾑ入力"), this));
    auto* grid = new QGridLayout(items);
    grid->addWidget(Register(1018, new QLabel(QStringLiteral(u"識別名（このｱｲﾃﾑを識別するための名前）"), items)), 0, 0);
    m_identifier = Register(kIdIdentifier, new QLineEdit(items));
    grid->addWidget(m_identifier, 1, 0);
    grid->addWidget(Register(1019, new QLabel(QStringLiteral(u"ﾒｰﾙｱﾄﾞﾚｽ"), items)), 2, 0);
    m_address = Register(kIdAddress, new QLineEdit(items));
    grid->addWidget(m_address, 3, 0);
    grid->addWidget(Register(1263, new QLabel(QStringLiteral(u"宛先名（ﾒｰﾙの宛先に入る相手の名前）"), items)), 4, 0);
    m_name = Register(kIdRecipientName, new QLineEdit(items));
    grid->addWidget(m_name, 5, 0);
    m_preview = Register(kIdPreview, new QLabel(items));
    grid->addWidget(m_preview, 6, 0);
    top->addWidget(items);

    auto* serverGroup = Register(1277, new QGroupBox(QStringLiteral(u"送信時に使用するSMTPサーバー"), this));
    auto* serverRow = new QHBoxLayout(serverGroup);
    serverRow->addWidget(Register(1291, new QLabel(serverGroup)));
    m_server = Register(kIdServer, new QComboBox(serverGroup));
    serverRow->addWidget(m_server, 1);
    top->addWidget(serverGroup);

    m_noteGroup = Register(kIdNoteGroup, new QGroupBox(QStringLiteral(u"送信時に使用する下書き"), this));
    auto* noteBox = new QVBoxLayout(m_noteGroup);
    m_note = Register(kIdNote, new QPlainTextEdit(m_noteGroup));
    noteBox->addWidget(m_note);
    // The note stays hidden until OnInitDialog knows the mode, since a group member has no note to
    // edit.
    m_noteGroup->hide();
    top->addWidget(m_noteGroup);

    auto* buttons = new QHBoxLayout;
    m_add = Register(kIdAdd, new QPushButton(QStringLiteral(u"追加(&H)"), this));
    auto* ok = Register(1, new QPushButton(QStringLiteral(u"OK(&O)"), this));
    auto* cancel = Register(2, new QPushButton(QStringLiteral(u"ｷｬﾝｾﾙ"), this));
    ok->setDefault(true);
    buttons->addWidget(m_add);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &CMeiboAdd::OnOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_add, &QPushButton::clicked, this, &CMeiboAdd::OnAdd);
    // textChanged also fires for setText, so the preview follows values set by code as well as
    // typing.
    connect(m_address, &QLineEdit::textChanged, this, [this] { UpdatePreview(); });
    connect(m_name, &QLineEdit::textChanged, this, [this] { UpdatePreview(); });
}

void CMeiboAdd::OnInitDialog()
{
    m_initialised = true;
    // Without a record, the Old values the caller has set are used as they are.
    if (EntryRecord) {
        OldServer = EntryRecord->m_server;
        OldMailAddress = EntryRecord->m_mailAddress;
        OldRecipientName = EntryRecord->m_recipientName;
        // The same joined text goes into the identifier box, so an untouched box compares equal in
        // SaveEntry.
        OldIdentifier = EntryRecord->m_familyName + " " + EntryRecord->m_givenName;
        // The note box shows the entry's note: an untouched note is no change.
        OldNote = EntryRecord->m_note;
    }
    // Has to follow the block above, which may replace OldServer with the record's server.
    FillServerCombo(m_server, servers, OldServer);
    m_identifier->setText(ToQString(OldIdentifier));
    // When there is no address, the recipient name is shown in the address box and the name box
    // stays empty.
    if (!OldMailAddress.empty()) {
        m_address->setText(ToQString(OldMailAddress));
        m_name->setText(ToQString(OldRecipientName));
    } else {
        m_address->setText(ToQString(OldRecipientName));
    }
    if (Mode == kAddEntry) {
        m_title->setText(QStringLiteral(u"宛先リスト項目の追加"));
    } else {
        // Adding several entries in a row makes sense only for new ones, so both change modes lose
        // this button.
        m_add->hide();
        m_title->setText(Mode == kChangeMember ? QStringLiteral(u"ｸﾞﾙｰﾌﾟﾘｽﾄ内ｱｲﾃﾑの変更")
                                               : QStringLiteral(u"宛先リスト項目の変更"));
        // A group member has only an address and a name here; the identifier, the server and their
        // labels are greyed out.
        if (Mode == kChangeMember)
            for (int id : {kIdIdentifier, kIdServer, 1291, 1018, 1277})
                Control(id)->setEnabled(false);
    }
    UpdatePreview();
    if (Mode != kChangeMember) {
        m_note->setPlainText(ToQString(EntryRecord ? EntryRecord->m_note : std::string()));
        m_noteGroup->show();
        // The constructor laid the dialog out without the note, so it grows by the space the note
        // needs.
        resize(width(), height() + kNoteGrowth);
    }
    m_address->selectAll();
    m_address->setFocus();
}

int CMeiboAdd::exec()
{
    if (!m_initialised)
        OnInitDialog();
    return IdDialog::exec();
}

// Shows name<address> when both are typed, the one that is there when the other is missing, and
// nothing when both are empty.
void CMeiboAdd::UpdatePreview()
{
    const QString name = m_name->text();
    const QString address = m_address->text();
    if (!name.isEmpty() && !address.isEmpty())
        m_preview->setText(name + u'<' + address + u'>');
    else
        m_preview->setText(name.isEmpty() ? address : name);
}

bool CMeiboAdd::SaveEntry()
{
    // The public result fields are set before any check, so they hold the typed values whatever
    // this method returns.
    Identifier = FromQString(m_identifier->text());
    MailAddress = FromQString(m_address->text());
    RecipientName = FromQString(m_name->text());
    Server = FromQString(m_server->currentText());
    Note = NoteText(m_note);
    // A blank identifier takes the recipient name, or the address if that is blank too. This comes
    // before the comparison, so the filled-in value is the one compared and stored.
    if (Identifier.empty())
        Identifier = RecipientName.empty() ? MailAddress : RecipientName;
    // Nothing changed means nothing to write, and the dialog may close.
    if (Identifier == OldIdentifier && MailAddress == OldMailAddress && RecipientName == OldRecipientName &&
        Server == OldServer && Note == OldNote)
        return true;
    // Remembers what was just handled: after an entry was added with the add button, pressing OK
    // with the same input returns above and writes no second vCard.
    OldIdentifier = Identifier;
    OldMailAddress = MailAddress;
    OldRecipientName = RecipientName;
    OldServer = Server;
    OldNote = Note;
    if (MailAddress.empty()) {
        ShowMessage("メールアドレスは必須です"_sj, brl::MB_ICONINFORMATION);
        return false;
    }
    // A member change writes no file. Once the address is known not to clash with another row, the
    // caller takes the values from the public fields.
    if (Mode == kChangeMember) {
        if (brl::FindOtherMemberWithAddress(memberAddresses, MailAddress, EditedRow) != 0) {
            ShowMessage("このメールアドレスは既に存在します"_sj, brl::MB_ICONINFORMATION);
            return false;
        }
        return true;
    }
    // The recipient list itself is not searched for the address: an address may stand in
    // more than one entry.
    CContactRecord fresh;
    // Changing an entry edits the caller's record in place. Otherwise the pointer moves to the
    // local record, which lives only until this method returns.
    CContactRecord* record = EntryRecord;
    if (Mode == kChangeEntry && record) {
        record->m_flags = 0;
    } else {
        // The defaults are set first and the flag after them, so the initialiser cannot reset it.
        // The typed values, the chosen server among them, then replace the defaults.
        InitContactRecord(fresh, firstServer);
        fresh.m_flags = brl::kContactNew;
        record = &fresh;
    }
    record->m_displayName = Identifier;
    // The whole identifier is put here first because SplitNameToken takes its input from this
    // field; what it returns becomes the given name. OnInitDialog joins the two again with a
    // space.
    record->m_familyName = Identifier;
    record->m_givenName = brl::SplitNameToken(record->m_familyName);
    record->m_recipientName = RecipientName;
    record->m_server = Server;
    record->m_mailAddress = MailAddress;
    record->m_note = Note;
    // Without a recipient list no vCard is written, and the values stay in the record and the
    // public fields.
    if (recipients)
        WriteVcardFile(*record, recipients->Folder(), recipients);
    return true;
}

void CMeiboAdd::OnOk()
{
    if (SaveEntry())
        accept();
}

void CMeiboAdd::OnAdd()
{
    // The result is not needed here, because the dialog stays open either way and the messages
    // have been shown by SaveEntry.
    SaveEntry();
    if (onAdded)
        onAdded();
}

// ---- CMakeList ------------------------------------------------------------------------------

CMakeList::CMakeList(QWidget* parent) : IdDialog(parent)
{
    setWindowTitle(QStringLiteral(u"グループリストの追加"));
    ApplyFaceColor();
    auto* top = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(Register(1290, new QLabel(this)));
    nameRow->addWidget(Register(1018, new QLabel(QStringLiteral(u"グループリスト名"), this)));
    m_name = Register(kIdName, new QLineEdit(this));
    nameRow->addWidget(m_name, 1);
    top->addLayout(nameRow);

    auto* serverGroup = Register(1019, new QGroupBox(QStringLiteral(u"送信時に使用するSMTPサーバー"), this));
    auto* serverRow = new QHBoxLayout(serverGroup);
    serverRow->addWidget(Register(1291, new QLabel(serverGroup)));
    auto* combo = new ServerCombo(serverGroup);
    // Looks at serverListOpen when the list opens or closes, not now, so the caller can set it
    // after construction.
    combo->onPopup = [this](bool open) {
        if (serverListOpen)
            serverListOpen(open);
    };
    // Kept as a plain QComboBox from here on. showPopup and hidePopup are virtual, so the
    // overrides of ServerCombo still run.
    m_server = Register(kIdServer, static_cast<QComboBox*>(combo));
    serverRow->addWidget(m_server, 1);
    top->addWidget(serverGroup);

    m_addSelected = Register(kIdAddSelected, new QCheckBox(QStringLiteral(u"宛先リストの選択中のアイテムを追加する(&A)"), this));
    top->addWidget(m_addSelected);

    m_noteGroup = Register(kIdNoteGroup, new QGroupBox(QStringLiteral(u"送信時に使用する下書き"), this));
    auto* noteBox = new QVBoxLayout(m_noteGroup);
    m_note = Register(kIdNote, new QPlainTextEdit(m_noteGroup));
    noteBox->addWidget(m_note);
    m_noteGroup->hide();
    top->addWidget(m_noteGroup);

    auto* buttons = new QHBoxLayout;
    auto* ok = Register(1, new QPushButton(QStringLiteral(u"OK(&O)"), this));
    auto* cancel = Register(2, new QPushButton(QStringLiteral(u"ｷｬﾝｾﾙ"), this));
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CMakeList::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CMakeList::OnInitDialog()
{
    m_initialised = true;
    FillServerCombo(m_server, servers, OldServer);
    m_name->setText(ToQString(OldName));
    // Copying the selected recipients is offered only for a new list that does not come from a
    // mail. The box is unticked as well as hidden because Create looks at its state, not at
    // whether it can be seen.
    if (ChangeMode || FromMailMode) {
        m_addSelected->hide();
        m_addSelected->setChecked(false);
    } else {
        m_addSelected->setChecked(true);
    }
    if (ChangeMode)
        setWindowTitle(QStringLiteral(u"グループリストの変更"));
    m_note->setPlainText(ToQString(OldNote));
    // The note is shown in every mode here, unlike in CMeiboAdd.
    m_noteGroup->show();
    resize(width(), height() + kNoteGrowth);
    m_name->selectAll();
    m_name->setFocus();
}

int CMakeList::exec()
{
    if (!m_initialised)
        OnInitDialog();
    return IdDialog::exec();
}

// Moves the list's file to the new name within the folder. On failure a message is shown and
// ListPath still names the old file.
bool CMakeList::Rename(const std::string& name)
{
    const std::string target = brl::JoinPath(folder, name + ".txt");
    // Tested before the rename so that a name already in use gets its own message; other failures
    // get the general one.
    if (brl::PathExists(target)) {
        ShowMessage("このグループリストは既に存在します。新しいグループリスト名を指定してください"_sj, brl::MB_ICONWARNING);
        return false;
    }
    if (!brl::RenameFileNoReplace(ListPath, target)) {
        ShowMessage(CreateFailedMessage(), brl::MB_ICONWARNING);
        return false;
    }
    // OnOK rewrites the header through ListPath next, so it has to name the renamed file by then.
    ListPath = target;
    return true;
}

bool CMakeList::Create(const std::string& name, const std::string& server, const std::string& note)
{
    const std::string path = brl::JoinPath(folder, name + ".txt");
    if (brl::PathExists(path)) {
        ShowMessage("このグループリストは既に存在します。新しいグループリスト名を指定してください"_sj, brl::MB_ICONWARNING);
        return false;
    }
    std::vector<brl::GroupMember> members;
    // A list made from a mail takes the sender first, then the To and Cc addresses. If the mail is
    // missing, the box below is unticked in this mode and the list starts empty.
    if (FromMailMode && Mail) {
        AppendAddressMembers(members, Mail->m_from);
        AppendAddressMembers(members, Mail->m_to);
        AppendAddressMembers(members, Mail->m_cc);
    } else if (m_addSelected->isChecked() && selectedMemberLines) {
        members = selectedMemberLines();
    }
    // The server follows the fourth number without a space: for "smtp1" the line reads "0 0 -1
    // 0smtp1". The numbers are fixed; the real member count and the note are passed to
    // RewriteGroupListHeader below.
    std::string text = brl::Format("%d %d %d %d%s\r\n", 0, 0, -1, 0, server.c_str());
    for (const brl::GroupMember& m : members)
        text += brl::FormatGroupMemberLine(m.mark, m.address, m.name);
    if (!brl::WriteFileAtomic(path, text)) {
        ShowMessage(CreateFailedMessage(), brl::MB_ICONWARNING);
        return false;
    }
    // Set only once the file has been written, so a failed create leaves the path as it was.
    ListPath = path;
    // The member lines are already in the file; this record carries what the header needs.
    CContactRecord record;
    record.m_path = path;
    record.m_memberCount = static_cast<int>(members.size());
    record.m_mark = -1;
    record.m_server = server;
    record.m_note = note;
    RewriteGroupListHeader(record);
    return true;
}

void CMakeList::OnOK()
{
    const std::string name = FromQString(m_name->text());
    const std::string note = NoteText(m_note);
    const std::string server = FromQString(m_server->currentText());
    // Both name checks run before a path is built from the name, in the create and the change
    // branch alike.
    if (name.empty()) {
        ShowMessage("グループリスト名を指定してください"_sj, brl::MB_ICONWARNING);
        return;
    }
    if (!IsUsableGroupName(name)) {
        ShowMessage(CreateFailedMessage(), brl::MB_ICONWARNING);
        return;
    }
    if (ChangeMode) {
        // Rename is skipped for an unchanged name, since its test for an existing file would find
        // the list's own file and refuse.
        if (name != OldName && !Rename(name))
            return;
        // After a rename alone the header is still right, so the file's content is left untouched.
        if (server == OldServer && note == OldNote) {
            accept();
            return;
        }
        CContactRecord record;
        record.m_path = ListPath;
        // The header is read into the record first, so that the rewrite keeps the fields this
        // dialog does not edit, such as the member count.
        if (ReadGroupListHeader(record)) {
            record.m_server = server;
            record.m_note = note;
            RewriteGroupListHeader(record);
        }
        accept();
        return;
    }
    // Create has shown its own message when it fails, and the dialog stays open for another name.
    if (Create(name, server, note))
        accept();
}
