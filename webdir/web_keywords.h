// Keyword texts of the web-directory search: "|"-separated groups, the words of a group,
// the request URLs built from them, and the pane's saved keyword history and choices.
#pragma once

#include "platform/fs.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

inline constexpr int kKeywordWordCount = 10;
using KeywordWords = std::array<std::string, kKeywordWordCount>;

// The byte position of group `n` (from 0) of a "|"-separated text (double-byte characters
// stepped over whole), or -1.
int FindKeywordGroupStart(std::string_view text, int n);
// Group `n` up to the next "|"; empty when there is none.
std::string GetKeywordGroup(std::string_view text, int n);
bool HasKeywordGroups(std::string_view text);

// The words of a keyword text: split at ASCII blanks and the full-width blank, runs of
// blanks counting once, at most 10 words (the rest dropped).
KeywordWords SplitKeywordWords(std::string_view text);
// `base` + "/result/?kw=" + the words joined by "+"; empty for an empty text. `words`
// receives the words when given.
std::string BuildKeywordSearchUrl(std::string_view base, std::string_view text, KeywordWords* words = nullptr);
// Every byte of 0x80 or more as "%" and two lowercase hexadecimal digits.
std::string UrlEscapeNonAscii(std::string_view text);

// The request of the current condition and group. `conditionRow` -1 is a keyword search;
// otherwise `conditionName` and `conditionLinks` are columns 1 and 5 of the condition row.
// `escape`: thread mode (non-ASCII bytes escaped); browser mode leaves them.
struct WebSearchUrlInput {
    std::string base;
    int conditionRow = -1;
    std::string conditionName;
    std::string conditionLinks;
    std::string keywordText;
    int group = 0;
    bool escape = true;
};
std::string BuildWebSearchUrl(const WebSearchUrlInput& in, KeywordWords* words = nullptr);

// The default file name of a save of the results: the words joined by "_", then ".CSV".
std::string MakeWebResultFileName(const KeywordWords& words);

// A link of a page joined to the base address: a path ("/x" or "x") is appended to the
// base; an absolute http or https URL is kept only when it names the base's scheme and
// host. Anything else (another host, another scheme) gives empty.
std::string JoinDirectoryLink(std::string_view base, std::string_view link);

// The search choices kept in the data folder between runs.
inline constexpr int kPrefectureCount = 47;
struct WebSearchChoices {
    std::vector<std::string> history;                  // newest first, at most 50
    std::array<bool, kPrefectureCount> cityPrefs{};     // city method
    std::array<bool, kPrefectureCount> areaPrefs{};     // area method
    std::array<std::vector<std::string>, kPrefectureCount> cities;
    std::string currentCategory;                       // first line of itownparam.txt
    std::vector<std::string> categories;               // further lines, as stored
};

inline constexpr int kKeywordHistoryMax = 50;
// Files missing or unreadable leave the parts they hold empty; malformed lines are skipped.
WebSearchChoices LoadWebSearchChoices(const std::string& folder);
// Written through temporary names; false when a file could not be written, which `failure`
// then names with the reason (the other files are written all the same).
bool SaveWebSearchChoices(const std::string& folder, const WebSearchChoices& choices, FileFailure* failure = nullptr);

// The keyword history after a search with `text`: equal entries removed, `text` first,
// at most 50.
void PushKeywordHistory(std::vector<std::string>& history, const std::string& text);

} // namespace brl
