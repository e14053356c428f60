// The start of the real main window over a data folder one of whose files a damaged disk made
// huge (2 GB, sparse) or filled with binary bytes: the start comes up with its project, within
// little memory; the file is named in a message that says what the program did, and kept
// whole under another name, never written over.
#include "app/ui/main_window.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/sjis_literal.h"
#include "tests/app/app_test_util.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/sized_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace brl {
namespace {

const std::string kProject = "サンプルプロジェクト"_sj;

long PeakKb()
{
    const std::string status = test::ReadFileBytes("/proc/self/status");
    const std::size_t at = status.find("VmHWM:");
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
}

struct StartFile {
    const char* name;
    std::function<std::string()> path;
    const char* said;     // what the message says the program does without it (UTF-8); none: not read at the start
};

const StartFile kFiles[] = {
    {"profile.ini", [] { return ProfilePath(); }, "色合いなどの値は既定の値で始めます。"},
    {"Ini.txt", [] { return JoinPath(test::DataFolder(), "Ini.txt"); }, "メールサーバーなどの設定は既定の値で始めます。"},
    {"Iniv.txt", [] { return JoinPath(test::DataFolder(), "Iniv.txt"); }, "画面の配置や文字の設定は既定の値で始めます。"},
    {"the data folder's Inifile.txt", [] { return JoinPath(test::DataFolder(), "Inifile.txt"); },
     "前回開いていたプロジェクトと本文は開きません。"},
    {"the project's Inifile.txt", [] { return JoinPath(test::DataFolder(), "Project", kProject, "Inifile.txt"); },
     "このプロジェクトは新しいプロジェクトの設定で開きます。"},
    {"send.txt", [] { return JoinPath(test::DataFolder(), "Project", kProject, "send.txt"); },
     "送信BOXは空で開きます。"},
    {"send.jnl", [] { return JoinPath(test::DataFolder(), "Project", kProject, "send.jnl"); },
     "送信済みの宛先が送信BOXに残っている場合があります。"},
    {"send.mid", [] { return JoinPath(test::DataFolder(), "Project", kProject, "send.mid"); }, nullptr},
};

TEST(StartFilesWindowTest, AHugeFileIsNamedKeptAndSetAsideAndTheStartComesUpWithItsProject)
{
    for (const StartFile& file : kFiles) {
        SCOPED_TRACE(file.name);
        test::TempHome home;
        {
            // A data folder as the first start leaves it.
            test::MessageCapture quiet;
            CMain first;
            ASSERT_TRUE(first.OnInitDialog());
        }
        const std::string path = file.path();
        ASSERT_TRUE(CreateDirectories(ParentPath(path)));
        ASSERT_TRUE(test::MakeSizedFile(ToSystemPath(path), off_t{2} << 30));

        const long peakBefore = PeakKb();
        test::MessageCapture capture;
        auto window = std::make_unique<CMain>();
        ASSERT_TRUE(window->OnInitDialog());
        EXPECT_LT(PeakKb() - peakBefore, 256 * 1024);
        // The project of the last run is open again (but where its record named it).
        if (std::string(file.name) != "the data folder's Inifile.txt")
            EXPECT_EQ(window->State().m_projects.m_lastProj, kProject);
        window.reset();

        const std::vector<std::string> aside = test::SetAsideBeside(path);
        if (!file.said) {
            // Not read at the start: left as it is.
            EXPECT_TRUE(capture.messages.empty());
            EXPECT_TRUE(aside.empty());
            EXPECT_EQ(GetFileSize(path), std::int64_t{2} << 30);
            continue;
        }
        ASSERT_EQ(capture.messages.size(), 1u);
        const std::string& said = capture.messages[0].text;
        ASSERT_EQ(aside.size(), 1u);
        const std::string& kept = aside[0];
        for (const std::string& part : {path, std::string("2,147,483,648 バイトあり"_sj), Utf8ToCp932(file.said),
                                        "元のファイルは次の名前に変えて残しました。\n"_sj + kept})
            EXPECT_NE(said.find(part), std::string::npos) << Cp932ToUtf8(part) << "\nin\n" << Cp932ToUtf8(said);
        // Kept whole; what the end of the run wrote at the place is a file of its own.
        EXPECT_EQ(GetFileSize(kept), std::int64_t{2} << 30);
        EXPECT_LT(GetFileSize(path), std::int64_t{1} << 20);
    }
}

} // namespace
} // namespace brl
