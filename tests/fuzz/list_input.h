// One input through the address-list reader, as a list file: the record walk over the bytes
// the loader reads, the load with its warnings, and a save of every row read back. The fuzz
// target list_reader_fuzz and the corpus replay of the address-list tests share it; it gives
// what the input broke, empty when every property held.
#pragma once

#include "addrlist/address_list_model.h"
#include "addrlist/csv_format.h"
#include "addrlist/csv_loader.h"
#include "addrlist/list_save.h"
#include "core/project_record.h"
#include "core/text_encoding.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brl::fuzz {

// The file lines (from 1) a load warning names: every number of a "5, 17 行目" run.
inline std::vector<int> LinesNamedInWarning(std::string_view warning)
{
    std::vector<int> lines;
    const std::string_view mark = " 行目"_sjv;
    for (std::size_t at = warning.find(mark); at != std::string_view::npos; at = warning.find(mark, at + 1)) {
        std::size_t end = at;
        for (;;) {
            std::size_t begin = end;
            while (begin > 0 && warning[begin - 1] >= '0' && warning[begin - 1] <= '9')
                --begin;
            if (begin == end)
                break;
            lines.push_back(std::stoi(std::string(warning.substr(begin, end - begin))));
            if (begin < 2 || warning.substr(begin - 2, 2) != ", ")
                break;
            end = begin - 2;
        }
    }
    return lines;
}

// The lines of a file as an editor counts them in the line-end style the reader found: a
// line break at the very end starts no other line.
inline int CountFileLines(std::string_view bytes, LineBreakStyle style)
{
    if (bytes.empty())
        return 0;
    const char lineEnd = style == LineBreakStyle::Cr ? '\r' : '\n';
    const int lines = static_cast<int>(std::count(bytes.begin(), bytes.end(), lineEnd));
    // In a CR file the LFs after a CR belong to its line break.
    const std::size_t last = style == LineBreakStyle::Cr ? bytes.find_last_not_of('\n') : bytes.size() - 1;
    const bool endsWithBreak = last != std::string_view::npos && bytes[last] == lineEnd;
    return endsWithBreak ? lines : lines + 1;
}

// The record walk: its records follow each other without gap or overlap from the first byte
// to the last, each line's text is its record without the line break, and the work stays
// within a fixed number of looks at each byte.
inline std::string CheckListWalk(std::string_view bytes, char separator)
{
    CsvLineCursor cursor(bytes, separator);
    std::string_view text, raw;
    std::size_t at = 0;
    int lastLine = -1;
    while (cursor.Next(text, raw)) {
        if (raw.data() != bytes.data() + at || raw.size() == 0 || raw.size() > bytes.size() - at)
            return "a record does not begin where the one before it ended, or runs outside the file";
        if (text.data() != raw.data() || text.size() > raw.size() ||
            raw.substr(text.size()).find_first_not_of("\r\n") != std::string_view::npos)
            return "a record's text is not its bytes without the line break";
        if (cursor.FileLine() <= lastLine)
            return "the file lines of the records do not rise";
        lastLine = cursor.FileLine();
        at += raw.size();
    }
    if (at != bytes.size())
        return "the records do not cover the file";
    if (lastLine >= CountFileLines(bytes, cursor.Style()))
        return "a record begins past the file's last line";
    if (cursor.Steps() > 16 * bytes.size() + 256)
        return "the walk looked at the bytes more than a fixed number of times";
    return {};
}

inline void InitFuzzList(AddressListModel& list, CProject& project)
{
    list.InitForList(kFirstSlotListId);
    list.InitAddressList(kFirstSlotListId, 1, 0);
    project.Init("", "", "", "");
    project.m_name = "P1";
    project.m_csv = 1;
}

// The name, address and comment cells of the rows.
inline std::vector<std::vector<std::string>> ListRows(const AddressListModel& list)
{
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < list.GetItemCount(); ++r) {
        std::vector<std::string> cells;
        for (int c = 2; c < 4 + list.CommentColumns; ++c)
            cells.emplace_back(list.GetItemText(r, c));
        rows.push_back(std::move(cells));
    }
    return rows;
}

// The input as a list file read with `separator`: the walk keeps its properties over the bytes
// the loader reads, every line a warning names is a line of the file, and a list the load takes,
// whatever its warnings name, saves with every row rebuilt by the writer (with `edited`, every
// other row's name lengthened as a user types) as a file that the next load takes the same way,
// as the same rows. A list read in UTF-8 or EUC-JP is saved in it and reads back so; the
// separator judged at the load holds for the saved list.
inline std::string RunListInputWith(std::string_view input, char separator, const std::string& scratch,
                                    bool edited = false)
{
    const std::string path = scratch + "/list.csv";
    const std::string folder = scratch + "/list";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    if (!WriteScratchFile(path, input))
        return {};

    std::string bytes;
    TextEncoding encoding = TextEncoding::Cp932;
    std::vector<UnmappedCharacter> unmapped;
    if (!ReadTextFileDecoded(path, bytes, encoding, StandIn::Question, unmapped) || bytes.empty())
        return {};
    if (std::string fault = CheckListWalk(bytes, separator); !fault.empty())
        return fault;

    AddressListModel list;
    CProject project;
    InitFuzzList(list, project);
    list.ListFolder = folder;
    const CsvLoadResult loaded = LoadAddressList(path, list, separator, project, kReadBaseList);
    if (!loaded.fileRead)
        return "a file that could be read was not";
    const int lines = CountFileLines(bytes, DetectLineBreakStyle(bytes, separator));
    for (const std::string& warning : loaded.warnings)
        for (const int line : LinesNamedInWarning(warning))
            if (line < 1 || line > lines)
                return "a warning names line " + std::to_string(line) + " of a file of " + std::to_string(lines) + " lines";
    if (list.GetItemCount() == 0)
        return {};

    // Every row rebuilt by the writer, the lines the list does not show copied as read.
    for (int r = 0; r < list.GetItemCount(); ++r) {
        list.SetItemInt(r, list.RowStateColumn(), kRowModified);
        if (edited && r % 2 == 0)
            list.SetItemText(r, 2, std::string(list.GetItemText(r, 2)) + " 追記"_sj);
    }
    const std::string saved = scratch + "/saved.csv";
    const ListSaveResult save = SaveAddressListFile(list, {path, saved, false, false});
    if (!save.ok)
        return "the list could not be saved: " + save.message;
    std::string written;
    if (!ReadWholeFile(saved, written))
        return {};
    if (encoding == TextEncoding::Cp932 && TakenForByteOrderMark(written))
        return "the saved list begins with bytes the load takes for a byte-order mark";
    // A list is written back in the encoding it was read in (UTF-8 may gain its mark, EUC-JP
    // that the edits made read as Shift-JIS is written so).
    TextEncoding writtenEncoding = TextEncoding::Cp932;
    if (!ReadTextFileDecoded(saved, written, writtenEncoding, StandIn::Question, unmapped))
        return {};
    const bool utf8 = encoding == TextEncoding::Utf8 || encoding == TextEncoding::Utf8Bom;
    const bool sameFamily = writtenEncoding == encoding ||
                            (utf8 && (writtenEncoding == TextEncoding::Utf8 || writtenEncoding == TextEncoding::Utf8Bom)) ||
                            (encoding == TextEncoding::EucJp && writtenEncoding == TextEncoding::Cp932);
    if (!sameFamily)
        return encoding == TextEncoding::Cp932 ? std::string() : "the saved list reads in another encoding than it was read in";
    AddressListModel again;
    CProject same = project;
    InitFuzzList(again, same);
    same.m_csvCol = project.m_csvCol;
    same.m_csvItem = list.CsvOrder;
    const CsvLoadResult reloaded = LoadAddressList(saved, again, separator, same, kReadBaseList);
    if (reloaded.refused) {
        // The reload pins the order the load found, where the load judged the separator with the
        // order unknown. A save keeps the cells the user did not change as they stood: where the
        // file as it was is refused too with that order pinned, the save changed nothing.
        AddressListModel asItWas;
        CProject pinned = same;
        InitFuzzList(asItWas, pinned);
        pinned.m_csvCol = same.m_csvCol;
        pinned.m_csvItem = same.m_csvItem;
        if (LoadAddressList(path, asItWas, separator, pinned, kReadBaseList).refused)
            return {};
        // Where the lines the user did not touch tip the judgement whatever form the edited
        // cells take, the save says so, naming the separator the next load finds.
        if (edited && save.reading.otherSeparator && !save.warning.empty())
            return {};
        return "the saved list is refused at its next load: " + (reloaded.warnings.empty() ? std::string() : reloaded.warnings.back());
    }
    // Where the quotes an edit needs pair with an open quote of a line the user did not touch,
    // whatever form the cells take, the save says so.
    if (edited && !save.reading.asTheList && !save.warning.empty())
        return {};
    const auto before = ListRows(list);
    const auto after = ListRows(again);
    for (std::size_t r = 0; r < std::max(before.size(), after.size()); ++r) {
        if (r < before.size() && r < after.size() && before[r] == after[r])
            continue;
        std::string fault = "the saved list reads back as other rows; row " + std::to_string(r) + ":";
        for (const auto* rows : {&before, &after}) {
            fault += "\n ";
            if (r < rows->size())
                for (const std::string& cell : (*rows)[r])
                    fault += " [" + cell + "]";
        }
        return fault;
    }
    return {};
}

// The input as a list of either separator, as loaded and with names edited: a list file is
// loaded with the separator its project names, whatever separator its lines have.
inline std::string RunListInput(std::string_view input, const std::string& scratch)
{
    for (const bool edited : {false, true})
        for (const char separator : {',', '\t'})
            if (std::string fault = RunListInputWith(input, separator, scratch, edited); !fault.empty())
                return Format("separator %02X%s: ", static_cast<unsigned>(separator), edited ? ", names edited" : "") + fault;
    return {};
}

} // namespace brl::fuzz
