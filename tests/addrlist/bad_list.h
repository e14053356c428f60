// A large address list as spreadsheets and hand edits leave it, for the reader's tests: long
// notes with line breaks inside, stray quotes and NUL bytes scattered through its rows.
#pragma once

#include "platform/sjis_literal.h"

#include <algorithm>
#include <string>
#include <vector>

namespace brl::test {

struct BadList {
    std::string bytes;                       // CP932, CR LF
    std::vector<std::string> wholeAddresses; // the rows nothing is wrong with, in file order
    std::vector<std::string> skippedAddresses; // rows that cannot be read (a long cell, a NUL)
    std::vector<std::string> quoteAddresses; // rows with a stray quote: read as far as they go
    int addressesTakenApart = 0;             // of those, rows whose quote is before the address
    std::vector<int> badLines;               // file lines (from 1) where the damaged rows start
};

inline std::string BadListAddress(int row)
{
    return "member" + std::to_string(row) + "@example.jp";
}

// `rows` rows of address, name and one comment. Row 500 holds a 10 MB note; every 997th row
// after it a note of 65 KB or 78 KB, with line breaks (LF inside, as spreadsheets write
// them, ending in one) or without; every 1009th row a stray quote of one of four kinds;
// every 1013th row a NUL byte.
inline BadList MakeBadList(int rows)
{
    BadList list;
    list.bytes.reserve(static_cast<std::size_t>(rows) * 48 + (24u << 20));
    int line = 1;
    int notes = 0;
    for (int i = 0; i < rows; ++i) {
        const std::string address = BadListAddress(i);
        const std::string name = "会員"_sj + std::to_string(i);
        std::string record;
        enum { kWhole, kSkipped, kQuote } kind = kWhole;
        if (i % 997 == 500) {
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
        } else if (i % 1009 == 17) {
            switch ((i / 1009) % 4) {
            case 0: record = address + ",\"" + name + ",c" + std::to_string(i); break;     // opened, never closed
            case 1: record = address + "," + name + "\"Jr,c" + std::to_string(i); break;   // inside a name
            case 2: record = address + "," + name + "\",c" + std::to_string(i); break;     // at the end of a name
            default:   // before the address
                record = "\"" + address + "," + name + ",c" + std::to_string(i);
                ++list.addressesTakenApart;
                break;
            }
            kind = kQuote;
        } else if (i % 1013 == 29) {
            record = address + "," + name + std::string(1, '\0') + ",c" + std::to_string(i);
            kind = kSkipped;
        } else {
            record = address + "," + name + ",c" + std::to_string(i);
        }
        list.bytes += record;
        list.bytes += "\r\n";
        if (kind == kWhole) {
            list.wholeAddresses.push_back(address);
        } else {
            list.badLines.push_back(line);
            (kind == kSkipped ? list.skippedAddresses : list.quoteAddresses).push_back(address);
        }
        line += 1 + static_cast<int>(std::count(record.begin(), record.end(), '\n'));
    }
    return list;
}

// The file lines a load warning names: the numbers before "行目" ("3, 17, 501 行目…").
inline std::vector<int> LinesNamedIn(const std::string& warning)
{
    std::vector<int> lines;
    const std::size_t end = warning.find(" 行目"_sjv);
    if (end == std::string::npos)
        return lines;
    std::size_t pos = 0;
    while (pos < end) {
        std::size_t used = 0;
        lines.push_back(std::stoi(warning.substr(pos, end - pos), &used));
        pos += used;
        while (pos < end && (warning[pos] == ',' || warning[pos] == ' '))
            ++pos;
    }
    return lines;
}

} // namespace brl::test
