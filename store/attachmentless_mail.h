// A stored mail read in pieces and kept without the bodies of its attachments: what the search's
// raw-bytes check needs of a large mail, which is large by its attachments, in bounded memory.
#pragma once

#include "mail/stored_mail.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace brl {

class AttachmentlessMail {
public:
    // `leftOut` is handed, in order, each run of whole lines left out; it returns false to stop
    // the reading. The mail kept may grow to `keptBytes`; a larger one stops the reading.
    AttachmentlessMail(std::size_t keptBytes, std::function<bool(std::string_view lines)> leftOut);

    // The mail's next bytes. False once the reading stopped.
    bool Feed(std::string_view bytes);
    // The mail ended. False when the reading stopped.
    bool Finish();

    // The mail as the parse reads it but for the lines of attachment bodies: only a body of a
    // part the parse reads as an attachment (a single Content-Type of application, image, audio
    // or video), from its first line on, and only lines of base64 letters, are left out, so that
    // what stands around them (headers, boundary lines, texts, the last line of the base64) is
    // kept byte for byte. After anything the parse might read otherwise the rest is kept whole.
    const std::string& Kept() const { return m_kept; }

private:
    enum class State { TopHeader, PartHeader, Body, Attachment, Whole };

    bool Keep(std::string_view bytes);
    // One whole line of a header or of a body (its LF included); false once the reading stopped.
    bool HeaderLine(std::string_view line);
    bool BodyLine(std::string_view line);
    bool EndHeader();
    // A part of a line to be judged whole by `judge` once it `ends`.
    void JudgedLinePart(std::string_view part, bool ends, bool (AttachmentlessMail::*judge)(std::string_view));

    const std::size_t m_keptBytes;
    std::function<bool(std::string_view)> m_leftOut;
    std::string m_kept;
    State m_state = State::TopHeader;
    bool m_stopped = false;
    // A line begun in an earlier piece: whole for a header or a possible boundary line, the
    // base64 letters so far in an attachment body; in a body `m_midLine` says the line's start
    // was kept and judged already.
    std::string m_line;
    bool m_midLine = false;
    // The header being read.
    int m_contentTypes = 0;
    bool m_inContentType = false;
    bool m_inField = false;
    std::string m_contentType;
    CMailParseState m_boundaries;
};

} // namespace brl
