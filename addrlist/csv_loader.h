// Reading an address-list CSV file into a list: the base list, an added merge file or a
// removal merge file. Runs on the loader's worker; reports through plain callbacks.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CProject;

namespace brl {

class AddressListModel;

enum CsvReadMode : int {
    kReadBaseList = 0,
    kReadAddedMerge = 1,
    kReadRemovalMerge = 2,
};

// Files larger than this are refused: they cannot be address lists and would only
// exhaust memory.
inline constexpr std::size_t kMaxListFileBytes = std::size_t{1} << 30;
// A line longer than this cannot be an address list row; it is skipped with a message.
inline constexpr std::size_t kMaxListLineBytes = 64 * 1024;

// What the main window provides to a load. Every member may be empty.
struct CsvLoadHooks {
    // Applies the list folder's customisation (custom.txt) before a base load.
    std::function<void()> loadCustomisation;
    // Downloads an "ftp://" list to a local file; returns false when it cannot.
    std::function<bool(const std::string& remotePath, std::string& localPath)> fetchRemote;
    // The file position in percent (0-100); called when it changes.
    std::function<void(int percent)> progress;
};

struct CsvLoadResult {
    bool fileRead = false;             // the file could be read (it may still hold no rows)
    bool stopped = false;              // the load ended at a stop request
    bool refused = false;              // the file was read but not taken (UTF-16, another separator)
    int linesRead = 0;
    std::vector<std::string> warnings; // CP932 texts for the user: what was skipped and why
};

// Reads one CSV file into `list` (the slot's model). `project` is the record the loader
// works with: its CsvCol is written when it was -1. Mode 0 replaces the rows and writes
// back.csv into the list's ListFolder; mode 1 appends rows marked "m"; mode 2 removes (or,
// in show-all mode, marks "M") the rows of the addresses it names. Stops between lines
// when the list's LoadState becomes 2.
CsvLoadResult LoadAddressList(const std::string& path, AddressListModel& list, char separator,
                              CProject& project, int mode, const CsvLoadHooks& hooks = {});

} // namespace brl
