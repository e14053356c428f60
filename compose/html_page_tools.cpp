// BODY-tag reading and replacing, opening sounds, font-size steps and tool-bar fragments.
#include "compose/html_page_tools.h"

#include "core/sjis.h"
#include "mail/html_mime_builder.h"
#include "platform/sjis_literal.h"

#include <cstdio>

namespace brl {

namespace {

// A NUL or a Shift-JIS full-width space is not blank here; SkipBlanks and the value readers below
// stop at either.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::size_t SkipBlanks(std::string_view s, std::size_t i)
{
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    return i;
}

// `i` may equal the length of `s`, which matches nothing, but must not exceed it, because substr
// throws past the end.
bool At(std::string_view s, std::size_t i, std::string_view word)
{
    return MatchPrefixNoCase(s.substr(i), word) == word.size();
}

// The position of the first tag starting with `open` (any case) outside double-quoted runs,
// walking Shift-JIS characters whole; npos when none.
std::size_t FindTagOutsideQuotes(std::string_view s, std::string_view open, std::size_t from = 0)
{
    // The quote state starts as unquoted at `from`, so a caller has to pass a place outside
    // quotes: the start of the text or the end of a tag.
    bool quoted = false;
    for (std::size_t i = from; i < s.size(); ++i) {
        if (IsSjisDoubleByte(s, i)) {
            ++i;
            continue;
        }
        if (s[i] == '"')
            quoted = !quoted;
        else if (!quoted && s[i] == '<' && At(s, i, open))
            return i;
    }
    return std::string_view::npos;
}

// The position just past the ">" that closes the tag starting at `start`; a ">" between double
// quotes does not close it. The text's length when the tag never closes.
std::size_t TagEnd(std::string_view s, std::size_t start)
{
    bool quoted = false;
    for (std::size_t i = start; i < s.size(); ++i) {
        if (IsSjisDoubleByte(s, i)) {
            ++i;
            continue;
        }
        if (s[i] == '"')
            quoted = !quoted;
        else if (s[i] == '>' && !quoted)
            return i + 1;
    }
    // The length instead of npos lets the callers use the result as the end of a slice without a
    // check of their own.
    return s.size();
}

// `i` is the place just past the "=". A value that does not begin with "#", such as a colour name,
// or that has fewer than six digits leaves `color` as it was. "#ff8000" gives 0x000080FF, because
// the first pair is red and red is the low byte.
void ReadColor(std::string_view s, std::size_t i, std::uint32_t& color)
{
    i = SkipBlanks(s, i);
    if (i < s.size() && s[i] == '"')
        i = SkipBlanks(s, i + 1);
    if (i >= s.size() || s[i] != '#')
        return;
    if (auto c = ParseColorHex(s.substr(i + 1, 6)))
        color = *c;
}

// Takes a whole number followed directly by "pt": "12pt" sets 12, while "12px" and "10.5pt" leave
// `size` alone.
void ReadPoints(std::string_view s, std::size_t i, int& size)
{
    i = SkipBlanks(s, i);
    if (i < s.size() && s[i] == '"')
        i = SkipBlanks(s, i + 1);
    std::size_t end = i;
    int value = 0;
    // Six digits at most keep the value at 999999 or less, so the int cannot overflow. A seventh
    // digit then stands where "pt" is expected, and the value is ignored.
    while (end < s.size() && s[end] >= '0' && s[end] <= '9' && end - i < 6)
        value = value * 10 + (s[end++] - '0');
    if (end > i && At(s, end, "pt"))
        size = value;
}

// Reads a style value with or without single quotes; "'Arial'; FONT-SIZE" gives "Arial". Without
// quotes, blanks before the ";" stay in the name.
std::string ReadName(std::string_view s, std::size_t i)
{
    i = SkipBlanks(s, i);
    if (i < s.size() && s[i] == '\'')
        ++i;
    std::size_t end = i;
    while (end < s.size() && s[end] != '"' && s[end] != '\'' && s[end] != ';' && s[end] != '>')
        end += IsSjisDoubleByte(s, end) ? 2 : 1;
    // The clamp keeps the slice inside `s` even if the last two-byte step went past its end.
    return std::string(s.substr(i, std::min(end, s.size()) - i));
}

std::string ReadBackground(std::string_view s, std::size_t i)
{
    i = SkipBlanks(s, i);
    std::string value;
    // A quoted path may hold blanks and ">" and runs to the next quote, or to the end of the tag
    // if there is none. An unquoted one stops at the first space or ">".
    if (i < s.size() && s[i] == '"') {
        const std::size_t close = s.find('"', i + 1);
        value = std::string(s.substr(i + 1, (close == std::string_view::npos ? s.size() : close) - i - 1));
    } else {
        std::size_t end = i;
        while (end < s.size() && s[end] != ' ' && s[end] != '>')
            ++end;
        value = std::string(s.substr(i, end - i));
    }
    // Only this exact prefix is rewritten. Other values, such as relative paths, are returned as
    // they stand, and percent escapes are not decoded.
    if (MatchPrefixNoCase(value, "file:///") == 8) {
        // "file:///C:/x" names a drive path; on this system "file:///home/x" names "/home/x".
        std::string rest = value.substr(8);
        const bool drive = rest.size() >= 2 && rest[1] == ':';
        value = drive ? rest : "/" + rest;
    }
    return value;
}

// Where the value of the style property `name` at `i` begins (past the ":"), else 0. Blanks may
// stand before the colon: the tags this program writes have "font-weight : 'bold'".
std::size_t CssValueAt(std::string_view s, std::size_t i, std::string_view name)
{
    if (!At(s, i, name))
        return 0;
    std::size_t j = i + name.size();
    while (j < s.size() && s[j] == ' ')
        ++j;
    // 0 can mean "no match" because a real value begins at least one place past the name.
    // "font-size : 12pt" at 0 gives 11, the place after the colon.
    return j < s.size() && s[j] == ':' ? j + 1 : 0;
}

// The first occurrence of `word` (any ASCII case) in `s`; npos when none.
std::size_t FindTagNoCase(std::string_view s, std::string_view word)
{
    // Adding the word's length to `i`, rather than subtracting it from the size, avoids unsigned
    // wrap-around when the word is longer than the text.
    for (std::size_t i = 0; i + word.size() <= s.size(); ++i)
        if (At(s, i, word))
            return i;
    return std::string_view::npos;
}

} // namespace

bool ReadHtmlBodyTag(std::string_view source, HtmlBodySettings& settings)
{
    // The pattern ends in a space, so a bare "<BODY>" does not match: `settings` stays as given
    // and the result is false.
    const std::size_t start = FindTagOutsideQuotes(source, "<body ");
    if (start == std::string_view::npos)
        return false;
    const std::size_t end = TagEnd(source, start);
    const std::string_view tag = source.substr(start, end - start);
    // The tag is tested at each character instead of being split into attributes, so when a
    // readable attribute occurs twice the later one wins.
    for (std::size_t i = 0; i < tag.size(); ++i) {
        // A trail byte can equal an ASCII letter, for instance 0x74 for "t". Stepping over both
        // bytes keeps half a character from starting an attribute name.
        if (IsSjisDoubleByte(tag, i)) {
            ++i;
            continue;
        }
        std::size_t value = 0;
        // The offsets 5, 8 and 11 are the lengths of the names with their "=". These names need
        // the "=" directly after them, whereas the style properties allow spaces before the colon.
        if (At(tag, i, "text="))
            ReadColor(tag, i + 5, settings.textColor);
        else if (At(tag, i, "bgColor="))
            ReadColor(tag, i + 8, settings.backColor);
        else if ((value = CssValueAt(tag, i, "font-size")) != 0)
            ReadPoints(tag, value, settings.fontSize);
        else if ((value = CssValueAt(tag, i, "font-family")) != 0)
            settings.fontFace = ReadName(tag, value);
        else if ((value = CssValueAt(tag, i, "font-weight")) != 0)
            settings.fontWeight = ReadName(tag, value);
        else if (At(tag, i, "background="))
            settings.backImage = ReadBackground(tag, i + 11);
    }
    return true;
}

std::optional<std::string> ReplaceHtmlBodyTags(std::string_view source, std::string_view newTag)
{
    std::string out;
    std::size_t copied = 0;
    bool found = false;
    // The search runs on `source`, not on `out`, so a `newTag` that itself begins with "<BODY" is
    // not found again. `copied` moves past each old tag, which is why the loop ends.
    for (std::size_t at = FindTagOutsideQuotes(source, "<body"); at != std::string_view::npos;
         at = FindTagOutsideQuotes(source, "<body", copied)) {
        found = true;
        out.append(source.substr(copied, at - copied));
        out.append(newTag);
        copied = TagEnd(source, at);
    }
    if (!found)
        return std::nullopt;
    out.append(source.substr(copied));
    return out;
}

// The face is written as it is between single quotes inside a double-quoted style, so it must
// contain neither kind of quote. ReadHtmlBodyTag can read the result back.
std::string BuildPageColorBodyTag(std::string_view face, int points, std::uint32_t color)
{
    return "<BODY style=\"FONT-FAMILY: '" + std::string(face) + "'; FONT-SIZE: " + std::to_string(points) +
           "pt;\" bgColor=#" + ColorToHex(color) + ">";
}

std::string FindBgSound(std::string_view source)
{
    const std::size_t tag = FindTagNoCase(source, "<bgsound");
    if (tag == std::string_view::npos)
        return {};
    const std::size_t src = FindTagNoCase(source.substr(tag), "src=\"");
    if (src == std::string_view::npos)
        return {};
    // `src` counts from the tag, not from the start of the source, and 5 is the length of the text
    // up to and including the opening quote.
    const std::size_t begin = tag + src + 5;
    const std::size_t close = source.find('"', begin);
    return std::string(source.substr(begin, (close == std::string_view::npos ? source.size() : close) - begin));
}

// Without such a tag the result is an unchanged copy; InsertBgSound relies on the equal length to
// know that none is left.
std::string RemoveFirstBgSound(std::string_view source)
{
    const std::size_t tag = FindTagNoCase(source, "<bgsound");
    if (tag == std::string_view::npos)
        return std::string(source);
    const std::size_t close = source.find('>', tag);
    const std::size_t end = close == std::string_view::npos ? source.size() : close + 1;
    return std::string(source.substr(0, tag)) + std::string(source.substr(end));
}

std::optional<std::string> InsertBgSound(std::string_view source, std::string_view path)
{
    std::string text(source);
    // Each removal shortens the text by at least the eight characters of "<bgsound", so the loop
    // ends, and equal lengths mean that nothing was removed.
    for (std::string next = RemoveFirstBgSound(text); next.size() != text.size(); next = RemoveFirstBgSound(text))
        text = std::move(next);
    // The BODY tag is looked up after the removals because they may have shifted its position.
    const std::size_t body = FindTagOutsideQuotes(text, "<body");
    if (body == std::string_view::npos)
        return std::nullopt;
    const std::size_t end = TagEnd(text, body);
    // The path goes in unescaped, so it has to pass FitsQuotedAttribute beforehand.
    text.insert(end, "\r\n<BGSOUND src=\"" + std::string(path) + "\">");
    return text;
}

std::optional<short> NextFontSize(short current, bool up, bool mobile)
{
    // Mobile pages have the sizes 1 to 3, and no size counts as 2. Going up gives 1→2, 2→3 and
    // 3→3; going down gives 3→2, 2→1 and 1→1. A size is returned even at the limits, so the button
    // still sets one.
    if (mobile) {
        const short s = current == 0 ? 2 : current;
        if (up)
            return s == 1 ? 2 : s == 2 ? 3 : s;
        return s <= 2 ? 1 : 2;
    }
    // Other pages have the sizes 1 to 7, and no size counts as 3, so the first step gives 4 or 2.
    // At 7 going up and at 1 going down there is nothing to set.
    const short s = current == 0 ? 3 : current;
    if (up)
        return s < 7 ? std::optional<short>(static_cast<short>(s + 1)) : std::nullopt;
    return s > 1 ? std::optional<short>(static_cast<short>(s - 1)) : std::nullopt;
}

std::string ColorToHex(std::uint32_t color)
{
    char buf[8];
    // The low byte is red and comes first: 0x000080FF gives "ff8000". Six digits and the NUL fit
    // the eight bytes.
    std::snprintf(buf, sizeof buf, "%02x%02x%02x", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    return buf;
}

std::optional<std::uint32_t> ParseColorHex(std::string_view text)
{
    if (text.size() != 6)
        return std::nullopt;
    // All six characters are checked before conversion, so HexPairToByte gets only hexadecimal
    // pairs.
    for (char c : text)
        if (!IsHexDigit(c))
            return std::nullopt;
    const auto r = static_cast<std::uint32_t>(HexPairToByte(text.substr(0, 2)));
    const auto g = static_cast<std::uint32_t>(HexPairToByte(text.substr(2, 2)));
    const auto b = static_cast<std::uint32_t>(HexPairToByte(text.substr(4, 2)));
    return r | (g << 8) | (b << 16);
}

bool FitsQuotedAttribute(std::string_view path)
{
    return path.find_first_of("\"<>\r\n") == std::string_view::npos;
}

std::string BuildColoredRuleHtml(std::uint32_t color)
{
    return "<HR color=\"#" + ColorToHex(color) + "\">";
}

std::string BuildMarqueeHtml(bool alternate)
{
    return alternate ? "<MARQUEE behavior=\"alternate\"></MARQUEE>" : "<MARQUEE behavior=\"scroll\"></MARQUEE>";
}

std::string BuildBlinkHtml(std::string_view selected)
{
    return "<BLINK>" + TextToHtml(selected) + "</BLINK>";
}

std::string BuildFlashObjectHtml(std::string_view path)
{
    // The path stands in two quoted attributes, the OBJECT's data and the EMBED's src, and is
    // escaped in neither. The PARAM lines lie within an HTML comment whose Japanese lines ask the
    // user not to delete them; the EMBED repeats loop, quality and colour as its own attributes.
    const std::string p(path);
    return "\r\n<OBJECT data=\"" + p +
           "\" type=\"application/x-shockwave-flash\" width=\"240\" height=\"150\">\r\n"
           "<!-- この行は削除しないで下さい\r\n"_sj
           "<PARAM name=\"bgcolor\" value=\"000000\">\r\n<PARAM name=\"loop\" value=\"off\">\r\n"
           "<PARAM name=\"quality\" value=\"high\">\r\n"
           "この行は削除しないで下さい -->\r\n<EMBED src=\""_sj +
           p +
           "\" type=\"application/x-shockwave-flash\" width=\"240\" height=\"150\" loop=\"off\" quality=\"high\" "
           "bgcolor=\"#000000\"></EMBED>\r\n</OBJECT>\r\n";
}

const FontWeightChoice* FontWeightChoices()
{
    // The table is static, so the returned pointer stays valid. Its entries must keep pace with
    // kFontWeightCount: with fewer, the remaining captions and values would be null.
    static const FontWeightChoice choices[kFontWeightCount] = {
        {"普通"_sj, "normal"}, {"太い"_sj, "bold"}, {"やや太い"_sj, "bolder"},
        {"やや細い"_sj, "lighter"}, {"細い"_sj, "light"},
    };
    return choices;
}

std::string BuildHtmlDefaultsSample(std::string_view bodyTag)
{
    // `bodyTag` is the opening tag alone; the closing one is added here. The declared charset has
    // to match the CP932 text of the sample.
    return "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n<HTML><HEAD>\r\n"
           "<META http-equiv=Content-Type content=\"text/html; charset=Shift_JIS\">\r\n"
           "<META name=\"author\" content=\"Brelvane Mailer\">\r\n</HEAD>\r\n" +
           std::string(bodyTag) + "\r\n<div>" + "背景色、文字色<BR>フォント<BR>背景画像のサンプル<BR>Sample"_sj +
           "</div>\r\n</BODY>\r\n</HTML>";
}

} // namespace brl
