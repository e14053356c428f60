// The pickers of the web search pane: the category picker (single and multi pick), the
// region picker, and the building of a region search's condition list from the chosen
// category and regions. The pane's buttons 9127 (category), 9121 (area search) and 9125
// (city search) lead here.
#pragma once

#include "webdir/web_conditions.h"
#include "webdir/ui/picker_support.h"

#include <memory>
#include <string>

class CMain;
class CColorList;

namespace brl {

class MainWindowWebSearch;

// The condition list 9122 of the pane as the builders see it.
class ColorListConditions : public IConditionList {
public:
    explicit ColorListConditions(CColorList& list) : m_list(list) {}
    int RowCount() const override;
    std::string Text(int row, int column) const override;
    void SetText(int row, int column, const std::string& text) override;
    void InsertRow(int row, const std::string& name) override;
    void Clear() override;
    void SelectRow(int row) override;

private:
    CColorList& m_list;
};

class MainWindowWebPickers : public IConditionHost {
public:
    // Plugs the pickers into the pane and takes the pane's saved choices.
    MainWindowWebPickers(CMain& window, MainWindowWebSearch& pane);
    ~MainWindowWebPickers() override;

    WebPickState& State() { return m_state; }
    WebPickerContext Context() const;

    // The category picker for the main directory: the chosen category becomes the current
    // one and the keyword. True on OK.
    bool RunCategoryPicker();
    // The multi pick: the chosen categories joined by "|" become the keyword.
    bool RunKeywordPicker();
    // The region picker for the condition list; `mode` 1 prefectures only, 0 with cities.
    bool RunRegionPicker(int listId, int mode, bool onlyChoose);
    int AddConditionRow(int listId, const std::string& name, const std::string& link, int count);
    // method 1 area, 0 city: true when the condition list is ready.
    bool BuildWebSearchConditions(int method);
    bool BuildAreaConditions(const std::string& url, const std::string& prefecture);
    void FetchAreaListPage(const std::string& url, const std::string& prefecture, const std::string& city);
    void ParseAreaListPage(const std::string& page, const std::string& prefecture, const std::string& city);

    // IConditionHost: pages come on a worker while the window keeps painting.
    std::string FetchPage(const std::string& url) override;
    void SetStatus(const std::string& text) override;
    bool ChooseRegions(int method, bool onlyChoose) override { return RunRegionPicker(9122, method, onlyChoose); }
    void OpenCategoryPicker() override { RunCategoryPicker(); }

private:
    std::unique_ptr<IConditionList> Conditions(int listId) const;
    // The choices the pane saves follow the pickers.
    void StoreChoices();

    CMain& m_window;
    MainWindowWebSearch& m_pane;
    WebPickState m_state;
};

} // namespace brl
