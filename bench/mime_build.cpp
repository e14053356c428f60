// Broadcast mail building: 10,000 merged text mails and 1,000 HTML mails with two inline
// images per iteration, each a whole mail (top header and MIME text) as the send puts it
// together, the HTML body of 1,000 ISO-2022-JP mails put on one line, and the text part of
// 1,000 HTML mails. bench/mime_build.sh
// sets the mail rates beside Python's email package.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mail/boundary_rand.h"
#include "mail/header_encoders.h"
#include "mail/html_mime_builder.h"
#include "mail/text_mime_builder.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/mail/sent_mail.h"

using namespace brl::literals;

namespace {

constexpr int kTextMails = 10000;
constexpr int kHtmlMails = 1000;

// The keyword merge of one recipient: "<NAME>" (in HTML "&lt;NAME&gt;") becomes the name.
class NameMerger : public brl::IKeywordMerger {
public:
    std::string name;
    std::string MergeKeywords(int, int mode, int, const std::string& text, int&, brl::JisFormsEach*) override
    {
        const std::string key = mode == brl::kMergeHtml ? "&lt;NAME&gt;" : "<NAME>";
        std::string out;
        out.reserve(text.size() + 64);
        std::size_t from = 0;
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, from)) {
            out.append(text, from, at - from);
            out += name;
            from = at + key.size();
        }
        out.append(text, from, std::string::npos);
        return out;
    }
};

std::string Paragraphs()
{
    std::string body = "<NAME>様\r\n\r\nいつも格別のお引き立てを賜り、誠にありがとうございます。\r\n"_sj;
    for (int i = 0; i < 8; ++i)
        body += "このたび新しいサービスの提供を開始いたしました。詳しくは下記をご覧ください。\r\n"_sj;
    body += "\r\nご不明な点がございましたら、お気軽にお問い合わせください。\r\n<NAME>様のご利用をお待ちしております。\r\n"_sj;
    return body;
}

std::vector<std::string> Names(int n)
{
    std::vector<std::string> names;
    names.reserve(n);
    for (int i = 0; i < n; ++i)
        names.push_back("山田太郎"_sj + std::to_string(i));
    return names;
}

std::string WholeMail(const std::string& mime, const std::string& name, int i)
{
    return brl::test::WholeMail(mime, "info@example.jp", "user" + std::to_string(i) + "@example.jp",
                                EncodeSubjectHeader("新サービスのご案内 "_sj + name, 8));
}

// The folder of the HTML body with its two pictures, removed at the end of the benchmark.
struct ImageFolder {
    std::string dir;
    ImageFolder()
    {
        char tmpl[] = "/tmp/brl_bench_mime_XXXXXX";
        dir = mkdtemp(tmpl);
        std::string a(12000, '\0'), b(24000, '\0');
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = static_cast<char>(i * 7);
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<char>(i * 11 + 3);
        brl::WriteFileAtomic(dir + "/logo.gif", a);
        brl::WriteFileAtomic(dir + "/photo.jpg", b);
    }
    ~ImageFolder()
    {
        brl::RemoveFile(dir + "/logo.gif");
        brl::RemoveFile(dir + "/photo.jpg");
        brl::RemoveDirectory(dir);
    }
};

void BM_TextMails(benchmark::State& state)
{
    NameMerger merger;
    brl::MimeBuildInput in;
    in.body = Paragraphs();
    in.hooks.merger = &merger;
    const std::vector<std::string> names = Names(kTextMails);
    std::size_t bytes = 0;
    for (auto _ : state) {
        brl::SeedBoundaryRand(1);
        for (int i = 0; i < kTextMails; ++i) {
            merger.name = names[i];
            int ok = 1;
            std::string mail = WholeMail(BuildTextMimeMessage(in, ok), names[i], i);
            bytes += mail.size();
            benchmark::DoNotOptimize(mail);
        }
    }
    state.SetItemsProcessed(state.iterations() * kTextMails);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_TextMails)->Unit(benchmark::kMillisecond);

void BM_HtmlMailsWithTwoImages(benchmark::State& state)
{
    NameMerger merger;
    brl::MimeBuildInput in;
    ImageFolder images;
    in.imageFolder = images.dir;
    std::string html = "<html><body><div><img src=\"logo.gif\"></div>"
                       "<div>&lt;NAME&gt;様</div>"_sj;
    for (int i = 0; i < 8; ++i)
        html += "<div>このたび新しいサービスの提供を開始いたしました。詳しくは下記をご覧ください。</div>"_sj;
    html += "<div><img src=\"photo.jpg\"></div><div>&lt;NAME&gt;様のご利用をお待ちしております。</div></body></html>"_sj;
    in.body = html;
    in.hooks.merger = &merger;
    const std::vector<std::string> names = Names(kHtmlMails);
    for (auto _ : state) {
        brl::SeedBoundaryRand(1);
        for (int i = 0; i < kHtmlMails; ++i) {
            merger.name = names[i];
            int ok = 1;
            std::string mail = WholeMail(BuildHtmlMimeMessage(in, ok), names[i], i);
            if (ok != 1)
                state.SkipWithError("build failed");
            benchmark::DoNotOptimize(mail);
        }
    }
    state.SetItemsProcessed(state.iterations() * kHtmlMails);
}
BENCHMARK(BM_HtmlMailsWithTwoImages)->Unit(benchmark::kMillisecond);

// An HTML body as a page editor or a person writes it, 5 KB in 20 paragraphs with links,
// its source laid out on lines (beside blocks, inside text and tags): the source on one line
// is what each ISO-2022-JP recipient's HTML part is made of.
std::string HtmlSourceWithLineBreaks()
{
    std::string html = "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"Shift_JIS\">\r\n"
                       "<title>新サービスのご案内</title>\r\n</head>\r\n<body>\r\n"_sj;
    for (int i = 0; i < 20; ++i) {
        const std::string n = std::to_string(i);
        html += "<p>このたび新しいサービスの提供を開始いたしました。\r\n詳しくは"
                "<a href=\"https://www.example.jp/service/"_sj +
                n + "\"\r\n   target=\"_blank\">こちらのページ</a>\r\nをご覧ください。<br>\r\n"
                    "Details at <a href=\"https://www.example.jp/en/"_sj +
                n + "\">our site</a>\r\n  (English).</p>\r\n";
    }
    html += "</body>\r\n</html>\r\n";
    return html;
}

void BM_HtmlSourceLinesJoined(benchmark::State& state)
{
    const std::string html = HtmlSourceWithLineBreaks();
    for (auto _ : state) {
        for (int i = 0; i < kHtmlMails; ++i) {
            std::string joined = JoinHtmlSourceLines(html);
            benchmark::DoNotOptimize(joined);
        }
    }
    state.SetItemsProcessed(state.iterations() * kHtmlMails);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kHtmlMails * html.size()));
}
BENCHMARK(BM_HtmlSourceLinesJoined)->Unit(benchmark::kMillisecond);

// A retailer's newsletter: a layout table of 20 products, each a picture in an inline block,
// two paragraphs and a button that is a link its style shows as a block.
std::string NewsletterPage()
{
    std::string html = "<!DOCTYPE html><html><head><meta charset=\"Shift_JIS\"><style>td{font-size:14px}</style>"
                       "</head><body style=\"margin:0\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\">"
                       "<tr><td align=\"center\"><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\">\r\n";
    for (int i = 0; i < 20; ++i) {
        const std::string n = std::to_string(i);
        html += "<tr>\r\n<td style=\"padding:16px 20px;border-bottom:1px solid #ddd\">\r\n"
                "<div style=\"display:inline-block;width:260px;vertical-align:top\">"
                "<img src=\"https://img.example.jp/item"_sj +
                n + ".jpg\" width=\"240\" alt=\"商品"_sj + n +
                "\"></div>\r\n<p style=\"margin:0 0 8px;font-weight:bold\">春の新作コレクション "_sj + n +
                "</p>\r\n<p style=\"margin:0\">最大 50%OFF！期間限定のお得なセールです。</p>\r\n"
                "<a href=\"https://www.example.jp/sale/"_sj +
                n +
                "\" style=\"display:block;background:#c00;color:#fff;text-align:center;padding:12px;"
                "text-decoration:none\">セール会場へ</a>\r\n</td>\r\n</tr>\r\n"_sj;
    }
    html += "</table></td></tr></table>\r\n<p style=\"font-size:12px\">※ このメールは送信専用です。</p>"
            "</body></html>\r\n"_sj;
    return html;
}

// The text part of 1,000 HTML mails: of the newsletter (0) and of the editor's page (1).
void BM_HtmlTextParts(benchmark::State& state)
{
    const std::string html = state.range(0) == 0 ? NewsletterPage() : HtmlSourceWithLineBreaks();
    for (auto _ : state) {
        for (int i = 0; i < kHtmlMails; ++i) {
            std::string text = HtmlToText(html);
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * kHtmlMails);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kHtmlMails * html.size()));
}
BENCHMARK(BM_HtmlTextParts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
