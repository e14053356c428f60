// The display pages of stored mail: text parts as HTML lines, HTML parts cleaned for display
// (header table in, scripts and styles out, images pointed at the attachment folder), the
// attachment link block, the link check and the preview pane's placeholder pages.
#pragma once

#include "mail/stored_mail.h"

#include <atomic>
#include <string>
#include <string_view>

namespace brl {

// A display running on this thread stops once *state reads 2 (a newer request arrived).
// Null: nothing stops it. The display worker sets it around each parse.
void SetDisplayStopState(const std::atomic<int>* state);
bool DisplayStopRequested();

// The display functions the parser calls, installed once at start.
void InstallDisplayPages();

// Links that name another host in their text than in their target: true when all agree.
bool DisplayLinksAgree(std::string_view page);

// Appends text for an attribute value or element content: markup characters as entities,
// double-byte characters kept whole.
void AppendHtmlEscaped(std::string& out, std::string_view text);

} // namespace brl

// One text line as HTML: entities, links (and mailto links with BpFlag 0x10000); with
// `blanks` every blank becomes "&nbsp;".
std::string EscapeLineToHtml(std::string_view line, bool blanks);
// A text part as lines of HTML: "<br>\n" for an empty line, a grey div for a quote.
std::string TextToDisplayHtml(std::string_view text);
// The same for the parser: stops (empty) at a stop request and once the output passes three
// times the text's size.
std::string TextToDisplayHtmlWithProgress(std::string_view text, CMailParseState& state);
// One HTML part in its display form; empty at a stop request.
std::string CleanHtmlForDisplay(int listId, std::string_view html, CMailParseState& state);
// The links to the saved attachments ("<hr>" and one div each); written to `file` when given.
std::string WriteAttachmentLinks(const CMailParseState& state, const std::string& file);
// 1 when every checked link of the page file agrees, 0 at the first mismatch.
int CheckLinkMismatch(const std::string& displayPath);
// A stored mail as a view page of its own (parsed with `flags`, no window): the page's path in
// the temporary folder, empty when the mail cannot be read.
std::string GetStoredMailText(const std::string& mailPath, int flags, const std::string& attachmentFolder);
// A stored mail as a whole HTML page in memory (the 0x1080 form, no attachment links).
std::string RenderStoredMailPage(const std::string& mailPath, const std::string& attachmentFolder);
// The placeholder pages of the preview pane.
void WriteNoItemSelectedPage(const std::string& path);
void WriteNothingToShowPage(const std::string& path);
