// The not-send filters of the list load: rows whose address is on the not-send list, or
// whose domain is on the not-send domain list, are removed (or marked in show-all mode).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brl {

class AddressListModel;

// The not-send addresses and domain patterns as they stood when a load was requested. The
// loader's worker filters with this copy, so the user may edit the not-send lists while a
// list loads.
struct NotSendSnapshot {
    std::vector<std::string> addresses;   // column 1 of the not-send list
    std::vector<std::string> domains;     // column 0 of the not-send domain list
};

NotSendSnapshot TakeNotSendSnapshot(const AddressListModel& notSendList,
                                    const AddressListModel& domainList);

// "*.example.com" -> "example.com"; any other text unchanged.
std::string_view StripWildcardPrefix(std::string_view pattern);

// Each row whose address (column 3) equals a not-send address byte for byte is removed,
// or in show-all mode gets image 28 and the mark "N". Rows with an empty address are
// passed over. Returns the number of rows matched.
int ApplyNotSendAddresses(AddressListModel& list, const std::vector<std::string>& addresses);

// The domain is the text after the first at sign (the whole text without one; an address
// that begins with the at sign is passed over). A pattern "*.x" matches x and every
// domain ending in ".x"; any other pattern matches only itself; exact comparison. A match
// removes the row, or in show-all mode marks it "D". Returns the number of rows matched.
int ApplyNotSendDomains(AddressListModel& list, const std::vector<std::string>& patterns);

} // namespace brl
