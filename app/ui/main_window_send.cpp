// The settings dialog and the broadcast send, wired into the main window.
#include "app/ui/main_window_send.h"

#include "addrlist/ui/color_list.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "compose/send_box_fill.h"
#include "compose/ui/body_area.h"
#include "compose/ui/edit_edit.h"
#include "core/project_record.h"
#include "platform/codec.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace brl {

namespace {

// The text a control of the window holds (CP932); empty for a control that has none.
std::string ControlText(QWidget* control)
{
    if (!control)
        return {};
    if (auto* editor = qobject_cast<CEditEdit*>(control))
        return editor->GetText();
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return FromQString(edit->text());
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return FromQString(combo->currentText());
    QString text;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        text = plain->toPlainText();
    else if (auto* rich = qobject_cast<QTextEdit*>(control))
        text = rich->toPlainText();
    else
        return {};
    // A body keeps the CR LF line ends of the files it is read from and written to.
    text.replace(u'\n', QStringLiteral("\r\n"));
    return FromQString(text);
}

bool IsChecked(QWidget* control)
{
    auto* box = qobject_cast<QAbstractButton*>(control);
    return box && box->isChecked();
}

} // namespace

MainWindowSend::MainWindowSend(CMain& window) : m_window(window)
{
    MainState& state = window.State();
    if (auto* list = qobject_cast<CColorList*>(window.GetControl(kIdSendBox)))
        m_sendBox = &list->List();
    else
        m_ownSendBox.InitForList(kIdSendBox);

    CSendProgress::Hooks progress;
    progress.control = [this](int id) { return m_window.GetControl(id); };
    progress.sendBoxRows = [this] { return m_sendBox->GetItemCount(); };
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
    m_progress = std::make_unique<CSendProgress>(std::move(progress));

    SendCommandEnv env;
    env.state = &state;
    env.sendBox = m_sendBox;
    env.sink = m_progress.get();
    env.gatherJob = [this](CSendJob& job, bool noEditorSwitch) { GatherJob(job, noEditorSwitch); };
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
    env.showSendListCounts = [this] {
        if (m_hooks.showSendListCounts)
            m_hooks.showSendListCounts();
    };
    m_command = std::make_unique<CSendCommand>(std::move(env));

    CCommandRouter& router = window.Router();
    RegisterSendCommands(router, *m_command);
    router.SetCommandHandler(kCmdSettings, [this](int) { RunSettingsDialog(); });
    router.SetCommandHandler(kCmdSettingsRemotePage, [this](int) { RunSettingsDialogOnRemotePage(); });

    if (auto* combo = qobject_cast<QComboBox*>(window.GetControl(kIdServerCombo)))
        QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [this] { OnServerChoice(); });
    FillServerCombo();
}

// The command is the last member: the send thread ends before the display it reports to goes.
MainWindowSend::~MainWindowSend() = default;

CProject* MainWindowSend::CurrentProject()
{
    if (m_hooks.currentProject)
        return m_hooks.currentProject();
    MainState& state = m_window.State();
    if (!CListSlotTable::IsSlotId(state.m_currentListId))
        return nullptr;
    const CListSlot* slot = state.m_listSlots.FindListSlot(state.m_currentListId);
    if (!slot || !slot->m_inUse || !slot->m_isProject || slot->m_projectIndex < 0
        || slot->m_projectIndex >= kProjectCount)
        return nullptr;
    CProject& project = state.m_projects.m_projects[static_cast<std::size_t>(slot->m_projectIndex)];
    return project.m_name.empty() ? nullptr : &project;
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
    hooks.refreshProjectControls = [this] { FillServerCombo(); };
    hooks.rebuildFonts = [this] { RebuildFonts(); };
    hooks.recreateFaceBrush = [this] {
        if (MainControls* controls = m_window.Controls())
            controls->RebuildFaceBrush();
    };
    hooks.showCurrentViews = [this] {
        MainState& s = m_window.State();
        if (s.m_hooks.setViewMode)
            s.m_hooks.setViewMode(s.m_viewMode);
        if (!m_window.isVisible() && !s.m_hiddenToTray)
            m_window.show();
    };
    hooks.closeMainWindow = [this] { m_window.OnCancel(); };
    hooks.relayout = [this] { m_window.LayOut(); };
    hooks.run = m_runDialog;
    brl::RunSettingsDialog(&m_window, context, hooks);
}

void MainWindowSend::RebuildFonts()
{
    MainControls* controls = m_window.Controls();
    if (!controls)
        return;
    // Kind 2 makes the six fonts again from the settings and gives every control its own.
    controls->CreateMainControls(2);
    m_window.setFont(controls->WindowFont());
    m_window.update();
}

// ---- the send ----

void MainWindowSend::GatherJob(CSendJob& job, bool noEditorSwitch)
{
    if (m_hooks.gatherJob) {
        m_hooks.gatherJob(job, noEditorSwitch);
        return;
    }
    // The body area knows the body kind and carries an edited HTML page into its source.
    if (auto* body = m_window.findChild<BodyArea*>()) {
        job = body->GatherJob();
        return;
    }
    GatherJobFromControls(job);
}

void MainWindowSend::GatherJobFromControls(CSendJob& job)
{
    MainState& state = m_window.State();
    SendJobSources sources;
    sources.project = CurrentProject();
    sources.servers = &state.m_servers;
    sources.subject = ControlText(m_window.GetControl(kSubjectFieldId));
    sources.attachments = ControlText(m_window.GetControl(kAttachmentFieldId));
    sources.editorText = ControlText(m_window.GetControl(6016));
    sources.bodyPath = ControlText(m_window.GetControl(kBodyComboId));
    sources.textCond = IsChecked(m_window.GetControl(6131)) ? 1 : 0;
    sources.beta = IsChecked(m_window.GetControl(6132)) ? 1 : 0;
    if (auto* priority = qobject_cast<QComboBox*>(m_window.GetControl(6140)); priority && priority->currentIndex() >= 0)
        sources.priority = priority->currentIndex();
    GatherSendJob(job, sources);
}

void MainWindowSend::RefreshSendBoxView()
{
    if (auto* list = qobject_cast<CColorList*>(m_window.GetControl(kIdSendBox)); list && &list->List() == m_sendBox) {
        list->RefreshFromList();
        list->SyncSelectionFromList();
    }
}

// ---- the server choice ----

void MainWindowSend::FillServerCombo()
{
    auto* combo = qobject_cast<QComboBox*>(m_window.GetControl(kIdServerCombo));
    if (!combo)
        return;
    const CProject* project = CurrentProject();
    const std::string wanted = project ? project->m_srvr : FromQString(combo->currentText());
    m_fillingServerCombo = true;
    combo->clear();
    int chosen = -1;
    for (const CServerEntry& entry : m_window.State().m_servers) {
        if (entry.m_srvIdent.empty())
            continue;
        if (entry.m_srvIdent == wanted)
            chosen = combo->count();
        combo->addItem(ToQString(entry.m_srvIdent));
    }
    combo->setCurrentIndex(chosen >= 0 ? chosen : (combo->count() > 0 ? 0 : -1));
    m_fillingServerCombo = false;
    OnServerChoice();
}

void MainWindowSend::OnServerChoice()
{
    if (m_fillingServerCombo)
        return;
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
