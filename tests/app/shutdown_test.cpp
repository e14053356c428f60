// The end of a run without widgets: close questions in order, stops and retries, saves,
// clean-up of temporary files and the run marker.
#include "app/main_timers.h"
#include "app/shutdown.h"
#include "platform/sjis_literal.h"
#include "tests/app/app_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using brl::test::DataFolder;
using brl::test::IniValue;
using brl::test::StartWithoutWindow;

// Plays the end of a run on a MainState that has no window: RunCloseRequest and ConfirmExit decide
// whether the program may close, CleanUpAtExit and SaveAtSessionEnd write and delete what a run
// leaves on disk. The fixture starts a new state in a temporary home for each test, and the tests
// steer it through load and send states, settings bits and the callbacks in m_hooks. Timer
// requests are only recorded, so a retry is played by calling RunCloseRequest again, and
// MessageCapture answers and records the message boxes. The two MainTimers tests need no fixture
// and ask the timer rules of a plain MainState.
struct TimerCall {
    int id;
    int ms;
    bool operator==(const TimerCall&) const = default;
};

// Members are built in the order they stand here and destroyed in reverse, so home has to stay
// first: StartWithoutWindow runs in the initialiser of state, when the temporary home must already
// be in place, and state is gone before home is torn down.
class ShutdownTest : public ::testing::Test {
protected:
    brl::test::TempHome home;
    std::unique_ptr<brl::MainState> state = StartWithoutWindow();
    // Nothing clears this within a test, so a check of its size or content covers the requests
    // made since the test began.
    std::vector<TimerCall> timers;
    brl::SetTimerFunction setTimer = [this](int id, int ms) { timers.push_back({id, ms}); };

    // Adds a named project with a list slot; returns its slot index.
    int AddProject(int record, const std::string& name)
    {
        // Record 0 belongs to the sample project that a first start creates, so callers pass 1 or
        // higher to leave it alone.
        CProject& project = state->m_projects.m_projects[record];
        project.Init(state->m_servers[0]);
        project.m_name = name;
        // The project's folder is made before the slots are refreshed, because the slot takes a
        // folder path from which custom.txt is later written and read.
        brl::CreateDirectories(brl::JoinPath(state->m_paths.m_projectFolder, name));
        state->m_listSlots.RefreshProjectSlots(state->m_projects, state->m_paths.m_projectFolder, 0);
        // The slot pointer is read only after the refresh, which ties projects to slots.
        return state->m_listSlots.IndexOf(project.m_listSlot);
    }
};

// Message texts are compared as whole strings, so both constants carry the _sj suffix to have the
// same byte encoding as the texts the program shows.
const std::string kStandby = "スタンバイ中です。このまま終了するとタイマー予約が実行されません。\nプログラムを終了しますか？"_sj;
const std::string kBodyChanged = "メール本文に変更があります、現在の内容を破棄してプログラムを終了しますか？"_sj;

TEST_F(ShutdownTest, NothingPendingClosesWithoutQuestions)
{
    brl::test::MessageCapture capture;
    EXPECT_EQ(brl::RunCloseRequest(*state, setTimer), brl::CloseResult::Close);
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_TRUE(timers.empty());
    // The flag is raised by the request that ends in Close, not by the caller.
    EXPECT_EQ(state->m_closingFlag.load(), 1);
}

TEST_F(ShutdownTest, QuestionsComeInOrderAndCancelStays)
{
    // The order of these two calls matters for the last check below, where Alpha is expected
    // before Beta in the list of names.
    const int slotA = AddProject(1, "Alpha");
    const int slotB = AddProject(2, "Beta");
    // One hook for each question ConfirmExit can ask; with all three answering yes, the number of
    // captured messages tells how far the questions got.
    state->m_hooks.isReservationPending = [] { return true; };
    state->m_hooks.isBodyModified = [] { return true; };
    state->m_hooks.isAddressListChanged = [&](int slot) { return slot == slotA || slot == slotB; };

    {
        // Cancel on the first question ends the sequence: the body and the address lists are still
        // changed, yet one message is recorded and the result is 0.
        brl::test::MessageCapture capture(brl::IDCANCEL);
        EXPECT_EQ(brl::ConfirmExit(*state, setTimer), 0);
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(capture.messages[0].text, kStandby);
        EXPECT_EQ(capture.messages[0].flags, unsigned(brl::MB_OKCANCEL | brl::MB_ICONINFORMATION));
        EXPECT_EQ(capture.messages[0].caption, "Brelvane Mailer");
    }
    {
        // A new capture starts with no messages, so the count of 3 belongs to this call alone. The
        // hooks still report the same pending work, and OK to each question gives 1.
        brl::test::MessageCapture capture(brl::IDOK);
        EXPECT_EQ(brl::ConfirmExit(*state, setTimer), 1);
        ASSERT_EQ(capture.messages.size(), 3u);
        EXPECT_EQ(capture.messages[0].text, kStandby);
        EXPECT_EQ(capture.messages[1].text, kBodyChanged);
        // Every changed list is named, not only the first.
        EXPECT_EQ(capture.messages[2].text,
                  "名簿に変更があります、現在の内容を破棄してプログラムを終了しますか？\n\nAlpha\nBeta"_sj);
    }
}

TEST_F(ShutdownTest, BusyListLoadersAreStoppedAndTheCloseRetried)
{
    brl::test::MessageCapture capture;
    // One loader is already running and the other merely requested; both count as busy and both
    // are moved to the stop request.
    state->m_slotLists[3].LoadState = brl::kLoadRunning;
    state->m_slotLists[7].LoadState = brl::kLoadRequested;
    EXPECT_EQ(brl::RunCloseRequest(*state, setTimer), brl::CloseResult::Stay);
    EXPECT_EQ(state->m_slotLists[3].LoadState.load(), brl::kLoadStopRequested);
    EXPECT_EQ(state->m_slotLists[7].LoadState.load(), brl::kLoadStopRequested);
    // Two busy loaders still lead to a single timer request, with a delay of 300 ms.
    EXPECT_EQ(timers, (std::vector<TimerCall>{{brl::kTimerCloseRetry, 300}}));

    // The retry while the loaders still stop waits again; once they ended, it closes.
    EXPECT_EQ(brl::RunCloseRequest(*state, setTimer), brl::CloseResult::Stay);
    // The loaders stand at the stop request, which still counts as busy, so the second attempt
    // adds a second timer entry to the first.
    EXPECT_EQ(timers.size(), 2u);
    // No loader thread runs here, so the test itself sets the idle state that a loader reaches
    // when it ends.
    state->m_slotLists[3].LoadState = brl::kLoadIdle;
    state->m_slotLists[7].LoadState = brl::kLoadIdle;
    EXPECT_EQ(brl::RunCloseRequest(*state, setTimer), brl::CloseResult::Close);
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(ShutdownTest, RunningSendIsAskedToStopAndTheWindowStays)
{
    brl::test::MessageCapture capture;
    // A running send is handled unlike a running list load: the request turns the state into a
    // stop request, but the close is not tried again by itself.
    state->m_sendState = brl::kSendRunning;
    EXPECT_EQ(brl::RunCloseRequest(*state, setTimer), brl::CloseResult::Stay);
    EXPECT_EQ(state->m_sendState.load(), brl::kSendStopRequested);
    // A repeated request while the send is stopping must leave the stop request as it is, neither
    // restarting the send nor closing over it.
    EXPECT_EQ(brl::RunCloseRequest(*state, setTimer), brl::CloseResult::Stay);
    EXPECT_EQ(state->m_sendState.load(), brl::kSendStopRequested);
    // Both requests returned Stay without asking for a timer, so after a send the close has to be
    // requested anew.
    EXPECT_TRUE(timers.empty());
    state->m_sendState = brl::kSendIdle;
    EXPECT_EQ(brl::RunCloseRequest(*state, setTimer), brl::CloseResult::Close);
}

TEST_F(ShutdownTest, WebSearchAndCsvToolAndDisplayWorker)
{
    brl::test::MessageCapture capture;
    int cancelled = 0;
    int stopped = 0;
    // The hooks capture these flags by reference, so changing a flag between two requests changes
    // what the next one finds.
    bool searching = true;
    bool displayBusy = true;
    state->m_hooks.isWebSearchRunning = [&] { return searching; };
    // Clearing the flag inside the cancel lets the next request get past the web search and reach
    // the CSV tool.
    state->m_hooks.cancelWebSearch = [&] { ++cancelled; searching = false; };
    EXPECT_EQ(brl::RunCloseRequest(*state, setTimer), brl::CloseResult::Stay);
    EXPECT_EQ(cancelled, 1);

    // A cancel that returns false keeps the window open; one that returns true lets the request go
    // on to the display worker.
    state->m_hooks.cancelCsvTool = [] { return false; };
    EXPECT_EQ(brl::RunCloseRequest(*state, setTimer), brl::CloseResult::Stay);
    state->m_hooks.cancelCsvTool = [] { return true; };

    state->m_hooks.isDisplayWorkerBusy = [&] { return displayBusy; };
    state->m_hooks.stopDisplayWorker = [&] { ++stopped; };
    // A busy display worker gives RetryLater instead of Stay, and its timer is set to 100 ms where
    // the list loaders use 300.
    EXPECT_EQ(brl::RunCloseRequest(*state, setTimer), brl::CloseResult::RetryLater);
    // The hook was set after the earlier requests had returned, so both calls come from the single
    // request above.
    EXPECT_EQ(stopped, 2);
    // One entry in total shows that the web search and the CSV tool asked for no timer.
    EXPECT_EQ(timers, (std::vector<TimerCall>{{brl::kTimerCloseRetry, 100}}));
    displayBusy = false;
    EXPECT_EQ(brl::RunCloseRequest(*state, setTimer), brl::CloseResult::Close);
}

TEST_F(ShutdownTest, HideToTrayOnlyWithATrayToComeBackThrough)
{
    brl::test::MessageCapture capture;
    // Bit 0x100 of m_bpFlag asks for hiding instead of closing, and bit 0x2 of m_bpFlag2 would
    // override it, so it is cleared first. With no hideToTray hook set, the request closes all the
    // same.
    state->m_settings.m_bpFlag |= 0x100;
    state->m_settings.m_bpFlag2 &= ~0x2;
    EXPECT_EQ(brl::RunCloseRequest(*state, setTimer), brl::CloseResult::Close);

    state->m_hooks.hideToTray = [] { return true; };
    // The request before this one already returned Close, yet this one is judged afresh and hides
    // the window.
    EXPECT_EQ(brl::RunCloseRequest(*state, setTimer), brl::CloseResult::HiddenToTray);

    // Bit 0x2 of BpFlag2 makes the next close a real one, once.
    state->m_settings.m_bpFlag2 |= 0x2;
    EXPECT_EQ(brl::RunCloseRequest(*state, setTimer), brl::CloseResult::Close);
    EXPECT_EQ(state->m_settings.m_bpFlag2 & 0x2, 0);
}

TEST_F(ShutdownTest, CloseDuringStartUpSavesNothingButRemovesTheMarker)
{
    brl::CleanUpAtExit(*state);   // a normal first run leaves its settings
    // The right side runs before the assignment frees the old state, so for a moment both exist.
    // The first run therefore has to be cleaned up beforehand, or its marker would still be there
    // when the second one starts.
    state = StartWithoutWindow();
    const std::string ini = brl::JoinPath(DataFolder(), "Ini.txt");
    std::string before;
    // Read after the second start, so that anything the start itself writes is already part of the
    // comparison.
    ASSERT_TRUE(brl::ReadWholeFile(ini, before));
    state->m_startingUp = 1;
    // A save would write this value under the Interval key, so equal bytes before and after show
    // that the clean-up left Ini.txt alone.
    state->m_settings.m_interval = 99;
    const std::string marker = state->RunMarkerPath();
    ASSERT_TRUE(brl::FileExists(marker));
    brl::CleanUpAtExit(*state);
    std::string after;
    ASSERT_TRUE(brl::ReadWholeFile(ini, after));
    EXPECT_EQ(after, before);
    EXPECT_FALSE(brl::FileExists(marker));
}

TEST_F(ShutdownTest, SessionEndSavesAndRemovesTheMarker)
{
    state->m_settings.m_interval = 17;
    const std::string marker = state->RunMarkerPath();
    ASSERT_TRUE(brl::FileExists(marker));
    brl::SaveAtSessionEnd(*state);
    EXPECT_EQ(IniValue(brl::JoinPath(DataFolder(), "Ini.txt"), "Interval"), "17");
    // The count of runs goes up here just as it does in CleanUpAtExit, from 0 to 1 after a first
    // run.
    EXPECT_EQ(IniValue(brl::JoinPath(DataFolder(), "Ini.txt"), "FirstStart"), "1");
    EXPECT_FALSE(brl::FileExists(marker));
}

TEST_F(ShutdownTest, TemporaryFilesGoOnlyInsideTheDataFolder)
{
    const std::string temp = brl::JoinPath(DataFolder(), "Temp");
    // The clean-up is expected to leave no plain file in Temp whatever its name, while the ICON
    // folder in it and the file beside it stay.
    for (const char* name : {"Temp.txt", "Tempn3.htm", "scratch.eml"})
        ASSERT_TRUE(brl::WriteFileAtomic(brl::JoinPath(temp, name), "x"));
    ASSERT_TRUE(brl::CreateDirectories(brl::JoinPath(temp, "ICON")));
    const std::string kept = brl::JoinPath(DataFolder(), "okdomain.txt");
    ASSERT_TRUE(brl::WriteFileAtomic(kept, "example.com\r\n"));

    // The system's temporary folder holds files of the same names: they are not ours.
    const std::string systemTemp = brl::JoinPath(home.Root(), "systmp");
    ASSERT_TRUE(brl::CreateDirectories(systemTemp));
    // The last argument replaces a value already set, so code that asks for the system's temporary
    // folder gets this one during the test.
    setenv("TMPDIR", systemTemp.c_str(), 1);
    ASSERT_TRUE(brl::WriteFileAtomic(brl::JoinPath(systemTemp, "Temp.txt"), "other"));

    brl::CleanUpAtExit(*state);
    std::vector<std::string> left;
    // FilesOnly keeps the ICON folder out of the listing, which is why the result can be empty
    // although the folder survives.
    ASSERT_TRUE(brl::ListDirectory(temp, left, brl::ListFilter::FilesOnly));
    EXPECT_TRUE(left.empty());
    EXPECT_TRUE(brl::IsDirectory(brl::JoinPath(temp, "ICON")));
    EXPECT_TRUE(brl::FileExists(kept));

    // A state that never learnt its data folder deletes nothing anywhere.
    brl::MainState blank;
    brl::CleanUpAtExit(blank);
    // Checked after both clean-ups, so it holds for the state with a data folder and for the blank
    // one.
    EXPECT_TRUE(brl::FileExists(brl::JoinPath(systemTemp, "Temp.txt")));
    // The environment belongs to the whole process, and the folder named here lies in this test's
    // own home, so later tests must not see it.
    unsetenv("TMPDIR");
}

TEST_F(ShutdownTest, BodyHistoryGoesBackAsItWasRead)
{
    // No history at start: none is made up at the end.
    const std::string path = brl::JoinPath(DataFolder(), "texthist.txt");
    brl::CleanUpAtExit(*state);
    EXPECT_FALSE(brl::FileExists(path));

    // The test creates neither of these two files, yet both entries must come back: the history is
    // not pruned of paths that are missing.
    ASSERT_TRUE(brl::WriteFileAtomic(path, "/b/old.txt\r\n/b/gone.htm\r\n"));
    // The history is read at start, so a new state is needed to pick up the file written above.
    state = StartWithoutWindow();
    EXPECT_TRUE(state->m_bodyHistoryLoaded);
    brl::CleanUpAtExit(*state);
    std::string bytes;
    ASSERT_TRUE(brl::ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, "/b/old.txt\r\n/b/gone.htm\r\n");

    // The body combo's entries as they stand: folders left out, up to the first empty one.
    state = StartWithoutWindow();
    const std::string folder = brl::JoinPath(DataFolder(), "Text");
    // Traced through the save: new.txt is kept, the Text folder is skipped, old.htm is kept, the
    // empty entry ends the list and after.txt is never reached, which leaves two lines.
    state->m_bodyHistory = {"/b/new.txt", folder, "/b/old.htm", "", "/b/after.txt"};
    brl::CleanUpAtExit(*state);
    ASSERT_TRUE(brl::ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, "/b/new.txt\r\n/b/old.htm\r\n");
}

TEST_F(ShutdownTest, OpenProjectListsKeepTheirCustomisation)
{
    const int slot = AddProject(1, "Alpha");
    state->m_listSlots[slot].m_custom.m_backColor = 0x123456;
    brl::CleanUpAtExit(*state);
    // A new slot that knows nothing but the folder path, so the colour compared below can come
    // only from custom.txt and not from memory.
    CListSlot reread;
    reread.m_folderPath = state->m_listSlots[slot].m_folderPath;
    ASSERT_TRUE(brl::FileExists(brl::JoinPath(reread.m_folderPath, "custom.txt")));
    ASSERT_TRUE(LoadListCustomisation({}, reread));
    EXPECT_EQ(reread.m_custom.m_backColor, 0x123456);
}

TEST(MainTimers, MarkReadOnlyForMailFolderViews)
{
    brl::MainState state;
    struct Case {
        int viewMode;
        int listId;
        int paneHidden;
        bool expected;
    };
    // Mode and list id count together: mode 10 marks the mail for list 1030 but not for 21003. The
    // last row repeats the second with the content pane hidden, which turns true into false.
    const Case cases[] = {
        {0, 1030, 0, true},  {1, 1030, 0, true},     {6, 1031, 0, true}, {7, 41000, 0, true},
        {10, 1030, 0, true}, {10, 21003, 0, false},  {14, 42000, 0, false}, {2, 1038, 0, false},
        {4, 1034, 0, false}, {1, 1030, 1, false},
    };
    for (const Case& c : cases) {
        state.m_viewMode = c.viewMode;
        state.m_contentPaneHidden = c.paneHidden;
        EXPECT_EQ(brl::ShouldMarkShownMailRead(state, c.listId), c.expected) << c.viewMode << " " << c.listId;
    }
    // The flags are judged per list: 0x10000 rules out the mark for list 1030 but not for 21000.
    EXPECT_TRUE(brl::NeedsReadMark(1030, 0x10));
    EXPECT_FALSE(brl::NeedsReadMark(1030, 0x10000));
    EXPECT_FALSE(brl::NeedsReadMark(1030, 0x400000));
    EXPECT_TRUE(brl::NeedsReadMark(21000 + 0, 0x10000));
    EXPECT_FALSE(brl::NeedsReadMark(1031, 0x1));
}

TEST(MainTimers, PeriodicTimerRunsOnOnlyWhileBusy)
{
    brl::MainState state;
    // The interval is in minutes and the delay in milliseconds, so 5 becomes 300000; a delay of 0
    // means that the timer is not to run on.
    state.m_settings.m_interval = 5;
    state.m_settings.m_bpFlag = 0x2;
    EXPECT_EQ(brl::PeriodicTimerDelay(state), 0);
    state.m_sendState = brl::kSendRunning;
    EXPECT_EQ(brl::PeriodicTimerDelay(state), 5 * 60000);
    // The send still runs here, so this shows that bit 0x2 is needed as well as the work.
    state.m_settings.m_bpFlag = 0;
    EXPECT_EQ(brl::PeriodicTimerDelay(state), 0);
    state.m_settings.m_bpFlag = 0x2;
    state.m_sendState = brl::kSendIdle;
    // The send is idle again, so the hook alone is enough to count as busy.
    state.m_hooks.isPeriodicWorkBusy = [] { return true; };
    EXPECT_EQ(brl::PeriodicTimerDelay(state), 5 * 60000);
}

} // namespace
