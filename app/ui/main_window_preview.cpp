// The content pane of the main window and its display worker.
#include "app/ui/main_window_preview.h"

#include "app/ui/command_router.h"
#include "app/ui/info_dialogs.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_commands.h"
#include "addrlist/ui/color_list.h"
#include "app/ui/view_modes.h"
#include "controls/ui/button_st.h"
#include "controls/ui/mac_progress_ctrl.h"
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
#include "platform/sjis_literal.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWebEngineHistory>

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

// The S/MIME bits of a list row: signed or encrypted.
constexpr std::uint32_t kRowSmimeBits = 0x1000100;
constexpr int kProgressBarId = 1015;
constexpr int kStatusTextId = 1011;

} // namespace

MainWindowPreview::MainWindowPreview(CMain& window)
    : QObject(&window), m_window(window), m_decrypted(std::make_unique<DecryptedMailFiles>(GetTempFolder()))
{
    m_worker = std::make_unique<MailDisplayWorker>(
        [this](const DisplayRequest& request, const std::atomic<int>& state) { return DisplayOnWorker(request, state); });
    m_fullScreenRunner = [this](const QString& title, const QUrl& page) {
        CFullSrcreen dialog(&m_window, page.toString(), title);
        dialog.exec();
    };
    m_window.WhenWebViewsMade(this, [this] {
        auto* browser = qobject_cast<MailWebView*>(m_window.GetControl(kContentBrowserId));
        if (!browser)
            return;
        connect(browser, &QWebEngineView::loadFinished, this, [this, browser](bool) {
            ++m_pagesShown;
            emit pageShown(ToQString(browser->PageFile()));
        });
        if (!m_pageForBrowser.empty())
            browser->ShowPageFile(std::exchange(m_pageForBrowser, {}));
        else
            StartBrowserWhenIdle();
    });
    InstallDisplayLook();
    RegisterCommands();
    // A full disk, or an attachment folder that is a file or read-only: the mail shows without
    // its files, or not at all. The user is told once in the run, the folder and why; a
    // message for each mail would stand between the user and every click.
    SetViewFileFailureHandler([told = std::make_shared<std::atomic<bool>>(false)](const std::string& folder, int err) {
        if (told->exchange(true))
            return;
        CallQueued(qApp, [folder, err] {
            ShowMessage(SaveFailureText("メールのファイルを書き込めません。"_sj, folder, err), MB_ICONWARNING);
        });
    });
}

bool MainWindowPreview::DisplayOnWorker(const DisplayRequest& request, const std::atomic<int>& state)
{
    t_displayList = request.listId;
    t_requestedMail = request.mailPath;
    SetDisplayStopState(&state);
    SmimeNote note;
    {
        std::lock_guard lock(m_smimeNoteMutex);
        if (m_smimeNote.page == request.mailPath)
            note = m_smimeNote;
    }
    const unsigned generation = PlainGeneration();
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
        KeepPlainFiles(std::move(files), generation);
    SetDisplayStopState(nullptr);
    return state.load() != 2;
}

void MainWindowPreview::InstallDisplayLook()
{
    const MainState& state = m_window.State();
    DisplayLook look;
    look.fontHeight = state.m_settings.m_fontm[0];
    look.fontFace = state.m_settings.m_fontmf;
    look.bpFlag = state.m_settings.m_bpFlag;
    look.currentListId = CurrentListIdOf(m_window.State());
    look.listColors = [](int listId, ColorRef& back, ColorRef& text) {
        GetDefaultListColors(listId, back, text);
        return true;
    };
    SetDisplayLook(std::move(look));
}

void MainWindowPreview::ShowInBrowser(const std::string& page)
{
    // A page made before the window's first paint (the start's folder) waits for the view,
    // which comes right after it: the start does not wait for the web engine.
    if (!m_window.WebViewsMade()) {
        m_pageForBrowser = page;
        return;
    }
    if (auto* browser = qobject_cast<MailWebView*>(m_window.GetControl(kContentBrowserId)))
        browser->ShowPageFile(page);
}

void MainWindowPreview::StartBrowserWhenIdle()
{
    if (m_browserStartQueued)
        return;
    m_browserStartQueued = true;
    QPointer<MailWebView> browser = qobject_cast<MailWebView*>(m_window.WebView(kContentBrowserId));
    if (!browser)
        return;
    QTimer::singleShot(0, this, [browser] {
        // The engine makes a page's contents (and starts its renderer) on the first call that
        // needs them, and a hidden view that was never given a page makes them only when it
        // is first shown, in the middle of whatever showed it. Asking for the page's history
        // makes them now; the page stays the empty one the engine starts with: nothing is
        // loaded, no load is reported, and the view looks as it did.
        if (browser)
            static_cast<void>(browser->page()->history()->count());
    });
}

MainWindowPreview::~MainWindowPreview()
{
    // The worker reports through m_worker until its thread has ended, so it is stopped
    // before the pointer goes.
    if (m_worker)
        m_worker->Stop();
    m_worker.reset();
    SetViewFileFailureHandler({});
    RemovePlainFiles();
}

unsigned MainWindowPreview::PlainGeneration()
{
    std::lock_guard lock(m_plainFilesMutex);
    return m_plainGeneration;
}

void MainWindowPreview::KeepPlainFiles(std::vector<std::string> files, unsigned generation)
{
    std::lock_guard lock(m_plainFilesMutex);
    if (generation != m_plainGeneration) {
        for (const std::string& file : files)
            RemoveViewPath(file);
        return;
    }
    m_plainFiles.push_back(std::move(files));
    for (; m_plainFiles.size() > 2; m_plainFiles.pop_front())
        for (const std::string& file : m_plainFiles.front())
            RemoveViewPath(file);
}

void MainWindowPreview::RemovePlainFiles()
{
    {
        std::lock_guard lock(m_plainFilesMutex);
        ++m_plainGeneration;
        for (const std::vector<std::string>& files : m_plainFiles)
            for (const std::string& file : files)
                RemoveViewPath(file);
        m_plainFiles.clear();
    }
    m_decrypted->Release();
}

void MainWindowPreview::RegisterCommands()
{
    CCommandRouter& router = m_window.Router();
    router.SetCommandHandler(kCmdOpenSelectedItem, [this](int) { OnOpenSelectedItem(); });
    router.SetCommandHandler(kCmdToggleContentView, [this](int) { OnToggleContentView(); });
}

void MainWindowPreview::EnableControl(int id, bool on)
{
    if (QWidget* w = m_window.GetControl(id))
        w->setEnabled(on);
}

std::string MainWindowPreview::NextPagePath()
{
    m_pageCounter = (m_pageCounter + 1) & 0xF;
    return MakeTempFilePath(Format("Temph%x.htm", m_pageCounter));
}

void MainWindowPreview::RequestMailDisplay(int flags, const std::string& mailPath, const std::string& displayPath,
                                           const std::string& attachmentFolder, int listId)
{
    m_previewShown = true;
    m_worker->RequestMailDisplay(flags, mailPath, displayPath, attachmentFolder, listId);
}

void MainWindowPreview::PreviewSelectedMail(int row)
{
    if (!m_rows.filePath)
        return;
    ShowMailFile(m_rows.filePath(row), m_rows.flags ? m_rows.flags(row) : 0);
}

void MainWindowPreview::ShowMailFile(const std::string& path, std::uint32_t)
{
    const int listId = CurrentListIdOf(m_window.State());
    const std::string page = NextPagePath();
    // The pages of the mail shown before may hold decrypted text: they go now (those of
    // this mail stay while a parse of it may still be making them).
    if (path != m_shownMail)
        RemovePlainFiles();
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
    RequestMailDisplay(kPreviewDisplayFlags, path, page, attf, listId);
    EnableControl(kCmdOpenSelectedItem, true);
}

void MainWindowPreview::SetSmimeNote(SmimeNote note)
{
    std::lock_guard lock(m_smimeNoteMutex);
    m_smimeNote = std::move(note);
}

bool MainWindowPreview::ShowSmimeMail(const std::string& path, const KeyPasswordPrompt* prompt)
{
    const int listId = CurrentListIdOf(m_window.State());
    const std::string page = NextPagePath();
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
    RemovePlainFiles();
    if (!DecryptMailForDisplay(path, kPreviewDisplayFlags, page, *m_decrypted, request, prompt, &notice))
        return false;
    m_shownMail = path;
    EnableControl(kCmdOpenSelectedItem, true);
    return true;
}

void MainWindowPreview::SetFindMark(const std::string& mailPath, int line, const std::string& notice)
{
    std::lock_guard lock(m_findMarkMutex);
    m_findMark = {mailPath, line, notice};
}

void MainWindowPreview::ShowPlaceholder(bool nothingToShow)
{
    {
        std::lock_guard lock(m_findMarkMutex);
        m_findMark = {};
    }
    m_pageCounter = (m_pageCounter + 1) & 0xF;
    // A name of its own: the mails' view pages (Tempn) count on another counter, and a page
    // written over the one the browser is still loading would show in its place.
    const std::string page = MakeTempFilePath(Format("Tempe%x.htm", m_pageCounter));
    if (nothingToShow)
        WriteNothingToShowPage(page);
    else
        WriteNoItemSelectedPage(page);
    // A page still being made for an earlier request is not shown over this one, and a
    // full-screen view asked for while it was made waits no longer: it would open unasked on
    // the next mail shown.
    m_worker->RequestMailDisplay(0, std::string(), std::string(), std::string(), 0);
    m_fullScreenPending = false;
    RemovePlainFiles();
    m_shownMail.clear();
    m_shownPage = page;
    ShowInBrowser(page);
    if (auto* notice = qobject_cast<CSeparator*>(m_window.GetControl(kContentNoticeId))) {
        notice->SetText(std::string());
        notice->SetRedCaption(false);
    }
    EnableControl(kCmdOpenSelectedItem, false);
}

void MainWindowPreview::ShowItemPage(const std::string& page, bool html)
{
    // A mail page still being made for an earlier request is not shown over this one, and a
    // full-screen view asked for while it was made waits no longer.
    m_worker->RequestMailDisplay(0, std::string(), std::string(), std::string(), 0);
    m_fullScreenPending = false;
    RemovePlainFiles();
    m_shownMail.clear();
    m_shownPage = page;
    ShowInBrowser(page);
    if (auto* notice = qobject_cast<CSeparator*>(m_window.GetControl(kContentNoticeId))) {
        notice->SetText(std::string());
        notice->SetRedCaption(false);
    }
    EnableControl(kCmdOpenSelectedItem, html && !m_window.State().m_contentPaneHidden);
}

void MainWindowPreview::OnOpenSelectedItem()
{
    if (!m_rows.firstSelectedRow)
        return;
    const int row = m_rows.firstSelectedRow();
    if (row >= 0)
        PreviewSelectedMail(row);
}

void MainWindowPreview::OnToggleContentView()
{
    MainState& state = m_window.State();
    state.m_contentPaneHidden = !state.m_contentPaneHidden;
    const bool hidden = state.m_contentPaneHidden;
    if (QWidget* notice = m_window.GetControl(kContentNoticeId)) {
        notice->setVisible(!hidden);
        if (auto* separator = qobject_cast<CSeparator*>(notice))
            separator->SetRedCaption(!hidden &&
                                     separator->GetText() == std::string("URLのリンク不一致が発見されました"_sj));
        notice->update();
    }
    if (auto* button = qobject_cast<CButtonST*>(m_window.GetControl(kCmdToggleContentView)))
        button->SetIconResourceSized(hidden ? 466 : 207, 16);
    m_window.LayOut();
}

void MainWindowPreview::OpenFullScreenView()
{
    if (m_rows.rowCount && m_rows.rowCount() <= 0)
        return;
    if (m_worker->Busy()) {
        m_fullScreenPending = true;
        return;
    }
    auto* browser = qobject_cast<QWebEngineView*>(m_window.WebView(kContentBrowserId));
    if (browser)
        RunFullScreenView(browser->url());
}

void MainWindowPreview::RunFullScreenView(const QUrl& page)
{
    QString title;
    if (auto* notice = qobject_cast<CSeparator*>(m_window.GetControl(kContentNoticeId)))
        title = ToQString(notice->GetText());
    if (m_fullScreenRunner)
        m_fullScreenRunner(title, page);
}

int MainWindowPreview::ListIdOf(const std::string&)
{
    return t_displayList;
}

int MainWindowPreview::DisplayState(int listId)
{
    return m_worker->DisplayState(listId);
}

bool MainWindowPreview::BeginProgress()
{
    CallQueued(this, [this] {
        auto* bar = qobject_cast<CMacProgressCtrl*>(m_window.GetControl(kProgressBarId));
        m_ownsProgress = bar && !bar->isVisible();
        if (!m_ownsProgress)
            return;
        bar->SetPos(0);
        if (m_window.State().m_viewMode != 10) {
            bar->setVisible(true);
            if (QWidget* status = m_window.GetControl(kStatusTextId))
                status->setVisible(false);
        }
    });
    return true;
}

void MainWindowPreview::SetProgress(int percent)
{
    CallQueued(this, [this, percent] {
        if (auto* bar = qobject_cast<CMacProgressCtrl*>(m_window.GetControl(kProgressBarId)); bar && m_ownsProgress)
            bar->SetPos(percent);
    });
}

void MainWindowPreview::EndProgress()
{
    CallQueued(this, [this] {
        if (!m_ownsProgress)
            return;
        m_ownsProgress = false;
        if (auto* bar = qobject_cast<CMacProgressCtrl*>(m_window.GetControl(kProgressBarId)))
            bar->setVisible(false);
        if (QWidget* status = m_window.GetControl(kStatusTextId))
            status->setVisible(true);
    });
}

void MainWindowPreview::DisplayFinished(const std::string& mailPath, const std::string& displayPath,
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
        page = WriteMailViewPage(listId, body, entry, markedLine);
        t_viewPage = page;
    }
    {
        std::lock_guard lock(m_madePageMutex);
        m_madePage = MadePage{page, requested, (entry.m_flags & kMailLinkMismatch) != 0, html,
                              SmimeNotice{entry.m_smimeNotice, entry.m_smimeWarning}, flags, entry.m_flags,
                              t_sealed, entry.m_readNotice};
    }
    if (m_pageMadeHook)
        m_pageMadeHook();
    m_window.Router().PostMessage(kMsgDeferredAction, kCodePageMade, 0);
}

void MainWindowPreview::OnPageMade()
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

void MainWindowPreview::MarkDisplayedRow(const MadePage& made)
{
    if (!m_rows.setDisplayedRowFlag)
        return;
    const bool decrypted = made.flags & kParseMarkSmime;
    if (decrypted && made.html && !m_window.State().m_contentPaneHidden)
        m_rows.setDisplayedRowFlag(kMailHasHtml, true);
    // The reading knows the mail's files; the list's pass over the header may not (pictures no
    // page shows, the parts of a report, a file among alternatives, the files of a signed or
    // decrypted mail), or may name a part that holds nothing. A reading that did not see inside
    // the mail's S/MIME data (its key is locked) knows nothing of its files: the mark stays.
    if (!made.sealed)
        m_rows.setDisplayedRowFlag(kMailHasAttachment, (made.entryFlags & kMailHasAttachment) != 0);
}

void MainWindowPreview::ShowPage(const MadePage& made)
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
    if (auto* notice = qobject_cast<CSeparator*>(m_window.GetControl(kContentNoticeId))) {
        if (linkMismatch) {
            notice->SetText("URLのリンク不一致が発見されました"_sj);
            notice->SetRedCaption(true);
        } else if (!found.empty()) {
            notice->SetText(found);
            notice->SetRedCaption(unread);
        } else {
            notice->SetText(smime);
            notice->SetRedCaption(made.smime.warning);
        }
    }
    EnableControl(kCmdOpenSelectedItem, html && !m_window.State().m_contentPaneHidden);
    // The page of the mail asked for is here: the worker may not have ended yet.
    if (m_fullScreenPending) {
        m_fullScreenPending = false;
        RunFullScreenView(QUrl::fromLocalFile(ToQString(page)));
    }
}

} // namespace brl
