// Running a program of the system with an argument vector (never through a shell), its
// output going to a file, killed when it runs too long.
#pragma once

#include <string>
#include <vector>

namespace brl {

enum class ProgramRun {
    Exited,      // it ran to its end; the exit code is set
    NotStarted,  // the program could not be run (missing, not executable, the output not opened)
    TimedOut,    // it was killed after the time limit
};

struct ProgramResult {
    ProgramRun run = ProgramRun::NotStarted;
    int exitCode = -1;
};

// Runs argv[0] (looked up in PATH when it has no '/') with the arguments, standard input
// from /dev/null, standard output and error appended to the file at `outputPath` (CP932,
// opened for appending, which must exist). Blocks until the program ends or `timeoutMs`
// passed; then it is killed (SIGKILL) and reaped.
ProgramResult RunProgramToFile(const std::vector<std::string>& argv, const std::string& outputPath, int timeoutMs);

} // namespace brl
