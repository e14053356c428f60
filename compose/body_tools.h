// Plain helpers of the body commands: the body check's message text, the line search
// through a body with '*' wildcards, and the "|"-joined attachment field.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brl {

// The body check's lines for the set bits of the check mask, in the order the user reads
// them; "メール本文に関して異常なしです" when no bit is set.
std::string FormatBodyCheckMessages(unsigned mask);

enum class BodySearch { Found, BadPattern, NotFound };

// Where a search stands in a text: the next line to look at.
struct BodySearchState {
    int line = 0;
};

// One step of the search for `word` (CP932, '*' wildcards, ASCII case ignored) anywhere in a
// line of `text`, from state.line on. Lines end at LF and lose their CR. On a find, `start`
// and `length` give the found bytes within the whole text and the state moves past that
// line; a bad pattern or no find starts the next search at the top.
BodySearch FindNextInText(std::string_view text, std::string_view word, BodySearchState& state, std::size_t& start,
                          std::size_t& length);

// The paths of an attachment field ("|"-joined; an empty piece ends the list).
std::vector<std::string> SplitAttachmentField(std::string_view field);
std::string JoinAttachmentField(const std::vector<std::string>& paths);
// `path` appended after a "|", or alone when the field is empty.
std::string AppendAttachmentPath(std::string_view field, std::string_view path);

// The face of the BODY tag's "font-family" in an HTML text; empty when it names none.
std::string BodyFontFaceOfHtml(std::string_view html);

// Largest body file taken into the editor.
inline constexpr long long kMaxBodyFileBytes = 16LL * 1024 * 1024;
// Whether a file can become a body: empty when it can, else the Japanese reason (a missing
// file, a folder, a file too large, or one that is no Shift-JIS text: NUL bytes, as in
// binary files and UTF-16).
std::string CheckBodyFileText(const std::string& path);

} // namespace brl
