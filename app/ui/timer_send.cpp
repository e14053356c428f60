// The timed-send window and its worker.
#include "app/ui/timer_send.h"

#include "addrlist/ui/color_list.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_reservations.h"
#include "app/ui/main_window_send.h"
#include "app/ui/send_command.h"
#include "mail/smime_sign.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"
#include "send/comm_log.h"
#include "send/reservation_flag.h"
#include "send/smime_encryptor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// Sends one reservation in a window of its own, with the send loop on a worker thread. The first
// show event leads to OnInitDialog, which claims the reservation, loads its recipients and calls
// StartWorker; the worker's last act is to queue Finish, which writes the result and closes the
// window. m_runState carries the stop request from the window to the loop. Rows taken out travel
// the other way through this shared structure: its mutex guards both the waiting removals and the
// mark that an ApplyRemovals call is already queued.
struct CTimerSend::Removals {
    std::mutex mutex;
    std::vector<std::vector<bool>> pending;
    bool applyQueued = false;
};

// An empty jobFile means the next reservation of the timer folder; otherwise that one job of the
// job folder is sent. The same test later decides whether the result depends on standby.
CTimerSend::CTimerSend(QWidget* parent, brl::MainWindowReservations& host, const std::string& jobFile)
    : IdDialog(parent), m_host(host), m_jobFile(jobFile), m_removals(std::make_shared<Removals>())
{
    setWindowTitle(brl::ToQString(jobFile.empty() ? "タイマー送信"_sj : "予約送信"_sj));
    if (parent)
        setFont(parent->font());
    auto* stop = Register(kIdStop, new QPushButton(brl::ToQString("中止"_sj), this));
    connect(stop, &QPushButton::clicked, this, [this] { OnOK(); });
    m_list = Register(kIdList, new QTreeView(this));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_model = new brl::AddressListTableModel(this);
    m_info = Register(kIdInfo, new QLabel(this));
    m_progress = Register(kIdProgress, new QProgressBar(this));
    m_progress->setRange(0, 100);
    m_progress->hide();
    m_recipients.InitForList(brl::kSendBoxListId);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(m_info, 1);
    top->addWidget(stop);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_progress);
    resize(480, 300);
}

// The worker uses m_runState through this object, so it must have ended before the members go;
// destroying a joinable std::thread would also end the program. The loop is asked to stop first to
// keep the wait short.
CTimerSend::~CTimerSend()
{
    m_runState.store(brl::kSendStateStop);
    if (m_worker.joinable())
        m_worker.join();
}

QString CTimerSend::InfoText() const
{
    return m_info->text();
}

void CTimerSend::showEvent(QShowEvent* event)
{
    IdDialog::showEvent(event);
    // A window can be shown more than once, but the run must begin only once.
    if (!m_started) {
        m_started = true;
        OnInitDialog();
    }
}

void CTimerSend::OnInitDialog()
{
    brl::MainState& state = m_host.Window().State();
    const int folder = m_jobFile.empty() ? brl::kTimerFolder : brl::kJobFolder;
    m_run = brl::BeginReservedRun(state.m_paths, folder, m_jobFile, state.m_projects);
    // Slot 0 means there is no reservation to run. This code runs inside the show event, before
    // the dialog's event loop has begun, so done() is queued; called directly it would come too
    // early to end that loop.
    if (m_run.slot == 0) {
        m_finished = true;
        QMetaObject::invokeMethod(this, [this] { done(Rejected); }, Qt::QueuedConnection);
        return;
    }
    CReservationTable table;
    ReadReservationFiles(state.m_paths, folder, table);
    CProject project;
    CSendJob job;
    m_host.RebuildReservedJob(folder, table, m_run.slot, project, job);
    LoadReservedRecipients(m_run, project, m_recipients);
    m_model->SetList(&m_recipients);
    m_list->setModel(m_model);
    m_list->setColumnWidth(0, 150);
    // The second column takes the rest of the width but at least 120: a list 460 wide gives 280,
    // one 250 wide gives 120 instead of 70.
    m_list->setColumnWidth(1, std::max(m_list->width() - 180, 120));
    for (int c = 2; c < m_recipients.ColumnCount(); ++c)
        m_list->setColumnHidden(c, true);

    std::string info = m_run.project;
    if (job.m_tMode == 1 || job.m_tMode == 2)
        info = brl::Format("%s %s", m_run.project.c_str(),
                           job.m_tMode == 1 ? "テストモード（ｻｰﾊﾞｰ接続あり）"_sj
                                            : "テストモード（ｻｰﾊﾞｰ接続なし）"_sj);
    m_info->setText(brl::ToQString(info));

    if (m_recipients.GetItemCount() == 0) {
        if (folder == brl::kJobFolder)
            brl::ShowSendMessage("送信先がありません。"_sj, brl::MB_ICONINFORMATION, brl::IDOK);
        // A timed reservation with nothing left to send is done; a send reservation stays.
        Finish(folder == brl::kTimerFolder && IsReservationPending(), {});
        return;
    }
    StartWorker(job);
}

// Prepares on the window's thread all that the worker needs, then starts it. Settings and servers
// are copied, so the worker does not read the main window's state while the user may be changing
// it.
void CTimerSend::StartWorker(const CSendJob& job)
{
    brl::MainState& state = m_host.Window().State();
    auto env = std::make_shared<brl::SendLoopEnv>();
    auto smime = std::make_shared<brl::SmimeSettings>();
    brl::FillSendLoopSettings(state, *env, *smime);
    auto servers = std::make_shared<brl::ServerTable>(state.m_servers);
    // A plain pointer into the copy; the lambda below captures servers as well to keep it valid
    // for the whole run.
    env->servers = servers.get();
    // During standby no password prompt is passed on, as nobody may be there to answer it.
    if (!IsReservationPending() && m_host.Window().Send())
        env->session.prompt = m_host.Window().Send()->Command().PasswordPrompt();
    env->showRow = [](int) {};
    // Called on the worker thread, where widgets must not be touched, so the code is passed to the
    // window's thread. Count reports are dropped.
    env->progress = [this](int code, int, int) {
        if (code != brl::kProgressCounts)
            brl::CallQueued(this, [this, code] { OnProgress(code); });
    };
    const std::string dataFolder = state.m_paths.m_dataFolder;
    const std::string copy = m_run.sendBoxCopy;
    // The worker sends from its own copy of the recipients and never waits for this window's
    // thread: the rows it takes out reach the shown list when this thread next runs.
    auto loopBox = std::make_shared<brl::AddressListModel>();
    brl::CopySendBox(m_recipients, *loopBox);
    // Set before the thread exists. Were the worker to set it, a stop pressed before its first
    // step would be overwritten.
    m_runState.store(brl::kSendStateRunning);
    m_host.SetReservedSendRunning(true);
    m_worker = std::thread([this, job, env, smime, servers, dataFolder, copy, loopBox, removals = m_removals] {
        // The reserved send gives way to everything else the user does.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
        // Signer and encryptor live on the worker's stack; env points to them only for the length
        // of this run.
        brl::CSmimeSigner signer(*smime);
        brl::CSmimeEncryptor encryptor(*smime);
        env->signer = &signer;
        env->encryptor = &encryptor;
        const bool traced = job.m_lMode != 0;
        if (traced)
            StartCommLog(job.m_lMode, dataFolder);
        brl::RowRemovalHandOff handOff([this, removals](const std::vector<bool>& removed) {
            std::lock_guard lock(removals->mutex);
            removals->pending.push_back(removed);
            // Only the first removal queues a call. If three come before the window's thread runs,
            // the second and third find the mark set and just join the list, and one ApplyRemovals
            // takes all three.
            if (!std::exchange(removals->applyQueued, true))
                brl::CallQueued(this, [this] { ApplyRemovals(); });
        });
        loopBox->SetObserver(&handOff);
        std::string logPath;
        RunSendLoop(job, copy, *loopBox, m_runState, *env, &logPath);
        // loopBox outlives the local handOff, so the observer is detached before handOff is
        // destroyed.
        loopBox->SetObserver(nullptr);
        if (traced)
            EndCommLog(false);
        // Finish joins this thread, so it has to run on the window's thread and not here.
        brl::CallQueued(this, [this, logPath] {
            // A timed send records its result only while standby lasts.
            Finish(!m_jobFile.empty() || IsReservationPending(), logPath);
        });
    });
}

// Ends the run on the window's thread, with or without a worker: an empty recipient list comes
// here directly. The join comes first, so that no further removal can arrive and the remaining
// count passed on is final.
void CTimerSend::Finish(bool record, const std::string& logPath)
{
    if (m_worker.joinable())
        m_worker.join();
    // The shown list holds what the copy on the disk holds before the result is written.
    ApplyRemovals();
    brl::MainState& state = m_host.Window().State();
    int runState = m_runState.load();
    // Without a worker, StartWorker never set the state; a 0 is then reported as running.
    if (runState == 0)
        runState = brl::kSendStateRunning;
    FinishReservedRun(state.m_paths, m_run, record, runState, m_recipients.GetItemCount(), logPath);
    m_runState.store(0);
    m_host.SetReservedSendRunning(false);
    // Rows the run left in doubt are held back; a run started by hand has its user at hand to
    // be asked about them.
    if (!IsReservationPending()) {
        // The call is queued to the host and takes its own copy of the folder, because this window
        // may be gone when it runs.
        const int folder = m_run.folder;
        brl::CallQueued(&m_host, [host = &m_host, folder] { host->TakeUpInterruptedSend(folder); });
    }
    m_finished = true;
    QMetaObject::invokeMethod(this, [this] { done(Accepted); }, Qt::QueuedConnection);
}

// Replays the worker's removals on the shown list in the order they were made, since each one
// applies to the list left by those before it. A queued call that comes after Finish has emptied
// the list does nothing.
void CTimerSend::ApplyRemovals()
{
    std::vector<std::vector<bool>> removals;
    {
        std::lock_guard lock(m_removals->mutex);
        // The lock covers only the swap, so the worker does not wait while the list is updated.
        // The mark is reset under the same lock, so a removal made right after it queues a new
        // call.
        std::swap(removals, m_removals->pending);
        m_removals->applyQueued = false;
    }
    for (const std::vector<bool>& removed : removals)
        m_recipients.RemoveRows(removed);
}

// Only asks for the stop; the window stays until Finish. The exchange works from the running state
// alone, so a late click cannot overwrite the 0 that Finish leaves.
void CTimerSend::OnOK()
{
    int running = brl::kSendStateRunning;
    m_runState.compare_exchange_strong(running, brl::kSendStateStop);
}

void CTimerSend::reject()
{
    // Once a stop is requested the state is no longer running, so another Esc asks nothing and is
    // ignored until m_finished is set.
    if (m_runState.load() == brl::kSendStateRunning) {
        if (brl::ShowMessage("送信を中止しますか？"_sj, brl::MB_OKCANCEL | brl::MB_ICONINFORMATION) == brl::IDOK)
            OnOK();
        return;
    }
    // The window closes once the worker has written the result.
    if (m_finished || !m_started)
        IdDialog::reject();
}

void CTimerSend::OnProgress(int code)
{
    switch (code) {
    case brl::kProgressStart:
        m_progress->setValue(0);
        m_progress->show();
        break;
    case brl::kProgressEnd:
        m_progress->setValue(0);
        m_progress->hide();
        break;
    default:
        // Codes other than start and end are percentages for the 0 to 100 bar: code 40 sets it to
        // 40.
        m_progress->setValue(code);
        break;
    }
}
