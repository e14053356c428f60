// Certificate files as address-list rows.
#include "addrlist/cert_import.h"

#include "addrlist/address_list_model.h"
#include "mail/smime_crypt.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"

#include <ctime>
#include <vector>

using namespace brl;

int ImportCertificateFile(AddressListModel& list, const std::string& path, int mode, bool oneRowPerAddress)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return 0;
    std::string display;
    const std::string email = GetCertificateNames(bytes, display);
    if (email.empty())
        return 0;
    const std::time_t written = static_cast<std::time_t>(GetModifiedTime(path));
    std::tm tm{};
    localtime_r(&written, &tm);
    const std::string date =
        Format("%02d:%02d %02d/%02d/%04d", tm.tm_hour, tm.tm_min, tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);

    const bool keepsExcluded = list.ShowAllMode != 0;
    if (mode == kCertImportReplace) {
        std::vector<bool> remove(static_cast<std::size_t>(list.GetItemCount()), false);
        bool any = false;
        for (int r = 0; r < list.GetItemCount(); ++r) {
            if (list.GetItemText(r, 3) != email)
                continue;
            if (keepsExcluded) {
                list.MarkExcluded(r, kMarkRemovalMerge);
            } else {
                remove[static_cast<std::size_t>(r)] = true;
                any = true;
            }
        }
        if (any)
            list.RemoveRows(remove);
    }
    int image = kImageOrdinaryRow;
    std::string_view mark = mode == kCertImportAdd ? kMarkAddedMerge : std::string_view();
    if (oneRowPerAddress) {
        for (int r = 0; r < list.GetItemCount(); ++r) {
            if (list.GetItemText(r, 3) != email)
                continue;
            if (!keepsExcluded)
                return 1;
            image = kImageExcludedRow;
            mark = kMarkDuplicate;
            break;
        }
    }
    list.AppendRow({"", mark, display, email, BaseName(path), date, path, ""}, image);
    return 1;
}

bool ImportCerFiles(const std::string& folder, AddressListModel& list, int mode, bool oneRowPerAddress,
                    int& hiddenCount)
{
    std::vector<std::string> names;
    if (!IsDirectory(folder) || !ListDirectory(folder, names, ListFilter::FilesOnly, "*.cer"))
        return false;
    const auto hidden = ReadHiddenNames(folder);
    for (const std::string& name : names) {
        if (list.LoadState.load() == kLoadStopRequested)
            break;
        if (hidden.count(name)) {
            ++hiddenCount;
            continue;
        }
        ImportCertificateFile(list, JoinPath(folder, name), mode, oneRowPerAddress);
    }
    return true;
}
