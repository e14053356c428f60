// The data side of an address list slot: columns, rows of CP932 cells, the row images and
// marks, and the load state the loader and the main window share. No Qt here.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brl {

// Row images of address lists.
inline constexpr int kImageOrdinaryRow = 27;
inline constexpr int kImageExcludedRow = 28;
inline constexpr int kImageEditedRow = 29;   // created or changed by the item editor

// Marks of column 1 (why a row is excluded, or where it came from).
inline constexpr std::string_view kMarkDuplicate = "U";
inline constexpr std::string_view kMarkRemovalMerge = "M";
inline constexpr std::string_view kMarkAddedMerge = "m";
inline constexpr std::string_view kMarkNotSend = "N";
inline constexpr std::string_view kMarkNotSendDomain = "D";
inline constexpr std::string_view kMarkNotSelected = "C";

// Values of LoadState.
enum ListLoadState : int {
    kLoadIdle = 0,
    kLoadRunning = 1,
    kLoadStopRequested = 2,
    kLoadRequested = 4,
};

// Values of the row-state bookkeeping column.
enum ListRowState : int {
    kRowLoaded = 0,
    kRowModified = 1,
    kRowAppended = 2,
    kRowInserted = 3,
};

// Ids of the lists this model serves.
inline constexpr int kFirstSlotListId = 21000;
inline constexpr int kLastSlotListId = 21049;
inline constexpr int kSendBoxListId = 6161;
inline constexpr int kNotSendListId = 6532;
inline constexpr int kNotSendDomainListId = 6604;

// A comment column bound: a recipient of a send job carries 100 comments, so the list
// shows at most that many; fields beyond stay in the file and are carried over on save.
inline constexpr int kMaxCommentColumns = 100;

struct ListColumn {
    std::string caption;   // CP932
    int width = 0;         // pixels; 0 hides the column
    int align = 0;         // 0 left, 1 right, 2 centre
};

// Memory for the cells of many rows filled in one go (a load, a folder listing): a few large
// blocks instead of one allocation per row; large blocks are backed by huge pages where the
// system allows, so filling them faults rarely. A block is given back once nothing in it is
// used any more; what is in use never moves.
class RowArena {
public:
    RowArena() = default;
    ~RowArena();
    RowArena(const RowArena&) = delete;
    RowArena& operator=(const RowArena&) = delete;

    // Room for `bytes`, aligned to 4 bytes.
    char* Allocate(std::size_t bytes);
    // The next block the arena takes holds at least `bytes` (up to its largest block size):
    // a fill whose size is known takes one large block at once instead of growing through
    // small ones, each page of which is faulted in on its own.
    void Expect(std::size_t bytes) { m_expected = bytes; }
    // The room of an Allocate(bytes) that returned `data` is no longer used.
    void Release(const void* data, std::size_t bytes);
    // Gives every block back: nothing allocated before may be used any more.
    void Clear();
    // Bytes handed out and not released.
    std::size_t Used() const { return m_used; }
    std::size_t BlockCount() const { return m_blocks.size(); }
    // The blocks, for a copy of rows that reads them where they are (ListRowsCopy): a block
    // stays in memory while such a copy holds it, even once the arena has given it back.
    std::vector<std::shared_ptr<const char>> Share() const;
    // True while a copy holds the block of `data`: what lies in it must not be written over.
    bool Shared(const void* data) const;

private:
    struct Block {
        std::shared_ptr<char> memory;
        char* data = nullptr;
        std::size_t size = 0;
        std::size_t used = 0;
    };
    const Block* BlockOf(const void* data) const;
    std::vector<Block> m_blocks;   // the last one is being filled
    char* m_next = nullptr;
    std::size_t m_left = 0;
    std::size_t m_used = 0;
    std::size_t m_expected = 0;
};

// The cells of one row in a single block: a count, count+1 offsets, then the bytes. The block
// is the row's own, or lies in a RowArena that outlives it (copies are always the row's own).
class PackedCells {
public:
    PackedCells() = default;
    explicit PackedCells(const std::vector<std::string_view>& cells);
    PackedCells(const std::vector<std::string_view>& cells, RowArena& arena);
    // A copy of `other`'s block in `arena`: one copy of its bytes.
    PackedCells(const PackedCells& other, RowArena& arena);
    // A row reading the arena block of this one where it is (InArena() must hold): the block
    // must outlive it and stay as it is.
    PackedCells SameArenaBlock() const
    {
        PackedCells same;
        same.m_bits = m_bits;
        return same;
    }
    // Moves are a swap of one word, so rows shift cheaply on an insert or a delete.
    PackedCells(PackedCells&& other) noexcept : m_bits(other.m_bits) { other.m_bits = 0; }
    PackedCells& operator=(PackedCells&& other) noexcept
    {
        std::swap(m_bits, other.m_bits);
        return *this;
    }
    PackedCells(const PackedCells& other);
    PackedCells& operator=(const PackedCells& other);
    ~PackedCells() { Release(); }

    std::size_t Count() const;
    std::string_view Get(std::size_t i) const;       // empty beyond Count()
    // Grows the cell count when needed. A text of another length moves the cells to a block
    // of the row's own.
    void Set(std::size_t i, std::string_view text);
    bool InArena() const { return (m_bits & 1) != 0; }
    const void* Block() const { return Data(); }
    // The size of the block (0 when there is none).
    std::size_t Bytes() const;

private:
    char* Data() const { return reinterpret_cast<char*>(m_bits & ~std::uintptr_t{1}); }
    void Release()
    {
        if (!InArena())
            delete[] Data();
        m_bits = 0;
    }
    // The row's own block, or one in an arena: bit 0 set.
    std::uintptr_t m_bits = 0;
};

struct ListRow {
    PackedCells cells;
    std::int16_t image = kImageOrdinaryRow;
    bool selected = false;
    // The row came from an added merge file: its line number counts lines of that file,
    // so the save and the undo never match it to a line of the list file.
    bool fromMerge = false;
};

// An unchanging copy of a list's rows (cells, images and selection) for a reader on another
// thread, while the list itself goes on changing. Made by AddressListModel::CopyRows: rows in
// the list's arena are read where they are (the copy holds their blocks, and the list moves a
// row to a block of its own before writing over a held block); only rows with blocks of their
// own are copied.
class ListRowsCopy {
public:
    ListRowsCopy() = default;
    ListRowsCopy(const ListRowsCopy&) = delete;
    ListRowsCopy& operator=(const ListRowsCopy&) = delete;

    int GetItemCount() const { return static_cast<int>(m_rows.size()); }
    std::string_view GetItemText(int row, int column) const;
    int GetImage(int row) const;
    bool IsSelected(int row) const;

private:
    friend class AddressListModel;
    std::vector<std::shared_ptr<const char>> m_shared;   // the list's arena blocks
    RowArena m_arena;                                     // the rows copied
    std::vector<ListRow> m_rows;
};

// Operations of an undo record.
enum ListUndoOperation : int {
    kUndoDeleted = 0,
    kUndoAdded = 2,      // 1 is read the same way
    kUndoModified = 3,
};

// One undo record: a row as it was when an edit touched it. All records of one user
// operation share the group number. The texts are columns 1 onward, however many.
struct CCsvUndo {
    int group = 0;
    int columnCount = 0;
    int operation = kUndoDeleted;
    int row = 0;
    int image = kImageOrdinaryRow;
    int lineNumber = 0;
    bool fromMerge = false;
    std::vector<std::string> texts;
};

// Told of rows that leave a list in one go, so that a view over the list follows them row
// by row instead of reading the whole list again.
class AddressListObserver {
public:
    virtual ~AddressListObserver() = default;
    // After RemoveRows, on the thread that removed them: `removed` flags the rows taken out
    // by their index before the removal.
    virtual void RowsRemoved(const std::vector<bool>& removed) = 0;
    // The list is being destroyed: the observer must not touch it any more.
    virtual void ListDestroyed() = 0;
};

// One list: an address list slot (21000-21049), the send box (6161), the not-send list
// (6532) or the not-send domain list (6604). Rows are touched by the UI thread, or by the
// one loader that owns the slot while LoadState is not idle.
class AddressListModel {
public:
    AddressListModel();
    ~AddressListModel();
    AddressListModel(const AddressListModel&) = delete;
    AddressListModel& operator=(const AddressListModel&) = delete;

    // --- slot state -------------------------------------------------------------------
    int ListId = 0;
    int ProjectIndex = -1;
    int IsCsvList = 0;
    std::atomic<int> LoadState{kLoadIdle};
    int Loaded = 0;
    int ApplyConditions = 0;
    std::int64_t ListFileTime = -1;   // the list file's write time at load, in nanoseconds
    int LineCount = 0;
    int FileLines = 0;         // lines of the list file at load (back.csv holds as many)
    int CommentColumns = 0;
    char Separator = ',';
    int CsvOrder = 0;          // name/address order in effect for the loaded list (1 name first)
    int RowFields = 0;         // fields of the file's rows, where the load needed to know them (else 0)
    int Changed = 0;
    int TrashCount = 0;
    int ShowAllMode = 0;
    int SortColumn = -1;
    int SortAscending = 1;
    std::string ListFolder;    // folder that holds back.csv
    std::string EmptyText;
    // Edits since the load, oldest first; a non-empty list means unsaved edits.
    std::vector<CCsvUndo> UndoList;
    int UndoGroup = 0;

    // Resets the state to the values of a freshly bound slot and builds the columns for
    // the id (address lists, the send box and the not-send lists); id 0 only resets.
    void InitForList(int id);
    // Prepares a CSV address list: separator ',', sort column 2 ascending, trash count 0.
    void InitAddressList(int id, int isCsv, int comments);
    // Stores the comment count and kind, removes all rows and builds the address columns.
    void SetupAddressColumns(int id, int isCsv, int comments);
    // The send box: name, address and k hidden comment columns.
    void SetupSendBoxColumns(int k);

    // --- columns ----------------------------------------------------------------------
    int ColumnCount() const { return static_cast<int>(m_columns.size()); }
    const ListColumn& Column(int c) const { return m_columns[static_cast<std::size_t>(c)]; }
    void SetColumnCaption(int c, std::string caption);
    void SetColumnWidth(int c, int width);
    void ClearColumns();
    void AddColumn(std::string caption, int width, int align = 0);
    // Bookkeeping columns of a CSV address list (they follow the comment columns).
    int InsertPosColumn() const { return 4 + CommentColumns; }
    int LineNumberColumn() const { return 5 + CommentColumns; }
    int RowStateColumn() const { return 6 + CommentColumns; }

    // --- rows -------------------------------------------------------------------------
    int GetItemCount() const { return static_cast<int>(m_rows.size()); }
    // Appends a row; cells beyond the column count are ignored. Returns its index. The way to
    // fill a list: the cells go to the list's arena (see RowArena), given back when all rows
    // are removed or the list is set up again; call Reserve first when the count is known.
    int AppendRow(const std::vector<std::string_view>& cells, int image = kImageOrdinaryRow);
    // The rows as they are now, for a reader on another thread (see ListRowsCopy).
    std::unique_ptr<ListRowsCopy> CopyRows() const;
    // Inserts a row before `row` (at the end when out of range). Returns its index.
    int InsertRow(int row, const std::vector<std::string_view>& cells, int image = kImageOrdinaryRow);
    std::string_view GetItemText(int row, int column) const;
    void SetItemText(int row, int column, std::string_view text);
    // Reads a cell as a decimal integer (at most 99 characters); 0 when empty or missing.
    int GetItemInt(int row, int column) const;
    void SetItemInt(int row, int column, int value);
    int GetImage(int row) const;
    void SetImage(int row, int image);
    bool IsSelected(int row) const;
    void SetSelected(int row, bool selected);
    bool IsMergeRow(int row) const;
    void SetMergeRow(int row, bool fromMerge);
    // The selection is counted: with none selected these cost nothing, and a walk stops at
    // the last selected row.
    int SelectedCount() const { return static_cast<int>(m_selectedCount); }
    int FirstSelectedRow() const;
    // The selected rows in ascending order, found in one pass.
    std::vector<int> SelectedRows() const;
    void SelectNone();

    // Inserts rows in one pass so that row k ends at index finalRows[k] (ascending, each
    // within the grown list).
    void InsertRowsAt(const std::vector<int>& finalRows, const std::vector<std::vector<std::string_view>>& cells,
                      const std::vector<int>& images);

    // Adding rows leaves Changed alone; the removals set it, except RemoveItemUnmarked.
    void DeleteItem(int row);
    void RemoveItemUnmarked(int row);
    void DeleteAllItems();
    // Removes every row whose flag is set in one pass (keep.size() == row count).
    void RemoveRows(const std::vector<bool>& remove);
    // The same for rows given by index (ascending, each once): only the rows after the first
    // one removed move. Nothing happens when the indexes do not fit.
    void RemoveRowsAt(const std::vector<int>& rows);

    // Marks a row as excluded in show-all mode: image 28 and the mark in column 1.
    void MarkExcluded(int row, std::string_view mark);

    void Reserve(int rows) { m_rows.reserve(static_cast<std::size_t>(rows)); }
    // Reserve, and the arena told to expect the cells of the rows to come: at least their
    // offsets, one per column. For a fill of many rows in one go whose count is known.
    void ReserveWithCells(int rows);
    const RowArena& Arena() const { return m_arena; }
    // Puts the rows in the given order (order[i] is the old index of the new row i); rows
    // keep their images and selection. Nothing happens unless the order names every row once.
    void ReorderRows(const std::vector<int>& order);

    // The one observer of the list (null: none).
    void SetObserver(AddressListObserver* observer) { m_observer = observer; }
    AddressListObserver* Observer() const { return m_observer; }

private:
    ListRow* RowAt(int row);
    const ListRow* RowAt(int row) const;
    ListRow MakeRow(const std::vector<std::string_view>& cells, int image, bool inArena);
    // Book-keeping of a row leaving the list from `index`: the selection count and the arena.
    void Forget(const ListRow& row, std::size_t index);
    void SetCell(ListRow& row, int column, std::string_view text);
    void ClearRows();

    std::vector<ListColumn> m_columns;
    RowArena m_arena;
    std::vector<ListRow> m_rows;
    std::size_t m_selectedCount = 0;
    // No row before this one is selected.
    std::size_t m_selectedFrom = 0;
    AddressListObserver* m_observer = nullptr;
};

} // namespace brl
