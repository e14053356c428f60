// File steps of deleting, copying and moving stored mails between folders: the trash place
// of a received mail, moves and copies that never lose a file already at the target, the
// paths of rows after their folder was renamed, and the header block of dropped mail text.
#pragma once

#include <string>
#include <string_view>

namespace brl {

// The trash place of a received mail: its path below "<mailRoot>/Recv" placed below
// "<mailRoot>/Dust". Empty for a file that does not lie below "Recv".
std::string MakeTrashPath(std::string_view mailRoot, std::string_view path);

// A name in the folder of `path` that no file uses: `path` itself when free, else the title
// with a number (" (2)", " (3)" ...) put before the state part "_xxxxxxxx" of a stored mail's
// name, or before the extension. Empty when no number up to 9999 is free.
std::string MakeFreeFilePath(std::string_view path);

// Moves `from` to `to`, or to the next free name beside `to` when a file is there: the file
// already at the target is never replaced. Returns the path used, empty when the move failed
// (the source is then where it was).
std::string MoveFileToFreeName(const std::string& from, const std::string& to);

// The free path "<folder>/<name>", else "<folder>/<n><name>" with the first n from 1 that is
// free; empty when none up to 9999 is.
std::string MakeNumberedFreePath(std::string_view folder, std::string_view name);

// "<folder>/<title><n>.<extension>" with the first n from 0 that no file uses; empty when
// none up to 9999 is free.
std::string MakeTitleNumberedPath(std::string_view folder, std::string_view title, std::string_view extension);

// True for a file whose extension begins with "vcf" or "contact" (ASCII case ignored): an
// address card, copied as it stands rather than read as a mail.
bool IsAddressCardFile(std::string_view path);

// The mail that stands for an address added by hand to a folder list: "<folder>/<n>.eml" with
// n the millisecond clock (the next free number), To the product name, the date, From "name
// <address>" and the subject, non-ASCII texts as ISO-2022-JP encoded words. Never replaces a
// file. Returns the new path, empty when it could not be written (errno says why; EEXIST when
// no number was free).
std::string WriteHandAddedMail(const std::string& folder, std::string_view name, std::string_view address,
                               std::string_view subject);

// True when `path` lies below `folder` (a separator must follow the folder's name).
bool IsPathBelow(std::string_view folder, std::string_view path);

// A stored path after its folder `oldFolder` got the path `newFolder`: paths below the old
// folder (any depth) move below the new one; other paths come back unchanged.
std::string RebasePath(std::string_view oldFolder, std::string_view newFolder, std::string_view path);

// The header lines of a mail text in which they may appear under the captions a mail
// program shows ("差出人: ", "送信者: ", "宛先: ", "件名 :", "日時 :"), rebuilt as "From: ",
// "To: ", "Subject: " and "Date: " lines, each ended by CR LF, the block by an empty line.
// The subject is also given apart. A line is taken once, the first of its kind.
std::string ExtractMailHeaderText(std::string_view text, std::string& subject);

// "%d 件コピーしました" (copy) or "%d 件移動しました".
std::string CopyOrMoveResultText(int count, bool copy);

} // namespace brl
