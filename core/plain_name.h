// The one test a name read from a file passes before it becomes part of a path: a plain name
// that stays inside the folder it is joined to.
#pragma once

#include <string_view>

namespace brl {

// Not empty, not "." or "..", a whole CP932 text (no lead byte without its trail, no byte CP932
// leaves undefined), and no '/', no '\\' (Shift-JIS aware: a trail byte 0x5C is part of its
// character), no NUL. Takes the name as read, after any decoding of its file.
bool IsPlainName(std::string_view name);

} // namespace brl
