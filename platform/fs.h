// Every file-system call of the program. Paths are CP932 with '/' separators; they are
// converted to UTF-8 only at the system call. Nothing here throws: failures return
// false / -1 and leave errno telling why.
//
// Opening an existing file falls back to a case-insensitive match of its name (and of
// missing folder names) when the exact spelling does not exist, as the data came from a
// case-insensitive file system; see ResolveExistingPath. Writing to a path whose exact
// name is missing but whose case-variant exists replaces that existing file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct stat;

namespace brl {

// Keeps `fd`, a descriptor just opened with O_NONBLOCK (so that a pipe in place of a file never
// held the open), where it names a regular file: its status in `st`, O_NONBLOCK taken off, `fd`
// returned. Otherwise closes it and returns -1 with errno EISDIR for a folder, ENODEV for a pipe
// or a device, or the error of a failed fstat. -1 for `fd` < 0, errno as the open left it.
int KeepIfRegularFile(int fd, struct stat& st);

// CP932 path to the UTF-8 path the system call takes, and back (for names read from disk).
std::string ToSystemPath(std::string_view path);
std::string FromSystemPath(std::string_view utf8Path);

// The existing file or folder at `path`: the path itself when it exists, else the entry
// whose name matches case-insensitively (ASCII letters only, as on Windows), else `path`.
std::string ResolveExistingPath(std::string_view path);

// ---- Tests of files ----

// True when `path` is not empty and names a readable regular file (not a folder, a device, a pipe).
bool FileExists(std::string_view path);

// True when `path` names a folder.
bool IsDirectory(std::string_view path);

// True when `path` names anything (file or folder).
bool PathExists(std::string_view path);

// Size in bytes, -1 when the file cannot be found.
std::int64_t GetFileSize(std::string_view path);

// Last-write time in seconds since the epoch, -1 when the file cannot be found.
std::int64_t GetModifiedTime(std::string_view path);
// The same in nanoseconds: a change within the same second still shows.
std::int64_t GetModifiedTimeNs(std::string_view path);

// Creation (birth) time in seconds since the epoch where the file system records one,
// else the last-write time; -1 when the file cannot be found.
std::int64_t GetCreationTime(std::string_view path);

// Sets the last-write time (seconds since the epoch); the last-access time stays.
// A creation time cannot be set on Linux.
bool SetModifiedTime(std::string_view path, std::int64_t seconds);

// ---- Reading and writing whole files ----

// Reads the whole file into `out` (replacing it). An empty file gives true and "".
bool ReadWholeFile(std::string_view path, std::string& out);
// The same for a file read among many (a search of a folder's mails): the bytes its size gave
// when it was opened, in one read where the system gives them at once, so that a file costs
// an open, an fstat, a read and a close. Anything but a regular file gives false.
bool ReadWholeFileAsOpened(std::string_view path, std::string& out);
// The same, `opened` told the file's size before any byte of it is held (it may wait, so that
// a reader of many files keeps a bound on the bytes it holds at once); when it returns false
// not a byte is read and the call gives false.
bool ReadWholeFileAsOpened(std::string_view path, std::string& out, const std::function<bool(std::uint64_t size)>& opened);

// Reads the whole file in pieces, handing each in order to `take` with the file's size as it
// stood when opened (a hint: the file may change while read). `take` returns how many bytes at
// the end of the piece it leaves (at most a few, such as a character the piece cuts): they
// begin the next piece, or, at the end of the file, are handed once more alone with `atEnd`.
// kStopReading stops the reading. A piece holds at most `pieceBytes` besides what was left.
// False when the file cannot be opened or read, or when the reading was stopped.
inline constexpr std::size_t kStopReading = static_cast<std::size_t>(-1);
bool ReadFilePieces(
    std::string_view path, std::size_t pieceBytes,
    const std::function<std::size_t(std::string_view piece, std::uint64_t fileSize, bool atEnd)>& take);

// Reads at most `length` bytes from `offset` on into `out` (fewer at the end of the file),
// for readers that stop early in a large file.
bool ReadFileRange(std::string_view path, std::int64_t offset, std::size_t length, std::string& out);
// Writes `bytes` as the whole file: a temporary file with a unique name in the same
// folder is written, flushed to disk (fsync) and renamed over the target, and then the
// folder is flushed too, so that the new name survives a machine stop once this returns.
// On a failure before the rename the old file stays intact and the temporary file is
// removed; when only the folder's flush fails, the new file is in place but perhaps not on
// the disk, and false is returned all the same. A read-only target (no owner write bit) is
// refused with EACCES, as Windows refuses it. The new file gets `mode`, narrowed by the old
// file's permission bits when it replaces one (a 0600 file stays 0600). A symbolic link at
// `path` is followed: its target is replaced.
//
// The temporary file's name carries the writer's process id: the first save of a process
// into a folder removes the temporary files there whose writer no longer runs (a save
// killed before its rename), see RemoveStaleSaveFiles.
bool WriteFileAtomic(std::string_view path, std::string_view bytes, unsigned mode = 0644);

// WriteFileAtomic in its two halves, for a caller that must record something once the new
// bytes are safe and before they take the old file's place (a journal may name a new file
// only when that file is whole on the disk). A staged file that is not committed is removed
// when the object goes.
class StagedFile {
public:
    StagedFile();
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // WriteFileAtomic up to its rename: the bytes are in a temporary file beside `path` and on
    // the disk; `path` is not touched yet. False with errno set, and nothing left behind.
    bool Write(std::string_view path, std::string_view bytes, unsigned mode = 0644);
    // The rename over `path` and the flush of its folder; false with errno set. After a failed
    // rename the old file stays; Renamed() tells whether the new file is in place all the same
    // (only the folder's flush failed).
    bool Commit();
    bool Renamed() const { return m_renamed; }

private:
    struct Pending;
    std::unique_ptr<Pending> m_pending;
    bool m_renamed = false;
};

// Removes from `folder` (with `recursive`, from every folder below it too, links not
// followed) the temporary files of saves whose process no longer runs. A file whose writer
// still runs is never touched; a temporary file of an older version, which names no
// process, is removed once it has not changed for ten minutes. For the start of the program.
void RemoveStaleSaveFiles(std::string_view folder, bool recursive);

// Writes a scratch file (decoded attachments, display pages) as a new file in place of any
// old one (a symbolic link there is replaced, not followed), without the temporary name and
// the flush of WriteFileAtomic. Mode 0600: what a mail holds is the user's alone.
bool WriteScratchFile(std::string_view path, std::string_view bytes);
// Appends `bytes` whole to the file, creating it with `mode` when missing (logs): an append cut
// short, as on a full disk, is taken back (AppendWholeToFd).
bool AppendToFile(std::string_view path, std::string_view bytes, unsigned mode = 0644);

// Appends all of `bytes` to the open file `fd`, which holds the file at `path` (named to the
// fault hook as a Write step): for logs and journals kept open while they grow. A write that
// fails part way, as on a full disk, is taken back, so that the file still ends with the last
// whole append. False with errno set on failure. `size`, when given, is the file's length as
// the caller keeps it (-1: not known yet, asked of the file once); it follows each append, so
// that a file appended to for every mail is not asked its length every time.
bool AppendWholeToFd(int fd, std::string_view bytes, const std::string& path, long long* size = nullptr);
// Forces the written data of the open file at `path` to the disk (a Sync step for the fault
// hook); false with errno set.
bool SyncFd(int fd, const std::string& path);
// "<path>\n<the system's text for err>", for a message naming the file that could not be written.
std::string FileErrorText(std::string_view path, int err);
// What the user is told of a failed save: the program's own `message`, then the file and the
// system's reason for `err` on lines of their own; a message that names the file already is
// followed by the reason alone. Every message of a file that could not be written is made here.
std::string SaveFailureText(std::string_view message, std::string_view path, int err);

// A save that failed, kept for the message shown later: the file and the errno value (0 when
// no file failed, as when a file's contents were refused).
struct FileFailure {
    std::string path;
    int err = 0;
};
// Records the calling thread's errno for `path` into `failure` (when given) and returns false:
// `return NoteFileFailure(failure, path);` right after the call that failed.
bool NoteFileFailure(FileFailure* failure, std::string_view path);
// SaveFailureText of a recorded failure; the message alone when no file failed.
std::string SaveFailureText(std::string_view message, const FileFailure& failure);

// Creates a new empty file with a unique name "<prefix>XXXXXX<suffix>" in `folder`
// (exclusive create, mode 0600) for per-operation scratch files; its path goes to `path`.
bool CreateUniqueFile(std::string_view folder, std::string_view prefix, std::string_view suffix,
                      std::string& path);

// Creates a new empty folder with a unique name "<prefix>XXXXXX" in `folder` (mode 0700),
// for the files one view or one operation writes and removes as a whole; its path goes to
// `path`.
bool CreateUniqueDirectory(std::string_view folder, std::string_view prefix, std::string& path);

// ---- Folders ----

// Creates one folder; true when the folder exists afterwards.
bool CreateDirectory(std::string_view path, unsigned mode = 0755);

// Creates the folder and every missing parent; true when it exists afterwards.
bool CreateDirectories(std::string_view path, unsigned mode = 0755);

// Removes an empty folder.
bool RemoveDirectory(std::string_view path);

// Removes `path` and everything in it, without following symbolic links. Refuses (EPERM)
// anything that is not strictly below the folder `root` (both compared after resolving
// links), so nothing is ever bulk-deleted outside the data folder.
bool RemoveDirectoryTree(std::string_view path, std::string_view root);

// Removes everything inside the folder `path` and keeps the folder; same rule on `root`.
bool EmptyDirectory(std::string_view path, std::string_view root);

enum class ListFilter { All, FilesOnly, FoldersOnly };

// Names (CP932, without folder, sorted by byte value) of the entries of `folder`, except
// "." "..", the ".hidden" list and the program's own leftover temporary files. `pattern`
// is a wildcard like "*.txt" or "A_*.eml" ('*' any run, '?' one character, CP932 double-
// byte characters counted as one), matched without regard to ASCII case; empty, "*" and
// "*.*" match everything. Names that CP932 cannot hold are left out (they could not be
// opened through a CP932 path).
bool ListDirectory(std::string_view folder, std::vector<std::string>& names,
                   ListFilter filter = ListFilter::All, std::string_view pattern = {});

// True when `name` matches the wildcard `pattern` as ListDirectory matches it.
bool MatchWildcard(std::string_view pattern, std::string_view name);

// ---- Files ----

// Removes a file. A read-only file is refused (EACCES), as Windows refuses it.
bool RemoveFile(std::string_view path);

// Renames/moves a file or folder, replacing an existing target file. Moves across file
// systems are done by copying. The hidden mark moves with the file.
bool RenameFile(std::string_view from, std::string_view to);

// The same, but fails with EEXIST when the target exists (checked atomically).
bool RenameFileNoReplace(std::string_view from, std::string_view to);

// Makes `link` a symbolic link to `target`, replacing a link or file already there (never a
// folder); the swap is a rename, so a reader never finds the name missing.
bool MakeSymbolicLink(std::string_view target, std::string_view link);

// Copies a file atomically (temporary file + fsync + rename). With `overwrite` false it
// fails with EEXIST when the target exists. The permission bits and the hidden mark are
// copied, as Windows copies attributes. A read-only target is refused (EACCES).
bool CopyFile(std::string_view from, std::string_view to, bool overwrite = true);
// CopyFile into a folder the user chose, where names compare as the file system compares
// them: the target is `to` exactly, never a file whose name differs from it in case.
bool CopyFileExactName(std::string_view from, std::string_view to, bool overwrite);
// FileExists for exactly that name.
bool FileExistsExactName(std::string_view path);

// ---- Attributes ----

// The hidden attribute: the name listed in the ".hidden" file of the file's folder (one
// UTF-8 name per line, as Linux file managers read it). A file created later under a
// name still listed is unmarked, so a new file is never born hidden.
bool SetHidden(std::string_view path, bool hidden);
bool IsHidden(std::string_view path);

// Marks or unmarks many names (CP932, without folder) of one folder with one rewrite of
// its ".hidden" file.
bool SetHiddenMany(std::string_view folder, const std::vector<std::string>& names, bool hidden);

// The names (CP932) listed hidden in `folder`, for listing many files at once.
std::unordered_set<std::string> ReadHiddenNames(std::string_view folder);

// Read-only is the absence of write permission: set removes every write bit, clear adds
// the owner's write bit.
bool SetReadOnly(std::string_view path, bool readOnly);
bool IsReadOnly(std::string_view path);

// Sets the permission bits (e.g. 0600 for files holding passwords).
bool SetFileMode(std::string_view path, unsigned mode);
// The permission bits of an existing file; false when it cannot be examined.
bool GetFileMode(std::string_view path, unsigned& mode);
// Whether any execute bit is set; ClearExecuteBits takes them all away (true when none is left).
bool HasExecuteBit(std::string_view path);
bool ClearExecuteBits(std::string_view path);

// ---- Fault injection for tests ----

enum class WriteStep { Open, Write, Sync, Rename, SyncFolder };

// When set, called before each step of an atomic write (WriteFileAtomic, CopyFile, the
// ".hidden" rewrite; SyncFolder is the flush of the folder after the rename); returning
// false makes that step fail with EIO. Returns the previous hook. Pass nullptr to clear.
using WriteFaultHook = std::function<bool(WriteStep step, const std::string& path)>;
WriteFaultHook SetWriteFaultHook(WriteFaultHook hook);

} // namespace brl
