// Handing links, files and folders to the desktop: one opener that reads the verdict of the
// desktop's xdg-open without holding up the window, and says in Japanese what did not open.
#pragma once

#include "platform/msgbox.h"

#include <QUrl>

#include <functional>
#include <string>
#include <string_view>

namespace brl {

// What became of a link or file handed to the desktop.
enum class DesktopOpenResult {
    Opened,
    NoOpener,       // the desktop has no xdg-open
    NotFound,       // the file is not there
    NoApplication,  // nothing on the desktop opens it ("no method available")
    Failed,         // the program for it failed
};

// The verdict of xdg-open's exit status.
DesktopOpenResult DesktopOpenResultOfExit(int exitCode);

// The message for a target that did not open: the caller's own sentence for that (`own`, where it
// has one) or what the target was, then the target (the file's or folder's path, the link) and
// why. A desktop without an opener says nothing of the target itself: `own`, which would cast
// doubt on the target, is left out then.
std::string DesktopOpenFailureText(const QUrl& url, DesktopOpenResult why, std::string_view own = {});

// Tests put a desktop of their own in place: it answers at once whether it opened the url.
// An empty function brings the real desktop back.
void SetUrlOpener(std::function<bool(const QUrl&)> opener);

// How long an opener may run before the caller is told that it is still at work (10 seconds);
// tests whose opener waits for an event of theirs set it longer, so that a slow machine cannot
// turn their opener into one still at work. Returns the last.
int SetForegroundProgramWait(int ms);

// Hands `url` to the desktop's opener and returns at once; `done` learns on the UI thread what
// became of it when the opener ends, however long that takes: a busy machine's opener that
// gives up after a while has still failed. An opener still running after a while is either a
// program it started in the foreground (a browser, which has the page) or an opener that hangs;
// `stillAtWork`, where given, is told so once then, so that a caller whose user is waiting can
// act without waiting longer, and `done` still follows when the opener ends. Called on the UI
// thread.
void OpenUrlWithDesktopThen(const QUrl& url, std::function<void(DesktopOpenResult)> done,
                            std::function<void()> stillAtWork = {});

// Hands `url` to the desktop and, when nothing opened it, tells the user with
// DesktopOpenFailureText as soon as the opener says so, however late: the caller's own sentence `failure` (with `icon`) where it has one.
void OpenUrlWithDesktop(const QUrl& url, const std::string& failure = {}, unsigned icon = MB_ICONWARNING);

} // namespace brl
