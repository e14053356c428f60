// The reader of stored mail, one widget for the main window's content pane and for every
// viewer: a notice line over a web view, with a find bar over the view's corner. A mail is read
// on the pane's own worker (a mail of 100 MB never holds the window), its S/MIME form decrypted,
// unwrapped or its detached signature checked there, and the page shown under names no other
// pane uses. The pane owns what its showings leave on disk (a folder of files per mail, gone
// when it moves on or goes; what the user opened stays for the run) and says once in its life
// when a mail's files cannot be written. In a window that has their commands it owns two buttons
// too, which the window places in its strips: the open command and the hiding of the view. The
// window places the pane as one widget, hands it plain values and sees the rest through
// ContentPaneHost.
#pragma once

#include "mail/display_worker.h"
#include "mail/shown_mail_files.h"
#include "mail/smime_display.h"
#include "mail/stored_mail.h"
#include "mail/view_folders.h"
#include "mail/ui/mail_web_view.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CButtonST;
class CSeparator;
class QAbstractButton;
class QLineEdit;

namespace brl {

// Display flags of the preview pane: HTML form with window update.
inline constexpr int kPreviewDisplayFlags = 0x880;

// What the content pane needs of the window it sits in. Every call comes on the window's
// thread; what comes from the pane's worker the pane first posts to itself.
class ContentPaneHost {
public:
    virtual ~ContentPaneHost() = default;
    // The list the shown mails belong to (the colours and marks of their pages).
    virtual int CurrentListId() = 0;
    // The user hid the pane: a page shown meanwhile leaves the open button off.
    virtual bool PaneHidden() { return false; }
    // The window makes its web views now, the pane's among them (EnsureView): a window that
    // makes them after its first paint says so here.
    virtual void MakeWebViews() {}
    // The user asked the pane's view hidden or shown (its view button): the window does it,
    // and tells the pane through SetViewHidden.
    virtual void ToggleContentView() {}
    // The window's progress bar, for the reading of a large mail: true when it was free and is
    // now the pane's (at 0, shown), until given back. A window without one shows no progress.
    virtual bool TakeProgressBar() { return false; }
    virtual void SetProgressBar(int percent) { (void)percent; }
    virtual void GiveBackProgressBar() {}
};

// What the mail lists tell the content pane about a row of the current list.
struct MailRowSource {
    std::function<int()> rowCount;
    std::function<int()> firstSelectedRow;   // -1: none
    std::function<std::string(int row)> filePath;
    // Sets or clears a state bit of the row of the mail the list shows.
    std::function<void(std::uint32_t bit, bool on)> setDisplayedRowFlag;
};

class ContentPane : public QWidget, public StoredMailWindow {
    Q_OBJECT
public:
    explicit ContentPane(ContentPaneHost& host, QWidget* parent = nullptr);
    // The shown mail's files go with the pane; what the user opened stays for the run.
    ~ContentPane() override;

    // Makes the pane's web view (once). Until then the page to show waits for it, so that a
    // window can show before the web engine starts; once made, the page waiting shows, or else
    // the engine starts at the next turn of the event loop, so that the first mail shown does
    // not wait for it.
    MailWebView* EnsureView();
    MailWebView* View() const { return m_view; }
    // The notice line over the view (a link mismatch, a search hit, the S/MIME finding).
    CSeparator* NoticeLine() const { return m_notice; }
    std::string NoticeText() const;
    // A notice of the window's own (a search's progress; red for a warning).
    void SetNotice(const std::string& text, bool red = false);
    // Whether the view shows (a window's view modes, the user's hiding of the pane); the notice
    // line is shown or hidden as a widget of its own.
    void ShowView(bool shown);
    // The height of the notice line at the pane's top, and where the view starts below that top
    // (0: the notice line lies over the view's top); the view takes the rest.
    void SetRows(int noticeHeight, int viewTop);
    // The find bar over the view's top right corner, with the focus in it; Return finds the
    // next place of its text in the page, Escape closes it.
    void OpenFindBar();
    QLineEdit* FindBar() const { return m_findBar; }
    // The flags the pane reads a mail with (the window's setting): kPreviewDisplayFlags unless
    // set.
    void SetDisplayFlags(int flags) { m_displayFlags = flags; }

    // ---- the pane's buttons, in a window that has their commands (a viewer has neither) ----
    // Makes them, once, as widgets of `strip`, where the window places them (they lie in its
    // top and status strips, outside the pane); they go with the pane. The open button ("HTML")
    // shows the selected row again; the view button asks the host to hide or show the view,
    // and is never shown itself.
    void MakeButtons(QWidget* strip);
    // Null until made.
    QAbstractButton* OpenButton() const;
    QAbstractButton* ViewButton() const;
    // What the window's rules say of the open command: shown in the window's view mode, and
    // allowed by that mode, the list's selection and a send. The window tells it as these
    // change, the pane as it shows a page (enabled for an HTML mail); the newest word holds.
    void ShowOpenCommand(bool shown);
    void AllowOpenCommand(bool allowed);
    // The tool tips of the buttons (the window's texts).
    void SetButtonTips(const std::string& open, const std::string& view);
    // The view was hidden or shown: the notice line goes with it (a link mismatch red again),
    // and the view button's icon says which.
    void SetViewHidden(bool hidden);

    // Queues a mail for the content pane; only the newest request is shown.
    void RequestMailDisplay(int flags, const std::string& mailPath, const std::string& displayPath,
                            const std::string& attachmentFolder, int listId);
    // Shows row `row` of the current list in the content pane.
    void PreviewSelectedMail(int row);
    // Shows a stored mail (its header tells an S/MIME mail, which is decrypted or unwrapped
    // first).
    void ShowMailFile(const std::string& path);
    // A mail being read is not shown: the reading is told to stop (the window closes).
    void StopReading();
    // Decrypts or unwraps the S/MIME mail `path` and shows its text; a locked key is asked
    // for through `prompt`. False when nothing could be shown.
    bool ShowSmimeMail(const std::string& path, const KeyPasswordPrompt* prompt);
    // The next page of this mail marks line `line` of its text (-1: none) and shows `notice`
    // above it (a search hit).
    void SetFindMark(const std::string& mailPath, int line, const std::string& notice);
    // The page of an empty selection: "表示する項目がありません" when `nothingToShow`, else
    // "アイテムが選択されていません"; the notice is emptied and the open button disabled.
    void ShowPlaceholder(bool nothingToShow);
    // Shows a page made elsewhere (a held, sent or draft item); `html` enables the open button.
    void ShowItemPage(const std::string& page, bool html);
    // The open command: the selected row is shown again.
    void OnOpenSelectedItem();
    // The full-screen view of the shown page; while a page is made it opens once it is ready.
    void OpenFullScreenView();

    // The mail lists fill this; without it the commands that need a row do nothing.
    void SetRowSource(MailRowSource source) { m_rows = std::move(source); }
    // The modal full-screen dialog (title: the notice text, then the page).
    void SetFullScreenRunner(std::function<void(const QString& title, const QUrl& page)> runner)
    {
        m_fullScreenRunner = std::move(runner);
    }

    MailDisplayWorker& Worker() { return *m_worker; }
    // Called on the display worker when a parse has made its page, just before the window is
    // told (a test holds the worker there to watch the window go on meanwhile). Set while no
    // display runs.
    void SetPageMadeHook(std::function<void()> hook) { m_pageMadeHook = std::move(hook); }
    // The page the content pane was given last, and how many pages the pane loaded.
    const std::string& ShownPage() const { return m_shownPage; }
    int PagesShown() const { return m_pagesShown; }
    // Where this pane tells that a mail's files cannot be written: once in its life, the folder
    // and why (a message for each mail would stand between the user and every click).
    const ViewFileFailureHandler& FileFailureHandler() const { return m_fileFailure; }

    // The page the display worker made last is shown: the view goes to it, it becomes the shown
    // page, and a full-screen view asked for meanwhile opens.
    void OnPageMade();

    // ---- StoredMailWindow, called by the parse on the worker ----
    int ListIdOf(const std::string& mailPath) override;
    int DisplayState(int listId) override;
    // The progress bar of a large mail: reported by queued calls, the pane takes it only while
    // no one else shows it.
    bool BeginProgress() override;
    void SetProgress(int percent) override;
    void EndProgress() override;
    void DisplayFinished(const std::string& mailPath, const std::string& displayPath, const CMailEntry& entry,
                         int flags) override;

signals:
    void pageShown(const QString& page);
    // The page of `mailPath` was handed to the view; `subject` as its header says.
    void mailShown(const QString& mailPath, const QString& subject);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayOutParts();
    // The display worker's parse of one request.
    bool DisplayOnWorker(const DisplayRequest& request, const std::atomic<int>& state);
    std::string NextPagePath(const char* kind);
    void ShowInBrowser(const std::string& page);
    void RunFullScreenView(const QUrl& page);
    // The shown mail's files go (the pane moves on), decrypted text with them.
    void RemoveShownFiles();
    void UpdateOpenButton();

    ContentPaneHost& m_host;
    CSeparator* m_notice = nullptr;
    QLineEdit* m_findBar = nullptr;
    QPointer<MailWebView> m_view;
    // Widgets of the window's strips, which may go first at the window's end.
    QPointer<CButtonST> m_openButton;
    QPointer<CButtonST> m_viewButton;
    bool m_openShown = true;
    bool m_openEnabled = true;
    bool m_viewShown = true;
    int m_noticeHeight = 15;
    int m_viewTop = 17;
    int m_displayFlags = kPreviewDisplayFlags;
    MailRowSource m_rows;
    std::function<void(const QString&, const QUrl&)> m_fullScreenRunner;
    std::function<void()> m_pageMadeHook;
    std::string m_shownPage;
    std::string m_shownMail;
    // The pages of each pane have names of their own: two panes never write one file.
    const unsigned m_serial;
    int m_pageCounter = 0;
    std::atomic<unsigned> m_viewPageCounter{0};   // the worker's view pages
    int m_pagesShown = 0;
    ViewFileFailureHandler m_fileFailure;
    bool m_fullScreenPending = false;
    bool m_browserStartQueued = false;
    // The page shown once the view is placed ("" for none).
    std::string m_pageForBrowser;
    bool m_ownsProgress = false;   // UI thread: the parse of a large mail shows the progress bar
    // The page the worker made, waiting for the window (written by the worker).
    struct MadePage {
        std::string page;
        std::string mailPath;
        bool linkMismatch = false;
        bool html = false;
        SmimeNotice smime;
        int flags = 0;
        std::uint32_t entryFlags = 0;
        bool sealed = false;      // the parse did not see inside the mail's S/MIME data
        std::string readNotice;   // what the parse could not read as it stands
        std::string subject;
    };
    void ShowPage(const MadePage& made);
    void MarkDisplayedRow(const MadePage& made);
    std::mutex m_madePageMutex;
    std::optional<MadePage> m_madePage;
    struct FindMark {
        std::string mail;
        int line = -1;
        std::string notice;
    };
    // Read by the display worker too.
    std::mutex m_findMarkMutex;
    FindMark m_findMark;
    // What the header table of the next page of a mail says of its S/MIME form, and the
    // file whose detached signature the worker checks for it (read by the worker).
    struct SmimeNote {
        std::string page;
        std::string signedFile;
        bool unwrap = false;   // decrypt or unwrap the mail first
        SmimeNotice notice;
    };
    std::mutex m_smimeNoteMutex;
    SmimeNote m_smimeNote;
    void SetSmimeNote(SmimeNote note);
    // The files each display wrote (the folder of its mail's files, the pages of decrypted
    // text), removed as soon as the pane moves on.
    ShownMailFiles m_shownFiles;
    std::unique_ptr<DecryptedMailFiles> m_decrypted;
    // Last: the worker ends before anything it reports to.
    std::unique_ptr<MailDisplayWorker> m_worker;
};

} // namespace brl
