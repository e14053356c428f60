// Mail address recognition in free text and the delimiter tests of the text scanners.
#include "core/address_scan.h"

#include "core/sjis.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace {

// The top-level domains an address may end in (sorted, lower case).
constexpr std::array<std::string_view, 258> kTopLevelDomains = {
    "ac", "ad", "ae", "aero", "af", "ag", "ai", "al", "am", "an", "ao", "aq", "ar", "as", "at",
    "au", "aw", "az", "ba", "bb", "bd", "be", "bf", "bg", "bh", "bi", "biz", "bj", "bm", "bn",
    "bo", "br", "bs", "bt", "bv", "bw", "by", "bz", "ca", "cc", "cd", "cf", "cg", "ch", "ci",
    "ck", "cl", "cm", "cn", "co", "com", "coop", "cr", "cu", "cv", "cx", "cy", "cz", "de", "dj",
    "dk", "dm", "do", "dz", "ec", "edu", "ee", "eg", "eh", "er", "es", "et", "fi", "fj", "fk",
    "fm", "fo", "fr", "fx", "ga", "gd", "ge", "gf", "gg", "gh", "gi", "gl", "gm", "gn", "gov",
    "gp", "gq", "gr", "gs", "gt", "gu", "gw", "gy", "hk", "hm", "hn", "hr", "ht", "hu", "id",
    "ie", "il", "im", "in", "info", "int", "io", "iq", "ir", "is", "it", "je", "jm", "jo", "jp",
    "ke", "kg", "kh", "ki", "km", "kn", "kp", "kr", "kw", "ky", "kz", "la", "lb", "lc", "li",
    "lk", "lr", "ls", "lt", "lu", "lv", "ly", "ma", "mc", "md", "mg", "mh", "mil", "mk", "ml",
    "mm", "mn", "mo", "mp", "mq", "mr", "ms", "mt", "mu", "museum", "mv", "mw", "mx", "my", "mz",
    "na", "name", "nc", "ne", "net", "nf", "ng", "ni", "nl", "no", "np", "nr", "nu", "nz", "om",
    "org", "pa", "pe", "pf", "pg", "ph", "pk", "pl", "pm", "pn", "pr", "pro", "ps", "pt", "pw",
    "py", "qa", "re", "ro", "ru", "rw", "sa", "sb", "sc", "sd", "se", "sg", "sh", "si", "sj",
    "sk", "sl", "sm", "sn", "so", "sr", "st", "sv", "sy", "sz", "tc", "td", "tf", "tg", "th",
    "tj", "tk", "tm", "tn", "to", "tp", "tr", "tt", "tv", "tw", "tz", "ua", "ug", "uk", "um",
    "us", "uy", "uz", "va", "vc", "ve", "vg", "vi", "vn", "vu", "wf", "ws", "ye", "yt", "yu",
    "za", "zm", "zw",
};

bool IsDelimiter(unsigned char c)
{
    // The 0 stands for the end of the text as well. Bytes from 0x80 up stop a scan at the first
    // Japanese character, whether it is one byte or two.
    return c == 0 || c == '\t' || c == ' ' || c == ',' || c == ':' || c == '<' || c == '>' ||
           c == '\r' || c == '\n' || c >= 0x80;
}

unsigned char ByteAt(std::string_view text, std::size_t pos)
{
    // Reading past the end gives 0, which all the delimiter tests accept, so their callers need no
    // bounds check.
    return pos < text.size() ? static_cast<unsigned char>(text[pos]) : 0;
}

bool IsAlnum(unsigned char c)
{
    // Plain ASCII ranges, independent of the locale.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsKnownTopLevelDomain(std::string_view label)
{
    // Six is the length of the longest entry, "museum". A longer entry in the table would need a
    // higher limit.
    if (label.empty() || label.size() > 6)
        return false;
    std::string lower(label);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Binary search relies on the table being sorted and lower case. The array's size must be
    // changed together with its entries, as places left over would be empty strings at the end and
    // break the order.
    return std::binary_search(kTopLevelDomains.begin(), kTopLevelDomains.end(), std::string_view(lower));
}

} // namespace

int ScanMailAddress(std::string_view text)
{
    std::size_t at = std::string_view::npos;
    std::size_t pos = 0;
    // Finds the end of the candidate and its first at sign before any character is judged. The
    // limits bound the work on long runs of text.
    for (;; ++pos) {
        // Checked before the byte is read, so an at sign at index 29 is still accepted and one at
        // index 30 is not.
        if (pos >= 30 && at == std::string_view::npos)
            return 0;
        if (pos >= 260)
            return 0;
        // The end of the text reads as 0, a delimiter, so the loop also stops there.
        const unsigned char c = pos < text.size() ? static_cast<unsigned char>(text[pos]) : 0;
        if (IsDelimiter(c))
            break;
        // Only the first at sign splits the address; a second one falls into the domain, where the
        // character test refuses it.
        if (c == '@' && at == std::string_view::npos)
            at = pos;
    }
    // Refuses a candidate with no at sign, nothing before it or nothing after it, so local[0]
    // below exists.
    if (at == std::string_view::npos || at == 0 || at + 1 >= pos)
        return 0;
    std::string_view local = text.substr(0, at);
    std::string_view domain = text.substr(at + 1, pos - at - 1);
    if (!IsAlnum(static_cast<unsigned char>(local[0])))
        return 0;
    for (char ch : local) {
        const auto c = static_cast<unsigned char>(ch);
        if (!IsAlnum(c) && c != '_' && c != '.' && c != '-' && c != '/')
            return 0;
    }
    // True at the start of the domain and after each dot, where only a letter or digit may follow;
    // '_', '-' and '/' are accepted further inside a label.
    bool labelStart = true;
    for (char ch : domain) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '.') {
            labelStart = true;
            continue;
        }
        if (labelStart ? !IsAlnum(c) : (!IsAlnum(c) && c != '_' && c != '-' && c != '/'))
            return 0;
        labelStart = false;
    }
    const std::size_t dot = domain.rfind('.');
    // Without a dot the whole domain is taken as the last label. A domain that ends in a dot has
    // an empty last label, which is not known and gives 0.
    std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
    if (!IsKnownTopLevelDomain(last))
        return 0;
    // The delimiter's index is also the length: three bytes before the at sign and ten after it
    // give 14.
    return static_cast<int>(pos);
}

bool IsAddressDelimiter(std::string_view text, std::size_t pos)
{
    return IsDelimiter(ByteAt(text, pos));
}

bool IsUrlDelimiter(std::string_view text, std::size_t pos)
{
    const unsigned char c = ByteAt(text, pos);
    // Unlike an address, a URL runs on over ',' and ':'.
    return c == 0 || c == '\t' || c == ' ' || c == '<' || c == '>' || IsSjisDoubleByte(text, pos);
}

bool IsLinkTextDelimiter(std::string_view text, std::size_t pos)
{
    const unsigned char c = ByteAt(text, pos);
    // A blank does not end this text, so names with blanks in them stay whole.
    return c == 0 || c == '\t' || c == '<' || c == '>';
}
