// The main window's control table and the creation of its controls.
#include "app/ui/main_controls.h"

#include "app/ui/main_layout.h"
#include "controls/control_env.h"
#include "controls/ui/button_st.h"
#include "controls/ui/drag_controls.h"
#include "controls/ui/hyperlink.h"
#include "controls/ui/icon_resources.h"
#include "controls/ui/mac_progress_ctrl.h"
#include "controls/ui/static_controls.h"
#include "controls/ui/ui_support.h"
#include "controls/ui/xp_tab_ctrl.h"
#include "core/settings.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>
#include <cstdio>
#include <utility>

namespace brl {

namespace {

constexpr std::uint8_t E = kEveryTab;
constexpr std::uint8_t O = kOwnVisibility;

// id, label, tab, page, tool tip
constexpr MainControlRow kTable[] = {
    // ---- the project view (mode 10) ----
    {6036, 1, 0, 0, "名簿の選択しているアイテムの状態を表示する"_sj},
    {6000, 0, E, 0, "同報メールの操作を選択する(Ctrl+TAB,Ctrl+Shift+TAB,Ctrl+n)"_sj},
    {1111, 0, E, 0, "名簿を検索する(Ctrl+Y)"_sj},
    {1110, 0, E, 0, "名簿を検索する文字列(Ctrl+S)"_sj},
    {6148, 0, E, 0, "新しい名簿を作成する(Alt+N)"_sj},
    {6149, 0, E, 0, "名簿に名前を付けて保存する(Alt+G)"_sj},
    {6150, 0, E, 0, "名簿を上書き保存する(Alt+W)"_sj},
    {6151, 0, E, 0, "名簿を再読み込みする(Alt+I)"_sj},
    {1025, 0, E, 0, "環境設定を行う(Alt+U)"_sj},
    {1565, 0, E, 0, "次のアイテムを表示する"_sj},
    {1564, 0, E, 0, "前のアイテムを表示する"_sj},
    {6536, 0, 0, 0, ""},
    {7014, 0, 0, 0, "名簿の表示モードを切り替えて再読み込みする(Ctrl+M)"_sj},
    {6537, 0, 0, 0, "名簿のアイテムを関連付けられたアプリケーションで開く(Ctrl+W)"_sj},
    {6625, 0, 0, 0, ""},
    {6024, 0, 0, 0, "名簿のアイテムを変更する(Ctrl+U)"_sj},
    {6025, 0, 0, 0, "名簿のアイテムを削除する(Ctrl+D)"_sj},
    {6026, 0, 0, 0, "名簿にアイテムを挿入する(Ctrl+I)"_sj},
    {6027, 0, 0, 0, "名簿にアイテムを追加する(Ctrl+A)"_sj},
    {6028, 0, 0, 0, "名簿のアイテムを複写する(Ctrl+N)"_sj},
    {6029, 0, 0, 0, "名簿のアイテムの変更を元に戻す(Ctrl+R)"_sj},
    {6030, 1, 0, 0, ""},
    {6031, 0, 0, 0, "送信先の名前"_sj},
    {6032, 1, 0, 0, ""},
    {6033, 0, 0, 0, "送信先のメールアドレス"_sj},
    {6002, 0, 0, 0, "プロジェクトの名簿フォルダを選択し直す(Alt+R)"_sj},
    {6001, 0, 0, 0, "プロジェクトの名簿CSVファイルを選択し直す(Alt+J)"_sj},
    {6003, 0, 0, 0, "プロジェクトの名簿ファイルまたはフォルダ"_sj},
    {6034, 1, 0, 1, ""},
    {6035, 0, 0, 1, "アイテムのコメント"_sj},
    {6042, 1, 0, 2, ""},
    {6043, 0, 0, 2, "アイテムの件名"_sj},
    {6534, 0, 0, 0, "名簿の削除アイテムを一時保管する場所(Ctrl+G)"_sj},
    {6098, 0, 1, 0, "コンテンツ量を計算"_sj},
    {6167, 0, 1, 0, "コンテンツ量を各キャリア、各機種バージョンで確認"_sj},
    {6037, 0, O, 0, "本文の編集モードを選択する(Ctrl+Left,Ctrl+Right,Ctrl+F1～F4)"_sj},
    {6039, 0, E, 0, "新しい本文を作成する(Alt+B)"_sj},
    {6040, 0, E, 0, "本文に名前を付けて保存する(Alt+C)"_sj},
    {6041, 0, E, 0, "本文を上書き保存する(Alt+M)"_sj},
    {6097, 0, E, 0, "本文を削除する(Alt+K)"_sj},
    {6004, 0, 1, 0, "本文の履歴を編集する(Ctrl+Shift+F)"_sj},
    {6005, 0, 1, 0, "本文の添付ファイルを編集する(Ctrl+Shift+I)"_sj},
    {6006, 0, 1, 0, "本文のファイルを読み込む(Ctrl+F)"_sj},
    {6007, 0, 1, 0, "添付ファイルを選択する(Ctrl+I)"_sj},
    {1826, 0, O, 0,
     "本文を外部エディターで編集する(Ctrl+E)、シフトキーを押しながらクリックするとエディターの設定(Ctrl+Shift+E)"_sj},
    {6168, 1, O, 0, ""},
    {6014, 0, O, 0, "メールテンプレートを選択する"_sj},
    {6169, 1, O, 0, ""},
    {6170, 1, O, 0, ""},
    {6171, 1, O, 0, ""},
    {6172, 1, O, 0, ""},
    {6173, 1, O, 0, ""},
    {9148, 1, O, 0, ""},
    {9149, 1, O, 0, ""},
    {6008, 1, 1, 0, ""},
    {6009, 1, 1, 0, ""},
    {6011, 0, 1, 0, "本文の履歴"_sj},
    {6012, 0, 1, 0, "添付ファイル"_sj},
    {6013, 0, 1, 0, "メールの件名(Ctrl+B)"_sj},
    {7007, 0, 1, 0, "本文をチェックする(Ctrl+R)"_sj},
    {6079, 0, O, 0, ""},
    {6100, 0, O, 0, ""},
    {6099, 0, O, 0, ""},
    {6016, 0, O, 0, "本文の編集入力域(Ctrl+X)"_sj},
    {6521, 1, O, 0, ""},
    {7010, 1, O, 0, ""},
    {6221, 0, O, 0, "文字列のフォント選択(フォント変更する文字列を選択してからフォントを選択する)"_sj},
    {6200, 0, O, 0, "水平線を挿入する(水平線を挿入する位置にカーソルを設定してからクリックする)"_sj},
    {6201, 0, O, 0, "文字列を太線にする(太線にする文字列を選択してからクリックする)"_sj},
    {6202, 0, O, 0, "文字列を斜線にする(斜線にする文字列を選択してからクリックする)"_sj},
    {6203, 0, O, 0, "文字列にアンダーラインを付加する(アンダーラインを付加する文字列を選択してからクリックする)"_sj},
    {6204, 0, O, 0, "左揃えにする(左揃えする行にカーソルを設定してからクリックする)"_sj},
    {6205, 0, O, 0, "中央揃えにする(中央揃えする行にカーソルを設定してからクリックする)"_sj},
    {6206, 0, O, 0, "右揃えにする(右揃えする行にカーソルを設定してからクリックする)"_sj},
    {6207, 0, O, 0, "画像ファイルを挿入する(画像を挿入する位置にカーソルを設定してからクリックする)"_sj},
    {6208, 0, O, 0, "リンクを挿入する(リンクさせる文字列を選択してからクリックする)"_sj},
    {6209, 0, O, 0, "文字列を拡大する(拡大する文字列を選択してからクリックする)"_sj},
    {6210, 0, O, 0, "文字列を縮小する(縮小する文字列を選択してからクリックする)"_sj},
    {6211, 0, O, 0, "文字列の色を変更する（色付けする文字列を選択してからクリックする）"_sj},
    {6212, 0, O, 0, "文字列をスクロールさせる(スクロール文字を挿入する位置にカーソルを設定してからクリックする)"_sj},
    {6213, 0, O, 0, "編集するHTMLページ全体の初期設定をする"_sj},
    {6214, 0, O, 0, "編集するHTMLページの背景色を設定する"_sj},
    {6215, 0, O, 0, "文字列をブリンクする(ブリンクさせる文字列を選択してからクリックする)"_sj},
    {6216, 0, O, 0, "文字列の背景色を変更する(背景色を変更させる文字列を選択してからクリックする)"_sj},
    {6217, 0, O, 0, "Flash OBJECTを挿入する"_sj},
    {6218, 0, O, 0, "開封時に再生される音声ファイル(bgsound)を挿入する"_sj},
    {1834, 0, O, 0, ""},
    {1837, 0, O, 0, ""},
    {1835, 0, O, 0, ""},
    {1836, 0, O, 0, ""},
    {1838, 0, O, 0, ""},
    {6223, 0, O, 0, ""},
    {6222, 0, O, 0, ""},
    {6090, 1, O, 0, ""},
    {6159, 0, E, 0, "送信するメールをプレビューする(Alt+P)"_sj},
    {6165, 0, O, 0, ""},
    {6153, 0, E, 0, "メール配信を開始する(Alt+X)"_sj},
    {6155, 0, E, 0, "タイマーで送信する(Alt+Z)"_sj},
    {6164, 0, E, 0, "送信を予約する(Alt+Y)"_sj},
    {6158, 0, E, 0, "送信ログを表示する(Alt+L)"_sj},
    {6160, 0, 2, 0, "送信内容をチェックする(Ctrl+R)"_sj},
    {6162, 0, 2, 0, "送信ボックスをクリアする"_sj},
    {1822, 0, 2, 0, ""},
    {1831, 0, 2, 0, "名簿から送信ボックスへ選択コピーする"_sj},
    {1832, 0, 2, 0, "名簿から送信ボックスへ全部コピーする"_sj},
    {1833, 0, 2, 0, "メール配信を中止する"_sj},
    {6515, 0, 2, 0, ""},
    {6514, 0, 2, 0, ""},
    {6517, 0, 2, 0, ""},
    {6516, 1, 2, 0, ""},
    {1211, 1, 2, 0, ""},
    {1212, 1, 2, 0, ""},
    {6161, 0, 2, 0, ""},
    {1422, 0, 2, 0, ""},
    {6519, 1, 2, 0, ""},
    {6538, 1, 2, 0, ""},
    {1188, 1, 2, 0, ""},
    {1205, 1, 2, 0, ""},
    {1189, 1, 2, 0, ""},
    {1215, 1, 2, 0, ""},
    {6132, 1, 1, 0, ""},
    {6131, 1, 1, 0, ""},
    {6139, 1, 1, 0, ""},
    {6140, 0, 1, 0, ""},
    {1192, 0, 2, 0, ""},
    {1206, 0, 2, 0, ""},
    {1604, 0, 2, 0, ""},
    {6526, 0, E, 0, ""},
    {7004, 0, E, 0, "フォルダから新しいプロジェクトを作成する(Alt+D)"_sj},
    {7005, 0, E, 0, "CSVファイルから新しいプロジェクトを作成する(Alt+S)"_sj},
    {6068, 0, E, 0, "関連情報をプロジェクトデータへ保存する(Alt+A)"_sj},
    // related information, page 0
    {6500, 1, O, 0, "送信名簿に関係する情報(Ctrl+Shift+1)"_sj},
    {6044, 0, O, 0, "名簿のフォルダを変更する(Ctrl+Shift+R)"_sj},
    {6045, 0, O, 0, "名簿のファイルを変更する(Ctrl+Shift+J)"_sj},
    {6046, 0, O, 0, ""},
    {6047, 0, O, 0, ""},
    {6048, 0, O, 0, ""},
    {6054, 1, O, 0, ""},
    {6055, 1, O, 0, ""},
    {6056, 1, O, 0, ""},
    {6057, 1, O, 0, ""},
    {6059, 0, O, 0, ""},
    {6060, 0, O, 0, ""},
    {6061, 1, O, 0, ""},
    {6062, 0, O, 0, ""},
    {6063, 1, O, 0, ""},
    {6063, 1, O, 0, ""},
    {6058, 1, O, 0, ""},
    {6066, 1, O, 0, ""},
    {6064, 1, O, 0, ""},
    {9000, 1, O, 0, ""},
    {1357, 0, O, 0, ""},
    // page 1
    {6501, 1, O, 1, "本文に関係する情報(Ctrl+Shift+2)"_sj},
    {6069, 0, O, 1, ""},
    {6078, 0, O, 1, ""},
    {6133, 1, O, 1, ""},
    {6134, 0, O, 1, ""},
    {6135, 0, O, 1, ""},
    {6138, 1, O, 1, ""},
    {6518, 0, O, 1, ""},
    {6142, 0, O, 1, ""},
    {6143, 1, O, 1, ""},
    {6144, 1, O, 1, ""},
    {6145, 1, O, 1, ""},
    {6146, 1, O, 1, ""},
    {6147, 1, O, 1, ""},
    {6141, 1, O, 1, ""},
    // page 2
    {6502, 1, O, 2, "送信に関係する情報(Ctrl+Shift+3)"_sj},
    {6101, 1, O, 2, ""},
    {6102, 0, O, 2, ""},
    {6510, 1, O, 2, ""},
    {6511, 0, O, 2, ""},
    {6110, 1, O, 2, ""},
    {6111, 1, O, 2, ""},
    {6112, 0, O, 2, ""},
    {6113, 1, O, 2, ""},
    {6114, 0, O, 2, ""},
    {6115, 0, O, 2, ""},
    {6119, 1, O, 2, ""},
    {6120, 0, O, 2, ""},
    {7020, 1, O, 2, ""},
    {7024, 0, O, 2, ""},
    {7022, 0, O, 2, ""},
    {7023, 0, O, 2, ""},
    {7021, 0, O, 2, ""},
    {7029, 1, O, 2, ""},
    {7026, 0, O, 2, ""},
    {7030, 0, O, 2, ""},
    {7028, 0, O, 2, ""},
    {7027, 0, O, 2, ""},
    {6121, 1, O, 2, ""},
    {6122, 1, O, 2, ""},
    {6123, 1, O, 2, ""},
    {6124, 1, O, 2, ""},
    // page 3
    {6503, 1, O, 3, "差し込みに関係する情報(Ctrl+Shift+4)"_sj},
    {6080, 1, O, 3, ""}, {6081, 0, O, 3, ""}, {6082, 1, O, 3, ""}, {6083, 0, O, 3, ""},
    {6084, 1, O, 3, ""}, {6085, 0, O, 3, ""}, {6086, 1, O, 3, ""}, {6087, 0, O, 3, ""},
    {6088, 1, O, 3, ""}, {6089, 0, O, 3, ""},
    {6523, 1, O, 3, ""},
    {6525, 0, O, 3, "<SIGNP>署名差込キーワードのファイルを選択する"_sj},
    {6524, 0, O, 3, ""},
    // page 4
    {6504, 1, O, 4, "メールアドレスに関係する情報(Ctrl+Shift+5)"_sj},
    {6103, 1, O, 4, ""}, {6104, 0, O, 4, ""}, {6105, 1, O, 4, ""}, {6106, 0, O, 4, ""},
    {6107, 1, O, 4, ""}, {6108, 0, O, 4, ""},
    {6116, 1, O, 4, ""},
    {6117, 1, O, 4, ""},
    {6118, 1, O, 4, ""},
    {6505, 1, O, 4, ""},
    {6512, 1, O, 4, ""},
    {6513, 1, O, 4, ""},
    {6508, 0, O, 4, "CCのメールアドレス"_sj},
    {6509, 0, O, 4, "BCCのメールアドレス"_sj},
    {6522, 0, O, 0, "このタブの関連情報をプロジェクトデータへ保存する(Ctrl+Shift+A)"_sj},
    {kSeparatorRow, 0, 0, 0, ""},
    // ---- not-send lists (mode 11) ----
    {6602, 1, E, 0, ""},
    {6603, 1, E, 0, ""},
    {6620, 1, E, 0, ""},
    {6532, 0, E, 0, "不送信リストのメールアドレス"_sj},
    {6604, 0, E, 0, "不送信リストのドメイン名"_sj},
    {6605, 0, E, 0, "不送信リストにドメイン名を追加する"_sj},
    {6623, 0, E, 0, "不送信リストにメールアドレスを追加する"_sj},
    {9005, 0, E, 0, "不送信リストのCSVファイル"_sj},
    {9007, 0, E, 0, ""},
    {9013, 0, E, 0, ""},
    {9006, 0, E, 0, "不送信リストのCSVファイルを選択する"_sj},
    {9011, 0, E, 0, "不送信リストのCSVファイルを再読み込みする"_sj},
    {9009, 1, E, 0, ""},
    {9008, 1, E, 0, ""},
    {9010, 1, E, 0, ""},
    {9012, 1, E, 0, ""},
    {kSeparatorRow, 0, 0, 0, ""},
    // ---- CSV merge and split (mode 12) ----
    {9165, 1, E, 0, ""},
    {9166, 1, E, 0, ""},
    {9167, 1, E, 0, ""},
    {9132, 0, E, 0, ""},
    {9133, 0, E, 0, "結合・分割するCSVファイルの一覧"_sj},
    {9134, 1, E, 0, ""},
    {9137, 1, E, 0, ""},
    {6176, 1, E, 0, ""},
    {9135, 1, E, 0, ""},
    {9150, 1, E, 0, ""},
    {9160, 1, E, 0, ""},
    {9161, 1, E, 0, ""},
    {9143, 1, E, 0, ""},
    {9144, 1, E, 0, ""},
    {9163, 0, E, 0, "出力ファイルを選択する"_sj},
    {9162, 0, E, 0, ""},
    {9157, 0, E, 0, ""},
    {9155, 1, E, 0, ""},
    {9156, 1, E, 0, ""},
    {9142, 1, E, 0, ""},
    {9138, 1, E, 0, ""},
    {9139, 1, E, 0, ""},
    {9152, 0, E, 0, ""},
    {9153, 0, E, 0, ""},
    {9158, 0, E, 0, "分割ファイルの保存フォルダを選択する"_sj},
    {9140, 1, E, 0, ""},
    {9154, 0, E, 0, ""},
    {9141, 1, E, 0, ""},
    {9136, 1, E, 0, ""},
    {9151, 0, E, 0, "CSVファイルの結合・分割を開始する"_sj},
    {9164, 0, E, 0, "CSVファイルの結合・分割を停止する"_sj},
    {9159, 0, E, 0, "入力ファイルの一覧をクリアする"_sj},
    {kSeparatorRow, 0, 0, 0, ""},
    // ---- mode 13 has no rows ----
    {kSeparatorRow, 0, 0, 0, ""},
    // ---- the external mail store (mode 14) ----
    {1567, 0, E, 0, "次のメールを表示する"_sj},
    {1566, 0, E, 0, "前のメールを表示する"_sj},
    {42000, 0, E, 0, "Outlook Express(Windows メール)のメールリスト"_sj},
    {33024, 0, E, 0, "選択したメールをフォルダへコピーする"_sj},
    {kEndRow, 0, 0, 0, ""},
};

constexpr int kTableSize = static_cast<int>(std::size(kTable)) - 1;

QString Q(const char* cp932)
{
    return ToQString(cp932);
}

} // namespace

const MainControlRow* MainControlTable()
{
    return kTable;
}

int MainControlTableSize()
{
    return kTableSize;
}

std::optional<std::string> GetControlTooltip(int id, const std::function<std::string(int)>& slotProjectName)
{
    if (id >= 21000 && id < 21050) {
        std::string name = slotProjectName ? slotProjectName(id - 21000) : std::string();
        return name + " の送信名簿です"_sj;
    }
    if (id == 6531)
        return std::string("関連情報を表示、変更するタブです(Ctrl+Shift+Left,Ctrl+Shift+Right)"_sj);
    for (int i = 0; i < kTableSize; ++i)
        if (kTable[i].id == id)
            return std::string(kTable[i].tooltip);
    return std::nullopt;
}

void ApplyPaletteButtonColors(CButtonST* button)
{
    if (!button)
        return;
    button->SetColor(CButtonST::BTNST_COLOR_BK_IN, MakeRgb(255, 238, 194));
    button->SetColor(CButtonST::BTNST_COLOR_BK_OUT, MakeRgb(203, 219, 249));
    button->SetColor(CButtonST::BTNST_COLOR_BK_FOCUS, MakeRgb(255, 255, 255));
}

void ApplyEmojiButtonColors(CButtonST* button, int osKind)
{
    if (!button)
        return;
    button->SetColor(CButtonST::BTNST_COLOR_BK_IN, MakeRgb(255, 238, 194));
    button->SetColor(CButtonST::BTNST_COLOR_BK_OUT, osKind > 3 ? MakeRgb(238, 238, 238) : MakeRgb(255, 255, 255));
    button->SetColor(CButtonST::BTNST_COLOR_BK_FOCUS, MakeRgb(255, 255, 255));
}

void ApplyToneButtonColors(CButtonST* button, int osKind)
{
    if (!button)
        return;
    button->SetColor(CButtonST::BTNST_COLOR_BK_IN, MakeRgb(255, 238, 194));
    button->SetColor(CButtonST::BTNST_COLOR_BK_OUT, osKind > 3 ? MakeRgb(255, 255, 255) : MakeRgb(105, 105, 105));
    button->SetColor(CButtonST::BTNST_COLOR_BK_FOCUS, MakeRgb(255, 255, 255));
}

void ApplyColumnSet(QTreeView* view, const ColumnSet& set)
{
    if (!view)
        return;
    auto* model = qobject_cast<QStandardItemModel*>(view->model());
    // A list over a model of its own (the mail lists) builds its columns there.
    if (!model && view->model())
        return;
    if (!model) {
        model = new QStandardItemModel(view);
        view->setModel(model);
    }
    model->clear();
    BindColumnIndexes(set);
    QList<const ColumnDefinition*> shown;
    for (const ColumnDefinition& d : set)
        if (!d.caption.empty() && d.shown)
            shown.push_back(&d);
    model->setColumnCount(static_cast<int>(shown.size()));
    for (int c = 0; c < shown.size(); ++c) {
        const ColumnDefinition& d = *shown[c];
        model->setHeaderData(c, Qt::Horizontal, ToQString(d.caption));
        model->setHeaderData(c, Qt::Horizontal, ToQString(d.description), Qt::ToolTipRole);
        int align = d.format == kColumnRight ? int(Qt::AlignRight) : d.format == kColumnCenter ? int(Qt::AlignHCenter)
                                                                                                   : int(Qt::AlignLeft);
        model->setHeaderData(c, Qt::Horizontal, align | Qt::AlignVCenter, Qt::TextAlignmentRole);
        view->setColumnWidth(c, d.width);
    }
    view->header()->setStretchLastSection(false);
}

// ---------------------------------------------------------------------------------------
// MainControls

namespace {

// Edit flags of the factories.
constexpr unsigned kEditNumber = 0x1;
constexpr unsigned kEditReadOnly = 0x2;

constexpr const char* kHolidayPage = "https://www8.cao.go.jp/chosei/shukujitsu/gaiyou.html";
constexpr int kHolidayLinkId = 1292;
constexpr int kLoadingBarId = 10000;
constexpr int kLoadingTextId = 10001;

bool IsMeiryo(const std::string& face)
{
    return face == "メイリオ"_sj;
}

// Stand-in list: a report view over a plain model that takes drops like the real lists.
QAbstractItemView* MakeListStandIn(QWidget* parent, int)
{
    auto* list = new CDragList(parent);
    list->setModel(new QStandardItemModel(list));
    list->setFrameShape(QFrame::StyledPanel);
    return list;
}

QWidget* MakeBrowserStandIn(QWidget* parent, int)
{
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, Qt::white);
    frame->setPalette(pal);
    return frame;
}

QWidget* MakeBodyEditorStandIn(QWidget* parent, int, bool multiLine)
{
    if (multiLine) {
        auto* edit = new CDragTextEdit(parent);
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        return edit;
    }
    return new CDragEdit(parent);
}

// The up-down arrows beside a number edit: each click moves the edit's number by one.
class UpDownControl : public QWidget {
public:
    UpDownControl(QWidget* parent, QLineEdit* buddy) : QWidget(parent), m_buddy(buddy)
    {
        auto* up = new QToolButton(this);
        auto* down = new QToolButton(this);
        up->setArrowType(Qt::UpArrow);
        down->setArrowType(Qt::DownArrow);
        for (QToolButton* b : {up, down}) {
            b->setAutoRepeat(true);
            b->setFocusPolicy(Qt::NoFocus);
        }
        QObject::connect(up, &QToolButton::clicked, this, [this] { Step(1); });
        QObject::connect(down, &QToolButton::clicked, this, [this] { Step(-1); });
        m_up = up;
        m_down = down;
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const int half = height() / 2;
        m_up->setGeometry(0, 0, width(), half);
        m_down->setGeometry(0, half, width(), height() - half);
    }

private:
    void Step(int delta)
    {
        if (!m_buddy)
            return;
        int value = std::max(0, m_buddy->text().toInt() + delta);
        m_buddy->setText(QString::number(value));
    }

    QPointer<QLineEdit> m_buddy;
    QToolButton* m_up;
    QToolButton* m_down;
};

} // namespace

MainControls::MainControls(QWidget* parent, MainControlsState state, MainControlFactories factories)
    : m_parent(parent), m_state(std::move(state)), m_factories(std::move(factories)), m_columnSets(m_state.osKind)
{
    if (!m_factories.list)
        m_factories.list = MakeListStandIn;
    if (!m_factories.browser)
        m_factories.browser = MakeBrowserStandIn;
    if (!m_factories.bodyEditor)
        m_factories.bodyEditor = MakeBodyEditorStandIn;
    SetMainThemeActive(m_state.themeActive);
    SetOsKind(m_state.osKind);
    InstallDesktopColorSource();
}

MainControls::~MainControls()
{
    DestroyAll();
}

QWidget* MainControls::Register(QWidget* control, int id, bool visible)
{
    SetControlId(control, id);
    // Made on the pane, it has the window font already: set again, the font would be taken as
    // a change and its text laid out anew.
    if (control->font() != m_windowFont || control->parentWidget() != m_parent)
        control->setFont(m_windowFont);
    control->setGeometry(0, 0, 0, 0);
    control->setVisible(visible);
    // A control made twice (an id the table lists twice) is found as its first one.
    if (!m_controls.count(id))
        m_controls[id] = control;
    if (!m_makingLater)
        m_order.push_back(id);
    m_owned.emplace_back(control);
    if (std::optional<std::string> tip = GetControlTooltip(id); tip && !tip->empty())
        control->setToolTip(ToQString(*tip));
    return control;
}

QWidget* MainControls::GetControl(int id)
{
    if (m_later.count(id))
        return MakeLaterControl(id);
    return MadeControl(id);
}

void MainControls::MakeLater(int id, std::function<QWidget*()> make)
{
    if (m_controls.count(id) || m_later.count(id))
        return;
    m_later[id] = std::move(make);
    m_order.push_back(id);
}

QWidget* MainControls::MakeLaterControl(int id)
{
    auto it = m_later.find(id);
    const std::function<QWidget*()> make = std::move(it->second);
    m_later.erase(it);
    const bool making = std::exchange(m_makingLater, true);
    QWidget* control = make();
    m_makingLater = making;
    if (!control)
        return nullptr;
    // Under the first control made after it: the controls made at the end of the window's set
    // (the status row) are always there.
    const auto at = std::find(m_order.begin(), m_order.end(), id);
    for (auto next = at == m_order.end() ? at : at + 1; next != m_order.end(); ++next)
        if (QWidget* above = MadeControl(*next); above && above != control && above->parentWidget() == control->parentWidget()) {
            control->stackUnder(above);
            break;
        }
    if (auto place = m_laterPlaces.find(id); place != m_laterPlaces.end()) {
        control->setGeometry(place->second);
        m_laterPlaces.erase(place);
    }
    if (m_factories.made)
        m_factories.made(id, control);
    return control;
}

void MainControls::PlaceControl(int id, const QRect& place)
{
    const QRect sized(place.topLeft(), place.size().expandedTo(QSize(0, 0)));
    if (m_later.count(id))
        m_laterPlaces[id] = sized;
    else if (QWidget* c = MadeControl(id))
        c->setGeometry(sized);
}

void MainControls::ShowControl(int id, bool shown)
{
    if (!shown && m_later.count(id))
        return;
    if (QWidget* c = GetControl(id))
        c->setVisible(shown);
}

QWidget* MainControls::MadeControl(int id) const
{
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second.data();
}

std::vector<int> MainControls::ControlIds() const
{
    std::vector<int> ids;
    ids.reserve(m_controls.size());
    for (const auto& [id, w] : m_controls)
        if (w)
            ids.push_back(id);
    return ids;
}

CMacProgressCtrl* MainControls::LoadingBar(int listId) const
{
    auto it = m_loading.find(listId);
    return it == m_loading.end() ? nullptr : it->second.first.data();
}

QWidget* MainControls::LoadingText(int listId) const
{
    auto it = m_loading.find(listId);
    return it == m_loading.end() ? nullptr : it->second.second.data();
}

std::optional<std::string> MainControls::GetControlTooltip(int id) const
{
    return brl::GetControlTooltip(id, m_state.slotProjectName);
}

void MainControls::DestroyAll()
{
    for (QPointer<QWidget>& w : m_owned)
        delete w.data();
    m_owned.clear();
    m_controls.clear();
    m_loading.clear();
    m_radioGroups.clear();
    m_later.clear();
    m_laterPlaces.clear();
    m_order.clear();
}

// ---- fonts and colours ----

void MainControls::CreateMainFonts()
{
    static const MainSettings defaults;
    const MainSettings& s = m_state.settings ? *m_state.settings : defaults;
    InstallFontSubstitutions();
    m_windowFont = MakeUiFontFromRecord(s.m_fontw[0], s.m_fontw[2], s.m_fontw[3] != 0, s.m_fontwf);
    m_mailFont = MakeFontFromRecord(s.m_fontm[0], s.m_fontm[2], s.m_fontm[3] != 0, s.m_fontmf);
    m_listFont = MakeUiFontFromRecord(s.m_fontl[0], s.m_fontl[2], s.m_fontl[3] != 0, s.m_fontlf);
    // The second mail font takes the height the window font had before this rebuild
    // (the window font's own height the first time).
    int previous = m_previousWindowHeight != 0 ? m_previousWindowHeight : s.m_fontw[0];
    m_secondMailFont = MakeFontFromRecord(previous, s.m_fontm[2], s.m_fontm[3] != 0, s.m_fontmf);
    const bool meiryo = IsMeiryo(s.m_fontwf);
    const int smallHeight = m_state.osKind == 4 && meiryo ? 17 : 13;
    m_tabFontHeight = meiryo ? 19 : 15;
    m_dialogFontHeight = -s.m_fontw[0] + (m_state.osKind == 4 && meiryo ? 6 : 0);
    const QFont desktop = MakeUiFontFromRecord(s.m_fontw[0], s.m_fontw[2], s.m_fontw[3] != 0, s.m_fontwf);
    if (desktop != MakeFontFromRecord(s.m_fontw[0], s.m_fontw[2], s.m_fontw[3] != 0, s.m_fontwf)) {
        // The desktop's font: the small and tab fonts keep their sizes beside the window font.
        const double windowPixels = -s.m_fontw[0];
        m_smallFont = ScaledFont(desktop, smallHeight / 1.45 / windowPixels);
        m_tabFont = ScaledFont(desktop, m_tabFontHeight / 1.45 / windowPixels);
        SetMainDialogFont(desktop);
    } else {
        m_smallFont = MakeFontFromRecord(smallHeight, 400, false, s.m_fontwf);
        m_tabFont = MakeFontFromRecord(m_tabFontHeight, 400, false, s.m_fontwf);
        // The dialog font of windows that follow the main window.
        SetMainDialogFont(MakeFontFromRecord(m_dialogFontHeight, s.m_fontw[2], s.m_fontw[3] != 0, s.m_fontwf));
    }
    m_previousWindowHeight = s.m_fontw[0];
}

void MainControls::RecreateMailFont()
{
    if (const MainSettings* s = m_state.settings)
        m_mailFont = MakeFontFromRecord(s->m_fontm[0], s->m_fontm[2], s->m_fontm[3] != 0, s->m_fontmf);
}

void MainControls::RebuildFaceBrush()
{
    if (!m_parent)
        return;
    QPalette pal = m_parent->palette();
    pal.setColor(QPalette::Window, ToQColor(GetThemeFaceColor()));
    pal.setColor(QPalette::WindowText, Qt::black);
    m_parent->setPalette(pal);
    m_parent->setAutoFillBackground(true);
}

ColorRef MainControls::ProgressBarColor() const
{
    return GetColorTone() != 0 ? MakeRgb(163, 194, 245) : MakeRgb(150, 150, 150);
}

void MainControls::SetRemoteListHighlight(bool remote)
{
    QWidget* edit = GetControl(6003);
    if (!edit)
        return;
    QPalette pal = m_parent ? m_parent->palette() : edit->palette();
    if (remote) {
        pal.setColor(QPalette::Base, ToQColor(MakeRgb(255, 255, 220)));
        pal.setColor(QPalette::Text, Qt::black);
    }
    edit->setPalette(pal);
}

int MainControls::RowPitch() const
{
    QWidget* combo = MadeControl(6514);
    int h = combo ? combo->sizeHint().height() : 24;
    return h + 3;
}

bool MainControls::IsLabelControl(const QWidget* control) const
{
    if (!control || !control->isVisible())
        return false;
    int id = GetControlId(control);
    if (id >= 21000 && id < 21050)
        return true;
    if (id == 9104)
        return true;
    for (int i = 0; i < kTableSize; ++i)
        if (kTable[i].id == id && kTable[i].label)
            return MadeControl(id) == control;
    return false;
}

// ---- factories ----

CButtonST* MainControls::ThemedPushButton(int id, const char* caption, int icon)
{
    auto* b = new CXPStyleButtonST(m_parent);
    b->SetButtonStyle(BS_DEFPUSHBUTTON);
    b->SetCaption(Q(caption));
    // Large buttons: the icon above a word-wrapped caption, a rounded frame in the hover colour.
    b->SetIconAboveCaption(true);
    if (icon)
        b->SetIconResourceSized(icon, 32);
    ApplyButtonColors(b);
    Register(b, id, true);
    return b;
}

CButtonST* MainControls::ThemedButton(int id, const char* caption, int icon, bool flat)
{
    auto* b = new CXPStyleButtonST(m_parent);
    b->SetButtonStyle(BS_DEFPUSHBUTTON);
    b->SetCaption(Q(caption));
    if (icon)
        b->SetIconResourceSized(icon, 16);
    if (flat)
        b->SetFramed(true);
    ApplyButtonColors(b);
    Register(b, id, false);
    return b;
}

QWidget* MainControls::PlainButton(int id, const char* caption, int icon)
{
    auto* b = new QPushButton(Q(caption), m_parent);
    b->setAutoDefault(false);
    b->setShortcut(QKeySequence());
    if (icon)
        b->setIcon(LoadIconResource(icon, 16));
    return Register(b, id, false);
}

QWidget* MainControls::SmallButton(int id, const char* caption, int icon)
{
    // Before the current desktop set these were flat themed buttons.
    if (m_state.osKind < 4)
        return ThemedButton(id, caption, icon, true);
    return PlainButton(id, caption, icon);
}

QWidget* MainControls::CheckBox(int id, const char* caption)
{
    auto* c = new QCheckBox(Q(caption), m_parent);
    c->setShortcut(QKeySequence());
    return Register(c, id, false);
}

QWidget* MainControls::RadioButton(int id, const char* caption, bool checked, int group)
{
    auto* r = new QRadioButton(Q(caption), m_parent);
    r->setShortcut(QKeySequence());
    r->setAutoExclusive(false);
    std::vector<QWidget*>& members = m_radioGroups[group];
    // The radio buttons of one choice exclude each other.
    QButtonGroup* buttons = members.empty() ? new QButtonGroup(r) : members.front()->findChild<QButtonGroup*>();
    if (buttons)
        buttons->addButton(r);
    members.push_back(r);
    r->setChecked(checked);
    return Register(r, id, false);
}

QWidget* MainControls::GroupBox(int id, const char* caption)
{
    auto* g = new QGroupBox(Q(caption), m_parent);
    // A frame only: it lies under the controls it surrounds and takes no clicks.
    g->setAttribute(Qt::WA_TransparentForMouseEvents);
    Register(g, id, false);
    g->lower();
    return g;
}

QWidget* MainControls::Static(int id, const char* caption, unsigned style, bool visible)
{
    auto* l = new QLabel(Q(caption), m_parent);
    const unsigned type = style & SS_TYPEMASK;
    Qt::Alignment align = type == SS_RIGHT ? Qt::AlignRight : type == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft;
    align |= (style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop;
    l->setAlignment(align);
    l->setWordWrap(type != SS_LEFTNOWORDWRAP && !(style & SS_CENTERIMAGE));
    l->setTextFormat(Qt::PlainText);
    if (style & SS_SUNKEN)
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return Register(l, id, visible);
}

QWidget* MainControls::CaptionStatic(int id, const char* caption)
{
    return Static(id, caption, SS_CENTERIMAGE | SS_NOTIFY);
}

QWidget* MainControls::IconStatic(int id, int icon)
{
    auto* l = new QLabel(m_parent);
    l->setPixmap(LoadIconPixmap(icon, 32));
    l->setAlignment(Qt::AlignCenter);
    l->setScaledContents(true);
    return Register(l, id, true);
}

QWidget* MainControls::GradientCaption(int id, const char* caption)
{
    auto* g = new CGradientStatic(m_parent);
    g->SetText(caption);
    // Light on the left, dark on the right, where the right-aligned white caption stands.
    g->SetColors(GetSysColor(SysColor::ButtonFace), MakeRgb(100, 100, 100), MakeRgb(255, 255, 255));
    g->SetCaptionFont(m_windowFont);
    return Register(g, id, false);
}

QWidget* MainControls::Edit(int id, unsigned flags)
{
    auto* e = new QLineEdit(m_parent);
    if (flags & kEditNumber)
        e->setValidator(new QIntValidator(0, 999999999, e));
    e->setReadOnly(flags & kEditReadOnly);
    return Register(e, id, false);
}

QWidget* MainControls::DropEdit(int id)
{
    return Register(new CDragEdit(m_parent), id, false);
}

QWidget* MainControls::MultiLineEdit(int id, bool readOnly)
{
    auto* e = new QPlainTextEdit(m_parent);
    e->setReadOnly(readOnly);
    return Register(e, id, false);
}

QWidget* MainControls::Combo(int id, bool editable)
{
    auto* c = new QComboBox(m_parent);
    c->setEditable(editable);
    return Register(c, id, false);
}

QWidget* MainControls::ListView(int id)
{
    auto* l = new QTreeWidget(m_parent);
    l->setRootIsDecorated(false);
    l->setUniformRowHeights(true);
    l->setAllColumnsShowFocus(true);
    l->setSelectionBehavior(QAbstractItemView::SelectRows);
    l->setColumnCount(0);
    l->header()->setStretchLastSection(false);
    return Register(l, id, false);
}

QWidget* MainControls::Tab(int id, unsigned style, bool themed)
{
    auto* t = new CXPTabCtrl(m_parent, style | TCS_TOOLTIPS | (themed ? TCS_FIXEDWIDTH : 0u));
    t->EnableThemedDrawing(themed);
    return Register(t, id, true);
}

QWidget* MainControls::Separator(int id)
{
    return Register(new CSeparator(m_parent), id, false);
}

QWidget* MainControls::Spin(int id, int buddy)
{
    auto* spin = new UpDownControl(m_parent, qobject_cast<QLineEdit*>(GetControl(buddy)));
    return Register(spin, id, false);
}

QWidget* MainControls::Slider(int id)
{
    auto* s = new QSlider(Qt::Horizontal, m_parent);
    s->setRange(0, 30);
    s->setTickPosition(QSlider::TicksBelow);
    s->setTickInterval(10);
    return Register(s, id, false);
}

QWidget* MainControls::Browser(int id)
{
    if (!m_factories.browsersLater)
        return Register(m_factories.browser(m_parent, id), id, false);
    m_laterBrowsers.push_back(id);
    return Register(MakeBrowserStandIn(m_parent, id), id, false);
}

void MainControls::MakeLaterBrowsers()
{
    for (int id : std::exchange(m_laterBrowsers, {})) {
        QWidget* standIn = GetControl(id);
        if (!standIn)
            continue;
        QWidget* view = m_factories.browser(m_parent, id);
        if (!view)
            continue;
        SetControlId(view, id);
        view->setFont(standIn->font());
        view->setToolTip(standIn->toolTip());
        view->setGeometry(standIn->geometry());
        view->setEnabled(standIn->isEnabled());
        // In the stand-in's place among its siblings: what lay over it still does.
        view->stackUnder(standIn);
        view->setVisible(standIn->isVisibleTo(m_parent));
        m_controls[id] = view;
        for (QPointer<QWidget>& owned : m_owned)
            if (owned == standIn)
                owned = view;
        delete standIn;
    }
}

QWidget* MainControls::BodyEditor(int id, bool multiLine)
{
    return Register(m_factories.bodyEditor(m_parent, id, multiLine), id, false);
}

QAbstractItemView* MainControls::List(int id)
{
    QAbstractItemView* list = m_factories.list(m_parent, id);
    Register(list, id, false);
    if (list->font() != m_listFont)
        list->setFont(m_listFont);
    return list;
}

// ---- creation ----

void MainControls::CreateMainControls(int kind)
{
    if (kind == 2) {
        ReapplyFonts();
        RebuildFaceBrush();
        return;
    }
    RebuildFaceBrush();
    if (kind != 1) {
        DestroyAll();
        return;
    }
    CreateMainFonts();
    // Each control takes the window font from the pane as it is made: its own font set after
    // that is then the one it has, and costs it no second layout of its text.
    if (m_parent)
        m_parent->setFont(m_windowFont);
    CreateTopButtons();
    CreateAddressTab();
    CreateBodyTab();
    CreateSendTab();
    CreateInfoPages();
    CreateModeViews();
    CreateListPane();
    SetUpMainControls();
}

void MainControls::ReapplyFonts()
{
    CreateMainFonts();
    // What else lies on the pane follows the window font too.
    if (m_parent)
        m_parent->setFont(m_windowFont);
    for (QPointer<QWidget>& w : m_owned) {
        if (!w)
            continue;
        int id = GetControlId(w);
        if (id == 6000)
            w->setFont(m_tabFont);
        else if (id == 6016 || id == 6079 || id == 6100 || id == 6099)
            w->setFont(m_mailFont);
        else if (qobject_cast<QAbstractItemView*>(w.data()) && id != 1422)
            w->setFont(m_listFont);
        else
            w->setFont(m_windowFont);
        if (auto* g = qobject_cast<CGradientStatic*>(w.data()))
            g->SetCaptionFont(m_windowFont);
    }
    if (auto* bar = Control<CMacProgressCtrl>(1015))
        bar->SetColor(ProgressBarColor());
}

void MainControls::CreateTopButtons()
{
    ThemedPushButton(1565, "次へ"_sj, 163);
    ThemedPushButton(1564, "前へ"_sj, 164);
    ThemedPushButton(1025, "設定&U"_sj, 173);
    ThemedPushButton(1567, "次へ"_sj, 163);
    ThemedPushButton(1566, "前へ"_sj, 164);
    ThemedPushButton(1167, "ﾍﾙﾌﾟF1"_sj, 286);

    auto* empty = static_cast<QLabel*>(
        Static(1150, "\n\n表示する項目がありません。\n\nグループリストのアイテムが表示されます。"_sj, SS_CENTER));
    empty->setFrameStyle(QFrame::StyledPanel);

    Static(1011, "", SS_CENTERIMAGE | SS_RIGHT, true);
    Static(1009, "", SS_CENTERIMAGE | SS_NOPREFIX | SS_LEFTNOWORDWRAP, true);
    Static(1010, "", SS_CENTERIMAGE | SS_NOPREFIX | SS_LEFTNOWORDWRAP, true);
    IconStatic(1019, 186);
    Tab(6531, TCS_BOTTOM, m_state.themeActive);
    Tab(6000, 0, m_state.themeActive);
    Tab(6037, 0, m_state.themeActive);
    Static(6036, "");
}

void MainControls::CreateAddressTab()
{
    ThemedPushButton(6148, "新規(&N)"_sj, 558);
    ThemedPushButton(6149, "保存(&G)"_sj, 555);
    ThemedPushButton(6150, "上書(&W)"_sj, 556);
    ThemedPushButton(6151, "再読込&I"_sj, 557);
    ThemedButton(6002, "ﾌｫﾙﾀﾞ参照(&R)"_sj, 350, true);
    ThemedButton(6001, "CSV参照(&J)"_sj, 373, true);
    DropEdit(6003);
    SmallButton(6024, "変更"_sj);
    SmallButton(6025, "削除"_sj);
    SmallButton(6026, "挿入"_sj);
    SmallButton(6027, "追加"_sj);
    SmallButton(6028, "複写"_sj);
    SmallButton(6029, "戻す"_sj);
    ThemedButton(6534, "", 544, true);
    ThemedButton(7014, "", 598, true);
    ThemedButton(6536, "", 546, true);
    ThemedButton(6537, "", 373, true);
    ThemedButton(6625, "", 651, true);
    CaptionStatic(6030, "送信先名"_sj);
    CaptionStatic(6032, "メールアドレス"_sj);
    CaptionStatic(6034, "コメント"_sj);
    CaptionStatic(6042, "件名"_sj);
    Edit(6031);
    Edit(6033);
    Edit(6043);
    auto* comment = static_cast<QComboBox*>(Combo(6035, true));
    comment->lineEdit()->setReadOnly(true);
}

void MainControls::CreateBodyTab()
{
    ThemedPushButton(6039, "新規(&B)"_sj, 560);
    ThemedPushButton(6040, "保存(&C)"_sj, 561);
    ThemedPushButton(6041, "上書(&M)"_sj, 562);
    ThemedPushButton(6097, "削除(&K)"_sj, 563);
    ThemedPushButton(6526, "条件"_sj, 564);
    Browser(6095);
    Browser(6096);
    Browser(6094);
    Browser(6166);
    ThemedButton(6004, "編集"_sj, 473, true);
    ThemedButton(6005, "編集"_sj, 156, true);
    ThemedButton(6006, "ファイル参照"_sj, 376, true);
    ThemedButton(6007, "添付ファイル"_sj, 136, true);
    Combo(6011, true);
    ThemedButton(1826, "", 473, true);
    struct Palette {
        int id;
        const char* caption;
        int icon;
    };
    const Palette palettes[] = {
        {1834, "絵文字ﾊﾟﾚｯﾄ"_sj, 685}, {1837, "画像絵文字ﾊﾟﾚｯﾄ"_sj, 703}, {1835, "絵文字ﾌﾟﾚﾋﾞｭｰ"_sj, 686},
        {1836, "差し込みﾊﾟﾚｯﾄ"_sj, 687}, {6222, "", 687}, {1838, "条件文ﾊﾟﾚｯﾄ"_sj, 705}, {6223, "", 705},
    };
    for (const Palette& p : palettes)
        ApplyPaletteButtonColors(ThemedButton(p.id, p.caption, p.icon, true));
    Static(6165, "");
    const std::pair<int, int> toolbar[] = {
        {6200, 640}, {6201, 599}, {6202, 600}, {6203, 601}, {6204, 603}, {6205, 602}, {6206, 636},
        {6207, 605}, {6208, 637}, {6209, 638}, {6210, 639}, {6211, 641}, {6212, 688}, {6213, 642},
        {6214, 690}, {6215, 689}, {6216, 690}, {6217, 694}, {6218, 700},
    };
    for (const auto& [id, icon] : toolbar)
        ThemedButton(id, "", icon, true);
    Combo(6221);
    Static(6008, "件名 "_sj, SS_CENTERIMAGE | SS_RIGHT);
    Static(6009, "本文 "_sj, SS_CENTERIMAGE | SS_RIGHT);
    BodyEditor(6012, false);
    BodyEditor(6013, false);
    BodyEditor(6016, true);
    MultiLineEdit(6079, true);
    MultiLineEdit(6099, true);
    MultiLineEdit(6100, true);
    Static(6090, "", SS_CENTERIMAGE | SS_RIGHT);
    Static(6521, "", SS_CENTERIMAGE | SS_RIGHT);
    Static(7010, "", SS_CENTERIMAGE | SS_RIGHT);
}

void MainControls::CreateSendTab()
{
    ThemedPushButton(6153, "送信(&X)"_sj, 566);
    ThemedPushButton(6164, "予約(&Y)"_sj, 572);
    ThemedPushButton(6155, "ﾀｲﾏｰ(&Z)"_sj, 571);
    ThemedPushButton(6158, "ﾛｸﾞ(&L)"_sj, 575);
    ThemedPushButton(6159, "ﾌﾟﾚﾋﾞｭｰ"_sj, 574);
    ThemedButton(6160, "", 570, true);
    ThemedButton(1831, "", 383, true);
    ThemedButton(1832, "", 382, true);
    ThemedButton(1833, "", 510, true);
    ThemedButton(6162, "", 509, true);
    ThemedButton(1822, "", 604, true);
    ThemedButton(7007, "", 648, true);
    Browser(6606);
    ThemedButton(6517, "", 370, true);
    GroupBox(6516, "送信オプション"_sj);
    // The log levels and test modes of the send.
    auto* logLevel = static_cast<QComboBox*>(Combo(6515));
    for (const char* item : {"ログなし"_sj, "送信結果ログ"_sj, "詳細ログ"_sj})
        logLevel->addItem(Q(item));
    auto* testMode = static_cast<QComboBox*>(Combo(6514));
    for (const char* item : {"通常送信"_sj, "テスト送信(送信しない)"_sj, "テスト送信(自分宛て)"_sj})
        testMode->addItem(Q(item));
    Static(6519, "", SS_CENTERIMAGE);
    Static(6538, "", SS_CENTERIMAGE);

    ThemedPushButton(7004, "ﾌｫﾙﾀﾞ(&D)"_sj, 590);
    ThemedPushButton(7005, "CSV(&S)"_sj, 587);
    ThemedPushButton(6067, "変更"_sj, 173);
    ThemedPushButton(6068, "適用(&A)"_sj, 568);
    ThemedButton(6522, "", 593, true);
}

void MainControls::CreateInfoPages()
{
    GradientCaption(6500, "名簿関係　"_sj);
    GradientCaption(6501, "本文関係 "_sj);
    GradientCaption(6502, "送信関係 "_sj);
    GradientCaption(6503, "差し込み関係 "_sj);
    GradientCaption(6504, "メールアドレス関係 "_sj);

    // Page 0: the address list.
    ThemedButton(6044, "", 350, true);
    ThemedButton(6045, "", 373, true);
    DropEdit(6046);
    CheckBox(6055, "条件抽出を有効にする"_sj);
    CheckBox(6056, "キーワード抽出を有効にする"_sj);
    SmallButton(6047, "抽出条件"_sj);
    SmallButton(6048, "抽出条件"_sj);
    CheckBox(6057, "不送信リストアイテムを読み込まない"_sj);
    CheckBox(6054, "メールアドレスを重複しない"_sj);
    CaptionStatic(6058, "入力コメント数"_sj);
    Edit(6059, kEditNumber);
    Spin(6060, 6059);
    GroupBox(6064, "CSVファイル"_sj);
    CaptionStatic(6061, "項目の並び順"_sj);
    Combo(6062);
    CheckBox(6063, "先頭行は目次"_sj);
    CheckBox(6066, "区切り文字はTAB"_sj);
    CheckBox(9000, "リモート名簿を使用"_sj);
    SmallButton(9001, "FTP設定"_sj);

    // Page 1: the body.
    ThemedButton(6069, "", 560, true);
    DropEdit(6078);
    CheckBox(6131, "条件文を使用"_sj);
    CheckBox(6132, "ベタ送信"_sj);
    CheckBox(6133, "自動改行"_sj);
    Edit(6134, kEditNumber);
    Spin(6135, 6134);
    CheckBox(6136, "タブ変換"_sj);
    Combo(6137);
    CheckBox(6138, "開封確認"_sj);
    Edit(6518);
    Static(6139, "優先度"_sj, SS_CENTERIMAGE);
    auto* priority = static_cast<QComboBox*>(Combo(6140));
    for (const char* item : {"通常"_sj, "高い"_sj, "低い"_sj})
        priority->addItem(Q(item));
    CaptionStatic(6168, "ｻﾝﾌﾟﾙﾃﾝﾌﾟﾚｰﾄ"_sj);
    Combo(6014);
    RadioButton(6169, "DoCoMo", true, 6173);
    RadioButton(6170, "au", false, 6173);
    RadioButton(6171, "SoftBank", false, 6173);
    RadioButton(6172, "その他"_sj, false, 6173);
    GroupBox(6173, "携帯種別"_sj);
    Static(9148, "");
    Static(9149, "");
    ThemedButton(6098, "ｺﾝﾃﾝﾂ量"_sj, 0, true);
    ThemedButton(6167, "確認"_sj, 0, true);
    GroupBox(6141, "敬称付加"_sj);
    CheckBox(6143, "本文<NAME>の後"_sj);
    CheckBox(6144, "件名<NAME>の後"_sj);
    CheckBox(6145, "添付ﾌｧｲﾙ<NAME>の後"_sj);
    CheckBox(6146, "ﾒｰﾙﾍｯﾀﾞｰ[To:]"_sj);
    CaptionStatic(6147, "敬称名"_sj);
    Edit(6142);

    // Page 2: the send.
    CaptionStatic(6101, "SMTPサーバー選択"_sj);
    Combo(6102);
    CaptionStatic(6510, "メール(MAIL FROM)"_sj);
    Edit(6511, kEditReadOnly);
    CheckBox(7020, "電子署名付き送信"_sj);
    Edit(7021, kEditReadOnly);
    Edit(7023, kEditReadOnly);
    SmallButton(7024, "選択"_sj);
    SmallButton(7022, "表示"_sj);
    CheckBox(7029, "暗号化送信"_sj);
    Edit(7027, kEditReadOnly);
    Edit(7028, kEditReadOnly);
    SmallButton(7026, "選択"_sj);
    SmallButton(7030, "表示"_sj);
    CheckBox(6110, "高速送信"_sj);
    CaptionStatic(6111, "送信先名"_sj);
    Edit(6112);
    CaptionStatic(6113, "一度に送信する件数"_sj);
    Edit(6114, kEditNumber);
    Spin(6115, 6114);
    CaptionStatic(6119, "送信間隔"_sj);
    Slider(6120);
    Static(6121, "0");
    Static(6122, "1");
    Static(6123, "2");
    Static(6124, "3秒"_sj);
    Edit(6125);
    CaptionStatic(6126, "秒"_sj);

    // Page 3: merge keys.
    const std::pair<int, const char*> keys[] = {
        {6080, "<KEY1>"}, {6082, "<KEY2>"}, {6084, "<KEY3>"}, {6086, "<KEY4>"}, {6088, "<KEY5>"}};
    for (const auto& [id, caption] : keys) {
        CaptionStatic(id, caption);
        Edit(id + 1);
    }
    CaptionStatic(6523, "<SIGNP>");
    ThemedButton(6525, "", 588, true);
    DropEdit(6524);
    ThemedButton(7002, "", 215, true);
    Edit(7003);
    Static(7006, "");

    // Page 4: mail addresses.
    CaptionStatic(6103, "送付元名"_sj);
    Edit(6104);
    CaptionStatic(6105, "送付元メール"_sj);
    Edit(6106);
    CaptionStatic(6107, "返信メール"_sj);
    Edit(6108);
    CheckBox(6116, "CCを付加する"_sj);
    RadioButton(6117, "先頭のみに付加"_sj, true, 6116);
    RadioButton(6118, "全部に付加"_sj, false, 6116);
    CheckBox(6505, "BCCを付加する"_sj);
    RadioButton(6512, "先頭のみに付加"_sj, true, 6505);
    RadioButton(6513, "全部に付加"_sj, false, 6505);
    Edit(6508);
    Edit(6509);
}

void MainControls::CreateModeViews()
{
    // Not-send lists (mode 11).
    Static(6602, "不送信リストに登録したメールアドレスには送信しません。"_sj);
    Static(6603, "不送信リストのCSVファイルを指定すると、そのメールアドレスにも送信しません。"_sj);
    GroupBox(9012, "CSVファイル"_sj);
    SmallButton(6605, "追加"_sj);
    SmallButton(6623, "追加"_sj);
    SmallButton(9006, "参照"_sj);
    SmallButton(9011, "再読込"_sj);
    // The not-send domains are kept by the window's lists: their view is made when first shown.
    MakeLater(6604, [this]() -> QWidget* { return List(6604); });
    Static(6620, "ドメイン名を登録すると、そのドメインのメールアドレスには送信しません。"_sj);
    DropEdit(9005);
    Edit(9007, kEditNumber | kEditReadOnly);
    CheckBox(9009, "先頭行は目次"_sj);
    CheckBox(9008, "区切り文字はTAB"_sj);
    Static(9010, "メールアドレスのカラム"_sj, SS_CENTERIMAGE);
    Spin(9013, 9007);

    // The external store view (mode 14).
    ThemedPushButton(33024, "ｺﾋﾟｰ"_sj, 608);

    // The CSV tool (mode 12).
    ThemedPushButton(9164, "停止"_sj, 510);
    ThemedPushButton(9151, "開始"_sj, 514);
    ThemedPushButton(9159, "ｸﾘｱ"_sj, 509);
    GradientCaption(9165, "入力ファイル "_sj);
    GradientCaption(9166, "結合・分割条件 "_sj);
    GradientCaption(9167, "結果出力ファイル "_sj);
    GroupBox(9134, "入力ファイル"_sj);
    GroupBox(9135, "結合・分割条件"_sj);
    GroupBox(9136, "結果出力ファイル"_sj);
    GroupBox(9150, "CSV種別"_sj);
    RadioButton(9160, "分割する"_sj, true, 9160);
    RadioButton(9161, "分割しない"_sj, false, 9160);
    Combo(9157);
    SmallButton(9158, "参照"_sj);
    SmallButton(9163, "参照"_sj);
    CheckBox(9155, "先頭行は目次"_sj);
    CheckBox(9156, "区切り文字はTAB"_sj);
    CheckBox(9137, "メールアドレスを重複しない"_sj);
    CheckBox(6176, "不送信リストを読み込まない"_sj);
    CheckBox(6175, "ドメイン名でフィルタリングする"_sj);
    SmallButton(6174, "設定"_sj);
    CheckBox(9169, "抽出条件を有効にする"_sj);
    Static(9138, "1ファイルの最大項目数"_sj, SS_CENTERIMAGE);
    Static(9139, "分割ファイルの保存フォルダ"_sj, SS_CENTERIMAGE);
    Static(9140, "分割ファイル名の共通部分"_sj, SS_CENTERIMAGE);
    Static(9141, "_nnn.CSV", SS_CENTERIMAGE);
    Static(9142, "項目の並び順"_sj, SS_CENTERIMAGE);
    Static(9143, "出力ファイル名"_sj, SS_CENTERIMAGE);
    Static(9144, "");
    Edit(9152, kEditNumber);
    Edit(9154);
    DropEdit(9153);
    DropEdit(9162);
}

void MainControls::CreateListPane()
{
    auto* listTab = static_cast<CXPTabCtrl*>(Tab(1620, TCS_BOTTOM, true));
    Tab(1622, 0, true);
    Tab(1621, TCS_BOTTOM, false);
    ThemedButton(1165, "", 207, false)->setVisible(true);
    (void)listTab;
    Edit(1110);
    Static(1211, "送信名簿"_sj, SS_CENTERIMAGE);
    Static(1212, "送信BOX"_sj, SS_CENTERIMAGE);
    Static(1188, "差出人"_sj, SS_CENTERIMAGE);
    Static(1205, "宛先"_sj, SS_CENTERIMAGE);
    Static(1189, "件名"_sj, SS_CENTERIMAGE);
    Static(1215, "本文"_sj, SS_CENTERIMAGE);
    for (int id : {1192, 1206, 1604}) {
        auto* field = static_cast<QPlainTextEdit*>(MultiLineEdit(id, true));
        field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        field->setLineWrapMode(QPlainTextEdit::NoWrap);
    }
    // The drafts view shows the selected draft's text here.
    MultiLineEdit(1600, true);
    ListView(1422);
    Static(1088, "", SS_SUNKEN, true);
    for (int id = 1143; id <= 1147; ++id)
        Static(id, "", SS_SUNKEN, true);
    auto* sorter = static_cast<QTreeWidget*>(ListView(1166));
    sorter->setColumnCount(3);
    sorter->setSortingEnabled(true);
    sorter->sortByColumn(0, Qt::AscendingOrder);
    ListView(1168);
    static_cast<QTreeWidget*>(ListView(1808))->setColumnCount(11);
    for (int c = 0; c < 3; ++c)
        sorter->setColumnWidth(c, 0);
    Separator(1112);
    Separator(1106);
    ThemedButton(1111, "", 215, false);
    ThemedButton(1173, "", 343, false);
    ThemedButton(1174, "", 342, false);
    ThemedButton(1424, "", 644, false);
    ThemedButton(1175, "", 536, false);
    ThemedButton(7032, "", 659, false);
    ThemedButton(7033, "", 288, false);
    ThemedButton(7034, "", 660, false);
    CreateStatusControls(1);
    if (CXPTabCtrl* tab = GetListTabControl())
        tab->setVisible(true);
}

void MainControls::CreateStatusControls(int kind)
{
    CreateListControls(kind);
    if (kind != 1)
        return;
    auto* link = new CHyperLink(m_parent, "祝日について"_sj, kHolidayPage);
    Register(link, kHolidayLinkId, true);
    link->setFont(m_windowFont);
    auto* bar = new CMacProgressCtrl(m_parent);
    bar->SetColor(ProgressBarColor());
    Register(bar, 1015, false);
}

void MainControls::CreateListControls(int kind)
{
    static constexpr int kFixedLists[] = {42000, 6161, 6532, 9132, 9133, 1030, 1031, 1033, 1034, 1038, 1260, 41000};
    if (kind != 1) {
        for (int id : kFixedLists) {
            m_later.erase(id);
            delete MadeControl(id);
            m_controls.erase(id);
        }
        for (int slot = 0; slot < 50; ++slot) {
            m_later.erase(21000 + slot);
            delete MadeControl(21000 + slot);
            m_controls.erase(21000 + slot);
        }
        m_loading.clear();
        return;
    }
    auto withColumns = [this](int id, int setKind) -> QWidget* {
        QAbstractItemView* list = List(id);
        if (auto* view = qobject_cast<QTreeView*>(list))
            ApplyColumnSet(view, m_columnSets.Set(setKind));
        return list;
    };
    auto withColumnsLater = [this, withColumns](int id, int setKind) {
        MakeLater(id, [withColumns, id, setKind] { return withColumns(id, setKind); });
    };
    // The window shows one slot's list at a time, and the lists of one view: each is made
    // when first asked for, which keeps all but the shown one out of the window's start.
    withColumnsLater(42000, kReceivedMailColumns);
    for (int slot = 0; slot < 50; ++slot)
        MakeLater(21000 + slot, [this, id = 21000 + slot] { return MakeSlotList(id); });
    MakeLater(6161, [this]() -> QWidget* {
        QAbstractItemView* sendBox = List(6161);
        if (auto* model = qobject_cast<QStandardItemModel*>(sendBox->model())) {
            // Name and address, then the comment columns the send loop reads (hidden).
            model->setColumnCount(4);
            model->setHeaderData(0, Qt::Horizontal, Q("送信先名"_sj));
            model->setHeaderData(1, Qt::Horizontal, Q("メールアドレス"_sj));
            if (auto* view = qobject_cast<QTreeView*>(sendBox)) {
                view->setColumnWidth(0, 150);
                view->setColumnWidth(1, 150);
                view->setColumnHidden(2, true);
                view->setColumnHidden(3, true);
            }
        }
        return sendBox;
    });
    // The not-send list holds the addresses every list load leaves out: it is made now.
    QAbstractItemView* notSend = List(6532);
    if (auto* drag = qobject_cast<CDragList*>(notSend))
        drag->RegisterDropTarget();
    MakeLater(9132, [this]() -> QWidget* {
        QAbstractItemView* files = List(9132);
        AddLoadingIndicator(files, 9132);
        return files;
    });
    MakeLater(9133, [this]() -> QWidget* {
        QAbstractItemView* result = List(9133);
        if (auto* drag = qobject_cast<CDragList*>(result))
            drag->RegisterDropTarget();
        result->setToolTip(Q("結合・分割するCSVファイルをドロップして下さい"_sj));
        return result;
    });
    // The fixed mail lists, found by id.
    withColumnsLater(1030, kTrashColumns);
    withColumnsLater(1031, kTrashColumns);
    withColumnsLater(1033, kOutboxColumns);
    withColumnsLater(1034, kOutboxColumns);
    withColumnsLater(1038, kOutboxColumns);
    // The address book's rows are read and kept by its own view: it is made now.
    withColumns(1260, kRecipientColumns);
    withColumnsLater(41000, kReceivedMailColumns);
}

QAbstractItemView* MainControls::MakeSlotList(int id)
{
    QAbstractItemView* list = List(id);
    if (auto* drag = qobject_cast<CDragList*>(list))
        drag->RegisterDropTarget();
    AddLoadingIndicator(list, id);
    list->setGeometry(m_slotListPlace);
    return list;
}

void MainControls::AddLoadingIndicator(QAbstractItemView* list, int listId)
{
    if (m_loading.count(listId))
        return;
    auto* bar = new CMacProgressCtrl(list);
    bar->SetColor(ProgressBarColor());
    SetControlId(bar, kLoadingBarId);
    bar->hide();
    auto* text = new QLabel(list);
    text->setAlignment(Qt::AlignCenter);
    SetControlId(text, kLoadingTextId);
    text->hide();
    m_loading[listId] = {bar, text};
}

void MainControls::PlaceSlotLists(const QRect& place)
{
    m_slotListPlace = QRect(place.topLeft(), place.size().expandedTo(QSize(0, 0)));
    for (int slot = 0; slot < 50; ++slot)
        if (QWidget* list = MadeControl(21000 + slot))
            list->setGeometry(m_slotListPlace);
}

void MainControls::SetUpMainControls()
{
    if (auto* send = Control<CButtonST>(6153))
        send->SetIconResourceSized(566, 32);
    if (auto* apply = Control<CButtonST>(6068))
        apply->SetIconResourceSized(568, 32);
    if (auto* body = GetControl(6016))
        body->setAcceptDrops(true);
    if (auto* attachments = Control<QTreeWidget>(1422)) {
        attachments->setColumnCount(1);
        attachments->setHeaderLabels({Q("添付ﾌｧｲﾙ名"_sj)});
        attachments->setColumnWidth(0, 170);
        attachments->header()->setStretchLastSection(true);
    }
    for (int id : {6016, 6079, 6100, 6099})
        if (QWidget* w = GetControl(id))
            w->setFont(m_mailFont);
    if (QWidget* stop = GetControl(1833))
        stop->setEnabled(false);
    // The main image list's page images 4-8 of the related-information tab.
    if (auto* info = Control<CXPTabCtrl>(6531)) {
        QList<QIcon> images;
        for (int icon : {350, 373, 566, 687, 157, 350, 552, 551, 687})
            images.push_back(LoadIconResource(icon, 16));
        info->SetImageList(images);
        int image = 4;
        for (const char* text : {"名簿"_sj, "本文"_sj, "送信"_sj, "差込"_sj, "ﾒｰﾙ"_sj})
            info->InsertItem(info->GetItemCount(), text, image++);
        info->SetCurSel(std::clamp(m_state.infoPage, 0, 4));
    }
    if (auto* main = Control<CXPTabCtrl>(6000)) {
        QList<QIcon> images;
        for (int icon : {550, 552, 551, 553})
            images.push_back(LoadIconResource(icon, 32));
        main->SetImageList(images);
        int image = 0;
        for (const char* text : {"送信名簿"_sj, "メール本文"_sj, "メール送信"_sj, "関連情報"_sj})
            main->InsertItem(main->GetItemCount(), text, image++);
        main->SetCurSel(std::clamp(m_state.mainTab, 0, 3));
        main->setFont(m_tabFont);
    }
    if (auto* bodyModes = Control<CXPTabCtrl>(6037)) {
        for (const char* text : {"テキスト編集"_sj, "プレビュー"_sj, "HTML編集"_sj, "HTMLソース"_sj})
            bodyModes->InsertItem(bodyModes->GetItemCount(), text);
    }
}

CXPTabCtrl* MainControls::GetListTabControl() const
{
    return qobject_cast<CXPTabCtrl*>(MadeControl(m_state.themeActive ? 1620 : 1621));
}

void MainControls::ChainTabControlsOnPages()
{
    // The keyboard order of the page controls follows the table.
    QWidget* previous = nullptr;
    for (int i = 0; i < kTableSize; ++i) {
        if (kTable[i].id < 0 || kTable[i].tab != kOwnVisibility)
            continue;
        QWidget* w = GetControl(kTable[i].id);
        if (!w || w == previous)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

void MainControls::RepaintModeControls(int viewMode)
{
    if (viewMode < kFirstTableMode)
        return;
    for (int i = 0; i < kTableSize; ++i)
        if (QWidget* w = kTable[i].id >= 0 ? GetControl(kTable[i].id) : nullptr; w && w->isVisible())
            w->update();
}

namespace {

// The related-information rows lie between the first page caption and the save button.
int InfoPageOfRow(int index)
{
    static const std::pair<int, int> range = [] {
        int first = -1, last = -1;
        for (int i = 0; i < kTableSize; ++i) {
            if (kTable[i].id == 6500 && first < 0)
                first = i;
            if (kTable[i].id == 6522)
                last = i;
        }
        return std::pair<int, int>{first, last};
    }();
    return index >= range.first && index < range.second ? kTable[index].page : -1;
}

} // namespace

void MainControls::ApplyTableVisibility(int viewMode, int mainTab, int infoPage, bool csvList, bool relatedInfoHidden)
{
    int section = kFirstTableMode;
    QWidget* previous = nullptr;
    for (int i = 0; i < kTableSize; ++i) {
        const MainControlRow& row = kTable[i];
        if (row.id == kSeparatorRow) {
            ++section;
            continue;
        }
        const bool current = viewMode >= kFirstTableMode && section == viewMode;
        if (row.tab == kOwnVisibility) {
            QWidget* w = current ? GetControl(row.id) : MadeControl(row.id);
            if (!w)
                continue;
            const int page = InfoPageOfRow(i);
            if (!current)
                w->setVisible(false);
            else if (page >= 0)
                w->setVisible(mainTab == 3 || (!relatedInfoHidden && page == infoPage));
            else if (row.id == 6522)
                w->setVisible(mainTab != 3 && !relatedInfoHidden);
            continue;
        }
        bool show = current;
        if (show && section == kFirstTableMode) {
            if (row.tab != kEveryTab && row.tab != mainTab)
                show = false;
            else if (row.tab == 0 && row.page != 0)
                show = row.page == (csvList ? 1 : 2);
        }
        // A control made on demand is not made to be hidden.
        QWidget* w = show ? GetControl(row.id) : MadeControl(row.id);
        if (!w)
            continue;
        w->setVisible(show);
        if (show) {
            // Keyboard order follows the table.
            if (previous)
                QWidget::setTabOrder(previous, w);
            previous = w;
        }
    }
}

void MainControls::Place(int id, int x, int y, int w, int h)
{
    PlaceControl(id, QRect(x, y, w, h));
}

void MainControls::LayoutInfoPage(int page, int x, int y, int w)
{
    PlaceInfoPageControls([this](int id, int cx, int cy, int cw, int ch) { Place(id, cx, cy, cw, ch); }, page, x, y, w,
                          RowPitch());
}

void MainControls::ArrangeProjectView(const QSize& size, int mainTab, int infoPage)
{
    const int W = size.width();
    const int H = size.height();
    const int pitch = RowPitch();
    const int rowH = pitch - 3;
    const int left = 350;         // left pane width
    const int treeHeight = 300;   // folder tree above the related-information pages

    ApplyTableVisibility(10, mainTab, infoPage, true);
    // The controls shown by their own rules start hidden; the tab below shows its own.
    for (int i = 0; i < kTableSize && kTable[i].id != kSeparatorRow; ++i)
        if (kTable[i].tab == kOwnVisibility && InfoPageOfRow(i) < 0 && kTable[i].id != 6522)
            if (QWidget* w = GetControl(kTable[i].id))
                w->hide();
    for (int id = 21001; id < 21050; ++id)
        if (QWidget* w = MadeControl(id))
            w->hide();

    // The tool strip.
    PlaceToolStripButtons([this](int id, int x, int y, int w, int h) { Place(id, x, y, w, h); });
    Place(1167, W - 102, 1, 50, 50);
    Place(1025, W - 52, 1, 50, 50);
    if (QWidget* help = GetControl(1167))
        help->setVisible(true);
    Place(1088, 2, 51, W - 4, 1);

    // The related-information tab and page under the folder tree.
    Place(1112, 3, treeHeight + 19, left - 35, 15);
    Place(1165, left - 30, treeHeight + 16, 18, 18);
    Place(1106, left - 11, 55, 10, H - 135);
    Place(6531, 3, treeHeight + 35, left - 15, H - treeHeight - 62);
    if (auto* info = Control<CXPTabCtrl>(6531)) {
        int pages = std::max(1, info->GetItemCount());
        info->SetItemSize(QSize(std::min(90, (left - 15) / pages - 1), 22));
        info->SetCurSel(infoPage);
    }
    Place(6522, 15, treeHeight + 45, 32, 32);
    if (mainTab != 3)
        LayoutInfoPage(infoPage, 15, treeHeight + 50, left - 40);

    // The main tab and its page area.
    const int pageTop = 55;
    const int px = left + 10;
    const int py = pageTop + 33 + 10;
    const int pw = W - left - 25;
    const int ph = H - py - 45;
    Place(6000, left, pageTop, pw + 15, ph + 45 + 10);
    if (auto* tab = Control<CXPTabCtrl>(6000)) {
        tab->SetItemSize(QSize(130, 33));
        tab->SetCurSel(mainTab);
    }
    Place(1111, left + 525, pageTop + 4, 26, 26);
    Place(1110, left + 555, pageTop + 6, W - left - 555 - 8, rowH);

    const int bottom = py + ph;
    QWidget* slotList = GetControl(21000);
    if (slotList)
        slotList->setVisible(mainTab == 0 || mainTab == 2);
    switch (mainTab) {
    case 0: {
        Place(6002, px, py, 120, rowH);
        Place(6001, px + 122, py, 120, rowH);
        Place(7014, px + 245, py, 26, rowH);
        Place(6003, px + 275, py, pw - 365, rowH);
        Place(6625, px + pw - 84, py, 26, rowH);
        Place(6537, px + pw - 56, py, 26, rowH);
        Place(6536, px + pw - 28, py, 26, rowH);
        const int listTop = py + pitch + 2;
        const int listBottom = bottom - 150 - rowH;
        Place(21000, px, listTop, pw, listBottom - listTop);
        Place(6036, px, listBottom + 2, pw, rowH);
        const int buttons[] = {6024, 6025, 6027, 6026, 6028, 6029};
        for (int i = 0; i < 6; ++i)
            Place(buttons[i], px + 10 + 40 * i, bottom - 140, 35, 35);
        Place(6534, px + 375, bottom - 140, 35, 35);
        Place(6099, px + 430, bottom - 140, pw - 430, 135);
        if (QWidget* preview = GetControl(6099))
            preview->setVisible(true);
        int y = bottom - 95;
        for (const auto& [captionId, fieldId] : {std::pair{6030, 6031}, {6032, 6033}, {6034, 6035}, {6042, 6043}}) {
            QWidget* c = GetControl(captionId);
            if (!c || !c->isVisible())
                continue;
            Place(captionId, px + 10, y, 100, rowH);
            Place(fieldId, px + 112, y, 300, rowH);
            y += pitch;
        }
        break;
    }
    case 1: {
        const int right = px + pw;
        Place(6006, px, py, 120, rowH);
        Place(6011, px + 125, py, pw - 205, rowH);
        Place(6004, right - 70, py, 70, rowH);
        Place(6007, px, py + 30, 120, rowH);
        Place(6012, px + 125, py + 30, pw - 205, rowH);
        Place(6005, right - 70, py + 30, 70, rowH);
        Place(6008, px, py + 60, 120, rowH);
        Place(6013, px + 125, py + 60, pw - 205, rowH);
        Place(7007, right - 70, py + 60, 70, rowH);
        Place(6009, px, py + 100, 120, rowH);
        Place(6139, px, py + 130, 50, rowH);
        Place(6140, px + 52, py + 130, 68, rowH);
        Place(6131, px, py + 160, 120, rowH);
        Place(6132, px, py + 190, 120, rowH);
        Place(1826, px, py + 222, 120, 24);
        int y = py + 254;
        for (int id : {1836, 1838}) {
            Place(id, px, y, 120, 30);
            if (QWidget* w = GetControl(id))
                w->setVisible(true);
            y += 32;
        }
        Place(6098, px, y + 8, 58, 26);
        Place(6167, px + 62, y + 8, 58, 26);
        const int tabX = px + 125;
        const int tabY = py + 95;
        Place(6037, tabX, tabY, pw - 125, ph - 95);
        if (auto* tab = Control<CXPTabCtrl>(6037)) {
            tab->SetCurSel(0);
            tab->setVisible(true);
            QRect inner = tab->DisplayRect().translated(tab->pos());
            Place(6016, inner.x(), inner.y(), inner.width(), inner.height() - rowH - 4);
            Place(6090, inner.x(), inner.bottom() - rowH, inner.width(), rowH);
        }
        for (int id : {1826, 6016, 6090})
            if (QWidget* w = GetControl(id))
                w->setVisible(true);
        break;
    }
    case 2: {
        const QRect list = PlaceSendPageControls(
            [this](int id, int cx, int cy, int cw, int ch) { Place(id, cx, cy, cw, ch); }, px, py, pw, ph, pitch);
        Place(21000, list.x(), list.y(), list.width(), list.height());
        if (QWidget* preview = GetControl(6100))
            preview->setVisible(true);
        break;
    }
    case 3: {
        const int colW = pw / 2 - 25;
        LayoutInfoPage(0, px + 10, py, colW);
        LayoutInfoPage(1, px + 10, py + pitch * 10 + 50, colW);
        LayoutInfoPage(2, px + pw / 2 + 20, py, colW);
        LayoutInfoPage(3, px + pw / 2 + 20, py + pitch * 15, colW);
        LayoutInfoPage(4, 15, treeHeight + 50, left - 40);
        break;
    }
    default: break;
    }

    // The panes lie under the controls placed on them.
    for (int id : {6037, 6531, 6000})
        if (QWidget* pane = GetControl(id))
            pane->lower();

    // The status row.
    const int sy = H - 20;
    Place(1010, 10, sy, left - 20, 20);
    Place(1009, left, sy, 300, 20);
    Place(kHolidayLinkId, left + 310, sy + 2, 120, 16);
    if (auto* link = Control<CHyperLink>(kHolidayLinkId))
        link->PositionWindow();
    Place(1011, W - 520, sy, 270, 20);
    Place(1015, W - 240, sy + 2, 130, 15);
    Place(1175, W - 100, H - 20, 18, 20);
    Place(1173, W - 80, H - 20, 18, 10);
    Place(1174, W - 80, H - 10, 18, 10);
    Place(1424, W - 60, H - 20, 18, 20);
    Place(1019, W - 20, H - 20, 18, 18);
}

} // namespace brl
