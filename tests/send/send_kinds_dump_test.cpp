// For bench/message_bytes_compare.sh: one send of each kind of broadcast mail (the carriers'
// forms among them) to aiosmtpd on 127.0.0.1, the mails kept in BRL_KINDS_OUT/<kind>/ as they
// arrived, so that the mails of two builds can be compared byte for byte.
#include "send/send_loop.h"

#include "platform/codec.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"
#include "tests/send/send_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using namespace brl::test;

// Sends three mails for each entry of a table of job variations and leaves them in one folder per
// entry. Each entry gets its own SMTP server process, starts from the same saved job, changes the
// fields that select its form, and runs the fixture's send loop over a freshly filled recipient
// list. Apart from the server starting, nothing is asserted; the mails on disk are the result.
class SendKindsDump : public SendFixture {};

TEST_F(SendKindsDump, EveryKindOnce)
{
    const char* out = std::getenv("BRL_KINDS_OUT");
    if (!out)
        GTEST_SKIP() << "run by bench/message_bytes_compare.sh";
    ScratchDir files;
    WriteFileBytes(files.File("price.pdf"), "%PDF-1.4\n% price list\n");
    WriteFileBytes(files.File("stored.eml"),
                   "From: a@example.jp\r\nSubject: x\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; "
                   "charset=\"iso-2022-jp\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\nstored body <NAME>\r\n");
    // Taken before the entries run, because their setters write to the fixture's job itself;
    // copying it back keeps one entry's settings, such as an attachment, out of the next.
    const CSendJob plain = job;
    auto mobileHtml = [&] {
        job.m_htmlMode = 2;
        job.m_keitai = 1;
        job.m_body = "<html><body><font color=\"#ff0000\"><NAME>様</font><p>会員番号 <COMMENT2></p></body></html>"_sj;
    };
    struct Kind {
        const char* name;
        std::function<void()> set;
        // The entries named after carriers alone have empty setters, so this domain in the
        // recipient address is all that sets them apart from the plain text entry.
        const char* domain = "example.jp";
    };
    const Kind kinds[] = {
        {"text", [] {}},
        {"text-qp", [&] { job.m_beta = 1; }},
        {"attachment", [&] { job.m_attf = brl::Utf8ToCp932(files.File("price.pdf")); }},
        {"html", [&] {
             job.m_htmlMode = 2;
             job.m_body = "<html><body><p><NAME>様</p><p>会員番号 <COMMENT2></p></body></html>"_sj;
         }},
        {"html-attachment", [&] {
             job.m_htmlMode = 2;
             job.m_body = "<html><body><p><NAME>様</p></body></html>"_sj;
             job.m_attf = brl::Utf8ToCp932(files.File("price.pdf"));
         }},
        {"softbank", [] {}, "softbank.ne.jp"},
        {"docomo", [] {}, "docomo.ne.jp"},
        {"au", [] {}, "ezweb.ne.jp"},
        {"mobile-html-docomo", [&] { mobileHtml(); }, "docomo.ne.jp"},
        {"mobile-html-au", [&] { mobileHtml(); }, "ezweb.ne.jp"},
        {"mobile-html-softbank", [&] { mobileHtml(); }, "softbank.ne.jp"},
        {"long-subject", [&] {
             // The fixture's subject is dropped first; eight copies of 14 characters then give 112
             // characters, or 224 bytes in Shift-JIS.
             job.m_subject.clear();
             for (int i = 0; i < 8; ++i)
                 job.m_subject += "会員の皆様への大切なお知らせ"_sj;
         }},
        {"fast", [&] {
             job.m_speed = 1;
             job.m_speedNo = 2;
             job.m_speedTo = "会員各位"_sj;
         }},
        {"cc-priority", [&] {
             job.m_ccAdd = 1;
             job.m_cc = "担当 <staff@example.jp>"_sj;
             job.m_priority = 0;
             job.m_openReq = 1;
             job.m_kaihuMail = "from@example.jp";
         }},
        {"stored-mail", [&] {
             job.m_htmlMode = 1;
             job.m_text = brl::Utf8ToCp932(files.File("stored.eml"));
         }},
    };
    for (const Kind& k : kinds) {
        const std::string dir = std::string(out) + "/" + k.name;
        std::filesystem::create_directories(dir);
        PeerProcess server;
        ASSERT_TRUE(server.Start("send_smtpd.py", {"--out", dir}));
        // A new server is started for each entry, so its port has to be set before Run; the server
        // object goes out of scope at the end of the pass.
        servers[0].m_svrSmtpPort = server.Port();
        job = plain;
        k.set();
        sendBox.DeleteAllItems();
        for (int i = 1; i <= 3; ++i)
            sendBox.AppendRow({brl::Format("%s%d", "名前"_sj, i), brl::Format("user%d@%s", i, k.domain),
                               i % 2 ? "gold" : "silver", std::to_string(i)});
        state.store(brl::kSendStateRunning);
        Run();
    }
}

} // namespace
