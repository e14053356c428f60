// The data side of an address list slot: packed rows, columns and slot state.
#include "addrlist/address_list_model.h"

#include "platform/sjis_literal.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>

namespace brl {

namespace {

// A row's cells are one run of bytes made of 32-bit header words (the cell count, then count + 1
// offsets) followed by the text. The cells "ab", "" and "c" give the words 3, 0, 2, 2, 3 and the
// bytes "abc": 20 + 3 = 23 bytes. Cell k runs from offset k to offset k + 1, so an empty cell has
// two equal offsets and no terminator is needed.
constexpr std::size_t kHeaderCell = sizeof(std::uint32_t);
constexpr std::size_t kHugePage = 2u << 20;
constexpr std::size_t kFirstArenaBlock = 64u << 10;
constexpr std::size_t kLargestArenaBlock = 8u << 20;

// The words go through memcpy because the block is plain char memory; reading it through a
// uint32_t pointer would break the aliasing rules.
std::uint32_t ReadU32(const char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void WriteU32(char* p, std::uint32_t v)
{
    std::memcpy(p, &v, sizeof v);
}

std::string Decimal(int value)
{
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::size_t BlockBytes(const char* data)
{
    if (!data)
        return 0;
    const std::uint32_t count = ReadU32(data);
    // The last offset is the total length of the text, so the size follows from the header alone.
    // For a count of 3 that is 4 * 5 + offset word 4.
    return kHeaderCell * (count + 2) + ReadU32(data + kHeaderCell * (count + 1));
}

// A block holding `count` cells, cell k being cellAt(k), in memory from allocate(bytes).
template <class CellAt, class Allocate>
char* PackCells(std::size_t count, CellAt&& cellAt, Allocate&& allocate)
{
    // cellAt runs twice for each cell, once to measure and once to copy, and must give the same
    // view both times or the copy would run past the room allocated.
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i)
        bytes += cellAt(i).size();
    const std::size_t header = kHeaderCell * (count + 2);
    char* data = allocate(header + bytes);
    WriteU32(data, static_cast<std::uint32_t>(count));
    std::uint32_t off = 0;
    char* out = data + header;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view cell = cellAt(i);
        WriteU32(data + kHeaderCell * (i + 1), off);
        // An empty view may have a null data pointer, which memcpy does not accept even for zero
        // bytes.
        if (!cell.empty())
            std::memcpy(out + off, cell.data(), cell.size());
        off += static_cast<std::uint32_t>(cell.size());
    }
    WriteU32(data + kHeaderCell * (count + 1), off);
    return data;
}

char* OwnBlock(std::size_t bytes)
{
    return new char[bytes];
}

// Memory from new char[] is aligned well beyond 2 bytes, so bit 0 of the address is free and stays
// 0 here. A null pointer gives 0, the value of a row without a block.
std::uintptr_t Owned(char* data)
{
    return reinterpret_cast<std::uintptr_t>(data);
}

// Sets bit 0 to say that the arena owns the memory, which keeps PackedCells::Release from passing
// it to delete[]. This relies on Allocate returning addresses that are multiples of 4.
std::uintptr_t FromArena(char* data)
{
    return reinterpret_cast<std::uintptr_t>(data) | 1;
}

} // namespace

// ---- RowArena ------------------------------------------------------------------------

RowArena::~RowArena()
{
    Clear();
}

// Hands out room by moving m_next forward through the newest block. Room released earlier is not
// reused, and the tail of a block too short for a request is left behind when the next block is
// taken. PackCells asks for at least 8 bytes, even for a row without cells, so the first call
// finds m_left too small and creates a block.
char* RowArena::Allocate(std::size_t bytes)
{
    bytes = (bytes + 3) & ~std::size_t{3};
    if (bytes > m_left) {
        // Each block about as large as all in use, so a list of any size takes few of them.
        std::size_t size = std::clamp(std::max(m_used, m_expected), kFirstArenaBlock, kLargestArenaBlock);
        // A single row larger than the 8 MB limit still gets a block that holds it whole.
        size = std::max(size, bytes);
        // The expectation counts for one block; later ones are sized by what is in use again.
        m_expected = 0;
        Block block;
        if (size >= kHugePage) {
            // aligned_alloc wants a size that is a multiple of the alignment, and whole huge pages
            // suit the hint below: 3 MB becomes 4 MB.
            size = (size + kHugePage - 1) & ~(kHugePage - 1);
            block.data = static_cast<char*>(std::aligned_alloc(kHugePage, size));
            if (!block.data)
                throw std::bad_alloc();
            block.memory = std::shared_ptr<char>(block.data, [](char* p) { std::free(p); });
            // A hint the system may ignore.
            ::madvise(block.data, size, MADV_HUGEPAGE);
        } else {
            block.data = new char[size];
            block.memory = std::shared_ptr<char>(block.data, std::default_delete<char[]>());
        }
        block.size = size;
        // The block being filled goes last; the one before it goes when nothing in it is used.
        if (!m_blocks.empty() && m_blocks.back().used == 0)
            m_blocks.pop_back();
        m_blocks.push_back(std::move(block));
        m_next = m_blocks.back().data;
        m_left = size;
    }
    char* p = m_next;
    m_next += bytes;
    m_left -= bytes;
    m_used += bytes;
    m_blocks.back().used += bytes;
    return p;
}

// Finds the block by address range, its end excluded. Gives null for memory the arena does not
// hold, which Release and Shared both take as "not mine".
const RowArena::Block* RowArena::BlockOf(const void* data) const
{
    const char* p = static_cast<const char*>(data);
    // Few blocks: the newest first, where most rows that leave were put.
    for (std::size_t k = m_blocks.size(); k-- > 0;) {
        const Block& block = m_blocks[k];
        if (p >= block.data && p < block.data + block.size)
            return &block;
    }
    return nullptr;
}

// Counts the room as unused and gives the block back when its count reaches zero. The caller
// passes the size it allocated; it is rounded up here as in Allocate, so that both sides count
// alike (23 bytes count as 24).
void RowArena::Release(const void* data, std::size_t bytes)
{
    bytes = (bytes + 3) & ~std::size_t{3};
    const Block* found = BlockOf(data);
    if (!found)
        return;
    const auto k = static_cast<std::size_t>(found - m_blocks.data());
    Block& block = m_blocks[k];
    block.used -= std::min(block.used, bytes);
    m_used -= std::min(m_used, bytes);
    // The last block stays even when empty because m_next still points into it; Allocate drops it
    // when it takes the next one.
    if (block.used == 0 && k + 1 < m_blocks.size())
        m_blocks.erase(m_blocks.begin() + static_cast<long>(k));
}

// Each pointer handed out raises the use count of its block, and that is what Shared looks at. The
// block being filled is included: later rows go behind m_next, into bytes that no row copied so
// far reads.
std::vector<std::shared_ptr<const char>> RowArena::Share() const
{
    std::vector<std::shared_ptr<const char>> blocks;
    blocks.reserve(m_blocks.size());
    for (const Block& block : m_blocks)
        blocks.push_back(block.memory);
    return blocks;
}

bool RowArena::Shared(const void* data) const
{
    const Block* block = BlockOf(data);
    // One return serves two cases: false for memory outside the arena, true for a block that
    // something besides the arena holds.
    if (!block || block->memory.use_count() > 1)
        return block != nullptr;
    // The last copy let go on its own thread: what it read happened before what is written now.
    std::atomic_thread_fence(std::memory_order_acquire);
    return false;
}

// Drops the arena's own hold on the blocks; those that a ListRowsCopy shares live on until that
// copy goes.
void RowArena::Clear()
{
    m_blocks.clear();
    m_next = nullptr;
    m_left = 0;
    m_used = 0;
    m_expected = 0;
}

// ---- PackedCells ---------------------------------------------------------------------

PackedCells::PackedCells(const std::vector<std::string_view>& cells)
    : m_bits(Owned(PackCells(cells.size(), [&](std::size_t i) { return cells[i]; }, OwnBlock)))
{
}

PackedCells::PackedCells(const std::vector<std::string_view>& cells, RowArena& arena)
    : m_bits(FromArena(PackCells(cells.size(), [&](std::size_t i) { return cells[i]; },
                                 [&](std::size_t bytes) { return arena.Allocate(bytes); })))
{
}

// Offsets count from the start of the text, not from an address, so a block can be copied byte for
// byte. A source without a block leaves this one without a block too.
PackedCells::PackedCells(const PackedCells& other, RowArena& arena)
{
    if (const std::size_t bytes = other.Bytes()) {
        char* data = arena.Allocate(bytes);
        std::memcpy(data, other.Data(), bytes);
        m_bits = FromArena(data);
    }
}

PackedCells::PackedCells(const PackedCells& other)
{
    *this = other;
}

// The result has a block of its own even when `other` lies in an arena, so it may outlive that
// arena. The new block is filled before the old one is released, so a failed allocation leaves the
// row as it was.
PackedCells& PackedCells::operator=(const PackedCells& other)
{
    if (this != &other) {
        char* data = nullptr;
        if (const std::size_t bytes = other.Bytes()) {
            data = OwnBlock(bytes);
            std::memcpy(data, other.Data(), bytes);
        }
        Release();
        m_bits = Owned(data);
    }
    return *this;
}

std::size_t PackedCells::Bytes() const
{
    return BlockBytes(Data());
}

std::size_t PackedCells::Count() const
{
    const char* data = Data();
    return data ? ReadU32(data) : 0;
}

std::string_view PackedCells::Get(std::size_t i) const
{
    const std::size_t count = Count();
    if (i >= count)
        return {};
    const char* base = Data();
    const std::uint32_t begin = ReadU32(base + kHeaderCell * (i + 1));
    const std::uint32_t end = ReadU32(base + kHeaderCell * (i + 2));
    return {base + kHeaderCell * (count + 2) + begin, end - begin};
}

// May move the row out of its arena block, and the arena is not told of it here;
// AddressListModel::SetCell does that bookkeeping. An index past the end grows the row, with empty
// cells between: Set(4, "x") on two cells gives five, of which 2 and 3 are empty.
void PackedCells::Set(std::size_t i, std::string_view text)
{
    const std::size_t count = Count();
    if (i < count) {
        // A text of the same length takes the old one's place; it may lie in this block.
        const std::string_view current = Get(i);
        if (current.size() == text.size()) {
            if (!text.empty())
                std::memmove(Data() + (current.data() - Data()), text.data(), text.size());
            return;
        }
    }
    // The new block is filled before the old one goes, so `text` may point into it.
    char* data = PackCells(std::max(count, i + 1), [&](std::size_t k) { return k == i ? text : Get(k); }, OwnBlock);
    Release();
    m_bits = Owned(data);
}

// ---- ListRowsCopy --------------------------------------------------------------------

std::string_view ListRowsCopy::GetItemText(int row, int column) const
{
    if (row < 0 || row >= GetItemCount() || column < 0)
        return {};
    return m_rows[static_cast<std::size_t>(row)].cells.Get(static_cast<std::size_t>(column));
}

int ListRowsCopy::GetImage(int row) const
{
    return row < 0 || row >= GetItemCount() ? -1 : m_rows[static_cast<std::size_t>(row)].image;
}

bool ListRowsCopy::IsSelected(int row) const
{
    return row >= 0 && row < GetItemCount() && m_rows[static_cast<std::size_t>(row)].selected;
}

// ---- AddressListModel ----------------------------------------------------------------

AddressListModel::AddressListModel()
{
    InitForList(0);
}

// The observer is told while the members still exist, since they are destroyed after this body.
AddressListModel::~AddressListModel()
{
    if (m_observer)
        m_observer->ListDestroyed();
}

// The reset comes before the columns are built, so an address slot starts with the layout of a
// list that is not CSV and has no comments. Id 0, or an id that matches no branch, leaves the
// present rows and columns in place. Separator, TrashCount, ShowAllMode, SortColumn and the
// observer are not touched.
void AddressListModel::InitForList(int id)
{
    ListId = id;
    IsCsvList = 0;
    LoadState.store(kLoadIdle);
    Loaded = 0;
    ApplyConditions = 0;
    ListFileTime = -1;
    LineCount = 0;
    FileLines = 0;
    CommentColumns = 0;
    CsvOrder = 0;
    SortAscending = 1;
    ListFolder.clear();
    EmptyText.clear();
    UndoList.clear();
    UndoGroup = 0;
    Changed = 0;
    if (id == 0)
        return;
    if (id >= kFirstSlotListId && id <= kLastSlotListId) {
        SetupAddressColumns(id, IsCsvList, CommentColumns);
    } else if (id == kSendBoxListId) {
        SetupSendBoxColumns(3);
    } else if (id == kNotSendListId) {
        ClearColumns();
        ClearRows();
        AddColumn("送信先名"_sj, 150);
        AddColumn("メールアドレス"_sj, 150);
        AddColumn("登録日"_sj, 150);
        AddColumn({}, 0);
        AddColumn({}, 0);
    } else if (id == kNotSendDomainListId) {
        ClearColumns();
        ClearRows();
        AddColumn("ドメイン名"_sj, 200);
        AddColumn({}, 0);
    }
}

void AddressListModel::InitAddressList(int id, int isCsv, int comments)
{
    Separator = ',';
    IsCsvList = isCsv;
    SortColumn = 2;
    SortAscending = 1;
    TrashCount = 0;
    SetupAddressColumns(id, isCsv, comments);
}

// The order of the columns is a contract with InsertPosColumn, LineNumberColumn and
// RowStateColumn. With 3 comments, columns 0 to 3 are fixed, 4 to 6 are comments, and 7, 8 and 9
// do the bookkeeping, which matches 4 + 3, 5 + 3 and 6 + 3.
void AddressListModel::SetupAddressColumns(int id, int isCsv, int comments)
{
    ListId = id;
    // The clamped count is stored, not the one asked for, since the bookkeeping columns are found
    // from it: 250 becomes 100, -1 becomes 0.
    CommentColumns = std::clamp(comments, 0, kMaxCommentColumns);
    IsCsvList = isCsv;
    ClearRows();
    ClearColumns();
    AddColumn("I", 30);
    // Column 1 is there in either mode, with width 0 when hidden, so the column numbers do not
    // depend on ShowAllMode.
    AddColumn("M", ShowAllMode ? 30 : 0);
    AddColumn("送信先名"_sj, 170);
    AddColumn("メールアドレス"_sj, 200);
    if (isCsv) {
        for (int i = 1; i <= CommentColumns; ++i)
            AddColumn(std::string("コメント"_sj) + Decimal(i), 100);
        AddColumn({}, 0);   // insert position
        AddColumn({}, 0);   // line number
        AddColumn({}, 0);   // row state
    } else {
        AddColumn("件名"_sj, 200);
        AddColumn("日付"_sj, 150, 2);
        AddColumn({}, 0);
        AddColumn({}, 0);
    }
}

void AddressListModel::SetupSendBoxColumns(int k)
{
    ClearRows();
    ClearColumns();
    AddColumn("送信先名"_sj, 150);
    AddColumn("メールアドレス"_sj, 150);
    for (int i = 0; i < k; ++i)
        AddColumn({}, 0);
    SortColumn = -1;
    ListFileTime = -1;
}

void AddressListModel::SetColumnCaption(int c, std::string caption)
{
    if (c >= 0 && c < ColumnCount())
        m_columns[static_cast<std::size_t>(c)].caption = std::move(caption);
}

void AddressListModel::SetColumnWidth(int c, int width)
{
    if (c >= 0 && c < ColumnCount())
        m_columns[static_cast<std::size_t>(c)].width = width;
}

void AddressListModel::ClearColumns()
{
    m_columns.clear();
}

void AddressListModel::AddColumn(std::string caption, int width, int align)
{
    m_columns.push_back({std::move(caption), width, align});
}

ListRow* AddressListModel::RowAt(int row)
{
    if (row < 0 || row >= GetItemCount())
        return nullptr;
    return &m_rows[static_cast<std::size_t>(row)];
}

const ListRow* AddressListModel::RowAt(int row) const
{
    if (row < 0 || row >= GetItemCount())
        return nullptr;
    return &m_rows[static_cast<std::size_t>(row)];
}

// Cells beyond the columns are cut, unless no columns are set up yet; then they are all kept. A
// row with fewer cells than columns stays short: its missing cells read as empty, and SetCell
// grows it when needed.
ListRow AddressListModel::MakeRow(const std::vector<std::string_view>& cells, int image, bool inArena)
{
    ListRow r;
    if (cells.size() > m_columns.size() && !m_columns.empty()) {
        std::vector<std::string_view> cut(cells.begin(), cells.begin() + static_cast<long>(m_columns.size()));
        r.cells = inArena ? PackedCells(cut, m_arena) : PackedCells(cut);
    } else {
        r.cells = inArena ? PackedCells(cells, m_arena) : PackedCells(cells);
    }
    r.image = static_cast<std::int16_t>(image);
    return r;
}

void AddressListModel::ReserveWithCells(int rows)
{
    const std::size_t count = m_rows.size();
    Reserve(rows);
    if (rows > 0 && static_cast<std::size_t>(rows) > count) {
        // With 10 columns a row's header takes 4 * 12 = 48 bytes, so 100000 new rows announce
        // 4800000 bytes, which the arena rounds up to three huge pages. The text is not counted,
        // as its length is unknown here.
        const std::size_t header = kHeaderCell * (m_columns.size() + 2);
        m_arena.Expect((static_cast<std::size_t>(rows) - count) * header);
    }
}

int AddressListModel::AppendRow(const std::vector<std::string_view>& cells, int image)
{
    m_rows.push_back(MakeRow(cells, image, true));
    return GetItemCount() - 1;
}

std::unique_ptr<ListRowsCopy> AddressListModel::CopyRows() const
{
    auto copy = std::make_unique<ListRowsCopy>();
    // The blocks are held before any row refers to them. From here on SetCell finds them shared
    // and moves a row out before changing its text.
    copy->m_shared = m_arena.Share();
    copy->m_rows.reserve(m_rows.size());
    for (const ListRow& row : m_rows) {
        ListRow& to = copy->m_rows.emplace_back();
        // A row with a block of its own is packed into the copy's arena, because the list may
        // overwrite or free that block at any time.
        to.cells = row.cells.InArena() ? row.cells.SameArenaBlock() : PackedCells(row.cells, copy->m_arena);
        to.image = row.image;
        to.selected = row.selected;
        to.fromMerge = row.fromMerge;
    }
    return copy;
}

int AddressListModel::InsertRow(int row, const std::vector<std::string_view>& cells, int image)
{
    // Rows inserted by an edit have blocks of their own: one removed later leaves no unused
    // room in the arena.
    ListRow r = MakeRow(cells, image, false);
    if (row < 0 || row >= GetItemCount()) {
        m_rows.push_back(std::move(r));
        return GetItemCount() - 1;
    }
    m_rows.insert(m_rows.begin() + row, std::move(r));
    return row;
}

// Rows and arena are emptied together: arena rows left behind would point into memory that has
// been given back.
void AddressListModel::ClearRows()
{
    m_rows.clear();
    m_arena.Clear();
    m_selectedCount = 0;
    m_selectedFrom = 0;
}

// Call it while the row still holds its cells, since the size of the block is read from the block
// itself. `index` is where the following rows will move up to: with the first selected row at 10,
// removing row 3 lowers m_selectedFrom to 3, still a valid lower bound for the row now at 9.
void AddressListModel::Forget(const ListRow& row, std::size_t index)
{
    if (row.selected)
        --m_selectedCount;
    m_selectedFrom = std::min(m_selectedFrom, index);
    if (row.cells.InArena())
        m_arena.Release(row.cells.Block(), row.cells.Bytes());
}

void AddressListModel::SetCell(ListRow& row, int column, std::string_view text)
{
    // The address and size are noted before the write, because afterwards the row may have a block
    // of its own and no longer know the old one.
    const void* block = row.cells.InArena() ? row.cells.Block() : nullptr;
    const std::size_t bytes = block ? row.cells.Bytes() : 0;
    // A text of the same length is written in place: never into a block a copy of the rows
    // still reads, so the row takes a block of its own first.
    if (block && m_arena.Shared(block))
        row.cells = PackedCells(row.cells);
    row.cells.Set(static_cast<std::size_t>(column), text);
    // The arena room is given back last, as `text` may be a view into it.
    if (block && !row.cells.InArena())
        m_arena.Release(block, bytes);
}

std::string_view AddressListModel::GetItemText(int row, int column) const
{
    const ListRow* r = RowAt(row);
    if (!r || column < 0)
        return {};
    return r->cells.Get(static_cast<std::size_t>(column));
}

void AddressListModel::SetItemText(int row, int column, std::string_view text)
{
    ListRow* r = RowAt(row);
    // Reading past the cells gives an empty text, but writing there would grow the row, so the
    // column is checked against the column count first.
    if (!r || column < 0 || column >= ColumnCount())
        return;
    SetCell(*r, column, text);
    Changed = 1;
}

// Reading stops at the first character that is not a digit, so "12abc" gives 12. Leading blanks
// are skipped by hand because from_chars does not skip them. It takes a minus sign but no plus,
// and leaves the value at 0 for text without a number or one too large for int.
int AddressListModel::GetItemInt(int row, int column) const
{
    std::string_view text = GetItemText(row, column).substr(0, 99);
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    int value = 0;
    std::from_chars(text.data() + i, text.data() + text.size(), value);
    return value;
}

void AddressListModel::SetItemInt(int row, int column, int value)
{
    SetItemText(row, column, Decimal(value));
}

int AddressListModel::GetImage(int row) const
{
    const ListRow* r = RowAt(row);
    return r ? r->image : -1;
}

void AddressListModel::SetImage(int row, int image)
{
    if (ListRow* r = RowAt(row))
        r->image = static_cast<std::int16_t>(image);
}

bool AddressListModel::IsSelected(int row) const
{
    const ListRow* r = RowAt(row);
    return r && r->selected;
}

// Keeps m_selectedCount exact and m_selectedFrom a lower bound. Deselecting leaves the bound where
// it is: it may then lie before the first selected row, which costs the searches a few steps but
// hides no row.
void AddressListModel::SetSelected(int row, bool selected)
{
    ListRow* r = RowAt(row);
    if (!r || r->selected == selected)
        return;
    r->selected = selected;
    if (selected) {
        // With nothing selected the old bound means nothing, so it is set afresh instead of taking
        // the minimum.
        if (m_selectedCount++ == 0)
            m_selectedFrom = static_cast<std::size_t>(row);
        else
            m_selectedFrom = std::min(m_selectedFrom, static_cast<std::size_t>(row));
    } else {
        --m_selectedCount;
    }
}

bool AddressListModel::IsMergeRow(int row) const
{
    const ListRow* r = RowAt(row);
    return r && r->fromMerge;
}

void AddressListModel::SetMergeRow(int row, bool fromMerge)
{
    if (ListRow* r = RowAt(row))
        r->fromMerge = fromMerge;
}

int AddressListModel::FirstSelectedRow() const
{
    if (m_selectedCount == 0)
        return -1;
    for (std::size_t i = m_selectedFrom; i < m_rows.size(); ++i)
        if (m_rows[i].selected)
            return static_cast<int>(i);
    return -1;
}

std::vector<int> AddressListModel::SelectedRows() const
{
    std::vector<int> rows;
    rows.reserve(m_selectedCount);
    // Stops once all selected rows are found, so the rows behind the last one are not visited.
    for (std::size_t i = m_selectedFrom; i < m_rows.size() && rows.size() < m_selectedCount; ++i)
        if (m_rows[i].selected)
            rows.push_back(static_cast<int>(i));
    return rows;
}

void AddressListModel::SelectNone()
{
    for (std::size_t i = m_selectedFrom; i < m_rows.size() && m_selectedCount > 0; ++i) {
        if (m_rows[i].selected) {
            m_rows[i].selected = false;
            --m_selectedCount;
        }
    }
    m_selectedCount = 0;
    m_selectedFrom = 0;
}

// An index out of range leaves Changed alone. The observer is not told of a row removed this way.
void AddressListModel::DeleteItem(int row)
{
    if (RowAt(row)) {
        RemoveItemUnmarked(row);
        Changed = 1;
    }
}

void AddressListModel::RemoveItemUnmarked(int row)
{
    if (const ListRow* r = RowAt(row)) {
        Forget(*r, static_cast<std::size_t>(row));
        m_rows.erase(m_rows.begin() + row);
    }
}

// Merges the old rows and the new ones in one walk; a new row is taken when the merged list has
// reached its final index. Old rows A, B, C with X for 1 and Y for 3 give A, X, B, Y, C. `cells`
// and `images` run parallel to `finalRows`. Old rows move only towards the end, so the selection
// count and its lower bound stay valid.
void AddressListModel::InsertRowsAt(const std::vector<int>& finalRows,
                                    const std::vector<std::vector<std::string_view>>& cells,
                                    const std::vector<int>& images)
{
    std::vector<ListRow> merged;
    merged.reserve(m_rows.size() + finalRows.size());
    std::size_t next = 0;
    std::size_t old = 0;
    while (old < m_rows.size() || next < finalRows.size()) {
        // Once the old rows run out, the remaining new ones follow in order, whatever index they
        // name.
        if (next < finalRows.size() &&
            (static_cast<std::size_t>(finalRows[next]) <= merged.size() || old == m_rows.size())) {
            ListRow r;
            r.cells = PackedCells(cells[next]);
            r.image = static_cast<std::int16_t>(images[next]);
            merged.push_back(std::move(r));
            ++next;
        } else {
            merged.push_back(std::move(m_rows[old++]));
        }
    }
    m_rows = std::move(merged);
}

void AddressListModel::DeleteAllItems()
{
    ClearRows();
    Changed = 1;
}

void AddressListModel::RemoveRows(const std::vector<bool>& remove)
{
    // The rows before the first one removed stay where they are: removing one row of a long
    // list moves only the rows after it.
    const std::size_t flagged = std::min(m_rows.size(), remove.size());
    std::size_t i = 0;
    while (i < flagged && !remove[i])
        ++i;
    // With no flag set, neither Changed nor the observer is touched.
    if (i == flagged)
        return;
    std::size_t out = i;
    // Kept rows close up towards `out` while i runs ahead. Removing 1 and 3 from A to E moves C to
    // 1 and E to 2, then cuts the list to 3. Rows beyond the end of `remove` are kept.
    for (; i < m_rows.size(); ++i) {
        if (i < flagged && remove[i]) {
            Forget(m_rows[i], out);
            continue;
        }
        m_rows[out++] = std::move(m_rows[i]);
    }
    m_rows.resize(out);
    Changed = 1;
    if (m_observer)
        m_observer->RowsRemoved(remove);
}

void AddressListModel::RemoveRowsAt(const std::vector<int>& rows)
{
    if (rows.empty())
        return;
    // All indexes are checked before anything moves, so a bad list of rows leaves the model whole.
    for (std::size_t k = 0; k < rows.size(); ++k)
        if (rows[k] < 0 || rows[k] >= GetItemCount() || (k > 0 && rows[k] <= rows[k - 1]))
            return;
    const std::size_t count = m_rows.size();
    // The bookkeeping is done for all rows first: the moves below swap cells between rows, after
    // which these indexes would name other rows.
    for (const int r : rows)
        Forget(m_rows[static_cast<std::size_t>(r)], static_cast<std::size_t>(rows.front()));
    // The rows between two removed ones move up as a block.
    auto out = m_rows.begin() + rows.front();
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const auto from = m_rows.begin() + rows[k] + 1;
        const auto to = k + 1 < rows.size() ? m_rows.begin() + rows[k + 1] : m_rows.end();
        out = std::move(from, to, out);
    }
    m_rows.erase(out, m_rows.end());
    Changed = 1;
    if (m_observer) {
        // The flags are sized by the row count before the removal, since the observer is given the
        // old indexes.
        std::vector<bool> removed(count, false);
        for (const int r : rows)
            removed[static_cast<std::size_t>(r)] = true;
        m_observer->RowsRemoved(removed);
    }
}

void AddressListModel::MarkExcluded(int row, std::string_view mark)
{
    if (ListRow* r = RowAt(row)) {
        r->image = kImageExcludedRow;
        SetCell(*r, 1, mark);
        Changed = 1;
    }
}

// Neither Changed nor the observer is touched here.
void AddressListModel::ReorderRows(const std::vector<int>& order)
{
    const std::size_t n = m_rows.size();
    if (order.size() != n)
        return;
    // Only a permutation is applied: each old index once.
    std::vector<bool> placed(n, false);
    for (int from : order) {
        if (from < 0 || static_cast<std::size_t>(from) >= n || placed[static_cast<std::size_t>(from)])
            return;
        placed[static_cast<std::size_t>(from)] = true;
    }
    // In place, one cycle of the permutation at a time: no second row vector of fresh memory
    // for a list of many rows.
    std::fill(placed.begin(), placed.end(), false);
    for (std::size_t start = 0; start < n; ++start) {
        if (placed[start])
            continue;
        // Taking out the first row leaves a gap; each step fills it with the row that belongs
        // there and so opens the next, until the row taken out closes the cycle. For A, B, C and
        // the order 2, 0, 1, C goes to 0, B to 2 and A to 1, giving C, A, B. A row that stays in
        // place is a cycle of one.
        ListRow first = std::move(m_rows[start]);
        std::size_t to = start;
        for (;;) {
            placed[to] = true;
            const auto from = static_cast<std::size_t>(order[to]);
            if (from == start) {
                m_rows[to] = std::move(first);
                break;
            }
            m_rows[to] = std::move(m_rows[from]);
            to = from;
        }
    }
    // Selected rows may now be anywhere, so the lower bound goes back to 0.
    m_selectedFrom = 0;
    m_selectedCount = 0;
    for (const ListRow& r : m_rows)
        m_selectedCount += r.selected ? 1 : 0;
}

} // namespace brl
