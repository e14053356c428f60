// CMailMessage: the header built from the fields, the body ending, the recipient table.
#include "mail/mail_message.h"

#include "core/dates.h"
#include "core/quoted_printable.h"
#include "mail/line_limit.h"
#include "mail/message_id.h"

namespace {

// A value keeps the folding of an encoded header (CR LF and a blank or TAB); any other CR,
// LF or NUL is dropped, so no value can start a header line of its own.
void AppendHeaderValue(std::string& out, std::string_view value)
{
    const std::size_t start = out.size();
    std::size_t i = 0;
    while (i < value.size()) {
        std::size_t end = i;
        while (end < value.size() && value[end] != '\r' && value[end] != '\n' && value[end] != '\0')
            ++end;
        out.append(value, i, end - i);
        if (end == value.size())
            break;
        if (value[end] == '\r' && end + 2 < value.size() && value[end + 1] == '\n' &&
            (value[end + 2] == ' ' || value[end + 2] == '\t') && out.size() > start) {
            out.append("\r\n");
            i = end + 2;
        } else {
            i = end + 1;
        }
    }
}

// "Name: value" and its line end; a line too long for a hop is folded.
void AddHeaderField(std::string& header, std::string_view name, std::string_view value)
{
    std::string field(name);
    AppendHeaderValue(field, value);
    header += brl::FoldOverlongHeaderLines(field);
    header += "\r\n";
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
    HeaderText.reserve(HeaderText.size() + FromText.size() + ToList.size() + ToDisplay.size() + ReplyTo.size() +
                       CcList.size() + CcDisplayList.size() + Subject.size() + PreparedHeader.size() + 256);
    AddHeaderField(HeaderText, "From: ", FromText);
    AddHeaderField(HeaderText, "To: ", ToMode == 1 ? ToDisplay : ToList);
    if (!ReplyTo.empty())
        AddHeaderField(HeaderText, "Reply-To: ", ReplyTo);
    if (!CcList.empty())
        AddHeaderField(HeaderText, "Cc: ", CcList);
    if (!CcDisplayList.empty())
        AddHeaderField(HeaderText, "Cc: ", CcDisplayList);
    AddHeaderLine(FormatDateHeader(false));
    if (!MessageId.empty())
        AddHeaderField(HeaderText, "Message-ID: ", MessageId);
    AddHeaderField(HeaderText, "Subject: ", Subject);
    if (!Reference1.empty())
        AddHeaderField(HeaderText, "In-Reply-To: ", Reference1);
    if (!Reference2.empty())
        AddHeaderField(HeaderText, "References: ", Reference2);
    if (UseMime) {
        if (UsePreparedHeader) {
            // The prepared block carries its own priority and notification lines.
            AddHeaderLine(brl::FoldOverlongHeaderLines(PreparedHeader));
            return;
        }
        AddHeaderLine("MIME-Version: 1.0");
        AddHeaderLine("Content-Type: text/plain; charset=\"ISO-2022-JP\"");
        AddHeaderLine("Content-Transfer-Encoding: " + std::string(brl::TextTransferEncoding(m_quotedPrintable)));
    }
    if (!ExtraHeaderLine.empty())
        AddHeaderField(HeaderText, "", ExtraHeaderLine);
}

void CMailMessage::FormatMail()
{
    if (MessageId.empty())
        MessageId = brl::NewMessageId(EnvelopeFrom);
    // A body under the message's own MIME lines with a line too long for a hop goes
    // quoted-printable, once however often the mail is formatted.
    if (UseMime && !UsePreparedHeader && !m_quotedPrintable && brl::HasOverlongLine(BodyText)) {
        BodyText = EncodeQuotedPrintable(BodyText);
        m_quotedPrintable = true;
    }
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
