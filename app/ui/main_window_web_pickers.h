// The pickers of the web search pane: the category picker (single and multi pick), the
// region picker, and the building of a region search's condition list from the chosen
// category and regions. The pane's buttons 9121, 9125 and 9127 lead here.
#pragma once

#include "webdir/web_conditions.h"
#include "webdir/ui/picker_support.h"

#include <functional>
#include <memory>
#include <string>

class CMain;
class QAbstractItemView;

namespace brl {

// The condition list 9122 seen through its item model (any list or tree view).
class ViewConditionList : public IConditionList {
public:
    // `columnOffset`: the model column of the list's column 1.
    explicit ViewConditionList(QAbstractItemView* view, int columnOffset = 1);
    int RowCount() const override;
    std::string Text(int row, int column) const override;
    void SetText(int row, int column, const std::string& text) override;
    void InsertRow(int row, const std::string& name) override;
    void Clear() override;
    void SelectRow(int row) override;

private:
    QAbstractItemView* m_view;
    int m_offset;
};

class MainWindowWebPickers : public IConditionHost {
public:
    explicit MainWindowWebPickers(CMain& window);
    ~MainWindowWebPickers() override;

    // What the pickers use of the pane; by default its controls 9107 (keyword), 9108
    // (status line) and 9122 (condition list), found when needed.
    struct Pane {
        std::function<std::string()> keywordText;
        std::function<void(const std::string&)> setKeywordText;
        std::function<void(const std::string&)> setStatus;
        std::function<IConditionList*()> conditions;
        std::function<void(bool)> showConditions;
    };
    void SetPane(Pane pane) { m_pane = std::move(pane); }

    WebPickState& State() { return m_state; }
    WebPickerContext Context() const;

    // The category picker for the main directory: the chosen category becomes the current
    // one and the keyword. True on OK.
    bool RunCategoryPicker();
    // The multi pick: the chosen categories joined by "|" become the keyword.
    bool RunKeywordPicker();
    // The region picker for list `listId` (9122); `mode` 1 prefectures only, 0 with cities.
    bool RunRegionPicker(int listId, int mode, bool onlyChoose);
    int AddConditionRow(int listId, const std::string& name, const std::string& link, int count);
    // method 1 area, 0 city: true when the condition list is ready.
    bool BuildWebSearchConditions(int method);
    bool BuildAreaConditions(const std::string& url, const std::string& prefecture);
    void FetchAreaListPage(const std::string& url, const std::string& prefecture, const std::string& city);
    void ParseAreaListPage(const std::string& page, const std::string& prefecture, const std::string& city);

    // The pane's buttons: 9127 category picker, 9121 area search conditions, 9125 city
    // search conditions (the conditions pane shows the rows).
    void OnCategoryButton();
    void OnAreaButton();
    void OnCityButton();

    // IConditionHost
    std::string FetchPage(const std::string& url) override;
    void SetStatus(const std::string& text) override;
    bool ChooseRegions(int method, bool onlyChoose) override { return RunRegionPicker(9122, method, onlyChoose); }
    void OpenCategoryPicker() override { RunCategoryPicker(); }

    // Replaces the page fetch (tests).
    void SetFetcher(std::function<std::string(const std::string&)> fetch) { m_fetch = std::move(fetch); }

private:
    IConditionList* Conditions();
    std::string KeywordText() const;
    void SetKeywordText(const std::string& text);
    WebConditionBuilder Builder(IConditionList& list);

    CMain& m_window;
    WebPickState m_state;
    Pane m_pane;
    std::unique_ptr<ViewConditionList> m_viewList;
    std::function<std::string(const std::string&)> m_fetch;
};

} // namespace brl
