// The rows of an address-list file as the load and the CSV tool take them: records and cells
// by the one reader (core/csv_records), the name/address order, the fields of a row whose
// address a quoted part inside its name moved, the separator a file's records have, and the
// notes that name the file lines the user should look at.
#pragma once

#include "core/csv_records.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

// Whether a field (as split, quotes and all) holds a mail address, by the address check.
bool FieldHoldsAddress(std::string_view field);

// The first record that holds an address in one of its first two fields decides the order:
// 0 address first, 1 name first; 0 when no record does. A header record (`skipHeader`) or
// records before the first row (a title, a header the project does not mark) decide nothing.
int DetectCsvOrder(std::string_view bytes, char separator, bool skipHeader);

// A quoted cell's bytes in a file, its quotes included: [first, second).
using CellSpan = std::pair<std::size_t, std::size_t>;

// The cells over lines that the reading of a file by another separator finds.
struct ForeignCells {
    char separator = 0;
    std::vector<CellSpan> cells;
};

// How a list file's records read by the list's separator and by the others (',', TAB, ';'),
// each reading its records with the quote rule, judged on the file's first records.
struct SeparatorJudgement {
    // The separator the records plainly have when it is not the list's: most of its records
    // hold an address in the address column by it, and none or almost none by the list's. An
    // address counts for a reading only where it lies outside the other reading's quoted cells,
    // and a record only where it begins outside the other reading's cells over lines: the lines
    // of a note say nothing of the separator. 0 when the list's separator holds.
    char other = 0;
    // With `other`: the file lines (from 1) that the list's separator would read as rows with
    // an address while `other` reads them inside a quoted cell.
    std::vector<int> disagreeing;
    // Without `other`: the cells over lines of readings by other separators that hold records
    // of the list's reading; the load takes no row from those records.
    std::vector<ForeignCells> foreignCells;
};

// `order` as the project's CsvItem: 0 address first, 1 name first, -1 either.
SeparatorJudgement JudgeListSeparator(std::string_view bytes, char separator, int order);

// The name of a separator for the user: "カンマ(,)", "TAB", "セミコロン(;)".
std::string SeparatorName(char separator);
// What the user is told of the list file `path` written with the separator `found` where the
// list's is `chosen`: that nothing was read, where the list's separator is chosen, and the file
// lines `disagreeing` that are rows by `chosen` but lie inside a cell by `found`.
std::string AnotherSeparatorText(char found, char chosen, const std::string& path,
                                 const std::vector<int>& disagreeing = {});

// Reads the records of a list file and the fields of each, for the load and the CSV tool. A
// record's fields are those of the one reader, except where the address column holds no
// address and a quoted part inside a cell holds the separator (山田 "ヤマダ, タロウ",t@example.jp):
// that part is read as text of its cell when this gives the row the field count of the file's
// rows and an address in the address column. What the user should look at is gathered by
// file line: quotes read as text, cells over lines that hold rows of the list, rows whose
// address a quoted part still hides.
class ListRowReader {
public:
    ListRowReader(std::string_view bytes, char separator, int order);

    // The next record: `text` without its line break, `raw` with it.
    bool Next(std::string_view& text, std::string_view& raw)
    {
        const bool got = m_cursor.Next(text, raw);
        m_text = text;
        return got;
    }
    // The fields of the record Next gave last (each with its quotes), noting what the user
    // should hear of. Records the caller leaves out unread are not split.
    const std::vector<std::string_view>& ReadFields();

    int FileLine() const { return m_cursor.FileLine(); }
    std::size_t Position() const { return m_cursor.Position(); }
    LineBreakStyle Style() const { return m_cursor.Style(); }
    // The field count of the file's rows up to their last filled field, where a row needed it; else 0.
    std::size_t RowFields() const { return m_rowFields; }
    // Records with a quote read as text.
    std::size_t StrayQuoteRecords() const { return m_strayQuotes.size(); }
    // Cells over lines of other readings of the file, whose records give no rows.
    void SetForeignCells(std::vector<ForeignCells> cells);
    // Whether the record Next gave last, whose address cell is `address`, is a recipient that
    // begins inside such a cell; it is named in the notes.
    bool InForeignCell(std::string_view address);
    // The notes for the user (CP932), each naming its file lines.
    void AppendNotes(std::vector<std::string>& notes) const;

private:
    std::string_view m_bytes;
    char m_separator;
    std::size_t m_addressColumn;
    CsvLineCursor m_cursor;
    std::size_t m_rowFields = 0;
    bool m_rowFieldsKnown = false;
    std::string_view m_text;
    std::vector<std::string_view> m_fields;
    std::vector<std::string_view> m_scratch;
    std::vector<std::string_view> m_lines;
    std::vector<std::string_view> m_pieces;
    std::vector<bool> m_cells;
    // File lines from 1: records with a stray quote; first and last lines of cells that hold
    // lines of rows; rows whose address a quoted part hides.
    std::vector<int> m_strayQuotes;
    std::vector<std::pair<int, int>> m_cellRows;
    std::vector<int> m_hiddenAddresses;
    std::vector<ForeignCells> m_foreign;
    std::vector<std::size_t> m_foreignAt;
    // Per foreign reading: file lines of records left out as inside its cells.
    std::vector<std::vector<int>> m_foreignLines;
};

// The fields of one list row, by the rule of ListRowReader, for a row rebuilt from its file
// line: `rowFields` as the load learnt it (0: none), `order` as the list's. False when a quote
// that began a field enclosed nothing.
bool SplitListRow(std::string_view record, char separator, int order, std::size_t rowFields,
                  std::vector<std::string_view>& fields);

// File lines for the user: "5, 17, 503".
std::string JoinLineNumbers(const std::vector<int>& lines);

} // namespace brl
