// The target-folder dialog of a mail import: an existing received-mail folder is taken as it
// is, a new name makes its folder once and a second time is refused.
#include "readmail/ui/import_dialogs.h"

#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace brl {
namespace {

TEST(WinMailDialog, ChoosesAnExistingFolderOrMakesANewOne)
{
    test::TempHome home;
    test::MessageCapture capture{IDOK};
    const std::string recv = home.Root() + "/Mail/Recv";
    ASSERT_TRUE(CreateDirectories(recv + "/b-server"));
    ASSERT_TRUE(CreateDirectories(recv + "/a-server"));

    CWinMail existing(nullptr, recv);
    auto* folders = existing.ControlAs<QComboBox>(CWinMail::kIdFolders);
    ASSERT_EQ(folders->count(), 2);
    folders->setCurrentIndex(1);
    existing.OnOK();
    EXPECT_EQ(existing.result(), QDialog::Accepted);
    EXPECT_EQ(existing.Folder(), recv + "/b-server");
    EXPECT_FALSE(existing.FolderCreated());

    CWinMail made(nullptr, recv);
    made.ControlAs<QLineEdit>(CWinMail::kIdNewName)->setText(QStringLiteral(u"  旧メール "));
    made.OnOK();
    EXPECT_TRUE(made.FolderCreated());
    EXPECT_EQ(made.Folder(), recv + "/" + "旧メール"_sj);
    EXPECT_TRUE(IsDirectory(made.Folder()));

    CWinMail again(nullptr, recv);
    again.ControlAs<QLineEdit>(CWinMail::kIdNewName)->setText(QStringLiteral(u"旧メール"));
    again.OnOK();
    EXPECT_NE(again.result(), QDialog::Accepted);
    EXPECT_TRUE(again.Folder().empty());
    ASSERT_FALSE(capture.messages.empty());
    EXPECT_EQ(capture.messages.back().text, std::string("このフォルダは既に存在します"_sj));
}

} // namespace
} // namespace brl
