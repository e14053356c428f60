// The start-up sequence without widgets: data folder, settings, projects, run marker.
#include "app/shutdown.h"
#include "app/startup.h"
#include "compose/body_files.h"
#include "platform/profile.h"
#include "platform/sjis_literal.h"
#include "tests/app/app_test_util.h"

#include <gtest/gtest.h>

namespace {

using brl::test::DataFolder;
using brl::test::IniValue;
using brl::test::StartWithoutWindow;

// Starts the program without a window over a temporary data folder, ends it and starts it again,
// to check what one run hands to the next. CleanUpAtExit writes settings and projects into the
// data folder, and the next StartWithoutWindow reads and corrects them; a run dropped without that
// clean-up leaves its marker behind, by which a later start knows of the abnormal end. Some tests
// write the settings files themselves before the start, to plant values that need correcting. The
// last tests call single functions for window limits, title and colour tone.
class StartupTest : public ::testing::Test {
protected:
    brl::test::TempHome home;
    brl::test::MessageCapture capture;

    static std::string ProjectFolder(std::string_view name)
    {
        return brl::JoinPath(DataFolder(), "Project", name);
    }
};

TEST_F(StartupTest, EmptyDataFolderGetsTreeSampleProjectAndRunMarker)
{
    auto state = StartWithoutWindow();

    for (const char* sub : {"Mail", "Mail/Attf", "Mail/Temp", "Project", "Text", "TextCtl", "Timer", "Job", "Temp"})
        EXPECT_TRUE(brl::IsDirectory(brl::JoinPath(DataFolder(), sub))) << sub;
    const std::string marker = state->RunMarkerPath();
    EXPECT_EQ(brl::ParentPath(marker), brl::JoinPath(DataFolder(), "Mail"));
    EXPECT_TRUE(brl::FileExists(marker));
    EXPECT_FALSE(state->m_previousRunAbnormal);
    EXPECT_EQ(state->m_runState, 0);
    // Has to be back at 0 once the start is done, because a clean-up while it is set saves no
    // settings.
    EXPECT_EQ(state->m_startingUp, 0);

    const std::string sample(brl::kDefaultProjectName);
    // A reference into the first state, still read after the next start, so state has to live
    // until the end of the test.
    const CProject& record = state->m_projects.m_projects[0];
    EXPECT_EQ(record.m_name, sample);
    // Stops the test here on a null slot, as the next line reads through the pointer.
    ASSERT_NE(record.m_listSlot, nullptr);
    EXPECT_EQ(state->m_currentListId, record.m_listSlot->m_controlId);
    EXPECT_EQ(record.m_file, brl::JoinPath(ProjectFolder(sample), "Sample.csv"));
    EXPECT_EQ(record.m_prjText, brl::JoinPath(DataFolder(), "Text", "Sample.txt"));
    for (const char* file : {"Sample.csv", "cond.txt", "info.txt"})
        EXPECT_TRUE(brl::FileExists(brl::JoinPath(ProjectFolder(sample), file))) << file;
    EXPECT_TRUE(brl::FileExists(record.m_prjText));
    CSendJob control;
    // Subject, priority and the like are not in the body text but in a control file of its own,
    // whose path is worked out from the text's path and the data folder.
    ASSERT_TRUE(ReadBodyControlFile(GetBodyControlPath(record.m_prjText, DataFolder()), control));
    EXPECT_EQ(control.m_subject, "メール本文のサンプル"_sj);
    EXPECT_EQ(control.m_priority, 1);
    EXPECT_EQ(control.m_textCond, 1);
    EXPECT_TRUE(capture.messages.empty());

    // A normal end writes the settings and the sample project, and removes the marker.
    brl::CleanUpAtExit(*state);
    std::string ini;
    ASSERT_TRUE(brl::ReadWholeFile(brl::JoinPath(DataFolder(), "Ini.txt"), ini));
    // A search backwards from position 0 can match only at the very start, so the result is 0 just
    // when the version is the first line.
    EXPECT_EQ(ini.rfind("Ver=1.17\r\n", 0), 0u);
    EXPECT_EQ(IniValue(brl::JoinPath(DataFolder(), "Ini.txt"), "FirstStart"), "1");
    EXPECT_TRUE(brl::FileExists(brl::JoinPath(DataFolder(), "Iniv.txt")));
    EXPECT_FALSE(brl::FileExists(marker));
    EXPECT_EQ(IniValue(brl::JoinPath(ProjectFolder(sample), "Inifile.txt"), "File"), record.m_file);
    EXPECT_EQ(IniValue(brl::JoinPath(DataFolder(), "Inifile.txt"), "LastProj"), sample);
    // The default of -1 tells a missing entry from the stored style 2.
    EXPECT_EQ(brl::GetProfileInt(brl::kProfileSection, brl::kProfileStyle, -1), 2);

    // The next start finds its settings and its project again and makes no new sample.
    auto next = StartWithoutWindow();
    // The count read back is that of the runs ended so far; it goes up at the clean-up, so this
    // run writes 2 when it ends.
    EXPECT_EQ(next->m_settings.m_firstStart, 1);
    EXPECT_FALSE(next->m_projects.m_defaultProjectCreated);
    EXPECT_EQ(next->m_projects.m_projects[0].m_name, sample);
    EXPECT_EQ(next->m_projects.m_projects[0].m_file, record.m_file);
    EXPECT_FALSE(next->m_previousRunAbnormal);
    brl::CleanUpAtExit(*next);
    EXPECT_EQ(IniValue(brl::JoinPath(DataFolder(), "Ini.txt"), "FirstStart"), "2");
}

TEST_F(StartupTest, MarkerLeftByAnEndedRunMeansAbnormalEnd)
{
    auto first = StartWithoutWindow();
    first.reset();   // the process died: no clean-up
    auto second = StartWithoutWindow();
    EXPECT_TRUE(second->m_previousRunAbnormal);
    // The first run's marker must be settled along with the second's own, or the third start would
    // report the same abnormal end once more.
    brl::CleanUpAtExit(*second);
    auto third = StartWithoutWindow();
    EXPECT_FALSE(third->m_previousRunAbnormal);
}

// Runs over one data folder at once (a start that could not hand over to the running one): a
// start takes no run still working for one that ended abnormally, and a run killed while
// others work is told by the next start, whether the others ended before it or still work.
TEST_F(StartupTest, OnlyARunThatIsGoneCountsAsEndedAbnormally)
{
    auto first = StartWithoutWindow();
    auto second = StartWithoutWindow();
    EXPECT_FALSE(second->m_previousRunAbnormal);
    // A clean-up must leave the marker of the other run alone, otherwise the third start would
    // find no trace of the first one's death.
    brl::CleanUpAtExit(*second);
    first.reset();   // killed after the second ended
    auto third = StartWithoutWindow();
    EXPECT_TRUE(third->m_previousRunAbnormal);

    // The first run's death was told by the third start and is not told again, and the third
    // itself still works.
    auto fourth = StartWithoutWindow();
    EXPECT_FALSE(fourth->m_previousRunAbnormal);
    third.reset();   // killed while the fourth works
    auto fifth = StartWithoutWindow();
    EXPECT_TRUE(fifth->m_previousRunAbnormal);
    // The two runs left end in the reverse order of their starts, so the clean-up may not depend
    // on the oldest run ending first.
    brl::CleanUpAtExit(*fifth);
    brl::CleanUpAtExit(*fourth);
    auto sixth = StartWithoutWindow();
    EXPECT_FALSE(sixth->m_previousRunAbnormal);
    brl::CleanUpAtExit(*sixth);
    std::vector<std::string> marks;
    // The pattern covers the marks of all runs, so this also shows that those of the two killed
    // runs, first and third, were removed by others.
    brl::ListDirectory(brl::JoinPath(DataFolder(), "Mail"), marks, brl::ListFilter::FilesOnly, "EndConfirm*");
    EXPECT_TRUE(marks.empty());
}

TEST_F(StartupTest, RestoredViewModeIsCorrected)
{
    struct Case {
        int stored;
        int slot;
        int view;
        int expectedSlot;
    };
    // Of the stored view modes tried here, 10, 11 and 12 matter as they are and the others come
    // back as 10. Mode 14 also resets the slot: {14, 3} becomes view 10 with slot 0, while {13, 3}
    // keeps slot 3.
    const Case cases[] = {
        {0, 3, 10, 3}, {5, 3, 10, 3}, {9, 3, 10, 3}, {10, 3, 10, 3}, {11, 3, 11, 3},
        {12, 3, 12, 3}, {13, 3, 10, 3}, {14, 3, 10, 0},
    };
    for (const Case& c : cases) {
        brl::MainSettings settings;
        settings.m_windowPos[brl::kPosViewMode] = c.stored;
        settings.m_lastCond[brl::kCondCurrentSlot] = c.slot;
        // No start has run yet in the first round, so the data folder does not exist; in later
        // rounds the call must succeed on a folder already there.
        ASSERT_TRUE(brl::CreateDirectories(DataFolder()));
        ASSERT_TRUE(brl::WriteFileAtomic(brl::JoinPath(DataFolder(), "Iniv.txt"), brl::FormatInivText(settings)));
        // The state goes at the end of the round without a clean-up, so it writes nothing back,
        // and the next round replaces Iniv.txt with its own values.
        auto state = StartWithoutWindow();
        EXPECT_EQ(state->m_viewMode, c.view) << "stored " << c.stored;
        EXPECT_EQ(state->m_currentSlot, c.expectedSlot) << "stored " << c.stored;
    }
}

TEST_F(StartupTest, LastProjectChoosesTheStartList)
{
    auto state = StartWithoutWindow();
    // Two projects besides the sample; "Beta" is named last.
    for (const char* name : {"Alpha", "Beta"}) {
        // Alpha goes to record 1 and Beta to record 2, as record 0 holds the sample.
        CProject& record = state->m_projects.m_projects[name[0] == 'A' ? 1 : 2];
        record.Init(state->m_servers[0]);
        record.m_name = name;
    }
    // Set before the clean-up, which stores the name for the next start.
    state->m_projects.m_lastProj = "Beta";
    brl::CleanUpAtExit(*state);

    auto next = StartWithoutWindow();
    const CProject* beta = nullptr;
    // Beta is looked up by name, so the test does not depend on the record it lands in after the
    // reload.
    for (const CProject& record : next->m_projects.m_projects)
        if (record.m_name == "Beta")
            beta = &record;
    ASSERT_NE(beta, nullptr);
    ASSERT_NE(beta->m_listSlot, nullptr);
    EXPECT_EQ(next->m_currentListId, beta->m_listSlot->m_controlId);
    // Without this the check above would prove little, since the first list is also the one taken
    // when no last project is found.
    EXPECT_NE(beta->m_listSlot->m_controlId, brl::kFirstSlotId);
    // The name is used up by the start that reads it, so a later end does not hand on an old
    // choice.
    EXPECT_TRUE(next->m_projects.m_lastProj.empty());

    // A last project that no longer exists starts with the first list.
    next->m_projects.m_lastProj = "Gone";
    brl::CleanUpAtExit(*next);
    auto third = StartWithoutWindow();
    EXPECT_EQ(third->m_currentListId, brl::kFirstSlotId);
}

TEST_F(StartupTest, WindowAndPanesAreLimited)
{
    struct Case {
        int width, height, leftPane;
        int maxWidth, maxHeight;
        int expWidth, expHeight, expLeftPane;
    };
    // A window larger than the screen is cut to nine tenths of it, rounded down: 1070 on a screen
    // of 1024 gives 921, and 1001 gives 900. The left pane is raised from 100 to 210 in the third
    // row and brought down from 900 to 500 in a window 800 wide in the last.
    const Case cases[] = {
        {1070, 802, 300, 1920, 1080, 1070, 802, 300},
        {1070, 802, 300, 1024, 768, 921, 691, 300},
        {3000, 3000, 100, 1001, 1001, 900, 900, 210},
        {800, 600, 900, 1920, 1080, 800, 600, 500},
    };
    for (const Case& c : cases) {
        brl::MainSettings settings;
        settings.m_windowPos[brl::kPosWidth] = c.width;
        settings.m_windowPos[brl::kPosHeight] = c.height;
        settings.m_windowPos[brl::kPosLeftPane] = c.leftPane;
        // Works in place on the settings handed in, so no start is needed here.
        brl::LimitWindowToScreen(settings, c.maxWidth, c.maxHeight);
        EXPECT_EQ(settings.m_windowPos[brl::kPosWidth], c.expWidth);
        EXPECT_EQ(settings.m_windowPos[brl::kPosHeight], c.expHeight);
        EXPECT_EQ(settings.m_windowPos[brl::kPosLeftPane], c.expLeftPane);
    }
}

TEST_F(StartupTest, LoadedSettingsAreCorrected)
{
    brl::MainSettings stored;
    // A rectangle with a right edge of 299 is not accepted and comes back as four zeros.
    stored.m_keitaiRect = {0, 0, 299, 500};
    // Bit 0x4 is dropped at the start and the two lower bits stay, so 0x7 becomes 0x3.
    stored.m_brelFlag = 0x7;
    ASSERT_TRUE(brl::CreateDirectories(DataFolder()));
    ASSERT_TRUE(brl::WriteFileAtomic(brl::JoinPath(DataFolder(), "Iniv.txt"), brl::FormatInivText(stored)));
    brl::ServerTable servers;
    // These bits are added after Iniv.txt was written because they travel in Ini.txt, which is
    // formatted from the same object below. The start clears them.
    stored.m_bpFlag |= 0x4000;
    stored.m_bpFlag2 |= 0xC;
    ASSERT_TRUE(brl::WriteFileAtomic(brl::JoinPath(DataFolder(), "Ini.txt"), brl::FormatIniText(stored, servers, true)));
    // Both files stand for leftovers of an earlier run; the start has to delete them, whatever
    // they contain.
    ASSERT_TRUE(brl::WriteFileAtomic(brl::JoinPath(DataFolder(), "copyt.txt"), "x\r\n"));
    ASSERT_TRUE(brl::WriteFileAtomic(brl::JoinPath(DataFolder(), "copyf.txt"), "x\r\n"));

    auto state = StartWithoutWindow();
    EXPECT_EQ(state->m_settings.m_keitaiRect, (std::array<int, 4>{}));
    EXPECT_EQ(state->m_settings.m_brelFlag, 0x3);
    EXPECT_EQ(state->m_settings.m_bpFlag & 0x4000, 0);
    EXPECT_EQ(state->m_settings.m_bpFlag2 & 0xC, 0);
    EXPECT_FALSE(brl::FileExists(brl::JoinPath(DataFolder(), "copyt.txt")));
    EXPECT_FALSE(brl::FileExists(brl::JoinPath(DataFolder(), "copyf.txt")));
    // The value is checked in the whole server table, including the entries for which nothing was
    // stored.
    for (const CServerEntry& entry : state->m_servers)
        EXPECT_EQ(entry.m_integrity, brl::kServerIntegrity);
}

TEST_F(StartupTest, TitleIsStoredAsStartName)
{
    EXPECT_EQ(brl::MakeMainWindowTitle(), "ブレルベーンメーラー２ [Version 1.17]"_sj);
    // The title goes to the profile and not to the data folder, and must come back unchanged with
    // its Japanese text.
    brl::StoreStartName(brl::MakeMainWindowTitle());
    EXPECT_EQ(brl::GetProfileString(brl::kProfileSection, brl::kProfileStartName), brl::MakeMainWindowTitle());
}

TEST_F(StartupTest, ColorToneFollowsStyle)
{
    // Styles 1 and 2 have a tone of the same number; the values outside that range, 3 and -1, fall
    // back to tone 0 like style 0.
    for (auto [style, tone] : {std::pair{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}})
        EXPECT_EQ(brl::ColorToneFromStyle(style), tone) << style;
}

} // namespace
