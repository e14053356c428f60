// The category and region pickers through the real main window in view mode 13, offscreen,
// against a local stand-in of the directory: the category button on an empty cache downloads
// the genre tree and picks from it, and the area search builds its condition rows from the
// chosen category and prefectures, crowded prefectures through their finer lists.
#include "app/ui/main_window_web_pickers.h"

#include "addrlist/ui/color_list.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_web_search.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/app/main_window_test_util.h"
#include "tests/webdir/directory_stand_in.h"
#include "webdir/ui/category_dialog.h"
#include "webdir/ui/region_dialog.h"
#include "webdir/web_search_bases.h"

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace brl {
namespace {

using test::WaitFor;

// Steps the next modal dialog of type D until `step` says it is done with it.
template <typename D>
void DriveModal(std::function<bool(D&)> step)
{
    // A modal dialog keeps the dispatching call from returning, so the step has to run from a
    // timer that ticks inside the dialog's own event loop. Call this before the command that opens
    // the dialog. The step is copied into the timer, but what it captures by reference must still
    // be alive when the dialog runs.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        // With no modal widget, or one of another type, the cast gives null and the tick does
        // nothing. A step that returns false is tried again on the next tick, and one that returns
        // true removes the timer.
        if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget()); dialog && step(*dialog))
            timer->deleteLater();
    });
    timer->start(20);
}

// Ties the main window to a local directory site. Each test serves its own pages, or writes the
// cache files into the data folder, before it dispatches a command.
class WebPickersWindowTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(site.Start());
        WebSearchBases bases = LoadWebSearchBases();
        bases[0] = site.base;
        ASSERT_TRUE(SaveWebSearchBases(bases));
        StartShown();
        // No pause between page requests, so the tests do not sit out the interval.
        window->State().m_settings.m_itInterval = 0;
        window->Lists().SetViewMode(13, 0);
        // A fatal failure here keeps the test body from running, so the tests use the pickers
        // without a null check.
        ASSERT_NE(window->WebPickers(), nullptr);
        folder = window->State().m_paths.m_dataFolder;
    }
    // One entry of a directory list: the linked name with its count in parentheses. Where a detail
    // link is given, a 詳細 anchor follows that leads to a finer list; without one the entry has
    // nothing below it.
    static std::string Item(const std::string& name, int count, const std::string& link, const std::string& detail = {})
    {
        std::string item = "<li><a href=\"" + link + "\">" + name + "</a>(" + std::to_string(count) + ")";
        if (!detail.empty())
            item += "<a href=\"" + detail + "\">詳細</a>"_sj;
        return item + "</li>";
    }

    test::DirectoryStandIn site;
    std::string folder;
};

TEST_F(WebPickersWindowTest, CategoryButtonOnAnEmptyCacheDownloadsTheTreeAndPicks)
{
    const std::string marker = "<p>ジャンルを選択してください。</p>"_sj;
    site.Page("genre/index.html", "<body>" + marker + "<ul><li><a href=\"/genre/med/\">医療</a></li></ul>"_sj);
    // 歯科 carries two links and a checkbox: the area link to search by, the detail link to the
    // level below, and the value 7. All three turn up in its cache line.
    site.Page("genre/med/index.html", "<body>" + marker
                                          + "<ul><li><a href=\"/area/dental/\">歯科</a>(120)<a href=\"/genre/med/d/\">詳細</a>"
                                            "<input name=\"c\" type=\"checkbox\" value=\"7\"></li></ul>"_sj);
    site.Page("genre/med/d/index.html", "<body>" + marker + "<ul><li><a href=\"/area/ortho/\">矯正歯科</a>(35)</li></ul>"_sj);
    // Without a cache file the command has to download the tree; one left here would make the rest
    // of the test prove nothing.
    EXPECT_FALSE(FileExists(folder + "/itowncat.txt"));
    ASSERT_TRUE(window->GetControl(kCmdWebCategory)->isEnabled());

    std::string rootText;
    DriveModal<CCategory>([&](CCategory& dialog) {
        QTreeWidgetItem* root = dialog.Tree()->topLevelItem(0);
        // The tree fills while the dialog is up, so the step waits until loading is over and the
        // root has children before it walks down.
        if (dialog.Loading() || !root || root->childCount() == 0)
            return false;
        rootText = FromQString(root->text(0));
        // Three levels under the root: 医療, 歯科, 矯正歯科.
        dialog.Tree()->setCurrentItem(root->child(0)->child(0)->child(0));   // 矯正歯科
        dialog.OnOk();
        return true;
    });
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdWebCategory));

    ASSERT_FALSE(capture.messages.empty());
    EXPECT_EQ(capture.messages[0].text.find("カテゴリデータのWebからの読み込み（初期化）を開始します。"_sj), 0u);
    EXPECT_EQ(rootText.find("ｶﾃｺﾞﾘ ﾙｰﾄ["_sj), 0u);
    std::string cache;
    ASSERT_TRUE(ReadWholeFile(folder + "/itowncat.txt", cache));
    // Each line holds the level, the name with its count, the detail path, the area path and the
    // checkbox value. 矯正歯科 has no detail link and no checkbox, so its detail field is empty and
    // its value is -1.
    EXPECT_NE(cache.find("\r\n02 歯科(120件):/genre/med/d/:/area/dental/:7\r\n03 矯正歯科(35件)::/area/ortho/:-1\r\n"_sj),
              std::string::npos);
    EXPECT_EQ(window->WebSearch()->KeywordText(), "矯正歯科"_sj);
    EXPECT_EQ(window->WebPickers()->State().current.firstPath, "/area/ortho/");
    // The names run from the first level down to the pick, and the root is left out.
    EXPECT_EQ(window->WebPickers()->State().keywordNames,
              (std::vector<std::string>{"医療"_sj, "歯科"_sj, "矯正歯科"_sj}));
}

// A genre tree in UTF-8 whose pages name no charset is read by its bytes: the tree and the
// pick are in the user's characters.
TEST_F(WebPickersWindowTest, CategoryTreeInPagesThatDeclareNothingDownloadsAndPicks)
{
    const std::string marker = "<p>ジャンルを選択してください。</p>"_sj;
    site.Page("genre/index.html", Cp932ToUtf8("<body>" + marker + "<ul><li><a href=\"/genre/med/\">医療</a></li></ul>"_sj));
    // The header says Shift_JIS while the bytes begin with a UTF-8 byte-order mark; the mark has
    // to win for 眼科 to be readable.
    site.Page("genre/med/index.html",
              "\xEF\xBB\xBF" + Cp932ToUtf8("<body>" + marker + "<ul><li><a href=\"/area/eye/\">眼科</a>(12)</li></ul>"_sj),
              "text/html; charset=Shift_JIS");
    DriveModal<CCategory>([&](CCategory& dialog) {
        if (dialog.Loading())
            return false;
        QTreeWidgetItem* root = dialog.Tree()->topLevelItem(0);
        if (root && root->childCount() > 0 && root->child(0)->childCount() > 0) {
            dialog.Tree()->setCurrentItem(root->child(0)->child(0));   // 眼科
            dialog.OnOk();
        } else {
            // A tree that came out empty closes the dialog, so the test fails on the checks below
            // instead of waiting in the modal loop.
            dialog.OnCancel();
        }
        return true;
    });
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdWebCategory));
    std::string cache;
    ASSERT_TRUE(ReadWholeFile(folder + "/itowncat.txt", cache));
    // The cache is in Shift_JIS although both pages were UTF-8. 医療 had no count on its page and
    // gets none here.
    EXPECT_NE(cache.find("\r\n01 医療:/genre/med/:\r\n02 眼科(12件)::/area/eye/:-1\r\n"_sj), std::string::npos)
        << Cp932ToUtf8(cache);
    EXPECT_EQ(window->WebSearch()->KeywordText(), "眼科"_sj);
}

TEST_F(WebPickersWindowTest, AreaSearchBuildsConditionRowsFromTheCategoryAndPrefectures)
{
    // A cache already in place, so the category is found without downloading the genre tree.
    ASSERT_TRUE(WriteFileAtomic(folder + "/itowncat.txt",
                                "00 2026/12/13 10:00:00\r\n01 医療:/genre/med/:\r\n02 歯科(9000件):/x/:/area/dental/:7\r\n"_sj));
    ASSERT_TRUE(WriteFileAtomic(folder + "/itowncity.txt", "13 港区\r\n"_sj));
    const std::string head = "<body><p>都道府県を選択してください。</p><ul>"_sj;
    // 東京都 alone has a detail link, and its two wards are expected in place of the prefecture. 大阪府
    // is listed but not chosen, so it must give no row.
    site.Page("area/dental/index.html", head + Item("北海道"_sj, 120, "/r/hok/") + Item("東京都"_sj, 6000, "/r/tok/", "/area/dental/13/")
                                            + Item("大阪府"_sj, 80, "/r/osa/") + "</ul>");
    site.Page("area/dental/13/index.html",
              head + Item("千代田区"_sj, 300, "/r/tok/chiyoda/") + Item("港区"_sj, 200, "/r/tok/minato/") + "</ul>");
    // The category is given by its name alone: 歯科 matches the cached line, whose area path is the
    // page served above.
    window->WebSearch()->SetKeywordText("歯科"_sj);

    // The prefectures are chosen in the region picker.
    DriveModal<CDivPref>([&](CDivPref& dialog) {
        // The flip below toggles the selected rows, so the first region is switched off
        // beforehand; a row already on would be turned off.
        dialog.SetRegion(0, false);
        dialog.RegionList(0)->topLevelItem(0)->setSelected(true);   // 北海道
        dialog.FlipSelectedRows(1003);
        dialog.RegionList(1)->topLevelItem(5)->setSelected(true);   // 東京都
        dialog.FlipSelectedRows(1004);
        dialog.OnOk();
        return true;
    });
    ASSERT_TRUE(window->GetControl(kCmdWebAreaSearch)->isEnabled());
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdWebAreaSearch));
    // The area search goes on to search the rows it built, so both the worker and the run must be
    // over before the list is read.
    ASSERT_TRUE(WaitFor([&] { return !window->WebSearch()->IsWorkerActive() && !window->WebSearch()->IsRunning(); }));

    const AddressListModel& rows = window->WebSearch()->ConditionList()->List();
    // One row for 北海道 and two for the wards of 東京都.
    ASSERT_EQ(rows.GetItemCount(), 3);
    const std::pair<std::string, std::string> want[] = {
        {"北海道"_sj, "/r/hok/;&amp;num=50"},
        {"東京都 千代田区"_sj, "/r/tok/chiyoda/"},
        {"東京都 港区"_sj, "/r/tok/minato/"},
    };
    // The search that followed may have written its statistics over the count.
    const std::string expected[] = {"120", "300", "200"};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(std::string(rows.GetItemText(r, 1)), want[r].first) << r;
        EXPECT_EQ(std::string(rows.GetItemText(r, 5)), want[r].second) << r;
        const std::string count(rows.GetItemText(r, 3));
        // Either the bare count or one with a figure and a slash in front, such as "4/120". Asking
        // for the slash keeps "1120" from passing as "120".
        EXPECT_TRUE(count == expected[r] || count.ends_with("/" + expected[r])) << count;
    }
    EXPECT_TRUE(window->WebPickers()->State().prefs.area[0]);
    // The index is zero-based: 東京都 is prefecture 13, so its flag is at 12.
    EXPECT_TRUE(window->WebSearch()->Choices().areaPrefs[12]);
    // The conditions were searched: their pages were asked for.
    EXPECT_NE(site.Log().find("/r/tok/minato/"), std::string::npos);
}

TEST_F(WebPickersWindowTest, KeywordPickerJoinsTheCheckedCategoriesIntoTheKeyword)
{
    ASSERT_TRUE(WriteFileAtomic(folder + "/itowncat.txt", "00 2026/12/13 10:00:00\r\n01 医療:/genre/med/:\r\n"
                                                          "02 歯科:/x/:/area/dental/:7\r\n02 眼科::/area/eye/:8\r\n"_sj));
    WebPickState& state = window->WebPickers()->State();
    // A single pick left from before, so that the checks at the end can see it cleared by a pick
    // of several.
    state.current = CatDetInf{2, 0, 0, 0, "内科"_sj, "/s", "/f"};
    DriveModal<CCategory>([&](CCategory& dialog) {
        QTreeWidget* list = dialog.CheckList();
        // The list may not be filled at the first tick; selecting too early would miss a category.
        if (list->topLevelItemCount() != 2)
            return false;
        list->selectAll();
        dialog.FlipSelectedRows();
        dialog.OnOk();
        return true;
    });
    ASSERT_TRUE(window->WebPickers()->RunKeywordPicker());
    // The checked names are joined with "|" in the order of the list.
    EXPECT_EQ(window->WebSearch()->KeywordText(), "歯科|眼科"_sj);
    ASSERT_EQ(state.currentList.size(), 2u);
    EXPECT_EQ(state.currentList[1].firstPath, "/area/eye/");
    // Several categories replace the single one: the list holds both and the old pick 内科 is
    // emptied, name and path alike.
    EXPECT_TRUE(state.current.name.empty());
    EXPECT_TRUE(state.current.firstPath.empty());
    EXPECT_EQ(window->WebSearch()->Choices().categories.size(), 2u);
}

} // namespace
} // namespace brl
