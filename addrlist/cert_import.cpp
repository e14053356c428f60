// Certificate files as address-list rows.
#include "addrlist/cert_import.h"

#include "addrlist/address_book.h"
#include "addrlist/address_list_model.h"
#include "addrlist/contact_rows.h"
#include "mail/smime_crypt.h"
#include "platform/fs.h"
#include "platform/paths.h"

#include <ctime>

using namespace brl;

// Turns certificate files into list rows: the folder import hands each matching path to the
// single-file routine, which takes the names from the bytes and the date from the file time, then
// leaves row building to AddFolderListAddress. A file that can't be read or has no e-mail name
// leaves the list untouched.
int ImportCertificateFile(AddressListModel& list, const std::string& path, int mode, bool oneRowPerAddress)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return 0;
    std::string display;
    const std::string email = GetCertificateNames(bytes, display);
    if (email.empty())
        return 0;
    const std::string date = FormatContactDate(static_cast<std::time_t>(GetModifiedTime(path)));
    // Removal goes first: it matches by address alone, so after the add it would also hit the new
    // row.
    if (mode == kCertImportReplace)
        AddFolderListAddress(list, display, email, path, date, "", kContactRowsRemove, false);
    AddFolderListAddress(list, display, email, path, date, "", mode == kCertImportAdd ? kContactRowsAdd : kContactRowsBase,
                         oneRowPerAddress);
    return 1;
}

bool ImportCerFiles(const std::string& folder, AddressListModel& list, int mode, bool oneRowPerAddress,
                    int& hiddenCount)
{
    return ImportFolderFiles(folder, list, "*.cer", hiddenCount, [&](const std::string& path) {
        ImportCertificateFile(list, path, mode, oneRowPerAddress);
    });
}
