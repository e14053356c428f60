// Stored mail file names and the state they carry.
#include "store/mail_file_names.h"

#include "core/mail_state_names.h"
#include "core/plain_name.h"
#include "core/sjis.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "store/data_folders.h"

#include <cerrno>
#include <ctime>

namespace {

// Keeps a stored mail's state in its file name and translates between list cells, symbols and
// paths. A state change goes from the entry through a rewritten name to a rename on disk, and can
// then be read back from that name into the entry. New names are made from subjects within a byte
// limit and a UTF-8 limit. Row texts and row paths are a pair: what one shortens for a list, the
// other must be able to complete, so their list numbers have to be changed together. The symbol
// tables are constant, and their order fixes the numbers stored in names.
constexpr int kMaxPathBytes = 254;
// Longest file name the system takes (bytes of UTF-8), less room for the counter and the
// state block that callers add after the subject.
constexpr std::size_t kNameUtf8Budget = 255 - 24;

// Mark n is held at index n - 1, as mark 0 means no mark.
struct MarkEntry {
    std::string_view symbol;
    int color;   // 0x00BBGGRR
};

// Red goes into the low byte: Rgb(255, 132, 0) gives 0x000084FF.
constexpr int Rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

// Reordering these changes what the mark digit in existing file names means.
const MarkEntry kMarks[brl::kMarkCount] = {
    {"★"_sjv, Rgb(255, 132, 0)}, {"▲"_sjv, Rgb(0, 0, 128)},   {"＃"_sjv, Rgb(0, 128, 0)},
    {"》"_sjv, Rgb(0, 0, 255)},   {"￥"_sjv, Rgb(132, 66, 67)}, {"＠"_sjv, Rgb(128, 128, 128)},
    {"♪"_sjv, Rgb(128, 128, 0)}, {"℡"_sjv, Rgb(128, 0, 128)},
};

const std::string_view kReplySymbols[] = {"→"_sjv, "⇒"_sjv, "↑"_sjv, "↓"_sjv, "⇔"_sjv};
// Runs parallel to the reply symbols: reply state 4 takes index 3 of both, "↓" and image 22.
const int kReplyImages[] = {12, 13, 14, 22, 23};

// Meant for bytes that are not half of a double-byte character. A trail byte may equal a
// backslash, as in "表" (0x95 0x5C), and would be spoilt by a test byte by byte.
bool IsInvalidNameByte(unsigned char c)
{
    switch (c) {
    case '\\': case '"': case '<': case '>': case '?': case '/': case ':': case '|': case '*':
        return true;
    default:
        return c < 0x20 || c >= 0x80;
    }
}

bool IsTrailByte(unsigned char c)
{
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// Upper bound of the UTF-8 length of a CP932 text: one byte per single-byte character,
// three per double-byte character.
std::size_t Utf8Estimate(std::string_view text)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsSjisDoubleByte(text, i)) {
            ++i;
            n += 3;
        } else {
            // A lone high byte counts as three, which is what a half-width katakana needs in
            // UTF-8.
            n += static_cast<unsigned char>(text[i]) < 0x80 ? 1 : 3;
        }
    }
    return n;
}

bool PathTaken(const std::string& path)
{
    return brl::FileExists(path) || brl::PathExists(path);
}

// Gives exactly one character, so the state block keeps its length: -1 becomes '0', 3 becomes '3',
// and of a longer number only the first digit stays.
char StateDigit(int value)
{
    if (value < 0)
        return '0';
    return std::to_string(value)[0];
}

// The name must already end in a state block and a four-character extension; the caller checks for
// the block first. Characters whose mask bit is not set are carried over from the old name.
std::string NewStateName(std::string_view name, const brl::MailFileState& state, std::uint32_t mask)
{
    std::string result(name);
    // Eight state characters and ".eml" make 12: in "abc_10000000.eml", 16 bytes long, the block
    // starts at index 4.
    char* block = result.data() + result.size() - 12;
    auto bit = [&](std::uint32_t flag) { return (state.m_flags & flag) ? '1' : '0'; };
    if (mask & 0x1)
        block[brl::kStateRead] = bit(0x1);
    if (mask & 0x1000)
        block[brl::kStateReply] = StateDigit(state.m_replyState);
    if (mask & 0x8000)
        block[brl::kStateScrambled] = bit(0x8000);
    if (mask & 0x8)
        block[brl::kStateMark] = StateDigit(state.m_mark);
    if (mask & 0x4000000)
        block[brl::kStateBackedUp] = bit(0x4000000);
    if (mask & 0x40000)
        block[brl::kStateFlag5] = bit(0x40000);
    if (mask & 0x20)
        block[brl::kStateHtml] = bit(0x20);
    if (mask & 0x10)
        block[brl::kStateAttachment] = bit(0x10);
    return result;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CompareTextNoCase(a, b) == 0;
}

// A cell or name stands for a file as it is only when it is a full path: a bare name must
// never be taken from whatever folder the program happens to run in.
bool IsExistingFullPath(std::string_view name)
{
    return !name.empty() && name[0] == '/' && brl::FileExists(name);
}

} // namespace

namespace brl {

int GetMarkColor(int mark)
{
    return (mark >= 1 && mark <= kMarkCount) ? kMarks[mark - 1].color : 0;
}

bool RenameMailFileForState(std::string& path, const MailFileState& state, std::uint32_t mask,
                            std::string_view externalStoreRoot)
{
    const std::string name = BaseName(path);
    if (MailStateBlock(name).empty())
        return false;
    // Leaving such a file alone counts as success, so a caller that refreshes its entry goes on to
    // read the unchanged name.
    if (!externalStoreRoot.empty() && MatchPrefixNoCase(path, externalStoreRoot))
        return true;
    const std::string newName = NewStateName(name, state, mask);
    // With nothing to change the rename is skipped; otherwise the mail's own file would stand as
    // the holder of the wanted name.
    if (EqualsNoCase(newName, name))
        return true;

    const std::string folder = ParentPath(path);
    std::string target = JoinPath(folder, newName);
    if (RenameFileNoReplace(path, target)) {
        path = target;
        return true;
    }
    // Only a taken name is worth another try. errno has to be looked at before any other call can
    // change it.
    if (errno != EEXIST)
        return false;
    // Another mail already has that name: keep it, and give this one a free stem.
    const std::string stem = newName.substr(0, newName.size() - 13);
    // The tail is the underscore, the state block and the extension, 13 bytes. The counter goes in
    // front of it, so the block keeps its distance from the end of the name.
    const std::string tail = newName.substr(newName.size() - 13);
    for (int n = 0; n < 100000; ++n) {
        target = JoinPath(folder, stem + std::to_string(n) + tail);
        if (RenameFileNoReplace(path, target)) {
            path = target;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Needs the context's folder paths to be set. The text returned is what the path resolver later
// gets back as its cell.
std::string MakeRowFileText(const std::string& path, int listId, const MailRowContext& context)
{
    const DataFolderPaths& paths = *context.m_paths;
    if (listId == 1030)
        return context.m_trashKeepsFullPath ? path : MakeMailRootRelativePath(path, paths.m_mailRoot);
    if (listId == 1031) {
        // The slash belongs to the prefix, so a sibling folder whose name merely begins like the
        // spam folder's does not match. Subfolders of the spam folder stay in the text.
        const std::string prefix = paths.m_spamFolder + "/";
        if (path.size() > prefix.size() && MatchPrefixNoCase(path, prefix))
            return path.substr(prefix.size());
        return BaseName(path);
    }
    if (listId >= 21000 && listId < 21050)
        return path;
    return BaseName(path);
}

std::string ResolveRowFilePath(const std::string& cell, int listId, const MailRowContext& context)
{
    const DataFolderPaths& paths = *context.m_paths;
    if (listId >= 21000 && listId < 21050)
        return cell;
    if ((listId == 1030 || listId == 1031) && !cell.empty()) {
        // The callback is optional, and calling an empty std::function would throw, so it is
        // tested first.
        if (context.m_keepsFilesInPlace && context.m_keepsFilesInPlace(ParentPath(cell)))
            return cell;
    }
    // The external store's rows come back from its list.txt, a file that can be edited by
    // hand: a cell names a file of the store folder only when it is a plain name.
    if (listId == 42000 && !cell.empty() && !IsPlainName(cell))
        return {};
    // Comes after the plain-name test on purpose: placed before it, a full path in an external
    // store cell would be returned as it stands.
    if (cell.empty() || IsExistingFullPath(cell))
        return cell;
    switch (listId) {
    case 1030: return JoinFolderAndFile(paths.m_mailRoot, cell);
    case 1031: return JoinFolderAndFile(paths.m_spamFolder, cell);
    case 1033: return JoinPath(paths.m_ysndFolder, cell);
    case 1034: return JoinPath(paths.m_sendFolder, cell);
    case 1038: return JoinPath(paths.m_resvFolder, cell);
    case 1260:
        return JoinPath(context.m_recipientFolder.empty() ? paths.m_groupFolder : context.m_recipientFolder, cell);
    case 41000: return JoinPath(context.m_backupMonthFolder, cell);
    case 42000: return JoinPath(context.m_externalFolder, cell);
    default: return {};
    }
}

} // namespace brl

std::string MakeMailFileName(std::string_view subject, std::string_view folder, std::string_view extension,
                             std::string_view prefix, int maxIndex)
{
    std::string ext(extension);
    // The extension may be given with or without its dot: "eml" and ".eml" give the same name.
    if (!ext.empty() && ext[0] != '.')
        ext.insert(ext.begin(), '.');
    if (subject.empty())
        subject = "件名なし"_sjv;

    // Bytes left for the title: a folder of 40 and ".eml" leave 210.
    const long budget = kMaxPathBytes - static_cast<long>(folder.size() + ext.size() + prefix.size());
    // When folder, prefix and extension use up the limit, the folder itself comes back, so a
    // caller has to tell that from a file path.
    if (budget <= 0)
        return std::string(folder);
    const std::size_t fixedUtf8 = Utf8Estimate(prefix) + Utf8Estimate(ext);
    // The second limit counts UTF-8 bytes: with ".eml" and no prefix 231 - 4 = 227 remain, enough
    // for 75 double-byte characters (225) but not for 76.
    const std::size_t nameBudget = fixedUtf8 < kNameUtf8Budget ? kNameUtf8Budget - fixedUtf8 : 0;

    std::string title;
    std::size_t utf8 = 0;
    std::size_t i = 0;
    while (i < subject.size() && static_cast<long>(i) < budget - 1) {
        const auto c = static_cast<unsigned char>(subject[i]);
        // Double-byte characters are copied as a pair or not at all, so a cut never leaves half of
        // one.
        if (IsSjisDoubleByte(subject, i) && IsTrailByte(static_cast<unsigned char>(subject[i + 1]))) {
            if (utf8 + 3 > nameBudget)
                break;
            title.append(subject.substr(i, 2));
            i += 2;
            utf8 += 3;
        } else {
            if (utf8 + 1 > nameBudget)
                break;
            title.push_back(IsInvalidNameByte(c) ? '_' : static_cast<char>(c));
            i += 1;
            utf8 += 1;
        }
        if (static_cast<long>(i) - 1 > maxIndex)
            break;
    }
    // A subject of "." or ".." without prefix and extension would name a folder, and an empty name
    // nothing at all.
    const std::string whole = std::string(prefix) + title + ext;
    if (whole.empty() || whole == "." || whole == "..")
        title = "_";

    // Without a folder there is nothing to compare with, so the bare name gets no counter.
    if (folder.empty())
        return std::string(prefix) + title + ext;
    std::string path = brl::JoinPath(folder, std::string(prefix) + title + ext);
    // Each try starts again from the title, giving "Hello.eml", "Hello0.eml", "Hello1.eml". The
    // free name is only found, not reserved: no file is made here.
    for (int n = 0; PathTaken(path); ++n)
        path = brl::JoinPath(folder, std::string(prefix) + title + std::to_string(n) + ext);
    return path;
}

// The caller puts the new state into the entry first and then names the changed parts in the mask.
// When the rename fails, the entry keeps those new values although the file name still has the old
// ones.
std::uint32_t SetMailEntryFlags(CMailEntry& entry, std::uint32_t mask, bool refresh, std::string_view externalStoreRoot)
{
    const brl::MailFileState state{entry.m_flags, entry.m_replyState, entry.m_mark};
    if (!brl::RenameMailFileForState(entry.m_filePath, state, mask, externalStoreRoot))
        return entry.m_flags;
    if (refresh) {
        int reply = 0;
        int mark = 0;
        // The entry's path already holds the new name here, as the rename updates it in place.
        entry.m_flags = DecodeItemFileNameFlags(brl::BaseName(entry.m_filePath), entry.m_flags, &reply, &mark);
        entry.m_replyState = reply;
        entry.m_mark = mark;
    }
    return entry.m_flags;
}

bool IsScrambledMailFile(std::string_view path)
{
    // The name needs a variable of its own, since the state block is a view into it.
    const std::string name = brl::BaseName(path);
    const std::string_view state = brl::MailStateBlock(name);
    return !state.empty() && state[brl::kStateScrambled] == '1';
}

bool HasMailStateSuffix(std::string_view path)
{
    const std::string name = brl::BaseName(path);
    const std::size_t dot = name.rfind('.');
    // A name without a dot counts as title in full.
    const std::string_view title = std::string_view(name).substr(0, dot == std::string::npos ? name.size() : dot);
    return !brl::MailIdentityTitle(title).empty();
}

std::string GetMarkSymbol(int mark)
{
    if (mark < 1 || mark > brl::kMarkCount)
        return {};
    return std::string(kMarks[mark - 1].symbol);
}

int MarkFromSymbol(std::string_view text)
{
    for (int i = 0; i < brl::kMarkCount; ++i)
        if (text == kMarks[i].symbol)
            return i + 1;
    return 0;
}

int ReplyStateFromSymbol(std::string_view text)
{
    for (int i = 0; i < 5; ++i)
        if (text == kReplySymbols[i])
            return i + 1;
    return 0;
}

std::string FormatMarkCell(const CMailEntry& entry)
{
    // A mark hides the flag symbols altogether, even one outside 1-8, which gives an empty cell.
    if (entry.m_mark != 0)
        return GetMarkSymbol(entry.m_mark);
    // Each later test overwrites the symbol, so the order is the ranking: a high priority mail
    // addressed to me shows "◎".
    std::string_view symbol;
    if (entry.m_flags & kMailHighPriority)
        symbol = "∧"_sjv;
    if (entry.m_flags & kMailLowPriority)
        symbol = "∨"_sjv;
    if (entry.m_flags & kMailReceiptRequested)
        symbol = "▽"_sjv;
    if (entry.m_flags & kMailToMe)
        symbol = "◎"_sjv;
    if (entry.m_flags & kMailCcMe)
        symbol = "○"_sjv;
    return std::string(symbol);
}

std::string FormatReplyCell(const CMailEntry& entry, int* image)
{
    const int state = entry.m_replyState;
    // Guards both table look-ups; state 0 and values above 5 give no symbol.
    const bool known = state >= 1 && state <= 5;
    if (image)
        *image = known ? kReplyImages[state - 1] : 0;
    return known ? std::string(kReplySymbols[state - 1]) : std::string();
}

bool IsPlainMailRow(std::uint32_t flags)
{
    return (flags & 0x730000) == 0;
}

std::string JoinFolderAndFile(std::string_view folder, std::string_view name)
{
    if (IsExistingFullPath(name))
        return std::string(name);
    // A name with a leading slash that is no existing file is taken as relative to the folder, and
    // its own slash serves as the separator.
    if (!name.empty() && name[0] == '/')
        return std::string(folder) + std::string(name);
    return std::string(folder) + "/" + std::string(name);
}

std::string MakeMailRootRelativePath(std::string_view path, std::string_view mailRoot)
{
    // The slash test keeps "/d/Mail2/a.eml" from passing as a file under "/d/Mail".
    if (!mailRoot.empty() && path.size() > mailRoot.size() && MatchPrefixNoCase(path, mailRoot)
        && path[mailRoot.size()] == '/')
        return std::string(path.substr(mailRoot.size() + 1));
    return std::string(path);
}

std::string MakeMailRootPath(std::string_view name, std::string_view mailRoot)
{
    if (IsExistingFullPath(name))
        return std::string(name);
    return std::string(mailRoot) + "/" + std::string(name);
}

// Goes by length alone and does not compare the texts, so the caller must know that the path lies
// in the folder: "/d/Mail/a.eml" with "/d/Mail" loses 8 bytes and gives "a.eml".
std::string StripFolderPrefix(std::string_view path, std::string_view folder)
{
    if (path.size() <= folder.size() + 1)
        return std::string(path);
    return std::string(path.substr(folder.size() + 1));
}

std::string FormatFileCreationTime(std::string_view path)
{
    const std::int64_t seconds = brl::GetCreationTime(path);
    if (seconds < 0)
        return {};
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    // tm counts months from 0 and years from 1900, hence the additions. The hour is padded with a
    // space, not a zero, as in " 9:05".
    return brl::Format("%2d:%02d %02d/%02d/%04d", local.tm_hour, local.tm_min, local.tm_mon + 1, local.tm_mday,
                       local.tm_year + 1900);
}
