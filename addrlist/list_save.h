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
// The rebuilt lines are written so that the next load reads the result as the list: the list's
// separator holds as it held for `back` (the load judges it against the other separators'
// readings, whose quotes pair across lines), each row reads from its line and the lines copied
// as read give rows where they gave them. Where no form of the rebuilt cells does that (a
// quote the user typed, or a line break, needs quotes, and an open quote of a line the user did
// not touch pairs with them), the result has its edited cells quoted (CellForms::kQuoted) and
// `reading`, when given, says how the next load will differ.
struct ListFileBytes {
    std::string_view bytes;
    TextFileReading reading;
};
struct SavedListReading {
    bool asTheList = true;
    char otherSeparator = 0;  // the separator the next load will take the list for, else 0
};
std::string BuildSavedListText(const AddressListModel& list, std::string_view back,
                               std::vector<int>* rowLines = nullptr, const ListFileBytes* file = nullptr,
                               TextEncoding* writtenIn = nullptr, SavedListReading* reading = nullptr);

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
    // Also when the next load will not read the saved list as the list: `reading`.
    std::string warning;
    SavedListReading reading;
    std::int64_t fileTime = -1;  // the target's new write time (ns) on success
};

// The whole save: the change check, back.csv read from the list's ListFolder, the content
// built and written atomically. On failure the target and the rows stay as they were.
ListSaveResult SaveAddressListFile(AddressListModel& list, const ListSaveRequest& request);

} // namespace brl
