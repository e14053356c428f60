/*
 * Takes contacts from a CSV file in two steps, with room for the user's choice between them.
 * Reading only fills a vector of rows and touches no card; the import then takes that vector back,
 * skips rows that are unchecked or have no address, and writes a card for each new address. The
 * vector is the only link between the steps, so ticks and texts changed in it are what gets
 * imported.
 */
#include "readmail/csv_contact_import.h"

#include "addrlist/address_book.h"
#include "addrlist/csv_format.h"
#include "addrlist/recipient_list.h"
#include "core/sjis.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"

#include <algorithm>
#include <unordered_set>

namespace brl {
namespace {

std::string Field(const std::vector<std::string_view>& fields, int column)
{
    // Columns count from 1. Column 0, or column 3 in a row of two fields, gives an empty text, so
    // short rows do no harm.
    if (column < 1 || column > static_cast<int>(fields.size()))
        return {};
    std::string scratch;
    const std::string_view text = DecodeCsvField(fields[static_cast<std::size_t>(column - 1)], scratch);
    // Copied because the view may point into `scratch`, which ends with this function.
    std::string value(text);
    // Blanks around a field come from hand-made files; an address never holds them.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!value.empty() && blank(value.back()))
        value.pop_back();
    value.erase(value.begin(), std::find_if_not(value.begin(), value.end(), blank));
    return value;
}

} // namespace

bool ReadCsvImportRows(const std::string& path, const CsvImportColumns& columns, bool firstRowIsHeading,
                       std::vector<CsvImportRow>& rows, std::string& message)
{
    rows.clear();
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        message = Format("%s\nを読み込めませんでした。"_sj, path.c_str());
        return false;
    }
    // The cursor and the field views refer to `bytes`, which must stay unchanged until the loop
    // ends.
    CsvLineCursor cursor(bytes, ',');
    std::string_view line, raw;
    std::vector<std::string_view> fields;
    while (cursor.Next(line, raw)) {
        if (line.empty())
            continue;
        SplitCsvFields(line, ',', fields);
        CsvImportRow row;
        row.name = Field(fields, columns.name);
        row.address = Field(fields, columns.address);
        row.nickname = Field(fields, columns.nickname);
        // `rows` is empty only for the first row kept. Blank lines are skipped above, so a heading
        // below some of them is still recognised.
        row.checked = !(firstRowIsHeading && rows.empty());
        rows.push_back(std::move(row));
    }
    return true;
}

CsvImportResult ImportCsvRowsAsContacts(const std::vector<CsvImportRow>& rows, IRecipientList& list, int mark,
                                        const std::string& server)
{
    CsvImportResult result;
    std::unordered_set<std::string> known;
    // Addresses are compared in lower case, here and for each row, so a different spelling in
    // capitals counts as the same contact.
    for (int row = 0; row < list.RowCount(); ++row)
        known.insert(CopyLowercaseAscii(list.Cell(row, RecipientColumn::Address)));
    const std::string folder = list.Folder();
    bool folderMade = false;
    int nextCard = 0;
    for (const CsvImportRow& row : rows) {
        if (!row.checked || row.address.empty())
            continue;
        // One insert both tests and remembers the address, which also catches repeats within the
        // file.
        if (!known.insert(CopyLowercaseAscii(row.address)).second) {
            ++result.existing;
            continue;
        }
        // Made at the first new address, so an import that adds nothing creates no folder.
        if (!folderMade) {
            CreateDirectories(folder);
            folderMade = true;
        }
        CContactRecord record;
        InitContactRecord(record, server);
        // The rows come in one after another: the selection waits for the last.
        record.m_path = NextVcardPath(folder, nextCard);
        record.m_flags = kContactKeepSelection;
        record.m_displayName = row.name;
        record.m_familyName = row.name;
        record.m_mailAddress = row.address;
        record.m_recipientName = row.nickname;
        record.m_mark = mark;
        // A card that could not be written is counted neither as inserted nor as existing.
        if (WriteVcardFile(record, folder, &list))
            ++result.inserted;
    }
    if (result.inserted)
        list.SetTreeCount(list.RowCount());
    return result;
}

std::string CsvImportReport(const CsvImportResult& result)
{
    return Format("%d 件挿入、(既存 %d）しました"_sj, result.inserted, result.existing);
}

} // namespace brl
