// The end of a run nobody may be watching: its messages are kept and wait a bounded time.
#include "app/ui/unwatched_end.h"

#include "app/end_notice.h"
#include "app/ui/main_window.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace brl {

namespace {

// The program's messages come on the window's thread only.
int g_depth = 0;
bool g_hurried = false;
std::string g_dataFolder;
std::chrono::milliseconds g_wait{30000};
std::optional<std::chrono::steady_clock::time_point> g_deadline;
QPointer<QMessageBox> g_open;

void AnswerWithDefault(QMessageBox& box)
{
    if (QAbstractButton* button = box.defaultButton())
        button->click();
    else
        box.done(QMessageBox::Ok);
}

} // namespace

UnwatchedEnd::UnwatchedEnd(std::string dataFolder)
{
    if (g_depth++ == 0)
        g_dataFolder = std::move(dataFolder);
}

UnwatchedEnd::~UnwatchedEnd()
{
    // The wait is for one end: a session end the desktop called off leaves the next one its own.
    if (--g_depth == 0)
        g_deadline.reset();
}

void SetUnwatchedEndWait(std::chrono::milliseconds wait)
{
    g_wait = wait;
}

bool InUnwatchedEnd()
{
    return g_depth > 0;
}

bool HurryUnwatchedEnd()
{
    if (g_depth == 0)
        return false;
    g_hurried = true;
    if (g_open)
        AnswerWithDefault(*g_open);
    return true;
}

void EndOnRequest(CMain& main)
{
    if (HurryUnwatchedEnd()) {
        // The end under way may be the desktop session's, after which the window would stay.
        if (!main.HasEnded())
            QTimer::singleShot(0, &main, [&main] { main.EndNow(); });
        return;
    }
    main.EndNow();
}

void ResetUnwatchedEnd()
{
    g_hurried = false;
}

int RunUnwatchedEndMessage(QMessageBox& box, const std::string& text)
{
    // Kept before it is shown: the program may yet be killed while it waits.
    KeepEndNotice(text, g_dataFolder);
    if (g_hurried)
        return box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::Ok;
    const auto now = std::chrono::steady_clock::now();
    if (!g_deadline)
        g_deadline = now + g_wait;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*g_deadline - now);
    QTimer::singleShot(std::max(left, std::chrono::milliseconds(0)), &box, [&box] { AnswerWithDefault(box); });
    const QPointer<QMessageBox> before = g_open;
    g_open = &box;
    const int answer = box.exec();
    g_open = before;
    return answer;
}

} // namespace brl
