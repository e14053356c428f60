// The word history of the project search.
#include "app/search_history.h"

#include "core/sjis.h"
#include "platform/format.h"
#include "platform/fs.h"

#include <algorithm>
#include <cstdlib>

namespace brl {

namespace {

// The reader takes the numbers 1-99.
constexpr std::size_t kMaxWords = 99;

bool TakeValue(std::string_view line, std::string_view key, std::string_view& value)
{
    // `value` is set only on a match, so the reader can try one key after another with the same
    // variable.
    if (line.substr(0, key.size()) != key)
        return false;
    value = line.substr(key.size());
    return true;
}

} // namespace

SearchHistory ReadSearchHistory(const std::string& path)
{
    SearchHistory history;
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return history;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line without a line feed is still read: the search gives npos, the line takes all
        // that is left, and the empty rest ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string_view value;
        if (TakeValue(line, "LastWord=", value)) {
            history.lastWord = value;
        } else if (TakeValue(line, "Search", value)) {
            const std::size_t equals = value.find('=');
            // One or two characters must stand before '=', so "Search=x" and "Search100=x" are
            // skipped. The digit test below also drops "Search1a=x" before atoi sees it.
            if (equals == std::string_view::npos || equals == 0 || equals > 2)
                continue;
            const std::string digits(value.substr(0, equals));
            if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            const int number = std::atoi(digits.c_str());
            if (number < 1 || number > 99)
                continue;
            // The word is inserted, not assigned, and the place is capped at the list's end. If
            // Search3 comes first it lands at 0; Search1 then goes before it and Search2 between
            // them. Gaps close up, and a repeated number pushes the earlier word back.
            const std::size_t at = std::min(static_cast<std::size_t>(number - 1), history.words.size());
            history.words.insert(history.words.begin() + static_cast<std::ptrdiff_t>(at),
                                 std::string(value.substr(equals + 1)));
        } else if (TakeValue(line, "UpLow=", value)) {
            history.caseSensitive = value == "1";
        } else if (TakeValue(line, "AllSame=", value)) {
            // Other values leave the option as it was, whereas "UpLow=" takes everything except
            // "1" as off.
            if (value == "1" || value == "0")
                history.equals = value == "1";
        }
    }
    return history;
}

std::string FormatSearchHistory(const SearchHistory& history)
{
    std::string text;
    if (!history.lastWord.empty())
        text += "LastWord=" + history.lastWord + "\r\n";
    text += history.caseSensitive ? "UpLow=1\r\n" : "UpLow=0\r\n";
    text += history.equals ? "AllSame=1\r\n" : "AllSame=0\r\n";
    // Words past the 99th are not written, as the reader would refuse their numbers.
    for (std::size_t i = 0; i < history.words.size() && i < kMaxWords && !history.words[i].empty(); ++i)
        text += Format("Search%d=%s\r\n", static_cast<int>(i + 1), history.words[i].c_str());
    return text;
}

bool WriteSearchHistory(const std::string& path, const SearchHistory& history)
{
    return WriteFileAtomic(path, FormatSearchHistory(history));
}

void AddWordToHistory(std::vector<std::string>& words, const std::string& word)
{
    // A word already held keeps its place and its spelling; searching it again does not move it
    // up. The list is not shortened here, only when it is formatted.
    for (const std::string& w : words)
        if (CompareTextNoCase(w, word) == 0)
            return;
    words.insert(words.begin(), word);
}

} // namespace brl
