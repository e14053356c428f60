// The quoted-printable encoder of text parts; the builders and the fitting of stored mails'
// lines share it.
#include "core/quoted_printable.h"

std::string EncodeQuotedPrintable(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + text.size() / 4 + 16);
    const std::size_t n = text.size();
    std::size_t lineLen = 0;
    auto softBreak = [&] {
        out += "=\r\n";
        lineLen = 0;
    };
    for (std::size_t i = 0; i < n;) {
        auto c = static_cast<unsigned char>(text[i]);
        // White space before a line end (or at the very end) is escaped, since transports and
        // decoders strip it there. A TAB is treated as the blank is.
        if (c == ' ' || c == '\t') {
            bool atLineEnd = (i + 2 < n && text[i + 1] == '\r' && text[i + 2] == '\n');
            if (atLineEnd || i + 1 == n) {
                if (lineLen <= 71) {
                    out += c == ' ' ? "=20" : "=09";
                    if (atLineEnd) {
                        out += "\r\n";
                        i += 3;
                    } else {
                        i += 1;
                    }
                    lineLen = 0;
                } else {
                    softBreak();
                }
                continue;
            }
        }
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n') {
            out += "\r\n";
            lineLen = 0;
            i += 2;
            continue;
        }
        if (lineLen > 72) {
            softBreak();
            continue;
        }
        bool plain = c != '=' && c != '.' && ((c >= 0x21 && c <= 0x7E && c != 0x5F) || c == ' ' || c == '\t');
        if (plain) {
            out += static_cast<char>(c);
            lineLen += 1;
        } else {
            if (lineLen > 70)
                softBreak();
            out += '=';
            out += kHex[c >> 4];
            out += kHex[c & 15];
            lineLen += 3;
        }
        ++i;
    }
    return out;
}
