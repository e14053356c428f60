// The data side of an address list slot: packed rows, columns and slot state.
#include "addrlist/address_list_model.h"

#include "platform/sjis_literal.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace brl {

namespace {

constexpr std::size_t kHeaderCell = sizeof(std::uint32_t);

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

// A block holding `count` cells, cell k being cellAt(k).
template <class CellAt>
std::unique_ptr<char[]> PackCells(std::size_t count, CellAt&& cellAt)
{
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i)
        bytes += cellAt(i).size();
    const std::size_t header = kHeaderCell * (count + 2);
    auto data = std::make_unique_for_overwrite<char[]>(header + bytes);
    WriteU32(data.get(), static_cast<std::uint32_t>(count));
    std::uint32_t off = 0;
    char* out = data.get() + header;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view cell = cellAt(i);
        WriteU32(data.get() + kHeaderCell * (i + 1), off);
        if (!cell.empty())
            std::memcpy(out + off, cell.data(), cell.size());
        off += static_cast<std::uint32_t>(cell.size());
    }
    WriteU32(data.get() + kHeaderCell * (count + 1), off);
    return data;
}

} // namespace

// ---- PackedCells ---------------------------------------------------------------------

PackedCells::PackedCells(const std::vector<std::string_view>& cells)
{
    Assign(cells);
}

PackedCells::PackedCells(const PackedCells& other)
{
    *this = other;
}

PackedCells& PackedCells::operator=(const PackedCells& other)
{
    if (this != &other)
        m_data = PackCells(other.Count(), [&](std::size_t i) { return other.Get(i); });
    return *this;
}


void PackedCells::Assign(const std::vector<std::string_view>& cells)
{
    m_data = PackCells(cells.size(), [&](std::size_t i) { return cells[i]; });
}

std::size_t PackedCells::Count() const
{
    return m_data ? ReadU32(m_data.get()) : 0;
}

std::string_view PackedCells::Get(std::size_t i) const
{
    const std::size_t count = Count();
    if (i >= count)
        return {};
    const char* base = m_data.get();
    const std::uint32_t begin = ReadU32(base + kHeaderCell * (i + 1));
    const std::uint32_t end = ReadU32(base + kHeaderCell * (i + 2));
    return {base + kHeaderCell * (count + 2) + begin, end - begin};
}

void PackedCells::Set(std::size_t i, std::string_view text)
{
    const std::size_t count = Count();
    if (i < count) {
        // A text of the same length takes the old one's place; it may lie in this block.
        const std::string_view current = Get(i);
        if (current.size() == text.size()) {
            if (!text.empty())
                std::memmove(m_data.get() + (current.data() - m_data.get()), text.data(), text.size());
            return;
        }
    }
    // The new block is filled before the old one goes, so `text` may point into it.
    m_data = PackCells(std::max(count, i + 1), [&](std::size_t k) { return k == i ? text : Get(k); });
}

// ---- AddressListModel ----------------------------------------------------------------

AddressListModel::AddressListModel()
{
    InitForList(0);
}

AddressListModel::~AddressListModel()
{
    if (m_observer)
        m_observer->ListDestroyed();
}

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
        m_rows.clear();
        AddColumn("送信先名"_sj, 150);
        AddColumn("メールアドレス"_sj, 150);
        AddColumn("登録日"_sj, 150);
        AddColumn({}, 0);
        AddColumn({}, 0);
    } else if (id == kNotSendDomainListId) {
        ClearColumns();
        m_rows.clear();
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

void AddressListModel::SetupAddressColumns(int id, int isCsv, int comments)
{
    ListId = id;
    CommentColumns = std::clamp(comments, 0, kMaxCommentColumns);
    IsCsvList = isCsv;
    m_rows.clear();
    ClearColumns();
    AddColumn("I", 30);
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
    m_rows.clear();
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

int AddressListModel::AppendRow(const std::vector<std::string_view>& cells, int image)
{
    return InsertRow(GetItemCount(), cells, image);
}

int AddressListModel::InsertRow(int row, const std::vector<std::string_view>& cells, int image)
{
    ListRow r;
    if (cells.size() > m_columns.size() && !m_columns.empty()) {
        std::vector<std::string_view> cut(cells.begin(), cells.begin() + static_cast<long>(m_columns.size()));
        r.cells = PackedCells(cut);
    } else {
        r.cells = PackedCells(cells);
    }
    r.image = static_cast<std::int16_t>(image);
    if (row < 0 || row >= GetItemCount()) {
        m_rows.push_back(std::move(r));
        return GetItemCount() - 1;
    }
    m_rows.insert(m_rows.begin() + row, std::move(r));
    return row;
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
    if (!r || column < 0 || column >= ColumnCount())
        return;
    r->cells.Set(static_cast<std::size_t>(column), text);
    Changed = 1;
}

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

void AddressListModel::SetSelected(int row, bool selected)
{
    if (ListRow* r = RowAt(row))
        r->selected = selected;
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
    for (int i = 0; i < GetItemCount(); ++i)
        if (m_rows[static_cast<std::size_t>(i)].selected)
            return i;
    return -1;
}

std::vector<int> AddressListModel::SelectedRows() const
{
    std::vector<int> rows;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].selected)
            rows.push_back(static_cast<int>(i));
    return rows;
}

void AddressListModel::SelectNone()
{
    for (auto& r : m_rows)
        r.selected = false;
}

void AddressListModel::DeleteItem(int row)
{
    if (RowAt(row)) {
        m_rows.erase(m_rows.begin() + row);
        Changed = 1;
    }
}

void AddressListModel::RemoveItemUnmarked(int row)
{
    if (RowAt(row))
        m_rows.erase(m_rows.begin() + row);
}

void AddressListModel::InsertRowsAt(const std::vector<int>& finalRows,
                                    const std::vector<std::vector<std::string_view>>& cells,
                                    const std::vector<int>& images)
{
    std::vector<ListRow> merged;
    merged.reserve(m_rows.size() + finalRows.size());
    std::size_t next = 0;
    std::size_t old = 0;
    while (old < m_rows.size() || next < finalRows.size()) {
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
    m_rows.clear();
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
    if (i == flagged)
        return;
    std::size_t out = i;
    for (; i < m_rows.size(); ++i) {
        if (i < flagged && remove[i])
            continue;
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
    for (std::size_t k = 0; k < rows.size(); ++k)
        if (rows[k] < 0 || rows[k] >= GetItemCount() || (k > 0 && rows[k] <= rows[k - 1]))
            return;
    const std::size_t count = m_rows.size();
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
        r->cells.Set(1, mark);
        Changed = 1;
    }
}

void AddressListModel::ReorderRows(const std::vector<int>& order)
{
    if (order.size() != m_rows.size())
        return;
    std::vector<ListRow> rows;
    rows.reserve(m_rows.size());
    for (int from : order) {
        if (from < 0 || static_cast<std::size_t>(from) >= m_rows.size())
            return;
    }
    for (int from : order)
        rows.push_back(std::move(m_rows[static_cast<std::size_t>(from)]));
    m_rows = std::move(rows);
}

} // namespace brl
