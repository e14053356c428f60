// The program's own "mail text" files (a header of Japanese labels, then the body, as the
// viewer saves them) turned into RFC 822 form.
#pragma once

#include <string>
#include <string_view>

// "2024年01月05日 09:07" -> "Fri, 5 Jan 2024 09:07:00 +0900": a four-digit year, month and
// day each followed by their kanji, then the hour and, after a ':', the minute. False for any
// other form (a two-digit year, a month outside 1-12).
bool FormatRfc822Date(std::string_view text, std::string& result);

// Writes the mail text at `path` as "Tempx.eml" in the temporary folder: the header labels
// "送信者: ", "宛先: ", "件名 : ", "日時 : " become From, To, Subject and Date lines, "Cc: "
// stays, the first other line ends the header, and the body is copied unchanged. False when
// the mail text cannot be read or the file cannot be written. `emlPath` receives the target.
bool ExportMailTextToEml(const std::string& path, std::string* emlPath = nullptr);
