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

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

namespace brl {
namespace {

constexpr const char* kChildVariable = "BRL_VIEWER_STEPS_X_CHILD";

// The parent half: an X server of a laptop's screen with openbox, the child test run on it.
void RunOnDesktop(const char* child)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "the parent half";
    test::ScopedProcess xvfb;
    std::string why;
    const std::optional<QProcessEnvironment> display =
        test::StartDisplay(xvfb, {"Xvfb", "openbox", "xprop", "xdotool"}, why, QStringLiteral("1366x768"));
    ASSERT_TRUE(display) << why;
    test::ScopedProcess wm;
    ASSERT_TRUE(test::StartWindowManager(wm, *display));
    test::RunChildTest(*display, kChildVariable, QString::fromLatin1(child));
}

TEST(ViewerStepsXTest, TheListThePaneAndTheViewerShowOneMail) { RunOnDesktop("ViewerStepsXChild.OneMail"); }

TEST(ViewerStepsXTest, QuestionsComeUpOverTheWindowThatAsks) { RunOnDesktop("WindowQuestionsXChild.OverTheirWindow"); }

std::string Output(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(test::kHangMs);
    return process.readAllStandardOutput().toStdString();
}

std::string Xdotool(const QStringList& arguments)
{
    return Output(QStringLiteral("xdotool"), arguments);
}

QString IdOf(QWidget* window)
{
    return QString::number(window->window()->winId());
}

// The keys go to `window` as to the window the user brought to the front.
void Keys(QWidget* window, const char* keys)
{
    Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), IdOf(window)});
    Xdotool({QStringLiteral("key"), QString::fromLatin1(keys)});
}

void ClickAt(QWidget* widget, QPoint local, int clicks = 1)
{
    const QPoint at = widget->mapToGlobal(local);
    Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), IdOf(widget)});
    Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y())});
    Xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(clicks), QStringLiteral("--delay"),
             QStringLiteral("120"), QStringLiteral("1")});
}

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

// The window stacking of the window manager, bottom first.
QStringList Stacking()
{
    const QString said = QString::fromStdString(
        Output(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}));
    QStringList ids;
    for (const QString& word : said.mid(said.indexOf(u'#') + 1).split(u',', Qt::SkipEmptyParts))
        ids.append(QString::number(word.trimmed().toULong(nullptr, 0)));
    return ids;
}

// What a box that came up said of itself: the window it is transient for, whether its middle
// lies over `asker`, and whether the main window stayed under `asker`.
struct BoxSeen {
    bool shown = false;
    QString transientFor;
    bool overAsker = false;
    bool mainUnderAsker = false;
};

class WindowQuestionsXChild : public OnDesktopChild {
protected:
    WindowQuestionsXChild() : OnDesktopChild(1) {}
    void SetUp() override
    {
        OnDesktopChild::SetUp();
        // The boxes are the program's own, not the test's capture.
        InstallMessageBoxHandler();
    }
    // Once the next box is shown and framed, notes what it says of itself and answers it with
    // Escape, as the user would.
    void WatchNextBox(QWidget* asker, BoxSeen& seen)
    {
        auto* timer = new QTimer;
        QPointer<QWidget> owner(asker);
        QWidget* main = window.get();
        QObject::connect(timer, &QTimer::timeout, timer, [timer, owner, main, &seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !test::ShownAndFramed(box) || !owner)
                return;
            timer->stop();
            timer->deleteLater();
            seen.shown = true;
            const QString said = QString::fromStdString(
                Output(QStringLiteral("xprop"), {QStringLiteral("-id"), IdOf(box), QStringLiteral("WM_TRANSIENT_FOR")}));
            seen.transientFor = QString::number(said.mid(said.indexOf(u'#') + 1).trimmed().toULong(nullptr, 0));
            seen.overAsker = owner->frameGeometry().contains(box->frameGeometry().center());
            const QStringList stacking = Stacking();
            seen.mainUnderAsker = stacking.indexOf(IdOf(main)) < stacking.indexOf(IdOf(owner));
            Keys(box, "Escape");
        });
        timer->start(20);
    }
    void ExpectOwnedBy(QWidget* asker, const BoxSeen& seen)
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
    BoxSeen viewerBox;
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
    BoxSeen composeBox;
    WatchNextBox(open, composeBox);
    window->Router().DispatchCommand(kCmdBugReportMail);
    ASSERT_TRUE(composeBox.shown);
    ExpectOwnedBy(open, composeBox);
    EXPECT_EQ(compose->ComposeWindow(), open);   // Escape kept it
}

} // namespace
} // namespace brl
