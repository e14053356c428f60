// The CSV join and split tool: chooses the records of several CSV address files (no empty,
// not-send or repeated addresses) and copies them byte for byte into one joined file or into
// numbered files of N lines. Runs on a worker; it reports through the callbacks only.
#pragma once

#include "platform/fs.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

// The first two cells of a line, split and unquoted as the address lists read them. Order 0
// gives name then address, order 1 address then name. False when a quote that began a field
// enclosed nothing (it stays in the cell as text).
bool SplitCsvField(std::string_view line, char separator, int order, std::string& name, std::string& address);

struct CsvToolOptions {
    bool split = false;               // CDDEVIDE
    int rowsPerFile = 800;            // CDCOUNT
    std::string splitFolder;          // 9153
    std::string commonPart;           // 9154
    std::string outputFile;           // 9162
    bool unique = true;               // CDUNIQ
    bool tab = false;                 // CDCSVTAB
    bool header = false;              // CDCSVINDEX
    int order = 0;                    // CDCSVSEQ
    bool excludeNotSend = false;      // CDNSEND
    std::vector<std::string> notSendAddresses;   // taken from the not-send list at the start
};

// The stop request of a run: 0 none, 1 stop requested, 2 the reading phase is complete.
inline constexpr int kCsvToolNoStop = 0;
inline constexpr int kCsvToolStopRequested = 1;
inline constexpr int kCsvToolReadDone = 2;

// What a run tells the page, on the worker's thread. Every member may be empty.
struct CsvToolReport {
    std::function<void(int percent)> progress;
    std::function<void(int row, int lines, int excluded)> inputCounts;   // "件数", "条件" of row
    std::function<void(const std::string& text)> status;                 // the status text 9144
    // A question with OK and Cancel; true for OK.
    std::function<bool(const std::string& text, unsigned flags)> ask;
    std::function<void(const std::string& text, unsigned flags, bool captioned)> message;
};

struct CsvToolCounts {
    int read = 0;        // lines counted (headers not)
    int excluded = 0;    // not-send and repeated addresses
    int output = 0;      // lines chosen
    int written = 0;     // lines written
    std::vector<std::string> outputFiles;
};

// One run over the input files. The final message is "終了しました" or, after a stop,
// "途中キャンセルしました"; the early refusals end with their own message.
CsvToolCounts RunCsvTool(const std::vector<std::string>& inputs, const CsvToolOptions& options,
                         std::atomic<int>& stop, const CsvToolReport& report);

// The domain lists of the tool's domain filter dialog: CDdomain1.txt (select) or
// CDdomain2.txt (exclude) in the data folder; never both after a save.
struct CsvDomainFilter {
    bool exclude = false;
    std::vector<std::string> domains;
};
// Reads the lists; when both files exist the select list wins and the other is deleted.
CsvDomainFilter LoadCsvDomainFilter(const std::string& dataFolder);
// False when the list could not be written; `failure` then names the file and why.
bool SaveCsvDomainFilter(const std::string& dataFolder, const CsvDomainFilter& filter, FileFailure* failure = nullptr);

} // namespace brl
