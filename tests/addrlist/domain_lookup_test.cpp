// The mail-domain lookup against a scripted DNS server, the reading of nslookup's output
// in both wordings, and the verified-domain cache.
#include "addrlist/domain_lookup.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/addrlist/quick_nslookup.h"
#include "tests/support/peer_process.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace brl {
namespace {

TEST(NslookupOutput, BothWordings)
{
    struct Case {
        const char* label;
        const char* text;
        int result;
    };
    const Case cases[] = {
        {"classic MX line", "Server: x\r\n\r\nexample.jp\tMX preference = 10, mail exchanger = mx.example.jp\r\n", 0},
        {"bind9 MX line", "Server:\t\t127.0.0.1\n\nEXAMPLE.jp\tmail exchanger = 10 mx.example.jp.\n", 0},
        {"alias then MX",
         "www.example.jp\tcanonical name = example.jp.\nexample.jp\tmail exchanger = 10 mx.example.jp.\n", 0},
        {"MX of another name only", "other.jp\tmail exchanger = 10 mx.other.jp.\n", kMxNotFound},
        {"name as a prefix of a longer one", "example.jp.evil\tmail exchanger = 10 mx.\n", kMxNotFound},
        {"classic zone address", "example.jp\n        primary name server = ns\n        responsible mail addr = h.example.jp\n", 0},
        {"bind9 zone address", "example.jp\n\torigin = ns\n\tmail addr = hostmaster.example.jp\n", 0},
        {"zone address of an unknown name",
         "** server can't find example.jp: NXDOMAIN\n\tmail addr = hostmaster.jp\n", kMxNotFound},
        {"no answer", "*** Can't find example.jp.: No answer\n", kMxNotFound},
        {"no such domain", "** server can't find example.jp: NXDOMAIN\n", kMxNotFound},
        {"server failure", ";; Got SERVFAIL reply from 1.1.1.1\n** server can't find example.jp: SERVFAIL\n",
         kMxLookupFailed},
        {"no server", ";; communications error to 1.1.1.1#53: timed out\n;; no servers could be reached\n",
         kMxLookupFailed},
        {"garbage", "\x01\x02\xff\xfe example.jp\n\n\n", kMxNotFound},
        {"empty", "", kMxNotFound},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseNslookupText(c.text, "example.jp"), c.result) << c.label;
    // The domain of an address written with its final dot.
    EXPECT_EQ(ParseNslookupText("example.jp\tmail exchanger = 10 mx.\n", "example.jp."), 0);

    // A huge output is read without trouble, its answer found past long lines.
    std::string huge(300000, 'x');
    huge += "\nexample.jp\tmail exchanger = 10 mx.\n";
    EXPECT_EQ(ParseNslookupText(huge, "example.jp"), 0);
    EXPECT_EQ(ParseNslookupOutput("/nonexistent/nslook.txt", "example.jp"), kMxNotFound);
}

class DomainLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dns.Start("dns_server.py", {queries}));
        options.server = "127.0.0.1";
        options.port = dns.Port();
        // The server answers every name but the silent ones at once; the time-out only has
        // to outlast a busy machine.
        options.timeoutMs = 15000;
    }
    MxLookupResult Lookup(const std::string& address) { return CheckDomainMx(address, temp, options); }

    test::ScratchDir dir;
    std::string temp = dir.File("Temp");
    std::string queries = dir.File("queries.log");
    test::PeerProcess dns;
    MxLookupOptions options;
};

TEST_F(DomainLookupTest, AnswersOfTheServer)
{
    struct Case {
        const char* address;
        int result;
    };
    const Case cases[] = {
        {"a@mx.test", 0},
        {"a@MX.test.", 0},
        {"a@alias.test", 0},
        {"a@soaonly.test", kMxNotFound},
        {"a@nx.test", kMxNotFound},
        {"a@fail.test", kMxLookupFailed},
        {"a@silent.test", kMxLookupFailed},
    };
    // A server that never answers is nslookup's own time-out, whatever its length. The program
    // is told a long one, so it would kill nslookup only after minutes; the stand-in gives the
    // query one second, which keeps the test quick.
    const std::string quick = dir.File("nslookup.sh"), args = dir.File("args.log");
    ASSERT_TRUE(test::WriteQuickNslookup(quick, args));
    for (const Case& c : cases) {
        const bool silent = std::string_view(c.address).ends_with("silent.test");
        options.program = silent ? quick : "nslookup";
        options.timeoutMs = silent ? 60000 : 15000;
        const MxLookupResult r = Lookup(c.address);
        EXPECT_EQ(r.result, c.result) << c.address;
        ASSERT_FALSE(r.outputPath.empty()) << c.address;
        struct stat st {};
        ASSERT_EQ(::stat(r.outputPath.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "the output is the user's alone";
        EXPECT_EQ(r.outputPath.rfind(temp + "/", 0), 0u);
        RemoveFile(r.outputPath);
    }
    // One query per lookup: the silent domain cost one time-out, not a retry.
    const std::string asked = test::ReadFileBytes(queries);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), '\n'), std::ssize(cases)) << asked;
    EXPECT_NE(asked.find("silent.test\n"), std::string::npos) << asked;
    EXPECT_EQ(test::ReadFileBytes(args),
              "-type=MX -timeout=60 -retry=1 -port=" + std::to_string(dns.Port()) + " silent.test. 127.0.0.1\n");
}

// On a machine busy with other tests many local TCP ports are held by connections and their
// TIME_WAIT; the DNS server, which listens on one port for UDP and TCP, still starts every time.
TEST(DnsPeer, StartsWhileMostLocalTcpPortsAreHeld)
{
    rlimit files{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    const int count = static_cast<int>(std::min<rlim_t>(12000, files.rlim_cur > 1000 ? files.rlim_cur - 1000 : 0));
    if (count < 4000)
        GTEST_SKIP() << "too few file descriptors to hold the ports";
    std::vector<int> held;
    for (int i = 0; i < count; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
            if (fd >= 0)
                close(fd);
            break;
        }
        held.push_back(fd);
    }
    test::ScratchDir dir;
    MxLookupOptions options;
    options.server = "127.0.0.1";
    options.timeoutMs = 15000;
    for (int i = 0; i < 12; ++i) {
        test::PeerProcess dns;
        ASSERT_TRUE(dns.Start("dns_server.py", {})) << "start " << i << " with " << held.size() << " ports held";
        options.port = dns.Port();
        const MxLookupResult r = CheckDomainMx("a@mx.test", dir.File("Temp"), options);
        EXPECT_EQ(r.result, 0);
        RemoveFile(r.outputPath);
    }
    for (int fd : held)
        close(fd);
}

TEST_F(DomainLookupTest, BadAddressesNeverReachNslookup)
{
    // A program that records that it ran: none of these may start it.
    const std::string marker = dir.File("ran");
    const std::string fake = dir.File("fake-nslookup");
    test::WriteFileBytes(fake, "#!/bin/sh\ntouch '" + marker + "'\n");
    ::chmod(fake.c_str(), 0755);
    options.program = fake;
    const std::string tooLong = "a@" + std::string(10000, 'b') + ".jp";
    struct Case {
        std::string address;
        int result;
    };
    const Case cases[] = {
        {"a b@x.jp", 4},          {"\"a\"@x.jp;ls", 5},   {"a@$(reboot).jp", 5}, {"a@-x.jp", 5},
        {"a@x.jp\r\nMX", 5},      {std::string("a@x\0y.jp", 8), 5}, {tooLong, 1},
        {"a@"_sj + std::string("例え.jp"_sj), 5}, {"a@\xc3\xa9.jp", 5},  {"a@[1.2.3.4]", kMxNoDomainName},
        {"@x.jp", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lookup(c.address).result, c.result) << c.address;
    EXPECT_FALSE(FileExists(marker));

    // A program that cannot run says nothing about the domain.
    options.program = dir.File("missing-nslookup");
    const MxLookupResult r = Lookup("a@mx.test");
    EXPECT_EQ(r.result, kMxLookupFailed);
}

TEST(DomainLookupFiles, TempFolderAndWorkFileFailures)
{
    test::ScratchDir dir;
    MxLookupOptions options;
    options.program = "/bin/true";
    test::WriteFileBytes(dir.File("plain"), "x");
    EXPECT_EQ(CheckDomainMx("a@b.jp", dir.File("plain") + "/Temp", options).result, kMxInitFailed);
    if (::geteuid() != 0) {
        ASSERT_TRUE(CreateDirectories(dir.File("ro")));
        ::chmod(dir.File("ro").c_str(), 0500);
        EXPECT_EQ(CheckDomainMx("a@b.jp", dir.File("ro"), options).result, kMxWorkFileInvalid);
    }
}

TEST(OkDomainCacheTest, KeptAcrossARestartAndWrittenOnlyWhenChanged)
{
    test::ScratchDir dir;
    const std::string path = dir.File("okdomain.txt");
    {
        OkDomainCache cache;
        cache.Load(path);   // missing: empty
        EXPECT_FALSE(cache.Contains("example.jp"));
        cache.Add("example.jp");
        cache.Add("Mail.example.jp");
        EXPECT_TRUE(cache.IsChanged());
        ASSERT_TRUE(cache.SaveIfChanged(path));
    }
    EXPECT_EQ(test::ReadFileBytes(path), "example.jp\r\nMail.example.jp\r\n");

    OkDomainCache cache;
    cache.Load(path);
    EXPECT_TRUE(cache.Contains("example.jp"));
    EXPECT_FALSE(cache.Contains("EXAMPLE.jp")) << "the comparison keeps case";
    cache.Add("example.jp");
    EXPECT_FALSE(cache.IsChanged());
    ::chmod(path.c_str(), 0444);
    EXPECT_TRUE(cache.SaveIfChanged(path)) << "nothing to write";

    // Binary bytes and a long line are read without harm; an LF-only file too.
    test::WriteFileBytes(path + "2", std::string("a.jp\n\x00\xff\x01", 7) + "\n" + std::string(5000, 'z') + "\nb.jp");
    cache.Load(path + "2");
    const auto domains = cache.Domains();
    ASSERT_EQ(domains.size(), 4u);
    EXPECT_EQ(domains[2].size(), 259u);
    EXPECT_TRUE(cache.Contains("b.jp"));
}

TEST(OkDomainCacheTest, AddsFromAWorkerWhileTheUiReadsAndSaves)
{
    test::ScratchDir dir;
    OkDomainCache cache;
    std::thread worker([&] {
        for (int i = 0; i < 2000; ++i)
            cache.Add("d" + std::to_string(i) + ".jp");
    });
    for (int i = 0; i < 50; ++i) {
        cache.Contains("d1.jp");
        cache.SaveIfChanged(dir.File("okdomain.txt"));
    }
    worker.join();
    ASSERT_TRUE(cache.SaveIfChanged(dir.File("okdomain.txt")));
    OkDomainCache back;
    back.Load(dir.File("okdomain.txt"));
    EXPECT_EQ(back.Domains().size(), 2000u);
}

} // namespace
} // namespace brl
