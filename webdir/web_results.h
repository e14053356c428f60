// Rows of the web-search result list: the checks of a collected address, the mark letter,
// icon and tool tip of a row, its CSV line, and the texts that sum a search up.
#pragma once

#include "webdir/page_scrape.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace brl {

class OkDomainCache;

// The columns of a result row.
enum WebResultColumn {
    kWebColMark = 0, kWebColTitle, kWebColMail, kWebColHomePage, kWebColTelephone,
    kWebColAddress, kWebColDetail, kWebColPageUrl, kWebColEmpty, kWebColFlags, kWebColCount
};

// What the checks of a collected address compare with; taken on the UI thread before a
// search starts.
struct WebMailChecks {
    OkDomainCache* okDomains = nullptr;
    // The MX lookup of an address: 0 when the domain receives mail.
    std::function<int(const std::string& address)> checkMx;
    std::unordered_set<std::string> notSendAddresses;
    std::vector<std::string> notSendDomains;   // patterns as the list holds them
};

// The check flags of an address (0x40, 0x20, 0x10 or 0x08), stopping at the first failure.
int CheckWebResultMail(const std::string& mail, const WebMailChecks& checks);
// Whether a not-send domain pattern covers `domain`: "*.x" covers x and every domain ending
// in ".x"; any other pattern only itself.
bool NotSendDomainMatches(std::string_view pattern, std::string_view domain);

// "O", "E", "N", "D", "A", "B" by the first flag set in that order; empty when none.
std::string WebResultMark(int flags);
int WebResultIcon(int flags);
// The tool tip of a row by its mark letter (CP932); empty for other letters.
std::string WebResultTipText(std::string_view mark);

// The row's columns, as the list holds them.
std::vector<std::string> WebResultRowColumns(const WebEntry& entry);
// The same as views into `entry`, without copies; `mark` and `flags` keep the two texts
// made for the row.
std::vector<std::string_view> WebResultRowCells(const WebEntry& entry, std::string& mark, std::string& flags);
// Title, mail, home page, telephone and postal address joined by `separator`, each quoted
// when it holds the separator, ended by CR LF.
std::string BuildWebResultCsvLine(const std::vector<std::string>& columns, char separator);

// "検索ページ数:%d 検索項目数:%d 抽出項目数:%d"; processed is held at the expected count.
std::string FormatWebSearchSummary(int pages, int processed, int expected, int added);
// The end report of a search.
std::string FormatWebSearchEnd(bool cancelledByLimit, int pages, int processed, int expected, int added);
// "%d 件存在します", or empty for no rows.
std::string FormatWebResultCount(int rows);

} // namespace brl
