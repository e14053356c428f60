// The recipient list as a plain table, for tests of what writes into list 1260.
#pragma once

#include "addrlist/recipient_list.h"

#include <map>
#include <string>
#include <vector>

namespace brl {

// The list as a plain table.
class TableList : public IRecipientList {
public:
    // Cells are sparse: only columns that were written have an entry, and a fresh row carries the
    // new-recipient image until SetImage changes it.
    struct Row {
        std::map<RecipientColumn, std::string> cells;
        int image = kImageNewRecipientRow;
    };
    explicit TableList(std::string folder) : m_folder(std::move(folder)) {}
    std::string Folder() const override { return m_folder; }
    int RowCount() const override { return static_cast<int>(rows.size()); }
    std::string Cell(int row, RecipientColumn c) const override
    {
        // The row must lie in 0 to RowCount() - 1; neither this lookup nor the setters check it.
        const auto& cells = rows[static_cast<std::size_t>(row)].cells;
        auto it = cells.find(c);
        // A column never written reads as empty text, just like one set to an empty string.
        return it == cells.end() ? std::string() : it->second;
    }
    void SetCell(int row, RecipientColumn c, std::string_view text) override
    {
        rows[static_cast<std::size_t>(row)].cells[c] = std::string(text);
    }
    void SetImage(int row, int image) override { rows[static_cast<std::size_t>(row)].image = image; }
    int InsertRecipientRow() override
    {
        rows.emplace_back();
        return RowCount() - 1;
    }
    // selected and treeCount keep their last values, so a test can still read them after a clear.
    void DeleteAllRows() override { rows.clear(); }
    void SelectOnly(int row) override { selected = row; }
    void SetTreeCount(int count) override { treeCount = count; }

    std::vector<Row> rows;
    int selected = -1;
    int treeCount = -1;

private:
    std::string m_folder;
};

} // namespace brl
