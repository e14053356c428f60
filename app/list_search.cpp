// The word search of the lists: patterns, one file, many files on several threads.
#include "app/list_search.h"

#include "core/charset.h"
#include "core/mail_records.h"
#include "core/sjis.h"
#include "mail/stored_mail.h"
#include "platform/fs.h"
#include "platform/held_folder.h"
#include "store/attachmentless_mail.h"
#include "store/raw_word_filter.h"

#include <malloc.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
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

// What a line that matches holds for certain: the first segment the matcher compares. A line that
// ends right after it matches whatever follows an inner '*' ("*ab*cd*" finds "xab"), and only
// the first 259 bytes of a segment are compared.
std::vector<std::string> Needles(const SearchPattern& pattern)
{
    const std::string_view first = WildcardSegment(pattern.word, pattern.part1);
    if (first.empty())
        return {};
    return {std::string(first)};
}

} // namespace

bool ParseMailSearchText(const std::string& path, CMailEntry& entry, std::string& text)
{
    StoredMailRequest request;
    request.flags = kSearchParseFlags;
    request.mailPath = path;
    bool ofHtml = false;
    request.textOfHtml = &ofHtml;
    // No attachment folder: the pass reads the mail and saves none of its parts.
    if (!ParseStoredMail(request, entry, text))
        return false;
    // Text made of HTML keeps its lines as the preview marks them, but its words are found as
    // the page shows them: "&#x7DD1;色" is 緑色 there.
    if (ofHtml)
        DecodeHtmlReferences(text);
    return true;
}

bool SearchParsedMail(const std::string& path, const SearchPattern& pattern, FileHit& hit)
{
    CMailEntry entry;
    std::string text;
    if (!ParseMailSearchText(path, entry, text))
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

namespace {

// The check of the word's forms; none when the mail may hold such a character under its other
// code, which the parse shows as it is.
std::unique_ptr<RawWordFilter> MakeFilter(const SearchPattern& pattern)
{
    if (HasCp932Twins(pattern.word))
        return nullptr;
    return std::make_unique<RawWordFilter>(Needles(pattern), pattern.exact);
}

// The check of a search of one mail at a time, kept on its thread for the next mail while the
// word stays the same.
const RawWordFilter* FilterOf(const SearchPattern& pattern)
{
    thread_local std::string word;
    thread_local bool exact = false;
    thread_local std::unique_ptr<RawWordFilter> filter;
    if (word != pattern.word || exact != pattern.exact || (!filter && !HasCp932Twins(pattern.word))) {
        filter = MakeFilter(pattern);
        word = pattern.word;
        exact = pattern.exact;
    }
    return filter.get();
}

// MailFileMayHoldWord with the check of the search (none: every mail may show the word).
bool FileMayHoldWord(const std::string& path, const RawWordFilter* filter, std::size_t pieceBytes = kMailPieceBytes,
                     std::size_t keptBytes = kLargeMailBytes)
{
    if (!filter || filter->Always())
        return true;
    AttachmentlessMail mail(keptBytes, [filter](std::string_view lines) { return !filter->AnyFormIn(lines); });
    bool stopped = false;
    const bool read = ReadFilePieces(path, pieceBytes, [&](std::string_view piece, std::uint64_t, bool) {
        stopped = !mail.Feed(piece);
        return stopped ? kStopReading : 0;
    });
    // Stopped, the mail kept too much of itself, or an attachment holds the word's bytes: the
    // parse tells.
    if (stopped || (read && !mail.Finish()))
        return true;
    return read && filter->MayHold(mail.Kept(), keptBytes);
}

} // namespace

bool MailMayHoldWord(std::string_view raw, const SearchPattern& pattern, std::size_t scratchBytes)
{
    const RawWordFilter* filter = FilterOf(pattern);
    return !filter || filter->MayHold(raw, scratchBytes);
}

bool MailFileMayHoldWord(const std::string& path, const SearchPattern& pattern, std::size_t pieceBytes,
                         std::size_t keptBytes)
{
    return FileMayHoldWord(path, FilterOf(pattern), pieceBytes, keptBytes);
}

namespace {

// The bytes the searches of one search of many files hold at once. A file is charged by its
// size, for its reading and check and then for its parse; a charge above the whole budget is
// cut to it, so that such a file waits until it runs alone.
class ByteBudget {
public:
    explicit ByteBudget(std::uint64_t limit) : m_limit(std::max<std::uint64_t>(limit, 1)) {}

    std::uint64_t Take(std::uint64_t bytes)
    {
        bytes = std::min(bytes, m_limit);
        std::unique_lock lock(m_mutex);
        m_freed.wait(lock, [&] { return m_used + bytes <= m_limit; });
        m_used += bytes;
        return bytes;
    }

    void Give(std::uint64_t bytes)
    {
        {
            std::lock_guard lock(m_mutex);
            m_used -= bytes;
        }
        m_freed.notify_all();
    }

private:
    const std::uint64_t m_limit;
    std::uint64_t m_used = 0;
    std::mutex m_mutex;
    std::condition_variable m_freed;
};

// One charge on a budget (none without one), given back when it ends.
class Charge {
public:
    explicit Charge(ByteBudget* budget) : m_budget(budget) {}
    ~Charge()
    {
        if (m_budget && m_bytes)
            m_budget->Give(m_bytes);
    }
    Charge(const Charge&) = delete;
    Charge& operator=(const Charge&) = delete;

    void Take(std::uint64_t bytes)
    {
        if (m_budget)
            m_bytes += m_budget->Take(bytes);
    }

private:
    ByteBudget* m_budget;
    std::uint64_t m_bytes = 0;
};

// What a search holds for each byte of a stored mail: the bytes read and the texts the check
// decodes of them; then the parse's chunks, decoded parts and text.
constexpr std::uint64_t kParseBytesPerByte = 3;

// A mail that is not large is read whole and checked with texts of about its size; a large one
// is read in pieces and checked holding a piece, its rest without its attachments and the texts
// of that rest.
constexpr std::uint64_t kLargeMailCheckBytes = kMailPieceBytes + 2 * std::uint64_t{kLargeMailBytes};

// `filter`: the search's check of the mails' bytes (none: every mail is parsed); `folder`: the
// folder the searching thread holds open, when it searches many files.
bool SearchStoredMail(const std::string& path, const SearchPattern& pattern, const RawWordFilter* filter, FileHit& hit,
                      ByteBudget* budget, HeldFolder* folder)
{
    std::uint64_t size = 0;
    {
        Charge check(budget);
        // One buffer per thread: mails are not allocated anew for each file.
        thread_local std::string raw;
        bool large = false;
        auto opened = [&](std::uint64_t bytes) {
            size = bytes;
            large = bytes > kLargeMailBytes;
            check.Take(large ? kLargeMailCheckBytes : 2 * bytes);
            return !large;
        };
        const bool whole =
            folder ? ReadWholeFileAsOpened(path, raw, opened, *folder) : ReadWholeFileAsOpened(path, raw, opened);
        const bool may = large ? FileMayHoldWord(path, filter) : whole && (!filter || filter->MayHold(raw));
        // The parse reads the file anew in chunks: a large mail is not held beside it.
        ReleaseLargeScratch(raw);
        if (!may)
            return false;
    }
    Charge parse(budget);
    parse.Take(size * kParseBytesPerByte);
    return SearchParsedMail(path, pattern, hit);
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
        return ParseMailSearchText(item.m_forward, entry, text) && SearchTextLines(text, pattern, hit);
    }
    return SearchTextLines(item.m_body, pattern, hit);
}

} // namespace

bool SearchPattern::Matches(std::string_view text, int* position) const
{
    // A character with two codes is found under either (the word is folded already).
    thread_local std::string folded;
    return MatchSearchText(FoldCp932Twins(text, folded), word, flags, part1, part2, exact, position) == 0;
}

bool MakeSearchPattern(std::string_view word, bool contains, bool exact, SearchPattern& out)
{
    std::string scratch;
    word = FoldCp932Twins(word, scratch);
    out.word = contains ? "*" + std::string(word) + "*" : std::string(word);
    out.exact = exact;
    return ParseWildcardPattern(out.word, out.flags, out.part1, out.part2) != 0;
}

int FindMatchingCell(const std::vector<std::string>& cells, const SearchPattern& pattern, std::string_view word,
                     bool equals)
{
    std::string wordScratch, cellScratch;
    word = FoldCp932Twins(word, wordScratch);
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const std::string_view cell = equals ? FoldCp932Twins(cells[c], cellScratch) : std::string_view(cells[c]);
        const bool hit = equals ? (pattern.exact ? cell == word : CompareTextNoCase(cell, word) == 0)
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

namespace {

bool SearchFile(const std::string& path, const SearchPattern& pattern, const RawWordFilter* filter, int outboxListId,
                const ItemFileReader& readItem, FileHit& hit, ByteBudget* budget, HeldFolder* folder)
{
    hit = {};
    return outboxListId == 0 ? SearchStoredMail(path, pattern, filter, hit, budget, folder)
                             : SearchItem(path, pattern, readItem, hit);
}

} // namespace

bool SearchItemFile(const std::string& path, const SearchPattern& pattern, int outboxListId,
                    const ItemFileReader& readItem, FileHit& hit)
{
    return SearchFile(path, pattern, outboxListId == 0 ? FilterOf(pattern) : nullptr, outboxListId, readItem, hit,
                      nullptr, nullptr);
}

RowFilesResult SearchRowFiles(const std::vector<RowFile>& files, const SearchPattern& pattern,
                              const ItemFileReader& readItem, const std::atomic<bool>& cancel,
                              std::atomic<int>* done, int threads, std::uint64_t bytesInFlight)
{
    // A buffer of a large mail goes back to the system when it is freed, not into the free
    // memory of its thread's arena, where the next large mail of another thread cannot use it:
    // else each of the threads keeps the largest mail it read.
    static std::once_flag largeBuffersUnkept;
    std::call_once(largeBuffersUnkept, [] { mallopt(M_MMAP_THRESHOLD, 1 << 20); });
    ByteBudget budget(bytesInFlight);
    // One check for every thread: working it out takes about as long as checking sixty mails.
    const std::unique_ptr<const RawWordFilter> filter = MakeFilter(pattern);
    const int count = static_cast<int>(files.size());
    std::atomic<int> next{0};
    // The lowest index found so far: files after it need not be read any more.
    std::atomic<int> best{count};
    std::mutex mutex;
    RowFilesResult result;
    auto work = [&] {
        HeldFolder folder;
        for (;;) {
            const int i = next.fetch_add(1);
            if (i >= count || i >= best.load() || cancel.load())
                return;
            FileHit hit;
            const RowFile& file = files[static_cast<std::size_t>(i)];
            if (SearchFile(file.path, pattern, filter.get(), file.outboxListId, readItem, hit, &budget, &folder)) {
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
    // Mails the page cache no longer holds are waited for file by file on the disk, not on the
    // processor: three readers a core keep enough reads in flight (100,000 mails read cold in
    // 6.2 s on 8 threads, 4.2 s on 24) and cost a search of cached mails nothing.
    return static_cast<int>(std::clamp(3 * std::thread::hardware_concurrency(), 4u, 24u));
}

} // namespace brl
