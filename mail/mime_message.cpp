// The compose window's multipart/mixed mail: text part first, then the file parts.
#include "mail/mime_message.h"

#include <cstdio>

#include "mail/boundary_rand.h"
#include "platform/fs.h"

namespace {

// Collects text and file parts and joins them into one multipart body. AddMIMEPart queues the
// parts, and FinishBody then replaces BodyText with the preamble, the encoded parts and the
// closing delimiter. AppendParts asks the type manager for the agent that encodes each part. The
// boundary is set in the constructor because header and body must carry the same one, and parts
// have to be added before FinishBody runs.
std::string TrimWhiteSpace(const std::string& text)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    std::size_t b = 0, e = text.size();
    while (b < e && isSpace(text[b]))
        ++b;
    while (e > b && isSpace(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

bool EndsWithCrLf(const std::string& s)
{
    return s.size() >= 2 && s[s.size() - 2] == '\r' && s.back() == '\n';
}

} // namespace

CMIMEContentAgent* CMIMEMessage::CMIMETypeManager::GetHandler(int contentType) const
{
    // The first agent registered for a type wins, so a later one for the same type is not reached.
    // The manager keeps ownership of the returned agent.
    for (const auto& agent : m_agents)
        if (agent->QueryType() == contentType)
            return agent.get();
    return nullptr;
}

void CMIMEMessage::CMIMETypeManager::RegisterAgent(std::unique_ptr<CMIMEContentAgent> agent)
{
    if (agent)
        m_agents.push_back(std::move(agent));
}

CMIMEMessage::CMIMEMessage()
    : m_sPreamble("This is a multi-part message in MIME format."), m_sContentType("multipart/mixed")
{
    int first = brl::BoundaryRand();
    int second = brl::BoundaryRand();
    char buf[64];
    // The second number drawn comes first: 12 and then 345 end the boundary in "0000034500000012".
    std::snprintf(buf, sizeof buf, "Brelvane_Mailer_PaRt_BoUnDaRy_%08d%08d", second, first);
    m_sBoundary = buf;
    RegisterAgent(std::make_unique<CTextPlain>(CMIMEContentAgent::kTextPlain, GetLineWidth()));
    RegisterAgent(std::make_unique<CAppOctetStream>(CMIMEContentAgent::kAppOctetStream));
}

CMIMEMessage::~CMIMEMessage() = default;

void CMIMEMessage::RegisterAgent(std::unique_ptr<CMIMEContentAgent> agent)
{
    m_MIMETypeManager.RegisterAgent(std::move(agent));
}

void CMIMEMessage::SetEightBitBody(bool on)
{
    if (auto* text = dynamic_cast<CTextPlain*>(m_MIMETypeManager.GetHandler(CMIMEContentAgent::kTextPlain)))
        text->SetEightBitBody(on);
}

bool CMIMEMessage::AddMIMEPart(const std::string& content, int contentType, const std::string& parameters,
                               int encoding, bool isPath)
{
    CMIMEPart part;
    part.m_nEncoding = encoding;
    part.m_nContentType = contentType;
    part.m_sParameters = parameters;
    part.m_bPath = isPath ? 1 : 0;
    part.m_sContent = TrimWhiteSpace(content);
    // A file is read now, not when the body is built, so an unreadable one is reported here and no
    // part is queued.
    if (contentType != CMIMEContentAgent::kTextPlain && isPath && !brl::ReadWholeFile(part.m_sContent, part.m_data))
        return false;
    // Text goes to the front whenever it is added, so the body text that FinishBody adds last
    // still precedes the files. Several text parts come out in reverse order of adding.
    if (contentType == CMIMEContentAgent::kTextPlain)
        m_MIMEPartList.push_front(std::move(part));
    else
        m_MIMEPartList.push_back(std::move(part));
    return true;
}

void CMIMEMessage::BuildHeader()
{
    CMailMessage::BuildHeader();
    AddHeaderLine("MIME-Version: 1.0");
    AddHeaderLine("Content-Type: " + m_sContentType + "; boundary=" + m_sBoundary);
}

void CMIMEMessage::FinishBody()
{
    // A second FormatMail must not wrap the finished multipart body into a part of itself.
    if (m_finished)
        return;
    m_finished = true;
    if (!BodyText.empty())
        AddMIMEPart(BodyText, CMIMEContentAgent::kTextPlain, {}, 0, false);
    // The text part holds its own copy of the body by now, so BodyText can be overwritten.
    BodyText = m_sPreamble + "\r\n\r\n";
    AppendParts();
    // A delimiter counts only at the start of a line.
    if (!EndsWithCrLf(BodyText))
        BodyText += "\r\n";
    BodyText += "--" + m_sBoundary + "--\r\n";
    CMailMessage::FinishBody();
}

void CMIMEMessage::AppendParts()
{
    for (const CMIMEPart& part : m_MIMEPartList) {
        CMIMEContentAgent* agent = m_MIMETypeManager.GetHandler(part.m_nContentType);
        if (!agent)
            continue;
        if (!EndsWithCrLf(BodyText))
            BodyText += "\r\n";
        BodyText += "--" + m_sBoundary + "\r\n";
        auto* file = dynamic_cast<CAppOctetStream*>(agent);
        // The bytes AddMIMEPart read are encoded here; the path is passed along with them.
        if (file && part.m_bPath)
            file->AppendFileData(part.m_sContent, part.m_data, part.m_sParameters, BodyText);
        else
            agent->AppendPart(part.m_sContent, part.m_sParameters, part.m_nEncoding, part.m_bPath != 0, BodyText);
    }
}
