// The notice of how a text file was read.
#include "compose/ui/text_reading_notice.h"

#include <algorithm>

namespace brl {

QString DescribeTextReading(const TextFileReading& reading, std::string_view text, const QString& what)
{
    constexpr std::size_t kNamed = 10;
    QString notice;
    if (reading.encoding != TextEncoding::Cp932) {
        const QString name = QString::fromLatin1(TextEncodingName(reading.encoding));
        notice = QStringLiteral(u"%1は%2で書かれていたため、Shift-JISに変換して読み込みました。保存すると%2で書き戻します。")
                     .arg(what, name);
    }
    if (reading.unmapped.empty())
        return notice;
    if (!notice.isEmpty())
        notice += u'\n';
    if (reading.standIn == StandIn::CharRef)
        notice += QStringLiteral(u"Shift-JISにない次の文字は文字参照(&#…;)にして読み込みました:");
    else if (reading.encoding == TextEncoding::EucJp)
        notice += QStringLiteral(u"Shift-JISにない次の文字は「〓」に置き換えました(保存すると〓のまま書き込まれます):");
    else
        notice += QStringLiteral(u"Shift-JISにない次の文字は「〓」に置き換えました(〓の数を変えずに保存すると元の文字に戻ります):");
    int line = 1;
    std::size_t counted = 0;
    const std::size_t named = std::min(reading.unmapped.size(), kNamed);
    for (std::size_t k = 0; k < named; ++k) {
        const UnmappedCharacter& u = reading.unmapped[k];
        const std::size_t upTo = std::min(u.offset, text.size());
        line += static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(counted),
                                            text.begin() + static_cast<std::ptrdiff_t>(upTo), '\n'));
        counted = std::max(counted, upTo);
        const char32_t cp = u.codePoint;
        notice += QStringLiteral(u" %1 (U+%2, %3 行目)")
                      .arg(QString::fromUcs4(&cp, 1))
                      .arg(QString::number(static_cast<uint>(cp), 16).toUpper().rightJustified(4, u'0'))
                      .arg(line);
    }
    // With 13 unmapped characters, ten are named and this adds the other 3.
    if (reading.unmapped.size() > named)
        notice += QStringLiteral(u" ほか %1 文字").arg(reading.unmapped.size() - named);
    return notice;
}

} // namespace brl
