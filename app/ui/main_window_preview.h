// The content pane of the main window: the stored mail selected in a mail list is parsed by
// the display worker and shown in the preview browser under the list, with the notice 1107
// above it; the open (1016) and content-view (1425) commands and the full-screen view.
#pragma once

#include "mail/display_worker.h"
#include "mail/smime_display.h"
#include "mail/stored_mail.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CMain;

namespace brl {

inline constexpr int kCmdOpenSelectedItem = 1016;
inline constexpr int kCmdToggleContentView = 1425;
inline constexpr int kContentBrowserId = 10000;
inline constexpr int kContentNoticeId = 1107;
// Display flags of the preview pane: HTML form with window update.
inline constexpr int kPreviewDisplayFlags = 0x880;

// What the mail lists tell the content pane about a row of the current list.
struct MailRowSource {
    std::function<int()> rowCount;
    std::function<int()> firstSelectedRow;   // -1: none
    std::function<std::string(int row)> filePath;
    std::function<std::uint32_t(int row)> flags;
    // Sets or clears a state bit of the row of the mail the list shows.
    std::function<void(std::uint32_t bit, bool on)> setDisplayedRowFlag;
};

class MainWindowPreview : public QObject, public StoredMailWindow {
    Q_OBJECT
public:
    explicit MainWindowPreview(CMain& window);
    ~MainWindowPreview() override;

    // The fonts, colours and options the display pages are written with (at start and after
    // a change of them).
    void InstallDisplayLook();
    // Once the window is up: the content browser's engine is started at the next turn of the
    // event loop, so that the first folder or mail shown does not wait for it. Nothing is
    // loaded or shown by it; later calls do nothing.
    void StartBrowserWhenIdle();
    // Shows a page in the content pane's view, or once the view is made.
    void ShowInBrowser(const std::string& page);

    // Queues a mail for the content pane; only the newest request is shown.
    void RequestMailDisplay(int flags, const std::string& mailPath, const std::string& displayPath,
                            const std::string& attachmentFolder, int listId);
    // Shows row `row` of the current list in the content pane.
    void PreviewSelectedMail(int row);
    // Shows a stored mail (its header tells an S/MIME mail, which is decrypted or unwrapped
    // first; the row's flags are not needed for that).
    void ShowMailFile(const std::string& path, std::uint32_t flags);
    // Decrypts or unwraps the S/MIME mail `path` and shows its text; a locked key is asked
    // for through `prompt`. False when nothing could be shown.
    bool ShowSmimeMail(const std::string& path, const KeyPasswordPrompt* prompt);
    // The next page of this mail marks line `line` of its text (-1: none) and shows `notice`
    // above it (a search hit).
    void SetFindMark(const std::string& mailPath, int line, const std::string& notice);
    // The page of an empty selection: "表示する項目がありません" when `nothingToShow`, else
    // "アイテムが選択されていません"; the notice is emptied and the open command disabled.
    void ShowPlaceholder(bool nothingToShow);
    // Shows a page made elsewhere (a held, sent or draft item); `html` enables the open command.
    void ShowItemPage(const std::string& page, bool html);
    void OnOpenSelectedItem();
    void OnToggleContentView();
    // The full-screen view of the shown page; while a page is made it opens once it is ready.
    void OpenFullScreenView();
    void RunFullScreenView(const QUrl& page);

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
    bool PreviewShown() const { return m_previewShown; }
    // The selection code clears the preview-shown flag when it changes list.
    void ClearPreviewShown() { m_previewShown = false; }

    // The page the display worker made last is shown (message 20345, code 100): the browser
    // goes to it, it becomes the shown page, and a full-screen view asked for meanwhile opens.
    void OnPageMade();

    // ---- StoredMailWindow, called by the parse on the worker ----
    int ListIdOf(const std::string& mailPath) override;
    int DisplayState(int listId) override;
    // The bar 1015 of a large mail: reported by queued calls, the window takes it only while
    // no one else shows it.
    bool BeginProgress() override;
    void SetProgress(int percent) override;
    void EndProgress() override;
    void DisplayFinished(const std::string& mailPath, const std::string& displayPath, const CMailEntry& entry,
                         int flags) override;

signals:
    void pageShown(const QString& page);

private:
    void RegisterCommands();
    // The display worker's parse of one request.
    bool DisplayOnWorker(const DisplayRequest& request, const std::atomic<int>& state);
    // The shown mail's row follows what its parse found (after a decryption: flag 0x4000).
    std::string NextPagePath();
    void EnableControl(int id, bool on);

    CMain& m_window;
    MailRowSource m_rows;
    std::function<void(const QString&, const QUrl&)> m_fullScreenRunner;
    std::function<void()> m_pageMadeHook;
    std::string m_shownPage;
    std::string m_shownMail;
    int m_pageCounter = 0;
    int m_pagesShown = 0;
    bool m_previewShown = false;
    bool m_fullScreenPending = false;
    bool m_browserStartQueued = false;
    // The page shown once the view is made ("" for none).
    std::string m_pageForBrowser;
    bool m_ownsProgress = false;   // UI thread: the parse of a large mail shows bar 1015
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
    // The files each display wrote (the folder of its mail's files, the pages of decrypted
    // text), newest last: removed as soon as the pane moves on, and those of a showing before
    // the last two (the page shown and the one on its way) when the same mail is shown again.
    // A display that ends after the move removes its own (the generation tells it).
    std::mutex m_plainFilesMutex;
    std::deque<std::vector<std::string>> m_plainFiles;
    unsigned m_plainGeneration = 0;
    unsigned PlainGeneration();
    void KeepPlainFiles(std::vector<std::string> files, unsigned generation);
    void RemovePlainFiles();
    std::mutex m_smimeNoteMutex;
    SmimeNote m_smimeNote;
    void SetSmimeNote(SmimeNote note);
    std::unique_ptr<DecryptedMailFiles> m_decrypted;
    // Last: the worker ends before anything it reports to.
    std::unique_ptr<MailDisplayWorker> m_worker;
};

} // namespace brl
