// Texts of the shell's result codes for a link that cannot be opened.
#include "controls/hyperlink_errors.h"

#include <cstdio>

namespace brl {

// Chooses the message body in one switch and puts a fixed heading in front of it, so unlisted
// codes still give a full message. The code itself is printed for those, and also after the text
// for 26. For example, 7 gives the heading, a blank line and "Unknown Error (7) occurred."
std::string HyperlinkErrorText(int code)
{
    auto unknown = [code] {
        // 64 bytes hold the fixed words and the longest int, 11 characters with its sign, so
        // snprintf does not cut the text.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "Unknown Error (%d) occurred.", code);
        return std::string(buffer);
    };
    std::string text;
    switch (code) {
    case 0: text = "The operating system is out\nof memory or resources."; break;
    case 2: text = "The specified file was not found."; break;
    case 3: text = "The specified path was not found."; break;
    case 5: text = "The operating system denied\naccess to the specified file."; break;
    case 8: text = "There was not enough memory to complete the operation."; break;
    case 11: text = "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."; break;
    case 26: text = "A sharing violation occurred. " + unknown(); break;
    case 27: text = "The filename association is\nincomplete or invalid."; break;
    case 28: text = "The DDE transaction could not\nbe completed because the request timed out."; break;
    case 29: text = "The DDE transaction failed."; break;
    case 30:
        text = "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.";
        break;
    case 31: text = "There is no application associated\nwith the given filename extension."; break;
    case 32: text = "The specified dynamic-link library was not found."; break;
    default: text = unknown(); break;
    }
    return "Unable to open hyperlink:\n\n" + text;
}

} // namespace brl
