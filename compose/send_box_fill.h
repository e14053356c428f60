// Filling the send box from the project's address list, and the builders of the send job:
// project settings, the main window's subject, attachments and body, one recipient row, and
// the body of that recipient after conditions and merge.
#pragma once

#include <string>
#include <string_view>

#include "compose/merge_context.h"
#include "compose/send_job.h"
#include "core/server_entry.h"

class CProject;

namespace brl {

class AddressListModel;

// One fill of the send box (commands "copy all" and "copy selected").
struct SendBoxFillRequest {
    int all = 1;                // every row not marked excluded; else the selected rows
    int ask = 1;                // ask before the rows already in the send box are dropped
    int countOnly = 0;          // count the rows that would be copied, change nothing
    int contactFileColumn = -1; // folder list of an encrypting project: the column of each row's contact file
    std::string sendBoxPath;    // send.txt, written after the fill (nothing written when empty)
};

// Copies rows of `list` into `sendBox` and returns the number of rows in the send box (with
// countOnly: the number that would be copied). A list still loading is refused with
// "現在読み込み中です" before anything in the send box changes; Cancel on the question
// leaves the send box as it was. A failed save shows its message; the rows stay in memory.
int FillSendBox(AddressListModel& list, AddressListModel& sendBox, const SendBoxFillRequest& request);

// Empties the send box after "送信保留されたアイテムを削除しますか？" and saves it. Returns
// the number of rows left.
int ClearSendBox(AddressListModel& sendBox, const std::string& sendBoxPath);

// What the main window's controls hold when a job is gathered (the UI fills it).
struct SendJobSources {
    const CProject* project = nullptr;      // the current project, updated from the related-info controls
    const ServerTable* servers = nullptr;   // the 50 mail-server entries
    std::string subject;                    // subject field
    unsigned subjectJisForms = 0;           // the subject field's forms of 〜 − ‖ — ¢ £ ¬ (Cp932ToUtf8)
    JisFormsEach subjectJisFormsEach;       // and where it holds both forms of one, each one's
    std::string attachments;                // attachment field ("|"-joined)
    std::string editorText;                 // the text editor (HTML bodies: the carried-over source)
    unsigned jisForms = 0;                  // the body file's forms of 〜 − ‖ — ¢ £ ¬ (Cp932ToUtf8)
    JisFormsEach jisFormsEach;              // and where it holds both forms of one, each one's
    std::string bodyPath;                   // the body combo's path
    int textCond = 0;                       // conditions check box
    int beta = 0;                           // run-on text check box
    int priority = 1;                       // priority combo index: 0 high, 1 normal, 2 low
    int keitai = 0;                         // the current body is a mobile mail
};

// The list a recipient is taken from, remembered between calls of the main window.
struct RecipientListChoice {
    bool sendBoxRemembered = false;
};

} // namespace brl

// direction 0: the project's send settings into the job, with MAIL FROM from the server entry
// of the project (entry 0 when none matches); direction 1: the same members back into the
// project record.
void ExchangeJobAndProject(CSendJob& job, CProject& project, int direction, const brl::ServerTable* servers = nullptr);

// The server entry whose identity equals `identifier` (entries without identity never match),
// else entry 0.
const CServerEntry& FindServerEntry(const brl::ServerTable& servers, std::string_view identifier);

// Everything but the recipient. A stored mail body (kind 1) is read from its file; a missing
// file gives an empty body.
void GatherSendJob(CSendJob& job, const brl::SendJobSources& sources);

// Takes row `row` (-1: the first selected row, else 0) of the list the main window works on:
// the send box while a send runs, the given list on tab pages 0 and 1, else the send box when
// it was remembered. Returns the list used.
const brl::AddressListModel* LoadRecipientIntoJob(CSendJob& job, int row, const brl::AddressListModel& given,
                                                 const brl::AddressListModel& sendBox, bool sendRunning,
                                                 int mainTabPage, brl::RecipientListChoice& choice);

// Name, address, comments and To line of row job.m_row of a send box or an address list.
// Name and address lose CR, LF and NUL (they go into the To header).
void FillJobRecipient(const brl::AddressListModel& list, CSendJob& job, bool fromSendBox);

// The body of the job's recipient: `bodyText`, or when null the body file rendered as a stored
// mail; conditions applied when the job has TextCond; keywords merged (mode 4 for HTML).
std::string ApplyConditionsAndMerge(const std::string& bodyPath, const std::string* bodyText, bool isHtml, int& ok,
                                    const CSendJob& job, brl::MergeContext& ctx, int forSend);

// An address-list path that names a file list: empty, an existing file, or a ".csv" path
// (any case) that is not a folder.
bool IsListFilePath(std::string_view path);

// "name<address>", or the one that is set; empty when neither is.
std::string FormatSenderAddress(const CSendJob& job);

// With the tab option on, each TAB becomes the configured number of blanks.
std::string ExpandBodyTabs(std::string_view text, const brl::MergeSettings& settings);

// TABs outside double-byte characters.
int CountTabs(std::string_view text);
