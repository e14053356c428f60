// A user's steps on a test's X server, given through xdotool, and what the window manager says
// of the windows (xprop): keys, clicks, the stacking, and what a message box said of itself.
#pragma once

#include "tests/support/x_display.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <string>

namespace brl::test {

// The parent half of a test on a laptop's screen: an X server of 1366x768 with openbox, and
// the child test `child` run on it, told by `variable` that it is the child.
inline void RunOnLaptopDesktop(const char* variable, const QString& child)
{
    if (qEnvironmentVariableIsSet(variable))
        GTEST_SKIP() << "the parent half";
    ScopedProcess xvfb;
    std::string why;
    const std::optional<QProcessEnvironment> display =
        StartDisplay(xvfb, {"Xvfb", "openbox", "xprop", "xdotool"}, why, QStringLiteral("1366x768"));
    ASSERT_TRUE(display) << why;
    ScopedProcess wm;
    ASSERT_TRUE(StartWindowManager(wm, *display));
    RunChildTest(*display, variable, child);
}

inline std::string Output(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(kHangMs);
    return process.readAllStandardOutput().toStdString();
}

inline std::string Xdotool(const QStringList& arguments)
{
    return Output(QStringLiteral("xdotool"), arguments);
}

inline QString IdOf(QWidget* window)
{
    return QString::number(window->window()->winId());
}

// The keys go to `window` as to the window the user brought to the front.
inline void Keys(QWidget* window, const char* keys)
{
    Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), IdOf(window)});
    Xdotool({QStringLiteral("key"), QString::fromLatin1(keys)});
}

inline void ClickAt(QWidget* widget, QPoint local, int clicks = 1, int button = 1)
{
    const QPoint at = widget->mapToGlobal(local);
    Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), IdOf(widget)});
    Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y())});
    Xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(clicks), QStringLiteral("--delay"),
             QStringLiteral("120"), QString::number(button)});
}

inline void Click(QWidget* widget)
{
    ClickAt(widget, widget->rect().center());
}

// The window stacking of the window manager, bottom first.
inline QStringList Stacking()
{
    const QString said = QString::fromStdString(
        Output(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}));
    QStringList ids;
    for (const QString& word : said.mid(said.indexOf(u'#') + 1).split(u',', Qt::SkipEmptyParts))
        ids.append(QString::number(word.trimmed().toULong(nullptr, 0)));
    return ids;
}

// What a box that came up said of itself: the window it is transient for, its place, whether
// its middle lies over the window that asked, and whether the main window stayed under that
// window.
struct BoxSeen {
    bool shown = false;
    QString transientFor;
    QString text;
    QRect place;
    bool overAsker = false;
    bool mainUnderAsker = false;
};

// Once the next box is shown and framed, notes what it says of itself and answers it with
// Escape, as the user would.
inline void WatchNextBox(QWidget* asker, QWidget* main, BoxSeen& seen)
{
    auto* timer = new QTimer;
    QPointer<QWidget> owner(asker);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, owner, main, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !ShownAndFramed(box) || !owner)
            return;
        timer->stop();
        timer->deleteLater();
        seen.shown = true;
        const QString said = QString::fromStdString(
            Output(QStringLiteral("xprop"), {QStringLiteral("-id"), IdOf(box), QStringLiteral("WM_TRANSIENT_FOR")}));
        seen.transientFor = QString::number(said.mid(said.indexOf(u'#') + 1).trimmed().toULong(nullptr, 0));
        seen.text = box->text();
        seen.place = box->frameGeometry();
        seen.overAsker = owner->frameGeometry().contains(box->frameGeometry().center());
        const QStringList stacking = Stacking();
        seen.mainUnderAsker = owner->window() == main || stacking.indexOf(IdOf(main)) < stacking.indexOf(IdOf(owner));
        Keys(box, "Escape");
    });
    timer->start(20);
}

} // namespace brl::test
