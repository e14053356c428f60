// The texts behind the HTML body tool bar: reading and replacing a page's BODY tag, the page
// background, the opening sound, the font-size steps and the fragments the tool bar inserts.
// Texts are CP932; colours are 0x00BBGGRR as the program keeps them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brl {

// The page-wide settings a BODY tag carries.
struct HtmlBodySettings {
    std::uint32_t textColor = 0x000000;
    std::uint32_t backColor = 0xFFFFFF;
    int fontSize = 9;                  // points
    std::string fontFace;
    std::string backImage;             // a local path
    std::string fontWeight = "normal";
};

// Reads the attributes of the first BODY tag of `source` into `settings`; attributes that are
// missing or unreadable keep the values `settings` held. A double-quoted run outside tags is
// skipped, and a ">" inside quotes does not close the tag. False when there is no BODY tag.
bool ReadHtmlBodyTag(std::string_view source, HtmlBodySettings& settings);

// The source with every BODY tag replaced, from its "<" through the ">" that closes it (one
// inside double quotes does not), by `newTag`. Nothing when the source holds no BODY tag.
std::optional<std::string> ReplaceHtmlBodyTags(std::string_view source, std::string_view newTag);

// The tag of the page-background command.
std::string BuildPageColorBodyTag(std::string_view face, int points, std::uint32_t color);

// The path of the page's first opening sound ("<bgsound ... src=\"path\""), empty when none.
std::string FindBgSound(std::string_view source);
// The source without its first opening-sound tag.
std::string RemoveFirstBgSound(std::string_view source);
// The source without opening-sound tags and with "\r\n<BGSOUND src=\"path\">" right after its
// first BODY tag; nothing when the source holds no BODY tag.
std::optional<std::string> InsertBgSound(std::string_view source, std::string_view path);

// The next font size of the size buttons from the size the selection has (0 when none); nothing
// when no size is to be set.
std::optional<short> NextFontSize(short current, bool up, bool mobile);

// "rrggbb" of a colour, and the colour of exactly six hexadecimal digits.
std::string ColorToHex(std::uint32_t color);
std::optional<std::uint32_t> ParseColorHex(std::string_view text);

// A path may stand in a double-quoted attribute: no double quote, angle bracket or line break.
bool FitsQuotedAttribute(std::string_view path);

// The fragments the tool bar inserts.
std::string BuildColoredRuleHtml(std::uint32_t color);
std::string BuildMarqueeHtml(bool alternate);
// `selected` is plain text: it is escaped, so that keywords stay text ("&lt;NAME&gt;").
std::string BuildBlinkHtml(std::string_view selected);
std::string BuildFlashObjectHtml(std::string_view path);

// The font weights of the defaults dialog: caption and CSS value.
struct FontWeightChoice {
    const char* caption;   // CP932
    const char* value;
};
inline constexpr int kFontWeightCount = 5;
const FontWeightChoice* FontWeightChoices();

// The sample page of the defaults dialog around its BODY tag.
std::string BuildHtmlDefaultsSample(std::string_view bodyTag);

} // namespace brl
