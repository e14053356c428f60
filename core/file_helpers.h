// Path pieces, the settings and temporary folders, small file tests, the copy lists, the
// confirmed copy and the recovery of a stored mail file whose state (and name) changed.
// Paths use '/' as separator. FileExists, IsDirectory and ReadWholeFile are the ones of
// platform/fs.h (namespace brl).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// ---- Path pieces ----

// File title, dot and extension ("/a/b.txt" -> "b.txt").
std::string GetFileNameFromPath(std::string_view path);
// The folder without its closing '/' ("/a/b.txt" -> "/a"); empty for a bare name.
std::string GetFolderFromPath(std::string_view path);
// The file title without extension ("/a/b.txt" -> "b").
std::string GetFileTitleFromPath(std::string_view path);
// The extension without its dot; empty when the file name has none.
std::string GetExtensionFromPath(std::string_view path);
// The name without the blanks and dots that end it, which Windows drops and which must not
// hide an extension ("run.desktop " -> "run.desktop").
std::string_view TrimTrailingBlanksAndDots(std::string_view name);

// The folder of the files that ship with the program (help, emoji, samples).
std::string GetModuleFolder();
// The executable's full path.
std::string GetModulePath();

// A 64-bit FNV-1a hash of the bytes, the same in every run: it tells files apart by their
// content and keeps names made from long texts unique when they are shortened.
std::uint64_t HashBytes(std::string_view bytes);

// ---- Folders ----

// "<data home>/Mardolin", created when it is not a folder yet.
std::string GetSettingsFolder();
// "<data folder>/Temp/" once the data folder is known, else the system's temporary folder (with
// a closing '/'); MakeTempFilePath: there, `name` made this run's own (RunOwnName).
std::string GetTempFolder();
std::string MakeTempFilePath(std::string_view name);
// The system's temporary folder followed by `name`.
std::string MakeSystemTempPath(std::string_view name);
// "<data folder>/Temp/DD-<run>" and "<data folder>/Temp/ICON-<run>", created when missing.
std::string GetTempDDFolder();
std::string GetTempIconFolder();
// True when the folder holds a subfolder.
bool HasSubfolders(std::string_view folder);
// "<data folder>/copyf.txt" when `first` is not 0, else "<data folder>/copyt.txt".
std::string GetCopyListPath(int first);
// True when a paste has something to take (copyt.txt, or else copyf.txt, exists and is not
// empty) or something to say (the last copy failed).
bool CopyListsPresent();
// Writes what a paste is to take into the copy list GetCopyListPath(first) and removes the
// other one. False, after a message naming the file and the system's reason, when the list
// could not be written; then nothing is left to paste, not even an older copy (its files
// are removed where they can be, and a paste refuses until a copy succeeds).
bool WriteCopyList(int first, std::string_view text);
// Removes both copy lists and forgets a failed copy: a run starts with nothing to paste.
void ClearCopyLists();
// A paste after a failed copy: says that there is nothing to paste, and why, and returns
// true; false when the last copy did not fail.
bool RefusePasteAfterFailedCopy();

// ---- Files ----

// Size in bytes; 0 when the file cannot be read.
long long GetFileSizeOf(std::string_view path);
// Last-write time; -1 when the file cannot be found.
std::time_t GetFileWriteTime(std::string_view path);
// show = 0 hides the file (the folder's .hidden list), 1 shows it again.
bool SetFileHidden(std::string_view path, int show);
bool IsFileHidden(std::string_view path);
// For the trash (1030) and spam (1031) lists only: the file's write time becomes `now`
// (the clock's when not given).
void TouchListFile(std::string_view path, int listId, std::time_t now = -1);
// True when the file begins with "GIF87a" (any case).
bool IsGif87File(std::string_view path);
// Copies, asking before it replaces an existing target; a failure is shown with the
// system's reason. True on success. With `exactName` (a folder the user chose) a file whose
// name differs from the target's only in case is another file.
bool CopyFileWithConfirm(std::string_view source, std::string_view target, bool exactName = false);
// A stored mail path whose file was renamed for a state change: finds the single file of
// the same base name with other state characters and gives it `path` again. False when
// none or more than one exists.
bool RecoverRenamedItemFile(const std::string& path);
// 1 when either is empty, else the case-insensitive comparison with a trailing '/' added.
int CompareFolderUrls(std::string_view a, std::string_view b);

// The system's text for an error number, CP932 (brl::ErrnoText under the program's name).
std::string GetLastErrorText(int error);
// The same for the calling thread's errno.
std::string GetLastErrorText();

namespace brl {

// The data folder ("<settings>/Brelvane"); the main window sets it while it initialises
// and the temporary folders are derived from it. Empty until set.
void SetDataFolderPath(const std::string& path);
std::string GetDataFolderPath();

} // namespace brl
