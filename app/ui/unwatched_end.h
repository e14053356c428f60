// The end of a run nobody may be watching: the program told to end by a signal or by the
// desktop session. A message it shows is kept for the next start and waits a bounded time
// (30 seconds from the first one), so that a logout or a shut-down is never held up for good;
// a second request to end closes the message at once and shows no more.
#pragma once

#include <chrono>
#include <string>

class CMain;
class QMessageBox;

namespace brl {

// While one lives, the run's end is one nobody may be watching. `dataFolder`: where the words
// go when the configuration folder refuses them.
class UnwatchedEnd {
public:
    explicit UnwatchedEnd(std::string dataFolder);
    ~UnwatchedEnd();
    UnwatchedEnd(const UnwatchedEnd&) = delete;
    UnwatchedEnd& operator=(const UnwatchedEnd&) = delete;
};

// How long the messages of such an end wait in all: 30 seconds; tests shorten or lengthen it.
void SetUnwatchedEndWait(std::chrono::milliseconds wait);

bool InUnwatchedEnd();

// A second request to end: the open message is answered with its default button and no
// later one is shown (each is still kept), up to the end of the run. False when no such end is
// under way.
bool HurryUnwatchedEnd();

// A termination signal: the first ends the run (CMain::EndNow); one that comes while that end,
// or the desktop session's, still runs hurries it and the run ends at once.
void EndOnRequest(CMain& main);

// A new run (a new main window): nothing hurried.
void ResetUnwatchedEnd();

// Runs `box` (its text `text`, CP932) as a message of such an end: kept for the next start,
// answered with its default button when the wait is over or the end is hurried. The
// QMessageBox::StandardButton answered.
int RunUnwatchedEndMessage(QMessageBox& box, const std::string& text);

} // namespace brl
