// Row arithmetic of the tree-list: expansion, collapse, glyph clicks and keys.
#include "controls/tree_list_nodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace brl {
namespace {

// The list view's rows as a vector.
class VectorRows : public TreeListRows {
public:
    // One visible row: the index of the node it shows and its state image. In these tests 1 is a
    // closed node with children, 2 an open one and 3 a leaf.
    struct Row {
        int node;
        int state;
    };
    std::vector<Row> rows;
    int selected = -1;
    int expandMessages = 0;
    int columns = 3;

    int ColumnCount() const override { return columns; }
    int RowCount() const override { return static_cast<int>(rows.size()); }
    // The index is not checked, so callers must pass a row that exists.
    int RowNode(int row) const override { return rows[row].node; }
    // A row equal to the current count appends at the end.
    void InsertRow(int row, int node, int state) override { rows.insert(rows.begin() + row, Row{node, state}); }
    void DeleteRow(int row) override
    {
        // The selection sticks to its item when rows go: with row 3 selected, deleting row 1
        // leaves 2 selected, and deleting the selected row itself leaves -1, meaning none.
        if (selected == row)
            selected = -1;
        else if (selected > row)
            --selected;
        rows.erase(rows.begin() + row);
    }
    void DeleteAllRows() override { rows.clear(); }
    void SetRowStateImage(int row, int image) override { rows[row].state = image; }
    // Cell texts are dropped, because the tests read them from the nodes through RowNode.
    void SetRowText(int, int, const std::string&) override {}
    int SelectedRow() const override { return selected; }
    void SelectRow(int row) override { selected = row; }
    // Only counted, so that a test can tell how many nodes an expansion opened.
    void OnExpanded() override { ++expandMessages; }
};

// Nodes:  0 A (children)      1 A1 (children)    2 A1a    3 A2
//         4 B (children)      5 B1               6 C
struct Tree {
    // Must stay declared before the nodes, which are constructed from it; members are initialised
    // in declaration order.
    VectorRows rows;
    TreeListNodes nodes{rows};
    Tree()
    {
        // The arguments are text, user value, level and whether the node has children. Nodes are
        // added depth first, and the level alone places a node under the one before it. The user
        // values equal the node indexes here. Only level 0 nodes get a row at first, which gives
        // "A:1 B:1 C:3".
        nodes.AddItem("A", 0, 0, true);
        nodes.AddItem("A1", 1, 1, true);
        nodes.AddItem("A1a", 2, 2, false);
        nodes.AddItem("A2", 3, 1, false);
        nodes.AddItem("B", 4, 0, true);
        nodes.AddItem("B1", 5, 1, false);
        nodes.AddItem("C", 6, 0, false);
    }
    // Finds a visible row by its first cell. A node hidden under a closed parent has no row and
    // gives -1, so a parent must be opened before its child can be looked up. The texts in the
    // tree are unique, so the first match is the right one.
    int Row(const std::string& text) const
    {
        for (int r = 0; r < rows.RowCount(); ++r)
            if (nodes.GetNodeText(rows.RowNode(r), 0) == text)
                return r;
        return -1;
    }
    // Sets the selection directly, without going through the tree; a hidden text clears it.
    void Select(const std::string& text) { rows.selected = Row(text); }
    // "A:2 A1:1 ..." : the visible rows with their state images.
    std::string Shown() const
    {
        std::ostringstream out;
        for (int r = 0; r < rows.RowCount(); ++r)
            out << (r ? " " : "") << nodes.GetNodeText(rows.RowNode(r), 0) << ":" << rows.rows[r].state;
        return out.str();
    }
};

// One scenario: the action runs on a fresh tree, then the visible rows and the selected text are
// compared. The name also becomes the test's name, so it has to be unique and made of letters,
// digits or underscores.
struct Case {
    const char* name;
    std::function<void(Tree&)> act;
    const char* shown;
    const char* selected;   // text of the selected row afterwards, "" for none
};

class TreeListCase : public ::testing::TestWithParam<Case> {};

TEST_P(TreeListCase, RowsAfterActions)
{
    Tree t;
    GetParam().act(t);
    EXPECT_EQ(t.Shown(), GetParam().shown);
    // The check for -1 comes first because RowNode indexes the vector without a range check.
    std::string selected = t.rows.selected >= 0 ? t.nodes.GetNodeText(t.rows.RowNode(t.rows.selected), 0) : "";
    EXPECT_EQ(selected, GetParam().selected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TreeListCase,
    ::testing::Values(
        Case{"RootsOnly", [](Tree&) {}, "A:1 B:1 C:3", ""},
        Case{"GlyphOpensNode", [](Tree& t) { t.nodes.ToggleRow(0); }, "A:2 A1:1 A2:3 B:1 C:3", ""},
        Case{"GlyphClosesNode", [](Tree& t) { t.nodes.ToggleRow(0); t.nodes.ToggleRow(0); }, "A:1 B:1 C:3", ""},
        Case{"GlyphOnLeafDoesNothing", [](Tree& t) { t.nodes.ToggleRow(2); }, "A:1 B:1 C:3", ""},
        Case{"ExpandedChildShowsGrandchildrenAfterReopen",
             [](Tree& t) {
                 // Closing A removes the rows below it but leaves A1 marked as open, so the last
                 // toggle brings A1a back as well.
                 t.nodes.ToggleRow(0);
                 t.nodes.ToggleRow(t.Row("A1"));
                 t.nodes.ToggleRow(0);
                 t.nodes.ToggleRow(0);
             },
             "A:2 A1:2 A1a:3 A2:3 B:1 C:3", ""},
        Case{"CollapsedChildKeepsSubtreeHidden",
             [](Tree& t) {
                 // A1 is opened and closed again before A is closed, so reopening A shows A1 with
                 // its closed image and without A1a.
                 t.nodes.ToggleRow(0);
                 t.nodes.ToggleRow(t.Row("A1"));
                 t.nodes.ToggleRow(t.Row("A1"));
                 t.nodes.ToggleRow(0);
                 t.nodes.ToggleRow(0);
             },
             "A:2 A1:1 A2:3 B:1 C:3", ""},
        Case{"StarOpensWholeSubtree", [](Tree& t) { t.Select("A"); t.nodes.HandleChar('*'); },
             "A:2 A1:2 A1a:3 A2:3 B:1 C:3", "A"},
        Case{"StarMarksSubtreeExpandedForLaterPlainExpand",
             [](Tree& t) {
                 // The star marks the nested A1 open as well, not just A. After Subtract closes A,
                 // a plain Right therefore restores the whole subtree.
                 t.Select("A");
                 t.nodes.HandleChar('*');
                 t.nodes.HandleKey(TreeListKey::Subtract);
                 t.nodes.HandleKey(TreeListKey::Right);
             },
             "A:2 A1:2 A1a:3 A2:3 B:1 C:3", "A"},
        Case{"OtherCharactersDoNothing", [](Tree& t) { t.Select("A"); t.nodes.HandleChar('+'); }, "A:1 B:1 C:3", "A"},
        Case{"RightOpensCollapsedNode", [](Tree& t) { t.Select("B"); t.nodes.HandleKey(TreeListKey::Right); },
             "A:1 B:2 B1:3 C:3", "B"},
        Case{"RightOnOpenNodeSelectsChild",
             [](Tree& t) {
                 // The first Right opens B and keeps it selected; the second leaves the rows as
                 // they are and moves the selection to the child B1.
                 t.Select("B");
                 t.nodes.HandleKey(TreeListKey::Right);
                 t.nodes.HandleKey(TreeListKey::Right);
             },
             "A:1 B:2 B1:3 C:3", "B1"},
        Case{"RightOnLeafDoesNothing", [](Tree& t) { t.Select("C"); t.nodes.HandleKey(TreeListKey::Right); },
             "A:1 B:1 C:3", "C"},
        Case{"LeftOnOpenNodeCloses",
             [](Tree& t) {
                 t.Select("B");
                 t.nodes.HandleKey(TreeListKey::Right);
                 t.nodes.HandleKey(TreeListKey::Left);
             },
             "A:1 B:1 C:3", "B"},
        Case{"LeftOnNeverOpenedLeafSelectsParent",
             [](Tree& t) {
                 // A2 becomes visible only once A is open. Being a leaf it has nothing to close,
                 // so Left moves the selection up to A.
                 t.nodes.ToggleRow(0);
                 t.Select("A2");
                 t.nodes.HandleKey(TreeListKey::Left);
             },
             "A:2 A1:1 A2:3 B:1 C:3", "A"},
        Case{"LeftOnRootStays", [](Tree& t) { t.Select("C"); t.nodes.HandleKey(TreeListKey::Left); }, "A:1 B:1 C:3",
             "C"},
        Case{"PlusOnLeafShowsLeafGlyph", [](Tree& t) { t.Select("C"); t.nodes.HandleKey(TreeListKey::Add); },
             "A:1 B:1 C:3", "C"},
        Case{"PlusOnNodeOpens", [](Tree& t) { t.Select("A"); t.nodes.HandleKey(TreeListKey::Add); },
             "A:2 A1:1 A2:3 B:1 C:3", "A"},
        Case{"MinusOnClosedNodeDoesNothing", [](Tree& t) { t.Select("A"); t.nodes.HandleKey(TreeListKey::Subtract); },
             "A:1 B:1 C:3", "A"},
        Case{"CollapsingLastRootDeletesNothing", [](Tree& t) { t.nodes.Collapse(6, t.Row("C")); }, "A:1 B:1 C:3",
             ""},
        Case{"RootAddedAfterDeepNodesGoesToTheEnd",
             [](Tree& t) {
                 // D1 has level 1 and follows C, so it stays hidden and gets no row. E is node 8
                 // but must land in row 3, right after C: the insert position counts visible rows,
                 // not nodes.
                 t.nodes.AddItem("D1", 7, 1, false);
                 t.nodes.AddItem("E", 8, 0, false);
             },
             "A:1 B:1 C:3 E:3", ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(TreeListNodesTest, ExpandReportsRowAfterSubtreeAndNextNode)
{
    Tree t;
    t.nodes.SetNodeCollapsed(1, false);   // A1 open: its child comes along
    int row = 0;
    // The row goes in as that of the node to expand and comes out as the first row after its
    // subtree. The result is the index of the next node outside that subtree.
    int next = t.nodes.Expand(0, false, row);
    EXPECT_EQ(next, 4);                   // B
    EXPECT_EQ(row, 4);                    // rows A A1 A1a A2, then B at 4
    EXPECT_EQ(t.Shown(), "A:1 A1:2 A1a:3 A2:3 B:1 C:3");   // the caller sets A's own glyph
    EXPECT_EQ(t.rows.expandMessages, 2);  // one for A, one for the nested A1
    EXPECT_EQ(t.nodes.IsNodeCollapsed(0), 0);
    EXPECT_EQ(t.nodes.IsNodeCollapsed(4), 1);
}

TEST(TreeListNodesTest, KeysWithoutSelectionAreLeftToTheList)
{
    Tree t;
    // With no row selected the key is reported as not handled, so the list may act on it.
    EXPECT_FALSE(t.nodes.HandleKey(TreeListKey::Left));
    t.Select("A");
    EXPECT_TRUE(t.nodes.HandleKey(TreeListKey::Subtract));   // consumed even when nothing changes
}

TEST(TreeListNodesTest, LeafBroughtIntoViewShowsMergeState)
{
    Tree t;
    t.nodes.SetItemText(3, 2, "7");      // A2's cell 2 (rows and nodes coincide only for roots)
    // The source gets the number held in cell 2 and answers with a merge state. State 2 turns A2's
    // leaf image 3 into 5, while A1, which has children, keeps image 1. The source is set before
    // the toggle because the image is expected as soon as the row appears.
    t.nodes.SetMergeStateSource([](int number) { return number == 7 ? 2 : 0; });
    t.nodes.ToggleRow(0);
    EXPECT_EQ(t.Shown(), "A:2 A1:1 A2:5 B:1 C:3");
}

TEST(TreeListNodesTest, CellsAndBadIndexes)
{
    Tree t;
    // Integers share the cell with the text, so -42 can be read back in both forms.
    t.nodes.SetNodeInt(5, 1, -42);
    EXPECT_EQ(t.nodes.GetNodeInt(5, 1), -42);
    EXPECT_EQ(t.nodes.GetNodeText(5, 1), "-42");
    EXPECT_EQ(t.nodes.GetItemData(1), 4);   // row 1 is B, user value 4
    // The item calls take a visible row and the node calls a node index: writing to row 1 changes
    // node 4, since B is the second row while A is closed.
    t.nodes.SetItemData(1, 9);
    EXPECT_EQ(t.nodes.Node(4)->userValue, 9);
    EXPECT_EQ(t.nodes.GetItemLevel(0), 0);
    // A caller error gives neutral answers instead of a crash.
    EXPECT_EQ(t.nodes.GetNodeInt(99, 0), 0);
    EXPECT_EQ(t.nodes.IsNodeCollapsed(-1), 0);
    // The node exists but column 7 lies beyond the three columns, so the text is empty.
    EXPECT_EQ(t.nodes.GetNodeText(0, 7), "");
    int row = 0;
    // An unknown node is handed back unchanged as the next node.
    EXPECT_EQ(t.nodes.Expand(99, false, row), 99);
    // Nodes and visible rows have to be emptied together, or rows would point at nodes that are
    // gone.
    t.nodes.DeleteAllItems();
    EXPECT_EQ(t.nodes.NodeCount(), 0);
    EXPECT_EQ(t.rows.RowCount(), 0);
}

} // namespace
} // namespace brl
