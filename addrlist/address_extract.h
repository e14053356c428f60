// The mail addresses of a mail, vCard or Windows Contacts file, as the recipient list takes
// them. No Qt here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brl {

enum class AddressFileKind { Mail, Vcard, Contact };

// ".vcf" is a vCard, ".contact" a Windows Contacts file (ASCII case ignored); anything else
// is read as a mail.
AddressFileKind AddressFileKindOf(std::string_view path);

// Every address recognised in the text, in order of first appearance. A mail gives the
// addresses of its From, Sender, Reply-To, To, Cc and Bcc lines (continuation lines
// included) and of its body; its other header lines (Received, Message-ID ...) hold ids and
// routes, not people. A vCard gives any address in its lines, a Contacts file its listed
// e-mail addresses. Shift_JIS characters and ISO-2022-JP double-byte runs are stepped over
// whole, so a trail byte never begins an address.
std::vector<std::string> FindAddressesInText(std::string_view text, AddressFileKind kind);

// Appends the addresses of `found` that `into` does not hold yet (ASCII case ignored).
void MergeAddresses(std::vector<std::string>& into, const std::vector<std::string>& found);

} // namespace brl
