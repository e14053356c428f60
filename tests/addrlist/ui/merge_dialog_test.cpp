// The merge settings dialog, offscreen: the ten-entry limit of each side, the right-click
// removal, and what "OK" stores when entries have gone missing.
#include "addrlist/ui/merge_dialog.h"

#include "addrlist/address_list_model.h"
#include "core/project_record.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace brl {
namespace {

// Runs the merge dialog on a project that stores two sets of merge paths, files or folders to add
// and to remove. Open gives the dialog the list, the project and a replacement for the path
// chooser, then lets OnInitDialog fill both list boxes from the project. Edits stay in the dialog
// until OnOk, which looks for missing or wrong entries, asks about them and writes both sets back
// packed from the front. Tests change the project before Open and compare its arrays afterwards.
class MergeDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CreateDirectories(folder));
        list.IsCsvList = 1;
        project.m_file = folder + "/list.csv";
    }
    std::string File(const std::string& name)
    {
        const std::string path = folder + "/" + name;
        test::WriteFileBytes(path, "a,a@x.jp\r\n");
        return path;
    }
    std::unique_ptr<CMerge> Open()
    {
        auto dialog = std::make_unique<CMerge>(nullptr);
        dialog->list = &list;
        dialog->project = &project;
        // Replaces the chooser: it notes the folder it is asked to start in and returns a file it
        // has just created, so the picked entry is valid.
        dialog->choosePath = [this](bool csv, const std::string& start) {
            starts.push_back(start);
            EXPECT_EQ(csv, list.IsCsvList != 0);
            return File("pick" + std::to_string(picks++) + ".csv");
        };
        dialog->OnInitDialog();
        return dialog;
    }
    QListWidget* Entries(CMerge& d, int id) { return d.ControlAs<QListWidget>(id); }

    test::TempHome home;
    test::MessageCapture capture;
    // Must stay below home, whose Root it uses while the members are initialised in order.
    std::string folder = home.Root() + "/lists";
    AddressListModel list;
    CProject project;
    std::vector<std::string> starts;
    int picks = 0;
};

TEST_F(MergeDialogTest, EachSideTakesTenEntriesAndARemovalFreesAPlace)
{
    // Nine stored entries leave one place, so a single pick reaches the limit of ten and disables
    // that side's button; the other side counts by itself.
    for (int i = 0; i < 9; ++i)
        project.m_mpFile[static_cast<std::size_t>(i)] = File("a" + std::to_string(i) + ".csv");
    auto dialog = Open();
    auto* browse = dialog->ControlAs<QPushButton>(CMerge::kIdBrowseAdded);
    ASSERT_TRUE(browse->isEnabled());
    browse->click();
    EXPECT_EQ(Entries(*dialog, CMerge::kIdAddedList)->count(), 10);
    EXPECT_FALSE(browse->isEnabled());
    EXPECT_TRUE(dialog->Control(CMerge::kIdBrowseRemoval)->isEnabled());
    EXPECT_EQ(starts, std::vector<std::string>{folder});   // the list file's folder

    std::unique_ptr<QMenu> menu(dialog->MakeMenu(CMerge::kIdAddedList));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral(u"削除する"));
    Entries(*dialog, CMerge::kIdAddedList)->item(3)->setSelected(true);
    dialog->RemoveSelected(CMerge::kIdAddedList);
    EXPECT_EQ(Entries(*dialog, CMerge::kIdAddedList)->count(), 9);
    EXPECT_TRUE(browse->isEnabled());
}

TEST_F(MergeDialogTest, OkStoresTheEntriesInListOrderAndAsksAboutMissingOnes)
{
    // Gaps in the stored entries close up; a vanished file is asked about.
    project.m_mpFile[2] = File("a.csv");
    project.m_mpFile[5] = folder + "/gone.csv";
    project.m_mpFile[7] = File("b.csv");
    project.m_mmFile[9] = File("r.csv");
    project.m_mmFileNG = 1;

    for (const int answer : {IDCANCEL, IDOK}) {
        // OnOk writes into the project, so the second answer needs the stored entries put back as
        // they were.
        CProject before = project;
        capture.answer = answer;
        capture.messages.clear();
        auto dialog = Open();
        EXPECT_TRUE(dialog->ControlAs<QCheckBox>(CMerge::kIdRemovalOff)->isChecked());
        dialog->ControlAs<QCheckBox>(CMerge::kIdAddedOff)->setChecked(true);
        dialog->OnOk();
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(capture.messages[0].text, "無効なマージファイル/フォルダが存在しますが削除してもいいですか?"_sj);
        // Either answer closes the dialog; it decides about the missing entries and not about
        // saving.
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        // Entries 2, 5 and 7 move to 0, 1 and 2 if the missing one is kept, or 2 and 7 move to 0
        // and 1 if it is dropped. Removal entry 9 moves to 0; unused places are empty strings.
        std::array<std::string, CProject::kMergeFiles> added{}, removed{};
        added[0] = folder + "/a.csv";
        if (answer == IDCANCEL) {
            added[1] = folder + "/gone.csv";   // kept: the loader skips it
            added[2] = folder + "/b.csv";
        } else {
            added[1] = folder + "/b.csv";
        }
        removed[0] = folder + "/r.csv";
        EXPECT_EQ(project.m_mpFile, added) << answer;
        EXPECT_EQ(project.m_mmFile, removed);
        EXPECT_EQ(project.m_mpFileNG, 1);
        EXPECT_EQ(project.m_mmFileNG, 1);
        project = before;
    }
}

TEST_F(MergeDialogTest, AFolderListTakesFoldersAndCancelChangesNothing)
{
    list.IsCsvList = 0;
    project.m_file = folder;
    project.m_mmFile[0] = folder;
    auto dialog = Open();
    EXPECT_EQ(dialog->ControlAs<QGroupBox>(CMerge::kIdAddedGroup)->title(), QStringLiteral(u"追加フォルダ"));
    EXPECT_EQ(dialog->ControlAs<QGroupBox>(CMerge::kIdRemovalGroup)->title(), QStringLiteral(u"削除フォルダ"));
    // A folder is valid for a folder list, a file is not.
    const std::string file = File("x.csv");
    dialog->choosePath = [&](bool csv, const std::string&) { return csv ? std::string() : file; };
    dialog->OnBrowse(CMerge::kIdAddedList);
    capture.answer = IDOK;
    const CProject before = project;
    dialog->reject();
    EXPECT_EQ(project.m_mpFile, before.m_mpFile);
    // reject closed the dialog without storing, and the same object can still be confirmed: the
    // file is reported as invalid and removed, while the folder on the other side stays.
    dialog->OnOk();
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(project.m_mpFile[0], "");
    EXPECT_EQ(project.m_mmFile[0], folder);
}

} // namespace
} // namespace brl
