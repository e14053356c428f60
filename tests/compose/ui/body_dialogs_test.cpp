// The attachment list dialog and the body history editor: the ten-row rule of Add, folder
// adds, deleting with and without a selection, the history's moves as a block, removing
// rows with their files, and a Cancel that deletes nothing.
#include "compose/ui/add_file_dlg.h"
#include "compose/ui/tx_hist_dlg.h"

#include "compose/body_files.h"
#include "compose/body_tools.h"
#include "core/file_helpers.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace brl {
namespace {

// Drives both dialogs by calling their handlers directly, on files in a temporary home. The
// attachment dialog takes its paths as one joined string in m_attachments, which must be set
// before OnInitDialog and is read back after OnOK. The history dialog takes a vector in its
// constructor, and its OnOK writes the order that ReadBodyHistory then reads from disk.
// BodyListTest builds on BodyDialogsTest by adding four body files with control files, while the
// message capture they share shows what the dialogs would have told the user.
class BodyDialogsTest : public ::testing::Test {
protected:
    std::string Folder() const { return FromSystemPath(home.Root()); }
    // The name may hold subfolders, so the parent folder is created before the write. A failed
    // write marks the test as failed but still returns the path, since a fatal assertion cannot be
    // used in a function that returns a value.
    std::string MakeFile(const std::string& name, const std::string& bytes = "x")
    {
        const std::string path = JoinPath(Folder(), name);
        CreateDirectories(GetFolderFromPath(path));
        EXPECT_TRUE(WriteFileAtomic(path, bytes));
        return path;
    }

    test::TempHome home;
    test::MessageCapture capture;
};

// Joins n made-up paths with "|", the form m_attachments takes: Paths(2) gives
// "/files/f0.txt|/files/f1.txt". The files are not created, which the OpenRow check further down
// depends on.
std::string Paths(int n)
{
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i)
        paths.push_back("/files/f" + std::to_string(i) + ".txt");
    std::string joined;
    for (const auto& p : paths)
        joined += (joined.empty() ? "" : "|") + p;
    return joined;
}

TEST_F(BodyDialogsTest, AddIsOfferedBelowTenRowsAndAFolderAddsAllItsFiles)
{
    CAddFile dialog;
    dialog.m_attachments = Paths(10);
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral(u"添付ﾌｧｲﾙ(ﾀﾞﾌﾞﾙｸﾘｯｸで内容を確認できます)"));
    EXPECT_EQ(dialog.List()->topLevelItemCount(), 10);
    // Ten rows is the smallest count that turns Add off, so the single deletion below is enough to
    // turn it on again.
    EXPECT_FALSE(dialog.AddButton()->isEnabled());
    dialog.List()->topLevelItem(3)->setSelected(true);
    dialog.OnDelete();
    EXPECT_EQ(dialog.List()->topLevelItemCount(), 9);
    EXPECT_TRUE(dialog.AddButton()->isEnabled());
    // The row now in the deleted one's place is selected.
    EXPECT_TRUE(dialog.List()->topLevelItem(3)->isSelected());

    // A folder of twelve files brings all twelve, past the limit; Add then stays off.
    for (int i = 0; i < 12; ++i)
        MakeFile("att/a" + std::to_string(i + 10) + ".bin");
    // This file lies one level deeper and must not be added: nine rows plus twelve files make 21,
    // and a recursive add would make 22.
    MakeFile("att/sub/skipped.txt");
    // Stands in for the folder question, so OnAdd(true) gets its folder without a user.
    dialog.m_chooseFolder = [this] { return JoinPath(Folder(), "att"); };
    dialog.OnAdd(true);
    EXPECT_EQ(dialog.List()->topLevelItemCount(), 21);
    EXPECT_FALSE(dialog.AddButton()->isEnabled());
    dialog.OnOK();
    const std::vector<std::string> rows = SplitAttachmentField(dialog.m_attachments);
    ASSERT_EQ(rows.size(), 21u);
    EXPECT_EQ(rows.front(), "/files/f0.txt");
    // The numbering starts at 10 so that all names have two digits and sort by name as they do by
    // number; the last one, i = 11, is a21.bin.
    EXPECT_EQ(rows.back(), JoinPath(Folder(), "att/a21.bin"));
}

TEST_F(BodyDialogsTest, DeleteWithoutSelectionAsksAndReadOnlyOffersNothing)
{
    CAddFile dialog;
    dialog.m_attachments = Paths(2);
    dialog.OnInitDialog();
    // Clears the selection explicitly, so the test does not depend on what OnInitDialog selects.
    dialog.List()->clearSelection();
    dialog.OnDelete();
    EXPECT_EQ(dialog.List()->topLevelItemCount(), 2);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, std::string("削除するファイルを選択して下さい"_sj));

    CAddFile readOnly;
    readOnly.m_attachments = Paths(2);
    // Two rows are well under the limit, so a disabled Add can come only from this flag.
    readOnly.m_readOnly = 1;
    readOnly.OnInitDialog();
    EXPECT_FALSE(readOnly.AddButton()->isEnabled());
    EXPECT_FALSE(readOnly.DeleteButton()->isEnabled());
    // A row that is no file cannot be opened, and says so, naming the file.
    readOnly.OpenRow(0);
    EXPECT_EQ(capture.messages.back().text, "現在この添付ファイルは有効でないか、関連付けされていません\n\n/files/f0.txt\n\n"
                                            "ファイルが見つかりません。"_sj);
}

class BodyListTest : public BodyDialogsTest {
protected:
    void SetUp() override
    {
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
            bodies.push_back(MakeFile(std::string("Text/") + name, std::string("body ") + name));
            // Their control files, which a deletion of the body leaves alone.
            const std::string control = GetBodyControlPath(bodies.back(), Folder());
            CreateDirectories(GetFolderFromPath(control));
            EXPECT_TRUE(WriteFileAtomic(control, "ctl"));
        }
    }
    // Reads the history from disk rather than from the dialog, keeping its order, so a comparison
    // with Rows() proves what was really written.
    std::vector<std::string> History()
    {
        std::vector<std::string> rows;
        ReadBodyHistory(Folder(), rows);
        // ReadBodyHistory adds the folders of the bodies after the files.
        std::erase_if(rows, [](const std::string& r) { return IsDirectory(r); });
        return rows;
    }
    // Clears first, so that exactly the given rows end up selected. The numbers are positions in
    // the list as it stands now, after any earlier moves.
    void Select(CTxHist& dialog, std::initializer_list<int> rows)
    {
        dialog.List()->clearSelection();
        for (int r : rows)
            dialog.List()->topLevelItem(r)->setSelected(true);
    }
    std::vector<std::string> bodies;
};

TEST_F(BodyListTest, RowsMoveAsABlockAndOkWritesTheirOrder)
{
    std::vector<std::string> entries = bodies;
    // The folder goes between the first and second body; Rows() must still equal bodies, with no
    // gap or change of order.
    entries.insert(entries.begin() + 1, GetFolderFromPath(bodies[0]));   // folders are left out
    CTxHist dialog(nullptr, entries, Folder());
    ASSERT_EQ(dialog.Rows(), bodies);
    EXPECT_EQ(dialog.Preview()->toPlainText(), QStringLiteral("body a.txt"));

    // With the bodies as a b c d, selecting b and c and moving up gives b c a d. The selection
    // travels with the rows, so later moves need no new Select.
    Select(dialog, {1, 2});
    dialog.MoveUp();
    EXPECT_EQ(dialog.Rows(), (std::vector<std::string>{bodies[1], bodies[2], bodies[0], bodies[3]}));
    dialog.MoveUp();   // the block is at the top: nothing moves
    EXPECT_EQ(dialog.Rows()[0], bodies[1]);
    // Two steps down take b c a d through a b c d to a d b c.
    dialog.MoveDown();
    dialog.MoveDown();
    EXPECT_EQ(dialog.Rows(), (std::vector<std::string>{bodies[0], bodies[3], bodies[1], bodies[2]}));
    dialog.MoveDown();   // at the bottom: nothing moves
    EXPECT_EQ(dialog.Rows()[3], bodies[2]);
    EXPECT_TRUE(dialog.List()->topLevelItem(2)->isSelected() && dialog.List()->topLevelItem(3)->isSelected());

    EXPECT_TRUE(dialog.OnOK());
    EXPECT_EQ(History(), dialog.Rows());
}

TEST_F(BodyListTest, RemovedRowsTakeTheirFilesOnlyOnOk)
{
    const std::string missing = JoinPath(Folder(), "Text/gone.txt");
    std::vector<std::string> entries = bodies;
    entries.push_back(missing);
    {
        CTxHist cancelled(nullptr, entries, Folder());
        cancelled.DeleteFilesBox()->setChecked(true);
        Select(cancelled, {0});
        cancelled.RemoveSelected();
        // The box is ticked and the row is removed, yet rejecting the dialog must leave the file
        // on disk.
        cancelled.reject();
    }
    EXPECT_TRUE(FileExists(bodies[0]));

    CTxHist dialog(nullptr, entries, Folder());
    dialog.RemoveInvalid();
    EXPECT_EQ(dialog.Rows(), bodies);
    dialog.RemoveInvalid();   // nothing more is missing
    EXPECT_EQ(dialog.Rows(), bodies);
    dialog.DeleteFilesBox()->setChecked(true);
    // The rows are not adjacent, so a removal that lets positions shift under it would take the
    // wrong ones; only b may remain.
    Select(dialog, {0, 2, 3});
    dialog.RemoveSelected();
    EXPECT_EQ(dialog.Rows(), (std::vector<std::string>{bodies[1]}));
    EXPECT_TRUE(FileExists(bodies[0]));
    EXPECT_TRUE(dialog.OnOK());
    // These numbers index bodies as well as rows, because the list equalled bodies before the
    // removal.
    for (int i : {0, 2, 3}) {
        EXPECT_FALSE(FileExists(bodies[i])) << i;
        EXPECT_TRUE(FileExists(GetBodyControlPath(bodies[i], Folder()))) << i;
    }
    EXPECT_TRUE(FileExists(bodies[1]));
    EXPECT_EQ(History(), (std::vector<std::string>{bodies[1]}));
    EXPECT_TRUE(capture.messages.empty());
}

} // namespace
} // namespace brl
