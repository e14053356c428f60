// CMailMessage: one outgoing mail as the SMTP client sends it: the envelope, the texts of
// the top header lines (already in transfer form), the built header and the body.
#pragma once

#include <string>
#include <vector>

class CMailMessage {
public:
    struct CRecipient {
        std::string Address;
        std::string Name;
    };

    CMailMessage();
    virtual ~CMailMessage();

    // The header from the fields, in the fixed order From, To, [Reply-To], [Cc], [Cc], Date,
    // [Message-ID], Subject, [In-Reply-To], [References], the MIME lines or the prepared block,
    // [the extra line]. Values lose any CR, LF or NUL that is not the folding of an encoded header (CR LF
    // and a blank).
    virtual void BuildHeader();
    // Ends the body with CR LF unless it already ends so.
    virtual void FinishBody();
    // The empty line after the header.
    virtual void EndHeader();
    virtual void ResetHeader();
    // Appends `text` and CR LF to HeaderText; a multi-line block goes in whole.
    virtual void AddHeaderLine(const std::string& text);

    // ResetHeader, BuildHeader, EndHeader, FinishBody through the virtual table. A message
    // without a MessageId gets one of its own first, so that no mail leaves without one; a
    // body under the MIME lines (UseMime alone) with a line longer than a hop carries goes
    // quoted-printable, and a header line that long is folded.
    void FormatMail();

    void SetLineWidth(int width) { LineWidth = width; }
    int GetLineWidth() const { return LineWidth; }

    // Splits `text` at ';' into recipients; false at an entry whose '>' is missing or stands
    // before its '<' (the entries before it stay).
    bool ParseRecipients(const std::string& text);
    void AddRecipient(const std::string& address, const std::string& name);
    bool GetRecipient(int index, std::string& address, std::string& name) const;
    void SetRecipientCount(int count) { Recipients.resize(count < 0 ? 0 : count); }

    std::string EnvelopeFrom;       // bare address of MAIL FROM
    std::string ToList;             // To recipients ("," or ";" separated); RCPT TO, To header in mode 0
    std::string ToDisplay;          // To header text in To mode 1
    int NotifyPerAddress = 0;       // report every RCPT result to the result sink
    int NotifyContext = 0;          // handed unchanged to the result sink
    int UsePreparedHeader = 0;      // with UseMime: PreparedHeader replaces the MIME lines
    int UseMime = 0;
    std::string CcList;             // Cc header and RCPT TO
    std::string CcDisplayList;      // a second Cc line, no RCPT TO
    std::string BccList;            // RCPT TO only
    std::string ReplyTo;
    std::string ExtraHeaderLine;    // as a rule "X-Priority: 1" or "X-Priority: 5"
    std::string PreparedHeader;     // header block of a prepared MIME text, CR LF between lines
    std::string FromText;           // "name <address>", the name already encoded
    std::string Subject;            // already encoded
    std::string MessageId;          // "<left@domain>"; set by FormatMail when empty
    std::string HeaderText;         // the built header, ending with the empty line
    std::string BodyText;           // the body in transfer form
    std::string TestOutputFile;     // when set, the mail goes into this file instead of the server
    int ToMode = 0;                 // 1: the To header shows ToDisplay, else ToList
    int LineWidth = 76;
    std::vector<CRecipient> Recipients;

    std::string Reference1;         // In-Reply-To value, after Subject when set
    std::string Reference2;         // References value, after In-Reply-To when set

    // Carried for the callers; neither the message nor the SMTP client reads them.
    std::string QuotedFrom;
    std::string DispositionNotificationLine;
    std::string Spare1;
    std::string Spare2;
    int SpareInt1 = 0;
    int SpareInt2 = 0;

private:
    bool m_quotedPrintable = false;  // FormatMail put BodyText into quoted-printable
};
