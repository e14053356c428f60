// Small helpers shared by the address-list tests.
#pragma once

#include "addrlist/address_list_model.h"
#include "core/project_record.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <string>
#include <vector>

namespace brl::test {

// A fresh project record with the working defaults (CsvCol -1, CsvItem -1, Uniq, Nsnd).
inline CProject FreshProject(const std::string& file = {})
{
    CProject p;
    p.Init("", "", "", "");
    p.m_name = "P1";
    p.m_file = file;
    p.m_csv = 1;
    return p;
}

// A CSV address-list slot.
inline void InitCsvSlot(AddressListModel& list, int comments = 0)
{
    list.InitForList(kFirstSlotListId);
    list.InitAddressList(kFirstSlotListId, 1, comments);
}

// The visible cells of a row (columns 1 to the last), as strings.
inline std::vector<std::string> RowCells(const AddressListModel& list, int row)
{
    std::vector<std::string> cells;
    for (int c = 1; c < list.ColumnCount(); ++c)
        cells.emplace_back(list.GetItemText(row, c));
    return cells;
}

inline std::string Addr(const AddressListModel& list, int row)
{
    return std::string(list.GetItemText(row, 3));
}

inline std::vector<std::string> Addresses(const AddressListModel& list)
{
    std::vector<std::string> out;
    for (int r = 0; r < list.GetItemCount(); ++r)
        out.push_back(Addr(list, r));
    return out;
}

// Five members ("会員<i>", member<i>@example.jp) separated by `sep`, each with a note over lines
// whose lines have another list's shape: "旧担当<i><noteSep>old<i>-a@example.jp<noteSep>営業".
// The note lines are the file lines 2-4, 6-8, 10-12, 14-16 and 18-20.
inline std::string NotesList(char sep, char noteSep)
{
    std::string bytes;
    for (int i = 1; i <= 5; ++i) {
        const std::string n = std::to_string(i);
        bytes += "会員"_sj + n + sep + "member" + n + "@example.jp" + sep + "\"担当替え"_sj;
        for (const char* k : {"a", "b", "c"})
            bytes += "\r\n旧担当"_sj + n + noteSep + "old" + n + "-" + k + "@example.jp" + noteSep + "営業"_sj;
        bytes += "\"\r\n";
    }
    return bytes;
}

inline std::string DataFile(const std::string& name)
{
    return TestDataDir() + "/addrlist/" + name;
}

} // namespace brl::test
