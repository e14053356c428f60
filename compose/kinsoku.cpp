// Japanese line breaking for wrapped HTML bodies.
#include "compose/kinsoku.h"

#include "core/sjis.h"
#include "platform/sjis_literal.h"

#include <vector>

namespace {

// The limit applies to each direction separately. In a longer run of marks, the ninth stays where
// it is.
constexpr std::size_t kKinsokuReach = 8;

// One character of a table: two bytes for a double-byte character, one for a byte.
bool InTable(std::string_view table, std::string_view p, bool doubleByte)
{
    // Steps by whole characters, so the trail byte of a double-byte entry is never compared as a
    // byte of its own.
    for (std::size_t i = 0; i < table.size();) {
        const bool wide = IsSjisDoubleByte(table, i);
        if (wide && doubleByte && p.size() >= 2 && table.substr(i, 2) == p.substr(0, 2))
            return true;
        if (!wide && !doubleByte && !p.empty() && table[i] == p[0])
            return true;
        i += wide ? 2 : 1;
    }
    return false;
}

constexpr std::string_view kEntities[] = {"&nbsp;", "&amp;", "&quot;", "&lt;", "&gt;"};

// The length of the unit at `pos` of the body text: a tag, an entity, a double-byte character or
// a byte; `columns` gets its width.
std::size_t UnitAt(std::string_view text, std::size_t pos, int& columns, bool& isTag)
{
    isTag = false;
    // A '<' with no '>' after it takes the rest of the text as one tag of width 0, so no break can
    // fall inside it.
    if (text[pos] == '<') {
        const std::size_t gt = text.find('>', pos);
        isTag = true;
        columns = 0;
        return gt == std::string_view::npos ? text.size() - pos : gt + 1 - pos;
    }
    // An entity is one unit, so a break cannot split it. An ampersand that starts none of the
    // listed entities falls through and counts as a plain byte.
    if (text[pos] == '&')
        for (std::string_view entity : kEntities)
            if (text.substr(pos, entity.size()) == entity) {
                columns = 1;
                return entity.size();
            }
    if (IsSjisDoubleByte(text, pos)) {
        columns = 2;
        return 2;
    }
    columns = 1;
    return 1;
}

} // namespace

bool IsKinsokuCharacter(std::string_view p, bool doubleByte, bool lineEndTable)
{
    static const std::string_view kNoLineStart = "。、）)％%]」"_sjv;
    static const std::string_view kNoLineEnd = "（([「"_sjv;
    return InTable(lineEndTable ? kNoLineEnd : kNoLineStart, p, doubleByte);
}

// Either carries opening marks over or pulls closing marks in, never both in one call. A non-empty
// carry leaves `position` alone, because the next source character then follows the carry on the
// new line.
std::string AdjustKinsokuBreak(std::string_view source, std::string& line, std::size_t& position)
{
    // Character starts of the line's text after its last line break, found walking forward.
    std::size_t from = line.rfind("\r\n");
    from = from == std::string::npos ? 0 : from + 2;
    std::vector<std::size_t> starts;
    // Character starts can only be told by walking forward: "ー" is 0x81 0x5B in Shift-JIS, and
    // read from the end its second byte would pass for the opening mark "[".
    for (std::size_t i = from; i < line.size();)
        starts.push_back(i), i += IsSjisDoubleByte(line, i) ? 2 : 1;

    // `cut` moves left over one opening mark per turn. With "ab「" the starts are 0, 1 and 2; `cut`
    // goes from 4 to 2, then "b" stops the loop, leaving "ab" and carrying "「".
    std::size_t cut = line.size();
    for (std::size_t k = 0; k < kKinsokuReach && !starts.empty(); ++k) {
        const std::size_t start = starts.back();
        const std::string_view ch = std::string_view(line).substr(start, cut - start);
        if (!IsKinsokuCharacter(ch, ch.size() == 2, true))
            break;
        cut = start;
        starts.pop_back();
    }
    // A line of nothing but opening marks keeps them: carrying them would never end.
    if (starts.empty())
        cut = line.size();
    std::string carry = line.substr(cut);
    line.resize(cut);
    if (!carry.empty())
        return carry;
    // Marks pulled in here are not measured, so the line may end wider than the wrap width.
    for (std::size_t k = 0; k < kKinsokuReach && position < source.size(); ++k) {
        const bool wide = IsSjisDoubleByte(source, position);
        if (!IsKinsokuCharacter(source.substr(position), wide, false))
            break;
        line.append(source.substr(position, wide ? 2 : 1));
        position += wide ? 2 : 1;
    }
    return carry;
}

// The current line is held apart from `out` until it is finished, since AdjustKinsokuBreak may
// still shorten or extend its end.
std::string WrapHtmlBodyLines(std::string_view html, int wrapOn, int width)
{
    std::string out;
    out.reserve(html.size() + html.size() / 16);
    std::size_t pos = 0;
    for (std::size_t i = 0; i + 6 <= html.size(); ++i)
        if (MatchPrefixNoCase(html.substr(i), "<body>")) {
            pos = i + 6;
            break;
        }
    out.append(html.substr(0, pos));

    std::string line;
    int count = 0;
    while (pos < html.size()) {
        const char c = html[pos];
        // Line breaks of the source between units are dropped; those inside a tag stay, as the tag
        // is copied whole.
        if (c == '\r' || c == '\n') {
            ++pos;
            continue;
        }
        if (MatchPrefixNoCase(html.substr(pos), "<br>") || MatchPrefixNoCase(html.substr(pos), "</div>")) {
            const std::size_t n = html[pos + 1] == '/' ? 6 : 4;
            out += line;
            out.append(html.substr(pos, n));
            out += "\r\n";
            line.clear();
            count = 0;
            pos += n;
            continue;
        }
        int columns = 0;
        bool isTag = false;
        const std::size_t n = UnitAt(html, pos, columns, isTag);
        // With width 10, a double-byte character still fits at count 8 but not at 9, where it
        // would end in column 11; a single byte fits up to count 9.
        const bool full = columns == 2 ? count + 1 >= width : count >= width;
        // Requiring `count > 0` guarantees progress: after a break with no carry, the next unit is
        // placed even if it is wider than `width`.
        if (wrapOn && width > 0 && !isTag && count > 0 && full) {
            std::string carry = AdjustKinsokuBreak(html, line, pos);
            out += line;
            out += "</div>\r\n<div>";
            line = std::move(carry);
            count = 0;
            // The carry holds opening marks only, so no tag or entity needs measuring: "「(" starts
            // the new line at 3.
            for (std::size_t i = 0; i < line.size(); i += IsSjisDoubleByte(line, i) ? 2 : 1)
                count += IsSjisDoubleByte(line, i) ? 2 : 1;
            // Nothing has been consumed by this pass, and `pos` may have moved past pulled marks,
            // so the unit there must be measured afresh.
            continue;
        }
        line.append(html.substr(pos, n));
        count += columns;
        pos += n;
    }
    out += line;
    return out;
}
