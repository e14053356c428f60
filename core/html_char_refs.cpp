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
    {"quot", 0x22},      {"amp", 0x26},      {"QUOT", 0x22},    {"AMP", 0x26},      {"LT", 0x3C},
    {"GT", 0x3E},        {"COPY", 0xA9},     {"REG", 0xAE},      {"apos", 0x27},    {"lt", 0x3C},       {"gt", 0x3E},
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

// What Windows-1252 puts at 0x80 to 0x9F (0 where it has nothing).
constexpr char32_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

constexpr std::size_t kLongestName = 8;        // "thetasym"
constexpr std::size_t kLongestLegacyName = 6;  // "frac14"

bool IsAsciiLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The names a browser reads without their ';' too: those of Latin-1 and of the signs of the
// markup itself, as the first HTML had them.
bool IsLegacyName(std::string_view name)
{
    for (std::string_view n : {"amp", "lt", "gt", "quot", "AMP", "LT", "GT", "QUOT", "COPY", "REG"})
        if (n == name)
            return true;
    return std::find(kLatin1Names.begin(), kLatin1Names.end(), name) != kLatin1Names.end();
}

char32_t CodeOfName(std::string_view name)
{
    // A no-break space is a blank wherever the program reads HTML as text. It and the signs of
    // the markup itself are most of the references of a page.
    if (name == "nbsp")
        return U' ';
    for (const auto& [n, code] : {std::pair<std::string_view, char32_t>{"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'},
                                  {"quot", U'"'}})
        if (n == name)
            return code;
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
    if (text.size() < 2 || text[0] != '&')
        return 0;
    if (text[1] == '#') {
        const bool hex = text.size() > 2 && (text[2] == 'x' || text[2] == 'X');
        std::size_t at = hex ? 3 : 2;
        const std::size_t digitsBegin = at;
        char32_t code = 0;
        for (; at < text.size(); ++at) {
            const char d = text[at];
            int v = -1;
            if (d >= '0' && d <= '9')
                v = d - '0';
            else if (hex && d >= 'a' && d <= 'f')
                v = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F')
                v = d - 'A' + 10;
            if (v < 0)
                break;
            code = std::min<char32_t>(code * (hex ? 16 : 10) + static_cast<char32_t>(v), 0x110000);
        }
        CountScanSteps(at);
        if (at == digitsBegin)
            return 0;
        length = at < text.size() && text[at] == ';' ? at + 1 : at;
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return 0xFFFD;
        // The numbers of the C1 controls name what Windows-1252 puts there, as pages meant them.
        if (code >= 0x80 && code <= 0x9F && kWindows1252High[code - 0x80])
            return kWindows1252High[code - 0x80];
        return code;
    }
    // The ';' is looked for only as far as the longest name reaches, so that a text of many '&'
    // that start none is read in one pass.
    std::size_t end = 1;
    while (end < text.size() && end <= kLongestName && IsAsciiLetterOrDigit(text[end]))
        ++end;
    CountScanSteps(end);
    if (end < text.size() && text[end] == ';') {
        if (const char32_t code = CodeOfName(text.substr(1, end - 1))) {
            length = end + 1;
            return code;
        }
    }
    // Without its ';' only a name of HTML's first, legacy set is read, the longest that starts
    // the text ("&notin" is "¬in").
    for (std::size_t k = std::min(end - 1, kLongestLegacyName); k >= 2; --k) {
        const std::string_view name = text.substr(1, k);
        if (IsLegacyName(name)) {
            length = k + 1;
            return CodeOfName(name);
        }
    }
    return 0;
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

namespace {

// The forms a Japanese text gives characters that CP932 lacks, or holds only in a form that
// reads as another sign (U+00A5, which it turns into the backslash of ASCII): how such
// characters are commonly written with the signs it has. Blanks of any width are a blank; the
// signs that show nothing give nothing. In code order.
constexpr std::pair<char32_t, std::string_view> kTextForms[] = {
    {0xA1, "!"},     {0xA5, "￥"},     {0xA6, "|"},     {0xA9, "(C)"},   {0xAA, "a"},     {0xAB, "<<"},
    {0xAD, ""},      {0xAE, "(R)"},    {0xAF, "￣"},    {0xB2, "2"},     {0xB3, "3"},     {0xB5, "μ"},
    {0xB7, "・"},    {0xB8, ","},      {0xB9, "1"},     {0xBA, "o"},     {0xBB, ">>"},    {0xBC, "1/4"},
    {0xBD, "1/2"},   {0xBE, "3/4"},    {0xBF, "?"},     {0xC0, "A"},     {0xC1, "A"},     {0xC2, "A"},
    {0xC3, "A"},     {0xC4, "A"},      {0xC5, "A"},     {0xC6, "AE"},    {0xC7, "C"},     {0xC8, "E"},
    {0xC9, "E"},     {0xCA, "E"},      {0xCB, "E"},     {0xCC, "I"},     {0xCD, "I"},     {0xCE, "I"},
    {0xCF, "I"},     {0xD0, "D"},      {0xD1, "N"},     {0xD2, "O"},     {0xD3, "O"},     {0xD4, "O"},
    {0xD5, "O"},     {0xD6, "O"},      {0xD8, "O"},     {0xD9, "U"},     {0xDA, "U"},     {0xDB, "U"},
    {0xDC, "U"},     {0xDD, "Y"},      {0xDE, "TH"},    {0xDF, "ss"},    {0xE0, "a"},     {0xE1, "a"},
    {0xE2, "a"},     {0xE3, "a"},      {0xE4, "a"},     {0xE5, "a"},     {0xE6, "ae"},    {0xE7, "c"},
    {0xE8, "e"},     {0xE9, "e"},      {0xEA, "e"},     {0xEB, "e"},     {0xEC, "i"},     {0xED, "i"},
    {0xEE, "i"},     {0xEF, "i"},      {0xF0, "d"},     {0xF1, "n"},     {0xF2, "o"},     {0xF3, "o"},
    {0xF4, "o"},     {0xF5, "o"},      {0xF6, "o"},     {0xF8, "o"},     {0xF9, "u"},     {0xFA, "u"},
    {0xFB, "u"},     {0xFC, "u"},      {0xFD, "y"},     {0xFE, "th"},    {0xFF, "y"},     {0x152, "OE"},
    {0x153, "oe"},   {0x160, "S"},     {0x161, "s"},    {0x178, "Y"},    {0x17D, "Z"},    {0x17E, "z"},
    {0x192, "f"},    {0x2C6, "^"},     {0x2DC, "~"},    {0x3C2, "σ"},    {0x3D1, "θ"},    {0x3D2, "Υ"},
    {0x3D6, "π"},    {0x2000, " "},    {0x2001, " "},   {0x2002, " "},   {0x2003, " "},   {0x2004, " "},
    {0x2005, " "},   {0x2006, " "},    {0x2007, " "},   {0x2008, " "},   {0x2009, " "},   {0x200A, " "},
    {0x200B, ""},    {0x200C, ""},     {0x200D, ""},    {0x200E, ""},    {0x200F, ""},    {0x2013, "-"},
    {0x201A, ","},   {0x201E, ",,"},   {0x2022, "・"},  {0x2039, "<"},   {0x203A, ">"},   {0x203E, "￣"},
    {0x2044, "/"},   {0x205F, " "},    {0x2060, ""},    {0x20AC, "EUR"}, {0x2122, "TM"},  {0x2217, "*"},
    {0x223C, "~"},   {0x2248, "≒"},   {0x2264, "≦"},  {0x2265, "≧"},  {0x22C5, "・"},  {0x2329, "〈"},
    {0x232A, "〉"},  {0x25CA, "◇"},   {0x2666, "◆"},  {0xFEFF, ""},
};

} // namespace

bool AppendCodePointAsText(std::string& out, char32_t cp)
{
    const auto* form = std::lower_bound(std::begin(kTextForms), std::end(kTextForms), cp,
                                        [](const auto& f, char32_t c) { return f.first < c; });
    if (form != std::end(kTextForms) && form->first == cp) {
        // The forms are written as UTF-8 here; each sign of them is one CP932 has.
        std::vector<UnmappedCharacter> unmapped;
        out += Utf8TextToCp932(form->second, unmapped);
        return true;
    }
    return AppendCodePointAsCp932(out, cp);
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
        if (cp && !AppendCodePointAsText(scratch, cp) && seen.insert(cp).second)
            found.push_back(cp);
    }
    return found;
}

} // namespace brl
