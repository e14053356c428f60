// The word history of the project search, srchist.txt in the mail folder: the last word, the
// case and equals options and the words searched before, newest first.
#pragma once

#include <string>
#include <vector>

namespace brl {

inline constexpr const char* kSearchHistoryFileName = "srchist.txt";

struct SearchHistory {
    std::string lastWord;
    bool caseSensitive = false;
    bool equals = false;
    std::vector<std::string> words;   // the order of the word box's list
};

// Reads the file; a file that cannot be read gives an empty history. Each line is read whole;
// "SearchN=" (N 1-99) puts its word at place N-1 of the list.
SearchHistory ReadSearchHistory(const std::string& path);
// The file's text: "LastWord=" (only with a word), "UpLow=", "AllSame=", then "SearchN="
// for the words up to the first empty one; CP932 with CR LF.
std::string FormatSearchHistory(const SearchHistory& history);
// Writes the file atomically; false when it cannot be written.
bool WriteSearchHistory(const std::string& path, const SearchHistory& history);
// A searched word goes to the top of the list unless the list holds it already (ASCII case
// ignored).
void AddWordToHistory(std::vector<std::string>& words, const std::string& word);

} // namespace brl
