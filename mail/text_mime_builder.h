// The MIME text of one plain-text broadcast mail for one recipient and the preparation of its
// text part.
#pragma once

#include <string>
#include <string_view>

#include "mail/merge_hooks.h"

namespace brl {

// The switches of the send job that the builders read (the send fills them from CSendJob).
struct MimeJobSwitches {
    bool conditions = false;       // TextCond: "#IF" blocks are evaluated
    bool wrap = false;             // AutoRet: hard wrapping of the text
    int wrapWidth = 0;             // AutoRetCnt
    bool quotedPrintable = false;  // Beta: quoted-printable, single line breaks removed
    bool sign = false;             // DigitalSign
    std::string signName;          // SignName: subject of the signing certificate
};

// One mail to build. Texts are CP932.
struct MimeBuildInput {
    std::string body;              // text mail: the body template; HTML mail: the prepared HTML
    std::string imageFolder;       // HTML mail: folder of the body file (relative image names)
    std::string attachments;       // attachment paths joined by "|" (keywords allowed)
    std::string priorityLine;      // "X-Priority: 1", "X-Priority: 5" or empty
    std::string notificationLine;  // "Disposition-Notification-To: " and an address, or empty
    int carrier = 8;               // the recipient's carrier (GetCarrierOfAddress); 4 sends UTF-8
    unsigned jisForms = 0;         // UTF-8 without a merge: the body's forms of 〜 − ‖ — ¢ £ ¬ (Cp932ToUtf8)
    JisFormsEach jisFormsEach;     // and where it holds both forms of one, each one's
    MimeJobSwitches job;
    MimeBuildHooks hooks;
};

} // namespace brl

// The top header lines of the MIME block, the empty line and the body. `ok` is cleared when a
// keyword, an attachment or the signature fails; the text is built all the same, without the
// failed part, and the caller decides what to do with the recipient.
std::string BuildTextMimeMessage(const brl::MimeBuildInput& in, int& ok);

// The text part of a body template: mode 0 the text to send (ISO-2022-JP when `toJis`), mode 1
// the preview page. `mergeFlag` goes to the keyword merge unchanged; `forms`, when given,
// receives from the merge the form of each of 〜 − ‖ — ¢ £ ¬ in the text (Cp932ToUtf8).
std::string PrepareTextPartBody(const std::string& body, int mode, int& ok, const brl::MimeJobSwitches& job,
                                const brl::MimeBuildHooks& hooks, int mergeFlag, bool toJis,
                                brl::JisFormsEach* forms = nullptr);

// True unless the text holds a byte 0x80-0xFF outside a double-byte character, or a
// double-byte character of the NEC special row (0x8750-0x878F).
bool IsPlainJisText(const std::string& text);

namespace brl {

// The shared message of a missing or unreadable attachment.
std::string AttachmentErrorText();

// Appends `line` and CR LF to a header when the line is not empty; CR, LF and NUL in it are
// dropped, so nothing taken from settings or merged data can start a header line of its own.
void AppendHeaderLine(std::string& header, std::string_view line);

} // namespace brl
