// One input through the makers of an outgoing mail's text: the HTML body to its text part
// (HtmlToText, HtmlDivsToText), the body's source joined to one line but for its preformatted
// text (JoinHtmlSourceLines), and the input as a mail entity (header lines, an empty line, the
// body) fitted to the line limit of every hop (FitEntityLines). The fuzz target text_part_fuzz and the corpus replay of the
// mail tests share it; it gives what the input broke, empty when every property held.
#pragma once

#include "core/scan_steps.h"
#include "mail/html_mime_builder.h"
#include "mail/line_limit.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace brl::fuzz {

// Where a CR or an LF of `text` stands that is not part of a CR LF pair, else npos.
inline std::size_t BareLineEnd(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))
            return i;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return i;
    }
    return std::string_view::npos;
}

// Whether `html` names an element whose line breaks are lines of the page, in any case.
inline bool NamesPreformattedText(std::string_view html)
{
    std::string lower(html);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* name : {"pre", "listing", "textarea", "plaintext"})
        if (lower.find(name) != std::string::npos)
            return true;
    return false;
}

// The work of one pass over `size` bytes stays within a fixed number of looks at each byte.
inline bool WithinLinearWork(std::uint64_t before, std::size_t size)
{
    return ScanSteps() - before <= 32 * static_cast<std::uint64_t>(size) + 4096;
}

inline std::string RunTextPartInput(std::string_view input)
{
    // The text part goes out with CR LF line ends only: a CR or an LF of its own is a line end
    // to one hop and none to the next.
    for (const bool divs : {false, true}) {
        const std::uint64_t before = ScanSteps();
        const std::string text = divs ? HtmlDivsToText(input) : HtmlToText(input);
        if (!WithinLinearWork(before, input.size()))
            return "the text part's work grows faster than the page";
        if (const std::size_t at = BareLineEnd(text); at != std::string_view::npos)
            return "the text part holds a line end that is no CR LF at byte " + std::to_string(at);
    }
    const std::uint64_t before = ScanSteps();
    const std::string joined = JoinHtmlSourceLines(input);
    if (!WithinLinearWork(before, input.size()))
        return "joining the source's lines grows faster than the page";
    // Only preformatted text keeps its lines.
    if (joined.find_first_of("\r\n") != std::string::npos && !NamesPreformattedText(input))
        return "the source joined to one line still holds a line break outside preformatted text";

    // As a mail entity: the header lines end at the first empty line.
    const std::size_t split = input.find("\r\n\r\n");
    if (split == std::string_view::npos)
        return {};
    std::string header(input.substr(0, split));
    std::string body(input.substr(split + 4));
    const std::uint64_t fitStart = ScanSteps();
    FitEntityLines(header, body);
    if (!WithinLinearWork(fitStart, input.size()))
        return "fitting the mail's lines grows faster than the mail";
    // A fitted mail is fitted already: a second pass changes nothing.
    std::string headerAgain = header;
    std::string bodyAgain = body;
    FitEntityLines(headerAgain, bodyAgain);
    if (headerAgain != header || bodyAgain != body)
        return "fitting the fitted mail again changes it";
    return {};
}

} // namespace brl::fuzz
