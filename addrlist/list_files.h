// The files of the send box (send.txt), the not-send addresses (nsend.txt) and the not-send
// domains (domain.txt), their shared line format, and the not-send CSV file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

class AddressListModel;

// Marks rows of the not-send list taken from the not-send CSV (column 2); they live only
// in memory and are never written to nsend.txt.
inline constexpr std::string_view kCsvFileMark = "CSV File";

// "<data>/Project/<project>/send.txt", "<data>/nsend.txt", "<data>/domain.txt".
std::string SendBoxPath(std::string_view dataFolder, std::string_view projectName);
std::string NotSendListPath(std::string_view dataFolder);
std::string NotSendDomainPath(std::string_view dataFolder);

// One row per line: the texts of all columns joined by ','; a text holding a comma, a double
// quote, CR or LF, or beginning as a byte-order mark, is written between double quotes with
// its quotes doubled (AppendCsvField), so that every cell a list can hold comes back as it was. Rows of the not-send list marked "CSV File" are
// left out.
std::string FormatListFileText(const AddressListModel& list);
// The same without the rows whose flag in `skip` is set.
std::string FormatListFileText(const AddressListModel& list, const std::vector<bool>& skip);

// Reads the row that starts at or after `pos` (runs of CR and LF between rows are skipped)
// into `cells` and moves `pos` past it; false when no row is left. The row is a record of the
// lists' one reader (core/csv_records): a field that begins with a double quote runs to the
// quote that is followed by a comma or a line end, "" standing for one quote and line breaks
// belonging to the cell; a quote that encloses nothing so is text, and other fields end at a
// comma or a line end and keep their quotes. Files of older versions, which quoted only cells
// holding a comma and doubled nothing, read as they did. `raw` receives the row's bytes
// without its line end.
bool NextListFileRow(std::string_view bytes, std::size_t& pos, std::vector<std::string>& cells,
                     std::string_view* raw = nullptr);

// Removes all rows, then adds one row per row of the file (NextListFileRow). A missing file
// gives an empty list and false.
bool ReadListFile(AddressListModel& list, const std::string& path);
// ReadListFile for send.txt, read as ReadSendBoxText reads it.
bool ReadSendBoxFile(AddressListModel& list, const std::string& path);
// The bytes of send.txt: a send box of millions of rows still loads; a file far larger (a
// damaged disk's) is set aside and named (ReadOwnFile) and reads as no file. False when
// there are no bytes to read.
bool ReadSendBoxText(const std::string& path, std::string& bytes);

// Writes every row, atomically (temporary file and rename). Returns an empty text on
// success, else a message for the user (CP932) naming the file and the cause; the old
// file then stays as it was.
std::string WriteListFile(const AddressListModel& list, const std::string& path);
// That message for the file `path` and the error number `err`.
std::string ListFileSaveErrorText(const std::string& path, int err);

// load: ReadListFile; save: WriteListFile. Returns true on success; `error` receives the
// message of a failed save.
bool ReadWriteListFile(bool load, AddressListModel& list, const std::string& path,
                       std::string* error = nullptr);

// The local time as the not-send list's registration column shows it:
// "%02d:%02d %02d/%02d/%04d" (hour, minute, month, day, year).
std::string FormatRegistrationTime(std::int64_t secondsSinceEpoch);

// Row -1 appends a not-send row (name, address, the time of now or "CSV File", two empty
// columns); any other row only gets the new name and address. Returns 1.
int AddNotSendEntry(int row, AddressListModel& list, std::string_view name,
                    std::string_view address, bool fromCsv);

// The not-send CSV settings (NSendCsv, NSendColom, NSendTop, NSendDlm).
struct NotSendCsvOptions {
    std::string path;       // CP932
    int column = 0;         // 0-based column of the addresses
    int headerRow = 0;      // the first line is a header and is skipped
    int tabSeparated = 0;   // TAB-separated, else comma-separated
};

// Reads the not-send CSV into the not-send list: every new non-empty address of the
// column becomes a row marked "CSV File" (an address repeated in the file is added once;
// rows already in the list are not compared). Returns the number of rows added; a file
// that cannot be read adds nothing.
int LoadNotSendCsv(AddressListModel& notSendList, const NotSendCsvOptions& options);

// Removes every row of the not-send list marked "CSV File".
void RemoveNotSendCsvRows(AddressListModel& notSendList);

} // namespace brl
