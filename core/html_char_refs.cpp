// The character references of HTML and what they stand for.
#include "core/html_char_refs.h"

#include "core/charset.h"
#include "core/scan_steps.h"
#include "core/text_encoding.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

namespace brl {

namespace {

// The names of U+00A0 to U+00FF, in code order.
constexpr std::array<std::string_view, 96> kLatin1Names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

// The names of the Greek letters U+0391 to U+03C9 (U+03A2 has none).
constexpr std::array<std::string_view, 57> kGreekNames = {
    "Alpha", "Beta",  "Gamma",   "Delta",  "Epsilon", "Zeta",  "Eta",   "Theta", "Iota",   "Kappa", "Lambda", "Mu",
    "Nu",    "Xi",    "Omicron", "Pi",     "Rho",     "",      "Sigma", "Tau",   "Upsilon", "Phi",  "Chi",    "Psi",
    "Omega", "",      "",        "",       "",        "",      "",      "",      "alpha",  "beta",  "gamma",  "delta",
    "epsilon", "zeta", "eta",    "theta",  "iota",    "kappa", "lambda", "mu",   "nu",     "xi",    "omicron", "pi",
    "rho",   "sigmaf", "sigma",  "tau",    "upsilon", "phi",   "chi",   "psi",   "omega",
};

// The other names of HTML 4.
constexpr std::pair<std::string_view, char32_t> kOtherNames[] = {
    {"quot", 0x22},      {"amp", 0x26},      {"apos", 0x27},    {"lt", 0x3C},       {"gt", 0x3E},
    {"OElig", 0x152},    {"oelig", 0x153},   {"Scaron", 0x160}, {"scaron", 0x161},  {"Yuml", 0x178},
    {"fnof", 0x192},     {"circ", 0x2C6},    {"tilde", 0x2DC},  {"thetasym", 0x3D1}, {"upsih", 0x3D2},
    {"piv", 0x3D6},      {"ensp", 0x2002},   {"emsp", 0x2003},  {"thinsp", 0x2009}, {"zwnj", 0x200C},
    {"zwj", 0x200D},     {"lrm", 0x200E},    {"rlm", 0x200F},   {"ndash", 0x2013},  {"mdash", 0x2014},
    {"lsquo", 0x2018},   {"rsquo", 0x2019},  {"sbquo", 0x201A}, {"ldquo", 0x201C},  {"rdquo", 0x201D},
    {"bdquo", 0x201E},   {"dagger", 0x2020}, {"Dagger", 0x2021}, {"bull", 0x2022},  {"hellip", 0x2026},
    {"permil", 0x2030},  {"prime", 0x2032},  {"Prime", 0x2033}, {"lsaquo", 0x2039}, {"rsaquo", 0x203A},
    {"oline", 0x203E},   {"frasl", 0x2044},  {"euro", 0x20AC},  {"image", 0x2111},  {"weierp", 0x2118},
    {"real", 0x211C},    {"trade", 0x2122},  {"alefsym", 0x2135}, {"larr", 0x2190}, {"uarr", 0x2191},
    {"rarr", 0x2192},    {"darr", 0x2193},   {"harr", 0x2194},  {"crarr", 0x21B5},  {"lArr", 0x21D0},
    {"uArr", 0x21D1},    {"rArr", 0x21D2},   {"dArr", 0x21D3},  {"hArr", 0x21D4},   {"forall", 0x2200},
    {"part", 0x2202},    {"exist", 0x2203},  {"empty", 0x2205}, {"nabla", 0x2207},  {"isin", 0x2208},
    {"notin", 0x2209},   {"ni", 0x220B},     {"prod", 0x220F},  {"sum", 0x2211},    {"minus", 0x2212},
    {"lowast", 0x2217},  {"radic", 0x221A},  {"prop", 0x221D},  {"infin", 0x221E},  {"ang", 0x2220},
    {"and", 0x2227},     {"or", 0x2228},     {"cap", 0x2229},   {"cup", 0x222A},    {"int", 0x222B},
    {"there4", 0x2234},  {"sim", 0x223C},    {"cong", 0x2245},  {"asymp", 0x2248},  {"ne", 0x2260},
    {"equiv", 0x2261},   {"le", 0x2264},     {"ge", 0x2265},    {"sub", 0x2282},    {"sup", 0x2283},
    {"nsub", 0x2284},    {"sube", 0x2286},   {"supe", 0x2287},  {"oplus", 0x2295},  {"otimes", 0x2297},
    {"perp", 0x22A5},    {"sdot", 0x22C5},   {"lceil", 0x2308}, {"rceil", 0x2309},  {"lfloor", 0x230A},
    {"rfloor", 0x230B},  {"lang", 0x2329},   {"rang", 0x232A},  {"loz", 0x25CA},    {"spades", 0x2660},
    {"clubs", 0x2663},   {"hearts", 0x2665}, {"diams", 0x2666},
};

char32_t CodeOfName(std::string_view name)
{
    // A no-break space is a blank wherever the program reads HTML as text.
    if (name == "nbsp")
        return U' ';
    for (std::size_t k = 0; k < kLatin1Names.size(); ++k)
        if (kLatin1Names[k] == name)
            return static_cast<char32_t>(0xA0 + k);
    for (std::size_t k = 0; k < kGreekNames.size(); ++k)
        if (!kGreekNames[k].empty() && kGreekNames[k] == name)
            return static_cast<char32_t>(0x391 + k);
    for (const auto& [n, code] : kOtherNames)
        if (n == name)
            return code;
    return 0;
}

} // namespace

char32_t ReadHtmlCharRef(std::string_view text, std::size_t& length)
{
    length = 0;
    if (text.size() < 3 || text[0] != '&')
        return 0;
    // The ';' is looked for only as far as the longest reference reaches, so that a text of
    // many '&' that start none is read in one pass.
    const std::size_t longest = text[1] == '#' ? 32 : 10;
    const std::string_view reach = text.substr(0, longest + 1);
    const std::size_t semi = reach.find(';');
    CountScanSteps(semi == std::string_view::npos ? reach.size() : semi + 1);
    if (semi == std::string_view::npos || semi < 2)
        return 0;
    const std::string_view name = text.substr(1, semi - 1);
    char32_t code = 0;
    if (name[0] == '#') {
        const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty())
            return 0;
        for (const char d : digits) {
            int v = -1;
            if (d >= '0' && d <= '9')
                v = d - '0';
            else if (hex && d >= 'a' && d <= 'f')
                v = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F')
                v = d - 'A' + 10;
            if (v < 0)
                return 0;
            code = std::min<char32_t>(code * (hex ? 16 : 10) + static_cast<char32_t>(v), 0x110000);
        }
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            code = 0xFFFD;
    } else {
        code = CodeOfName(name);
        if (!code)
            return 0;
    }
    length = semi + 1;
    return code;
}

bool AppendCodePointAsCp932(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
        return true;
    }
    std::string utf8;
    AppendUtf8(utf8, cp);
    std::vector<UnmappedCharacter> unmapped;
    const std::string sjis = Utf8TextToCp932(utf8, unmapped);
    if (!unmapped.empty())
        return false;
    out += sjis;
    return true;
}

std::vector<char32_t> HtmlRefsOutsideCp932(std::string_view html)
{
    std::vector<char32_t> found;
    std::unordered_set<char32_t> seen;
    std::string scratch;
    for (std::size_t at = html.find('&'); at != std::string_view::npos; at = html.find('&', at + 1)) {
        std::size_t length = 0;
        const char32_t cp = ReadHtmlCharRef(html.substr(at), length);
        scratch.clear();
        if (cp && !AppendCodePointAsCp932(scratch, cp) && seen.insert(cp).second)
            found.push_back(cp);
    }
    return found;
}

} // namespace brl
