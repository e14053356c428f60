// Windows Contacts (.contact) and vCard (.vcf) files as rows of a folder list: every address
// of a file is one row (name, address, the file name as subject, the file's date, its path
// and the address's position in the file).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace brl {

class AddressListModel;

// Modes of the row adders: the base list, an added merge folder, a removal merge folder.
enum ContactRowMode : int { kContactRowsBase = 0, kContactRowsAdd = 1, kContactRowsRemove = 2 };

// Column of a folder-list row that keeps the path of its file.
inline constexpr int kFolderListPathColumn = 6;
// Column of a folder-list row that keeps the address's position in its file.
inline constexpr int kFolderListPositionColumn = 7;

// The n-th mail address of a Windows Contacts XML text: the "<c:Address" elements inside
// "<c:EmailAddressCollection>", or, when there are none, inside "<c:EmailAddress" elements
// (tags matched without ASCII case). `position` gets the address's byte offset. Empty when
// there is no n-th address.
std::string GetContactXmlAddress(std::string_view text, int n, std::size_t* position = nullptr);

// One address as a row of a folder list in mode 0 or 1: with `oneRowPerAddress` an address
// already in the list is left out, or kept as an excluded row ("U", image 28) in show-all
// mode; mode 1 marks the row "m". Mode 2 removes the rows of the address instead, or marks
// them "M" in show-all mode. `date` is the file's date, `position` goes to column 7.
void AddFolderListAddress(AddressListModel& list, std::string_view name, std::string_view address,
                          const std::string& path, std::string_view date, std::string_view position, int mode,
                          bool oneRowPerAddress);

// The files of `folder` that match `pattern`, in name order, each handed to `addFile`; hidden
// files are counted, not handed. Stops between two files when the list's LoadState asks it.
// False when the folder cannot be searched.
bool ImportFolderFiles(const std::string& folder, AddressListModel& list, std::string_view pattern,
                       int& hiddenCount, const std::function<void(const std::string& path)>& addFile);

} // namespace brl

// The addresses of a .contact file (named after the file) into the list. Returns the number
// of addresses taken, duplicates included; 0 in mode 2 and for a file that cannot be read.
int AddContactFileRow(brl::AddressListModel& list, const std::string& path, int mode, bool oneRowPerAddress);

// The addresses of a vCard file, which may hold several cards: per card the N value up to its
// first ';' is the name and each "EMAIL;" or "EMAIL:" line one address (at most 99 a card);
// the position is the address's line number with the N line's number in the high 16 bits.
int AddVcardFileRow(brl::AddressListModel& list, const std::string& path, int mode, bool oneRowPerAddress);

// The ".contact" (ImportContactFiles) or ".vcf" (ImportVcfFiles) files of `folder` into a
// folder list in name order, each through its row adder; hidden files are counted, not listed.
// Stops between two files when the list's LoadState asks it. False when the folder cannot be
// searched.
bool ImportContactFiles(const std::string& folder, brl::AddressListModel& list, int mode, bool oneRowPerAddress,
                        int& hiddenCount);
bool ImportVcfFiles(const std::string& folder, brl::AddressListModel& list, int mode, bool oneRowPerAddress,
                    int& hiddenCount);
