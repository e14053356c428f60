// Python peers, openssl certificates and scratch folders for the mail client tests.
#include "tests/support/peer_process.h"

#include "tests/support/test_env.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

// Runs helper processes for tests and gathers what they leave behind. Each launch goes through
// posix_spawn with an argument vector, so no shell parses the arguments. A long-lived Python peer
// announces its port over a pipe and is then tracked by its pid until it is reaped, while one-shot
// programs are waited for on the spot. The scripted server joins these pieces: a script file in a
// scratch folder, a cached certificate and a peer that writes its transcript to the same folder.
extern char** environ;

namespace brl::test {

namespace {

// The pointers borrow the strings of `args`, which must stay alive and unchanged until the spawn
// call returns. The closing null marks the end of the vector for exec.
std::vector<char*> ArgvOf(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

std::string MakeTempDir(const char* prefix)
{
    // mkdtemp replaces the six X characters in place, so `tmpl` holds the real folder name
    // afterwards.
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (!mkdtemp(tmpl.data()))
        return {};
    return tmpl;
}

// tests/tools: from the environment when the test runner sets it, else beside this file.
std::string ToolsDir()
{
    if (std::getenv("BRELVANE_TEST_TOOLS"))
        return TestToolsDir();
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "tools").string();
}

} // namespace

PeerProcess::~PeerProcess()
{
    Stop();
}

bool PeerProcess::Start(const std::string& script, const std::vector<std::string>& args)
{
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the dup2 action below gives it the
    // write end as descriptor 1, and that copy survives the exec.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // `-u` turns off Python's output buffering; otherwise the port line could sit in the peer's
    // buffer, since a pipe is not a terminal.
    std::vector<std::string> all{kSystemPython, "-u", ToolsDir() + "/" + script};
    all.insert(all.end(), args.begin(), args.end());
    auto argv = ArgvOf(all);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, kSystemPython, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the read below would never see the end of the pipe
    // when the peer dies.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    m_pid = pid;

    // The port line, or the end of the pipe when the peer dies first (an interpreter that
    // cannot import its server module ends at once). The deadline only catches a hang.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        // The 100 ms limit lets the loop check the deadline again while the peer is silent. A
        // closed pipe also wakes poll, and read then returns 0 and ends the loop.
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c;
        if (read(fds[0], &c, 1) != 1)
            break;
        line.push_back(c);
    }
    close(fds[0]);
    // True unless the line begins with "PORT ". For "PORT 40123\n" the number starts at offset 5,
    // and atoi stops at the newline, giving 40123.
    if (line.rfind("PORT ", 0) != 0) {
        Stop();
        return false;
    }
    m_port = std::atoi(line.c_str() + 5);
    return m_port > 0;
}

bool PeerProcess::WaitExit(int ms)
{
    if (m_pid <= 0)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The status is checked before the deadline, so even `ms` 0 polls once. Reaping clears m_pid,
    // which keeps a later Stop from signalling a pid the system may have reused.
    do {
        int status;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

void PeerProcess::Stop()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    // The peer gets three seconds to end after SIGTERM. SIGKILL cannot be caught, so the blocking
    // waitpid that follows only collects the exit.
    if (!WaitExit(3000)) {
        kill(m_pid, SIGKILL);
        int status;
        waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
}

int RunProgram(const std::vector<std::string>& args)
{
    auto argv = ArgvOf(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal has no exit code and also yields -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string CaptureProgram(const std::vector<std::string>& args)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    auto argv = ArgvOf(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    if (rc == 0) {
        char buf[4096];
        ssize_t n;
        // Read to the end before waiting: a child that fills the pipe blocks until someone drains
        // it, so waiting first could deadlock.
        while ((n = read(fds[0], buf, sizeof buf)) > 0)
            out.append(buf, static_cast<size_t>(n));
        int status;
        waitpid(pid, &status, 0);
    }
    close(fds[0]);
    return out;
}

namespace {

struct CertificateStore {
    std::string dir = MakeTempDir("brl-cert-");
    std::map<std::string, TestCertificate> made;
    ~CertificateStore()
    {
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }
};

} // namespace

const TestCertificate& GetTestCertificate(const std::string& name)
{
    static CertificateStore store;
    auto it = store.made.find(name);
    if (it != store.made.end())
        return it->second;
    TestCertificate c{store.dir + "/" + name + ".crt", store.dir + "/" + name + ".key"};
    RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", c.key, "-out", c.cert, "-days", "2", "-subj", "/CN=" + name, "-addext",
                "subjectAltName=DNS:" + name + (name == "localhost" ? ",IP:127.0.0.1" : "")});
    // Map nodes do not move on later insertions, so references handed out earlier stay valid while
    // the store lives.
    return store.made.emplace(name, c).first->second;
}

ScratchDir::ScratchDir() : m_path(MakeTempDir("brl-mail-")) {}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

bool StartScriptedServer(PeerProcess& peer, const ScratchDir& dir, const std::string& script, bool tls,
                         const std::string& certName)
{
    WriteFileBytes(dir.File("script.txt"), script);
    const auto& cert = GetTestCertificate(certName);
    std::vector<std::string> args{"--script", dir.File("script.txt"), "--transcript", dir.File("transcript.txt"),
                                  "--cert", cert.cert, "--key", cert.key};
    if (tls)
        args.push_back("--tls");
    return peer.Start("scripted_server.py", args);
}

std::string ReadTranscript(const ScratchDir& dir)
{
    return ReadFileBytes(dir.File("transcript.txt"));
}

std::vector<std::string> MessageIdsOfStoredMail(const std::string& path)
{
    const std::string text = ReadFileBytes(path);
    // The leading CRLF lets the first header line match like the others, and the +2 keeps the CRLF
    // ending the last one. For "Message-ID: <a>\r\n\r\nHi" the blank line is found at 15, 17
    // characters are kept, and the value comes out as "<a>".
    const std::string header = "\r\n" + text.substr(0, text.find("\r\n\r\n") + 2);
    static constexpr std::string_view kName = "\r\nMessage-ID: ";
    std::vector<std::string> ids;
    for (std::size_t at = header.find(kName); at != std::string::npos; at = header.find(kName, at + 1)) {
        const std::size_t value = at + kName.size();
        ids.push_back(header.substr(value, header.find("\r\n", value) - value));
    }
    return ids;
}

std::string RecordingTrace::Joined(int type) const
{
    std::string out;
    for (const auto& e : entries)
        if (e.type == type)
            out += e.data;
    return out;
}

} // namespace brl::test
