// CP932 conversions over iconv, one converter per thread and direction.
#include "platform/codec.h"

#include <QString>

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace brl {
namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv_open failed");
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much as it can; returns false at an invalid or unmappable sequence,
    // leaving `in`/`inLeft` at it. Output is appended to `out`.
    bool Run(const char*& in, size_t& inLeft, std::string& out)
    {
        char buf[4096];
        while (inLeft > 0) {
            char* o = buf;
            size_t oLeft = sizeof(buf);
            size_t r = iconv(m_cd, const_cast<char**>(&in), &inLeft, &o, &oLeft);
            out.append(buf, static_cast<size_t>(o - buf));
            if (r == static_cast<size_t>(-1)) {
                if (errno == E2BIG)
                    continue;
                iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
                return false;
            }
        }
        return true;
    }

private:
    iconv_t m_cd;
};

Converter& SjisToUtf8Conv()
{
    thread_local Converter c("UTF-8", "CP932");
    return c;
}

Converter& Utf8ToSjisConv()
{
    thread_local Converter c("CP932", "UTF-8");
    return c;
}

// Length of the UTF-8 sequence starting at p (1 for an invalid lead byte).
size_t Utf8SeqLen(const unsigned char* p, size_t left)
{
    size_t n = 1;
    if (p[0] >= 0xF0 && p[0] <= 0xF4)
        n = 4;
    else if (p[0] >= 0xE0)
        n = 3;
    else if (p[0] >= 0xC2 && p[0] < 0xE0)
        n = 2;
    if (n > left)
        return 1;
    for (size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 1;
    return n;
}

} // namespace

std::string Cp932ToUtf8(std::string_view sjis)
{
    std::string out;
    out.reserve(sjis.size() * 3 / 2 + 8);
    const char* in = sjis.data();
    size_t left = sjis.size();
    while (left > 0) {
        if (SjisToUtf8Conv().Run(in, left, out))
            break;
        // Skip one undefined character: a lead byte with its trail, or a lone byte. A byte
        // that cannot be a trail (a line end, a '/', any ASCII below 0x40) stays for the
        // next round, so a stray lead byte never takes a separator with it.
        auto b = static_cast<unsigned char>(*in);
        auto t = left >= 2 ? static_cast<unsigned char>(in[1]) : 0;
        bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        bool trail = t >= 0x40 && t <= 0xFC && t != 0x7F;
        size_t skip = lead && trail ? 2 : 1;
        if (lead && left == 1)
            break; // a lead byte that ends the text has lost its trail: it is dropped
        out += "\xEF\xBF\xBD";
        in += skip;
        left -= skip;
    }
    return out;
}

std::string Utf8ToCp932(std::string_view utf8, char replacement)
{
    std::string out;
    out.reserve(utf8.size());
    const char* in = utf8.data();
    size_t left = utf8.size();
    while (left > 0) {
        if (Utf8ToSjisConv().Run(in, left, out))
            break;
        size_t skip = Utf8SeqLen(reinterpret_cast<const unsigned char*>(in), left);
        out += replacement;
        in += skip;
        left -= skip;
    }
    return out;
}

std::u16string Cp932ToUtf16(std::string_view sjis)
{
    return QString::fromStdString(Cp932ToUtf8(sjis)).toStdU16String();
}

std::string Utf16ToCp932(std::u16string_view utf16, char replacement)
{
    return Utf8ToCp932(QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size())).toStdString(),
                       replacement);
}

QString ToQString(std::string_view sjis)
{
    return QString::fromStdString(Cp932ToUtf8(sjis));
}

std::string FromQString(const QString& text, char replacement)
{
    return Utf8ToCp932(text.toStdString(), replacement);
}

} // namespace brl
