// The send loop test fixture.
#include "tests/send/send_test_support.h"

#include "addrlist/list_files.h"
#include "mail/tls_session.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "send/reservation_flag.h"
#include "send/send_box_journal.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

// Sets up, drives and reads back runs of the send loop for the tests. SetUp builds a data folder
// with one project, AddRows fills the send box in memory and in send.txt, and StartSmtpd or
// StartScripted puts the port of a peer into server entry 0. Run then hands all of this to
// RunSendLoop, which also receives the address of logPath, so the log readers have something to
// read only after Run. The free functions start child processes and count the mails that a
// receiver stored.
extern char** environ;

namespace brl::test {

namespace {

// Keeps empty fields: "a,,b" gives three parts, and text that ends in the separator gives a last
// empty one, which is why the callers that split at line ends skip empty lines.
std::vector<std::string> Split(const std::string& text, char sep)
{
    std::vector<std::string> out;
    std::size_t pos = 0;
    for (;;) {
        std::size_t end = text.find(sep, pos);
        out.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos)
            return out;
        pos = end + 1;
    }
}

// `pos` is a cursor that successive calls share: it is left at the cell's closing tag, so the next
// call finds the following cell. It becomes npos when no `open` is left, and a search from npos
// finds nothing again.
std::string CellAfter(const std::string& text, const std::string& open, std::size_t& pos)
{
    std::size_t start = text.find(open, pos);
    if (start == std::string::npos) {
        pos = std::string::npos;
        return {};
    }
    start += open.size();
    std::size_t end = text.find("</TD>", start);
    pos = end;
    return text.substr(start, end - start);
}

} // namespace

std::vector<std::string> RecoverAsking(const std::string& boxPath, bool keep)
{
    std::vector<std::string> asked;
    const bool recovered = RecoverSendBoxFile(boxPath, [&](const std::vector<InFlightRecipient>& rows) {
        for (const InFlightRecipient& r : rows)
            asked.push_back(r.address);
        return keep;
    });
    // A non-fatal check, because the fatal ASSERT macros cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(recovered) << boxPath;
    return asked;
}

// Does not wait for the child: the caller has to call waitpid on the returned pid.
int StartThisTestProgram(const std::string& filter, const std::vector<std::string>& extraEnv)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    // Appended, not merged: a name that the environment already holds would be there twice, so the
    // entries should use names of their own.
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // The pointers are taken only once `env` has its final size, since a growing vector moves its
    // strings. The list must end with a null pointer.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filterArg = "--gtest_filter=" + filter;
    char* argv[] = {self.data(), filterArg.data(), nullptr};
    pid_t pid = -1;
    return posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
}

// Unlike StartThisTestProgram, looks the program up in PATH and waits for its end. `argv` needs at
// least the program name.
int Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp, args;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (std::string& a : argCopy)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::map<std::string, int> StoredByRecipient(const std::vector<std::string>& dirs)
{
    std::map<std::string, int> count;
    for (const std::string& dir : dirs)
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() != ".json")
                continue;
            const std::string json = ReadFileBytes(entry.path().string());
            const std::size_t list = json.find("\"rcpt_tos\": [");
            const std::size_t end = json.find(']', list);
            if (list == std::string::npos || end == std::string::npos)
                continue;
            // `at` is an opening quote and `close` its partner; going on from `close` leads to the
            // next opening quote. For ["a@x", "b@x"] this counts a@x and b@x once each, then stops
            // because the next quote lies past the bracket, or there is none.
            for (std::size_t at = json.find('"', json.find('[', list)); at < end; at = json.find('"', at + 1)) {
                const std::size_t close = json.find('"', at + 1);
                ++count[json.substr(at + 1, close - at - 1)];
                at = close;
            }
        }
    return count;
}

void SendFixture::TakeOverChildData(const char* data, const char* port)
{
    // Drops this process's own folder while `home` still names it; ChildSend leaves through _Exit,
    // which runs no destructor to do so.
    std::filesystem::remove_all(home.Root());
    setenv("XDG_DATA_HOME", data, 1);
    // Runs a second time in the child, now that XDG_DATA_HOME is changed, so that the paths and
    // boxPath are worked out anew before the list is read.
    SetUp();
    servers[0].m_svrSmtpPort = std::atoi(port);
    // A failure here only returns from this method, so the calling test has to check
    // HasFatalFailure before it sends.
    ASSERT_TRUE(ReadListFile(sendBox, boxPath));
}

void SendFixture::SetUp()
{
    paths = DefaultDataFolderPaths();
    CreateDataFolders(paths);
    project = "案内"_sj;
    CreateDirectories(JoinPath(paths.m_projectFolder, project));
    boxPath = SendBoxPath(paths.m_dataFolder, project);
    sendBox.InitForList(kSendBoxListId);
    sendBox.SetupSendBoxColumns(2);

    servers[0].m_srvIdent = "main";
    servers[0].m_srvMail = "from@example.jp";
    servers[0].m_svrSmtpName = "127.0.0.1";
    env.servers = &servers;
    env.log.dataFolder = paths.m_dataFolder;
    env.log.fontFace = "Noto Sans CJK JP";
    env.reconnectPauseMs = 50;
    env.timeoutSeconds = 5;
    env.progress = [this](int code, int done, int nextRow) { progress.push_back({code, done, nextRow}); };

    job.m_projectName = project;
    job.m_mailFrom = "from@example.jp";
    job.m_mail = "from@example.jp";
    job.m_senderName = "ブレルベーン商店"_sj;
    job.m_srvr = "main";
    job.m_priority = 1;
    job.m_csv = 1;
    job.m_textCond = 1;
    // The placeholders match the columns of AddRows: COMMENT1 is "gold" or "silver" and decides
    // the #IF, COMMENT2 is the row's number.
    job.m_subject = "<NAME>様へのお知らせ <COMMENT2>"_sj;
    job.m_body = "<NAME>様\r\n会員番号: <COMMENT2>\r\n#IF <COMMENT1> == \"gold\"\r\nゴールド会員特典のご案内\r\n"
                 "#ELSE\r\n通常会員のご案内\r\n#END\r\n送信者: <MYNAME>\r\n"_sj;
}

// These two settings are not members of the fixture, so they would reach the next test in the same
// process.
void SendFixture::TearDown()
{
    SetReservationPending(false);
    SetTlsCaFile("");
}

void SendFixture::AddRows(int count)
{
    sendBox.Reserve(sendBox.GetItemCount() + count);
    for (int i = 1; i <= count; ++i) {
        const std::string name = Format("%s%d", "名前"_sj, i);
        const std::string address = Format("user%d@example.jp", i);
        const std::string number = std::to_string(i);
        sendBox.AppendRow({name, address, i % 2 ? "gold" : "silver", number});
    }
    ASSERT_EQ(WriteListFile(sendBox, boxPath), "");
}

void SendFixture::StartSmtpd(const std::vector<std::string>& options)
{
    std::vector<std::string> args{"--out", mailDir.Path()};
    args.insert(args.end(), options.begin(), options.end());
    ASSERT_TRUE(peer.Start("send_smtpd.py", args));
    servers[0].m_svrSmtpPort = peer.Port();
}

void SendFixture::StartScripted(const std::string& script)
{
    ASSERT_TRUE(StartScriptedServer(peer, mailDir, script));
    servers[0].m_svrSmtpPort = peer.Port();
}

std::string SendFixture::Run()
{
    return RunSendLoop(job, boxPath, sendBox, state, env, &logPath);
}

bool SendFixture::BoxFileExists() const
{
    return FileExists(boxPath);
}

// An unreadable file gives the same empty result as a file without rows; BoxFileExists tells a
// missing file apart. Cells are split at each comma, with no regard to quotes.
std::vector<std::string> SendFixture::BoxFileAddresses() const
{
    std::vector<std::string> out;
    std::string text;
    if (!ReadWholeFile(boxPath, text))
        return out;
    for (const std::string& line : Split(text, '\n')) {
        if (line.empty() || line == "\r")
            continue;
        std::vector<std::string> cells = Split(line, ',');
        // A row without a second cell still adds an empty entry, so the size stays the number of
        // rows.
        out.push_back(cells.size() > 1 ? cells[1] : std::string());
    }
    return out;
}

std::string SendFixture::LogText() const
{
    std::string text;
    ReadWholeFile(logPath, text);
    return text;
}

std::vector<LogRow> SendFixture::LogRows() const
{
    const std::string text = LogText();
    std::vector<LogRow> rows;
    // Starts at the heading of the result table, so that cells above it are not taken for results.
    std::size_t pos = text.find("<TD bgcolor=#cbdcf9 align=center>No.</TD>");
    while (pos != std::string::npos) {
        LogRow row;
        // Name and address cells carry the same tag and only their order tells them apart, so the
        // calls must follow the order of the columns.
        row.name = CellAfter(text, "<TD width=210>", pos);
        if (pos == std::string::npos)
            break;
        row.address = CellAfter(text, "<TD width=210>", pos);
        const std::string status = CellAfter(text, "<TD align=center>", pos);
        row.status = status == "1" ? 1 : status == "0" ? 0 : -1;
        row.remark = CellAfter(text, "<TD align=center>", pos);
        rows.push_back(row);
    }
    return rows;
}

std::vector<ReceivedMail> SendFixture::Received() const
{
    const std::string out =
        CaptureProgram({kSystemPython, TestToolsDir() + "/send_read_mails.py", mailDir.Path()});
    std::vector<ReceivedMail> mails;
    for (const std::string& line : Split(out, '\n')) {
        if (line.empty())
            continue;
        std::vector<std::string> f = Split(line, '\t');
        // Pads a short line, so that the four fields can be read without a range check.
        f.resize(4);
        std::string body;
        // Turns the two-character escapes \n and \t back into a line end and a tab; a backslash
        // before another character stays as it is.
        for (std::size_t i = 0; i < f[3].size(); ++i) {
            if (f[3][i] == '\\' && i + 1 < f[3].size() && (f[3][i + 1] == 'n' || f[3][i + 1] == 't')) {
                body += f[3][i + 1] == 'n' ? '\n' : '\t';
                ++i;
            } else {
                body += f[3][i];
            }
        }
        mails.push_back({f[0], f[1], f[2], body});
    }
    return mails;
}

} // namespace brl::test
