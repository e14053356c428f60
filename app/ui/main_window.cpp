// The main window: start-up, routing, timers and the end of a run.
#include "app/ui/main_window.h"

#include "addrlist/list_loader.h"
#include "addrlist/ui/color_list.h"
#include "addrlist/ui/dialog_support.h"
#include "app/end_notice.h"
#include "app/main_timers.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "app/ui/command_router.h"
#include "app/mail_folder_files.h"
#include "app/shortcuts.h"
#include "app/ui/info_dialogs.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_menus.h"
#include "app/ui/main_window_address_book.h"
#include "app/ui/main_window_mail_files.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_window_body_commands.h"
#include "app/ui/main_window_certificates.h"
#include "app/ui/main_window_checks.h"
#include "app/ui/main_window_commands.h"
#include "app/ui/main_window_csv_tool.h"
#include "app/ui/main_window_html_tools.h"
#include "app/ui/main_window_imports.h"
#include "app/ui/main_window_palettes.h"
#include "app/ui/main_window_list_commands.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_compose.h"
#include "app/ui/main_window_mail_lists.h"
#include "app/ui/main_window_item_ops.h"
#include "app/ui/main_window_preview.h"
#include "app/ui/main_window_remote.h"
#include "app/ui/main_window_reservations.h"
#include "app/ui/main_window_search.h"
#include "app/ui/main_window_send.h"
#include "app/ui/main_window_tray.h"
#include "app/ui/main_window_web_pickers.h"
#include "app/ui/main_window_web_search.h"
#include "app/ui/project_tools.h"
#include "app/ui/settings_pages.h"
#include "app/ui/unwatched_end.h"
#include "app/ui/view_modes.h"
#include "controls/control_env.h"
#include "controls/ui/fit_to_screen.h"
#include "controls/ui/menu_style.h"
#include "controls/ui/mfec_tool_tip.h"
#include "core/file_helpers.h"
#include "core/help_pages.h"
#include "core/startup_password.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QFontDialog>
#include <QMenuBar>
#include <QResizeEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QScrollArea>
#include <QSessionManager>
#include <QTimer>

#include <cmath>

namespace {

CMain* g_mainWindow = nullptr;

} // namespace

CMain* TheMainWindow()
{
    return g_mainWindow;
}

CMain::CMain(QWidget* parent) : CNewDialog(parent), m_router(new CCommandRouter(this))
{
    g_mainWindow = this;
    brl::SetTheMainState(&m_state);
    brl::SetMainClosingFlag(&m_state.m_closingFlag);
    setWindowTitle(QString::fromLatin1(brl::kMessageCaption));
    // The controls are placed by hand in the client area; a screen smaller than the least
    // room they need scrolls them instead of cutting them off.
    auto* area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    m_client = new QWidget;
    area->setWidget(m_client);
    setCentralWidget(area);
    // Its placement keeps the window on the screen; its dialogs are fitted as they show.
    brl::LeaveWindowToItself(this);
    brl::KeepWindowsOnScreen();
    m_toolTip = new CMFECToolTip(Client());
    Client()->installEventFilter(this);

    m_state.m_postMessage = [this](int code, std::intptr_t wParam, std::intptr_t lParam) {
        m_router->PostMessage(code, wParam, lParam);
    };
    m_state.m_callOnUiThread = [this](const std::function<void()>& fn) { brl::CallBlocking(this, fn); };

    m_router->SetControlLookup([this](int id) { return GetControl(id); });
    m_router->SetModalCheck([this] { return m_state.m_modalDialogOpen.load() != 0; });
    m_router->SetCommandHandler(brl::kCmdCancel, [this](int) { OnCancel(); });
    m_router->SetCommandHandler(brl::kCmdEmpty, [](int) {});
    m_router->SetShortcutTranslator([this](int key, bool alt, bool ctrl, bool shift) {
        return TranslateShortcut(key, alt, ctrl, shift);
    });
    m_router->InstallKeyFilter();

    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { OnQueryEndSession(); },
            Qt::DirectConnection);

    m_lists = std::make_unique<brl::MainWindowLists>(*this);
    m_layout = std::make_unique<brl::CMainLayout>(*this);
    brl::ViewModesEnv views;
    views.state = &m_state;
    views.control = [this](int id) { return GetControl(id); };
    views.lists = m_lists.get();
    views.mainTab = [this] { return m_layout->MainTab(); };
    views.rebuilding = [this] { return m_inInitDialog; };
    views.sendBox = [this] { return &m_state.m_sendBox; };
    views.currentListFile = [this] {
        const CProject* project = m_lists->CurrentProjectLive();
        return project ? project->m_file : std::string();
    };
    views.currentAddressList = [this] { return m_lists->CurrentAddressList(); };
    views.openCommand = [this](bool allowed) -> QWidget* {
        brl::ContentPane* pane = Preview();
        if (!pane)
            return nullptr;
        pane->AllowOpenCommand(allowed);
        return pane->OpenButton();
    };
    m_views = std::make_unique<brl::CViewModes>(std::move(views));
    m_factories.list = [this](QWidget* parent, int id) { return m_lists->MakeList(parent, id); };
    m_factories.made = [this](int id, QWidget* control) {
        if (CListSlotTable::IsSlotId(id))
            m_lists->OnSlotListMade(id, qobject_cast<CColorList*>(control));
        else if (auto* sendBox = qobject_cast<CColorList*>(control); sendBox && id == brl::kSendBoxListId)
            sendBox->WidenAddressColumn();
        // A set-up may ask for another control made on demand: the list is walked by index.
        for (std::size_t i = 0; i < m_controlSetUps.size(); ++i)
            if (m_controlSetUps[i].id == id && m_controlSetUps[i].context) {
                std::function<void(QWidget*)> setUp = m_controlSetUps[i].setUp;
                setUp(control);
            }
    };
    m_menus = std::make_unique<brl::MainWindowMenus>(*this);
    m_state.m_hooks.importMailAccounts = [this] { brl::ImportFirstStartAccount(m_state); };
    m_state.m_hooks.showVersionUpHelp = [] { brl::OpenHelpPage("verup.htm"); };
    // The HTML editor of the body is the body area's own: its place keeps the stand-in.
    m_factories.browser = [this](QWidget* parent, int id) -> QWidget* {
        if (id == brl::kHtmlEditorId)
            return nullptr;
        return new brl::MailWebView(parent);
    };
    m_factories.browsersLater = true;
}

void CMain::EnsureWebViews()
{
    if (m_webViewsMade || !m_controls || m_ended)
        return;
    m_webViewsMade = true;
    brl::PrepareUserHelpFolder();
    m_controls->MakeLaterBrowsers();
    if (m_body)
        m_body->Area().EnsureWebViews();
    emit webViewsMade();
}

QWidget* CMain::WebView(int id)
{
    EnsureWebViews();
    return GetControl(id);
}

void CMain::WhenWebViewsMade(QObject* context, std::function<void()> fn)
{
    if (m_webViewsMade)
        fn();
    else
        connect(this, &CMain::webViewsMade, context, std::move(fn), Qt::SingleShotConnection);
}

brl::ContentPane* CMain::Preview() const
{
    return m_preview ? &m_preview->Pane() : nullptr;
}

QWidget* CMain::GetControl(int id) const
{
    if (auto it = m_ownControls.find(id); it != m_ownControls.end() && it->second)
        return it->second.data();
    return m_controls ? m_controls->GetControl(id) : nullptr;
}

QWidget* CMain::MadeControl(int id) const
{
    if (auto it = m_ownControls.find(id); it != m_ownControls.end() && it->second)
        return it->second.data();
    return m_controls ? m_controls->MadeControl(id) : nullptr;
}

void CMain::WhenControlMade(int id, QObject* context, std::function<void(QWidget*)> fn)
{
    if (QWidget* control = MadeControl(id)) {
        fn(control);
        return;
    }
    if (m_controls && m_controls->MadeLater(id))
        m_controlSetUps.push_back({id, context, std::move(fn)});
}

void CMain::RegisterOwnControl(int id, QWidget* control)
{
    m_ownControls[id] = control;
}

CMain::~CMain()
{
    // Parts of the window run the event loop while they go (the send waits for its worker):
    // no timer of the window may fire into what is already gone.
    for (auto& [id, timer] : m_timers)
        timer->stop();
    // A running search reads the lists: it ends before anything of the window goes.
    delete brl::SearchOf(*this);
    // A window destroyed without its close still cleans up as a closed one does.
    if (!m_ended && m_initialised) {
        m_ended = true;
        brl::CleanUpAtExit(m_state);
    }
    // The tray facet, a child of the window, takes its icon down through the window's state:
    // it goes while that state is whole, not with the children after the members. (The
    // command facets stay to the end: a send that ends below still reports to them.)
    delete m_tray;
    m_tray = nullptr;
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
    if (brl::TheMainState() == &m_state) {
        brl::SetTheMainState(nullptr);
        brl::SetMainClosingFlag(nullptr);
    }
}

std::string CMain::SelectFtpListPath(int fileMode)
{
    return m_remote ? m_remote->SelectFtpListPath(fileMode) : std::string();
}

void CMain::BrowseFtpListFolder()
{
    if (m_remote)
        m_remote->BrowseFtpListFolder();
}

bool CMain::DownloadFtpList(const std::string& path, const std::string& localPath)
{
    return m_remote && m_remote->DownloadFtpList(path, localPath);
}

bool CMain::FetchFtpFolder(const std::string& path, std::string& localFolder)
{
    return m_remote && m_remote->FetchFtpFolder(path, localFolder);
}

bool CMain::OnInitDialog()
{
    m_inInitDialog = true;
    m_state.m_startingUp = 1;
    brl::ResetUnwatchedEnd();
    m_state.m_dragState = 0;
    brl::SetJapaneseLocale();
    m_state.m_themeActive = 1;
    m_state.m_osKind = 4;

    brl::LoadStartupState(m_state, GetSettingsFolder());
    // What the end of the last run showed while nobody may have been there to read it. The
    // words stay kept until the user has answered: a start ended while they are shown (a
    // signal) hands them to the next one, and goes no further.
    const brl::KeptEndNotice kept = brl::ReadEndNotice(m_state.m_paths.m_dataFolder);
    if (!kept.Empty())
        brl::ShowMessage(brl::EndNoticeMessage(kept), brl::MB_ICONWARNING);
    // Ended here, the start has done nothing to clean up: a run marker it finds is the last
    // run's, and stays for the next start to find.
    if (m_ended)
        return false;
    m_initialised = true;
    brl::ForgetEndNotice(kept, m_state.m_paths.m_dataFolder);
    brl::MainHooks& hooks = m_state.m_hooks;
    if (m_state.m_settings.m_firstStart == 0 && hooks.importMailAccounts)
        hooks.importMailAccounts();
    if (m_state.m_runState == brl::kRunStateVersionChanged && hooks.showVersionUpHelp)
        hooks.showVersionUpHelp();
    // Before the controls: the window's web views include the pane's own.
    m_preview = std::make_unique<brl::MainWindowPreview>(*this);
    CreateControls();
    m_menus->BuildMenuBar(menuBar());
    CNewDialog::OnInitDialog();
    m_send = std::make_unique<brl::MainWindowSend>(*this);
    m_remote = std::make_unique<brl::MainWindowRemoteLists>(*this);
    brl::RegisterSettingsPages();
    brl::RegisterInfoCommands(*this);
    brl::RegisterImportCommands(*this);
    m_lists->AttachToControls();
    m_body = std::make_unique<brl::MainWindowBody>(*this);
    brl::RegisterPaletteCommands(*this);
    brl::RegisterHtmlToolCommands(*this);
    brl::RegisterBodyCommands(*this);
    brl::RegisterSearchCommands(*this);
    // After the not-send lists: okdomain.txt is read here.
    m_checks = std::make_unique<brl::MainWindowChecks>(*this);
    m_preview->Attach();
    m_mailLists = std::make_unique<brl::MainWindowMailLists>(*this);
    m_mailLists->Attach();
    m_addressBook = std::make_unique<brl::MainWindowAddressBook>(*this);
    m_addressBook->Attach();
    m_mailFiles = std::make_unique<brl::MainWindowMailFiles>(*this);
    m_mailFiles->Attach();
    m_compose = std::make_unique<brl::MainWindowCompose>(*this);
    m_compose->Attach();
    m_csvTool = std::make_unique<brl::MainWindowCsvTool>(*this);
    m_webSearch = std::make_unique<brl::MainWindowWebSearch>(*this);
    m_webPickers = std::make_unique<brl::MainWindowWebPickers>(*this, *m_webSearch);
    m_listCommands = std::make_unique<brl::MainWindowListCommands>(*this);
    m_listCommands->ShowNotSendCsvOptions();
    m_layout->AttachToControls();
    brl::RegisterProjectTools(*this);
    new brl::MainWindowReservations(*this);
    new brl::MainWindowCertificates(*this);
    m_menus->Attach();
    m_itemOps = new brl::MainWindowItemOps(*this);
    m_itemOps->Attach();
    // Last: the remote-list guard wraps the list commands registered above.
    m_commands = new brl::MainWindowCommands(*this);
    m_commands->Attach();
    m_tray = new brl::MainWindowTray(*this);
    // The first paint does not need the help folder (a file written, a link for each page):
    // it is laid out right after, or before the first page should one be asked for sooner.
    brl::PrepareUserHelpFolderLater([window = QPointer<CMain>(this)] {
        if (window)
            window->WriteHelpStylesheet();
    });
    // The list pane offers the related-information view back while it is hidden.
    Client()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Client(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowRelatedInfoMenu(Client()->mapToGlobal(at)); });
    UpdateMinimumSize();

    const brl::SavedView saved = brl::RememberView(m_state);
    ApplyWindowPlacement();
    brl::CreateFoldersAndRunMarker(m_state);
    if (!m_state.m_dataFolderNotice.empty())
        brl::ShowMessage(m_state.m_dataFolderNotice, brl::MB_ICONINFORMATION);

    m_state.m_title = brl::MakeMainWindowTitle();
    setWindowTitle(brl::ToQString(m_state.m_title));
    brl::StoreStartName(m_state.m_title);

    brl::SelectStartProject(m_state);
    m_lists->ShowSlotCustomisations();
    if (hooks.buildFolderTree)
        hooks.buildFolderTree(0);

    // A start-up password that is not given ends the program here, before any view.
    if ((m_state.m_settings.m_bpFlag & 0x20) && !RunStartupLogin()) {
        EndDialog();
        return false;
    }
    // A password from an older file is kept from now on as a hash record only.
    brl::UpgradeStartupPassword(m_state.m_settings.m_maxDsp);

    brl::FinishStartup(m_state, saved);
    m_inInitDialog = false;
    LayOut();
    m_lists->SetViewMode(m_state.m_viewMode, 0);
    return true;
}

void CMain::CreateControls()
{
    brl::MainControlsState controlsState;
    controlsState.settings = &m_state.m_settings;
    controlsState.slotProjectName = [this](int slot) -> std::string {
        if (slot < 0 || slot >= brl::kListSlotCount)
            return {};
        const CListSlot& entry = m_state.m_listSlots[slot];
        return entry.m_inUse && entry.m_isProject ? entry.m_displayName : std::string();
    };
    controlsState.themeActive = m_state.m_themeActive != 0;
    controlsState.osKind = m_state.m_osKind;
    m_lists->PrepareSlotModels();
    m_controls = std::make_unique<brl::MainControls>(Client(), std::move(controlsState), m_factories);
    m_controls->CreateMainControls(1);
    setFont(m_controls->WindowFont());
    // Menus are measured and painted in the font of the window's lists.
    brl::SetMenuFont(m_controls->ListFont());
    // A click of one of the window's buttons is the command of its id.
    for (int id : m_controls->ControlIds())
        if (auto* button = qobject_cast<QAbstractButton*>(m_controls->GetControl(id)))
            connect(button, &QAbstractButton::clicked, this, [this, id] { m_router->DispatchCommand(id); });
}

void CMain::LayOut()
{
    if (!m_controls)
        return;
    if (m_state.m_hooks.layoutWindow)
        m_state.m_hooks.layoutWindow(Client()->width(), Client()->height());
    else if (m_state.m_viewMode == 10)
        m_controls->ArrangeProjectView(Client()->size(), 0, 0);
}

bool CMain::OnUpdateCommand(int command)
{
    return m_router->HasCommandHandler(command);
}

void CMain::OnMenuCommand(int command)
{
    m_router->DispatchCommand(command);
}

// The panes fill the client area below the menu bar, which has its size only once the
// window's own layout ran: its resize lays the panes out.
bool CMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Client() && event->type() == QEvent::Resize && !m_state.m_startingUp && !m_ended)
        LayOut();
    // The web views come right after the window's first paint: the user sees the window while
    // the web engine starts.
    if (watched == Client() && event->type() == QEvent::Paint && !m_webViewsMade && !m_webViewsQueued) {
        m_webViewsQueued = true;
        QTimer::singleShot(0, this, [this] { EnsureWebViews(); });
    }
    return CNewDialog::eventFilter(watched, event);
}

void CMain::moveEvent(QMoveEvent* event)
{
    CNewDialog::moveEvent(event);
    if (!m_state.m_startingUp && !m_ended && m_layout)
        m_layout->OnWindowMoved();
}

void CMain::UpdateMinimumSize()
{
    // The least size is that of the client area below the menu bar, within a screen too
    // small for it.
    const QWidget* bar = menuWidget();
    // Measured once: it weighs every text of the window's pages.
    const QSize least = m_layout->MinimumClientSize();
    m_client->setMinimumSize(least);
    const QSize client = least + QSize(0, bar ? bar->sizeHint().height() : 0);
    const QRect room = MainWindowRoom();
    // On the window manager's steps, else it would change the size the window asks for.
    const QSize up = brl::OnSizeSteps(this, client.boundedTo(room.size()), false);
    const QSize down = brl::OnSizeSteps(this, client.boundedTo(room.size()), true);
    setMinimumSize(up.width() <= room.width() ? up.width() : down.width(),
                   up.height() <= room.height() ? up.height() : down.height());
    // Grown for its controls (a page that needs more room, a larger font): the frame stays on
    // the screen.
    if (!isVisible() || isMaximized() || isFullScreen())
        return;
    // Only ever grown: a window the user made larger than its screen stays so.
    if (const QSize grown = SizeForControls(size()).expandedTo(size()); grown != size())
        resize(grown);
    QScreen* screen = this->screen();
    const QRect available = screen ? screen->availableGeometry() : room;
    const QRect outside = brl::FrameOnScreen(this);
    if (available.contains(outside))
        return;
    brl::MoveFrameTo(this, brl::PlaceInside(outside, available));
}

QSize CMain::SizeForControls(QSize size)
{
    const QRect room = MainWindowRoom();
    size = size.expandedTo(minimumSize()).boundedTo(room.size());
    // Controls that scroll one way leave the other way less room by the scroll bar, which
    // the window gives them where the screen has it.
    const QWidget* bar = menuWidget();
    const QSize least = m_client->minimumSize() + QSize(0, bar ? bar->sizeHint().height() : 0);
    // A pixel more for the rounding of sizes at a fractional scale.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) +
                          (devicePixelRatio() != std::floor(devicePixelRatio()) ? 1 : 0);
    if (least.width() > size.width())
        size.setHeight(std::max(size.height(), least.height() + scrollBar));
    if (least.height() > size.height())
        size.setWidth(std::max(size.width(), least.width() + scrollBar));
    // The window manager keeps the size as asked: the window is shown at the size it keeps.
    return brl::OnSizeSteps(this, size.boundedTo(room.size()), true);
}

QRect CMain::MainWindowRoom()
{
    const QRect room = brl::RoomOnScreen(this);
    return room.isEmpty() ? QRect(0, 0, 1280, 1024) : room;
}

void CMain::ApplyWindowPlacement()
{
    std::array<int, 12>& pos = m_state.m_settings.m_windowPos;
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
    brl::LimitWindowToScreen(m_state.m_settings, available.width(), available.height());

    QRect rect(pos[brl::kPosLeft], pos[brl::kPosTop], std::max(pos[brl::kPosWidth], 200),
               std::max(pos[brl::kPosHeight], 150));
    // A position left from another screen layout would open the window out of sight.
    if (!available.intersects(rect.adjusted(0, 0, -rect.width() / 2, -rect.height() / 2)))
        rect.moveCenter(available.center());
    // A larger font than the one the window was last sized for: the window grows to what its
    // controls need, up to the whole screen, before they would have to scroll.
    const QRect room = MainWindowRoom();
    rect.setSize(SizeForControls(rect.size()));
    // The place is the frame's: the frame stays inside the screen.
    rect.moveTopLeft(brl::PlaceInside(QRect(rect.topLeft(), rect.size() + (available.size() - room.size())), available));
    resize(rect.size());
    move(rect.topLeft());
}

void CMain::StoreWindowPlacement()
{
    if (isMinimized() || isMaximized() || isFullScreen())
        return;
    std::array<int, 12>& pos = m_state.m_settings.m_windowPos;
    pos[brl::kPosLeft] = x();
    pos[brl::kPosTop] = y();
    pos[brl::kPosWidth] = width();
    pos[brl::kPosHeight] = height();
}

bool CMain::RunStartupLogin()
{
    const std::string& expected = m_state.m_settings.m_maxDsp;
    m_state.m_modalDialogOpen = 1;
    const bool given = m_startupLogin ? m_startupLogin(expected) : DefaultStartupLogin(expected);
    m_state.m_modalDialogOpen = 0;
    return given;
}

bool CMain::DefaultStartupLogin(const std::string& expected)
{
    CLogin login(this, expected);
    return login.exec() == QDialog::Accepted;
}

int CMain::TranslateShortcut(int key, bool alt, bool ctrl, bool shift)
{
    QWidget* treeWidget = m_lists ? m_lists->FolderTree() : nullptr;
    const bool treeFocused = treeWidget && treeWidget->hasFocus();
    const int tab = m_layout ? m_layout->MainTab() : 0;
    const brl::ShortcutAction action = brl::LookUpShortcut(key, alt, ctrl, shift, m_state.m_viewMode, tab, treeFocused);
    using A = brl::ShortcutAction;
    switch (action.kind) {
    case A::None: return 0;
    case A::Command: return m_router->PostCommandIfEnabled(action.value);
    case A::NextMainTab: m_layout->CycleMainTab(true); return 1;
    case A::PreviousMainTab: m_layout->CycleMainTab(false); return 1;
    case A::SelectMainTab: m_layout->SelectMainTab(action.value); return 1;
    case A::NextInfoTab: m_layout->CycleInfoTab(true); return 1;
    case A::PreviousInfoTab: m_layout->CycleInfoTab(false); return 1;
    case A::SelectInfoTab: m_layout->SelectInfoTab(action.value); return 1;
    case A::NextBodyMode: m_layout->CycleBodyModeTab(true); return 1;
    case A::PreviousBodyMode: m_layout->CycleBodyModeTab(false); return 1;
    case A::SelectBodyMode: m_layout->SelectBodyModeTab(action.value); return 1;
    case A::FocusSubject:
        if (QWidget* subject = GetControl(6013))
            subject->setFocus();
        return 1;
    case A::FocusSearch:
        if (QWidget* search = GetControl(1110); search && search->isVisible() && search->isEnabled())
            search->setFocus();
        return 1;
    case A::Return: return HandleReturnKey() != 0 ? 1 : 0;
    case A::PreviousFolder: SelectPrevFolder(); return 1;
    case A::NextFolder: SelectNextFolder(); return 1;
    }
    return 0;
}

int CMain::HandleReturnKey()
{
    return m_state.m_hooks.handleReturnKey ? m_state.m_hooks.handleReturnKey() : 0;
}

int CMain::ToggleFocusTreeList()
{
    QWidget* tree = m_lists ? m_lists->FolderTree() : nullptr;
    const int listId = CurrentListId();
    QWidget* list = listId ? GetControl(listId) : nullptr;
    if (tree && tree->hasFocus()) {
        if (!list)
            return 0;
        list->setFocus();
        return 1;
    }
    if (list && list->hasFocus() && tree) {
        tree->setFocus();
        return 1;
    }
    return 0;
}

namespace {

int FirstProjectTreeRow(const CTreeListCtrl& tree)
{
    for (int row = 0; row < tree.GetItemCount(); ++row)
        if (CListSlotTable::IsSlotId(tree.GetItemInt(row, brl::kTreeColId)))
            return row;
    return -1;
}

} // namespace

void CMain::SelectPrevFolder()
{
    CTreeListCtrl* tree = m_lists ? m_lists->FolderTree() : nullptr;
    if (!tree || m_state.AnyListLoading())
        return;
    int row = std::max(tree->GetSelectedRow() - 1, 0);
    if (tree->GetSelectedRow() < 0)
        row = FirstProjectTreeRow(*tree);
    if (row < 0 || row >= tree->GetItemCount())
        return;
    tree->SelectRow(row);
    tree->scrollToItem(tree->topLevelItem(row));
    m_lists->OnFolderTreeSelect(row);
    if (!isMinimized() && !m_state.m_hiddenToTray)
        tree->setFocus();
}

void CMain::SelectNextFolder()
{
    CTreeListCtrl* tree = m_lists ? m_lists->FolderTree() : nullptr;
    if (!tree || m_state.AnyListLoading() || tree->GetItemCount() == 0)
        return;
    // With no row selected the move starts at the first project rather than the root.
    int row = std::min(tree->GetSelectedRow() + 1, tree->GetItemCount() - 1);
    if (tree->GetSelectedRow() < 0)
        row = std::max(FirstProjectTreeRow(*tree), 0);
    tree->SelectRow(row);
    tree->scrollToItem(tree->topLevelItem(row));
    m_lists->OnFolderTreeSelect(row);
}

int CMain::ShowFolderTreeMenu(int listId, int row, int value, int extra, const QPoint& globalPos)
{
    return m_menus->ShowFolderTreeMenu(listId, row, value, extra, globalPos);
}

void CMain::ShowMailItemMenu(int listId, const QPoint& globalPos)
{
    // The address lists have their own menu.
    if (CListSlotTable::IsSlotId(listId) || listId == 6532)
        return;
    m_menus->ShowMailItemMenu(listId, globalPos);
}

int CMain::ShowRelatedInfoMenu(const QPoint& globalPos)
{
    return m_menus->ShowRelatedInfoMenu(globalPos);
}

void CMain::CustomizeFolder(int folderId)
{
    if (CListSlotTable::IsSlotId(folderId)) {
        const int slot = m_state.m_listSlots.IndexOf(m_state.m_listSlots.FindListSlot(folderId));
        if (slot >= 0 && m_state.m_hooks.isAddressListChanged && m_state.m_hooks.isAddressListChanged(slot)) {
            brl::ShowMessage("変更を保存してからにしてください"_sj, brl::MB_ICONINFORMATION);
            return;
        }
    }
    const CListSlot* before = m_state.m_listSlots.FindListSlot(folderId);
    const std::string oldFolder = before ? before->m_folderPath : std::string();
    if (!m_state.m_hooks.customizeFolderDialog || !m_state.m_hooks.customizeFolderDialog(folderId))
        return;
    if (CListSlot* slot = m_state.m_listSlots.FindListSlot(folderId)) {
        SaveListCustomisation(*slot);
        if (m_itemOps && slot->m_folderPath != oldFolder)
            m_itemOps->RebaseListPathsAfterRename(slot->m_controlId, oldFolder);
    }
    RefreshAfterFolderRename();
}

void CMain::RefreshAfterFolderRename()
{
    if (CListSlot* slot = m_state.m_listSlots.FindListSlot(m_state.m_currentListId))
        SaveListCustomisation(*slot);
    m_lists->BuildFolderTree(true);
    m_lists->RefreshFolderTreeCounts();
    m_lists->SetViewMode(m_state.m_viewMode, 1);
}

bool CMain::RemoveMailFolderFiles(const std::string& folder)
{
    if (m_mailLists)
        m_mailLists->WaitForListFiles();
    return brl::RemoveMailFolderFiles(folder, m_state.m_paths);
}

int CMain::ExtractAddressesToList()
{
    return m_addressBook ? m_addressBook->ExtractAddressesToList() : 0;
}

void CMain::WriteHelpStylesheet()
{
    // A help folder that cannot be written leaves the pages opening from the installation.
    brl::WriteUserHelpStylesheet(m_state.m_settings.m_fontwf);
}

void CMain::ChangeHelpFont(const std::function<std::optional<std::string>(const std::string& face)>& chooseFace)
{
    brl::PrepareUserHelpFolder();
    std::string css;
    const std::string path = brl::JoinPath(brl::GetUserHelpFolder(), "help", "fnc_style.css");
    if (brl::GetUserHelpFolder().empty() || !brl::ReadWholeFile(path, css)) {
        brl::ShowMessage("ヘルプファイルのフォント変更ができませんでした"_sj, brl::MB_ICONINFORMATION);
        return;
    }
    const std::string face = brl::HelpStylesheetFace(css);
    std::optional<std::string> chosen;
    if (chooseFace) {
        chosen = chooseFace(face);
    } else {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, QFont(brl::ToQString(face)), this);
        if (ok)
            chosen = brl::FromQString(font.family());
    }
    if (!chosen || chosen->empty())
        return;
    if (!brl::WriteUserHelpStylesheet(*chosen)) {
        brl::ShowMessage("ヘルプファイルのフォント変更ができませんでした"_sj, brl::MB_ICONINFORMATION);
        return;
    }
    brl::ShowMessage(brl::Format("ヘルプファイルのフォントを %s に変更しました"_sj, chosen->c_str()), brl::MB_ICONINFORMATION);
}

int CMain::FindNextUnreadItem(int start, int listId, bool forward)
{
    return m_commands ? m_commands->FindNextUnreadItem(start, listId, forward) : -1;
}

bool CMain::HasUnreadItem(int listId)
{
    return m_commands && m_commands->HasUnreadItem(listId);
}

bool CMain::IsFtpListMode(bool showMessage)
{
    return m_commands && m_commands->IsFtpListMode(showMessage);
}

void CMain::OnTabKeySwitch(int tabId)
{
    if (m_commands)
        m_commands->OnTabKeySwitch(tabId);
}

int CMain::CurrentListId() const
{
    return brl::ModeListId(m_state.m_viewMode).value_or(m_state.m_currentListId);
}

void CMain::SetTimer(int id, int milliseconds)
{
    QTimer*& timer = m_timers[id];
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
    }
    timer->start(std::max(milliseconds, 0));
}

void CMain::KillTimer(int id)
{
    if (auto it = m_timers.find(id); it != m_timers.end())
        it->second->stop();
}

bool CMain::IsTimerActive(int id) const
{
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->isActive();
}

void CMain::OnTimer(int id)
{
    brl::MainHooks& hooks = m_state.m_hooks;
    switch (id) {
    case brl::kTimerMarkRead: {
        KillTimer(id);
        const int listId = CurrentListId();
        if (brl::ShouldMarkShownMailRead(m_state, listId) && hooks.markShownMailRead)
            hooks.markShownMailRead(listId);
        break;
    }
    case brl::kTimerPeriodic: {
        KillTimer(id);
        if (const int delay = brl::PeriodicTimerDelay(m_state))
            SetTimer(id, delay);
        break;
    }
    case brl::kTimerReservedSend:
        if (hooks.startDueReservedSend)
            hooks.startDueReservedSend();
        break;
    case brl::kTimerUnused6:
        KillTimer(id);
        break;
    case brl::kTimerCloseRetry:
        KillTimer(id);
        OnCancel();
        break;
    default:
        if (id >= brl::kTimerWebSearchFirst && id <= brl::kTimerWebSearchLast && hooks.webSearchTimer)
            hooks.webSearchTimer(id);
        break;
    }
}

void CMain::OnCancel()
{
    if (m_ended || m_state.m_startingUp)
        return;
    switch (brl::RunCloseRequest(m_state, [this](int id, int ms) { SetTimer(id, ms); })) {
    case brl::CloseResult::Close:
        EndDialog();
        break;
    case brl::CloseResult::HiddenToTray:
    case brl::CloseResult::Stay:
    case brl::CloseResult::RetryLater:
        break;
    }
}

void CMain::EndDialog()
{
    if (m_ended)
        return;
    m_ended = true;
    for (auto& [id, timer] : m_timers)
        timer->stop();
    StoreWindowPlacement();
    // The domain check adds to the verified-domain cache, which the clean-up saves.
    if (m_checks)
        m_checks->StopDomainCheck();
    if (m_initialised)
        brl::CleanUpAtExit(m_state);
    close();
    if (m_onEnded)
        m_onEnded();
}

void CMain::EndNow()
{
    if (m_ended)
        return;
    if (m_state.m_startingUp) {
        EndDialog();
        return;
    }
    const brl::UnwatchedEnd unwatched(m_state.m_paths.m_dataFolder);
    // Workers are asked to stop; the saves below do not wait for them.
    for (brl::AddressListModel& list : m_state.m_slotLists)
        brl::RequestLoadStop(list);
    int running = brl::kSendRunning;
    m_state.m_sendState.compare_exchange_strong(running, brl::kSendStopRequested);
    m_state.m_closingFlag = 1;
    EndDialog();
}

void CMain::OnQueryEndSession()
{
    if (m_ended)
        return;
    const brl::UnwatchedEnd unwatched(m_state.m_paths.m_dataFolder);
    StoreWindowPlacement();
    brl::SaveAtSessionEnd(m_state);
}

void CMain::closeEvent(QCloseEvent* event)
{
    if (m_ended) {
        event->accept();
        return;
    }
    OnCancel();
    // A close that ended the run is this very event: closing again from inside it does nothing.
    if (m_ended)
        event->accept();
    else
        event->ignore();
}

void CMain::OnSecondStart(const std::string& commandLineUtf8)
{
    m_state.m_commandLine = brl::Utf8ToCp932(commandLineUtf8);
    if (!m_ended) {
        if (isMinimized())
            showNormal();
        else
            show();
        raise();
        activateWindow();
    }
    // What a later start hands over is posted as it always was; nothing acts on it yet.
    if (!m_state.m_commandLine.empty())
        m_router->PostCommand(brl::kCmdSecondStartCommandLine);
    m_router->PostMessage(brl::kMsgSecondStart);
}
