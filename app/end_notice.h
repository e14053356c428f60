// The words of messages shown at the end of a run nobody may have watched (the program ended
// by a signal or by the desktop session): kept in a file, and told at the next start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brl {

// What one place may hold: the program keeps there at most this many bytes (tens of messages
// of a sentence, a path and a reason), and the next start reads no more of it.
inline constexpr std::int64_t kEndNoticeBytes = 65536;

// The places the words are kept, in the order they are tried: a file in the program's
// configuration folder, whose room on the disk each start holds so that a full disk does not
// refuse it; a file in the data folder (which may be the one that refused the save).
std::vector<std::string> EndNoticeFiles(const std::string& dataFolder);

// Adds `text` (CP932) whole to the first place that takes it; a text kept already in this run
// is not kept again. Where no place takes it, it goes to the standard error, which the desktop
// session's log keeps; false then.
bool KeepEndNotice(const std::string& text, const std::string& dataFolder);

// What the last run kept, as the next start finds it.
struct KeptEndNotice {
    std::string words;                // CP932, "\n" line ends; a place read in part names itself
    std::vector<std::string> notes;   // each place that holds something else than the words, once
    std::vector<std::string> read;    // the places the words were read from

    bool Empty() const { return words.empty() && notes.empty(); }
};

// At start: the words the last run kept, at most kEndNoticeBytes of each place. Only a regular
// file is read (a link, a pipe, a folder is left where it is and named); nothing is removed.
// This run keeps its own words anew from here on.
KeptEndNotice ReadEndNotice(const std::string& dataFolder);

// Once the user has seen the words (the start-up message answered): the places read go, and
// the room for this run's words is held again. A start ended before that leaves them for the
// next one.
void ForgetEndNotice(const KeptEndNotice& kept, const std::string& dataFolder);

// The start-up message that tells what the last run kept.
std::string EndNoticeMessage(const KeptEndNotice& kept);

} // namespace brl
