// Texts of the body preview beside the body editor: the recipient line, the size line and the
// preview pages written for the preview browsers.
#pragma once

#include "compose/send_job.h"

#include <string>
#include <string_view>

// "送信名簿[%4d行目]: " with the row number, the name, the address and the comment columns (as
// many as CsvCol for a CSV list, else one), each after a ',', stopping once the line passes 100
// characters; empty when the recipient has no address.
std::string FormatRecipientLine(const CSendJob& job);

// "%dﾊﾞｲﾄ %d行": the text's length and its line count.
std::string FormatPreviewSizeLine(std::string_view text);

// A preview page: the page head with the body font, a white body and `body`.
std::string BuildBodyPreviewPage(std::string_view body, const std::string& fontFace);
