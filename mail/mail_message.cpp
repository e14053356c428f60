// CMailMessage: the header built from the fields, the body ending, the recipient table.
#include "mail/mail_message.h"

#include "core/dates.h"

namespace {

// A value keeps the folding of an encoded header (CR LF and a blank or TAB); any other CR,
// LF or NUL is dropped, so no value can start a header line of its own.
std::string HeaderValue(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\r' && i + 2 < value.size() && value[i + 1] == '\n' && (value[i + 2] == ' ' || value[i + 2] == '\t') &&
            !out.empty()) {
            out.append("\r\n");
            ++i;
            continue;
        }
        if (c != '\r' && c != '\n' && c != '\0')
            out.push_back(c);
    }
    return out;
}

} // namespace

CMailMessage::CMailMessage() = default;
CMailMessage::~CMailMessage() = default;

void CMailMessage::ResetHeader()
{
    HeaderText.clear();
}

void CMailMessage::AddHeaderLine(const std::string& text)
{
    HeaderText += text;
    HeaderText += "\r\n";
}

void CMailMessage::EndHeader()
{
    HeaderText += "\r\n";
}

void CMailMessage::FinishBody()
{
    if (BodyText.size() < 2 || BodyText.compare(BodyText.size() - 2, 2, "\r\n") != 0)
        BodyText += "\r\n";
}

void CMailMessage::BuildHeader()
{
    AddHeaderLine("From: " + HeaderValue(FromText));
    AddHeaderLine("To: " + HeaderValue(ToMode == 1 ? ToDisplay : ToList));
    if (!ReplyTo.empty())
        AddHeaderLine("Reply-To: " + HeaderValue(ReplyTo));
    if (!CcList.empty())
        AddHeaderLine("Cc: " + HeaderValue(CcList));
    if (!CcDisplayList.empty())
        AddHeaderLine("Cc: " + HeaderValue(CcDisplayList));
    AddHeaderLine(FormatDateHeader(false));
    AddHeaderLine("Subject: " + HeaderValue(Subject));
    if (!Reference1.empty())
        AddHeaderLine("In-Reply-To: " + HeaderValue(Reference1));
    if (!Reference2.empty())
        AddHeaderLine("References: " + HeaderValue(Reference2));
    if (UseMime) {
        if (UsePreparedHeader) {
            // The prepared block carries its own priority and notification lines.
            AddHeaderLine(PreparedHeader);
            return;
        }
        AddHeaderLine("MIME-Version: 1.0");
        AddHeaderLine("Content-Type: text/plain; charset=\"ISO-2022-JP\"");
        AddHeaderLine("Content-Transfer-Encoding: 7bit");
    }
    if (!ExtraHeaderLine.empty())
        AddHeaderLine(HeaderValue(ExtraHeaderLine));
}

void CMailMessage::FormatMail()
{
    ResetHeader();
    BuildHeader();
    EndHeader();
    FinishBody();
}

void CMailMessage::AddRecipient(const std::string& address, const std::string& name)
{
    Recipients.push_back({address, name});
}

bool CMailMessage::GetRecipient(int index, std::string& address, std::string& name) const
{
    if (index < 0 || index >= static_cast<int>(Recipients.size()))
        return false;
    address = Recipients[index].Address;
    name = Recipients[index].Name;
    return true;
}

bool CMailMessage::ParseRecipients(const std::string& text)
{
    std::string_view rest(text);
    while (!rest.empty()) {
        size_t end = rest.find(';');
        std::string_view entry = rest.substr(0, end);
        size_t open = entry.find('<');
        if (open == std::string_view::npos) {
            AddRecipient(std::string(entry), {});
        } else {
            size_t close = entry.find('>');
            if (close == std::string_view::npos || close < open)
                return false;
            AddRecipient(std::string(entry.substr(open + 1, close - open - 1)), std::string(entry.substr(0, open)));
        }
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return true;
}
