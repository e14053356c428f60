// CViewer: the stored-mail viewer window.
#include "readmail/ui/viewer.h"

#include "controls/ui/button_st.h"
#include "controls/ui/ui_support.h"
#include "core/file_helpers.h"
#include "mail/display_pages.h"
#include "mail/mail_view_page.h"
#include "mail/smime_display.h"
#include "mail/stored_mail.h"
#include "mail/ui/mail_web_view.h"
#include "mail/view_folders.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"
#include "platform/ui/message_owner.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QWebEnginePage>

#include <atomic>
#include <cerrno>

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

// Pages of the viewers rotate through sixteen names per kind.
std::atomic<unsigned> g_pageCounter{0};

} // namespace

CViewer::CViewer(IViewerHost& host, int listId, int viewMode, std::string mailFile)
    : QWidget(nullptr, Qt::Window), m_host(host), m_listId(listId), m_viewMode(viewMode), m_mailFile(std::move(mailFile))
{
    setAttribute(Qt::WA_DeleteOnClose, false);
}

CViewer::~CViewer()
{
    RemovePlainFiles();
}

void CViewer::RemovePlainFiles()
{
    for (const std::string& file : m_plainFiles)
        RemoveFile(file);
    m_plainFiles.clear();
    m_files.Clear();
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
    m_browser = new MailWebView(this);
    m_status = new QLabel(this);
    m_status->setObjectName(QString::number(kIdViewerStatus));
    m_findBar = new QLineEdit(this);
    m_findBar->setPlaceholderText(QStringLiteral(u"検索する文字列"));
    m_findBar->hide();
    connect(m_findBar, &QLineEdit::returnPressed, this, [this] { FindText(m_findBar->text()); });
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
    m_findBar->setGeometry(253, 20, std::max(w - 263, 50), 24);
    m_browser->setGeometry(5, 60, std::max(w - 10, 1), std::max(h - 87, 1));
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
    RemovePlainFiles();
    setWindowTitle(QString());
    m_status->clear();
    CMailEntry entry;
    std::string page;
    // The mail's files go into the viewer's own folder: the content pane and the other
    // viewers keep theirs, whatever the names.
    const std::string& attf = m_files.Path();
    // `source` is a mail file, or with `inMemory` the text of a decrypted or unwrapped mail.
    auto parse = [&](int flags, const std::string& source, bool inMemory, std::string& out) {
        StoredMailWindow noWindow;   // the reading of a text in memory is a window's
        StoredMailRequest request;
        request.flags = flags;
        request.mailPath = source;
        request.attachmentFolder = attf;
        if (inMemory) {
            request.window = &noWindow;
            entry.m_flags |= kMailPathIsText;
        }
        const bool ok = ParseStoredMail(request, entry, out);
        entry.m_flags &= ~kMailPathIsText;
        return ok;
    };
    auto textPage = [&](const std::string& source, bool inMemory) -> std::string {
        std::string text;
        if (!parse(0x1B, source, inMemory, text))
            return {};
        return WriteMailViewPage(m_listId, text, entry, -1);
    };
    if (!m_mailFile.empty()) {
        page = textPage(m_mailFile, false);
        if (!page.empty()) {
            m_displayPage = page;
            m_browser->ShowPageFile(page);
        }
        return;
    }
    const int row = m_host.SelectedRow(m_listId);
    if (row < 0) {
        if (QPushButton* html = Button(kIdViewerHtml))
            html->setEnabled(false);
        page = MakeTempFilePath("Tempn.htm");
        WriteNoItemSelectedPage(page);
        m_displayPage = page;
        m_browser->ShowPageFile(page);
        return;
    }
    entry.m_flags = m_host.RowFlags(m_listId, row);
    const std::string file = m_host.RowFile(m_listId, row);
    // An encrypted or opaque-signed mail is read as the content pane reads it: decrypted with
    // the keys open this session, or unwrapped; its text never becomes a file of its own. A
    // list row may not know its mail is encrypted: the smime.p7m mail's header tells.
    const UnwrappedMail unwrapped =
        (entry.m_flags & (kMailEnveloped | kMailSmimeP7m)) ? UnwrapSmimeMail(file) : UnwrappedMail();
    const bool inMemory = !unwrapped.text.empty();
    const std::string& source = inMemory ? unwrapped.text : file;
    if (inMemory)
        entry.m_flags &= ~kMailEnveloped;
    entry.m_smimeNotice = unwrapped.notice.lines;
    entry.m_smimeWarning = unwrapped.notice.warning;
    if ((entry.m_flags & kMailHasHtml) && (m_host.BpFlag() & 0x1)) {
        std::string html;
        if (parse(kParseHtml, source, inMemory, html)) {
            page = MakeTempFilePath(Format("Tempp%x.htm", g_pageCounter.fetch_add(1) & 0xF));
            if (!WriteScratchFile(page, html)) {
                TellViewFileFailure(ParentPath(page), errno);
                page.clear();
            }
        }
    } else {
        page = textPage(source, inMemory);
    }
    if (inMemory && !page.empty())
        m_plainFiles.push_back(page);
    setWindowTitle(ToQString(entry.m_subject));
    std::string name = m_host.ListDisplayName(m_listId);
    m_status->setText(ToQString(Format("%s フォルダ   %d件存在します"_sj, name.c_str(), m_host.RowCount(m_listId))));
    if (QPushButton* html = Button(kIdViewerHtml))
        html->setEnabled(entry.m_flags & kMailHasHtml);
    Button(kIdViewerNext)->setEnabled(true);
    Button(kIdViewerPrevious)->setEnabled(true);
    // A mail whose text cannot be made keeps the page shown before.
    if (!page.empty())
        m_displayPage = page;
    if (!m_displayPage.empty())
        m_browser->ShowPageFile(m_displayPage);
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
    m_findBar->show();
    m_findBar->setFocus();
    m_findBar->selectAll();
}

void CViewer::FindText(const QString& text)
{
    m_browser->page()->findText(text);
}

void CViewer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_findBar->isVisible()) {
        m_findBar->hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CViewer::closeEvent(QCloseEvent* event)
{
    // The main window frees the viewer's slot and deletes it.
    event->accept();
    RemovePlainFiles();
    if (!m_closeNoticePosted) {
        m_closeNoticePosted = true;
        m_host.PostClose(this);
    }
}
