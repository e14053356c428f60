// The main window: the program's top-level window and hub. It owns the state record that
// every subsystem works on, runs the start-up sequence, routes commands, private messages
// and timers, and ends the run with its questions and saves.
#pragma once

#include "app/main_state.h"
#include "app/ui/main_controls.h"
#include "controls/ui/new_dialog.h"

#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

class CCommandRouter;
class CMFECToolTip;
class QTimer;
namespace brl {
class MainWindowSend;
class CViewModes;
class CMainLayout;
class MainWindowLists;
class MainWindowBody;
class MainWindowMenus;
class MainWindowChecks;
class ContentPane;
class MainWindowPreview;
class MainWindowMailLists;
class MainWindowAddressBook;
class MainWindowMailFiles;
class MainWindowCompose;
class MainWindowRemoteLists;
class MainWindowCsvTool;
class MainWindowWebSearch;
class MainWindowWebPickers;
class MainWindowCommands;
class MainWindowTray;
class MainWindowListCommands;
class MainWindowItemOps;
}

class CMain : public CNewDialog {
    Q_OBJECT

public:
    explicit CMain(QWidget* parent = nullptr);
    ~CMain() override;

    brl::MainState& State() { return m_state; }
    CCommandRouter& Router() { return *m_router; }

    // The start-up sequence. False when the program is to end at once (the start-up
    // password was not given); the window has then cleaned up without saving settings.
    bool OnInitDialog() override;

    // ---- timers, with the program's fixed ids; arming a running one restarts it ----
    void SetTimer(int id, int milliseconds);
    void KillTimer(int id);
    bool IsTimerActive(int id) const;
    void OnTimer(int id);

    // ---- close ----
    // The close request (close box, the window menu, command 2, timer 10).
    void OnCancel();
    // The desktop session ends: the saves of the end of a run and the run marker.
    void OnQueryEndSession();
    // Ends the run without questions, with the saves of a normal end (termination signal).
    void EndNow();
    bool HasEnded() const { return m_ended; }
    // Called once the window has closed for good.
    void SetEndedCallback(std::function<void()> callback) { m_onEnded = std::move(callback); }

    // A later start handed over its command line (UTF-8): the window comes to the front.
    void OnSecondStart(const std::string& commandLineUtf8);

    // The start-up password prompt: answers whether the expected password was given.
    // Without one set, a plain password prompt asks.
    void SetStartupLogin(std::function<bool(const std::string& expected)> login) { m_startupLogin = std::move(login); }

    // Makers of the list, browser and body-editor controls; set before OnInitDialog.
    void SetControlFactories(brl::MainControlFactories factories) { m_factories = std::move(factories); }
    // Every control of the window, found by id (null before start-up made them).
    brl::MainControls* Controls() const { return m_controls.get(); }
    QWidget* GetControl(int id) const;
    // The control only if it is made (a slot's list, and the lists of views not shown, are
    // made when first asked for).
    QWidget* MadeControl(int id) const;
    // Runs `fn` on the control of `id` once it is made (at once when it is), unless `context`
    // has gone: what a part of the window sets up on a list made on demand.
    void WhenControlMade(int id, QObject* context, std::function<void(QWidget*)> fn);
    // The area the window's controls are placed in: the whole window below the menu bar,
    // scrolled when the screen is smaller than the least room the controls need.
    QWidget* Client() const { return m_client; }
    // A control a part of the window made itself; it is found before the table's one of the id.
    void RegisterOwnControl(int id, QWidget* control);

    // ---- the web views ----
    // The content pane, the body previews, the attachment preview and the body area's HTML
    // editor and mail preview are web views. The web engine starts with the first of them,
    // so they are made once the window has been painted, stand-ins holding their places
    // until then. Whatever needs one before makes them all here first (WebView does).
    void EnsureWebViews();
    bool WebViewsMade() const { return m_webViewsMade; }
    // The control of `id`, the web views made first.
    QWidget* WebView(int id);
    // Runs `fn` once the web views are made (at once when they are), unless `context` has gone.
    void WhenWebViewsMade(QObject* context, std::function<void()> fn);

signals:
    // The web views were made (once).
    void webViewsMade();

public:

    // The parts of the window: command availability by view mode, the layout and tabs, the
    // lists with the folder tree and the projects, and the body area (null before start-up).
    brl::CViewModes& Views() { return *m_views; }
    brl::CMainLayout& Layout() { return *m_layout; }
    brl::MainWindowLists& Lists() { return *m_lists; }
    brl::MainWindowBody* Body() const { return m_body.get(); }
    // The content pane under the mail lists, and its place in the window (null before start-up).
    brl::ContentPane* Preview() const;
    brl::MainWindowPreview* PreviewPlace() const { return m_preview.get(); }
    // The trash, spam, backup and external-store lists (null before start-up).
    brl::MainWindowMailLists* MailLists() const { return m_mailLists.get(); }
    // The recipient list, the Contacts import and the trash bin of folder lists (null before
    // start-up).
    brl::MainWindowAddressBook* AddressBook() const { return m_addressBook.get(); }
    brl::MainWindowMailFiles* MailFiles() const { return m_mailFiles.get(); }
    // The single-mail compose window and the stored-mail viewers (null before start-up).
    brl::MainWindowCompose* Compose() const { return m_compose.get(); }

    // True while the start-up sequence runs: the layout waits for its end.
    bool IsInitialising() const { return m_inInitDialog; }

    // Lays the window out for its current size.
    void LayOut();
    // The least window size: what the layout needs (it changes with the fonts).
    void UpdateMinimumSize();

    // The window's own control tips, drawn over the client area.
    CMFECToolTip& ToolTip() { return *m_toolTip; }

    // The settings dialog and the broadcast send with their commands (null before start-up).
    brl::MainWindowSend* Send() const { return m_send.get(); }
    // The send-list checks, the domain commands and the verified-domain cache.
    brl::MainWindowChecks* Checks() const { return m_checks.get(); }
    // The remote lists on the FTP server and the CSV join and split page (null before start-up).
    brl::MainWindowRemoteLists* RemoteLists() const { return m_remote.get(); }
    brl::MainWindowCsvTool* CsvTool() const { return m_csvTool.get(); }
    // The web-directory search pane of view mode 13 (null before start-up).
    brl::MainWindowWebSearch* WebSearch() const { return m_webSearch.get(); }
    // The category and region pickers of the web search pane (null before start-up).
    brl::MainWindowWebPickers* WebPickers() const { return m_webPickers.get(); }
    // The window's own commands: list stepping, message 20345, the toggles, the remote-list
    // guard and the pages' option boxes (null before start-up).
    brl::MainWindowCommands* Commands() const { return m_commands; }
    // The icon the window hides behind at a close (null before start-up).
    brl::MainWindowTray* Tray() const { return m_tray; }
    // The first unread row of a list after (forward) or before `start`, -1 when none.
    int FindNextUnreadItem(int start, int listId, bool forward);
    bool HasUnreadItem(int listId);
    // True when the current address list lies on the FTP server (the user told so with
    // `showMessage`).
    bool IsFtpListMode(bool showMessage);
    void OnTabKeySwitch(int tabId);
    // Context menus, copy and paste, export and the not-send lists' commands.
    brl::MainWindowListCommands* ListCommands() const { return m_listCommands.get(); }
    // Deleting, copying and moving list rows and the drops on the lists (null before start-up).
    brl::MainWindowItemOps* ItemOps() const { return m_itemOps; }
    // The FTP browser for the current list: the chosen "ftp://" path, or empty.
    std::string SelectFtpListPath(int fileMode);
    // The FTP browser showing the server only.
    void BrowseFtpListFolder();
    // Downloads a remote CSV list to `localPath` (any thread); false, with no file, on failure.
    bool DownloadFtpList(const std::string& path, const std::string& localPath);
    bool FetchFtpFolder(const std::string& path, std::string& localFolder);
    // A key with its modifiers: 1 when it became a command (the key is then consumed).
    int TranslateShortcut(int key, bool alt, bool ctrl, bool shift);
    // Enter in the window: non-zero when a field used it.
    int HandleReturnKey();
    // The focus goes between the folder tree and the current list; 0 when neither had it.
    int ToggleFocusTreeList();
    // The folder-tree row above or below the selected one is shown (not while a list loads).
    void SelectPrevFolder();
    void SelectNextFolder();

    // ---- menus ----
    brl::MainWindowMenus& Menus() { return *m_menus; }
    // The folder tree's menu for a row: 1 when a chosen command made the row the selected one.
    int ShowFolderTreeMenu(int listId, int row, int value, int extra, const QPoint& globalPos);
    // The menu of a mail list's rows.
    void ShowMailItemMenu(int listId, const QPoint& globalPos);
    // The list pane's menu while the related-information view is hidden.
    int ShowRelatedInfoMenu(const QPoint& globalPos);
    // The customisation dialog of a folder, refused while its list has unsaved changes.
    void CustomizeFolder(int folderId);
    // After a folder was renamed or customised: its customisation saved, the tree and view anew.
    void RefreshAfterFolderRename();
    // See brl::RemoveMailFolderFiles.
    bool RemoveMailFolderFiles(const std::string& folder);
    // The addresses of the current list's selected mail, vCard and Contacts files become
    // entries of the recipient list; the number added.
    int ExtractAddressesToList();
    // The help pages' stylesheet with the window font's face, and the links beside it.
    void WriteHelpStylesheet();
    // Lets the user choose the help pages' font; `chooseFace` stands for the font dialog
    // (given the face in use, the chosen one or none).
    void ChangeHelpFont(const std::function<std::optional<std::string>(const std::string& face)>& chooseFace = {});

protected:
    // Menu-bar items: enabled while their command has a handler, chosen ones go to the router.
    bool OnUpdateCommand(int command) override;
    void OnMenuCommand(int command) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void EndDialog();
    void CreateControls();
    void ApplyWindowPlacement();
    // Where the window itself may lie on its screen: the available area less its frame.
    QRect MainWindowRoom();
    // `size` grown to what the controls need, scroll bars included, within the screen.
    QSize SizeForControls(QSize size);
    void StoreWindowPlacement();
    bool RunStartupLogin();
    bool DefaultStartupLogin(const std::string& expected);
    int CurrentListId() const;

    brl::MainState m_state;
    CCommandRouter* m_router;
    CMFECToolTip* m_toolTip = nullptr;
    QWidget* m_client = nullptr;
    std::map<int, QTimer*> m_timers;
    brl::MainControlFactories m_factories;
    std::unique_ptr<brl::MainControls> m_controls;
    std::unordered_map<int, QPointer<QWidget>> m_ownControls;
    // The parts go before the controls they work on, and after the send that reports to them.
    std::unique_ptr<brl::CViewModes> m_views;
    std::unique_ptr<brl::CMainLayout> m_layout;
    std::unique_ptr<brl::MainWindowLists> m_lists;
    std::unique_ptr<brl::MainWindowBody> m_body;
    std::unique_ptr<brl::MainWindowMenus> m_menus;
    std::unique_ptr<brl::MainWindowPreview> m_preview;
    std::unique_ptr<brl::MainWindowMailLists> m_mailLists;
    std::unique_ptr<brl::MainWindowAddressBook> m_addressBook;
    std::unique_ptr<brl::MainWindowMailFiles> m_mailFiles;
    std::unique_ptr<brl::MainWindowCompose> m_compose;
    // After the controls: a running send ends before the controls it reports to go.
    std::unique_ptr<brl::MainWindowSend> m_send;
    // A running domain check ends before the lists it reads go.
    std::unique_ptr<brl::MainWindowChecks> m_checks;
    std::unique_ptr<brl::MainWindowRemoteLists> m_remote;
    // A running CSV tool ends before the controls it reports to go.
    std::unique_ptr<brl::MainWindowCsvTool> m_csvTool;
    std::unique_ptr<brl::MainWindowListCommands> m_listCommands;
    // A running web search ends before the lists and checks it reports to go.
    std::unique_ptr<brl::MainWindowWebSearch> m_webSearch;
    // After the pane whose buttons it serves: it goes first.
    std::unique_ptr<brl::MainWindowWebPickers> m_webPickers;
    brl::MainWindowCommands* m_commands = nullptr;   // a child of the window
    brl::MainWindowTray* m_tray = nullptr;           // a child of the window
    brl::MainWindowItemOps* m_itemOps = nullptr;   // a child of the window
    std::function<bool(const std::string&)> m_startupLogin;
    std::function<void()> m_onEnded;
    bool m_initialised = false;
    bool m_inInitDialog = false;
    bool m_ended = false;
    bool m_webViewsMade = false;
    struct ControlSetUp {
        int id;
        QPointer<QObject> context;
        std::function<void(QWidget*)> setUp;
    };
    std::vector<ControlSetUp> m_controlSetUps;
    bool m_webViewsQueued = false;
};

// The program-wide pointer to the main window (null while none exists).
CMain* TheMainWindow();
