// Rows of the web-search result list.
#include "webdir/web_results.h"

#include "addrlist/address_check.h"
#include "addrlist/csv_format.h"
#include "addrlist/domain_lookup.h"
#include "addrlist/not_send_filter.h"
#include "platform/sjis_literal.h"

#include <cstdio>

namespace brl {

bool NotSendDomainMatches(std::string_view pattern, std::string_view domain)
{
    const std::string_view stripped = StripWildcardPrefix(pattern);
    if (stripped.size() == pattern.size())
        return pattern == domain;
    if (stripped.empty())
        return false;
    if (domain == stripped)
        return true;
    // char-start: a '.' stands right before the match
    return domain.size() > stripped.size() && domain.ends_with(stripped)
        && domain[domain.size() - stripped.size() - 1] == '.';
}

int CheckWebResultMail(const std::string& mail, const WebMailChecks& checks)
{
    if (CheckAddressSyntax(mail) != 0)
        return kWebRowSyntaxError;
    const std::size_t at = mail.find('@');   // ascii-only: the syntax check above passed it
    const std::string domain = at == std::string::npos ? std::string() : mail.substr(at + 1);
    if (!(checks.okDomains && checks.okDomains->Contains(domain))) {
        const int mx = checks.checkMx ? checks.checkMx(mail) : 0;
        if (mx != 0)
            return kWebRowDomainError;
        if (checks.okDomains)
            checks.okDomains->Add(domain);
    }
    if (checks.notSendAddresses.count(mail))
        return kWebRowNotSendAddress;
    for (const std::string& pattern : checks.notSendDomains)
        if (NotSendDomainMatches(pattern, domain))
            return kWebRowNotSendDomain;
    return 0;
}

namespace {
struct MarkDef {
    int flag;
    const char* letter;
    int icon;
    std::string_view tip;
};
const MarkDef kMarks[] = {
    {kWebRowDomainError, "O", 4, "ドメインエラーを検出したアイテムです"_sjv},
    {kWebRowSyntaxError, "E", 5, "メールアドレスエラーを検出したアイテムです"_sjv},
    {kWebRowNotSendAddress, "N", 3, "不送信メールアドレスに登録されているアイテムです"_sjv},
    {kWebRowNotSendDomain, "D", 2, "不送信ドメインに登録されているアイテムです"_sjv},
    {kWebRowHomePage, "A", 1, "ホームページ検索で検出したアイテムです"_sjv},
    {kWebRowOutside, "B", 6, "欄外(こちらもチェック)で検出したアイテムです"_sjv},
};
} // namespace

std::string WebResultMark(int flags)
{
    for (const MarkDef& m : kMarks)
        if (flags & m.flag)
            return m.letter;
    return {};
}

int WebResultIcon(int flags)
{
    for (const MarkDef& m : kMarks)
        if (flags & m.flag)
            return m.icon;
    return 0;
}

std::string WebResultTipText(std::string_view mark)
{
    for (const MarkDef& m : kMarks)
        if (mark == m.letter)
            return std::string(m.tip);
    return {};
}

std::vector<std::string_view> WebResultRowCells(const WebEntry& e, std::string& mark, std::string& flags)
{
    mark = WebResultMark(e.flags);
    flags = std::to_string(e.flags);
    std::vector<std::string_view> cells(kWebColCount);
    cells[kWebColMark] = mark;
    cells[kWebColTitle] = e.title;
    cells[kWebColMail] = e.mail;
    cells[kWebColHomePage] = e.homePage;
    cells[kWebColTelephone] = e.telephone;
    cells[kWebColAddress] = e.address;
    cells[kWebColDetail] = e.detailLink;
    cells[kWebColPageUrl] = e.pageUrl;
    cells[kWebColFlags] = flags;
    return cells;
}

std::vector<std::string> WebResultRowColumns(const WebEntry& e)
{
    std::string mark, flags;
    const std::vector<std::string_view> cells = WebResultRowCells(e, mark, flags);
    return {cells.begin(), cells.end()};
}

std::string BuildWebResultCsvLine(const std::vector<std::string>& columns, char separator)
{
    std::string line;
    for (int c = kWebColTitle; c <= kWebColAddress && c < static_cast<int>(columns.size()); ++c) {
        if (c != kWebColTitle)
            line += separator;
        line += QuoteCsvField(columns[c], separator);
    }
    return line + "\r\n";
}

std::string FormatWebSearchSummary(int pages, int processed, int expected, int added)
{
    if (processed > expected && expected > 0)
        processed = expected;
    char buf[160];
    std::snprintf(buf, sizeof buf, "検索ページ数:%d 検索項目数:%d 抽出項目数:%d"_sj, pages, processed, added);
    return buf;
}

std::string FormatWebSearchEnd(bool cancelledByLimit, int pages, int processed, int expected, int added)
{
    std::string head;
    if (cancelledByLimit)
        head = "キャンセルしました。"_sj;
    else if (processed < expected)
        head = "検索が終了しました(途中でキャンセルされた可能性があります)。\n"_sj;
    else {
        head = "検索が終了しました。\n"_sj;
        if (expected > 0)
            processed = expected;
    }
    char buf[512];
    std::snprintf(buf, sizeof buf, "%s\n  検索ページ数:%d\n  検索項目数:%d\n  抽出項目数:%d\n"_sj, head.c_str(), pages,
                  processed, added);
    return buf;
}

std::string FormatWebResultCount(int rows)
{
    if (rows <= 0)
        return {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d 件存在します"_sj, rows);
    return buf;
}

} // namespace brl
