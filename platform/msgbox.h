// Message boxes of the program: "Brelvane Mailer" caption, Japanese texts in CP932.
// Logic code calls ShowMessage; the widget layer installs the real dialog and tests a capture.
#pragma once

#include <functional>
#include <string>

namespace brl {

// Flag values keep the meaning of the Windows message-box flags the texts were written for.
enum MessageFlags : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};

// Answers, as the Windows ids.
enum MessageResult : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

inline constexpr const char* kMessageCaption = "Brelvane Mailer";

// text and caption are CP932. Returns one of MessageResult.
using MessageHandler = std::function<int(const std::string& text, const std::string& caption, unsigned flags)>;

// Shows a message through the installed handler. With no handler installed (a worker
// without a UI, a test that did not capture) the message is written to stderr and the
// default answer (IDOK for MB_OK/MB_OKCANCEL, IDYES for MB_YESNO*) is returned.
int ShowMessage(const std::string& text, unsigned flags = MB_ICONINFORMATION,
                const std::string& caption = kMessageCaption);

// Installs the handler; returns the previous one.
MessageHandler SetMessageHandler(MessageHandler handler);

} // namespace brl
