// Row arithmetic of the tree-list control.
#include "controls/tree_list_nodes.h"

#include <cstdio>
#include <cstdlib>

namespace brl {

// Keeps a tree as a flat vector and mirrors its visible part into the rows of a list view. Nodes
// stand in depth-first order, so a subtree is the run of following nodes with a greater level, and
// callers must append them in that order. A row carries the index of its node, and row numbers and
// node numbers differ as soon as something is hidden. Expanding inserts rows from the vector and
// collapsing deletes them again, while the nodes themselves stay.
int CellToInt(const std::string& text)
{
    return std::atoi(text.c_str());
}

int TreeListNodes::AppendNode(const std::string& text, int userValue, int level, bool hasChildren)
{
    TreeListNode node;
    node.level = level;
    node.userValue = userValue;
    int columns = m_rows.ColumnCount();
    // At least one cell is made, so that writing cell 0 is valid even without columns. Columns
    // added later do not enlarge the cells of nodes already stored.
    node.cells.resize(columns > 0 ? columns : 1);
    node.cells[0] = text;
    node.hasChildren = hasChildren;
    m_nodes.push_back(std::move(node));
    return static_cast<int>(m_nodes.size()) - 1;
}

int TreeListNodes::AddItem(const std::string& text, int userValue, int level, bool hasChildren)
{
    int index = AppendNode(text, userValue, level, hasChildren);
    // Deeper nodes get a row when Expand reaches them. With root 0 and its hidden child 1 stored,
    // the next root is node 2 but lands at row 1.
    if (level == 0) {
        // The row goes at the node index, which the list view clamps to its end.
        int row = index < m_rows.RowCount() ? index : m_rows.RowCount();
        m_rows.InsertRow(row, index, hasChildren ? kTreeStateCollapsed : kTreeStateLeaf);
    }
    return index;
}

int TreeListNodes::AddNode(const std::string& text, int userValue, int level, bool hasChildren)
{
    return AppendNode(text, userValue, level, hasChildren);
}

void TreeListNodes::DeleteAllItems()
{
    m_nodes.clear();
    m_rows.DeleteAllRows();
}

// The index is not checked here, so callers must pass a valid one. A merge state of 2 gives image
// 5.
int TreeListNodes::StateImageOf(int node) const
{
    const TreeListNode& n = m_nodes[node];
    if (n.hasChildren)
        return n.collapsed ? kTreeStateCollapsed : kTreeStateExpanded;
    int merge = 0;
    if (m_mergeState && n.cells.size() > 2)
        merge = m_mergeState(CellToInt(n.cells[2]));
    return kTreeStateLeaf + merge;
}

int TreeListNodes::SubtreeEnd(int node) const
{
    int end = node + 1;
    while (end < NodeCount() && m_nodes[end].level > m_nodes[node].level)
        ++end;
    return end;
}

// Walks the subtree and recurses into children that are open themselves. Take node 0 at row 0 with
// a collapsed child 1, its child 2, and a second child 3: node 1 goes to row 1, node 2 is skipped,
// node 3 goes to row 2, and the call returns 4 with row at 3. The descendants must not have rows
// yet, or they would appear twice.
int TreeListNodes::Expand(int node, bool expandAll, int& row)
{
    if (!IsValidNode(node))
        return node;
    m_nodes[node].collapsed = false;
    ++row;
    int m = node + 1;
    while (m < NodeCount() && m_nodes[m].level > m_nodes[node].level) {
        // The flag is cleared before StateImageOf reads it, so the inserted row shows the expanded
        // glyph at once.
        if (expandAll)
            m_nodes[m].collapsed = false;
        m_rows.InsertRow(row, m, StateImageOf(m));
        if (expandAll || !m_nodes[m].collapsed) {
            // Here row is still the row of m; the nested call steps past it and past everything it
            // inserts.
            m = Expand(m, expandAll, row);
        } else {
            m = SubtreeEnd(m);
            ++row;
        }
    }
    // Nested calls report too, so opening several levels notifies once per opened node.
    m_rows.OnExpanded();
    return m;
}

void TreeListNodes::Collapse(int node, int row)
{
    if (!IsValidNode(node))
        return;
    // The flags of the descendants stay as they are, so the next Expand restores the branches that
    // were open below.
    m_nodes[node].collapsed = true;
    m_rows.SetRedraw(false);
    int level = m_nodes[node].level;
    while (row + 1 < m_rows.RowCount()) {
        // A deletion moves the next row up, so the same position is read until a sibling, a
        // shallower node or the end is met.
        int below = m_rows.RowNode(row + 1);
        if (!IsValidNode(below) || m_nodes[below].level <= level)
            break;
        m_rows.DeleteRow(row + 1);
    }
    m_rows.SetRedraw(true);
}

bool TreeListNodes::ToggleRow(int row)
{
    if (row < 0 || row >= m_rows.RowCount())
        return false;
    int node = m_rows.RowNode(row);
    if (!IsValidNode(node) || !m_nodes[node].hasChildren)
        return false;
    if (m_nodes[node].collapsed) {
        // Expand advances its row argument, so it gets a copy; row is still needed for the glyph.
        int r = row;
        Expand(node, false, r);
        m_rows.SetRowStateImage(row, kTreeStateExpanded);
    } else {
        Collapse(node, row);
        m_rows.SetRowStateImage(row, kTreeStateCollapsed);
    }
    return true;
}

// Linear search over the shown rows; a node hidden by a collapsed ancestor gives -1.
int TreeListNodes::RowOfNode(int node) const
{
    for (int r = 0; r < m_rows.RowCount(); ++r)
        if (m_rows.RowNode(r) == node)
            return r;
    return -1;
}

bool TreeListNodes::HandleKey(TreeListKey key)
{
    int row = m_rows.SelectedRow();
    if (row < 0)
        return false;
    int node = m_rows.RowNode(row);
    // The key counts as handled although nothing changes.
    if (!IsValidNode(node))
        return true;
    // The reference holds because Expand and Collapse change flags and never resize the vector.
    TreeListNode& n = m_nodes[node];
    switch (key) {
    case TreeListKey::Left:
        if (n.collapsed) {
            // The parent is the nearest earlier node with a smaller level. A root finds none and
            // keeps the selection.
            for (int p = node - 1; p >= 0; --p) {
                if (m_nodes[p].level < n.level) {
                    int parentRow = RowOfNode(p);
                    if (parentRow >= 0)
                        m_rows.SelectRow(parentRow);
                    break;
                }
            }
        } else {
            Collapse(node, row);
            m_rows.SetRowStateImage(row, kTreeStateCollapsed);
        }
        break;
    case TreeListKey::Right:
        if (!n.collapsed) {
            if (row + 1 < m_rows.RowCount()) {
                int below = m_rows.RowNode(row + 1);
                // Moves to the first child only if its row follows directly; a sibling has the
                // same level and is refused.
                if (IsValidNode(below) && m_nodes[below].level == n.level + 1)
                    m_rows.SelectRow(row + 1);
            }
        } else if (n.hasChildren) {
            m_rows.SetRedraw(false);
            int r = row;
            Expand(node, false, r);
            m_rows.SetRowStateImage(row, kTreeStateExpanded);
            m_rows.SetRedraw(true);
        }
        break;
    case TreeListKey::Add:
        if (n.collapsed) {
            m_rows.SetRedraw(false);
            int r = row;
            Expand(node, false, r);
            m_rows.SetRowStateImage(row, n.hasChildren ? kTreeStateExpanded : kTreeStateLeaf);
            m_rows.SetRedraw(true);
        }
        break;
    case TreeListKey::Subtract:
        if (!n.collapsed) {
            Collapse(node, row);
            m_rows.SetRowStateImage(row, kTreeStateCollapsed);
        }
        break;
    }
    return true;
}

void TreeListNodes::HandleChar(char c)
{
    if (c != '*')
        return;
    int row = m_rows.SelectedRow();
    if (row < 0)
        return;
    int node = m_rows.RowNode(row);
    if (!IsValidNode(node) || !m_nodes[node].collapsed)
        return;
    // Redraw is held back because a whole subtree may add many rows.
    m_rows.SetRedraw(false);
    int r = row;
    Expand(node, true, r);
    m_rows.SetRowStateImage(row, kTreeStateExpanded);
    m_rows.SetRedraw(true);
}

int TreeListNodes::IsNodeCollapsed(int node) const
{
    return IsValidNode(node) && m_nodes[node].collapsed ? 1 : 0;
}

void TreeListNodes::SetNodeCollapsed(int node, bool collapsed)
{
    if (IsValidNode(node))
        m_nodes[node].collapsed = collapsed;
}

int TreeListNodes::GetNodeLevel(int node) const
{
    return IsValidNode(node) ? m_nodes[node].level : 0;
}

int TreeListNodes::GetItemLevel(int row) const
{
    if (row < 0 || row >= m_rows.RowCount())
        return 0;
    return GetNodeLevel(m_rows.RowNode(row));
}

int TreeListNodes::GetItemData(int row) const
{
    if (row < 0 || row >= m_rows.RowCount())
        return 0;
    int node = m_rows.RowNode(row);
    return IsValidNode(node) ? m_nodes[node].userValue : 0;
}

// The result is 0 whether or not a value was stored.
int TreeListNodes::SetItemData(int row, int value)
{
    if (row >= 0 && row < m_rows.RowCount()) {
        int node = m_rows.RowNode(row);
        if (IsValidNode(node))
            m_nodes[node].userValue = value;
    }
    return 0;
}

std::string TreeListNodes::GetNodeText(int node, int column) const
{
    if (!IsValidNode(node) || column < 0 || column >= static_cast<int>(m_nodes[node].cells.size()))
        return {};
    return m_nodes[node].cells[column];
}

int TreeListNodes::GetNodeInt(int node, int column) const
{
    // A missing cell reads as empty text, which atoi turns into 0.
    return CellToInt(GetNodeText(node, column));
}

void TreeListNodes::SetItemText(int index, int column, const std::string& text)
{
    if (IsValidNode(index) && column >= 0 && column < static_cast<int>(m_nodes[index].cells.size()))
        m_nodes[index].cells[column] = text;
    if (index >= 0 && index < m_rows.RowCount())
        m_rows.SetRowText(index, column, text);
}

void TreeListNodes::SetItemInt(int index, int column, int number)
{
    // The longest int, -2147483648, takes 11 characters plus the terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", number);
    SetItemText(index, column, buffer);
}

// Changes the stored cell alone; a row already showing the node keeps its text until it is written
// or inserted again.
void TreeListNodes::SetNodeInt(int node, int column, int number)
{
    if (!IsValidNode(node) || column < 0 || column >= static_cast<int>(m_nodes[node].cells.size()))
        return;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", number);
    m_nodes[node].cells[column] = buffer;
}

} // namespace brl
