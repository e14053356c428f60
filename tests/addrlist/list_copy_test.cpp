// Rows copied through the text copy list and exported as CSV lines.
#include "addrlist/list_copy.h"

#include "addrlist/address_list_model.h"
#include "platform/sjis_literal.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

TEST(ListCopy, CopyLinesSplitIntoNameAddressAndComments)
{
    struct Case {
        std::string line;
        std::string name, address;
        std::vector<std::string> comments;
    };
    const Case cases[] = {
        {"山田\ttaro@example.jp"_sj, "山田"_sj, "taro@example.jp", {}},
        {"\ta@b.jp\t\tc2", "", "a@b.jp", {"", "c2"}},
        {"name only", "name only", "", {}},
        // The last field is the address: nothing of a line end may stick to it.
        {"表\tz@example.jp"_sj, "表"_sj, "z@example.jp", {}},
    };
    for (const Case& c : cases) {
        ListItemFields record;
        record.comments = {"stale"};
        ParseCopyLine(c.line, record);
        EXPECT_EQ(record.name, c.name) << c.line;
        EXPECT_EQ(record.address, c.address) << c.line;
        EXPECT_EQ(record.comments, c.comments) << c.line;
    }

    std::string many = "n\ta";
    for (int i = 0; i < 100; ++i)
        many += "\t" + std::to_string(i);
    ListItemFields record;
    ParseCopyLine(many, record);
    ASSERT_EQ(record.comments.size(), static_cast<std::size_t>(kMaxCopyComments));
    EXPECT_EQ(record.comments.back(), "95");

    bool found = true;
    EXPECT_EQ(GetTabField("a\tb\tc", 2, &found), "c");
    EXPECT_TRUE(found);
    EXPECT_EQ(GetTabField("a\tb", 2, &found), "");
    EXPECT_FALSE(found);
}

// A CSV list's selected rows copy name, address and every comment; a cell holding a TAB or
// a line break stays one row, and the line reads back into the same record.
TEST(ListCopy, SelectedRowsOfACsvListCopyAsOneLineEach)
{
    AddressListModel list;
    list.InitAddressList(21000, 1, 2);
    list.AppendRow({"", "", "鈴木"_sj, "s@example.jp", "一行目\r\n二行目"_sj, "a\tb", "7", "3", ""});
    list.AppendRow({"", "", "佐藤"_sj, "t@example.jp", "x", "y", "8", "4", ""});
    list.SetSelected(0, true);
    const std::string text = FormatSelectedCopyRows(list, ListCopyKind::kCsvList);
    EXPECT_EQ(text, "鈴木\ts@example.jp\t一行目  二行目\ta b\r\n"_sj);

    ListItemFields record;
    ParseCopyLine(std::string_view(text).substr(0, text.size() - 2), record);
    EXPECT_EQ(record.address, "s@example.jp");
    EXPECT_EQ(record.comments.size(), 2u);
}

TEST(ListCopy, ExportQuotesNamesAndFurtherColumnsButNotTheAddress)
{
    AddressListModel csv;
    csv.InitAddressList(21000, 1, 1);
    csv.AppendRow({"", "", "山田,太郎"_sj, "odd,address@example.jp", "メモ,1"_sj, "9", "5", "E"});
    EXPECT_EQ(FormatExportCsv(csv, ListCopyKind::kCsvList, ','),
              "\"山田,太郎\",odd,address@example.jp,\"メモ,1\"\r\n"_sj);
    // With TAB as the separator nothing of that row needs quotes.
    EXPECT_EQ(FormatExportCsv(csv, ListCopyKind::kCsvList, '\t'), "山田,太郎\todd,address@example.jp\tメモ,1\r\n"_sj);

    AddressListModel notSend;
    notSend.InitForList(kNotSendListId);
    notSend.AppendRow({"", "n@example.jp", "CSV File", "", ""});
    notSend.AppendRow({"名"_sj, "m@example.jp", "12:00 01/02/2026", "", ""});
    int rows = 0;
    EXPECT_EQ(FormatExportCsv(notSend, ListCopyKind::kNotSend, ',', &rows),
              ",n@example.jp\r\n名,m@example.jp\r\n"_sj);
    EXPECT_EQ(rows, 2);

    AddressListModel box;
    box.InitForList(kSendBoxListId);
    box.SetupSendBoxColumns(2);
    box.AppendRow({"宛先"_sj, "b@example.jp", "c1", "c2"});
    EXPECT_EQ(FormatExportCsv(box, ListCopyKind::kSendBox, ','), "宛先,b@example.jp,c1,c2\r\n"_sj);
}

} // namespace
} // namespace brl
