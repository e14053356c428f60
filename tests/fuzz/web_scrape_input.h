// One input through the web-directory scraper, as a result page and as an entry's home page.
// The fuzz target and the corpus replay of the ordinary test run share it.
#pragma once

#include "webdir/page_scrape.h"

#include <string>
#include <string_view>

namespace brl::fuzz {

// What the input broke: empty when every property held.
inline std::string RunWebScrapeInput(std::string_view input)
{
    // Cleaned fields end up in one CSV cell or one line of the result list.
    auto clean = [](const std::string& field) { return field.find_first_of("\r\n\t\"") == std::string::npos; };
    struct Host : IScrapeHost {
        std::string_view page;
        std::string fault;
        bool (*clean)(const std::string&) = nullptr;
        OverLimitAnswer AskOverLimit(int) override { return OverLimitAnswer::Continue; }
        std::string FetchHomePage(const std::string&) override { return std::string(page); }
        void AddEntry(const WebEntry& e) override
        {
            if (!clean(e.title) || !clean(e.homePage) || !clean(e.address) || !clean(e.telephone))
                fault = "an entry keeps CR, LF, TAB or '\"' in a cleaned field";
            if (e.mail.empty() || e.mail.find_first_of("\r\n") != std::string::npos)
                fault = "an entry has no address or a line break in it";
        }
    } host;
    host.page = input;
    host.clean = clean;
    if (!clean(CleanScrapedField(input)))
        return "CleanScrapedField keeps CR, LF, TAB or '\"'";
    for (unsigned options : {0u, kWebOptHomePages}) {
        std::string page(input);
        ScrapeState state;
        state.options = options;
        WebResultIndex index;
        ParseWebResultPage(page, state, index, host);
        ScrapeState entryState;
        entryState.options = options;
        ParseWebEntry(input, entryState, index, host);
        if (!host.fault.empty())
            return host.fault;
    }
    int kind = 0;
    ExtractHomePageMail(PageTextToCp932(input), kind);
    return {};
}

} // namespace brl::fuzz
