/*
 * Collects the mail addresses in a file's text, with a search that depends on the kind of file.
 * AddressFileKindOf derives the kind from the path's ending, and FindAddressesInText uses it to
 * choose the route. Mail is read line by line, taking the address fields of the header and then
 * the whole body; a vCard is scanned as one piece; a contact file is asked for its addresses by
 * number. The results of all three routes pass through MergeAddresses, which drops repeats and
 * keeps the order of discovery.
 */
#include "addrlist/address_extract.h"

#include "addrlist/contact_rows.h"
#include "core/address_scan.h"
#include "core/sjis.h"
#include "core/text_lines.h"

#include <array>
#include <unordered_set>

namespace brl {

namespace {

bool IsLocalPartByte(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.' ||
           c == '-' || c == '/';
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix)
{
    // The size test comes first, since the subtraction would wrap for a text shorter than the
    // suffix.
    return text.size() >= suffix.size() && MatchPrefixNoCase(text.substr(text.size() - suffix.size()), suffix) != 0;
}

// Scans `text` from its start; each address found goes to `out`.
void ScanText(std::string_view text, std::vector<std::string>& out)
{
    bool afterLocal = false;   // the byte before could continue an address's local part
    bool jisDouble = false;    // inside an ISO-2022-JP double-byte run
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\x1b' && i + 1 < text.size()) {
            if (text[i + 1] == '$')
                jisDouble = true;
            else if (text[i + 1] == '(')
                jisDouble = false;
            afterLocal = false;
            i += 2;
            continue;
        }
        // The bytes of such a run lie in the ASCII range and could pass for letters or an at sign,
        // so they are stepped over.
        if (jisDouble && c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        if (IsSjisDoubleByte(text, i)) {
            afterLocal = false;
            i += 2;
            continue;
        }
        // A scan starts only at the first byte of a run. If it fails at the "a" of "abc", then "b"
        // and "c" are not tried, so the tail of a rejected word is not reported as an address.
        if (!afterLocal && IsLocalPartByte(c)) {
            if (const int len = ScanMailAddress(text.substr(i)); len > 0) {
                out.emplace_back(text.substr(i, static_cast<std::size_t>(len)));
                i += static_cast<std::size_t>(len);
                afterLocal = false;
                continue;
            }
        }
        afterLocal = IsLocalPartByte(c);
        ++i;
    }
}

void ScanMail(std::string_view text, std::vector<std::string>& out)
{
    static constexpr std::array<std::string_view, 6> kAddressFields = {"from:", "sender:", "reply-to:",
                                                                         "to:",   "cc:",     "bcc:"};
    bool inAddressField = false;
    TextLines lines(text);
    for (std::string_view line; lines.Next(line);) {
        // The first empty line ends the header; everything after it is scanned, whatever field
        // came before.
        if (line.empty()) {
            ScanText(lines.Rest(), out);
            return;
        }
        // A line that begins with a blank or TAB continues the field above and keeps its state.
        if (line[0] != ' ' && line[0] != '\t') {
            inAddressField = false;
            for (std::string_view field : kAddressFields)
                if (MatchPrefixNoCase(line, field)) {
                    inAddressField = true;
                    line.remove_prefix(field.size());
                    break;
                }
        }
        if (inAddressField)
            ScanText(line, out);
    }
}

} // namespace

AddressFileKind AddressFileKindOf(std::string_view path)
{
    if (EndsWithNoCase(path, ".vcf"))
        return AddressFileKind::Vcard;
    if (EndsWithNoCase(path, ".contact"))
        return AddressFileKind::Contact;
    return AddressFileKind::Mail;
}

std::vector<std::string> FindAddressesInText(std::string_view text, AddressFileKind kind)
{
    std::vector<std::string> found;
    switch (kind) {
    case AddressFileKind::Mail:
        ScanMail(text, found);
        break;
    case AddressFileKind::Vcard:
        ScanText(text, found);
        break;
    case AddressFileKind::Contact:
        // Addresses are fetched by rising number until an empty one marks the end.
        for (int n = 0;; ++n) {
            std::string address = GetContactXmlAddress(text, n);
            if (address.empty())
                break;
            found.push_back(std::move(address));
        }
        break;
    }
    std::vector<std::string> unique;
    MergeAddresses(unique, found);
    return unique;
}

void MergeAddresses(std::vector<std::string>& into, const std::vector<std::string>& found)
{
    // Only the key is lowered, and only in ASCII letters; the list keeps the spelling found first.
    // After "Ab@x", a later "aB@X" is dropped.
    auto key = [](std::string_view address) {
        std::string lower(address);
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return lower;
    };
    std::unordered_set<std::string> known;
    known.reserve(into.size() + found.size());
    for (const std::string& have : into)
        known.insert(key(have));
    for (const std::string& address : found)
        if (known.insert(key(address)).second)
            into.push_back(address);
}

} // namespace brl
