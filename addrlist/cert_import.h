// Certificate files as address-list rows: one ".cer" file becomes the row of the e-mail name
// it is issued to, and a folder of them is a folder list.
#pragma once

#include <string>

namespace brl {

class AddressListModel;

// Modes of the folder imports: a fresh base load, added rows, and a replacement.
enum CertImportMode : int { kCertImportBase = 0, kCertImportAdd = 1, kCertImportReplace = 2 };

// Column of a folder list row that keeps the row's file.
inline constexpr int kFolderListFileColumn = 6;

} // namespace brl

// Adds the certificate file `path` as a row: its display name, its e-mail name, the file
// name as subject and its last-write time "%02d:%02d %02d/%02d/%04d" as date. Mode 2 first
// removes the rows of that address (marks them "M" in a list that keeps excluded rows);
// with `oneRowPerAddress` an address already listed adds no row (an excluded one where
// rows are kept). Mode 1 marks the new row "m". Returns 0 when the file has no e-mail name.
int ImportCertificateFile(brl::AddressListModel& list, const std::string& path, int mode, bool oneRowPerAddress);

// The ".cer" files of `folder` into the list; hidden files are counted, not listed. False
// when the folder cannot be searched.
bool ImportCerFiles(const std::string& folder, brl::AddressListModel& list, int mode, bool oneRowPerAddress,
                    int& hiddenCount);
