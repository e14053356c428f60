// The word search of the lists: patterns, one file, many files on several threads.
#include "app/list_search.h"

#include "core/charset.h"
#include "core/mail_records.h"
#include "core/sjis.h"
#include "mail/stored_mail.h"
#include "platform/fs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// The mail without its ISO-2022-JP escape sequences, so that a word's bytes are not cut by a
// switch of character set (its JIS form is compared the same way).
void RemoveEscapes(std::string_view text, std::string& out)
{
    out.clear();
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t esc = text.find('\x1b', at);
        if (esc == std::string_view::npos)
            esc = text.size();
        out.append(text.substr(at, esc - at));
        if (esc == text.size())
            break;
        // ESC ( x, ESC $ x, ESC $ ( x.
        at = esc + ((esc + 2 < text.size() && text[esc + 1] == '$' && (text[esc + 2] == '(' || text[esc + 2] == ')'))
                        ? 4
                        : 3);
    }
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool IsAsciiLetter(char c)
{
    c = LowerAscii(c);
    return c >= 'a' && c <= 'z';
}

// Without `exact` ASCII letters match either case. Sixteen places are tried at once on their
// first and last byte; the few that pass are compared whole. The raw mail may be in any
// encoding (UTF-8, ISO-2022-JP, Shift_JIS), so every byte is folded and every place tried:
// that finds each mail the parse could show the word in, and the match on the parsed text,
// which steps by characters, drops the rest (ア never finds ヂ there).
bool Contains(std::string_view hay, std::string_view needle, bool exact)
{
    using Bytes = unsigned char __attribute__((vector_size(16)));
    const std::size_t m = needle.size();
    if (m == 0)
        return true;
    if (hay.size() < m)
        return false;
    auto fold = [exact](char c) { return exact ? c : LowerAscii(c); };
    auto at = [&](std::size_t from) {
        for (std::size_t k = 0; k < m; ++k)
            if (fold(hay[from + k]) != fold(needle[k]))
                return false;
        return true;
    };
    // Letters compare with their case bit set.
    auto mask = [exact](char c) { return static_cast<unsigned char>(!exact && IsAsciiLetter(c) ? 0x20 : 0); };
    Bytes first, last, firstMask, lastMask;
    for (int i = 0; i < 16; ++i) {
        first[i] = static_cast<unsigned char>(fold(needle[0]));
        last[i] = static_cast<unsigned char>(fold(needle[m - 1]));
        firstMask[i] = mask(needle[0]);
        lastMask[i] = mask(needle[m - 1]);
    }
    const std::size_t end = hay.size() - m + 1;   // one past the last place the word can start
    std::size_t from = 0;
    for (; from + 16 <= end; from += 16) {
        Bytes a, b;
        std::memcpy(&a, hay.data() + from, 16);
        std::memcpy(&b, hay.data() + from + m - 1, 16);
        const Bytes hit = ((a | firstMask) == first) & ((b | lastMask) == last);
        std::uint64_t halves[2];
        std::memcpy(halves, &hit, 16);
        if ((halves[0] | halves[1]) == 0)
            continue;
        for (int i = 0; i < 16; ++i)
            if (hit[i] && at(from + static_cast<std::size_t>(i)))
                return true;
    }
    for (; from < end; ++from)
        if (at(from))
            return true;
    return false;
}

std::vector<std::string> Needles(const SearchPattern& pattern)
{
    std::vector<std::string> needles;
    std::size_t at = 0;
    while (at <= pattern.word.size()) {
        std::size_t star = pattern.word.find('*', at);
        if (star == std::string::npos)
            star = pattern.word.size();
        if (star > at)
            needles.push_back(pattern.word.substr(at, star - at));
        at = star + 1;
    }
    return needles;
}

bool IsEncodedTransfer(std::string_view value)
{
    return !(MatchPrefixNoCase(value, "7bit") || MatchPrefixNoCase(value, "8bit") || MatchPrefixNoCase(value, "binary"));
}

// A Content-Type whose text the parse rebuilds or decodes from a form that changes ASCII.
bool IsRebuiltType(const std::string& lowered)
{
    for (std::string_view marker : {"text/html", "message/", "format=flowed", "delsp", "utf-16", "utf-32", "utf-7",
                                    "ucs-", "unicode"})
        if (lowered.find(marker) != std::string::npos)
            return true;
    return false;
}

bool IsNonTextType(std::string_view value)
{
    for (std::string_view type : {"application/", "image/", "audio/", "video/", "multipart/"})
        if (MatchPrefixNoCase(value, type))
            return true;
    return false;
}

// A run of non-empty lines: every part header is one (text that looks like one may be too).
// It hides the word when it names a transfer encoding other than 7bit, 8bit and binary and a
// type that is text, or none, or both kinds.
struct HeaderRun {
    bool encoded = false;
    bool textType = false;
    bool anyType = false;
    bool Hides() const { return encoded && (textType || !anyType); }
};

// Whether the header lines of the mail let the parse show text that the bytes do not hold.
bool HeadersMayHide(std::string_view raw, bool ascii)
{
    HeaderRun run;
    bool topHeader = true;
    std::string_view header;
    std::string contentType;   // the current Content-Type with its continuation lines, lowered
    auto endType = [&] {
        if (contentType.empty())
            return false;
        run.anyType = true;
        run.textType = run.textType || !IsNonTextType(contentType);
        const bool rebuilt = IsRebuiltType(contentType);
        contentType.clear();
        return rebuilt;
    };
    std::string_view rest = raw;
    for (;;) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const bool continuation = !line.empty() && (line.front() == ' ' || line.front() == '\t');
        if (!continuation && endType())
            return true;
        if (line.empty()) {
            if (run.Hides())
                return true;
            run = {};
            topHeader = false;
        } else {
            const std::size_t colon = line.find(':');
            if (!continuation)
                header = colon == std::string_view::npos ? std::string_view() : line.substr(0, colon);
            const std::string_view value =
                continuation ? line : line.substr(colon == std::string_view::npos ? line.size() : colon + 1);
            // Only the top header's To and Cc are searched, decoded.
            if (topHeader && (CompareTextNoCase(header, "to") == 0 || CompareTextNoCase(header, "cc") == 0)
                && line.find("=?") != std::string_view::npos)
                return true;
            if (CompareTextNoCase(header, "content-type") == 0) {
                std::string_view v = value;
                while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
                    v.remove_prefix(1);
                contentType += CopyLowercaseAscii(v);
            } else if (!continuation && CompareTextNoCase(header, "content-transfer-encoding") == 0) {
                std::string_view v = value;
                while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
                    v.remove_prefix(1);
                run.encoded = run.encoded || IsEncodedTransfer(v);
            }
            // Text in another charset than the mail's own bytes: a word of double-byte
            // characters may be anywhere in it.
            if (!ascii && std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
                return true;
        }
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return endType() || run.Hides();
}

} // namespace

bool MailMayHoldWord(std::string_view raw, const SearchPattern& pattern)
{
    // The mail may hold such a character under its other code, which the parse shows as it is.
    if (HasCp932Twins(pattern.word))
        return true;
    const std::vector<std::string> needles = Needles(pattern);
    bool ascii = true;
    for (const std::string& n : needles)
        for (std::size_t i = 0; i < n.size(); i += IsSjisDoubleByte(n, i) ? 2 : 1) {
            const auto byte = static_cast<unsigned char>(n[i]);
            // Blanks can stand for a folded header line; half-width kana have no sure JIS form.
            if (byte == ' ' || byte == '\t' || (byte >= 0x80 && !IsSjisDoubleByte(n, i)))
                return true;
            ascii = ascii && byte < 0x80;
        }
    std::vector<std::string> forms;   // each needle, then its JIS form without escapes
    for (const std::string& n : needles) {
        forms.push_back(n);
        std::string jis;
        if (!ascii)
            RemoveEscapes(ConvertSjisToJisText(n), jis);
        forms.push_back(std::move(jis));
    }
    auto allPresent = [&](std::string_view hay) {
        for (std::size_t i = 0; i < forms.size(); i += 2)
            if (!Contains(hay, forms[i], pattern.exact) && (forms[i + 1].empty() || !Contains(hay, forms[i + 1], pattern.exact)))
                return false;
        return true;
    };
    if (allPresent(raw))
        return true;
    // A switch of character set may stand inside the word: the text around each escape is
    // searched again without its escapes (the whole mail for a word in two pieces).
    if (raw.find('\x1b') != std::string_view::npos) {
        thread_local std::string plain;
        if (needles.size() > 1) {
            RemoveEscapes(raw, plain);
            if (allPresent(plain))
                return true;
        } else {
            std::size_t longest = 0;
            for (const std::string& form : forms)
                longest = std::max(longest, form.size());
            // Each byte of the word may sit behind an escape of up to four bytes.
            const std::size_t reach = 5 * longest + 4;
            std::size_t esc = raw.find('\x1b');
            while (esc != std::string_view::npos) {
                const std::size_t from = esc > reach ? esc - reach : 0;
                std::size_t to = std::min(raw.size(), esc + reach);
                // Escapes close together share one stretch.
                for (std::size_t next = raw.find('\x1b', esc + 1); next != std::string_view::npos && next < to;
                     next = raw.find('\x1b', next + 1)) {
                    esc = next;
                    to = std::min(raw.size(), esc + reach);
                }
                RemoveEscapes(raw.substr(from, to - from), plain);
                if (allPresent(plain))
                    return true;
                esc = raw.find('\x1b', to);
            }
        }
    }
    // The word's bytes are not in the file: the parse can show it only where the file's text
    // is encoded, rebuilt or uuencoded.
    return raw.find("\nbegin ") != std::string_view::npos || HeadersMayHide(raw, ascii);
}

namespace {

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
    // One buffer per thread: large mails are not allocated anew for each file.
    thread_local std::string raw;
    if (!ReadWholeFile(path, raw) || !MailMayHoldWord(raw, pattern))
        return false;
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
