// The per-recipient body of a broadcast: a 2 KB body with 10 insertion keywords and two #IF
// blocks, conditions applied and keywords merged for each of 100,000 send-box rows, the
// recipient taken from its row first, as the send loop does. Reports recipients per second,
// for one thread and for eight merging at once (the date and time keywords must not make
// them wait on each other).
#include <benchmark/benchmark.h>

#include <string>

#include "addrlist/address_list_model.h"
#include "compose/send_box_fill.h"
#include "compose/send_job.h"
#include "platform/sjis_literal.h"

using namespace brl::literals;

namespace {

constexpr int kRecipients = 100000;

std::string Body()
{
    std::string body = "<NAME>\r\n<MAIL>\r\n\r\nいつも格別のお引き立てを賜り、誠にありがとうございます。\r\n"_sj;
    const std::string para = "このたび新しいサービスの提供を開始いたしました。詳しくは下記をご覧ください。\r\n"_sj;
    for (int i = 0; i < 11; ++i)
        body += para;
    body += "#IF <COMMENT1> == \"gold\"\r\n"
            "ゴールド会員の<NAME>には特別なご案内がございます。\r\n"
            "会員番号: <COMMENT2>\r\n"
            "#ELSE\r\n"
            "ゴールド会員へのお申し込みは<KEY1>まで。\r\n"
            "#END\r\n"_sj;
    for (int i = 0; i < 11; ++i)
        body += para;
    body += "#IF <COMMENT3> >= 20\r\n"
            "<COMMENT3>回以上ご利用の方へ: ポイント二倍キャンペーン実施中です。\r\n"
            "#END\r\n"
            "\r\n<DATE1> <TIME3>\r\n<MYNAME>\r\n"_sj;
    return body;
}

void BM_MergeRecipients(benchmark::State& state)
{
    brl::AddressListModel sendBox;
    sendBox.InitForList(brl::kSendBoxListId);
    sendBox.SetupSendBoxColumns(3);
    sendBox.Reserve(kRecipients);
    for (int i = 0; i < kRecipients; ++i) {
        const std::string name = "山田太郎"_sj + std::to_string(i);
        const std::string mail = "user" + std::to_string(i) + "@example.jp";
        const std::string number = std::to_string(100000 + i);
        const std::string visits = std::to_string(i % 40);
        sendBox.AppendRow({name, mail, i % 3 ? "silver" : "gold", number, visits});
    }
    CSendJob job;
    job.m_csv = 1;
    job.m_textCond = 1;
    job.m_respFlag = 1;
    job.m_respStr = "様"_sj;
    job.m_senderName = "ブレルベーン株式会社"_sj;
    job.m_key[0] = "info@example.jp";
    job.m_body = Body();
    brl::MergeContext ctx;
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRecipients; ++i) {
            job.m_row = i;
            FillJobRecipient(sendBox, job, true);
            int ok = 0;
            std::string body = ApplyConditionsAndMerge(job.m_text, &job.m_body, false, ok, job, ctx, 1);
            if (!ok)
                state.SkipWithError("merge failed");
            bytes += body.size();
            benchmark::DoNotOptimize(body);
        }
    }
    state.counters["body_bytes"] = static_cast<double>(job.m_body.size());
    state.SetItemsProcessed(state.iterations() * kRecipients);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_MergeRecipients)->Unit(benchmark::kMillisecond)->Threads(1)->Threads(8)->UseRealTime();

} // namespace
