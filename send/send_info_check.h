// The send-information check: the rows "item" / "OK" or "NG" that tell whether a broadcast
// is ready, from what the window gathered (send box, send job, merge bits, trial signing).
#pragma once

#include "compose/send_job.h"

#include <string>
#include <vector>

namespace brl {

struct SendInfoRow {
    std::string item;     // CP932
    std::string result;   // "OK" or "NG"
};

// What the check reads, gathered by the window.
struct SendInfoFacts {
    bool plainForm = true;        // the window's own check (not a reservation's): the send box counts
    int sendBoxRows = 0;
    CSendJob job;                 // the send record of the project
    bool externalBody = false;    // the body is an externally edited file
    bool listIsCsv = false;       // the project's list is a CSV file
    bool htmlBody = false;
    std::string textPreview;      // an HTML body's merged text as a text-only receiver sees it
    bool serverKnown = false;     // one of the server entries carries the job's server identifier
    unsigned checkBits = 0;       // the merge's check bits of the preview
    int insertCount = 0;          // recipient keywords the preview merged
    bool attachments = false;
    // The body's conditions run for the previewed recipient (conditions on, not fast sending,
    // a list to take the recipient from), and whether the analyser found a faulty line.
    bool conditionsChecked = false;
    bool conditionsFaulty = false;
    // The trial signing: its error text (empty when it worked) and the certificate's facts.
    std::string signError;
    bool signKeyUsage = false;
    bool signPrivateKey = false;
};

// The rows in their order; any result other than "OK" is "NG".
std::vector<SendInfoRow> BuildSendInfoRows(const SendInfoFacts& facts);

} // namespace brl
