// The node vector of the tree-list control and its row arithmetic: which rows an
// expansion inserts, which a collapse removes, and what the navigation keys do.
// Free of widgets so that the rules can be checked on a plain row vector.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace brl {

// State images of a row: the glyph before the icon.
enum TreeListStateImage {
    kTreeStateCollapsed = 1,   // a node with children, collapsed
    kTreeStateExpanded = 2,    // a node with children, expanded
    kTreeStateLeaf = 3,        // a node without children (3 + merge state when expanded into view)
};

struct TreeListNode {
    int level = 0;                   // 0 for a root
    int userValue = 0;               // caller's value, also the row's image index
    std::vector<std::string> cells;  // one per header column; cell 0 is the text
    bool collapsed = true;
    bool hasChildren = false;
};

// The rows the list view shows. The control implements it over its items; tests over a vector.
class TreeListRows {
public:
    virtual ~TreeListRows() = default;
    virtual int ColumnCount() const = 0;
    virtual int RowCount() const = 0;
    virtual int RowNode(int row) const = 0;          // the node index kept as item data
    // Inserts the row of `node` at `row` with its texts, indent, image and state image.
    virtual void InsertRow(int row, int node, int stateImage) = 0;
    virtual void DeleteRow(int row) = 0;              // clears its selection first
    virtual void DeleteAllRows() = 0;
    virtual void SetRowStateImage(int row, int image) = 0;
    virtual void SetRowText(int row, int column, const std::string& text) = 0;
    virtual int SelectedRow() const = 0;              // -1 when none
    virtual void SelectRow(int row) = 0;              // selected and focused
    virtual void SetRedraw(bool) {}
    virtual void OnExpanded() {}                      // tells the parent after every expansion
};

enum class TreeListKey { Left, Right, Add, Subtract };

class TreeListNodes {
public:
    explicit TreeListNodes(TreeListRows& rows) : m_rows(rows) {}

    // Merge state (0-2) of the number in cell 2 of a leaf that an expansion brings into view.
    void SetMergeStateSource(std::function<int(int)> source) { m_mergeState = std::move(source); }

    // Appends a collapsed node (cells sized to the columns, cell 0 = text); a root also
    // gets a row at the position equal to its node index. Returns the node index.
    int AddItem(const std::string& text, int userValue, int level, bool hasChildren);
    // Appends the node without any row.
    int AddNode(const std::string& text, int userValue, int level, bool hasChildren);
    void DeleteAllItems();

    // Shows the descendants of `node` below its row `row`. On return `row` is the row after
    // the last one inserted; the result is the first node after the node's subtree.
    int Expand(int node, bool expandAll, int& row);
    // Hides the descendants of `node` whose row is `row`.
    void Collapse(int node, int row);

    // A click on the glyph of `row`: a node with children opens or closes. True when it toggled.
    bool ToggleRow(int row);
    // The navigation keys on the selected row; false when there is no selected row (the
    // list view then handles the key itself).
    bool HandleKey(TreeListKey key);
    // '*' on a collapsed selected node opens its whole subtree.
    void HandleChar(char c);

    int NodeCount() const { return static_cast<int>(m_nodes.size()); }
    bool IsValidNode(int node) const { return node >= 0 && node < NodeCount(); }
    const TreeListNode* Node(int node) const { return IsValidNode(node) ? &m_nodes[node] : nullptr; }

    // 1 when the node is collapsed. An index outside the vector answers 0 (and empty cells).
    int IsNodeCollapsed(int node) const;
    void SetNodeCollapsed(int node, bool collapsed);
    int GetNodeLevel(int node) const;
    int GetItemLevel(int row) const;
    int GetItemData(int row) const;
    int SetItemData(int row, int value);
    int GetNodeInt(int node, int column) const;
    std::string GetNodeText(int node, int column) const;
    // Writes the cell of the node `index` and the text of the row `index`.
    void SetItemText(int index, int column, const std::string& text);
    void SetItemInt(int index, int column, int number);
    void SetNodeInt(int node, int column, int number);

    // State image of a row that an expansion inserts for `node`.
    int StateImageOf(int node) const;

private:
    int AppendNode(const std::string& text, int userValue, int level, bool hasChildren);
    int SubtreeEnd(int node) const;
    int RowOfNode(int node) const;

    TreeListRows& m_rows;
    std::vector<TreeListNode> m_nodes;
    std::function<int(int)> m_mergeState;
};

// atoi of a cell text.
int CellToInt(const std::string& text);

} // namespace brl
