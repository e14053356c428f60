// Several files replaced as one (a body's text and its control file): after a kill at any
// moment and the next start, all of them are the old ones or all the new ones.
#pragma once

#include "platform/fs.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

struct FileReplacement {
    std::string path;
    std::string bytes;
};

// Each new file is written whole beside its target under a name of its own, then a journal in
// `journalFolder` (made when missing) is marked ready, and only then do the new files take
// their targets' places; the journal goes last. False, with every target as it was and the
// failure recorded, when a new file cannot be written or the journal cannot be marked; a
// rename that fails after the mark leaves the journal for FinishFileReplacements.
bool ReplaceFilesTogether(std::string_view journalFolder, const std::vector<FileReplacement>& files,
                          FileFailure* failure = nullptr);

// For a start that finds the data folder free: the replacements a kill cut short are
// finished where their journal was marked ready and taken back where it was not.
void FinishFileReplacements(std::string_view journalFolder);

// For tests that stop a replacement where a kill would: called before each new file takes its
// target's place (`path` the target) and before the journal goes (`path` the journal). Returns
// the previous hook; nullptr clears it.
using ReplaceStepHook = std::function<void(const std::string& path)>;
ReplaceStepHook SetReplaceStepHook(ReplaceStepHook hook);

} // namespace brl
