// A test binary that crashes says where: the crashing thread's frames, then every thread's
// stack as gdb reads them from the living process, before the signal ends it as it would
// have. A crash seen once on a CI machine is otherwise only "SegFault".
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <execinfo.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;   // AddressSanitizer reports crashes itself
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

void Write(const char* text)
{
    const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

void WriteNumber(long value)
{
    char digits[24];
    int at = sizeof digits;
    digits[--at] = '\0';
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && at > 0);
    Write(digits + at);
}

// Only async-signal-safe calls, and backtrace(), whose library was loaded at start.
void OnCrash(int signal)
{
    Write("\n*** crashed with signal ");
    WriteNumber(signal);
    Write(" (");
    Write(strsignal(signal));
    Write(") in process ");
    WriteNumber(::getpid());
    Write(", thread ");
    WriteNumber(::gettid());
    Write(":\n");
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);

    // Every thread, with names, from gdb where the machine has it; a minute at most.
    char pid[24];
    std::snprintf(pid, sizeof pid, "%d", static_cast<int>(::getpid()));
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        ::alarm(60);
        ::execlp("gdb", "gdb", "-batch", "-nx", "-p", pid, "-ex", "info threads", "-ex", "thread apply all bt 40",
                 static_cast<char*>(nullptr));
        Write("(gdb is not installed: no stacks of the other threads)\n");
        ::_exit(127);
    }
    if (child > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    Write("*** end of the crash report\n");
    // The handler was reset on entry: the same signal now ends the process as it would have.
    ::raise(signal);
}

struct CrashTrace {
    CrashTrace()
    {
        if (kSanitized)
            return;
        void* warm[1];
        ::backtrace(warm, 1);   // loads libgcc before any crash needs it
        static char altStack[64 * 1024];
        stack_t stack{};
        stack.ss_sp = altStack;
        stack.ss_size = sizeof altStack;
        ::sigaltstack(&stack, nullptr);
        struct sigaction action{};
        action.sa_handler = OnCrash;
        action.sa_flags = SA_RESETHAND | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        for (int signal : kSignals)
            ::sigaction(signal, &action, nullptr);
    }
};

const CrashTrace g_crashTrace;

} // namespace
