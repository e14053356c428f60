// The mail-server page of the settings dialog.
#include "app/ui/server_page.h"

#include "controls/ui/new_menu.h"
#include "controls/ui/ui_support.h"
#include "core/base64.h"
#include "core/signature_files.h"
#include "core/sjis.h"
#include "mail/client_session.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// Builds the mail-server settings page and moves one server entry at a time between the shared
// server table and the page's controls. A list row stands for a table slot with a non-empty
// identifier and carries that slot's index. Choosing a row loads the slot into the tabs; saving
// writes the controls back, rebuilds the list and loads the stored result again. m_newEntry
// decides whether a save goes to a free slot or to the selected row, m_filling mutes the list's
// notifications while code changes it, and m_busy holds back loading until OnInitDialog clears it.
// OnInitDialog has to run first, because controls are looked up by the ids registered there.
constexpr int kEnabled = 0x1;
constexpr int kDeleteOnReceipt = 0x2;
constexpr int kKeepDays = 0x8;
constexpr int kNeedsAuth = 0x10;
constexpr int kMark = 0x20;
constexpr int kDeleteWithTrash = 0x100;
constexpr int kReplyInfo = 0x200;
constexpr int kExternalFolder = 0x400;
constexpr int kFolderRelative = 0x800;
// Bits of m_authKind, a separate word from m_srvFlag, so 0x1 and 0x2 here do not collide with
// kEnabled and kDeleteOnReceipt. With kAuthSmtp clear the entry uses POP before SMTP.
constexpr int kAuthSmtp = 0x1;
constexpr int kAuthUsePop = 0x2;

// Role under which column 0 keeps the slot index. Row and index are not interchangeable: if slots
// 0 and 2 are named and slot 1 is empty, row 1 carries index 2.
constexpr int kEntryRole = Qt::UserRole;

// Labels and the controls their access keys move to.
constexpr std::pair<int, int> kBuddies[] = {
    {1039, CSetMail::kIdIdent},      {1037, CSetMail::kIdName},        {1038, CSetMail::kIdMail},
    {1529, CSetMail::kIdReply},      {1256, CSetMail::kIdSmtpServer},  {1258, CSetMail::kIdSmtpPort},
    {1381, CSetMail::kIdSmtpSecurity}, {1243, CSetMail::kIdAuthServer}, {1244, CSetMail::kIdAuthPort},
    {1245, CSetMail::kIdAuthAccount}, {1246, CSetMail::kIdAuthPassword}, {1526, CSetMail::kIdPopServer},
    {1241, CSetMail::kIdPopPort},    {1239, CSetMail::kIdPopAccount},  {1240, CSetMail::kIdPopPassword},
    {1383, CSetMail::kIdPopSecurity}, {1385, CSetMail::kIdAuthSecurity},
};

// The choices of "接続の暗号化", in the order of their values.
const char16_t* const kSecurityItems[] = {u"自動", u"SSL/TLS", u"STARTTLS", u"暗号化しない"};

// Controls of the authentication server, port, account and password with their labels.
constexpr int kAuthFieldIds[] = {1243, 1244, 1245, 1246, 1385, CSetMail::kIdAuthServer, CSetMail::kIdAuthPort,
                                 CSetMail::kIdAuthAccount, CSetMail::kIdAuthPassword, CSetMail::kIdAuthSecurity};

// Changes one bit and leaves the others alone, so bits this page does not handle survive a save.
// For example 0x11 with bit 0x10 switched off becomes 0x01.
void SetFlag(int& word, int bit, bool on)
{
    word = on ? (word | bit) : (word & ~bit);
}

} // namespace

CSetMail::CSetMail(brl::SettingsContext& context, QWidget* parent) : CSettingsPage(context, parent) {}

CSetMail::~CSetMail()
{
    // The list is created in OnInitDialog, so a page that was never shown leaves the remembered
    // row as it was. The list is still alive here because Qt deletes child widgets in the base
    // destructor, after this body. With nothing selected, -1 is stored, which OnInitDialog
    // ignores.
    if (m_list)
        m_context.m_memory.m_lastServerRow = SelectedRow();
}

// Works in a fixed order: create and register the controls, link labels to them, load the
// signatures, connect the signals, then fill the list and show an entry. Connecting late keeps the
// set-up itself from triggering the handlers.
void CSetMail::OnInitDialog()
{
    m_initialised = 1;
    m_newEntry = false;

    auto* top = new QVBoxLayout(this);
    auto* listRow = new QHBoxLayout;
    m_list = Register(kIdList, new QTreeWidget(this));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QStringLiteral(u"識別名"), QStringLiteral(u"送信ｻｰﾊﾞｰ名")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    // SelectedRow takes the first selected item, which is unambiguous because at most one row can
    // be selected.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Without this policy Qt does not emit customContextMenuRequested, and OnContextMenu would not
    // be called.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->header()->resizeSection(0, 140);
    m_list->setFixedHeight(110);
    listRow->addWidget(m_list, 1);
    auto* buttons = new QVBoxLayout;
    auto* newButton = Register(kIdNew, new QPushButton(QStringLiteral(u"新規(&N)"), this));
    auto* saveButton = Register(kIdSave, new QPushButton(QStringLiteral(u"保存(&V)"), this));
    newButton->setFixedWidth(65);
    saveButton->setFixedWidth(65);
    buttons->addWidget(newButton);
    buttons->addWidget(saveButton);
    buttons->addStretch();
    listRow->addLayout(buttons);
    top->addLayout(listRow);

    m_tabs = Register(kIdTabs, new QTabWidget(this));
    top->addWidget(m_tabs, 1);

    // Labels are registered like the fields, because they are later enabled and disabled together
    // with them and receive buddies by id.
    auto label = [this](int id, const char16_t* text, QWidget* parent) {
        return Register(id, new QLabel(QString::fromUtf16(text), parent));
    };
    auto edit = [this](int id, QWidget* parent) { return Register(id, new QLineEdit(parent)); };

    // "ﾒｰﾙ": the identity a mail is sent under.
    auto* mailTab = new QWidget;
    auto* mailGrid = new QGridLayout(mailTab);
    mailGrid->addWidget(label(1039, u"識別名", mailTab), 0, 0);
    mailGrid->addWidget(edit(kIdIdent, mailTab), 0, 1);
    mailGrid->addWidget(label(1037, u"名前(&E)", mailTab), 1, 0);
    mailGrid->addWidget(edit(kIdName, mailTab), 1, 1);
    mailGrid->addWidget(label(1038, u"ﾒｰﾙ(&L)", mailTab), 2, 0);
    mailGrid->addWidget(edit(kIdMail, mailTab), 2, 1);
    auto* replyLabel = label(1529, u"返信ﾒｰﾙ(&R)", mailTab);
    auto* reply = edit(kIdReply, mailTab);
    // The reply address is displayed but cannot be edited here. A disabled field still holds its
    // text, so the stored value passes through ShowSelectedEntry and SaveEntry unchanged.
    replyLabel->setEnabled(false);
    reply->setEnabled(false);
    mailGrid->addWidget(replyLabel, 3, 0);
    mailGrid->addWidget(reply, 3, 1);
    mailGrid->addWidget(Register(kIdFromText, new QLabel(mailTab)), 4, 1);
    mailGrid->addWidget(Register(1257, new QLabel(mailTab)), 5, 1);
    mailGrid->setRowStretch(6, 1);
    m_tabs->addTab(mailTab, QStringLiteral(u"ﾒｰﾙ"));

    // "送信ｻｰﾊﾞｰ": the SMTP server and its authentication.
    auto* smtpTab = new QWidget;
    auto* smtpGrid = new QGridLayout(smtpTab);
    smtpGrid->addWidget(label(1256, u"ｻｰﾊﾞｰ名(&T)", smtpTab), 0, 0);
    smtpGrid->addWidget(edit(kIdSmtpServer, smtpTab), 0, 1);
    smtpGrid->addWidget(label(1258, u"ﾎﾟｰﾄ番号(&F)", smtpTab), 0, 2);
    auto* smtpPort = edit(kIdSmtpPort, smtpTab);
    smtpPort->setFixedWidth(60);
    smtpGrid->addWidget(smtpPort, 0, 3);
    // Items are added in the order of kSecurityItems, so the combo index is itself the stored
    // value. Reordering the items would change the meaning of saved entries.
    auto securityCombo = [this](int id, QWidget* parent, const char16_t* tip) {
        auto* combo = Register(id, new QComboBox(parent));
        for (const char16_t* item : kSecurityItems)
            combo->addItem(QString::fromUtf16(item));
        combo->setToolTip(QString::fromUtf16(tip));
        return combo;
    };
    smtpGrid->addWidget(label(1381, u"接続の暗号化(&C)", smtpTab), 1, 0);
    smtpGrid->addWidget(securityCombo(kIdSmtpSecurity, smtpTab,
                                      u"自動: ポート465はSSL/TLS、それ以外はサーバーが対応していればSTARTTLS。"
                                      u"暗号化できないサーバーにはパスワードを送りません"),
                        1, 1, Qt::AlignLeft);
    auto* needsAuth = Register(kIdNeedsAuth, new QCheckBox(QStringLiteral(u"このサーバーは認証が必要(&H)"), smtpTab));
    smtpGrid->addWidget(needsAuth, 2, 1, 1, 3);
    auto* group = Register(kIdAuthGroup, new QGroupBox(QStringLiteral(u"ﾒｰﾙ送信の認証設定"), smtpTab));
    auto* groupGrid = new QGridLayout(group);
    auto* popBefore = Register(kIdPopBeforeSmtp, new QRadioButton(QStringLiteral(u"Pop Before SMTP(&Q)"), group));
    auto* smtpAuth = Register(kIdSmtpAuth, new QRadioButton(QStringLiteral(u"SMTP認証(&M)"), group));
    auto* usePop = Register(kIdUsePopSettings, new QCheckBox(QStringLiteral(u"受信メールサーバーの\n設定を使用する(&B)"), group));
    auto* note = label(kIdAuthNote, u"LOGIN PLAIN CRAM-MD5の認証に対応しています", group);
    note->setWordWrap(true);
    groupGrid->addWidget(popBefore, 0, 0, 1, 2);
    groupGrid->addWidget(smtpAuth, 0, 2, 1, 2);
    groupGrid->addWidget(usePop, 1, 0, 1, 2);
    groupGrid->addWidget(note, 1, 2, 1, 2);
    groupGrid->addWidget(label(1243, u"ｻｰﾊﾞｰ名(&I)", group), 2, 0);
    groupGrid->addWidget(edit(kIdAuthServer, group), 2, 1);
    groupGrid->addWidget(label(1244, u"ﾎﾟｰﾄ番号(&Y)", group), 2, 2);
    auto* authPort = edit(kIdAuthPort, group);
    authPort->setFixedWidth(60);
    groupGrid->addWidget(authPort, 2, 3);
    groupGrid->addWidget(label(1245, u"ｱｶｳﾝﾄ(&S)", group), 3, 0);
    groupGrid->addWidget(edit(kIdAuthAccount, group), 3, 1);
    groupGrid->addWidget(label(1246, u"ﾊﾟｽﾜｰﾄﾞ(&X)", group), 4, 0);
    auto* authPassword = edit(kIdAuthPassword, group);
    authPassword->setEchoMode(QLineEdit::Password);
    groupGrid->addWidget(authPassword, 4, 1);
    groupGrid->addWidget(label(1385, u"接続の暗号化(&G)", group), 5, 0);
    groupGrid->addWidget(securityCombo(kIdAuthSecurity, group,
                                       u"認証サーバーへのPop Before SMTPの接続に使います。自動: ポート995はSSL/TLS、"
                                       u"それ以外はSTLS。暗号化できないサーバーにはパスワードを送りません"),
                         5, 1, Qt::AlignLeft);
    smtpGrid->addWidget(group, 3, 0, 1, 4);
    smtpGrid->setColumnStretch(1, 1);
    smtpGrid->setRowStretch(4, 1);
    auto* authKinds = new QButtonGroup(this);
    authKinds->addButton(popBefore);
    authKinds->addButton(smtpAuth);
    m_tabs->addTab(smtpTab, QStringLiteral(u"送信ｻｰﾊﾞｰ"));

    // "受信ｻｰﾊﾞｰ": the POP3 server, used for POP before SMTP.
    auto* popTab = new QWidget;
    auto* popGrid = new QGridLayout(popTab);
    popGrid->addWidget(label(1526, u"ｻｰﾊﾞｰ名(&P)", popTab), 0, 0);
    popGrid->addWidget(edit(kIdPopServer, popTab), 0, 1);
    popGrid->addWidget(label(1241, u"ﾎﾟｰﾄ番号(&O)", popTab), 0, 2);
    auto* popPort = edit(kIdPopPort, popTab);
    popPort->setFixedWidth(60);
    popGrid->addWidget(popPort, 0, 3);
    popGrid->addWidget(label(1239, u"ｱｶｳﾝﾄ(&A)", popTab), 1, 0);
    popGrid->addWidget(edit(kIdPopAccount, popTab), 1, 1);
    popGrid->addWidget(label(1240, u"ﾊﾟｽﾜｰﾄﾞ(&W)", popTab), 2, 0);
    auto* popPassword = edit(kIdPopPassword, popTab);
    popPassword->setEchoMode(QLineEdit::Password);
    popGrid->addWidget(popPassword, 2, 1);
    popGrid->addWidget(label(1383, u"接続の暗号化(&C)", popTab), 3, 0);
    popGrid->addWidget(securityCombo(kIdPopSecurity, popTab,
                                     u"Pop Before SMTPの接続に使います。自動: ポート995はSSL/TLS、それ以外はSTLS。"
                                     u"暗号化できないサーバーにはパスワードを送りません"),
                       3, 1, Qt::AlignLeft);
    popGrid->addWidget(label(1272, u"サーバー認証(Pop Before SMTP)に使用します", popTab), 4, 1, 1, 3);
    popGrid->setColumnStretch(1, 1);
    popGrid->setRowStretch(5, 1);
    m_tabs->addTab(popTab, QStringLiteral(u"受信ｻｰﾊﾞｰ"));

    // The signature, mark, reply, folder and server-side deletion options of an entry are
    // kept with it but not offered on any tab.
    m_hiddenOptions = new QWidget(this);
    // Hiding the parent hides all these controls, yet they stay in use: ShowSelectedEntry loads
    // them and SaveEntry reads them back. Removing one would break the id lookups and drop its
    // option from the round trip.
    m_hiddenOptions->hide();
    auto* hiddenLayout = new QVBoxLayout(m_hiddenOptions);
    auto* noSign = Register(kIdNoSignature, new QRadioButton(QStringLiteral(u"自動挿入しない(&J)"), m_hiddenOptions));
    auto* useSign = Register(kIdUseSignature, new QRadioButton(QStringLiteral(u"以下の署名を使用する(&U)"), m_hiddenOptions));
    auto* signCombo = Register(kIdSignatureCombo, new QComboBox(m_hiddenOptions));
    auto* signText = Register(kIdSignatureText, new QPlainTextEdit(m_hiddenOptions));
    signText->setReadOnly(true);
    auto* mark = Register(kIdMark, new QCheckBox(QStringLiteral(u"メールリストにマーク表示する(&Z)"), m_hiddenOptions));
    auto* replyInfo = Register(kIdReplyInfo, new QCheckBox(QStringLiteral(u"返信メールに返信元メールの情報を付加する"), m_hiddenOptions));
    auto* standardFolder = Register(kIdStandardFolder, new QRadioButton(QStringLiteral(u"標準フォルダ"), m_hiddenOptions));
    auto* externalFolder = Register(kIdExternalFolder, new QRadioButton(QStringLiteral(u"外部フォルダ"), m_hiddenOptions));
    auto* standardPath = Register(kIdStandardFolderPath, new QLabel(m_hiddenOptions));
    auto* folder = edit(kIdFolder, m_hiddenOptions);
    auto* browse = Register(1165, new QPushButton(QStringLiteral(u"参照"), m_hiddenOptions));
    auto* relative = Register(kIdFolderRelative, new QCheckBox(QStringLiteral(u"起動ドライブの相対"), m_hiddenOptions));
    auto* deleteOnReceipt = Register(kIdDeleteOnReceipt, new QRadioButton(QStringLiteral(u"受信したらサーバーから削除する"), m_hiddenOptions));
    auto* keepOnServer = Register(kIdKeepOnServer, new QRadioButton(QStringLiteral(u"サーバーにメールを残す"), m_hiddenOptions));
    auto* keepDays = Register(kIdKeepDays, new QCheckBox(QStringLiteral(u"指定日数後にサーバーから削除する"), m_hiddenOptions));
    auto* deleteWithTrash = Register(kIdDeleteWithTrash, new QCheckBox(QStringLiteral(u"ごみ箱から削除したらサーバーからも削除する"), m_hiddenOptions));
    auto* days = edit(kIdDays, m_hiddenOptions);
    auto* daysLabel = label(1273, u"日後", m_hiddenOptions);
    for (QWidget* w : std::initializer_list<QWidget*>{noSign, useSign, signCombo, signText, mark, replyInfo, standardFolder,
                                                      externalFolder, standardPath, folder, browse, relative, deleteOnReceipt,
                                                      keepOnServer, keepDays, deleteWithTrash, days, daysLabel})
        hiddenLayout->addWidget(w);
    // The six radio buttons share one parent, and Qt treats radio buttons under the same parent as
    // a single exclusive set. Separate groups let one signature, one folder and one deletion
    // choice be checked at the same time.
    auto* signGroup = new QButtonGroup(this);
    signGroup->addButton(noSign);
    signGroup->addButton(useSign);
    auto* folderGroup = new QButtonGroup(this);
    folderGroup->addButton(standardFolder);
    folderGroup->addButton(externalFolder);
    auto* deletionGroup = new QButtonGroup(this);
    deletionGroup->addButton(deleteOnReceipt);
    deletionGroup->addButton(keepOnServer);

    // Both ends of each pair are looked up by id, so this has to come after every tab has been
    // built.
    for (const auto& [labelId, buddyId] : kBuddies)
        ControlAs<QLabel>(labelId)->setBuddy(Control(buddyId));

    brl::SettingsContext& ctx = m_context;
    // The names are needed for the combo items just below, and the texts later for
    // ShowSignatureText.
    ReadWriteSignatures(0, m_signatures, ctx.m_state.m_paths.m_mailRoot);
    // Three items give indexes 0 to 2, the same numbers m_srvSignNo stores. The first item added
    // makes the combo change its current index, which goes unnoticed because its signal is
    // connected further down.
    for (int i = 0; i < 3; ++i)
        signCombo->addItem(brl::ToQString(
            brl::Format("署名%d(%s)を使用"_sj, i + 1, m_signatures.m_signs[i].m_name.c_str())));

    // ---- notifications ----
    connect(newButton, &QPushButton::clicked, this, &CSetMail::OnNew);
    connect(saveButton, &QPushButton::clicked, this, &CSetMail::OnSave);
    // Rows selected by FillList and SelectRow are ignored here; those callers load the entry
    // themselves. Clearing the selection leaves m_newEntry as it is.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (m_filling)
            return;
        // Choosing a registered server edits that server.
        if (SelectedRow() >= 0)
            m_newEntry = false;
        ShowSelectedEntry();
        UpdateAuthControls();
    });
    connect(m_list, &QTreeWidget::itemChanged, this, &CSetMail::OnItemChanged);
    // A double click returns to editing the registered server and opens tab 2, the receiving
    // server, with its name selected so that typing replaces it.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
        m_newEntry = false;
        UpdateAuthControls();
        m_tabs->setCurrentIndex(2);
        auto* pop = ControlAs<QLineEdit>(kIdPopServer);
        pop->selectAll();
        pop->setFocus();
    });
    connect(m_list, &QTreeWidget::customContextMenuRequested, this, &CSetMail::OnContextMenu);
    // clicked follows user clicks but not setChecked, so loading an entry does not run these
    // handlers. Code that checks buttons has to call the update methods itself.
    connect(needsAuth, &QCheckBox::clicked, this, [this] { UpdateAuthControls(); });
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{popBefore, smtpAuth, usePop, noSign, useSign,
                                                                       deleteOnReceipt, keepOnServer, keepDays})
        connect(b, &QAbstractButton::clicked, this, [this] { UpdateEnabledStates(); });
    connect(signCombo, &QComboBox::currentIndexChanged, this, [this] { ShowSignatureText(); });
    // A cancelled folder dialog returns an empty string, and the folder field then keeps its text.
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(parentWidget(), QStringLiteral(u"メール格納フォルダを指定する"));
        if (!chosen.isEmpty())
            ControlAs<QLineEdit>(kIdFolder)->setText(brl::ToQString(brl::FromSystemPath(chosen.toStdString())));
    });

    // FillList selects row 0, and the remembered row replaces it if it still exists. With 3 rows a
    // remembered 4 fails the range test, so the first server stays selected.
    FillList();
    const int last = m_context.m_memory.m_lastServerRow;
    if (last >= 0 && last < RowCount())
        SelectRow(last);
    // ShowSelectedEntry returns at once while m_busy is set, so the flag has to be cleared before
    // the first load.
    m_busy = false;
    ShowSelectedEntry();
    UpdateAuthControls();
    m_tabs->setCurrentIndex(0);
}

// Returns a list row, not a slot index, or -1 when nothing is selected. To reach the table, read
// kEntryRole from that row's item.
int CSetMail::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.front());
}

int CSetMail::RowCount() const
{
    return m_list->topLevelItemCount();
}

// An empty identifier marks a slot as unused. Returns the lowest such index, or -1 when all
// kServerCount slots are taken: with slots 0 and 1 named and slot 2 empty the result is 2.
int CSetMail::FirstFreeEntry() const
{
    const brl::ServerTable& servers = m_context.m_state.m_servers;
    for (int i = 0; i < brl::kServerCount; ++i)
        if (servers[i].m_srvIdent.empty())
            return i;
    return -1;
}

// Rebuilds the rows from the table and selects the first one. The tabs are not touched, so callers
// follow it with ShowSelectedEntry, after SelectRow if another row is wanted.
void CSetMail::FillList()
{
    m_filling = true;
    m_list->clear();
    const brl::ServerTable& servers = m_context.m_state.m_servers;
    for (int i = 0; i < brl::kServerCount; ++i) {
        const CServerEntry& entry = servers[i];
        if (entry.m_srvIdent.empty())
            continue;
        // Passing the list as parent inserts the item immediately, so the calls that follow raise
        // itemChanged. m_filling keeps OnItemChanged from treating them as the user's clicks.
        auto* item = new QTreeWidgetItem(m_list, {brl::ToQString(entry.m_srvIdent), brl::ToQString(entry.m_svrSmtpName)});
        item->setData(0, kEntryRole, i);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, (entry.m_srvFlag & kEnabled) ? Qt::Checked : Qt::Unchecked);
    }
    if (RowCount() > 0)
        m_list->topLevelItem(0)->setSelected(true);
    m_filling = false;
}

// Moves the selection without loading the entry. A row that does not exist, such as -1, just
// clears the selection, because topLevelItem then returns null.
void CSetMail::SelectRow(int row)
{
    m_filling = true;
    m_list->clearSelection();
    if (QTreeWidgetItem* item = m_list->topLevelItem(row)) {
        item->setSelected(true);
        m_list->setCurrentItem(item);
        m_list->scrollToItem(item);
    }
    m_filling = false;
}

// Copies a slot into every control, falling back to the first row when none is selected. An empty
// list leads to StartNewEntry instead. The two methods call each other but cannot loop:
// StartNewEntry comes back here only when a row is selected, and then the list is not empty.
void CSetMail::ShowSelectedEntry()
{
    if (m_busy)
        return;
    // Removes the hint that StartNewEntry displays while a new entry is being typed.
    ControlAs<QLabel>(1257)->clear();
    if (RowCount() == 0) {
        StartNewEntry();
        return;
    }
    const int row = std::max(SelectedRow(), 0);
    const int index = m_list->topLevelItem(row)->data(0, kEntryRole).toInt();
    // Not const, because a missing authentication port is filled in on the entry itself further
    // down.
    CServerEntry& entry = Entries()[index];

    auto setText = [this](int id, const std::string& text) { ControlAs<QLineEdit>(id)->setText(brl::ToQString(text)); };
    auto setCheck = [this](int id, bool on) { ControlAs<QAbstractButton>(id)->setChecked(on); };
    setText(kIdIdent, entry.m_srvIdent);
    setText(kIdName, entry.m_srvName);
    setText(kIdMail, entry.m_srvMail);
    setText(kIdReply, entry.m_srvReply);
    setText(kIdPopAccount, entry.m_svrPopAcc);
    setText(kIdPopPassword, entry.m_svrPopPass);
    setText(kIdPopServer, entry.m_svrPopName);
    setText(kIdPopPort, std::to_string(entry.m_svrPopPort));
    setText(kIdSmtpPort, std::to_string(entry.m_svrSmtpPort));
    // The button to check is chosen by id, since an exclusive group ignores an attempt to uncheck
    // its checked button. Checking one releases its partner.
    setCheck((entry.m_srvFlag & kDeleteOnReceipt) ? kIdDeleteOnReceipt : kIdKeepOnServer, true);
    setCheck(kIdKeepDays, entry.m_srvFlag & kKeepDays);
    setCheck(kIdDeleteWithTrash, entry.m_srvFlag & kDeleteWithTrash);
    // Shows 1 to 10 days whatever is stored: 0 appears as 1 and 30 as 10. SaveEntry applies the
    // same limits.
    setText(kIdDays, std::to_string(std::clamp(entry.m_svrDelDay, 1, 10)));
    setText(kIdSmtpServer, entry.m_svrSmtpName);
    setCheck((entry.m_authKind & kAuthSmtp) ? kIdSmtpAuth : kIdPopBeforeSmtp, true);
    setCheck(kIdUsePopSettings, entry.m_authKind & kAuthUsePop);
    setCheck(kIdNeedsAuth, entry.m_srvFlag & kNeedsAuth);
    // A stored value outside the known range selects index 0, so the combo is never left without a
    // choice.
    auto setSecurity = [this](int id, int value) {
        ControlAs<QComboBox>(id)->setCurrentIndex(value >= brl::kSecurityAuto && value <= brl::kSecurityNone ? value : 0);
    };
    setSecurity(kIdSmtpSecurity, entry.m_smtpSecurity);
    setSecurity(kIdPopSecurity, entry.m_popSecurity);
    setSecurity(kIdAuthSecurity, entry.m_authSecurity);
    // The preview is built from the name and mail fields, so they have to be filled before this
    // call.
    ShowFromText();
    // UpdateAuthControls at the end returns early when authentication is off and then skips
    // UpdateEnabledStates. This call makes sure the deletion controls follow the entry in that
    // case too.
    UpdateEnabledStates();
    setText(kIdAuthServer, entry.m_authServer);
    setText(kIdAuthAccount, entry.m_authAcc);
    setText(kIdAuthPassword, entry.m_svrSmtpPass);
    // Port 0 counts as not set and is replaced in the table, not just on screen: 25 for SMTP
    // authentication, 110 for POP before SMTP. An entry with m_authKind 0x2 and port 0 therefore
    // gets 110.
    if (entry.m_authPortNo == 0)
        entry.m_authPortNo = (entry.m_authKind & kAuthSmtp) ? 25 : 110;
    setText(kIdAuthPort, std::to_string(entry.m_authPortNo));
    // -1 stands for no signature and 0 to 2 select one. Any other number checks the "use" button
    // but leaves the combo where it was.
    if (entry.m_srvSignNo == -1) {
        setCheck(kIdNoSignature, true);
    } else {
        setCheck(kIdUseSignature, true);
        if (entry.m_srvSignNo >= 0 && entry.m_srvSignNo <= 2) {
            ControlAs<QComboBox>(kIdSignatureCombo)->setCurrentIndex(entry.m_srvSignNo);
            // Called directly because the combo sends no signal when the entry uses the index that
            // is already current.
            ShowSignatureText();
        }
    }
    setCheck(kIdMark, entry.m_srvFlag & kMark);
    setCheck(kIdReplyInfo, entry.m_srvFlag & kReplyInfo);
    setCheck((entry.m_srvFlag & kExternalFolder) ? kIdExternalFolder : kIdStandardFolder, true);
    // This path is derived from the identifier, not stored. SaveEntry builds it the same way when
    // it looks for an existing folder.
    ControlAs<QLabel>(kIdStandardFolderPath)
        ->setText(brl::ToQString(brl::JoinPath(m_context.m_state.m_paths.m_mailRoot, "Recv", entry.m_srvIdent)));
    setText(kIdFolder, entry.m_srvFolder);
    setCheck(kIdFolderRelative, entry.m_srvFlag & kFolderRelative);
    UpdateAuthControls();
}

// Reads the controls, not the entry, so the label shows what is in the fields at the time of the
// call.
void CSetMail::ShowFromText()
{
    const std::string name = brl::FromQString(ControlAs<QLineEdit>(kIdName)->text());
    const std::string mail = brl::FromQString(ControlAs<QLineEdit>(kIdMail)->text());
    ControlAs<QLabel>(kIdFromText)->setText(brl::ToQString("From: " + FormatNameAndAddress(name, mail)));
}

void CSetMail::ShowSignatureText()
{
    const int chosen = ControlAs<QComboBox>(kIdSignatureCombo)->currentIndex();
    // An index of -1, meaning no choice, or one beyond the three signatures gives an empty text
    // instead of reading outside m_signs.
    ControlAs<QPlainTextEdit>(kIdSignatureText)
        ->setPlainText(chosen >= 0 && chosen < 3 ? brl::ToQString(m_signatures.m_signs[chosen].m_text) : QString());
}

void CSetMail::OnNew()
{
    StartNewEntry();
}

// Prepares the form for a new server without reserving or writing a slot; the table changes when
// SaveEntry succeeds.
void CSetMail::StartNewEntry()
{
    // Tested before anything is altered, so when the table is full the selection and the typed
    // text stay as they were.
    if (FirstFreeEntry() < 0) {
        brl::ShowMessage(brl::Format("登録できる最大数(%d個）に達しています。\nこれ以上の登録はできません。"_sj,
                                     brl::kServerCount),
                         brl::MB_ICONQUESTION);
        return;
    }
    // Leaving the selected row shows the first entry, whose options the new entry starts from.
    if (SelectedRow() >= 0) {
        // SelectRow raises no load of its own, so the first entry is shown explicitly by the next
        // call.
        SelectRow(-1);
        ShowSelectedEntry();
    }
    // Whatever is not reset here or below keeps the first entry's value, for instance the
    // signature choice, the folder and the authentication port.
    for (int id : {kIdIdent, kIdName, kIdMail, kIdReply, kIdPopAccount, kIdPopPassword, kIdPopServer, kIdSmtpServer,
                   kIdAuthAccount, kIdAuthPassword})
        ControlAs<QLineEdit>(id)->clear();
    ControlAs<QLabel>(kIdFromText)->clear();
    ControlAs<QLabel>(1257)->clear();
    ControlAs<QLineEdit>(kIdPopPort)->setText(QStringLiteral("110"));
    ControlAs<QLineEdit>(kIdSmtpPort)->setText(QStringLiteral("25"));
    ControlAs<QCheckBox>(kIdNeedsAuth)->setChecked(false);
    ControlAs<QComboBox>(kIdSmtpSecurity)->setCurrentIndex(brl::kSecurityAuto);
    ControlAs<QComboBox>(kIdPopSecurity)->setCurrentIndex(brl::kSecurityAuto);
    ControlAs<QComboBox>(kIdAuthSecurity)->setCurrentIndex(brl::kSecurityAuto);
    // setChecked(false) above does not emit clicked, so the authentication block has to be
    // disabled by this call.
    UpdateAuthControls();
    ControlAs<QCheckBox>(kIdMark)->setChecked(true);
    ControlAs<QCheckBox>(kIdReplyInfo)->setChecked(true);
    m_tabs->setCurrentIndex(0);
    // Empty fields look the same before and after: say that a new entry is being typed.
    ControlAs<QLabel>(1257)->setText(QStringLiteral(u"新しい設定を入力しています。識別名などを入力して「保存」で登録します。"));
    ControlAs<QLineEdit>(kIdIdent)->setFocus();
    // From here on a save goes to a free slot. Choosing a row, double-clicking one, OnChange or a
    // successful save ends this state.
    m_newEntry = true;
}

// The button reports an empty identifier, whereas OnOK skips the save silently in that case. The
// other messages and questions of SaveEntry appear on both paths.
void CSetMail::OnSave()
{
    SaveEntry(true);
}

void CSetMail::OnOK()
{
    SaveEntry(false);
}

// Directs the next save to the selected row. The fields are not reloaded, so text typed for a new
// entry would be written to that row.
void CSetMail::OnChange()
{
    m_newEntry = false;
    UpdateAuthControls();
}

// Validates first and writes afterwards, returning true once the entry is stored. A new entry
// takes the first free slot; otherwise the slot behind the selected row is overwritten. The result
// lands in the context's server table.
bool CSetMail::SaveEntry(bool fromButton)
{
    auto text = [this](int id) { return brl::FromQString(ControlAs<QLineEdit>(id)->text()); };
    auto checked = [this](int id) { return ControlAs<QAbstractButton>(id)->isChecked(); };

    std::string ident = text(kIdIdent);
    if (ident.empty()) {
        if (fromButton)
            brl::ShowMessage("識別名が設定されていません"_sj, brl::MB_ICONQUESTION);
        return false;
    }
    brl::ServerTable& servers = m_context.m_state.m_servers;
    // Selection and free slot are both taken before the checks, and the branches below rely on
    // these two values.
    const int selected = SelectedRow();
    const int freeIndex = FirstFreeEntry();
    if (selected < 0 && freeIndex >= 0)
        servers[freeIndex].m_srvFlag = kEnabled;

    // Identifiers name the server's mail folders, so they are made valid file names first.
    MakeValidFileNameMb(ident);
    // Returns false so that a caller can show the message and leave with a single return
    // statement.
    auto refuse = [&ident] {
        brl::ShowMessage(brl::Format("このサーバー(%s)は既に登録されています"_sj, ident.c_str()), brl::MB_ICONQUESTION);
        return false;
    };
    int index;
    if (m_newEntry) {
        // Folder names were compared without case: an identifier that begins another one is taken.
        for (const CServerEntry& entry : servers)
            if (!entry.m_srvIdent.empty() && MatchPrefixNoCase(entry.m_srvIdent, ident) != 0)
                return refuse();
        // A folder left on disk is not an error: the user may take it over. Cancelling leaves
        // m_newEntry set, so another identifier can be tried straight away.
        const std::string folder = brl::JoinPath(m_context.m_state.m_paths.m_mailRoot, "Recv", ident);
        if (brl::IsDirectory(folder)
            && brl::ShowMessage(
                   brl::Format("このフォルダ(%s)は既に使用されています、既存のフォルダを使用しますか?"_sj, folder.c_str()),
                   brl::MB_OKCANCEL | brl::MB_ICONINFORMATION)
                   != brl::IDOK)
            return false;
        if (freeIndex < 0)
            return false;
        // Cleared after the last check, so a refused save stays in new-entry mode.
        m_newEntry = false;
        index = freeIndex;
        // Assigned rather than or-ed, so no bits left in the slot carry over. The SetFlag calls
        // below add the page's options to this starting value.
        servers[index].m_srvFlag = kEnabled;
    } else {
        if (selected < 0)
            return false;
        index = m_list->topLevelItem(selected)->data(0, kEntryRole).toInt();
        // When editing, the comparison is exact and skips the entry's own slot, so saving under an
        // unchanged identifier is accepted.
        for (int i = 0; i < brl::kServerCount; ++i)
            if (i != index && servers[i].m_srvIdent == ident)
                return refuse();
    }

    // No return lies between here and the end of the copying, so an entry is not left half written
    // by a refusal.
    CServerEntry& entry = servers[index];
    entry.m_srvIdent = ident;
    entry.m_svrPopAcc = text(kIdPopAccount);
    entry.m_svrPopPass = text(kIdPopPassword);
    entry.m_srvName = text(kIdName);
    entry.m_srvMail = text(kIdMail);
    entry.m_srvReply = text(kIdReply);
    entry.m_svrPopName = text(kIdPopServer);
    entry.m_svrSmtpName = text(kIdSmtpServer);
    entry.m_svrPopPort = std::atoi(text(kIdPopPort).c_str());
    entry.m_svrSmtpPort = std::atoi(text(kIdSmtpPort).c_str());
    // atoi gives 0 for empty or non-numeric text, which the clamp raises to 1; "30" becomes 10.
    entry.m_svrDelDay = std::clamp(std::atoi(text(kIdDays).c_str()), 1, 10);
    // A reference, so each change below goes straight into the entry. kEnabled is not set from the
    // tabs: it belongs to the list's check box and OnItemChanged.
    int& flags = entry.m_srvFlag;
    flags &= ~(kDeleteOnReceipt | kKeepDays | kDeleteWithTrash);
    SetFlag(flags, kDeleteOnReceipt, checked(kIdDeleteOnReceipt));
    SetFlag(flags, kKeepDays, checked(kIdKeepDays));
    SetFlag(flags, kDeleteWithTrash, checked(kIdDeleteWithTrash));
    SetFlag(flags, kNeedsAuth, checked(kIdNeedsAuth));
    SetFlag(entry.m_authKind, kAuthSmtp, checked(kIdSmtpAuth));
    SetFlag(entry.m_authKind, kAuthUsePop, checked(kIdUsePopSettings));
    entry.m_authServer = text(kIdAuthServer);
    entry.m_authAcc = text(kIdAuthAccount);
    entry.m_svrSmtpPass = text(kIdAuthPassword);
    // An empty field is stored as 0, and ShowSelectedEntry at the end replaces that with the
    // default port for the chosen method.
    entry.m_authPortNo = std::atoi(text(kIdAuthPort).c_str());
    entry.m_smtpSecurity = ControlAs<QComboBox>(kIdSmtpSecurity)->currentIndex();
    entry.m_popSecurity = ControlAs<QComboBox>(kIdPopSecurity)->currentIndex();
    entry.m_authSecurity = ControlAs<QComboBox>(kIdAuthSecurity)->currentIndex();
    // The combo keeps an index even when no signature is used, so the radio button decides first
    // and -1 overrides it.
    entry.m_srvSignNo = checked(kIdNoSignature) ? -1 : ControlAs<QComboBox>(kIdSignatureCombo)->currentIndex();
    SetFlag(flags, kMark, checked(kIdMark));
    SetFlag(flags, kReplyInfo, checked(kIdReplyInfo));
    SetFlag(flags, kExternalFolder, checked(kIdExternalFolder));
    entry.m_srvFolder = text(kIdFolder);
    SetFlag(flags, kFolderRelative, checked(kIdFolderRelative));

    // The public web-mail provider is reached only over its TLS ports, with authentication.
    if (MatchPrefixNoCase(entry.m_svrPopName, kProviderPopHost) != 0) {
        // Comes after the fields have been copied so that it wins over the typed port: 110 becomes
        // 995. The server-side deletion options are dropped for this host as well.
        entry.m_svrPopPort = 995;
        flags &= ~(kDeleteOnReceipt | kKeepDays | kDeleteWithTrash);
    }
    if (MatchPrefixNoCase(entry.m_svrSmtpName, kProviderSmtpHost) != 0) {
        // Here too the typed values lose: the port becomes 465, and SMTP authentication is
        // switched on even if its check box was clear.
        entry.m_svrSmtpPort = 465;
        entry.m_authKind |= kAuthSmtp;
        flags |= kNeedsAuth;
    }

    FillList();
    // FillList has selected row 0, so the saved entry is found again by its slot index. Its row
    // cannot be assumed equal to the index.
    for (int row = 0; row < RowCount(); ++row)
        if (m_list->topLevelItem(row)->data(0, kEntryRole).toInt() == index)
            SelectRow(row);
    // Reloading shows what was really stored, including an identifier altered into a valid file
    // name and ports forced above.
    ShowSelectedEntry();
    return true;
}

// Asks first, then closes the gap in the table. If the last server goes, ShowSelectedEntry finds
// an empty list and starts a new entry.
void CSetMail::OnDeleteSelected()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    if (brl::ShowMessage("サーバーの設定を削除しますか?"_sj, brl::MB_OKCANCEL | brl::MB_ICONINFORMATION) != brl::IDOK)
        return;
    // The entries behind it move up whole, so every server keeps all of its values (days
    // to keep mail and rotation too) and the used entries stay at the front.
    brl::ServerTable& servers = m_context.m_state.m_servers;
    const int index = m_list->topLevelItem(row)->data(0, kEntryRole).toInt();
    // Moving forward to a lower position is valid for overlapping ranges. Deleting index 1 of A,
    // B, C, D gives A, C, D; for the last slot the range is empty and nothing moves.
    std::move(servers.begin() + index + 1, servers.end(), servers.begin() + index);
    // The last slot has been moved from, or is the deleted one, so it is reset to become free.
    servers.back() = CServerEntry{};
    // The slot indexes held by the old rows no longer match after the move, so the list has to be
    // rebuilt before it is used again.
    FillList();
    ShowSelectedEntry();
}

void CSetMail::OnDeleteAll()
{
    if (RowCount() == 0)
        return;
    if (brl::ShowMessage("全てのサーバー設定を削除しますか?"_sj, brl::MB_OKCANCEL | brl::MB_ICONINFORMATION) != brl::IDOK)
        return;
    // Resetting empties the identifiers too, so every slot becomes free and the rebuilt list has
    // no rows. ShowSelectedEntry then opens the form for a new entry.
    for (CServerEntry& entry : m_context.m_state.m_servers)
        entry = CServerEntry{};
    FillList();
    ShowSelectedEntry();
}

// Ticking a server in the list takes effect in the table at once, without a save. Column 0 is the
// one with the check box.
void CSetMail::OnItemChanged(QTreeWidgetItem* item, int column)
{
    if (m_filling || column != 0)
        return;
    const int index = item->data(0, kEntryRole).toInt();
    if (index >= 0 && index < brl::kServerCount)
        SetFlag(Entries()[index].m_srvFlag, kEnabled, item->checkState(0) == Qt::Checked);
}

void CSetMail::OnContextMenu(const QPoint& pos)
{
    enum { kDeleteSelected = 1017, kDeleteAll = 1018, kAdd = 20002, kChange = 20003 };
    CNewMenu menu;
    menu.CreatePopupMenu();
    // These commands act on the selected row or need at least one server, so without a selection
    // the menu offers just the command for adding.
    if (RowCount() > 0 && SelectedRow() >= 0) {
        menu.AppendIconItem(brl::MF_STRING, kDeleteSelected, "この設定を削除する"_sj);
        menu.AppendIconItem(brl::MF_STRING, kDeleteAll, "全ての設定を削除する"_sj);
        menu.AppendIconItem(brl::MF_STRING, kChange, "この設定を変更する"_sj);
        menu.AppendIconItem(brl::MF_SEPARATOR, 0, {});
    }
    menu.AppendIconItem(brl::MF_STRING, kAdd, "設定を追加する"_sj);
    // TPM_RETURNCMD hands back the chosen id as the return value, which the switch below
    // dispatches. The position is relative to the viewport; mapping it from the list widget would
    // shift the menu by the header's height.
    const int command = menu.TrackPopupMenu(brl::TPM_LEFTALIGN | brl::TPM_RIGHTBUTTON | brl::TPM_RETURNCMD,
                                            m_list->viewport()->mapToGlobal(pos));
    menu.DestroyMenu();
    switch (command) {
    case kDeleteSelected: OnDeleteSelected(); break;
    case kDeleteAll: OnDeleteAll(); break;
    case kChange: OnChange(); break;
    case kAdd: OnNew(); break;
    default: break;
    }
}

// Applies the "needs authentication" check box to the whole block. When it is off everything is
// disabled and the method stops; when it is on, UpdateEnabledStates decides field by field.
void CSetMail::UpdateAuthControls()
{
    const bool needsAuth = ControlAs<QCheckBox>(kIdNeedsAuth)->isChecked();
    if (!needsAuth) {
        for (int id : {kIdPopBeforeSmtp, kIdSmtpAuth, kIdAuthGroup, kIdAuthNote, kIdUsePopSettings})
            Control(id)->setEnabled(false);
        for (int id : kAuthFieldIds)
            Control(id)->setEnabled(false);
        return;
    }
    // A disabled group box keeps its children disabled, so it has to be enabled for the individual
    // settings to take effect. The note and the "use POP settings" box are left out because they
    // depend on the chosen method.
    for (int id : {kIdPopBeforeSmtp, kIdSmtpAuth, kIdAuthGroup})
        Control(id)->setEnabled(true);
    UpdateEnabledStates();
}

// Derives which controls are usable from the buttons currently checked. It does not look at the
// "needs authentication" box, so code that loads an entry calls UpdateAuthControls afterwards to
// disable the block again if needed.
void CSetMail::UpdateEnabledStates()
{
    auto checked = [this](int id) { return ControlAs<QAbstractButton>(id)->isChecked(); };
    auto enable = [this](int id, bool on) { Control(id)->setEnabled(on); };
    if (checked(kIdPopBeforeSmtp)) {
        enable(kIdAuthNote, false);
        enable(kIdUsePopSettings, true);
        // The separate server, port, account, password and encryption fields matter only when the
        // receiving server's settings are not reused. With the box checked, own is false and all
        // ten labels and fields are disabled.
        const bool own = !checked(kIdUsePopSettings);
        for (int id : kAuthFieldIds)
            enable(id, own);
    } else if (checked(kIdSmtpAuth)) {
        // SMTP authentication takes its own account and password, enabled just below, but no
        // separate server, port or encryption. Reusing the POP settings is not offered with this
        // method.
        for (int id : {kIdUsePopSettings, 1243, 1244, 1385, kIdAuthServer, kIdAuthPort, kIdAuthSecurity})
            enable(id, false);
        for (int id : {1245, 1246, kIdAuthAccount, kIdAuthPassword, kIdAuthNote})
            enable(id, true);
    }
    const bool sign = !checked(kIdNoSignature);
    enable(kIdSignatureCombo, sign);
    enable(kIdSignatureText, sign);
    // A mail deleted on receipt leaves nothing on the server to delete later, so the trash and
    // day-limit options are disabled.
    const bool deleteOnReceipt = checked(kIdDeleteOnReceipt);
    enable(kIdDeleteWithTrash, !deleteOnReceipt);
    enable(kIdKeepDays, !deleteOnReceipt);
    // The number of days needs both conditions: mail is kept on the server and the day limit is
    // checked. If delete-on-receipt is chosen, the field stays disabled even with the limit still
    // checked.
    const bool days = !deleteOnReceipt && checked(kIdKeepDays);
    enable(kIdDays, days);
    enable(1273, days);
}
