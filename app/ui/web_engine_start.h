// Bringing up the web engine that draws previews, viewers and help: root runs it without
// the renderer's sandbox (saying so once), and a start whose engine cannot come up is
// explained in a message instead of ending without a word.
#pragma once

#include <QString>

#include <string>

namespace brl {

// The argument that runs the program as its own web-engine check (see RunWebEngineCheck).
inline constexpr char kWebEngineCheckArgument[] = "--check-web-engine";

// The notice given when the program runs as root (UTF-8, for the terminal and the log).
std::string RootSandboxNotice();

// Before the QApplication exists: as root the web engine refuses to start with its sandbox,
// so the sandbox is turned off for this process (and the check it starts) and the notice is
// written once to stderr and the system log. Returns true when it ran as root.
bool TurnOffSandboxForRoot();

// The check's own run: one page is loaded in a fresh web engine. Returns 0 when it rendered.
// Needs a QApplication.
int RunWebEngineCheck();

// Starts `program` with kWebEngineCheckArgument (offscreen) and waits for it. Returns ""
// when the web engine came up, else the Japanese message (CP932) naming the cause.
std::string WebEngineStartFailure(const QString& program, int timeoutMs = 60000);

// The Japanese cause (CP932) behind what a failed check wrote to stderr (UTF-8) and its
// exit code, or one of these when it gave none.
inline constexpr int kNoAnswer = -1;
inline constexpr int kCrashed = -2;
std::string DescribeWebEngineFailure(const std::string& errorOutput, int exitCode);

} // namespace brl
