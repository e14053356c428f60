// The list slot table: project slots in name order, lookups, folder renames and CSV columns.
#include "project/list_slots.h"

#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "project/list_custom.h"
#include "project/project_file.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using brl::test::WriteFileBytes;

// Checks how projects and mail folders receive slots in one shared table. A refresh links both
// sides, the record pointing at its slot and the slot holding the record's index, and the tests
// follow the link in both directions. Lookups and the mail folder scan work on the same table,
// while folder renames and CSV column counts act on the disk alone. The fixture gives each of its
// tests a fresh home folder and fresh tables.
class ListSlotsTest : public ::testing::Test {
protected:
    brl::test::TempHome home;
    // Its initial value comes from home, so home has to be declared before it.
    std::string projectFolder = home.DataHome() + "/Project";
    brl::ProjectTable projects;
    CListSlotTable slots;
};

TEST_F(ListSlotsTest, NoProjectMakesTheDefaultProjectInSlotZero)
{
    const std::vector<int> created = slots.RefreshProjectSlots(projects, projectFolder, 3);
    const std::string name = "サンプルプロジェクト"_sj;
    EXPECT_TRUE(projects.m_defaultProjectCreated);
    EXPECT_EQ(projects.m_projects[0].m_name, name);
    EXPECT_TRUE(brl::IsDirectory(projectFolder + "/" + name));   // CP932 path
    // The refresh returns the indexes of the slots it newly assigned, not their orders or control
    // ids.
    ASSERT_EQ(created, std::vector<int>{0});
    EXPECT_EQ(slots[0].m_slotOrder, 0);
    EXPECT_EQ(slots[0].m_controlId, 21000);
    EXPECT_EQ(slots[0].m_projectIndex, 0);
    EXPECT_EQ(slots[0].m_serverIndex, 255);
    EXPECT_EQ(slots[0].m_ftpFolderOption, 1);
    EXPECT_EQ(projects.m_projects[0].m_listSlot, &slots[0]);
    EXPECT_EQ(slots.CountProjectSlots(), 1);
}

TEST_F(ListSlotsTest, ProjectsTakeOrdersByNameAndKeepTheirSlots)
{
    projects.m_projects[0].m_name = "cherry";
    projects.m_projects[1].m_name = "Banana";
    projects.m_projects[4].m_name = "apple";
    // Records 2 and 3 have no name and are passed over, so three slots are made from records 0, 1
    // and 4.
    EXPECT_EQ(slots.RefreshProjectSlots(projects, projectFolder, 0).size(), 3u);
    EXPECT_FALSE(projects.m_defaultProjectCreated);
    auto orderOf = [&](int record) { return projects.m_projects[record].m_listSlot->m_slotOrder; };
    // Names are ordered without regard to case: apple, Banana, cherry. Plain byte order would put
    // "Banana" first, since "B" is 0x42 and "a" is 0x61.
    EXPECT_EQ(orderOf(4), 0);
    EXPECT_EQ(orderOf(1), 1);
    EXPECT_EQ(orderOf(0), 2);
    // The id looked up here is the slot's order, neither its index in the table nor its control
    // id.
    EXPECT_EQ(slots.FindListSlotById(1)->m_displayName, "Banana");
    EXPECT_EQ(slots.FindListSlotById(1)->m_projectIndex, 1);

    // The pointers are kept to show that a later refresh leaves these two projects in the slots
    // they had.
    CListSlot* apple = projects.m_projects[4].m_listSlot;
    CListSlot* cherry = projects.m_projects[0].m_listSlot;
    projects.m_projects[1].m_name = "date";
    // With its link cleared, record 1 counts as having no slot and is given a new one. "date"
    // sorts after "apple" and "cherry", so its order changes from 1 to 2.
    projects.m_projects[1].m_listSlot = nullptr;
    const std::vector<int> created = slots.RefreshProjectSlots(projects, projectFolder, 0);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(projects.m_projects[4].m_listSlot, apple);
    EXPECT_EQ(projects.m_projects[0].m_listSlot, cherry);
    EXPECT_EQ(projects.m_projects[1].m_listSlot, &slots[created[0]]);
    EXPECT_EQ(orderOf(1), 2);
    // The renamed project's old slot stays in use until the project commands free it.
    EXPECT_EQ(slots.CountUsedSlots(), 4);
}

// The settings saved at the end of a run come back at the next: a slot given to a folder
// takes that folder's custom.txt, and a slot kept for its folder keeps what it holds.
TEST_F(ListSlotsTest, ANewSlotTakesItsFoldersCustomisation)
{
    projects.m_projects[0].m_name = "alpha";
    projects.m_projects[1].m_name = "beta";
    ASSERT_TRUE(brl::CreateDirectories(projectFolder + "/alpha"));
    brl::CListCustom saved;
    saved.m_backColor = saved.m_textBackColor = 0x0000FF;
    saved.m_border = 1;
    ASSERT_TRUE(brl::SaveListCustomFile(projectFolder + "/alpha", saved));
    // Slot 1 will go to beta, which has no custom.txt. It must come out white, 0xFFFFFF, instead
    // of passing this leftover colour on to its new project.
    slots[1].m_custom.m_backColor = 0x00FF00;   // left by an earlier user of the slot

    slots.RefreshProjectSlots(projects, projectFolder, 0);
    CListSlot* alpha = projects.m_projects[0].m_listSlot;
    CListSlot* beta = projects.m_projects[1].m_listSlot;
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(alpha->m_custom.m_backColor, 0x0000FF);
    EXPECT_EQ(alpha->m_custom.m_border, 1);
    EXPECT_EQ(beta->m_custom.m_backColor, 0xFFFFFF);

    // Changed in memory and not saved. If the next refresh read custom.txt again, the colour would
    // fall back to 0x0000FF.
    alpha->m_custom.m_backColor = 0x123456;
    slots.RefreshProjectSlots(projects, projectFolder, 0);
    EXPECT_EQ(alpha->m_custom.m_backColor, 0x123456);
}

TEST_F(ListSlotsTest, LookupsByIdAndPath)
{
    projects.m_projects[0].m_name = "a";
    slots.RefreshProjectSlots(projects, projectFolder, 0);
    EXPECT_EQ(slots.FindListSlot(21000), &slots[0]);
    EXPECT_EQ(slots.FindListSlot(21003), &slots[0]);   // a free slot's id gives the first slot
    EXPECT_EQ(slots.FindListSlot(6161), nullptr);      // the fixed lists belong to the main window
    EXPECT_EQ(slots.FindListSlot(1030), nullptr);
    // The folder is "a" but "A" finds it, so the path lookup ignores ASCII case; the lookup by
    // name below does the same.
    EXPECT_EQ(slots.FindListSlotByPath(projectFolder + "/A"), &slots[0]);
    EXPECT_EQ(slots.FindListSlotByPath(projectFolder + "/b"), nullptr);
    EXPECT_EQ(slots.FindProjectSlotByName("A"), &slots[0]);
    // One project exists and holds order 0, so order 1 has no slot, although the table still has
    // free entries.
    EXPECT_EQ(slots.FindListSlotById(1), nullptr);
    EXPECT_EQ(slots.FindFreeListSlot(), &slots[1]);
}

TEST_F(ListSlotsTest, FullTableStopsAssigning)
{
    // Marks the whole table as used by slots that are not project slots, so none is free and none
    // counts as a project.
    for (int i = 0; i < CListSlotTable::kSlotCount; ++i) {
        slots[i].m_inUse = 1;
        slots[i].m_slotKind = 1;
        slots[i].m_folderPath = "/mail/" + std::to_string(i);
    }
    projects.m_projects[0].m_name = "p";
    EXPECT_TRUE(slots.RefreshProjectSlots(projects, projectFolder, 0).empty());
    // A full table leaves the record without a slot, so code that follows m_listSlot has to expect
    // null.
    EXPECT_EQ(projects.m_projects[0].m_listSlot, nullptr);
    EXPECT_EQ(slots.CountProjectSlots(), 0);
}

TEST(ListNames, SortWithoutRegardToAsciiCaseKeepingDoubleByteTrailBytes)
{
    EXPECT_TRUE(brl::ListNameLess("apple", "Banana"));
    // Folded, the two names are equal; the tie goes to the smaller byte, 0x42 for "B" against 0x62
    // for "b". Distinct names thus keep a fixed order.
    EXPECT_TRUE(brl::ListNameLess("B", "b"));   // ties fall back to byte order
    EXPECT_FALSE(brl::ListNameLess("b", "B"));
    // "ア" is 83 41 and "ヂ" 83 61: the trail bytes must not be folded alike.
    EXPECT_TRUE(brl::ListNameLess("ア"_sj, "ヂ"_sj));
    // The lead byte of "あ" is 0x82 and "z" is 0x7A, so bytes must compare as unsigned; as signed
    // values the Japanese name would come first.
    EXPECT_TRUE(brl::ListNameLess("zz", "あ"_sj));
}

TEST_F(ListSlotsTest, ScanGivesMailFoldersSlotsAndTrashTwins)
{
    const std::string recv = home.DataHome() + "/Mail/Recv";
    const std::string dust = home.DataHome() + "/Mail/Dust";
    fs::create_directories(recv + "/inbox/sub");
    fs::create_directories(recv + "/alpha");
    // The counter is both input and output: it starts at 1, hands 1, 2 and 3 to alpha, inbox and
    // sub, and comes back as 4, the next free order.
    int counter = 1;
    // The 7 comes back as the server index of the slots. The Dust folder does not exist yet, so
    // the scan itself has to create the matching trash folders.
    EXPECT_TRUE(slots.ScanMailFolders(recv, "", 1, 7, 0, counter, dust));
    EXPECT_EQ(counter, 4);
    CListSlot* alpha = slots.FindListSlotByPath(recv + "/alpha");
    CListSlot* inbox = slots.FindListSlotByPath(recv + "/inbox");
    CListSlot* sub = slots.FindListSlotByPath(recv + "/inbox/sub");
    ASSERT_TRUE(alpha && inbox && sub);
    // alpha was created after inbox but is numbered first, so the order follows the names and not
    // the time of creation. The subfolder is numbered after its parent.
    EXPECT_EQ(alpha->m_slotOrder, 1);
    EXPECT_EQ(inbox->m_slotOrder, 2);
    EXPECT_EQ(sub->m_slotOrder, 3);
    EXPECT_EQ(sub->m_folderDepth, 1);
    EXPECT_EQ(inbox->m_hasSubfolders, 1);
    EXPECT_EQ(inbox->m_serverIndex, 7);
    EXPECT_TRUE(fs::is_directory(dust + "/inbox/sub"));
}

TEST_F(ListSlotsTest, FolderRenames)
{
    const std::string a = projectFolder + "/a";
    const std::string b = projectFolder + "/b";
    fs::create_directories(a);
    WriteFileBytes(a + "/Inifile.txt", "Csv=1\r\n");
    // A return of 1 means the folder was renamed; the same name on both sides changes nothing and
    // gives 0.
    EXPECT_EQ(RenameProjectFolder(a, a), 0);
    EXPECT_EQ(RenameProjectFolder(a, b), 1);
    EXPECT_TRUE(fs::exists(b + "/Inifile.txt"));

    // Never over another folder, empty or not.
    fs::create_directories(a);
    // The target exists and is empty. A plain POSIX rename would replace an empty folder, so the
    // function has to refuse by its own check.
    EXPECT_EQ(RenameProjectFolder(b, a), 0);
    EXPECT_TRUE(fs::exists(b + "/Inifile.txt"));

    const std::string mailRoot = home.DataHome() + "/Mail";
    fs::create_directories(mailRoot + "/Recv/old");
    fs::create_directories(mailRoot + "/Dust/old");
    WriteFileBytes(mailRoot + "/Dust/old/x.eml", "x");
    // The trash folder of the same name moves along, so the mail from Dust/old is then found under
    // Dust/new.
    EXPECT_EQ(RenameMailFolder(mailRoot + "/Recv/old", mailRoot + "/Recv/new", mailRoot), 1);
    EXPECT_TRUE(fs::exists(mailRoot + "/Dust/new/x.eml"));
    // A missing trash twin does not fail the rename.
    EXPECT_EQ(RenameMailFolder(mailRoot + "/Recv/new", mailRoot + "/Recv/newer", mailRoot), 1);
}

TEST(CsvColumns, CountedFromTheFirstLine)
{
    brl::test::TempHome home;
    struct Case {
        const char* text;
        char sep;
        int expected;
    };
    // The result is the number of fields in the first record less two: "a,b,c,d,e" has five and
    // gives 3, "name,mail" gives 0. A first line without a separator, even an empty one, gives 1
    // instead. Quotes join text when they open a field, so a quoted separator is not counted.
    const Case cases[] = {
        {"name,mail\r\nx,y,z,w\r\n", ',', 0},
        {"mail\r\n", ',', 1},
        {"a,\"b,c\",d\r\n", ',', 1},
        {"a@x.jp,O\"Brien,c,d\r\n", ',', 2},   // a quote inside a field joins no fields
        {"n,a@x.jp,\"l1\nl2, x\",d\r\nm,b@x.jp\r\n", ',', 2},   // a quoted line break stays in its cell
        {"n,a@x.jp,\"l1\r\nl2, x\",d\r\n", ',', 2},
        {"\r\na,b,c,d\r\n", ',', 1},
        {"a,b,c,d,e\r\n", ',', 3},
        {"a\tb\tc\n", '\t', 1},
        {"ソ,b,c\r\n", ',', 1},   // a trail byte is never a separator
        {"", ',', 1},
    };
    const std::string path = home.DataHome() + "/list.csv";
    for (const Case& c : cases) {
        WriteFileBytes(path, c.text);
        EXPECT_EQ(CountCsvColumns(path, c.sep), c.expected) << c.text;
    }
    // A missing file and an empty path give 0, the same as a file with two columns, so the result
    // alone does not tell these cases apart.
    EXPECT_EQ(CountCsvColumns(home.DataHome() + "/none.csv", ','), 0);
    EXPECT_EQ(CountCsvColumns("", ','), 0);
}

} // namespace
