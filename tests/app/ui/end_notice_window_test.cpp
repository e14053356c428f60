// The start of the main window telling what the last run kept: the words read whole on the
// screen, cut to a readable size where the file is huge, a place holding no file named; the
// words go only once the user has answered, and a start ended while they are shown keeps them.
#include "app/end_notice.h"
#include "app/ui/app_object.h"
#include "app/ui/main_window.h"
#include "app/ui/unwatched_end.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/app/app_test_util.h"
#include "tests/support/on_screen.h"

#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace brl {
namespace {

const std::string kWords = "設定の保存に失敗しました、環境を変えて起動してください\r\n/home/u/Ini.txt\r\n"
                           "書き込む場所がありません\r\n\r\n"_sj;

const std::string kFirstLine = kWords.substr(0, kWords.find("\r\n"));

TEST(EndNoticeWindowTest, TheWordsAreShownWholeAndGoOnlyOnceTheUserHasAnsweredThem)
{
    test::TempHome home;
    const std::string data = test::DataFolder();
    ASSERT_TRUE(CreateDirectories(data));
    const std::string config = EndNoticeFiles(data).front();
    const std::string second = EndNoticeFiles(data).back();
    ASSERT_TRUE(CreateDirectories(ParentPath(config)));
    const std::string marker = JoinPath(data, "Mail", "EndConfirm");
    std::string huge;
    while (huge.size() < (1u << 20))
        huge += kWords;

    const std::string noFile = "ファイルではないもの"_sj;
    const std::string cut = "長すぎるため省きました"_sj;
    const struct {
        const char* name;
        std::function<void()> make;
        std::vector<std::string> said;   // parts of the message, in order
        bool signalled;                  // a signal comes while the message is up
        bool earlierMarker;              // the run before ended abnormally
    } cases[] = {
        {"words", [&] { test::WriteFileBytes(config, kWords); }, {kFirstLine}, false, false},
        {"a huge file", [&] { test::WriteFileBytes(config, huge); }, {kFirstLine, cut, config}, false, false},
        // Bytes without a line end nor a width where they are measured.
        {"64 KiB of zero bytes", [&] { test::WriteFileBytes(config, std::string(kEndNoticeBytes, '\0')); }, {},
         false, false},
        {"a sparse file of 2 GB",
         [&] {
             const int fd = ::open(config.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
             ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0);
             ::close(fd);
         },
         {cut, config}, false, false},
        {"control bytes", [&] { test::WriteFileBytes(config, std::string(kEndNoticeBytes / 2, '\x01') + kWords); },
         {kFirstLine}, false, false},
        {"a pipe in the first place, words in the second",
         [&] {
             ASSERT_EQ(::mkfifo(config.c_str(), 0600), 0);
             test::WriteFileBytes(second, kWords);
         },
         {kFirstLine, noFile, config}, false, false},
        {"a signal while shown", [&] { test::WriteFileBytes(config, kWords); }, {kFirstLine}, true, false},
        {"a signal while shown, after an abnormal end", [&] { test::WriteFileBytes(config, kWords); },
         {kFirstLine}, true, true},
    };
    // A pipe is never opened: it would wait for a writer; a huge file is told by its size.
    const auto bytesAt = [](const std::string& path) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
            return std::string("<pipe>");
        if (st.st_size > (1 << 24))
            return "<" + std::to_string(st.st_size) + " bytes>";
        return test::ReadFileBytes(path);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& place : {config, second})
            ::unlink(place.c_str());
        test::RemoveRunMarkers();
        c.make();
        if (c.earlierMarker) {
            ASSERT_TRUE(CreateDirectories(ParentPath(marker)));
            test::WriteFileBytes(marker, "");
        }
        const std::string before = bytesAt(config);

        test::MessageCapture capture;
        InstallMessageBoxHandler();
        auto window = std::make_unique<CMain>();
        std::string shown;
        std::string unseen;
        bool keptWhileShown = false;
        test::AnswerTheBoxWhenUp(window.get(), [&](QMessageBox& box) {
            shown = FromQString(box.text());
            unseen = test::WhyBoxNotSeen(box);
            if (!box.screen()->availableGeometry().contains(box.geometry()))
                unseen += " the box is larger than the screen";
            keptWhileShown = bytesAt(config) == before;
            if (c.signalled)
                EndOnRequest(*window);
        });
        const bool started = window->OnInitDialog();
        EXPECT_EQ(started, !c.signalled);
        EXPECT_EQ(window->HasEnded(), c.signalled);

        EXPECT_TRUE(keptWhileShown);
        EXPECT_TRUE(unseen.empty()) << unseen;
        EXPECT_EQ(shown.rfind("前回プログラムが終了するときに、次のメッセージを表示しました。"_sj, 0), 0u);
        std::size_t at = 0;
        for (const std::string& part : c.said) {
            at = shown.find(part, at);
            EXPECT_NE(at, std::string::npos) << Cp932ToUtf8(part) << " in " << Cp932ToUtf8(shown.substr(0, 2000));
            if (at == std::string::npos)
                break;
        }
        // A readable size, whatever the file held.
        EXPECT_LE(shown.size(), static_cast<std::size_t>(2 * kEndNoticeBytes));
        if (c.signalled) {
            // Handed on whole to the next start, and the run marker as it was.
            EXPECT_EQ(bytesAt(config), before);
            EXPECT_EQ(FileExists(marker), c.earlierMarker);
        } else {
            // Seen, the words go: the file stays empty with room held, a pipe stays a pipe.
            struct stat st {};
            ASSERT_EQ(::lstat(config.c_str(), &st), 0);
            EXPECT_TRUE(S_ISFIFO(st.st_mode) || (S_ISREG(st.st_mode) && st.st_size == 0));
            EXPECT_FALSE(FileExists(second));
            // The earlier run's marker gone, this run's own made.
            EXPECT_FALSE(FileExists(marker));
            EXPECT_TRUE(test::AnyRunMarker());
        }
        window.reset();
    }
}

} // namespace
} // namespace brl
