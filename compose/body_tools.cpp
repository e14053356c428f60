// Body check messages, the body search and the attachment field.
#include "compose/body_tools.h"

#include "compose/merge_context.h"
#include "core/sjis.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"

#include <cstdio>

namespace brl {

// Turns check bits into messages, searches a text line by line, takes '|' lists of attachments
// apart and together, cuts a font name out of HTML and tests whether a file can serve as a body.
// The functions stand apart from one another; only the search carries something from call to call,
// in a state the caller keeps. Texts are handled as Shift-JIS bytes, so several loops step over
// two-byte characters whole.
std::string FormatBodyCheckMessages(unsigned mask)
{
    struct Line {
        unsigned bit;
        const char* text;
    };
    static const Line kLines[] = {
        {kCheckEmptyBody, "本文が指定されていません\n"_sj},
        {kCheckEmptySubject, "Subject(件名)が指定されていません\n"_sj},
        {kCheckMissingAttachment, "添付ファイルに無効なものがあります\n"_sj},
        {kCheckBadSubjectChars, "件名に異常コード(機種依存コードか半角カタカナ)があります\n"_sj},
        {kCheckBadBodyChars, "本文に異常コード(機種依存コードか半角カタカナ)があります\n"_sj},
        {kCheckToKeyword, "メールヘッダの差し込みに異常があります\n"_sj},
        {kCheckAttachmentKeyword, "添付ファイルの差し込みに異常があります\n"_sj},
        {kCheckSubjectKeyword, "件名の差し込みに異常があります\n"_sj},
        {kCheckBodyKeyword, "本文の差し込みに異常があります\n"_sj},
        {kCheckFastSendKeyword, "高速通信では差込は使用できません\n"_sj},
        {kCheckConditions, "本文の条件文に異常があります\n"_sj},
    };
    std::string out;
    // The order of the table, not the value of the bits, sets the order of the messages. A mask
    // with none of these bits gives the all-clear text.
    for (const Line& line : kLines)
        if (mask & line.bit)
            out += line.text;
    return out.empty() ? std::string("メール本文に関して異常なしです"_sj) : out;
}

namespace {

// The first place of `needle` in `hay` at a character boundary, from `from` on.
std::size_t FindWholeChars(std::string_view hay, std::string_view needle, std::size_t from)
{
    // Stepping by whole characters keeps a needle from matching the second half of one: "ー" is
    // 0x81 0x5B, and 0x5B alone is "[". An empty needle matches at `from`.
    for (std::size_t i = from; i + needle.size() <= hay.size(); i += IsSjisDoubleByte(hay, i) ? 2 : 1)
        if (hay.compare(i, needle.size(), needle) == 0)
            return i;
    return std::string_view::npos;
}

// The piece of the pattern from `from` up to the next star or the end. A missing piece (npos or
// past the end) comes back empty, which the search takes as no second piece.
std::string_view Segment(std::string_view word, std::size_t from)
{
    if (from == std::string_view::npos || from >= word.size())
        return {};
    std::size_t end = from;
    while (end < word.size() && word[end] != '*')
        end += IsSjisDoubleByte(word, end) ? 2 : 1;
    return word.substr(from, std::min(end, word.size()) - from);
}

} // namespace

// Each call yields at most one match and moves on to the next line: a hit in line index 3 leaves
// state.line at 4. A bad pattern or a search that reaches the end sets it back to 0, so the next
// call begins at the top. `start` and `length` are byte positions in `text`, written only when
// something is found.
BodySearch FindNextInText(std::string_view text, std::string_view word, BodySearchState& state, std::size_t& start,
                          std::size_t& length)
{
    const std::string pattern = "*" + std::string(word) + "*";
    int flags = 0;
    std::size_t part1 = 0, part2 = 0;
    if (!ParseWildcardPattern(pattern, flags, part1, part2)) {
        state.line = 0;
        return BodySearch::BadPattern;
    }
    // The offsets were found in `pattern` but cut the lowered copy, so lowercasing must keep every
    // byte in its place. The same holds for `low` and the line below.
    const std::string lowered = CopyLowercaseAscii(pattern);
    const std::string_view seg1 = Segment(lowered, part1);
    const std::string_view seg2 = Segment(lowered, part2);

    int index = 0;
    // Lines before state.line are still walked, since their newlines give the index and the
    // offset.
    for (std::size_t at = 0; at <= text.size(); ++index) {
        std::size_t end = text.find('\n', at);
        const bool last = end == std::string_view::npos;
        if (last)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (index >= state.line && !line.empty()) {
            // The word always stands between two stars: its first piece anywhere in the line,
            // its second one (after an inner star) anywhere after that.
            const std::string low = CopyLowercaseAscii(line);
            const std::size_t first = FindWholeChars(low, seg1, 0);
            // With the word "ab*ef" and the line "xxabcdef", first is 2 and stop 4; the second
            // piece is found at 6, so stop becomes 8 and the length 6.
            std::size_t stop = first == std::string::npos ? first : first + seg1.size();
            if (stop != std::string::npos && !seg2.empty()) {
                const std::size_t second = FindWholeChars(low, seg2, stop);
                stop = second == std::string::npos ? second : second + seg2.size();
            }
            if (stop != std::string::npos) {
                start = at + first;
                length = stop - first;
                state.line = index + 1;
                return BodySearch::Found;
            }
        }
        if (last)
            break;
        at = end + 1;
    }
    state.line = 0;
    return BodySearch::NotFound;
}

std::vector<std::string> SplitAttachmentField(std::string_view field)
{
    // '|' is 0x7C, also the second byte of characters such as "ポ", so the field goes through the
    // Shift-JIS splitter instead of a plain byte search.
    return SplitSjisFields(field, '|', EmptyField::EndsList);
}

std::string JoinAttachmentField(const std::vector<std::string>& paths)
{
    std::string out;
    for (const std::string& p : paths) {
        if (!out.empty())
            out += '|';
        out += p;
    }
    return out;
}

std::string AppendAttachmentPath(std::string_view field, std::string_view path)
{
    std::string out(field);
    if (!out.empty())
        out += '|';
    out += path;
    return out;
}

// Only the opening body tag is looked at, up to its '>' or, without one, the end of the text. From
// <body style="font-family:'Arial',serif"> comes Arial, the first face of the list. An empty
// result means that no face was named.
std::string BodyFontFaceOfHtml(std::string_view html)
{
    const std::string lowered = CopyLowercaseAscii(html);
    const std::size_t body = lowered.find("<body");
    if (body == std::string::npos)
        return {};
    const std::size_t end = lowered.find('>', body);
    const std::string_view tag = std::string_view(lowered).substr(body, end == std::string::npos ? std::string::npos : end - body);
    const std::size_t family = FindTextNoCase(tag, "font-family");
    if (family == std::string_view::npos)
        return {};
    std::size_t at = tag.find(':', family);
    if (at == std::string_view::npos)
        return {};
    ++at;
    // Skips whatever may stand before the face; a quote written as "&quot;" goes as one unit of 6
    // bytes, so that its letters are not taken for the name.
    while (at < tag.size() && (tag[at] == ' ' || tag[at] == '\'' || tag[at] == '"' || tag[at] == '&'))
        at += tag.compare(at, 6, "&quot;") == 0 ? 6 : 1;
    std::size_t stop = at;
    while (stop < tag.size() && tag[stop] != '\'' && tag[stop] != ';' && tag[stop] != '"' && tag[stop] != ','
           && tag[stop] != '&')
        stop += IsSjisDoubleByte(tag, stop) ? 2 : 1;
    // The face keeps its case: it is cut from the original text.
    return std::string(html.substr(body + at, std::min(stop, tag.size()) - at));
}

// An empty result means the file may be used; otherwise the first test that fails gives the
// message, with the path on its first line. Folders are tested first so that they get a message of
// their own.
std::string CheckBodyFileText(const std::string& path)
{
    if (IsDirectory(path))
        return Format("%s\nフォルダは本文にできません"_sj, path.c_str());
    const long long size = GetFileSize(path);
    if (size < 0 || !FileExists(path))
        return Format("%s\nファイルが存在しません"_sj, path.c_str());
    if (size > kMaxBodyFileBytes)
        return Format("%s\nファイルが大きすぎるため本文にできません"_sj, path.c_str());
    std::FILE* file = std::fopen(ToSystemPath(path).c_str(), "rb");
    if (!file)
        return Format("%s\nファイルを読み込めません"_sj, path.c_str());
    char buffer[65536];
    const std::size_t read = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    // A NUL byte marks the file as not being text, which also turns away UTF-16 files with ASCII
    // characters. Only the first 65536 bytes are looked at, and an empty file passes.
    if (std::string_view(buffer, read).find('\0') != std::string_view::npos)
        return Format("%s\nテキストファイルではないため本文にできません"_sj, path.c_str());
    return {};
}

} // namespace brl
