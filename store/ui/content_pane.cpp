// The reader of stored mail: its display worker, its notice line, web view, find bar and
// buttons, and the files its showings leave.
#include "store/ui/content_pane.h"

#include "controls/ui/button_st.h"
#include "controls/ui/static_controls.h"
#include "core/file_helpers.h"
#include "mail/display_pages.h"
#include "mail/mail_view_page.h"
#include "mail/smime_verify.h"
#include "mail/ui/mail_web_view.h"
#include "mail/view_folders.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/ui/queued_call.h"
#include "platform/sjis_literal.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <cerrno>
#include <memory>
#include <utility>

namespace brl {
namespace {

thread_local int t_displayList = 0;
// The view page the display on this thread made last.
thread_local std::string t_viewPage;
// The mail the display on this thread was asked for (the parse may read a text instead).
thread_local std::string t_requestedMail;
// The parse of the worker reads S/MIME data that could not be opened (its key is locked or
// missing): what files the mail holds is not known.
thread_local bool t_sealed = false;

std::atomic<unsigned> g_panes{0};

constexpr const char* kLinkMismatchNotice = "URLのリンク不一致が発見されました"_sj;

} // namespace

ContentPane::ContentPane(ContentPaneHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_serial(g_panes.fetch_add(1)),
      m_decrypted(std::make_unique<DecryptedMailFiles>(GetTempFolder()))
{
    m_worker = std::make_unique<MailDisplayWorker>(
        [this](const DisplayRequest& request, const std::atomic<int>& state) { return DisplayOnWorker(request, state); });
    // A full disk, or an attachment folder that is a file or read-only: the mail shows without
    // its files, or not at all.
    m_fileFailure = [told = std::make_shared<std::atomic<bool>>(false)](const std::string& folder, int err) {
        if (told->exchange(true))
            return;
        CallQueued(qApp, [folder, err] {
            ShowMessage(SaveFailureText("メールのファイルを書き込めません。"_sj, folder, err), MB_ICONWARNING);
        });
    };
    m_notice = new CSeparator(this);
    m_findBar = new QLineEdit(this);
    m_findBar->setPlaceholderText(QStringLiteral(u"検索する文字列"));
    m_findBar->hide();
    connect(m_findBar, &QLineEdit::returnPressed, this, [this] {
        if (m_view)
            m_view->FindInPage(m_findBar->text());
    });
}

MailWebView* ContentPane::EnsureView()
{
    if (m_view)
        return m_view;
    m_view = new MailWebView(this);
    connect(m_view, &WebView::loadFinished, this, [this](bool) {
        ++m_pagesShown;
        emit pageShown(ToQString(m_view->PageFile()));
    });
    LayOutParts();
    m_view->setVisible(m_viewShown);
    // Under the notice line and the find bar, which lie over it.
    m_view->stackUnder(m_notice);
    if (!m_pageForBrowser.empty()) {
        m_view->ShowPageFile(std::exchange(m_pageForBrowser, {}));
        return m_view;
    }
    if (std::exchange(m_browserStartQueued, true))
        return m_view;
    QTimer::singleShot(0, this, [view = m_view] {
        // The engine makes a page's contents (and starts its renderer) on the first call that
        // needs them, and a hidden view that was never given a page makes them only when it
        // is first shown, in the middle of whatever showed it. They are made now; the page stays the empty one the engine starts with: nothing is
        // loaded, no load is reported, and the view looks as it did.
        if (view)
            view->MakePageNow();
    });
    return m_view;
}

void ContentPane::MakeButtons(QWidget* strip)
{
    if (m_openButton || m_viewButton)
        return;
    // A large button of the top strip: its icon above its caption.
    m_openButton = new CXPStyleButtonST(strip);
    m_openButton->SetButtonStyle(BS_DEFPUSHBUTTON);
    m_openButton->SetCaption(QStringLiteral("HTML"));
    m_openButton->SetIconAboveCaption(true);
    m_openButton->SetIconResourceSized(138, 32);
    ApplyButtonColors(m_openButton);
    m_openButton->setGeometry(0, 0, 0, 0);
    connect(m_openButton, &QAbstractButton::clicked, this, [this] { OnOpenSelectedItem(); });
    UpdateOpenButton();
    m_viewButton = new CXPStyleButtonST(strip);
    m_viewButton->SetButtonStyle(BS_DEFPUSHBUTTON);
    m_viewButton->SetIconResourceSized(466, 16);
    ApplyButtonColors(m_viewButton);
    m_viewButton->setGeometry(0, 0, 0, 0);
    m_viewButton->hide();
    connect(m_viewButton, &QAbstractButton::clicked, this, [this] { m_host.ToggleContentView(); });
}

QAbstractButton* ContentPane::OpenButton() const
{
    return m_openButton;
}

QAbstractButton* ContentPane::ViewButton() const
{
    return m_viewButton;
}

void ContentPane::ShowOpenCommand(bool shown)
{
    m_openShown = shown;
    UpdateOpenButton();
}

void ContentPane::AllowOpenCommand(bool allowed)
{
    m_openEnabled = allowed;
    UpdateOpenButton();
}

void ContentPane::UpdateOpenButton()
{
    if (!m_openButton)
        return;
    m_openButton->setVisible(m_openShown);
    m_openButton->setEnabled(m_openEnabled);
}

void ContentPane::SetButtonTips(const std::string& open, const std::string& view)
{
    if (m_openButton)
        m_openButton->setToolTip(ToQString(open));
    if (m_viewButton)
        m_viewButton->setToolTip(ToQString(view));
}

void ContentPane::SetViewHidden(bool hidden)
{
    m_notice->setVisible(!hidden);
    m_notice->SetRedCaption(!hidden && NoticeText() == kLinkMismatchNotice);
    m_notice->update();
    if (m_viewButton)
        m_viewButton->SetIconResourceSized(hidden ? 466 : 207, 16);
}

void ContentPane::ShowView(bool shown)
{
    m_viewShown = shown;
    if (m_view)
        m_view->setVisible(shown);
    if (!shown)
        m_findBar->hide();
}

void ContentPane::SetRows(int noticeHeight, int viewTop)
{
    m_noticeHeight = noticeHeight;
    m_viewTop = viewTop;
    LayOutParts();
}

void ContentPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayOutParts();
}

void ContentPane::LayOutParts()
{
    const int w = width();
    const int h = height();
    // The notice line keeps clear of the view's scroll bar.
    m_notice->setGeometry(0, 0, std::max(w - 6, 0), m_noticeHeight);
    if (m_view)
        m_view->setGeometry(0, m_viewTop, w, std::max(h - m_viewTop, 0));
    const int barWidth = std::min(240, std::max(w - 10, 60));
    m_findBar->setGeometry(w - barWidth - 4, std::max(m_viewTop, m_noticeHeight) + 4, barWidth, 24);
}

void ContentPane::OpenFindBar()
{
    if (!m_view || !m_viewShown || !isVisible())
        return;
    // Seen before a window's own key translation, which may swallow Escape.
    qApp->installEventFilter(this);
    m_findBar->show();
    m_findBar->raise();
    m_findBar->setFocus();
    m_findBar->selectAll();
}

bool ContentPane::eventFilter(QObject* watched, QEvent* event)
{
    const bool escape = (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
                        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    if (watched == m_findBar && escape && m_findBar->isVisible()) {
        event->accept();
        if (event->type() == QEvent::ShortcutOverride)
            return true;
        m_findBar->hide();
        if (m_view) {
            m_view->FindInPage(QString());
            m_view->setFocus();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ContentPane::SetNotice(const std::string& text, bool red)
{
    m_notice->SetText(text);
    m_notice->SetRedCaption(red);
}

std::string ContentPane::NoticeText() const
{
    return m_notice->GetText();
}

bool ContentPane::DisplayOnWorker(const DisplayRequest& request, const std::atomic<int>& state)
{
    const ViewFileFailureScope failures(&m_fileFailure);
    t_displayList = request.listId;
    t_requestedMail = request.mailPath;
    SetDisplayStopState(&state);
    SmimeNote note;
    {
        std::lock_guard lock(m_smimeNoteMutex);
        if (m_smimeNote.page == request.mailPath)
            note = m_smimeNote;
    }
    const unsigned generation = m_shownFiles.Generation();
    CMailEntry entry;
    int flags = request.flags;
    // S/MIME work is done here, off the window's thread (the mail may be large); the
    // decrypted text is parsed from memory and never becomes a file of its own.
    const UnwrappedMail unwrapped = note.unwrap ? UnwrapSmimeMail(request.mailPath) : UnwrappedMail();
    if (note.unwrap)
        note.notice = unwrapped.notice;
    t_sealed = note.unwrap && unwrapped.text.empty();
    if (!unwrapped.text.empty()) {
        flags |= unwrapped.displayFlag;
        entry.m_flags |= kMailPathIsText;
    }
    if (!note.signedFile.empty()) {
        const SmimeNotice signature = SignatureNotice(CheckMailSignatureFile(note.signedFile));
        note.notice.Add(signature.lines, signature.warning);
    }
    entry.m_smimeNotice = note.notice.lines;
    entry.m_smimeWarning = note.notice.warning;
    t_viewPage.clear();
    // The files of every mail shown (attachments, the pictures its HTML shows) go into a folder
    // of this display's own and go with it as a whole once the pane moves on (but a file the
    // user opened or dragged out): no name of theirs has to be known, and no other reader's
    // file of the same name is touched. Decrypted or unwrapped text has its pages removed too.
    const bool plain = flags & (kDisplayDecrypted | kDisplaySignedContent);
    const std::string attf = plain || !request.attachmentFolder.empty() ? ReserveViewFolder() : std::string();
    ShowStoredMail(flags, unwrapped.text.empty() ? request.mailPath : unwrapped.text, request.displayPath, attf, entry,
                   *this);
    std::vector<std::string> files;
    if (plain) {
        files.push_back(request.displayPath);
        if (!t_viewPage.empty())
            files.push_back(t_viewPage);
    }
    if (!attf.empty())
        files.push_back(attf);
    if (!files.empty())
        m_shownFiles.Keep(std::move(files), generation);
    SetDisplayStopState(nullptr);
    return state.load() != 2;
}

void ContentPane::ShowInBrowser(const std::string& page)
{
    // A page made before the window's first paint (the start's folder) waits for the view,
    // which comes right after it: the start does not wait for the web engine.
    if (!m_view) {
        m_pageForBrowser = page;
        return;
    }
    m_view->ShowPageFile(page);
}

ContentPane::~ContentPane()
{
    // The worker reports through m_worker until its thread has ended, so it is stopped
    // before the pointer goes.
    if (m_worker)
        m_worker->Stop();
    m_worker.reset();
    RemoveShownFiles();
    delete m_openButton.data();
    delete m_viewButton.data();
}

void ContentPane::RemoveShownFiles()
{
    m_shownFiles.RemoveAll();
    m_decrypted->Release();
}

std::string ContentPane::NextPagePath(const char* kind)
{
    m_pageCounter = (m_pageCounter + 1) & 0xF;
    return MakeTempFilePath(Format("%s%x-%x.htm", kind, m_serial, m_pageCounter));
}

void ContentPane::RequestMailDisplay(int flags, const std::string& mailPath, const std::string& displayPath,
                                     const std::string& attachmentFolder, int listId)
{
    m_worker->RequestMailDisplay(flags, mailPath, displayPath, attachmentFolder, listId);
}

void ContentPane::StopReading()
{
    m_worker->RequestMailDisplay(0, std::string(), std::string(), std::string(), 0);
}

void ContentPane::PreviewSelectedMail(int row)
{
    if (!m_rows.filePath)
        return;
    ShowMailFile(m_rows.filePath(row));
}

void ContentPane::ShowMailFile(const std::string& path)
{
    const int listId = m_host.CurrentListId();
    const std::string page = NextPagePath("Temph");
    // The pages of the mail shown before may hold decrypted text: they go now (those of
    // this mail stay while a parse of it may still be making them).
    if (path != m_shownMail)
        RemoveShownFiles();
    m_shownMail = path;
    {
        // A search hit is marked on the pages of its own mail only.
        std::lock_guard lock(m_findMarkMutex);
        if (m_findMark.mail != path)
            m_findMark = {};
    }
    const std::string attf = GetAttachmentFolder();
    // The worker checks a detached signature, and decrypts or unwraps any other S/MIME form
    // with the keys open this run.
    const SmimeKind kind = SmimeKindOfMailFile(path);
    SmimeNote note;
    note.page = path;
    if (kind == SmimeKind::Signed)
        note.signedFile = path;
    else
        note.unwrap = kind != SmimeKind::None;
    SetSmimeNote(std::move(note));
    RequestMailDisplay(m_displayFlags, path, page, attf, listId);
    AllowOpenCommand(true);
}

void ContentPane::SetSmimeNote(SmimeNote note)
{
    std::lock_guard lock(m_smimeNoteMutex);
    m_smimeNote = std::move(note);
}

bool ContentPane::ShowSmimeMail(const std::string& path, const KeyPasswordPrompt* prompt)
{
    const int listId = m_host.CurrentListId();
    const std::string page = NextPagePath("Temph");
    const std::string attf = GetAttachmentFolder();
    const auto request = [this, attf, listId](const MailDisplayRequest& r) {
        SetSmimeNote({r.pagePath, {}, false, r.notice});
        RequestMailDisplay(r.flags, r.pagePath, r.displayPath, attf, listId);
    };
    {
        std::lock_guard lock(m_findMarkMutex);
        m_findMark = {};
    }
    SmimeNotice notice;
    RemoveShownFiles();
    if (!DecryptMailForDisplay(path, m_displayFlags, page, *m_decrypted, request, prompt, &notice))
        return false;
    m_shownMail = path;
    AllowOpenCommand(true);
    return true;
}

void ContentPane::SetFindMark(const std::string& mailPath, int line, const std::string& notice)
{
    std::lock_guard lock(m_findMarkMutex);
    m_findMark = {mailPath, line, notice};
}

void ContentPane::ShowPlaceholder(bool nothingToShow)
{
    {
        std::lock_guard lock(m_findMarkMutex);
        m_findMark = {};
    }
    // A name of its own: the mails' view pages count on another counter, and a page written
    // over the one the browser is still loading would show in its place.
    const std::string page = NextPagePath("Tempe");
    if (nothingToShow)
        WriteNothingToShowPage(page);
    else
        WriteNoItemSelectedPage(page);
    ShowItemPage(page, false);
}

void ContentPane::ShowItemPage(const std::string& page, bool html)
{
    // A mail page still being made for an earlier request is not shown over this one, and a
    // full-screen view asked for while it was made waits no longer: it would open unasked on
    // the next mail shown.
    StopReading();
    m_fullScreenPending = false;
    RemoveShownFiles();
    m_shownMail.clear();
    m_shownPage = page;
    ShowInBrowser(page);
    SetNotice(std::string(), false);
    AllowOpenCommand(html && !m_host.PaneHidden());
}

void ContentPane::OnOpenSelectedItem()
{
    if (!m_rows.firstSelectedRow)
        return;
    const int row = m_rows.firstSelectedRow();
    if (row >= 0)
        PreviewSelectedMail(row);
}

void ContentPane::OpenFullScreenView()
{
    if (m_rows.rowCount && m_rows.rowCount() <= 0)
        return;
    // The worker may have made the page and ended before the window took it: the view still
    // holds the page before. Asked in that moment, the view waits for the page as well.
    bool pageOnItsWay = m_worker->Busy();
    if (!pageOnItsWay) {
        std::lock_guard lock(m_madePageMutex);
        pageOnItsWay = m_madePage.has_value();
    }
    if (pageOnItsWay) {
        m_fullScreenPending = true;
        return;
    }
    m_host.MakeWebViews();
    RunFullScreenView(EnsureView()->url());
}

void ContentPane::RunFullScreenView(const QUrl& page)
{
    if (m_fullScreenRunner)
        m_fullScreenRunner(ToQString(NoticeText()), page);
}

int ContentPane::ListIdOf(const std::string&)
{
    return t_displayList;
}

int ContentPane::DisplayState(int listId)
{
    return m_worker->DisplayState(listId);
}

bool ContentPane::BeginProgress()
{
    CallQueued(this, [this] { m_ownsProgress = m_host.TakeProgressBar(); });
    return true;
}

void ContentPane::SetProgress(int percent)
{
    CallQueued(this, [this, percent] {
        if (m_ownsProgress)
            m_host.SetProgressBar(percent);
    });
}

void ContentPane::EndProgress()
{
    CallQueued(this, [this] {
        if (std::exchange(m_ownsProgress, false))
            m_host.GiveBackProgressBar();
    });
}

void ContentPane::DisplayFinished(const std::string& mailPath, const std::string& displayPath,
                                  const CMailEntry& entry, int flags)
{
    // Worker thread: the page is made here, the window only loads it.
    const int listId = t_displayList;
    const std::string& requested = t_requestedMail.empty() ? mailPath : t_requestedMail;
    if (m_worker->RequestedMail() != requested || m_worker->DisplayState(listId) == 2)
        return;
    const bool html = entry.m_flags & kMailHasHtml;
    std::string page = displayPath;
    if (!(html && (flags & kParseHtml))) {
        std::string body;
        ReadWholeFile(displayPath, body);
        int markedLine = -1;
        {
            std::lock_guard lock(m_findMarkMutex);
            if (m_findMark.mail == requested)
                markedLine = m_findMark.line;
        }
        page = MakeTempFilePath(Format("Tempn%x-%x.htm", m_serial, (m_viewPageCounter.fetch_add(1) + 1) & 0xF));
        if (!WriteScratchFile(page, BuildMailViewPage(listId, body, entry, markedLine)))
            TellViewFileFailure(ParentPath(page), errno);
        t_viewPage = page;
    }
    {
        std::lock_guard lock(m_madePageMutex);
        m_madePage = MadePage{page, requested, (entry.m_flags & kMailLinkMismatch) != 0, html,
                              SmimeNotice{entry.m_smimeNotice, entry.m_smimeWarning}, flags, entry.m_flags,
                              t_sealed, entry.m_readNotice, entry.m_subject};
    }
    if (m_pageMadeHook)
        m_pageMadeHook();
    CallQueued(this, [this] { OnPageMade(); });
}

void ContentPane::OnPageMade()
{
    std::optional<MadePage> made;
    {
        std::lock_guard lock(m_madePageMutex);
        made.swap(m_madePage);
    }
    if (!made)
        return;
    ShowPage(*made);
    if (m_worker->RequestedMail() == made->mailPath)
        MarkDisplayedRow(*made);
}

void ContentPane::MarkDisplayedRow(const MadePage& made)
{
    if (!m_rows.setDisplayedRowFlag)
        return;
    const bool decrypted = made.flags & kParseMarkSmime;
    if (decrypted && made.html && !m_host.PaneHidden())
        m_rows.setDisplayedRowFlag(kMailHasHtml, true);
    // The reading knows the mail's files; the list's pass over the header may not (pictures no
    // page shows, the parts of a report, a file among alternatives, the files of a signed or
    // decrypted mail), or may name a part that holds nothing. A reading that did not see inside
    // the mail's S/MIME data (its key is locked) knows nothing of its files: the mark stays.
    if (!made.sealed)
        m_rows.setDisplayedRowFlag(kMailHasAttachment, (made.entryFlags & kMailHasAttachment) != 0);
}

void ContentPane::ShowPage(const MadePage& made)
{
    const std::string& page = made.page;
    const std::string& mailPath = made.mailPath;
    const bool linkMismatch = made.linkMismatch;
    const bool html = made.html;
    // A newer request came while this page was on its way: its own page follows.
    if (m_worker->RequestedMail() != mailPath)
        return;
    m_shownPage = page;
    ShowInBrowser(page);
    std::string found;
    {
        std::lock_guard lock(m_findMarkMutex);
        if (m_findMark.mail == mailPath)
            found = m_findMark.notice;
    }
    // A search hit is what the user looked for; what could not be read comes next, then the
    // first S/MIME finding (for a page shown without the header table).
    const bool unread = found.empty() && !made.readNotice.empty();
    if (unread) {
        found = made.readNotice;
        for (std::size_t at; (at = found.find("\r\n")) != std::string::npos;)
            found.replace(at, 2, "　"_sj);
    }
    const std::string smime = made.smime.lines.substr(0, made.smime.lines.find('\n'));
    if (linkMismatch)
        SetNotice(kLinkMismatchNotice, true);
    else if (!found.empty())
        SetNotice(found, unread);
    else
        SetNotice(smime, made.smime.warning);
    AllowOpenCommand(html && !m_host.PaneHidden());
    emit mailShown(ToQString(mailPath), ToQString(made.subject));
    // The page of the mail asked for is here: the worker may not have ended yet.
    if (m_fullScreenPending) {
        m_fullScreenPending = false;
        RunFullScreenView(QUrl::fromLocalFile(ToQString(page)));
    }
}

} // namespace brl
