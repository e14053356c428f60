// The quoted-printable encoder: escapes, soft line breaks and blanks before a line end.
#include "core/quoted_printable.h"

#include <gtest/gtest.h>

// Compares encoded texts byte by byte, then walks a long mixed text to check its line lengths. A
// CR LF pair passes as a line end, while a lone CR or LF is escaped.
TEST(QuotedPrintable, LinesAndEscapes)
{
    const std::string esc = "\x1B$B$\"\x1B(B";
    struct Case {
        std::string in, out;
    } cases[] = {
        {"abc", "abc"},
        {"a.b=c_d", "a=2Eb=3Dc=5Fd"},
        {"a \r\nb", "a=20\r\nb"},
        {"a\t\r\nb", "a=09\r\nb"},
        {"end ", "end=20"},
        {"x\ry\nz", "x=0Dy=0Az"},
        {esc, "=1B$B$\"=1B(B"},
        {std::string(80, 'a'), std::string(73, 'a') + "=\r\n" + std::string(7, 'a')},
        {std::string(70, 'a') + "=", std::string(70, 'a') + "=3D"},
        {std::string(71, 'a') + "=", std::string(71, 'a') + "=\r\n=3D"},
        {std::string(71, 'a') + " \r\n", std::string(71, 'a') + "=20\r\n"},
        {std::string(72, 'a') + " \r\n", std::string(72, 'a') + "=\r\n=20\r\n"},
        {"\xA0\xFF", "=A0=FF"},
    };
    // An escape may end at column 73: 70 letters and =3D fit, 71 need a soft break first. A blank
    // before a line end may reach column 74, so 71 letters and =20 stay together, but 72 do not.
    for (const Case& c : cases)
        EXPECT_EQ(EncodeQuotedPrintable(c.in), c.out) << c.in;
    // No encoded line passes 76 characters.
    std::string mixed;
    for (int i = 0; i < 300; ++i)
        mixed += (i % 5 == 0) ? "=" : (i % 7 == 0 ? " \r\n" : "b");
    std::string qp = EncodeQuotedPrintable(mixed);
    for (std::size_t at = 0; at < qp.size();) {
        std::size_t e = qp.find("\r\n", at);
        if (e == std::string::npos)
            e = qp.size();
        EXPECT_LE(e - at, 76u);
        // On the last line e is the text's size, so this step passes it and ends the loop.
        at = e + 2;
    }
}
