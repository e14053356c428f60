// The mail-address syntax check.
#include "addrlist/address_check.h"

#include "core/sjis.h"
#include "platform/sjis_literal.h"

#include <cstring>

using namespace brl;

namespace {

bool IsAsciiAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Bytes a local part may hold outside quotes, besides "." (which may not be doubled there).
bool IsAtomByte(unsigned char c)
{
    return IsAsciiAlnum(c) || (c != 0 && std::strchr("!#$%&'*+-/=?^_{|}~`", c) != nullptr);
}

// Bytes a quoted section allows on top of the atom bytes.
bool IsQuotedSpecial(unsigned char c)
{
    return c != 0 && std::strchr(".()<>[]:;@,", c) != nullptr;
}

// The at sign that separates local part and domain: the first one outside quotes. `open`
// tells whether a quote is still open at the end when there is none. The text is what the
// user typed, before it is checked: the second byte of ァ (83 40) or of the full-width blank
// (81 40) is no at sign, nor does the 5C of ソ escape a quote.
std::size_t FindSeparator(std::string_view s, bool& open)
{
    bool quoted = false;
    bool afterBackslash = false;
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (IsSjisDoubleByte(s, i)) {
            afterBackslash = false;
            i += 2;
            continue;
        }
        if (c == '"') {
            if (!quoted)
                quoted = true;
            else if (!afterBackslash)
                quoted = false;
        } else if (c == '@' && !quoted) {
            return i;
        }
        afterBackslash = c == '\\';
        ++i;
    }
    open = quoted;
    return std::string_view::npos;
}

bool IsLocalPartValid(std::string_view local)
{
    if (local.front() == '.' || local.back() == '.')
        return false;
    bool quoted = false;
    // The previous byte of the working copy: a doubled backslash turns into a blank there,
    // so that it escapes nothing after it.
    unsigned char prev = 0;
    for (const char ch : local) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x80)
            return false;   // double-byte characters and every other high byte
        if (!quoted) {
            if (c == '"')
                quoted = true;
            else if (c == '.' ? prev == '.' : !IsAtomByte(c))
                return false;
        } else if (c == '"') {
            if (prev != '\\')
                quoted = false;
        } else if (c == '\\') {
            if (prev == '\\')
                c = ' ';
        } else if (c == ' ') {
            if (prev != '\\')
                return false;
        } else if (!IsQuotedSpecial(c) && !IsAtomByte(c)) {
            return false;
        }
        prev = c;
    }
    return true;
}

bool IsLiteralValid(std::string_view domain)
{
    if (domain.size() <= 2)
        return false;
    const std::string_view inner = domain.substr(1, domain.size() - 2);
    int dots = 0;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        if (c == '.') {
            if (i == 0 || inner[i - 1] == '.')
                return false;
            ++dots;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return dots == 3;
}

// The position in `domain` of the first byte a domain name may not hold there, or npos.
std::size_t FindBadDomainByte(std::string_view domain)
{
    for (std::size_t i = 0; i < domain.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(domain[i]);
        if (c == '.' || c == '-') {
            if (i == 0 || (c == '.' && domain[i - 1] == '.'))
                return i;
        } else if (!IsAsciiAlnum(c)) {
            return i;
        }
    }
    return std::string_view::npos;
}

struct SyntaxResult {
    int kind = kAddressValid;
    std::size_t separator = std::string_view::npos;
    std::size_t badDomainByte = std::string_view::npos;   // inside the domain part
    bool literal = false;
};

SyntaxResult Analyse(std::string_view address)
{
    SyntaxResult r;
    if (address.size() > kMaxAddressLength) {
        r.kind = kAddressTooLong;
        return r;
    }
    bool openQuote = false;
    r.separator = FindSeparator(address, openQuote);
    if (r.separator == std::string_view::npos || r.separator == 0) {
        // An at sign that a quote left open hides is there all the same: the user is told of
        // the quote, not of a missing at sign.
        r.kind = openQuote && FindSjisByte(address, '@') != std::string_view::npos
                     ? kAddressOpenQuote
                     : kAddressNoAtSign;
        return r;
    }
    if (r.separator > kMaxLocalPartLength) {
        r.kind = kAddressLocalTooLong;
        return r;
    }
    const std::string_view local = address.substr(0, r.separator);
    const std::string_view domain = address.substr(r.separator + 1);
    if (domain.empty()) {
        r.kind = kAddressNoDomain;
        return r;
    }
    if (!IsLocalPartValid(local)) {
        r.kind = kAddressBadLocal;
        return r;
    }
    if (domain.front() == '[' || (domain.back() == ']' && IsSjisCharStart(domain, domain.size() - 1))) {
        r.literal = true;
        if (!IsLiteralValid(domain))
            r.kind = kAddressBadLiteral;
        return r;
    }
    r.badDomainByte = FindBadDomainByte(domain);
    if (r.badDomainByte != std::string_view::npos)
        r.kind = kAddressBadDomain;
    return r;
}

} // namespace

int CheckAddressSyntax(std::string_view address)
{
    return Analyse(address).kind;
}

int CheckAddressSyntaxWithDomain(std::string_view address, std::string& domain)
{
    const SyntaxResult r = Analyse(address);
    if (r.kind == kAddressValid && !r.literal)
        domain.assign(address.substr(r.separator + 1));
    return r.kind;
}

std::string GetAddressErrorText(int kind)
{
    switch (kind) {
    case kAddressTooLong: return "ﾄｰﾀﾙの長さが規定値ｵｰﾊﾞｰ"_sj;
    case kAddressNoAtSign: return "@が存在しない"_sj;
    case kAddressLocalTooLong: return "ﾛｰｶﾙ部の長さが規定値ｵｰﾊﾞｰ"_sj;
    case kAddressBadLocal: return "ﾛｰｶﾙ部に不正文字"_sj;
    case kAddressBadDomain: return "ﾄﾞﾒｲﾝ部に不正文字"_sj;
    case kAddressBadLiteral: return "IPｱﾄﾞﾚｽが不正"_sj;
    case kAddressNoDomain: return "ﾄﾞﾒｲﾝ部が存在しない"_sj;
    case kAddressOpenQuote: return "引用符(\")が閉じていない"_sj;
    default: return {};
    }
}

std::size_t FindAddressEnd(std::string_view text)
{
    const SyntaxResult r = Analyse(text);
    if (r.kind != kAddressBadDomain)
        return std::string_view::npos;
    return r.separator + 1 + r.badDomainByte;
}
