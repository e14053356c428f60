/*
 * Brings mail files from outside into the program in two ways. One copies them as they are into a
 * mail folder, which can be created here first; the other turns each into an unsent item with a
 * file of its own in the outbox folder. Both go through the files in order, and end a run by
 * showing how many were taken.
 */
#include "readmail/external_import.h"

#include "core/file_helpers.h"
#include "core/sjis.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "readmail/compose_mail.h"
#include "store/mail_item_file.h"
#include "store/mail_store_ops.h"

#include <unordered_set>

namespace brl {
namespace {

// Cuts at the last dot only: "a.b.eml" gives "a.b", and a name without a dot stays whole.
std::string TitleOf(const std::string& path)
{
    std::string name = GetFileNameFromPath(path);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
        name.resize(dot);
    return name;
}

} // namespace

bool CreateImportTargetFolder(const std::string& recvFolder, const std::string& name, int folderCount,
                              std::string& path)
{
    // Tested before the name is looked at, so at the limit nothing is created and `path` stays as
    // it was.
    if (folderCount >= kMaxMailFolders) {
        ShowMessage(Format("フォルダ数の上限(最大%d個)に達しています、これ以上メールフォルダを作成することはできません。"_sj,
                           kMaxMailFolders),
                    MB_ICONINFORMATION);
        return false;
    }
    // The name is typed by the user: it names one folder inside the received-mail folder.
    std::string folderName = name;
    MakeValidFileNameMb(folderName);
    // Tested after the cleaning, which may change the name. "." would mean the received-mail
    // folder itself and ".." the one above it, so neither may reach JoinPath.
    if (folderName.empty() || folderName == "." || folderName == "..") {
        ShowMessage("フォルダの作成に失敗しました"_sj, MB_ICONSTOP);
        return false;
    }
    path = JoinPath(recvFolder, folderName);
    // An existing file of that name stops the creation too. `path` is already set by then, so
    // callers must go by the return value.
    if (PathExists(path)) {
        ShowMessage("このフォルダは既に存在します"_sj, MB_ICONINFORMATION);
        return false;
    }
    if (!CreateDirectories(path)) {
        ShowMessage("フォルダの作成に失敗しました"_sj, MB_ICONSTOP);
        return false;
    }
    return true;
}

int ImportMailsIntoFolder(const std::vector<std::string>& files, const std::string& target, bool mailFoldersOn,
                          const std::function<void(const std::string& file)>& progress)
{
    if (!mailFoldersOn) {
        ShowMessage("メールフォルダが無効になっているためインポートできません。"_sj, MB_ICONINFORMATION);
        return 0;
    }
    std::vector<std::string> present;
    ListDirectory(target, present, ListFilter::FilesOnly);
    // Titles carry no extension, so an existing "5.txt" also keeps "5.eml" out.
    std::unordered_set<std::string> titles;
    for (const std::string& name : present)
        titles.insert(TitleOf(name));
    int copied = 0;
    // Declared outside the loop, so one counter serves the whole run.
    std::uint8_t seqNo = 0;
    for (const std::string& file : files) {
        if (progress)
            progress(file);
        if (titles.count(TitleOf(file))) {
            ShowMessage(Format("%s\nは既に存在します。"_sj, GetFileNameFromPath(file).c_str()), MB_ICONINFORMATION);
            continue;
        }
        // An empty result means no copy was made; the file is passed over and not counted.
        const std::string copy = CopyMailFileIntoFolder(target, file, 1, seqNo);
        if (copy.empty())
            continue;
        titles.insert(TitleOf(copy));
        ++copied;
    }
    ShowMessage(Format("%d 件インポートしました。"_sj, copied), MB_ICONINFORMATION);
    return copied;
}

std::string FreeOutboxItemPath(const std::string& folder)
{
    // Tries N0001.txt, N0002.txt and so on up to N9999.txt, and gives an empty path when none is
    // free. Nothing is reserved: the item must be written before the next call, or the same path
    // comes back.
    for (int n = 1; n <= 9999; ++n) {
        std::string path = JoinPath(folder, Format("N%04d.txt", n));
        // A deleted item keeps its folder for a while: neither name may be taken.
        if (!PathExists(path) && !PathExists(ItemFolderOf(path)))
            return path;
    }
    return {};
}

std::vector<CMailItem> ImportMailsToOutbox(const std::vector<std::string>& files, const std::string& ysndFolder,
                                           const std::string& mailRoot)
{
    std::vector<CMailItem> written;
    CreateDirectories(ysndFolder);
    // With an empty table no receiving server can be found, so the items start with server 0.
    const ServerTable noServers{};
    ItemWriteEnv env;
    env.mailRoot = mailRoot;
    for (const std::string& file : files) {
        CMailItem item;
        if (!PrepareExternalDraftItem(file, noServers, kDraftListId, item))
            continue;
        // An item of its own: the store's file may be emptied when its folder is listed again.
        item.m_replyState = 0;
        item.m_mailFile.clear();
        item.m_forward.clear();
        item.m_sourceIsHtml = 0;
        item.m_body = item.m_plainBody;
        const std::string path = FreeOutboxItemPath(ysndFolder);
        // With no number free the file is skipped without a message; it is missing from the final
        // count.
        if (path.empty())
            continue;
        // The user has been told why the item was not written; the next would fail alike.
        if (!WriteMailItemFile(file, path, item, kDraftListId, env))
            break;
        // Set only after the write succeeded, so each returned record names a file that was
        // written.
        item.m_filePath = path;
        written.push_back(std::move(item));
    }
    // Shown after an early stop too: items written before the failure stay and are counted and
    // returned.
    ShowMessage(Format("%d 件インポートしました。"_sj, static_cast<int>(written.size())), MB_ICONINFORMATION);
    return written;
}

} // namespace brl
