// The failed address of a returned mail.
#include "compose/bounce_mail.h"

#include "compose/cond_test.h"
#include "core/address_scan.h"
#include "core/sjis.h"
#include "core/text_encoding.h"
#include "core/text_lines.h"
#include "mail/header_decode.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"

#include <string_view>
#include <vector>

namespace brl {

namespace {

constexpr std::size_t kMaxLine = 259;
constexpr std::size_t kMaxFileBytes = 16 << 20;   // a bounce quoting a huge mail: its head is enough

std::string_view SkipBlanks(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    return s;
}

// The token up to a blank, quote, comma, angle or square bracket.
std::string ExtractAddressToken(std::string_view s)
{
    std::size_t n = 0;
    while (n < s.size() && n < kMaxLine && std::string_view(" \"',<>[]").find(s[n]) == std::string_view::npos)
        ++n;
    return std::string(s.substr(0, n));
}

// The first address of a text: the first character where one begins (never the second byte
// of ： 81 46, an 'F').
std::string FirstAddressIn(std::string_view s)
{
    for (std::size_t i = 0; i < s.size(); i += IsSjisDoubleByte(s, i) ? 2 : 1) {
        if (const int n = ScanMailAddress(s.substr(i)); n > 0)
            return std::string(s.substr(i, static_cast<std::size_t>(n)));
    }
    return {};
}

// The raw lines of the file, cut at 259 bytes, tabs as blanks.
std::vector<std::string> ReadLines(const std::string& path, bool& ok)
{
    std::string text;
    ok = ReadWholeFile(path, text);
    if (text.size() > kMaxFileBytes)
        text.resize(kMaxFileBytes);
    std::vector<std::string> lines;
    std::size_t at = 0;
    brl::LineBreakFinder breaks;
    while (ok && at < text.size()) {
        std::size_t end = breaks.Next(text, at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, std::min(end - at, kMaxLine));
        for (char& c : line)
            if (c == '\t')
                c = ' ';
        lines.push_back(std::move(line));
        // CR LF is one line end.
        at = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

// A line as the passes read it: header text decoded, quoted-printable once that was seen.
class LineDecoder {
public:
    std::string Decode(const std::string& raw)
    {
        if (MatchPrefixNoCase(raw, "Content-Transfer-Encoding: quoted-printable") != 0)
            m_quotedPrintable = true;
        if (!m_quotedPrintable)
            return AsCp932(DecodeConstantText(raw));
        // Decoded as the stored mail's reader decodes quoted-printable; each line stands alone.
        std::string line;
        AppendQuotedPrintableLine(raw, line);
        return AsCp932(DecodeConstantText(line));
    }

private:
    // Many servers write their report in UTF-8, which read by Shift-JIS characters pairs a
    // marker's first letter with the byte before it. The line may be cut inside a character:
    // what comes before its last ASCII byte tells.
    static std::string AsCp932(std::string line)
    {
        std::size_t whole = line.size();
        while (whole > 0 && static_cast<unsigned char>(line[whole - 1]) >= 0x80)
            --whole;
        if (!IsUtf8RatherThanCp932(std::string_view(line).substr(0, whole)))
            return line;
        return Utf8ToCp932(line);
    }

    bool m_quotedPrintable = false;
};

bool IsFailureBlockStart(std::string_view line)
{
    for (std::string_view phrase :
         {"The Postfix program", "Delivery to the following recipients failed.",
          "----- The following addresses had delivery problems -----",
          "----- The following addresses had permanent fatal errors -----",
          "Delivery to the following recipient failed permanently:"})
        if (MatchPrefixNoCase(line, phrase) != 0)
            return true;
    return false;
}

} // namespace

BounceAddress ParseBounceMail(const std::string& path)
{
    BounceAddress out;
    bool ok = false;
    const std::vector<std::string> lines = path.empty() ? std::vector<std::string>{} : ReadLines(path, ok);
    if (!ok)
        return out;

    // Pass 1: the date, and the first line after a failure block's opening phrase.
    {
        LineDecoder decoder;
        bool inBlock = false;
        for (std::size_t n = 0; n < lines.size(); ++n) {
            const std::string& raw = lines[n];
            bool dated = false;
            for (std::string_view prefix : {"Date: "_sjv, "日時 : "_sjv, "送信日時:"_sjv}) {
                if (!dated && out.dateLine < 0 && MatchPrefixNoCase(raw, prefix) != 0) {
                    out.date = raw.substr(prefix.size());
                    out.dateLine = static_cast<int>(n);
                    dated = true;
                }
            }
            if (dated)
                continue;
            const std::string decoded = decoder.Decode(raw);
            const std::string_view line = SkipBlanks(decoded);
            if (!inBlock) {
                inBlock = IsFailureBlockStart(line);
                continue;
            }
            if (line.empty())
                continue;
            out.address = ExtractAddressToken(line.front() == '<' ? line.substr(1) : line);
            out.addressLine = static_cast<int>(n);
            break;
        }
    }
    if (!out.address.empty())
        return out;

    // Pass 2: a marker of the failed address in the body.
    {
        LineDecoder decoder;
        bool body = false;
        for (std::size_t n = 0; n < lines.size() && out.address.empty(); ++n) {
            const std::string decoded = decoder.Decode(lines[n]);
            if (!body) {
                body = decoded.empty();
                continue;
            }
            for (std::string_view marker : {"unknown user:", "Error Address = "}) {
                const std::size_t at = FindTextNoCase(decoded, marker);
                if (at == std::string::npos)
                    continue;
                std::string_view rest = SkipBlanks(std::string_view(decoded).substr(at + marker.size()));
                if (!rest.empty() && rest.front() == '"')
                    rest = SkipBlanks(rest.substr(1));
                out.address = ExtractAddressToken(rest);
                out.addressLine = static_cast<int>(n);
                break;
            }
            if (!out.address.empty() || FindTextNoCase(decoded, "unknown user:") != std::string::npos
                || FindTextNoCase(decoded, "Error Address = ") != std::string::npos)
                break;
        }
    }
    if (!out.address.empty())
        return out;

    // Pass 3: the first address of the body that is neither the daemon nor our own.
    LineDecoder decoder;
    bool body = false;
    std::string ownAddress;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string decoded = decoder.Decode(lines[n]);
        if (!body) {
            if (decoded.empty()) {
                body = true;
                continue;
            }
            for (std::string_view prefix : {"To: "_sjv, "宛先:"_sjv})
                if (ownAddress.empty() && MatchPrefixNoCase(decoded, prefix) != 0)
                    ownAddress = FirstAddressIn(std::string_view(decoded).substr(prefix.size()));
            continue;
        }
        const std::string address = FirstAddressIn(decoded);
        if (address.empty() || MatchPrefixNoCase(address, "MAILER-DAEMON") != 0 || address == ownAddress)
            continue;
        out.address = address;
        out.addressLine = static_cast<int>(n);
        break;
    }
    return out;
}

} // namespace brl
