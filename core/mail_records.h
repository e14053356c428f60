// Records of one stored mail (CMailEntry) and one held, sent or draft item (CMailItem),
// the main window's small tables, and the state bits read from a stored mail's file name.
#pragma once

#include "platform/sjis_literal.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

// Bits of CMailEntry::m_flags.
enum MailEntryFlag : std::uint32_t {
    kMailRead = 0x1,
    kMailHasAttachment = 0x10,
    kMailHasHtml = 0x20,
    kMailHighPriority = 0x40,
    kMailLowPriority = 0x80,
    kMailEnveloped = 0x100,
    kMailPathIsText = 0x200,
    kMailReceiptRequested = 0x800,
    kMailHasReplyTo = 0x1000,
    kMailToMe = 0x2000,
    kMailCcMe = 0x4000,
    kMailScrambled = 0x8000,
    kMailState5 = 0x40000,
    kMailSmime = 0x1000000,
    kMailBackedUp = 0x4000000,
    kMailSmimeP7m = 0x10000000,
    kMailFlowedDelsp = 0x20000000,
    kMailLinkMismatch = 0x40000000,
};

// The flag bits that do not live in the file name.
inline constexpr std::uint32_t kMailFlagsNotInName = 0x10069C0;

// One stored mail through the lists, the parser and the commands.
class CMailEntry {
public:
    CMailEntry();
    // Zeroes the five leading numbers and the kind, empties the texts except the received
    // date, the S/MIME file and m_text29; m_number27 keeps its value.
    void Clear();

    std::uint32_t m_flags = 0;   // MailEntryFlag bits
    int m_listNumber = 0;        // used by the list views
    long long m_size = 0;        // bytes
    int m_mark = 0;              // 0 none, 1-8
    int m_replyState = 0;        // 0 none, 1-5
    std::string m_markText;
    std::string m_date;          // display form "HH:MM MM/DD/YYYY"
    std::string m_receivedDate;  // first Received line, display form
    std::string m_fromAddress;
    std::string m_fromName;
    std::string m_text11;
    std::string m_text12;
    std::string m_toLine;        // "To: ..."
    std::string m_ccLine;        // "Cc: ..."
    std::string m_replyTo;
    std::string m_subject;
    std::string m_received;      // all Received lines joined by CR LF
    std::string m_filePath;      // the stored mail file (or the mail text with kMailPathIsText)
    std::string m_attachments;   // full paths of the saved attachments joined by '|'
    std::string m_threadTopic;
    std::string m_threadIndex;
    std::string m_otherHeaders;  // header lines not kept elsewhere, joined by CR LF
    std::string m_mailer;        // X-Mailer or User-Agent
    std::string m_smimeFile;
    std::string m_messageId;
    std::string m_references;
    std::string m_smimeNotice;   // what the header table says of encryption and signature (LF between lines)
    bool m_smimeWarning = false; // ... and whether it warns
    // What the last parse could not read as it stands (CP932, lines joined by CR LF): an
    // unknown character set, damaged Base64. Empty when all was read.
    std::string m_readNotice;
    int m_number27 = 0;
    int m_kind = 0;              // 1-4 on rows of project lists ("N", "U", "C", "M")
    std::string m_text29;
    std::array<std::string, 5> m_extraTexts;
};

// One held, sent or draft item, or the mail being composed in the single-mail window.
// Copies copy every field.
class CMailItem {
public:
    CMailItem() = default;

    // The fifteen leading numbers.
    int m_replyState = 0;        // "Reply: " (the compose kind)
    int m_listId = 0;            // set by the export before a send
    int m_serverIndex = 0;       // server entry 0-49
    int m_mark = 0;              // "Mark: " 1-8
    int m_isHtml = 0;            // 1: the body begins with an HTML 4.0 DOCTYPE
    int m_sourceFolderId = 0;    // the list the mail came from (1033 drafts ...)
    int m_sourceIsHtml = 0;
    int m_htmlMode = 0;
    int m_option9 = 1;
    int m_option10 = 1;
    int m_lineWidth = 72;
    int m_carriedNumber = 0;     // carried back unchanged by the compose window
    std::array<int, 3> m_numbers13 = {0, 0, 0};

    std::string m_honorific = "様"_sj;
    std::array<int, 4> m_extraNumbers = {0, 0, 0, 0};

    // Item header file fields.
    std::string m_date;
    std::string m_server;        // "Server: " (server identity)
    std::string m_mailFrom;      // envelope sender
    std::string m_from;
    std::string m_replyTo;
    std::string m_to;
    std::string m_cc;
    std::string m_pcc;
    std::string m_bcc;
    std::string m_saveHeader;    // saved header lines joined by CR LF
    std::string m_priority;      // "X-Priority: 2", "X-Priority: 4" or empty
    std::string m_subject;
    std::string m_mailFile;
    std::string m_startFile;
    std::string m_groupList;
    std::string m_ftpName;
    std::string m_inReplyTo;
    std::string m_references;
    std::string m_forward;       // stored mail whose body is sent on unchanged
    std::string m_attachments;   // paths joined by '|'
    std::string m_textFile;      // the item's Mail.txt
    std::string m_body;
    // Compose and send fields.
    std::string m_filePath;      // the item header file
    std::int64_t m_fileSize = -1;  // its bytes as the reader read them; -1: not read
    std::string m_outputFile;    // when set the send writes the message here instead of a server
    std::string m_title;
    std::string m_presetBody;
    std::string m_quoteHeader;
    std::string m_quotedText;
    std::string m_plainBody;
    std::string m_htmlText;
    std::string m_mimeBody;      // prepared MIME body
    std::string m_encodedTo;
    std::string m_encodedCc;
    std::string m_encodedBcc;
    std::string m_encodedReplyTo;
    std::string m_carriedText;
    std::array<std::string, 5> m_extraTexts;
};

// The 30 web tab pages of the built-in browser.
class CWebTabTable {
public:
    static constexpr int kRows = 30;
    enum TextColumn { kFirst, kAddress, kName, kAccount, kPassword, kTextColumns };

    CWebTabTable();
    // Empties the row's texts, sets its first number 0 and the other two -1.
    void ClearRow(int row);
    void CopyRow(int from, int to);
    // Whether the rows differ in address, name, password or first number.
    bool RowsDiffer(int a, int b) const;

    std::array<std::array<std::string, kRows>, kTextColumns> m_texts;
    std::array<std::array<int, kRows>, 3> m_numbers{};
    int m_count = 0;
};

// Base of the objects CMainObjectTable owns.
class CMainOwnedObject {
public:
    virtual ~CMainOwnedObject() = default;
};

// The main window's owned objects; the closing flag is polled by animation threads.
class CMainObjectTable {
public:
    static constexpr int kRows = 30;
    CMainObjectTable() = default;
    CMainObjectTable(const CMainObjectTable&) = delete;
    CMainObjectTable& operator=(const CMainObjectTable&) = delete;

    void ReleaseRow(int row);
    // Moves the object and copies the texts and numbers of one row into another.
    void MoveRow(int from, int to);

    std::atomic<int> m_closing{0};
    std::array<std::unique_ptr<CMainOwnedObject>, kRows> m_objects;
    std::array<std::string, kRows> m_names;
    std::array<std::array<int, kRows>, 4> m_numbers{};
    std::array<std::array<std::string, kRows>, 4> m_texts;
};

// The state characters of a stored mail's file name ("..._c0c1...c7.ext") as flag bits,
// OR the bits of `flags` that do not live in the name. `reply` and `mark` (may be null)
// receive the reply state and the mark. While the start state is 2 (settings of another
// version) the HTML and attachment characters are not taken.
std::uint32_t DecodeItemFileNameFlags(std::string_view name, std::uint32_t flags, int* reply = nullptr,
                                      int* mark = nullptr);

namespace brl {

// The main window's start state (1 while starting, 2 when the settings held another
// version, 0 once running). Set by the settings loader and the main window.
void SetStartState(int state);
int GetStartState();

} // namespace brl
