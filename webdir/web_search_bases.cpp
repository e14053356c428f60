// The web-directory base addresses in the profile.
#include "webdir/web_search_bases.h"

#include "platform/profile.h"

namespace brl {

bool IsWebSearchBase(std::string_view address)
{
    if (address.empty())
        return true;
    std::string_view rest;
    if (address.starts_with("http://"))
        rest = address.substr(7);
    else if (address.starts_with("https://"))
        rest = address.substr(8);
    else
        return false;
    if (rest.empty() || rest.front() == '/')
        return false;
    for (unsigned char c : address)
        if (c <= 0x20 || c >= 0x7F)
            return false;
    return true;
}

WebSearchBases LoadWebSearchBases()
{
    WebSearchBases bases;
    for (int i = 0; i < kWebSearchBaseCount; ++i) {
        std::string value = GetProfileString(kWebSearchSection, kWebSearchBaseKeys[i]);
        if (IsWebSearchBase(value))
            bases[i] = std::move(value);
    }
    return bases;
}

bool SaveWebSearchBases(const WebSearchBases& bases)
{
    bool ok = true;
    for (int i = 0; i < kWebSearchBaseCount; ++i)
        ok = WriteProfileString(kWebSearchSection, kWebSearchBaseKeys[i], bases[i]) && ok;
    return ok;
}

} // namespace brl
