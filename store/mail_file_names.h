// Stored mail file names: the state block "_" + eight state characters before the
// extension, names made from subjects, renames on a state change, the mark and reply
// symbols of the mail lists, and the mapping between list rows and files.
#pragma once

#include "core/mail_records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace brl {
struct DataFolderPaths;

// State characters of a stored mail's name ("<stem>_<s0..s7>.eml").
enum MailStatePosition {
    kStateRead = 0,        // flag 0x1
    kStateReply = 1,       // reply state 0-5
    kStateScrambled = 2,   // flag 0x8000
    kStateMark = 3,        // mark 0-8
    kStateBackedUp = 4,    // flag 0x4000000
    kStateFlag5 = 5,       // flag 0x40000
    kStateHtml = 6,        // flag 0x20
    kStateAttachment = 7,  // flag 0x10
};

inline constexpr int kMarkCount = 8;

// The colour (0x00BBGGRR) the lists draw mark 1-8 in; 0 for any other value.
int GetMarkColor(int mark);

// The state a stored mail is renamed to.
struct MailFileState {
    std::uint32_t m_flags = 0;
    int m_replyState = 0;
    int m_mark = 0;
};

// Rewrites the state characters that `mask` selects (the bits of SetMailEntryFlags) in the
// file name of `path` and renames the file. Names without a state block and files under
// `externalStoreRoot` are never renamed. When another file already has the new name, the
// stem gets a counter ("abc0_...", "abc1_...") instead of replacing it. On success `path`
// holds the (possibly unchanged) name and the result is true; a failed rename leaves the
// file and `path` as they were. A hidden file stays hidden.
bool RenameMailFileForState(std::string& path, const MailFileState& state, std::uint32_t mask,
                            std::string_view externalStoreRoot = {});

// Rules for the file column of a list (which form its rows keep) and for the folders the
// column is relative to.
struct MailRowContext {
    const DataFolderPaths* m_paths = nullptr;
    // The trash keeps full paths (its list is a backup target).
    bool m_trashKeepsFullPath = false;
    // The recipient list's own folder; empty: the mail root's Group folder.
    std::string m_recipientFolder;
    // The backup month folder being shown (list 41000).
    std::string m_backupMonthFolder;
    // The external-store folder being shown (list 42000).
    std::string m_externalFolder;
    // Whether a folder is a list slot's folder that keeps its files in place.
    std::function<bool(const std::string& folder)> m_keepsFilesInPlace;
};

// The text a row of list `listId` keeps in its file column for the file `path`.
std::string MakeRowFileText(const std::string& path, int listId, const MailRowContext& context);
// The full path of the file a row of list `listId` names with `cell`; empty for an empty
// cell, an unknown list, and a cell of the external store (42000) that is no plain name.
std::string ResolveRowFilePath(const std::string& cell, int listId, const MailRowContext& context);

} // namespace brl

// A file path (with an empty folder, a file name) made from a subject: characters that
// cannot stand in a file name become "_", an empty subject becomes "件名なし", and a
// counter is added before the extension until the name is free in `folder`. The subject is
// cut at `maxIndex` bytes and so that the whole path stays within 254 bytes and the name
// within the system's limit.
std::string MakeMailFileName(std::string_view subject, std::string_view folder, std::string_view extension,
                             std::string_view prefix = {}, int maxIndex = 0x7FFFFFFF);

// Changes the state of a stored mail: rewrites the state characters that `mask` selects
// from the entry (0x1 read, 0x1000 reply state, 0x8000 scrambled, 0x8 mark, 0x4000000
// backed up, 0x40000 flag 5, 0x20 HTML, 0x10 attachment) and renames its file; the entry
// takes the new path. With `refresh` the entry's flags, reply state and mark are then read
// back from the name. Returns the entry's flags word; a failed rename leaves it unchanged.
std::uint32_t SetMailEntryFlags(CMailEntry& entry, std::uint32_t mask, bool refresh = true,
                                std::string_view externalStoreRoot = {});

// State character 2 of the file name is "1".
bool IsScrambledMailFile(std::string_view path);
// The title (name without extension) is of the form this program stores mails under
// (MailIdentityTitle).
bool HasMailStateSuffix(std::string_view path);

// "★" "▲" "＃" "》" "￥" "＠" "♪" "℡" for marks 1-8; empty otherwise.
std::string GetMarkSymbol(int mark);
// 1-8 for the eight mark symbols, 0 for anything else.
int MarkFromSymbol(std::string_view text);
// 1-5 for "→" "⇒" "↑" "↓" "⇔", 0 for anything else.
int ReplyStateFromSymbol(std::string_view text);
// The mark column: the mark symbol, or without a mark the symbol of the last of high
// priority "∧", low priority "∨", receipt "▽", to me "◎", Cc me "○" that is set.
std::string FormatMarkCell(const CMailEntry& entry);
// The reply column's symbol; `image` (may be null) gets 12, 13, 14, 22, 23 for reply
// states 1-5, else 0.
std::string FormatReplyCell(const CMailEntry& entry, int* image = nullptr);
// A trash or spam row whose flags have none of 0x730000.
bool IsPlainMailRow(std::uint32_t flags);

// `name` when it is the full path of an existing file, else `folder` joined with `name`.
std::string JoinFolderAndFile(std::string_view folder, std::string_view name);
// The part of `path` after `mailRoot` and its '/' when `path` lies under it (without
// regard to ASCII case), else `path`.
std::string MakeMailRootRelativePath(std::string_view path, std::string_view mailRoot);
// `name` when it is the full path of an existing file, else `mailRoot`/`name`.
std::string MakeMailRootPath(std::string_view name, std::string_view mailRoot);
// The part of `path` after the length of `folder` and one separator; `path` when it is not
// longer than that.
std::string StripFolderPrefix(std::string_view path, std::string_view folder);
// The file's creation time in local time as "%2d:%02d %02d/%02d/%04d"; empty when the file
// cannot be found.
std::string FormatFileCreationTime(std::string_view path);
