// Bringing up the web engine that draws previews, viewers and help: root runs it without
// the renderer's sandbox (saying so once), and a start whose engine cannot come up is
// explained in a message instead of ending without a word.
#pragma once

#include <QString>

#include <string>
#include <vector>

namespace brl {

// The argument that runs the program as its own web-engine check (see RunWebEngineCheck).
inline constexpr char kWebEngineCheckArgument[] = "--check-web-engine";

// The notice given when the program runs as root (UTF-8, for the terminal and the log).
std::string RootSandboxNotice();

// Before the QApplication exists: as root the web engine refuses to start with its sandbox,
// so the sandbox is turned off for this process (and the check it starts) and the notice is
// written once to stderr and the system log. Returns true when it ran as root.
bool TurnOffSandboxForRoot();

// The check's own run: one page is loaded in a fresh web engine. Returns 0 when it rendered,
// kNoModule when the engine's module cannot be loaded. Needs a QApplication.
int RunWebEngineCheck();

// What the web engine's start hangs on, as one text: the engine's version and files (its
// library, helper program and resources), the program's own file, the switches of the
// environment that move them, the user and the kernel's sandbox switches. A check that
// passed holds for as long as this text stays the same.
std::string WebEngineFingerprint();

// The record of the engine a check passed with ($XDG_CONFIG_HOME/Mardolin/WebEngine.txt).
std::string WebEngineRecordPath();
// Where the record is kept when its own place cannot take it (a read-only folder, a folder in
// its place): $XDG_DATA_HOME/Mardolin/WebEngine.txt. The start says so once.
std::string WebEngineSpareRecordPath();

// How the start's check of the web engine ended.
struct WebEngineCheck {
    enum class Outcome { Passed, Failed, Quit };
    Outcome outcome = Outcome::Passed;
    // With Failed: the Japanese message (CP932) naming the cause.
    std::string message;
};

// The start's check: nothing is run when the record names this engine. Else `program` runs
// with kWebEngineCheckArgument (offscreen) and is waited for however long a busy machine
// takes; past `noticeAfterMs` a notice says what the start waits for, and its button ends
// the start (Quit). A check that passes is recorded; one that fails names its cause.
WebEngineCheck CheckWebEngineForStart(const QString& program, int noticeAfterMs = 1000);

// What a failed helper set going.
enum class HelperFailureCheck {
    Started,      // `program` checks the engine beside the running program
    Joined,       // a check that is running, or its message that is shown, stands for it too
    AlreadyNamed, // a check of this same engine failed and was named: nothing runs or shows again
};

// A page's helper process ended abnormally while the program runs (a library or file of the
// engine gone since the start, a crash): the record is dropped, so that the next start
// checks, and `program` is checked beside the running program; a check that fails names its
// cause in a message as at the start (the program goes on). Pages whose helpers die together
// get one check and one message, and an engine once named is not named again while its files
// stay as they were (every page shown would fail alike); a check that passes ends that.
HelperFailureCheck CheckWebEngineAfterHelperFailure(const QString& program);

// Held while this process brings up its own web engine, which ends the process when it
// cannot start: the record is set aside meanwhile, so that after such an end the next start
// checks again and names the cause.
class WebEngineStartWatch {
public:
    WebEngineStartWatch();
    ~WebEngineStartWatch();
    WebEngineStartWatch(const WebEngineStartWatch&) = delete;
    WebEngineStartWatch& operator=(const WebEngineStartWatch&) = delete;

private:
    std::vector<bool> m_setAside;   // for each place of the record
};

// The Japanese message (CP932) naming the cause behind what a failed check wrote to stderr
// (UTF-8) and its exit code, or one of these when it gave none. At the start the program cannot
// go on without the engine; while it runs, only its pages stay blank.
inline constexpr int kNoAnswer = -1;
inline constexpr int kCrashed = -2;
inline constexpr int kNoModule = 6;
enum class WebEngineFailureWhen { AtStart, WhileRunning };
std::string DescribeWebEngineFailure(const std::string& errorOutput, int exitCode,
                                     WebEngineFailureWhen when = WebEngineFailureWhen::AtStart);

} // namespace brl
