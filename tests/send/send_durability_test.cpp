// The system calls of a real send, traced with strace: no final "." goes out before the
// journal record that covers its row is on the disk, nor before the folder of send.txt and
// send.jnl has been synced after their last rename (else a machine stop could put the new
// send.txt beside the old journal, and the rows the old journal held would go out again).
#include "send/send_loop.h"

#include "addrlist/list_files.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "send/send_box_journal.h"
#include "tests/send/send_test_support.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

extern char** environ;

namespace {

using namespace brl::test;

const char* const kChildData = "BRL_DURABLE_CHILD_DATA";
const char* const kChildPort = "BRL_DURABLE_CHILD_PORT";

// A quoted string of strace's output, from the quote at `at` on, with its escapes undone;
// `at` ends after the closing quote.
std::string Unquote(std::string_view text, std::size_t& at)
{
    std::string out;
    ++at;
    while (at < text.size() && text[at] != '"') {
        char c = text[at++];
        if (c != '\\' || at >= text.size()) {
            out += c;
            continue;
        }
        c = text[at++];
        switch (c) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'v': out += '\v'; break;
        case 'f': out += '\f'; break;
        case 'x': {
            out += static_cast<char>(std::stoi(std::string(text.substr(at, 2)), nullptr, 16));
            at += 2;
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                int value = c - '0';
                for (int k = 0; k < 2 && at < text.size() && text[at] >= '0' && text[at] <= '7'; ++k)
                    value = value * 8 + (text[at++] - '0');
                out += static_cast<char>(value);
            } else {
                out += c;
            }
        }
    }
    ++at;
    return out;
}

// The file or socket strace names after the first descriptor of a call ("5</a/b>"), unescaped.
std::string FdTarget(std::string_view args)
{
    const std::size_t open = args.find('<');
    const std::size_t comma = args.find(',');
    if (open == std::string_view::npos || (comma != std::string_view::npos && comma < open))
        return {};
    const std::size_t close = args.find(">", open);
    std::string quoted = "\"" + std::string(args.substr(open + 1, close - open - 1)) + "\"";
    std::size_t at = 0;
    return Unquote(quoted, at);
}

struct Range {
    int first;
    int last;
};

// Replays the trace of one send and collects every final "." that went out too early.
class TraceCheck {
public:
    TraceCheck(std::string boxPath, std::string journalPath)
        : m_box(std::move(boxPath)), m_journal(std::move(journalPath)), m_folder(brl::ParentPath(m_box))
    {
    }

    void Line(const std::string& line)
    {
        ++m_index;
        const std::size_t space = line.find(' ');
        if (space == std::string::npos)
            return;
        const std::string pid = line.substr(0, space);
        std::string rest = line.substr(space + 1);
        while (!rest.empty() && rest.front() == ' ')
            rest.erase(0, 1);
        static const std::string kUnfinished = " <unfinished ...>";
        if (rest.rfind("<... ", 0) == 0) {
            const std::size_t resumed = rest.find(" resumed>");
            auto it = m_pending.find(pid);
            if (resumed == std::string::npos || it == m_pending.end())
                return;
            const std::string call = it->second + rest.substr(resumed + 9);
            m_pending.erase(it);
            Exit(pid, call);
        } else if (rest.ends_with(kUnfinished)) {
            rest.resize(rest.size() - kUnfinished.size());
            m_pending[pid] = rest;
            Entry(pid, rest);
        } else if (rest.find('(') != std::string::npos && ResultAt(rest) != std::string::npos) {
            Entry(pid, rest);
            Exit(pid, rest);
        }
    }

    std::vector<std::string> faults;
    int dots = 0;
    int journalStarts = 0;
    int boxRewrites = 0;

private:
    static std::string Name(const std::string& call) { return call.substr(0, call.find('(')); }
    static std::string Args(const std::string& call) { return call.substr(call.find('(') + 1); }
    // Where the result of a whole call begins: strace pads the " = " after the closing
    // parenthesis to a column.
    static std::size_t ResultAt(const std::string& call)
    {
        const std::size_t eq = call.rfind(" = ");
        if (eq == std::string::npos)
            return eq;
        const std::size_t close = call.find_last_not_of(' ', eq);
        return close != std::string::npos && call[close] == ')' ? eq + 3 : std::string::npos;
    }
    static long Result(const std::string& call)
    {
        const std::size_t at = ResultAt(call);
        return at == std::string::npos ? -1 : std::strtol(call.c_str() + at, nullptr, 10);
    }

    // The written bytes of write/sendto; empty when the call has none.
    static std::string Buffer(const std::string& args)
    {
        const std::size_t quote = args.find(", \"");
        if (quote == std::string::npos)
            return {};
        std::size_t at = quote + 2;
        return Unquote(args, at);
    }

    // The two paths of rename, renameat and renameat2.
    static std::pair<std::string, std::string> RenamePaths(const std::string& args)
    {
        std::vector<std::string> paths;
        for (std::size_t at = args.find('"'); at != std::string::npos && paths.size() < 2; at = args.find('"', at))
            paths.push_back(Unquote(args, at));
        return paths.size() == 2 ? std::make_pair(paths[0], paths[1]) : std::make_pair(std::string(), std::string());
    }

    void Entry(const std::string& pid, const std::string& call)
    {
        const std::string name = Name(call);
        const std::string args = Args(call);
        if (name == "fsync" || name == "fdatasync") {
            // What this sync will carry: the records written so far, the renames done so far.
            m_syncing[pid] = {FdTarget(args), m_written[FdTarget(args)], m_index};
            return;
        }
        if (name != "write" && name != "sendto")
            return;
        const std::string target = FdTarget(args);
        const std::string bytes = Buffer(args);
        if (target.rfind("TCP:", 0) == 0 || target.rfind("socket:", 0) == 0) {
            if (bytes.ends_with("\r\n.\r\n"))
                FinalDot();
            return;
        }
        // The "F first last" records of the journal (or of its head, in a temporary file).
        std::istringstream lines(bytes);
        std::string record;
        while (std::getline(lines, record)) {
            int first = -1, last = -1;
            if (std::sscanf(record.c_str(), "F %d %d", &first, &last) == 2)
                m_written[target].push_back({first, last});
        }
    }

    void Exit(const std::string& pid, const std::string& call)
    {
        const std::string name = Name(call);
        if (name == "fsync" || name == "fdatasync") {
            auto it = m_syncing.find(pid);
            if (it == m_syncing.end() || Result(call) != 0)
                return;
            const Syncing s = it->second;
            m_syncing.erase(it);
            if (s.target == m_folder) {
                // The folder sync puts on the disk every rename into it done before it began.
                for (auto& [path, at] : m_renamedAt)
                    if (at > 0 && at < s.entry)
                        at = 0;
            } else {
                auto& synced = m_synced[s.target];
                synced.insert(synced.end(), s.records.begin(), s.records.end());
            }
            return;
        }
        if ((name == "rename" || name == "renameat" || name == "renameat2") && Result(call) == 0) {
            const auto [from, to] = RenamePaths(Args(call));
            if (brl::ParentPath(to) != m_folder)
                return;
            m_written[to] = m_written[from];
            m_synced[to] = m_synced[from];
            m_written.erase(from);
            m_synced.erase(from);
            m_renamedAt[to] = m_index;
            if (to == m_journal) {
                ++journalStarts;
                m_row = 0;   // the new journal numbers the rows of the new send.txt from 0
            } else if (to == m_box) {
                ++boxRewrites;
            }
        }
    }

    void FinalDot()
    {
        const int row = m_row++;
        ++dots;
        std::string missing;
        for (const std::string* path : {&m_box, &m_journal})
            if (m_renamedAt[*path] > 0)
                missing += " the folder sync after the rename of " + brl::BaseName(*path) + ";";
        bool covered = false;
        for (const Range& r : m_synced[m_journal])
            covered = covered || (r.first <= row && row <= r.last);
        if (!covered)
            missing += " a synced \"F\" record of send.jnl covering row " + std::to_string(row) + ";";
        if (!missing.empty())
            faults.push_back("final dot " + std::to_string(dots) + " (trace line " + std::to_string(m_index) +
                             ") went out before" + missing);
    }

    struct Syncing {
        std::string target;
        std::vector<Range> records;
        int entry = 0;
    };

    std::string m_box, m_journal, m_folder;
    int m_index = 0;
    int m_row = 0;
    std::map<std::string, std::string> m_pending;      // by thread: a call not yet ended
    std::map<std::string, Syncing> m_syncing;          // by thread
    std::map<std::string, std::vector<Range>> m_written;
    std::map<std::string, std::vector<Range>> m_synced;
    std::map<std::string, int> m_renamedAt;            // trace line; 0 once the folder is synced
};

class SendDurabilityTest : public SendFixture {};

TEST_F(SendDurabilityTest, ChildSend)
{
    const char* data = std::getenv(kChildData);
    if (!data)
        GTEST_SKIP() << "the send that EveryFinalDotFollowsTheSyncsOfItsJournalRecordAndOfTheRenames traces";
    TakeOverChildData(data, std::getenv(kChildPort));
    if (HasFatalFailure())
        std::_Exit(1);
    Run();
    std::_Exit(HasFailure() ? 1 : 0);
}

TEST_F(SendDurabilityTest, EveryFinalDotFollowsTheSyncsOfItsJournalRecordAndOfTheRenames)
{
    if (Spawn({"strace", "-f", "-qq", "-o", "/dev/null", "true"}, {}) != 0)
        GTEST_SKIP() << "strace cannot trace here (ptrace not permitted)";
    // Mails answered 6 ms late: the send lasts over a second, so send.txt is rewritten under way
    // and a new journal started.
    constexpr int kRows = 240;
    AddRows(kRows);
    StartSmtpd({"--data-reply-ms", "6"});
    ScratchDir traceDir;
    const std::string trace = traceDir.File("send.trace");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    ASSERT_EQ(Spawn({"strace", "-f", "-qq", "-yy", "-s", "65536", "-o", trace, "-e",
                     "trace=write,sendto,fsync,fdatasync,rename,renameat,renameat2", self,
                     "--gtest_filter=SendDurabilityTest.ChildSend"},
                    {std::string(kChildData) + "=" + home.DataHome(),
                     std::string(kChildPort) + "=" + std::to_string(peer.Port())}),
              0);
    peer.Stop();
    ASSERT_EQ(static_cast<int>(Received().size()), kRows);

    TraceCheck check(brl::Cp932ToUtf8(boxPath), brl::Cp932ToUtf8(brl::SendBoxJournalPath(boxPath)));
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);)
        check.Line(line);
    EXPECT_EQ(check.dots, kRows);
    EXPECT_GE(check.boxRewrites, 1);
    EXPECT_GE(check.journalStarts, 2);
    EXPECT_TRUE(check.faults.empty()) << check.faults.size() << " final dots too early; the first: "
                                      << (check.faults.empty() ? "" : check.faults.front());
}

} // namespace
