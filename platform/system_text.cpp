// The system's own texts (strerror, resolver errors) converted from the locale to CP932.
#include "platform/system_text.h"

#include "platform/codec.h"

#include <QList>
#include <QString>

#include <cstring>
#include <langinfo.h>

namespace brl {
namespace {

bool IsUtf8Codeset(std::string_view name)
{
    std::string folded;
    for (const char c : name)
        if (c != '-' && c != '_')
            folded += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return folded == "UTF8";
}

// UTF-8 to CP932 character by character: what CP932 lacks is read without its accents, so
// that a message of a language written in Latin letters stays readable.
std::string ReadableUtf8ToCp932(std::string_view utf8)
{
    std::string out;
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    for (const char32_t cp : text.toUcs4()) {
        const QString one = QString::fromUcs4(&cp, 1);
        const std::string sjis = FromQString(one, '\0');
        if (cp == 0 || sjis.find('\0') == std::string::npos) {
            out += sjis;
            continue;
        }
        QString bare;
        for (const QChar c : one.normalized(QString::NormalizationForm_KD))
            if (!c.isMark())
                bare += c;
        const std::string plain = FromQString(bare, '\0');
        out += bare.isEmpty() || plain.find('\0') != std::string::npos ? std::string("?") : plain;
    }
    return out;
}

} // namespace

std::string LocaleTextToCp932(std::string_view text)
{
    const char* codeset = nl_langinfo(CODESET);
    if (codeset && IsUtf8Codeset(codeset))
        return ReadableUtf8ToCp932(text);
    std::string out;
    if (codeset && CharsetToCp932(text, codeset, out))
        return out;
    // A locale whose encoding the converter does not know: its ASCII still reads.
    for (const char c : text)
        out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
    return out;
}

std::string ErrnoText(int err)
{
    char buffer[512];
    // The GNU strerror_r: gives either `buffer` or a text of its own, in the locale.
    const char* text = strerror_r(err, buffer, sizeof buffer);
    return LocaleTextToCp932(text ? text : "");
}

} // namespace brl
