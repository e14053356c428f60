// The rows of an address-list file as the load and the CSV tool take them.
#include "addrlist/list_reader.h"

#include "addrlist/address_check.h"
#include "addrlist/csv_format.h"
#include "core/address_scan.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"

#include <utility>

namespace brl {

namespace {

// Records looked at to learn what a file's rows look like: a title or a header before them
// says nothing of the rows.
constexpr int kSampleRecords = 1000;

enum class FieldsRead { kAsWritten, kStrayQuote, kQuotedPartAsText, kAddressHidden };

// The fields of a row, by the one reader, or by the older toggling rule where that alone puts
// an address in the address column and gives the row `rowFields()` fields.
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
    if (wanted == toggled.size() && addressColumn < toggled.size() && FieldHoldsAddress(toggled[addressColumn])) {
        fields.swap(toggled);
        return FieldsRead::kQuotedPartAsText;
    }
    return FieldsRead::kAddressHidden;
}

// The number of fields of the first row, among a file's first records, that holds an address
// in the address column; 0 when none does.
std::size_t LearnRowFields(std::string_view bytes, char separator, std::size_t addressColumn)
{
    CsvLineCursor cursor(bytes, separator);
    std::string_view text, raw;
    std::vector<std::string_view> fields;
    for (int n = 0; n < kSampleRecords && cursor.Next(text, raw); ++n) {
        SplitCsvFields(text, separator, fields);
        if (addressColumn < fields.size() && FieldHoldsAddress(fields[addressColumn]))
            return fields.size();
    }
    return 0;
}

// Rows among a file's first records whose address stands in one of their first two fields.
int RowsWithAddresses(std::string_view bytes, char separator)
{
    CsvLineCursor cursor(bytes, separator);
    std::string_view text, raw;
    std::vector<std::string_view> fields;
    int rows = 0;
    for (int n = 0; n < kSampleRecords && cursor.Next(text, raw); ++n) {
        SplitCsvFields(text, separator, fields);
        for (std::size_t f = 0; f < 2 && f < fields.size(); ++f) {
            if (FieldHoldsAddress(fields[f])) {
                ++rows;
                break;
            }
        }
    }
    return rows;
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

char OtherListSeparator(std::string_view bytes, char separator)
{
    if (bytes.find(separator == '\t' ? ',' : '\t') == std::string_view::npos && bytes.find(';') == std::string_view::npos)
        return 0;
    const int own = RowsWithAddresses(bytes, separator);
    char best = 0;
    int bestRows = 0;
    for (const char other : {separator == '\t' ? ',' : '\t', ';'}) {
        const int rows = RowsWithAddresses(bytes, other);
        if (rows > bestRows) {
            best = other;
            bestRows = rows;
        }
    }
    return bestRows > 0 && 2 * own < bestRows ? best : 0;
}

std::string SeparatorName(char separator)
{
    switch (separator) {
    case '\t': return "TAB";
    case ';': return "セミコロン(;)"_sj;
    default: return Format("カンマ(%c)"_sj, separator);
    }
}

std::string AnotherSeparatorText(char found, char chosen, const std::string& path)
{
    std::string text = Format("名簿ファイルの項目は%sで区切られているため、読み込みませんでした。この名簿の区切り文字は%sです。"_sj,
                              SeparatorName(found).c_str(), SeparatorName(chosen).c_str());
    text += found == ';' ? "表計算ソフトで区切り文字をカンマかTABにして保存し直してください（TABで区切った名簿は、「関連情報」タブの「名簿関係」にある「区切り文字はTAB」をオンにすると読み込めます）。"_sj
            : found == '\t' ? "「関連情報」タブの「名簿関係」にある「区切り文字はTAB」をオンにすると読み込めます。"_sj
                            : "「関連情報」タブの「名簿関係」にある「区切り文字はTAB」をオフにすると読み込めます。"_sj;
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
    // A cell over lines that holds rows of the list: read as the file says, and named, so that
    // a user whose quote was a stray one sees where.
    if (m_cursor.LastFileLine() > m_cursor.FileLine()) {
        LinesAfterTheFirst(text, m_cursor.Style(), m_lines);
        for (const std::string_view piece : m_lines) {
            SplitCsvFields(piece, m_separator, m_scratch);
            if (FieldHoldsAddress(m_scratch[0]) || (m_scratch.size() > 1 && FieldHoldsAddress(m_scratch[1]))) {
                m_cellRows.emplace_back(line, m_cursor.LastFileLine() + 1);
                break;
            }
        }
    }
    return m_fields;
}

void ListRowReader::AppendNotes(std::vector<std::string>& notes) const
{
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
