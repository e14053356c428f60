// Texts of the body preview.
#include "compose/body_preview.h"

#include "mail/mail_view_page.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"

#include <algorithm>

// Formats a recipient, a text's size and a whole HTML page as strings, each function on its own
// with no state kept between calls. m_row counts from 0, so row 0 shows as 1.
std::string FormatRecipientLine(const CSendJob& job)
{
    if (job.m_address.empty())
        return {};
    std::string line = brl::Format("送信名簿[%4d行目]: "_sj, job.m_row + 1);
    line += job.m_toName;
    line += ',';
    line += job.m_address;
    const int columns = job.m_csv ? std::clamp(job.m_csvCol, 0, CSendJob::kComments) : 1;
    // The length is tested before each append, so the last comment added may carry the line past
    // 100 bytes.
    for (int i = 0; i < columns && line.size() <= 100; ++i) {
        line += ',';
        line += job.m_comment[i];
    }
    return line;
}

std::string FormatPreviewSizeLine(std::string_view text)
{
    int lines = text.empty() ? 0 : 1;
    // A newline as the last byte opens no further line: "a\nb\n" counts 2, just like "a\nb".
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '\n')
            ++lines;
    return brl::Format("%dﾊﾞｲﾄ %d行"_sj, static_cast<int>(text.size()), lines);
}

std::string BuildBodyPreviewPage(std::string_view body, const std::string& fontFace)
{
    std::string page = BuildHtmlPageHead(CMailEntry(), fontFace);
    page += "<BODY bgcolor=#ffffff text=#000000>\r\n";
    page.append(body);
    page += "</BODY></HTML>\r\n";
    return page;
}
