// A project's merge entries.
#include "addrlist/merge_settings.h"

#include "core/project_record.h"
#include "platform/fs.h"

namespace brl {

std::vector<std::string> MergeEntries(const CProject& project, bool added)
{
    std::vector<std::string> entries;
    // Empty slots are skipped, so a position in the result need not be the slot's index: "a", "",
    // "b" gives "a" at 0 and "b" at 1.
    for (const std::string& path : added ? project.m_mpFile : project.m_mmFile)
        if (!path.empty())
            entries.push_back(path);
    return entries;
}

bool IsValidMergeEntry(const std::string& path, bool csvList)
{
    return csvList ? FileExists(path) : IsDirectory(path);
}

void StoreMergeEntries(CProject& project, const std::vector<std::string>& added,
                       const std::vector<std::string>& removed, bool addedOff, bool removedOff)
{
    auto store = [](auto& slots, const std::vector<std::string>& entries) {
        // Every slot is cleared first, or a shorter new list would leave old entries behind it.
        // Entries beyond the number of slots are dropped silently.
        for (std::string& slot : slots)
            slot.clear();
        std::size_t next = 0;
        for (const std::string& path : entries)
            if (!path.empty() && next < slots.size())
                slots[next++] = path;
    };
    store(project.m_mpFile, added);
    store(project.m_mmFile, removed);
    // The switches are stored inverted: 1 means that this kind of merging is off.
    project.m_mpFileNG = addedOff ? 1 : 0;
    project.m_mmFileNG = removedOff ? 1 : 0;
}

} // namespace brl
