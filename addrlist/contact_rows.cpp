// Windows Contacts and vCard files as folder-list rows.
#include "addrlist/contact_rows.h"

#include "addrlist/address_book.h"
#include "addrlist/address_list_model.h"
#include "core/charset.h"
#include "core/sjis.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"

#include <vector>

namespace brl {

namespace {

// One pass over the elements from `open` to `close`, counting "<c:Address" inside them.
// Returns the number seen; at the n-th, `address` and `position` are set and counting stops.
int ContactAddressPass(std::string_view text, std::string_view open, std::string_view close, int n,
                       std::string& address, std::size_t* position)
{
    // Runs on across elements, so n numbers the addresses of the whole text and doesn't restart in
    // each element.
    int seen = 0;
    std::size_t pos = 0;
    while ((pos = FindTextNoCase(text, open, pos)) != std::string_view::npos) {
        std::size_t end = FindTextNoCase(text, close, pos + open.size());
        // An element without its closing tag reaches to the end of the text.
        if (end == std::string_view::npos)
            end = text.size();
        std::size_t at = pos + open.size();
        // Cutting only the tail bounds the search to this element while offsets still count from
        // the start of the text, as the later searches and the reported position need.
        while ((at = FindTextNoCase(text.substr(0, end), "<c:Address", at)) != std::string_view::npos) {
            if (seen++ == n) {
                const std::size_t gt = text.find('>', at);
                // The tag never ends, so the address stays empty, which callers take as no further
                // address.
                if (gt == std::string_view::npos)
                    return seen;
                const std::size_t start = gt + 1;
                const std::size_t lt = text.find('<', start);
                address.assign(text.substr(start, (lt == std::string_view::npos ? text.size() : lt) - start));
                if (position)
                    *position = start;
                return seen;
            }
            // Steps over the 10 characters of "<c:Address" so the same tag isn't counted twice.
            at += 10;
        }
        pos = end;
    }
    return seen;
}

std::string FileDate(const std::string& path)
{
    return FormatContactDate(static_cast<std::time_t>(GetModifiedTime(path)));
}

std::string Title(const std::string& path)
{
    const std::string name = BaseName(path);
    const std::size_t dot = name.rfind('.');
    // Only the last extension goes: "a.b.vcf" gives "a.b".
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool ContainsNoCase(std::string_view text, std::string_view word)
{
    return FindTextNoCase(text, word) != std::string_view::npos;
}

} // namespace

std::string GetContactXmlAddress(std::string_view text, int n, std::size_t* position)
{
    std::string address;
    if (n < 0)
        return address;
    const int inCollections =
        ContactAddressPass(text, "<c:EmailAddressCollection>", "</c:EmailAddressCollection>", n, address, position);
    // The looser pass runs only if the collections hold no address tag at all. With two addresses
    // there and n = 2, the first pass returns 2, no second pass follows and the empty result tells
    // the caller to stop.
    if (inCollections == 0)
        ContactAddressPass(text, "<c:EmailAddress", "</c:EmailAddress", n, address, position);
    return address;
}

void AddFolderListAddress(AddressListModel& list, std::string_view name, std::string_view address,
                          const std::string& path, std::string_view date, std::string_view position, int mode,
                          bool oneRowPerAddress)
{
    const bool keepsExcluded = list.ShowAllMode != 0;
    if (mode == kContactRowsRemove) {
        // Rows are flagged first and removed in one call afterwards, since removing inside the
        // loop would shift the indexes still to be visited.
        std::vector<bool> remove(static_cast<std::size_t>(list.GetItemCount()), false);
        bool any = false;
        for (int r = 0; r < list.GetItemCount(); ++r) {
            if (list.GetItemText(r, 3) != address)
                continue;
            // In a list that keeps excluded rows the row stays and only its mark changes, so no
            // index moves.
            if (keepsExcluded) {
                list.MarkExcluded(r, kMarkRemovalMerge);
            } else {
                remove[static_cast<std::size_t>(r)] = true;
                any = true;
            }
        }
        if (any)
            list.RemoveRows(remove);
        return;
    }
    int image = kImageOrdinaryRow;
    std::string_view mark = mode == kContactRowsAdd ? kMarkAddedMerge : std::string_view();
    if (oneRowPerAddress) {
        for (int r = 0; r < list.GetItemCount(); ++r) {
            if (list.GetItemText(r, 3) != address)
                continue;
            // The first row with this address settles it: either nothing is added, or the new row
            // goes in as excluded, its duplicate mark replacing the added mark.
            if (!keepsExcluded)
                return;
            image = kImageExcludedRow;
            mark = kMarkDuplicate;
            break;
        }
    }
    // The order is the column order: address must be column 3, which the searches above compare,
    // and path column 6, kFolderListFileColumn.
    list.AppendRow({"", mark, name, address, BaseName(path), date, path, position}, image);
}

} // namespace brl

using namespace brl;

int AddContactFileRow(AddressListModel& list, const std::string& path, int mode, bool oneRowPerAddress)
{
    std::string text;
    if (!ReadWholeFile(path, text))
        return 0;
    const std::string date = FileDate(path);
    const std::string name = Title(path);
    int taken = 0;
    // No count is known beforehand; n rises until the lookup returns an empty address.
    for (int n = 0;; ++n) {
        std::size_t position = 0;
        const std::string address = GetContactXmlAddress(text, n, &position);
        if (address.empty())
            break;
        AddFolderListAddress(list, name, address, path, date, Format("%zu", position), mode, oneRowPerAddress);
        // Counts addresses handed over, including those that oneRowPerAddress kept from becoming a
        // row.
        ++taken;
    }
    return mode == kContactRowsRemove ? 0 : taken;
}

int AddVcardFileRow(AddressListModel& list, const std::string& path, int mode, bool oneRowPerAddress)
{
    std::string text;
    if (!ReadWholeFile(path, text))
        return 0;
    const std::string date = FileDate(path);
    // Addresses wait here until the card ends, because the name and its charset may come after the
    // EMAIL lines.
    struct Found {
        std::string address;
        int line;
    };
    bool inCard = false, utf8 = false;
    std::string name;
    int nameLine = 0;
    std::vector<Found> found;
    int taken = 0;
    // Closes a card: converts the name once the charset is settled, passes on its addresses and
    // resets the state so nothing leaks into the next card.
    auto endCard = [&] {
        const std::string shown = utf8 ? ConvertUtf8ToAnsi(name) : name;
        for (const Found& f : found) {
            const unsigned packed = (static_cast<unsigned>(f.line) & 0xFFFFu) |
                                    ((static_cast<unsigned>(nameLine) & 0xFFFFu) << 16);
            AddFolderListAddress(list, shown, f.address, path, date, Format("%u", packed), mode, oneRowPerAddress);
            ++taken;
        }
        found.clear();
        name.clear();
        nameLine = 0;
        inCard = false;
        utf8 = false;
    };
    int lineNo = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (const std::size_t cr = line.find('\r'); cr != std::string_view::npos)
            line = line.substr(0, cr);
        // Without a final line feed end equals the text size, so start passes it and the loop
        // stops.
        start = end + 1;
        // Numbers start at 0 and count every line, also those outside cards.
        const int number = lineNo++;
        if (MatchPrefixNoCase(line, "BEGIN:VCARD")) {
            // A new card before the old one's END line closes the old one first, so its addresses
            // aren't mixed into the new card.
            if (inCard)
                endCard();
            inCard = true;
            continue;
        }
        if (!inCard)
            continue;
        if (MatchPrefixNoCase(line, "END:VCARD")) {
            endCard();
        } else if (MatchPrefixNoCase(line, "VERSION:")) {
            // Index 8 is the first character after "VERSION:", so "VERSION:3.0" turns UTF-8 on and
            // "VERSION:2.1" turns it off.
            utf8 = line.size() > 8 && (line[8] == '3' || line[8] == '4');
        } else if (MatchPrefixNoCase(line, "N:") || MatchPrefixNoCase(line, "N;")) {
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos)
                continue;
            if (ContainsNoCase(line.substr(0, colon), "CHARSET=UTF-8"))
                utf8 = true;
            const std::string_view value = line.substr(colon + 1);
            // Keeps only the first name component: "N:Alpha;Beta" gives "Alpha"; without a
            // semicolon the whole value is taken.
            name.assign(value.substr(0, value.find(';')));
            nameLine = number;
        } else if (MatchPrefixNoCase(line, "EMAIL;") || MatchPrefixNoCase(line, "EMAIL:")) {
            std::string_view address = line.substr(line.rfind(':') + 1);
            address = address.substr(0, address.find(';'));
            // Empty addresses and those beyond the 99th of a card are dropped.
            if (!address.empty() && found.size() < 99)
                found.push_back({std::string(address), number});
        }
    }
    // A file that ends inside a card still delivers what was collected.
    if (inCard)
        endCard();
    return mode == kContactRowsRemove ? 0 : taken;
}

bool brl::ImportFolderFiles(const std::string& folder, AddressListModel& list, std::string_view pattern,
                            int& hiddenCount, const std::function<void(const std::string& path)>& addFile)
{
    std::vector<std::string> names;
    if (!IsDirectory(folder) || !ListDirectory(folder, names, ListFilter::FilesOnly, pattern))
        return false;
    const auto hidden = ReadHiddenNames(folder);
    for (const std::string& name : names) {
        // Checked before each file, so a stop request keeps the rows added so far, and the result
        // is still true.
        if (list.LoadState.load() == kLoadStopRequested)
            break;
        if (hidden.count(name)) {
            // Adds to the caller's count without resetting it.
            ++hiddenCount;
            continue;
        }
        addFile(JoinPath(folder, name));
    }
    return true;
}

bool ImportContactFiles(const std::string& folder, AddressListModel& list, int mode, bool oneRowPerAddress,
                        int& hiddenCount)
{
    return ImportFolderFiles(folder, list, "*.contact", hiddenCount, [&](const std::string& path) {
        AddContactFileRow(list, path, mode, oneRowPerAddress);
    });
}

bool ImportVcfFiles(const std::string& folder, AddressListModel& list, int mode, bool oneRowPerAddress,
                    int& hiddenCount)
{
    // The row count is dropped: a file that yields no address doesn't change the result.
    return ImportFolderFiles(folder, list, "*.vcf", hiddenCount, [&](const std::string& path) {
        AddVcardFileRow(list, path, mode, oneRowPerAddress);
    });
}
