// A stored mail kept without the base64 bodies of its attachments, read line by line as the
// parse reads its header and parts.
#include "store/attachmentless_mail.h"

#include "mail/mime_params.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace brl {

namespace {

// A header line or a possible boundary line is held whole up to this; a longer one is no line
// the walk can judge, and the rest of the mail is kept.
constexpr std::size_t kLongestJudgedLine = std::size_t{64} << 10;
// Base64 is written in lines of 76 letters; a longer run without a break is kept.
constexpr std::size_t kLongestBase64Line = std::size_t{4} << 10;

bool IsBase64Letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The first byte from `at` that is no base64 letter, no LF and no CR before an LF; a CR that
// ends the bytes is taken as one before an LF (the line goes on in the next piece). Sixteen
// bytes are tried at once: an attachment is megabytes of such lines.
std::size_t FirstUnlikeBase64(std::string_view s, std::size_t at)
{
    using Bytes = unsigned char __attribute__((vector_size(16)));
    for (; at + 17 <= s.size(); at += 16) {
        Bytes a, b;
        std::memcpy(&a, s.data() + at, 16);
        std::memcpy(&b, s.data() + at + 1, 16);
        const Bytes folded = a | 0x20;
        const auto like = ((folded >= 'a') & (folded <= 'z')) | ((a >= '0') & (a <= '9')) | (a == '+') | (a == '/') |
                          (a == '\n') | ((a == '\r') & (b == '\n'));
        std::uint64_t halves[2];
        std::memcpy(halves, &like, 16);
        if ((halves[0] & halves[1]) != ~std::uint64_t{0})
            break;
    }
    for (; at < s.size(); ++at) {
        const char c = s[at];
        if (!IsBase64Letter(c) && c != '\n' && !(c == '\r' && (at + 1 == s.size() || s[at + 1] == '\n')))
            return at;
    }
    return at;
}

// The line without its LF and the CR before it.
std::string_view Unterminated(std::string_view line)
{
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

// The type before its slash, as the parse tells parts apart (the token is lower case).
std::string_view MainType(std::string_view token)
{
    return token.substr(0, token.find('/'));
}

bool IsAttachmentType(std::string_view token)
{
    const std::string_view main = MainType(token);
    return main == "application" || main == "image" || main == "audio" || main == "video";
}

} // namespace

AttachmentlessMail::AttachmentlessMail(std::size_t keptBytes, std::function<bool(std::string_view lines)> leftOut)
    : m_keptBytes(keptBytes), m_leftOut(std::move(leftOut))
{
}

bool AttachmentlessMail::Keep(std::string_view bytes)
{
    if (m_stopped || m_kept.size() + bytes.size() > m_keptBytes) {
        m_stopped = true;
        return false;
    }
    // Grown by doubling but never past the bound.
    if (m_kept.size() + bytes.size() > m_kept.capacity())
        m_kept.reserve(std::min(std::max(2 * m_kept.capacity(), m_kept.size() + bytes.size()), m_keptBytes));
    m_kept += bytes;
    return true;
}

bool AttachmentlessMail::Feed(std::string_view bytes)
{
    std::size_t at = 0;
    while (!m_stopped && at < bytes.size()) {
        const std::size_t lf = bytes.find('\n', at);
        const std::size_t end = lf == std::string_view::npos ? bytes.size() : lf + 1;
        switch (m_state) {
        case State::Whole:
            Keep(bytes.substr(at));
            at = bytes.size();
            break;
        case State::TopHeader:
        case State::PartHeader:
            JudgedLinePart(bytes.substr(at, end - at), lf != std::string_view::npos, &AttachmentlessMail::HeaderLine);
            at = end;
            break;
        case State::Body:
            if (m_midLine) {
                Keep(bytes.substr(at, end - at));
                m_midLine = lf == std::string_view::npos;
                at = end;
            } else if (!m_line.empty() || bytes[at] == '-') {
                // A line that may be a boundary line is judged whole.
                JudgedLinePart(bytes.substr(at, end - at), lf != std::string_view::npos, &AttachmentlessMail::BodyLine);
                at = end;
            } else {
                Keep(bytes.substr(at, end - at));
                m_midLine = lf == std::string_view::npos;
                at = end;
            }
            break;
        case State::Attachment:
            if (!m_line.empty()) {
                // The line begun in the last piece is left out only if it ends as it began.
                m_line += bytes.substr(at, end - at);
                at = end;
                const bool like = FirstUnlikeBase64(m_line, 0) == m_line.size();
                if (like && lf != std::string_view::npos) {
                    if (!m_leftOut(m_line))
                        m_stopped = true;
                    m_line.clear();
                } else if (!like || m_line.size() > kLongestBase64Line) {
                    // It begins with a letter: no boundary line.
                    Keep(m_line);
                    m_midLine = lf == std::string_view::npos;
                    m_line.clear();
                    m_state = State::Body;
                }
                break;
            }
            {
                const std::size_t unlike = FirstUnlikeBase64(bytes, at);
                // The whole lines before the first other byte are left out; its line is read
                // as a line of the body (the last of the base64, or a boundary line).
                std::size_t lineStart = at;
                if (const std::size_t last = bytes.substr(at, unlike - at).rfind('\n'); last != std::string_view::npos)
                    lineStart = at + last + 1;
                if (lineStart > at && !m_leftOut(bytes.substr(at, lineStart - at))) {
                    m_stopped = true;
                    break;
                }
                at = lineStart;
                if (unlike < bytes.size()) {
                    m_state = State::Body;
                    m_midLine = false;
                } else {
                    m_line.assign(bytes.substr(at));
                    at = bytes.size();
                    if (m_line.size() > kLongestBase64Line) {
                        Keep(m_line);
                        m_line.clear();
                        m_midLine = true;
                        m_state = State::Body;
                    }
                }
            }
            break;
        }
    }
    return !m_stopped;
}

void AttachmentlessMail::JudgedLinePart(std::string_view part, bool ends, bool (AttachmentlessMail::*judge)(std::string_view))
{
    m_line += part;
    if (ends) {
        (this->*judge)(m_line);
        m_line.clear();
    } else if (m_line.size() > kLongestJudgedLine) {
        Keep(m_line);
        m_line.clear();
        m_state = State::Whole;
    }
}

bool AttachmentlessMail::Finish()
{
    if (!m_line.empty())
        Keep(m_line);
    m_line.clear();
    return !m_stopped;
}

bool AttachmentlessMail::HeaderLine(std::string_view line)
{
    if (!Keep(line))
        return false;
    const bool first = m_state == State::TopHeader && m_kept.size() == line.size();
    line = Unterminated(line);
    // What the parse repairs or reads otherwise (an envelope line, a lone CR, a line that is
    // no field) is not followed: the rest is kept.
    if ((first && (line.starts_with("From ") || line.starts_with("+OK"))) || line.find('\r') != std::string_view::npos) {
        m_state = State::Whole;
        return true;
    }
    if (line.empty())
        return EndHeader();
    if (line.front() == ' ' || line.front() == '\t') {
        if (!m_inField)
            m_state = State::Whole;
        else if (m_inContentType)
            m_contentType += line;
        return true;
    }
    if (!IsHeaderFieldLine(line)) {
        m_state = State::Whole;
        return true;
    }
    m_inField = true;
    m_inContentType = false;
    if (const std::size_t n = MatchFieldName(line, "Content-Type")) {
        ++m_contentTypes;
        m_inContentType = true;
        m_contentType = line.substr(n);
    }
    return true;
}

bool AttachmentlessMail::EndHeader()
{
    const bool part = m_state == State::PartHeader;
    const int contentTypes = m_contentTypes;
    const MimeHeaderValue type = ReadMimeHeaderValue(m_contentType);
    m_contentTypes = 0;
    m_inContentType = m_inField = false;
    m_contentType.clear();
    m_midLine = false;
    if (contentTypes > 1) {
        m_state = State::Whole;
        return true;
    }
    if (MainType(type.token) == "multipart") {
        const MimeParameter* boundary = type.Find("boundary");
        if (!boundary || boundary->value.empty()) {
            m_state = State::Whole;
            return true;
        }
        m_boundaries.Boundaries.insert(boundary->value);
    }
    m_state = part && contentTypes == 1 && IsAttachmentType(type.token) ? State::Attachment : State::Body;
    return true;
}

bool AttachmentlessMail::BodyLine(std::string_view line)
{
    if (!Keep(line))
        return false;
    if (IsBoundaryLine(Unterminated(line), m_boundaries) == 1)
        m_state = State::PartHeader;
    return true;
}

} // namespace brl
