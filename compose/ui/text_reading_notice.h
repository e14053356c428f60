// The notice that tells the user how a text file was read: the encoding it was converted from
// and each character Shift-JIS lacks, shown as itself with its code and line.
#pragma once

#include "core/text_encoding.h"

#include <QString>

#include <string_view>

namespace brl {

// "<what>は UTF-8 で書かれていたため…" and the characters Shift-JIS lacks; empty for a file
// read as Shift-JIS whole. `text` is the text as read, which the offsets point into.
QString DescribeTextReading(const TextFileReading& reading, std::string_view text, const QString& what);

} // namespace brl
