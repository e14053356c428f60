// The stored form of mail file names.
#include "core/mail_state_names.h"

#include "core/sjis.h"

#include <cctype>

namespace brl {

std::string_view MailIdentityTitle(std::string_view title)
{
    constexpr std::string_view kStateMax = "15181111";
    constexpr std::size_t kState = kStateMax.size();
    // char-start: a '_' that is a second byte follows a lead byte, no counter digit (below)
    if (title.size() < 3 + 1 + kState || title[title.size() - kState - 1] != '_')
        return {};
    const std::string_view state = title.substr(title.size() - kState);
    for (std::size_t i = 0; i < kState; ++i)
        if (state[i] < '0' || state[i] > kStateMax[i])
            return {};
    const std::size_t underscore = title.size() - kState - 1;
    // The counter's first digit starts a character: a Shift-JIS title may end in a character
    // whose second byte is a hex digit (ア 83 41).
    if (!IsSjisCharStart(title, underscore - 2))
        return {};
    for (const char c : title.substr(underscore - 2, 2))
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
    return title.substr(0, underscore - 2);
}

std::string_view MailStateBlock(std::string_view name)
{
    constexpr std::size_t kExtension = 4;   // ".eml"
    if (name.size() < kExtension || name[name.size() - kExtension] != '.'
        || MailIdentityTitle(name.substr(0, name.size() - kExtension)).empty())
        return {};
    return name.substr(name.size() - kExtension - 8, 8);
}

} // namespace brl
