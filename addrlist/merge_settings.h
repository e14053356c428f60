// A project's merge entries: the CSV files or folders whose rows are added to its address
// list and those whose addresses are taken out of it, as the merge dialog edits them.
#pragma once

#include <string>
#include <vector>

class CProject;

namespace brl {

// The most entries of each kind.
inline constexpr int kMaxMergeEntries = 10;

// The non-empty added (`added` true) or removal entries of the project, in index order.
std::vector<std::string> MergeEntries(const CProject& project, bool added);

// An entry the loader can read: an existing file for a CSV list, a folder for a folder list.
bool IsValidMergeEntry(const std::string& path, bool csvList);

// Clears all entries, then stores the given ones from index 0 on in their order (at most
// kMaxMergeEntries each; empty ones take no place) and the two switches.
void StoreMergeEntries(CProject& project, const std::vector<std::string>& added,
                       const std::vector<std::string>& removed, bool addedOff, bool removedOff);

} // namespace brl
