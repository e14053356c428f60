// The not-send address and domain filters, with hash sets so that 100,000 rows against
// 10,000 addresses stay linear.
#include "addrlist/not_send_filter.h"

#include "addrlist/address_list_model.h"
#include "addrlist/string_view_set.h"
#include "core/sjis.h"

namespace brl {

NotSendSnapshot TakeNotSendSnapshot(const AddressListModel& notSendList, const AddressListModel& domainList)
{
    // One entry per row, blank rows included; the filters have to cope with empty texts.
    NotSendSnapshot snapshot;
    snapshot.addresses.reserve(static_cast<std::size_t>(notSendList.GetItemCount()));
    for (int r = 0; r < notSendList.GetItemCount(); ++r)
        snapshot.addresses.emplace_back(notSendList.GetItemText(r, 1));
    snapshot.domains.reserve(static_cast<std::size_t>(domainList.GetItemCount()));
    for (int r = 0; r < domainList.GetItemCount(); ++r)
        snapshot.domains.emplace_back(domainList.GetItemText(r, 0));
    return snapshot;
}

std::string_view StripWildcardPrefix(std::string_view pattern)
{
    if (pattern.size() >= 2 && pattern[0] == '*' && pattern[1] == '.')
        return pattern.substr(2);
    return pattern;
}

namespace {

// Removes the flagged rows, or marks them in show-all mode.
void ExcludeRows(AddressListModel& list, const std::vector<bool>& hit, std::string_view mark)
{
    if (list.ShowAllMode) {
        for (int r = 0; r < list.GetItemCount(); ++r)
            if (hit[static_cast<std::size_t>(r)])
                list.MarkExcluded(r, mark);
    } else {
        // All flagged rows go in one call, since the flags are indexed by the row numbers from
        // before the removal.
        list.RemoveRows(hit);
    }
}

} // namespace

int ApplyNotSendAddresses(AddressListModel& list, const std::vector<std::string>& addresses)
{
    if (addresses.empty())
        return 0;
    StringViewSet set(addresses.size());
    for (const std::string& a : addresses)
        set.Insert(a);
    // Matches are only flagged during the walk; removing rows inside it would shift the rows still
    // to be looked at.
    std::vector<bool> hit(static_cast<std::size_t>(list.GetItemCount()), false);
    int count = 0;
    for (int r = 0; r < list.GetItemCount(); ++r) {
        std::string_view address = list.GetItemText(r, 3);
        // Without the empty test, a blank row in the not-send list would match every row that has
        // no address.
        if (!address.empty() && set.Contains(address)) {
            hit[static_cast<std::size_t>(r)] = true;
            ++count;
        }
    }
    if (count)
        ExcludeRows(list, hit, kMarkNotSend);
    return count;
}

int ApplyNotSendDomains(AddressListModel& list, const std::vector<std::string>& patterns)
{
    if (patterns.empty())
        return 0;
    // Two sets, because a plain "x.com" must not catch "a.x.com" while "*.x.com" catches both.
    StringViewSet exact(patterns.size());      // plain patterns
    StringViewSet wildcard(patterns.size());   // x of "*.x"
    for (const std::string& p : patterns) {
        std::string_view rest = StripWildcardPrefix(p);
        // A shorter rest is the sign that a "*." prefix was cut off.
        if (rest.size() != p.size())
            wildcard.Insert(rest);
        else
            exact.Insert(p);
    }
    std::vector<bool> hit(static_cast<std::size_t>(list.GetItemCount()), false);
    int count = 0;
    for (int r = 0; r < list.GetItemCount(); ++r) {
        std::string_view address = list.GetItemText(r, 3);
        // A list's address is matched before it is checked: ァ (83 40) holds no at sign.
        const std::size_t at = FindSjisByte(address, '@');
        if (address.empty() || at == 0)
            continue;
        // Only the first at sign separates: "a@b@c" has the domain "b@c".
        std::string_view domain = at == std::string_view::npos ? address : address.substr(at + 1);
        // The whole domain is tried against the wildcard set as well, since "*.x" also covers x
        // itself.
        bool match = exact.Contains(domain) || wildcard.Contains(domain);
        // '.' is never a trail byte of a double-byte character, so every '.' starts a suffix.
        for (std::size_t dot = domain.find('.'); !match && dot != std::string_view::npos;
             dot = domain.find('.', dot + 1))
            match = wildcard.Contains(domain.substr(dot + 1));
        if (match) {
            hit[static_cast<std::size_t>(r)] = true;
            ++count;
        }
    }
    if (count)
        ExcludeRows(list, hit, kMarkNotSendDomain);
    return count;
}

} // namespace brl
