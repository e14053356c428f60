// The word search of the lists: patterns, one file, many files on several threads.
#include "app/list_search.h"

#include "core/mail_records.h"
#include "core/sjis.h"
#include "mail/stored_mail.h"
#include "platform/fs.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace brl {

namespace {

// The parse of a mail for the search: the decoded text parts as text, line breaks kept.
constexpr int kSearchParseFlags = kParseRawText | kParseKeepBreaks;

// "To: a@b" is searched as "a@b".
std::string_view HeaderValue(std::string_view line)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon > 12)
        return line;
    line.remove_prefix(colon + 1);
    while (!line.empty() && line.front() == ' ')
        line.remove_prefix(1);
    return line;
}

bool ParseMailText(const std::string& path, CMailEntry& entry, std::string& text)
{
    StoredMailRequest request;
    request.flags = kSearchParseFlags;
    request.mailPath = path;
    // No attachment folder: the pass reads the mail and saves none of its parts.
    return ParseStoredMail(request, entry, text);
}

bool SearchStoredMail(const std::string& path, const SearchPattern& pattern, FileHit& hit)
{
    CMailEntry entry;
    std::string text;
    if (!ParseMailText(path, entry, text))
        return false;
    if (pattern.Matches(HeaderValue(entry.m_ccLine))) {
        hit = {kHitInCc, -1};
        return true;
    }
    if (pattern.Matches(HeaderValue(entry.m_toLine))) {
        hit = {kHitInTo, -1};
        return true;
    }
    return SearchTextLines(text, pattern, hit);
}

bool SearchItem(const std::string& path, const SearchPattern& pattern, const ItemFileReader& readItem, FileHit& hit)
{
    CMailItem item;
    if (!readItem || !FileExists(path) || !readItem(path, item))
        return false;
    if (pattern.Matches(item.m_cc)) {
        hit = {kHitInCc, -1};
        return true;
    }
    if (pattern.Matches(item.m_from)) {
        hit = {kHitInFrom, -1};
        return true;
    }
    if (!item.m_forward.empty() && FileExists(item.m_forward)) {
        CMailEntry entry;
        std::string text;
        return ParseMailText(item.m_forward, entry, text) && SearchTextLines(text, pattern, hit);
    }
    return SearchTextLines(item.m_body, pattern, hit);
}

} // namespace

bool SearchPattern::Matches(std::string_view text, int* position) const
{
    return MatchSearchText(text, word, flags, part1, part2, exact, position) == 0;
}

bool MakeSearchPattern(std::string_view word, bool contains, bool exact, SearchPattern& out)
{
    out.word = contains ? "*" + std::string(word) + "*" : std::string(word);
    out.exact = exact;
    return ParseWildcardPattern(out.word, out.flags, out.part1, out.part2) != 0;
}

int FindMatchingCell(const std::vector<std::string>& cells, const SearchPattern& pattern, std::string_view word,
                     bool equals)
{
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const bool hit = equals ? (pattern.exact ? cells[c] == word : CompareTextNoCase(cells[c], word) == 0)
                                : pattern.Matches(cells[c]);
        if (hit)
            return static_cast<int>(c);
    }
    return -1;
}

bool SearchTextLines(std::string_view text, const SearchPattern& pattern, FileHit& hit)
{
    std::string line;
    int index = 0;
    std::size_t at = 0;
    for (;;) {
        std::size_t end = text.find('\n', at);
        const bool last = end == std::string_view::npos;
        if (last)
            end = text.size();
        line.assign(text.substr(at, end - at));
        std::erase(line, '\r');
        int position = 0;
        if (!line.empty() && pattern.Matches(line, &position)) {
            hit = {index, position};
            return true;
        }
        if (last)
            return false;
        at = end + 1;
        ++index;
    }
}

bool SearchItemFile(const std::string& path, const SearchPattern& pattern, int outboxListId,
                    const ItemFileReader& readItem, FileHit& hit)
{
    hit = {};
    return outboxListId == 0 ? SearchStoredMail(path, pattern, hit) : SearchItem(path, pattern, readItem, hit);
}

RowFilesResult SearchRowFiles(const std::vector<RowFile>& files, const SearchPattern& pattern,
                              const ItemFileReader& readItem, const std::atomic<bool>& cancel,
                              std::atomic<int>* done, int threads)
{
    const int count = static_cast<int>(files.size());
    std::atomic<int> next{0};
    // The lowest index found so far: files after it need not be read any more.
    std::atomic<int> best{count};
    std::mutex mutex;
    RowFilesResult result;
    auto work = [&] {
        for (;;) {
            const int i = next.fetch_add(1);
            if (i >= count || i >= best.load() || cancel.load())
                return;
            FileHit hit;
            const RowFile& file = files[static_cast<std::size_t>(i)];
            if (SearchItemFile(file.path, pattern, file.outboxListId, readItem, hit)) {
                std::lock_guard lock(mutex);
                if (result.index < 0 || i < result.index) {
                    result.index = i;
                    result.hit = hit;
                    best.store(i);
                }
            }
            if (done)
                done->fetch_add(1);
        }
    };
    const int n = std::clamp(threads, 1, std::max(count, 1));
    std::vector<std::thread> pool;
    for (int t = 1; t < n; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    // A worker that saw the cancel left its file unread: no hit is sure then.
    if (cancel.load())
        result = {-1, {}, true};
    return result;
}

int SearchThreadCount()
{
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
}

} // namespace brl
