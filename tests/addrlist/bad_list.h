// A large address list as spreadsheets and hand edits leave it, for the reader's tests: long
// notes with line breaks inside, stray quotes and NUL bytes scattered through its rows.
#pragma once

#include "platform/sjis_literal.h"

#include <algorithm>
#include <string>
#include <vector>

namespace brl::test {

struct BadList {
    std::string bytes;                         // CP932, with the line ends asked for
    std::vector<std::string> wholeAddresses;   // the rows nothing is wrong with, in file order
    std::vector<std::string> skippedAddresses; // rows that cannot be read (a long cell, a NUL)
    std::vector<std::string> quoteAddresses;   // rows with a stray quote: read whole all the same
    std::vector<std::string> cellAddresses;    // rows inside a quoted cell: text of that cell
    std::vector<int> badLines;                 // file lines (from 1) named: where the named rows start, and
                                               // every line of a cell that holds rows
};

inline std::string BadListAddress(int row)
{
    return "member" + std::to_string(row) + "@example.jp";
}

// `rows` rows of address, name and one comment, each line ended by `eol`. Row 500 holds a
// 10 MB note; every 997th row after it a note of 65 KB or 78 KB, with line breaks (LF inside,
// as spreadsheets write them, ending in one) or without. Of every `period` rows, one has a
// stray quote that begins a field (before its name, or before its address), one a quote
// inside its name (O"Brien) or at its end, one a NUL byte, and one a quote left open in its
// comment that a cell 10 rows later closes (an inch mark, or a quoted cell that begins with a
// comma): a spreadsheet reads the rows between as lines of that one cell, and so does the
// loader, which names the cell's lines; where a quote that opens no cell comes first (a
// long note's), the opening quote is a stray one and the rows between are rows.
inline BadList MakeBadList(int rows, int period = 1009, const std::string& eol = "\r\n")
{
    BadList list;
    list.bytes.reserve(static_cast<std::size_t>(rows) * 48 + (24u << 20));
    const char lineEnd = eol == "\r" ? '\r' : '\n';
    int line = 1;
    int notes = 0;
    int foldEnd = -1;
    bool folded = false;   // the rows up to foldEnd are lines of the cell the fold opened
    int foldLine = 0;   // the row that opened it
    auto quoteBearing = [&](int r) { return r % 997 == 500 || r % period == 17; };
    for (int i = 0; i < rows; ++i) {
        const std::string address = BadListAddress(i);
        const std::string name = "会員"_sj + std::to_string(i);
        const std::string comment = "c" + std::to_string(i);
        std::string record;
        enum { kWhole, kSkipped, kQuote } kind = kWhole;
        if (i == foldEnd) {
            record = address + "," + name + (i % 2 ? ",テレビ32\""_sj : ",\",東京都\""_sj);
        } else if (i % 997 == 500) {
            const std::size_t size = i == 500 ? std::size_t{10} << 20 : (notes % 2 ? 78 : 65) * std::size_t{1024};
            const bool breaks = i == 500 || notes % 4 < 2;
            ++notes;
            std::string note;
            while (note.size() < size) {
                note += "ご要望: \"\"至急\"\" の件、担当者より折り返しご連絡します "_sj + std::to_string(note.size());
                note += breaks ? "\n" : " ";
            }
            record = address + "," + name + ",\"" + note + "\"";
            kind = kSkipped;
        } else if (i % period == 17) {
            switch ((i / period) % 4) {
            case 0: record = address + ",\"" + name + "," + comment; kind = kQuote; break;   // opened, never closed
            case 1: record = address + "," + name + "\"Jr," + comment; break;               // inside a name
            case 2: record = address + "," + name + "\"," + comment; break;                 // at the end of a name
            default: record = "\"" + address + "," + name + "," + comment; kind = kQuote; break;   // before the address
            }
        } else if (i % period == 29) {
            record = address + "," + name + std::string(1, '\0') + "," + comment;
            kind = kSkipped;
        } else if (i % period == 41 && foldEnd < i) {
            record = address + "," + name + ",\"M" + std::to_string(i);
            kind = kQuote;
            foldEnd = i + 10;
            folded = foldEnd < rows;
            for (int r = i + 1; r < foldEnd; ++r)
                folded = folded && !quoteBearing(r);
            foldLine = i;
        } else {
            record = address + "," + name + "," + comment;
        }
        list.bytes += record;
        list.bytes += eol;
        const int lines = 1 + static_cast<int>(std::count(record.begin(), record.end(), lineEnd));
        if (folded && i > foldLine && i <= foldEnd) {
            // A line of the fold's cell: its address is no recipient; the cell's lines are named.
            list.cellAddresses.push_back(address);
            for (int l = line; l < line + lines; ++l)
                list.badLines.push_back(l);
            folded = i < foldEnd;
            line += lines;
            continue;
        }
        if (kind == kWhole) {
            list.wholeAddresses.push_back(address);
        } else {
            list.badLines.push_back(line);
            (kind == kSkipped ? list.skippedAddresses : list.quoteAddresses).push_back(address);
        }
        line += lines;
    }
    return list;
}

// The file lines a load warning names: the numbers before "行目", a range of lines giving
// each of its lines ("3, 17～19, 501 行目…").
inline std::vector<int> LinesNamedIn(const std::string& warning)
{
    std::vector<int> lines;
    const std::size_t end = warning.find(" 行目"_sjv);
    if (end == std::string::npos)
        return lines;
    const std::string_view through = "～"_sjv;
    std::size_t pos = 0;
    while (pos < end) {
        std::size_t used = 0;
        const int first = std::stoi(warning.substr(pos, end - pos), &used);
        pos += used;
        int last = first;
        if (warning.compare(pos, through.size(), through) == 0) {
            pos += through.size();
            last = std::stoi(warning.substr(pos, end - pos), &used);
            pos += used;
        }
        for (int line = first; line <= last; ++line)
            lines.push_back(line);
        while (pos < end && (warning[pos] == ',' || warning[pos] == ' '))
            ++pos;
    }
    return lines;
}

} // namespace brl::test
