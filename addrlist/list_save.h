// Writing an edited CSV address list back to its file. The file is rebuilt from back.csv,
// the copy taken at load, line by line: every line the user did not touch keeps its bytes,
// lines the list does not show included.
#pragma once

#include "core/text_encoding.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

class AddressListModel;

// The new file content from the copy taken at load (`back`) and the rows with their
// bookkeeping: each line of `back` in order, with the inserted rows before the line they
// were placed before, a modified row's line rebuilt, a deleted row's line left out; then the
// appended rows and the inserted rows that belong to no line of `back`, in row order. Rows
// of added merge files are never written.
// `rowLines`, when given, receives for each row the line it was written to, -1 for none.
// `file`, when given, is back.csv as it lies on disk and `back` its text as the load read it:
// the result is then in the file's own encoding, each line copied as read with its own bytes.
// `writtenIn`, when given, receives the encoding of the result.
struct ListFileBytes {
    std::string_view bytes;
    TextFileReading reading;
};
std::string BuildSavedListText(const AddressListModel& list, std::string_view back,
                               std::vector<int>* rowLines = nullptr, const ListFileBytes* file = nullptr,
                               TextEncoding* writtenIn = nullptr);

struct ListSaveRequest {
    std::string listFile;   // the file the list was loaded from (the change check)
    std::string target;     // where to write
    bool checkTime = false; // refuse when listFile changed since the load
    // The list stays bound to the written file: its rows take the lines they were written
    // to as loaded rows, back.csv becomes the new content and the undo list is emptied, so
    // that the next save starts from what is now on the disk.
    bool adopt = false;
};

struct ListSaveResult {
    bool ok = false;
    std::string message;         // CP932, for the user, when !ok
    // CP932, for the user, when the list was saved but its copy (back.csv) could not be
    // renewed: the next save of this list is refused until it is loaded again.
    std::string warning;
    std::int64_t fileTime = -1;  // the target's new write time (ns) on success
};

// The whole save: the change check, back.csv read from the list's ListFolder, the content
// built and written atomically. On failure the target and the rows stay as they were.
ListSaveResult SaveAddressListFile(AddressListModel& list, const ListSaveRequest& request);

} // namespace brl
