// The list, the content pane and the viewer on a real X server with openbox, driven by the keys
// and clicks a user gives (xdotool): at every step they show one mail, and the questions of the
// viewer and of the compose window come up over that window, owned by it, with the main window
// left under it.
#include "app/ui/app_object.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window_compose.h"
#include "readmail/ui/compose_window.h"
#include "readmail/ui/viewer.h"
#include "tests/app/store_inbox_fixture.h"
#include "tests/support/x_display.h"
#include "tests/support/x_steps.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>

namespace brl {
namespace {

constexpr const char* kChildVariable = "BRL_VIEWER_STEPS_X_CHILD";

// The parent half: an X server of a laptop's screen with openbox, the child test run on it.
void RunOnDesktop(const char* child)
{
    test::RunOnLaptopDesktop(kChildVariable, QString::fromLatin1(child));
}

TEST(ViewerStepsXTest, TheListThePaneAndTheViewerShowOneMail) { RunOnDesktop("ViewerStepsXChild.OneMail"); }

TEST(ViewerStepsXTest, QuestionsComeUpOverTheWindowThatAsks) { RunOnDesktop("WindowQuestionsXChild.OverTheirWindow"); }

using test::ClickAt;
using test::IdOf;
using test::Keys;

// The child half: the main window shown and framed on the test's display, the store's inbox
// chosen.
class OnDesktopChild : public test::StoreInboxFixture {
protected:
    explicit OnDesktopChild(int mails) : StoreInboxFixture(mails) {}
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet(kChildVariable))
            GTEST_SKIP() << "runs in the child on the test's X display";
        OpenInbox([this] {
            StartShown();
            ASSERT_TRUE(test::WaitFor([&] { return test::ShownAndFramed(window.get()); }, test::kHangMs));
        });
    }
};

class ViewerStepsXChild : public OnDesktopChild {
protected:
    ViewerStepsXChild() : OnDesktopChild(60) {}
    void ClickRow(int row, int clicks = 1)
    {
        const QModelIndex index = list->model()->index(row, 3);
        list->scrollTo(index);
        ClickAt(list->viewport(), list->visualRect(index).center(), clicks);
    }
    // Waits until the user's step took `row`, then checks that everything names its mail.
    void Step(int row, const char* step)
    {
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(test::WaitFor([&] { return list->List().FirstSelectedRow() == row; }, test::kHangMs)) << step;
        ExpectOneMail(row, step);
    }
};

TEST_F(ViewerStepsXChild, OneMail)
{
    ClickRow(0);
    Step(0, "row 0 clicked");
    Keys(list, "Down");
    Step(1, "Down");
    Keys(list, "Next");
    ASSERT_TRUE(test::WaitFor([&] { return list->List().FirstSelectedRow() > 2; }, test::kHangMs));
    const int paged = list->List().FirstSelectedRow();
    ASSERT_LT(paged, mails - 1);
    Step(paged, "Page Down");
    Keys(list, "End");
    Step(mails - 1, "End");
    Keys(list, "Home");
    Step(0, "Home");

    ClickRow(5, 2);
    ASSERT_TRUE(test::WaitFor([&] { return compose->ViewerCount() == 1; }, test::kHangMs));
    CViewer* viewer = compose->Viewer(0);
    ASSERT_TRUE(test::WaitFor([&] { return test::ShownAndFramed(viewer); }, test::kHangMs));
    Step(5, "row 5 opened in the viewer");
    Keys(viewer, "ctrl+period");
    Step(6, "next in the viewer");
    Keys(viewer, "ctrl+period");
    Step(7, "next again");
    Keys(viewer, "ctrl+comma");
    Step(6, "previous in the viewer");
    ClickAt(viewer->Button(kIdViewerNext), viewer->Button(kIdViewerNext)->rect().center());
    Step(7, "the viewer's next button");

    // The main window on a list of another kind: the viewer's step takes its own list back.
    ASSERT_GE(SelectTreeRow(NotSendList), 0);
    Keys(viewer, "ctrl+period");
    Step(8, "next in the viewer after another list");

    Keys(viewer, "alt+F4");
    ASSERT_TRUE(test::WaitFor([&] { return compose->ViewerCount() == 0; }, test::kHangMs));
    Step(8, "the viewer closed");
    list->setFocus();
    Keys(list, "Down");
    Step(9, "Down after the viewer");

    // Another folder of the store in the same list.
    ASSERT_GE(SelectTreeRow(StoreFolder(other)), 0);
    ASSERT_EQ(list->List().GetItemCount(), 2);
    Step(0, "another folder");
    list->setFocus();
    Keys(list, "Down");
    Step(1, "Down in another folder");
}

class WindowQuestionsXChild : public OnDesktopChild {
protected:
    WindowQuestionsXChild() : OnDesktopChild(1) {}
    void SetUp() override
    {
        OnDesktopChild::SetUp();
        // The boxes are the program's own, not the test's capture.
        InstallMessageBoxHandler();
    }
    void WatchNextBox(QWidget* asker, test::BoxSeen& seen) { test::WatchNextBox(asker, window.get(), seen); }
    void ExpectOwnedBy(QWidget* asker, const test::BoxSeen& seen)
    {
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.transientFor, IdOf(asker));
        EXPECT_TRUE(seen.overAsker);
        EXPECT_TRUE(seen.mainUnderAsker);
    }
};

TEST_F(WindowQuestionsXChild, OverTheirWindow)
{
    // The viewer's next unread mail, with only the shown one unread: it asks whether to close.
    list->SelectOnly(0);
    compose->OpenSelectedItem();
    ASSERT_EQ(compose->ViewerCount(), 1);
    CViewer* viewer = compose->Viewer(0);
    ASSERT_TRUE(test::WaitFor([&] { return test::ShownAndFramed(viewer); }, test::kHangMs));
    test::BoxSeen viewerBox;
    WatchNextBox(viewer, viewerBox);
    QPushButton* unread = viewer->Button(kIdViewerUnread);
    ClickAt(unread, unread->rect().center());
    ASSERT_TRUE(test::WaitFor([&] { return viewerBox.shown && !QApplication::activeModalWidget(); }, test::kHangMs));
    ExpectOwnedBy(viewer, viewerBox);
    EXPECT_EQ(compose->ViewerCount(), 1);   // Escape kept it open

    // A second compose opener while one is open asks whether to give up the open one.
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdBugReportMail));
    CMReply* open = compose->ComposeWindow();
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(test::WaitFor([&] { return test::ShownAndFramed(open); }, test::kHangMs));
    test::BoxSeen composeBox;
    WatchNextBox(open, composeBox);
    window->Router().DispatchCommand(kCmdBugReportMail);
    ASSERT_TRUE(composeBox.shown);
    ExpectOwnedBy(open, composeBox);
    EXPECT_EQ(compose->ComposeWindow(), open);   // Escape kept it
}

} // namespace
} // namespace brl
