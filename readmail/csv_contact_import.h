// A CSV file of names and addresses taken into the address book: the rows as the import
// dialog previews them (three chosen columns, the first row optionally a heading) and the
// checked rows written as new vCards, an address the book has already counted and skipped.
#pragma once

#include <string>
#include <vector>

namespace brl {

class IRecipientList;

// 1-based column numbers of the three fields; 0 leaves a field empty.
struct CsvImportColumns {
    int name = 1;
    int address = 2;
    int nickname = 3;
};

struct CsvImportRow {
    std::string name;
    std::string address;
    std::string nickname;
    bool checked = true;
};

// The rows of a CSV file (CP932, ',' between fields, quotes as address lists write them).
// With `firstRowIsHeading` the first row is kept but unchecked. False with a message when the
// file cannot be read.
bool ReadCsvImportRows(const std::string& path, const CsvImportColumns& columns, bool firstRowIsHeading,
                       std::vector<CsvImportRow>& rows, std::string& message);

struct CsvImportResult {
    int inserted = 0;
    int existing = 0;
};

// Each checked row with an address becomes a vCard in the list's folder and a row of the
// list; `mark` (1-8, 0 none) and `server` go into the card. An address the list shows
// already (letter case aside), or that an earlier row of the file gave, counts as existing.
CsvImportResult ImportCsvRowsAsContacts(const std::vector<CsvImportRow>& rows, IRecipientList& list, int mark,
                                        const std::string& server);

// "%d 件挿入、(既存 %d）しました" of a result.
std::string CsvImportReport(const CsvImportResult& result);

} // namespace brl
