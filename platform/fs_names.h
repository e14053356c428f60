// Folder entries whose names the program cannot hold: CP932 has no character for part of the
// name, so the listings leave them out and imports report how many they passed over.
#pragma once

#include "platform/fs.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

// The entries of `folder` of the kind `filter` asks for, matching one of `patterns`, that
// ListDirectory leaves out because CP932 cannot hold their names; 0 when the folder cannot
// be listed.
int CountUnrepresentableNames(std::string_view folder, ListFilter filter,
                              std::initializer_list<std::string_view> patterns);

// The names of those entries (every pattern: "*") as Utf8ToReadableCp932 writes them, sorted:
// for telling the user only, since no such name opens the entry.
std::vector<std::string> UnrepresentableNames(std::string_view folder, ListFilter filter,
                                              std::initializer_list<std::string_view> patterns = {"*"});

} // namespace brl
