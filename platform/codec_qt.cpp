// The CP932 codec for Qt's strings (platform/codec.h), apart from the converters themselves so
// that a program which only converts text needs no Qt.
#include "platform/codec.h"

#include <QString>

namespace brl {

QString ToQString(std::string_view sjis)
{
    return QString::fromStdString(Cp932ToUtf8(sjis));
}

std::string FromQString(const QString& text, char replacement)
{
    return Utf8ToCp932(text.toStdString(), replacement);
}

std::string WrittenTextFromQString(const QString& text, char replacement)
{
    return Utf8WrittenTextToCp932(text.toStdString(), replacement);
}

} // namespace brl
