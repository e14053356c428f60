// The insertion keywords ("<NAME>", "<COMMENT3>", "<DATE1>", the emoji tag ...) and their
// merge into one part of one mail for the current recipient of a send job.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

#include "compose/merge_context.h"
#include "compose/send_job.h"
#include "platform/codec_jis.h"

// Merges the keywords of `text`, one part of a mail, for the job's current recipient.
//   part: 1 body, 2 subject, 4 To line, 8 attachment names (the honorific bit and check bit)
//   mode: 0 plain text; 1 and 2 HTML source with escaped keywords, values unchanged; 3 the
//         coloured preview page (a whole HTML page); 4 HTML source, values HTML-escaped
//   forSend: the text goes out to the recipient (emoji become the carrier's characters)
// `ok` becomes 0 when a keyword had no value; the run's check mask and insertion counter in
// `ctx` are raised as the keywords demand. Values bound for the subject, the To line and the
// attachment names lose CR, LF and NUL. `forms`, when given, receives the form of each of
// 〜 − ‖ — ¢ £ ¬ in the result: a signature's as its file writes them, the rest as the body
// (job.m_jisForms) or the subject (job.m_subjectJisForms) the text is, each of the text's own
// occurrences in its own form where the body or subject holds both forms of one
// (job.m_jisFormsEach, job.m_subjectJisFormsEach, or `ownForms` where given: the body's lines
// kept by its conditions).
std::string MergeKeywords(int part, int mode, int forSend, std::string_view text, int& ok, const CSendJob& job,
                          brl::MergeContext& ctx, brl::JisFormsEach* forms = nullptr,
                          const brl::JisFormsEach* ownForms = nullptr);

// The honorific when `mask` has the part's bit, else empty.
std::string GetHonorific(int mask, const std::string& honorific, int part);

// Length of "<COMMENTn>" at the start of `text` (with `escapedToo` also "&lt;COMMENTn&gt;")
// and its index n (0 when there are no digits); 0 when none starts there.
std::size_t ParseCommentTag(bool escapedToo, std::string_view text, int& index);

// The value of a DATE, TIME, SIGNP or SIGN keyword at the start of `text` (the escaped form
// "&lt;...&gt;" with `escaped`) and its length in `length`; empty and 0 when none matches.
std::string ParseDateTimeSignTag(bool escaped, std::string_view text, std::size_t& length, const CSendJob& job,
                                 brl::MergeContext& ctx);

// The value of one keyword: `keyword` is "DATE", "TIME", "SIGN" (digit 1-3) or "SIGNP".
std::string FormatDateTimeSignValue(std::string_view keyword, int digit, bool escaped, const CSendJob& job,
                                    brl::MergeContext& ctx);

// The text as HTML: special characters as entities, blanks as "&nbsp;", CR LF as "<br>";
// with `linkify` mail addresses become mailto links and http(s) URLs links.
std::string HtmlEscapeValue(bool linkify, std::string_view text);

// The page with every character a mobile phone cannot show (a byte of 0x80 or above that
// starts no double-byte character, or the NEC special row 0x8750-0x878F), outside tags and
// double-quoted stretches, wrapped in the red span. `found` tells whether any was.
std::string MarkBadCharacters(std::string_view html, bool& found);

// The spans of the preview page: the opening tag for 0, "</FONT>" for 1.
std::string_view PreviewSpanSender(int closing);      // sender values
std::string_view PreviewSpanRecipient(int closing);   // recipient values
std::string_view PreviewSpanDynamic(int closing);     // dates, times, signatures
std::string_view PreviewSpanEmoji(int closing);       // emoji
std::string_view PreviewSpanMissing(int closing);     // a keyword without value, a bad character

namespace brl {

// The date and time texts of DATE 1-7 and TIME 1-6 for the local time `t`; empty for another
// digit. DATE 4 and 5 show the era of the day: Reiwa from 1 May 2019, Heisei before.
std::string FormatDateKeyword(int digit, const std::tm& t);
std::string FormatTimeKeyword(int digit, const std::tm& t);

} // namespace brl
