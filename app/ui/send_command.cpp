// The broadcast send command and its send thread.
#include "app/ui/send_command.h"

#include "app/ui/command_router.h"
#include "compose/send_box_fill.h"
#include "controls/ui/desktop_open.h"
#include "controls/ui/password_prompt.h"
#include "core/settings.h"
#include "mail/display_pages.h"
#include "mail/smime_crypt.h"
#include "mail/smime_sign.h"
#include "mail/stored_mail.h"
#include "mail/view_folders.h"
#include "mail/ui/dsign_sel.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "send/comm_log.h"
#include "send/reservation_flag.h"
#include "send/send_box_journal.h"
#include "send/send_loop.h"
#include "send/smime_encryptor.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The POP3 password prompt "パスワードの入力", shown on the UI thread for the send thread.
class PopPasswordDialog : public brl::IPopPasswordPrompt {
public:
    explicit PopPasswordDialog(QObject* uiObject) : m_ui(uiObject) {}

    brl::PopPasswordAnswer AskPopPassword(const std::string& server) override
    {
        brl::PopPasswordAnswer answer;
        brl::CallBlocking(m_ui, [&] { answer = Ask(server); });
        return answer;
    }

private:
    static brl::PopPasswordAnswer Ask(const std::string& server)
    {
        const brl::PasswordPromptAnswer shown = brl::ShowPasswordPrompt(server, false);
        brl::PopPasswordAnswer answer;
        answer.result = static_cast<brl::PopPasswordAnswer::Result>(shown.result);
        answer.password = shown.password;
        answer.save = shown.save;
        return answer;
    }

    QObject* m_ui;
};

// Copies the password typed at the prompt during a send (and, when the user asked to keep
// it, the stored POP3 password) from the send's copy of the entries to the main window's
// entry of the same identity.
void TakeBackPasswords(const brl::ServerTable& used, brl::ServerTable& servers, bool stored)
{
    for (const CServerEntry& from : used) {
        if (from.m_srvIdent.empty() || from.m_typedPass.empty())
            continue;
        for (CServerEntry& to : servers) {
            if (to.m_srvIdent != from.m_srvIdent)
                continue;
            to.m_typedPass = from.m_typedPass;
            if (stored)
                to.m_svrPopPass = from.m_svrPopPass;
            break;
        }
    }
}

} // namespace

// What a send takes from the window when it starts (UI thread), for its thread.
struct CSendCommand::SendStart {
    CSendJob job;
    std::string sendBoxPath;
    // The send box as it stood.
    std::unique_ptr<brl::AddressListModel> box = std::make_unique<brl::AddressListModel>();
    brl::SendLoopEnv env;   // what the loop borrows of the settings
    brl::SmimeSettings smime;
    brl::ServerTable servers;
};

// What the send thread reports for the display, picked up by the UI thread a few times a
// second: the send never waits for the UI, and a UI thread that gets a core only now and
// then (a busy desktop) is not handed one event per mail. Counts, percentage and row that
// come in between are merged into the latest, which is what the display shows anyway.
struct CSendCommand::ProgressRelay {
    // What has not been shown yet.
    struct Report {
        // Rows the send took out of its copy of the send box, in order (flags by row as the
        // list stood before each removal); the shown send box follows them before the row
        // and counts of the same report, which are numbered as the list stands after them.
        std::vector<std::vector<bool>> removals;
        bool started = false;
        bool ended = false;
        int done = 0;
        int nextRow = 0;
        std::string address;
        bool countsDirty = false;
        int percent = 0;
        bool percentDirty = false;
        int row = -1;
        bool rowDirty = false;
    };
    std::mutex mutex;
    Report report;
    bool flushQueued = false;
};

namespace brl {

void CopySendBox(const AddressListModel& from, AddressListModel& to)
{
    to.InitForList(0);
    to.ListId = from.ListId;
    to.ClearColumns();
    for (int c = 0; c < from.ColumnCount(); ++c)
        to.AddColumn(from.Column(c).caption, from.Column(c).width, from.Column(c).align);
    to.Reserve(from.GetItemCount());
    std::vector<std::string_view> cells(static_cast<std::size_t>(from.ColumnCount()));
    for (int r = 0; r < from.GetItemCount(); ++r) {
        for (int c = 0; c < from.ColumnCount(); ++c)
            cells[static_cast<std::size_t>(c)] = from.GetItemText(r, c);
        const int row = to.AppendRow(cells, from.GetImage(r));
        to.SetMergeRow(row, from.IsMergeRow(r));
    }
}

void FillSendLoopSettings(const MainState& state, SendLoopEnv& env, SmimeSettings& smime)
{
    const MainSettings& s = state.m_settings;
    env.log.dataFolder = state.m_paths.m_dataFolder;
    env.log.fontFace = s.m_fontmf;
    env.merge.dataFolder = state.m_paths.m_mailRoot;
    env.merge.fontFace = s.m_fontmf;
    env.merge.fontPoints = std::max(std::abs(s.m_fontm[0]) - 3, 1);
    env.merge.condWildcards = s.m_condWCardT;
    env.merge.condCaseSensitive = s.m_condUpLowT;
    smime.attachCertificate = s.m_dSign[0] != 0;
    smime.encryptForSelf = s.m_dSign[1] != 0;
    env.encryptionFailurePolicy = s.m_dSign[2];
    smime.algorithm = s.m_dSign[3];
    const SmimeAlgorithm& algorithm = SmimeAlgorithmAt(smime.algorithm);
    env.log.attachCertificate = s.m_dSign[0];
    env.log.encryptForSelf = s.m_dSign[1];
    env.log.encAlgorithmName = std::string(algorithm.name);
    env.log.encAlgorithmOid = std::string(algorithm.oid);
    // The stored mails the send reads write their files into folders of the send's own (one
    // per reader: the log may be written on another thread than the merge), gone with the
    // send: the body mail's files, which the send attaches, are in another.
    env.merge.renderStoredMail = [files = std::make_shared<ViewAttachmentFolder>()](const std::string& path,
                                                                                    bool html) {
        return RenderStoredMailBody(path, html, files->Path());
    };
    env.storedMailHeader = [files = std::make_shared<ViewAttachmentFolder>()](const std::string& path) {
        return StoredMailHeaderBlock(path, files->Path());
    };
    env.log.renderStoredMailHtml = [files = std::make_shared<ViewAttachmentFolder>()](const std::string& path) {
        return RenderStoredMailPage(path, files->Path());
    };
}

} // namespace brl

CSendCommand::CSendCommand(brl::SendCommandEnv env, QObject* parent)
    : QObject(parent), m_env(std::move(env)), m_relay(std::make_shared<ProgressRelay>()), m_displayTimer(new QTimer(this))
{
    if (!m_env.prompt) {
        m_defaultPrompt = std::make_unique<PopPasswordDialog>(this);
        m_env.prompt = m_defaultPrompt.get();
    }
    m_displayTimer->setInterval(kDisplayEveryMs);
    connect(m_displayTimer, &QTimer::timeout, this, [this] { ShowProgress(); });
}

void CSendCommand::ShowProgress()
{
    // Taken whole under the lock, so that the send thread never waits for the display.
    ProgressRelay::Report snapshot;
    {
        std::lock_guard lock(m_relay->mutex);
        std::swap(snapshot, m_relay->report);
        m_relay->flushQueued = false;
    }
    brl::ISendProgressSink* sink = m_env.sink;
    // The start counts the rows the send began with: it is shown before the rows the send
    // has taken out since leave the list, however late the display comes.
    if (sink && snapshot.started)
        sink->OnSendProgress(brl::kProgressStart, 0, 0, {});
    brl::AddressListModel& sendBox = *m_env.sendBox;
    for (const std::vector<bool>& removed : snapshot.removals) {
        // send.txt is kept by the send: the removals leave the list's changed flag alone.
        const int changed = sendBox.Changed;
        sendBox.RemoveRows(removed);
        sendBox.Changed = changed;
    }
    if (!sink)
        return;
    if (!snapshot.removals.empty())
        sink->SendBoxRowsRemoved();
    if (snapshot.percentDirty)
        sink->OnSendProgress(snapshot.percent, 0, 0, {});
    if (snapshot.countsDirty)
        sink->OnSendProgress(brl::kProgressCounts, snapshot.done, snapshot.nextRow, snapshot.address);
    if (snapshot.rowDirty)
        sink->ShowSendBoxRow(snapshot.row);
    if (snapshot.ended)
        sink->OnSendProgress(brl::kProgressEnd, 100, 0, {});
}

CSendCommand::~CSendCommand()
{
    OnSendStop();
    WaitForSend();
}

std::string CSendCommand::SendBoxPath() const
{
    const std::string project = m_env.projectName ? m_env.projectName() : std::string();
    return brl::JoinPath(m_env.state->m_paths.m_dataFolder, "Project", project, "send.txt");
}

void CSendCommand::OnSendStart()
{
    brl::MainState& state = *m_env.state;
    // One send at a time: a second start while one runs or stops is ignored.
    if (m_running.load() || state.m_sendState.load() != brl::kSendIdle)
        return;
    TakeUpRowsInDoubt();
    if (m_env.sendBox->GetItemCount() == 0) {
        brl::ShowMessage("送信BOXに送信アイテムがありません"_sj, brl::MB_ICONINFORMATION);
        return;
    }
    if (m_env.refuseBody && m_env.refuseBody())
        return;
    CSendJob job;
    if (m_env.gatherJob)
        m_env.gatherJob(job, false);
    if (job.m_speed && job.m_enc) {
        brl::ShowMessage("高速送信と暗号化送信は同時に選択できません"_sj, brl::MB_ICONQUESTION);
        return;
    }
    // The send thread never asks for a password: a locked signing key is opened now, while
    // the user is there; a timed send goes without (its signing then fails).
    if (job.m_digitalSign && !IsReservationPending()) {
        const brl::CertStore store;
        if (brl::X509Ptr cert = store.FindBySubject(job.m_signName)) {
            const brl::KeyPasswordPrompt prompt =
                m_env.keyPrompt ? m_env.keyPrompt : MakeKeyPasswordDialogPrompt(nullptr);
            store.FindPrivateKey(cert.get(), &prompt);
        }
    }
    if (m_thread.joinable())
        m_thread.join();
    state.m_sendState = brl::kSendRunning;
    m_running = true;
    {
        std::lock_guard lock(m_relay->mutex);
        m_relay->report = {};
    }
    m_displayTimer->start();
    if (m_env.sink)
        m_env.sink->LockControlsForSending();
    m_env.sendBox->SelectNone();
    if (m_env.sink)
        m_env.sink->SendBoxChanged();
    // Everything the send takes from the window is taken now, in this turn of the window's
    // thread: the send thread starts with it and waits for the window only for the questions
    // it asks, however long a busy desktop keeps this thread from running. The job gathered
    // for the checks above is the job sent.
    auto start = std::make_unique<SendStart>();
    start->job = std::move(job);
    start->sendBoxPath = SendBoxPath();
    brl::CopySendBox(*m_env.sendBox, *start->box);
    brl::FillSendLoopSettings(state, start->env, start->smime);
    start->servers = state.m_servers;
    // The send keeps the program's own priority: it waits on the server nearly all the time,
    // and a lowered priority lets every other program on a busy desktop delay each of its
    // wake-ups, which cut the rate to a fifth. The UI stays responsive on its own thread.
    m_thread = std::thread([this, start = std::move(start)]() mutable { RunSendThread(std::move(start)); });
}

void CSendCommand::OnSendStop()
{
    int running = brl::kSendRunning;
    m_env.state->m_sendState.compare_exchange_strong(running, brl::kSendStopRequested);
}

void CSendCommand::WaitForSend()
{
    while (m_running.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (m_thread.joinable())
        m_thread.join();
    // Reports queued by the thread's last steps.
    QCoreApplication::processEvents();
}

void CSendCommand::RunSendThread(std::unique_ptr<SendStart> start)
{
    brl::MainState& state = *m_env.state;
    auto onUi = [this](const std::function<void()>& fn) { brl::CallBlocking(this, fn); };

    // The send works on its own copy of the send box, so that it never waits for the UI
    // thread: the rows it takes out reach the shown send box with the next display. The
    // hand-off is declared before the copy is taken over, since the copy tells its observer
    // when it goes.
    std::shared_ptr<ProgressRelay> relay = m_relay;
    brl::RowRemovalHandOff handOff([relay](const std::vector<bool>& removed) {
        std::lock_guard lock(relay->mutex);
        relay->report.removals.push_back(removed);
    });
    const std::unique_ptr<brl::AddressListModel> box = std::move(start->box);
    brl::AddressListModel& loopBox = *box;
    CSendJob& job = start->job;
    const std::string& sendBoxPath = start->sendBoxPath;
    const int rows = loopBox.GetItemCount();
    loopBox.SetObserver(&handOff);

    const bool pending = IsReservationPending();
    if (job.m_tMode != 0 && !pending) {
        const std::string notice = std::string("テストモード送信です。\n"_sj)
                                   + (job.m_tMode == 1 ? "メールサーバーへの接続はしますが、メールは送信しません"_sj
                                                       : "メールサーバーへの接続もメールの送信もしません"_sj);
        if (brl::ShowMessage(notice, brl::MB_OKCANCEL | brl::MB_ICONINFORMATION) != brl::IDOK) {
            Finish();
            return;
        }
    }
    if (!pending && brl::ShowMessage(brl::Format("%d 件のメールを送信します"_sj, rows),
                                     brl::MB_OKCANCEL | brl::MB_ICONINFORMATION)
                        != brl::IDOK) {
        Finish();
        return;
    }

    // What the loop borrows of the settings was copied when the send started.
    brl::SendLoopEnv& env = start->env;
    const brl::SmimeSettings& smime = start->smime;
    brl::CSmimeSigner signer(smime);
    brl::CSmimeEncryptor encryptor(smime);
    env.signer = m_env.signer ? m_env.signer : &signer;
    // The send works on its own copy of the server entries: the settings dialog may change
    // the main window's entries while the send runs. What the session keeps of a password
    // prompt goes back to the entry of the same identity.
    brl::ServerTable* servers = &start->servers;
    env.servers = servers;
    env.session.prompt = m_env.prompt;
    env.session.saveSettings = [&state, servers, onUi] {
        bool saved = false;
        onUi([&] {
            TakeBackPasswords(*servers, state.m_servers, true);
            saved = SaveSettings(state.m_paths.m_dataFolder, state.m_settings, state.m_servers);
        });
        return saved;
    };
    env.encryptor = m_env.encryptor ? m_env.encryptor : &encryptor;
    env.reconnectPauseMs = m_env.reconnectPauseMs;
    env.timeoutSeconds = m_env.timeoutSeconds;
    // Counts, percentage and row wait in the relay for the display timer; the start and the
    // end of the send are shown at once.
    auto showSoon = [this, relay] {
        if (!std::exchange(relay->flushQueued, true))
            brl::CallQueued(this, [this] { ShowProgress(); });
    };
    env.showRow = [relay](int row) {
        std::lock_guard lock(relay->mutex);
        relay->report.row = row;
        relay->report.rowDirty = true;
    };
    env.progress = [relay, showSoon, &loopBox](int code, int done, int nextRow) {
        // The send thread is the only one that touches its copy of the list.
        std::string address;
        if (code == brl::kProgressCounts && nextRow >= 0 && nextRow < loopBox.GetItemCount())
            address = loopBox.GetItemText(nextRow, 1);
        std::lock_guard lock(relay->mutex);
        ProgressRelay::Report& r = relay->report;
        if (code == brl::kProgressStart || code == brl::kProgressEnd) {
            (code == brl::kProgressStart ? r.started : r.ended) = true;
            showSoon();
        } else if (code == brl::kProgressCounts) {
            r.done = done;
            r.nextRow = nextRow;
            r.address = std::move(address);
            r.countsDirty = true;
        } else {
            r.percent = code;
            r.percentDirty = true;
        }
    };

    const bool traced = job.m_lMode != 0;
    if (traced)
        StartCommLog(job.m_lMode, state.m_paths.m_dataFolder);
    std::string logPath;
    const std::string result = RunSendLoop(job, sendBoxPath, loopBox, state.m_sendState, env, &logPath);
    // The shown send box holds what send.txt holds before the result is read.
    onUi([&] {
        ShowProgress();
        TakeBackPasswords(*servers, state.m_servers, false);
    });
    // A timed send that is waiting gets no message; its reservation keeps its own record.
    if (!pending && !result.empty())
        brl::ShowMessage(result, brl::MB_ICONINFORMATION);
    if (traced)
        EndCommLog(job.m_tMode == 0 || job.m_tMode == 1);
    // A send of a timed reservation hands its end to the reservation.
    if (pending && IsReservationPending() && m_reservedSendEnded)
        m_reservedSendEnded(logPath);
    Finish(true);
}

void CSendCommand::TakeUpRowsInDoubt()
{
    // Nobody answers while a timed send is pending: the question waits for the next send or
    // the next open of the project.
    if (m_env.reloadSendBox && !IsReservationPending() && brl::FileExists(brl::SendBoxJournalPath(SendBoxPath())))
        m_env.reloadSendBox();
}

void CSendCommand::Finish(bool askAboutDoubt)
{
    brl::CallBlocking(this, [this, askAboutDoubt] {
        m_displayTimer->stop();
        ShowProgress();
        m_env.state->m_sendState = brl::kSendIdle;
        if (askAboutDoubt)
            TakeUpRowsInDoubt();
        if (m_env.sink)
            m_env.sink->UnlockControlsAfterSending();
    });
    m_running = false;
}

int CSendCommand::OnCopyToSendBox(bool all, bool ask)
{
    brl::MainState& state = *m_env.state;
    brl::AddressListModel* list = m_env.currentAddressList ? m_env.currentAddressList() : nullptr;
    if (state.m_viewMode != 10 || !list || m_running.load())
        return m_env.sendBox->GetItemCount();
    brl::SendBoxFillRequest request;
    request.all = all ? 1 : 0;
    request.ask = ask ? 1 : 0;
    request.contactFileColumn = m_env.contactFileColumn ? m_env.contactFileColumn() : -1;
    request.sendBoxPath = SendBoxPath();
    const int rows = FillSendBox(*list, *m_env.sendBox, request);
    if (m_env.sink)
        m_env.sink->SendBoxChanged();
    if (m_env.showSendListCounts)
        m_env.showSendListCounts();
    return rows;
}

void CSendCommand::OnViewCommLog()
{
    brl::OpenUrlWithDesktop(
        QUrl::fromLocalFile(QString::fromStdString(brl::ToSystemPath(GetCommLogPath(m_env.state->m_paths.m_dataFolder)))));
}

int CSendCommand::ClearSendBox()
{
    if (m_env.state->m_viewMode != 10 || m_running.load())
        return m_env.sendBox->GetItemCount();
    const int rows = brl::ClearSendBox(*m_env.sendBox, SendBoxPath());
    if (m_env.sink)
        m_env.sink->SendBoxChanged();
    if (m_env.showSendListCounts)
        m_env.showSendListCounts();
    return rows;
}

std::optional<std::string> CSendCommand::OnServerChoice(const std::string& chosen) const
{
    std::optional<std::string> address;
    for (const CServerEntry& entry : m_env.state->m_servers)
        if (!entry.m_srvIdent.empty() && entry.m_srvIdent == chosen)
            address = entry.m_srvMail;
    return address;
}

void CSendCommand::OnOpenSendLogFolder()
{
    const std::string folder = brl::JoinPath(m_env.state->m_paths.m_dataFolder, "Log");
    if (!brl::IsDirectory(folder)) {
        brl::ShowMessage("同報メールログファイルがありません"_sj, brl::MB_ICONINFORMATION);
        return;
    }
    if (m_env.openFolder)
        m_env.openFolder(folder);
    else
        brl::OpenUrlWithDesktop(QUrl::fromLocalFile(QString::fromStdString(brl::ToSystemPath(folder))));
}

namespace brl {

void RegisterSendCommands(CCommandRouter& router, CSendCommand& command)
{
    router.SetCommandHandler(kCmdSendStart, [&command](int) { command.OnSendStart(); });
    router.SetCommandHandler(kCmdSendStop, [&command](int) { command.OnSendStop(); });
    router.SetCommandHandler(kCmdSendStop2, [&command](int) { command.OnSendStop(); });
    router.SetCommandHandler(kCmdCopySelectedToSendBox, [&command](int) { command.OnCopyToSendBox(false); });
    router.SetCommandHandler(kCmdCopyAllToSendBox, [&command](int) { command.OnCopyToSendBox(true); });
    router.SetCommandHandler(kCmdOpenSendLogFolder, [&command](int) { command.OnOpenSendLogFolder(); });
    router.SetCommandHandler(kCmdClearSendBox, [&command](int) { command.ClearSendBox(); });
    router.SetCommandHandler(kCmdViewCommLog, [&command](int) { command.OnViewCommLog(); });
}

} // namespace brl
