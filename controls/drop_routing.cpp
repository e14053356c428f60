// Drop answers of the list and edit controls.
#include "controls/drop_routing.h"

#include <algorithm>
#include <array>

namespace brl {

// Decides how the list and edit controls answer a drag, and passes dropped file names to a
// handler. The answers depend only on their arguments; in a list, files take precedence over text,
// and Shift matters for files alone. RouteDroppedFiles runs separately, at the drop.
int ListDropEffect(bool hasFiles, bool hasText, bool shiftHeld)
{
    if (hasFiles)
        return shiftHeld ? kDropEffectMove : kDropEffectCopy;
    return hasText ? kDropEffectCopy : kDropEffectNone;
}

int EditDropEffect(bool hasFiles, bool hasText)
{
    return hasFiles || hasText ? kDropEffectCopy : kDropEffectNone;
}

bool IsFileDropEditId(int controlId)
{
    static constexpr std::array<int, 9> kIds{6016, 6046, 6003, 6078, 6012, 6524, 9005, 9153, 9162};
    return std::find(kIds.begin(), kIds.end(), controlId) != kIds.end();
}

int RouteDroppedFiles(const std::vector<std::string>& names, const std::function<int(const std::string&)>& handler)
{
    int calls = 0;
    for (const std::string& name : names) {
        // An empty name ends the drop; names after it are not handed on.
        if (name.empty())
            break;
        // Counted before the answer is known, so the call that returns 0 is included: if the
        // second of three names gets 0, the result is 2.
        ++calls;
        if (!handler || handler(name) == 0)
            break;
    }
    return calls;
}

} // namespace brl
