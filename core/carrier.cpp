// Carrier of an address and the expansion of emoji tags for one recipient.
#include "core/carrier.h"

#include "core/emoji.h"
#include "core/sjis.h"
#include "platform/sjis_literal.h"

#include <array>

namespace {

// The carriers' mobile mail domains. An address belongs to a carrier when its domain
// begins with one of them (exact case, as the addresses are written by the carriers).
struct CarrierDomains {
    int carrier;
    std::array<std::string_view, 3> domains;
};
constexpr CarrierDomains kCarrierDomains[] = {
    {kCarrierDocomo, {"docomo.ne.jp", "", ""}},
    {kCarrierAu, {"ezweb.ne.jp", "au.com", ""}},
    {kCarrierSoftbank, {"softbank.ne.jp", "i.softbank.jp", ""}},
};

constexpr std::size_t kMaxDomain = 100;
// A carrier's code field holds at most this many bytes; a longer one ends the scan.
constexpr std::size_t kMaxCodeField = 99;

// A code field beginning with '0' (the tag writes "0" or "0000") names no emoji.
bool IsAbsentCode(std::string_view field)
{
    return field.empty() || field[0] == '0';
}

void AppendCode(std::string& out, int code)
{
    out.push_back(static_cast<char>((code >> 8) & 0xFF));
    out.push_back(static_cast<char>(code & 0xFF));
}

} // namespace

int GetCarrierOfAddress(std::string_view address)
{
    const std::size_t at = FindSjisByte(address, '@');
    if (at == std::string_view::npos)
        return kCarrierOther;
    const std::string_view domain = address.substr(at + 1, kMaxDomain);
    if (domain.empty())
        return kCarrierOther;
    for (const CarrierDomains& entry : kCarrierDomains)
        for (std::string_view d : entry.domains)
            if (!d.empty() && domain.substr(0, d.size()) == d)
                return entry.carrier;
    return kCarrierOther;
}

std::size_t ExpandCarrierTag(std::string_view tag, std::string_view recipient, int form, bool asCharacter,
                             std::string& out)
{
    out.clear();
    const bool html = form != 0;
    if (!MatchPrefix(tag, html ? "&lt;EM" : "<EM"))
        return 0;
    const std::string_view terminator = html ? "&gt;" : ">";
    const int carrier = GetCarrierOfAddress(recipient);

    // The fields are scanned from the fourth byte up to the tag's end. A '>' inside a
    // quoted caption still ends the tag, so that the tag's length and its fields always
    // agree and an unbalanced quote cannot swallow the text after the tag.
    int state = 0;
    std::string field;
    std::string caption;
    std::size_t end = std::string_view::npos;
    bool fieldFull = false;
    std::size_t i = 3;
    while (i < tag.size()) {
        const std::string_view rest = tag.substr(i);
        if (MatchPrefix(rest, terminator)) {
            end = i + terminator.size();
            break;
        }
        if (std::size_t n = MatchPrefixNoCase(rest, "<DIV>"); n || (n = MatchPrefixNoCase(rest, "</DIV>"))) {
            i += n;
            continue;
        }
        const char c = tag[i];
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        std::size_t blank = c == ' ' ? 1 : MatchPrefix(rest, "&nbsp;");
        if (blank) {
            if (state == 8) {
                if (!caption.empty())
                    caption.push_back(' ');
            } else {
                state = state == 0 ? 1 : state * 2;
            }
            i += blank;
            continue;
        }
        if (state == carrier && state != 8 && !fieldFull) {
            field.push_back(c);
            fieldFull = field.size() >= kMaxCodeField;
        }
        if (state == 8)
            caption.push_back(c);
        ++i;
    }
    if (end == std::string_view::npos)
        return 0;
    while (!caption.empty() && caption.back() == ' ')
        caption.pop_back();

    const bool character = form < 3 || asCharacter;
    if ((carrier == kCarrierDocomo || carrier == kCarrierAu || carrier == kCarrierSoftbank) && !IsAbsentCode(field)) {
        const int code = HexQuadToWord(field);
        if (carrier == kCarrierDocomo) {
            if (character)
                AppendCode(out, code);
            else
                out = FormatEmojiImageTag(code, kCarrierDocomo);
            return end;
        }
        if (carrier == kCarrierAu) {
            const int mailCode = AuEmojiSjisToMailCode(code);
            if (character)
                AppendCode(out, mailCode);
            else
                out = FormatEmojiImageTag(AuEmojiMailCodeToSjis(mailCode), kCarrierAu);
            return end;
        }
        if (character) {
            const int sjis = brl::PrivateUseToSjis(SoftbankWebcodeToUnicode(field));
            if (sjis) {
                AppendCode(out, sjis);
                return end;
            }
        } else {
            out = FormatEmojiImageTag(code, kCarrierSoftbank);
            return end;
        }
    }
    out = "【"_sj + caption + "】"_sj;
    return end;
}
