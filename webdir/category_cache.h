// The category trees of the directories (top categories, their level-2 and level-3
// categories) and their cache files in the data folder: itowncat.txt, gtowncat.txt and
// tabecat.txt, CP932 with CR LF lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brl {

// One category of the tree: levels above 1 can be searched.
struct CatDetInf {
    int level = 0;
    int count = 0;           // listed businesses; 0 when unknown
    int number = 0;
    int chosen = 0;          // 1 when checked in the multi pick
    std::string name;        // without the count suffix
    std::string secondPath;
    std::string firstPath;
    bool operator==(const CatDetInf&) const = default;
};

struct TopCategory {
    std::string name;
    std::string firstLink;
    std::string secondLink;
    std::vector<CatDetInf> records;   // level 2 and level 3, in file order
};

inline constexpr int kTopCategoryMax = 100;
inline constexpr std::size_t kCategoryLineMax = 1000;

struct CategoryTree {
    std::string time;                 // "YYYY/MM/DD hh:mm:ss" of the download
    std::vector<TopCategory> tops;    // at most kTopCategoryMax
};

// Sources: 0 the main directory, 1 the second directory, 2 the restaurant guide.
const char* CategoryCacheFileName(int source);

// "%02d %s:%s:%s:%d": level, name with "(%d件)" when the count is known, second path, first
// path, number.
std::string FormatCategoryLine(const CatDetInf& record);
// The reverse. False for a line without a level of 2 or more or without a name.
bool ParseCategoryLine(std::string_view line, CatDetInf& record);
// The name with "(%d件)" when `withCount` (a count of 0 is shown as 0).
std::string CategoryDisplayName(const CatDetInf& record, bool withCount);

// The cache file's text from the tree (the time line first).
std::string FormatCategoryCache(const CategoryTree& tree);
// Reads a cache text: over-long lines, lines of an unknown level and category lines before
// the first top category are skipped. False when nothing usable was read.
bool ParseCategoryCache(std::string_view text, CategoryTree& tree);
// The file in `folder`; false when it is missing or holds nothing usable.
bool LoadCategoryCache(const std::string& folder, int source, CategoryTree& tree);
// Written through a temporary file; the old file stays when the write fails.
bool SaveCategoryCache(const std::string& folder, int source, const CategoryTree& tree);
// The local time now as "YYYY/MM/DD hh:mm:ss".
std::string CategoryTimeNow();

// The first record of a level above 1 whose name is `name` (exact), searched in the cache
// text of the main directory; false when there is none.
bool FindCategoryByName(const CategoryTree& tree, std::string_view name, CatDetInf& found);

} // namespace brl
