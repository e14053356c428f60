// Operations on the local mail store that several parts share: copying a mail into a folder
// under a free state-carrying name, folder sizes and display names, and the in-place edits of
// mail files that back rows of address lists built from mail folders.
#pragma once

#include "platform/fs.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace brl {

// Copies `source` into `folder` under a free name and returns the new path.
//   mode 2: "<folder>/<title><xx>_00000000.eml", xx the counter `seqNo` in two lower-case
//           hex digits (advanced, wrapping, at every name tried; the caller keeps it as SeqNo);
//   mode 1: a source named "<base>_<8 state chars>.<ext>" keeps its state part:
//           "<folder>/<base><n>_<state>.<ext>" with the first free n from 0; any other name is
//           copied as in mode 2;
//   other:  nothing is copied and `source` is returned.
// A source path without '.' is returned uncopied. No existing file is ever replaced: when no
// free name is found (errno EEXIST), or the copy fails (errno says why), the result is empty.
std::string CopyMailFileIntoFolder(const std::string& folder, const std::string& source, int mode,
                                   std::uint8_t& seqNo);

// The sum of the sizes of the files directly in `folder` (subfolders not entered).
std::int64_t GetFolderSize(const std::string& folder);
// GetFolderSize of the folder's "Attf".
std::int64_t GetAttachmentFolderSize(const std::string& folder);

// The name of a mail folder kind in progress texts: "ごみ箱" (1030), "迷惑メール" (1031),
// "バックアップ" (41000), "プロジェクト" (the list slots), else "受信リスト".
std::string GetFolderDisplayName(int listId);

// One header line with its value replaced: the line up to and including its first ':', then
// `value`, then the old line from its first ';', CR or LF on. A line without ':' is returned
// unchanged.
std::string ReplaceHeaderValue(std::string_view line, std::string_view value);

// Rewrites line `line1` (counted from 0) of the mail file with ReplaceHeaderValue and
// `value1`, and line `line2` with `value2` (a negative line number changes nothing). The file
// is replaced through a temporary file of its own folder. False when the file cannot be read
// or written; the file is then as it was.
bool ReplaceMailFileLines(const std::string& path, std::string_view value1, int line1, std::string_view value2,
                          int line2);

// Rewrites the mail file as its first `position` bytes, `text`, and the rest of the file from
// the first '<' at or after `position` (nothing more when none follows). False when the file
// is missing or empty, `position` lies beyond its end, or it cannot be written (which
// `failure` then records).
bool ReplaceTextUpToAngle(const std::string& path, std::string_view text, std::size_t position,
                          FileFailure* failure = nullptr);

} // namespace brl
