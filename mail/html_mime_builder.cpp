// The MIME text of one HTML mail: alternative(text, html) inside related (inline images) inside
// mixed (attachments), nested per carrier, and the HTML text routines around it.
#include "mail/html_mime_builder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>

#include "core/base64.h"
#include "core/charset.h"
#include "core/html_char_refs.h"
#include "core/quoted_printable.h"
#include "core/scan_steps.h"
#include "core/sjis.h"
#include "mail/boundary_rand.h"
#include "mail/line_limit.h"
#include "mail/mime_build_parts.h"
#include "mail/mime_parts.h"
#include "platform/codec.h"
#include "platform/codec_jis.h"
#include "platform/fs.h"
#include "platform/format.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"

namespace {

std::string FormatContentId(int carrier, int n, unsigned a, unsigned b)
{
    char buf[48];
    if (carrier == 1 || carrier == 2)
        std::snprintf(buf, sizeof buf, "%02d@%08x%08x", n, b, a);
    else if (carrier == 4)
        std::snprintf(buf, sizeof buf, "%02d.%08x%08x", n, b, a);
    else
        std::snprintf(buf, sizeof buf, "%08x%08x", b, a);
    return buf;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsAsciiLetter(char c)
{
    return static_cast<unsigned char>((c | 0x20) - 'a') < 26;  // either case
}

bool NameIs(std::string_view name, std::string_view wanted)
{
    return name.size() == wanted.size() && MatchPrefixNoCase(name, wanted) == wanted.size();
}

// One attribute of a tag: its name and, when it has one, its value.
struct TagAttribute {
    std::string_view name;
    bool hasValue = false;
    std::size_t valueBegin = 0;  // the value without its quotes
    std::size_t valueEnd = 0;
    std::size_t spanBegin = 0;   // the value with its quotes
    std::size_t spanEnd = 0;
};

// Reads the attribute of a tag at `p` or after the blanks and '/' there into `attr`, or only
// passes over it where `attr` is null, and moves `p` past it; false at the tag's '>' or the end
// of the text. A value may be quoted with either quote, and a '>' inside the quotes ends no tag.
[[gnu::always_inline]] inline bool ReadTagAttribute(std::string_view html, std::size_t& p, TagAttribute* attr)
{
    const std::size_t n = html.size();
    while (p < n && (IsBlank(html[p]) || html[p] == '/'))
        ++p;
    if (p >= n || html[p] == '>')
        return false;
    const std::size_t nameBegin = p++;
    while (p < n && !IsBlank(html[p]) && html[p] != '/' && html[p] != '>' && html[p] != '=')
        ++p;
    if (attr) {
        *attr = {};
        attr->name = html.substr(nameBegin, p - nameBegin);
    }
    std::size_t q = p;
    while (q < n && IsBlank(html[q]))
        ++q;
    if (q >= n || html[q] != '=')
        return true;
    p = q + 1;
    while (p < n && IsBlank(html[p]))
        ++p;
    const std::size_t spanBegin = p;
    std::size_t valueBegin = p, valueEnd;
    if (p < n && (html[p] == '"' || html[p] == '\'')) {
        // char-start: html[p] is a quote
        const void* close = std::memchr(html.data() + p + 1, html[p], n - p - 1);
        valueBegin = p + 1;
        valueEnd = close ? static_cast<std::size_t>(static_cast<const char*>(close) - html.data()) : n;
        p = close ? valueEnd + 1 : n;
    } else {
        while (p < n && !IsBlank(html[p]) && html[p] != '>')
            ++p;
        valueEnd = p;
    }
    if (attr) {
        attr->hasValue = true;
        attr->valueBegin = valueBegin;
        attr->valueEnd = valueEnd;
        attr->spanBegin = spanBegin;
        attr->spanEnd = p;
    }
    return true;
}

bool NextTagAttribute(std::string_view html, std::size_t& p, TagAttribute& attr)
{
    return ReadTagAttribute(html, p, &attr);
}

// One source attribute found in a tag.
struct SourceAttr {
    std::size_t valueBegin;  // first byte of the value
    std::size_t valueEnd;    // byte after the value
    std::size_t spanBegin;   // the value with its quotes
    std::size_t spanEnd;
    bool background;         // the background of <body>
};

// Walks the tags of `html` and calls `found` for every source attribute: src of <img>,
// <bgsound> and <embed>, background of <body>, data of <object>. Quotes matter only inside
// tags, so a quote in running text does not hide the images after it. `found` returns false
// to stop.
void ScanHtmlSources(std::string_view html, std::size_t from, const std::function<bool(const SourceAttr&)>& found)
{
    const std::size_t n = html.size();
    std::size_t i = from;
    while (i < n) {
        std::size_t lt = html.find('<', i);
        if (lt == std::string_view::npos)
            return;
        if (html.compare(lt, 4, "<!--") == 0) {
            std::size_t end = html.find("-->", lt + 4);
            if (end == std::string_view::npos)
                return;
            i = end + 3;
            continue;
        }
        std::size_t p = lt + 1;
        std::size_t nameBegin = p;
        while (p < n && !IsBlank(html[p]) && html[p] != '>' && html[p] != '/')
            ++p;
        std::string_view tag = html.substr(nameBegin, p - nameBegin);
        std::string_view wanted;
        bool background = false;
        if (NameIs(tag, "img") || NameIs(tag, "bgsound") || NameIs(tag, "embed")) {
            wanted = "src";
        } else if (NameIs(tag, "body")) {
            wanted = "background";
            background = true;
        } else if (NameIs(tag, "object")) {
            wanted = "data";
        }
        // Attributes up to the end of the tag.
        for (TagAttribute attr; NextTagAttribute(html, p, attr);) {
            if (wanted.empty() || !attr.hasValue || !NameIs(attr.name, wanted) || attr.valueEnd <= attr.valueBegin)
                continue;
            const SourceAttr a{attr.valueBegin, attr.valueEnd, attr.spanBegin, attr.spanEnd, background};
            if (!found(a))
                return;
        }
        i = p < n ? p + 1 : n;
    }
}

// The value without a "file://" prefix.
std::string_view StripFileScheme(std::string_view value, bool* hadScheme = nullptr)
{
    bool has = MatchPrefixNoCase(value, "file://") == 7;
    if (hadScheme)
        *hadScheme = has;
    return has ? value.substr(7) : value;
}

std::string NormalizeSourcePath(std::string_view value)
{
    return BackslashesToSlashes(StripFileScheme(value));
}

std::string JoinFolder(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
    return path;
}

// The file behind an image reference: the path as it stands (an absolute one), its
// percent-decoded form (CP932 bytes, or UTF-8 as web views write them), then both relative
// to the folder of the body file. Empty when none exists.
std::string ResolveImageFile(const std::string& path, const std::string& folder)
{
    std::vector<std::string> names{path};
    if (path.find('%') != std::string::npos) {
        std::string decoded = DecodePercentEscapes(path);
        names.push_back(decoded);
        std::string fromUtf8 = brl::Utf8ToCp932(decoded);
        if (fromUtf8 != decoded && fromUtf8.find('?') == std::string::npos)
            names.push_back(fromUtf8);
    }
    for (const std::string& name : names) {
        if (!name.empty() && name[0] == '/') {
            if (brl::FileExists(name))
                return name;
        } else if (!folder.empty()) {
            std::string joined = JoinFolder(folder, name);
            if (brl::FileExists(joined))
                return joined;
        }
    }
    return {};
}

// The name of the tag that starts at `rest` ("<name" or "</name"), empty for a comment, a
// declaration or a '<' that starts no tag.
inline std::string_view TagNameAt(std::string_view rest, bool& closing)
{
    std::size_t p = 1;
    closing = p < rest.size() && rest[p] == '/';
    if (closing)
        ++p;
    if (p >= rest.size() || !IsAsciiLetter(rest[p]))
        return rest.substr(p, 0);
    std::size_t e = p + 1;
    while (e < rest.size() && (IsAsciiLetter(rest[e]) || (rest[e] >= '0' && rest[e] <= '9')))
        ++e;
    return rest.substr(p, e - p);
}

bool NameIsOneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    for (std::string_view n : names)
        if (NameIs(name, n))
            return true;
    return false;
}

// What the readers of a page here know of an element, by its name.
struct ElementTraits {
    std::string_view name;  // lower case
    bool block;             // stands on lines of its own: text before and after it ends its line
    bool layout;            // this program writes line breaks of a body's source beside it (after
                            // <br>, around blocks, the head, objects and sounds); no page shows a
                            // line break beside a block or a <br>, one beside an object the
                            // program alone writes
    bool keepsLines;        // its line breaks are lines of the page
    bool shown;             // a picture or a control: the page shows it within a line as one more
                            // character, neither full-width nor text
    bool hiddenText = false; // a page never shows its text: the document's title, style sheets,
                             // scripts, a template's inert contents, the fallbacks of frames and
                             // embedded objects (a browser that has them shows them instead), and
                             // a form's text box, whose text is the form's value and no line of
                             // the page; not <noscript>, which a mail reader, running no script,
                             // shows
    bool empty = false;      // it has no contents and no end tag: hiding one hides no text
    bool optionalEnd = false; // a page may leave its end tag out
};

// In order of their names.
constexpr ElementTraits kElements[] = {
    {"address", true, true, false, false},
    {"area", false, false, false, false, false, true},
    {"article", true, true, false, false},
    {"aside", true, true, false, false},
    {"audio", false, false, false, true},
    {"base", false, true, false, false, false, true},
    {"bgsound", false, true, false, false},
    {"blockquote", true, true, false, false},
    {"body", true, true, false, false},
    {"br", false, true, false, false, false, true},
    {"button", false, false, false, true},
    {"caption", true, true, false, false},
    {"center", true, true, false, false},
    {"col", false, false, false, false, false, true},
    {"dd", true, true, false, false, false, false, true},
    {"div", true, true, false, false},
    {"dl", true, true, false, false},
    {"dt", true, true, false, false, false, false, true},
    {"embed", false, true, false, false, false, true},
    {"fieldset", true, true, false, false},
    {"figcaption", true, true, false, false},
    {"figure", true, true, false, false},
    {"footer", true, true, false, false},
    {"form", true, true, false, false},
    {"h1", true, true, false, false},
    {"h2", true, true, false, false},
    {"h3", true, true, false, false},
    {"h4", true, true, false, false},
    {"h5", true, true, false, false},
    {"h6", true, true, false, false},
    {"head", false, true, false, false},
    {"header", true, true, false, false},
    {"hr", true, true, false, false, false, true},
    {"html", true, true, false, false},
    {"iframe", false, false, false, true, true, false},
    {"img", false, false, false, true, false, true},
    {"input", false, false, false, true, false, true},
    {"li", true, true, false, false, false, false, true},
    {"link", false, true, false, false, false, true},
    {"listing", false, true, true, false},
    {"meta", false, true, false, false, false, true},
    {"nav", true, true, false, false},
    {"noembed", false, false, false, false, true, false},
    {"noframes", false, false, false, false, true, false},
    {"object", false, true, false, false},
    {"ol", true, true, false, false},
    {"option", false, false, false, false, false, false, true},
    {"p", true, true, false, false, false, false, true},
    {"param", false, true, false, false, false, true},
    {"plaintext", false, true, true, false},
    {"pre", true, true, true, false},
    {"script", false, true, false, false, true, false},
    {"section", true, true, false, false},
    {"select", false, false, false, true},
    {"source", false, false, false, false, false, true},
    {"style", false, true, false, false, true, false},
    {"table", true, true, false, false},
    {"tbody", true, true, false, false},
    {"td", false, true, false, false, false, false, true},
    {"template", false, false, false, false, true, false},
    {"textarea", false, true, true, false, true, false},
    {"tfoot", true, true, false, false},
    {"th", false, true, false, false, false, false, true},
    {"thead", true, true, false, false},
    {"title", false, true, false, false, true, false},
    {"tr", true, true, false, false, false, false, true},
    {"track", false, false, false, false, false, true},
    {"ul", true, true, false, false},
    {"video", false, false, false, true},
    {"wbr", false, false, false, false, false, true},
};
static_assert(std::is_sorted(std::begin(kElements), std::end(kElements),
                             [](const ElementTraits& a, const ElementTraits& b) { return a.name < b.name; }));

constexpr std::size_t kLongestElementName = [] {
    std::size_t longest = 0;
    for (const ElementTraits& element : kElements)
        longest = std::max(longest, element.name.size());
    return longest;
}();

// Names of one first letter and length share a key: few do (h1-h6, td th tr).
constexpr std::size_t ElementKey(char first, std::size_t size)
{
    return static_cast<std::size_t>(first - 'a') * (kLongestElementName + 1) + size;
}

// The table's elements in order of their keys: those of a key stand from first[key] up to
// first[key + 1] in `order`.
struct ElementIndex {
    std::array<std::uint8_t, 26 * (kLongestElementName + 1) + 1> first{};
    std::array<std::uint8_t, std::size(kElements)> order{};
};

constexpr ElementIndex kElementIndex = [] {
    ElementIndex index;
    std::size_t k = 0;
    for (std::size_t key = 0; key + 1 < index.first.size(); ++key) {
        index.first[key] = static_cast<std::uint8_t>(k);
        for (std::size_t e = 0; e < std::size(kElements); ++e)
            if (ElementKey(kElements[e].name[0], kElements[e].name.size()) == key)
                index.order[k++] = static_cast<std::uint8_t>(e);
    }
    index.first.back() = static_cast<std::uint8_t>(k);
    return index;
}();

char LowerAsciiLetter(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The traits of the element `name` (any case), null for one the table does not hold. Each tag
// of a page may be looked up: only the few names of its first letter and length are compared.
const ElementTraits* FindElement(std::string_view name)
{
    if (name.empty() || name.size() > kLongestElementName)
        return nullptr;
    const char first = LowerAsciiLetter(name[0]);
    if (first < 'a' || first > 'z')
        return nullptr;
    const std::size_t key = ElementKey(first, name.size());
    for (std::size_t k = kElementIndex.first[key]; k < kElementIndex.first[key + 1]; ++k) {
        const ElementTraits& element = kElements[kElementIndex.order[k]];
        std::size_t i = 1;
        while (i < name.size() && LowerAsciiLetter(name[i]) == element.name[i])
            ++i;
        if (i == name.size())
            return &element;
    }
    return nullptr;
}

bool IsBlockElement(std::string_view name)
{
    const ElementTraits* element = FindElement(name);
    return element && element->block;
}

// TagEndAt for a tag with attributes, out of line: a tag without them, most of a page's, is
// read where it is asked for, without the setup of this reader.
[[gnu::noinline]] std::size_t TagEndAfterAttributes(std::string_view html, std::size_t from)
{
    std::size_t p = from;
    while (ReadTagAttribute(html, p, nullptr))
        continue;
    brl::CountScanSteps(p - from);
    return p;
}

// Where the tag whose name ends at `from` ends: at its '>' outside an attribute value, which
// may be quoted with either quote ("title='a > b'"); else at the end of the page. Every tag of a
// page is read here: its attributes are passed over, not taken apart.
inline std::size_t TagEndAt(std::string_view html, std::size_t from)
{
    if (from < html.size() && html[from] == '>')
        return from;  // most tags of a page: <p>, <br>, </a>
    return TagEndAfterAttributes(html, from);
}

// Each declaration of a style whose blanks are taken out and whose letters are made small, in
// turn: its property (before the ':'), its value without a trailing "!important", and whether
// it had one. A font name of the style may be Japanese: the declarations are parted by
// characters.
template <typename Declaration>
void ForEachDeclaration(std::string_view css, Declaration declaration)
{
    for (std::size_t at = 0; at < css.size();) {
        std::size_t end = at;
        while (end < css.size() && css[end] != ';')
            end += IsSjisDoubleByte(css, end) ? 2 : 1;
        end = std::min(end, css.size());
        std::string_view text = css.substr(at, end - at);
        if (text.starts_with('{'))
            text.remove_prefix(1);
        if (const std::size_t colon = text.find(':'); colon != std::string_view::npos && IsAsciiLetter(text[0])) {
            // A property's name is ASCII letters and '-': the ':' and the '!' after it are
            // characters of their own.
            std::string_view value = text.substr(colon + 1);
            const std::size_t bang = value.find('!');
            const bool important = bang != std::string_view::npos && value.substr(bang + 1) == "important";
            declaration(text.substr(0, colon), value.substr(0, bang), important);
        }
        at = end + 1;
    }
}

// How an element lays out its contents, as far as the page's text tells it: where it starts and
// ends a line, a row of a table, a cell of a row.
enum class BoxRole : std::uint8_t {
    kNone,      // no display the text part reads (for a style: none set, or one it does not know)
    kInline,    // inline, inline-block and the like: no line of its own
    kBlock,     // block-level (block, list-item, flex, grid, flow-root): a line end at each edge
    kTable,     // a table: a block whose rows end their lines
    kRow,       // a row of a table: a line end of its own when another row of its table follows
    kRowGroup,  // a group of rows: nothing of its own
    kCell,      // a cell: apart from the cell before it
};

// The role of each element of kElements, in its order: the role it has where no style sets
// another.
constexpr auto kElementRoles = [] {
    std::array<BoxRole, std::size(kElements)> roles{};
    for (std::size_t e = 0; e < std::size(kElements); ++e) {
        const std::string_view name = kElements[e].name;
        roles[e] = name == "tr"                                         ? BoxRole::kRow
                   : name == "tbody" || name == "thead" || name == "tfoot" ? BoxRole::kRowGroup
                   : name == "td" || name == "th"                      ? BoxRole::kCell
                   : name == "table"                                   ? BoxRole::kTable
                   : kElements[e].block                                ? BoxRole::kBlock
                                                                       : BoxRole::kInline;
    }
    return roles;
}();

// The role a style's display value gives, kNone for one the text part does not know (an invalid
// value, which the page drops, or one that keeps the element's own, as revert does).
BoxRole DisplayRole(std::string_view value)
{
    // The values mail writes most come first.
    static constexpr std::pair<std::string_view, BoxRole> kDisplays[] = {
        {"block", BoxRole::kBlock},
        {"inline-block", BoxRole::kInline},
        {"inline", BoxRole::kInline},
        {"table", BoxRole::kTable},
        {"table-cell", BoxRole::kCell},
        {"table-row", BoxRole::kRow},
        {"list-item", BoxRole::kBlock},
        {"flex", BoxRole::kBlock},
        {"inline-flex", BoxRole::kInline},
        {"grid", BoxRole::kBlock},
        {"inline-grid", BoxRole::kInline},
        {"inline-table", BoxRole::kInline},
        {"-webkit-box", BoxRole::kBlock},
        {"-webkit-inline-box", BoxRole::kInline},
        {"flow-root", BoxRole::kBlock},
        {"contents", BoxRole::kInline},
        {"table-caption", BoxRole::kBlock},
        {"table-row-group", BoxRole::kRowGroup},
        {"table-header-group", BoxRole::kRowGroup},
        {"table-footer-group", BoxRole::kRowGroup},
        {"initial", BoxRole::kInline},
        {"unset", BoxRole::kInline},
    };
    for (const auto& [name, role] : kDisplays)
        if (value == name)
            return role;
    return BoxRole::kNone;
}

// What the attributes of a start tag say of the element's display.
struct TagDisplay {
    // The element is not shown with its contents: the hidden attribute, or a style that sets
    // display to none (the preheader of a newsletter, a text that shows only in the inbox's list).
    bool none = false;
    // Its style sets the visibility that its contents inherit: -1 hidden (or collapse), 1
    // visible; 0 where it sets none. Unlike display, a part inside may set it back.
    int visibility = 0;
    // The role its style's display gives it (a link shown as a block: a newsletter's button).
    BoxRole role = BoxRole::kNone;
};

TagDisplay ReadTagDisplay(std::string_view attrs)
{
    TagDisplay display;
    bool hidden = false;
    bool styleNone = false;
    bool styleSetsDisplay = false;
    std::size_t p = 0;
    for (TagAttribute attr; NextTagAttribute(attrs, p, attr);) {
        const std::string_view name = attr.name;
        const std::string_view value = attrs.substr(attr.valueBegin, attr.valueEnd - attr.valueBegin);
        if (NameIs(name, "hidden"))
            hidden = true;
        if (NameIs(name, "style")) {
            // The declarations without their blanks: "display : none" is "display:none".
            std::string css;
            for (char c : value)
                if (!IsBlank(c))
                    css += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            // The last declaration of a property decides, but one marked !important outranks
            // those after it that are not.
            bool displayImportant = false, visibilityImportant = false;
            ForEachDeclaration(css, [&](std::string_view property, std::string_view value, bool important) {
                if (property == "display") {
                    const BoxRole role = DisplayRole(value);
                    if ((value != "none" && role == BoxRole::kNone) || (displayImportant && !important))
                        return;
                    styleSetsDisplay = true;
                    displayImportant = important;
                    styleNone = value == "none";
                    display.role = role;
                } else if (property == "visibility") {
                    if (visibilityImportant && !important)
                        return;
                    visibilityImportant = important;
                    display.visibility = value == "hidden" || value == "collapse" ? -1 : value == "visible" ? 1 : 0;
                }
            });
        }
    }
    // The hidden attribute is a display of none that the element's own style may set otherwise.
    display.none = styleSetsDisplay ? styleNone : hidden;
    return display;
}

// Where the contents of a hidden element of raw text that start at `from` end: at its end tag,
// else at the end of the page (a browser shows nothing of it either). A start tag inside one
// is text, but for a template, which holds markup and may hold templates of its own.
std::size_t FindHiddenTextEnd(std::string_view html, std::size_t from, std::string_view name)
{
    const bool nests = NameIs(name, "template");
    auto namedAt = [&](std::size_t at) {
        std::string_view rest = html.substr(at);
        return MatchPrefixNoCase(rest, name) == name.size() &&
               (rest.size() == name.size() || !IsAsciiLetter(rest[name.size()]));
    };
    int depth = 0;
    for (std::size_t at = html.find('<', from); at != std::string_view::npos; at = html.find('<', at + 1)) {
        if (at + 1 < html.size() && html[at + 1] == '/') {
            if (namedAt(at + 2) && depth-- == 0) {
                brl::CountScanSteps(at - from);
                return at;
            }
        } else if (nests && namedAt(at + 1)) {
            ++depth;
        }
    }
    brl::CountScanSteps(html.size() - from);
    return html.size();
}

// Whether a tag (start or end) other than the paragraph's own ends an open <p>: a block's or a
// cell's edge.
bool EndsParagraph(std::string_view tag)
{
    return IsBlockElement(tag) || NameIsOneOf(tag, {"td", "th"});
}

// Whether the tag `tag` (an end tag with `closing`) ends an open element `name` whose end tag
// the page may leave out, as a browser reads it: a <p> at the next block, an <li> at the next
// <li> of its list, a cell at the next cell or row, each at the end of its list or table.
// `depth` counts the lists or tables opened inside the element and not yet closed.
bool EndsElementWithoutEndTag(std::string_view name, std::string_view tag, bool closing, int& depth)
{
    if (NameIs(name, "p"))
        return EndsParagraph(tag);
    struct Scope {
        std::string_view element;
        std::initializer_list<std::string_view> holders;  // open a scope of their own
        std::initializer_list<std::string_view> nextStarts, nextEnds;
    };
    static const Scope scopes[] = {
        {"li", {"ul", "ol", "menu"}, {"li"}, {"ul", "ol", "menu"}},
        {"dt", {"dl"}, {"dt", "dd"}, {"dl"}},
        {"dd", {"dl"}, {"dt", "dd"}, {"dl"}},
        {"td", {"table"}, {"td", "th", "tr", "tbody", "thead", "tfoot"}, {"tr", "tbody", "thead", "tfoot", "table"}},
        {"th", {"table"}, {"td", "th", "tr", "tbody", "thead", "tfoot"}, {"tr", "tbody", "thead", "tfoot", "table"}},
        {"tr", {"table"}, {"tr", "tbody", "thead", "tfoot"}, {"tbody", "thead", "tfoot", "table"}},
        {"option", {"select"}, {"option", "optgroup"}, {"select"}},
    };
    for (const Scope& scope : scopes) {
        if (!NameIs(name, scope.element))
            continue;
        if (NameIsOneOf(tag, scope.holders)) {
            if (!closing) {
                ++depth;
                return false;
            }
            if (depth > 0) {
                --depth;
                return false;
            }
        }
        return depth == 0 && NameIsOneOf(tag, closing ? scope.nextEnds : scope.nextStarts);
    }
    return false;
}

// Whether the end tag of the element `name` may be left out of a page.
bool HasOptionalEndTag(std::string_view name)
{
    const ElementTraits* element = FindElement(name);
    return element && element->optionalEnd;
}

// Whether the tag `tag` (an end tag with `closing`) ends an open element `name` as a browser
// reads it: its own end tag (`endTag` set), elements of its name inside it having theirs, or,
// where its end tag may be left out (`optionalEnd`), a tag that ends it without one. `depth`
// counts what opened inside it and is not yet closed: elements of its name, or the lists and
// tables that EndsElementWithoutEndTag counts.
bool EndsOpenElement(std::string_view name, bool optionalEnd, std::string_view tag, bool closing, int& depth,
                     bool& endTag)
{
    if (optionalEnd) {
        if ((closing && NameIs(tag, name) && depth == 0) || EndsElementWithoutEndTag(name, tag, closing, depth)) {
            endTag = closing && NameIs(tag, name);
            return true;
        }
        return false;
    }
    if (!NameIs(tag, name))
        return false;
    if (!closing) {
        ++depth;
        return false;
    }
    endTag = depth-- == 0;
    return endTag;
}

// Where a hidden element of markup whose contents start at `from` ends: at the '<' of its end
// tag (`endTag` set; elements of its own name inside it have theirs) or of the tag that ends
// it without one (left for the page to read); else at the end of the page.
std::size_t FindHiddenElementEnd(std::string_view html, std::size_t from, std::string_view name, bool& endTag)
{
    endTag = false;
    const bool optionalEnd = HasOptionalEndTag(name);
    int depth = 0;
    for (std::size_t at = html.find('<', from); at != std::string_view::npos; at = html.find('<', at + 1)) {
        bool closing = false;
        const std::string_view tag = TagNameAt(html.substr(at), closing);
        if (!tag.empty() && EndsOpenElement(name, optionalEnd, tag, closing, depth, endTag)) {
            brl::CountScanSteps(at - from);
            return at;
        }
    }
    brl::CountScanSteps(html.size() - from);
    return html.size();
}

// Whether a CP932 character (its first byte at `at`) is full-width or half-width kana: a line
// break of the source between two such characters is no blank on the page.
bool IsWideCharAt(std::string_view text, std::size_t at)
{
    const auto c = static_cast<unsigned char>(text[at]);
    return (c >= 0xA1 && c <= 0xDF) || IsSjisDoubleByte(text, at);
}

// Whether the character that ends at `end` is full-width or half-width kana. Its start is told
// from the bytes right before its last one (IsSjisCharStart), so a long line of Japanese text
// costs no more than a short one.
bool IsWideCharBefore(std::string_view text, std::size_t end)
{
    return end > 0 && (!IsSjisCharStart(text, end - 1) || IsWideCharAt(text, end - 1));
}

// The page's text as a browser shows it: a run of blanks, tabs and line breaks of the source is
// one blank, none at the start or the end of a line and none for a line break between two
// full-width characters; <pre> keeps its white space; the text of comments, of elements the
// page never shows and of elements their tags hide (hidden, display: none) is not shown.
// Line-ending tags give CR LF; an empty block (<div><br></div>) is one empty line, as the page
// shows it.
//
// Lines are ended as the page's innerText ends them: a block's edge asks for one line end and
// a paragraph's for two (an empty line), as many as the most that meet there asks, none at the
// start of the text and one at its end; a row of a table that another row follows ends with a
// line end of its own, whatever the edges inside it asked for, so a table inside a cell (a
// newsletter's button) stands one empty line apart from the rows around it; rows and cells a
// style makes outside any table add no line of their own, but between two of them side by side.
// A line that a <br> ended is not ended again by the edge of the block that the <br> ends, as
// the page shows it (innerText ends it twice); the empty lines of a run of <br>s are lines of
// the page, which a paragraph's gap after them does not take in.
void HtmlToTextImpl(std::string_view html, bool emptyDivs, std::string& out)
{
    const std::size_t n = html.size();
    bool inPre = false;
    bool lineHasText = false;  // something shown was written since the last line end
    bool pendingBlank = false; // white space of the source waits for the next shown character
    bool pendingBreak = false; // and it held a line break
    bool lastWide = false;     // the last shown character is full-width
    bool skipPreBreak = false; // the line break right after <pre> is not shown
    bool endTagsMissing = false; // an element a tag hides had no end tag
    bool inParagraph = false;  // a <p> is open
    int edgeBreaks = 0;        // line ends the edges passed since the last text ask for
    int lineEnds = 0;          // line ends written since the last text or row's end
    // Of each open table: a row of it has begun, a shown cell of that row has begun.
    constexpr char kRowBegun = 1, kCellShown = 2;
    std::vector<char> rowsSeen;
    // Rows and cells a style makes outside any table: the engine makes a table (or a row) for
    // each run of them that stand side by side, and its text sets them apart only from the
    // one before them in that run. The last that ended, and what the text part held then.
    struct LooseBox {
        BoxRole role = BoxRole::kNone;
        std::size_t written = 0;  // out.size()
        std::size_t edges = 0;    // boxEdges
    } lastLoose;
    std::size_t boxEdges = 0;  // edges of boxes passed, to tell that none lies between two boxes
    // The elements that set their visibility or whose style changes their display, and hold
    // the place reached: where each ends (and where its end tag starts, npos where a tag of
    // another element ends it), whether it is shown, and the role its style gives it. Only what
    // is visible is written: its text, the line ends of its edges, its <br>s and rows.
    struct Scope {
        std::size_t end;
        std::size_t endTagAt;
        bool visible;
        BoxRole role;   // kNone where the element keeps its own
    };
    std::vector<Scope> scopes;
    bool visible = true;
    // The elements whose style changes only their role, open at the place reached. Each learns
    // of its end from the tags the page is read by, where FindHiddenElementEnd would find it, so
    // that no part of the page is read twice for it: `depth` counts what opened inside it (see
    // EndsOpenElement). One that ends while an element inside it is still open leaves with that
    // element; one whose end never comes stays open to the page's end.
    struct RoleScope {
        std::string_view name;
        bool optionalEnd;
        int depth;
        BoxRole role;
        bool ended;
        bool endTag;        // it ended at its own end tag, which took its role
        std::size_t endedAt;
    };
    std::vector<RoleScope> roles;
    // A page nests few. Beyond so many open, an element is laid out in its role at its start
    // only, so that a page of ones left unended does not cost a look at each for every tag.
    constexpr std::size_t kMostOpenRoles = 32;
    auto endLine = [&] {
        out += "\r\n";
        ++lineEnds;
        lineHasText = pendingBlank = pendingBreak = lastWide = false;
    };
    // Writes the line ends that the edges passed ask for, but those written since the last text.
    auto endEdges = [&] {
        if (!visible)
            return;
        const int wanted = edgeBreaks;
        edgeBreaks = 0;
        if (out.empty())
            return;
        while (lineEnds < wanted)
            endLine();
    };
    auto edge = [&](int breaks) {
        if (!visible)
            return;
        edgeBreaks = std::max(edgeBreaks, breaks);
        pendingBlank = pendingBreak = false;
    };
    // A line end the page's text holds: a <br>, a line break of preformatted text. The line it
    // ends is a line of the page, an empty one included: the edges after it end no more than
    // that line, and a paragraph's sets one empty line after it, as after text.
    auto breakLine = [&] {
        if (!visible)
            return;
        endEdges();
        endLine();
        lineEnds = 1;
    };
    // Writes the white space waiting before a shown character; `wide` tells of that character.
    auto flushBlank = [&](bool wide) {
        if (pendingBlank && lineHasText && !(pendingBreak && lastWide && wide))
            out += ' ';
        pendingBlank = pendingBreak = false;
    };
    auto show = [&](std::string_view t, bool wide) {
        if (!visible)
            return;
        if (edgeBreaks)
            endEdges();
        flushBlank(wide);
        out += t;
        lineHasText = true;
        lastWide = wide;
        lineEnds = 0;
    };
    // White space of the page's text (a line break of preformatted text is not): kept in
    // preformatted text, else waiting to be written as one blank or none.
    auto white = [&](char c) {
        if (inPre) {
            show(std::string_view(&c, 1), false);
        } else {
            pendingBlank = true;
            pendingBreak = pendingBreak || c == '\r' || c == '\n';
        }
    };
    // The edges of a box: a block's line end at its start and end, a table's record of its
    // rows, the line end of a row that another row of its table follows, the blank before a
    // cell. `renamed`: the role is the style's, not the element's own.
    auto boxEdge = [&](BoxRole role, bool closing, bool renamed) {
        ++boxEdges;
        const bool loose = (role == BoxRole::kRow || role == BoxRole::kCell) && rowsSeen.empty();
        if (loose) {
            // A <tr> or <td> outside a table is no element of the page (its tags are dropped);
            // a row or a cell of a style is, in a table of its own that adds no line around it.
            if (!renamed)
                return;
            if (closing) {
                lastLoose = {role, out.size(), boxEdges};
                return;
            }
            // Of a run side by side, each but the first is set apart from the one before it.
            if (lastLoose.role != role || lastLoose.written != out.size() || lastLoose.edges + 1 != boxEdges)
                return;
        }
        switch (role) {
        case BoxRole::kBlock:
            edge(1);
            break;
        case BoxRole::kTable:
            edge(1);
            if (!closing)
                rowsSeen.push_back(0);
            else if (!rowsSeen.empty())
                rowsSeen.pop_back();
            break;
        case BoxRole::kRow:
            if (!closing && (loose || (std::exchange(rowsSeen.back(), kRowBegun) & kRowBegun)) && visible) {
                endEdges();
                endLine();
                lineEnds = 0;
            }
            break;
        case BoxRole::kCell:
            if (closing || !visible)
                break;
            // A shown cell after another of its row is set apart from it by a tab, which is
            // text of the page's lines: the line ends that the edges before it ask for are
            // written, and those after it end its line again (a picture's cell beside a cell
            // that begins with a heading or a table leaves an empty line).
            if (loose || (std::exchange(rowsSeen.back(), char(rowsSeen.back() | kCellShown)) & kCellShown)) {
                endEdges();
                lineEnds = 0;
            }
            // Cells of a row stand apart on the page, whatever white space lies between them.
            if (lineHasText) {
                pendingBlank = true;
                pendingBreak = false;
            }
            break;
        default:
            break;
        }
    };
    // Drops the innermost elements of `roles` that have ended, but one whose end tag starts at
    // `keepAt`, which that tag reads yet; one that a tag of another ended has the edge of its
    // own end in its role.
    auto dropEndedRoles = [&](std::size_t keepAt) {
        while (!roles.empty() && roles.back().ended && !(roles.back().endTag && roles.back().endedAt == keepAt)) {
            const RoleScope ended = roles.back();
            roles.pop_back();
            if (!ended.endTag)
                boxEdge(ended.role, true, true);
        }
    };
    // Tells the open elements of `roles` of a tag starting at `at`; true where it is the end tag
    // of the innermost one.
    auto passTag = [&](std::string_view tag, bool closing, std::size_t at) {
        for (RoleScope& scope : roles) {
            if (!scope.ended &&
                EndsOpenElement(scope.name, scope.optionalEnd, tag, closing, scope.depth, scope.endTag)) {
                scope.ended = true;
                scope.endedAt = at;
            }
        }
        dropEndedRoles(at);
        return !roles.empty() && roles.back().ended;
    };
    for (std::size_t i = 0; i < n;) {
        if (!scopes.empty() && i >= scopes.back().end) {
            while (!scopes.empty() && i >= scopes.back().end) {
                const Scope ended = scopes.back();
                scopes.pop_back();
                // An element that a tag of another ends: the edge of its own end is the role's.
                if (ended.role != BoxRole::kNone && ended.endTagAt == std::string_view::npos) {
                    visible = ended.visible;
                    boxEdge(ended.role, true, true);
                }
            }
            visible = scopes.empty() || scopes.back().visible;
        }
        std::string_view rest = html.substr(i);
        char c = html[i];
        if (c == '<') {
            if (rest.compare(0, 4, "<!--") == 0) {
                std::size_t end = html.find("-->", i + 4);
                i = end == std::string_view::npos ? n : end + 3;
                continue;
            }
            if (emptyDivs) {
                if (std::size_t m = MatchPrefixNoCase(rest, "<div>&nbsp;</div>")) {
                    if (!roles.empty()) {
                        passTag("div", false, i);
                        passTag("div", true, i + m - (sizeof "</div>" - 1));
                        dropEndedRoles(std::string_view::npos);
                    }
                    edge(1);
                    breakLine();
                    i += m;
                    continue;
                }
            }
            const char next = rest.size() > 1 ? rest[1] : '\0';
            if (!IsAsciiLetter(next) && next != '/' && next != '!' && next != '?') {
                // A '<' that starts no tag is text: "1 < 2".
                show("<", false);
                ++i;
                continue;
            }
            bool closing = false;
            const std::string_view name = TagNameAt(rest, closing);
            if (name.empty()) {
                // A declaration, "<?...>", "</>" or "</" and no name: nothing the page shows.
                const std::size_t gt = html.find('>', i + 1);
                i = gt == std::string_view::npos ? n : gt + 1;
                continue;
            }
            const std::size_t tagStart = i;
            const bool roleEndTag = !roles.empty() && passTag(name, closing, tagStart);
            const std::size_t nameEnd = i + (closing ? 2 : 1) + name.size();
            const std::size_t tagEnd = TagEndAt(html, nameEnd);
            i = tagEnd < n ? tagEnd + 1 : n;
            // Each tag of a page is looked up once; the table's names are small letters.
            const ElementTraits* element = FindElement(name);
            if (!closing && element && element->hiddenText) {
                i = FindHiddenTextEnd(html, i, name);
                continue;
            }
            const TagDisplay display = !closing && !endTagsMissing && tagEnd > nameEnd && tagEnd < n &&
                                               !(element && element->empty)
                                           ? ReadTagDisplay(html.substr(nameEnd, tagEnd - nameEnd))
                                           : TagDisplay{};
            const std::string_view known = element ? element->name : std::string_view();
            const BoxRole ownRole = element ? kElementRoles[static_cast<std::size_t>(element - kElements)] : BoxRole::kInline;
            const bool renamed = display.role != BoxRole::kNone && display.role != ownRole;
            if (display.none || display.visibility) {
                // Hidden up to its end: the page has no box for it, so no line ends there
                // either; or shown or not up to its end, where the page lays it out all the
                // same (in the role its style gives, if another). Where that end cannot be
                // found the text part keeps the rest rather than guess, and looks for no more
                // ends: a page of such tags would be read once for each.
                bool endTag = false;
                std::size_t end = FindHiddenElementEnd(html, i, name, endTag);
                if (end < n) {
                    const std::size_t endTagAt = endTag ? end : std::string_view::npos;
                    if (endTag) {
                        const std::size_t endTagEnd = html.find('>', end);
                        end = endTagEnd == std::string_view::npos ? n : endTagEnd + 1;
                    }
                    if (display.none) {
                        if (endTag && !roles.empty()) {
                            passTag(name, true, endTagAt);
                            dropEndedRoles(std::string_view::npos);
                        }
                        i = end;
                        continue;
                    }
                    // Its own edges are shown where its contents are.
                    const bool shown = display.visibility ? display.visibility > 0 : visible;
                    scopes.push_back({end, endTagAt, shown, renamed ? display.role : BoxRole::kNone});
                    visible = shown;
                } else {
                    endTagsMissing = true;
                }
            } else if (renamed && roles.size() < kMostOpenRoles) {
                roles.push_back({name, element && element->optionalEnd, 0, display.role, false, false, 0});
            }
            // A block's or a cell's edge ends an open <p> (EndsParagraph, by the element found).
            if (inParagraph && element && (element->block || ownRole == BoxRole::kCell)) {
                inParagraph = false;
                edge(2);
            }
            if (known == "p" && !closing) {
                inParagraph = true;
                edge(2);
            }
            if (!closing && element && element->shown)
                lastWide = false;
            // The role of the element this tag starts or ends: its style's where the style
            // changed it, else its own.
            BoxRole role = renamed ? display.role : ownRole;
            bool roleRenamed = renamed;
            if (closing && !scopes.empty() && scopes.back().endTagAt == tagStart && scopes.back().role != BoxRole::kNone) {
                role = scopes.back().role;
                roleRenamed = true;
            } else if (roleEndTag) {
                role = roles.back().role;
                roleRenamed = true;
            }
            if (known == "br")
                breakLine();
            else if (role != BoxRole::kInline && role != BoxRole::kRowGroup)
                boxEdge(role, closing, roleRenamed);
            if (ownRole == BoxRole::kTable && role != BoxRole::kTable) {
                // A table its style shows in another role still holds its rows.
                if (!closing)
                    rowsSeen.push_back(0);
                else if (!rowsSeen.empty())
                    rowsSeen.pop_back();
            }
            if (known == "pre") {
                inPre = !closing;
                skipPreBreak = inPre;
            }
            if (roleEndTag)
                dropEndedRoles(std::string_view::npos);
            continue;
        }
        if (inPre && (c == '\r' || c == '\n')) {
            i += (c == '\r' && i + 1 < n && html[i + 1] == '\n') ? 2 : 1;
            if (!skipPreBreak)
                breakLine();
            skipPreBreak = false;
            continue;
        }
        skipPreBreak = false;
        if (c == '&') {
            // A reference is the character the page shows, in the form a Japanese text gives
            // it; one with none is 〓, as in a text body (the send names such characters first).
            std::size_t length = 0;
            if (const char32_t cp = brl::ReadHtmlCharRef(rest, length)) {
                i += length;
                // A reference to a tab, a line break or a form feed is that white space of the
                // page (&#10; a line break in preformatted text, a blank elsewhere); one to
                // another control character shows nothing, and a text part holds none.
                if (cp == '\t' || cp == '\n' || cp == '\f' || cp == '\r') {
                    if (inPre && cp == '\n')
                        breakLine();
                    else
                        white(cp == '\t' ? '\t' : cp == '\n' ? '\n' : ' ');
                    continue;
                }
                if (cp < 0x20 || cp == 0x7F)
                    continue;
                std::string ch;
                if (cp == 0xA0)
                    ch = " ";  // the no-break space by its number
                else if (!brl::AppendCodePointAsText(ch, cp))
                    ch = "\x81\xAC";
                if (!ch.empty())
                    show(ch, IsWideCharAt(ch, 0));
                continue;
            }
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
            white(c == '\f' ? ' ' : c);
            ++i;
            continue;
        }
        // A run of text up to the next markup, reference or white space is shown as it stands;
        // no byte of a double-byte character is one of those.
        std::size_t last = i;
        std::size_t end = i + (IsSjisDoubleByte(html, i) ? 2 : 1);
        while (end < n) {
            const char d = html[end];
            if (d == '<' || d == '&' || d == ' ' || d == '\t' || d == '\r' || d == '\n' || d == '\f')
                break;
            last = end;
            end += IsSjisDoubleByte(html, end) ? 2 : 1;
        }
        end = std::min(end, n);
        show(html.substr(i, end - i), IsWideCharAt(html, i));
        lastWide = IsWideCharAt(html, last);
        i = end;
    }
    // The text's last line is ended where the page's is: by the edge of its block.
    if (edgeBreaks && lineHasText)
        endLine();
}

// What stands beside a line break of a body's source: something the page shows (a full-width
// character or another, a blank), or the layout of the source around it (a tag this program
// writes line breaks beside, the source's ends).
enum class SourceSide { Layout, Blank, Wide, Narrow, Text /* either, told when asked */ };

// The markup that starts at `at`: end == at where a '<' starts none (it is text) or no '<' stands
// there. Its element is looked up only where what stands beside a line break asks for it.
struct SourceMarkup {
    std::size_t end = 0;     // past the markup
    bool comment = false;
    bool declaration = false; // "<!DOCTYPE>", "<?...>", "</>": the source's layout
    bool closing = false;
    std::string_view name;
};

void ReadSourceMarkup(std::string_view html, std::size_t at, SourceMarkup& markup)
{
    markup = {};
    markup.end = at;
    const std::size_t n = html.size();
    if (at >= n || html[at] != '<' || at + 1 >= n)
        return;
    const char next = html[at + 1];
    if (!IsAsciiLetter(next) && next != '/' && next != '!' && next != '?')
        return;
    if (next == '!' && html.compare(at, 4, "<!--") == 0) {
        const std::size_t close = html.find("-->", at + 4);
        markup.end = close == std::string_view::npos ? n : close + 3;
        markup.comment = true;
        return;
    }
    markup.name = TagNameAt(std::string_view(html.data() + at, n - at), markup.closing);
    if (markup.name.empty()) {
        const std::size_t gt = html.find('>', at + 1);
        markup.end = gt == std::string_view::npos ? n : gt + 1;
        markup.declaration = true;
        return;
    }
    const std::size_t tagEnd = TagEndAt(html, at + (markup.closing ? 2 : 1) + markup.name.size());
    markup.end = tagEnd < n ? tagEnd + 1 : n;
}

// What the page makes of a markup beside a line break: the source's layout (a tag this program
// writes line breaks beside, a declaration), one more character (a picture, a control), or Text
// for one it shows through (a comment, <a>, <span>, an end tag): what stands beside that is
// what counts.
SourceSide SourceSideOf(const SourceMarkup& markup)
{
    if (markup.declaration)
        return SourceSide::Layout;
    const ElementTraits* element = markup.comment ? nullptr : FindElement(markup.name);
    if (!element)
        return SourceSide::Text;
    if (element->layout)
        return SourceSide::Layout;
    return !markup.closing && element->shown ? SourceSide::Narrow : SourceSide::Text;
}

// Whether a start tag opens an element whose line breaks are lines of the page. Only names as
// long as those are looked up.
bool KeepsLines(const SourceMarkup& markup)
{
    const std::size_t size = markup.name.size();
    if (markup.closing || !(size == 3 || (size >= 7 && size <= 9)))
        return false;
    const ElementTraits* element = FindElement(markup.name);
    return element && element->keepsLines;
}

// Where the end tag of the element `name` starts from `from` on, else the end of the page.
std::size_t FindEndTag(std::string_view html, std::size_t from, std::string_view name)
{
    for (std::size_t at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 2)) {
        bool closing = false;
        if (NameIs(TagNameAt(html.substr(at), closing), name)) {
            brl::CountScanSteps(at - from);
            return at;
        }
    }
    brl::CountScanSteps(html.size() - from);
    return html.size();
}

// The markup [from, to) of a body's source on one line: a line break inside a tag or a comment
// is a blank, or nothing between two full-width characters, and the layout of the source beside
// a tag inside a comment. `nextBreak(at)` tells where the first line break from `at` on is.
template <typename NextBreak>
void AppendJoinedInside(std::string& out, std::string_view html, std::size_t from, std::size_t to, NextBreak nextBreak)
{
    std::size_t copied = from;
    for (std::size_t at = nextBreak(from); at < to; at = nextBreak(copied)) {
        std::size_t begin = at;
        while (begin > copied && (html[begin - 1] == ' ' || html[begin - 1] == '\t'))
            --begin;
        std::size_t end = at;
        while (end < to && IsBlank(html[end]))
            ++end;
        out.append(html.substr(copied, begin - copied));
        if ((begin > from && html[begin - 1] == '>') || (end < to && html[end] == '<')) {
            // Beside a tag inside a comment (the editor's comment around an object's
            // parameters): the layout of the source.
            for (const char b : html.substr(begin, end - begin))
                if (b == ' ' || b == '\t')
                    out += b;
        } else if (!(begin > from && end < to && IsWideCharBefore(html, begin) && IsWideCharAt(html, end))) {
            out += ' ';
        }
        copied = end;
    }
    out.append(html.substr(copied, to - copied));
}

// The first '<', CR or LF of `html` from `from` on, else its size: sixteen bytes are compared
// at once, since a body's source has text of some length between its tags and line breaks.
std::size_t FindTagOrLineBreak(std::string_view html, std::size_t from)
{
    static_assert(std::endian::native == std::endian::little, "the first byte found is the lowest bit set");
    using Bytes = char __attribute__((vector_size(16)));
    const std::size_t n = html.size();
    for (; from + 16 <= n; from += 16) {
        Bytes bytes;
        std::memcpy(&bytes, html.data() + from, 16);
        const auto hit = (bytes == '<') | (bytes == '\r') | (bytes == '\n');
        std::uint64_t halves[2];
        std::memcpy(halves, &hit, 16);
        if (halves[0] != 0)
            return from + static_cast<std::size_t>(std::countr_zero(halves[0])) / 8;
        if (halves[1] != 0)
            return from + 8 + static_cast<std::size_t>(std::countr_zero(halves[1])) / 8;
    }
    while (from < n && html[from] != '<' && html[from] != '\r' && html[from] != '\n')
        ++from;
    return from;
}

std::string HtmlToTextCommon(std::string_view html, bool emptyDivs)
{
    std::string out;
    out.reserve(html.size());
    HtmlToTextImpl(html, emptyDivs, out);
    if (out == "\r\n")
        out.clear();
    return out;
}

} // namespace

// ---- HTML text routines ----

std::string TextToHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsSjisDoubleByte(text, i)) {
            out.append(text.substr(i, 2));
            ++i;
            continue;
        }
        char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "<br>";
            ++i;
        } else if (c == '"') {
            out += "&quot;";
        } else if (c == '&') {
            out += "&amp;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == ' ') {
            out += "&nbsp;";
        } else {
            out += c;
        }
    }
    return out;
}

std::string HtmlToText(std::string_view html)
{
    return HtmlToTextCommon(html, false);
}

std::string HtmlDivsToText(std::string_view html)
{
    return HtmlToTextCommon(html, true);
}

std::string NormalizeBrLineBreaks(std::string_view html, bool dropCrLf)
{
    if (dropCrLf)
        return JoinHtmlSourceLines(html);
    std::string out;
    out.reserve(html.size() + html.size() / 8);
    for (std::size_t i = 0; i < html.size();) {
        if (html[i] == '<' && MatchPrefixNoCase(html.substr(i), "<br>")) {
            out.append(html.substr(i, 4));
            out += "\r\n";
            i += 4;
            continue;
        }
        out += html[i++];
    }
    return out;
}

std::string JoinHtmlSourceLines(std::string_view html)
{
    const std::size_t n = html.size();
    if (std::memchr(html.data(), '\n', n) == nullptr && std::memchr(html.data(), '\r', n) == nullptr)
        return std::string(html);
    // The next '<', CR or LF from a place on: what the last search found serves every place up
    // to it, so the text after a tag is not searched again.
    std::size_t scannedFrom = 0, scannedTo = FindTagOrLineBreak(html, 0);
    auto scan = [&](std::size_t from) {
        if (from < scannedFrom || from > scannedTo) {
            scannedFrom = from;
            scannedTo = FindTagOrLineBreak(html, from);
        }
        return scannedTo;
    };
    std::string out;
    out.reserve(n);
    // The source is copied whole up to each change: a line break's white space, one inside a tag.
    std::size_t copied = 0;
    auto copyTo = [&](std::size_t to) {
        out.append(html.data() + copied, to - copied);
        copied = to;
    };
    SourceSide before = SourceSide::Layout;  // what the page shows last, tags it shows through passed over
    std::size_t textEnd = 0;                 // where the last text ends, when `before` is that text
    bool afterComment = false;               // a comment ends right before the text read
    // A line break of the text whose white space waits for what the page shows after it; the
    // tags it shows through there may be copied meanwhile, and the white space goes before them.
    struct WaitingBreak {
        bool waiting = false;
        std::size_t outAt = 0, begin = 0, end = 0, textEnd = 0;
        SourceSide before = SourceSide::Layout;
        bool afterComment = false;
    } br;
    // Beside a tag this program lays its source out around (after <br>, around blocks and
    // objects, after a comment before the next tag) the line break is its layout and no text of
    // the page, which shows no white space there either: it goes, the blanks stay. Elsewhere,
    // beside text or tags the page shows through (<a>, <b>, <span>), it is the white space the
    // page shows: one blank, or none between two full-width characters.
    auto settle = [&](SourceSide after) {
        br.waiting = false;
        const bool atEnd = br.outAt == out.size();
        if (br.before == SourceSide::Layout || after == SourceSide::Layout ||
            (br.afterComment && html[br.end] == '<')) {
            std::size_t at = br.outAt;
            for (std::size_t k = br.begin; k < br.end; ++k) {
                if (html[k] != ' ' && html[k] != '\t')
                    continue;
                if (atEnd)
                    out += html[k];
                else
                    out.insert(at++, 1, html[k]);
            }
        } else if (!(br.before == SourceSide::Text && after == SourceSide::Wide && IsWideCharBefore(html, br.textEnd))) {
            if (atEnd)
                out += ' ';
            else
                out.insert(br.outAt, 1, ' ');
        }
    };
    auto shownAt = [&](std::size_t at) {
        if (IsBlank(html[at]))
            return SourceSide::Blank;
        if (static_cast<unsigned char>(html[at]) < 0x80)
            return SourceSide::Narrow;  // ASCII: no double-byte character starts there
        return IsWideCharAt(html, at) ? SourceSide::Wide : SourceSide::Narrow;
    };
    SourceMarkup markup;
    for (std::size_t i = 0; i < n;) {
        // The text from `i` on up to the next markup or line break: a '<' that starts no markup
        // is text. No byte of a double-byte character is '<', CR or LF (all lie below 0x40).
        std::size_t stop = scan(i);
        while (stop < n && html[stop] == '<') {
            ReadSourceMarkup(html, stop, markup);
            if (markup.end > stop)
                break;
            stop = scan(stop + 1);
        }
        const bool lineBreak = stop < n && html[stop] != '<';
        if (stop > i || lineBreak) {
            if (br.waiting)
                settle(shownAt(i));
            std::size_t begin = stop;
            if (lineBreak)
                while (begin > i && (html[begin - 1] == ' ' || html[begin - 1] == '\t'))
                    --begin;
            if (begin > i) {
                afterComment = false;
                if (begin == stop && IsBlank(html[stop - 1])) {
                    before = SourceSide::Blank;
                } else {
                    before = SourceSide::Text;
                    textEnd = begin;
                }
            }
            if (stop == n)
                break;
            if (lineBreak) {
                std::size_t end = stop;
                while (end < n && IsBlank(html[end]))
                    ++end;
                copyTo(begin);
                copied = end;
                br = {true, out.size(), begin, end, textEnd, before, afterComment};
                before = SourceSide::Blank;
                afterComment = false;
                i = end;
                if (end == n)
                    settle(SourceSide::Layout);
                else if (html[end] != '<')
                    settle(shownAt(end));
                continue;
            }
        }
        // The markup at `stop`. Its element matters only where a line break waits for it, or
        // where one may follow it or the tags after it; text or a blank right after it outweighs it.
        const bool asked = br.waiting || markup.end == n || html[markup.end] == '<' || IsBlank(html[markup.end]);
        const SourceSide side = asked ? SourceSideOf(markup) : SourceSide::Text;
        if (br.waiting && side != SourceSide::Text)
            settle(side);
        // A line break inside it: the search from its '<' on finds one before its end.
        std::size_t inside = scan(stop + 1);
        while (inside < markup.end && html[inside] == '<')
            inside = scan(inside + 1);
        if (inside < markup.end) {
            copyTo(stop);
            AppendJoinedInside(out, html, stop, markup.end, [&](std::size_t from) {
                std::size_t at = scan(std::max(from, stop + 1));  // its '<' is none
                while (at < markup.end && html[at] == '<')
                    at = scan(at + 1);
                return at;
            });
            copied = markup.end;
        }
        i = markup.end;
        afterComment = markup.comment;
        if (side != SourceSide::Text)
            before = side;
        if (KeepsLines(markup)) {
            // Preformatted text: its line breaks are lines of the page, up to its end tag.
            i = FindEndTag(html, i, markup.name);
        }
    }
    if (br.waiting)
        settle(SourceSide::Layout);
    copyTo(n);
    return out;
}

bool EndsWithCrLf(std::string_view text)
{
    return text.size() >= 2 && text[text.size() - 2] == '\r' && text.back() == '\n';
}

bool AcceptHtmlText(std::string_view)
{
    return true;
}

std::string BuildHtmlBodyTag(int size, std::string_view face, std::uint32_t backColor, std::uint32_t textColor,
                             std::string_view backImage, std::string_view weight)
{
    auto rgb = [](std::uint32_t c) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        return std::string(buf);
    };
    std::string faceText = face.empty() ? std::string() : "font-family: '" + std::string(face) + "'";
    std::string tag = "<BODY style=\"font-size: " + std::to_string(size) + "pt; font-weight : '" + std::string(weight) +
                      "'; " + faceText + ";\" bgColor=#" + rgb(backColor) + " text=#" + rgb(textColor);
    if (!backImage.empty())
        tag += " background=\"file://" + std::string(backImage) + "\"";
    tag += ">";
    return tag;
}

std::string SetHtmlCharsetDeclarations(std::string_view html, std::string_view charset)
{
    auto isCharsetByte = [](char c) {
        return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
    };
    std::string out;
    out.reserve(html.size() + 16);
    std::size_t copied = 0;
    for (std::size_t lt = html.find('<'); lt != std::string_view::npos; lt = html.find('<', lt + 1)) {
        if (MatchPrefixNoCase(html.substr(lt), "<meta") != 5 || lt + 5 >= html.size() ||
            !(IsBlank(html[lt + 5]) || html[lt + 5] == '/'))
            continue;
        const std::size_t end = html.find('>', lt);
        const std::size_t tagEnd = end == std::string_view::npos ? html.size() : end;
        // charset=... stands alone (<meta charset=...>) or inside the content of
        // <meta http-equiv="Content-Type" content="text/html; charset=...">.
        const std::string_view tag = html.substr(0, tagEnd);
        for (std::size_t k = FindTextNoCase(tag, "charset", lt + 5); k != std::string_view::npos;
             k = FindTextNoCase(tag, "charset", k + 1)) {
            std::size_t p = k + 7;
            while (p < tagEnd && IsBlank(html[p]))
                ++p;
            if (p >= tagEnd || html[p] != '=')
                continue;
            ++p;
            while (p < tagEnd && IsBlank(html[p]))
                ++p;
            if (p < tagEnd && (html[p] == '"' || html[p] == '\''))
                ++p;
            std::size_t v = p;
            while (v < tagEnd && isCharsetByte(html[v]))
                ++v;
            out.append(html.substr(copied, p - copied));
            out += charset;
            copied = v;
            k = v - 1;   // the next search starts at v, a character of its own
        }
        if (end == std::string_view::npos)
            break;
        lt = end;
    }
    out.append(html.substr(copied));
    return out;
}

bool IsExternalHtmlSource(std::string_view value)
{
    // A scheme of two or more letters ("C:" is a drive, not a scheme); file: is local.
    std::size_t i = 0;
    while (i < value.size() && (IsAsciiLetter(value[i]) || (i > 0 && ((value[i] >= '0' && value[i] <= '9') ||
                                                                     value[i] == '+' || value[i] == '-' ||
                                                                     value[i] == '.'))))
        ++i;
    if (i < 2 || i >= value.size() || value[i] != ':')
        return false;
    return !NameIs(value.substr(0, i), "file");
}

std::string FindNextHtmlSource(std::string_view text, std::size_t& advance)
{
    std::string value;
    advance = text.size();
    ScanHtmlSources(text, 0, [&](const SourceAttr& a) {
        value = std::string(StripFileScheme(text.substr(a.valueBegin, a.valueEnd - a.valueBegin)));
        advance = a.valueEnd;
        return false;
    });
    return value;
}

std::string LookupContentId(std::string_view path, const std::vector<CImageFile>& list)
{
    std::string key = BackslashesToSlashes(path);
    for (const CImageFile& image : list)
        if (image.Path == key)
            return image.ContentId;
    return {};
}

std::string RewriteHtmlSourcesToCid(std::string_view html, std::string_view folder, bool folderMode,
                                    const std::vector<CImageFile>& list)
{
    std::string out;
    out.reserve(html.size() + list.size() * 64 + 2);
    std::size_t copied = 0;
    ScanHtmlSources(html, 0, [&](const SourceAttr& a) {
        std::string_view value = html.substr(a.valueBegin, a.valueEnd - a.valueBegin);
        if (IsExternalHtmlSource(value))
            return true;
        std::string replacement;
        if (folderMode) {
            bool hadScheme = false;
            std::string path = BackslashesToSlashes(StripFileScheme(value, &hadScheme));
            if (!folder.empty() && (path.empty() || path[0] != '/'))
                path = JoinFolder(folder, path);
            if (a.background && hadScheme)
                path = "file://" + path;
            replacement = "\"" + path + "\"";
        } else {
            std::string cid = LookupContentId(NormalizeSourcePath(value), list);
            if (cid.empty())
                return true;  // no part for it: the reference stays as it was
            replacement = "\"cid:" + cid + "\"";
        }
        out.append(html.substr(copied, a.spanBegin - copied));
        out += replacement;
        copied = a.spanEnd;
        return true;
    });
    out.append(html.substr(copied));
    return out;
}

std::string RewriteHtmlSourcesToNames(std::string_view html, const std::vector<CImageFile>& list)
{
    std::string out;
    out.reserve(html.size() + 2);
    std::size_t copied = 0;
    ScanHtmlSources(html, 0, [&](const SourceAttr& a) {
        std::string_view value = html.substr(a.valueBegin, a.valueEnd - a.valueBegin);
        std::string name = LookupContentId(NormalizeSourcePath(value), list);
        if (name.empty())
            return true;
        out.append(html.substr(copied, a.spanBegin - copied));
        out += "\"" + name + "\"";
        copied = a.spanEnd;
        return true;
    });
    out.append(html.substr(copied));
    return out;
}

std::string PrepareHtmlPartBody(const std::string& body, bool htmlMode, int& ok, const brl::MimeJobSwitches& job,
                                const brl::MimeBuildHooks& hooks, bool toJis, int carrier, brl::JisFormsEach* forms)
{
    std::string text = body;
    if (job.conditions && hooks.conditions)
        text = hooks.conditions->ResolveConditions(text, ok);
    if (htmlMode) {
        if (hooks.merger)
            text = hooks.merger->MergeKeywords(brl::kMergeBody, brl::kMergeHtml, 1, text, ok, forms);
        if (hooks.bodyModified && !toJis && hooks.preview)
            text = hooks.preview->AdaptHtmlForCarrierPreview(text, carrier);
        ConvertHalfWidthKanaText(text);
        if (toJis) {
            text = JoinHtmlSourceLines(text);
            text += "\r\n";
        }
        return text;
    }
    if (job.quotedPrintable) {
        text = HtmlDivsToText(text);
        RemoveSoftLineBreaks(text);
    } else {
        text = HtmlToText(text);
    }
    if (hooks.merger)
        text = hooks.merger->MergeKeywords(brl::kMergeBody, brl::kMergePlain, 1, text, ok, forms);
    ConvertHalfWidthKanaText(text);
    return PrepareBodyText(text, job.wrap, job.wrapWidth, toJis);
}

std::string BuildHtmlMimeMessage(const brl::MimeBuildInput& in, int& ok)
{
    const brl::MimeJobSwitches& job = in.job;
    const int carrier = in.carrier;
    const bool sign = job.sign;
    const bool au = carrier == 2;
    bool errorShown = false;
    auto reportFileError = [&] {
        ok = 0;
        if (!errorShown && !in.hooks.quiet)
            brl::ShowMessage(brl::AttachmentErrorText(), brl::MB_ICONQUESTION | brl::MB_OK);
        errorShown = true;
    };

    // The local images the HTML references, each once, found last first.
    std::vector<std::string> sources;
    ScanHtmlSources(in.body, 0, [&](const SourceAttr& a) {
        std::string_view value = std::string_view(in.body).substr(a.valueBegin, a.valueEnd - a.valueBegin);
        if (!IsExternalHtmlSource(value))
            sources.push_back(NormalizeSourcePath(value));
        return true;
    });

    const int flags = (sources.empty() ? 0 : 2) | (in.attachments.empty() ? 0 : 1);
    const int r = brl::BoundaryRand();
    const std::string bm = brl::FormatMimeBoundary(r, r);
    const std::string bs = brl::FormatMimeBoundary(r - 1, r);
    const std::string ba = brl::FormatMimeBoundary(r + 1, r);
    const std::string bb = brl::FormatMimeBoundary(r + 2, r);
    const bool related = flags == 3 && !au;
    const std::string& x = flags == 0 ? bm : (related ? bb : ba);

    std::vector<CImageFile> images;  // in the order found
    for (const std::string& path : sources) {
        if (LookupContentId(path, images).size())
            continue;
        unsigned a = static_cast<unsigned>(brl::BoundaryRand()) * 135u;
        unsigned b = static_cast<unsigned>(brl::BoundaryRand()) * 77u;
        images.push_back({path, FormatContentId(carrier, static_cast<int>(images.size()) + 1, a, b)});
    }

    std::string body;
    std::string signedText;
    brl::SignedSink both{body, sign ? &signedText : nullptr};

    if (!au)
        body += brl::kMultipartPreamble;
    body += "--" + (sign ? bs : bm) + "\r\n";
    if (sign) {
        if (flags & 1)
            both += "Content-Type: multipart/mixed;\r\n       boundary=\"" + bm + "\"\r\n\r\n\r\n";
        else if (flags & 2)
            both += "Content-Type: multipart/related;\r\n       type=\"multipart/alternative\";\r\n       boundary=\"" + bm +
                    "\"\r\n\r\n\r\n";
        else
            both += "Content-Type: multipart/alternative;\r\n       boundary=\"" + bm + "\"\r\n\r\n\r\n";
        both += "--" + bm + "\r\n";
    }
    if (related)
        both += "Content-Type: multipart/related;\r\n       type=\"multipart/alternative\";\r\n       boundary=\"" + ba +
                "\"\r\n\r\n\r\n--" + ba + "\r\n";
    if (flags != 0)
        both += "Content-Type: multipart/alternative;\r\n       boundary=\"" + x + "\"\r\n\r\n\r\n--" + x + "\r\n";

    // The text alternative.
    {
        std::string text = PrepareHtmlPartBody(in.body, false, ok, job, in.hooks, true, carrier);
        const bool quotedPrintable = brl::UseQuotedPrintable(text, job.quotedPrintable);
        both += "Content-Type: text/plain;\tcharset=\"iso-2022-jp\"\r\n";
        both += "Content-Transfer-Encoding: " + std::string(brl::TextTransferEncoding(quotedPrintable)) + "\r\n\r\n";
        both += quotedPrintable ? EncodeQuotedPrintable(text) : text;
        both += "\r\n";
    }

    // Every image is read before the HTML is rewritten, so that only images that go with the
    // mail get a cid: reference.
    std::vector<std::string> imageData(images.size());
    std::vector<std::string> imageFiles(images.size());
    std::vector<CImageFile> attached;
    for (std::size_t i = 0; i < images.size(); ++i) {
        imageFiles[i] = ResolveImageFile(images[i].Path, in.imageFolder);
        if (imageFiles[i].empty() || !brl::ReadWholeFile(imageFiles[i], imageData[i])) {
            imageFiles[i].clear();
            brl::NoteBuildProblem(in.hooks,
                                  brl::Format("本文の画像ファイルを読み込めません: %s"_sj, images[i].Path.c_str()));
            reportFileError();
            continue;
        }
        attached.push_back(images[i]);
    }

    // The HTML part.
    {
        std::string html = RewriteHtmlSourcesToCid(in.body, in.imageFolder, false, attached);
        brl::JisFormsEach forms;
        std::string prepared = PrepareHtmlPartBody(html, true, ok, job, in.hooks, true, carrier, &forms);
        // DoCoMo and SoftBank read their emoji only in Shift_JIS and UTF-8: ISO-2022-JP has no
        // room for the user-defined rows the merge put them in.
        const char* charset = carrier == 1 ? "Shift_JIS" : carrier == 4 ? "UTF-8" : "iso-2022-jp";
        // The page's own declaration would otherwise contradict the part's label (a body file
        // written in UTF-8 declares UTF-8), and a receiver may believe either.
        prepared = SetHtmlCharsetDeclarations(prepared, charset);
        std::string encoded;
        if (carrier == 1) {
            encoded = prepared;
        } else if (carrier == 4) {
            encoded = in.hooks.merger ? brl::Cp932ToUtf8(prepared, forms) : brl::Cp932ToUtf8(prepared, in.jisFormsEach, 0, in.jisForms);
        } else {
            encoded.reserve(prepared.size() + prepared.size() / 4);
            std::size_t start = 0;
            while (true) {
                std::size_t end = prepared.find("\r\n", start);
                encoded += ConvertSjisToJisText(std::string_view(prepared).substr(
                    start, end == std::string::npos ? std::string::npos : end - start));
                if (end == std::string::npos)
                    break;
                encoded += "\r\n";
                start = end + 2;
            }
        }
        both += "--" + x + "\r\n";
        both += std::string("Content-Type: text/html;\tcharset=\"") + charset + "\"\r\n";
        both += "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
        both += EncodeQuotedPrintable(encoded);
        both += "\r\n";
    }

    CAppOctetStream agent(CMIMEContentAgent::kAppOctetStream);
    if (flags != 0) {
        both += (EndsWithCrLf(body) ? "--" : "\r\n--") + x + "--\r\n";
        const std::string& imageBoundary = related ? ba : bm;
        for (std::size_t k = images.size(); k-- > 0;) {
            if (imageFiles[k].empty())
                continue;
            std::string part = "\r\n--" + imageBoundary + "\r\n";
            agent.AppendFileData(imageFiles[k], imageData[k], "Content-ID: <" + images[k].ContentId + ">\r\n", part);
            both += part;
        }
        if (related)
            both += "\r\n--" + ba + "--\r\n";
        if (flags & 1)
            brl::AppendAttachmentParts(in, bm, both, ok, reportFileError);
    }

    std::string micalg;
    if (sign) {
        both += "\r\n--" + bm + "--\r\n";
        signedText += "\r\n";
        body += "\r\n--" + bs + "\r\n";
        const brl::MimeSignature signature = brl::SignMimeEntity(in, signedText, ok);
        micalg = signature.micalg;
        agent.AppendSignaturePart(signature.der, body);
        body += "\r\n--" + bs + "--\r\n";
    } else {
        body += (EndsWithCrLf(body) ? "--" : "\r\n--") + bm + "--\r\n";
    }

    std::string result = "MIME-Version: 1.0\r\n";
    if (sign)
        result += brl::SignedContentTypeLines(micalg, bs);
    else if (flags != 0 && ((flags & 1) || au))
        result += "Content-Type: multipart/mixed;\r\n       boundary=\"" + bm + "\"\r\n";
    else if (flags != 0)
        result += "Content-Type: multipart/related;\r\n       type=\"multipart/alternative\";\r\n      boundary=\"" + bm +
                  "\"\r\n";
    else
        result += "Content-Type: multipart/alternative;\r\n       boundary=\"" + bm + "\"\r\n";
    brl::AppendHeaderLine(result, in.priorityLine);
    brl::AppendHeaderLine(result, in.notificationLine);
    result += "\r\n";
    result += body;
    return result;
}
