// Saves of the running main window into a folder that refuses them: the user reads the
// program's sentence with the file and the system's reason, and the old file stays as it was.
#include "addrlist/address_list_model.h"
#include "addrlist/ui/color_list.h"
#include "app/end_notice.h"
#include "app/ui/app_object.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_list_commands.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/unwatched_end.h"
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
#include "tests/support/on_screen.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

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
        if (!FileExists(c.file)) {
            ASSERT_TRUE(WriteFileAtomic(c.file, "old\r\n"));
        }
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

// A paste after a copy that failed takes nothing, not even the rows of an older copy, and says
// why; the next copy that succeeds pastes again.
TEST_F(SaveFailuresWindowTest, APasteAfterAFailedCopyTakesNothingAndSaysWhy)
{
    CColorList* view = window->Lists().CurrentSlotList();
    ASSERT_NE(view, nullptr);
    AddressListModel& list = view->List();
    auto copyRow = [&](int row) {
        list.SelectNone();
        list.SetSelected(row, true);
        view->SyncSelectionFromList();
        window->Router().DispatchCommand(kCmdCopyListItems);
    };
    copyRow(0);   // an older copy, on the disk
    const int rows = list.GetItemCount();
    const std::string copyList = GetCopyListPath(0);
    int err = 0;
    {
        test::ReadOnlyFolder readOnly(ToSystemPath(ParentPath(copyList)));
        ASSERT_NE(readOnly.Err(), 0) << readOnly.Error();
        err = readOnly.Err();
        capture.messages.clear();
        copyRow(1);
        ASSERT_EQ(capture.messages.size(), 1u);
    }
    const std::string failure = std::string("選択したアイテムをコピーできませんでした。"_sj) + "\n" + copyList + "\n" + ErrnoText(err);
    capture.messages.clear();
    window->Router().DispatchCommand(kCmdPasteListItems);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(Cp932ToUtf8(capture.messages[0].text),
              Cp932ToUtf8("直前のコピーに失敗したため、貼り付けるアイテムはありません。\n\n"_sj + failure));
    EXPECT_EQ(capture.messages[0].flags & 0xF0, static_cast<unsigned>(MB_ICONWARNING));
    EXPECT_EQ(list.GetItemCount(), rows);

    capture.messages.clear();
    copyRow(1);
    window->Router().DispatchCommand(kCmdPasteListItems);
    EXPECT_TRUE(capture.messages.empty());
    ASSERT_EQ(list.GetItemCount(), rows + 1);
    EXPECT_EQ(list.GetItemText(rows, 3), list.GetItemText(1, 3));
}

// The saves of the end of a run, on each way a run ends, into a folder that refuses them: every
// failure is told over the window before it goes, naming the file and the system's reason; the
// old files stay as they were, and the run still ends.
TEST_F(SaveFailuresWindowTest, ASaveAtTheEndOfARunThatFailsIsToldBeforeTheWindowGoes)
{
    const auto bytes = [](const std::string& path) {
        std::string text;
        return ReadWholeFile(path, text) ? text : "<missing>";
    };
    const std::string data = window->State().m_paths.m_dataFolder;
    const std::string ini = JoinPath(data, "Ini.txt");
    const std::string iniv = JoinPath(data, "Iniv.txt");
    const std::string rootIni = JoinPath(data, "Inifile.txt");
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    ASSERT_NE(project->m_listSlot, nullptr);
    const std::string projectFolder = project->m_listSlot->m_folderPath;
    const std::string projectIni = JoinPath(projectFolder, "Inifile.txt");
    const std::string settingsSaid = "設定の保存に失敗しました、環境を変えて起動してください"_sj;
    const std::string projectSaid = "プロジェクトの設定を保存できませんでした。"_sj;

    struct Told {
        std::string said;   // the program's own sentence
        std::string file;   // the file named after it
    };
    const struct {
        const char* name;
        std::string folder;       // made read-only while the run ends
        std::vector<Told> told;   // in order
        std::vector<std::string> kept;   // files that must stay as they were
        bool ends;                // the window is gone afterwards
        std::function<void()> end;
    } cases[] = {
        {"the desktop session ends", projectFolder, {{projectSaid, projectIni}}, {projectIni}, false,
         [&] { window->OnQueryEndSession(); }},
        {"the window is closed", projectFolder, {{projectSaid, projectIni}}, {projectIni}, true,
         [&] { window->close(); }},
        {"the program is told to end", projectFolder, {{projectSaid, projectIni}}, {projectIni}, true,
         [&] { window->EndNow(); }},
        {"the window is destroyed without its close", projectFolder, {{projectSaid, projectIni}}, {projectIni}, true,
         [&] { window.reset(); }},
        // Last: the run marker in it stays, and a next start would take the run for a broken one.
        {"the window is closed on a read-only data folder", data, {{settingsSaid, ini}, {projectSaid, rootIni}},
         {ini, iniv, rootIni, projectIni}, true, [&] { window->close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A run that ended is followed by a new one, started as the fixture starts its first.
        if (!window || window->HasEnded()) {
            window = std::make_unique<CMain>();
            SetUp();
        }
        // What the end of the run would write differs from what the files hold.
        MainState& state = window->State();
        ++state.m_settings.m_interval;
        state.m_projects.m_projects[state.m_projects.m_current].m_mpFileNG ^= 1;
        std::vector<std::string> before;
        for (const std::string& file : c.kept)
            before.push_back(bytes(file));

        // Whether the window was still there, to be shown over, when each message came.
        CMain* shown = window.get();
        std::vector<bool> overWindow;
        const MessageHandler captured = SetMessageHandler({});
        SetMessageHandler([&](const std::string& text, const std::string& caption, unsigned flags) {
            overWindow.push_back(shown->isVisible());
            return captured(text, caption, flags);
        });
        capture.messages.clear();
        int err = 0;
        {
            test::ReadOnlyFolder readOnly(ToSystemPath(c.folder));
            ASSERT_NE(readOnly.Err(), 0) << readOnly.Error();
            err = readOnly.Err();
            c.end();
        }
        SetMessageHandler(captured);

        EXPECT_EQ(capture.messages.size(), c.told.size());
        for (std::size_t i = 0; i < std::min(c.told.size(), capture.messages.size()); ++i) {
            EXPECT_EQ(Cp932ToUtf8(capture.messages[i].text),
                      Cp932ToUtf8(c.told[i].said + "\n" + c.told[i].file + "\n" + ErrnoText(err)));
            EXPECT_EQ(capture.messages[i].flags & 0xF0, static_cast<unsigned>(MB_ICONWARNING));
            EXPECT_TRUE(overWindow[i]);
        }
        for (std::size_t i = 0; i < c.kept.size(); ++i)
            EXPECT_EQ(bytes(c.kept[i]), before[i]) << c.kept[i];
        EXPECT_EQ(!window || window->HasEnded(), c.ends);
        if (window) {
            EXPECT_EQ(window->isVisible(), !c.ends);
        }
    }
}

// Sees every message box as it is shown, on the window's thread.
class BoxWatcher : public QObject {
public:
    explicit BoxWatcher(std::function<void(QMessageBox&)> seen) : m_seen(std::move(seen)) { qApp->installEventFilter(this); }
    ~BoxWatcher() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<QMessageBox*>(watched))
                m_seen(*box);
        return false;
    }

private:
    std::function<void(QMessageBox&)> m_seen;
};

// The end of a run nobody may watch (a termination signal, the desktop session) whose saves
// fail: the message waits no longer than the end's wait and the run ends; a second signal
// closes it at once and shows no more; over a notice of the start it stands over that notice
// (and a second signal closes it there too).
// The words are kept in the configuration folder and the next start names them; the old files
// stay as they were.
TEST_F(SaveFailuresWindowTest, AnEndNobodyWatchesEndsWithinItsWaitAndTheNextStartNamesWhatFailed)
{
    const auto bytes = [](const std::string& path) {
        std::string text;
        return ReadWholeFile(path, text) ? text : "<missing>";
    };
    const std::string data = window->State().m_paths.m_dataFolder;
    const std::string ini = JoinPath(data, "Ini.txt");
    const std::string rootIni = JoinPath(data, "Inifile.txt");
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    ASSERT_NE(project->m_listSlot, nullptr);
    const std::string projectFolder = project->m_listSlot->m_folderPath;
    const std::string projectIni = JoinPath(projectFolder, "Inifile.txt");
    const std::string settingsSaid = "設定の保存に失敗しました、環境を変えて起動してください"_sj;
    const std::string projectSaid = "プロジェクトの設定を保存できませんでした。"_sj;
    const std::string kept = EndNoticeFiles(data).front();
    const std::string notice = "前回の終了が正しく行われませんでした。"_sj;

    enum class Way { WaitRunsOut, SecondSignal, SessionThenSignal, OverANotice };
    struct Told {
        std::string said;
        std::string file;
    };
    const struct {
        const char* name;
        std::string folder;      // made read-only while the run ends
        Way way;
        std::vector<Told> told;  // every failure, kept for the next start in this order
        std::size_t shown;       // how many of them came up on the screen
    } cases[] = {
        {"one signal, the wait runs out", data, Way::WaitRunsOut, {{settingsSaid, ini}, {projectSaid, rootIni}}, 2},
        {"a second signal", data, Way::SecondSignal, {{settingsSaid, ini}, {projectSaid, rootIni}}, 1},
        {"the desktop session, then a signal", projectFolder, Way::SessionThenSignal, {{projectSaid, projectIni}}, 1},
        {"a signal over a notice of the start", projectFolder, Way::OverANotice, {{projectSaid, projectIni}}, 1},
    };
    // The files of an earlier end, which the failed saves must leave as they are.
    window->OnQueryEndSession();
    ASSERT_TRUE(FileExists(ini) && FileExists(rootIni) && FileExists(projectIni));
    const MessageHandler captured = SetMessageHandler({});
    SetMessageHandler(captured);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (window->HasEnded()) {
            window = std::make_unique<CMain>();
            SetUp();
        }
        capture.messages.clear();
        MainState& state = window->State();
        ++state.m_settings.m_interval;
        state.m_projects.m_projects[state.m_projects.m_current].m_mpFileNG ^= 1;
        const std::vector<std::string> files = c.folder == data ? std::vector<std::string>{ini, rootIni}
                                                                : std::vector<std::string>{projectIni};
        std::vector<std::string> before;
        for (const std::string& file : files)
            before.push_back(bytes(file));

        // The real message boxes, as the program shows them.
        InstallMessageBoxHandler();
        SetUnwatchedEndWait(std::chrono::milliseconds(c.way == Way::WaitRunsOut ? 300 : test::kHangMs));
        std::vector<std::string> shown;
        std::vector<std::string> unseen;   // why a message was not seen whole
        QPointer<QMessageBox> noticeBox;
        bool overNotice = false;
        bool closedAtOnce = false;
        bool requested = false;
        BoxWatcher watcher([&](QMessageBox& box) {
            const std::string text = FromQString(box.text());
            if (text == notice) {
                noticeBox = &box;
                // The signal comes while the notice is open, in its loop.
                QTimer::singleShot(0, window.get(), [&] {
                    EndOnRequest(*window);
                    if (noticeBox)
                        noticeBox->reject();
                });
                return;
            }
            shown.push_back(text);
            overNotice = noticeBox && box.parentWidget() == noticeBox.data();
            // Seen once the box has laid itself out; then, where the case says so, a second
            // signal comes.
            QPointer<QMessageBox> open = &box;
            QTimer::singleShot(0, window.get(), [&, open] {
                if (!open || !open->isVisible())   // its wait ran out already
                    return;
                if (std::string why = test::WhyBoxNotSeen(*open); !why.empty())
                    unseen.push_back(why);
                if (c.way != Way::WaitRunsOut && !requested) {
                    requested = true;
                    EndOnRequest(*window);
                    closedAtOnce = !open || !open->isVisible();
                }
            });
        });
        int err = 0;
        {
            test::ReadOnlyFolder readOnly(ToSystemPath(c.folder));
            ASSERT_NE(readOnly.Err(), 0) << readOnly.Error();
            err = readOnly.Err();
            switch (c.way) {
            case Way::WaitRunsOut:
            case Way::SecondSignal: EndOnRequest(*window); break;
            case Way::SessionThenSignal: window->OnQueryEndSession(); break;
            case Way::OverANotice: ShowMessage(notice, MB_ICONINFORMATION); break;
            }
            EXPECT_TRUE(test::WaitFor([&] { return window->HasEnded(); }));
        }
        SetMessageHandler(captured);
        SetUnwatchedEndWait(std::chrono::milliseconds(30000));

        std::string words;
        std::vector<std::string> expected;
        for (const Told& told : c.told) {
            expected.push_back(told.said + "\n" + told.file + "\n" + ErrnoText(err));
            words += (words.empty() ? "" : "\n\n") + expected.back();
        }
        expected.resize(c.shown);
        EXPECT_EQ(shown, expected);
        EXPECT_TRUE(unseen.empty()) << (unseen.empty() ? std::string() : unseen.front());
        if (c.way != Way::WaitRunsOut) {
            EXPECT_TRUE(closedAtOnce);
        }
        if (c.way == Way::OverANotice) {
            EXPECT_TRUE(overNotice);
        }
        EXPECT_FALSE(window->isVisible());
        for (std::size_t i = 0; i < files.size(); ++i)
            EXPECT_EQ(bytes(files[i]), before[i]) << files[i];
        std::string keptWords;
        for (const Told& w : c.told)
            keptWords += w.said + "\r\n" + w.file + "\r\n" + ErrnoText(err) + "\r\n\r\n";
        EXPECT_EQ(Cp932ToUtf8(bytes(kept)), Cp932ToUtf8(keptWords));

        // The next start names what failed, once.
        window = std::make_unique<CMain>();
        SetUp();
        ASSERT_FALSE(capture.messages.empty());
        EXPECT_EQ(Cp932ToUtf8(capture.messages[0].text), Cp932ToUtf8(EndNoticeMessage(KeptEndNotice{words, {}, {}})));
        EXPECT_EQ(capture.messages[0].flags & 0xF0, static_cast<unsigned>(MB_ICONWARNING));
        EXPECT_EQ(bytes(kept), "");
        capture.messages.clear();
    }
}

} // namespace
} // namespace brl
