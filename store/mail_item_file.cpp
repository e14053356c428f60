// Item header files: the writer, the reader and the item folder.
#include "store/mail_item_file.h"

#include "core/base64.h"
#include "core/dates.h"
#include "core/file_helpers.h"
#include "core/sjis.h"
#include "mail/html_mime_builder.h"
#include "mail/stored_mail.h"
#include "mail/view_folders.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "platform/system_text.h"
#include "store/data_folders.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <vector>

namespace brl {
namespace {

std::string JoinPipeList(const std::vector<std::string>& list)
{
    std::string out;
    for (const std::string& entry : list) {
        if (!out.empty())
            out += '|';
        out += entry;
    }
    return out;
}

bool SameTextNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && MatchPrefixNoCase(a, b) == b.size() && !b.empty();
}

// A path inside the mail folder as the part after it, else unchanged.
std::string RelativeToMailRoot(std::string_view path, std::string_view mailRoot)
{
    if (mailRoot.empty())
        return std::string(path);
    std::string prefix = std::string(mailRoot) + "/";
    if (path.size() > prefix.size() && MatchPrefixNoCase(path, prefix) == prefix.size())
        return std::string(path.substr(prefix.size()));
    return std::string(path);
}

std::string DefaultMailRoot()
{
    std::string data = GetDataFolderPath();
    return data.empty() ? std::string() : JoinPath(data, "Mail");
}

std::string FormatItemDate(std::time_t now)
{
    if (now < 0)
        now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return Format("%02d:%02d %02d/%02d/%04d", tm.tm_hour, tm.tm_min, tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
}

// 0 when a new file can be put at `path`: its folder takes new files and an existing file
// there is not read-only; else the errno value that says why not.
int CreateFileRefusal(const std::string& path)
{
    const std::string folder = ParentPath(path);
    if (!IsDirectory(folder))
        return PathExists(folder) ? ENOTDIR : ENOENT;
    if (IsDirectory(path))
        return EISDIR;
    if (PathExists(path) && IsReadOnly(path))
        return EACCES;
    std::string probe;
    if (!CreateUniqueFile(folder, ".~brl-probe", "", probe))
        return errno;
    RemoveFile(probe);
    return 0;
}

// Tells the user that the item file at `path` could not be written, and why.
bool ItemFileNotWritten(const std::string& path, int err)
{
    ShowMessage(SaveFailureText(Format("%s の書き込みに失敗しました。"_sj, path.c_str()), path, err), MB_ICONWARNING);
    return false;
}

void AddLine(std::string& header, std::string_view key, std::string_view value)
{
    if (value.empty())
        return;
    header.append(key);
    header.append(value);
    header.append("\r\n");
}

// Copies one attachment into the item folder under its own name or, when that is taken,
// under "0name" ... "99name"; the copy's path, or empty when no copy was made.
std::string CopyAttachmentIntoFolder(const std::string& source, const std::string& itemFolder)
{
    const std::string name = GetFileNameFromPath(source);
    std::string target = JoinPath(itemFolder, name);
    if (CopyFile(source, target, false))
        return target;
    // Only a name taken is worth another name; errno keeps the reason for the caller.
    for (int n = 0; n < 100 && errno == EEXIST; ++n) {
        target = JoinPath(itemFolder, Format("%d", n) + name);
        if (CopyFile(source, target, false))
            return target;
    }
    return {};
}

// Copies the pictures an HTML body refers to into the item folder and gives back the body
// with those references turned into bare file names.
std::string CopyBodyPictures(const std::string& body, const std::string& sourcePath, const std::string& itemFolder)
{
    std::vector<CImageFile> pictures;   // Path: the source as written, ContentId: the name
    std::string_view rest = body;
    while (!rest.empty()) {
        std::size_t advance = 0;
        std::string value = FindNextHtmlSource(rest, advance);
        rest.remove_prefix(std::min(advance, rest.size()));
        if (value.empty() || IsExternalHtmlSource(value))
            continue;
        std::string source = BackslashesToSlashes(value);
        if (std::any_of(pictures.begin(), pictures.end(), [&](const CImageFile& p) { return p.Path == source; }))
            continue;
        std::string name = GetFileNameFromPath(source);
        if (name.empty())
            continue;
        if (std::any_of(pictures.begin(), pictures.end(), [&](const CImageFile& p) { return p.ContentId == name; }))
            name = Format("%d", static_cast<int>(pictures.size())) + name;
        pictures.push_back({source, name});
    }
    for (const CImageFile& picture : pictures) {
        std::string from = picture.Path;
        if (!FileExists(from))
            from = JoinPath(ItemFolderOf(sourcePath), from);
        const std::string target = JoinPath(itemFolder, picture.ContentId);
        if (from == target)
            continue;
        if (!CopyFile(from, target, true))
            CopyFile(DecodePercentEscapes(from), target, true);
    }
    if (pictures.empty())
        return body;
    return RewriteHtmlSourcesToNames(body, pictures);
}

// The keys the reader knows, in the order it tries them.
enum class Key {
    SaveHeader, Date, Reply, Svr, Mark, Server, Priority, MailFrom, From, ReplyTo, To, Cc, PCc, Bcc, Subject,
    Attf, Attfr, Forward, MailFile, StartFile, GroupList, FtpName, InReplyTo, Reference, TextFile, Text, None
};

struct KeyName {
    std::string_view text;
    Key key;
};

constexpr std::array<KeyName, 26> kKeys = {{
    {"SaveHeader: ", Key::SaveHeader}, {"Date: ", Key::Date}, {"Reply: ", Key::Reply}, {"Svr: ", Key::Svr},
    {"Mark: ", Key::Mark}, {"Server: ", Key::Server}, {"Priority: ", Key::Priority},
    {"MailFrom: ", Key::MailFrom}, {"From: ", Key::From}, {"Reply-To: ", Key::ReplyTo}, {"To: ", Key::To},
    {"Cc: ", Key::Cc}, {"pCc: ", Key::PCc}, {"Bcc: ", Key::Bcc}, {"Subject: ", Key::Subject},
    {"Attf: ", Key::Attf}, {"Attfr: ", Key::Attfr}, {"Forward: ", Key::Forward}, {"MailFile: ", Key::MailFile},
    {"StartFile: ", Key::StartFile}, {"GroupList: ", Key::GroupList}, {"FtpName: ", Key::FtpName},
    {"InReplyTo: ", Key::InReplyTo}, {"Reference: ", Key::Reference}, {"TextFile: ", Key::TextFile},
    {"Text: ", Key::Text},
}};

Key MatchKey(std::string_view line, std::string_view& value)
{
    for (const KeyName& k : kKeys) {
        if (MatchPrefixNoCase(line, k.text) == k.text.size()) {
            value = line.substr(k.text.size());
            return k.key;
        }
    }
    return Key::None;
}

int ParseNumber(std::string_view value)
{
    int sign = 1;
    std::size_t i = SkipSpaces(value);
    if (i < value.size() && value[i] == '-') {
        sign = -1;
        ++i;
    }
    long n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9' && n < 100000000; ++i)
        n = n * 10 + (value[i] - '0');
    return static_cast<int>(sign * n);
}

// The lines of an item header file into `item`, as they are read back.
void ParseItemHeaderText(std::string_view content, const std::string& itemPath, CMailItem& item)
{
    const std::string base = ParentPath(ParentPath(itemPath));
    bool inText = false;
    bool inSaveHeader = false;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        end = end == std::string::npos ? content.size() : end + 1;
        std::string_view raw = content.substr(pos, end - pos);
        pos = end;
        if (inText) {
            item.m_body.append(raw);
            continue;
        }
        std::string line(raw);
        CutAtLineBreakMb(line);
        std::string_view value;
        const Key key = MatchKey(line, value);
        if (key == Key::None) {
            if (inSaveHeader)
                item.m_saveHeader += "\r\n" + line;
            continue;
        }
        inSaveHeader = key == Key::SaveHeader;
        switch (key) {
        case Key::SaveHeader: item.m_saveHeader = std::string(value); break;
        case Key::Date:
            item.m_date = std::count(value.begin(), value.end(), ':') >= 2 ? ConvertIsoDateToDisplay(value)
                                                                           : std::string(value);
            break;
        case Key::Reply: item.m_replyState = ParseNumber(value); break;
        case Key::Svr:
        case Key::Server: item.m_server = std::string(value); break;
        case Key::Mark: item.m_mark = ParseNumber(value); break;
        case Key::Priority: item.m_priority = std::string(value); break;
        case Key::MailFrom: item.m_mailFrom = std::string(value); break;
        case Key::From: item.m_from = std::string(value); break;
        case Key::ReplyTo: item.m_replyTo = std::string(value); break;
        case Key::To: item.m_to = std::string(value); break;
        case Key::Cc: item.m_cc = std::string(value); break;
        case Key::PCc: item.m_pcc = std::string(value); break;
        case Key::Bcc: item.m_bcc = std::string(value); break;
        case Key::Subject: item.m_subject = std::string(value); break;
        case Key::Attf:
            if (item.m_attachments.empty()) {
                std::vector<std::string> entries = SplitSjisFields(value, '|', EmptyField::Skip);
                std::reverse(entries.begin(), entries.end());
                for (std::string& entry : entries) {
                    std::string resolved = ResolveItemPath(entry, base);
                    if (FileExists(resolved))
                        entry = resolved;
                }
                item.m_attachments = JoinPipeList(entries);
            }
            break;
        case Key::Attfr: {
            const std::string folder = ItemFolderOf(itemPath);
            std::vector<std::string> names = SplitSjisFields(value, '|', EmptyField::Skip);
            std::reverse(names.begin(), names.end());
            for (std::string& name : names)
                name = JoinPath(folder, BackslashesToSlashes(name));
            item.m_attachments = JoinPipeList(names);
            break;
        }
        case Key::Forward: item.m_forward = ResolveItemPath(value, base); break;
        case Key::MailFile: item.m_mailFile = ResolveItemPath(value, base); break;
        case Key::StartFile: item.m_startFile = ResolveItemPath(value, base); break;
        case Key::GroupList: item.m_groupList = ResolveItemPath(value, base); break;
        case Key::FtpName: item.m_ftpName = std::string(value); break;
        case Key::InReplyTo: item.m_inReplyTo = std::string(value); break;
        case Key::Reference: item.m_references = std::string(value); break;
        case Key::TextFile: item.m_textFile = ResolveItemPath(value, base); break;
        case Key::Text:
            item.m_body.clear();
            inText = true;
            break;
        case Key::None: break;
        }
    }
}

// What the reader gives of an item header, its mark left out.
std::vector<std::string> HeaderFieldsButTheMark(std::string_view content, const std::string& itemPath)
{
    CMailItem i;
    ParseItemHeaderText(content, itemPath, i);
    return {i.m_date,      i.m_server,    i.m_mailFrom,  i.m_from,      i.m_replyTo,     i.m_to,
            i.m_cc,        i.m_pcc,       i.m_bcc,       i.m_saveHeader, i.m_priority,   i.m_subject,
            i.m_mailFile,  i.m_startFile, i.m_groupList, i.m_ftpName,   i.m_inReplyTo,   i.m_references,
            i.m_forward,   i.m_attachments, i.m_textFile, i.m_body,     std::to_string(i.m_replyState)};
}

} // namespace

std::string ItemFolderOf(std::string_view itemPath)
{
    const std::size_t slash = itemPath.rfind('/');
    const std::size_t dot = itemPath.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string(itemPath);
    return std::string(itemPath.substr(0, dot));
}

std::string MakeItemFolder(std::string_view itemPath)
{
    std::string folder = ItemFolderOf(itemPath);
    if (!IsDirectory(folder))
        CreateDirectory(folder);
    return folder;
}

bool SetMailItemMark(const std::string& itemPath, int mark)
{
    std::string content;
    if (!ReadWholeFile(itemPath, content))
        return false;
    // The writer puts "Mark: " after these keys and before all others.
    static constexpr std::array<Key, 7> kBefore = {Key::Date, Key::Reply, Key::Svr, Key::Server, Key::MailFrom,
                                                   Key::From, Key::ReplyTo};
    std::string kept;   // the file without its mark lines
    kept.reserve(content.size() + 16);
    std::size_t insertAt = 0;
    bool inText = false;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        end = end == std::string::npos ? content.size() : end + 1;
        std::string_view raw(content.data() + pos, end - pos);
        pos = end;
        if (!inText) {
            std::string line(raw);
            CutAtLineBreakMb(line);
            std::string_view value;
            const Key key = MatchKey(line, value);
            if (key != Key::None) {
                inText = key == Key::Text;
                if (key == Key::Mark)
                    continue;
                kept.append(raw);
                if (std::find(kBefore.begin(), kBefore.end(), key) != kBefore.end())
                    insertAt = kept.size();
                continue;
            }
        }
        kept.append(raw);
    }
    const std::string markLine = mark != 0 ? Format("Mark: %d\r\n", mark) : std::string();
    std::string out = kept;
    if (insertAt > 0 && out[insertAt - 1] != '\n') {
        out.insert(insertAt, "\r\n");
        insertAt += 2;
    }
    out.insert(insertAt, markLine);
    // A garbled file (a lead byte before its last line end, stray bytes between saved header
    // lines ...) could read back otherwise once lines are added or taken out. Ahead of all
    // lines the mark touches no other; failing that too, the file stays as it is.
    const std::vector<std::string> fields = HeaderFieldsButTheMark(content, itemPath);
    if (HeaderFieldsButTheMark(out, itemPath) != fields) {
        out = markLine + kept;
        if (HeaderFieldsButTheMark(out, itemPath) != fields) {
            ShowMessage(Format("%s\n\n%s", "アイテムファイルの内容が壊れているため、マークを変更できません。"_sj,
                               itemPath.c_str()),
                        MB_ICONWARNING);
            return false;
        }
    }
    return WriteFileAtomic(itemPath, out);
}

std::string ResolveItemPath(std::string_view path, std::string_view folder)
{
    std::string p = BackslashesToSlashes(path);
    if (p.empty())
        return p;
    // A relative path belongs to the folder: whatever the program's working folder holds
    // under that name is not the item's (and asking costs a look-up per item of a list).
    if (p[0] != '/')
        return JoinPath(folder, p);
    if (FileExists(p))
        return p;
    return std::string(folder) + p;
}

bool WriteMailItemFile(const std::string& sourcePath, const std::string& itemPath, CMailItem& item, int listId,
                       const ItemWriteEnv& env)
{
    // Found before the body is written, so that a refused item leaves nothing behind.
    if (const int refused = CreateFileRefusal(itemPath))
        return ItemFileNotWritten(itemPath, refused);
    // The size the reader noted is of another text than the one written now.
    item.m_fileSize = -1;
    // An item that fails is taken away whole when this write began it.
    const std::string ownFolder = ItemFolderOf(itemPath);
    const bool newItem = !PathExists(itemPath);
    const bool newFolder = newItem && !PathExists(ownFolder);
    const std::string mailRoot = env.mailRoot.empty() ? DefaultMailRoot() : env.mailRoot;
    auto relative = [&](std::string_view path) { return RelativeToMailRoot(path, mailRoot); };

    // The body goes first: a user who gives up writing it finds the item as it was, its old
    // header still leading to its old body, and nothing of it moved or copied yet.
    std::string bodyPath;
    if (!item.m_body.empty()) {
        const std::string itemFolder = MakeItemFolder(itemPath);
        if (listId != kDraftListId)
            item.m_body = CopyBodyPictures(item.m_body, sourcePath, itemFolder);
        bodyPath = JoinPath(itemFolder, "Mail.txt");
        item.m_textFile = bodyPath;
        const std::string_view body(item.m_body.c_str());   // up to the first NUL
        while (!WriteFileAtomic(bodyPath, body)) {
            const std::string question =
                SaveFailureText(Format("%s の書き込みに失敗しました、再試行しますか?"_sj, bodyPath.c_str()), bodyPath, errno);
            if (ShowMessage(question, MB_YESNO | MB_ICONINFORMATION) != IDYES)
                return false;
        }
    }

    item.m_date = FormatItemDate(env.now);
    std::string header = "Date: " + item.m_date + "\r\n";
    header += Format("Reply: %d\r\n", item.m_replyState);
    AddLine(header, "Server: ", item.m_server);
    AddLine(header, "MailFrom: ", item.m_mailFrom);
    CutAtLineBreakMb(item.m_from);
    AddLine(header, "From: ", item.m_from);
    AddLine(header, "Reply-To: ", item.m_replyTo);
    if (item.m_mark != 0)
        header += Format("Mark: %d\r\n", item.m_mark);
    AddLine(header, "To: ", item.m_to);
    AddLine(header, "Cc: ", item.m_cc);
    AddLine(header, "pCc: ", item.m_pcc);
    AddLine(header, "Bcc: ", item.m_bcc);
    AddLine(header, "SaveHeader: ", item.m_saveHeader);
    AddLine(header, "Priority: ", item.m_priority);
    AddLine(header, "Subject: ", item.m_subject);
    AddLine(header, "MailFile: ", relative(item.m_mailFile));
    AddLine(header, "StartFile: ", relative(item.m_startFile));
    AddLine(header, "GroupList: ", relative(item.m_groupList));
    AddLine(header, "FtpName: ", item.m_ftpName);
    AddLine(header, "InReplyTo: ", item.m_inReplyTo);
    AddLine(header, "Reference: ", item.m_references);

    if (!item.m_forward.empty()) {
        std::string moved = item.m_forward;
        const std::string target = JoinPath(MakeItemFolder(itemPath), GetFileNameFromPath(item.m_forward));
        if (target == item.m_forward || RenameFile(item.m_forward, target))
            moved = target;
        AddLine(header, "Forward: ", relative(moved));
    }

    std::vector<std::string> failedCopies;
    std::vector<std::string> madeCopies;
    int copyError = 0;
    auto copyInto = [&](const std::string& entry, const std::string& folder) {
        std::string copy = CopyAttachmentIntoFolder(entry, folder);
        if (copy.empty()) {
            if (!copyError)
                copyError = errno;
            failedCopies.push_back(entry);
        } else {
            madeCopies.push_back(copy);
        }
        return copy;
    };
    if (!item.m_attachments.empty()) {
        if (listId == kDraftListId) {
            // The paths as chosen, last first as the reader expects, so a draft keeps its order.
            std::vector<std::string> entries = SplitSjisFields(item.m_attachments, '|', EmptyField::Skip);
            std::reverse(entries.begin(), entries.end());
            // But for the files of a mail read for it (a forward's): those go with the run, and
            // the draft keeps copies of its own.
            const std::string dataFolder = GetDataFolderPath();
            for (std::string& entry : entries) {
                if (!IsRunScratchPath(dataFolder, entry) || !FileExists(entry))
                    continue;
                const std::string copy = copyInto(entry, MakeItemFolder(itemPath));
                if (!copy.empty())
                    entry = relative(copy);
            }
            header += "Attf: " + JoinPipeList(entries) + "\r\n";
        } else {
            const std::string itemFolder = MakeItemFolder(itemPath);
            std::vector<std::string> entries = SplitSjisFields(item.m_attachments, '|', EmptyField::Skip);
            std::reverse(entries.begin(), entries.end());
            std::vector<std::string> copies;
            std::vector<std::string> names;
            for (const std::string& entry : entries) {
                if (!FileExists(entry))
                    continue;
                std::string copy = entry;
                if (!SameTextNoCase(GetFolderFromPath(entry), itemFolder)) {
                    copy = copyInto(entry, itemFolder);
                    if (copy.empty())
                        continue;
                }
                copies.push_back(relative(copy));
                names.push_back(GetFileNameFromPath(copy));
            }
            header += "Attf: " + JoinPipeList(copies) + "\r\n";
            header += "Attfr: " + JoinPipeList(names) + "\r\n";
        }
    }
    if (!failedCopies.empty()) {
        // An item without some of its files would go out without them: it is not written, and
        // what this write made of it goes.
        for (const std::string& copy : madeCopies)
            RemoveFile(copy);
        if (newFolder)
            RemoveDirectoryTree(ownFolder, ParentPath(ownFolder));
        else if (newItem && !bodyPath.empty())
            RemoveFile(bodyPath);
        std::string text = "次の添付ファイルをアイテムのフォルダにコピーできなかったため、保存しませんでした:"_sj;
        for (const std::string& path : failedCopies)
            text += "\r\n" + path;
        text += "\r\n" + ErrnoText(copyError);
        ShowMessage(text, MB_OK | MB_ICONSTOP);
        return false;
    }

    if (!bodyPath.empty())
        header += "TextFile: " + relative(bodyPath) + "\r\n";
    return WriteFileAtomic(itemPath, header) || ItemFileNotWritten(itemPath, errno);
}

bool ReadMailItemFile(const std::string& itemPath, CMailItem& item)
{
    std::string content;
    if (!ReadWholeFile(itemPath, content))
        return false;
    item.m_fileSize = static_cast<std::int64_t>(content.size());
    ParseItemHeaderText(content, itemPath, item);

    // The item's own body comes first: a forwarded mail stands in only for an item that has
    // none, so a body written beside a forwarded mail is not lost on the next save.
    if (item.m_body.empty() && !item.m_textFile.empty()) {
        std::string text;
        if (ReadWholeFile(item.m_textFile, text))
            item.m_body = text;
    }
    if (item.m_body.empty() && !item.m_forward.empty()) {
        // Only the text is read: the mail's files go with this reading.
        ViewAttachmentFolder files;
        StoredMailRequest request;
        request.flags = kParseRawText;
        request.mailPath = item.m_forward;
        request.attachmentFolder = files.Path();
        CMailEntry entry;
        std::string text;
        if (ParseStoredMail(request, entry, text)) {
            item.m_body = text;
            if (entry.m_flags & kMailHasHtml)
                item.m_isHtml = 1;
        }
    }
    return true;
}

} // namespace brl
