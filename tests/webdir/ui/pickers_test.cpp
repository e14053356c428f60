// The category picker, the region picker and the address history editor, driven as a user
// would, with their downloads served by a local stand-in of the sites.
#include "webdir/ui/category_dialog.h"
#include "webdir/ui/pref_dialog.h"
#include "webdir/ui/region_dialog.h"
#include "webdir/ui/url_history_dialog.h"

#include "core/charset.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/support/event_wait.h"
#include "tests/support/test_env.h"
#include "tests/webdir/directory_stand_in.h"
#include "webdir/web_keywords.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace brl {
namespace {

// The first row carries the date shown on the root. Each later row is a level, a name with an
// optional count, two paths and a number; the level nests it under the nearest shallower row
// above, so 矯正歯科 belongs to 歯科. 眼科 has no count on purpose.
const std::string kCache = "00 2026/12/13 10:00:00\r\n01 医療:/genre/med/:\r\n02 歯科(120件):/genre/med/dental/:/area/dental/:7\r\n"
                           "03 矯正歯科(35件)::/area/ortho/:9\r\n02 眼科::/area/eye/:-1\r\n01 飲食:/genre/food/:\r\n"
                           "02 寿司(5件)::/area/sushi/:3\r\n"_sj;

std::string Text(const QTreeWidgetItem* item, int column = 0) { return FromQString(item->text(column)); }

// Answers the next modal list dialog and keeps its title and rows.
struct ListDialogReader {
    // Construct the reader just before the call that opens the dialog. The zero timer fires only
    // once an event loop runs, which here is the dialog's own modal loop, and the lambda holds
    // this, so the reader must still be alive then.
    ListDialogReader()
    {
        QTimer::singleShot(0, [this] {
            auto* dialog = qobject_cast<CPrefDialog*>(QApplication::activeModalWidget());
            // With no list dialog open, title and rows stay empty and the caller's comparisons
            // fail.
            if (!dialog)
                return;
            title = FromQString(dialog->windowTitle());
            for (int i = 0; i < dialog->List()->count(); ++i)
                rows.push_back(FromQString(dialog->List()->item(i)->text()));
            // Ends the modal loop; without it the call that opened the dialog would not return to
            // the test.
            dialog->accept();
        });
    }
    std::string title;
    std::vector<std::string> rows;
};

// Gives each test its own data folder and site, so a cache written by one test is not seen by the
// next.
class PickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(site.Start());
        context.dataFolder = home.DataHome();
        CreateDirectories(context.dataFolder);
        context.bases[0] = site.base;
        // Base 0 serves the genre pages and base 2 the city lists, kept under /areas so that the
        // two sets of pages do not mix.
        context.bases[2] = site.base + "/areas";
        // No pause between page requests; the cancel case raises this to keep a download running.
        context.intervalMs = 0;
    }
    std::string CacheFile() const { return context.dataFolder + "/itowncat.txt"; }
    // Two linked pages give a tree of one top category with one child. The 120 after the link and
    // the checkbox value 7 come back in the saved row 02 歯科(120件)::/area/dental/:7.
    void WriteGenreSite()
    {
        const std::string marker = "<p>ジャンルを選択してください。</p>"_sj;
        site.Page("genre/index.html", "<body>" + marker + "<ul><li><a href=\"/genre/med/\">医療</a></li></ul>"_sj);
        site.Page("genre/med/index.html", "<body>" + marker
                                              + "<ul><li><a href=\"/area/dental/\">歯科</a>(120)"
                                                "<input name=\"c\" type=\"checkbox\" value=\"7\"></li></ul>"_sj);
    }

    test::TempHome home;
    test::DirectoryStandIn site;
    WebPickerContext context;
};

TEST_F(PickerTest, SinglePickPreselectsThePathAndRefusesATopCategory)
{
    ASSERT_TRUE(WriteFileAtomic(CacheFile(), kCache));
    CCategory dialog(nullptr, context);
    // The path runs from the top category down, with names free of counts, and must be set before
    // OnInitDialog, which selects the item it leads to.
    dialog.m_pathNames = {"医療"_sj, "歯科"_sj, "矯正歯科"_sj};
    test::MessageCapture messages;
    dialog.OnInitDialog();
    // A readable cache is enough to open without the download prompt.
    EXPECT_TRUE(messages.messages.empty());
    QTreeWidget* tree = dialog.Tree();
    EXPECT_EQ(Text(tree->topLevelItem(0)), "ｶﾃｺﾞﾘ ﾙｰﾄ[2026/12/13 10:00:00]"_sj);
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(Text(tree->currentItem()), "矯正歯科"_sj);
    EXPECT_TRUE(dialog.CheckList()->isHidden());

    // This box switches the counts on in the tree labels. 眼科, which has no count in the cache,
    // then shows as 0件.
    qobject_cast<QCheckBox*>(dialog.Control(1700))->click();
    EXPECT_EQ(Text(tree->currentItem()), "矯正歯科(35件)"_sj);
    EXPECT_EQ(Text(tree->topLevelItem(0)->child(0)->child(1)), "眼科(0件)"_sj);

    tree->setCurrentItem(tree->topLevelItem(0)->child(1));   // a top category
    dialog.OnOk();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "この項目は選択できません。下のレベルの項目を選択してください。"_sj);
    // The refusal leaves the dialog open, so the same instance can go on to a valid pick.
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    tree->setCurrentItem(tree->topLevelItem(0)->child(1)->child(0));
    dialog.OnOk();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The name is returned without its count although the counts are still displayed, so display
    // text must not leak into the result.
    EXPECT_EQ(dialog.m_chosen.name, "寿司"_sj);
    EXPECT_EQ(dialog.m_chosen.firstPath, "/area/sushi/");
    // On OK the preset path is replaced by the path of the new pick.
    EXPECT_EQ(dialog.m_pathNames, (std::vector<std::string>{"飲食"_sj, "寿司"_sj}));
}

TEST_F(PickerTest, MultiPickChecksRowsAcrossTheTreeAndListsThem)
{
    ASSERT_TRUE(WriteFileAtomic(CacheFile(), kCache));
    CCategory dialog(nullptr, context);
    // Mode 1 turns on multiple picking. Both the mode and the preset records have to be in place
    // before OnInitDialog reads them.
    dialog.m_mode = 1;
    dialog.m_records = {CatDetInf{2, 0, 0, 1, "寿司"_sj, "", ""}};
    test::MessageCapture messages;
    dialog.OnInitDialog();
    QTreeWidget* list = dialog.CheckList();
    // The first top category is selected: its level-2 categories.
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(Text(list->topLevelItem(0), 1), "歯科"_sj);
    EXPECT_EQ(Text(list->topLevelItem(0), 2), "120");

    // Selection and check state are separate: the flips act on the selected rows and leave them
    // selected, so one selection serves all three calls.
    list->topLevelItem(0)->setSelected(true);
    list->topLevelItem(1)->setSelected(true);
    dialog.FlipSelectedRows();
    dialog.FlipSelectedRows();
    dialog.FlipSelectedRows();   // three flips: both on
    // A double-click on a row opens it in the tree: its level-3 categories.
    dialog.OpenRowInTree(0);
    EXPECT_EQ(Text(dialog.Tree()->currentItem()), "歯科"_sj);
    // The list now holds 矯正歯科 alone, so the checks made on 歯科 and 眼科 have to outlive the rows that
    // showed them.
    ASSERT_EQ(list->topLevelItemCount(), 1);
    list->topLevelItem(0)->setSelected(true);
    dialog.SetSelectedRows(true);

    ListDialogReader reader;
    dialog.OnConfirm();
    EXPECT_EQ(reader.title, "ｶﾃｺﾞﾘｷｰﾜｰﾄﾞ選択 4件指定されています"_sj);
    // Rows follow tree order, not the order of checking: 矯正歯科 was checked last but comes second.
    // The fourth entry is the preset 寿司, which was never touched in the list.
    EXPECT_EQ(reader.rows, (std::vector<std::string>{"医療->歯科"_sj, "医療->歯科->矯正歯科"_sj, "医療->眼科"_sj,
                                                     "飲食->寿司"_sj}));
    dialog.OnOk();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // Three rows checked here plus the preset one make four; the preset record is not added a
    // second time.
    ASSERT_EQ(dialog.m_records.size(), 4u);
    EXPECT_EQ(dialog.m_records[1].name, "矯正歯科"_sj);

    CCategory again(nullptr, context);
    again.m_mode = 1;
    again.OnInitDialog();
    again.OnClearAll();
    again.OnOk();
    EXPECT_EQ(messages.messages.back().text, "項目が選択されていません。"_sj);
}

TEST_F(PickerTest, DownloadFillsAnEmptyCacheAndAFailureOrCancelKeepsTheOldOne)
{
    WriteGenreSite();
    {
        // IDOK is the answer given to every message box, so the prompt at opening is accepted and
        // the download starts.
        test::MessageCapture messages(IDOK);
        CCategory dialog(nullptr, context);
        dialog.OnInitDialog();
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text.find("カテゴリデータのWebからの読み込み（初期化）を開始します。"_sj), 0u);
        ASSERT_TRUE(test::WaitFor([&] { return !dialog.Loading(); }));
        // The end of loading and the refilled tree are awaited separately, as the tree may be
        // filled only after Loading() turns false.
        ASSERT_TRUE(test::WaitFor([&] { return dialog.Tree()->topLevelItem(0)->childCount() == 1; }));
        EXPECT_EQ(messages.messages.size(), 1u);
        EXPECT_TRUE(dialog.Control(1)->isEnabled());
        std::string saved;
        ASSERT_TRUE(ReadWholeFile(CacheFile(), saved));
        // The search starts at the line break before the first category because the date row above
        // it changes from run to run.
        EXPECT_NE(saved.find("\r\n01 医療:/genre/med/:\r\n02 歯科(120件)::/area/dental/:7\r\n"_sj), std::string::npos) << Cp932ToUtf8(saved);
    }
    std::string before;
    ASSERT_TRUE(ReadWholeFile(CacheFile(), before));
    // The top page still loads and only the second level fails, so a half-finished download must
    // not replace the cache.
    RemoveFile(site.dir.File("genre/med/index.html"));
    {
        test::MessageCapture messages(IDOK);
        CCategory dialog(nullptr, context);
        dialog.OnInitDialog();
        // The cache now exists, so opening no longer starts a download and it has to be asked for.
        dialog.StartDownload();
        ASSERT_TRUE(test::WaitFor([&] { return !messages.messages.empty(); }));
        EXPECT_EQ(messages.messages[0].text, "Webサイトへの接続に失敗しました。"_sj);
        EXPECT_EQ(dialog.Tree()->topLevelItem(0)->childCount(), 1);   // the old cache again
    }
    // A long pause between pages keeps the worker busy, so that the cancel arrives while the
    // download is still under way.
    context.intervalMs = 30000;
    {
        test::MessageCapture messages(IDOK);
        CCategory dialog(nullptr, context);
        dialog.OnInitDialog();
        dialog.StartDownload();
        EXPECT_FALSE(dialog.Control(1)->isEnabled());
        // OnCancel asks first and, on OK, returns before the worker has stopped: the root shows
        // the interim text and the second message arrives later.
        dialog.OnCancel();
        EXPECT_EQ(messages.messages.at(0).text, "キャンセルしますか？"_sj);
        EXPECT_EQ(Text(dialog.Tree()->topLevelItem(0)), "キャンセル中..."_sj);
        ASSERT_TRUE(test::WaitFor([&] { return messages.messages.size() == 2; }));
        EXPECT_EQ(messages.messages[1].text, "キャンセルしました"_sj);
        // Closed in the middle of a download: the worker stops before the dialog goes.
        dialog.StartDownload();
    }
    std::string after;
    ASSERT_TRUE(ReadWholeFile(CacheFile(), after));
    // Compared byte for byte after a failure, a cancel and a close during loading, so even a
    // rewritten date row would show.
    EXPECT_EQ(after, before);
}

// A page that reads as nothing but stand-ins is named, with its URL, in place of the failed
// connection; the old tree stays.
TEST_F(PickerTest, DownloadOfAPageThatReadsAsNothingButStandInsNamesIt)
{
    WriteGenreSite();
    ASSERT_TRUE(WriteFileAtomic(CacheFile(), kCache));
    // The bytes are Shift_JIS but the header declares UTF-8, so the Japanese text cannot be
    // decoded. This page replaces the good one written by WriteGenreSite.
    site.Page("genre/med/index.html", "<body><p>ジャンルを選択してください。</p><ul><li>歯科</li></ul>"_sj,
              "text/html; charset=UTF-8");
    test::MessageCapture messages(IDOK);
    CCategory dialog(nullptr, context);
    dialog.OnInitDialog();
    dialog.StartDownload();
    ASSERT_TRUE(test::WaitFor([&] { return !messages.messages.empty(); }));
    EXPECT_EQ(messages.messages[0].text,
              "ページの文字をUTF-8として読めず、項目を取り出せませんでした: "_sj + site.base + "/genre/med/");
    // The cache has two top categories and the site only one, so a count of 2 shows which tree is
    // displayed.
    EXPECT_EQ(dialog.Tree()->topLevelItem(0)->childCount(), 2);   // the old cache again
    std::string after;
    ASSERT_TRUE(ReadWholeFile(CacheFile(), after));
    EXPECT_EQ(after, kCache);
}

TEST_F(PickerTest, RegionPickerPrefectureModeBoxesAndOk)
{
    ASSERT_TRUE(WriteFileAtomic(context.dataFolder + "/itowncity.txt", "13 港区\r\n"_sj));
    PrefectureSlots prefs;
    // Slots count from 0 while the city file counts from 1: 関東 is slots 7 to 13, and 東京都, 13 in
    // the file, is slot 12.
    prefs.area[7] = prefs.area[8] = prefs.area[9] = true;   // three of the seven of 関東
    CDivPref dialog(nullptr, context, prefs);
    test::MessageCapture messages;
    dialog.OnInitDialog();
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(dialog.CityList()->isHidden());
    EXPECT_EQ(dialog.RegionBox(1)->checkState(), Qt::Unchecked);   // 4 off against 3 on
    // Row 3 of 関東 is slot 7 + 3 = 10. Turning it on makes four of seven, and the region box
    // follows the majority.
    dialog.RegionList(1)->topLevelItem(3)->setSelected(true);
    dialog.FlipSelectedRows(1004);
    EXPECT_EQ(dialog.RegionBox(1)->checkState(), Qt::Checked);
    EXPECT_EQ(FromQString(dialog.RegionBox(7)->text()), "九州・沖縄"_sj);

    dialog.SetAll(false);
    dialog.OnOk();
    EXPECT_EQ(messages.messages.at(0).text, "有効な県がありません。"_sj);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    dialog.SetRegion(6, true);
    dialog.OnOk();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Region 6 covers slots 35 to 38. The loop also proves that the preset slots 7 to 9 were
    // cleared, since OK writes the whole selection back to prefs.
    for (int p = 0; p < kPrefectures; ++p)
        EXPECT_EQ(prefs.area[p], p >= 35 && p <= 38) << p;
}

TEST_F(PickerTest, RegionPickerCityModeKeepsOnlyPrefecturesWithCities)
{
    ASSERT_TRUE(WriteFileAtomic(context.dataFolder + "/itowncity.txt", "13 千代田区\r\n13 港区\r\n14 横浜市\r\n"_sj));
    PrefectureSlots prefs;
    prefs.city[12] = true;
    prefs.cities[12] = {"港区"_sj};
    CDivPref dialog(nullptr, context, prefs);
    // Mode 0 picks cities within prefectures, and is set before OnInitDialog.
    dialog.m_mode = 0;
    test::MessageCapture messages;
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.RegionBox(1)->checkState(), Qt::Unchecked);
    dialog.ShowCities(12);
    ASSERT_EQ(dialog.CityList()->topLevelItemCount(), 2);
    // QIcon has no equality operator, so the rendered pixels are compared: state 0 is off and
    // state 1 is on.
    EXPECT_EQ(dialog.CityList()->topLevelItem(0)->icon(0).pixmap(16).toImage(), CheckStateIcon(0).pixmap(16).toImage());
    EXPECT_EQ(dialog.CityList()->topLevelItem(1)->icon(0).pixmap(16).toImage(), CheckStateIcon(1).pixmap(16).toImage());
    dialog.CityList()->topLevelItem(0)->setSelected(true);
    dialog.FlipSelectedCities();
    ListDialogReader reader;
    dialog.ShowSelectedList();
    EXPECT_EQ(reader.title, "地域選択 2件指定されています"_sj);
    EXPECT_EQ(reader.rows, (std::vector<std::string>{"東京都 千代田区"_sj, "東京都 港区"_sj}));

    // 神奈川県 on without a chosen city is turned off on OK.
    dialog.RegionList(1)->topLevelItem(6)->setSelected(true);
    dialog.FlipSelectedRows(1004);
    EXPECT_EQ(dialog.PrefState(13), 1);
    dialog.OnOk();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(prefs.city[12]);
    EXPECT_FALSE(prefs.city[13]);
    // Cities are stored in the order of the city file: 千代田区 was added after 港区 but comes first.
    EXPECT_EQ(prefs.cities[12], (std::vector<std::string>{"千代田区"_sj, "港区"_sj}));

    // Nothing chosen at all.
    CDivPref empty(nullptr, context, prefs);
    // prefs still holds the two cities accepted above, so SetAll(false) is needed to reach the
    // empty state.
    empty.m_mode = 0;
    empty.OnInitDialog();
    empty.SetAll(false);
    empty.ShowSelectedList();
    EXPECT_EQ(messages.messages.back().text, "地域は選択されていません"_sj);
    empty.OnOk();
    EXPECT_EQ(messages.messages.back().text, "有効な地域がありません。"_sj);
}

TEST_F(PickerTest, RegionPickerDownloadsMissingCityListsAtOpening)
{
    // No city file is written here, so opening has to fetch a list for each prefecture.
    // AreaListUrl with an empty base gives just the path, and the city name travels as escaped EUC
    // bytes in the link's query.
    for (int i = 0; i < kPrefectures; ++i)
        site.Page("areas" + AreaListUrl("", i),
                  "<a href=\"l?citycode=1&cityname=" + UrlEscapeNonAscii(ConvertSjisToEuc("中央区"_sj)) + "\">x</a>(3)");
    PrefectureSlots prefs;
    CDivPref dialog(nullptr, context, prefs);
    dialog.m_mode = 0;
    test::MessageCapture messages;
    dialog.OnInitDialog();
    EXPECT_EQ(messages.messages.at(0).text, "地方データの読み込み（初期化）を開始します。"_sj);
    ASSERT_TRUE(test::WaitFor([&] { return messages.messages.size() == 2; }));
    EXPECT_EQ(messages.messages[1].text, "読み込みが完了しました。"_sj);
    // Slot 46 is the last prefecture, so a value there shows that the run reached the end; the (3)
    // after the link is not part of the name.
    EXPECT_EQ(dialog.AreaLists()[46], std::vector<std::string>{"中央区"_sj});
    EXPECT_TRUE(FileExists(context.dataFolder + "/itowncity.txt"));
    EXPECT_TRUE(dialog.Control(1)->isEnabled());
}

TEST(UrlHistoryEditor, RowsMoveLoseTheirIdsAndPasswordsOnlyByChoice)
{
    test::MessageCapture messages;
    CWebTabTable table;
    // Fills one table row; first goes to m_numbers[0], where kFixedRow marks a row that may not be
    // deleted.
    auto set = [&](int row, const char* url, const std::string& name, const char* id, const char* pass, int first) {
        table.m_texts[CWebTabTable::kAddress][row] = url;
        table.m_texts[CWebTabTable::kName][row] = name;
        table.m_texts[CWebTabTable::kAccount][row] = id;
        table.m_texts[CWebTabTable::kPassword][row] = pass;
        table.m_numbers[0][row] = first;
    };
    set(0, "http://a.example/", "A", "", "secret", 0);
    set(1, "http://b.example/", "B", "me", "", 0);
    set(2, "http://c.example/", "C", "", "", CTHist::kFixedRow);
    CTHist dialog(nullptr, table);
    dialog.OnInitDialog();
    QTreeWidget* list = dialog.List();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // A stored id or password is shown as three stars whatever its length, and an absent one as an
    // empty cell.
    EXPECT_EQ(Text(list->topLevelItem(0), 3), "***");
    EXPECT_EQ(Text(list->topLevelItem(0), 2), "");
    EXPECT_EQ(Text(list->topLevelItem(1), 2), "***");
    EXPECT_TRUE(dialog.Control(1290)->isHidden());

    dialog.DeleteSelected();
    EXPECT_EQ(messages.messages.at(0).text, "削除するアイテムを選択して下さい"_sj);
    list->setCurrentItem(list->topLevelItem(2));
    dialog.DeleteSelected();
    EXPECT_EQ(messages.messages.at(1).text, "このアイテムは削除できません"_sj);

    list->setCurrentItem(list->topLevelItem(1));
    // The order becomes B, A, C and the selection moves along with B, so the account edit below
    // applies to B.
    dialog.MoveSelected(-1);   // B first
    // Stands in for the entry dialog: mode 1 asks for the password, value is the current one,
    // empty for B, and returning true accepts out.
    dialog.SetAccountEntry([](int mode, const std::string& value, const std::string& url, std::string& out) {
        EXPECT_EQ(mode, 1);
        EXPECT_EQ(value, "");
        EXPECT_EQ(url, "http://b.example/");
        out = "pw";
        return true;
    });
    dialog.EditAccount(1);
    EXPECT_EQ(Text(list->topLevelItem(0), 3), "***");
    list->setCurrentItem(list->topLevelItem(1));   // A
    dialog.DeleteSelected();
    std::string opened;
    dialog.SetUrlOpener([&](const std::string& url) { opened = url; });
    // The index refers to the list as it stands now, B then C, so row 1 opens C and not the
    // deleted A.
    dialog.OpenRow(1);
    EXPECT_EQ(opened, "http://c.example/");
    dialog.OnOk();
    // Only OK writes back to the table. The remaining rows close up from 0 and the freed third
    // slot is emptied, while B keeps its id through the move.
    EXPECT_EQ(table.m_count, 2);
    EXPECT_EQ(table.m_texts[CWebTabTable::kAddress][0], "http://b.example/");
    EXPECT_EQ(table.m_texts[CWebTabTable::kAccount][0], "me");
    EXPECT_EQ(table.m_texts[CWebTabTable::kPassword][0], "pw");
    EXPECT_EQ(table.m_texts[CWebTabTable::kAddress][1], "http://c.example/");
    EXPECT_EQ(table.m_texts[CWebTabTable::kAddress][2], "");

    CIdPass entry(nullptr, 1, "old", "http://b.example/");
    EXPECT_EQ(entry.Edit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(FromQString(entry.Edit()->text()), "old");
    entry.Edit()->setText("new");
    entry.EnterBox()->setChecked(true);
    entry.OnOk();
    // With the box ticked, a backslash and the letter r are appended as two plain characters, not
    // a carriage return.
    EXPECT_EQ(entry.m_result, "new\\r");
}

} // namespace
} // namespace brl
