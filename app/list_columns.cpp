// The default column sets of the mail and item lists.
#include "app/list_columns.h"

#include "platform/sjis_literal.h"

namespace brl {

// Supplies the default columns of the lists and keeps the global column positions in step with
// them. InitColumnSets fills the sets from the tables below, whose rows carry the addresses of
// these variables; BindColumnIndexes later writes through those addresses. The positions are
// shared by the whole program, so binding one set changes them for every list of that kind. The
// starting values number hidden columns too, so they match the shown columns only after binding:
// with the defaults g_recvColReceivedDate goes from 8 to -1.
int g_recvColState = 0, g_recvColReply = 1, g_recvColMark = 2, g_recvColSentDate = 3, g_recvColFromAddress = 4,
    g_recvColFromName = 5, g_recvColSubject = 6, g_recvColSize = 7, g_recvColReceivedDate = 8, g_recvColTo = 9,
    g_recvColMailer = 10;
// Binding the default set hides three of these, and the columns behind them move up:
// g_trashColFolder goes from 11 to 8.
int g_trashColKind = 0, g_trashColReply = 1, g_trashColMark = 2, g_trashColDeletedDate = 3, g_trashColReceivedDate = 4,
    g_trashColFromAddress = 5, g_trashColFromName = 6, g_trashColTo = 7, g_trashColSubject = 8, g_trashColSize = 9,
    g_trashColMailer = 10, g_trashColFolder = 11;
int g_recipColKind = 0, g_recipColMark = 1, g_recipColName = 2, g_recipColName2 = 3, g_recipColAddress = 4,
    g_recipColToName = 5, g_recipColCreated = 6, g_recipColServer = 7, g_recipColCount = 8;
int g_outColKind = 0, g_outColExtra = 1, g_outColMark = 2, g_outColTo = 3, g_outColFromName = 4, g_outColSubject = 5,
    g_outColSaved = 6, g_outColServer = 7, g_outColSize = 8;

namespace {

// The tables fill this struct by position, so a field added or moved here must change in each
// table row too.
struct ColumnRow {
    // Receives the bound position. Sets keep this address after the table is gone, so it must
    // point to a variable that outlives them.
    int* index;
    const char* caption;
    const char* description;
    int width;
    int format;
    // A column with 0 keeps its entry in the set but is bound to -1.
    int shown;
    int sortable;
};

constexpr int L = kColumnLeft;
constexpr int R = kColumnRight;
constexpr int C = kColumnCenter;

// The row number becomes both column and order, so moving a row in a table changes its column
// number as well. Nothing checks count against the size of the set, and entries past count are
// left as they were.
void Fill(ColumnSet& set, const ColumnRow* rows, int count)
{
    for (int i = 0; i < count; ++i) {
        ColumnDefinition& d = set[i];
        d.column = i;
        d.order = i;
        d.shown = rows[i].shown;
        d.width = rows[i].width;
        d.format = rows[i].format;
        d.sortable = rows[i].sortable;
        d.index = rows[i].index;
        d.caption = rows[i].caption;
        d.description = rows[i].description;
    }
}

// The first eight of the eleven columns are shown. The reply column has width 0 but counts as
// shown, so it still takes position 1 when bound.
void FillReceived(ColumnSet& set)
{
    const ColumnRow rows[] = {
        {&g_recvColState, "I", "状態、種別(I)"_sj, 22, C, 1, 1},
        {&g_recvColReply, "R", "受信したメールへの返信状態(R)"_sj, 0, C, 1, 1},
        {&g_recvColMark, "M", "マーク(M)"_sj, 28, C, 1, 0},
        {&g_recvColSentDate, "送信日付"_sj, "メールを送信した日付"_sj, 130, C, 1, 1},
        {&g_recvColFromAddress, "送信人ﾒｰﾙｱﾄﾞﾚｽ"_sj, "送信人のメールアドレス"_sj, 120, L, 1, 0},
        {&g_recvColFromName, "送信人名"_sj, "送信人の名前"_sj, 120, L, 1, 0},
        {&g_recvColSubject, "件名"_sj, "メールの件名（Subject）"_sj, 390, L, 1, 1},
        {&g_recvColSize, "ｻｲｽﾞ"_sj, "メールサイズ"_sj, 60, R, 1, 1},
        {&g_recvColReceivedDate, "受信日付"_sj, "メールを受信した日付"_sj, 130, C, 0, 0},
        {&g_recvColTo, "宛先"_sj, "宛先名（受信者）とメールアドレス"_sj, 120, L, 0, 0},
        {&g_recvColMailer, "送信ﾒｰﾗｰ"_sj, "送信者が使用したメールソフト"_sj, 150, L, 0, 0},
    };
    Fill(set, rows, static_cast<int>(std::size(rows)));
}

void FillTrash(ColumnSet& set)
{
    const ColumnRow rows[] = {
        {&g_trashColKind, "I", "アイテムの種類"_sj, 28, L, 1, 1},
        {&g_trashColReply, "R", "アイテムの返信状態"_sj, 28, L, 1, 0},
        {&g_trashColMark, "M", "マーク"_sj, 28, L, 1, 0},
        {&g_trashColDeletedDate, "削除日付"_sj, "ごみ箱、迷惑メールフォルダに入った日付"_sj, 130, C, 1, 1},
        {&g_trashColReceivedDate, "受信日付"_sj, "メールを受信した日付"_sj, 130, L, 0, 0},
        {&g_trashColFromAddress, "送信人ﾒｰﾙｱﾄﾞﾚｽ"_sj, "送信人のメールアドレス(From:)"_sj, 100, L, 1, 0},
        {&g_trashColFromName, "送信人名"_sj, "送信人の名前(From:)"_sj, 100, L, 1, 0},
        {&g_trashColTo, "宛先"_sj, "メールの宛先(To:)"_sj, 100, L, 0, 0},
        {&g_trashColSubject, "件名"_sj, "件名(Subject:)"_sj, 130, L, 1, 1},
        {&g_trashColSize, "ｻｲｽﾞ"_sj, "メールのサイズ"_sj, 60, R, 1, 1},
        {&g_trashColMailer, "送信ﾒｰﾗｰ"_sj, "送信者が使用したメールソフト"_sj, 100, L, 0, 0},
        {&g_trashColFolder, "ﾌｫﾙﾀﾞ"_sj, "削除前に存在したフォルダ"_sj, 100, L, 1, 0},
    };
    Fill(set, rows, static_cast<int>(std::size(rows)));
}

// Only g_recipColName2 is hidden by default; the five columns after it then bind one below their
// row number, g_recipColCount at 7 instead of 8.
void FillRecipients(ColumnSet& set)
{
    const ColumnRow rows[] = {
        {&g_recipColKind, "I", "名簿の種類(宛先リストとグループリストを区別する)"_sj, 28, C, 1, 1},
        {&g_recipColMark, "M", "マーク"_sj, 28, L, 1, 0},
        {&g_recipColName, "識別名"_sj, "アイテムを識別するための名前"_sj, 130, L, 1, 1},
        {&g_recipColName2, "識別名2"_sj, "識別名の名前の氏名を逆にしたもの"_sj, 130, L, 0, 0},
        {&g_recipColAddress, "ﾒｰﾙｱﾄﾞﾚｽ"_sj, "宛先のメールアドレス"_sj, 130, L, 1, 1},
        {&g_recipColToName, "宛先名"_sj, "メールに付加される宛先の名前"_sj, 130, L, 1, 1},
        {&g_recipColCreated, "作成日付"_sj, "アイテムを作成した日付"_sj, 140, C, 1, 0},
        {&g_recipColServer, "ｻｰﾊﾞｰ"_sj, "送信時に使用するメールサーバー"_sj, 100, L, 1, 1},
        {&g_recipColCount, "回数"_sj, "この項目を使用した回数"_sj, 40, R, 1, 0},
    };
    Fill(set, rows, static_cast<int>(std::size(rows)));
}

// All nine columns are shown, so binding the defaults leaves positions 0 to 8 as they start. Lists
// 1033, 1034 and 1038 share this set's kind and therefore its positions.
void FillOutbox(ColumnSet& set)
{
    const ColumnRow rows[] = {
        {&g_outColKind, "I", "アイテムの種類"_sj, 28, C, 1, 1},
        {&g_outColExtra, "A", "付加情報(添付ファイルの有無、HTMLメール)"_sj, 28, C, 1, 1},
        {&g_outColMark, "M", "マーク"_sj, 28, C, 1, 0},
        {&g_outColTo, "送信先"_sj, "送信先(To:)"_sj, 150, L, 1, 0},
        {&g_outColFromName, "送信元名"_sj, "送信元名(From:)"_sj, 150, L, 1, 0},
        {&g_outColSubject, "件名"_sj, "メールの件名（Subject）"_sj, 250, L, 1, 1},
        {&g_outColSaved, "保存日付"_sj, "この情報を作成した日付"_sj, 150, C, 1, 0},
        {&g_outColServer, "ﾒｰﾙｻｰﾊﾞｰ"_sj, "送信したあるいは送信する予定のメールサーバー"_sj, 100, L, 1, 1},
        {&g_outColSize, "ｻｲｽﾞ"_sj, "アイテムのサイズ"_sj, 50, R, 1, 1},
    };
    Fill(set, rows, static_cast<int>(std::size(rows)));
}

// An entry here stands for a folder, so column holds a folder id instead of a row number. Index,
// width, format and sortable are not set and keep the values of a cleared entry.
void FillFolderKinds(ColumnSet& set, int osKind)
{
    struct Kind {
        int folderId;
        const char* caption;
        const char* description;
    };
    const Kind kinds[] = {
        {40001, "受信ﾘｽﾄ"_sj, "サーバー毎の受信メールを保存するリスト"_sj},
        {1030, "ごみ箱"_sj, "アイテムの削除を一時保留するリスト"_sj},
        {1038, "未送信"_sj, "送信を保留されているアイテムのリスト"_sj},
        {1033, "下書き"_sj, "下書きメールと定型文書のリスト"_sj},
        {1034, "送信済み"_sj, "送信済みメールを保存しているリスト"_sj},
        {1260, "宛先ﾘｽﾄ"_sj, "宛先リストとグループリスト"_sj},
        {1031, "迷惑ﾒｰﾙ"_sj, "迷惑メールを保存するリスト"_sj},
        {40003, "ﾊﾞｯｸｱｯﾌﾟ"_sj, "バックアップメールを表示するリスト"_sj},
        {40004, "同報ﾒｰﾙ"_sj, "同報メールを操作するタブ"_sj},
        {1632, "Webﾒｰﾙ"_sj, "Webメールを操作するタブ"_sj},
        {40002, "ﾒｰﾙﾌｫﾙﾀﾞ"_sj, "受信したメールを保存するフォルダ"_sj},
        {40005, "Windows メール"_sj, "Windows メールの仮想フォルダ"_sj},
    };
    const Kind outlookExpress{40005, "Outlook Express", "Outlook Expressの仮想フォルダ"_sj};
    // The loop covers the whole set, so kinds needs at least kColumnsPerSet rows; a larger set
    // without new rows would read past the array.
    for (int i = 0; i < kColumnsPerSet; ++i) {
        ColumnDefinition& d = set[i];
        d.column = kinds[i].folderId;
        d.order = i;
        // Only the received list and the trash start out shown.
        d.shown = i < 2 ? 1 : 0;
        // Below osKind 4 the last entry gets the other caption and description. Its column still
        // comes from kinds, so the folder id does not depend on osKind.
        const Kind& kind = (i == kColumnsPerSet - 1 && osKind < 4) ? outlookExpress : kinds[i];
        d.caption = kind.caption;
        d.description = kind.description;
    }
}

} // namespace

// -1 rebuilds every set, another kind just that one, and a kind out of range changes nothing.
// Changes made to a rebuilt set are lost, and the global positions stay as they were until
// BindColumnIndexes runs.
void ListColumnSets::InitColumnSets(int kind)
{
    for (int k = 0; k < kColumnSetCount; ++k) {
        if (kind != -1 && kind != k)
            continue;
        // The tables may be shorter than the set. A caption left in the unused entries would be
        // counted by ColumnCount and could be bound.
        m_sets[k].fill(ColumnDefinition{});
        switch (k) {
        case kReceivedMailColumns: FillReceived(m_sets[k]); break;
        case kTrashColumns: FillTrash(m_sets[k]); break;
        case kRecipientColumns: FillRecipients(m_sets[k]); break;
        case kOutboxColumns: FillOutbox(m_sets[k]); break;
        case kFolderKindColumns: FillFolderKinds(m_sets[k], m_osKind); break;
        }
    }
}

// Hidden columns count too: the default received set gives 11, though 8 are shown. kind is used as
// an index unchecked, so the -1 of ColumnSetKindOfList must not be passed on.
int ListColumnSets::ColumnCount(int kind) const
{
    int n = 0;
    for (const ColumnDefinition& d : m_sets[kind])
        n += d.caption.empty() ? 0 : 1;
    return n;
}

int ColumnSetKindOfList(int listId, bool mailFolderSlot)
{
    switch (listId) {
    case 1030:
    case 1031: return kTrashColumns;
    case 1260: return kRecipientColumns;
    case 1033:
    case 1034:
    case 1038: return kOutboxColumns;
    case 41000:
    case 42000: return kReceivedMailColumns;
    default: break;
    }
    // Ids 21000 to 21049 have columns only when the caller says that the slot is a mail folder;
    // otherwise they give -1 like an unknown id.
    if (mailFolderSlot && listId >= 21000 && listId < 21050)
        return kReceivedMailColumns;
    return -1;
}

// Returns how many positions were given out, 8 for the default received set. Entries are numbered
// as they stand in the set; their order field is not read.
int BindColumnIndexes(const ColumnSet& set)
{
    int position = 0;
    for (const ColumnDefinition& d : set) {
        // An entry without a caption or an index variable takes no position, so the numbers stay
        // without gaps.
        if (d.caption.empty() || !d.index)
            continue;
        *d.index = d.shown ? position++ : -1;
    }
    return position;
}

} // namespace brl
