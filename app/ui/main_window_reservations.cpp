// The main window's reservations and standby.
#include "app/ui/main_window_reservations.h"

#include "addrlist/list_files.h"
#include "addrlist/list_loader.h"
#include "app/ui/command_router.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_send.h"
#include "app/ui/nt_check.h"
#include "app/ui/reservation_dialogs.h"
#include "app/ui/send_command.h"
#include "app/ui/standby_window.h"
#include "app/ui/view_modes.h"
#include "compose/send_box_fill.h"
#include "controls/ui/desktop_open.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "send/reservation_flag.h"
#include "send/reservation_prep.h"
#include "send/reserved_send.h"
#include "send/send_info_check.h"

#include <QDialog>
#include <QUrl>

namespace brl {

// Opens the reservation dialogs on the current project's job, keeps the standby window, and
// starts, finishes, previews and checks reserved sends. A due send runs from the
// startDueReservedSend hook through StartDueReservedSend, which opens the project's list, waits
// for it and starts the send command; that command's end callback leads to FinishReservedSend,
// which closes the slot and looks for the next. Between these steps the state lives in the pending
// flag and in the reservation files, read again at each step. Slots count from 1, with 0 for none,
// while the table's arrays count from 0. Construct this after the window's sender, or the end
// callback is not set.
MainWindowReservations::MainWindowReservations(CMain& window) : QObject(&window), m_window(window)
{
    setObjectName(QStringLiteral("reservations"));
    CCommandRouter& router = window.Router();
    router.SetCommandHandler(kCmdTimerReservation, [this](int) { OnTimerReservation(); });
    router.SetCommandHandler(kCmdReserveSend, [this](int) { OnReserveSend(); });
    router.SetMessageHandler(kMsgStartStandby, [this](std::intptr_t w, std::intptr_t l) {
        if (w == 0 && l == 0)
            StartStandbyWindow();
    });
    MainHooks& hooks = window.State().m_hooks;
    hooks.isReservationPending = [] { return IsReservationPending(); };
    hooks.startDueReservedSend = [this] { StartDueReservedSend(); };
    if (window.Send())
        window.Send()->Command().SetReservedSendEnded([this](const std::string& log) { FinishReservedSend(log); });
    // A reserved send that the last run left unfinished is named once the window is up.
    CallQueued(this, [this] {
        // Not while the window is being torn down unshown.
        if (m_window.HasEnded())
            return;
        TakeUpInterruptedSend(kTimerFolder);
        TakeUpInterruptedSend(kJobFolder);
    });
}

namespace {

// Yes: the rows go back into the reservation and its next send mails them. A question closed
// without an answer comes again next time.
HeldRowsAnswer AskAboutHeldRows(const std::string& project, const std::vector<InFlightRecipient>& rows)
{
    const std::string text = Format(
        "予約「%s」の送信では、次の宛先にメールが届いたかどうかを確認できませんでした\n"
        "(送信の中断、またはサーバーの応答なし)。すでにメールが届いている可能性があります"
        "(送信ログにも記録しました)。\n\n%s\nこれらの宛先に再送信しますか？\n\n"
        "はい: 予約に戻し、予約の次の送信で再送信します\nいいえ: 予約から削除します(再送信しません)\n"
        "キャンセル: 今は決めず、次に確認します"_sj,
        project.c_str(), FormatRowsInDoubt(rows).c_str());
    // A box closed by the end of the program answers Cancel, never No.
    switch (ShowMessage(text, MB_YESNOCANCEL | MB_ICONWARNING)) {
    case IDYES: return HeldRowsAnswer::Resend;
    case IDNO: return HeldRowsAnswer::Drop;
    default: return HeldRowsAnswer::Later;
    }
}

} // namespace

// Does nothing during a send, whose rows in flight are not leftovers. Recovery runs before the
// question about held rows, and an empty error text means there is nothing to report.
void MainWindowReservations::TakeUpInterruptedSend(int folder)
{
    if (IsSending())
        return;
    const DataFolderPaths& paths = m_window.State().m_paths;
    RecoverInterruptedReservation(paths, folder);
    const std::string error = ResolveHeldReservationRows(paths, folder, AskAboutHeldRows);
    if (!error.empty())
        ShowMessage(error, MB_ICONSTOP);
}

void MainWindowReservations::NameUnclaimedCopies(int folder, const CReservationTable& table)
{
    std::string names;
    // insert().second is true the first time a path is seen, so a file is named once in this
    // object's life: after a call that found a and b, one that finds a, b and c names c alone.
    for (const std::string& copy : FindUnclaimedRecipientCopies(m_window.State().m_paths, folder, table))
        if (m_namedCopies.insert(copy).second)
            names += copy + "\n";
    if (!names.empty())
        ShowMessage(Format("どの予約にも属さない送信先が次のファイルに残っています。\n%s"_sj, names.c_str()),
                    MB_ICONINFORMATION);
}

// The standby windows were made with a reference to this object, so they go before it. An ended
// one whose deferred deletion has already run is a null pointer here, and deleting that does
// nothing.
MainWindowReservations::~MainWindowReservations()
{
    delete m_standby.data();
    for (const QPointer<CStandby>& ended : m_endedStandby)
        delete ended.data();
}

int MainWindowReservations::RunDialog(QDialog& dialog)
{
    ++m_window.State().m_modalDialogOpen;
    const int result = m_runDialog ? m_runDialog(dialog) : dialog.exec();
    --m_window.State().m_modalDialogOpen;
    return result;
}

bool MainWindowReservations::IsSending() const
{
    // One sign of a running send is enough: this object's own mark, the shared send state, or the
    // send command itself.
    if (m_reservedRunning || m_window.State().m_sendState.load() != kSendIdle)
        return true;
    return m_window.Send() && m_window.Send()->Command().IsRunning();
}

// The pointer leads into the window's project list, so use it at once and do not keep it across a
// change of that list. An empty name finds nothing.
const CProject* MainWindowReservations::FindProject(const std::string& name) const
{
    if (name.empty())
        return nullptr;
    for (const CProject& p : m_window.State().m_projects.m_projects)
        if (p.m_name == name)
            return &p;
    return nullptr;
}

bool MainWindowReservations::GatherCurrentJob(CSendJob& job, int& sendBoxRows)
{
    MainState& state = m_window.State();
    MainWindowBody* body = m_window.Body();
    CProject* project = m_window.Lists().CurrentProjectLive();
    if (!body || !project)
        return false;
    body->GatherJob(job, true);
    job.m_projectName = project->m_name;
    // A list still loading is not read, as its rows are not complete; the job then has its body
    // and project name but no recipient from the list. The call still succeeds.
    if (AddressListModel* list = m_window.Lists().CurrentAddressList(); list && list->LoadState.load() == kLoadIdle) {
        RecipientListChoice choice;
        LoadRecipientIntoJob(job, -1, *list, state.m_sendBox, IsSending(), m_window.Layout().MainTab(), choice);
    }
    sendBoxRows = state.m_sendBox.GetItemCount();
    return true;
}

void MainWindowReservations::ReloadSendBox(const std::string& project)
{
    CProject* live = m_window.Lists().CurrentProjectLive();
    // Another project's box must not replace the one shown, and the box is not refilled while a
    // send is under way.
    if (live && live->m_name == project && !IsSending()) {
        m_window.Lists().LoadSendBox(*live);
        m_window.Views().ShowSendListCounts();
    }
}

void MainWindowReservations::OnTimerReservation()
{
    // Standby has to end before the timer dialog opens. An answer other than OK leaves both the
    // flag and the standby window as they were.
    if (IsReservationPending()) {
        if (ShowMessage("スタンバイ（タイマー送信待機）状態が解除されます。"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
            return;
        SetReservationPending(false);
        EndStandbyWindow();
    }
    CSendJob job;
    int rows = 0;
    if (!GatherCurrentJob(job, rows))
        return;
    CNewTimer dialog(&m_window, *this, job, rows);
    RunDialog(dialog);
}

void MainWindowReservations::OnReserveSend()
{
    CSendJob job;
    int rows = 0;
    if (!GatherCurrentJob(job, rows))
        return;
    CJob dialog(&m_window, *this, job, rows);
    RunDialog(dialog);
}

void MainWindowReservations::StartStandbyWindow()
{
    // Ending the earlier window first keeps m_standby the one current standby window.
    EndStandbyWindow();
    auto* standby = new CStandby(*this);
    m_standby = standby;
    standby->OnInitDialog();
    standby->show();
    standby->PlaceTopRight();
}

void MainWindowReservations::EndStandbyWindow()
{
    if (CStandby* standby = m_standby.data()) {
        standby->hide();
        // Its own timer handling may be on the stack.
        standby->deleteLater();
        // Entries already deleted are dropped here so the list does not grow with every standby.
        // The one added next stays reachable for the destructor in case its deferred deletion
        // never runs.
        std::erase_if(m_endedStandby, [](const QPointer<CStandby>& p) { return p.isNull(); });
        m_endedStandby.emplace_back(standby);
    }
    m_standby = nullptr;
}

void MainWindowReservations::FinishReservedSend(const std::string& logPath)
{
    MainState& state = m_window.State();
    bool again = false;
    // When standby was lifted in the meantime, the table is left alone and no further reservation
    // is started from here.
    if (IsReservationPending()) {
        CReservationTable table;
        ReadReservationFiles(state.m_paths, kTimerFolder, table);
        // Now is the slot that StartDueReservedSend wrote down before sending: 3 marks index 2 as
        // done. 0 means that no slot was under way, and a number above Num would lie past the
        // table's entries.
        if (table.Now > 0 && table.Now <= table.Num) {
            const int s = table.Now - 1;
            table.Exe[s] = 1;
            // Without a log path the slot keeps the one it had.
            if (!logPath.empty())
                table.LogFile[s] = logPath;
            table.Now = 0;
            WriteReservationFiles(state.m_paths, kTimerFolder, table);
        }
        // Cleared first, so that the recomputation decides alone whether another reservation is
        // waiting.
        SetReservationPending(false);
        again = RecomputeReservationPending(state.m_paths, state.m_projects);
    }
    // Windows are made and closed on the UI thread, after the caller's own handling.
    CallQueued(this, [this, again] {
        if (again) {
            StartStandbyWindow();
            return;
        }
        // The flag is asked again because this runs later, and standby may have been set anew
        // since the call was queued.
        if (!IsReservationPending() && m_standby) {
            EndStandbyWindow();
            m_window.show();
        }
    });
}

// May need several passes for one reservation: while the project's list is loading it arms a 200
// ms timer and returns, and a later pass takes up the work. Each pass reads the table and the
// clock again.
void MainWindowReservations::StartDueReservedSend()
{
    MainState& state = m_window.State();
    if (IsSending())
        return;
    CReservationTable table;
    ReadReservationFiles(state.m_paths, kTimerFolder, table);
    std::int64_t date = 0, time = 0;
    const int next = FindNextDueReservation(table, state.m_projects, date, time);
    // Nothing left, standby lifted, or the start still ahead: the waiting is given up, and the
    // next due reservation opens its list from the beginning.
    if (next == 0 || !IsReservationPending() || IsStartLater(Now(), date, time)) {
        m_window.KillTimer(kTimerReservedSend);
        m_awaitingList = false;
        return;
    }
    m_window.KillTimer(kTimerReservedSend);
    const int s = next - 1;
    const CProject* project = FindProject(table.Project[s]);
    if (project && project->m_listSlot) {
        const int id = project->m_listSlot->m_controlId;
        // A repeated pass with the right list already current must not open it again, since that
        // would restart the loading it waits for. If the user has moved to another list meanwhile,
        // the switch is made once more.
        if (!m_awaitingList || CurrentListIdOf(state) != id) {
            m_window.Lists().MakeSlotCurrent(id);
            m_window.Lists().SelectFolderTreeRow(id);
            m_window.Lists().SetViewMode(10, 1);
            m_window.Layout().SelectMainTab(2);
        }
        // The project's list is read anew on opening; the send box is filled from it once read.
        const AddressListModel* list = m_window.Lists().CurrentAddressList();
        m_awaitingList = list && list->LoadState.load() != kLoadIdle;
        if (m_awaitingList) {
            m_window.SetTimer(kTimerReservedSend, 200);
            return;
        }
    }
    if (project && state.m_sendBox.GetItemCount() > 0 && m_window.Send()) {
        // Written to the files before the send starts, because FinishReservedSend reads the table
        // back from there to learn which slot has ended.
        table.Now = next;
        WriteReservationFiles(state.m_paths, kTimerFolder, table);
        EndStandbyWindow();
        m_window.show();
        CSendCommand& command = m_window.Send()->Command();
        command.OnCopyToSendBox(true, false);
        command.OnSendStart();
        return;
    }
    // With no project, an empty send box or no sender, the slot is closed without a send. It is
    // marked here because Now was not set for it; FinishReservedSend then clears the flag and
    // looks for the next reservation.
    table.Exe[s] = 1;
    WriteReservationFiles(state.m_paths, kTimerFolder, table);
    FinishReservedSend({});
}

void MainWindowReservations::RebuildReservedJob(int folder, const CReservationTable& table, int slot,
                                                CProject& project, CSendJob& job)
{
    LoadReservedJob(m_window.State().m_paths, folder, table, slot, project, job, &m_window.State().m_servers);
}

void MainWindowReservations::PreviewReservation(int folder, const CReservationTable& table, int slot)
{
    MainWindowBody* body = m_window.Body();
    // Slot 1 reads Save[0]. The upper end is not tested, so the caller must pass a slot that the
    // table holds. A reservation without saved contents has no preview.
    if (!body || slot < 1 || table.Save[slot - 1] != 1)
        return;
    CProject project;
    CSendJob job;
    RebuildReservedJob(folder, table, slot, project, job);
    ReservedRun run;
    // The recipient copy is used only when its path belongs to this folder's reservations;
    // otherwise the run goes on without one.
    if (IsReservationCopyPath(m_window.State().m_paths, folder, table.SBoxf[slot - 1]))
        run.sendBoxCopy = table.SBoxf[slot - 1];
    AddressListModel recipients;
    LoadReservedRecipients(run, project, recipients);
    // The preview is filled in for the first recipient, row 0. With no recipients the job is shown
    // without that filling.
    if (recipients.GetItemCount() > 0) {
        job.m_row = 0;
        FillJobRecipient(recipients, job, true);
    }
    // The preview keeps the main window's own placement of it.
    const std::array<int, 4> rect = m_window.State().m_previewRect;
    body->ShowJobPreview(job, job.m_htmlMode, job.m_body, job.m_text);
    m_window.State().m_previewRect = rect;
}

// Adds a row with the project name and then rows with an empty name for the single checks. It
// stops early when the name is empty or the project is gone, as the remaining checks need the
// project. The slot counts from 1 and must be in the table.
void MainWindowReservations::CheckReservation(int folder, const CReservationTable& table, int slot,
                                              const CSendJob& liveJob, bool stopAfterRun, CNTCheck& check)
{
    const int s = slot - 1;
    const std::string& name = table.Project[s];
    const bool timer = folder == kTimerFolder;
    // Sent goes before disabled: a slot with both marks is shown as sent. Being disabled is looked
    // at for timer reservations alone.
    if (table.Exe[s]) {
        check.AddRow(name, "送信済みです"_sj, {});
        if (stopAfterRun)
            return;
    } else if (timer && table.Cancel[s]) {
        check.AddRow(name, "一時無効中です"_sj, {});
    } else {
        check.AddRow(name, {}, {});
    }
    // OK means that the start still lies ahead of the present time, NG that it has come or passed.
    // A slot already sent gets no such row.
    if (timer && !table.Exe[s])
        check.AddRow({}, "開始時刻"_sj, IsStartLater(Now(), table.Date[s], table.Time[s]) ? "OK" : "NG");
    if (name.empty()) {
        check.AddRow({}, "ﾌﾟﾛｼﾞｪｸﾄ名"_sj, "NG");
        return;
    }
    check.AddRow({}, "ﾌﾟﾛｼﾞｪｸﾄ名"_sj, "OK");
    const CProject* live = FindProject(name);
    check.AddRow({}, "ﾌﾟﾛｼﾞｪｸﾄの存在"_sj, live ? "OK" : "NG");
    if (!live)
        return;
    if (table.Count[s] != 0)
        check.AddRow({}, Format("送信相手先の有無(%d件)"_sj, table.Count[s]), "OK");
    else
        check.AddRow({}, timer ? "送信BOX内の送信相手先の有無"_sj : "送信BOX内の送信先の有無"_sj, "NG");

    // A copy, because rebuilding the job takes the project by a changeable reference and a check
    // must leave the live project as it is.
    CProject project = *live;
    SendInfoFacts facts;
    facts.plainForm = false;
    facts.job = liveJob;
    // A reservation with its own saved contents is checked on those; otherwise the live job given
    // by the caller stands for it.
    if (table.Save[s] == 1)
        RebuildReservedJob(folder, table, slot, project, facts.job);
    const CSendJob& job = facts.job;
    if (job.m_tMode)
        check.AddRow({}, "ﾃｽﾄﾓｰﾄﾞでの送信"_sj, {});
    facts.externalBody = job.m_htmlMode == 1;
    facts.htmlBody = job.m_htmlMode == 2;
    facts.listIsCsv = project.m_csv != 0;
    facts.attachments = !job.m_attf.empty();
    // The server counts as known when its identifier matches an entry. An empty identifier does
    // not match, even against an entry whose own is empty.
    for (const CServerEntry& entry : m_window.State().m_servers)
        if (!job.m_srvr.empty() && entry.m_srvIdent == job.m_srvr)
            facts.serverKnown = true;
    for (const SendInfoRow& row : BuildSendInfoRows(facts))
        check.AddRow({}, row.item, row.result);
}

void MainWindowReservations::ShowReservationLog(const std::string& logPath)
{
    if (logPath.empty()) {
        ShowMessage("ログファイルが見つかりませんでした。"_sj, MB_ICONQUESTION);
        return;
    }
    // The log may have been moved or deleted since its path was stored, so the file is looked for
    // first and the message shows the path that failed.
    if (!FileExists(logPath)) {
        ShowMessage(logPath, MB_ICONQUESTION, "ログファイルが見つかりませんでした。"_sj);
        return;
    }
    OpenUrlWithDesktop(QUrl::fromLocalFile(QString::fromStdString(ToSystemPath(logPath))));
}

} // namespace brl
