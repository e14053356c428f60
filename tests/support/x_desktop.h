// The real program on an X display and the keys a user presses there, through xdotool.
#pragma once

#include "tests/app/app_test_util.h"
#include "tests/support/event_wait.h"
#include "tests/support/x_display.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace brl::test {

// The program and the keys the user presses, on one X display.
class Desktop {
public:
    explicit Desktop(QString display) : m_display(std::move(display)) {}

    // Starts the program, through `starter` when given (a command that runs the program given
    // as its last argument, e.g. with fewer rights); what it says on its error output goes to
    // `log`.
    void Start(QProcess& program, const std::string& log, QStringList starter = {}) const
    {
        QProcessEnvironment environment = DisplayEnvironment(m_display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.setProcessEnvironment(environment);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(QString::fromStdString(log));
        starter.append(QString::fromStdString(ProgramPath()));
        const QString first = starter.takeFirst();
        program.start(first, starter);
    }

    // The visible window whose whole title is `title`, 0 while there is none.
    unsigned long Window(const std::string& title) const
    {
        const std::string found = Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                           QStringLiteral("--name"), QString::fromStdString("^" + title + "$")});
        return std::strtoul(found.c_str(), nullptr, 10);
    }

    // Waits until the window is shown, gives it the keyboard and presses `keys` (e.g. "alt+z")
    // once; true when `done` then holds. Once the window has the keyboard a key is never lost
    // on the way, so a key without its effect is the program's fault.
    bool Press(const QProcess& program, const std::string& title, const std::string& keys,
               const std::function<bool()>& done) const
    {
        unsigned long window = 0;
        if (!WaitWhileRunning(program, [&] { return (window = Window(title)) != 0; }))
            return false;
        const QString id = QString::number(window);
        Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
        if (Xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("-f")}) != id.toStdString() + "\n") {
            ADD_FAILURE() << "window " << id.toStdString() << " (" << title << ") did not take the keyboard";
            return false;
        }
        // Through the server's test extension the keys reach the window with the keyboard, as a
        // user's do.
        Xdotool({QStringLiteral("key"), QString::fromStdString(keys)});
        return WaitWhileRunning(program, done);
    }

    // The visible windows with their titles and the window with the keyboard, for a failure.
    std::string Describe() const
    {
        std::string text;
        const QStringList ids = QString::fromStdString(Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                QStringLiteral("--name"), QStringLiteral(".*")}))
                                    .split(u'\n', Qt::SkipEmptyParts);
        for (const QString& id : ids)
            text += id.toStdString() + " " + Xdotool({QStringLiteral("getwindowname"), id});
        return text + "focus " + Xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("-f")});
    }

    // What xdotool prints. A window that goes while xdotool searches ends it with an X error
    // and no answer: the search is made again.
    std::string Xdotool(const QStringList& arguments) const
    {
        for (int attempt = 0;; ++attempt) {
            QProcess xdotool;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("DISPLAY"), m_display);
            xdotool.setProcessEnvironment(environment);
            xdotool.start(QStringLiteral("xdotool"), arguments);
            xdotool.waitForFinished(kHangMs);
            if (arguments.front() != QStringLiteral("search") || attempt == 20 ||
                !xdotool.readAllStandardError().contains("X Error"))
                return xdotool.readAllStandardOutput().toStdString();
        }
    }

private:
    QString m_display;
};

} // namespace brl::test
