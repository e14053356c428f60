// Broadcast mails with a stored mail attached (a forwarded one, as message/rfc822): 1,000 merged
// text mails per iteration, each a whole mail as the send puts it together. With
// BRL_HELD_MAIL_OUT naming a folder, the first mail of two such broadcasts is written there with
// its stored mail (labelled.eml and .held, unlabelled.eml and .held), for a look by a mail
// filter (bench/held_mail_spam_score.sh).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "mail/boundary_rand.h"
#include "mail/header_encoders.h"
#include "mail/text_mime_builder.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/mail/sent_mail.h"

using namespace brl::literals;

namespace {

constexpr int kMails = 1000;

// A stored mail as the program keeps one: a Japanese newsletter in ISO-2022-JP with a second
// part of 8-bit Shift-JIS, LF line ends; `labelled` false leaves the charset of that part
// unnamed, as older programs wrote such mails.
std::string StoredMail(bool labelled)
{
    std::string mail = "Return-Path: <news@shop.example.jp>\n"
                       "Received: from mx.shop.example.jp (mx.shop.example.jp [192.0.2.7])\n"
                       "\tby mail.example.jp with ESMTP id 4B1C2; Mon, 14 Dec 2026 09:12:01 +0900\n"
                       "From: =?ISO-2022-JP?B?GyRCJTclZyVDJVcbKEI=?= <news@shop.example.jp>\n"
                       "To: taro@example.jp\n"
                       "Subject: =?ISO-2022-JP?B?GyRCJCpDTiRpJDsbKEI=?=\n"
                       "Date: Mon, 14 Dec 2026 09:12:00 +0900\n"
                       "Message-ID: <20261214091200.4B1C2@shop.example.jp>\n"
                       "MIME-Version: 1.0\n"
                       "Content-Type: multipart/mixed; boundary=\"held-1\"\n\n"
                       "--held-1\n"
                       "Content-Type: text/plain; charset=ISO-2022-JP\n"
                       "Content-Transfer-Encoding: 7bit\n\n"
                       "\x1b$B$*CN$i$;$G$9!#\x1b(B\n"
                       "--held-1\n";
    mail += labelled ? "Content-Type: text/plain; charset=Shift_JIS\n" : "Content-Type: text/plain\n";
    mail += "Content-Transfer-Encoding: 8bit\n\n";
    for (int i = 0; i < 20; ++i)
        mail += "年末のご案内です。今年もご利用ありがとうございました。"_sj;
    mail += "\n--held-1--\n";
    return mail;
}

// The first mail of a broadcast with `held` attached, in `folder` (a temporary one).
std::string BuildOne(const std::string& folder, const std::string& held)
{
    const std::string path = folder + "/fwd.eml";
    brl::WriteFileAtomic(path, held);
    brl::MimeBuildInput in;
    in.body = "いつもお世話になっております。\r\n先日のお知らせを添付いたします。\r\n"_sj;
    in.attachments = path;
    brl::SeedBoundaryRand(1);
    int ok = 1;
    std::string mail = brl::test::WholeMail(BuildTextMimeMessage(in, ok), "info@example.jp", "user0@example.jp",
                                            EncodeSubjectHeader("お知らせの転送"_sj, 8));
    brl::RemoveFile(path);
    return mail;
}

} // namespace

void BM_TextMailsWithAStoredMail(benchmark::State& state)
{
    char tmpl[] = "/tmp/brl_bench_held_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    if (const char* out = std::getenv("BRL_HELD_MAIL_OUT")) {
        for (const bool labelled : {true, false}) {
            const std::string name = std::string(out) + (labelled ? "/labelled" : "/unlabelled");
            brl::WriteFileAtomic(name + ".eml", BuildOne(dir, StoredMail(labelled)));
            brl::WriteFileAtomic(name + ".held", StoredMail(labelled));
        }
    }
    const std::string held = dir + "/fwd.eml";
    brl::WriteFileAtomic(held, StoredMail(true));
    brl::MimeBuildInput in;
    in.body = "いつもお世話になっております。\r\n先日のお知らせを添付いたします。\r\n"_sj;
    in.attachments = held;
    for (auto _ : state) {
        brl::SeedBoundaryRand(1);
        for (int i = 0; i < kMails; ++i) {
            int ok = 1;
            const std::string to = "user" + std::to_string(i) + "@example.jp";
            std::string mail = brl::test::WholeMail(BuildTextMimeMessage(in, ok), "info@example.jp", to,
                                                    EncodeSubjectHeader("お知らせの転送"_sj, 8));
            if (ok != 1)
                state.SkipWithError("build failed");
            benchmark::DoNotOptimize(mail);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMails);
    brl::RemoveFile(held);
    brl::RemoveDirectory(dir);
}
BENCHMARK(BM_TextMailsWithAStoredMail)->Unit(benchmark::kMillisecond);
