// The main window's menu bar and the rules of its popups.
#include "app/main_menu.h"

#include "platform/sjis_literal.h"

#include <array>
#include <initializer_list>

namespace brl {

namespace {

// The Edit commands act on the focused control (their handlers sit with the body editor's).
enum : int {
    // The enum is unscoped with int beneath it, so these values go straight into the id field of
    // the item table and into the lists given to Grey without a cast.
    kCmdEditUndo = 32779,
    kCmdEditCut = 32780,
    kCmdEditCopy = 32778,
    kCmdEditPasteText = 32781,
    kCmdEditClear = 32782,
    kCmdEditSelectAll = 32783,
};

// Indexed by popup position, so the order must stay that of kPopupFile to kPopupHelp.
// MainMenuPopupTitle checks its index against kMenuPopupCount, not against this array's size: a
// new popup needs a caption here and a higher count together.
constexpr std::array kTitles = {
    "ﾌｧｲﾙ(&F)　"_sjv, "編集(&E)　"_sjv, "表示(&V)　"_sjv, "操作(&O)　"_sjv, "ﾂ-ﾙ(&T)　"_sjv, "ﾍﾙﾌﾟ(&H)　"_sjv,
};

// The empty literal carries the _sj suffix, and joining adjacent literals applies it to the whole
// text. The text argument must therefore be a string literal, not a variable.
#define BRL_ITEM(popup, id, text) MenuBarItem{popup, id, text ""_sj}

// Rows stand in display order within their popup. The rule functions below name items by number,
// so an id changed here must change there too.
const MenuBarItem kItems[] = {
    BRL_ITEM(kPopupFile, 6528, "プロジェクト作成(&N)..."),
    BRL_ITEM(kPopupFile, 7004, "フォルダを指定してプロジェクト作成(&D)..."),
    BRL_ITEM(kPopupFile, 7005, "CSVファイルを指定してプロジェクト作成(&S)..."),
    BRL_ITEM(kPopupFile, 33066, "プロジェクトを閉じる(&C)"),
    BRL_ITEM(kPopupFile, 0, ""),
    BRL_ITEM(kPopupFile, 6002, "プロジェクトフォルダの再設定(&R)..."),
    BRL_ITEM(kPopupFile, 6001, "プロジェクトファイルの再設定(&J)..."),
    BRL_ITEM(kPopupFile, 0, ""),
    BRL_ITEM(kPopupFile, 6148, "名簿の新規作成(&M)..."),
    BRL_ITEM(kPopupFile, 6149, "名簿の名前を付けて保存(&E)..."),
    BRL_ITEM(kPopupFile, 6150, "名簿の上書き保存(&W)"),
    BRL_ITEM(kPopupFile, 6151, "名簿の再読み込み(&A)"),
    BRL_ITEM(kPopupFile, 0, ""),
    BRL_ITEM(kPopupFile, 6039, "メール本文の新規作成(&E)..."),
    BRL_ITEM(kPopupFile, 6040, "メール本文の名前を付けて保存(&T)..."),
    BRL_ITEM(kPopupFile, 6041, "メール本文の上書き保存(&V)"),
    BRL_ITEM(kPopupFile, 6097, "メール本文の削除(&X)"),
    BRL_ITEM(kPopupFile, 0, ""),
    BRL_ITEM(kPopupFile, 2, "アプリケーションの終了(&Q)"),
    BRL_ITEM(kPopupEdit, kCmdEditUndo, "元に戻す(&U)\tCtrl+Z"),
    BRL_ITEM(kPopupEdit, 0, ""),
    BRL_ITEM(kPopupEdit, kCmdEditCut, "切り取り(&T)\tCtrl+X"),
    BRL_ITEM(kPopupEdit, kCmdEditCopy, "コピー(&C)\tCtrl+C"),
    BRL_ITEM(kPopupEdit, kCmdEditPasteText, "貼り付け(&P)\tCtrl+V"),
    BRL_ITEM(kPopupEdit, kCmdEditClear, "削除(&D)\tDel"),
    BRL_ITEM(kPopupEdit, 0, ""),
    BRL_ITEM(kPopupEdit, kCmdEditSelectAll, "全て選択(&A)\tCtrl+A"),
    BRL_ITEM(kPopupEdit, 0, ""),
    BRL_ITEM(kPopupEdit, 33024, "リストアイテムのコピー(&I)"),
    BRL_ITEM(kPopupEdit, 33025, "アイテムの貼り付け(&G)"),
    BRL_ITEM(kPopupEdit, 33040, "リストの選択アイテムを削除"),
    BRL_ITEM(kPopupEdit, 33039, "リストアイテムを全て選択(&L)"),
    BRL_ITEM(kPopupEdit, 0, ""),
    BRL_ITEM(kPopupEdit, 33055, "メールアドレスをクリップボードにコピーする(&B)"),
    BRL_ITEM(kPopupEdit, 0, ""),
    BRL_ITEM(kPopupEdit, 33046, "検索(&S)..."),
    BRL_ITEM(kPopupView, 33036, "関連情報ビューの表示有無を切り替える(&T)"),
    BRL_ITEM(kPopupView, 7009, "名簿表示モードの変更(&M)"),
    BRL_ITEM(kPopupView, 0, ""),
    BRL_ITEM(kPopupView, 6159, "プレビュー(&P)..."),
    BRL_ITEM(kPopupView, 1825, "携帯プレビュー(&K)"),
    BRL_ITEM(kPopupView, 6158, "送信ログ(&L)..."),
    BRL_ITEM(kPopupView, 0, ""),
    BRL_ITEM(kPopupView, 6536, "名簿フォルダの表示(&F)"),
    BRL_ITEM(kPopupView, 6537, "名簿アイテムの表示(&I)"),
    BRL_ITEM(kPopupView, 0, ""),
    BRL_ITEM(kPopupView, 6611, "メモ帳(&O)"),
    BRL_ITEM(kPopupOperation, 6153, "送信開始(&X)"),
    BRL_ITEM(kPopupOperation, kCmdStopSend, "送信を中止"),
    BRL_ITEM(kPopupOperation, 6164, "送信を予約(&Y)..."),
    BRL_ITEM(kPopupOperation, 6155, "送信をタイマー予約(&Z)..."),
    BRL_ITEM(kPopupOperation, 0, ""),
    BRL_ITEM(kPopupOperation, 6068, "関連情報の保存(&A)"),
    BRL_ITEM(kPopupTools, 1025, "設定(&U)..."),
    BRL_ITEM(kPopupTools, 6526, "本文条件の解析(&C)..."),
    BRL_ITEM(kPopupTools, 0, ""),
    BRL_ITEM(kPopupTools, 33080, "プロジェクト作成ウィザード(&W)..."),
    BRL_ITEM(kPopupTools, 33052, "プロジェクト情報の複写(&P)..."),
    BRL_ITEM(kPopupTools, 6625, "マージファイルの設定(&M)..."),
    BRL_ITEM(kPopupTools, 1824, "CSVファイルで保存(&V)..."),
    BRL_ITEM(kPopupTools, 0, ""),
    BRL_ITEM(kPopupTools, 6160, "送信情報全体の検査"),
    BRL_ITEM(kPopupTools, 7007, "メール本文の検査"),
    BRL_ITEM(kPopupTools, 64000, "送信名簿のドメインの検査(&D)"),
    BRL_ITEM(kPopupTools, 33070, "送信名簿のメールアドレスの検査(&E)"),
    BRL_ITEM(kPopupTools, 33116, "送信名簿の証明書の検査(&F)"),
    BRL_ITEM(kPopupTools, kCmdImportSignatures, "Outlook Expressの署名をインポート(&S)..."),
    BRL_ITEM(kPopupTools, kCmdImportAccounts, "Outlook Expressのサーバー設定をインポート(&X)..."),
    BRL_ITEM(kPopupHelp, 1053, "ヘルプ(&H)"),
    BRL_ITEM(kPopupHelp, 32776, "バージョン情報(&V)..."),
    BRL_ITEM(kPopupHelp, 0, ""),
    BRL_ITEM(kPopupHelp, 32868, "ショートカットキー一覧の表示(&C)"),
    BRL_ITEM(kPopupHelp, 0, ""),
    BRL_ITEM(kPopupHelp, 33122, "このソフトの削除にあたって(&D)..."),
    BRL_ITEM(kPopupHelp, 33125, "バグ報告、要望事項のメール(&B)..."),
};

#undef BRL_ITEM

// Turns items off and never on. An id the map does not hold is passed over rather than added, so
// the map keeps exactly the items of its popup.
void Grey(std::map<int, bool>& states, std::initializer_list<int> ids)
{
    for (int id : ids)
        if (auto it = states.find(id); it != states.end())
            it->second = false;
}

// Each test can only take items away, so an item stays enabled when no test names it; the tests
// may overlap and their order does not matter.
void ApplyEditRules(const MenuPopupFacts& f, std::map<int, bool>& s)
{
    if (!f.focusIsEdit) {
        Grey(s, {kCmdEditSelectAll, kCmdEditPasteText, kCmdEditCut, kCmdEditCopy, kCmdEditClear, kCmdEditUndo});
    } else {
        // The three tests add up: a read-only edit with a selection and nothing to undo keeps only
        // Copy and Select All.
        if (!f.canUndo)
            Grey(s, {kCmdEditUndo});
        if (f.readOnly)
            Grey(s, {kCmdEditClear, kCmdEditCut, kCmdEditPasteText});
        if (!f.hasSelection)
            Grey(s, {kCmdEditCut, kCmdEditCopy, kCmdEditClear});
    }
    // The body and information pages hold no list the item commands could work on.
    const bool listEdit = !(f.viewMode == 10 && (f.mainTab == 1 || f.mainTab == 3));
    if (!f.copyListsPresent || f.currentListId == 42000 || !listEdit)
        Grey(s, {33025});
    if (!listEdit || !f.currentListExists || f.currentListSelected == 0 || f.currentListId == 9104)
        Grey(s, {33024});
    // This test looks at editListId, while its neighbours look at currentListId; the two facts are
    // set separately by the caller.
    if (!listEdit || f.editListId == 42000 || f.editListId == 6161 || f.viewMode != 10)
        Grey(s, {33040});
    if (!listEdit || !f.currentListExists || f.currentListRows == 0)
        Grey(s, {33039});
    if (f.listWithSelection == 0)
        Grey(s, {33055});
    if (f.currentListId == 42000 || f.currentListId == 9104)
        Grey(s, {33046});
}

void ApplyToolsRules(const MenuPopupFacts& f, std::map<int, bool>& s)
{
    if (f.namedProjects < 2)
        Grey(s, {33052});
    if (f.currentListIsCsv || !f.certificateDialogs || f.currentListId == 9104)
        Grey(s, {33116});
    // The same two pages for which ApplyEditRules clears listEdit; the address list checks are off
    // there.
    if (f.viewMode == 10 && (f.mainTab == 3 || f.mainTab == 1))
        Grey(s, {33070, 64000, 33116});
    if (f.viewMode == 14)
        Grey(s, {1824, 33052, 6526, 7013});
    // Holds for view mode 14 as well, so that mode loses 6625 in addition to the items above.
    if (f.viewMode != 10)
        Grey(s, {6625});
}

} // namespace

// The span views a static array, so it stays valid for the whole run and the caller owns nothing.
std::span<const MenuBarItem> MainMenuBarItems()
{
    return kItems;
}

// A position outside 0 to 5, such as -1 or 6, gives an empty string instead of reading past the
// captions.
std::string MainMenuPopupTitle(int popup)
{
    return popup >= 0 && popup < kMenuPopupCount ? std::string(kTitles[popup]) : std::string();
}

// The item table holds the Outlook Express captions, which match kinds below 4; from kind 4 on the
// caller needs the text from here. Any id other than the two import commands gives an empty
// string.
std::string ImportItemText(int id, int importKind)
{
    const bool windowsMail = importKind >= 4;
    if (id == kCmdImportSignatures)
        return windowsMail ? "Windows メールの署名をインポート(&S)..."_sj : "Outlook Expressの署名をインポート(&S)..."_sj;
    if (id == kCmdImportAccounts)
        return windowsMail ? "Windows メールのサーバー設定をインポート(&V)..."_sj
                           : "Outlook Expressのサーバー設定をインポート(&X)..."_sj;
    return {};
}

// Works in stages: every item of the popup starts enabled, a running send decides everything at
// once, then the general checks and last the popup's own rules switch items off. An unknown popup
// gives an empty map.
std::map<int, bool> MenuPopupStates(int popup, const MenuPopupFacts& f)
{
    std::map<int, bool> s;
    // Separators are left out: they share id 0 and would fall together into one meaningless entry.
    for (const MenuBarItem& item : kItems)
        if (item.popup == popup && item.id != 0)
            s[item.id] = true;
    // Returns before the checks below, as the Operation rules would grey kCmdStopSend again.
    // During a send the Operation popup thus has only that item enabled, the File popup only id 2,
    // and the other popups none.
    if (f.sending) {
        // Only stopping the send and leaving the program stay open to the user.
        for (auto& [id, on] : s)
            if (id != 2)
                on = id == kCmdStopSend;
        return s;
    }
    // Either callback may be unset, and calling an empty std::function throws, so each is tested
    // first; an unset one raises no objection. commandState is asked only about ids that
    // hasHandler did not refuse.
    for (auto& [id, on] : s) {
        // A command the window does not handle yet is grey rather than silently dead.
        if (f.hasHandler && !f.hasHandler(id))
            on = false;
        else if (f.commandState && f.commandState(id) != 0)
            on = false;
    }
    // Runs after the general checks and only greys, so a popup rule cannot bring back an item they
    // refused.
    switch (popup) {
    case kPopupEdit:
        ApplyEditRules(f, s);
        break;
    case kPopupView:
        if (!f.infoToggleEnabled)
            Grey(s, {33036});
        break;
    case kPopupOperation:
        // This point is reached only when no send is running, so there is nothing to stop.
        Grey(s, {kCmdStopSend});
        if (f.currentListId == 9104)
            Grey(s, {6153, 6164, 6155});
        break;
    case kPopupTools:
        ApplyToolsRules(f, s);
        break;
    // The File and Help popups have no rules of their own and keep the result of the general
    // checks.
    default:
        break;
    }
    return s;
}

} // namespace brl
