// The folder pane's rows: projects in their slot order with their images and counts, the tool
// rows, the external mail store with its standard, user and nested folders, the check of the
// cached lists, and the image list with the projects' own icons.
#include "project/folder_tree_rows.h"
#include "project/ui/folder_tree.h"

#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <QImage>

#include <gtest/gtest.h>

#include <ctime>

namespace {

using brl::FolderTreeNode;

// Input points the builder at the fixture's tables and state. A test can therefore look at what a
// build wrote back, such as `windowsMailDir` and `store`, and later builds of the same test start
// from it.
class FolderTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = home.DataHome();
        projectFolder = brl::JoinPath(root, "Project");
        mailRoot = brl::JoinPath(root, "Mail");
        brl::CreateDirectories(mailRoot);
    }

    // Writes the record straight into the table at a chosen index. It must be called before Input,
    // which derives the slots from the table; a project added later has no slot yet.
    void AddProject(int index, const std::string& name, const std::string& list)
    {
        projects.m_projects[index].m_name = name;
        projects.m_projects[index].m_file = list;
        brl::CreateDirectories(brl::JoinPath(projectFolder, name));
    }

    // Refreshes the slots first, then hands out pointers to fixture members, so the input is valid
    // only while the fixture lives. The two computer names differ in case alone, which must count
    // as the same computer.
    brl::FolderTreeInput Input()
    {
        slotTable.RefreshProjectSlots(projects, projectFolder, 0);
        brl::FolderTreeInput input;
        input.slotTable = &slotTable;
        input.projects = &projects;
        input.mailRoot = mailRoot;
        input.windowsMailDir = &windowsMailDir;
        input.savedComputerName = "host";
        input.computerName = "HOST";
        input.groups = &groups;
        input.store = &store;
        // Whatever is not an existing folder counts as a CSV list, including an empty or missing
        // path.
        input.isCsvSlot = [this](const CListSlot& slot) {
            return !brl::IsDirectory(projects.m_projects[slot.m_projectIndex].m_file);
        };
        return input;
    }

    static std::vector<std::string> Texts(const std::vector<FolderTreeNode>& nodes)
    {
        std::vector<std::string> texts;
        for (const FolderTreeNode& n : nodes)
            texts.push_back(n.text);
        return texts;
    }

    brl::test::TempHome home;
    std::string root, projectFolder, mailRoot, windowsMailDir;
    brl::ProjectTable projects;
    CListSlotTable slotTable;
    brl::FolderGroupTable groups;
    brl::ExternalStoreState store;
};

TEST_F(FolderTreeTest, ProjectsAndToolRowsInTheirOrder)
{
    // Two files and one subfolder; the count of 2 further down shows that the subfolder is left
    // out.
    const std::string listFolder = brl::JoinPath(root, "lists");
    brl::CreateDirectories(listFolder);
    brl::test::WriteFileBytes(brl::JoinPath(listFolder, "a.eml"), "x");
    brl::test::WriteFileBytes(brl::JoinPath(listFolder, "b.vcf"), "x");
    brl::CreateDirectories(brl::JoinPath(listFolder, "sub"));
    // zeta gets the lower table index but comes after Alpha in the pane: the rows follow the slot
    // order, not the index.
    AddProject(0, "zeta", brl::JoinPath(root, "z.csv"));
    AddProject(1, "Alpha", listFolder);

    brl::FolderTreeInput input = Input();
    input.viewMode = 10;
    input.currentSlotPos = 1;
    const brl::FolderTreeBuild build = brl::BuildFolderTreeNodes(input);
    const std::vector<FolderTreeNode>& n = build.nodes;
    EXPECT_EQ(Texts(n), (std::vector<std::string>{"ブレルベーンメーラー２"_sj, "プロジェクト"_sj, "Alpha", "zeta",
                                                  "不送信リスト"_sj, "名簿結合・分割"_sj}));
    ASSERT_EQ(n.size(), 6u);
    EXPECT_EQ(n[0].kind, brl::kFolderRowRoot);
    EXPECT_EQ(n[0].id, 40000);
    EXPECT_EQ(n[1].id, 40801);
    EXPECT_EQ(n[1].image, 24);
    EXPECT_EQ(n[2].level, 2);
    EXPECT_EQ(n[2].image, brl::kImageFolderList);
    EXPECT_EQ(n[2].count, 2);   // the files of the list folder, not its subfolders
    // The number is stored in the row but not marked for display, unlike that of the mail folders.
    EXPECT_FALSE(n[2].countShown);
    EXPECT_EQ(n[3].image, brl::kImageCsvList);
    // -1 says that there is no count, which differs from a folder with 0 files.
    EXPECT_EQ(n[3].count, -1);
    EXPECT_EQ(n[3].id, slotTable.FindListSlotById(1)->m_controlId);
    EXPECT_EQ((std::pair{n[4].id, n[4].image}), (std::pair{6532, 25}));
    EXPECT_EQ((std::pair{n[5].id, n[5].image}), (std::pair{40806, 34}));
    // Position 1 among the slots is row 3, because the root and the project heading come first: 2
    // + 1 = 3.
    EXPECT_EQ(build.selectNode, 3);

    // Views 11 and 12 select the two tool rows by their place in the list. A view without a row in
    // this tree gives -1, no selection.
    for (auto [mode, node] : {std::pair{11, 4}, {12, 5}, {3, -1}}) {
        input.viewMode = mode;
        EXPECT_EQ(brl::BuildFolderTreeNodes(input).selectNode, node) << mode;
    }
}

TEST_F(FolderTreeTest, ProjectIconsComeAfterTheFixedImages)
{
    AddProject(0, "a", "");
    AddProject(1, "b", "");
    AddProject(2, "c", "");
    // Project c gets no main.ico, so the builder must not offer one for it; two offers are
    // expected, not three.
    for (const char* name : {"a", "b"})
        brl::test::WriteFileBytes(brl::JoinPath(projectFolder, name, "main.ico"), "not an icon");
    std::vector<std::string> offered;
    brl::FolderTreeInput input = Input();
    input.appendIcon = [&](const std::string& path) {
        offered.push_back(path);
        // The path is added before the size is tested, so the first offer is answered with -1,
        // unreadable, and the second with image 38. Project a must then fall back to a fixed image
        // while b takes 38.
        return offered.size() == 2 ? 38 : -1;
    };
    const auto nodes = brl::BuildFolderTreeNodes(input).nodes;
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(nodes[2].image, brl::kImageMissingFolderList);   // unreadable, and the first project
    EXPECT_EQ(nodes[3].image, 38);
    EXPECT_EQ(nodes[4].image, brl::kImageCsvList);

    // The loader returns empty icons, yet each fixed image keeps its place. Otherwise the image
    // numbers used by the rows would shift.
    brl::FolderImageList images([](int) { return QIcon(); });
    EXPECT_EQ(images.Count(), brl::kFolderImageCount);
    EXPECT_EQ(images.AppendIconFile(brl::JoinPath(projectFolder, "a", "main.ico")), -1);
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const std::string icon = brl::JoinPath(projectFolder, "b", "main.ico");
    // Replaces the unreadable bytes written above with a real icon file.
    ASSERT_TRUE(picture.save(QString::fromStdString(icon), "ICO"));
    // Index kFolderImageCount is the first one after the fixed images, so the failed append before
    // it used up no place.
    EXPECT_EQ(images.AppendIconFile(icon), brl::kFolderImageCount);
    // Rebuilding drops the projects' own icons, so indexes from earlier appends no longer hold and
    // the icons must be appended again.
    images.Rebuild();
    EXPECT_EQ(images.Count(), brl::kFolderImageCount);
}

TEST_F(FolderTreeTest, ExternalStoreFoldersWithTheirCounts)
{
    const std::string storeRoot = brl::JoinPath(root, "Local", "Windows Mail");
    const std::string storeFolder = brl::JoinPath(storeRoot, "Local Folders");
    // Deleted, sent and outbox folders are missing on purpose. B is made before A, so that the
    // sorted order of the rows is not just the order of creation.
    for (const char* folder : {"Inbox", "Drafts", "Junk E-mail", "Zeta/B", "Zeta/A/deep"})
        brl::CreateDirectories(brl::JoinPath(storeFolder, folder));
    const std::string inbox = brl::JoinPath(storeFolder, "Inbox");
    // Of these four files one is counted: 2.eml is empty, 3.eml is made hidden below, and 4.txt
    // has the wrong extension.
    brl::test::WriteFileBytes(brl::JoinPath(inbox, "1.eml"), "mail");
    brl::test::WriteFileBytes(brl::JoinPath(inbox, "2.eml"), "");
    brl::test::WriteFileBytes(brl::JoinPath(inbox, "3.eml"), "mail");
    brl::test::WriteFileBytes(brl::JoinPath(inbox, "4.txt"), "mail");
    brl::SetHidden(brl::JoinPath(inbox, "3.eml"), true);
    AddProject(0, "p", "");

    brl::FolderTreeInput input = Input();
    // This bit switches the external store on; the end of the test clears it again.
    input.brelFlag = 0x2;
    input.storeFolder = storeFolder;
    input.viewMode = 14;
    const brl::FolderTreeBuild build = brl::BuildFolderTreeNodes(input);
    // Skips the root, the project heading, the one project and the two tool rows.
    std::vector<FolderTreeNode> tail(build.nodes.begin() + 5, build.nodes.end());
    // "Junk E-mail" exists in the store but gets no row. The standard folders come first in a
    // fixed order, then the user's folders by name, each followed by its own subfolders.
    EXPECT_EQ(Texts(tail), (std::vector<std::string>{"Windows メール"_sj, "受信トレイ"_sj, "ごみ箱"_sj,
                                                     "送信済みアイテム"_sj, "送信トレイ"_sj, "下書き"_sj, "Zeta", "A",
                                                     "deep", "B"}));
    ASSERT_EQ(tail.size(), 10u);
    EXPECT_EQ((std::tuple{tail[0].kind, tail[0].id, tail[0].image, tail[0].path}),
              (std::tuple{brl::kFolderRowGroup, 40005, 17, storeFolder}));
    EXPECT_EQ((std::tuple{tail[1].id, tail[1].count, tail[1].countShown, tail[1].level}), (std::tuple{42000, 1, true, 2}));
    EXPECT_EQ(tail[2].count, 0);   // a missing standard folder still has its row
    EXPECT_EQ((std::tuple{tail[6].image, tail[6].level, tail[6].hasChildren}), (std::tuple{30, 2, true}));
    // Levels follow the nesting: Zeta is 2, A below it 3, deep 4, and B goes back to 3.
    EXPECT_EQ((std::tuple{tail[7].level, tail[8].level, tail[9].level}), (std::tuple{3, 4, 3}));
    EXPECT_EQ(tail[8].path, brl::JoinPath(storeFolder, "Zeta", "A", "deep"));
    // Five rows plus the ten of the store make 15, so the selected row is index 14.
    EXPECT_EQ(build.selectNode, static_cast<int>(build.nodes.size()) - 1);
    EXPECT_EQ(windowsMailDir, storeFolder);
    // The reference file lies one level above the store folder. Its path is set although the file
    // does not exist here.
    EXPECT_EQ(store.referenceFile, brl::JoinPath(storeRoot, "edb.chk"));
    // The build also makes a matching folder tree below the mail root, where the cached lists are
    // kept.
    EXPECT_TRUE(brl::IsDirectory(brl::JoinPath(mailRoot, "WindowsMail", "Zeta", "A", "deep")));

    // Without a store, or with the option off, the branch is absent.
    input.storeFolder.clear();
    EXPECT_EQ(brl::BuildFolderTreeNodes(input).nodes.size(), 5u);
    input.storeFolder = storeFolder;
    input.brelFlag = 0;
    EXPECT_EQ(brl::BuildFolderTreeNodes(input).nodes.size(), 5u);
}

TEST_F(FolderTreeTest, CachedListsAreDroppedWhenTheStoreOrComputerChanged)
{
    const std::string storeFolder = brl::JoinPath(root, "Store", "Local Folders");
    brl::CreateDirectories(brl::JoinPath(storeFolder, "Inbox"));
    const std::string reference = brl::JoinPath(root, "Store", "edb.chk");
    brl::test::WriteFileBytes(reference, "x");
    // Puts the store's last change well before the cache files that are written now, so that their
    // age alone gives no reason to drop them.
    brl::SetModifiedTime(reference, std::time(nullptr) - 1000);
    const std::string cache = brl::JoinPath(mailRoot, "WindowsMail");
    brl::CreateDirectories(brl::JoinPath(cache, "Inbox"));
    const std::string list = brl::JoinPath(cache, "Inbox", "list.txt");
    const std::string custom = brl::JoinPath(cache, "custom.txt");
    // The cache has to be written again before each case, since a detected change deletes both
    // files.
    auto writeCache = [&] {
        brl::test::WriteFileBytes(list, "F1\t\r\n");
        brl::test::WriteFileBytes(custom, "Grid=1\r\n");
    };
    // The remembered store must equal the current one, or the first build would see a change of
    // store and drop the cache.
    windowsMailDir = storeFolder;
    brl::FolderTreeInput input = Input();
    input.brelFlag = 0x2;
    input.storeFolder = storeFolder;

    writeCache();
    brl::BuildFolderTreeNodes(input);
    EXPECT_TRUE(brl::FileExists(list)) << "fresh cache, same computer and store";

    // Each case changes one thing, so a dropped cache points to that cause. Changes to the input
    // are made on a copy and do not reach the next case, but changes on disk do.
    struct Case {
        const char* what;
        std::function<void(brl::FolderTreeInput&)> change;
    };
    const Case cases[] = {
        {"another computer", [](brl::FolderTreeInput& in) { in.computerName = "other"; }},
        {"a version change", [](brl::FolderTreeInput& in) { in.startState = 2; }},
        {"the verup marker", [&](brl::FolderTreeInput&) { brl::test::WriteFileBytes(brl::JoinPath(cache, "verup"), ""); }},
        {"the store written later", [&](brl::FolderTreeInput&) { brl::SetModifiedTime(reference, std::time(nullptr) + 60); }},
    };
    for (const Case& c : cases) {
        // Undoes what the case before may have left on disk and in the remembered folder. This has
        // to happen before `change`, because the last case moves the same file time 60 seconds
        // ahead.
        brl::SetModifiedTime(reference, std::time(nullptr) - 1000);
        windowsMailDir = storeFolder;
        writeCache();
        brl::FolderTreeInput changed = input;
        c.change(changed);
        brl::BuildFolderTreeNodes(changed);
        EXPECT_FALSE(brl::FileExists(list)) << c.what;
        EXPECT_FALSE(brl::FileExists(custom)) << c.what;
        // The marker must go together with the cache; if it stayed, the next build would drop the
        // new lists again.
        EXPECT_FALSE(brl::FileExists(brl::JoinPath(cache, "verup"))) << c.what;
    }
    // A version change collapses the store's group once.
    EXPECT_EQ(groups.Find(40005)->state, 1);
    EXPECT_FALSE(groups.IsGroupRowExpanded(40005));
    EXPECT_FALSE(groups.IsGroupRowExpanded(1030));
}

TEST(FolderTreeFiles, CacheFreshnessAndVisibleFiles)
{
    brl::test::TempHome home;
    const std::string folder = home.DataHome();
    brl::CreateDirectories(folder);
    const std::string list = brl::JoinPath(folder, "list.txt");
    const std::string reference = brl::JoinPath(folder, "edb.chk");
    // Neither file exists yet: a missing list counts as stale.
    EXPECT_TRUE(brl::IsListCacheStale(list, reference));
    brl::test::WriteFileBytes(list, "x");
    brl::test::WriteFileBytes(reference, "x");
    // The list's creation time is compared with the reference's modification time. With equal
    // seconds the order of the two writes is unknown, so the list is treated as stale.
    brl::SetModifiedTime(reference, brl::GetCreationTime(list));
    EXPECT_TRUE(brl::IsListCacheStale(list, reference)) << "written in the same second";
    // One second older is enough for the list to count as fresh.
    brl::SetModifiedTime(reference, brl::GetCreationTime(list) - 1);
    EXPECT_FALSE(brl::IsListCacheStale(list, reference));
}

TEST(FolderTreeRows, ProjectRowImagesAndColours)
{
    brl::test::TempHome home;
    const std::string folder = brl::JoinPath(home.DataHome(), "p");
    brl::CreateDirectories(folder);
    const std::string csv = brl::JoinPath(folder, "l.csv");
    brl::test::WriteFileBytes(csv, "x");
    CListSlot slot;
    slot.m_folderPath = folder;
    CProject project;
    struct Case {
        std::string file;
        int remote;
        bool csvSlot;
        int image;
    };
    // A local path is looked up on disk, so a missing file or folder gets an image of its own, 31
    // or 21. A remote path gets the same image as a list that exists, 23 or 9.
    const Case cases[] = {
        {csv, 0, true, 23},   {folder, 0, false, 9},      {"/missing.csv", 0, true, 31},
        {"/missing", 0, false, 21}, {"ftp://h/l.csv", 1, true, 23}, {"ftp://h/dir", 1, false, 9},
    };
    for (const Case& c : cases) {
        project.m_file = c.file;
        project.m_ftpDir = c.remote;
        EXPECT_EQ(brl::ProjectRowImage(slot, project, c.csvSlot), c.image) << c.file;
    }
    brl::test::WriteFileBytes(brl::JoinPath(folder, "main.ico"), "x");
    // An own icon goes before the fixed images, and -1 leaves the choice to the caller. Only the
    // file's presence counts here, since "x" is no icon. The file is written after the loop
    // because it would change the results there.
    EXPECT_EQ(brl::ProjectRowImage(slot, project, true), -1);

    // The first flag gives the project row its dark red, a cleared second flag gives grey, and the
    // remaining case is black. The tool row 6532 stays black whatever the flags say.
    EXPECT_EQ(brl::FolderTreeItemColor(21003, true, true), brl::MakeRgb(0x89, 0, 0));
    EXPECT_EQ(brl::FolderTreeItemColor(21003, false, false), 0x898989u);
    EXPECT_EQ(brl::FolderTreeItemColor(21003, false, true), 0u);
    EXPECT_EQ(brl::FolderTreeItemColor(6532, true, false), 0u);
}

} // namespace
