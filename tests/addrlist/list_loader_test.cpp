// The list load pipeline: stage order and marks, merge switches, status texts, the worker
// thread, refusals and stop requests, and the conditional extraction through its interface.
#include "addrlist/address_list_model.h"
#include "addrlist/cond_file.h"
#include "addrlist/list_loader.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"
#include "tests/addrlist/addrlist_test_util.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <set>
#include <thread>

namespace brl {
namespace {

using V = std::vector<std::string>;

// What the engine double was asked (the engine itself lives for one run only).
struct EngineLog {
    // Counts engine constructions, so 0 proves that a load never asked for an engine.
    int made = 0;
    // A set, because the same script is passed in for row after row; one entry means that one
    // script served the whole list.
    std::set<std::string> scripts;
    bool lastCase = false;
    bool lastWildcards = true;
    V lastComments;
};

// Stands in for the condition engine: selects the rows the predicate accepts.
class FakeEngine : public IListConditionEngine {
public:
    // The log is held by reference and must outlive the engine, which the loader may destroy at
    // the end of a run. The fixture therefore owns it.
    FakeEngine(std::function<bool(const ConditionRecipient&)> accept, EngineLog& log)
        : m_accept(std::move(accept)), m_log(log)
    {
        ++m_log.made;
    }
    // The script text is recorded but not evaluated. The answer comes from the predicate alone, so
    // a test's predicate has to agree with the conditions it writes.
    bool ScriptYieldsText(std::string_view script, const ConditionRecipient& r, bool caseSensitive,
                          bool wildcards) override
    {
        m_log.scripts.insert(std::string(script));
        m_log.lastCase = caseSensitive;
        m_log.lastWildcards = wildcards;
        m_log.lastComments.assign(r.comments.begin(), r.comments.end());
        return m_accept(r);
    }

private:
    std::function<bool(const ConditionRecipient&)> m_accept;
    EngineLog& m_log;
};

class ListLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        data = home.DataHome() + "/Brelvane";
        std::filesystem::create_directories(data + "/Project/P1");
        test::InitCsvSlot(slot);
        slot.ListFolder = data + "/Project/P1";
        // Each stage has a row to act on: n is a not-send address, d has a not-send domain, c
        // carries the comment "skip", m is named by the removal files, and the last row repeats
        // a's address. With only the not-send and duplicate checks at work, 7 rows become 4: a, b,
        // c, m.
        project = test::FreshProject(Write("base.csv", "a@x.jp,A,c1\r\n"
                                                       "b@x.jp,B,c1\r\n"
                                                       "n@x.jp,N,c1\r\n"
                                                       "d@spam.jp,D,c1\r\n"
                                                       "c@x.jp,C,skip\r\n"
                                                       "m@x.jp,M,c1\r\n"
                                                       "a@x.jp,A2,c1\r\n"));
    }

    // Returns the full path, so a call can be assigned straight to one of the project's file
    // fields.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = data + "/" + name;
        test::WriteFileBytes(path, bytes);
        return path;
    }

    // Writes the condition file and switches the extraction on; a load needs both. A failed
    // assertion in here leaves only this helper, and the calling test carries on.
    void WriteConditions()
    {
        ListConditionFile f;
        f.path = CondFilePath(data, "P1");
        f.wildcards = 1;
        f.caseSensitive = 0;
        // This one cell becomes the script line `#IF <COMMENT1> != "skip"` that the stage test
        // expects.
        f.Cell(0, 0) = {1, 2, 1, "skip"};
        ASSERT_EQ(f.WriteCondFile(1), 1);
        project.m_listCond = 1;
    }

    // The callbacks capture the fixture and read notSend and accept when they are called, so a
    // loader built from them must not outlive the test.
    ListLoadServices Services()
    {
        ListLoadServices s;
        s.dataFolder = data;
        s.notSendSnapshot = [this] { return notSend; };
        s.makeConditionEngine = [this](const CProject&) -> std::unique_ptr<IListConditionEngine> {
            return std::make_unique<FakeEngine>(accept, engineLog);
        };
        s.notify = [this](const ListLoadEvent& e) {
            // Events may arrive from a worker thread, so the list and the thread ids are changed
            // under one lock.
            std::lock_guard lock(eventsMutex);
            events.push_back(e);
            eventThreads.insert(std::this_thread::get_id());
        };
        return s;
    }

    // Requires the last event to be the Finished one. It reads without the lock, so call it only
    // once no worker is running; the reference is valid until events is changed.
    const ListLoadEvent& Finished()
    {
        EXPECT_FALSE(events.empty());
        EXPECT_EQ(events.back().kind, ListLoadEvent::Kind::Finished);
        return events.back();
    }

    test::TempHome home;
    std::string data;
    AddressListModel slot;
    CProject project;
    NotSendSnapshot notSend{{"n@x.jp"}, {"spam.jp"}};
    // The counterpart in C++ of the condition in WriteConditions: a row fails only if its first
    // comment is "skip", and a row without comments passes.
    std::function<bool(const ConditionRecipient&)> accept = [](const ConditionRecipient& r) {
        return r.comments.empty() || r.comments[0] != "skip";
    };
    EngineLog engineLog;
    std::mutex eventsMutex;
    std::vector<ListLoadEvent> events;
    std::set<std::thread::id> eventThreads;
};

TEST_F(ListLoaderTest, StagesRunInOrderAndMarkInShowAllMode)
{
    WriteConditions();
    // Entry 3 is filled while the test leaves entries 0 to 2 alone, so the merge must look beyond
    // the first entry.
    project.m_mpFile[3] = Write("add.csv", "z@x.jp,Z,c1\r\n");
    project.m_mmFile[0] = Write("rm.csv", "m@x.jp\r\n");
    slot.ShowAllMode = 1;
    ListLoader loader(Services());
    // With 1 as the last argument the load runs on this thread, so its results can be checked as
    // soon as the call returns.
    ASSERT_EQ(loader.StartListLoad(project.m_file, slot, project, 1), 0);

    V marks;
    for (int r = 0; r < slot.GetItemCount(); ++r)
        marks.push_back(test::Addr(slot, r) + ":" + std::string(slot.GetItemText(r, 1)) + ":" +
                        std::to_string(slot.GetImage(r)));
    // Show-all mode keeps the rows a filtered load drops and marks them in column 1 with image 28.
    // Rows that would be sent to have image 27. The merged z comes after the base rows and has a
    // mark of its own, but still image 27.
    EXPECT_EQ(marks, (V{"a@x.jp::27", "b@x.jp::27", "n@x.jp:N:28", "d@spam.jp:D:28", "c@x.jp:C:28", "m@x.jp:M:28",
                        "a@x.jp:U:28", "z@x.jp:m:27"}));
    EXPECT_EQ(engineLog.made, 1);
    EXPECT_EQ(engineLog.scripts, (std::set<std::string>{"#IF <COMMENT1> != \"skip\"\r\n\t#SendMail\r\n#END\r\n"}));
    EXPECT_FALSE(engineLog.lastCase);
    EXPECT_TRUE(engineLog.lastWildcards);
    EXPECT_EQ(engineLog.lastComments, (V{"c1"}));
    EXPECT_EQ(slot.LoadState.load(), kLoadIdle);
    EXPECT_EQ(slot.Loaded, 1);
    EXPECT_EQ(slot.ApplyConditions, 1);
    // 7 base rows plus the merged one; marked rows are counted too.
    EXPECT_EQ(Finished().statusText, "8 件存在します"_sj);
    EXPECT_EQ(events.front().kind, ListLoadEvent::Kind::Started);
}

// The same stages without show-all: n, d, c, m and the second a are removed from the 7 base rows,
// which leaves 2, and z makes 3.
TEST_F(ListLoaderTest, FilteredResultWithoutShowAll)
{
    WriteConditions();
    project.m_mpFile[0] = Write("add.csv", "z@x.jp,Z,c1\r\n");
    project.m_mmFile[9] = Write("rm.csv", "m@x.jp\r\n");
    ListLoader loader(Services());
    loader.StartListLoad(project.m_file, slot, project, 1);
    EXPECT_EQ(test::Addresses(slot), (V{"a@x.jp", "b@x.jp", "z@x.jp"}));
    EXPECT_EQ(slot.FirstSelectedRow(), -1);   // the extraction's selection is cleared
    const ListLoadEvent& f = Finished();
    EXPECT_EQ(f.statusText, "3 件存在します"_sj);
    EXPECT_EQ(f.focusRow, 0);
    EXPECT_EQ(f.csvCol, 1);
    EXPECT_EQ(f.csv, 1);
    EXPECT_TRUE(f.warnings.empty());
}

TEST_F(ListLoaderTest, MergeSwitchesAndRemoteLists)
{
    // Turns the not-send check off, so n and d stay in the list. The duplicate check still runs,
    // and a appears once.
    project.m_nsnd = 0;
    project.m_mpFile[0] = Write("add.csv", "z@x.jp,Z\r\n");
    project.m_mmFile[0] = Write("rm.csv", "b@x.jp\r\n");
    project.m_mmFile[1] = data + "/missing.csv";   // skipped without a message
    // Blocks the additions only: z is absent below, while rm.csv still removes b.
    project.m_mpFileNG = 1;
    {
        ListLoader loader(Services());
        loader.StartListLoad(project.m_file, slot, project, 1);
    }
    EXPECT_EQ(test::Addresses(slot), (V{"a@x.jp", "n@x.jp", "d@spam.jp", "c@x.jp", "m@x.jp"}));

    // A list on an FTP server gets no merge files at all.
    project.m_mpFileNG = 0;
    project.m_file = "ftp://lists/base.csv";
    ListLoadServices s = Services();
    const std::string copy = data + "/copy.csv";
    // Plays the download: it puts a local copy in place and hands its path back through the second
    // parameter.
    s.fetchRemote = [&](const std::string&, std::string& local) {
        std::filesystem::copy_file(data + "/base.csv", copy, std::filesystem::copy_options::overwrite_existing);
        local = copy;
        return true;
    };
    ListLoader loader(std::move(s));
    loader.StartListLoad(project.m_file, slot, project, 1);
    // 7 rows less the duplicate. Additions are allowed again, yet z is missing and b is back, so
    // neither kind of merge file was read.
    EXPECT_EQ(slot.GetItemCount(), 6);
    EXPECT_EQ(test::Addr(slot, 1), "b@x.jp");
}

TEST_F(ListLoaderTest, StatusTextsOfEmptyLists)
{
    struct Case {
        std::string file;
        int csv;
        const char* status;
    } cases[] = {
        {data + "/empty.csv", 1, "アイテムは存在しません"},
        {data + "/none.csv", 1, "名簿ファイルが無効です"},
        {data + "/nofolder", 0, "名簿フォルダが無効です"},
        {data + "/Project", 0, "アイテムは存在しません"},
    };
    Write("empty.csv", "");
    for (const auto& c : cases) {
        // The csv flag decides whether a missing path is reported as an invalid list file or an
        // invalid list folder.
        slot.InitAddressList(kFirstSlotListId, c.csv, 0);
        project.m_file = c.file;
        // Without this, a load that sent no event would be judged by the Finished event of the
        // case before.
        events.clear();
        ListLoader loader(Services());
        loader.StartListLoad(c.file, slot, project, 1);
        EXPECT_EQ(slot.GetItemCount(), 0);
        EXPECT_EQ(Finished().statusText, std::string(Utf8ToCp932(c.status))) << c.file;
        EXPECT_EQ(Finished().focusRow, -1);
    }
}

// An enabled extraction with no script matches no row, so a filtered load ends up empty instead of
// unfiltered.
TEST_F(ListLoaderTest, EmptyScriptSelectsNothing)
{
    ListConditionFile f;
    f.path = CondFilePath(data, "P1");
    ASSERT_EQ(f.WriteCondFile(1), 1);   // no enabled cell: no script
    project.m_listCond = 1;
    {
        ListLoader loader(Services());
        loader.StartListLoad(project.m_file, slot, project, 1);
    }
    EXPECT_EQ(slot.GetItemCount(), 0);
    EXPECT_EQ(Finished().statusText, "アイテムは存在しません"_sj);

    // In show-all mode the rows stay, unmarked by the extraction.
    slot.ShowAllMode = 1;
    ListLoader loader(Services());
    loader.StartListLoad(project.m_file, slot, project, 1);
    EXPECT_EQ(slot.GetItemCount(), 7);
    EXPECT_EQ(slot.GetItemText(4, 1), "");
}

TEST_F(ListLoaderTest, ApplyNowSelectsTheMatchingRows)
{
    WriteConditions();
    // WriteConditions switched the extraction on. Off again, the load keeps c, and
    // ApplyConditionsNow has a row to leave unselected.
    project.m_listCond = 0;
    ListLoader loader(Services());
    loader.StartListLoad(project.m_file, slot, project, 1);
    ASSERT_EQ(slot.GetItemCount(), 4);   // a, b, c, m
    FakeEngine engine(accept, engineLog);
    // Returns the number of rows selected, here a, b and m, and switches the project's extraction
    // on as a side effect.
    EXPECT_EQ(ApplyConditionsNow(project, slot, data, engine), 3);
    EXPECT_EQ(project.m_listCond, 1);
    EXPECT_EQ(slot.ApplyConditions, 1);
    EXPECT_TRUE(slot.IsSelected(0));
    EXPECT_FALSE(slot.IsSelected(2));   // c: its comment is "skip"
    EXPECT_EQ(slot.GetItemCount(), 4);  // nothing is removed
}

// The project flag alone is not enough: without the file no engine is made and the slot records
// that no conditions were applied.
TEST_F(ListLoaderTest, WithoutCondFileThereIsNoExtraction)
{
    project.m_listCond = 1;
    ListLoader loader(Services());
    loader.StartListLoad(project.m_file, slot, project, 1);
    EXPECT_EQ(slot.ApplyConditions, 0);
    EXPECT_EQ(engineLog.made, 0);
    EXPECT_EQ(slot.GetItemCount(), 4);   // a, b, c, m: duplicate, not-send and domain rows out
}

TEST_F(ListLoaderTest, WorkerThreadLoadsAndRefusesASecondRequest)
{
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    ListLoadServices s = Services();
    // Holds the worker in the middle of its load until the test releases it, so the checks for a
    // busy slot do not depend on timing.
    s.loadCustomisation = [&](AddressListModel&) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
    };
    ListLoader loader(std::move(s));
    AddressListModel other;
    test::InitCsvSlot(other);
    loader.SetProjectSlots({&other, &slot});
    ASSERT_EQ(loader.StartListLoad(project.m_file, slot, project, 0), 0);
    // The slot is busy until the worker is done: a second request is refused.
    EXPECT_EQ(loader.StartListLoad(project.m_file, slot, project, 0), 1);
    // Must exist before the refusal, whose message box text it collects.
    test::MessageCapture capture;
    EXPECT_TRUE(RefuseWhileLoading(slot));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "現在読み込み中です"_sj);
    EXPECT_FALSE(RefuseWhileLoading(other));
    {
        // Changed under the mutex so that the worker cannot test the flag, miss the notification
        // and then sleep for good.
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    // The slot and eventThreads are read without a lock below, so the worker has to be finished
    // first.
    loader.WaitForWorkers();
    EXPECT_EQ(slot.LoadState.load(), kLoadIdle);
    EXPECT_EQ(slot.GetItemCount(), 4);
    EXPECT_EQ(other.Loaded, 0);
    EXPECT_EQ(eventThreads.count(std::this_thread::get_id()), 0u);
}

// The last argument 0 would normally start a worker. A pending reservation overrides it, so the
// rows are checked without waiting.
TEST_F(ListLoaderTest, PendingReservationRunsOnTheCallingThread)
{
    ListLoadServices s = Services();
    s.isReservationPending = [] { return true; };
    ListLoader loader(std::move(s));
    ASSERT_EQ(loader.StartListLoad(project.m_file, slot, project, 0), 0);
    EXPECT_EQ(slot.GetItemCount(), 4);
    EXPECT_EQ(eventThreads, (std::set<std::thread::id>{std::this_thread::get_id()}));
}

TEST_F(ListLoaderTest, StopRequestEndsTheLoad)
{
    // Stopped while loading: later stages are skipped and the slot returns to idle.
    ListLoadServices s = Services();
    project.m_mpFile[0] = Write("add.csv", "z@x.jp,Z\r\n");
    // The stop is requested from within the load, at a point where the slot is certain to be
    // loading, so the request is accepted.
    s.loadCustomisation = [](AddressListModel& list) { EXPECT_TRUE(RequestLoadStop(list)); };
    {
        ListLoader loader(std::move(s));
        loader.StartListLoad(project.m_file, slot, project, 1);
    }
    EXPECT_EQ(slot.LoadState.load(), kLoadIdle);
    // Neither the base rows nor z from the merge file are left in the slot.
    EXPECT_EQ(slot.GetItemCount(), 0);
    EXPECT_TRUE(Finished().stopped);
    EXPECT_EQ(Finished().statusText, "");

    // A slot whose stop is still pending accepts no new load.
    ListLoader loader(Services());
    // Set by hand to imitate a stop that no load has acted on yet. It is put back to idle below,
    // where a stop request has nothing to stop and returns false.
    slot.LoadState = kLoadStopRequested;
    EXPECT_EQ(loader.StartListLoad(project.m_file, slot, project, 1), 1);
    slot.LoadState = kLoadIdle;
    EXPECT_FALSE(RequestLoadStop(slot));
}

TEST_F(ListLoaderTest, FolderListsUseTheFolderImports)
{
    slot.InitAddressList(kFirstSlotListId, 0, 0);
    project.m_file = data + "/Project";
    project.m_csv = 0;
    project.m_mmFile[0] = data;   // a removal folder
    V calls;
    ListLoadServices s = Services();
    // Stands in for the folder reader. It logs each call as extension plus mode, for example
    // "eml0", and adds a single row, for the eml import of the list folder.
    s.importFolder = [&](const std::string& folder, std::string_view ext, AddressListModel& list, const CProject&,
                         int mode, int& hidden, std::vector<std::string>&) {
        calls.push_back(std::string(ext) + std::to_string(mode));
        if (mode == 0 && ext == "eml")
            list.AppendRow({"", "", "n", "mail@x.jp", "subject", "date", "", ""});
        // Only the vcf imports report hidden files, 2 for the list folder and 2 for the removal
        // folder, which gives the TrashCount of 4.
        hidden = ext == "vcf" ? 2 : 0;
        return folder == data + "/Project" || mode == 2;
    };
    ListLoader loader(std::move(s));
    loader.StartListLoad(project.m_file, slot, project, 1);
    // The list folder is read first, with mode 0 for four extensions, then the removal folder with
    // mode 2 in the same order.
    EXPECT_EQ(calls, (V{"eml0", "vcf0", "contact0", "cer0", "eml2", "vcf2", "contact2", "cer2"}));
    EXPECT_EQ(slot.TrashCount, 4);
    // The event may stand anywhere among those sent, so the whole list is searched for the final
    // total.
    bool sawTrash = false;
    for (const auto& e : events)
        sawTrash |= e.kind == ListLoadEvent::Kind::TrashCount && e.value == 4;
    EXPECT_TRUE(sawTrash);
    EXPECT_EQ(Finished().statusText, "1 件存在します"_sj);
}

} // namespace
} // namespace brl
