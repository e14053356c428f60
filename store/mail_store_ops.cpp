// Shared operations on the mail store: copies, folder sizes, in-place edits of mail files.
#include "store/mail_store_ops.h"

#include "core/file_helpers.h"
#include "core/mail_state_names.h"
#include "core/sjis.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <cerrno>
#include <vector>

namespace brl {

namespace {

// Fewer tries than the 256 values of the one-byte counter, so one call does not try the same name
// twice.
constexpr int kMaxCopyNames = 254;
constexpr int kFirstSlotId = 21000;
constexpr int kLastSlotId = 21049;

// Copies without ever replacing a file: true when copied, false with `taken` set when the
// name is in use, false otherwise for a failed copy.
bool CopyToFreeName(const std::string& source, const std::string& target, bool& taken)
{
    // The existence check spares a copy attempt when the name is plainly in use. `taken` tells the
    // callers' loops whether another name is worth trying.
    taken = false;
    if (PathExists(target)) {
        taken = true;
        return false;
    }
    if (CopyFile(source, target, false))
        return true;
    // A file can appear under the name after the check above. That shows only in errno, which has
    // to be read before another call changes it.
    taken = errno == EEXIST;
    return false;
}

// The counter advances before each try and stays advanced in the caller, also when the copy fails.
// With title "A" and `seqNo` 9 the first name is "A0a_00000000.eml"; after 255 the counter wraps
// to 00.
std::string CopyWithCounter(const std::string& folder, const std::string& source, std::uint8_t& seqNo)
{
    const std::string title = GetFileTitleFromPath(source);
    for (int tried = 0; tried < kMaxCopyNames; ++tried) {
        ++seqNo;
        const std::string target = JoinPath(folder, Format("%s%02x_00000000.eml", title.c_str(), seqNo));
        bool taken = false;
        if (CopyToFreeName(source, target, taken))
            return target;
        // Another name would not help a copy that failed for a different reason, so the loop ends
        // here.
        if (!taken)
            return {};
    }
    errno = EEXIST;
    return {};
}

// Writes `bytes` over `path` through a temporary file in the same folder, keeping the hidden
// mark and the permission bits the file had.
bool ReplaceFileContents(const std::string& path, std::string_view bytes)
{
    // Read before the write, because the new file then stands in the place of the one that carried
    // the mark.
    const bool hidden = IsHidden(path);
    if (!WriteFileAtomic(path, bytes))
        return false;
    if (hidden)
        SetHidden(path, true);
    return true;
}

} // namespace

std::string CopyMailFileIntoFolder(const std::string& folder, const std::string& source, int mode,
                                   std::uint8_t& seqNo)
{
    if (mode != 1 && mode != 2)
        return source;
    const std::size_t dot = source.rfind('.');
    if (dot == std::string::npos)
        return source;
    const std::string title = GetFileTitleFromPath(source);
    // A stored mail keeps its state; any other file starts as a new copy.
    if (mode == 1 && !MailIdentityTitle(title).empty()) {
        // The title ends in '_' and eight state characters: "N0001_00000000" has 14 characters, so
        // the underscore is at 5 and the base is "N0001". A title under nine characters would wrap
        // this subtraction, so the branch depends on MailIdentityTitle accepting only names with
        // that ending.
        const std::size_t underscore = title.size() - 9;
        const std::string base = title.substr(0, underscore);
        const std::string state = title.substr(underscore + 1);
        const std::string extension = GetExtensionFromPath(source);
        // The number goes straight after the base: "N0001" gives "N00010_00000000.eml", then
        // "N00011_00000000.eml". `seqNo` is not touched on this path.
        for (int n = 0; n < 100000; ++n) {
            const std::string target =
                JoinPath(folder, Format("%s%d_%s.%s", base.c_str(), n, state.c_str(), extension.c_str()));
            bool taken = false;
            if (CopyToFreeName(source, target, taken))
                return target;
            if (!taken)
                return {};
        }
        errno = EEXIST;
        return {};
    }
    return CopyWithCounter(folder, source, seqNo);
}

std::int64_t GetFolderSize(const std::string& folder)
{
    std::vector<std::string> names;
    // A folder that cannot be listed counts as empty.
    if (!ListDirectory(folder, names, ListFilter::FilesOnly))
        return 0;
    std::int64_t total = 0;
    for (const std::string& name : names) {
        const std::int64_t size = GetFileSize(JoinPath(folder, name));
        // A negative size must not lower the total.
        if (size > 0)
            total += size;
    }
    return total;
}

std::int64_t GetAttachmentFolderSize(const std::string& folder)
{
    return GetFolderSize(JoinPath(folder, "Attf"));
}

std::string GetFolderDisplayName(int listId)
{
    switch (listId) {
    case 1030:
        return "ごみ箱"_sj;
    case 1031:
        return "迷惑メール"_sj;
    case 41000:
        return "バックアップ"_sj;
    default:
        break;
    }
    // Both ends belong to the slot range.
    if (listId >= kFirstSlotId && listId <= kLastSlotId)
        return "プロジェクト"_sj;
    return "受信リスト"_sj;
}

// The blank after the colon is part of what is replaced, so `value` must bring its own: "Subject:
// old; x" with " new" gives "Subject: new; x".
std::string ReplaceHeaderValue(std::string_view line, std::string_view value)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return std::string(line);
    std::string out(line.substr(0, colon + 1));
    out += value;
    // Keeping the rest from here preserves parameters and the line ending, without which the next
    // line would join this one.
    const std::size_t rest = line.find_first_of(";\r\n", colon + 1);
    if (rest != std::string_view::npos)
        out += line.substr(rest);
    return out;
}

bool ReplaceMailFileLines(const std::string& path, std::string_view value1, int line1, std::string_view value2,
                          int line2)
{
    std::string text;
    if (!ReadWholeFile(path, text))
        return false;
    std::string out;
    out.reserve(text.size() + value1.size() + value2.size());
    std::size_t pos = 0;
    for (int number = 0; pos < text.size(); ++number) {
        std::size_t end = text.find('\n', pos);
        // Each line keeps its LF, so unchanged lines are copied byte for byte; a last line without
        // LF ends at the end of the text.
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + pos, end - pos);
        // When both numbers are equal, `value1` wins.
        if (number == line1)
            out += ReplaceHeaderValue(line, value1);
        else if (number == line2)
            out += ReplaceHeaderValue(line, value2);
        else
            out += line;
        pos = end;
    }
    return ReplaceFileContents(path, out);
}

bool ReplaceTextUpToAngle(const std::string& path, std::string_view text, std::size_t position, FileFailure* failure)
{
    std::string content;
    // A position equal to the size is allowed and appends `text` at the end.
    if (!ReadWholeFile(path, content) || content.empty() || position > content.size())
        return false;
    std::string out = content.substr(0, position);
    out += text;
    // With "To: old <a>", position 4 and the text "new ", the search finds '<' at 8 and the result
    // is "To: new <a>".
    const std::size_t angle = content.find('<', position);
    if (angle != std::string::npos)
        out.append(content, angle, std::string::npos);
    // The failure is noted only when the replacement fails; the early return above leaves
    // `failure` untouched.
    return ReplaceFileContents(path, out) || NoteFileFailure(failure, path);
}

} // namespace brl
