// Condition rows of a region search and their builders.
#include "webdir/web_conditions.h"

#include "platform/msgbox.h"
#include "platform/sjis_literal.h"
#include "webdir/list_pages.h"
#include "webdir/page_scrape.h"
#include "webdir/web_keywords.h"

#include <climits>
#include <cstdlib>

namespace brl {

namespace {

// Finer lists below finer lists end here: a page that links back to itself cannot loop.
constexpr int kFinerDepthMax = 3;

// Text without a leading number gives 0, and values beyond the int range stop at its ends, so a
// huge count cannot wrap round to a negative one.
int Number(const std::string& text)
{
    long long n = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int>(std::max<long long>(std::min<long long>(n, INT_MAX), INT_MIN));
}

// Without a blank, find returns npos and substr keeps the whole name, so a bare "A" row and an "A
// x" row share the word "A".
std::string FirstWord(const std::string& name) { return name.substr(0, name.find(' ')); }

} // namespace

std::string ConditionRows::Text(int row, int column) const
{
    // A cell outside the list reads as empty text, which Number turns into 0, so callers need no
    // range check of their own.
    if (row < 0 || row >= RowCount() || column < 0 || column >= 6)
        return {};
    return rows[row].columns[column];
}

void ConditionRows::SetText(int row, int column, const std::string& text)
{
    if (row >= 0 && row < RowCount() && column >= 0 && column < 6)
        rows[row].columns[column] = text;
}

void ConditionRows::InsertRow(int row, const std::string& name)
{
    Row r;
    r.columns[1] = name;
    // The position is clamped, so RowCount() appends and a larger or negative row cannot produce
    // an iterator outside the vector.
    rows.insert(rows.begin() + std::clamp(row, 0, RowCount()), std::move(r));
}

// Rows are keyed by the exact text of column 1. A negative count means that none is known: column
// 3 is then left alone and an existing row returns the total it already had.
int AddConditionRow(IConditionList& list, bool isConditionList, const std::string& name, const std::string& link,
                    int count)
{
    const int rows = list.RowCount();
    for (int r = 0; r < rows; ++r) {
        if (list.Text(r, 1) != name)
            continue;
        int total = Number(list.Text(r, 3));
        if (count >= 0) {
            // The sum is formed in long long and capped at INT_MAX, because adding two large int
            // counts directly could overflow.
            total = static_cast<int>(std::min<long long>(static_cast<long long>(total) + count, INT_MAX));
            list.SetText(r, 3, std::to_string(total));
        }
        if (!link.empty()) {
            const std::string old = list.Text(r, 5);
            // The links keep the order in which they were found; BuildWebSearchUrl later picks one
            // of them by its group number.
            list.SetText(r, 5, old.empty() ? link : old + "|" + link);
        }
        return total;
    }
    const std::string word = FirstWord(name);
    int at = rows;
    // The backward search finds the last row of the same region, which keeps its rows together.
    // With "A x", "A y", "B z" in the list, a new "A w" goes in at index 2; a name with an unknown
    // first word goes to the end.
    for (int r = rows - 1; r >= 0; --r)
        if (list.Text(r, 1).starts_with(word)) {
            at = r + 1;
            break;
        }
    list.InsertRow(at, name);
    if (count >= 0)
        list.SetText(at, 3, std::to_string(count));
    // Here rows is still the count from before the insertion, so the suffix goes only to the link
    // that starts an empty list. A link merged into that row later gets none.
    if (!link.empty())
        list.SetText(at, 5, isConditionList && rows == 0 ? link + kFirstConditionSuffix : link);
    return std::max(count, 0);
}

bool AddRegionRows(IConditionList& list, const WebPickState& state, const CityLists& areaLists, int mode)
{
    // Success is judged by growth of the list: when every region merges into a row that is already
    // there, the result is false and the selection stays as it was.
    const int before = list.RowCount();
    for (int i = 0; i < kPrefectures; ++i) {
        if (mode == 1) {
            if (state.prefs.area[i])
                AddConditionRow(list, true, PrefectureName(i), {}, -1);
            continue;
        }
        if (!state.prefs.city[i])
            continue;
        // A prefecture marked without chosen cities stands for all the cities of its area list.
        const std::vector<std::string>& cities = state.prefs.cities[i].empty() ? areaLists[i] : state.prefs.cities[i];
        for (const std::string& city : cities)
            AddConditionRow(list, true, PrefectureName(i) + " " + city, {}, -1);
    }
    if (list.RowCount() == before)
        return false;
    list.SelectRow(0);
    return true;
}

WebConditionBuilder::WebConditionBuilder(WebPickState& state, IConditionList& list, IConditionHost& host,
                                         std::string base, std::string dataFolder)
    : m_state(state), m_list(list), m_host(host), m_base(std::move(base)), m_dataFolder(std::move(dataFolder))
{
}

// Makes m_state.current (one keyword) or m_state.currentList (groups separated by "|") match the
// text. An earlier pick that still fits is reused without reading the cache, and a failed lookup
// leaves the state as it was.
bool WebConditionBuilder::ResolveCategories(const std::string& keywordText)
{
    // The result is false even after the picker was opened, so the running build ends here and has
    // to be started again with the new pick.
    auto askForCache = [this] {
        if (ShowMessage("カテゴリ情報が読み込まれていません。\n読み込みますか?"_sj, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK)
            m_host.OpenCategoryPicker();
        return false;
    };
    auto notFound = [](const std::string& name) {
        ShowMessage("このキーワード["_sj + name
                        + "]は検索できません。\n(キーワードとして登録されていません)\n別のキーワードを指定するかキーワード選択ダイアログで選択してください。"_sj,
                    MB_ICONQUESTION);
        return false;
    };
    if (!HasKeywordGroups(keywordText)) {
        if (m_state.current.level > 1 && m_state.current.name == keywordText)
            return true;
        CategoryTree tree;
        if (!LoadCategoryCache(m_dataFolder, 0, tree))
            return askForCache();
        CatDetInf found;
        if (!FindCategoryByName(tree, keywordText, found))
            return notFound(keywordText);
        m_state.current = found;
        // The list of an earlier multiple pick no longer belongs to this keyword.
        m_state.currentList.clear();
        return true;
    }
    std::vector<std::string> names;
    // The loop ends on the start position and not on an empty group, so "a||b" still yields both a
    // and b.
    for (int n = 0; FindKeywordGroupStart(keywordText, n) >= 0; ++n) {
        const std::string group = GetKeywordGroup(keywordText, n);
        if (!group.empty())
            names.push_back(group);
    }
    // The list of an earlier pick stands while it names the same categories.
    bool same = m_state.currentList.size() == names.size();
    for (std::size_t i = 0; same && i < names.size(); ++i)
        same = m_state.currentList[i].name == names[i] && m_state.currentList[i].level > 1;
    if (same)
        return true;
    CategoryTree tree;
    if (!LoadCategoryCache(m_dataFolder, 0, tree))
        return askForCache();
    // The records are gathered in a local list first, so one unknown name cannot leave
    // m_state.currentList half replaced.
    std::vector<CatDetInf> list;
    for (const std::string& name : names) {
        CatDetInf r;
        if (!FindCategoryByName(tree, name, r))
            return notFound(name);
        list.push_back(std::move(r));
    }
    m_state.currentList = std::move(list);
    return true;
}

bool WebConditionBuilder::Build(int method, const std::string& keywordText, bool keywordMethod)
{
    m_host.SetStatus("地域検索データ作成中"_sj);
    // The marks belong to one build; a mark left from an earlier one would send its prefecture to
    // the finer lists at once.
    m_state.overflow.fill(0);
    if (keywordMethod) {
        // With onlyChoose false the picker adds the region rows itself, without links or counts,
        // so no directory page is fetched on this path.
        if (m_host.ChooseRegions(method, false) && m_list.RowCount() > 0)
            return true;
        ShowMessage("検索条件の作成に失敗しました。"_sj, MB_ICONQUESTION);
        return false;
    }
    if (!ResolveCategories(keywordText))
        return false;
    if (!m_host.ChooseRegions(method, true))
        return false;
    const bool several = HasKeywordGroups(keywordText);
    const std::vector<CatDetInf> categories = several ? m_state.currentList : std::vector<CatDetInf>{m_state.current};
    // Several categories share the rows, so a prefecture may pass the limit only by their sum. The
    // first pass marks it, and the second rebuilds the list with that prefecture split. If the
    // limit were 1000, two categories of 600 each would pass alone, but their sum of 1200 sets the
    // mark.
    for (int pass = 0; pass < 2; ++pass) {
        for (const CatDetInf& category : categories) {
            if (category.firstPath.empty())
                continue;
            const std::string page = JoinDirectoryLink(m_base, category.firstPath);
            if (method == 1) {
                // BuildAreaConditions has already shown its message when it returns false, so
                // nothing is added here.
                if (!BuildAreaConditions(page, {}))
                    return false;
            } else {
                // In the city method a page that cannot be fetched is skipped silently; it shows
                // only when no row at all results.
                FetchAreaListPage(page, {}, {});
            }
        }
        if (method != 1 || !several)
            break;
        bool failed = false, finer = false;
        for (int s : m_state.overflow) {
            failed = failed || s == 2;
            finer = finer || s == 1;
        }
        if (failed)
            return false;
        // One category needs no second pass, since its own count already sends it to the finer
        // list during the first.
        if (!finer || pass == 1)
            break;
        // The rows must go before the second pass, or the counts and links of the first would be
        // added a second time.
        m_list.Clear();
    }
    if (m_list.RowCount() > 0)
        return true;
    ShowMessage("検索条件の作成に失敗しました。\nこのキーワード["_sj + keywordText + "]は指定した地域に存在しない可能性があります"_sj,
                MB_ICONQUESTION);
    return false;
}

std::vector<std::string> WebConditionBuilder::Items(const std::string& source) const
{
    static const std::vector<std::string> markers{"都道府県を選択してください。"_sj, "住所を選択してください。"_sj};
    std::string page = source;
    // Comments are blanked in a copy, before the search, so that a marker inside an HTML comment
    // is not taken for the start of the list.
    BlankHtmlComments(page);
    const std::size_t from = FindAfterFirstMarker(page, markers);
    if (from == std::string::npos)
        return {};
    return ListItems(page, from, false);
}

// Walks one list page and calls itself for entries that need a finer list. False means stop the
// whole build: it passes up through all levels, and the message was shown where the failure arose.
bool WebConditionBuilder::BuildAreaConditions(const std::string& url, const std::string& prefecture, int prefIndex)
{
    // The nesting is counted across the recursive calls: the first page runs at depth 0 and a
    // finer list is opened only while depth is below kFinerDepthMax.
    static thread_local int depth = 0;
    const std::string page = m_host.FetchPage(url);
    if (page.empty()) {
        ShowMessage("Webサイトへの接続に失敗しました。"_sj, MB_ICONQUESTION);
        return false;
    }
    for (const std::string& item : Items(page)) {
        std::string name;
        int count = 0;
        if (!ParseListItemNameCount(item, name, count))
            continue;
        int pref = prefIndex;
        std::string condition = name;
        if (prefecture.empty()) {
            // The top list names prefectures, so the name gives the slot, and those not chosen for
            // the area method are skipped. Finer lists name smaller places and keep the slot
            // handed down in prefIndex.
            pref = FindPrefectureByPrefix(name, m_state.prefs.area);
            if (pref < 0)
                continue;
        } else {
            condition = prefecture + " " + name;
        }
        const std::string status = condition + " を処理中..."_sj;
        m_host.SetStatus(status);
        const int state = pref >= 0 ? m_state.overflow[pref] : 0;
        // At the prefecture's own list a prefecture marked for the finer level goes there at
        // once; at the finer level only a failed prefecture stops the rows.
        const bool direct = count < kWebLimitCount && (prefecture.empty() ? state == 0 : state != 2);
        int total = count;
        bool failed = false;
        if (direct) {
            total = AddConditionRow(m_list, true, condition, SitePathOfLink(m_base, FindLinkByText(item, name)), count);
            // Each count was below the limit, but the merged row may not be. At the top level a
            // mark for the next pass is enough; within a finer list there is no further pass to
            // split the row, so it counts as failed.
            if (total >= kWebLimitCount) {
                if (!prefecture.empty())
                    failed = true;
                else if (pref >= 0)
                    m_state.overflow[pref] = 1;
            }
        } else {
            const std::string detail = SitePathOfLink(m_base, FindLinkByText(item, "詳細"_sj));
            if (detail.empty() || depth >= kFinerDepthMax) {
                failed = true;
            } else {
                ++depth;
                // The whole condition is passed as the prefix, so names grow by one part per
                // level: "A", then "A x", then "A x y".
                const bool ok = BuildAreaConditions(JoinDirectoryLink(m_base, detail), condition, pref);
                // The depth is restored before ok is tested, so that a failed branch does not
                // leave the counter raised for the next build.
                --depth;
                if (!ok)
                    return false;
            }
        }
        if (failed) {
            if (pref >= 0)
                m_state.overflow[pref] = 2;
            ShowMessage("検索リストの作成に失敗しました（検索件数が多すぎます）\n\n"_sj + status + "(" + std::to_string(total)
                            + "件)"_sj,
                        MB_ICONWARNING);
            return false;
        }
    }
    return true;
}

// Works in two steps told apart by prefecture: empty for the top list, whose chosen prefectures
// lead to their finer pages, and set for such a page, where only the entry equal to city becomes a
// row.
void WebConditionBuilder::ParseAreaListPage(const std::string& page, const std::string& prefecture,
                                            const std::string& city)
{
    for (const std::string& item : Items(page)) {
        std::string name;
        int count = 0;
        if (!ParseListItemNameCount(item, name, count))
            continue;
        if (!prefecture.empty()) {
            if (name != city)
                continue;
            m_host.SetStatus(prefecture + " " + city + " を処理中..."_sj);
            AddConditionRow(m_list, true, prefecture + " " + city, SitePathOfLink(m_base, FindLinkByText(item, name)),
                            count);
            continue;
        }
        const int pref = FindPrefectureByPrefix(name, m_state.prefs.city);
        if (pref < 0)
            continue;
        const std::string detail = SitePathOfLink(m_base, FindLinkByText(item, "詳細"_sj));
        if (detail.empty())
            continue;
        // The finer page is fetched once per prefecture and then scanned again for each chosen
        // city, which saves a request per city.
        const std::string finer = m_host.FetchPage(JoinDirectoryLink(m_base, detail));
        for (const std::string& chosen : m_state.prefs.cities[pref])
            ParseAreaListPage(finer, name, chosen);
    }
}

void WebConditionBuilder::FetchAreaListPage(const std::string& url, const std::string& prefecture,
                                            const std::string& city)
{
    const std::string page = m_host.FetchPage(url);
    if (!page.empty())
        ParseAreaListPage(page, prefecture, city);
}

} // namespace brl

namespace brl {

// Replaces the regions and categories but leaves overflow and keywordNames alone; Build clears
// overflow itself.
void PickStateFromChoices(const WebSearchChoices& choices, WebPickState& state)
{
    for (int p = 0; p < kPrefectures; ++p) {
        state.prefs.area[p] = choices.areaPrefs[p];
        state.prefs.city[p] = choices.cityPrefs[p];
        state.prefs.cities[p] = choices.cities[p];
    }
    // A fresh record keeps fields of the earlier category from surviving beside the parsed ones.
    state.current = CatDetInf();
    ParseCategoryLine(choices.currentCategory, state.current);
    state.currentList.clear();
    for (const std::string& line : choices.categories) {
        CatDetInf r;
        // Lines that do not parse are dropped, so currentList may be shorter than the saved list.
        if (ParseCategoryLine(line, r))
            state.currentList.push_back(std::move(r));
    }
}

// The keyword history in choices is not part of the pick state and keeps its value.
void ChoicesFromPickState(const WebPickState& state, WebSearchChoices& choices)
{
    for (int p = 0; p < kPrefectures; ++p) {
        choices.areaPrefs[p] = state.prefs.area[p];
        choices.cityPrefs[p] = state.prefs.city[p];
        choices.cities[p] = state.prefs.cities[p];
    }
    choices.currentCategory = state.current.name.empty() ? std::string() : FormatCategoryLine(state.current);
    choices.categories.clear();
    for (const CatDetInf& r : state.currentList)
        choices.categories.push_back(FormatCategoryLine(r));
}

} // namespace brl
