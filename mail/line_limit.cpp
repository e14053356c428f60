// The line limit of every hop: finding an overlong line and folding a header line to fit.
#include "mail/line_limit.h"

#include "core/quoted_printable.h"
#include "core/scan_steps.h"
#include "core/sjis.h"
#include "core/sjis_view.h"
#include "mail/mime_params.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace brl {
namespace {

constexpr std::size_t kFoldWidth = 78;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Calls `found` with where each line of `text` longer than kMaxLineBytes starts, until it
// returns false. Lines end at LF, found a stretch at a time, and at a CR of its own, looked for
// only in a stretch too long.
template <typename Found>
void FindOverlongLines(std::string_view text, Found found)
{
    // Where `c` first stands in [from, to), else `to`.
    auto next = [text](LowByte c, std::size_t from, std::size_t to) {
        const char* at = c.Find(text.data() + from, text.data() + to);
        return at ? static_cast<std::size_t>(at - text.data()) : to;
    };
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = next('\n', start, text.size());
        for (std::size_t at = start; end - at > kMaxLineBytes;) {
            const std::size_t cr = next('\r', at, end);
            if (cr - at > kMaxLineBytes && !found(at))
                return;
            if (cr == end)
                break;
            at = cr + 1;
        }
        start = end + 1;
    }
}

// Whether a comma of the field `name` (lower case, without its colon) separates entries of an
// address list, where a fold after it with a blank added reads as the space the list may hold.
// In any other field such a blank would be a change of its text.
bool IsAddressListField(std::string_view name)
{
    for (std::string_view field : {"from", "sender", "reply-to", "to", "cc", "bcc", "resent-from", "resent-sender",
                                   "resent-to", "resent-cc", "resent-bcc", "disposition-notification-to"})
        if (name == field)
            return true;
    return false;
}

// The index just past the encoded word ("=?charset?Q?text?=") that starts at `at`, or `at`
// when none does: a fold inside one would break it.
std::size_t EncodedWordEnd(std::string_view line, std::size_t at)
{
    if (line.compare(at, 2, "=?") != 0)
        return at;
    std::size_t marks = 0;
    for (std::size_t i = at + 2; i < line.size(); ++i) {
        if (IsBlank(line[i]))
            return at;
        if (line[i] != '?')
            continue;
        if (++marks >= 3 && i + 1 < line.size() && line[i + 1] == '=')
            return i + 2;
    }
    return at;
}

// One physical header line of the field that `fieldLine` starts, folded where it may be. A fold goes before a
// blank (the blank starts the next line) or, in an address list, after a comma outside a quoted
// string and outside an encoded word (a blank is added there).
void FoldLine(std::string_view line, std::string_view fieldLine, std::string& out)
{
    if (line.size() <= kMaxLineBytes) {
        out += line;
        return;
    }
    struct Point {
        std::size_t at;    // index in `line` where the next line starts
        bool addBlank;
    };
    std::vector<Point> points;
    bool quoted = false;
    const bool commas = IsAddressListField(CopyLowercaseAscii(fieldLine.substr(0, fieldLine.find(':'))));
    // Never between the field's name and the first word of its value: that fold gains nothing.
    std::size_t first = 0;
    if (!IsBlank(line[0])) {
        first = line.find(':');
        first = first == std::string_view::npos ? 1 : first + 1;
    }
    while (first < line.size() && IsBlank(line[first]))
        ++first;
    std::size_t wordEnd = 0;  // the end of the encoded word the scan is in
    for (std::size_t i = first + 1; i < line.size(); ++i) {
        const char previous = line[i - 1];
        if (previous == '"' && (i < 2 || line[i - 2] != '\\'))
            quoted = !quoted;
        if (!quoted && i - 1 >= wordEnd)
            wordEnd = EncodedWordEnd(line, i - 1);
        if (IsBlank(line[i]) && !IsBlank(previous))
            points.push_back({i, false});
        else if (commas && previous == ',' && !quoted && i > wordEnd && !IsBlank(line[i]))
            points.push_back({i, true});
    }
    std::size_t start = 0;
    std::size_t width = 0;  // of the line being written, with a blank added at its start
    std::size_t next = 0;
    while (start < line.size()) {
        // The farthest point that keeps the line within the fold width, else the nearest one.
        std::size_t chosen = points.size();
        for (std::size_t k = next; k < points.size(); ++k) {
            if (points[k].at <= start)
                continue;
            if (width + points[k].at - start > kFoldWidth && chosen != points.size())
                break;
            chosen = k;
            if (width + points[k].at - start > kFoldWidth)
                break;
        }
        if (chosen == points.size() || width + line.size() - start <= kFoldWidth) {
            out += line.substr(start);
            return;
        }
        out += line.substr(start, points[chosen].at - start);
        out += points[chosen].addBlank ? "\r\n " : "\r\n";
        width = points[chosen].addBlank ? 1 : 0;
        start = points[chosen].at;
        next = chosen + 1;
    }
}

// The unfolded value of the header field `name` (with its colon, any case), and where its
// lines begin and end in `header`; not found: begin == npos.
struct FieldAt {
    std::string value;
    std::size_t begin = std::string::npos;
    std::size_t end = std::string::npos;
};

FieldAt FindField(std::string_view header, std::string_view name)
{
    FieldAt field;
    for (std::size_t pos = 0; pos < header.size();) {
        std::size_t end = header.find("\r\n", pos);
        if (end == std::string_view::npos)
            end = header.size();
        const std::string_view line = header.substr(pos, end - pos);
        if (field.begin != std::string::npos) {
            if (line.empty() || !IsBlank(line[0]))
                return field;
            field.value += line;
            field.end = end;
        } else if (line.size() >= name.size() && CopyLowercaseAscii(line.substr(0, name.size())) == name) {
            field.begin = pos;
            field.end = end;
            field.value = line.substr(name.size());
        }
        pos = end + 2;
    }
    return field;
}

// An entity's header lines (CR LF between them, none after the last) and its body. A part that
// starts with its empty line has no header lines: a blank line further on is in its body.
bool SplitEntity(std::string_view entity, std::string_view& header, std::string_view& body)
{
    if (entity.starts_with("\r\n")) {
        header = {};
        body = entity.substr(2);
        return true;
    }
    const std::size_t split = entity.find("\r\n\r\n");
    if (split == std::string_view::npos)
        return false;
    header = entity.substr(0, split);
    body = entity.substr(split + 4);
    return true;
}

// Where the lines too long for a hop start in a text, so that whether a stretch of it holds one
// is told without reading the stretch again: a mail nested in itself many times is read once.
// A stretch asked about starts at a line's start, as every entity of a mail does.
class OverlongLines {
public:
    explicit OverlongLines(std::string_view text) : m_text(text)
    {
        CountScanSteps(text.size());
        FindOverlongLines(text, [this](std::size_t start) {
            m_starts.push_back(start);
            return true;
        });
    }

    // `part` lies in the text and ends where a line does.
    bool In(std::string_view part) const
    {
        const auto from = static_cast<std::size_t>(part.data() - m_text.data());
        const auto at = std::lower_bound(m_starts.begin(), m_starts.end(), from);
        return at != m_starts.end() && *at < from + part.size();
    }

private:
    std::string_view m_text;
    std::vector<std::size_t> m_starts;
};

// The header lines of an entity of one part whose body is to go quoted-printable: the given
// ones with their transfer encoding named so. False for a body that stays as it is: one held
// in an encoding of its own (base64, quoted-printable) or a message.
bool QuotedPrintableHeader(std::string_view given, const MimeHeaderValue& type, std::string& header)
{
    const FieldAt encoding = FindField(given, "content-transfer-encoding:");
    const std::string name = CopyLowercaseAscii(ReadMimeHeaderValue(encoding.value).token);
    if (type.token.starts_with("message/") || (!name.empty() && name != "7bit" && name != "8bit" && name != "binary"))
        return false;
    const std::string line = "Content-Transfer-Encoding: quoted-printable";
    header = given;
    if (encoding.begin == std::string::npos)
        header += header.empty() ? line : "\r\n" + line;
    else
        header.replace(encoding.begin, encoding.end - encoding.begin, line);
    return true;
}

// One entity of the mail to be written fitted: its header lines and body lie in the given mail;
// `before` is written ahead of it as it stands (a delimiter line of its multipart).
struct PendingEntity {
    std::string_view before;
    std::string_view header;
    std::string_view body;
    bool literal = false;        // written as it stands: `before` only
    std::string foldedHeader;    // a held mail's header lines, folded: they stand for `header`
};

// The entity's header (its own or the fitted one) and body written to `out`; the parts of a
// multipart and a held mail's own entity are left on `pending` for the caller, so that no
// nesting of the mail is followed by recursion. `top` receives the header of the outermost
// entity instead of `out`.
void FitOneEntity(const PendingEntity& entity, const OverlongLines& overlong, std::string* top, std::string& out,
                  std::vector<PendingEntity>& pending)
{
    const std::string_view given = entity.foldedHeader.empty() ? entity.header : entity.foldedHeader;
    auto writeHeader = [&](std::string_view header) {
        if (top) {
            *top = header;
            return;
        }
        out += header;
        out += header.empty() ? "\r\n" : "\r\n\r\n";
    };
    const std::string_view body = entity.body;
    CountScanSteps(given.size());
    if (!overlong.In(body)) {
        CountScanSteps(body.size());
        writeHeader(given);
        out += body;
        return;
    }
    const MimeHeaderValue type = ReadMimeHeaderValue(FindField(given, "content-type:").value);
    if (type.token.starts_with("multipart/")) {
        writeHeader(given);
        const MimeParameter* boundary = type.Find("boundary");
        CountScanSteps(body.size());
        std::vector<std::size_t> starts;  // of each "CR LF --boundary", the first CR LF perhaps missing
        if (type.token != "multipart/signed" && boundary && !boundary->value.empty()) {
            const std::string delimiter = "\r\n--" + boundary->value;
            if (body.starts_with(std::string_view(delimiter).substr(2)))
                starts.push_back(0);
            for (std::size_t at = body.find(delimiter); at != std::string_view::npos; at = body.find(delimiter, at + 1))
                starts.push_back(at);
        }
        std::vector<PendingEntity> parts;
        for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
            const std::size_t lineEnd = body.find("\r\n", starts[k] + (starts[k] == 0 && body[0] == '-' ? 0 : 2));
            if (lineEnd == std::string_view::npos || lineEnd > starts[k + 1]) {
                parts.clear();
                break;
            }
            PendingEntity part;
            const std::size_t textBegin = std::min(lineEnd + 2, starts[k + 1]);
            part.before = body.substr(starts[k], textBegin - starts[k]);
            const std::string_view text = body.substr(textBegin, starts[k + 1] - textBegin);
            if (!SplitEntity(text, part.header, part.body)) {
                part.before = body.substr(starts[k], starts[k + 1] - starts[k]);
                part.literal = true;
            }
            parts.push_back(std::move(part));
        }
        if (parts.empty()) {
            out += body;
            return;
        }
        out += body.substr(0, starts[0]);
        pending.push_back({body.substr(starts.back()), {}, {}, true, {}});
        pending.insert(pending.end(), std::make_move_iterator(parts.rbegin()), std::make_move_iterator(parts.rend()));
        return;
    }
    if (type.token == "message/rfc822" || type.token == "message/global") {
        // A mail held whole (a forwarded one) may not be encoded as a whole: its own header
        // lines are folded and its own entity fitted, as the mail's are.
        writeHeader(given);
        PendingEntity inner;
        if (!SplitEntity(body, inner.header, inner.body)) {
            out += body;
            return;
        }
        inner.foldedHeader = FoldOverlongHeaderLines(inner.header);
        pending.push_back(std::move(inner));
        return;
    }
    std::string header;
    if (!QuotedPrintableHeader(given, type, header)) {
        writeHeader(given);
        out += body;
        return;
    }
    writeHeader(header);
    CountScanSteps(body.size());
    out += EncodeQuotedPrintable(std::string(body));
}

} // namespace

void FitEntityLines(std::string& header, std::string& body)
{
    if (!HasOverlongLine(body))
        return;
    const MimeHeaderValue type = ReadMimeHeaderValue(FindField(header, "content-type:").value);
    if (type.token.starts_with("multipart/")) {
        const MimeParameter* boundary = type.Find("boundary");
        if (type.token == "multipart/signed" || !boundary || boundary->value.empty())
            return;
    } else if (type.token != "message/rfc822" && type.token != "message/global") {
        // An entity of one part, most mails: fitted where it stands.
        std::string fitted;
        if (QuotedPrintableHeader(header, type, fitted)) {
            header = std::move(fitted);
            body = EncodeQuotedPrintable(body);
        }
        return;
    }
    const OverlongLines overlong(body);
    std::string out;
    out.reserve(body.size() + body.size() / 8);
    std::vector<PendingEntity> pending;
    const std::string given = header;
    FitOneEntity({{}, given, body, false, {}}, overlong, &header, out, pending);
    while (!pending.empty()) {
        const PendingEntity entity = std::move(pending.back());
        pending.pop_back();
        out += entity.before;
        if (!entity.literal)
            FitOneEntity(entity, overlong, nullptr, out, pending);
    }
    body = std::move(out);
}

bool HasOverlongLine(std::string_view text)
{
    bool found = false;
    FindOverlongLines(text, [&found](std::size_t) {
        found = true;
        return false;
    });
    return found;
}

std::string FoldOverlongHeaderLines(std::string_view field)
{
    std::string out;
    out.reserve(field.size() + field.size() / 32);
    std::string_view fieldLine;  // the first line of the field the line belongs to
    for (std::size_t start = 0;;) {
        const std::size_t end = field.find("\r\n", start);
        const std::string_view line = field.substr(start, end == std::string_view::npos ? end : end - start);
        if (!line.empty() && !IsBlank(line[0]))
            fieldLine = line;
        FoldLine(line, fieldLine, out);
        if (end == std::string_view::npos)
            return out;
        out += "\r\n";
        start = end + 2;
    }
}

} // namespace brl
