// The content pane's place in the main window.
#include "app/ui/main_window_preview.h"

#include "addrlist/ui/color_list.h"
#include "app/ui/command_router.h"
#include "app/ui/info_dialogs.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_commands.h"
#include "app/ui/view_modes.h"
#include "controls/ui/mac_progress_ctrl.h"
#include "controls/ui/static_controls.h"
#include "controls/ui/ui_support.h"
#include "mail/mail_view_page.h"
#include "mail/ui/mail_web_view.h"
#include "mail/view_folders.h"

#include <utility>

namespace brl {
namespace {

constexpr int kProgressBarId = 1015;
constexpr int kStatusTextId = 1011;

} // namespace

MainWindowPreview::MainWindowPreview(CMain& window)
    : m_window(window), m_pane(new ContentPane(*this, window.Client()))
{
    m_pane->MakeButtons(window.Client());
    SetControlId(m_pane->NoticeLine(), kContentNoticeId);
    m_window.RegisterOwnControl(kContentNoticeId, m_pane->NoticeLine());
    m_pane->SetFullScreenRunner([this](const QString& title, const QUrl& page) {
        CFullSrcreen dialog(&m_window, page.toString(), title);
        dialog.exec();
    });
    InstallDisplayLook();
}

// The pane goes first: its worker may still report to the window through it.
MainWindowPreview::~MainWindowPreview()
{
    SetViewFileFailureHandler({});
    MainHooks& hooks = m_window.State().m_hooks;
    hooks.isDisplayWorkerBusy = nullptr;
    hooks.stopDisplayWorker = nullptr;
    delete m_pane.data();
}

void MainWindowPreview::Attach()
{
    // The window's font, which the pane's notice line is written in.
    m_pane->setFont(m_window.font());
    CCommandRouter& router = m_window.Router();
    router.SetCommandHandler(kCmdOpenSelectedItem, [this](int) { m_pane->OnOpenSelectedItem(); });
    router.SetCommandHandler(kCmdToggleContentView, [this](int) { OnToggleContentView(); });
    m_window.WhenWebViewsMade(this, [this] {
        QWidget* view = m_pane->EnsureView();
        SetControlId(view, kContentBrowserId);
        m_window.RegisterOwnControl(kContentBrowserId, view);
    });
    // The window's other readings of mails (a reply being prepared, a body mail) tell what
    // they cannot write where the pane does: the user hears of a full disk once.
    SetViewFileFailureHandler(m_pane->FileFailureHandler());
    // The end waits for a mail being read: the reading is told to stop, and the window closes
    // once the worker is free.
    MainHooks& hooks = m_window.State().m_hooks;
    hooks.isDisplayWorkerBusy = [this] { return m_pane->Worker().Busy(); };
    hooks.stopDisplayWorker = [this] { m_pane->StopReading(); };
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

void MainWindowPreview::OnToggleContentView()
{
    MainState& state = m_window.State();
    state.m_contentPaneHidden = !state.m_contentPaneHidden;
    const bool hidden = state.m_contentPaneHidden;
    m_pane->SetViewHidden(hidden);
    m_window.LayOut();
}

int MainWindowPreview::CurrentListId()
{
    return CurrentListIdOf(m_window.State());
}

bool MainWindowPreview::PaneHidden()
{
    return m_window.State().m_contentPaneHidden;
}

void MainWindowPreview::MakeWebViews()
{
    m_window.EnsureWebViews();
}

bool MainWindowPreview::TakeProgressBar()
{
    auto* bar = qobject_cast<CMacProgressCtrl*>(m_window.GetControl(kProgressBarId));
    if (!bar || bar->isVisible())
        return false;
    bar->SetPos(0);
    if (m_window.State().m_viewMode != 10) {
        bar->setVisible(true);
        if (QWidget* status = m_window.GetControl(kStatusTextId))
            status->setVisible(false);
    }
    return true;
}

void MainWindowPreview::SetProgressBar(int percent)
{
    if (auto* bar = qobject_cast<CMacProgressCtrl*>(m_window.GetControl(kProgressBarId)))
        bar->SetPos(percent);
}

void MainWindowPreview::GiveBackProgressBar()
{
    if (auto* bar = qobject_cast<CMacProgressCtrl*>(m_window.GetControl(kProgressBarId)))
        bar->setVisible(false);
    if (QWidget* status = m_window.GetControl(kStatusTextId))
        status->setVisible(true);
}

} // namespace brl
