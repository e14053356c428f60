// The main window's send-list checks, domain report and verified-domain cache.
#include "app/ui/main_window_checks.h"

#include "addrlist/address_check.h"
#include "addrlist/ui/color_list.h"
#include "addrlist/ui/error_check.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/view_modes.h"
#include "mail/cert_error_text.h"
#include "compose/body_files.h"
#include "compose/cond_analysis.h"
#include "compose/keywords.h"
#include "compose/merge_context.h"
#include "compose/send_box_fill.h"
#include "compose/ui/body_area.h"
#include "mail/smime_crypt.h"
#include "mail/smime_sign.h"
#include "send/send_info_check.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include <algorithm>

namespace brl {

namespace {

// The column of a list that holds the mail address.
int AddressColumnOf(int listId)
{
    // Column numbers count from 0. ReadCurrentList uses the result both for our own list models
    // and for plain Qt views, so a list with another layout needs a case of its own here.
    switch (listId) {
    case kWebSearchListId: return 2;
    case kNotSendListId: return 1;
    default: return 3;
    }
}

} // namespace

// A snapshot of the list under check. The index in rows is the row number in the list, blank rows
// included, so an error found at index 7 can select row 7 later. That holds only as long as the
// list isn't reordered.
struct MainWindowChecks::ListRows {
    int listId = 0;
    bool isCsv = true;
    bool available = true;   // false while the list loads
    std::vector<DomainCheckRow> rows;
};

MainWindowChecks::MainWindowChecks(CMain& window) : QObject(&window), m_window(window)
{
    CCommandRouter& router = window.Router();
    router.SetCommandHandler(kCmdCheckSendListAddresses, [this](int) { OnCheckSendListAddresses(); });
    router.SetCommandHandler(kCmdCheckSendListCertificates, [this](int) { OnCheckSendListCertificates(); });
    router.SetCommandHandler(kCmdCheckSendListDomains, [this](int) { OnCheckSendListDomains(); });
    router.SetCommandHandler(kCmdCheckSendInformation, [this](int) { OnCheckSendInformation(); });
    router.SetCommandHandler(kCmdReportDomainValidity, [this](int) { ReportDomainValidity(); });
    // The click was posted, so the error list may be gone by the time this runs; hence the test.
    // The row goes to the list the check was opened for, and SelectMainRows drops it when another
    // list is current.
    router.SetMessageCodeHandler(kMsgDeferredAction, kCodeSelectRowOnly, [this](std::intptr_t row) {
        if (m_errorList)
            SelectMainRows(m_errorList->ListId(), {static_cast<int>(row)});
    });
    // The message carries no file name. The handler reads m_clickedFile, so with two clicks
    // waiting, both select the rows of the later one.
    router.SetMessageCodeHandler(kMsgDeferredAction, kCodeSelectRowsOfFile, [this](std::intptr_t) {
        if (m_errorList)
            SelectRowsOfFile(m_errorList->ListId(), m_clickedFile);
    });
    router.SetMessageCodeHandler(kMsgDeferredAction, kCodeCloseErrorList, [this](std::intptr_t) { ReleaseErrorList(); });

    // The hook lets other code save the cache through mode 0; the load with mode 1 fills it once
    // at start.
    window.State().m_hooks.saveOkDomains = [this] { LoadSaveOkDomains(0); };
    LoadSaveOkDomains(1);
    // Installed on the application, so that Shift is tracked whichever widget has the focus. The
    // domain check reads the tracked value from its worker thread.
    qApp->installEventFilter(this);
}

MainWindowChecks::~MainWindowChecks()
{
    // The worker uses m_shiftHeld and the window's domain cache through pointers, so it has to be
    // joined before this object's members go. Destroying a std::thread that is still joinable
    // would also end the program.
    qApp->removeEventFilter(this);
    StopDomainCheck();
    ReleaseErrorList();
    delete m_sendInfo.data();
}

bool MainWindowChecks::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // For Shift itself the event type decides. For another key its modifier flags set the
        // value again, so a Shift release that never reached the application is put right at the
        // next key.
        if (key->key() == Qt::Key_Shift)
            m_shiftHeld = event->type() == QEvent::KeyPress;
        else
            m_shiftHeld = key->modifiers().testFlag(Qt::ShiftModifier);
    }
    // The filter only watches; returning true here would swallow the event.
    return false;
}

// ---- the verified-domain cache ----------------------------------------------------------

std::string MainWindowChecks::OkDomainPath() const
{
    return JoinPath(m_window.State().m_paths.m_dataFolder, "okdomain.txt");
}

// Mode 1 asks whether the domain is cached and mode 0 adds it. Only the result of mode 1 says
// anything about the domain: the other modes return true in every case.
bool MainWindowChecks::LookupOkDomain(int mode, const std::string& domain)
{
    OkDomainCache& cache = m_window.State().m_okDomains;
    if (mode == 1)
        return cache.Contains(domain);
    if (mode == 0)
        cache.Add(domain);
    return true;
}

// Mode 1 loads and mode 0 writes the cache back if it changed. Without a data folder neither
// happens, and the result is true all the same, so a caller can't tell a skipped save from a done
// one.
bool MainWindowChecks::LoadSaveOkDomains(int mode)
{
    if (m_window.State().m_paths.m_dataFolder.empty())
        return true;
    OkDomainCache& cache = m_window.State().m_okDomains;
    if (mode == 1)
        cache.Load(OkDomainPath());
    else if (mode == 0)
        cache.SaveIfChanged(OkDomainPath());
    return true;
}

// The inner call needs brl:: because this member hides the free function of the same name. When
// outputPath is set, the work file is left for the caller to remove, as ReportDomainValidity does.
MxLookupResult MainWindowChecks::CheckDomainMx(const std::string& address)
{
    const MainState& state = m_window.State();
    return brl::CheckDomainMx(address, state.m_paths.m_tempFolder, state.m_mxLookup);
}

// ---- the list under check ---------------------------------------------------------------

MainWindowChecks::ListRows MainWindowChecks::ReadCurrentList()
{
    ListRows out;
    out.listId = GetCurrentListId();
    const int column = AddressColumnOf(out.listId);
    MainWindowLists& lists = m_window.Lists();
    if (AddressListModel* model = lists.FindListEntry(out.listId)) {
        // A list still loading comes back with no rows and available false. Callers must test
        // available first, or they would take it for an empty list.
        if (model->LoadState.load() != kLoadIdle) {
            out.available = false;
            return out;
        }
        // Only a slot list whose IsCsvList is 0 counts as a folder list. A list outside the slots
        // is treated as CSV even when IsCsvList is 0, so its rows get no item file.
        out.isCsv = model->IsCsvList != 0 || !CListSlotTable::IsSlotId(out.listId);
        const int n = model->GetItemCount();
        out.rows.reserve(static_cast<std::size_t>(n));
        for (int r = 0; r < n; ++r)
            out.rows.push_back({std::string(model->GetItemText(r, column)),
                                out.isCsv ? std::string() : lists.ItemFile(out.listId, r)});
        return out;
    }
    // The mail lists and the web-search results are report lists without a model of ours.
    out.isCsv = false;
    // If the control isn't an item view or has no model, the result is an empty list that still
    // counts as available.
    if (auto* view = qobject_cast<QAbstractItemView*>(m_window.GetControl(out.listId)); view && view->model()) {
        const QAbstractItemModel* model = view->model();
        for (int r = 0, n = model->rowCount(); r < n; ++r)
            out.rows.push_back({FromQString(model->index(r, column).data().toString()), lists.ItemFile(out.listId, r)});
    }
    return out;
}

void MainWindowChecks::SelectMainRows(int listId, const std::vector<int>& rows)
{
    // Row numbers mean nothing in another list, and the user may have switched lists since the
    // check started.
    if (GetCurrentListId() != listId)
        return;
    CColorList* list = m_window.Lists().ColorList(listId);
    if (!list)
        return;
    AddressListModel& model = list->List();
    // A single row out of range leaves the selection as it was, but the longer form clears it
    // first. In a list of 3 rows, {5} changes nothing, {1, 5} selects row 1 alone, and an empty
    // vector clears the selection.
    if (rows.size() == 1) {
        if (rows[0] >= 0 && rows[0] < model.GetItemCount())
            list->SelectOnly(rows[0]);
        return;
    }
    model.SelectNone();
    for (int r : rows)
        if (r >= 0 && r < model.GetItemCount())
            model.SetSelected(r, true);
    // The selection was changed in the model directly, so the widget has to be brought in line
    // afterwards.
    list->SyncSelectionFromList();
}

void MainWindowChecks::SelectRowsOfFile(int listId, const std::string& file)
{
    if (GetCurrentListId() != listId || file.empty())
        return;
    // Several rows can share one item file, so all matches are collected. The search runs at the
    // time of the click and so still finds the item after its row has moved. Without a match the
    // empty vector clears the selection.
    std::vector<int> rows;
    MainWindowLists& lists = m_window.Lists();
    for (int r = 0, n = lists.RowCount(listId); r < n; ++r)
        if (lists.ItemFile(listId, r) == file)
            rows.push_back(r);
    SelectMainRows(listId, rows);
}

// ---- the error list ---------------------------------------------------------------------

void MainWindowChecks::ReleaseErrorList()
{
    // m_errorList turns null by itself when the dialog is deleted elsewhere, so a second release
    // does nothing. The flag set here is the one a running domain check watches as m_stop, so
    // closing the list also stops that check.
    if (m_errorList) {
        m_errorList->FinishedFlag()->store(true);
        m_errorList->hide();
        delete m_errorList.data();
    }
    m_errorList = nullptr;
}

// Replaces an earlier list, so a pointer to the previous dialog is dead after this call. The row
// callbacks keep the listId of the check and ignore clicks while another list is current.
CErrorCheck* MainWindowChecks::OpenErrorList(int mode, int listId)
{
    ReleaseErrorList();
    auto* dialog = new CErrorCheck(&m_window, mode, listId);
    m_errorList = dialog;
    dialog->onRowClicked = [this, listId](int row, const std::string& file) {
        if (GetCurrentListId() != listId)
            return;
        // With an existing item file the rows are found by file, which still works after the list
        // is sorted. Without one, as for CSV rows, only the row number is left to go by.
        if (!file.empty() && FileExists(file)) {
            m_clickedFile = file;
            m_window.Router().PostMessage(kMsgDeferredAction, kCodeSelectRowsOfFile, 0);
        } else {
            m_window.Router().PostMessage(kMsgDeferredAction, kCodeSelectRowOnly, row);
        }
    };
    dialog->onSelectAll = [this, listId](const std::vector<int>& rows) {
        if (GetCurrentListId() != listId)
            return;
        CColorList* list = m_window.Lists().ColorList(listId);
        if (!list)
            return;
        // Sets the model's selection itself instead of calling SelectMainRows, so even a single
        // row passes the clear-and-set steps here. Rows beyond the present end of the list are
        // skipped, since it may have shrunk.
        list->List().SelectNone();
        for (int r : rows)
            if (r >= 0 && r < list->List().GetItemCount())
                list->List().SetSelected(r, true);
        list->SyncSelectionFromList();
    };
    // Deleting list rows is the item editor's command; without it the button stays off.
    if (m_window.Router().HasCommandHandler(kCmdDeleteSelectedItems))
        dialog->onDeleteSelected = [this] { m_window.Router().PostCommand(kCmdDeleteSelectedItems); };
    // Called after the callbacks are set, so that the buttons are worked out with them in place.
    dialog->RefreshButtons();
    dialog->show();
    return dialog;
}

// ---- the checks -------------------------------------------------------------------------

bool MainWindowChecks::RefusedWhileBusy(const ListRows& list)
{
    // One check at a time: a running domain check owns the error list.
    if (m_running) {
        ShowMessage("ドメイン名の検査中です。"_sj, MB_ICONINFORMATION);
        return true;
    }
    if (!list.available) {
        ShowMessage("現在読み込み中です"_sj, MB_ICONINFORMATION);
        return true;
    }
    return false;
}

// Runs entirely on the UI thread. Unlike the domain check it needs no worker, as each address is
// only tested for its syntax.
void MainWindowChecks::OnCheckSendListAddresses()
{
    const ListRows list = ReadCurrentList();
    if (RefusedWhileBusy(list))
        return;
    // A list from an earlier check goes away even when this one finds nothing, so old errors never
    // stand beside a new result.
    ReleaseErrorList();
    int examined = 0;
    CErrorCheck* errors = nullptr;
    for (std::size_t r = 0; r < list.rows.size(); ++r) {
        const std::string& address = list.rows[r].address;
        if (address.empty())
            continue;
        // Blank addresses aren't counted, but r still advances over them. With 10 rows of which 2
        // are blank, the message says 8 while an error in the last row is still reported as row 9.
        ++examined;
        if (const int kind = CheckAddressSyntax(address); kind != kAddressValid) {
            // The window opens at the first error, so a list without errors gets just the message.
            if (!errors)
                errors = OpenErrorList(CErrorCheck::kModeAddresses, list.listId);
            errors->AddErrorRow(address, GetAddressErrorText(kind), static_cast<int>(r));
        }
    }
    if (!errors)
        ShowMessage(Format("エラーは発見できませんでした(%d件検査しました)"_sj, examined), MB_ICONINFORMATION);
    else
        errors->SetFinished();
}

void MainWindowChecks::OnCheckSendListCertificates()
{
    const ListRows list = ReadCurrentList();
    if (RefusedWhileBusy(list))
        return;
    ReleaseErrorList();
    int examined = 0;
    CErrorCheck* errors = nullptr;
    // A certificate belongs to the item file of a folder-list row; CSV rows have none.
    if (!list.isCsv) {
        for (std::size_t r = 0; r < list.rows.size(); ++r) {
            const DomainCheckRow& row = list.rows[r];
            // A row without an item file can't have its certificate looked up, and it isn't
            // counted either.
            if (row.file.empty())
                continue;
            ++examined;
            int error = 0;
            // Only the presence of a certificate matters; the returned object is released at once
            // and error is used for the text of the row.
            if (!FindContactCertificate(row.file, error)) {
                if (!errors)
                    errors = OpenErrorList(CErrorCheck::kModeCertificates, list.listId);
                errors->AddErrorRow(row.address, GetCertificateErrorText(error), static_cast<int>(r), row.file);
            }
        }
    }
    // An empty folder list fits neither branch, so the check then ends without a message.
    if (!errors && (!list.rows.empty() || list.isCsv))
        ShowMessage(Format("全てのアイテムに証明書が存在します(%d件検査しました)"_sj, examined), MB_ICONINFORMATION);
    else if (errors)
        errors->SetFinished();
}

namespace {

// The worker's view of the error list: every call is queued to the UI thread, so the
// worker never waits for the window (which may be waiting for the worker to end).
class QueuedReport : public IDomainCheckReport {
public:
    // The QPointer is only copied on the worker's side and is tested and used inside the queued
    // calls on the UI thread, where the dialog is deleted. Testing it on the worker would leave a
    // gap in which the dialog could go.
    QueuedReport(QObject* window, QPointer<CErrorCheck> dialog, std::function<void(int)> select)
        : m_window(window), m_dialog(dialog), m_select(std::move(select))
    {
    }
    void AddErrorRow(const std::string& address, const std::string& text, int row, const std::string& file) override
    {
        // Text and file are captured by value, because the worker moves on while the call still
        // waits in the queue.
        CallQueued(m_window, [d = m_dialog, address, text, row, file] {
            if (d)
                d->AddErrorRow(address, text, row, file);
        });
    }
    void ShowLookup(int row, const std::string& address) override
    {
        // The address shown and the selected row change in one call, so they always belong
        // together. Once the dialog is gone the main list's selection is left alone too.
        CallQueued(m_window, [d = m_dialog, select = m_select, row, address] {
            if (!d)
                return;
            d->SetStatusText(address);
            select(row);
        });
    }
    void SetStatusText(const std::string& text) override
    {
        CallQueued(m_window, [d = m_dialog, text] {
            if (d)
                d->SetStatusText(text);
        });
    }
    void ShowMessage(const std::string& text) override
    {
        // Doesn't depend on the dialog, so the message appears even after the error list was
        // closed. The brl:: is needed because the method hides the free function.
        CallQueued(m_window, [text] { brl::ShowMessage(text, MB_ICONINFORMATION); });
    }

private:
    QObject* m_window;
    QPointer<CErrorCheck> m_dialog;
    std::function<void(int)> m_select;
};

} // namespace

void MainWindowChecks::StopDomainCheck()
{
    // The flag comes before the join; the other way round the UI thread would wait for the whole
    // list to be looked up. A lookup already under way still has to return before the join does.
    if (m_stop)
        m_stop->store(true);
    if (m_worker.joinable())
        m_worker.join();
    // Cleared here as well, because the worker's own queued call that clears it may not have been
    // delivered yet.
    m_running = false;
}

void MainWindowChecks::OnCheckSendListDomains()
{
    ListRows list = ReadCurrentList();
    if (RefusedWhileBusy(list))
        return;
    // m_running is false here, but a worker that has ended stays joinable until it is joined, and
    // assigning a new std::thread over a joinable one terminates the program. The wait is short,
    // as that run is over.
    if (m_worker.joinable())
        m_worker.join();
    CErrorCheck* dialog = OpenErrorList(CErrorCheck::kModeDomains, list.listId);
    // The run shares the dialog's own flag, so StopDomainCheck and the release of the error list
    // both stop it through the same value.
    m_stop = dialog->FinishedFlag();
    const int listId = list.listId;
    // A starting value taken from the live keyboard or the tracked state. From here on the event
    // filter keeps it up to date while the worker reads it.
    m_shiftHeld = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier) || m_shiftHeld.load();

    // The run owns its rows, moved out of the snapshot, so the worker never reads the list on
    // screen. stop, shiftHeld and cache are bare pointers: the thread's copy of the shared flag
    // keeps the first alive, and the join in the destructor covers the other two.
    auto run = std::make_shared<DomainCheckRun>();
    run->rows = std::move(list.rows);
    run->stop = m_stop.get();
    run->shiftHeld = &m_shiftHeld;
    run->cache = &m_window.State().m_okDomains;
    // Folder and options are copied on the UI thread, so the lookup doesn't reach into the
    // window's state from the worker.
    const std::string temp = m_window.State().m_paths.m_tempFolder;
    const MxLookupOptions options = m_window.State().m_mxLookup;
    run->lookup = [temp, options](const std::string& address) {
        // The check needs only the result code, so the work file of each lookup is removed at once
        // and a long list doesn't fill the temporary folder.
        const MxLookupResult r = brl::CheckDomainMx(address, temp, options);
        if (!r.outputPath.empty())
            RemoveFile(r.outputPath);
        return r.result;
    };
    // Runs on the UI thread through the report's queue. The list test keeps the lookup from moving
    // the selection after the user has changed to another list.
    auto report = std::make_shared<QueuedReport>(this, QPointer<CErrorCheck>(dialog), [this, listId](int row) {
        if (GetCurrentListId() == listId)
            SelectMainRows(listId, {row});
    });
    // Set before the thread starts, so a second command is refused from this moment on.
    m_running = true;
    std::shared_ptr<std::atomic<bool>> stop = m_stop;
    // stop isn't used in the body; it is captured to keep the flag alive for run->stop after the
    // dialog has been deleted.
    m_worker = std::thread([this, run, report, stop, dialog = QPointer<CErrorCheck>(dialog)] {
        // The worker itself only waits for nslookup; at a lowered priority it would hand that
        // priority to every nslookup it starts, which a busy machine then starves past its
        // time-out.
        RunDomainCheck(*run, *report);
        // Queued behind the rows already reported, so the dialog is marked finished only after its
        // last error row was added.
        CallQueued(this, [this, dialog] {
            m_running = false;
            if (dialog)
                dialog->SetFinished();
        });
    });
}

// Looks up the selected rows one after the other on the UI thread, with a message for each. It
// refuses to run beside the background check, but a list still loading ends it silently.
void MainWindowChecks::ReportDomainValidity()
{
    if (m_running) {
        ShowMessage("ドメイン名の検査中です。"_sj, MB_ICONINFORMATION);
        return;
    }
    const ListRows list = ReadCurrentList();
    if (!list.available)
        return;
    std::vector<int> selected;
    // Our own lists keep the selection in their model, the mail and web-search lists in the Qt
    // view, so each kind is read in its own way.
    if (AddressListModel* model = m_window.Lists().FindListEntry(list.listId)) {
        for (int r = 0, n = model->GetItemCount(); r < n; ++r)
            if (model->IsSelected(r))
                selected.push_back(r);
    } else if (auto* view = qobject_cast<QAbstractItemView*>(m_window.GetControl(list.listId));
               view && view->selectionModel()) {
        for (const QModelIndex& index : view->selectionModel()->selectedRows())
            selected.push_back(index.row());
        // selectedRows() promises no order; sorting makes the messages follow the list from top to
        // bottom.
        std::sort(selected.begin(), selected.end());
    }
    // Read once before the loop, so letting go of Shift at the first message box doesn't change
    // how the later results are shown.
    const bool shift = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier) || m_shiftHeld.load();
    for (int r : selected) {
        // The rows and the selection were read in separate steps, so the index is checked before
        // it is used.
        if (r < 0 || r >= static_cast<int>(list.rows.size()))
            continue;
        const std::string& address = list.rows[static_cast<std::size_t>(r)].address;
        const MxLookupResult result = CheckDomainMx(address);
        std::string output;
        // The output is read and the file removed before the result is looked at, so the early
        // returns below leave no work file behind.
        if (!result.outputPath.empty()) {
            ReadWholeFile(result.outputPath, output);
            RemoveFile(result.outputPath);
        }
        // These two results end the whole command instead of repeating the same message for every
        // selected row. Other failures concern just the one address, and the loop goes on.
        if (result.result == kMxWorkFileInvalid) {
            ShowMessage("作業ファイルが無効です"_sj, MB_ICONINFORMATION);
            return;
        }
        if (result.result == kMxInitFailed) {
            ShowMessage("初期化に失敗しました。"_sj, MB_ICONSTOP);
            return;
        }
        // Nothing was looked up for a bad address: its fault says why.
        if (output.empty())
            output = GetDomainCheckErrorText(result.result);
        // Shift adds the lookup's output to a valid result only; an invalid one shows its details
        // in either case.
        if (result.result == 0)
            ShowMessage(shift ? Format("有効ドメイン [%s]\n\n%s"_sj, address.c_str(), output.c_str())
                              : Format("有効ドメイン [%s]"_sj, address.c_str()),
                        MB_ICONINFORMATION);
        else
            ShowMessage(Format("無効ドメイン [%s]\n\n%s"_sj, address.c_str(), output.c_str()), MB_ICONINFORMATION);
    }
}

} // namespace brl

namespace brl {

// Collects facts about the present job in SendInfoFacts, through a trial merge and a trial
// signature on copies, and turns them into rows at the end. Nothing is sent.
void MainWindowChecks::OnCheckSendInformation()
{
    MainWindowBody* body = m_window.Body();
    CProject* project = m_window.Lists().CurrentProjectLive();
    if (!body || !project)
        return;
    // Deleting a null pointer is harmless, so this also covers the first run and a window that is
    // already gone. There is only ever one result window.
    delete m_sendInfo.data();
    auto* window = new CNTCheck(&m_window, false, false);
    m_sendInfo = window;
    window->show();

    MainState& state = m_window.State();
    SendInfoFacts facts;
    facts.sendBoxRows = state.m_sendBox.GetItemCount();
    body->GatherJob(facts.job, true);
    CSendJob& job = facts.job;
    facts.externalBody = job.m_htmlMode == 1;
    facts.listIsCsv = project->m_csv != 0;
    facts.attachments = !job.m_attf.empty();
    // The test for an empty m_srvr keeps a job without a server from matching an entry whose
    // identifier is empty as well.
    for (const CServerEntry& entry : state.m_servers)
        if (!job.m_srvr.empty() && entry.m_srvIdent == job.m_srvr)
            facts.serverKnown = true;

    // The merge of the previewed recipient, in a context of this check's own: a running
    // send's bits are never touched.
    BodyArea& area = body->Area();
    // Loading the recipient and merging change merged, while job keeps the values as gathered. The
    // later tests for conditions and signing read job for that reason.
    CSendJob merged = job;
    MergeSettings settings;
    // The signature files live in the mail root, where the settings page writes them.
    settings.dataFolder = state.m_paths.m_mailRoot;
    settings.fontFace = state.m_settings.m_fontmf;
    // Has to be copied before settings is moved into ctx below; afterwards settings no longer
    // holds usable values.
    MergeSettings condSettings = settings;
    condSettings.condWildcards = state.m_settings.m_condWCardT;
    condSettings.condCaseSensitive = state.m_settings.m_condUpLowT;
    MergeContext ctx(std::move(settings));
    bool haveRecipient = false;
    // While the list loads, no recipient is read. The merge below still runs, but the conditions
    // stay unchecked.
    if (AddressListModel* list = m_window.Lists().CurrentAddressList(); list && list->LoadState.load() == kLoadIdle) {
        RecipientListChoice choice;
        LoadRecipientIntoJob(merged, -1, *list, state.m_sendBox, false, 0, choice);
        haveRecipient = true;
    }
    facts.htmlBody = area.Kind() == kBodyHtml;
    // Taken after the recipient was loaded, since a plain body comes from merged. An HTML body is
    // read from the editing area instead.
    std::string bodyText = facts.htmlBody ? area.HtmlBodySource() : merged.m_body;

    // The body's conditions for the same recipient, before the merge changes the record.
    if (job.m_textCond && !job.m_speed && haveRecipient) {
        CSendJob condJob = merged;
        condJob.m_body = bodyText;
        // A context of its own, so that working out the conditions adds nothing to the check bits
        // and insert count read from ctx later.
        MergeContext condCtx(condSettings);
        const CondAnalysis analysis = AnalyzeConditions(condJob, ConditionBodyOf(condJob, condCtx), condCtx,
                                                        condSettings.condWildcards, condSettings.condCaseSensitive);
        // Stays false when this block is skipped, which keeps "not checked" apart from "checked
        // without fault".
        facts.conditionsChecked = true;
        facts.conditionsFaulty = analysis.error != 0;
    }
    int ok = 1;
    // With a mail file as the body there is no text to hand over; the merge then gets a null
    // pointer and has only the path.
    const std::string* text = area.Kind() == kBodyMailFile ? nullptr : &bodyText;
    ApplyConditionsAndMerge(area.CurrentPath(), text, facts.htmlBody, ok, merged, ctx, 0);
    // The subject goes through the same ctx as the body, and the bits and the count are read only
    // after both, so a problem in either one shows up.
    MergeKeywords(2, 0, 0, merged.m_subject, ok, merged, ctx);
    facts.checkBits = ctx.CheckBits();
    facts.insertCount = ctx.InsertCount();
    if (facts.htmlBody) {
        // What a text-only receiver reads: the text preview of the body area.
        body->ShowBodyPreview();
        // Read after ShowBodyPreview, which has to fill the control first. If the control isn't a
        // plain text edit, textPreview stays empty.
        if (auto* preview = qobject_cast<QPlainTextEdit*>(m_window.GetControl(6079)))
            facts.textPreview = FromQString(preview->toPlainText());
    }

    if (job.m_digitalSign && !job.m_signName.empty() && !facts.externalBody) {
        SmimeSettings smime;
        smime.attachCertificate = state.m_settings.m_dSign[0] != 0;
        int signedOk = 1;
        // Signs a short test text, so the certificate is tried for real without touching the mail
        // itself.
        facts.signError = SignFileWithCertificate(1, job.m_signName, "test\r\n", signedOk, smime);
        // A failure that comes without a text gets one here; an empty signError would otherwise
        // look like success.
        if (facts.signError.empty() && !signedOk)
            facts.signError = "NG";
        facts.signKeyUsage = CertAllowsDigitalSignature(job.m_signName) != 0;
        facts.signPrivateKey = HasCertificatePrivateKey(job.m_signName) != 0;
    }

    // The window was shown before the checks began, so its rows appear together only now, once the
    // facts are complete.
    for (const SendInfoRow& row : BuildSendInfoRows(facts))
        window->AddRow({}, row.item, row.result);
}

} // namespace brl
