// A project with a send box, a data folder, server entries and an SMTP peer for the send loop
// tests, and readers of what a send left behind (send.txt, the HTML log, the mails received).
#pragma once

#include "addrlist/address_list_model.h"
#include "compose/send_job.h"
#include "core/server_entry.h"
#include "send/send_loop.h"
#include "store/data_folders.h"
#include "tests/support/peer_process.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace brl::test {

// Mails send_smtpd.py stored in `dirs`, by envelope recipient.
std::map<std::string, int> StoredByRecipient(const std::vector<std::string>& dirs);

// The addresses a recovery of the send box at `boxPath` (RecoverSendBoxFile) asks about, in
// order; `keep` is the answer (true: they stay for the next send). A recovery that fails is a
// failure of the test.
std::vector<std::string> RecoverAsking(const std::string& boxPath, bool keep);

// Starts this test program again with only the tests of `filter`, with its own environment
// and `extraEnv` ("NAME=value" entries); the child's pid, or -1 when it could not start.
int StartThisTestProgram(const std::string& filter, const std::vector<std::string>& extraEnv);

// Runs `argv` with the extra environment entries; its exit status, -1 when it did not run or
// did not exit (killed).
int Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv);

struct ProgressReport {
    int code;
    int done;
    int nextRow;
};

// One result row of the HTML log.
struct LogRow {
    std::string name;      // CP932
    std::string address;
    int status;            // 1 success, 0 failure, -1 a row of another kind (a problem, a mail in doubt)
    std::string remark;    // CP932
};

// One mail as the receiver decodes it (UTF-8).
struct ReceivedMail {
    std::string recipients;   // envelope recipients joined by ","
    std::string subject;
    std::string to;
    std::string body;         // line ends as "\n"
};

class SendFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Rows "名前<i>" / "user<i>@example.jp" with comment 1 "gold" for odd i, else "silver", and
    // comment 2 the number; send.txt is written from them.
    void AddRows(int count);
    // aiosmtpd (tests/tools/send_smtpd.py) with extra options; server entry 0 points at it.
    void StartSmtpd(const std::vector<std::string>& options = {});
    // The scripted peer; server entry 0 points at it.
    void StartScripted(const std::string& script);

    // In a child process that a test starts on its own data folder: this fixture takes over
    // that folder (`data`) and sends to the parent's server (`port`).
    void TakeOverChildData(const char* data, const char* port);

    std::string Run();
    std::vector<std::string> BoxFileAddresses() const;   // addresses of send.txt in order
    std::vector<LogRow> LogRows() const;
    std::string LogText() const;
    std::vector<ReceivedMail> Received() const;
    bool BoxFileExists() const;

    TempHome home;
    DataFolderPaths paths;
    std::string project;
    std::string boxPath;
    AddressListModel sendBox;
    ServerTable servers;
    CSendJob job;
    SendLoopEnv env;
    std::atomic<int> state{kSendStateRunning};
    std::vector<ProgressReport> progress;
    std::string logPath;
    ScratchDir mailDir;
    PeerProcess peer;
};

} // namespace brl::test
