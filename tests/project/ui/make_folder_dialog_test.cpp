// The folder and project name dialog: the texts of its modes, and OK that stays open on a
// refused name, closes on an accepted one and hands back the path or the new name.
#include "project/ui/make_folder_dialog.h"

#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace brl {
namespace {

// Labels are found by their object name, "id" and the number. isHidden is asked rather than
// isVisible because the dialog is not shown in these tests, and isVisible would be false for each
// label. A label that is not found also reads as hidden.
QString LabelText(const CMakeFol& dialog, int id)
{
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("id%1").arg(id));
    return label && !label->isHidden() ? label->text() : QStringLiteral("<hidden>");
}

TEST(MakeFolderDialogTest, ModesSetTitleAndTexts)
{
    // The mode fields must be set before OnInitDialog, which chooses the texts from them.
    CMakeFol create;
    create.m_projectMode = 1;
    create.OnInitDialog();
    EXPECT_EQ(create.windowTitle(), QStringLiteral(u"プロジェクトの作成"));
    EXPECT_EQ(LabelText(create, CMakeFol::kIdCaption), QStringLiteral(u"プロジェクト名"));
    EXPECT_EQ(LabelText(create, CMakeFol::kIdHint), QStringLiteral(u"プロジェクト名を指定してください"));

    CMakeFol rename;
    rename.m_projectMode = 1;
    rename.m_renameMode = 1;
    rename.OnInitDialog();
    EXPECT_EQ(rename.windowTitle(), QStringLiteral(u"プロジェクト名の変更"));
    EXPECT_EQ(LabelText(rename, CMakeFol::kIdHint), QStringLiteral("<hidden>"));

    // A folder rename shows the current name, all of it selected.
    CMakeFol folder;
    folder.m_renameMode = 1;
    folder.m_name = "受信箱"_sj;
    folder.OnInitDialog();
    EXPECT_EQ(folder.windowTitle(), QStringLiteral(u"メールフォルダの作成"));
    EXPECT_EQ(LabelText(folder, CMakeFol::kIdCaption), QStringLiteral(u"フォルダ名"));
    EXPECT_EQ(folder.NameEdit()->selectedText(), QStringLiteral(u"受信箱"));
}

TEST(MakeFolderDialogTest, OkRefusesBadNamesAndHandsBackTheFolder)
{
    test::TempHome home;
    test::MessageCapture capture;
    const std::string parent = home.Root();
    ASSERT_TRUE(CreateDirectories(JoinPath(parent, "old")));

    CMakeFol create;
    create.m_parent = parent;
    create.OnInitDialog();
    create.NameEdit()->setText(QStringLiteral("a:b"));
    create.OnOK();
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "フォルダ名として使用できない文字が含まれています\n\n:"_sj);
    // The result is still 0, so the refusal has not closed the dialog, and the same object takes
    // the second attempt.
    EXPECT_EQ(create.result(), 0);
    create.NameEdit()->setText(QStringLiteral(u"新しい"));
    create.OnOK();
    EXPECT_EQ(create.result(), QDialog::Accepted);
    // When creating, m_name comes back as the full path below the parent.
    EXPECT_EQ(create.m_name, JoinPath(parent, "新しい"_sj));

    CMakeFol rename;
    rename.m_parent = parent;
    rename.m_renameMode = 1;
    rename.m_name = "old";
    rename.OnInitDialog();
    // Differs from the existing folder "old" in case only, which must not count as a name already
    // taken.
    rename.NameEdit()->setText(QStringLiteral("Old"));
    rename.OnOK();
    EXPECT_EQ(rename.result(), QDialog::Accepted);
    // When renaming, m_name holds the bare new name and the full path is in m_newPath.
    EXPECT_EQ(rename.m_name, "Old");
    EXPECT_EQ(rename.m_newPath, JoinPath(parent, "Old"));
    // Still the one message of the refused name: neither accepted name showed another.
    EXPECT_EQ(capture.messages.size(), 1u);
}

} // namespace
} // namespace brl
