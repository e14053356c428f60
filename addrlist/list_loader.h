// The address-list load pipeline: the base list, added and removal merge files, the
// not-send filters and the conditional extraction, run on a worker per request (or on the
// calling thread while a timed send is pending). The worker fills the slot's model and
// reports through a callback; it never touches widgets.
#pragma once

#include "addrlist/condition_engine.h"
#include "addrlist/not_send_filter.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/project_record.h"

namespace brl {

// An "ftp://" list path (any case of the scheme).
bool IsRemotePath(std::string_view path);

class AddressListModel;

// Status texts of a finished load.
std::string ListCountStatusText(int rows);   // "%d 件存在します"
// The status line's report of files passed over because CP932 cannot hold their names.
std::string SkippedNamesStatusText(int files);

// The commands that change a list refuse while it loads: shows "現在読み込み中です"
// (information icon) and returns true when the list's LoadState is not idle.
bool RefuseWhileLoading(const AddressListModel& list);

// Asks a requested or running load of the list to stop (LoadState 2); the loader notices
// it between lines, merge entries and rows. Returns true while a stop is pending.
bool RequestLoadStop(AddressListModel& list);

struct ListLoadEvent {
    enum class Kind {
        Started,      // the worker took the slot: show its views, switch the redraw off
        Progress,     // value: percent of the file or of the extraction
        TrashCount,   // value: hidden items of a folder list (the trash button shows full or empty)
        Finished,     // the load ended (or stopped); the fields below are set
    };
    Kind kind = Kind::Started;
    AddressListModel* slot = nullptr;
    int value = 0;

    bool stopped = false;
    int rowCount = 0;
    int focusRow = -1;                  // the row to select and show; -1 for an empty list
    std::string statusText;             // CP932; empty when stopped
    std::vector<std::string> warnings;  // CP932 texts for a message box on the UI thread
    int csv = 0;                        // the project's Csv flag, for the live record
    int csvCol = 0;                     // CsvCol after the load (counted when it was -1)
    int csvOrder = 0;                   // name/address order in effect
};

// What the main window gives the loader. Every member may be empty.
struct ListLoadServices {
    std::string dataFolder;                                   // CP932
    std::function<bool()> isReservationPending;
    // Called on the requesting thread: the not-send lists as they stand.
    std::function<NotSendSnapshot()> notSendSnapshot;
    ListConditionEngineFactory makeConditionEngine;
    // Imports the files with the extension ("eml", "vcf", "contact", "cer") of a folder
    // into a folder list (mode 0 base, 1 added, 2 removal) with the load's copy of the project
    // record, counting hidden items into hiddenCount and adding what the user must hear of
    // (files that cannot be read) to warnings; false when the folder cannot be searched.
    std::function<bool(const std::string& folder, std::string_view extension, AddressListModel& list,
                       const CProject& project, int mode, int& hiddenCount, std::vector<std::string>& warnings)>
        importFolder;
    std::function<void(AddressListModel& list)> loadCustomisation;
    std::function<bool(const std::string& remotePath, std::string& localPath)> fetchRemote;
    // A list folder on the FTP server: its address files copied into a local folder of their
    // own, which stays while rows point into it. False when the server or folder cannot be had.
    std::function<bool(const std::string& remoteFolder, std::string& localFolder)> fetchRemoteFolder;
    // Events of the pipeline, called on the loader's thread; the UI queues them.
    std::function<void(const ListLoadEvent&)> notify;
};

// Runs the conditional extraction of cond.txt over the list: each row is unselected, then
// selected when the script yields text for it; in show-all mode a row not selected gets
// image 28 and the mark "C". Stops between rows when LoadState becomes 2. Returns the
// number of selected rows (0 and nothing selected when the script is empty).
int ApplyListConditions(AddressListModel& list, const std::string& condPath, IListConditionEngine& engine,
                        const std::function<void(int)>& progress = {},
                        std::vector<std::string>* warnings = nullptr);

// The conditional-extraction dialog's "apply now": turns the project's extraction on and
// selects the rows of the list that the project's cond.txt accepts. Returns their number.
int ApplyConditionsNow(CProject& project, AddressListModel& slot, const std::string& dataFolder,
                       IListConditionEngine& engine);

class ListLoader {
public:
    explicit ListLoader(ListLoadServices services);
    // Asks every running load to stop and waits for the workers.
    ~ListLoader();
    ListLoader(const ListLoader&) = delete;
    ListLoader& operator=(const ListLoader&) = delete;

    // The 50 project slots in project order; a worker takes the first one requested.
    void SetProjectSlots(std::vector<AddressListModel*> slots);

    // Returns 1 and does nothing when the slot is not idle. Else requests the load of
    // `path` with a copy of `project`, and runs it on the calling thread when inlineRun is
    // 1 or a timed send is pending, else on a new low-priority worker; returns 0.
    int StartListLoad(const std::string& path, AddressListModel& slot, const CProject& project,
                      int inlineRun);

    // The pipeline: takes the first slot requested (the preferred one when it is) and
    // loads it. Public for the inline run and for tests.
    void ListLoaderThreadProc(AddressListModel* preferred = nullptr);

    // Applies one merge entry: an existing file to a CSV list (add or remove), an existing
    // folder to a folder list. Returns the hidden items the folder imports counted.
    int MergeListFile(AddressListModel& slot, const std::string& path, bool add, CProject& project,
                      std::vector<std::string>& warnings);

    // Waits until every worker started so far has ended.
    void WaitForWorkers();
    // True while a worker has not ended: its last notice (the end of its load, which a
    // worker sends after the slot is idle again) may still be on its way.
    bool HasRunningWorkers();

private:
    struct Request {
        std::string path;
        CProject project;
        NotSendSnapshot notSend;
    };
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void Notify(const ListLoadEvent& event) const;
    void RunPipeline(AddressListModel& slot, Request& request);
    void PruneWorkers();

    ListLoadServices m_services;
    std::mutex m_mutex;
    std::vector<AddressListModel*> m_slots;
    std::map<AddressListModel*, Request> m_requests;
    std::vector<Worker> m_workers;
};

} // namespace brl
