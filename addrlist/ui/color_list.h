// CColorList: the list control of every list of the main window, shown over an address-list
// model (AddressListTableModel) without one widget or item per row. Colours, marks, the empty
// text, header sorting and the notifications the main window acts on live here.
#pragma once

#include "addrlist/address_list_model.h"
#include "core/colors.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QPoint>
#include <QTreeView>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QMimeData;
class QStyleOptionViewItem;

// Default background and text colour of a list by its id (0x00BBGGRR).
void GetDefaultListColors(int listId, ColorRef& background, ColorRef& text);

namespace brl {

// Ids of the lists that have their own columns or colours.
inline constexpr int kTrashListId = 1030;
inline constexpr int kSpamListId = 1031;
inline constexpr int kDraftsListId = 1033;
inline constexpr int kSentListId = 1034;
inline constexpr int kRecipientPickListId = 1036;
inline constexpr int kHeldListId = 1038;
inline constexpr int kSpamSendersListId = 1074;
inline constexpr int kRecipientBookListId = 1260;
inline constexpr int kGroupListsListId = 1261;
inline constexpr int kRecipientPick2ListId = 1817;
inline constexpr int kWebSearchListId = 9104;
inline constexpr int kCsvToolFilesListId = 9132;
inline constexpr int kCsvToolCondListId = 9133;
inline constexpr int kBackupFoldersListId = 41000;
inline constexpr int kExternalStoreListId = 42000;

// The drag of a list's selected rows carries the list id under this format.
inline constexpr const char* kListRowsMimeType = "application/x-brelvane-list-rows";

// Codes of the main window's private message 20345 that the list posts.
inline constexpr int kCodeShowSelectionCount = 8;
inline constexpr int kCodeCloseErrorList = 16;
// Command the list posts to the main window when it takes the focus.
inline constexpr int kCmdListFocused = 3024;

// A lighter shade of a colour (striped rows, the sorted column, the group lists).
ColorRef LightenListColor(ColorRef color);

// The colour of a mail-list mark ("★", "▲" ... CP932); nothing for any other text.
std::optional<ColorRef> MailMarkColor(std::string_view mark);
// The colour of a priority or reply-state glyph cell of a mail list; nothing for other text.
std::optional<ColorRef> MailGlyphColor(std::string_view cell);
// The colour of a web-search result row by its state image 1-8; nothing for others.
std::optional<ColorRef> WebSearchStateColor(int stateImage);
// In lists of display kind 4: "無効" cells dark red, "有効" cells dark green.
std::optional<ColorRef> ValidityCellColor(std::string_view cell);

// Sorts the rows of a list by a column the way the header click does: texts without ASCII
// case and without one leading double quote, column 0 by the row image, the not-send list's
// date column as a date; byDomain compares the text after the first '@' first and then the
// whole text. Equal keys keep their order. Row images and selection travel with the rows;
// the list's Changed flag is left as it was. Returns the order: the old index of each new row.
std::vector<int> SortListRows(AddressListModel& list, int column, bool ascending, bool byDomain);

// Puts the rows in the given order: order[i] is the old index of the new row i.
void ReorderListRows(AddressListModel& list, const std::vector<int>& order);

// The Qt side of an address-list model: one read-only table over the rows, converting a cell
// to a QString only when the view asks for it. While the list is loading (LoadState not idle)
// the rows belong to the loader and the table reads none of them.
class AddressListTableModel : public QAbstractTableModel, public AddressListObserver {
    Q_OBJECT
public:
    explicit AddressListTableModel(QObject* parent = nullptr);
    ~AddressListTableModel() override;

    void SetList(AddressListModel* list);
    AddressListModel* List() const { return m_list; }

    // The icon of a row image (27, 28 and the folder-list images); none by default.
    void SetImageProvider(std::function<QIcon(int image)> provider);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Every row and column may have changed (a load ended, a sort, a rebuild).
    void Reload();
    // Around a change of the list's columns or of all its rows.
    void BeginReset();
    void EndReset();
    // Rows were added at the end of the list since the last count.
    void RowsAppended();
    void BeginInsert(int row);
    void EndInsert();
    void BeginRemove(int first, int last);
    void EndRemove();
    void CellChanged(int row, int column);
    void RowChanged(int row);
    void HeaderChanged();

    // Rows the list removed in one go reach the view as removed rows; a removal on another
    // thread (a loader's) is left to the reload at the end of the load.
    void RowsRemoved(const std::vector<bool>& removed) override;
    // A list that goes before its view (the window's lists at its close) leaves the view empty.
    void ListDestroyed() override;

signals:
    void listDestroyed();

private:
    bool Readable() const;

    AddressListModel* m_list = nullptr;
    int m_rows = 0;
    int m_columns = 0;
    std::function<QIcon(int)> m_imageProvider;
};

} // namespace brl

// The list control. It shows an AddressListModel that the main window owns (the list slots
// and the fixed lists) or one of its own, builds the columns and colours of its list id and
// reports to the main window through the signals below. A flat tree view with uniform rows,
// the same base as the drag-and-drop list of the controls library.
class CColorList : public QTreeView {
    Q_OBJECT
public:
    explicit CColorList(QWidget* parent = nullptr);
    ~CColorList() override;

    // The model shown: an outside one (not owned) or, with nullptr, the control's own.
    void AttachList(brl::AddressListModel* list);
    brl::AddressListModel& List() { return *m_list; }
    const brl::AddressListModel& List() const { return *m_list; }
    brl::AddressListTableModel& TableModel() { return m_table; }
    int ListId() const { return m_list->ListId; }

    // Resets the slot state, builds the columns of the id and takes its colours.
    void InitForList(int id);
    // Shows an outside list as it stands (rows, columns, selection, sort), in the colours of
    // its id: a control made after its list was read.
    void ShowListAsItStands(brl::AddressListModel* list);
    void InitAddressList(int id, int isCsv, int comments);
    void SetupAddressColumns(int id, int isCsv, int comments);
    void SetupSendBoxColumns(int k);
    // The send box's address column takes the width the list has left.
    void WidenAddressColumn();

    // The n comment columns (4 to 3+n) of an address list share the width that columns 0-3
    // leave, less 5 pixels; nothing unless that width is positive or `force` is set. The
    // bookkeeping columns after them stay hidden.
    void FitCommentColumns(int n, bool force);
    // Column 1 (the marks) 30 pixels wide or hidden; remembered as the show-all mode.
    void SetMarkColumnShown(bool on);

    // Row operations of the model that keep the view in step.
    int AppendRow(const std::vector<std::string_view>& cells, int image = brl::kImageOrdinaryRow);
    int InsertRow(int row, const std::vector<std::string_view>& cells, int image = brl::kImageOrdinaryRow);
    void SetItemText(int row, int column, std::string_view text);
    void SetItemInt(int row, int column, int value);
    void DeleteItem(int row);
    void RemoveItemUnmarked(int row);
    void DeleteAllItems();
    // Tells the view that the model changed behind its back (the loader, a bulk edit).
    void RefreshFromList();

    // Copies the model's selection flags into the view (after code selected rows).
    void SyncSelectionFromList();
    // Selects exactly this row, makes it current and scrolls it into view; -1 selects none.
    void SelectOnly(int row);
    // Selects or deselects one row in the list and the view, leaving the others as they are;
    // a selected row is scrolled into view.
    void SetRowSelected(int row, bool selected);

    // The column-click sort: reverses on the sorted column, else ascending; Shift on the
    // address column of an address list sorts by domain. Lists 1260 and 1261 do not sort.
    void SortByColumnClick(int column, bool shiftHeld);
    // Sorts and remembers the column and direction; keeps the selected row in view.
    void SortList(int column, bool ascending, bool byDomain = false);
    // Lists whose columns sort by keys of their own (dates, sizes) sort through this, which
    // reorders the list and returns the order (old index of each new row).
    using RowSorter = std::function<std::vector<int>(brl::AddressListModel& list, int column, bool ascending)>;
    void SetRowSorter(RowSorter sorter) { m_rowSorter = std::move(sorter); }

    // Colours and drawing options.
    void SetListColors(ColorRef background, ColorRef text);
    ColorRef BackgroundColor() const { return m_background; }
    ColorRef TextColor() const { return m_text; }
    void SetStripedRows(bool on) { m_striped = on; viewport()->update(); }
    void SetSortHighlight(bool on) { m_sortHighlight = on; viewport()->update(); }
    void SetMarkColumn(int column) { m_markColumn = column; viewport()->update(); }
    void SetDisplayKind(int kind) { m_displayKind = kind; viewport()->update(); }
    // The row the main window treats as the list's current one (drawn white on purple).
    void SetMarkedRow(int row) { m_markedRow = row; viewport()->update(); }
    // The cell where a search found its word, drawn white on purple; -1 -1 clears it.
    void SetFoundCell(int row, int column)
    {
        m_foundRow = row;
        m_foundColumn = column;
        viewport()->update();
    }
    // The cell colours the control draws: text and background, with the selection state.
    struct CellColors {
        ColorRef text = 0;
        ColorRef background = 0xFFFFFF;
        bool custom = false;   // selection drawn in these colours instead of the highlight
    };
    CellColors ColorsOf(int row, int column, bool selected) const;

    // The text painted when the list has no rows.
    std::string EffectiveEmptyText() const;
    // The list file of an address-list slot, to tell an invalid list (empty: not checked).
    void SetListSource(std::function<std::string()> source) { m_listSource = std::move(source); }

    // The main window's guards: notifications are ignored while this answers true
    // (closing, columns being rebuilt elsewhere, a send running, the selection set by code).
    void SetNotificationGuard(std::function<bool()> guard) { m_guard = std::move(guard); }
    // Exports the rows' stored mails into the drag folder for a drag out; returns the files.
    void SetDragExporter(std::function<std::vector<std::string>(const std::vector<int>& rows,
                                                                const std::string& dragFolder)> exporter,
                         std::string dragFolder);

    // What a drag of the selected rows offers (the caller owns it), null when the list or
    // its state allows no drag: the source list's id for the window's drop targets and the
    // exported mails for other programs. EndDrag removes the exported mails again.
    QMimeData* MakeDragData();
    void EndDrag();

    int ClickedRow() const { return m_clickedRow; }
    bool UpdatePending() const { return m_updatePending; }
    std::vector<int> SelectedRows() const;

    // The row under a point of the viewport among the visible rows, -1 outside.
    int RowAtPoint(const QPoint& point) const;

signals:
    // Message 20345 to the main window (code, value).
    void deferredAction(int code, int value);
    // Command 3024: the list took the focus.
    void listFocused(int listId);
    void rowClicked(int listId, int row);
    // The item menu of slot lists and of the lists 1030, 1031, 41000, 42000; other lists
    // get listMenuRequested and the main window builds their menu.
    void itemMenuRequested(int listId, QPoint globalPos);
    void listMenuRequested(int listId, QPoint globalPos);
    void rowsDoubleClicked(int listId, std::vector<int> rows);
    // The selection changed to `row` (not while Shift is held); the main window shows it.
    void itemChanged(int listId, int row);
    // After every handled selection change: the main window refreshes its list-pane extras.
    void listPaneRefresh(int listId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    friend class ColorListDelegate;
    bool NotificationsBlocked() const;
    void ApplyColumnWidths();
    void BuildFixedColumns(int id);
    void ShowSortMark();
    bool IsMailList() const;

    brl::AddressListModel m_ownList;
    brl::AddressListModel* m_list = &m_ownList;
    brl::AddressListTableModel m_table;

    ColorRef m_background = 0xFFFFFF;
    ColorRef m_text = 0;
    bool m_striped = false;
    bool m_sortHighlight = false;
    int m_markColumn = -1;
    int m_displayKind = 0;
    int m_markedRow = -1;
    int m_rebuilding = 0;
    int m_foundRow = -1;
    int m_foundColumn = -1;
    int m_settingSelection = 0;
    int m_clickedRow = -1;
    bool m_updatePending = false;
    bool m_firstPaint = true;

    std::function<std::string()> m_listSource;
    std::function<bool()> m_guard;
    RowSorter m_rowSorter;
    std::function<std::vector<std::string>(const std::vector<int>&, const std::string&)> m_dragExporter;
    std::string m_dragFolder;
};
