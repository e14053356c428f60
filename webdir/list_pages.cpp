// List pages of the directories: items, names with counts, links, EUC-JP runs.
#include "webdir/list_pages.h"

#include "core/charset.h"
#include "core/sjis.h"
#include "core/sjis_view.h"

#include <algorithm>
#include <climits>

namespace brl {

namespace {

// An item whose "</li>" is missing runs on to the end of the list or page. This bounds how much of
// it ListItems copies.
constexpr std::size_t kItemMax = 1000;

// Folds ASCII letters only and asks no locale, so bytes of 0x80 or more compare as they are.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The blanks are all below 0x40 and so never the trail byte of a CP932 character: cutting byte by
// byte cannot split one. A full-width space stays.
std::string Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The href value of the "<a" tag starting at `tag`.
std::string HrefOfTag(std::string_view tag)
{
    const std::size_t close = tag.find('>');
    const std::string_view inside = tag.substr(0, close);
    // A title before the link may be Japanese: the attribute is found by characters.
    std::size_t h = FindTextNoCase(inside, "href=");
    if (h == std::string_view::npos)
        return {};
    std::string_view v = inside.substr(h + 5);
    // A quoted value ends at the same kind of quote, so the other kind may stand inside it. With
    // no closing quote it takes the rest of the tag.
    if (!v.empty() && (v.front() == '"' || v.front() == '\'')) {
        const char q = v.front();
        v.remove_prefix(1);
        // char-start: q is a quote
        return std::string(v.substr(0, v.find(q)));
    }
    std::size_t end = 0;
    while (end < v.size() && !IsBlank(v[end]) && v[end] != '>')
        ++end;
    return std::string(v.substr(0, end));
}

// The anchors of a fragment: the tag's start and the text up to "</a>".
struct Anchor {
    // An offset into the html given to Anchors; callers cut that same html here to read the tag's
    // href.
    std::size_t tag;
    // A view into that html, valid only while the html lives.
    std::string_view text;
};
std::vector<Anchor> Anchors(std::string_view html)
{
    std::vector<Anchor> out;
    std::size_t pos = 0;
    while ((pos = FindNoCaseFrom(html, "<a", pos)) != std::string_view::npos) {
        // "<abbr" and "<address" begin with "<a" too, so a blank must follow. A bare "<a>" is
        // passed over as well; it could hold no href.
        if (pos + 2 < html.size() && !IsBlank(html[pos + 2])) {
            pos += 2;
            continue;
        }
        const std::size_t open = html.find('>', pos);
        if (open == std::string_view::npos)
            break;
        std::size_t close = FindNoCaseFrom(html, "</a>", open);
        if (close == std::string_view::npos)
            close = html.size();
        out.push_back({pos, html.substr(open + 1, close - open - 1)});
        pos = close;
    }
    return out;
}

} // namespace

// Compares bytes, not characters. A needle that starts with '<' can match only at a character's
// start in CP932, whose trail bytes begin at 0x40; one that starts with a letter has no such
// guarantee. An empty needle is never found.
std::size_t FindNoCaseFrom(std::string_view text, std::string_view needle, std::size_t from)
{
    if (needle.empty() || text.size() < needle.size())
        return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && Lower(text[i + k]) == Lower(needle[k]))
            ++k;
        if (k == needle.size())
            return i;
    }
    return std::string_view::npos;
}

std::string TextWithoutTags(std::string_view html)
{
    std::string out;
    bool inTag = false;
    // '<' and '>' are never trail bytes in CP932, so a byte loop will do. A '>' outside a tag is
    // kept and an unclosed '<' drops the rest: "a<b>c>d" gives "ac>d".
    for (char c : html) {
        if (c == '<')
            inTag = true;
        else if (c == '>' && inTag)
            inTag = false;
        else if (!inTag)
            out += c;
    }
    return out;
}

std::string FirstTextRun(std::string_view html)
{
    std::size_t pos = 0;
    while (pos < html.size()) {
        const std::size_t lt = html.find('<', pos);
        const std::string run = Trim(html.substr(pos, lt == std::string_view::npos ? std::string_view::npos : lt - pos));
        if (!run.empty())
            return run;
        if (lt == std::string_view::npos)
            break;
        const std::size_t gt = html.find('>', lt);
        if (gt == std::string_view::npos)
            break;
        pos = gt + 1;
    }
    return {};
}

std::string FirstLinkHref(std::string_view html)
{
    // Anchors without an href, such as named targets, are passed over until one has a value.
    for (const Anchor& a : Anchors(html)) {
        std::string href = HrefOfTag(html.substr(a.tag));
        if (!href.empty())
            return href;
    }
    return {};
}

std::string FindLinkByText(std::string_view html, std::string_view text)
{
    if (text.empty())
        return {};
    // The first anchor whose text matches decides, even when its href is empty; later matches are
    // not tried.
    for (const Anchor& a : Anchors(html))
        if (SjisView(TextWithoutTags(a.text)).Contains(text))
            return HrefOfTag(html.substr(a.tag));
    return {};
}

bool ParseListItemNameCount(std::string_view item, std::string& name, int& count)
{
    const std::string text = TextWithoutTags(item);
    std::size_t open = std::string::npos;
    // Each hit overwrites the one before, so the last wins: "Cafe(2F)(1,234)" gives the name
    // "Cafe(2F)" and the count 1234.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '(' && IsDigit(text[i + 1]))
            open = i;
    if (open == std::string::npos)
        return false;
    long long n = 0;
    // Commas are skipped. Holding n at INT_MAX after each digit keeps the next n * 10 well inside
    // long long, however long the number is.
    for (std::size_t i = open + 1; i < text.size() && (IsDigit(text[i]) || text[i] == ','); ++i)
        if (IsDigit(text[i]))
            n = std::min<long long>(n * 10 + (text[i] - '0'), INT_MAX);
    name = Trim(std::string_view(text).substr(0, open));
    count = static_cast<int>(n);
    // An item such as "(12)" fails here for want of a name, with `name` and `count` already
    // written.
    return !name.empty();
}

std::string StripCountSuffix(std::string_view name)
{
    // Stops at the first hit, where ParseListItemNameCount takes the last: "Cafe(2F)(12)" becomes
    // "Cafe". The ends are not trimmed.
    for (std::size_t i = 0; i + 1 < name.size(); ++i)
        if (name[i] == '(' && IsDigit(name[i + 1]))
            return std::string(name.substr(0, i));
    return std::string(name);
}

int CheckboxValue(std::string_view item)
{
    std::size_t pos = 0;
    while ((pos = FindNoCaseFrom(item, "<input name=\"", pos)) != std::string_view::npos) {
        const std::size_t end = item.find('>', pos);
        const std::string_view tag = item.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // Moves past the 13 bytes of the search key before any test, so that `continue` cannot
        // find the same tag again.
        pos += 13;
        if (FindTextNoCase(tag, "type=\"checkbox\"") == std::string_view::npos)
            continue;
        const std::size_t v = FindTextNoCase(tag, "value=\"");
        // The first check box decides: without a digit right after `value="` the answer is -1, and
        // later boxes are not looked at.
        if (v == std::string_view::npos || v + 7 >= tag.size() || !IsDigit(tag[v + 7]))
            return -1;
        long long n = 0;
        for (std::size_t i = v + 7; i < tag.size() && IsDigit(tag[i]); ++i)
            n = std::min<long long>(n * 10 + (tag[i] - '0'), INT_MAX);
        return static_cast<int>(n);
    }
    return -1;
}

std::vector<std::string> ListItems(std::string_view page, std::size_t from, bool stopAtListEnd)
{
    std::vector<std::string> items;
    std::size_t end = page.size();
    if (stopAtListEnd) {
        const std::size_t ul = FindNoCaseFrom(page, "</ul>", from);
        if (ul != std::string_view::npos)
            end = ul;
    }
    std::size_t pos = from;
    while ((pos = FindNoCaseFrom(page, "<li", pos)) != std::string_view::npos && pos < end) {
        // "<link" begins with "<li" too; only a '>' or a blank after it makes a list item.
        if (pos + 3 >= page.size() || (page[pos + 3] != '>' && !IsBlank(page[pos + 3]))) {
            pos += 3;
            continue;
        }
        const std::size_t open = page.find('>', pos);
        if (open == std::string_view::npos || open >= end)
            break;
        // The item ends at the next "</li>", even if another "<li" comes before it; that inner one
        // is not listed by itself. A close beyond `end` is pulled back, and since `open` is below
        // `end` the length cannot go negative.
        std::size_t close = FindNoCaseFrom(page, "</li>", open);
        if (close == std::string_view::npos || close > end)
            close = end;
        std::string_view item = page.substr(open + 1, close - open - 1);
        items.emplace_back(item.substr(0, kItemMax));
        pos = close;
    }
    return items;
}

std::size_t FindAfterFirstMarker(std::string_view page, const std::vector<std::string>& markers)
{
    std::size_t best = std::string_view::npos;
    for (const std::string& m : markers) {
        const std::size_t at = SjisView(page).Find(m);
        // Positions after the markers are compared, not their starts: a marker ending at 12 beats
        // a longer one that starts earlier but ends at 14.
        if (at != std::string_view::npos && (best == std::string_view::npos || at + m.size() < best))
            best = at + m.size();
    }
    return best;
}

std::string SitePathOfLink(std::string_view base, std::string_view link)
{
    std::string path;
    if (link.empty())
        return {};
    auto schemeHost = [](std::string_view url) -> std::string_view {
        std::size_t start;
        if (url.starts_with("http://"))
            start = 7;
        else if (url.starts_with("https://"))
            start = 8;
        else
            return {};
        const std::size_t slash = url.find('/', start);
        return url.substr(0, slash);
    };
    // Declared out here because `link` becomes a view of it below and is read until the path is
    // copied.
    std::string absolute;
    if (link.starts_with("//")) {
        absolute = std::string(base.substr(0, base.find(':'))) + ":" + std::string(link);
        link = absolute;
    }
    if (link.starts_with("http://") || link.starts_with("https://")) {
        const std::string_view own = schemeHost(base);
        const std::string_view theirs = schemeHost(link);
        // Equal length plus a match at 0 means the same scheme and host without regard to case.
        // Without the length test, a longer host that merely begins with the base's would pass.
        if (own.empty() || theirs.size() != own.size() || FindNoCaseFrom(theirs, own) != 0)
            return {};
        path = std::string(link.substr(theirs.size()));
        if (path.empty())
            path = "/";
    } else {
        // Everything else lands here, including "mailto:" and other schemes; the check for ':' at
        // the end refuses those.
        path = std::string(link);
    }
    // Paths are kept relative to the base, which may have a path of its own.
    const std::string_view own = schemeHost(base);
    std::string_view basePath = own.empty() ? std::string_view() : base.substr(own.size());
    while (!basePath.empty() && basePath.back() == '/')
        basePath.remove_suffix(1);
    // The base path must end at a '/', a '?' or the link's end. With the base path "/dir",
    // "/dir/a" becomes "/a" while "/directory" stays whole.
    if (!basePath.empty() && path.starts_with(basePath)
        && (path.size() == basePath.size() || path[basePath.size()] == '/' || path[basePath.size()] == '?'))
        path.erase(0, basePath.size());
    if (path.empty())
        path = "/";
    // Unsigned, so that bytes of 0x80 or more do not turn negative and count as control bytes.
    for (unsigned char c : path)
        if (c == ':' || c <= 0x20 || c == 0x7F)
            return {};
    return path;
}

// Appends to `out` without clearing it.
bool EucToSjisChecked(std::string_view euc, std::string& out)
{
    for (std::size_t i = 0; i < euc.size(); ++i) {
        const auto c = static_cast<unsigned char>(euc[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        if (i + 1 >= euc.size())
            return false;
        const auto d = static_cast<unsigned char>(euc[i + 1]);
        // 0x8E announces a half-width kana, whose second byte is already its CP932 code: 8E B1
        // becomes B1.
        if (c == 0x8E) {
            if (d < 0xA1 || d > 0xDF)
                return false;
            out += static_cast<char>(d);
        } else if (c >= 0xA1 && c <= 0xFE && d >= 0xA1 && d <= 0xFE) {
            char pair[2] = {static_cast<char>(c), static_cast<char>(d)};
            ConvertEucPairsToSjis(pair, 2);
            out.append(pair, 2);
        } else {
            // The three-byte characters, led by 0x8F, end up here too.
            return false;
        }
        ++i;
    }
    return true;
}

namespace {

// Converts the run of bytes of 0x80 or more at `i` onto `out`, a broken run left out; returns
// the position after the run.
std::size_t AppendEucRun(std::string_view text, std::size_t i, std::string& out)
{
    // The byte at `i` must be 0x80 or more. Otherwise the run is empty, `i` comes back unchanged
    // and the caller's loop would not move on.
    std::size_t j = i;
    while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x80)
        ++j;
    // EucToSjisChecked leaves partial output when it fails; collecting it apart keeps half a run
    // out of `out`.
    std::string converted;
    if (EucToSjisChecked(text.substr(i, j - i), converted))
        out += converted;
    return j;
}

} // namespace

// Runs inside tags are converted too, attribute values included, unlike in ConvertEucBodyToSjis.
std::string EucTextToSjis(std::string_view euc)
{
    std::string out;
    out.reserve(euc.size());
    for (std::size_t i = 0; i < euc.size();) {
        if (static_cast<unsigned char>(euc[i]) >= 0x80)
            i = AppendEucRun(euc, i, out);
        else
            out += euc[i++];
    }
    return out;
}

std::string ConvertEucBodyToSjis(std::string_view page)
{
    const std::size_t body = FindNoCaseFrom(page, "<body");
    if (body == std::string_view::npos)
        return std::string(page);
    std::string out(page.substr(0, body));
    bool inTag = false;
    for (std::size_t i = body; i < page.size();) {
        const char c = page[i];
        // Both bytes of an EUC-JP pair are 0x80 or more, so a '<' or '>' seen here is always real
        // markup. Inside a tag such bytes fall through and are copied unchanged, which keeps links
        // as the site wrote them.
        if (!inTag && static_cast<unsigned char>(c) >= 0x80) {
            i = AppendEucRun(page, i, out);
            continue;
        }
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        out += c;
        ++i;
    }
    return out;
}

} // namespace brl
