// Running a system program with an argument vector.
#include "platform/process.h"

#include "platform/engine_environment.h"
#include "platform/fs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace brl {

ProgramResult RunProgramToFile(const std::vector<std::string>& argv, const std::string& outputPath, int timeoutMs)
{
    ProgramResult result;
    if (argv.empty() || argv[0].empty())
        return result;
    // Without O_CREAT a missing file fails here, and O_NOFOLLOW refuses a symbolic link as the
    // last component. O_CLOEXEC keeps this descriptor out of the child, where the dup2 copies on 1
    // and 2 stay open.
    const int out = ::open(ToSystemPath(outputPath).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (out < 0)
        return result;

    std::vector<char*> args;
    // The pointers borrow from `argv`, which outlives the spawn; the cast only meets the char*
    // signature.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, out, 2);
    // The program ignores SIGPIPE; the one started gets the default every program expects.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec; this set takes effect only with the SETSIGDEF
    // flag below.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // The environment without what the program set for itself.
    std::vector<std::string> entries = EnvironmentForOtherPrograms();
    std::vector<char*> environment;
    // `entries` must stay unchanged until the spawn, since the vector holds pointers into its
    // strings.
    for (std::string& entry : entries)
        environment.push_back(entry.data());
    environment.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out);
    if (rc != 0)
        return result;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return result;
        // Checked after waitpid, so a program found ended counts as ended even past the limit;
        // with a limit of 0 it still gets one look.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            // SIGKILL does not reap: this blocking wait collects the child so that no zombie
            // stays, and starts over when a signal interrupts it.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            result.run = ProgramRun::TimedOut;
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // posix_spawnp reports a missing program as exit code 127 of the child.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        // A program that itself exits with 127 lands here too.
        result.run = ProgramRun::NotStarted;
        return result;
    }
    result.run = ProgramRun::Exited;
    // A program ended by a signal has no exit code and gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace brl
