// Path pieces, the program's folders, small file tests, copy lists, the confirmed copy and
// the recovery of renamed mail files.
#include "core/file_helpers.h"

#include "core/mail_state_names.h"
#include "core/sjis.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/run_id.h"
#include "platform/sjis_literal.h"
#include "platform/system_text.h"

#include <cerrno>
#include <mutex>
#include <vector>

namespace {

// Guards g_dataFolder. The getter copies the string while it holds the lock, so a caller's copy is
// unaffected by a later SetDataFolderPath.
std::mutex g_dataFolderMutex;
std::string g_dataFolder;

// Offset of the file-name part: after the last '/'.
std::size_t FileNameStart(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// Offset of the extension's dot inside the file-name part, or npos.
std::size_t ExtensionDot(std::string_view path)
{
    const std::size_t start = FileNameStart(path);
    const std::size_t dot = path.rfind('.');
    // A dot that belongs to a folder does not count: in "/a.b/c" the dot is at 2 and the name
    // starts at 5, so there is no extension.
    return (dot == std::string_view::npos || dot < start) ? std::string_view::npos : dot;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CompareTextNoCase(a, b) == 0;
}

bool NonEmptyFile(const std::string& path)
{
    return brl::FileExists(path) && brl::GetFileSize(path) > 0;
}

} // namespace

// `unsigned char` keeps bytes from 0x80 up from being sign-extended into the high bits, and the
// unsigned product wraps modulo 2^64 by definition. The result therefore does not depend on the
// signedness of char. Empty input gives the starting value.
std::uint64_t HashBytes(std::string_view bytes)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

namespace brl {

void SetDataFolderPath(const std::string& path)
{
    std::lock_guard lock(g_dataFolderMutex);
    g_dataFolder = path;
}

std::string GetDataFolderPath()
{
    std::lock_guard lock(g_dataFolderMutex);
    return g_dataFolder;
}

} // namespace brl

std::string GetFileNameFromPath(std::string_view path)
{
    return std::string(path.substr(FileNameStart(path)));
}

std::string GetFolderFromPath(std::string_view path)
{
    const std::size_t start = FileNameStart(path);
    return start == 0 ? std::string() : std::string(path.substr(0, start - 1));
}

// The last dot decides: "a.tar.gz" has the title "a.tar" and the extension "gz", and ".x" has an
// empty title.
std::string GetFileTitleFromPath(std::string_view path)
{
    const std::size_t start = FileNameStart(path);
    const std::size_t dot = ExtensionDot(path);
    return std::string(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
}

std::string GetExtensionFromPath(std::string_view path)
{
    const std::size_t dot = ExtensionDot(path);
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

// The result is a view into the caller's text and must not outlive it. A name made of blanks and
// dots alone becomes empty.
std::string_view TrimTrailingBlanksAndDots(std::string_view name)
{
    while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        name.remove_suffix(1);
    return name;
}

std::string GetModuleFolder()
{
    return brl::ProgramFolder();
}

std::string GetModulePath()
{
    return brl::ExecutablePath();
}

std::string GetSettingsFolder()
{
    const std::string folder = brl::JoinPath(brl::DataHome(), "Mardolin");
    if (!brl::IsDirectory(folder))
        brl::CreateDirectories(folder);
    return folder;
}

// The closing '/' is part of the result because MakeTempFilePath appends the file name directly.
// The folder follows the data folder as it is at the time of the call, so paths asked for before
// and after SetDataFolderPath differ.
std::string GetTempFolder()
{
    const std::string data = brl::GetDataFolderPath();
    if (!data.empty())
        return brl::JoinPath(data, "Temp") + "/";
    return brl::SystemTempFolder() + "/";
}

std::string MakeTempFilePath(std::string_view name)
{
    // Another run over the same data folder writes the same names: each run's are its own.
    return GetTempFolder() + brl::RunOwnName(name);
}

std::string MakeSystemTempPath(std::string_view name)
{
    return brl::SystemTempFolder() + "/" + std::string(name);
}

static std::string TempSubfolder(std::string_view name)
{
    const std::string folder = brl::JoinPath(GetTempFolder(), brl::RunOwnName(name));
    if (!brl::IsDirectory(folder))
        brl::CreateDirectories(folder);
    return folder;
}

std::string GetTempDDFolder()
{
    return TempSubfolder("DD");
}

std::string GetTempIconFolder()
{
    return TempSubfolder("ICON");
}

bool HasSubfolders(std::string_view folder)
{
    std::vector<std::string> names;
    return brl::ListDirectory(folder, names, brl::ListFilter::FoldersOnly) && !names.empty();
}

std::string GetCopyListPath(int first)
{
    return brl::JoinPath(brl::GetDataFolderPath(), first ? "copyf.txt" : "copyt.txt");
}

namespace {

// The message of the last copy when it failed. Copies and pastes run on the UI thread only.
std::string& LastCopyFailure()
{
    static std::string failure;
    return failure;
}

} // namespace

// A failed copy counts as present although both lists were removed, so that a paste can still be
// chosen and RefusePasteAfterFailedCopy can give the reason.
bool CopyListsPresent()
{
    return !LastCopyFailure().empty() || NonEmptyFile(GetCopyListPath(0)) || NonEmptyFile(GetCopyListPath(1));
}

// After a success just one list should remain, and which of the two it is carries the value of
// `first` to the paste. The other list is removed after the new one has been written.
bool WriteCopyList(int first, std::string_view text)
{
    const std::string path = GetCopyListPath(first);
    if (!brl::WriteFileAtomic(path, text)) {
        // The text is built before anything is removed, since further file calls may change errno.
        LastCopyFailure() = brl::SaveFailureText("選択したアイテムをコピーできませんでした。"_sj, path, errno);
        // An older copy's rows are not what the user copied: a paste must not take them.
        brl::RemoveFile(GetCopyListPath(0));
        brl::RemoveFile(GetCopyListPath(1));
        brl::ShowMessage(LastCopyFailure(), brl::MB_ICONWARNING);
        return false;
    }
    LastCopyFailure().clear();
    brl::RemoveFile(GetCopyListPath(first ? 0 : 1));
    return true;
}

void ClearCopyLists()
{
    LastCopyFailure().clear();
    brl::RemoveFile(GetCopyListPath(0));
    brl::RemoveFile(GetCopyListPath(1));
}

bool RefusePasteAfterFailedCopy()
{
    if (LastCopyFailure().empty())
        return false;
    brl::ShowMessage("直前のコピーに失敗したため、貼り付けるアイテムはありません。\n\n"_sj + LastCopyFailure(),
                     brl::MB_ICONWARNING);
    return true;
}

// A missing file and a negative size from GetFileSize both become 0, so a caller cannot tell them
// from an empty file.
long long GetFileSizeOf(std::string_view path)
{
    if (!brl::FileExists(path))
        return 0;
    const std::int64_t size = brl::GetFileSize(path);
    return size < 0 ? 0 : size;
}

std::time_t GetFileWriteTime(std::string_view path)
{
    return static_cast<std::time_t>(brl::GetModifiedTime(path));
}

bool SetFileHidden(std::string_view path, int show)
{
    // The sense is reversed here: `show` of 0 becomes a request to hide, any other value a request
    // to show.
    return brl::SetHidden(path, show == 0);
}

bool IsFileHidden(std::string_view path)
{
    return brl::IsHidden(path);
}

void TouchListFile(std::string_view path, int listId, std::time_t now)
{
    if (listId != 1030 && listId != 1031)
        return;
    // A negative time stands for "not given" and is replaced by the clock's, which is how the
    // default argument of -1 works.
    brl::SetModifiedTime(path, now < 0 ? std::time(nullptr) : now);
}

bool IsGif87File(std::string_view path)
{
    std::string bytes;
    if (!brl::FileExists(path) || !brl::ReadWholeFile(path, bytes))
        return false;
    return bytes.size() >= 6 && EqualsNoCase(std::string_view(bytes).substr(0, 6), "GIF87a");
}

// `exactName` must select the same kind of name comparison for the existence test and for the
// copy; otherwise the question could concern another file than the one replaced. False covers both
// a declined question, after which nothing more is shown, and a failed copy, which has its own
// message.
bool CopyFileWithConfirm(std::string_view source, std::string_view target, bool exactName)
{
    bool overwrite = false;
    if (exactName ? brl::FileExistsExactName(target) : brl::FileExists(target)) {
        // The path is passed as an argument, not joined to the format, so a '%' in it stays plain
        // text. The temporary string supplies the terminating zero that a string_view does not
        // promise, and lives until the statement ends.
        const std::string question =
            brl::Format("%s%s", "既に同名のファイルが存在します。上書きしてもよいですか？\n\n"_sj, std::string(target).c_str());
        if (brl::ShowMessage(question, brl::MB_OKCANCEL | brl::MB_ICONQUESTION) != brl::IDOK)
            return false;
        overwrite = true;
    }
    if (exactName ? brl::CopyFileExactName(source, target, overwrite) : brl::CopyFile(source, target, overwrite))
        return true;
    brl::ShowMessage(brl::SaveFailureText("保存に失敗しました"_sj, target, errno), brl::MB_ICONWARNING);
    return false;
}

// True as soon as `path` exists. Otherwise the folder is searched for one file that differs in its
// state characters alone, and that file is renamed to `path`.
bool RecoverRenamedItemFile(const std::string& path)
{
    if (brl::FileExists(path))
        return true;
    const std::string name = GetFileNameFromPath(path);
    // Only a name of the stored form changes with the state: any other file that is gone
    // stays gone, and its neighbours keep their names.
    if (brl::MailStateBlock(name).empty())
        return false;
    // The 12 characters cut off are the eight state characters, the dot and a three-character
    // extension: a name of 16 characters keeps its first 4. The size cannot underflow because the
    // MailStateBlock test above has already passed.
    const std::string_view base = std::string_view(name).substr(0, name.size() - 12);  // with its '_'
    const std::string extension = GetExtensionFromPath(name);
    const std::string folder = GetFolderFromPath(path);

    std::vector<std::string> names;
    // A '*' or '?' in the base would act as a wildcard in the pattern. Such a name is searched for
    // without a pattern, and the comparisons in the loop do the selecting.
    const bool plainBase = base.find_first_of("*?") == std::string_view::npos;
    const std::string pattern = plainBase ? std::string(base) + "*." + extension : std::string();
    if (!brl::ListDirectory(folder.empty() ? "." : folder, names, brl::ListFilter::FilesOnly, pattern))
        return false;
    // Points into `names`, which must stay unchanged until the rename below.
    const std::string* match = nullptr;
    for (const std::string& candidate : names) {
        // Same base, eight state characters, same extension: a longer base that merely
        // begins the same way is another mail.
        if (candidate.size() != name.size() || brl::MailStateBlock(candidate).empty() ||
            !EqualsNoCase(std::string_view(candidate).substr(0, base.size()), base) ||
            !EqualsNoCase(std::string_view(candidate).substr(candidate.size() - extension.size() - 1),
                          "." + extension))
            continue;
        if (match)
            return false;  // ambiguous: leave both files alone
        match = &candidate;
    }
    if (!match)
        return false;
    // The rename's own result is not used. What counts is whether `path` exists afterwards, so a
    // file that has meanwhile appeared there also gives true, and it is not replaced.
    brl::RenameFileNoReplace(brl::JoinPath(folder, *match), path);
    return brl::FileExists(path);
}

// "Mail/a" and "mail/A/" compare as 0. Two empty texts give 1, not 0, so an unset folder does not
// match another unset one. With an empty side the result says "different" and gives no order.
int CompareFolderUrls(std::string_view a, std::string_view b)
{
    if (a.empty() || b.empty())
        return 1;
    std::string x(a);
    std::string y(b);
    if (x.back() != '/')
        x.push_back('/');
    if (y.back() != '/')
        y.push_back('/');
    return CompareTextNoCase(x, y);
}

std::string GetLastErrorText(int error)
{
    return brl::ErrnoText(error);
}

// Has to be called directly after the failing call, before another library call can change errno.
std::string GetLastErrorText()
{
    return brl::ErrnoText(errno);
}
