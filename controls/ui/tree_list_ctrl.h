// The folder pane's tree-list: a report list whose rows are the visible nodes of a flat,
// depth-first node vector; expanding a node inserts rows for its descendants.
#pragma once

#include "controls/tree_list_nodes.h"
#include "core/colors.h"

#include <QIcon>
#include <QList>
#include <QTreeWidget>

#include <functional>
#include <string>

class CTreeListCtrl : public QTreeWidget, private brl::TreeListRows {
    Q_OBJECT
public:
    // Messages to the parent (sent through parentMessage).
    static constexpr int kClickMessage = 0x400 + 1;    // wParam the clicked row, -1 below the rows
    static constexpr int kExpandMessage = 0x400 + 2;   // after every expansion

    explicit CTreeListCtrl(QWidget* parent = nullptr);

    // Columns of the report view (format 0 left, 1 right, 2 centred).
    int InsertColumn(int column, const std::string& caption, int format = 0, int width = 100);
    int GetColumnCount() const { return columnCount(); }

    int AddItem(const std::string& text, int userValue, int level, bool hasChildren);
    int AddNode(int ignored, const std::string& text, int userValue, int level, bool hasChildren);
    void DeleteAllItems();
    int Expand(int node, bool expandAll, int& row);
    void Collapse(int node, int row);
    int IsNodeCollapsed(int node) const { return m_nodes.IsNodeCollapsed(node); }
    void SetNodeCollapsed(int node, bool collapsed) { m_nodes.SetNodeCollapsed(node, collapsed); }
    int GetNodeLevel(int node) const { return m_nodes.GetNodeLevel(node); }
    int GetItemLevel(int row) const { return m_nodes.GetItemLevel(row); }
    int GetItemData(int row) const { return m_nodes.GetItemData(row); }
    int SetItemData(int row, int value) { return m_nodes.SetItemData(row, value); }
    int GetNodeInt(int node, int column) const { return m_nodes.GetNodeInt(node, column); }
    std::string GetItemTextString(int row, int column) const;
    int GetItemInt(int row, int column) const;
    void SetItemText(int index, int column, const std::string& text) { m_nodes.SetItemText(index, column, text); }
    void SetItemInt(int index, int column, int number) { m_nodes.SetItemInt(index, column, number); }
    void SetNodeInt(int node, int column, int number) { m_nodes.SetNodeInt(node, column, number); }

    int GetItemCount() const { return topLevelItemCount(); }
    int GetSelectedRow() const { return SelectedRow(); }
    void SelectRow(int row) override;
    int GetRowNode(int row) const { return RowNode(row); }
    int GetRowStateImage(int row) const;
    // The row's expand glyph (kTreeStateExpanded, kTreeStateCollapsed ...), for an expansion
    // made by the program rather than by a click on the glyph.
    void SetRowStateImage(int row, int image) override;
    int GetRowAtRightClick() const { return m_rowAtRightClick; }
    const brl::TreeListNodes& Nodes() const { return m_nodes; }

    // The row images (indexed by the node's user value) and the colour of a row's texts.
    void SetSmallImageList(const QList<QIcon>& images) { m_images = images; viewport()->update(); }
    const QList<QIcon>& SmallImageList() const { return m_images; }
    void SetItemColorSource(std::function<ColorRef(int row, int column)> source) { m_itemColor = std::move(source); }
    void SetMergeStateSource(std::function<int(int)> source) { m_nodes.SetMergeStateSource(std::move(source)); }

    // The glyph zone of a row (between the indentation and the icon), in viewport coordinates.
    QRect GlyphRect(int row) const;

signals:
    // WM_USER+1 (click) and WM_USER+2 (expansion), with their wParam and lParam.
    void parentMessage(int message, qintptr wParam, qintptr lParam);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TreeListDelegate;
    // TreeListRows
    int ColumnCount() const override { return columnCount(); }
    int RowCount() const override { return topLevelItemCount(); }
    int RowNode(int row) const override;
    void InsertRow(int row, int node, int stateImage) override;
    void DeleteRow(int row) override;
    void DeleteAllRows() override { clear(); }
    void SetRowText(int row, int column, const std::string& text) override;
    int SelectedRow() const override;
    void SetRedraw(bool on) override { setUpdatesEnabled(on); }
    void OnExpanded() override { emit parentMessage(kExpandMessage, 0, 0); }

    brl::TreeListNodes m_nodes;
    QList<QIcon> m_images;
    std::function<ColorRef(int, int)> m_itemColor;
    int m_rowAtRightClick = -1;
};
