// The single-mail compose window's rules that need no window: the body of a reply as it is
// assembled from the signature and the quote, the line counts of the address fields, the
// checks before a send, the reply record made from a stored mail, and the server choice.
#pragma once

#include "core/mail_records.h"
#include "core/server_entry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

// Kinds of composed mail (the record's first field).
inline constexpr int kComposeReply = 1;
inline constexpr int kComposeReplyAll = 2;
inline constexpr int kComposeForward = 3;
inline constexpr int kComposeNew = 4;
inline constexpr int kComposeTemplate = 6;
inline constexpr int kComposeDraft = 7;
inline constexpr int kComposeBroadcast = 8;
inline constexpr int kComposeRedirect = 9;
inline constexpr int kComposeStoreDraft = 12;

// The icon of the compose window for a kind (the drafts folder picks by its start file).
int ComposeIconForKind(int kind, int sourceFolder, const std::string& startFile);

// Lines of an address field: the commas outside double quotes plus one, at most 3.
int CountAddressLines(std::string_view text);

// The body of a reply or forward, top to bottom. With `sigQuotes` and a "[@]" in the
// signature the text before the first marker stays on top and the text after the last one
// goes below the quote.
std::string AssembleReplyBody(std::string_view signature, std::string_view quoteHeader, std::string_view quotedText,
                              bool sigQuotes);

// The caret of a new window: after the first CR LF of the preset body, else at 0.
int InitialBodyCaret(std::string_view presetBody);

// The line width a window shows: 72 unless 10..200.
int NormalizeAutoCol(int autoCol);

// The body font's height one step larger or smaller; a height of magnitude 3 or less does
// not get smaller.
int StepBodyFontHeight(int height, bool larger);

// "Re: " before a subject unless it starts with "Re:" in any case; "Fwd: " for a forward.
std::string ReplySubject(int kind, std::string_view subject);

// "> " before the text and after each of its line ends (CR, LF or CR LF become CR LF).
std::string QuoteSourceText(std::string_view text);

// The entries with an address as "name <address>" or the address alone, joined by ",",
// with CR LF after the comma that follows every third entry.
std::string FormatAddressListLines(std::string_view list);

// The From of a sent mail: a name with 8-bit bytes as one ISO-2022-JP encoded word, then
// " <address>"; without a name the bare address. CR and LF never pass.
std::string ComposeFromHeader(std::string_view from);

// The sender fields for a chosen server identity. From becomes "name <mail>" (or the bare
// mail) when the entry has a mail address; Reply-To its reply address when it has one.
// Returns false when no entry has the identity.
bool SenderFieldsForServer(const ServerTable& servers, std::string_view ident, std::string& from,
                           std::string& replyTo);

// The tool tip of a compose-window control; empty for ids without one.
std::string ComposeToolTipText(int id, const CSignatureSet& signatures);

// The checks before a send: the reason to stop, empty when the send may go on. Asks the
// body, subject and attachment questions through ShowMessage.
std::string ValidateComposedMail(const CMailItem& item);

// The server entry for a new mail: the entry named by `itemServer` (an item of the sent or
// drafts view, when given), else the entry of the mail file's folder, else the selected
// folder's server (-1 for none); an entry without SMTP host falls back to the first enabled
// entry with one, else 0.
int ChooseComposeServer(const ServerTable& servers, const std::string& mailFile, int folderServer,
                        const std::string* itemServer = nullptr);

// A selected row of the recipient list: its stored file (a vCard or a group list; may be
// missing) and its name and address columns.
struct ComposeRecipientRow {
    std::string file;
    std::string name;
    std::string address;
};

// The To of a mail to the selected recipient-list rows: a vCard's name and address, else the
// row's columns; group lists give nothing. `lastFile` becomes the file of the last row read.
std::string RecipientListTo(const std::vector<ComposeRecipientRow>& rows, std::string& lastFile);

// What the main window knows about the row a reply starts from.
struct ComposeSource {
    int kind = kComposeReply;
    int signatureMode = 0;
    std::string presetTo;
    std::string presetServer;
    int listId = 0;
    std::string mailFile;            // the row's stored mail; empty without a row
    std::string itemFile;            // the row's item header file in the sent and drafts views
    // To taken from these recipient-list rows instead of a mail (the recipient view, or a new
    // mail while the recipient list had the focus).
    bool useRecipients = false;
    std::vector<ComposeRecipientRow> recipients;
    std::uint32_t rowFlags = 0;
    std::string selectedText;        // text selected in the preview pane
    bool headerBlock = false;        // bit 0x200 of MeiboRect2's fourth number
    std::string folderServerIdent;   // the server identity of the list's folder
    int selectedFolderServer = -1;
    const ServerTable* servers = nullptr;
    int sigDefault = 0;
    std::string mailFolder;          // where the signatures are
};

// Fills the record of a reply, reply to all or forward of a stored mail. False when nothing
// is to be opened (no file, or a row of the trash that is no plain mail).
bool PrepareComposeItem(const ComposeSource& source, CMailItem& item);

// The compose window's record of a mail of an external store's drafts folder (kind 12):
// the mail's texts and recipients, the first receiving server (0 when none), HTML shown from
// the mail itself. False when the file does not exist.
inline constexpr int kComposeExternalDraft = 12;
bool PrepareExternalDraftItem(const std::string& mailFile, const ServerTable& servers, int listId, CMailItem& item);

} // namespace brl
