// Several files replaced as one, through a journal that names each new file and its target.
#include "store/files_together.h"

#include "core/file_helpers.h"
#include "platform/paths.h"
#include "platform/textio.h"

#include <cerrno>
#include <utility>

namespace brl {

namespace {

// A journal's first line: "prepare" while the new files are being written (a kill then leaves
// the old files, and the new ones go), "ready" once they are all whole (the renames then finish).
constexpr std::string_view kPrepare = "prepare";
constexpr std::string_view kReady = "ready";

std::string JournalText(std::string_view state, const std::vector<std::pair<std::string, std::string>>& moves)
{
    CrLfWriter out;
    out.Line(state);
    for (const auto& [from, to] : moves)
        out.Line(from).Line(to);
    return out.Text();
}

// The pairs (new file, target) of a journal; false when it names none or is cut short.
bool ReadJournal(std::string_view path, bool& ready, std::vector<std::pair<std::string, std::string>>& moves)
{
    LineReader reader;
    if (!reader.Open(path))
        return false;
    std::string line;
    if (!reader.NextLine(line, LineReader::kNoLimit))
        return false;
    ready = line == kReady;
    std::string to;
    while (reader.NextLine(line, LineReader::kNoLimit)) {
        if (!reader.NextLine(to, LineReader::kNoLimit))
            return false;
        moves.emplace_back(line, to);
    }
    return !moves.empty();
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
bool MoveNewFiles(const std::vector<std::pair<std::string, std::string>>& moves, FileFailure* failure)
{
    bool whole = true;
    for (const auto& [from, to] : moves) {
        if (!PathExists(from))
            continue;
        Step(to);
        if (!RenameFile(from, to))
            whole = NoteFileFailure(failure, to) && whole;
    }
    return whole;
}

} // namespace

bool ReplaceFilesTogether(std::string_view journalFolder, const std::vector<FileReplacement>& files,
                          FileFailure* failure)
{
    std::string journal;
    if (!CreateDirectories(journalFolder, 0700) || !CreateUniqueFile(journalFolder, "", ".jnl", journal))
        return NoteFileFailure(failure, journalFolder);
    // The new files carry the journal's unique part and the prefix that hides the program's
    // own temporary files from listings; their name is no atomic write's, so no clean-up of
    // those takes one while its journal may still need it.
    const std::string stem = GetFileNameFromPath(journal).substr(0, 6);
    std::vector<std::pair<std::string, std::string>> moves;
    for (std::size_t i = 0; i < files.size(); ++i)
        moves.emplace_back(JoinPath(GetFolderFromPath(files[i].path), ".~brl-together-" + stem + "-" + std::to_string(i)),
                           files[i].path);
    auto giveUp = [&](std::string_view path) {
        NoteFileFailure(failure, path);
        for (const auto& move : moves)
            RemoveFile(move.first);
        RemoveFile(journal);
        return false;
    };
    if (!WriteFileAtomic(journal, JournalText(kPrepare, moves)))
        return giveUp(journal);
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
    if (!WriteFileAtomic(journal, JournalText(kReady, moves)))
        return giveUp(journal);
    if (!MoveNewFiles(moves, failure))
        return false;
    Step(journal);
    RemoveFile(journal);
    return true;
}

ReplaceStepHook SetReplaceStepHook(ReplaceStepHook hook)
{
    return std::exchange(StepHook(), std::move(hook));
}

void FinishFileReplacements(std::string_view journalFolder)
{
    std::vector<std::string> names;
    ListDirectory(journalFolder, names, ListFilter::FilesOnly, "*.jnl");
    for (const std::string& name : names) {
        const std::string journal = JoinPath(journalFolder, name);
        bool ready = false;
        std::vector<std::pair<std::string, std::string>> moves;
        if (ReadJournal(journal, ready, moves)) {
            if (ready) {
                if (!MoveNewFiles(moves, nullptr))
                    continue;   // tried again at the next start
            } else {
                for (const auto& move : moves)
                    RemoveFile(move.first);
            }
        }
        RemoveFile(journal);
    }
}

} // namespace brl
