// The condition list of a region search and its builders: the rows of the chosen regions,
// the area method (prefecture lists of a category, their finer lists when a prefecture holds
// too many entries) and the city method (the area lists of the chosen cities).
#pragma once

#include "webdir/category_cache.h"
#include "webdir/regions.h"

#include <array>
#include <string>
#include <vector>

namespace brl {

// The condition list (control 9122): columns 1 name, 2 rows added, 3 the expected count,
// 4 pages, 5 the links joined by "|".
class IConditionList {
public:
    virtual ~IConditionList() = default;
    virtual int RowCount() const = 0;
    virtual std::string Text(int row, int column) const = 0;
    virtual void SetText(int row, int column, const std::string& text) = 0;
    // A new row at `row` with `name` in column 1, the other columns empty.
    virtual void InsertRow(int row, const std::string& name) = 0;
    virtual void Clear() = 0;
    virtual void SelectRow(int row) = 0;
};

// A plain list for the builders and tests.
class ConditionRows : public IConditionList {
public:
    struct Row {
        std::array<std::string, 6> columns;
    };
    int RowCount() const override { return static_cast<int>(rows.size()); }
    std::string Text(int row, int column) const override;
    void SetText(int row, int column, const std::string& text) override;
    void InsertRow(int row, const std::string& name) override;
    void Clear() override { rows.clear(); }
    void SelectRow(int row) override { selected = row; }
    std::vector<Row> rows;
    int selected = -1;
};

inline constexpr const char* kFirstConditionSuffix = ";&amp;num=50";

// Adds `count` and `link` to the row named `name`, or inserts a new row after the last row
// whose name begins with the same first word. `isConditionList`: the first row of an empty
// list gets ";&amp;num=50" after its link. Returns the row's total count (0 without a count).
int AddConditionRow(IConditionList& list, bool isConditionList, const std::string& name, const std::string& link,
                    int count);

struct PrefectureSlots {
    std::array<bool, kPrefectures> area{};     // chosen for the area method
    std::array<bool, kPrefectures> city{};     // chosen for the city method
    CityLists cities;                          // chosen cities
};

// The web-search state the pickers and builders share with the main window.
struct WebPickState {
    PrefectureSlots prefs;
    std::array<int, kPrefectures> overflow{};  // 0 none, 1 finer level, 2 failed
    CatDetInf current;                         // current category record
    std::vector<CatDetInf> currentList;        // its further categories
    std::vector<std::string> keywordNames;     // tree path of the picked category
};

// Rows of the chosen regions without link and count: the area method one per prefecture,
// the city method "prefecture city" per chosen city (or per listed city when none is
// chosen). The first row is selected; false when none was added.
bool AddRegionRows(IConditionList& list, const WebPickState& state, const CityLists& areaLists, int mode);

// What the builders need from the window around them.
class IConditionHost {
public:
    virtual ~IConditionHost() = default;
    // A directory page (CP932), empty on failure.
    virtual std::string FetchPage(const std::string& url) = 0;
    virtual void SetStatus(const std::string& text) = 0;
    // The region picker over the state; false when cancelled. Unless `onlyChoose`, it adds
    // the region rows.
    virtual bool ChooseRegions(int method, bool onlyChoose) = 0;
    virtual void OpenCategoryPicker() = 0;
};

class WebConditionBuilder {
public:
    WebConditionBuilder(WebPickState& state, IConditionList& list, IConditionHost& host, std::string base,
                        std::string dataFolder);

    // method 1 area, 0 city; true when the condition list is ready.
    bool Build(int method, const std::string& keywordText, bool keywordMethod);
    // `prefecture` empty: the category's prefecture list; else a finer list of that
    // prefecture (index `prefIndex`).
    bool BuildAreaConditions(const std::string& url, const std::string& prefecture, int prefIndex = -1);
    void ParseAreaListPage(const std::string& page, const std::string& prefecture, const std::string& city);
    void FetchAreaListPage(const std::string& url, const std::string& prefecture, const std::string& city);

private:
    bool ResolveCategories(const std::string& keywordText);
    std::vector<std::string> Items(const std::string& page) const;

    WebPickState& m_state;
    IConditionList& m_list;
    IConditionHost& m_host;
    std::string m_base;
    std::string m_dataFolder;
};

} // namespace brl

namespace brl {

struct WebSearchChoices;
// The saved choices (itownpref.txt, itownparam.txt) as the pickers' state and back.
void PickStateFromChoices(const WebSearchChoices& choices, WebPickState& state);
void ChoicesFromPickState(const WebPickState& state, WebSearchChoices& choices);

} // namespace brl
