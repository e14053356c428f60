// Reading address-list CSV files: rows, bookkeeping, order detection, duplicates, merge
// files, back.csv, and the corpus of broken files.
#include "addrlist/address_list_model.h"
#include "addrlist/csv_format.h"
#include "addrlist/csv_loader.h"
#include "core/file_helpers.h"
#include "core/written_text.h"
#include "platform/file_state.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/addrlist/addrlist_test_util.h"
#include "tests/addrlist/bad_list.h"
#include "tests/fuzz/list_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

namespace brl {
namespace {

using test::Addresses;
using V = std::vector<std::string>;

class CsvLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = home.Root() + "/list";
        std::filesystem::create_directories(folder);
        test::InitCsvSlot(list);
        list.ListFolder = folder;
    }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = folder + "/" + name;
        test::WriteFileBytes(path, bytes);
        return path;
    }

    CsvLoadResult Load(const std::string& path, int mode = kReadBaseList)
    {
        return LoadAddressList(path, list, GetCsvSeparator(project), project, mode);
    }

    test::TempHome home;
    std::string folder;
    AddressListModel list;
    CProject project = test::FreshProject();
};

TEST_F(CsvLoaderTest, HeaderRowNameFirstWithBookkeeping)
{
    const std::string path = test::DataFile("header_name_first.csv");
    project.m_file = path;
    project.m_tIndx = 1;
    project.m_csvCol = 2;
    const CsvLoadResult r = Load(path);
    ASSERT_TRUE(r.fileRead);
    EXPECT_TRUE(r.warnings.empty());

    // Captions come from the header; the name-first order swaps name and address.
    EXPECT_EQ(list.Column(2).caption, "氏名"_sj);
    EXPECT_EQ(list.Column(3).caption, "メール"_sj);
    EXPECT_EQ(list.Column(4).caption, "会社"_sj);
    EXPECT_EQ(list.Column(5).caption, "部署"_sj);
    EXPECT_EQ(list.CsvOrder, 1);

    // The duplicate on line 3 and the empty line 4 leave their line numbers free.
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(test::RowCells(list, 0),
              (V{"", "山田 太郎"_sj, "taro@example.co.jp", "山田商事"_sj, "営業"_sj, "1", "1", "0"}));
    EXPECT_EQ(test::RowCells(list, 1), (V{"", "鈴木, 花子"_sj, "hanako@example.jp", "", "総務"_sj, "2", "2", "0"}));
    EXPECT_EQ(test::RowCells(list, 2), (V{"", "佐藤"_sj, "sato@example.com", "", "", "5", "5", "0"}));
    EXPECT_EQ(list.LineCount, 6);
    EXPECT_EQ(list.GetImage(0), kImageOrdinaryRow);
    EXPECT_EQ(list.Changed, 0);   // a fresh load is not a change

    // back.csv is a byte copy of the file, and the list file time is taken.
    EXPECT_EQ(test::ReadFileBytes(folder + "/back.csv"), test::ReadFileBytes(path));
    EXPECT_GT(list.ListFileTime, 0);

    // Rebuilding an unchanged row keeps the field beyond the comments.
    EXPECT_EQ(BuildCsvLine(list, 0, "山田 太郎,taro@example.co.jp,山田商事,営業,x1\r\n"_sj),
              std::string("山田 太郎,taro@example.co.jp,山田商事,営業,x1\r\n"_sj));
}

TEST_F(CsvLoaderTest, OrderDetection)
{
    struct Case {
        const char* text;
        int order;
        const char* address;
    } cases[] = {
        {"name,a@example.jp\r\n", 1, "a@example.jp"},
        {"a@example.jp,name\r\n", 0, "a@example.jp"},
        {"foo,bar\r\n", 0, "foo"},                         // nothing recognisable: address first
        {"\r\nname,a@example.jp\r\n", 1, "a@example.jp"},  // an empty first line decides nothing
    };
    for (const auto& c : cases) {
        project.m_csvItem = -1;
        Load(Write("order.csv", c.text));
        EXPECT_EQ(list.CsvOrder, c.order) << c.text;
        ASSERT_EQ(list.GetItemCount(), 1) << c.text;
        EXPECT_EQ(test::Addr(list, 0), c.address) << c.text;
    }
    // The most common shape: a header line without an address, not marked as a header. The
    // order comes from the first line that holds an address; the header line is a row whose
    // "address" the send leaves out.
    project.m_csvItem = -1;
    Load(Write("order.csv", "名前,メールアドレス,会社名\r\n山田,yamada@example.jp,A社\r\n鈴木,suzuki@example.jp,B社\r\n"_sj));
    EXPECT_EQ(list.CsvOrder, 1);
    EXPECT_EQ(Addresses(list), (V{"メールアドレス"_sj, "yamada@example.jp", "suzuki@example.jp"}));
    EXPECT_EQ(list.GetItemText(1, 2), "山田"_sj);

    // A fixed order is not detected again.
    project.m_csvItem = 1;
    Load(Write("fixed.csv", "a@example.jp,name\r\n"));
    EXPECT_EQ(test::Addr(list, 0), "name");
}

TEST_F(CsvLoaderTest, QuotedNamesAndMissingComments)
{
    project.m_csvCol = 2;
    Load(Write("q.csv", "\"a, b\",x@y.jp\r\nsay \"hi\",z@y.jp,c1\r\n"));
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemText(0, 2), "a, b");
    EXPECT_EQ(list.GetItemText(0, 4), "");
    EXPECT_EQ(list.GetItemText(0, 5), "");
    EXPECT_EQ(list.GetItemText(1, 2), "say \"hi\"");
    EXPECT_EQ(list.GetItemText(1, 4), "c1");
}

TEST_F(CsvLoaderTest, CommentColumnsCountedFromTheFile)
{
    project.m_csvCol = -1;
    Load(Write("c.csv", "a@example.jp,n,c1,c2,c3\r\nb@example.jp,m\r\n"));
    EXPECT_EQ(project.m_csvCol, 3);
    EXPECT_EQ(list.CommentColumns, 3);
    EXPECT_EQ(list.ColumnCount(), 10);
    EXPECT_EQ(list.GetItemText(0, 6), "c3");
    EXPECT_EQ(list.GetItemInt(1, list.LineNumberColumn()), 1);

    // Very wide files show the first 100 comment columns; the rest stays in the file.
    std::string wide = "a@example.jp,n";
    for (int i = 1; i <= 120; ++i)
        wide += ",c" + std::to_string(i);
    project.m_csvCol = -1;
    Load(Write("wide.csv", wide + "\r\n"));
    EXPECT_EQ(list.CommentColumns, kMaxCommentColumns);
    EXPECT_EQ(list.GetItemText(0, 3 + kMaxCommentColumns), "c100");
    EXPECT_EQ(BuildCsvLine(list, 0, wide), wide + "\r\n");
}

TEST_F(CsvLoaderTest, DuplicatesDroppedOrMarked)
{
    const std::string path = Write("d.csv", "a@example.jp,1\r\nA@example.jp,2\r\na@example.jp,3\r\n");
    Load(path);
    // Addresses differing only in case are different addresses.
    EXPECT_EQ(Addresses(list), (V{"a@example.jp", "A@example.jp"}));

    list.ShowAllMode = 1;
    Load(path);
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetImage(2), kImageExcludedRow);
    EXPECT_EQ(list.GetItemText(2, 1), "U");
    EXPECT_EQ(list.GetItemInt(2, list.LineNumberColumn()), 2);

    project.m_uniq = 0;
    list.ShowAllMode = 0;
    Load(path);
    EXPECT_EQ(list.GetItemCount(), 3);
}

TEST_F(CsvLoaderTest, AddedAndRemovalMergeFiles)
{
    Load(Write("base.csv", "a@example.jp,A\r\nb@example.jp,B\r\n"));
    const std::string added = Write("add.csv", "c@example.jp,C\r\na@example.jp,dup\r\nd@example.jp,D\r\n");
    Load(added, kReadAddedMerge);
    EXPECT_EQ(Addresses(list), (V{"a@example.jp", "b@example.jp", "c@example.jp", "d@example.jp"}));
    EXPECT_EQ(list.GetItemText(2, 1), "m");
    // Rows from merge files carry the line numbers of their own file.
    EXPECT_EQ(list.GetItemInt(3, list.LineNumberColumn()), 2);
    // The base list's line count stays that of the base file.
    EXPECT_EQ(list.LineCount, 2);

    // A removal file removes every row with its address, merge rows included.
    const std::string removal = Write("rm.csv", "c@example.jp\r\nb@example.jp,x\r\nzz@example.jp\r\n");
    Load(removal, kReadRemovalMerge);
    EXPECT_EQ(Addresses(list), (V{"a@example.jp", "d@example.jp"}));

    // In show-all mode the rows stay, marked "M".
    list.ShowAllMode = 1;
    Load(Write("base.csv", "a@example.jp,A\r\nb@example.jp,B\r\n"));
    Load(removal, kReadRemovalMerge);
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemText(1, 1), "M");
    EXPECT_EQ(list.GetImage(1), kImageExcludedRow);
    EXPECT_EQ(list.GetItemText(0, 1), "");
}

// Addresses with doubled quotes are decoded into a buffer that the next row reuses; the
// duplicate check and the removal merge must still know every earlier address.
TEST_F(CsvLoaderTest, DecodedAddressesStayKnownToDuplicatesAndRemovals)
{
    const std::string path = test::DataFile("decoded_addresses.csv");
    const V decoded{"a\"@example.jp", "b\"@example.jp", "a-much-longer-name\"@example.jp",
                    "an-even-much-longer-name-that-grows\"@example.jp"};
    project.m_uniq = 1;
    Load(path);
    EXPECT_EQ(Addresses(list), decoded);

    // The same file as a removal file removes every row.
    Load(path, kReadRemovalMerge);
    EXPECT_EQ(Addresses(list), V{});
}

TEST_F(CsvLoaderTest, LfOnlyFileLoadsLineByLine)
{
    const std::string path = test::DataFile("lf_only.csv");
    project.m_csvCol = 1;
    Load(path);
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(test::RowCells(list, 2), (V{"", "Ｃさん"_sj, "c@example.jp", "c3", "2", "2", "0"}));
    EXPECT_EQ(test::ReadFileBytes(folder + "/back.csv"), test::ReadFileBytes(path));
}

TEST_F(CsvLoaderTest, ALineBreakInsideAQuotedCellStaysInTheCell)
{
    // The save quotes a multi-line comment; LF and CR LF files must both read it back whole.
    for (const char* br : {"\n", "\r\n"}) {
        SCOPED_TRACE(br);
        project.m_csvCol = 1;
        const std::string b = br;
        Load(Write("cell.csv", "A,a@x.jp,\"l1" + b + "l2\"" + b + "B,b@x.jp,x" + b));
        ASSERT_EQ(list.GetItemCount(), 2);
        EXPECT_EQ(list.GetItemText(0, 4), "l1" + b + "l2");
        EXPECT_EQ(list.GetItemText(1, 3), "b@x.jp");
        EXPECT_EQ(list.GetItemInt(1, list.LineNumberColumn()), 1);
    }
}

TEST_F(CsvLoaderTest, MixedLineEndsLoadLineByLine)
{
    // A CR LF list to which lines were appended with LF only.
    project.m_csvCol = 1;
    Load(Write("mixed.csv", "a@example.jp,A,1\r\nb@example.jp,B,2\nc@example.jp,\"C\nc\",3\nd@example.jp,D,4\n"));
    EXPECT_EQ(Addresses(list), (V{"a@example.jp", "b@example.jp", "c@example.jp", "d@example.jp"}));
    EXPECT_EQ(list.GetItemText(2, 2), "C\nc");
    EXPECT_EQ(list.GetItemInt(3, list.LineNumberColumn()), 3);
    EXPECT_EQ(list.LineCount, 4);

    // A CR list with LFs after a line's CR (lines joined from a CR LF file and an LF one):
    // they belong to the line break, not to the address of the next row.
    Load(Write("mixed_cr.csv", "a@example.jp,A,1\rb@example.jp,B,2\r\n\nc@example.jp,C,3\r\n\n\n"));
    EXPECT_EQ(Addresses(list), (V{"a@example.jp", "b@example.jp", "c@example.jp"}));
    EXPECT_EQ(list.GetItemInt(2, list.LineNumberColumn()), 2);
    EXPECT_EQ(list.LineCount, 3);
}

TEST_F(CsvLoaderTest, MissingFileLeavesListEmptyWithoutBackup)
{
    test::WriteFileBytes(folder + "/back.csv", "stale");
    list.AppendRow({"", "", "old", "old@example.jp"});
    const CsvLoadResult r = Load(folder + "/missing.csv");
    EXPECT_FALSE(r.fileRead);
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.ListFileTime, -1);
    EXPECT_FALSE(std::filesystem::exists(folder + "/back.csv"));

    // A missing merge file changes nothing.
    Load(Write("base.csv", "a@example.jp\r\n"));
    Load(folder + "/missing.csv", kReadAddedMerge);
    EXPECT_EQ(list.GetItemCount(), 1);
}

// A load keeps back.csv as it lies where it is still the copy the load would make (the program
// wrote it, nobody touched it since, and the list holds the same bytes): neither it nor the
// record of the files the program wrote is put anew, as at every start with an unchanged list.
// Whatever differs gets a fresh copy that the save may read as written.
TEST_F(CsvLoaderTest, BackCopyStaysWhileItIsTheCopyALoadWouldMake)
{
    SetDataFolderPath(home.DataHome());
    LoadWrittenTextRecord();
    std::filesystem::create_directories(home.DataHome());
    const std::string record = home.DataHome() + "/" + kWrittenTextFileName;
    const std::string back = folder + "/back.csv";
    const std::string first = "a@example.jp,\x88\xa2\x8f\x5c\r\nb@example.jp,\x83\x7c\r\n";
    const std::string other = "a@example.jp,\x88\xa2\x8f\x5c\r\nc@example.jp,\x83\x7c\r\n";
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> between;   // after the first load
        bool kept;
        std::string list;   // the list's bytes at the second load
    } cases[] = {
        {"nothing changed", [](const std::string&) {}, true, first},
        {"list changed, same size", [&](const std::string& path) { test::WriteFileBytes(path, other); }, false, other},
        {"list grown", [&](const std::string& path) { test::WriteFileBytes(path, first + "d@example.jp\r\n"); }, false,
         first + "d@example.jp\r\n"},
        {"back.csv changed by another hand, same size", [&](const std::string&) { test::WriteFileBytes(back, other); },
         false, first},
        // The same bytes put back by another hand: no longer what the program wrote.
        {"back.csv written again with its own bytes",
         [&](const std::string&) {
             std::filesystem::remove(back);
             test::WriteFileBytes(back, first);
         },
         false, first},
        {"back.csv gone", [&](const std::string&) { std::filesystem::remove(back); }, false, first},
        {"back.csv emptied", [&](const std::string&) { test::WriteFileBytes(back, ""); }, false, first},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("keep.csv", first);
        ASSERT_TRUE(Load(path).fileRead);
        ASSERT_EQ(test::ReadFileBytes(back), first);
        c.between(path);
        FileState backBefore, backAfter, recordBefore, recordAfter;
        const bool backThere = GetFileState(back, backBefore);
        ASSERT_TRUE(GetFileState(record, recordBefore));
        ASSERT_TRUE(Load(path).fileRead);
        EXPECT_EQ(list.GetItemCount(), static_cast<int>(std::count(c.list.begin(), c.list.end(), '\n')));
        EXPECT_EQ(test::ReadFileBytes(back), c.list);
        ASSERT_TRUE(GetFileState(back, backAfter));
        ASSERT_TRUE(GetFileState(record, recordAfter));
        EXPECT_EQ(backThere && backAfter == backBefore, c.kept);
        EXPECT_EQ(recordAfter == recordBefore, c.kept);
        // The save reads the copy as the program wrote it, without a guess.
        EXPECT_EQ(WrittenTextEncoding(back, c.list), TextEncoding::Cp932);
    }
    // A list that cannot be read any more leaves no copy behind, kept or not.
    const std::string path = Write("keep.csv", first);
    ASSERT_TRUE(Load(path).fileRead);
    std::filesystem::remove(path);
    EXPECT_FALSE(Load(path).fileRead);
    EXPECT_FALSE(std::filesystem::exists(back));
    SetDataFolderPath("");
    LoadWrittenTextRecord();
}

TEST_F(CsvLoaderTest, AListNamedBackCsvInItsOwnFolderSurvives)
{
    const std::string path = Write("back.csv", "a@example.jp,A\r\n");
    Load(path);
    EXPECT_EQ(Addresses(list), (V{"a@example.jp"}));
    EXPECT_EQ(test::ReadFileBytes(path), "a@example.jp,A\r\n");
}

TEST_F(CsvLoaderTest, StopRequestEndsBetweenLines)
{
    const std::string path = Write("s.csv", "a@example.jp\r\nb@example.jp\r\n");
    list.LoadState = kLoadStopRequested;
    const CsvLoadResult r = Load(path);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.LineCount, 0);
}

TEST_F(CsvLoaderTest, ReportsRemoteListsThroughTheFetcher)
{
    const std::string local = Write("remote_copy.csv", "r@example.jp,R\r\n");
    CsvLoadHooks hooks;
    std::string asked;
    hooks.fetchRemote = [&](const std::string& remote, std::string& out) {
        asked = remote;
        out = local;
        return true;
    };
    LoadAddressList("FTP://list/a.csv", list, ',', project, kReadBaseList, hooks);
    EXPECT_EQ(asked, "FTP://list/a.csv");
    EXPECT_EQ(Addresses(list), (V{"r@example.jp"}));
    // The downloaded copy is removed and a remote list has no back.csv.
    EXPECT_FALSE(std::filesystem::exists(local));
    EXPECT_FALSE(std::filesystem::exists(folder + "/back.csv"));
}

// Broken files load what they can, say why, and are never written to.
TEST_F(CsvLoaderTest, BrokenInputCorpus)
{
    struct Case {
        const char* file;
        std::vector<std::string> addresses;
        const char* warning;   // a part of the expected message
    } cases[] = {
        {"broken_quotes.csv", {"x@example.jp", "y@example.jp"}, "引用符"},
        {"binary.csv", {"ok1@example.jp", "\xFF\xFE\x80"}, "バイナリ"},
        {"utf8.csv", {"yamada@example.jp", "suzuki@example.jp"}, "UTF-8"},
        {"utf16.csv", {}, "UTF-16"},
    };
    for (const auto& c : cases) {
        const std::string path = test::DataFile(c.file);
        const std::string before = test::ReadFileBytes(path);
        project.m_csvItem = -1;
        project.m_csvCol = -1;
        const CsvLoadResult r = Load(path);
        EXPECT_EQ(Addresses(list), c.addresses) << c.file;
        ASSERT_EQ(r.warnings.size(), 1u) << c.file;
        EXPECT_NE(r.warnings[0].find(Utf8ToCp932(c.warning)), std::string::npos) << c.file;
        EXPECT_EQ(test::ReadFileBytes(path), before) << c.file;
    }
}

// A list saved as UTF-8, with or without a byte-order mark, loads decoded; what Shift-JIS
// cannot hold is named with its line, and the file is left as it was.
TEST_F(CsvLoaderTest, Utf8ListsLoadDecoded)
{
    const std::string rows = "y@example.jp,山田太郎,髙橋①\r\ns@example.jp,鈴木\r\ne@example.jp,絵文字😀と☃\r\n";
    for (const std::string& bytes : {"\xEF\xBB\xBF" + rows, rows}) {
        const std::string path = Write("utf8.csv", bytes);
        project.m_csvCol = -1;
        const CsvLoadResult r = Load(path);
        ASSERT_EQ(Addresses(list), (V{"y@example.jp", "s@example.jp", "e@example.jp"}));
        EXPECT_EQ(list.GetItemText(0, 2), "山田太郎"_sj);
        EXPECT_EQ(Cp932ToUtf8(list.GetItemText(0, 4)), "髙橋①");
        EXPECT_EQ(list.GetItemText(2, 2), "絵文字?と?"_sj);
        ASSERT_EQ(r.warnings.size(), 1u);
        EXPECT_NE(r.warnings[0].find("U+1F600 (3 行目)\nU+2603 (3 行目)"_sj), std::string::npos)
            << Cp932ToUtf8(r.warnings[0]);
        EXPECT_EQ(test::ReadFileBytes(path), bytes);
    }
}

// A UTF-8 list whose thousands of other bytes are good UTF-8 stays UTF-8 with one defect: each
// bad byte reads as '?', its row is named, every other name reads whole, and the file is
// left as it was.
TEST_F(CsvLoaderTest, AUtf8ListWithAStrayByteStaysUtf8)
{
    std::string rows;
    for (int n = 1; n <= 40; ++n)
        rows += "n" + std::to_string(n) + "@example.jp,山田太郎,東京都千代田区\r\n";
    // The rows are UTF-8, where no byte of a character past ASCII is an ASCII sign.
    const std::size_t row7 = rows.find("n7@");
    const std::size_t name7 = rows.find("太郎", row7);
    struct Case {
        const char* name;
        std::string bytes;
        int line;              // the row holding the defect
        std::string cell;      // its name as read
    } cases[] = {
        {"a lone 0x80", rows.substr(0, name7) + "\x80" + rows.substr(name7), 7, "山田?太郎"_sj},
        // A '?' for each byte that is no character.
        {"an overlong '/'", rows.substr(0, name7) + "\xC0\xAF" + rows.substr(name7), 7, "山田??太郎"_sj},
        {"a character cut at the end", rows + "n41@example.jp,山\xE7\x94", 41, "山??"_sj},
    };
    for (const Case& c : cases) {
        const std::string path = Write("damaged.csv", c.bytes);
        project.m_csvCol = -1;
        const CsvLoadResult r = Load(path);
        ASSERT_GE(list.GetItemCount(), 40) << c.name;
        for (int row = 0; row < list.GetItemCount(); ++row)
            EXPECT_EQ(list.GetItemText(row, 2), row + 1 == c.line ? c.cell : "山田太郎"_sj) << c.name << " row " << row;
        EXPECT_EQ(list.GetItemText(0, 4), "東京都千代田区"_sj) << c.name;
        ASSERT_EQ(r.warnings.size(), 1u) << c.name;
        EXPECT_EQ(r.warnings[0].rfind("名簿ファイルはUTF-8で書かれていたため"_sj, 0), 0u) << Cp932ToUtf8(r.warnings[0]);
        EXPECT_NE(r.warnings[0].find(Format("\n%d 行目にはUTF-8として読めないバイトがあるため"_sj, c.line)),
                  std::string::npos)
            << Cp932ToUtf8(r.warnings[0]);
        EXPECT_EQ(r.warnings[0].find("U+FFFD"), std::string::npos) << Cp932ToUtf8(r.warnings[0]);
        EXPECT_EQ(test::ReadFileBytes(path), c.bytes) << c.name;
    }
}

// Lists are told apart by the program's one text rule: Shift-JIS half-width katakana whose
// bytes are also two-byte UTF-8 stay Shift-JIS, and EUC-JP is read decoded.
TEST_F(CsvLoaderTest, ListsAreReadByTheProgramsTextRule)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string cell;
        const char* warning;   // the start of the one warning; null: none
    } cases[] = {
        // ﾖｼﾄｼ
        {"CP932 half-width katakana", "a@example.jp,\xD6\xBC\xC4\xBC\r\n", "\xD6\xBC\xC4\xBC", nullptr},
        {"EUC-JP", "a@example.jp,\xBB\xB3\xC5\xC4\xA4\xB5\xA4\xF3\r\n", "山田さん"_sj,
         "名簿ファイルはEUC-JPで書かれていたため"},
    };
    for (const Case& c : cases) {
        const std::string path = Write("rule.csv", c.bytes);
        const CsvLoadResult r = Load(path);
        ASSERT_EQ(Addresses(list), (V{"a@example.jp"})) << c.name;
        EXPECT_EQ(list.GetItemText(0, 2), c.cell) << c.name;
        if (c.warning) {
            ASSERT_EQ(r.warnings.size(), 1u) << c.name;
            EXPECT_EQ(r.warnings[0].rfind(Utf8ToCp932(c.warning), 0), 0u) << Cp932ToUtf8(r.warnings[0]);
        } else {
            EXPECT_TRUE(r.warnings.empty()) << c.name << ": " << Cp932ToUtf8(r.warnings.empty() ? "" : r.warnings[0]);
        }
        EXPECT_EQ(test::ReadFileBytes(path), c.bytes) << c.name;
    }
}

// A warning names every line it is about, each by the file line its record starts on: a
// cell with line breaks earlier in the file does not shift the numbers.
TEST_F(CsvLoaderTest, WarningsNameTheFileLinesOfTheirRecords)
{
    // Lines 1-3 hold one record, line 4 another.
    const std::string head = "a@example.jp,A,\"l1\nl2\r\nl3\"\r\nb@example.jp,B\r\n";
    const std::string nul("c@example.jp,\0C\r\n", 17);
    struct Case {
        std::string text;
        const char* warning;
    } cases[] = {
        {head + "c@example.jp,\"Cx\r\n", "5 行目の引用符"},
        {head + "c@example.jp,\"Cx\r\nd@example.jp\r\ne@example.jp,\"E\"x\r\n", "5, 7 行目の引用符"},
        // A quote that a later line closes well encloses one cell; lines of it that hold an
        // address are no rows, and the cell is named by its first and last line.
        {head + "c@example.jp,C,\"open\r\nd@example.jp,D\r\nend\",x\r\n", "5～7 行目は引用符(\")で囲まれた一つの項目"},
        // Also with its address in the other of the first two fields (the name first, in a
        // list of addresses first).
        {head + "c@example.jp,C,\"open\r\nD,d@example.jp\r\nend\",x\r\n", "5～7 行目は引用符(\")で囲まれた一つの項目"},
        {head + nul, "5 行目にバイナリデータ"},
        {head + nul + "d@example.jp,\"x\ny\"\r\n" + nul, "5, 8 行目にバイナリデータ"},
        {head + "c@example.jp," + std::string(kMaxListLineBytes, 'x') + "\r\n", "5 行目は長すぎる"},
    };
    for (const Case& c : cases) {
        const CsvLoadResult r = Load(Write("warn.csv", c.text));
        ASSERT_EQ(r.warnings.size(), 1u) << c.warning;
        EXPECT_EQ(r.warnings[0].rfind(Utf8ToCp932(c.warning), 0), 0u) << Cp932ToUtf8(r.warnings[0]);
        EXPECT_EQ(list.GetItemText(1, 3), "b@example.jp");
    }
    // A UTF-8 list names the characters Shift-JIS lacks by their file lines too.
    const CsvLoadResult r = Load(Write("warn.csv", head + "c@example.jp,絵文字😀\r\n"));
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_NE(r.warnings[0].find("U+1F600 (5 行目)"_sj), std::string::npos) << Cp932ToUtf8(r.warnings[0]);
}

// A quoted cell longer than the reader takes (a spreadsheet's long note, with line breaks
// inside or without) skips its own record, named by the file line it starts on; every row
// after it loads, wherever it stands in the file.
TEST_F(CsvLoaderTest, ALongCellSkipsOnlyItsOwnRecord)
{
    project.m_csvItem = 0;
    project.m_csvCol = 1;
    struct Size {
        const char* name;
        std::size_t bytes;
    } sizes[] = {{"65 KB", 65 * 1024}, {"78 KB", 78 * 1024}, {"10 MB", std::size_t{10} << 20}};
    for (const Size& size : sizes) {
        for (const char* br : {"", "\n", "\r\n"}) {
            // The note ends in its line break, as notes typed in a spreadsheet cell often do.
            std::string note;
            while (note.size() < size.bytes)
                note += "ご要望: \"\"至急\"\" の件 "_sj + std::to_string(note.size()) + (*br ? br : " ");
            for (int position : {0, 3, 6}) {
                SCOPED_TRACE(std::string(size.name) + " break " + std::to_string(std::strlen(br)) + " row " +
                             std::to_string(position));
                std::string text;
                V expected;
                for (int i = 0; i < 7; ++i) {
                    const std::string address = "u" + std::to_string(i) + "@example.jp";
                    if (i == position) {
                        text += address + ",Long,\"" + note + "\"\r\n";
                        continue;
                    }
                    text += address + ",\"U, " + std::to_string(i) + "\",c" + std::to_string(i) + "\r\n";
                    expected.push_back(address);
                }
                const CsvLoadResult r = Load(Write("long.csv", text));
                EXPECT_EQ(Addresses(list), expected);
                ASSERT_EQ(r.warnings.size(), 1u);
                EXPECT_EQ(r.warnings[0], Format("%d 行目は長すぎる(65536 バイト超)ため読み飛ばしました。"_sj, position + 1))
                    << Cp932ToUtf8(r.warnings[0]);
                // The rows keep the record numbers the save walks back.csv by.
                if (position < 6) {
                    EXPECT_EQ(list.GetItemInt(position, list.LineNumberColumn()), position + 1);
                }
            }
        }
    }
    // A note that fits loads whole, line breaks and all.
    std::string note;
    while (note.size() < kMaxListLineBytes - 200)
        note += "memo line\r\n";
    Load(Write("fits.csv", "a@example.jp,A,\"" + note + "\"\r\nb@example.jp,B,b\r\n"));
    EXPECT_EQ(Addresses(list), (V{"a@example.jp", "b@example.jp"}));
    EXPECT_EQ(list.GetItemText(0, 4), note);
}

// Lists with long notes, stray quotes, quotes that seem to close a cell rows later and NUL
// bytes scattered through them, with CR LF or CR line ends: every row that is not too long
// or binary loads once, and every damaged row is named by its file line. The first holds a
// million rows, one in a hundred damaged in each way.
TEST_F(CsvLoaderTest, ABadListLosesNoWholeRow)
{
    struct Case {
        int rows;
        int period;
        const char* eol;
    } cases[] = {{1000000, 100, "\r\n"}, {100000, 1009, "\r"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        const test::BadList bad = test::MakeBadList(c.rows, c.period, c.eol);
        project.m_csvItem = 0;
        project.m_csvCol = 1;
        const CsvLoadResult r = Load(Write("bad.csv", bad.bytes));

        std::map<std::string, int> loaded;
        for (const std::string& a : Addresses(list))
            ++loaded[a];
        V notOnce, skippedLoaded;
        for (const V* rows : {&bad.wholeAddresses, &bad.quoteAddresses})
            for (const std::string& a : *rows)
                if (loaded.count(a) == 0 || loaded[a] != 1)
                    notOnce.push_back(a);
        for (const V* rows : {&bad.skippedAddresses, &bad.cellAddresses})
            for (const std::string& a : *rows)
                if (loaded.count(a))
                    skippedLoaded.push_back(a);
        EXPECT_EQ(notOnce.size(), 0u) << "first: " << (notOnce.empty() ? "" : notOnce[0]);
        EXPECT_EQ(skippedLoaded, V{});
        EXPECT_EQ(static_cast<std::size_t>(list.GetItemCount()), bad.wholeAddresses.size() + bad.quoteAddresses.size());

        std::vector<int> named;
        for (const std::string& w : r.warnings) {
            const std::vector<int> lines = test::LinesNamedIn(w);
            named.insert(named.end(), lines.begin(), lines.end());
        }
        std::sort(named.begin(), named.end());
        EXPECT_EQ(named, bad.badLines);
    }
}

TEST_F(CsvLoaderTest, OverlongLinesAreSkipped)
{
    const std::string path = Write("long.csv", "a@example.jp,A\r\n" + std::string(kMaxListLineBytes + 10, 'x') +
                                                   "\r\nb@example.jp,B");
    const CsvLoadResult r = Load(path);
    EXPECT_EQ(Addresses(list), (V{"a@example.jp", "b@example.jp"}));
    EXPECT_EQ(list.GetItemInt(1, list.LineNumberColumn()), 2);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].rfind("2 ", 0), 0u);   // names the 1-based line
}

// The list reader's fuzz corpus (seeds and every find of scripts/fuzz.sh list_reader_fuzz):
// each file keeps the properties the fuzz target checks.
TEST_F(CsvLoaderTest, FuzzCorpusKeepsItsProperties)
{
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(test::DataFile("corpus"))) {
        EXPECT_EQ(fuzz::RunListInput(test::ReadFileBytes(e.path().string()), home.Root()), "") << e.path();
        ++files;
    }
    EXPECT_GT(files, 0);
}

} // namespace
} // namespace brl
