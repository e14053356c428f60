// A MIME block from the mail builders as the whole mail the send puts together: the block's
// header lines under the top header, then its body. For the builder tests and benchmarks.
#pragma once

#include <string>

#include "mail/mail_message.h"

namespace brl::test {

// `subject` is already in its encoded-word form.
inline std::string WholeMail(const std::string& mime, const std::string& from, const std::string& to,
                             const std::string& subject)
{
    CMailMessage msg;
    const std::size_t cut = mime.find("\r\n\r\n");
    msg.UseMime = 1;
    msg.UsePreparedHeader = 1;
    msg.PreparedHeader = mime.substr(0, cut);
    msg.BodyText = mime.substr(cut + 4);
    msg.FromText = from;
    msg.ToList = to;
    msg.Subject = subject;
    msg.FormatMail();
    return msg.HeaderText + msg.BodyText;
}

} // namespace brl::test
