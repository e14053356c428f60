// Peers for the mail client tests: Python servers started on 127.0.0.1 with a free port,
// test certificates made with openssl, and recording doubles of the trace and result hooks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mail/comm_trace.h"

namespace brl::test {

// A /usr/bin/python3 script from tests/tools that prints "PORT <n>" when it listens.
// Stopped (SIGTERM) when destroyed.
class PeerProcess {
public:
    PeerProcess() = default;
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // False when the script could not start, or ended or hung (two minutes) before it
    // announced its port. A slow start on a loaded machine is waited for.
    bool Start(const std::string& script, const std::vector<std::string>& args);
    int Port() const { return m_port; }
    // Waits up to `ms` for the process to end by itself; true when it did.
    bool WaitExit(int ms);
    void Stop();

private:
    int m_pid = -1;
    int m_port = 0;
};

// Runs a program with an argument vector; its exit code, -1 when it could not run.
int RunProgram(const std::vector<std::string>& argv);
// Runs a program and returns what it wrote to its standard output.
std::string CaptureProgram(const std::vector<std::string>& argv);

// A self-signed certificate for `name` (for "localhost" also the IP 127.0.0.1), made once per name and
// kept in a temporary folder until the test program ends.
struct TestCertificate {
    std::string cert;  // PEM file
    std::string key;   // PEM file
};
const TestCertificate& GetTestCertificate(const std::string& name = "localhost");

// A folder of its own for one test, removed when destroyed.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(std::string_view name) const { return m_path + "/" + std::string(name); }

private:
    std::string m_path;
};

// Starts tests/tools/scripted_server.py with `script` (lines as the script expects them).
// `tls`: TLS from the first byte; `certName`: the name the server's certificate is made for.
bool StartScriptedServer(PeerProcess& peer, const ScratchDir& dir, const std::string& script,
                         bool tls = false, const std::string& certName = "localhost");
// What the scripted server heard.
std::string ReadTranscript(const ScratchDir& dir);
// The value of every Message-ID line in the header of the mail a server stored at `path`.
std::vector<std::string> MessageIdsOfStoredMail(const std::string& path);

struct TraceEntry {
    int type;
    std::string data;
    int number;
};

class RecordingTrace : public brl::ICommTrace {
public:
    void AppendCommLog(int type, std::string_view data, int number) override
    {
        entries.push_back({type, std::string(data), number});
    }
    // Everything of one type, joined.
    std::string Joined(int type) const;
    std::vector<TraceEntry> entries;
};

struct ResultRow {
    int status;
    std::string name;
    std::string address;
    std::string error;
    int context;
};

class RecordingSink : public brl::IRecipientResultSink {
public:
    void WriteSendLogRecipientRow(int status, std::string_view name, std::string_view address,
                                  std::string_view error, int context) override
    {
        rows.push_back({status, std::string(name), std::string(address), std::string(error), context});
    }
    std::vector<ResultRow> rows;
};

} // namespace brl::test
