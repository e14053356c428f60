// The MIME text of one HTML broadcast mail (text alternative, quoted-printable HTML, inline
// images as cid: parts, attachments, signature) and the HTML text routines it shares with the
// editors, previews and the mail-item writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mail/text_mime_builder.h"

// One inline image of a mail: its file path ('/' separators) and its content ID.
struct CImageFile {
    std::string Path;
    std::string ContentId;
};

// The complete MIME block (top header lines, empty line, body) of one HTML mail for one
// recipient; `in.body` is the prepared HTML and `in.imageFolder` the folder of the body file.
// `ok` is cleared when a keyword, an attachment, an inline image or the signature fails; a
// failed image or attachment is left out and no reference to it remains in the HTML.
std::string BuildHtmlMimeMessage(const brl::MimeBuildInput& in, int& ok);

// The HTML part (`htmlMode` true) or the text alternative made from the HTML; `forms`, when
// given, receives from the merge the form of each of 〜 − ‖ — ¢ £ ¬ in the result.
std::string PrepareHtmlPartBody(const std::string& body, bool htmlMode, int& ok, const brl::MimeJobSwitches& job,
                                const brl::MimeBuildHooks& hooks, bool toJis, int carrier,
                                brl::JisFormsEach* forms = nullptr);

// The next source value a tag of `text` references: the src of <img>, <bgsound> and <embed>,
// the background of <body>, the data of <object>. `advance` receives the bytes consumed; an
// empty result (with `advance` the text's length) when none is left. A "file://" prefix is
// removed.
std::string FindNextHtmlSource(std::string_view text, std::size_t& advance);

// The content ID of the listed image whose path equals `path` (separators normalised), else empty.
std::string LookupContentId(std::string_view path, const std::vector<CImageFile>& list);

// A copy of the HTML with the source values rewritten: to "cid:" and the content ID of the
// listed image (values of unlisted images and web addresses stay as they are), or in folder mode
// to paths in `folder`.
std::string RewriteHtmlSourcesToCid(std::string_view html, std::string_view folder, bool folderMode,
                                    const std::vector<CImageFile>& list);

// A copy of the HTML with the source value of every listed image (matched on its path as
// written, separators and a "file://" prefix normalised) replaced by the image's ContentId
// text, here a bare file name; other values stay.
std::string RewriteHtmlSourcesToNames(std::string_view html, const std::vector<CImageFile>& list);

// True for a source value that names something on the web or in the mail itself (http:,
// https:, cid:, data: ...) rather than a local file.
bool IsExternalHtmlSource(std::string_view value);

// The HTML with the charset of every <meta> declaration (<meta charset=...> and the content
// of <meta http-equiv="Content-Type">) set to `charset`; a page that declares none stays so.
std::string SetHtmlCharsetDeclarations(std::string_view html, std::string_view charset);

// Plain text to HTML: CR LF "<br>", the HTML special characters and blanks as entities.
std::string TextToHtml(std::string_view text);
// HTML to plain text as a browser shows the page: white space collapsed (a run is one blank, none
// at a line's ends nor for a line break between full-width characters; <pre> keeps it), the text
// of comments, <title>, <style>, <script> and of hidden elements left out, line-ending tags give
// CR LF, a paragraph set apart by an empty line, character references read as a browser reads
// them and given in the form a Japanese text has for them (one with none becomes 〓).
std::string HtmlToText(std::string_view html);
// The same, with an empty paragraph "<div>&nbsp;</div>" giving one empty line.
std::string HtmlDivsToText(std::string_view html);
// Without `dropCrLf` every "<br>" is followed by CR LF; with it the source's line breaks are
// joined as JoinHtmlSourceLines joins them.
std::string NormalizeBrLineBreaks(std::string_view html, bool dropCrLf);
// The HTML on one line with the same text on the page: a line break beside a tag (where this
// program lays out its source) goes, one inside text is the white space the page shows there
// (a blank, none between full-width characters).
std::string JoinHtmlSourceLines(std::string_view html);
bool EndsWithCrLf(std::string_view text);
bool AcceptHtmlText(std::string_view text);
// The <BODY> tag of an edited page; colours are 0x00BBGGRR values.
std::string BuildHtmlBodyTag(int size, std::string_view face, std::uint32_t backColor, std::uint32_t textColor,
                             std::string_view backImage, std::string_view weight);
