// What every hop of a mail carries: lines of at most 998 bytes before their CR LF. The transfer
// encoding of a text part and the folding of a header line keep to it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brl {

// The longest line a server must take and pass on whole, without its CR LF.
inline constexpr std::size_t kMaxLineBytes = 998;

// True when a line of `text` holds more than kMaxLineBytes bytes; a CR or an LF of its own ends
// a line as CR LF does, as a hop may take either for one.
bool HasOverlongLine(std::string_view text);

// Whether a text part of `text` (in its character set, before any transfer encoding) goes
// quoted-printable: when the user asked for it, and whenever a line would be too long for 7bit,
// so that the receiver gets every line as the user wrote it.
inline bool UseQuotedPrintable(std::string_view text, bool asked)
{
    return asked || HasOverlongLine(text);
}

// The Content-Transfer-Encoding value of a text part.
inline std::string_view TextTransferEncoding(bool quotedPrintable)
{
    return quotedPrintable ? "quoted-printable" : "7bit";
}

// `field` (a header line, possibly folded already, or several) with every line longer than
// kMaxLineBytes folded before a blank, or in an address list after a comma outside quotes and
// encoded words, at about 78 characters; shorter lines are left as they are.
std::string FoldOverlongHeaderLines(std::string_view field);

// A stored mail's MIME header lines (CR LF between them, none after the last) and its body, to
// go out as they are but for lines too long for a hop: a text held in 7bit, 8bit or binary (or
// with no transfer encoding named) with such a line goes quoted-printable and its header says
// so; the parts of a multipart body, and a mail held whole (message/rfc822), are fitted each
// alike. A signed body is left whole, since a changed part would fail its signature.
void FitEntityLines(std::string& header, std::string& body);

} // namespace brl
