// The active content of a mail's HTML taken out before the page is shown.
#include "mail/active_content.h"

#include <algorithm>
#include <array>

namespace brl {
namespace {

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// Elements whose tags are dropped. Of script and style the content goes too; of the elements
// whose content a browser reads as text (iframe, xmp, noembed, noframes, plaintext) it is
// kept as text; noscript goes so that its content is read as markup by every browser, as this
// filter reads it, whether scripting is on or off.
bool IsDroppedElement(std::string_view name)
{
    static constexpr std::array<std::string_view, 17> kNames = {
        "iframe", "frame",    "frameset", "object",    "embed",  "applet", "form",  "base",    "link",
        "meta",   "noscript", "xmp",      "noembed",   "noframes", "plaintext", "script", "style"};
    for (std::string_view n : kNames)
        if (EqualsNoCase(name, n))
            return true;
    return false;
}

// How a browser reads what follows the start tag of an element.
enum class Content { Markup, DroppedText, EscapedText, ShownText };

Content ContentOf(std::string_view name)
{
    for (std::string_view n : {"script", "style"})
        if (EqualsNoCase(name, n))
            return Content::DroppedText;
    for (std::string_view n : {"title", "textarea"})   // text with references
        if (EqualsNoCase(name, n))
            return Content::EscapedText;
    for (std::string_view n : {"iframe", "xmp", "noembed", "noframes", "plaintext"})   // text as it stands
        if (EqualsNoCase(name, n))
            return Content::ShownText;
    return Content::Markup;
}

// The end of the text of a raw-text element: its end tag "</name" followed by a blank, '/' or
// '>' (the text of plaintext never ends).
std::size_t RawTextEnd(std::string_view html, std::size_t from, std::string_view name)
{
    if (EqualsNoCase(name, "plaintext"))
        return html.size();
    for (std::size_t at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 1)) {
        const std::size_t after = at + 2 + name.size();
        if (after <= html.size() && EqualsNoCase(html.substr(at + 2, name.size()), name) &&
            (after == html.size() || IsSpace(html[after]) || html[after] == '/' || html[after] == '>'))
            return at;
    }
    return html.size();
}

// Text written so that no byte of it can start or end a tag; with `references` '&' too, for
// text that a browser shows as it stands.
void AppendInert(std::string& out, std::string_view text, bool references)
{
    for (const char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&' && references)
            out += "&amp;";
        else
            out += c;
    }
}

// A character reference at `at` (just after '&'), as the browser reads it in an attribute;
// only what can spell a scheme matters here. Returns the code point and moves `at` past it.
long ReadReference(std::string_view value, std::size_t& at)
{
    if (at < value.size() && value[at] == '#') {
        std::size_t p = at + 1;
        int base = 10;
        if (p < value.size() && Lower(value[p]) == 'x') {
            base = 16;
            ++p;
        }
        long code = 0;
        std::size_t digits = 0;
        for (; p < value.size(); ++p, ++digits) {
            const char c = Lower(value[p]);
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else
                break;
            code = std::min<long>(code * base + d, 0x110000);
        }
        if (digits == 0)
            return '&';
        if (p < value.size() && value[p] == ';')
            ++p;
        at = p;
        return code;
    }
    static constexpr struct {
        std::string_view name;
        char c;
    } kNamed[] = {{"tab;", '\t'}, {"newline;", '\n'}, {"colon;", ':'}};
    for (const auto& n : kNamed)
        if (EqualsNoCase(value.substr(at, n.name.size()), n.name)) {
            at += n.name.size();
            return n.c;
        }
    return '&';
}

// True when the attribute value, as the browser resolves it, is a script URL: references
// decoded, controls and blanks (which a URL parser drops) left out, letters without case.
bool IsScriptUrl(std::string_view value)
{
    std::string scheme;
    for (std::size_t i = 0; i < value.size() && scheme.size() < 12;) {
        long c = static_cast<unsigned char>(value[i++]);
        if (c == '&')
            c = ReadReference(value, i);
        if (c <= 0x20)
            continue;
        scheme += c < 0x80 ? Lower(static_cast<char>(c)) : '?';
        if (c == ':')
            break;
    }
    return scheme == "javascript:" || scheme == "vbscript:";
}

struct TagRead {
    std::string_view name;
    bool closing = false;
    bool complete = false;   // false: the text ended inside the tag, which a browser drops
};

// Reads the tag that starts at html[pos] == '<' and writes its safe form to `out`; returns
// the position after it. The tokenising follows the HTML rules for tags, so that the
// browser sees the same attributes as this reading. '<' and '>' inside attribute values are
// written as references (the same value to a browser), so that every '<' and '>' left in
// the page is one of a tag and a later reading that knows no quotes finds the same tags.
std::size_t CopyTag(std::string_view html, std::size_t pos, std::string& out, TagRead& read)
{
    std::size_t i = pos + 1;
    const bool closing = i < html.size() && html[i] == '/';
    if (closing)
        ++i;
    const std::size_t nameStart = i;
    while (i < html.size() && !IsSpace(html[i]) && html[i] != '/' && html[i] != '>')
        ++i;
    const std::string_view name = html.substr(nameStart, i - nameStart);
    read.name = name;
    read.closing = closing;
    const bool drop = IsDroppedElement(name);
    std::string tag(html.substr(pos, i - pos));
    // Blanks before an attribute go with it, so that a dropped one leaves no gap; what
    // follows a dropped one is kept apart from what came before by one blank, so that
    // nothing joins a name or an unquoted value before it.
    std::size_t separators = i;
    std::size_t valueBegin = i, valueEnd = i;
    bool apart = false;
    auto keep = [&](std::size_t end) {
        if (end == separators)
            return;
        if (apart && !IsSpace(html[separators]))
            tag += ' ';
        if (valueBegin < separators || valueEnd > end || valueBegin > valueEnd)
            valueBegin = valueEnd = end;
        tag.append(html.substr(separators, valueBegin - separators));
        AppendInert(tag, html.substr(valueBegin, valueEnd - valueBegin), false);
        tag.append(html.substr(valueEnd, end - valueEnd));
        apart = false;
    };
    while (i < html.size() && html[i] != '>') {
        if (IsSpace(html[i]) || html[i] == '/') {
            ++i;
            continue;
        }
        // An attribute: a name (its first byte may be '='), maybe a value.
        const std::size_t attrStart = i;
        ++i;
        while (i < html.size() && !IsSpace(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=')
            ++i;
        const std::string_view attrName = html.substr(attrStart, i - attrStart);
        std::size_t p = i;
        while (p < html.size() && IsSpace(html[p]))
            ++p;
        std::string_view value;
        valueBegin = valueEnd = i;
        if (p < html.size() && html[p] == '=') {
            ++p;
            while (p < html.size() && IsSpace(html[p]))
                ++p;
            if (p < html.size() && (html[p] == '"' || html[p] == '\'')) {
                // char-start: html[p] is a quote
                const std::size_t close = html.find(html[p], p + 1);
                const std::size_t end = close == std::string_view::npos ? html.size() : close;
                value = html.substr(p + 1, end - p - 1);
                valueBegin = p + 1;
                valueEnd = end;
                p = close == std::string_view::npos ? html.size() : close + 1;
            } else {
                const std::size_t start = p;
                while (p < html.size() && !IsSpace(html[p]) && html[p] != '>')
                    ++p;
                value = html.substr(start, p - start);
                valueBegin = start;
                valueEnd = p;
            }
            i = p;
        }
        const bool handler = attrName.size() > 2 && Lower(attrName[0]) == 'o' && Lower(attrName[1]) == 'n';
        // A name that begins with '=' is a fault of the markup; kept, it would become the
        // value of the attribute before it once one between them is dropped.
        const bool stray = attrName.front() == '=';
        if (!handler && !stray && !IsScriptUrl(value))
            keep(i);
        else
            apart = true;
        separators = i;
    }
    keep(i);
    read.complete = i < html.size();
    if (!read.complete)
        return html.size();
    if (!drop) {
        out += tag;
        out += '>';
    }
    return i + 1;
}

// The end of a comment that starts at html[pos] ("<!--"), as a browser ends it.
std::size_t CommentEnd(std::string_view html, std::size_t pos)
{
    const std::size_t body = pos + 4;
    if (html.substr(body).starts_with(">"))
        return body + 1;
    if (html.substr(body).starts_with("->"))
        return body + 2;
    for (std::size_t at = html.find("--", body); at != std::string_view::npos; at = html.find("--", at + 1)) {
        if (html.substr(at + 2).starts_with(">"))
            return at + 3;
        if (html.substr(at + 2).starts_with("!>"))
            return at + 4;
    }
    return html.size();
}

} // namespace

std::string DropActiveContent(std::string_view html)
{
    std::string out;
    out.reserve(html.size());
    std::size_t i = 0;
    while (i < html.size()) {
        const std::size_t lt = html.find('<', i);
        if (lt == std::string_view::npos) {
            out.append(html.substr(i));
            break;
        }
        out.append(html.substr(i, lt - i));
        auto isLetter = [&](std::size_t at) {
            const char c = at < html.size() ? html[at] : '\0';
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        };
        const std::string_view rest = html.substr(lt);
        if (isLetter(lt + 1) || (rest.starts_with("</") && isLetter(lt + 2))) {
            TagRead read;
            i = CopyTag(html, lt, out, read);
            if (!read.complete || read.closing)
                continue;
            const Content content = ContentOf(read.name);
            if (content == Content::Markup)
                continue;
            const std::size_t end = RawTextEnd(html, i, read.name);
            if (content != Content::DroppedText)
                AppendInert(out, html.substr(i, end - i), content == Content::ShownText);
            i = end;
            continue;
        }
        // Comments, and what a browser reads as one ("<!x>", "<?x>", "</ x>"), are dropped
        // whole: copied, their text would be read as markup by a reading that does not know
        // them. The document type stays.
        const bool doctype = rest.size() >= 9 && EqualsNoCase(rest.substr(0, 9), "<!doctype");
        if (rest.starts_with("<!--")) {
            i = CommentEnd(html, lt);
            continue;
        }
        if (rest.starts_with("<!") || rest.starts_with("<?") || rest.starts_with("</")) {
            const std::size_t gt = html.find('>', lt + 1);
            i = gt == std::string_view::npos ? html.size() : gt + 1;
            if (doctype && gt != std::string_view::npos) {
                out += "<!";
                for (const char c : html.substr(lt + 2, gt - lt - 2))
                    if (c != '<')
                        out += c;
                out += '>';
            }
            continue;
        }
        // A '<' that starts no tag is text; written as an entity it cannot join what follows
        // a dropped tag into a new one ("<<form>iframe ...>").
        out += "&lt;";
        i = lt + 1;
    }
    return out;
}

} // namespace brl
