// The words of messages shown at the end of a run nobody may have watched (the program ended
// by a signal or by the desktop session): kept in a file, and told at the next start.
#pragma once

#include <string>
#include <vector>

namespace brl {

// The places the words are kept, in the order they are tried: a file in the program's
// configuration folder, whose room on the disk each start holds so that a full disk does not
// refuse it; a file in the data folder (which may be the one that refused the save).
std::vector<std::string> EndNoticeFiles(const std::string& dataFolder);

// Adds `text` (CP932) to the first place that takes it; a text kept already in this run is
// not kept again. Where no place takes it, it goes to the standard error, which the desktop
// session's log keeps; false then.
bool KeepEndNotice(const std::string& text, const std::string& dataFolder);

// At start: the words the last run kept (empty when none). Their files go, and the room for
// this run's words is held again; this run keeps its own words anew.
std::string TakeEndNotice(const std::string& dataFolder);

// The start-up message that tells the words the last run kept.
std::string EndNoticeMessage(const std::string& kept);

} // namespace brl
