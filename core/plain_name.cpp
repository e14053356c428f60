// Plain names read from files.
#include "core/plain_name.h"

#include "core/sjis.h"
#include "platform/cp932_paths.h"

namespace brl {

bool IsPlainName(std::string_view name)
{
    // A name that is not a whole text would not reach the disk as it reads: the path layer
    // cannot give a lone lead byte or an undefined code a character of its own.
    if (name.empty() || name == "." || name == ".." || !IsWholeCp932(name))
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (IsSjisDoubleByte(name, i)) {
            ++i;
            continue;
        }
        if (name[i] == '/' || name[i] == '\\' || name[i] == '\0')
            return false;
    }
    return true;
}

} // namespace brl
