// The main window's control table, the controls made from it, and the list column sets.
#include "app/list_columns.h"
#include "app/ui/main_controls.h"
#include "controls/ui/button_st.h"
#include "controls/ui/drag_controls.h"
#include "controls/ui/hyperlink.h"
#include "controls/ui/mac_progress_ctrl.h"
#include "controls/ui/static_controls.h"
#include "controls/ui/tree_list_ctrl.h"
#include "controls/ui/ui_support.h"
#include "controls/ui/xp_tab_ctrl.h"
#include "core/settings.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QWidget>
#include <QApplication>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace brl {
namespace {

// The slot-name callback the controls and the tooltip lookup get. Only slot 3 has a name, so
// control 21003 (21000 + 3) gets a tip with the name in it, and 21000 gets the bare ending of the
// same sentence.
std::string SlotName(int slot)
{
    return slot == 3 ? std::string("春のご案内"_sj) : std::string();
}

// A bare widget with the controls made on it. The state holds a pointer to the settings here, so a
// test can change them afterwards. The controls are declared last and so are destroyed first,
// while the widget and the settings still exist.
struct Window {
    QWidget widget;
    MainSettings settings;
    std::unique_ptr<MainControls> controls;
    explicit Window(const std::string& face = "メイリオ"_sj)
    {
        settings.m_fontwf = face;
        widget.resize(1070, 802);
        MainControlsState state;
        state.settings = &settings;
        state.slotProjectName = SlotName;
        controls = std::make_unique<MainControls>(&widget, state);
        // Kind 1 makes the controls. The tests below also call kind 2, which rebuilds the fonts,
        // and kind 0, which destroys everything.
        controls->CreateMainControls(1);
    }
};

// Gives the caption of a control by trying the classes in turn. A null pointer or a widget of
// another class falls through every cast and gives an empty string, so a missing control shows up
// as a failed comparison, not a crash.
QString Text(QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* g = qobject_cast<CGradientStatic*>(w))
        return ToQString(g->GetText());
    return {};
}

// Turns a CP932 literal into the QString that Qt's own getters return, so both sides of a
// comparison are of the same type.
QString Sj(const char* cp932)
{
    return ToQString(cp932);
}

TEST(MainControlTableTest, SectionsOfTheViewModes)
{
    const MainControlRow* table = MainControlTable();
    ASSERT_EQ(MainControlTableSize(), 280);
    // The end row lies just past the counted rows, at index 280, so reading the table at its size
    // is valid.
    EXPECT_EQ(table[MainControlTableSize()].id, kEndRow);
    // One section is open from the start, because a separator stands between sections and not
    // before the first. Four separators thus give five counts.
    std::vector<int> sections{0};
    for (int i = 0; i < MainControlTableSize(); ++i) {
        if (table[i].id == kSeparatorRow)
            sections.push_back(0);
        else
            ++sections.back();
    }
    // The counts leave out the separators: 224 + 16 + 32 + 0 + 4 = 276 rows, and the 4 separators
    // make up the table size of 280. The zero comes from two separators in a row.
    EXPECT_EQ(sections, (std::vector<int>{224, 16, 32, 0, 4}));
}

TEST(MainControlTableTest, Tooltips)
{
    struct Row {
        int id;
        const char* text;
    };
    // The 21003 and 21000 rows check the slot name put into the text, with and without a name. The
    // last row is an id that is known but has an empty tip, which must still come back as a value.
    const Row rows[] = {
        {21003, "春のご案内 の送信名簿です"_sj},
        {21000, " の送信名簿です"_sj},
        {6153, "メール配信を開始する(Alt+X)"_sj},
        {6000, "同報メールの操作を選択する(Ctrl+TAB,Ctrl+Shift+TAB,Ctrl+n)"_sj},
        {6531, "関連情報を表示、変更するタブです(Ctrl+Shift+Left,Ctrl+Shift+Right)"_sj},
        {6500, "送信名簿に関係する情報(Ctrl+Shift+1)"_sj},
        {6504, "メールアドレスに関係する情報(Ctrl+Shift+5)"_sj},
        {1833, "メール配信を中止する"_sj},
        {42000, "Outlook Express(Windows メール)のメールリスト"_sj},
        {6522, "このタブの関連情報をプロジェクトデータへ保存する(Ctrl+Shift+A)"_sj},
        {6030, ""},
    };
    for (const Row& r : rows) {
        std::optional<std::string> tip = GetControlTooltip(r.id, SlotName);
        ASSERT_TRUE(tip.has_value()) << r.id;
        EXPECT_EQ(*tip, r.text) << r.id;
    }
    // No value at all is the answer for an id without a tip. 12345 stands for no control used
    // here, while 1150 is a real control, as the next test shows.
    EXPECT_FALSE(GetControlTooltip(12345, SlotName).has_value());
    EXPECT_FALSE(GetControlTooltip(1150, SlotName).has_value());
}

TEST(MainControlsTest, EveryTableControlIsFoundByItsId)
{
    Window w;
    const MainControlRow* table = MainControlTable();
    // The missing ids are gathered first and compared once, so a failure prints all of them
    // together. Rows with a negative id, such as separators, are not controls and are skipped.
    std::set<int> missing;
    for (int i = 0; i < MainControlTableSize(); ++i)
        if (table[i].id >= 0 && !w.controls->GetControl(table[i].id))
            missing.insert(table[i].id);
    // The table lists one control that is never made.
    EXPECT_EQ(missing, std::set<int>{1357});
    for (int id : {1150, 1011, 1009, 1010, 1019, 6095, 6096, 6094, 6166, 6606, 6067, 9001, 6174, 6175, 9169,
                   1620, 1621, 1622, 1165, 1088, 1143, 1147, 1166, 1168, 1808, 1112, 1106, 1015, 1292, 1030,
                   1031, 1033, 1034, 1038, 1260, 41000})
        EXPECT_NE(w.controls->GetControl(id), nullptr) << id;
    // The fifty slot lists, 21000 to 21049, each need a loading bar and a tip. The tip is
    // non-empty even for a slot without a name, because the fixed ending of the sentence remains.
    for (int id = 21000; id < 21050; ++id) {
        ASSERT_NE(w.controls->GetControl(id), nullptr) << id;
        EXPECT_NE(w.controls->LoadingBar(id), nullptr) << id;
        EXPECT_NE(w.controls->GetControl(id)->toolTip(), QString()) << id;
    }
    EXPECT_NE(w.controls->LoadingBar(9132), nullptr);
    // A control is found again among the window's children by its id.
    EXPECT_EQ(FindControlById(&w.widget, 6153), w.controls->GetControl(6153));
    // The tip of slot 3 shows that the name callback in the state reaches the controls when they
    // are made.
    EXPECT_EQ(w.controls->GetControl(21003)->toolTip(), Sj("春のご案内 の送信名簿です"_sj));
}

TEST(MainControlsTest, CaptionsIconsAndTips)
{
    Window w;
    const std::map<int, const char*> captions{
        {1565, "次へ"_sj},          {1025, "設定&U"_sj},        {1167, "ﾍﾙﾌﾟF1"_sj},
        {6148, "新規(&N)"_sj},      {6002, "ﾌｫﾙﾀﾞ参照(&R)"_sj}, {6024, "変更"_sj},
        {6153, "送信(&X)"_sj},      {6155, "ﾀｲﾏｰ(&Z)"_sj},       {6516, ""},
        {6500, "名簿関係　"_sj},    {6504, "メールアドレス関係 "_sj},
        {6505, "BCCを付加する"_sj}, {6116, "CCを付加する"_sj},  {6169, "DoCoMo"},
        {9160, "分割する"_sj},      {33024, "ｺﾋﾟｰ"_sj},          {1211, "送信名簿"_sj},
        {1150, "\n\n表示する項目がありません。\n\nグループリストのアイテムが表示されます。"_sj},
    };
    // Only non-empty captions are compared. As Text gives an empty string for a control that is
    // not there, a missing one cannot pass.
    for (const auto& [id, caption] : captions)
        if (*caption)
            EXPECT_EQ(Text(w.controls->GetControl(id)), Sj(caption)) << id;
    auto* send = w.controls->Control<CButtonST>(6153);
    ASSERT_NE(send, nullptr);
    EXPECT_TRUE(send->HasIcon(0));
    EXPECT_TRUE(send->IsDefaultButton());
    // The same text as in the tooltip test, here read from the finished button.
    EXPECT_EQ(send->toolTip(), Sj("メール配信を開始する(Alt+X)"_sj));
    auto* flat = w.controls->Control<CButtonST>(6002);
    ASSERT_NE(flat, nullptr);
    EXPECT_TRUE(flat->IsFramed());
    EXPECT_EQ(flat->IconSize(), 16);
    // The radio buttons of one choice exclude each other; the first is checked.
    auto* docomo = qobject_cast<QAbstractButton*>(w.controls->GetControl(6169));
    auto* au = qobject_cast<QAbstractButton*>(w.controls->GetControl(6170));
    ASSERT_TRUE(docomo && au);
    EXPECT_TRUE(docomo->isChecked());
    // A click is used, not a direct change of the check, so that the exclusion runs as it does for
    // the user: checking 6170 must clear 6169.
    au->click();
    EXPECT_FALSE(docomo->isChecked());
    // The button that stops a delivery starts out disabled.
    EXPECT_FALSE(w.controls->GetControl(1833)->isEnabled());
    auto* link = w.controls->Control<CHyperLink>(1292);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), Sj("祝日について"_sj));
    EXPECT_FALSE(link->GetURL().empty());
}

TEST(MainControlsTest, MainAndInformationTabs)
{
    Window w;
    auto* main = w.controls->Control<CXPTabCtrl>(6000);
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(main->GetItemCount(), 4);
    const char* pages[] = {"送信名簿"_sj, "メール本文"_sj, "メール送信"_sj, "関連情報"_sj};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(main->GetItemText(i), pages[i]);
    auto* info = w.controls->Control<CXPTabCtrl>(6531);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetItemCount(), 5);
    // Index 4 is the last of the five information tabs.
    EXPECT_EQ(info->GetItemText(4), "ﾒｰﾙ"_sj);
    EXPECT_EQ(info->Orientation(), 1);
    EXPECT_EQ(w.controls->GetListTabControl(), w.controls->GetControl(1620));
}

TEST(MainControlsTest, FontsFollowTheSettings)
{
    // Two windows with different faces live side by side. Each keeps its own settings and fonts,
    // so the tab heights 19 and 15 do not depend on which was made last.
    Window meiryo;
    EXPECT_EQ(meiryo.controls->TabFontHeight(), 19);
    Window other("MS UI Gothic");
    EXPECT_EQ(other.controls->TabFontHeight(), 15);
    // The default face at its default height stands for the desktop's own font.
    EXPECT_EQ(other.controls->WindowFont(), QApplication::font());
    // Three groups of controls take three fonts: the button 6153 the window font, 6016 the mail
    // font and the slot list 21000 the list font.
    EXPECT_EQ(other.controls->GetControl(6153)->font(), other.controls->WindowFont());
    EXPECT_EQ(other.controls->GetControl(6016)->font(), other.controls->MailFont());
    EXPECT_EQ(other.controls->GetControl(21000)->font(), other.controls->ListFont());
    // Kind 2 gives the existing controls the rebuilt fonts.
    other.settings.m_fontw[0] = -16;
    // The changed height is seen only through this call. A negative height is a character height
    // in pixels, so -16 becomes a pixel size of 16.
    other.controls->CreateMainControls(2);
    EXPECT_EQ(other.controls->WindowFont().pixelSize(), 16);
    EXPECT_EQ(other.controls->GetControl(6153)->font().pixelSize(), 16);
    // Every control shows the new fonts: those made at the start, what else lies on the pane,
    // and those first made after the change.
    for (int id : {6031, 6035, 6602, 9152, 1110})
        EXPECT_EQ(other.controls->GetControl(id)->font(), other.controls->WindowFont()) << id;
    // A plain label made after the change and unknown to the controls. It gets the font only by
    // Qt's inheritance from the parent, so this checks that the pane itself carries the window
    // font. Being declared after the window, it is destroyed before its parent.
    QLabel beside(&other.widget);
    EXPECT_EQ(beside.font(), other.controls->WindowFont());
    for (int id : {21001, 6604})
        EXPECT_EQ(other.controls->GetControl(id)->font(), other.controls->GetControl(21000)->font()) << id;
    EXPECT_EQ(other.controls->SecondMailFont().pixelSize(), 12);   // the window font's height before
}

TEST(MainControlsTest, DestroyRemovesEverything)
{
    Window w;
    // A QPointer turns null when its widget is deleted. No event loop runs between the call and
    // the checks, so the controls must be deleted at once and not by deleteLater.
    QPointer<QWidget> button = w.controls->GetControl(6153);
    QPointer<QWidget> slot = w.controls->GetControl(21049);
    w.controls->CreateMainControls(0);
    EXPECT_TRUE(button.isNull());
    EXPECT_TRUE(slot.isNull());
    // The lookup by id has to forget the control too; otherwise it would hand out a pointer to a
    // deleted widget.
    EXPECT_EQ(w.controls->GetControl(6153), nullptr);
}

TEST(MainControlsTest, SkinColours)
{
    CXPStyleButtonST button;
    ColorRef c = 0;
    // The tone is shared state outside the button, and a button takes it over only when colours
    // are applied. Each change of tone below is therefore followed by a new apply call.
    SetColorTone(1);
    ApplyButtonColors(&button);
    button.GetColor(0, &c);
    EXPECT_EQ(c, MakeRgb(255, 238, 194));
    button.GetColor(2, &c);
    EXPECT_EQ(c, 0xFFF8F0u);
    button.GetColor(4, &c);
    // Colour 4 is derived from colour 2 by the adjustment function, so the expected value is
    // calculated here, not written out.
    EXPECT_EQ(c, AdjustColor15(0xFFF8F0));
    SetColorTone(0);
    ApplyButtonColors(&button);
    button.GetColor(0, &c);
    EXPECT_EQ(c, MakeRgb(194, 210, 238));
    // Each of the following calls sets colours on the same button again, so colour 2 tells which
    // scheme was applied last.
    ApplyToneButtonColors(&button, 3);
    button.GetColor(2, &c);
    EXPECT_EQ(c, MakeRgb(105, 105, 105));
    ApplyEmojiButtonColors(&button, 4);
    button.GetColor(2, &c);
    EXPECT_EQ(c, MakeRgb(238, 238, 238));
    ApplyPaletteButtonColors(&button);
    button.GetColor(2, &c);
    EXPECT_EQ(c, MakeRgb(203, 219, 249));
}

TEST(MainControlsTest, TableVisibilityFollowsModeTabAndListKind)
{
    Window w;
    // The widget is never shown in this test, so isVisible would be false for every control.
    // isVisibleTo asks whether a control would appear if the window were shown.
    auto shown = [&](int id) { return w.controls->GetControl(id)->isVisibleTo(&w.widget); };
    // The arguments are the view mode, the main tab, the information tab and the list kind.
    // Information tab 0 shows page 6500 and keeps 6501 hidden.
    w.controls->ApplyTableVisibility(10, 0, 0, true);
    EXPECT_TRUE(shown(6024));
    EXPECT_TRUE(shown(6034));
    EXPECT_FALSE(shown(6042));
    EXPECT_TRUE(shown(6153));
    EXPECT_FALSE(shown(6004));
    EXPECT_TRUE(shown(6500));
    EXPECT_FALSE(shown(6501));
    // Only the list kind differs from the call before, and it swaps 6034 for 6042.
    w.controls->ApplyTableVisibility(10, 0, 0, false);
    EXPECT_FALSE(shown(6034));
    EXPECT_TRUE(shown(6042));
    // Main tab 1 replaces 6024 with 6004, and information tab 2 replaces page 6500 with 6502 (6500
    // + 2).
    w.controls->ApplyTableVisibility(10, 1, 2, true);
    EXPECT_FALSE(shown(6024));
    EXPECT_TRUE(shown(6004));
    EXPECT_TRUE(shown(6502));
    EXPECT_FALSE(shown(6500));
    w.controls->ApplyTableVisibility(10, 3, 0, true);   // every page on the related-information tab
    for (int id : {6500, 6501, 6502, 6503, 6504})
        EXPECT_TRUE(shown(id)) << id;
    // The button that saves the information of the current tab is hidden while all five pages are
    // shown together.
    EXPECT_FALSE(shown(6522));
    // Another view mode takes away the main tab and the information pages, whatever the tab
    // arguments say.
    w.controls->ApplyTableVisibility(11, 0, 0, true);
    EXPECT_TRUE(shown(6602));
    EXPECT_FALSE(shown(6000));
    EXPECT_FALSE(shown(6500));
    w.controls->ApplyTableVisibility(5, 0, 0, true);
    EXPECT_FALSE(shown(6602));
    EXPECT_FALSE(shown(42000));
}

TEST(MainControlsTest, LabelsAndRemoteListHighlight)
{
    Window w;
    // This window must really be shown, because whether a slot list counts as a label depends on
    // its visibility.
    w.widget.show();
    w.controls->ApplyTableVisibility(10, 0, 0, true);
    EXPECT_TRUE(w.controls->IsLabelControl(w.controls->GetControl(6030)));
    EXPECT_FALSE(w.controls->IsLabelControl(w.controls->GetControl(6031)));
    // The two sides are compared with each other, so the check holds whether or not the layout
    // shows the list at this point.
    EXPECT_TRUE(w.controls->IsLabelControl(w.controls->GetControl(21000)) ==
                w.controls->GetControl(21000)->isVisible());
    w.controls->SetRemoteListHighlight(true);
    EXPECT_EQ(w.controls->GetControl(6003)->palette().color(QPalette::Base), QColor(255, 255, 220));
    w.controls->SetRemoteListHighlight(false);
    // Switching the highlight off must remove its colour. The colour that takes its place is left
    // open.
    EXPECT_NE(w.controls->GetControl(6003)->palette().color(QPalette::Base), QColor(255, 255, 220));
    EXPECT_EQ(w.widget.palette().color(QPalette::Window), ToQColor(GetThemeFaceColor()));
}

TEST(MainControlsTest, ListsCarryTheirColumnSets)
{
    Window w;
    // Reads the captions from the view's model. If the id is not a tree view, the cast gives null,
    // the loop does not run and the empty list fails the comparison.
    auto header = [&](int id) {
        QStringList captions;
        auto* view = qobject_cast<QTreeView*>(w.controls->GetControl(id));
        for (int c = 0; view && c < view->model()->columnCount(); ++c)
            captions << view->model()->headerData(c, Qt::Horizontal).toString();
        return captions;
    };
    EXPECT_EQ(header(1034).join(u'|'), Sj("I|A|M|送信先|送信元名|件名|保存日付|ﾒｰﾙｻｰﾊﾞｰ|ｻｲｽﾞ"_sj));
    // Nine captions appear here although the trash set has twelve columns: a column marked as not
    // shown gets no header.
    EXPECT_EQ(header(1030).join(u'|'), Sj("I|R|M|削除日付|送信人ﾒｰﾙｱﾄﾞﾚｽ|送信人名|件名|ｻｲｽﾞ|ﾌｫﾙﾀﾞ"_sj));
    EXPECT_EQ(header(42000).join(u'|'), Sj("I|R|M|送信日付|送信人ﾒｰﾙｱﾄﾞﾚｽ|送信人名|件名|ｻｲｽﾞ"_sj));
    EXPECT_EQ(header(6161).mid(0, 2).join(u'|'), Sj("送信先名|メールアドレス"_sj));
    auto* trash = qobject_cast<QTreeView*>(w.controls->GetControl(1030));
    EXPECT_EQ(trash->columnWidth(3), 130);
    // The mask drops the vertical alignment flags, so only the horizontal part of the size column
    // is compared.
    EXPECT_EQ(trash->model()->headerData(7, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
              int(Qt::AlignRight));
    EXPECT_TRUE(qobject_cast<CDragList*>(w.controls->GetControl(21000))->IsDropTarget());
}

TEST(ListColumnSetsTest, SetsAndIndexVariables)
{
    ListColumnSets sets;
    EXPECT_EQ(sets.ColumnCount(kReceivedMailColumns), 11);
    EXPECT_EQ(sets.ColumnCount(kTrashColumns), 12);
    EXPECT_EQ(sets.ColumnCount(kRecipientColumns), 9);
    EXPECT_EQ(sets.ColumnCount(kOutboxColumns), 9);
    EXPECT_EQ(sets.ColumnCount(kFolderKindColumns), 12);
    // A reference into the sets, not a copy. It stays valid while the sets live and is used again
    // for the binding further down.
    const ColumnSet& recv = sets.Set(kReceivedMailColumns);
    EXPECT_EQ(recv[6].caption, "件名"_sj);
    EXPECT_EQ(recv[6].width, 390);
    EXPECT_EQ(recv[7].format, kColumnRight);
    EXPECT_EQ(recv[8].format, kColumnCenter);
    // A column that is not shown still has its caption data and format, here centred.
    EXPECT_EQ(recv[8].shown, 0);
    EXPECT_EQ(recv[1].width, 0);
    EXPECT_EQ(recv[2].sortable, 0);
    EXPECT_EQ(recv[7].sortable, 1);
    EXPECT_EQ(recv[3].description, "メールを送信した日付"_sj);
    const ColumnSet& recipients = sets.Set(kRecipientColumns);
    EXPECT_EQ(recipients[3].shown, 0);
    EXPECT_EQ(recipients[8].format, kColumnRight);
    EXPECT_EQ(recipients[6].format, kColumnCenter);
    const ColumnSet& outbox = sets.Set(kOutboxColumns);
    EXPECT_EQ(outbox[8].caption, "ｻｲｽﾞ"_sj);
    EXPECT_EQ(outbox[1].sortable, 1);
    EXPECT_EQ(outbox[3].sortable, 0);
    const ColumnSet& kinds = sets.Set(kFolderKindColumns);
    EXPECT_EQ(kinds[0].column, 40001);
    EXPECT_EQ(kinds[1].shown, 1);
    EXPECT_EQ(kinds[5].shown, 0);
    EXPECT_EQ(kinds[11].caption, "Windows メール"_sj);
    // The number given to the constructor changes the caption of the last folder kind.
    EXPECT_EQ(ListColumnSets(3).Set(kFolderKindColumns)[11].caption, "Outlook Express");

    // Binding stores the position of each shown column in global variables and returns how many
    // are shown. In the received set 8 of 11 are: the subject is at 6, and the received date, not
    // being shown, gets -1.
    EXPECT_EQ(BindColumnIndexes(recv), 8);
    EXPECT_EQ(g_recvColSubject, 6);
    EXPECT_EQ(g_recvColReceivedDate, -1);
    // The trash set binds 9 of its 12 columns, as many as the header of list 1030 has. Its folder
    // column is the last of them, at 8.
    EXPECT_EQ(BindColumnIndexes(sets.Set(kTrashColumns)), 9);
    EXPECT_EQ(g_trashColSubject, 6);
    EXPECT_EQ(g_trashColFolder, 8);
    EXPECT_EQ(g_trashColTo, -1);

    // A set asked for again is cleared first and filled anew.
    sets.Set(kOutboxColumns)[0].caption = "X";
    // Index 11 lies past the nine outbox columns, so refilling alone would leave this text in
    // place. It goes only if the whole set is cleared first.
    sets.Set(kOutboxColumns)[11].caption = "stale";
    sets.InitColumnSets(kOutboxColumns);
    EXPECT_EQ(sets.Set(kOutboxColumns)[0].caption, "I");
    EXPECT_EQ(sets.Set(kOutboxColumns)[11].caption, "");

    EXPECT_EQ(ColumnSetKindOfList(1031), kTrashColumns);
    EXPECT_EQ(ColumnSetKindOfList(1260), kRecipientColumns);
    EXPECT_EQ(ColumnSetKindOfList(1038), kOutboxColumns);
    EXPECT_EQ(ColumnSetKindOfList(41000), kReceivedMailColumns);
    // A slot list has no set of its own kind by default. With the second argument true, the same
    // id counts as a list of received mail.
    EXPECT_EQ(ColumnSetKindOfList(21005), -1);
    EXPECT_EQ(ColumnSetKindOfList(21005, true), kReceivedMailColumns);
    // 6161 does have columns, as the header test shows, but they come from none of these sets.
    EXPECT_EQ(ColumnSetKindOfList(6161), -1);
}

// With BRELVANE_SCREENSHOT_DIR set, saves the project view on each main tab as a PNG
// (run under a real display server to look at it).
TEST(MainControlsTest, ProjectViewScreenshots)
{
    // The variable only decides whether files are written. Without it the value is empty, and the
    // arranging and drawing are still checked on every tab.
    const QByteArray dir = qgetenv("BRELVANE_SCREENSHOT_DIR");
    Window w;
    // The widget owns the tree as its parent and deletes it. The tree is placed by hand below to
    // fill its part of the picture.
    auto* tree = new CTreeListCtrl(&w.widget);
    tree->InsertColumn(0, "Folder", 0, 300);
    tree->header()->hide();
    tree->AddItem("同報メール"_sj, 0, 0, true);
    tree->AddItem("春のご案内"_sj, 1, 1, false);
    tree->AddItem("会員名簿"_sj, 1, 1, false);
    tree->AddItem("受信メール"_sj, 2, 0, true);
    tree->AddItem("受信箱"_sj, 3, 1, false);
    tree->AddItem("ごみ箱"_sj, 4, 0, false);
    int row = 0;
    tree->Expand(0, false, row);
    tree->setGeometry(3, 55, 335, 261);
    tree->show();
    w.widget.show();
    for (int tab = 0; tab < 4; ++tab) {
        // The same widget is rearranged for each tab in turn, so a control left over from the tab
        // before would appear in the next picture.
        w.controls->ArrangeProjectView(w.widget.size(), tab, 0);
        QImage image = w.widget.grab().toImage();
        // The image has the size set in the Window constructor, so arranging did not resize the
        // widget. The numbers are equal only at a device pixel ratio of 1, as grab draws in device
        // pixels.
        EXPECT_EQ(image.size(), QSize(1070, 802));
        // The pictures are named main_controls_tab0.png to main_controls_tab3.png, and an earlier
        // run's files in the same folder are overwritten.
        if (!dir.isEmpty())
            image.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("main_controls_tab%1.png").arg(tab)));
    }
}

} // namespace
} // namespace brl
