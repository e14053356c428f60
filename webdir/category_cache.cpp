// Category lines and the cache files of the category trees.
#include "webdir/category_cache.h"

#include "core/dates.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "webdir/list_pages.h"

#include <climits>
#include <cstdio>

namespace brl {

namespace {

// Converts a category tree to text lines and back, and keeps that text in one file per directory.
// Saving builds the whole text first, a time line and then each top category followed by its own
// records, and hands it to a single write. Loading splits the text again, drops the lines it
// cannot use and goes on with the rest. Nothing but line order ties a record to its top category,
// so both directions must keep that order. The functions share no state; the tree passed in
// carries everything.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Leading digits as a number (capped), 0 without any.
int LeadingNumber(std::string_view s, std::size_t* used = nullptr)
{
    long long n = 0;
    std::size_t i = 0;
    bool negative = false;
    if (!s.empty() && s[0] == '-') {
        negative = true;
        i = 1;
    }
    const std::size_t start = i;
    // Clamping after each digit keeps n at INT_MAX or below, so the next n * 10 cannot overflow
    // the long long.
    for (; i < s.size() && IsDigit(s[i]); ++i)
        n = std::min<long long>(n * 10 + (s[i] - '0'), INT_MAX);
    // Counts the sign too, but a lone "-" reports 0, the same as text without digits. "02 Bar"
    // returns 2 with 2 used.
    if (used)
        *used = i == start ? 0 : i;
    return static_cast<int>(negative ? -n : n);
}

// Yields at least one field even for empty text, so callers read fields[0] unchecked; "a::b" gives
// "a", "" and "b". The views point into the text behind `s` and must not outlive it. A byte search
// is enough for CP932: the second byte of a character is 0x40 or above, while ':' is 0x3A.
std::vector<std::string_view> SplitFields(std::string_view s)
{
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (true) {
        const std::size_t colon = s.find(':', pos);
        out.push_back(s.substr(pos, colon == std::string_view::npos ? std::string_view::npos : colon - pos));
        if (colon == std::string_view::npos)
            break;
        pos = colon + 1;
    }
    return out;
}

} // namespace

const char* CategoryCacheFileName(int source)
{
    switch (source) {
    case 1: return "gtowncat.txt";
    case 2: return "tabecat.txt";
    default: return "itowncat.txt";
    }
}

std::string CategoryDisplayName(const CatDetInf& record, bool withCount)
{
    if (!withCount)
        return record.name;
    return record.name + "(" + std::to_string(record.count) + "件)"_sj;
}

std::string FormatCategoryLine(const CatDetInf& r)
{
    char level[16];
    std::snprintf(level, sizeof level, "%02d ", r.level);
    // A count of 0 means unknown and gets no suffix. Level 2, "Bar", count 12, paths "/a/" and
    // "/b/", number 7 give "02 Bar(12件):/a/:/b/:7".
    const std::string name = r.count > 0 ? CategoryDisplayName(r, true) : r.name;
    return std::string(level) + name + ":" + r.secondPath + ":" + r.firstPath + ":" + std::to_string(r.number);
}

bool ParseCategoryLine(std::string_view line, CatDetInf& record)
{
    std::size_t used = 0;
    const int level = LeadingNumber(line, &used);
    // The size test guarantees a character after the two digits and the blank that substr(3)
    // skips.
    if (used == 0 || level < 2 || level > 3 || line.size() < 4)
        return false;
    const std::vector<std::string_view> fields = SplitFields(line.substr(3));
    CatDetInf r;
    r.level = level;
    const std::string_view first = fields[0];
    std::size_t open = std::string_view::npos;
    // A bracket counts as the count suffix only when a digit follows it, so "Bar(old)(12件)" gives
    // the name "Bar(old)" and the count 12.
    for (std::size_t i = 0; i + 1 < first.size(); ++i)
        if (first[i] == '(' && IsDigit(first[i + 1])) {
            open = i;
            break;
        }
    if (open == std::string_view::npos) {
        r.name = std::string(first);
    } else {
        r.name = std::string(first.substr(0, open));
        r.count = LeadingNumber(first.substr(open + 1));
    }
    if (r.name.empty())
        return false;
    if (fields.size() > 1)
        r.secondPath = std::string(fields[1]);
    if (fields.size() > 2)
        r.firstPath = std::string(fields[2]);
    if (fields.size() > 3)
        r.number = LeadingNumber(fields[3]);
    // Assigned last, so a rejected line leaves the caller's record as it was.
    record = std::move(r);
    return true;
}

std::string FormatCategoryCache(const CategoryTree& tree)
{
    std::string out = "00 " + tree.time + "\r\n";
    for (const TopCategory& top : tree.tops) {
        out += "01 " + top.name + ":" + top.firstLink + ":" + top.secondLink + "\r\n";
        for (const CatDetInf& r : top.records)
            out += FormatCategoryLine(r) + "\r\n";
    }
    return out;
}

bool ParseCategoryCache(std::string_view text, CategoryTree& tree)
{
    // Old contents go first; they are lost even when the result is false.
    tree = CategoryTree();
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The length test must stand before line[2], which a shorter line does not have.
        if (line.size() > kCategoryLineMax || line.size() < 3 || line[2] != ' ')
            continue;
        if (line.starts_with("00 ")) {
            tree.time = std::string(line.substr(3));
        } else if (line.starts_with("01 ")) {
            if (static_cast<int>(tree.tops.size()) >= kTopCategoryMax)
                continue;
            const std::vector<std::string_view> f = SplitFields(line.substr(3));
            if (f[0].empty())
                continue;
            TopCategory top;
            top.name = std::string(f[0]);
            if (f.size() > 1)
                top.firstLink = std::string(f[1]);
            if (f.size() > 2)
                top.secondLink = std::string(f[2]);
            tree.tops.push_back(std::move(top));
        } else {
            CatDetInf r;
            if (tree.tops.empty() || !ParseCategoryLine(line, r))
                continue;
            // A level-3 line needs a level-2 line of its top category before it.
            std::vector<CatDetInf>& records = tree.tops.back().records;
            // Testing for empty is enough: the first record let in is of level 2, so a non-empty
            // list starts with one.
            if (r.level == 3 && (records.empty()))
                continue;
            records.push_back(std::move(r));
        }
    }
    return !tree.tops.empty();
}

bool LoadCategoryCache(const std::string& folder, int source, CategoryTree& tree)
{
    std::string text;
    if (!ReadWholeFile(JoinPath(folder, CategoryCacheFileName(source)), text))
        return false;
    return ParseCategoryCache(text, tree);
}

bool SaveCategoryCache(const std::string& folder, int source, const CategoryTree& tree)
{
    return WriteFileAtomic(JoinPath(folder, CategoryCacheFileName(source)), FormatCategoryCache(tree));
}

std::string CategoryTimeNow()
{
    const std::tm t = LocalTimeAt(std::nullopt);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

bool FindCategoryByName(const CategoryTree& tree, std::string_view name, CatDetInf& found)
{
    for (const TopCategory& top : tree.tops)
        for (const CatDetInf& r : top.records)
            if (r.level > 1 && r.name == name) {
                // The first match in file order wins; without a match `found` stays untouched.
                found = r;
                return true;
            }
    return false;
}

} // namespace brl
