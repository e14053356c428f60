// What a failed save of the list files tells the user: the file and the system's reason, whole,
// in the locale's language and in the program's own text (never the locale's bytes pasted in).
#include "addrlist/address_list_model.h"
#include "addrlist/csv_loader.h"
#include "addrlist/list_files.h"
#include "addrlist/list_save.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"
#include "tests/addrlist/addrlist_test_util.h"
#include "tests/support/failing_folders.h"
#include "tests/support/locale_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace brl {
namespace {

TEST(SaveErrors, SendBoxAndListSavesNameTheSystemsReasonWholeInTheLocalesLanguage)
{
    test::TempHome home;
    // The probes run partly as a user who is not the owner: the list must stay readable.
    std::filesystem::permissions(home.Root(), std::filesystem::perms(0755));
    const std::string listFolder = home.Root() + "/list";
    std::filesystem::create_directories(listFolder);
    AddressListModel list;
    test::InitCsvSlot(list);
    list.ListFolder = listFolder;
    CProject project = test::FreshProject(listFolder + "/list.csv");
    test::WriteFileBytes(project.m_file, "a@x.jp,A\r\n");
    ASSERT_TRUE(LoadAddressList(project.m_file, list, ',', project, kReadBaseList).fileRead);
    AddressListModel box;
    box.InitForList(kSendBoxListId);
    box.AppendRow({"山田"_sj, "taro@example.jp"});

    // The send box written into the folder, then the list saved under a new name there.
    auto probe = [&](const std::string& folder) {
        const std::string sendBox = WriteListFile(box, folder + "/send.txt");
        const ListSaveResult saved = SaveAddressListFile(list, {project.m_file, folder + "/list.csv", false, false});
        return sendBox + '\n' + saved.message;
    };
    const struct {
        const char* locale;
        std::map<std::string, std::string> reasons;
    } locales[] = {
        {"ja_JP.UTF-8",
         {{"read-only", "読み込み専用ファイルシステムです"},
          {"full", "デバイスに空き領域がありません"},
          {"missing", "そのようなファイルやディレクトリはありません"},
          {"denied", "許可がありません"}}},
        {"C",
         {{"read-only", "Read-only file system"},
          {"full", "No space left on device"},
          {"missing", "No such file or directory"},
          {"denied", "Permission denied"}}},
    };
    for (const auto& l : locales) {
        test::ScopedLocale locale(l.locale);
        ASSERT_TRUE(locale.Active()) << l.locale;
        const std::string base = home.Root() + "/" + l.locale;
        std::filesystem::create_directories(base);
        std::string error;
        const std::vector<test::FolderFailure> results = test::ProbeFailingFolders(base, probe, error);
        ASSERT_EQ(results.size(), 4u) << error;
        for (const test::FolderFailure& r : results) {
            const std::string reason = Utf8ToCp932(l.reasons.at(r.cause));
            EXPECT_EQ(r.result, "ファイルの保存に失敗しました。\n"_sj + r.folder + "/send.txt\n" + reason + "\n" +
                                    "上書きに失敗しました: \n"_sj + r.folder + "/list.csv\n" + reason)
                << l.locale << " " << r.cause;
        }
    }
}

} // namespace
} // namespace brl
