// The settings dialog and the broadcast send, wired into the main window.
#include "app/ui/main_window_send.h"

#include "addrlist/cert_import.h"
#include "addrlist/ui/color_list.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_lists.h"
#include "controls/ui/desktop_open.h"
#include "controls/ui/menu_style.h"
#include "controls/ui/new_menu.h"
#include "core/project_record.h"
#include "mail/ui/dsign_sel.h"
#include "send/comm_log.h"
#include "platform/codec.h"
#include "platform/fs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QUrl>

namespace brl {

MainWindowSend::MainWindowSend(CMain& window) : m_window(window)
{
    MainState& state = window.State();

    CSendProgress::Hooks progress;
    progress.control = [this](int id) { return m_window.GetControl(id); };
    progress.sendBoxRows = [this] { return m_window.State().m_sendBox.GetItemCount(); };
    // The bar takes the place of the status line while it shows.
    progress.coveredWindow = [this] { return m_window.GetControl(1011); };
    progress.lockControls = [this] {
        if (m_hooks.lockControls)
            m_hooks.lockControls();
    };
    progress.unlockControls = [this] {
        if (m_hooks.unlockControls)
            m_hooks.unlockControls();
    };
    progress.sendBoxChanged = [this] { RefreshSendBoxView(); };
    progress.sendBoxRowsRemoved = [this] { FollowSendBoxRemovals(); };
    progress.showSendBoxRow = [this](int row) { ShowSendBoxRow(row); };
    m_progress = std::make_unique<CSendProgress>(std::move(progress));

    SendCommandEnv env;
    env.state = &state;
    env.sendBox = &state.m_sendBox;
    env.sink = m_progress.get();
    env.gatherJob = [this](CSendJob& job, bool noEditorSwitch) {
        if (m_hooks.gatherJob)
            m_hooks.gatherJob(job, noEditorSwitch);
    };
    env.refuseBody = [this] { return m_hooks.refuseBody && m_hooks.refuseBody(); };
    env.projectName = [this] {
        const CProject* project = CurrentProject();
        return project ? project->m_name : std::string();
    };
    env.currentAddressList = [this]() -> AddressListModel* {
        MainState& s = m_window.State();
        if (!CListSlotTable::IsSlotId(s.m_currentListId))
            return nullptr;
        return &s.m_slotLists[static_cast<std::size_t>(s.m_currentListId - kFirstSlotId)];
    };
    // A folder list of a project that encrypts carries each row's certificate file along.
    env.contactFileColumn = [this] {
        const CProject* project = CurrentProject();
        return project && project->m_enc && !project->m_csv ? kFolderListFileColumn : -1;
    };
    env.showSendListCounts = [this] {
        if (m_hooks.showSendListCounts)
            m_hooks.showSendListCounts();
    };
    env.reloadSendBox = [this] {
        if (m_hooks.reloadSendBox)
            m_hooks.reloadSendBox();
    };
    m_command = std::make_unique<CSendCommand>(std::move(env));

    CCommandRouter& router = window.Router();
    RegisterSendCommands(router, *m_command);
    router.SetCommandHandler(kCmdSettings, [this](int) { RunSettingsDialog(); });
    router.SetCommandHandler(kCmdSettingsRemotePage, [this](int) { RunSettingsDialogOnRemotePage(); });
    router.SetCommandHandler(kCmdChooseSignCertificate, [this](int) { OnChooseCertificate(true); });
    router.SetCommandHandler(kCmdChooseEncryptCertificate, [this](int) { OnChooseCertificate(false); });

    // A traced send ends on its own thread (or the compose window's): the desktop opens the
    // trace from the UI thread.
    SetCommLogViewer([&window](const std::string& path) {
        CallQueued(&window, [path] { OpenUrlWithDesktop(QUrl::fromLocalFile(QString::fromStdString(ToSystemPath(path)))); });
    });

    // Filling the combo with a project's choice blocks its signals: this follows the user's picks.
    if (auto* combo = qobject_cast<QComboBox*>(window.GetControl(kIdServerCombo)))
        QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [this] { OnServerChoice(); });
}

// The command is the last member: the send thread ends before the display it reports to goes.
MainWindowSend::~MainWindowSend()
{
    SetCommLogViewer({});
}

CProject* MainWindowSend::CurrentProject()
{
    return m_hooks.currentProject ? m_hooks.currentProject() : nullptr;
}

// ---- the certificate choice ----

void MainWindowSend::OnChooseCertificate(bool signing)
{
    CDSignSel dialog(&m_window);
    dialog.OnInitDialog();
    const int result = m_runCertDialog ? m_runCertDialog(dialog) : dialog.exec();
    std::string subject, display;
    // A certificate without a display name counts as none chosen.
    if (result == QDialog::Accepted && !dialog.ChosenDisplayName().empty()) {
        subject = dialog.ChosenSubject();
        display = dialog.ChosenDisplayName();
    }
    auto setField = [this](int id, const std::string& text) {
        if (auto* edit = qobject_cast<QLineEdit*>(m_window.GetControl(id)))
            edit->setText(ToQString(text));
    };
    setField(signing ? kIdSignSubject : kIdEncryptSubject, subject);
    setField(signing ? kIdSignDisplayName : kIdEncryptDisplayName, display);
    CProject* project = CurrentProject();
    if (CProject* live = project ? project->m_live : nullptr) {
        (signing ? live->m_signName : live->m_encName) = subject;
        (signing ? live->m_signDspName : live->m_encDspName) = display;
    }
}

// ---- the settings dialog ----

void MainWindowSend::RunSettingsDialog()
{
    RunSettings();
}

void MainWindowSend::RunSettingsDialogOnRemotePage()
{
    m_settingsMemory.m_lastPage = kPageRemote;
    RunSettings();
}

void MainWindowSend::RunSettings()
{
    MainState& state = m_window.State();
    SettingsContext context{state, m_settingsMemory};
    SettingsApplyHooks hooks;
    hooks.refreshProjectControls = [this] { RefreshProjectControls(); };
    hooks.rebuildFonts = [this] { RebuildFonts(); };
    hooks.recreateFaceBrush = [this] {
        if (MainControls* controls = m_window.Controls())
            controls->RebuildFaceBrush();
    };
    hooks.selectFolderTreeRow = [this](int slotIndex) { m_window.Lists().SelectFolderTreeRow(kFirstSlotId + slotIndex); };
    hooks.showCurrentViews = [this] {
        if (!m_window.isVisible() && !m_window.State().m_hiddenToTray)
            m_window.show();
    };
    hooks.closeMainWindow = [this] { m_window.OnCancel(); };
    hooks.relayout = [this] {
        m_window.LayOut();
        m_window.Lists().SetViewMode(m_window.State().m_viewMode, 0);
    };
    hooks.run = m_runDialog;
    brl::RunSettingsDialog(&m_window, context, hooks);
}

void MainWindowSend::RefreshProjectControls()
{
    MainWindowLists& lists = m_window.Lists();
    // The send page's server choice lists the identities as they are now.
    if (lists.CurrentProjectLive()) {
        CProject current;
        lists.ExchangeProjectControls(lists.GetCurrentProject(current), 2, 1);
    }
    MainState& state = m_window.State();
    const std::vector<int> created = state.m_listSlots.RefreshProjectSlots(
        state.m_projects, state.m_paths.m_projectFolder, std::atoi(state.m_settings.m_ftpFol.c_str()));
    for (int index : created)
        lists.InitSlotList(index);
}

void MainWindowSend::RebuildFonts()
{
    MainControls* controls = m_window.Controls();
    if (!controls)
        return;
    // Kind 2 makes the six fonts again from the settings and gives every control its own.
    controls->CreateMainControls(2);
    m_window.setFont(controls->WindowFont());
    // Rows of another height need another least window size.
    m_window.UpdateMinimumSize();
    // Menus and their titles follow the lists' font.
    SetMenuFont(controls->ListFont());
    CNewMenu::SetMenuTitleFont(controls->ListFont());
    m_window.Lists().ResizeFolderTreeColumns();
    m_window.update();
}

// ---- the send ----

void MainWindowSend::RefreshSendBoxView()
{
    m_shownSendRow = -1;
    if (auto* list = qobject_cast<CColorList*>(m_window.GetControl(kIdSendBox))) {
        list->RefreshFromList();
        list->SyncSelectionFromList();
    }
}

void MainWindowSend::FollowSendBoxRemovals()
{
    // The list reported the removed rows; a view that still counts otherwise reads it anew.
    auto* list = qobject_cast<CColorList*>(m_window.GetControl(kIdSendBox));
    if (list && list->TableModel().rowCount() != list->List().GetItemCount())
        RefreshSendBoxView();
}

void MainWindowSend::ShowSendBoxRow(int row)
{
    auto* list = qobject_cast<CColorList*>(m_window.GetControl(kIdSendBox));
    if (!list)
        return;
    if (m_shownSendRow >= 0 && m_shownSendRow != row)
        list->SetRowSelected(m_shownSendRow, false);
    if (row >= 0)
        list->SetRowSelected(row, true);
    m_shownSendRow = row;
}

void MainWindowSend::OnServerChoice()
{
    auto* combo = qobject_cast<QComboBox*>(m_window.GetControl(kIdServerCombo));
    if (!combo)
        return;
    const std::optional<std::string> sender = m_command->OnServerChoice(FromQString(combo->currentText()));
    if (!sender)
        return;
    if (QWidget* field = m_window.GetControl(kIdSenderField))
        field->setProperty("text", ToQString(*sender));
}

} // namespace brl
