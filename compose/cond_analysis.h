// What the condition analyser shows of a body: every processed line with its kind and its
// merged form, the kept result, and the check of the conditions over every recipient of a
// list with kept and dropped counts per line. Plain logic; the analyser window shows it.
#pragma once

#include "compose/cond_test.h"
#include "compose/merge_context.h"
#include "compose/send_job.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

class AddressListModel;

struct CondAnalysisRow {
    std::string line;      // as written, TABs shown as four blanks
    std::string merged;    // merged for the recipient
    int kind = kCondLineKept;   // kCondLine* or an error code
    int lineNumber = 0;    // 1-based
};

struct CondAnalysis {
    std::vector<CondAnalysisRow> rows;
    std::string result;    // the kept lines merged, each with CR LF
    int directives = 0;    // #IF, #ELSE and #END lines
    int errorLines = 0;    // rows whose kind is an error
    int error = 0;         // the engine's error flags
};

// The mark of a row: "C" a directive, " " kept text, "X" dropped text, "N" an error.
const char* CondRowMark(int kind);
// What a double click on a row says.
std::string CondRowExplanation(int kind);
// The summary line: "%d 個の条件文が存在します。" or "条件文は見つかりませんでした。".
std::string CondSummaryText(int directives);

// The body the conditions run over: the job's body, or its stored mail rendered as text.
std::string ConditionBodyOf(const CSendJob& job, MergeContext& ctx);

// Runs the conditions of `body` for the job's recipient with the body options given.
CondAnalysis AnalyzeConditions(const CSendJob& job, std::string_view body, MergeContext& ctx, int wildcards,
                               int caseSensitive);

// ---- the check over every recipient ----

// The fields of one recipient that the conditions read, taken from the list on the UI thread
// so that the check never reads a list the window may change.
struct CondCheckRecipient {
    std::string name;
    std::string address;
    std::vector<std::string> comments;   // up to the last non-empty one
};
std::vector<CondCheckRecipient> SnapshotRecipients(const AddressListModel& list, bool fromSendBox,
                                                   const CSendJob& job);

struct CondLineCounts {
    int ok = 0;   // kept
    int ng = 0;   // dropped or faulty
};

// Runs the conditions of `body` for each recipient, adding to `counts` (by line number - 1;
// directive lines are not counted). `stop` is looked at before each recipient; `afterRow` is
// called after each one with its index. True when every recipient was checked.
bool RunWholeConditionCheck(const CSendJob& base, std::string_view body, const std::vector<CondCheckRecipient>& rows,
                            int wildcards, int caseSensitive, std::vector<CondLineCounts>& counts,
                            const std::atomic<bool>& stop, const std::function<void(int row)>& afterRow);

} // namespace brl
