// The Message-ID of an outgoing mail: "<left@domain>" in the form of RFC 5322, the domain the
// sender's, a left side that no other mail shares, or that a resent mail shares with its first send.
#pragma once

#include <string>
#include <string_view>

namespace brl {

// The right side of every Message-ID whose sender gives no domain fit for it: under the TLD
// reserved for names that name nothing, so that it never tells of the machine and never
// belongs to anybody else's mail.
inline constexpr char kNeutralMessageIdDomain[] = "mail.invalid";

// The domain of `senderAddress` (the text after its last '@', lower case, a final dot dropped)
// when it is an ASCII domain name with a dot; else kNeutralMessageIdDomain.
std::string MessageIdDomain(std::string_view senderAddress);

// 32 hexadecimal digits from the system's random source: the mails of one send derive their
// Message-IDs from it.
std::string NewMessageIdToken();

// The Message-ID of the mail that goes to `recipient` (compared without case) in the send of
// `token`; `repeat` counts the earlier mails of that send to the same recipient. The same
// arguments give the same Message-ID, so a mail sent again after an unanswered end keeps it.
std::string DerivedMessageId(std::string_view token, std::string_view recipient, int repeat, std::string_view domain);

// The recipient as DerivedMessageId compares it (lower case).
std::string MessageIdRecipientKey(std::string_view recipient);

// 32 hexadecimal digits that name `text`: two mails made of the same text are the same mail.
std::string MailPrint(std::string_view text);

// A Message-ID of its own for a single mail from `senderAddress`.
std::string NewMessageId(std::string_view senderAddress);

// True for "<left@right>" with both sides dot-atoms (or a domain literal on the right).
bool IsValidMessageId(std::string_view id);

} // namespace brl
