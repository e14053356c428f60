// Several files replaced as one, through a journal that names each new file and its target.
#include "store/files_together.h"

#include "core/file_helpers.h"
#include "platform/paths.h"
#include "platform/textio.h"

#include <cerrno>
#include <utility>

namespace brl {

namespace {

// A journal is "<unique>.prep" while the new files are being written (a kill then leaves the
// old files, and the new ones go) and is renamed "<unique>.jnl" once they are all whole (the
// renames then finish). A journal cut short names fewer new files than were meant; none of
// them is written before the journal is whole.
constexpr std::string_view kPrepared = ".prep";
constexpr std::string_view kReady = ".jnl";

using Moves = std::vector<std::pair<std::string, std::string>>;

// The pairs (new file, target) of a journal, a line each.
Moves ReadJournal(std::string_view path)
{
    Moves moves;
    LineReader reader;
    if (!reader.Open(path))
        return moves;
    std::string from, to;
    while (reader.NextLine(from, LineReader::kNoLimit) && reader.NextLine(to, LineReader::kNoLimit))
        moves.emplace_back(from, to);
    return moves;
}

ReplaceStepHook& StepHook()
{
    static ReplaceStepHook hook;
    return hook;
}

void Step(const std::string& path)
{
    if (StepHook())
        StepHook()(path);
}

// Each new file is renamed over its target; one already moved is gone and passes.
bool MoveNewFiles(const Moves& moves, FileFailure* failure)
{
    bool whole = true;
    for (const auto& [from, to] : moves) {
        Step(to);
        if (!RenameFile(from, to) && (errno != ENOENT || PathExists(from)))
            whole = NoteFileFailure(failure, to) && whole;
    }
    return whole;
}

void RemoveNewFiles(const Moves& moves)
{
    for (const auto& move : moves)
        RemoveFile(move.first);
}

} // namespace

bool ReplaceFilesTogether(std::string_view journalFolder, const std::vector<FileReplacement>& files,
                          FileFailure* failure)
{
    std::string prepared;
    if ((!IsDirectory(journalFolder) && !CreateDirectories(journalFolder, 0700)) ||
        !CreateUniqueFile(journalFolder, "", kPrepared, prepared))
        return NoteFileFailure(failure, journalFolder);
    // The new files carry the journal's unique part and the prefix that hides the program's
    // own temporary files from listings; their name is no atomic write's, so no clean-up of
    // those takes one while its journal may still need it.
    const std::string stem = GetFileNameFromPath(prepared).substr(0, 6);
    Moves moves;
    CrLfWriter journal;
    for (std::size_t i = 0; i < files.size(); ++i) {
        moves.emplace_back(JoinPath(GetFolderFromPath(files[i].path), ".~brl-together-" + stem + "-" + std::to_string(i)),
                           files[i].path);
        journal.Line(moves.back().first).Line(moves.back().second);
    }
    auto giveUp = [&](std::string_view path) {
        NoteFileFailure(failure, path);
        RemoveNewFiles(moves);
        RemoveFile(prepared);
        return false;
    };
    // Nothing else is written before this journal is whole; a kill cut it short harms nothing.
    if (!WriteScratchFile(prepared, journal.Text()))
        return giveUp(prepared);
    for (std::size_t i = 0; i < files.size(); ++i) {
        // As an atomic write: a read-only target is refused, and a new file is no more open
        // than the one it replaces.
        unsigned mode = 0644;
        if (GetFileMode(files[i].path, mode) && !(mode & 0200)) {
            errno = EACCES;
            return giveUp(files[i].path);
        }
        // The failure names the file the user knows, not its hidden stand-in.
        if (!WriteFileAtomic(moves[i].first, files[i].bytes, mode & 0644))
            return giveUp(files[i].path);
    }
    const std::string ready = JoinPath(journalFolder, stem + std::string(kReady));
    Step(ready);
    if (!RenameFile(prepared, ready))
        return giveUp(prepared);
    if (!MoveNewFiles(moves, failure))
        return false;
    Step(ready);
    RemoveFile(ready);
    return true;
}

void FinishFileReplacements(std::string_view journalFolder)
{
    std::vector<std::string> names;
    ListDirectory(journalFolder, names, ListFilter::FilesOnly, "*" + std::string(kPrepared));
    for (const std::string& name : names) {
        const std::string journal = JoinPath(journalFolder, name);
        RemoveNewFiles(ReadJournal(journal));
        RemoveFile(journal);
    }
    names.clear();
    ListDirectory(journalFolder, names, ListFilter::FilesOnly, "*" + std::string(kReady));
    for (const std::string& name : names) {
        const std::string journal = JoinPath(journalFolder, name);
        if (MoveNewFiles(ReadJournal(journal), nullptr))
            RemoveFile(journal);   // else tried again at the next start
    }
}

ReplaceStepHook SetReplaceStepHook(ReplaceStepHook hook)
{
    return std::exchange(StepHook(), std::move(hook));
}

} // namespace brl
