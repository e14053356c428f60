// The stored mails of a folder as rows of a project's address list: the sender (or the values
// a web-form mail carries on keyed lines) becomes a row, or takes the rows of its address away.
// Runs on the list loader's thread: it touches only the list model and the files.
#pragma once

#include "core/project_record.h"
#include "platform/sjis_literal.h"

#include <string>
#include <string_view>

namespace brl {

class AddressListModel;

// Marks of the rows a mail import writes into column 1 of a project list.
inline constexpr std::string_view kMarkExtractedBase = "★"_sjv;    // values from the text, fresh load
inline constexpr std::string_view kMarkExtractedAdded = "ｍ"_sjv;   // values from the text, added rows

// The keyed values of a mail's text: the address, name and third value ("KeySrcM", "KeySrcN",
// "KeySrcJ"). A line that begins with a key (exact case) gives the rest of the line; a key
// alone on its line takes the next non-empty line. Values are trimmed; a value not found leaves
// its output unchanged. True when any value was found.
bool ExtractKeywordValuesFromText(std::string_view text, const CProject& project, std::string& address,
                                  std::string& name, std::string& third);

// The same over the text form of the mail file.
bool ExtractKeywordValues(const CProject& project, const std::string& mailPath, std::string& address,
                          std::string& name, std::string& third);

struct SlotMailImportResult {
    int added = 0;
    int removed = 0;      // rows taken away or marked "M" (mode 2)
    int unreadable = 0;   // empty files, files that do not parse, mails without a sender
    std::string firstUnreadable;   // the file name of the first of them
};

// "読み込めないメールファイルがあります: %s ほか %d 件" naming the first unreadable file (without
// "ほか" when it is the only one).
std::string UnreadableMailFilesMessage(const SlotMailImportResult& result);

// The "*.eml" files of `folder` into a project list slot, in name order. Mode 0 (fresh load)
// and 1 (added folder) add a row per mail not listed yet; with the project's Uniq an address
// already listed adds no row, or a duplicate row ("U", image 28) in show-all mode. Mode 2
// adds nothing and removes the rows of each mail's address, or marks them "M" (image 28) in
// show-all mode. Hidden files are counted into hiddenCount. Stops between two files when the
// list's LoadState asks it. False when the folder cannot be searched.
bool ImportSlotEmlFiles(const std::string& folder, AddressListModel& list, const CProject& project, int mode,
                        int& hiddenCount, SlotMailImportResult* result = nullptr);

} // namespace brl
