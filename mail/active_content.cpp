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

bool IsDroppedElement(std::string_view name)
{
    static constexpr std::array<std::string_view, 10> kNames = {
        "iframe", "frame", "frameset", "object", "embed", "applet", "form", "base", "link", "meta"};
    for (std::string_view n : kNames)
        if (EqualsNoCase(name, n))
            return true;
    return false;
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

// Reads the tag that starts at html[pos] == '<' and writes its safe form to `out`; returns
// the position after it. The tokenising follows the HTML rules for tags, so that the
// browser sees the same attributes as this reading.
std::size_t CopyTag(std::string_view html, std::size_t pos, std::string& out)
{
    std::size_t i = pos + 1;
    const bool closing = i < html.size() && html[i] == '/';
    if (closing)
        ++i;
    const std::size_t nameStart = i;
    while (i < html.size() && !IsSpace(html[i]) && html[i] != '/' && html[i] != '>')
        ++i;
    const std::string_view name = html.substr(nameStart, i - nameStart);
    const bool drop = IsDroppedElement(name);
    std::string tag(html.substr(pos, i - pos));
    // Blanks before an attribute go with it, so that a dropped one leaves no gap; what
    // follows a dropped one is kept apart from what came before by one blank, so that
    // nothing joins a name or an unquoted value before it.
    std::size_t separators = i;
    bool apart = false;
    auto keep = [&](std::size_t end) {
        if (end == separators)
            return;
        if (apart && !IsSpace(html[separators]))
            tag += ' ';
        tag.append(html.substr(separators, end - separators));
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
        if (p < html.size() && html[p] == '=') {
            ++p;
            while (p < html.size() && IsSpace(html[p]))
                ++p;
            if (p < html.size() && (html[p] == '"' || html[p] == '\'')) {
                const std::size_t close = html.find(html[p], p + 1);
                const std::size_t end = close == std::string_view::npos ? html.size() : close;
                value = html.substr(p + 1, end - p - 1);
                p = close == std::string_view::npos ? html.size() : close + 1;
            } else {
                const std::size_t start = p;
                while (p < html.size() && !IsSpace(html[p]) && html[p] != '>')
                    ++p;
                value = html.substr(start, p - start);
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
    if (drop)
        return std::min(i + 1, html.size());
    out += tag;
    if (i < html.size()) {
        out += '>';
        ++i;
    }
    return i;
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
        const char next = lt + 1 < html.size() ? html[lt + 1] : '\0';
        const bool tagStart = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next == '/';
        if (!tagStart) {
            // A '<' that starts no tag is text; written as an entity it cannot join what
            // follows a dropped tag into a new one ("<<form>iframe ...>"). Comments and
            // processing instructions stay as they are.
            out += next == '!' || next == '?' ? "<" : "&lt;";
            i = lt + 1;
            continue;
        }
        i = CopyTag(html, lt, out);
    }
    return out;
}

} // namespace brl
