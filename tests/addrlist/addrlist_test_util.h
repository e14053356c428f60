// Small helpers shared by the address-list tests.
#pragma once

#include "addrlist/address_list_model.h"
#include "core/project_record.h"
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

inline std::string DataFile(const std::string& name)
{
    return TestDataDir() + "/addrlist/" + name;
}

} // namespace brl::test
