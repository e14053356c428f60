// The rows of an address-list file as the load and the CSV tool take them.
#include "addrlist/list_reader.h"

#include "addrlist/address_check.h"
#include "addrlist/csv_format.h"
#include "core/address_scan.h"
#include "core/sjis_view.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <utility>

namespace brl {

namespace {

// Records looked at to learn what a file's rows look like: a title or a header before them
// says nothing of the rows.
constexpr int kSampleRecords = 1000;

enum class FieldsRead { kAsWritten, kStrayQuote, kQuotedPartAsText, kAddressHidden };

// The fields of a row up to its last one that holds anything: empty cells a save writes
// after the comments a row lacked say nothing of the row's shape.
std::size_t FilledFields(const std::vector<std::string_view>& fields)
{
    std::size_t count = fields.size();
    while (count > 1 && fields[count - 1].empty())
        --count;
    return count;
}

// The fields of a row, by the one reader, or by the older toggling rule where that alone puts
// an address in the address column and gives the row `rowFields()` fields (FilledFields).
template <class RowFields>
FieldsRead ReadRowFields(std::string_view record, char separator, std::size_t addressColumn, RowFields rowFields,
                         std::vector<std::string_view>& fields, std::vector<std::string_view>& toggled)
{
    const bool cells = SplitCsvFields(record, separator, fields);
    const FieldsRead asWritten = cells ? FieldsRead::kAsWritten : FieldsRead::kStrayQuote;
    // Only a quote can hide a separator, and a row with its address in place needs nothing.
    if (record.find('"') == std::string_view::npos ||
        (addressColumn < fields.size() && FieldHoldsAddress(fields[addressColumn])))
        return asWritten;
    if (!SplitCsvFieldsToggling(record, separator, toggled) || toggled.size() >= fields.size())
        return asWritten;
    // A quoted part inside a cell holds the separator.
    const std::size_t wanted = rowFields();
    if (wanted == FilledFields(toggled) && addressColumn < toggled.size() && FieldHoldsAddress(toggled[addressColumn])) {
        fields.swap(toggled);
        return FieldsRead::kQuotedPartAsText;
    }
    return FieldsRead::kAddressHidden;
}

// The number of fields (FilledFields) of the first row, among a file's first records, that
// holds an address in the address column; 0 when none does.
std::size_t LearnRowFields(std::string_view bytes, char separator, std::size_t addressColumn)
{
    CsvLineCursor cursor(bytes, separator);
    std::string_view text, raw;
    std::vector<std::string_view> fields;
    for (int n = 0; n < kSampleRecords && cursor.Next(text, raw); ++n) {
        SplitCsvFields(text, separator, fields);
        if (addressColumn < fields.size() && FieldHoldsAddress(fields[addressColumn]))
            return FilledFields(fields);
    }
    return 0;
}

// One reading of a file's first records by one separator: where its quoted cells lie, and
// for each record where it begins, its field count and whether its first two fields hold an
// address (with where they lie).
struct Reading {
    struct Record {
        std::size_t begin = 0;
        int line = 0;   // file line from 1
        std::size_t fields = 0;
        bool empty = false;
        std::array<CellSpan, 2> first{};
        std::array<bool, 2> address{};
    };
    char separator = 0;
    std::vector<CellSpan> cells;
    std::vector<CellSpan> lineCells;
    std::vector<Record> records;
    std::size_t end = 0;
};

CellSpan SpanOf(std::string_view bytes, std::string_view field)
{
    const auto begin = static_cast<std::size_t>(field.data() - bytes.data());
    return {begin, begin + field.size()};
}

bool HoldsLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// The records of `bytes` by `separator` that begin before `limitBytes`, at most `limitRecords`.
Reading ReadSample(std::string_view bytes, char separator, std::size_t limitBytes, int limitRecords)
{
    Reading reading;
    reading.separator = separator;
    CsvLineCursor cursor(bytes, separator);
    std::string_view text, raw;
    std::vector<std::string_view> fields;
    std::vector<bool> cells;
    for (int n = 0; n < limitRecords && cursor.Position() < limitBytes && cursor.Next(text, raw); ++n) {
        SplitCsvFields(text, separator, fields, cells);
        Reading::Record record;
        record.begin = static_cast<std::size_t>(text.data() - bytes.data());
        record.line = cursor.FileLine() + 1;
        record.fields = fields.size();
        record.empty = text.empty();
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (!cells[f])
                continue;
            reading.cells.push_back(SpanOf(bytes, fields[f]));
            if (HoldsLineBreak(fields[f]))
                reading.lineCells.push_back(reading.cells.back());
        }
        for (std::size_t f = 0; f < 2 && f < fields.size(); ++f) {
            record.first[f] = SpanOf(bytes, fields[f]);
            record.address[f] = FieldHoldsAddress(fields[f]);
        }
        reading.records.push_back(record);
        reading.end = cursor.Position();
    }
    return reading;
}

// Whether any of `cells` (in order, apart) shares a byte with `span`.
bool Overlaps(const std::vector<CellSpan>& cells, CellSpan span)
{
    auto after = std::lower_bound(cells.begin(), cells.end(), span.second,
                                  [](const CellSpan& cell, std::size_t end) { return cell.first < end; });
    return after != cells.begin() && std::prev(after)->second > span.first;
}

// Whether `at` lies inside one of `cells` (after its first byte).
bool Inside(const std::vector<CellSpan>& cells, std::size_t at)
{
    auto after = std::upper_bound(cells.begin(), cells.end(), at,
                                  [](std::size_t a, const CellSpan& cell) { return a <= cell.first; });
    return after != cells.begin() && std::prev(after)->second > at;
}

// The cells of `lineCells` whose opening quote lies outside every cell of `cells`: a quote
// that another reading takes for the start or end of its own cell opens nothing that tells
// the readings apart (the line after a quoted line break may begin with the closing quote).
std::vector<CellSpan> OpenedOutside(const std::vector<CellSpan>& lineCells, const std::vector<CellSpan>& cells)
{
    std::vector<CellSpan> kept;
    for (const CellSpan& cell : lineCells)
        if (!Overlaps(cells, {cell.first, cell.first + 1}))
            kept.push_back(cell);
    return kept;
}

struct Evidence {
    int rows = 0;     // records with an address in the address column
    int records = 0;  // records looked at
};

// Another reading as one reading is weighed against it: its cells, and its cells over lines
// that open outside the weighed reading's cells.
struct Rival {
    const std::vector<CellSpan>* cells;
    std::vector<CellSpan> lineCells;
};

// What a reading's records say of its separator: records that begin inside a cell over lines
// of a rival reading, and addresses that share bytes with a rival's quoted cell, say nothing.
// `twoFields`: only records the separator splits count (a lone address reads alike by any).
Evidence Weigh(const Reading& reading, const std::vector<Rival>& rivals, int order, bool twoFields)
{
    int column[2] = {0, 0};
    Evidence evidence;
    for (const Reading::Record& record : reading.records) {
        if (record.empty)
            continue;
        bool inside = false;
        for (const Rival& rival : rivals)
            inside = inside || Inside(rival.lineCells, record.begin);
        if (inside)
            continue;
        ++evidence.records;
        if (twoFields && record.fields < 2)
            continue;
        for (std::size_t f = 0; f < 2; ++f) {
            if (!record.address[f])
                continue;
            bool shared = false;
            for (const Rival& rival : rivals)
                shared = shared || Overlaps(*rival.cells, record.first[f]);
            if (!shared)
                ++column[f];
        }
    }
    evidence.rows = order == 1 ? column[1] : order == 0 ? column[0] : std::max(column[0], column[1]);
    return evidence;
}

// The cells over lines of a whole file by `separator` that open outside the cells of its
// reading by `own`.
std::vector<CellSpan> LineCellsOfFile(std::string_view bytes, char separator, char own)
{
    std::vector<CellSpan> spans;
    std::string_view text, raw;
    std::vector<std::string_view> fields;
    std::vector<bool> cells;
    {
        CsvLineCursor cursor(bytes, separator);
        while (cursor.Next(text, raw)) {
            if (cursor.LastFileLine() == cursor.FileLine())
                continue;
            SplitCsvFields(text, separator, fields, cells);
            for (std::size_t f = 0; f < fields.size(); ++f)
                if (cells[f] && HoldsLineBreak(fields[f]))
                    spans.push_back(SpanOf(bytes, fields[f]));
        }
    }
    // Both in file order: one pass over the own reading's cells drops the spans they hold.
    std::vector<bool> dropped(spans.size(), false);
    std::size_t next = 0;
    CsvLineCursor cursor(bytes, own);
    while (next < spans.size() && cursor.Next(text, raw)) {
        if (text.find('"') == std::string_view::npos)
            continue;
        SplitCsvFields(text, own, fields, cells);
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (!cells[f])
                continue;
            const CellSpan cell = SpanOf(bytes, fields[f]);
            while (next < spans.size() && spans[next].first < cell.first)
                ++next;
            for (std::size_t k = next; k < spans.size() && spans[k].first < cell.second; ++k)
                dropped[k] = true;
        }
    }
    std::vector<CellSpan> kept;
    for (std::size_t k = 0; k < spans.size(); ++k)
        if (!dropped[k])
            kept.push_back(spans[k]);
    return kept;
}

// Whether a cell's text (over lines) holds an address: a field of one of its lines, split at
// the separator or at ';'.
bool CellHoldsAddress(std::string_view cell, char separator, LineBreakStyle style, std::vector<std::string_view>& lines,
                      std::vector<std::string_view>& fields)
{
    std::string_view inner = cell.substr(1, cell.size() - 2);
    // The first line of the cell, then those after it.
    const std::size_t firstBreak = inner.find_first_of("\r\n");
    LinesAfterTheFirst(inner, style, lines);
    lines.push_back(inner.substr(0, firstBreak));
    for (const std::string_view line : lines) {
        for (const char sep : {separator, ';'}) {
            SplitCsvFieldsToggling(line, sep, fields);
            for (const std::string_view field : fields)
                if (FieldHoldsAddress(field))
                    return true;
        }
    }
    return false;
}

} // namespace

bool FieldHoldsAddress(std::string_view field)
{
    std::string scratch;
    return CheckAddressSyntax(DecodeAddressField(field, scratch)) == kAddressValid;
}

int DetectCsvOrder(std::string_view bytes, char separator, bool skipHeader)
{
    CsvLineCursor cursor(bytes, separator);
    std::string_view text, raw;
    std::vector<std::string_view> fields;
    std::string scratch;
    for (int i = 0; cursor.Next(text, raw); ++i) {
        if ((i == 0 && skipHeader) || text.empty())
            continue;
        SplitCsvFields(text, separator, fields);
        if (ScanMailAddress(DecodeAddressField(fields[0], scratch)) > 0)
            return 0;
        if (fields.size() > 1 && ScanMailAddress(DecodeAddressField(fields[1], scratch)) > 0)
            return 1;
    }
    return 0;
}

SeparatorJudgement JudgeListSeparator(std::string_view bytes, char separator, int order)
{
    SeparatorJudgement judgement;
    const Reading chosen = ReadSample(bytes, separator, bytes.size(), kSampleRecords);
    std::vector<Reading> others;
    for (const LowByte other : {separator == '\t' ? LowByte(',') : LowByte('\t'), LowByte(';')})
        if (other.Find(bytes) != std::string_view::npos)
            others.push_back(ReadSample(bytes, other.Byte(), chosen.end, std::numeric_limits<int>::max()));
    std::vector<Rival> rivals;
    for (const Reading& other : others)
        rivals.push_back({&other.cells, OpenedOutside(other.lineCells, chosen.cells)});
    const Evidence own = Weigh(chosen, rivals, order, false);
    Evidence best;
    std::size_t found = others.size();
    for (std::size_t k = 0; k < others.size(); ++k) {
        const Evidence evidence = Weigh(others[k], {{&chosen.cells, OpenedOutside(chosen.lineCells, others[k].cells)}}, order, true);
        if (evidence.rows > best.rows) {
            best = evidence;
            found = k;
        }
    }
    // Refused only where the records plainly have the other separator: most of them hold an
    // address in the address column by it, and none or almost none by the list's.
    if (found < others.size() && 20 * own.rows <= best.rows && 2 * best.rows >= best.records) {
        judgement.other = others[found].separator;
        // The rows the list's reading would take from inside that reading's cells.
        for (const Reading::Record& record : chosen.records)
            if (!record.empty && (record.address[0] || record.address[1]) && Inside(rivals[found].lineCells, record.begin))
                judgement.disagreeing.push_back(record.line);
        return judgement;
    }
    // Readings whose cells over lines hold records of the list's: those records are left out
    // of the load, the whole file through.
    for (std::size_t k = 0; k < others.size(); ++k) {
        const bool holds = std::any_of(chosen.records.begin(), chosen.records.end(), [&](const Reading::Record& r) {
            return !r.empty && Inside(rivals[k].lineCells, r.begin);
        });
        if (holds)
            judgement.foreignCells.push_back({others[k].separator, LineCellsOfFile(bytes, others[k].separator, separator)});
    }
    return judgement;
}

std::string SeparatorName(char separator)
{
    switch (separator) {
    case '\t': return "TAB";
    case ';': return "セミコロン(;)"_sj;
    default: return Format("カンマ(%c)"_sj, separator);
    }
}

std::string AnotherSeparatorText(char found, char chosen, const std::string& path, const std::vector<int>& disagreeing)
{
    std::string text = Format("名簿ファイルの項目は%sで区切られているため、読み込みませんでした。この名簿の区切り文字は%sです。"_sj,
                              SeparatorName(found).c_str(), SeparatorName(chosen).c_str());
    text += found == ';' ? "表計算ソフトで区切り文字をカンマかTABにして保存し直してください（TABで区切った名簿は、「関連情報」タブの「名簿関係」にある「区切り文字はTAB」をオンにすると読み込めます）。"_sj
            : found == '\t' ? "「関連情報」タブの「名簿関係」にある「区切り文字はTAB」をオンにすると読み込めます。"_sj
                            : "「関連情報」タブの「名簿関係」にある「区切り文字はTAB」をオフにすると読み込めます。"_sj;
    if (!disagreeing.empty())
        text += Format("\n%sで区切ると %s 行目は引用符(\")で囲まれた項目の中の行です。%sで読むとそれらの行は名簿の行になります。"_sj,
                       SeparatorName(found).c_str(), JoinLineNumbers(disagreeing).c_str(), SeparatorName(chosen).c_str());
    return text + "\n" + path;
}

ListRowReader::ListRowReader(std::string_view bytes, char separator, int order)
    : m_bytes(bytes), m_separator(separator), m_addressColumn(order == 1 ? 1 : 0), m_cursor(bytes, separator)
{
}

const std::vector<std::string_view>& ListRowReader::ReadFields()
{
    const std::string_view text = m_text;
    const int line = m_cursor.FileLine() + 1;
    auto rowFields = [this] {
        if (!m_rowFieldsKnown) {
            m_rowFields = LearnRowFields(m_bytes, m_separator, m_addressColumn);
            m_rowFieldsKnown = true;
        }
        return m_rowFields;
    };
    switch (ReadRowFields(text, m_separator, m_addressColumn, rowFields, m_fields, m_scratch)) {
    case FieldsRead::kStrayQuote: m_strayQuotes.push_back(line); break;
    case FieldsRead::kAddressHidden: m_hiddenAddresses.push_back(line); break;
    default: break;
    }
    // A cell over lines that holds an address: read as the file says, and named, so that a user
    // whose quote was a stray one sees where. A note without one needs no word.
    if (m_cursor.LastFileLine() > m_cursor.FileLine()) {
        SplitCsvFields(text, m_separator, m_scratch, m_cells);
        for (std::size_t f = 0; f < m_scratch.size(); ++f) {
            if (m_cells[f] && HoldsLineBreak(m_scratch[f]) &&
                CellHoldsAddress(m_scratch[f], m_separator, m_cursor.Style(), m_lines, m_pieces)) {
                m_cellRows.emplace_back(line, m_cursor.LastFileLine() + 1);
                break;
            }
        }
    }
    return m_fields;
}

void ListRowReader::SetForeignCells(std::vector<ForeignCells> cells)
{
    m_foreign = std::move(cells);
    m_foreignAt.assign(m_foreign.size(), 0);
    m_foreignLines.assign(m_foreign.size(), {});
}

bool ListRowReader::InForeignCell(std::string_view address)
{
    if (m_foreign.empty())
        return false;
    const auto at = static_cast<std::size_t>(m_text.data() - m_bytes.data());
    // Only an address is mailed: a row without one stays, whatever another reading makes of it.
    const bool mailed = CheckAddressSyntax(address) == kAddressValid;
    bool inside = false;
    for (std::size_t k = 0; k < m_foreign.size(); ++k) {
        // Records come in file order: each reading's cells are passed once.
        const std::vector<CellSpan>& cells = m_foreign[k].cells;
        std::size_t& next = m_foreignAt[k];
        while (next < cells.size() && cells[next].second <= at)
            ++next;
        if (mailed && next < cells.size() && cells[next].first < at && !inside) {
            m_foreignLines[k].push_back(m_cursor.FileLine() + 1);
            inside = true;
        }
    }
    return inside;
}

void ListRowReader::AppendNotes(std::vector<std::string>& notes) const
{
    for (std::size_t k = 0; k < m_foreign.size(); ++k)
        if (!m_foreignLines[k].empty())
            notes.push_back(Format("%s 行目は、%sで区切ると引用符(\")で囲まれた項目の中の行になるため、名簿の行として読み込みませんでした（送信しません）。"_sj,
                                   JoinLineNumbers(m_foreignLines[k]).c_str(), SeparatorName(m_foreign[k].separator).c_str()));
    if (!m_strayQuotes.empty())
        notes.push_back(Format("%s 行目の引用符(\")は項目を囲んでいないため、文字として読みました。"_sj,
                               JoinLineNumbers(m_strayQuotes).c_str()));
    if (!m_cellRows.empty()) {
        std::string lines;
        for (const auto& [first, last] : m_cellRows) {
            if (!lines.empty())
                lines += ", ";
            lines += Format("%d～%d"_sj, first, last);
        }
        notes.push_back(Format("%s 行目は引用符(\")で囲まれた一つの項目として読みました。項目の中にあるメールアドレスには送信しません。"_sj,
                               lines.c_str()));
    }
    if (!m_hiddenAddresses.empty())
        notes.push_back(Format("%s 行目は項目の途中の引用符(\")で囲まれた部分に区切り文字があるため、メールアドレスの列にアドレスがありません。"_sj,
                               JoinLineNumbers(m_hiddenAddresses).c_str()));
}

bool SplitListRow(std::string_view record, char separator, int order, std::size_t rowFields,
                  std::vector<std::string_view>& fields)
{
    std::vector<std::string_view> toggled;
    return FieldsRead::kStrayQuote != ReadRowFields(record, separator, order == 1 ? 1 : 0, [rowFields] { return rowFields; }, fields, toggled);
}

std::string JoinLineNumbers(const std::vector<int>& lines)
{
    std::string text;
    for (const int line : lines) {
        if (!text.empty())
            text += ", ";
        AppendDecimal(text, line);
    }
    return text;
}

} // namespace brl
