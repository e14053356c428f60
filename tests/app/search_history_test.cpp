// srchist.txt of the project search: the lines written, the lines read back (numbered places,
// cut lines, unknown keys), and a word added to the history once.
#include "app/search_history.h"

#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

TEST(SearchHistoryTest, WrittenAndReadBack)
{
    test::TempHome home;
    const std::string path = home.Root() + "/srchist.txt";
    SearchHistory history;
    history.lastWord = "会議"_sj;
    history.caseSensitive = true;
    history.equals = false;
    history.words = {"会議"_sj, "info", "", "after the gap"};
    ASSERT_TRUE(WriteSearchHistory(path, history));
    EXPECT_EQ(test::ReadFileBytes(path), "LastWord=会議\r\nUpLow=1\r\nAllSame=0\r\nSearch1=会議\r\nSearch2=info\r\n"_sj);
    const SearchHistory read = ReadSearchHistory(path);
    EXPECT_EQ(read.lastWord, "会議"_sj);
    EXPECT_TRUE(read.caseSensitive);
    EXPECT_FALSE(read.equals);
    EXPECT_EQ(read.words, (std::vector<std::string>{"会議"_sj, "info"}));

    // Entries take their numbered place; odd keys and numbers out of range are skipped, a long
    // line is read whole; LF-only lines are read.
    test::WriteFileBytes(path, "Search2=b\nSearch1=a\nSearch100=x\nSearchX=y\nLastKey=k\nAllSame=1\nSearch3=" +
                                   std::string(300, 'w') + "\n");
    const SearchHistory odd = ReadSearchHistory(path);
    ASSERT_EQ(odd.words.size(), 3u);
    EXPECT_EQ(odd.words[0], "a");
    EXPECT_EQ(odd.words[1], "b");
    EXPECT_EQ(odd.words[2], std::string(300, 'w'));
    EXPECT_TRUE(odd.equals);
    EXPECT_TRUE(odd.lastWord.empty());
    // No file: no history.
    EXPECT_TRUE(ReadSearchHistory(home.Root() + "/none.txt").words.empty());
}

TEST(SearchHistoryTest, AWordGoesOnTopOnce)
{
    std::vector<std::string> words = {"Alpha", "beta"};
    AddWordToHistory(words, "ALPHA");
    AddWordToHistory(words, "gamma");
    EXPECT_EQ(words, (std::vector<std::string>{"gamma", "Alpha", "beta"}));
}

} // namespace
} // namespace brl
