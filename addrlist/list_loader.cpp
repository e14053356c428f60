// The address-list load pipeline and its worker threads.
#include "addrlist/list_loader.h"

#include "addrlist/address_list_model.h"
#include "addrlist/cond_file.h"
#include "addrlist/csv_format.h"
#include "addrlist/csv_loader.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/fs_names.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace brl {

// Turns a request to load an address list into a filled model and a stream of events.
// StartListLoad claims an idle slot, stores the request under the mutex and runs
// ListLoaderThreadProc inline or on a worker; that method takes one request and hands it to
// RunPipeline, which builds the base list, merges, filters and extracts. The slot's LoadState is
// the shared signal: idle, requested, running, then idle again, with a stop request possible in
// between that the loops poll through Stopped. Requests and workers are guarded by the mutex,
// which is released before pipeline work, joins and notices.
bool IsRemotePath(std::string_view path)
{
    return path.size() >= 6 && (path[0] == 'f' || path[0] == 'F') && (path[1] == 't' || path[1] == 'T') &&
           (path[2] == 'p' || path[2] == 'P') && path.substr(3, 3) == "://";
}

namespace {

// The import loops run in this order. The patterns given to CountUnrepresentableNames in
// RunPipeline repeat the same extensions and must change together with these.
constexpr std::string_view kFolderExtensions[] = {"eml", "vcf", "contact", "cer"};

bool Stopped(const AddressListModel& slot)
{
    return slot.LoadState.load(std::memory_order_acquire) == kLoadStopRequested;
}

// The lowest priority a thread can give itself without privileges.
void LowerThreadPriority()
{
    // Linux keeps the nice value per thread, so passing the thread id lowers the caller alone. It
    // must therefore run inside the worker, not on the thread that starts it.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
}

} // namespace

std::string ListCountStatusText(int rows)
{
    return Format("%d 件存在します"_sj, rows);
}

std::string SkippedNamesStatusText(int files)
{
    return Format("ファイル名に使えない文字があるため %d 件を読み込みませんでした"_sj, files);
}

bool RefuseWhileLoading(const AddressListModel& list)
{
    // A pending stop also refuses: the worker may still be changing rows until it stores idle.
    if (list.LoadState.load(std::memory_order_acquire) == kLoadIdle)
        return false;
    ShowMessage("現在読み込み中です"_sj, MB_ICONINFORMATION);
    return true;
}

bool RequestLoadStop(AddressListModel& list)
{
    int state = list.LoadState.load(std::memory_order_acquire);
    // A failed exchange reloads `state`, so a move from requested to running is retried, while a
    // load that has just gone idle ends the loop. An idle slot thus never receives a stop that its
    // next load would find.
    while (state == kLoadRunning || state == kLoadRequested) {
        if (list.LoadState.compare_exchange_weak(state, kLoadStopRequested))
            return true;
    }
    return state == kLoadStopRequested;
}

int ApplyListConditions(AddressListModel& list, const std::string& condPath, IListConditionEngine& engine,
                        const std::function<void(int)>& progress, std::vector<std::string>* warnings)
{
    ListConditionFile conditions;
    conditions.path = condPath;
    // A broken file adds a warning when the caller collects them, but does not end the run; the
    // script built below decides that.
    if (conditions.ReadCondFile(false) == ListConditionFile::ReadStatus::Broken && warnings)
        warnings->push_back(Format("%s\n%s"_sj, "条件ファイルが壊れています。"_sj, condPath.c_str()));
    const std::string script = conditions.BuildScript();
    if (script.empty())
        return 0;

    const int rows = list.GetItemCount();
    // A folder list offers one comment column, a CSV list as many as it has; they start at column
    // 4.
    const int n = list.IsCsvList ? list.CommentColumns : 1;
    if (progress)
        progress(0);
    ConditionRecipient recipient;
    recipient.comments.resize(static_cast<std::size_t>(n));
    int count = 0;
    int lastPercent = 0;
    for (int r = 0; r < rows && !Stopped(list); ++r) {
        // Widened before multiplying: row 30,000,000 times 100 exceeds a 32-bit int. With 3 rows
        // the values are 0, 33 and 66; 100 is not reported here.
        const int percent = static_cast<int>(static_cast<long long>(r) * 100 / rows);
        if (progress && percent != lastPercent) {
            lastPercent = percent;
            progress(percent);
        }
        // Cleared before the script is asked, so a selection left from earlier cannot pass for a
        // match. After a stop, the rows not reached keep their old selection.
        list.SetSelected(r, false);
        recipient.row = r;
        recipient.name = list.GetItemText(r, 2);
        recipient.address = list.GetItemText(r, 3);
        for (int c = 0; c < n; ++c)
            recipient.comments[static_cast<std::size_t>(c)] = list.GetItemText(r, 4 + c);
        if (engine.ScriptYieldsText(script, recipient, conditions.caseSensitive != 0, conditions.wildcards != 0)) {
            list.SetSelected(r, true);
            ++count;
        } else if (list.ShowAllMode) {
            list.MarkExcluded(r, kMarkNotSelected);
        }
    }
    return count;
}

int ApplyConditionsNow(CProject& project, AddressListModel& slot, const std::string& dataFolder,
                       IListConditionEngine& engine)
{
    // The flag goes into the live record too when the project points to one, so that both agree on
    // later loads.
    project.m_listCond = 1;
    if (project.m_live)
        project.m_live->m_listCond = 1;
    slot.ApplyConditions = 1;
    // Rows are only selected or marked here; removing the unselected ones is a step of
    // RunPipeline.
    return ApplyListConditions(slot, CondFilePath(dataFolder, project.m_name), engine);
}

ListLoader::ListLoader(ListLoadServices services) : m_services(std::move(services)) {}

// Stops are requested under the lock, but the wait comes after its release: a worker that has not
// yet taken its request needs the same mutex and could otherwise never end. The pending requests
// are visited as well because they can name slots outside the project slots.
ListLoader::~ListLoader()
{
    {
        std::lock_guard lock(m_mutex);
        for (AddressListModel* slot : m_slots)
            RequestLoadStop(*slot);
        for (auto& [slot, request] : m_requests)
            RequestLoadStop(*slot);
    }
    WaitForWorkers();
}

void ListLoader::SetProjectSlots(std::vector<AddressListModel*> slots)
{
    std::lock_guard lock(m_mutex);
    m_slots = std::move(slots);
}

void ListLoader::Notify(const ListLoadEvent& event) const
{
    if (m_services.notify)
        m_services.notify(event);
}

int ListLoader::StartListLoad(const std::string& path, AddressListModel& slot, const CProject& project, int inlineRun)
{
    Request request{path, project, {}};
    // Taken on the requesting thread and before the lock, so the worker filters by a copy and the
    // callback does not run while the mutex is held.
    if (m_services.notSendSnapshot)
        request.notSend = m_services.notSendSnapshot();
    {
        std::lock_guard lock(m_mutex);
        int expected = kLoadIdle;
        // The state change and the stored request share one lock, so a worker searching under the
        // mutex finds both or neither. A slot in any other state is refused with its earlier
        // request untouched.
        if (!slot.LoadState.compare_exchange_strong(expected, kLoadRequested))
            return 1;
        m_requests[&slot] = std::move(request);
    }
    // The inline run names its slot as preferred. A worker gets no slot and takes the first
    // request it finds, which may be another one than that which started it.
    if (inlineRun == 1 || (m_services.isReservationPending && m_services.isReservationPending())) {
        ListLoaderThreadProc(&slot);
        return 0;
    }
    PruneWorkers();
    // Shared by the thread and its Worker entry, so it stays valid wherever the entry is moved. It
    // is set after the last notice, which lets PruneWorkers join without waiting for a load.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, done] {
        LowerThreadPriority();
        ListLoaderThreadProc();
        done->store(true);
    });
    std::lock_guard lock(m_mutex);
    m_workers.push_back({std::move(thread), std::move(done)});
    return 0;
}

void ListLoader::PruneWorkers()
{
    // Finished threads are moved out under the lock and joined after it, since a joinable
    // std::thread must not be destroyed.
    std::vector<std::thread> finished;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            if (it->done->load()) {
                finished.push_back(std::move(it->thread));
                it = m_workers.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& t : finished)
        t.join();
}

void ListLoader::WaitForWorkers()
{
    // Repeats until a swap yields nothing, because a load may be started while the joins wait.
    // Joining happens without the mutex, which the workers need to take their requests.
    for (;;) {
        std::vector<Worker> workers;
        {
            std::lock_guard lock(m_mutex);
            workers.swap(m_workers);
        }
        if (workers.empty())
            return;
        for (auto& w : workers)
            if (w.thread.joinable())
                w.thread.join();
    }
}

bool ListLoader::HasRunningWorkers()
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_workers.begin(), m_workers.end(), [](const Worker& w) { return !w.done->load(); });
}

void ListLoader::ListLoaderThreadProc(AddressListModel* preferred)
{
    AddressListModel* slot = nullptr;
    Request request;
    std::vector<AddressListModel*> cancelled;
    {
        std::lock_guard lock(m_mutex);
        // Claims a candidate by moving it from requested to running and taking its request out of
        // the map. On failure the exchange leaves the actual state in `expected`, which tells a
        // cancelled request from others.
        auto take = [&](AddressListModel* candidate) {
            if (!candidate || !m_requests.count(candidate))
                return false;
            int expected = kLoadRequested;
            if (!candidate->LoadState.compare_exchange_strong(expected, kLoadRunning)) {
                // Stopped before any worker took it: the rows stay as they were.
                if (expected == kLoadStopRequested) {
                    m_requests.erase(candidate);
                    candidate->LoadState.store(kLoadIdle, std::memory_order_release);
                    cancelled.push_back(candidate);
                }
                return false;
            }
            slot = candidate;
            request = std::move(m_requests[candidate]);
            m_requests.erase(candidate);
            return true;
        };
        if (!take(preferred)) {
            bool found = false;
            for (AddressListModel* s : m_slots)
                if ((found = take(s)))
                    break;
            // A slot not among the project slots (a list loaded on its own) comes last.
            if (!found) {
                // The keys are copied first because take erases from m_requests, which would
                // invalidate an iterator walking the map.
                std::vector<AddressListModel*> rest;
                for (auto& [s, r] : m_requests)
                    rest.push_back(s);
                for (AddressListModel* s : rest)
                    if (take(s))
                        break;
            }
        }
    }
    // Reported after the lock is released, so a handler may call the loader again without blocking
    // on the mutex.
    for (AddressListModel* c : cancelled) {
        ListLoadEvent e;
        e.kind = ListLoadEvent::Kind::Finished;
        e.slot = c;
        e.stopped = true;
        e.rowCount = c->GetItemCount();
        Notify(e);
    }
    // Normal when the requests were cancelled or another thread took them.
    if (!slot)
        return;
    RunPipeline(*slot, request);
}

int ListLoader::MergeListFile(AddressListModel& slot, const std::string& path, bool add, CProject& project,
                              std::vector<std::string>& warnings)
{
    const int mode = add ? kReadAddedMerge : kReadRemovalMerge;
    int hidden = 0;
    if (slot.IsCsvList) {
        // A missing merge file is passed over without a warning.
        if (!FileExists(path) || IsDirectory(path))
            return 0;
        CsvLoadHooks hooks;
        CsvLoadResult r = LoadAddressList(path, slot, GetCsvSeparator(project), project, mode, hooks);
        // The path is added so that the user can tell which merge file a warning concerns.
        for (auto& w : r.warnings)
            warnings.push_back(Format("%s\n%s"_sj, w.c_str(), path.c_str()));
        return 0;
    }
    if (!IsDirectory(path) || !m_services.importFolder)
        return 0;
    for (std::string_view ext : kFolderExtensions) {
        if (Stopped(slot))
            break;
        int count = 0;
        if (!m_services.importFolder(path, ext, slot, project, mode, count, warnings)) {
            // A folder that cannot be searched stops the whole load, not just this entry: the
            // later steps see the stop and the Finished event reports it.
            slot.LoadState.store(kLoadStopRequested);
            break;
        }
        hidden += count;
    }
    return hidden;
}

void ListLoader::RunPipeline(AddressListModel& slot, Request& request)
{
    CProject& project = request.project;
    ListLoadEvent started;
    started.kind = ListLoadEvent::Kind::Started;
    started.slot = &slot;
    slot.Loaded = 1;
    Notify(started);

    auto progress = [this, &slot](int percent) {
        ListLoadEvent e;
        e.kind = ListLoadEvent::Kind::Progress;
        e.slot = &slot;
        e.value = percent;
        Notify(e);
    };
    progress(0);

    std::vector<std::string> warnings;
    const std::string condPath = CondFilePath(m_services.dataFolder, project.m_name);
    // The conditional operator binds last, so the flag is 1 only when the project asks for
    // extraction, a data folder is set and the file exists.
    slot.ApplyConditions = project.m_listCond && !m_services.dataFolder.empty() && FileExists(condPath) ? 1 : 0;

    // The base list.
    int hidden = 0;
    int skippedNames = 0;
    if (slot.IsCsvList) {
        CsvLoadHooks hooks;
        if (m_services.loadCustomisation)
            hooks.loadCustomisation = [this, &slot] { m_services.loadCustomisation(slot); };
        hooks.fetchRemote = m_services.fetchRemote;
        hooks.progress = progress;
        CsvLoadResult r = LoadAddressList(request.path, slot, GetCsvSeparator(project), project, kReadBaseList, hooks);
        warnings.insert(warnings.end(), r.warnings.begin(), r.warnings.end());
    } else {
        slot.DeleteAllItems();
        if (m_services.loadCustomisation)
            m_services.loadCustomisation(slot);
        slot.Changed = 0;
        // A folder of the FTP server is read from local copies of its files.
        std::string folder = request.path;
        if (IsRemotePath(folder)) {
            std::string local;
            if (m_services.fetchRemoteFolder && m_services.fetchRemoteFolder(request.path, local)) {
                folder = local;
            } else {
                warnings.push_back(Format("FTPサーバーの名簿フォルダを読み込めませんでした。\n%s"_sj, request.path.c_str()));
                // An empty folder name skips the imports below; the load itself goes on with an
                // empty list and the warning.
                folder.clear();
            }
        }
        for (std::string_view ext : kFolderExtensions) {
            if (folder.empty() || Stopped(slot) || !m_services.importFolder)
                break;
            int count = 0;
            if (!m_services.importFolder(folder, ext, slot, project, kReadBaseList, count, warnings)) {
                slot.LoadState.store(kLoadStopRequested);
                break;
            }
            hidden += count;
        }
        if (!Stopped(slot) && !IsRemotePath(request.path))
            skippedNames = CountUnrepresentableNames(request.path, ListFilter::FilesOnly,
                                                     {"*.eml", "*.vcf", "*.contact", "*.cer"});
    }

    if (!Stopped(slot)) {
        // Merge files; a list on an FTP server has none.
        if (!IsRemotePath(project.m_file)) {
            // Added files come before removal files, so a removal also meets the rows just added.
            if (!project.m_mpFileNG)
                for (const std::string& f : project.m_mpFile)
                    if (!f.empty() && !Stopped(slot))
                        hidden += MergeListFile(slot, f, true, project, warnings);
            if (!project.m_mmFileNG)
                for (const std::string& f : project.m_mmFile)
                    if (!f.empty() && !Stopped(slot))
                        hidden += MergeListFile(slot, f, false, project, warnings);
            if (!slot.IsCsvList) {
                slot.TrashCount = hidden;
                ListLoadEvent e;
                e.kind = ListLoadEvent::Kind::TrashCount;
                e.slot = &slot;
                e.value = hidden;
                Notify(e);
            }
        }
        // The not-send filters run to their end.
        if (project.m_nsnd) {
            ApplyNotSendAddresses(slot, request.notSend.addresses);
            ApplyNotSendDomains(slot, request.notSend.domains);
        }
        // The conditional extraction keeps the selected rows.
        if (slot.ApplyConditions) {
            std::unique_ptr<IListConditionEngine> engine;
            if (m_services.makeConditionEngine)
                engine = m_services.makeConditionEngine(project);
            if (engine) {
                ApplyListConditions(slot, condPath, *engine, progress, &warnings);
                // Rows are flagged first and removed in one call, so the indices stay valid during
                // the loop. If rows 1 and 3 of four are selected, 0 and 2 are flagged and two rows
                // remain, unselected. In show-all mode nothing is flagged.
                std::vector<bool> remove(static_cast<std::size_t>(slot.GetItemCount()), false);
                for (int r = slot.GetItemCount() - 1; r >= 0 && !Stopped(slot); --r) {
                    if (slot.IsSelected(r))
                        slot.SetSelected(r, false);
                    else if (!slot.ShowAllMode)
                        remove[static_cast<std::size_t>(r)] = true;
                }
                slot.RemoveRows(remove);
            } else {
                // Without an engine the list stays unfiltered, and the warning says so.
                warnings.push_back("条件抽出を実行できませんでした。"_sj);
            }
        }
    }

    ListLoadEvent finished;
    finished.kind = ListLoadEvent::Kind::Finished;
    finished.slot = &slot;
    finished.warnings = std::move(warnings);
    finished.csv = slot.IsCsvList;
    finished.csvCol = project.m_csvCol;
    finished.csvOrder = slot.CsvOrder;
    finished.rowCount = slot.GetItemCount();
    if (Stopped(slot)) {
        finished.stopped = true;
    } else {
        if (finished.rowCount > 0) {
            const int first = slot.FirstSelectedRow();
            // Without a selected row the focus falls to row 0; an empty or stopped list keeps -1.
            finished.focusRow = first >= 0 ? first : 0;
            finished.statusText = ListCountStatusText(finished.rowCount);
        } else if (FileExists(project.m_file) || IsDirectory(project.m_file)) {
            finished.statusText = "アイテムは存在しません"_sj;
        } else {
            finished.statusText = slot.IsCsvList ? "名簿ファイルが無効です"_sj : "名簿フォルダが無効です"_sj;
        }
        if (skippedNames > 0)
            finished.statusText += "　"_sj + SkippedNamesStatusText(skippedNames);
    }
    // Idle is stored before the notice so that its handler can start the next load at once. The
    // event is completed first, as the slot may belong to another load from here on.
    slot.LoadState.store(kLoadIdle, std::memory_order_release);
    Notify(finished);
}

} // namespace brl
