// Saves of the running main window into a folder that refuses them: the user reads the
// program's sentence with the file and the system's reason, and the old file stays as it was.
#include "addrlist/address_list_model.h"
#include "addrlist/ui/color_list.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_list_commands.h"
#include "app/ui/main_window_lists.h"
#include "core/file_helpers.h"
#include "core/project_record.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "platform/system_text.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/failing_folders.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace brl {
namespace {

class SaveFailuresWindowTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        StartShown();
        // The sample list, whose rows the copy takes, has been read.
        ASSERT_TRUE(test::WaitFor([&] {
            AddressListModel* list = window->Lists().CurrentAddressList();
            return list && list->LoadState.load() == kLoadIdle && list->GetItemCount() > 0;
        }));
    }
};

TEST_F(SaveFailuresWindowTest, ASaveIntoAReadOnlyFolderNamesTheFileAndTheReasonAndKeepsTheOldFile)
{
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    ASSERT_NE(project->m_listSlot, nullptr);
    const std::string projectFolder = project->m_listSlot->m_folderPath;
    const std::string projectIni = JoinPath(projectFolder, "Inifile.txt");

    const struct {
        const char* name;
        std::string folder;   // made read-only for the save
        std::string file;     // the file the message names and that must stay whole
        std::string said;     // the program's own sentence before the file and the reason
        std::function<void()> save;
    } cases[] = {
        {"all related information into the project", projectFolder, projectIni,
         "プロジェクトの設定を保存できませんでした。"_sj,
         [&] { window->Router().DispatchCommand(kCmdSaveAllRelatedInfo); }},
        {"this tab's related information into the project", projectFolder, projectIni,
         "プロジェクトの設定を保存できませんでした。"_sj,
         [&] { window->Router().DispatchCommand(kCmdSaveTabRelatedInfo); }},
        // A paste after a copy that failed would take the rows of an older copy.
        {"rows copied for a paste", ParentPath(GetCopyListPath(0)), GetCopyListPath(0),
         "選択したアイテムをコピーできませんでした。"_sj,
         [&] {
             CColorList* view = window->Lists().CurrentSlotList();
             view->List().SelectNone();
             view->List().SetSelected(0, true);
             view->SyncSelectionFromList();
             window->Router().DispatchCommand(kCmdCopyListItems);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!FileExists(c.file))
            ASSERT_TRUE(WriteFileAtomic(c.file, "old\r\n"));
        std::string before;
        ASSERT_TRUE(ReadWholeFile(c.file, before));
        int err = 0;
        {
            test::ReadOnlyFolder readOnly(ToSystemPath(c.folder));
            ASSERT_NE(readOnly.Err(), 0) << readOnly.Error();
            err = readOnly.Err();
            capture.messages.clear();
            c.save();
        }
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(Cp932ToUtf8(capture.messages[0].text), Cp932ToUtf8(c.said + "\n" + c.file + "\n" + ErrnoText(err)));
        EXPECT_EQ(capture.messages[0].flags & 0xF0, static_cast<unsigned>(MB_ICONWARNING));
        std::string after;
        ASSERT_TRUE(ReadWholeFile(c.file, after));
        EXPECT_EQ(after, before);
    }
}

} // namespace
} // namespace brl
