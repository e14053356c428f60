// Prefectures and regions of the region picker, the city lists of the prefectures and their
// file itowncity.txt, and the download of those lists from the area-list host.
#pragma once

#include "webdir/category_download.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

inline constexpr int kPrefectures = 47;
inline constexpr int kRegionCount = 8;

// The prefecture of index 0-46 (code - 1), CP932.
const std::string& PrefectureName(int index);
// The index of the chosen prefecture whose name begins with `name` (exact); -1 when none.
int FindPrefectureByPrefix(std::string_view name, const std::array<bool, kPrefectures>& chosen);
// The index of the prefecture named exactly `name`; -1 when none.
int FindPrefecture(std::string_view name);

struct RegionGroup {
    const char* caption;   // CP932
    int first;             // prefecture index
    int last;              // inclusive
};
const RegionGroup& Region(int group);

// The region check box by the rows of its list: 0 unchecked when the rows that are off are at
// least as many as the others, 1 checked when those on are at least as many as those partly
// on, else 2 (indeterminate).
int RegionCheckState(int off, int on, int partly);

using CityLists = std::array<std::vector<std::string>, kPrefectures>;

// itowncity.txt: "%02d %s" per city, grouped by prefecture; lines over 259 bytes, numbers
// outside 1-47 and empty names are skipped. False when the text holds no city.
bool ParseCityFile(std::string_view text, CityLists& lists);
std::string FormatCityFile(const CityLists& lists);
bool LoadCityFile(const std::string& folder, CityLists& lists);
bool SaveCityFile(const std::string& folder, const CityLists& lists);
inline constexpr const char* kCityFileName = "itowncity.txt";

// `base` + "/pc_%02d/pn_%s/arealist.html" with the name in EUC-JP, escaped in lowercase.
std::string AreaListUrl(std::string_view base, int index);
// The city names of an area-list page ("citycode=" ... "cityname=" up to a quote, '>' or the
// end), percent-decoded and converted from EUC-JP; names that do not decode are left out.
std::vector<std::string> ParseAreaListCities(std::string_view page);

struct CityDownloadResult {
    DownloadEnd end = DownloadEnd::Failed;
    CityLists lists;
    std::string failedUrl;
};
// Every prefecture's list in code order; a page that fails ends it as failed.
CityDownloadResult DownloadCityLists(const std::string& base, const CategoryDownloadHooks& hooks);

} // namespace brl
