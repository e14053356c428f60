// The recipient list's rows: vCard entries and group lists of the address-book folder.
#include "addrlist/recipient_list.h"

#include "addrlist/address_book.h"
#include "core/sjis.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "store/mail_file_names.h"

#include <algorithm>
#include <vector>

namespace brl {

namespace {

bool HasExtensionNoCase(std::string_view name, std::string_view extension)
{
    // The extension is passed without its dot. The name must be longer than it, or the index of
    // the dot would fall before the start of the name.
    return name.size() > extension.size() && name[name.size() - extension.size() - 1] == '.' &&
           MatchPrefixNoCase(name.substr(name.size() - extension.size()), extension) == extension.size();
}

std::string Title(std::string_view name)
{
    // Only the last extension is cut: "a.b.txt" becomes "a.b". A name without a dot is kept whole.
    const std::size_t dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

// Files of the folder that are lists of the program, not group lists.
bool IsListSettingsFile(std::string_view name)
{
    return CompareTextNoCase(name, "custom.txt") == 0 || CompareTextNoCase(name, "cus_meibo.txt") == 0 ||
           CompareTextNoCase(name, "list.txt") == 0;
}

void Report(const RecipientLoadControl& control, int seen)
{
    if (!control.progress)
        return;
    // The expected count comes from the folder display and may be stale: never divide by 0,
    // never pass 100.
    const int percent = control.expectedCount > 0 ? std::min(100, seen * 100 / control.expectedCount) : 0;
    control.progress(percent);
}

bool StopRequested(const RecipientLoadControl& control)
{
    // Only the value 2 stops a load; without a stop state it always runs to the end.
    return control.stopState && control.stopState->load() == 2;
}

} // namespace

// Blanks, commas and full stops (single- and double-byte) become ",".
std::string NormalizeAddressList(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsSjisDoubleByte(text, i)) {
            const unsigned char lead = static_cast<unsigned char>(text[i]);
            const unsigned char trail = static_cast<unsigned char>(text[i + 1]);
            // In Shift-JIS these five codes are the double-byte blank and the double-byte commas
            // and full stops. Each becomes one single-byte comma, so the result is never longer
            // than the input. Separators are replaced one for one and runs are not merged: "a, b"
            // gives "a,,b".
            if (lead == 0x81 && trail >= 0x40 && trail <= 0x44)
                out += ',';
            else
                out.append(text.substr(i, 2));
            // Steps over the trail byte, which would otherwise be read as a character of its own.
            ++i;
            continue;
        }
        const char c = text[i];
        out += (c == ' ' || c == ',' || c == '.') ? ',' : c;
    }
    return out;
}

int IRecipientList::FindFileRow(std::string_view fileName) const
{
    // The result is the row index plus 1, so that 0 can mean not found; callers subtract 1 before
    // using it as a row.
    for (int r = 0, n = RowCount(); r < n; ++r)
        if (CompareTextNoCase(Cell(r, RecipientColumn::FileName), fileName) == 0)
            return r + 1;
    return 0;
}

int FindRecipientRowByFileName(const IRecipientList& list, std::string_view path)
{
    // Only the file name counts, so paths in different folders lead to the same row if their names
    // agree.
    return list.FindFileRow(BaseName(path));
}

int FindOtherMemberWithAddress(const std::vector<std::string>& addresses, std::string_view address, int skipRow)
{
    // skipRow counts from 0 while the result counts from 1: a match in the first member returns 1,
    // and skipping that member takes 0. Addresses are compared byte for byte, case included.
    for (int r = 0; r < static_cast<int>(addresses.size()); ++r)
        if (r != skipRow && addresses[static_cast<std::size_t>(r)] == address)
            return r + 1;
    return 0;
}

int ShowContactInRecipientList(IRecipientList& list, const CContactRecord& record)
{
    // The file name decides between updating a row and adding one. Showing the same contact again
    // therefore refreshes its row instead of doubling it.
    const int found = FindRecipientRowByFileName(list, record.m_path);
    const bool appended = found == 0;
    const int row = appended ? list.InsertRecipientRow() : found - 1;
    list.SetImage(row, record.m_foreign ? kImageForeignVcardRow : kImageVcardRow);
    list.SetCell(row, RecipientColumn::Mark, GetMarkSymbol(record.m_mark));
    list.SetCell(row, RecipientColumn::Name, record.m_familyName + " " + record.m_givenName);
    // Given name first here, the reverse of the Name column; without a given name the family name
    // stands alone, with no leading blank.
    list.SetCell(row, RecipientColumn::Name2, record.m_givenName.empty()
                                                  ? record.m_familyName
                                                  : record.m_givenName + " " + record.m_familyName);
    list.SetCell(row, RecipientColumn::Address, record.m_mailAddress);
    list.SetCell(row, RecipientColumn::ToName, QuoteNameIfNeeded(record.m_recipientName));
    list.SetCell(row, RecipientColumn::Created, record.m_date);
    list.SetCell(row, RecipientColumn::Server, record.m_server);
    list.SetCell(row, RecipientColumn::Count, Format("%d", record.m_useCount));
    if (!appended) {
        // The entry moved to a new file: its old one goes. A name differing in case only is
        // another file here, and the row already stands for it.
        const std::string old = JoinPath(list.Folder(), list.Cell(row, RecipientColumn::FileName));
        if (CompareTextNoCase(old, record.m_path) != 0 && FileExists(old))
            RemoveFile(old);
    }
    // Written after the check above, which still needs the row's former file name.
    list.SetCell(row, RecipientColumn::FileName, BaseName(record.m_path));
    // The bulk load sets this flag, so that it does not move the selection and renew the tree
    // count for every file.
    if (!(record.m_flags & kContactKeepSelection)) {
        list.SelectOnly(row);
        list.SetTreeCount(list.RowCount());
    }
    return appended ? 1 : 0;
}

void FillGroupListRow(IRecipientList& list, int row, CContactRecord& record)
{
    const std::string name = BaseName(record.m_path);
    const std::string title = Title(name);
    // A mark of -1 leaves the cell empty. Other marks are passed on plus 1, unlike a vCard's mark,
    // which is passed unchanged.
    list.SetCell(row, RecipientColumn::Mark, record.m_mark == -1 ? std::string() : GetMarkSymbol(record.m_mark + 1));
    list.SetCell(row, RecipientColumn::Name, title);
    list.SetCell(row, RecipientColumn::Name2, NormalizeAddressList(title));
    list.SetCell(row, RecipientColumn::Address, Format("%d 件存在します"_sj, record.m_memberCount));
    list.SetCell(row, RecipientColumn::ToName, "グループリスト"_sj);
    // A missing file or an unknown creation time ends as 0 and leaves the Created cell blank.
    const std::int64_t created = PathExists(record.m_path) ? GetCreationTime(record.m_path) : 0;
    list.SetCell(row, RecipientColumn::Created, created > 0 ? FormatContactDate(static_cast<std::time_t>(created))
                                                           : std::string());
    list.SetCell(row, RecipientColumn::Server, record.m_server);
    // This corrects the caller's record too, not just the cell shown.
    if (record.m_useCount < 0)
        record.m_useCount = 0;
    list.SetCell(row, RecipientColumn::Count, Format("%d", record.m_useCount));
    list.SetCell(row, RecipientColumn::FileName, name);
}

int LoadRecipientVcards(IRecipientList& list, const RecipientLoadControl& control)
{
    // This empties the list, so the vCards have to be loaded before the group lists, which are
    // added to whatever is there. It happens before the folder is read: if that fails, the list
    // stays empty and the progress stays at 0.
    list.DeleteAllRows();
    Report(control, 0);
    const std::string folder = list.Folder();
    std::vector<std::string> names;
    if (!ListDirectory(folder, names, ListFilter::FilesOnly, "*.vcf"))
        return 0;
    const auto hidden = ReadHiddenNames(folder);
    int seen = 0, rows = 0;
    for (const std::string& name : names) {
        // Checked before each file; a stop keeps the rows loaded so far and they are counted in
        // the result.
        if (StopRequested(control))
            break;
        // Counts every file looked at, also the ones skipped below, so the progress follows the
        // folder and not the rows.
        Report(control, ++seen);
        if (hidden.count(name) || HasExtensionNoCase(name, "txt"))
            continue;
        CContactRecord record;
        record.m_path = JoinPath(folder, name);
        if (!ReadVcardFile(record, control.firstServer))
            continue;
        record.m_flags = kContactKeepSelection;
        // Adds 1 only for a new row. Files whose names differ in case only share one row, so the
        // result can be smaller than the number of files read.
        rows += ShowContactInRecipientList(list, record);
    }
    // The expected count may have been too high, so the end is reported explicitly, also after a
    // stop.
    if (control.progress)
        control.progress(100);
    return rows;
}

int LoadRecipientGroupLists(IRecipientList& list, const RecipientLoadControl& control)
{
    const std::string folder = list.Folder();
    std::vector<std::string> names;
    if (!ListDirectory(folder, names, ListFilter::FilesOnly, "*.txt"))
        return 0;
    const auto hidden = ReadHiddenNames(folder);
    int rows = 0;
    for (const std::string& name : names) {
        if (StopRequested(control))
            break;
        // The program's own lists lie in the same folder with the same extension and would
        // otherwise show up as groups.
        if (hidden.count(name) || IsListSettingsFile(name))
            continue;
        CContactRecord record;
        record.m_path = JoinPath(folder, name);
        if (!ReadGroupListFile(record, nullptr, control.firstServer))
            continue;
        // The row is inserted only after the file was read, so an unreadable file leaves no empty
        // row behind. Unlike the vCards, no existing row is searched for: each file gets a new
        // one.
        const int row = list.InsertRecipientRow();
        FillGroupListRow(list, row, record);
        ++rows;
    }
    return rows;
}

} // namespace brl
