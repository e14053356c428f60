// Plain names read from files.
#include "core/plain_name.h"

#include "core/sjis.h"

namespace brl {

bool IsPlainName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (IsSjisDoubleByte(name, i)) {
            ++i;
            continue;
        }
        // A lead byte with nothing after it ends the name: it cannot hide a separator.
        if (name[i] == '/' || name[i] == '\\' || name[i] == '\0')
            return false;
    }
    return true;
}

} // namespace brl
