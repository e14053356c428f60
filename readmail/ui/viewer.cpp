// CViewer: the stored-mail viewer window.
#include "readmail/ui/viewer.h"

#include "controls/ui/button_st.h"
#include "controls/ui/ui_support.h"
#include "mail/stored_mail.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"
#include "platform/ui/message_owner.h"

#include <QCloseEvent>
#include <QLabel>
#include <QShortcut>

using namespace brl;

namespace {

struct ButtonSpec {
    int id;
    const char* caption;
    int image;
    bool usable;
};

const ButtonSpec kButtons[] = {
    {kIdViewerUnread, "未読"_sj, 248, true},    {kIdViewerDelete, "削除"_sj, 228, true},
    {kIdViewerNext, "次へ &."_sj, 163, true},   {kIdViewerPrevious, "前へ &,"_sj, 164, true},
    {kIdViewerFind, "検索"_sj, 450, true},      {kIdViewerReply, "返信"_sj, 165, false},
    {kIdViewerReplyAll, "全返信"_sj, 166, false}, {kIdViewerForward, "転送"_sj, 167, false},
    {kIdViewerRedirect, "回送"_sj, 404, false}, {kIdViewerHtml, "HTML", 138, false},
    {kIdViewerMark, "ﾏｰｸ"_sj, 257, false},      {kIdViewerRead, "既読"_sj, 219, false},
    {kIdViewerMarkUnread, "未読"_sj, 220, false}, {kIdViewerPrint, "印刷"_sj, 189, false},
    {kIdViewerHeaderLayout, "", 644, true},
};

// A mail read as text: its header table, the links of its files, its line breaks kept.
constexpr int kViewerTextFlags = 0x1B;

} // namespace

CViewer::CViewer(IViewerHost& host, int listId, int viewMode, std::string mailFile)
    : QWidget(nullptr, Qt::Window), m_host(host), m_listId(listId), m_viewMode(viewMode), m_mailFile(std::move(mailFile))
{
    setAttribute(Qt::WA_DeleteOnClose, false);
}

// The reader goes first: its worker may still report to the window through it.
CViewer::~CViewer()
{
    delete m_pane;
}

QPushButton* CViewer::Button(int id) const
{
    return findChild<QPushButton*>(QString::number(id));
}

void CViewer::OnInitDialog()
{
    const std::array<int, 4>& r = m_host.ViewerRect();
    if (r[2] > r[0] && r[3] > r[1])
        setGeometry(r[0], r[1], r[2] - r[0], r[3] - r[1]);
    else
        resize(680, 680);
    setFont(MainDialogFont());
    for (const ButtonSpec& button : kButtons) {
        auto* b = new CXPStyleButtonST(this);
        b->setObjectName(QString::number(button.id));
        if (button.id == kIdViewerHeaderLayout) {
            b->SetIconResourceSized(button.image, 16);
        } else {
            b->setText(ToQString(std::string(button.caption)));
            b->SetIconResource(button.image, button.image);
        }
        b->setVisible(button.usable);
        b->setEnabled(button.usable);
    }
    connect(Button(kIdViewerNext), &QPushButton::clicked, this, &CViewer::OnNext);
    connect(Button(kIdViewerPrevious), &QPushButton::clicked, this, &CViewer::OnPrevious);
    connect(Button(kIdViewerFind), &QPushButton::clicked, this, &CViewer::OnFind);
    connect(Button(kIdViewerDelete), &QPushButton::clicked, this, &CViewer::OnDelete);
    connect(Button(kIdViewerUnread), &QPushButton::clicked, this, &CViewer::OnNextUnread);
    // A window showing one given file (a decrypted copy) has no row of its own to delete.
    Button(kIdViewerDelete)->setEnabled(m_mailFile.empty());
    connect(Button(kIdViewerHeaderLayout), &QPushButton::clicked, this, [this] {
        m_host.FlipBpFlag(0x400);
        ShowCurrentItem();
    });
    m_pane = new ContentPane(*this, this);
    m_pane->EnsureView();
    // The title is the subject the reading found.
    connect(m_pane, &ContentPane::mailShown, this, [this](const QString&, const QString& subject) {
        setWindowTitle(subject);
    });
    m_status = new QLabel(this);
    m_status->setObjectName(QString::number(kIdViewerStatus));
    // Ctrl+. and Ctrl+, step wherever the focus is inside the window, the page included.
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period), this);
    connect(next, &QShortcut::activated, this, &CViewer::OnNext);
    auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    connect(previous, &QShortcut::activated, this, &CViewer::OnPrevious);
    m_initialising = false;
    LayoutControls();
    if (m_mailFile.empty() && m_host.SelectedRow(m_listId) < 0 && m_host.RowCount(m_listId) > 0)
        m_host.SelectRow(m_listId, 0);
    ShowCurrentItem();
}

void CViewer::LayoutControls()
{
    if (m_initialising)
        return;
    const int w = width();
    const int h = height();
    for (const ButtonSpec& button : kButtons)
        if (!button.usable)
            Button(button.id)->setGeometry(0, 0, 0, 0);
    Button(kIdViewerNext)->setGeometry(5, 5, 47, 52);
    Button(kIdViewerPrevious)->setGeometry(54, 5, 47, 52);
    Button(kIdViewerFind)->setGeometry(103, 5, 47, 52);
    Button(kIdViewerDelete)->setGeometry(152, 5, 47, 52);
    Button(kIdViewerUnread)->setGeometry(201, 5, 47, 52);
    // The reader's notice line takes the top of the page's place.
    m_pane->setGeometry(5, 60, std::max(w - 10, 1), std::max(h - 87, 1));
    m_status->setGeometry(5, h - 25, std::max(w - 43, 1), 22);
    Button(kIdViewerHeaderLayout)->setGeometry(w - 22, h - 25, 20, 20);
}

void CViewer::StoreRect()
{
    if (m_initialising || isMaximized() || isMinimized())
        return;
    const QRect g = geometry();
    m_host.ViewerRect() = {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void CViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isMinimized() || m_initialising)
        return;
    LayoutControls();
    StoreRect();
}

void CViewer::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    StoreRect();
}

void CViewer::SyncMainWindow()
{
    if (m_host.ViewMode() != m_viewMode || m_host.CurrentListId() != m_listId) {
        m_host.ShowList(m_listId, m_viewMode);
        activateWindow();
    }
}

void CViewer::ShowCurrentItem()
{
    setWindowTitle(QString());
    m_status->clear();
    if (!m_mailFile.empty()) {
        m_pane->SetDisplayFlags(kParseWindowUpdate | kViewerTextFlags);
        m_pane->ShowMailFile(m_mailFile);
        return;
    }
    const int row = m_host.SelectedRow(m_listId);
    if (row < 0) {
        if (QPushButton* html = Button(kIdViewerHtml))
            html->setEnabled(false);
        m_pane->ShowPlaceholder(false);
        return;
    }
    const std::uint32_t flags = m_host.RowFlags(m_listId, row);
    // An HTML mail shows as HTML where the setting says so, every other as its text. The
    // reader tells an encrypted or signed mail by its header, and reads it with the keys open
    // this session; its decrypted text never becomes a file of its own.
    const bool html = (flags & kMailHasHtml) && (m_host.BpFlag() & 0x1);
    m_pane->SetDisplayFlags(kParseWindowUpdate | (html ? kParseHtml : kViewerTextFlags));
    m_pane->ShowMailFile(m_host.RowFile(m_listId, row));
    std::string name = m_host.ListDisplayName(m_listId);
    m_status->setText(ToQString(Format("%s フォルダ   %d件存在します"_sj, name.c_str(), m_host.RowCount(m_listId))));
    if (QPushButton* htmlButton = Button(kIdViewerHtml))
        htmlButton->setEnabled(flags & kMailHasHtml);
    Button(kIdViewerNext)->setEnabled(true);
    Button(kIdViewerPrevious)->setEnabled(true);
}

QString CViewer::StatusText() const
{
    return m_status ? m_status->text() : QString();
}

void CViewer::OnDelete()
{
    if (!m_mailFile.empty())
        return;
    const MessageOwner owner(this);
    SyncMainWindow();
    m_host.DeleteSelectedItems();
    activateWindow();
    ShowCurrentItem();
}

void CViewer::OnNext()
{
    SyncMainWindow();
    m_host.StepRow(m_listId, true);
    ShowCurrentItem();
}

void CViewer::OnPrevious()
{
    SyncMainWindow();
    m_host.StepRow(m_listId, false);
    ShowCurrentItem();
}

void CViewer::OnNextUnread()
{
    const MessageOwner owner(this);
    SyncMainWindow();
    const int start = std::max(m_host.SelectedRow(m_listId), 0);
    int found = m_host.FindNextUnreadRow(m_listId, start);
    // Round again from the top, row 0 included.
    if (found < 0)
        found = m_host.FindNextUnreadRow(m_listId, -1);
    if (found < 0 || found == start) {
        if (ShowMessage("このフォルダに未読メールはありません。\nこのダイアログを終了しますか？"_sj,
                        MB_OKCANCEL | MB_ICONINFORMATION) == IDOK)
            close();
        return;
    }
    // The mail left behind counts as read.
    m_host.MarkSelectedRead();
    m_host.SelectRow(m_listId, found);
    ShowCurrentItem();
}

void CViewer::OnFind()
{
    m_pane->OpenFindBar();
}

void CViewer::FindText(const QString& text)
{
    if (MailWebView* view = m_pane->View())
        view->FindInPage(text);
}

void CViewer::closeEvent(QCloseEvent* event)
{
    // The main window frees the viewer's slot and deletes it.
    event->accept();
    // The mail's files go now, decrypted text with them: the window is deleted later.
    m_pane->ShowPlaceholder(false);
    if (!m_closeNoticePosted) {
        m_closeNoticePosted = true;
        m_host.PostClose(this);
    }
}
