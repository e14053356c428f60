// The domain check of a send list: every row's mail domain looked up once per run (a
// time-out too), within an overall time limit, the verified-domain cache skipped unless
// Shift is held, failing rows reported to the error list. Runs on a worker; everything it shows goes through the report.
#pragma once

#include "addrlist/domain_lookup.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace brl {

struct DomainCheckRow {
    std::string address;
    std::string file;   // the item file of a folder-list row; empty in a CSV list
};

// What the run shows; called on the worker thread.
class IDomainCheckReport {
public:
    virtual ~IDomainCheckReport() = default;
    // A failing row (row: its index in the list the run took).
    virtual void AddErrorRow(const std::string& address, const std::string& text, int row,
                             const std::string& file) = 0;
    // The row being looked up: shown in the status line and selected in the main list.
    virtual void ShowLookup(int row, const std::string& address) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void ShowMessage(const std::string& text) = 0;
};

struct DomainCheckRun {
    std::vector<DomainCheckRow> rows;
    const std::atomic<bool>* stop = nullptr;        // the error list's finished flag
    const std::atomic<bool>* shiftHeld = nullptr;   // Shift looks cached domains up again
    OkDomainCache* cache = nullptr;
    // The lookup of one address (CheckDomainMx with its output file removed).
    std::function<int(const std::string& address)> lookup;
    // No lookup starts after this much time: a list of many domains whose server never
    // answers would otherwise take hours. The rows left read as not checked.
    int timeLimitMs = 5 * 60 * 1000;
    // The clock the time limit is read from (tests move their own).
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

struct DomainCheckOutcome {
    int errors = 0;
    int lookups = 0;
    bool stopped = false;
    bool aborted = false;   // the work file or the temporary folder failed: the run ended
    bool timedOut = false;  // the time limit was reached: rows were left unchecked
};

// Runs the check and shows its closing message and status; the caller then marks the
// error list finished.
DomainCheckOutcome RunDomainCheck(const DomainCheckRun& run, IDomainCheckReport& report);

} // namespace brl
