// CMReply: set-up, layout, editing and sending of the single-mail compose window.
#include "readmail/ui/compose_window.h"

#include "compose/ui/edit_edit.h"
#include "controls/ui/button_st.h"
#include "controls/ui/icon_resources.h"
#include "controls/ui/new_tool_bar.h"
#include "controls/ui/progress_wnd.h"
#include "controls/ui/ui_support.h"
#include "core/file_helpers.h"
#include "core/signature_files.h"
#include "core/sjis.h"
#include "mail/server_slot.h"
#include "mail/stored_mail.h"
#include "mail/ui/mail_web_view.h"
#include "mail/view_folders.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"
#include "platform/ui/message_owner.h"
#include "readmail/compose_mail.h"
#include "readmail/composed_send.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace brl;

namespace {

// Compared with the item's source folder in FillFromItem, where a draft gets its body placed
// differently.
constexpr int kDraftsListId = 1033;

// Commands of the window's menus.
constexpr int kCmdSave = 1390;
constexpr int kCmdViewMode = 1056;
constexpr int kCmdHtmlSwitch = 32952;
// This and the next two are the highest ids of the View menu. BuildMenus relies on that: it makes
// every item from this id upwards checkable.
constexpr int kCmdExternalEditor = 33091;
constexpr int kCmdWrapRow = 33092;
constexpr int kCmdJoinRow = 33093;
constexpr int kCmdAddressBook = 1415;
constexpr int kCmdHelp = 1053;
constexpr int kCmdClose = 2;

// Takes CP932 text, the form the _sj literals have.
QString Q(const char* cp932)
{
    return ToQString(std::string(cp932));
}

// A page counter of the HTML source views: sixteen names rotate.
std::atomic<unsigned> g_sourcePageCounter{0};

} // namespace

CMReply::CMReply(ComposeWindowEnv env) : CNewDialog(nullptr), m_env(std::move(env))
{
    // Closing only hides the window, so Qt must not delete it then; its owner does that later.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(Q("メール送信"_sj));
}

CMReply::~CMReply() = default;

// Null for an id that was not registered. Control 0 is used for "none" in RelayoutControls and
// relies on this.
QWidget* CMReply::Control(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

// Null also for a control that is not an edit field. Much of the class uses the result untested,
// so its ids must be ones CreateControls makes with its editor helper.
CEditEdit* CMReply::Editor(int id) const
{
    return qobject_cast<CEditEdit*>(Control(id));
}

// The flags live in the settings, not in the window, so they carry over to the next window that
// uses the same settings. Bit 0x1 shows the detailed rows, 0x2 the external editor button, 0x4 the
// wrap group and 0x8 the join group.
int CMReply::ViewFlags() const
{
    return m_env.settings ? m_env.settings->m_lastCond[1] : 0;
}

// Without settings the change is lost, and ViewFlags goes on returning 0.
void CMReply::SetViewFlags(int flags)
{
    if (m_env.settings)
        m_env.settings->m_lastCond[1] = flags;
}

// Makes every control as a child of m_client and registers it by id; positions and visibility come
// later, from ApplyControlVisibility and RelayoutControls. It has to run before anything that
// calls Control or Editor.
void CMReply::CreateControls()
{
    m_client = new QWidget(this);
    // The controls follow the client's size: it differs from the window's where the client
    // scrolls inside it on a small screen.
    m_client->installEventFilter(this);
    setCentralWidget(m_client);
    // The id also becomes the object name, from which HandleKey gets it back for a key press.
    auto add = [this](int id, QWidget* w) {
        w->setObjectName(QString::number(id));
        m_controls[id] = w;
        const std::string tip = ComposeToolTipText(id, CSignatureSet{});
        if (!tip.empty())
            w->setToolTip(ToQString(tip));
        return w;
    };
    auto label = [&](int id, const char* text) { add(id, new QLabel(Q(text), m_client)); };
    auto button = [&](int id, const char* text) {
        auto* b = new CXPStyleButtonST(m_client);
        b->setText(Q(text));
        add(id, b);
        return b;
    };
    // Single-line fields are the same multi-line editor with wrapping and scroll bars off. That
    // they stay on one line is up to HandleKey, which swallows Enter there, and to FillFromItem,
    // which strips line breaks from the subject, sender and reply address.
    auto editor = [&](int id, bool multiLine) {
        auto* e = new CEditEdit(m_client, id);
        if (!multiLine) {
            e->setLineWrapMode(QPlainTextEdit::NoWrap);
            e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        e->installEventFilter(this);
        add(id, e);
        return e;
    };

    auto* send = button(kIdComposeSend, "メール送信(&M)"_sj);
    connect(send, &QPushButton::clicked, this, &CMReply::OnSendButton);
    button(kIdComposeSendLater, "あとで送信(&R)"_sj);
    label(kIdComposeServerLabel, "ﾒｰﾙｻｰﾊﾞｰ"_sj);
    auto* server = new QComboBox(m_client);
    add(kIdComposeServer, server);
    auto* priority = new QComboBox(m_client);
    add(kIdComposePriority, priority);
    label(kIdComposeFromLabel, "差出人"_sj);
    editor(kIdComposeFrom, false);
    button(kIdComposeToButton, "&TO:..."_sj);
    label(kIdComposeToLabel, "To");
    editor(kIdComposeTo, true);
    auto* checkTo = button(kIdComposeCheckTo, "...");
    button(kIdComposeCcButton, "&CC:..."_sj);
    label(kIdComposeCcLabel, "Cc");
    editor(kIdComposeCc, true);
    auto* checkCc = button(kIdComposeCheckCc, "...");
    button(kIdComposeBccButton, "&BCC:..."_sj);
    editor(kIdComposeBcc, true);
    button(kIdComposeCheckBcc, "...");
    button(kIdComposeAttachButton, "添付(&A)..."_sj);
    editor(kIdComposeAttachments, false);
    button(kIdComposeCheckAttach, "...");
    label(kIdComposeReplyToLabel, "返信ﾒｰﾙ"_sj);
    editor(kIdComposeReplyTo, false);
    label(kIdComposeSubjectLabel, "件名"_sj);
    editor(kIdComposeSubject, false);
    editor(kIdComposeBody, true);
    auto* status = new QLabel(m_client);
    add(kIdComposeStatus, status);
    add(kIdComposeClock, new QLabel(m_client));
    auto* insert = button(kIdComposeInsertMode, "");
    auto* larger = button(kIdComposeFontLarger, "");
    auto* smaller = button(kIdComposeFontSmaller, "");
    add(kIdComposeWrapGroup, new QGroupBox(m_client));
    add(kIdComposeWrap, new QCheckBox(Q("自動改行"_sj), m_client));
    add(kIdComposeWrapWidth, new QLineEdit(m_client));
    add(kIdComposeWrapSpin, new QSpinBox(m_client));
    add(kIdComposeJoinGroup, new QGroupBox(m_client));
    add(kIdComposeJoin, new QCheckBox(Q("改行抜き"_sj), m_client));
    button(kIdComposePreview, "ﾌﾟﾚﾋﾞｭｰ"_sj);
    button(kIdComposeEditor, "外部エディター"_sj);

    // The buttons whose commands this window does not carry out stay disabled.
    for (int id : {kIdComposeSendLater, kIdComposeToButton, kIdComposeCcButton, kIdComposeBccButton,
                   kIdComposeAttachButton, kIdComposeCheckBcc, kIdComposeCheckAttach, kIdComposePreview,
                   kIdComposeEditor})
        Control(id)->setEnabled(false);
    // The two check buttons do nothing but call this function, so without it they are disabled.
    if (!m_env.confirmRecipients) {
        checkTo->setEnabled(false);
        checkCc->setEnabled(false);
    }

    connect(checkTo, &QPushButton::clicked, this, &CMReply::OnCheckTo);
    connect(checkCc, &QPushButton::clicked, this, &CMReply::OnCheckCc);
    connect(insert, &QPushButton::clicked, this, &CMReply::OnToggleInsertMode);
    connect(larger, &QPushButton::clicked, this, &CMReply::OnFontLarger);
    connect(smaller, &QPushButton::clicked, this, &CMReply::OnFontSmaller);
    // `activated` comes from the user's choice only. Filling the lists in FillFromItem therefore
    // does not mark the mail as changed.
    connect(server, &QComboBox::activated, this, [this](int) { OnServerSelChange(); });
    connect(priority, &QComboBox::activated, this, [this](int) { m_selectionChanged = 1; });
    for (QComboBox* combo : {server, priority}) {
        // eventFilter watches the drop-down lists to report when one opens or closes.
        combo->view()->installEventFilter(this);
        combo->setProperty("composeCombo", true);
    }
    for (int id : {kIdComposeFrom, kIdComposeTo, kIdComposeCc, kIdComposeBcc, kIdComposeAttachments,
                   kIdComposeReplyTo, kIdComposeSubject, kIdComposeBody}) {
        CEditEdit* e = Editor(id);
        // A selection dropped outside its own field goes to OnFieldTextDrop; with Ctrl held it is
        // copied, otherwise moved.
        connect(e, &CEditEdit::selectionDragEnded, this, [this, e](bool outside, QPoint globalPos) {
            if (outside)
                OnFieldTextDrop(e, globalPos, QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier);
        });
    }
}

// Each action carries its command id as data, which MenuAction and UpdatePopup read back. The
// order of the five menus matters, because UpdatePopup is told only the position: 0 File, 1 Edit,
// 2 View, 3 Insert, 4 Tools.
void CMReply::BuildMenus()
{
    QMenuBar* bar = menuBar();
    auto item = [](QMenu* menu, int id, const char* text) { menu->addAction(Q(text))->setData(id); };
    QMenu* file = bar->addMenu(Q("ファイル(&F)"_sj));
    item(file, kCmdSave, "保存する(&V)"_sj);
    file->addSeparator();
    item(file, kIdComposeSend, "メール送信(&M)"_sj);
    item(file, kCmdClose, "閉じる(&C)"_sj);
    QMenu* edit = bar->addMenu(Q("編集(&E)"_sj));
    item(edit, kCmdEditUndo, "元に戻す(&U)\tCtrl+Z"_sj);
    edit->addSeparator();
    item(edit, kCmdEditCut, "切り取り(&T)\tCtrl+X"_sj);
    item(edit, kCmdEditCopy, "コピー(&C)\tCtrl+C"_sj);
    item(edit, kCmdEditPaste, "貼り付け(&P)\tCtrl+V"_sj);
    item(edit, kCmdEditClear, "削除(&D)\tDel"_sj);
    edit->addSeparator();
    item(edit, kCmdEditSelectAll, "全て選択(&A)\tCtrl+A"_sj);
    QMenu* view = bar->addMenu(Q("表示(&V)"_sj));
    item(view, kCmdViewMode, "入力画面のモード（簡略/詳細）(&M)"_sj);
    item(view, kCmdHtmlSwitch, "HTMLメール/ﾃｷｽﾄﾒｰﾙ切り替え(&X)"_sj);
    view->addSeparator();
    item(view, kCmdExternalEditor, "外部エディター(&E)"_sj);
    item(view, kCmdWrapRow, "自動改行(&W)"_sj);
    item(view, kCmdJoinRow, "改行抜き・プレビュー(&P)"_sj);
    for (QAction* a : view->actions())
        if (a->data().toInt() >= kCmdExternalEditor)
            a->setCheckable(true);
    QMenu* insert = bar->addMenu(Q("挿入(&I)"_sj));
    item(insert, kCmdSignature1, "署名1を挿入する"_sj);
    item(insert, kCmdSignature2, "署名2を挿入する"_sj);
    item(insert, kCmdSignature3, "署名3を挿入する"_sj);
    QMenu* tools = bar->addMenu(Q("ツール(&T)"_sj));
    QMenu* book = tools->addMenu(Q("宛先リストからメールアドレスを入力"_sj));
    item(book, kIdComposeToButton, "To(&T)"_sj);
    item(book, kIdComposeCcButton, "Cc(&C)"_sj);
    item(book, kIdComposeBccButton, "Bcc(&B)"_sj);
    item(tools, kCmdAddressBook, "宛先リストから宛先を入力する"_sj);
    item(tools, kCmdHelp, "ヘルプ(&H)"_sj);
    // Connects each menu so that its items are brought up to date just before it opens.
    for (int position = 0; position < 5; ++position) {
        QMenu* menu = bar->actions()[position]->menu();
        connect(menu, &QMenu::aboutToShow, this, [this, position] { UpdatePopup(position); });
    }
}

// Searches the menus depth first and returns the first action with this command, or null. It asks
// menuWidget() because menuBar() would create a bar in a window that has none.
QAction* CMReply::MenuAction(int command) const
{
    auto* bar = qobject_cast<QMenuBar*>(menuWidget());
    if (!bar)
        return nullptr;
    std::function<QAction*(QMenu*)> find = [&](QMenu* menu) -> QAction* {
        for (QAction* a : menu->actions()) {
            if (a->menu()) {
                if (QAction* inner = find(a->menu()))
                    return inner;
            } else if (a->data().toInt() == command) {
                return a;
            }
        }
        return nullptr;
    };
    for (QAction* top : bar->actions())
        if (top->menu())
            if (QAction* a = find(top->menu()))
                return a;
    return nullptr;
}

bool CMReply::OnUpdateCommand(int command)
{
    switch (command) {
    case kIdComposeSend:
        // The menu item follows the button, which FillFromItem disables or hides for some kinds of
        // mail.
        return Control(kIdComposeSend)->isEnabled() && Control(kIdComposeSend)->isVisible();
    case kCmdClose:
    case kCmdEditUndo: case kCmdEditCut: case kCmdEditCopy: case kCmdEditPaste: case kCmdEditClear:
    case kCmdEditSelectAll:
        return true;
    default:
        // The other items name commands this window does not carry out.
        return false;
    }
}

// Sets the state of one menu as it opens. Positions outside the bar are ignored.
void CMReply::UpdatePopup(int position)
{
    auto* bar = qobject_cast<QMenuBar*>(menuWidget());
    if (!bar || position < 0 || position >= bar->actions().size())
        return;
    QMenu* menu = bar->actions()[position]->menu();
    // Separators and entries that open a submenu keep their state; the loop does not go into
    // submenus.
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && !a->menu())
            a->setEnabled(OnUpdateCommand(a->data().toInt()));
    const int flags = ViewFlags();
    // The View menu shows the view flags as check marks.
    if (position == 2) {
        for (QAction* a : menu->actions()) {
            const int id = a->data().toInt();
            if (id == kCmdExternalEditor)
                a->setChecked(flags & 0x2);
            else if (id == kCmdWrapRow)
                a->setChecked(flags & 0x4);
            else if (id == kCmdJoinRow)
                a->setChecked(flags & 0x8);
        }
    }
    if (m_feedbackMode && position != 1) {
        for (QAction* a : menu->actions())
            a->setEnabled(false);
        if (position == 4) {
            for (QAction* a : menu->actions())
                if (QMenu* sub = a->menu()) {
                    for (QAction* inner : sub->actions())
                        sub->removeAction(inner);
                    a->setEnabled(false);
                }
        }
    }
}

// Whatever is neither send nor close goes on to RunEditCommand, which ignores ids it does not
// know.
void CMReply::OnMenuCommand(int command)
{
    switch (command) {
    case kIdComposeSend:
        OnSendButton();
        break;
    case kCmdClose:
        close();
        break;
    default:
        RunEditCommand(command);
        break;
    }
}

// Acts on the edit field that has the focus. focusWidget() covers the whole application, so a
// field of another window is turned away.
void CMReply::RunEditCommand(int command)
{
    auto* focused = qobject_cast<CEditEdit*>(QApplication::focusWidget());
    if (!focused || focused->window() != this)
        return;
    switch (command) {
    case kCmdEditCopy: focused->copy(); break;
    case kCmdEditCut: focused->cut(); break;
    case kCmdEditPaste: focused->paste(); break;
    case kCmdEditClear: focused->textCursor().removeSelectedText(); break;
    case kCmdEditSelectAll:
        focused->selectAll();
        focused->ensureCursorVisible();
        break;
    case kCmdEditUndo:
        // A field that keeps its own undo history is undone through that; otherwise Qt's history
        // is used.
        if (focused->IsTracking())
            focused->Undo();
        else
            focused->undo();
        break;
    default:
        break;
    }
}

// Controls come first, since the menus and FillFromItem refer to them; the record is filled in
// after the base class has done its part. In feedback mode there is neither menu nor tool bar. A
// tool bar that cannot be loaded makes the set-up fail.
bool CMReply::OnInitDialog()
{
    CreateControls();
    if (!m_feedbackMode) {
        BuildMenus();
        m_toolBar = new CNewToolBar(this);
        if (!m_toolBar->LoadToolBar(316))
            return false;
        m_toolBar->setObjectName(QStringLiteral("316"));
        addToolBar(Qt::TopToolBarArea, m_toolBar);
        for (QToolButton* b : m_toolBar->findChildren<QToolButton*>()) {
            const int id = b->objectName().toInt();
            b->setToolTip(ToQString(ComposeToolTipText(id, CSignatureSet{})));
            // Only the Edit commands are carried out from the bar.
            b->setEnabled(id >= kCmdEditCopy && id <= kCmdEditSelectAll);
        }
        connect(m_toolBar, &CNewToolBar::commandTriggered, this, &CMReply::RunEditCommand);
    } else {
        m_noMenu = 1;
    }
    CNewDialog::OnInitDialog();
    // Clears the bits 0x2, 0x4 and 0x8 and keeps 0x1: 0xF becomes 0x1. This changes the settings,
    // not just this window.
    if (m_feedbackMode)
        SetViewFlags(ViewFlags() & ~0xE);

    // Without a record the window is filled from an empty one, so the same set-up runs in both
    // cases.
    CMailItem empty;
    const CMailItem& item = m_item ? *m_item : empty;
    FillFromItem(item);
    // The record is used during the fill only. What is needed later has been copied into members,
    // so the pointer is dropped.
    m_item = nullptr;
    // This call waits in the event queue and so runs after the direct one below, once control is
    // back in the event loop.
    QMetaObject::invokeMethod(this, [this] { ApplyControlVisibility(); }, Qt::QueuedConnection);
    ApplyControlVisibility();
    return true;
}

// Puts a mail record into the window. Values without a control of their own are kept in members,
// and BuildMessageText hands them back when sending. Texts are set before undo tracking starts and
// the modified marks are cleared, so a freshly opened window counts as unchanged.
void CMReply::FillFromItem(const CMailItem& item)
{
    MainSettings* s = m_env.settings;
    m_forward = item.m_forward;
    m_mailFile = item.m_mailFile;
    m_saveHeader = item.m_saveHeader;
    m_plainBody = item.m_plainBody;
    m_startFile = item.m_startFile;
    m_groupList = item.m_groupList;
    m_carriedText = item.m_carriedText;
    m_inReplyTo = item.m_inReplyTo;
    m_reference = item.m_references;
    m_kind = item.m_replyState;
    m_sourceFolder = item.m_sourceFolderId;
    m_sourceIsHtml = item.m_sourceIsHtml;
    m_carriedNumber = item.m_carriedNumber;
    m_htmlMode = 0;   // the window always works in text mode
    setWindowIcon(LoadIconResource(ComposeIconForKind(m_kind, m_sourceFolder, m_startFile), 32));

    // These kinds can be edited but not sent; the Send menu item is greyed along with the button.
    if (m_kind == 6 || m_kind == 7) {
        Control(kIdComposeSend)->setEnabled(false);
        Control(kIdComposeSendLater)->setEnabled(false);
    }
    if (m_kind == 9)
        Control(kIdComposeAttachButton)->setEnabled(false);

    auto* server = qobject_cast<QComboBox*>(Control(kIdComposeServer));
    // Slots without a name are left out, so a row need not equal its slot. With slots 0 and 2
    // named, slot 2 is in row 1; the slot number is therefore stored as the row's data.
    if (m_env.servers)
        for (int i = 0; i < kServerCount; ++i) {
            const CServerEntry& entry = (*m_env.servers)[static_cast<std::size_t>(i)];
            if (!entry.m_srvIdent.empty())
                server->addItem(ToQString(entry.m_srvIdent), i);
        }
    server->setCurrentIndex(item.m_serverIndex < server->count() ? item.m_serverIndex : -1);
    auto* priority = qobject_cast<QComboBox*>(Control(kIdComposePriority));
    priority->addItem(Q("重要度: 高"_sj), 0);
    priority->addItem(Q("重要度: 中"_sj), 1);
    priority->addItem(Q("重要度: 低"_sj), 2);
    // Anything but the two known header lines counts as normal. BuildMessageText turns the choice
    // back into the same lines and writes nothing for normal.
    priority->setCurrentIndex(item.m_priority == "X-Priority: 2" ? 0 : item.m_priority == "X-Priority: 4" ? 2 : 1);

    // A record without a title keeps the window's own, where the window system would name the
    // program's file instead.
    if (!item.m_title.empty())
        setWindowTitle(ToQString(item.m_title));
    qobject_cast<CButtonST*>(Control(kIdComposeSendLater))->SetIconResourceSized(482, 16);
    qobject_cast<CButtonST*>(Control(kIdComposeSend))->SetIconResourceSized(320, 16);
    for (int id : {kIdComposeToButton, kIdComposeCcButton, kIdComposeBccButton})
        qobject_cast<CButtonST*>(Control(id))->SetIconResourceSized(217, 16);
    qobject_cast<CButtonST*>(Control(kIdComposeAttachButton))->SetIconResourceSized(156, 16);
    qobject_cast<CButtonST*>(Control(kIdComposeFontLarger))->SetIconResourceSized(343, 16);
    qobject_cast<CButtonST*>(Control(kIdComposeFontSmaller))->SetIconResourceSized(342, 16);
    qobject_cast<CButtonST*>(Control(kIdComposePreview))->SetIconResourceSized(617, 16);
    setFont(MainDialogFont());
    ApplyBodyFont();

    // Empty text leaves the field alone.
    auto setText = [this](int id, const std::string& text) {
        if (!text.empty())
            Editor(id)->SetText(text);
    };
    setText(kIdComposeSubject, WithoutLineBreaks(item.m_subject));
    setText(kIdComposeFrom, WithoutLineBreaks(item.m_from));
    setText(kIdComposeTo, item.m_to);
    setText(kIdComposeCc, item.m_cc);
    setText(kIdComposeBcc, item.m_bcc);
    if (!item.m_attachments.empty()) {
        setText(kIdComposeAttachments, item.m_attachments);
        // Attachments switch the detailed rows on. The flag is in the settings, so it stays on
        // after this window.
        SetViewFlags(ViewFlags() | 0x1);
    }
    std::string replyTo = item.m_replyTo;
    // The mail's own reply address wins; only when it is empty is the one of the server entry
    // used, provided the index is a valid slot.
    if (replyTo.empty() && m_env.servers && item.m_serverIndex >= 0 && item.m_serverIndex < kServerCount)
        replyTo = (*m_env.servers)[static_cast<std::size_t>(item.m_serverIndex)].m_srvReply;
    setText(kIdComposeReplyTo, WithoutLineBreaks(replyTo));

    // Kinds 4, 6, 7 and 8 start with the preset text alone. Kinds 1 to 3 have it joined with the
    // quote header and the quoted text, and the rest start empty. The plain body may then be put
    // in front.
    std::string body;
    if (m_kind == 4 || m_kind == 6 || m_kind == 7 || m_kind == 8)
        body = item.m_presetBody;
    else if (m_kind >= 1 && m_kind <= 3)
        body = AssembleReplyBody(item.m_presetBody, item.m_quoteHeader, item.m_quotedText, s && s->m_sigQuotes);
    bool plainPlaced = false;
    // A draft with neither preset text nor quote header consists of its plain body. plainPlaced
    // keeps the next step from adding that body a second time, as it would for a draft of kind 5.
    if (m_sourceFolder == kDraftsListId && item.m_presetBody.empty() && item.m_quoteHeader.empty()) {
        body = item.m_plainBody + body;
        plainPlaced = true;
    }
    if (!plainPlaced && (m_kind == 5 || m_kind == 8 || m_kind == 9 || m_kind == 11 || m_kind == 12))
        body = item.m_plainBody + body;
    Editor(kIdComposeBody)->SetText(body);

    // The number of address lines sets the height of each address row in RelayoutControls.
    m_toLines = CountAddressLines(item.m_to);
    m_ccLines = CountAddressLines(item.m_cc);
    m_bccLines = CountAddressLines(item.m_bcc);

    // An HTML source is shown as a page in the body's place. For a plain source the body becomes
    // read-only with kinds 9 and 12, but not with 11.
    if ((m_kind == 9 || m_kind == 11 || m_kind == 12) && m_sourceIsHtml)
        ShowSourcePage(m_forward);
    else if (m_kind == 9 || m_kind == 12)
        Editor(kIdComposeBody)->setReadOnly(true);

    // This kind has no recipient: the To field is emptied and locked and both send buttons are
    // hidden. ApplyControlVisibility leaves the buttons alone for the same kind.
    if (m_kind == 8) {
        Editor(kIdComposeTo)->SetText("");
        Control(kIdComposeTo)->setEnabled(false);
        Control(kIdComposeToButton)->setEnabled(false);
        Control(kIdComposeSend)->hide();
        Control(kIdComposeSendLater)->hide();
        Editor(kIdComposeSubject)->setFocus();
    } else if (!item.m_to.empty()) {
        CEditEdit* b = Editor(kIdComposeBody);
        QTextCursor c = b->textCursor();
        // The caret position counts CR LF as one line end in the editor.
        const int bytes = item.m_presetBody.empty() ? 0 : InitialBodyCaret(item.m_presetBody);
        // The caret comes as a byte offset into CP932 text, so the part before it is converted and
        // its carriage returns removed to count editor positions. "あ" with CR LF is 4 bytes there
        // and 2 positions here.
        const int at = static_cast<int>(ToQString(item.m_presetBody.substr(0, static_cast<std::size_t>(bytes)))
                                            .remove(QChar(u'\r'))
                                            .size());
        // characterCount includes the document's final paragraph end, so the last valid caret
        // position is one less.
        c.setPosition(std::min(at, static_cast<int>(b->document()->characterCount() - 1)));
        b->setTextCursor(c);
        b->setFocus();
    } else {
        CEditEdit* to = Editor(kIdComposeTo);
        to->moveCursor(QTextCursor::Start);
        to->setFocus();
    }

    // Has to come after all texts are set; otherwise the fill itself would count as a change, and
    // closing would ask about it.
    for (int id : {kIdComposeFrom, kIdComposeTo, kIdComposeCc, kIdComposeBcc, kIdComposeAttachments,
                   kIdComposeReplyTo, kIdComposeSubject, kIdComposeBody}) {
        Editor(id)->BeginUndoTracking();
        Editor(id)->SetModify(false);
    }
    // This bit switches completion of addresses off; without settings it stays off as well.
    if (s && !(s->m_bpFlag & 0x20000000))
        for (int id : {kIdComposeTo, kIdComposeCc, kIdComposeBcc})
            Editor(id)->EnableAutoComplete(300);
    m_clockTimer = new QTimer(this);
    m_clockTimer->setInterval(1000);
    connect(m_clockTimer, &QTimer::timeout, this, &CMReply::UpdateClock);
    m_clockTimer->start();
    UpdateClock();
    UpdateInsertIcon();

    int height = s ? std::abs(s->m_fontm[0]) : 13;
    const int upper = m_env.osKind == 4 ? 730 : 700;
    // The width follows the body font within limits. A height of 13 gives 100 + 47 * 13 = 711,
    // which is kept under the limit of 730 but cut to 700 otherwise. The 50 for an HTML source are
    // added after the limits.
    int width = std::clamp(100 + 47 * height, 500, upper);
    if (m_sourceIsHtml)
        width += 50;
    resize(width, 600);

    if (s) {
        qobject_cast<QCheckBox*>(Control(kIdComposeWrap))->setChecked(s->m_bpFlag & 0x20000);
        qobject_cast<QCheckBox*>(Control(kIdComposeJoin))->setChecked(s->m_bpFlag & 0x800000);
        // The corrected wrap width goes back into the settings too, so the field and the settings
        // agree.
        s->m_autoCol = NormalizeAutoCol(s->m_autoCol);
        qobject_cast<QLineEdit*>(Control(kIdComposeWrapWidth))->setText(QString::number(s->m_autoCol));
    }
    if (m_feedbackMode)
        Control(kIdComposeSendLater)->hide();
}

// Renders the stored mail to a temporary page and shows it in a view of its own. The reserved
// folder for its pictures is removed at once if the page cannot be written, otherwise when the
// view is destroyed.
void CMReply::ShowSourcePage(const std::string& mailFile)
{
    // The pictures the page shows are the page's own and go with its view.
    const std::string folder = ReserveViewFolder();
    const std::string html = RenderStoredMailBody(mailFile, true, folder);
    // A name of its own: the content pane's pages are "Temph".
    const std::string page = MakeTempFilePath(Format("Tempr%x.htm", g_sourcePageCounter.fetch_add(1) & 0xF));
    if (!WriteScratchFile(page, html)) {
        RemoveViewPath(folder);
        return;
    }
    auto* view = new MailWebView(m_client);
    // The folder name is captured by value and no window is involved, so the clean-up also works
    // while the window itself is being destroyed.
    connect(view, &QObject::destroyed, [folder] { RemoveViewPath(folder); });
    view->setObjectName(QString::number(kIdComposeSourceView));
    m_controls[kIdComposeSourceView] = view;
    view->ShowPageFile(page);
    view->show();
    m_sourceView = view;
}

void CMReply::ApplyBodyFont()
{
    // Without settings the body keeps the font it inherits from the window.
    if (!m_env.settings)
        return;
    const MainSettings& s = *m_env.settings;
    Editor(kIdComposeBody)->setFont(MakeFontFromRecord(s.m_fontm[0], s.m_fontm[2], s.m_fontm[3] != 0, s.m_fontmf));
}

int CMReply::AddressLines(int id) const
{
    return id == kIdComposeTo ? m_toLines : id == kIdComposeCc ? m_ccLines : id == kIdComposeBcc ? m_bccLines : 1;
}

// Decides from the view flags, the kind of mail and the mode which rows exist, then lays them out.
// It goes by id and skips ids that have no control, so it can be run again at any time after the
// controls are made.
void CMReply::ApplyControlVisibility()
{
    const int flags = ViewFlags();
    auto show = [this](int id, bool shown) {
        if (QWidget* w = Control(id))
            w->setVisible(shown);
    };
    const bool detailed = flags & 0x1;
    // The wrap, join and external editor controls need text mode, a kind other than 9 and a mail
    // without a stored header; their own flag bits come on top.
    const bool toolRows = m_htmlMode == 0 && m_kind != 9 && m_saveHeader.empty();
    // Feedback mode has a fixed set of rows, whatever the view flags say. To and Cc appear as
    // plain labels there.
    if (m_feedbackMode) {
        for (int id : {1526, 1527, 1037, 1521, 1029, 1030, 1235, 1520, 1522, 1034, 1236, 1525, 1514, 1031})
            show(id, true);
        for (int id : {1532, 1534, 1533, 1060, 1237, 1528, 1007, 1239, 1529, 20001, 1324, 1320, 1111, 1318, 1325,
                       1348, 1825, 1158})
            show(id, false);
    } else {
        for (int id : {1526, 1527, 1037, 1521, 1029, 1532, 1030, 1235, 1534, 1034, 1236, 1525, 1514})
            show(id, true);
        // Labels 1520 and 1522 take the same places as the buttons 1532 and 1534, so one of each
        // pair has to be hidden.
        show(1520, false);
        show(1522, false);
        for (int id : {1533, 1060, 1237, 1528, 1007, 1239, 1529, 20001})
            show(id, detailed);
        for (int id : {1324, 1320, 1111, 1318})
            show(id, toolRows && (flags & 0x4));
        for (int id : {1325, 1348, 1825})
            show(id, toolRows && (flags & 0x8));
        show(1158, toolRows && (flags & 0x2));
        show(kIdComposeBody, m_htmlMode == 0);
        // FillFromItem hid the send buttons of kind 8; showing them here would bring them back.
        if (m_kind != 8) {
            show(kIdComposeSend, true);
            show(kIdComposeSendLater, true);
        }
    }
    // The tab order follows the rows.
    QWidget* previous = nullptr;
    // Links each control to the one before it. A missing control breaks the chain at that point,
    // and it goes on with the next.
    for (int id : {1527, 1037, 1029, 1030, 1034, 1060, 1007, 20001, 1514, 1031}) {
        QWidget* w = Control(id);
        if (previous && w)
            setTabOrder(previous, w);
        previous = w;
    }
    // Hidden rows take up no room, so each change of visibility needs a new layout.
    RelayoutControls();
}

// Places the rows from top to bottom: y is the top of the next row and moves on only for rows that
// are shown. The body gets what is left above the status line. It runs on each resize and whenever
// rows appear, vanish or grow.
void CMReply::RelayoutControls()
{
    if (!m_client)
        return;
    const int W = m_client->width() - (m_env.osKind == 4 ? 8 : 0);
    const int h = m_env.osKind == 4 ? 25 : 22;
    const int s = m_env.osKind == 4 ? 30 : 25;
    // A missing control is skipped, and sizes are kept at 1 or more when a narrow window makes the
    // sums negative.
    auto place = [this](int id, int x, int y, int w, int hh) {
        if (QWidget* c = Control(id))
            c->setGeometry(x, y, std::max(w, 1), std::max(hh, 1));
    };
    // Asks for the control's own state. isVisible() would be false for every control until the
    // window is on screen, and all rows would then collapse.
    auto visible = [this](int id) {
        QWidget* c = Control(id);
        return c && !c->isHidden();
    };
    place(kIdComposeSendLater, W - 250, 1, 115, 25);
    place(kIdComposeSend, W - 130, 1, 120, 25);
    int y = 30;
    if (visible(1526) || visible(1527)) {
        place(1526, 20, y, 95, 22);
        place(1527, 120, y, W - 280, 25);
        place(1037, W - 152, y, 140, 25);
        y += s;
    }
    if (visible(1521)) {
        place(1521, 20, y, 95, h);
        place(1029, 120, y, W - 130, h);
        y += s;
    }
    // The button and the label share one place, and the row grows with its lines: three lines of
    // 22 take 3 * 22 + 3 = 69 pixels.
    auto addressRow = [&](int button, int labelId, int field, int check, int lines) {
        if (!visible(button) && !visible(labelId))
            return;
        place(button, 20, y, 95, h);
        place(labelId, 20, y, 95, h);
        place(field, 120, y, W - 160, lines * h);
        place(check, W - 35, y, 25, h);
        y += lines * h + 3;
    };
    addressRow(1532, 1520, 1030, 1235, m_toLines);
    addressRow(1534, 1522, 1034, 1236, m_ccLines);
    // Bcc has no label; id 0 matches no control and is passed over.
    addressRow(1533, 0, 1060, 1237, m_bccLines);
    if (visible(1528)) {
        place(1528, 20, y, 95, h);
        place(1007, 120, y, W - 160, h);
        place(1239, W - 35, y, 25, h);
        y += s;
    }
    if (visible(1529)) {
        place(1529, 20, y, 95, h);
        place(20001, 120, y, W - 130, h);
        y += s;
    }
    if (visible(1525)) {
        place(1525, 20, y, 95, h);
        place(1514, 120, y, W - 130, h);
        y += s + 5;
    }
    // The tool row, from the right: each check box and button as wide as its text needs in
    // the window's font (the widths it always had at the least), the groups around them.
    const auto wide = [this](int id, int least) { return std::max(least, TextWidthNeeded(Control(id))); };
    const int join = wide(1348, 80);
    const int preview = wide(1825, 90);
    // With the least widths the join group is 5 + 80 + 5 + 90 + 5 = 185 wide. In a client of 700
    // it starts at 700 - 15 - 185 = 500, and the wrap group, 135 wide, at 500 - 5 - 135 = 360.
    const int joinGroup = 5 + join + 5 + preview + 5;
    const int joinX = W - 15 - joinGroup;
    const int wrap = wide(1320, 70);
    const int wrapGroup = 5 + wrap + 5 + 18 + 2 + 30 + 5;
    const int wrapX = joinX - 5 - wrapGroup;
    const int editor = wide(1158, 95);
    // The row's height, set once and not summed up: 35 when a group is shown, 30 for the external
    // editor button alone, 0 when the row is empty.
    int offset = 0;
    if (visible(1158)) {
        place(1158, wrapX - 5 - editor, y, editor, 24);
        offset = 30;
    }
    if (visible(1324)) {
        place(1324, wrapX, y - 12, wrapGroup, 37);
        place(1320, wrapX + 5, y, wrap, 20);
        place(1111, wrapX + 5 + wrap + 5, y, 18, 20);
        place(1318, wrapX + 5 + wrap + 5 + 20, y, 30, 20);
        offset = 35;
    }
    if (visible(1325)) {
        place(1325, joinX, y - 12, joinGroup, 37);
        place(1348, joinX + 5, y, join, 20);
        place(1825, joinX + 5 + join + 5, y, preview, 22);
        offset = 35;
    }
    y += offset;
    // The body keeps a few lines below the fields: on a screen too small for both the client
    // scrolls instead.
    CEditEdit* body = Editor(kIdComposeBody);
    const int fewLines = 3 * QFontMetrics(body->font()).lineSpacing() + 2 * body->frameWidth() + 8;
    // 26 is the height of the status line at the bottom, the same amount that is taken off for the
    // body's lower edge.
    m_client->setMinimumHeight(y + fewLines + 26);
    const int clientHeight = m_client->height();
    const int bodyBottom = clientHeight - 26;
    place(kIdComposeBody, 7, y, W - 19, bodyBottom - y);
    // The HTML page covers exactly the body's area.
    if (m_sourceView)
        m_sourceView->setGeometry(7, y, W - 19, bodyBottom - y);
    place(kIdComposeClock, 7, clientHeight - 22, 90, 18);
    place(kIdComposeStatus, 100, clientHeight - 22, W - 250, 18);
    place(kIdComposeInsertMode, W - 65, clientHeight - 24, 20, 20);
    // The two font buttons are half as high as their neighbour and stacked in one column.
    place(kIdComposeFontLarger, W - 45, clientHeight - 24, 20, 10);
    place(kIdComposeFontSmaller, W - 45, clientHeight - 14, 20, 10);
}


// True when a field was edited or a list entry chosen. Changes of an HTML body are not included,
// which is why OnCancel asks for them separately.
bool CMReply::IsModified() const
{
    for (int id : {kIdComposeFrom, kIdComposeTo, kIdComposeCc, kIdComposeBcc, kIdComposeAttachments,
                   kIdComposeSubject, kIdComposeBody, kIdComposeReplyTo})
        if (CEditEdit* e = Editor(id); e && e->GetModify())
            return true;
    return m_selectionChanged != 0;
}

// Resets everything the question in OnCancel looks at.
void CMReply::ClearModified()
{
    for (int id : {kIdComposeFrom, kIdComposeTo, kIdComposeCc, kIdComposeBcc, kIdComposeAttachments,
                   kIdComposeSubject, kIdComposeBody, kIdComposeReplyTo})
        if (CEditEdit* e = Editor(id))
            e->SetModify(false);
    m_selectionChanged = 0;
    m_htmlModified = 0;
}

// Closes the window without sending. False means the user chose to stay and nothing was changed.
// Kind 9 closes without a question.
bool CMReply::OnCancel()
{
    const MessageOwner owner(this);
    if (m_kind != 9 && (IsModified() || IsHtmlModified()) &&
        ShowMessage("未送信ですが、終了するしてもいいですか？"_sj, MB_OKCANCEL | MB_ICONINFORMATION) == IDCANCEL)
        return false;
    m_sent = 1;
    // Deleting the view also removes the folder with its pictures, through the connection made in
    // ShowSourcePage.
    if (m_sourceView)
        m_sourceView->deleteLater();
    if (m_clockTimer)
        m_clockTimer->stop();
    hide();
    return true;
}

// Hides the window without asking; used once a mail has been sent.
void CMReply::OnOK()
{
    m_sent = 1;
    if (m_clockTimer)
        m_clockTimer->stop();
    hide();
}

void CMReply::closeEvent(QCloseEvent* event)
{
    // Closing hides the window; the main window deletes it when it opens the next one.
    event->ignore();
    // The send runs an event loop of its own on top of this window, so closing is refused until it
    // has ended.
    if (m_sending)
        return;
    OnCancel();
}

// Sees key presses before the field does. True swallows the key, false lets the field handle it.
bool CMReply::HandleKey(QObject* watched, QKeyEvent* event)
{
    const int key = event->key();
    // Escape closes the window only when no field or list was changed; otherwise it is swallowed
    // without effect, so typed text is not lost by a slip.
    if (key == Qt::Key_Escape) {
        if (!IsModified())
            close();
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        const int id = watched->objectName().toInt();
        if (id == kIdComposeBody)
            return false;
        // Enter makes a new line in the three address fields and in the body. The remaining fields
        // have no line count, so it is swallowed there.
        int* lines = id == kIdComposeTo ? &m_toLines : id == kIdComposeCc ? &m_ccLines : id == kIdComposeBcc ? &m_bccLines
                                                                                                          : nullptr;
        if (!lines)
            return true;
        // A row grows to three lines at most. Further line breaks are still typed, but the field
        // stays at that height.
        if (*lines < 3) {
            ++*lines;
            // Queued, so the layout changes only after the field has taken the key.
            QMetaObject::invokeMethod(this, [this] { RelayoutControls(); }, Qt::QueuedConnection);
        }
        return false;
    }
    // The field handles Insert after this filter has returned, so the icon is brought up to date
    // from the event queue, when the new mode can be read.
    if (key == Qt::Key_Insert && watched == Control(kIdComposeBody))
        QMetaObject::invokeMethod(this, [this] { UpdateInsertIcon(); }, Qt::QueuedConnection);
    return false;
}

// Serves three things: layout on a resize of the client, the keys of the fields, and the reports
// about open drop-down lists.
bool CMReply::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_client && event->type() == QEvent::Resize && !isMinimized())
        RelayoutControls();
    // Only direct children of the client are meant; other watched objects, such as the drop-down
    // lists, keep their keys.
    if (event->type() == QEvent::KeyPress && watched->parent() == m_client)
        if (HandleKey(watched, static_cast<QKeyEvent*>(event)))
            return true;
    // An open drop-down list is reported as if a modal dialog were open, and taken back when it
    // hides.
    if (m_env.modalDialogOpen && qobject_cast<QAbstractItemView*>(watched)) {
        if (event->type() == QEvent::Show)
            m_env.modalDialogOpen->store(1);
        else if (event->type() == QEvent::Hide)
            m_env.modalDialogOpen->store(0);
    }
    return CNewDialog::eventFilter(watched, event);
}

// Written as "9:05 03/07": the hour without a leading zero, the rest with two digits.
void CMReply::UpdateClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    qobject_cast<QLabel*>(Control(kIdComposeClock))
        ->setText(ToQString(Format("%d:%02d %02d/%02d", time.hour(), time.minute(), date.month(), date.day())));
}

void CMReply::UpdateInsertIcon()
{
    const bool insert = Editor(kIdComposeBody)->IsInsertMode();
    qobject_cast<CButtonST*>(Control(kIdComposeInsertMode))->SetIconResourceSized(insert ? 312 : 310, 16);
    Control(kIdComposeInsertMode)->setProperty("iconResource", insert ? 312 : 310);
}

// The body's mode decides, and the opposite is set in all eight fields, so they agree even if one
// had been switched by itself.
void CMReply::OnToggleInsertMode()
{
    const bool insert = !Editor(kIdComposeBody)->IsInsertMode();
    for (int id : {kIdComposeBody, kIdComposeSubject, kIdComposeAttachments, kIdComposeTo, kIdComposeFrom,
                   kIdComposeCc, kIdComposeBcc, kIdComposeReplyTo})
        Editor(id)->SetInsertMode(insert);
    UpdateInsertIcon();
}

void CMReply::OnFontLarger()
{
    if (!m_env.settings)
        return;
    // The new height goes into the settings that ApplyBodyFont reads, so this order matters.
    // bodyFontChanged then lets others that use the same font follow.
    m_env.settings->m_fontm[0] = StepBodyFontHeight(m_env.settings->m_fontm[0], true);
    ApplyBodyFont();
    if (m_env.bodyFontChanged)
        m_env.bodyFontChanged();
}

void CMReply::OnFontSmaller()
{
    if (!m_env.settings)
        return;
    m_env.settings->m_fontm[0] = StepBodyFontHeight(m_env.settings->m_fontm[0], false);
    ApplyBodyFont();
    if (m_env.bodyFontChanged)
        m_env.bodyFontChanged();
}

// Hands the field to the recipient check. An empty answer leaves the text as it was; an edited one
// is marked as modified by hand, so that closing asks about it. The focus goes back to the field
// in both cases.
void CMReply::OnCheckTo()
{
    CEditEdit* field = Editor(kIdComposeTo);
    if (m_env.confirmRecipients)
        if (auto edited = m_env.confirmRecipients(this, field->GetText(), "To")) {
            field->SetText(*edited);
            field->SetModify(true);
        }
    field->moveCursor(QTextCursor::End);
    field->setFocus();
}

void CMReply::OnCheckCc()
{
    CEditEdit* field = Editor(kIdComposeCc);
    if (m_env.confirmRecipients)
        if (auto edited = m_env.confirmRecipients(this, field->GetText(), "Cc")) {
            field->SetText(*edited);
            field->SetModify(true);
        }
    field->moveCursor(QTextCursor::End);
    field->setFocus();
}

// A change of server counts as a change of the mail, even when the sender fields stay the same.
void CMReply::OnServerSelChange()
{
    m_selectionChanged = 1;
    // A mail with m_forward set keeps its sender and reply address whatever server is chosen.
    if (!m_forward.empty() || !m_env.servers)
        return;
    auto* combo = qobject_cast<QComboBox*>(Control(kIdComposeServer));
    std::string from = Editor(kIdComposeFrom)->GetText();
    std::string replyTo = Editor(kIdComposeReplyTo)->GetText();
    // The old texts are kept for comparison, so a field whose text would not change is not set
    // again.
    const std::string before = from, beforeReply = replyTo;
    SenderFieldsForServer(*m_env.servers, FromQString(combo->currentText()), from, replyTo);
    if (from != before)
        Editor(kIdComposeFrom)->SetText(from);
    if (replyTo != beforeReply)
        Editor(kIdComposeReplyTo)->SetText(replyTo);
}

// Gives the address field under a screen position, or 0. Hidden and disabled fields do not count.
int CMReply::FindDropFieldAt(const QPoint& globalPos) const
{
    for (int id : {kIdComposeTo, kIdComposeCc, kIdComposeBcc}) {
        QWidget* w = Control(id);
        if (w && w->isVisible() && w->isEnabled() && w->rect().contains(w->mapFromGlobal(globalPos)))
            return id;
    }
    return 0;
}

// Moves or copies the selected text of one field into another at the point where the mouse was
// released. Dropping on the same field, on a read-only one or beside all fields does nothing.
void CMReply::OnFieldTextDrop(CEditEdit* source, const QPoint& globalPos, bool copy)
{
    if (!source)
        return;
    CEditEdit* target = nullptr;
    for (int id : {kIdComposeTo, kIdComposeCc, kIdComposeBcc, kIdComposeFrom, kIdComposeSubject,
                   kIdComposeAttachments, kIdComposeReplyTo, kIdComposeBody}) {
        CEditEdit* e = Editor(id);
        if (e && e->isVisible() && e->rect().contains(e->mapFromGlobal(globalPos))) {
            target = e;
            break;
        }
    }
    if (!target || target == source || target->isReadOnly())
        return;
    // The text goes straight from field to field: the clipboard keeps what it held.
    QTextCursor from = source->textCursor();
    const QString text = from.selectedText();
    if (text.isEmpty())
        return;
    // cursorForPosition counts from the viewport, not from the widget with its frame.
    QTextCursor at = target->cursorForPosition(target->viewport()->mapFromGlobal(globalPos));
    at.insertText(text);
    target->setTextCursor(at);
    // The text is taken out of the source only after it has been put in, and a read-only source
    // keeps it even without Ctrl.
    if (!copy && !source->isReadOnly())
        from.removeSelectedText();
    target->setFocus();
}

void CMReply::SetStatus(const std::string& text)
{
    qobject_cast<QLabel*>(Control(kIdComposeStatus))->setText(ToQString(text));
}

// The reverse of FillFromItem: collects the fields, then adds the values the window merely
// carries. The window itself is not changed.
void CMReply::BuildMessageText(CMailItem& item) const
{
    auto text = [this](int id) { return Editor(id)->GetText(); };
    item.m_from = text(kIdComposeFrom);
    item.m_replyTo = text(kIdComposeReplyTo);
    auto* server = qobject_cast<QComboBox*>(Control(kIdComposeServer));
    item.m_server = FromQString(server->currentText());
    item.m_to = text(kIdComposeTo);
    item.m_cc = text(kIdComposeCc);
    item.m_bcc = text(kIdComposeBcc);
    item.m_subject = text(kIdComposeSubject);
    item.m_attachments = text(kIdComposeAttachments);
    item.m_body = text(kIdComposeBody);
    const int priority = qobject_cast<QComboBox*>(Control(kIdComposePriority))->currentData().toInt();
    item.m_priority = priority == 0 ? "X-Priority: 2" : priority == 2 ? "X-Priority: 4" : "";
    if (m_env.servers) {
        // Looks the server up by the name shown in the list. If none is found, m_mailFrom stays as
        // the caller passed it.
        const int slot = FindServerSlot(*m_env.servers, item.m_server, 2);
        if (slot >= 0 && slot < kServerCount)
            item.m_mailFrom = (*m_env.servers)[static_cast<std::size_t>(slot)].m_srvMail;
    }
    item.m_forward = m_forward;
    item.m_mailFile = m_mailFile;
    item.m_saveHeader = m_saveHeader;
    item.m_startFile = m_startFile;
    item.m_groupList = m_groupList;
    item.m_inReplyTo = m_inReplyTo;
    item.m_references = m_reference;
    item.m_replyState = m_kind;
    item.m_sourceFolderId = m_sourceFolder;
    item.m_sourceIsHtml = m_sourceIsHtml;
    item.m_htmlMode = m_htmlMode;
    item.m_carriedNumber = m_carriedNumber;
    item.m_carriedText = m_carriedText;
    // Takes the slot number stored with the row, not the row's own position. Without a selection
    // slot 0 is used.
    const int index = server->currentIndex() >= 0 ? server->currentData().toInt() : 0;
    item.m_serverIndex = std::max(index, 0);
}

// Checks the mail, asks, and sends it on a worker thread while this one keeps the windows alive.
// `result` is empty as long as nothing is wrong; whatever text it holds at the end is shown and
// the window stays open with its contents.
void CMReply::OnSendButton()
{
    // Needed because the event loop below would otherwise allow a second send to start inside the
    // first.
    if (m_sending)
        return;
    const MessageOwner owner(this);
    CMailItem item;
    BuildMessageText(item);
    std::string result = ValidateComposedMail(item);
    if (result.empty()) {
        // After a send the server never answered, sending again is the user's choice alone.
        const std::string question = m_mayHaveArrived ? "前回の送信で、このメールはすでに届いている可能性があります。\n"
                                                        "もう一度送信しますか？"_sj
                                                      : "この内容でメールを送信しますか？"_sj;
        if (ShowMessage(question, MB_OKCANCEL | MB_ICONQUESTION) == IDCANCEL)
            return;
        // Read right after the question is answered; both keys have to be held at that moment.
        const bool trace = (QGuiApplication::queryKeyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) ==
                           (Qt::ShiftModifier | Qt::ControlModifier);
        ComposeSendEnv env;
        if (m_env.servers)
            env.server = (*m_env.servers)[static_cast<std::size_t>(std::min(item.m_serverIndex, kServerCount - 1))];
        if (m_env.settings) {
            env.bpFlag = m_env.settings->m_bpFlag;
            env.autoCol = NormalizeAutoCol(m_env.settings->m_autoCol);
        }
        env.trace = trace;
        env.dataFolder = m_env.dataFolder;
        env.timeoutSeconds = m_env.timeoutSeconds;
        env.session = m_env.session;
        // A password typed at the POP3 prompt goes back to the main window's entry after the
        // send, and is stored there (the settings saved) when the user asked to keep it.
        CServerEntry used = env.server;
        // Set by the worker and read here, hence atomic.
        std::atomic<bool> keepPassword{false};
        // The worker gets a copy of the server entry, so the shared entry is changed by this
        // thread only, after the worker has ended.
        env.usedServer = &used;
        bool inDoubt = false;
        env.inDoubt = &inDoubt;
        env.mailInDoubt = &m_mailInDoubt;
        // Replaces the real save function during the send. The worker just leaves a note, and the
        // settings are saved further down by this thread.
        env.session.saveSettings = [&keepPassword] {
            keepPassword.store(true);
            return true;
        };

        // The send runs on a worker behind a modal progress window; its cancel stops the send.
        CProgressWnd progress(this, "メール送信"_sj);
        progress.GoModal("メール送信"_sj);
        progress.SetRange(0, 100);
        progress.SetText("SMTPｻｰﾊﾞｰへ接続中..."_sj);
        std::atomic<bool> stop{false};
        std::atomic<bool> finished{false};
        // The worker asks this to learn of a cancel. The flag is set by the timer below, so a
        // cancel takes effect when the worker next asks.
        env.stopRequested = [&stop] { return stop.load(); };
        QPointer<CMReply> self(this);
        // Runs on this thread while the worker waits. That is why `progress` may be used by
        // reference: the worker cannot end, and the window cannot be destroyed, before the report
        // is done.
        env.status = [self, &progress](const std::string& text) {
            QMetaObject::invokeMethod(
                self, [self, text, &progress] {
                    if (self) {
                        self->SetStatus(text);
                        progress.SetText(text);
                    }
                },
                Qt::BlockingQueuedConnection);
        };
        int sent = 0;
        m_sending = true;
        std::thread worker([&] {
            // `result` and `sent` are plain variables written by the worker. They may be read here
            // only after join().
            result = SendComposedMail(env, item, sent);
            finished.store(true);
        });
        QEventLoop loop;
        QTimer tick;
        tick.setInterval(20);
        // Every 20 ms the cancel button is passed on to the worker, and the loop ends once the
        // worker has finished.
        connect(&tick, &QTimer::timeout, &loop, [&] {
            if (progress.Cancelled())
                stop.store(true);
            if (finished.load())
                loop.quit();
        });
        tick.start();
        // Status reports block the worker until the loop below runs them.
        while (!finished.load()) {
            // Entered again if the loop ended for another reason, because the worker may still be
            // waiting for a report to be shown.
            loop.exec();
        }
        // `finished` is set as the worker's last step, so this does not wait long.
        worker.join();
        QCoreApplication::sendPostedEvents(this);
        m_sending = false;
        if (m_env.servers) {
            CServerEntry& entry = (*m_env.servers)[static_cast<std::size_t>(std::min(item.m_serverIndex, kServerCount - 1))];
            // The typed password is kept for further sends even when this one failed. The stored
            // password changes only when the worker left its note.
            entry.m_typedPass = used.m_typedPass;
            if (keepPassword.load()) {
                entry.m_svrPopPass = used.m_svrPopPass;
                if (m_env.session.saveSettings)
                    m_env.session.saveSettings();
            }
        }
        progress.DestroyWindow();
        // Stays set once a send was in doubt, so each further attempt from this window asks the
        // stricter question.
        m_mayHaveArrived = m_mayHaveArrived || inDoubt;
        // Success hides the window through OnOK, without the question about unsent text.
        if (sent) {
            ShowMessage("メール送信が完了しました"_sj, MB_ICONINFORMATION);
            OnOK();
            return;
        }
        // A failure without a reason still gets a message, so the user does not see an empty box.
        if (result.empty())
            result = "送信に失敗しました。 "_sj;
    }
    ShowMessage(result, MB_ICONSTOP);
    // The message box has shown the full text; only what is left after the cut goes to the status
    // line.
    CutAtLineEnd(result);
    SetStatus(result);
}
