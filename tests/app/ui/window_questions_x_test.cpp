// The questions of the program's other windows on a real X server with openbox (1366x768),
// asked by the keys and clicks a user gives (xdotool): the emoji palette, the memo pad, the find
// dialog, standby, the condition analyser and a dialog of the lists.
// Each box is owned by the window that asks, comes up over it with the main window left under
// it, and that window takes the keys again once the box is answered.
#include "addrlist/ui/list_item_dialogs.h"
#include "app/ui/app_object.h"
#include "app/ui/command_router.h"
#include "app/ui/find_dialog.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_window_list_commands.h"
#include "app/ui/main_window_palettes.h"
#include "app/ui/main_window_reservations.h"
#include "app/ui/main_window_search.h"
#include "app/ui/nt_check.h"
#include "app/ui/project_tools.h"
#include "app/ui/standby_window.h"
#include "compose/emoji_defs.h"
#include "compose/ui/body_area.h"
#include "compose/ui/cond_test_dlg.h"
#include "compose/ui/edit_edit.h"
#include "compose/ui/emoji_pallet.h"
#include "controls/ui/button_st.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/memo_pad.h"
#include "project/ui/memo_pad_window.h"
#include "send/reservation_flag.h"
#include "send/reservations.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/x_display.h"
#include "tests/support/x_steps.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <future>
#include <iostream>
#include <string>

namespace brl {
namespace {

constexpr const char* kChildVariable = "BRL_WINDOW_QUESTIONS_X_CHILD";

TEST(OtherWindowQuestionsXTest, EachWindowsBoxIsItsOwnAndComesUpOverIt)
{
    test::RunOnLaptopDesktop(kChildVariable, QStringLiteral("OtherWindowQuestionsXChild.EveryWindow"));
}

// One window's question: how the user opens the window, the window once it is up, the steps
// that make it ask, and how it is closed again (a window that goes with its box gives none).
struct Question {
    const char* window;
    std::function<void()> open;
    std::function<QWidget*()> asker;
    std::function<void(QWidget*)> ask;
    std::function<void(QWidget*)> close;
};

class OtherWindowQuestionsXChild : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet(kChildVariable))
            GTEST_SKIP() << "runs in the child on the test's X display";
        ASSERT_TRUE(window->OnInitDialog());
        window->show();
        ASSERT_TRUE(test::WaitFor([&] { return test::ShownAndFramed(window.get()); }, test::kHangMs));
        ASSERT_TRUE(test::WaitForListsShown(*window));
        // The boxes are the program's own, not the test's capture.
        InstallMessageBoxHandler();
    }

    bool Dispatch(int id) { return window->Router().DispatchCommand(id); }

    QString TitleOf(const QString& id) const
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->testAttribute(Qt::WA_WState_Created) && test::IdOf(top) == id)
                return top == window.get() ? QStringLiteral(u"main window") : top->windowTitle();
        return QStringLiteral(u"(none: %1)").arg(id);
    }

    static std::string Place(const QRect& r)
    {
        return QStringLiteral(u"%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    }

    // Opens the window, makes it ask once it is shown and framed, and notes what the box said
    // and where the keys went after.
    void Walk(const Question& q)
    {
        SCOPED_TRACE(q.window);
        bool done = false;
        // The steps run from the event loop, so that a modal window's own loop runs them too.
        std::function<void()> step = [&] {
            QWidget* asker = q.asker();
            if (!asker || !test::ShownAndFramed(asker)) {
                QThread::msleep(5);
                QMetaObject::invokeMethod(window.get(), [&] { step(); }, Qt::QueuedConnection);
                return;
            }
            const QRect askerPlace = asker->frameGeometry();
            const QString askerId = test::IdOf(asker);
            test::BoxSeen seen;
            test::WatchNextBox(asker, window.get(), seen);
            q.ask(asker);
            // A modal window that asked runs on once its box is answered.
            EXPECT_TRUE(test::WaitFor([&] {
                return seen.shown && !qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            }, test::kHangMs));
            const bool stays = bool(q.close);
            const bool keysAfter =
                !stays || test::WaitFor([&] { return QApplication::activeWindow() == asker->window(); }, test::kHangMs);
            std::cout << "QUESTION " << q.window << " | asker " << Place(askerPlace) << " | box \""
                      << seen.text.left(24).toStdString() << "\" owner " << TitleOf(seen.transientFor).toStdString()
                      << ", " << Place(seen.place) << " | main under: " << seen.mainUnderAsker
                      << " | keys after: " << keysAfter << std::endl;
            EXPECT_TRUE(seen.shown);
            EXPECT_EQ(seen.transientFor, askerId);
            EXPECT_TRUE(seen.overAsker);
            EXPECT_TRUE(seen.mainUnderAsker);
            EXPECT_TRUE(keysAfter);
            if (stays)
                q.close(asker);
            done = true;
        };
        QMetaObject::invokeMethod(window.get(), [&] { step(); }, Qt::QueuedConnection);
        // A modal window runs its own loop in here, where the steps then run.
        q.open();
        ASSERT_TRUE(test::WaitFor([&] { return done; }, test::kHangMs));
    }

    template <typename Window>
    static Window* Modal()
    {
        return dynamic_cast<Window*>(QApplication::activeModalWidget());
    }

    template <typename Window>
    Window* Shown() const
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* w = dynamic_cast<Window*>(top); w && w->isVisible())
                return w;
        return nullptr;
    }
};

TEST_F(OtherWindowQuestionsXChild, EveryWindow)
{
    const std::string data = window->State().m_paths.m_dataFolder;
    MainWindowPalettes* palettes = PalettesOf(*window);
    ASSERT_NE(palettes, nullptr);
    auto* reservations = window->findChild<MainWindowReservations*>(QStringLiteral("reservations"));
    ASSERT_NE(reservations, nullptr);
    auto closeWindow = [](QWidget* w) { w->close(); };
    auto rejectDialog = [](QWidget* w) { static_cast<QDialog*>(w)->reject(); };

    // Captions of the user's own, which the emoji palette can put back.
    ASSERT_TRUE(CreateDirectories(ParentPath(EmojiUserDefinitionPath())));
    ASSERT_TRUE(WriteFileAtomic(EmojiUserDefinitionPath(), "F8C0 F68A $PN ＲＶ\r\n"_sj));
    // A memo to delete.
    std::string memo;
    ASSERT_TRUE(SaveMemo(MemoFolderOf(data), "買い物"_sj, memo, true));
    // A body with a condition for the analyser.
    const std::string body = JoinPath(data, "cond.txt");
    ASSERT_TRUE(WriteFileAtomic(body, "#IF <COMMENT1> >= 5000\r\nhigh\r\n#ELSE\r\nlow\r\n#END\r\n"));
    window->Layout().SelectMainTab(kTabBody);
    window->Layout().SelectBodyModeTab(kBodyPageEdit);
    ASSERT_TRUE(window->Body()->Area().OpenBodyFile(body));
    // A timed reservation an hour away for standby.
    CReservationTable table;
    table.Num = 1;
    table.Project[0] = window->Lists().CurrentProjectLive()->m_name;
    table.Date[0] = table.Time[0] = std::time(nullptr) + 3600;
    table.Count[0] = 5;
    ASSERT_TRUE(WriteReservationFiles(window->State().m_paths, kTimerFolder, table));
    std::promise<void> checkMayRun;
    std::shared_future<void> gate = checkMayRun.get_future().share();

    const Question questions[] = {
        {"find dialog", [&] { Dispatch(kCmdSearchAllProjects); }, [&] { return Shown<CFind>(); },
         [](QWidget* w) {
             QComboBox* word = w->findChild<QComboBox*>();
             test::Click(word);
             test::Keys(w, "ctrl+a BackSpace");
             for (QPushButton* b : w->findChildren<QPushButton*>())
                 if (b->text() == QStringLiteral(u"検索開始(&S)"))
                     test::Click(b);
         },
         closeWindow},
        {"memo pad", [&] { Dispatch(kCmdMemoPad); }, [&] { return Shown<CMemoPad>(); },
         [](QWidget* w) {
             auto* pad = static_cast<CMemoPad*>(w);
             pad->menuChooser = [](const QStringList&, const QPoint&) { return 2; };   // このメモを削除する
             auto* list = pad->findChild<QTreeWidget*>();
             test::ClickAt(list->viewport(), list->visualItemRect(list->topLevelItem(0)).center(), 1, 3);
         },
         closeWindow},
        // The check's end is told after the user went back to the main window.
        {"condition analyser", [&] { Dispatch(kCmdConditionAnalysis); }, [&] { return palettes->Analyser(); },
         [&](QWidget* w) {
             auto* analyser = static_cast<CCondTestDlg*>(w);
             analyser->SetWholeCheckStartHook([gate] { gate.wait(); });
             QWidget* start = analyser->Control(CCondTestDlg::kIdStart);
             auto* tabs = analyser->ControlAs<QTabWidget>(CCondTestDlg::kIdTabs);
             for (int tab = 0; tab < tabs->count(); ++tab)
                 if (tabs->widget(tab)->isAncestorOf(start))
                     test::ClickAt(tabs->tabBar(), tabs->tabBar()->tabRect(tab).center());
             ASSERT_TRUE(test::WaitFor([&] { return start->isVisible(); }, test::kHangMs));
             test::Click(start);
             ASSERT_TRUE(test::WaitFor([&] { return analyser->IsChecking(); }, test::kHangMs));
             test::Keys(window.get(), "");
             ASSERT_TRUE(test::WaitFor([&] { return QApplication::activeWindow() == window.get(); }, test::kHangMs));
             checkMayRun.set_value();
         },
         closeWindow},
        // A mobile body, whose captions the palette edits.
        {"emoji palette",
         [&] {
             Dispatch(kCmdNewMobileBody);
             Dispatch(kCmdEmojiPalette);
         },
         [&]() -> QWidget* {
             CEmoji* emoji = palettes->EmojiPalette();
             return emoji && !emoji->IsLoading() ? emoji : nullptr;
         },
         [](QWidget* w) { test::Click(static_cast<CEmoji*>(w)->Control(CEmoji::kIdReset)); }, closeWindow},
        {"standby",
         [&] {
             SetReservationPending(true);
             reservations->StartStandbyWindow();
         },
         [&] { return reservations->Standby(); },
         [](QWidget* w) { test::Click(static_cast<CStandby*>(w)->Control(CStandby::kIdRelease)); }, {}},
        {"not-send address dialog", [&] { Dispatch(kCmdAddNotSendAddress); }, [] { return Modal<CDohoUpd>(); },
         [](QWidget* w) { test::Click(static_cast<CDohoUpd*>(w)->Control(1)); }, rejectDialog},
    };
    for (const Question& q : questions) {
        Walk(q);
        if (HasFatalFailure())
            return;
    }
}

} // namespace
} // namespace brl
