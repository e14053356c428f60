// The folder information page's text.
#include "store/folder_info.h"

#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/list_slots.h"

#include <ctime>

namespace brl {

namespace {

// Builds the information text for one row of the folder tree. FolderInfoText picks a description
// and, where the row has one, a path by the row's id, then appends in order the location, a note
// when nothing exists there, and the number of folders that can still be made. Web tab rows take
// their texts from the tab table through TabText. Nothing is kept between calls, but the text
// depends on the disk as well as on the input.
constexpr int kSlots = 50;

// A web tab's texts for tab n (1-30), null outside that range.
const std::string* TabText(const FolderInfoInput& in, CWebTabTable::TextColumn column)
{
    // Null also when no table was given. The result never depends on the column, so one non-null
    // answer holds for the other columns of the same tab.
    if (!in.webTabs || in.tabIndex < 1 || in.tabIndex > CWebTabTable::kRows)
        return nullptr;
    // Tabs count from 1 and rows from 0: tab 1 reads row 0. Tab 0, the home page, has no row and
    // is handled by the callers.
    return &in.webTabs->m_texts[column][in.tabIndex - 1];
}

} // namespace

std::string FolderInfoText(const FolderInfoInput& in)
{
    std::string text;
    std::string path;
    const std::string& r = in.mailRoot;
    // Slot ids have no case of their own: they reach the default branch, and the location block
    // below words itself by this flag too.
    const bool slot = CListSlotTable::IsSlotId(in.listId);
    switch (in.listId) {
    case 40001: text = "受信リストフォルダのルート\r\n\r\n"_sj; path = JoinPath(r, "Recv"); break;
    case 40002: text = "メールフォルダのルート\r\n\r\n"_sj; path = JoinPath(r, "Recv"); break;
    case 1030: text = "ごみ箱フォルダ\r\n\r\n"_sj; path = JoinPath(r, "Dust"); break;
    // With path left empty, the location block is skipped.
    case 1260: text = "宛先リストフォルダ\r\n\r\n"_sj; break;
    case 1074: text = "迷惑メール宛先登録フォルダ"_sj; break;
    case 1031: text = "迷惑メールフォルダ\r\n\r\n"_sj; path = JoinPath(r, "Spam"); break;
    case 1034: text = "送信済みフォルダ\r\n\r\n"_sj; path = JoinPath(r, "Send"); break;
    case 1033:
        text = "下書きフォルダ\r\n\r\n送信メールを一時保存するフォルダです\r\n定型文書もこのフォルダに保存されます\r\n"_sj;
        path = JoinPath(r, "Ysnd");
        break;
    case 1038:
        text = "未送信フォルダ\r\n\r\n送信を保留しているアイテムが保存されています\r\n"
               "送信ダイアログの「後で送信」ボタンで保留アイテムになります\r\n"
               "送信ボタンかコンテキストメニュー（リスト内で右クリック）\r\nで送信されます\r\n"
               "自動回送アイテムも一時的に保存されます\r\n"
               "自動回送が失敗したときにはそのアイテムが保存されています\r\n"_sj;
        path = JoinPath(r, "Resv");
        break;
    case 40003:
        text = "バックアップフォルダ\r\n\r\nバックアップしたメールを表示するフォルダです\r\n"_sj;
        path = in.backupDir;
        break;
    case 41000: text = "年/月単位のバックアップフォルダ\r\n\r\n"_sj; break;
    case 40005: text = "Windows メールの仮想フォルダ\r\n\r\n"_sj; path = in.windowsMailDir; break;
    case 42000:
        text = "Windows メールの仮想フォルダ\r\n\r\n"_sj + in.selectedName;
        path = in.selectedPath;
        break;
    case 1632:
        if (in.webMode == 1) {
            text = "Webメールフォルダ\r\n\r\nWebメールを操作するフォルダです\r\n"_sj;
        } else if (in.webMode == 2 && in.tabIndex == 0) {
            text = "ホームページ\r\n\r\n"_sj + in.webHome + "\r\n\r\n";
        } else if (in.webMode == 2 && TabText(in, CWebTabTable::kAddress)) {
            // The kAddress test above already proved the tab's row exists, so these results can be
            // dereferenced without another check.
            const std::string& account = *TabText(in, CWebTabTable::kAccount);
            text = "追加タブページ\r\n\r\n"_sj + *TabText(in, CWebTabTable::kAddress);
            text += account.empty() ? "\r\n\r\nIDの設定はありません"_sj : "\r\n\r\nID:" + account;
            // Only whether a password is set goes into the page.
            text += TabText(in, CWebTabTable::kPassword)->empty() ? "\r\nパスワードの設定はありません"_sj
                                                                   : "\r\nパスワードの設定があります"_sj;
            text += "\r\n\r\n";
        }
        break;
    case 1633:
        if (in.tabIndex == 0) {
            text = "Webホームページ\r\n\r\nURL: "_sj + in.webHome + "\r\nName: " + in.webHomeName;
        } else if (TabText(in, CWebTabTable::kAddress)) {
            text = "Webタブページ\r\n\r\nURL: "_sj + *TabText(in, CWebTabTable::kAddress) + "\r\nName: "
                 + *TabText(in, CWebTabTable::kName);
            if (const std::string& account = *TabText(in, CWebTabTable::kAccount); !account.empty())
                text += "\r\n\r\nID: " + account;
            // The password itself is never shown.
            if (!TabText(in, CWebTabTable::kPassword)->empty())
                text += "\r\nPassword: ********";
        }
        break;
    case 6532:
        text = "不送信メールフォルダ\r\n\r\n送信しないメールアドレス、ドメイン名を管理するフォルダです\r\n"_sj;
        break;
    case 40801: text = "プロジェクト管理のルートフォルダ\r\n"_sj; path = JoinPath(in.dataFolder, "Project"); break;
    case 40805: text = "iタウンページのフォルダ\r\n\r\niタウンページの読み込みを制御するフォルダです"_sj; break;
    case 40807: text = "GOOタウンページのフォルダ\r\n\r\nGOOタウンページの読み込みを制御するフォルダです"_sj; break;
    case 40808: text = "食べログページのフォルダ\r\n\r\n食べログページの読み込みを制御するフォルダです"_sj; break;
    case 40806: text = "名簿の結合・分割フォルダ\r\n\r\n名簿の結合・分割を制御するフォルダです"_sj; break;
    default:
        if (slot) {
            text = "プロジェクトを管理するフォルダ\r\n"_sj;
            std::string comment;
            // The comment is optional: with no project folder or an unreadable info.txt its
            // heading is left out as well.
            if (!in.slotFolder.empty() && ReadWholeFile(JoinPath(in.slotFolder, "info.txt"), comment))
                text += "\r\n<<<コメント情報>>>\r\n"_sj + comment;
            // An empty list file leads to the "not set" message further down.
            path = in.slotListFile;
        }
        break;
    }

    // Reached by unknown ids, and by web rows whose mode or tab number matches no branch.
    if (text.empty())
        return "情報はありません"_sj;
    if (!path.empty()) {
        text += slot ? "\r\n\r\n名簿存在場所\r\n"_sj : "\r\n\r\n存在場所\r\n"_sj;
        text += path;
        // Both tests are needed, since a slot's path names a list file while other rows name
        // folders.
        if (!IsDirectory(path) && !FileExists(path)) {
            text += "\r\nこのフォルダまたはファイルは存在していません。"_sj;
        } else if (slot) {
            const std::time_t created = static_cast<std::time_t>(GetCreationTime(path));
            std::tm tm{};
            localtime_r(&created, &tm);
            // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024/01, in local
            // time.
            text += Format("\r\n作成日付\r\n%04d/%02d/%02d %02d:%02d:%02d"_sj, tm.tm_year + 1900, tm.tm_mon + 1,
                           tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        }
    } else if (slot) {
        text += "\r\n送信名簿は未設定です。"_sj;
    }
    // Row 6532 and the four rows 40805 to 40808 go without the count. Elsewhere, 12 used slots
    // give 50 - 12 = 38 remaining.
    if (in.listId != 6532 && (in.listId < 40805 || in.listId > 40808))
        text += Format("\r\n\r\nあと %d 個のフォルダを作成できます。"_sj, kSlots - in.usedSlots);
    return text;
}

} // namespace brl
