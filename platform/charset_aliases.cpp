// The usual aliases of the character sets the reader of other programs' text knows, as Python's
// codecs accept them ("latin-1", "latin_1", "l1", "utf8", "sjis", "ks_c_5601-1987" ...).
#include "platform/charset_aliases.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace brl {
namespace {

// Normalised label (below) -> the name the program reads it under: iconv's name of the set, or
// the program's own name of a set it reads itself ("utf-8", "shift_jis", "iso-2022-jp",
// "us-ascii", "utf-7", "euc-jp"). Sorted by label.
constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
    {"037", "IBM037"}, {"1026", "IBM1026"}, {"1125", "CP1125"}, {"1140", "IBM1140"}, {"1250", "CP1250"},
    {"1251", "CP1251"}, {"1252", "CP1252"}, {"1253", "CP1253"}, {"1254", "CP1254"}, {"1255", "CP1255"},
    {"1256", "CP1256"}, {"1257", "CP1257"}, {"1258", "CP1258"}, {"273", "IBM273"}, {"424", "IBM424"},
    {"437", "IBM437"}, {"500", "IBM500"}, {"646", "us-ascii"}, {"775", "IBM775"}, {"850", "IBM850"},
    {"852", "IBM852"}, {"855", "IBM855"}, {"857", "IBM857"}, {"858", "IBM858"}, {"860", "IBM860"}, {"861", "IBM861"},
    {"862", "IBM862"}, {"863", "IBM863"}, {"864", "IBM864"}, {"865", "IBM865"}, {"866", "IBM866"}, {"869", "IBM869"},
    {"8859", "ISO-8859-1"}, {"932", "CP932"}, {"936", "GBK"}, {"949", "CP949"}, {"950", "CP950"},
    {"ansi_x3.4_1968", "us-ascii"}, {"ansi_x3.4_1986", "us-ascii"}, {"ansi_x3_4_1968", "us-ascii"},
    {"arabic", "ISO-8859-6"}, {"ascii", "us-ascii"}, {"asmo_708", "ISO-8859-6"}, {"big5", "BIG5"},
    {"big5_hkscs", "BIG5-HKSCS"}, {"big5_tw", "BIG5"}, {"big5hkscs", "BIG5-HKSCS"}, {"chinese", "GB2312"},
    {"cp037", "IBM037"}, {"cp1026", "IBM1026"}, {"cp1051", "HP-ROMAN8"}, {"cp1125", "CP1125"}, {"cp1140", "IBM1140"},
    {"cp1250", "CP1250"}, {"cp1251", "CP1251"}, {"cp1252", "CP1252"}, {"cp1253", "CP1253"}, {"cp1254", "CP1254"},
    {"cp1255", "CP1255"}, {"cp1256", "CP1256"}, {"cp1257", "CP1257"}, {"cp1258", "CP1258"}, {"cp1361", "JOHAB"},
    {"cp154", "PT154"}, {"cp273", "IBM273"}, {"cp367", "us-ascii"}, {"cp424", "IBM424"}, {"cp437", "IBM437"},
    {"cp500", "IBM500"}, {"cp65001", "utf-8"}, {"cp737", "CP737"}, {"cp775", "IBM775"}, {"cp819", "ISO-8859-1"},
    {"cp850", "IBM850"}, {"cp852", "IBM852"}, {"cp855", "IBM855"}, {"cp857", "IBM857"}, {"cp858", "IBM858"},
    {"cp860", "IBM860"}, {"cp861", "IBM861"}, {"cp862", "IBM862"}, {"cp863", "IBM863"}, {"cp864", "IBM864"},
    {"cp865", "IBM865"}, {"cp866", "IBM866"}, {"cp866u", "CP1125"}, {"cp869", "IBM869"}, {"cp874", "CP874"},
    {"cp932", "CP932"}, {"cp936", "GBK"}, {"cp949", "CP949"}, {"cp950", "CP950"}, {"cp_gr", "IBM869"},
    {"cp_is", "IBM861"}, {"csascii", "us-ascii"}, {"csbig5", "BIG5"}, {"cshproman8", "HP-ROMAN8"},
    {"csibm037", "IBM037"}, {"csibm1026", "IBM1026"}, {"csibm273", "IBM273"}, {"csibm424", "IBM424"},
    {"csibm500", "IBM500"}, {"csibm855", "IBM855"}, {"csibm857", "IBM857"}, {"csibm858", "IBM858"},
    {"csibm860", "IBM860"}, {"csibm861", "IBM861"}, {"csibm863", "IBM863"}, {"csibm864", "IBM864"},
    {"csibm865", "IBM865"}, {"csibm866", "IBM866"}, {"csibm869", "IBM869"}, {"csiso2022jp", "iso-2022-jp"},
    {"csiso2022kr", "ISO-2022-KR"}, {"csiso58gb231280", "GB2312"}, {"csisolatin1", "ISO-8859-1"},
    {"csisolatin2", "ISO-8859-2"}, {"csisolatin3", "ISO-8859-3"}, {"csisolatin4", "ISO-8859-4"},
    {"csisolatin5", "ISO-8859-9"}, {"csisolatin6", "ISO-8859-10"}, {"csisolatinarabic", "ISO-8859-6"},
    {"csisolatincyrillic", "ISO-8859-5"}, {"csisolatingreek", "ISO-8859-7"}, {"csisolatinhebrew", "ISO-8859-8"},
    {"cskoi8r", "KOI8-R"}, {"cspc775baltic", "IBM775"}, {"cspc850multilingual", "IBM850"},
    {"cspc862latinhebrew", "IBM862"}, {"cspc8codepage437", "IBM437"}, {"cspcp852", "IBM852"}, {"csptcp154", "PT154"},
    {"csshiftjis", "shift_jis"}, {"cyrillic", "ISO-8859-5"}, {"cyrillic_asian", "PT154"}, {"ebcdic_cp_be", "IBM500"},
    {"ebcdic_cp_ca", "IBM037"}, {"ebcdic_cp_ch", "IBM500"}, {"ebcdic_cp_he", "IBM424"}, {"ebcdic_cp_nl", "IBM037"},
    {"ebcdic_cp_us", "IBM037"}, {"ebcdic_cp_wt", "IBM037"}, {"ecma_114", "ISO-8859-6"}, {"ecma_118", "ISO-8859-7"},
    {"elot_928", "ISO-8859-7"}, {"euc_cn", "GB2312"}, {"euc_jis2004", "EUC-JISX0213"},
    {"euc_jis_2004", "EUC-JISX0213"}, {"euc_jisx0213", "EUC-JISX0213"}, {"euc_jp", "euc-jp"}, {"euc_kr", "EUC-KR"},
    {"euccn", "GB2312"}, {"eucgb2312_cn", "GB2312"}, {"eucjis2004", "EUC-JISX0213"}, {"eucjisx0213", "EUC-JISX0213"},
    {"eucjp", "euc-jp"}, {"euckr", "EUC-KR"}, {"gb18030", "GB18030"}, {"gb18030_2000", "GB18030"},
    {"gb2312", "GB2312"}, {"gb2312_1980", "GB2312"}, {"gb2312_80", "GB2312"}, {"gbk", "GBK"},
    {"greek", "ISO-8859-7"}, {"greek8", "ISO-8859-7"}, {"hebrew", "ISO-8859-8"}, {"hkscs", "BIG5-HKSCS"},
    {"hp_roman8", "HP-ROMAN8"}, {"ibm037", "IBM037"}, {"ibm039", "IBM037"}, {"ibm1026", "IBM1026"},
    {"ibm1051", "HP-ROMAN8"}, {"ibm1125", "CP1125"}, {"ibm1140", "IBM1140"}, {"ibm273", "IBM273"},
    {"ibm367", "us-ascii"}, {"ibm424", "IBM424"}, {"ibm437", "IBM437"}, {"ibm500", "IBM500"}, {"ibm775", "IBM775"},
    {"ibm819", "ISO-8859-1"}, {"ibm850", "IBM850"}, {"ibm852", "IBM852"}, {"ibm855", "IBM855"}, {"ibm857", "IBM857"},
    {"ibm858", "IBM858"}, {"ibm860", "IBM860"}, {"ibm861", "IBM861"}, {"ibm862", "IBM862"}, {"ibm863", "IBM863"},
    {"ibm864", "IBM864"}, {"ibm865", "IBM865"}, {"ibm866", "IBM866"}, {"ibm869", "IBM869"},
    {"iso2022_jp", "iso-2022-jp"}, {"iso2022_jp_1", "ISO-2022-JP-2"}, {"iso2022_jp_2", "ISO-2022-JP-2"},
    {"iso2022_jp_3", "ISO-2022-JP-3"}, {"iso2022_kr", "ISO-2022-KR"}, {"iso2022jp", "iso-2022-jp"},
    {"iso2022jp_1", "ISO-2022-JP-2"}, {"iso2022jp_2", "ISO-2022-JP-2"}, {"iso2022jp_3", "ISO-2022-JP-3"},
    {"iso2022kr", "ISO-2022-KR"}, {"iso646_us", "us-ascii"}, {"iso8859", "ISO-8859-1"}, {"iso8859_1", "ISO-8859-1"},
    {"iso8859_10", "ISO-8859-10"}, {"iso8859_11", "ISO-8859-11"}, {"iso8859_13", "ISO-8859-13"},
    {"iso8859_14", "ISO-8859-14"}, {"iso8859_15", "ISO-8859-15"}, {"iso8859_16", "ISO-8859-16"},
    {"iso8859_2", "ISO-8859-2"}, {"iso8859_3", "ISO-8859-3"}, {"iso8859_4", "ISO-8859-4"},
    {"iso8859_5", "ISO-8859-5"}, {"iso8859_6", "ISO-8859-6"}, {"iso8859_7", "ISO-8859-7"},
    {"iso8859_8", "ISO-8859-8"}, {"iso8859_9", "ISO-8859-9"}, {"iso_2022_jp", "iso-2022-jp"},
    {"iso_2022_jp_1", "ISO-2022-JP-2"}, {"iso_2022_jp_2", "ISO-2022-JP-2"}, {"iso_2022_jp_3", "ISO-2022-JP-3"},
    {"iso_2022_kr", "ISO-2022-KR"}, {"iso_646.irv_1991", "us-ascii"}, {"iso_8859_1", "ISO-8859-1"},
    {"iso_8859_10", "ISO-8859-10"}, {"iso_8859_10_1992", "ISO-8859-10"}, {"iso_8859_11", "ISO-8859-11"},
    {"iso_8859_11_2001", "ISO-8859-11"}, {"iso_8859_13", "ISO-8859-13"}, {"iso_8859_14", "ISO-8859-14"},
    {"iso_8859_14_1998", "ISO-8859-14"}, {"iso_8859_15", "ISO-8859-15"}, {"iso_8859_16", "ISO-8859-16"},
    {"iso_8859_16_2001", "ISO-8859-16"}, {"iso_8859_1_1987", "ISO-8859-1"}, {"iso_8859_2", "ISO-8859-2"},
    {"iso_8859_2_1987", "ISO-8859-2"}, {"iso_8859_3", "ISO-8859-3"}, {"iso_8859_3_1988", "ISO-8859-3"},
    {"iso_8859_4", "ISO-8859-4"}, {"iso_8859_4_1988", "ISO-8859-4"}, {"iso_8859_5", "ISO-8859-5"},
    {"iso_8859_5_1988", "ISO-8859-5"}, {"iso_8859_6", "ISO-8859-6"}, {"iso_8859_6_1987", "ISO-8859-6"},
    {"iso_8859_7", "ISO-8859-7"}, {"iso_8859_7_1987", "ISO-8859-7"}, {"iso_8859_8", "ISO-8859-8"},
    {"iso_8859_8_1988", "ISO-8859-8"}, {"iso_8859_9", "ISO-8859-9"}, {"iso_8859_9_1989", "ISO-8859-9"},
    {"iso_celtic", "ISO-8859-14"}, {"iso_ir_100", "ISO-8859-1"}, {"iso_ir_101", "ISO-8859-2"},
    {"iso_ir_109", "ISO-8859-3"}, {"iso_ir_110", "ISO-8859-4"}, {"iso_ir_126", "ISO-8859-7"},
    {"iso_ir_127", "ISO-8859-6"}, {"iso_ir_138", "ISO-8859-8"}, {"iso_ir_144", "ISO-8859-5"},
    {"iso_ir_148", "ISO-8859-9"}, {"iso_ir_157", "ISO-8859-10"}, {"iso_ir_166", "TIS-620"},
    {"iso_ir_199", "ISO-8859-14"}, {"iso_ir_226", "ISO-8859-16"}, {"iso_ir_58", "GB2312"}, {"iso_ir_6", "us-ascii"},
    {"jisx0213", "EUC-JISX0213"}, {"johab", "JOHAB"}, {"koi8_r", "KOI8-R"}, {"koi8_u", "KOI8-U"},
    {"korean", "EUC-KR"}, {"ks_c_5601", "EUC-KR"}, {"ks_c_5601_1987", "EUC-KR"}, {"ks_x_1001", "EUC-KR"},
    {"ksc5601", "EUC-KR"}, {"ksx1001", "EUC-KR"}, {"kz1048", "RK1048"}, {"kz_1048", "RK1048"}, {"l1", "ISO-8859-1"},
    {"l10", "ISO-8859-16"}, {"l2", "ISO-8859-2"}, {"l3", "ISO-8859-3"}, {"l4", "ISO-8859-4"}, {"l5", "ISO-8859-9"},
    {"l6", "ISO-8859-10"}, {"l7", "ISO-8859-13"}, {"l8", "ISO-8859-14"}, {"l9", "ISO-8859-15"},
    {"latin", "ISO-8859-1"}, {"latin1", "ISO-8859-1"}, {"latin10", "ISO-8859-16"}, {"latin2", "ISO-8859-2"},
    {"latin3", "ISO-8859-3"}, {"latin4", "ISO-8859-4"}, {"latin5", "ISO-8859-9"}, {"latin6", "ISO-8859-10"},
    {"latin7", "ISO-8859-13"}, {"latin8", "ISO-8859-14"}, {"latin9", "ISO-8859-15"}, {"latin_1", "ISO-8859-1"},
    {"mac_cyrillic", "MAC-CYRILLIC"}, {"mac_roman", "MACINTOSH"}, {"maccyrillic", "MAC-CYRILLIC"},
    {"macintosh", "MACINTOSH"}, {"macroman", "MACINTOSH"}, {"ms1361", "JOHAB"}, {"ms932", "CP932"}, {"ms936", "GBK"},
    {"ms949", "CP949"}, {"ms950", "CP950"}, {"ms_kanji", "CP932"}, {"mskanji", "CP932"}, {"pt154", "PT154"},
    {"ptcp154", "PT154"}, {"r8", "HP-ROMAN8"}, {"rk1048", "RK1048"}, {"roman8", "HP-ROMAN8"}, {"ruscii", "CP1125"},
    {"s_jis", "shift_jis"}, {"s_jis_2004", "SHIFT_JISX0213"}, {"s_jisx0213", "SHIFT_JISX0213"},
    {"shift_jis", "shift_jis"}, {"shift_jis_2004", "SHIFT_JISX0213"}, {"shift_jisx0213", "SHIFT_JISX0213"},
    {"shiftjis", "shift_jis"}, {"shiftjis2004", "SHIFT_JISX0213"}, {"shiftjisx0213", "SHIFT_JISX0213"},
    {"sjis", "shift_jis"}, {"sjis_2004", "SHIFT_JISX0213"}, {"sjisx0213", "SHIFT_JISX0213"},
    {"strk1048_2002", "RK1048"}, {"thai", "ISO-8859-11"}, {"tis620", "TIS-620"}, {"tis_620", "TIS-620"},
    {"tis_620_0", "TIS-620"}, {"tis_620_2529_0", "TIS-620"}, {"tis_620_2529_1", "TIS-620"}, {"u16", "UTF-16"},
    {"u32", "UTF-32"}, {"u7", "utf-7"}, {"u8", "utf-8"}, {"u_jis", "euc-jp"}, {"uhc", "CP949"}, {"ujis", "euc-jp"},
    {"unicode_1_1_utf_7", "utf-7"}, {"unicodebigunmarked", "UTF-16BE"}, {"unicodelittleunmarked", "UTF-16LE"},
    {"us", "us-ascii"}, {"us_ascii", "us-ascii"}, {"utf", "utf-8"}, {"utf16", "UTF-16"}, {"utf32", "UTF-32"},
    {"utf7", "utf-7"}, {"utf8", "utf-8"}, {"utf8_ucs2", "utf-8"}, {"utf8_ucs4", "utf-8"}, {"utf_16", "UTF-16"},
    {"utf_16_be", "UTF-16BE"}, {"utf_16_le", "UTF-16LE"}, {"utf_16be", "UTF-16BE"}, {"utf_16le", "UTF-16LE"},
    {"utf_32", "UTF-32"}, {"utf_32_be", "UTF-32BE"}, {"utf_32_le", "UTF-32LE"}, {"utf_32be", "UTF-32BE"},
    {"utf_32le", "UTF-32LE"}, {"utf_7", "utf-7"}, {"utf_8", "utf-8"}, {"windows_1250", "CP1250"},
    {"windows_1251", "CP1251"}, {"windows_1252", "CP1252"}, {"windows_1253", "CP1253"}, {"windows_1254", "CP1254"},
    {"windows_1255", "CP1255"}, {"windows_1256", "CP1256"}, {"windows_1257", "CP1257"}, {"windows_1258", "CP1258"},
    {"x_mac_japanese", "shift_jis"}, {"x_mac_korean", "EUC-KR"}, {"x_mac_simp_chinese", "GB2312"},
    {"x_mac_trad_chinese", "BIG5"},
};
// Lookup searches this table by halving, so a row out of order could make its own or other labels
// unfindable; checking at compile time stops the build instead. The order is that of the bytes:
// '.' before digits, digits before '_', and '_' before letters. That is why "iso_8859_16_2001"
// stands before "iso_8859_1_1987" and "latin9" before "latin_1". A new row has to be placed by the
// same rule, with its label already in the normalised form.
static_assert(std::is_sorted(std::begin(kAliases), std::end(kAliases)));

// A label as the aliases are written: lower case, each run of characters other than letters,
// digits and '.' one '_', none at either end. Empty for a label too long to be one.
std::string NormalisedLabel(std::string_view label)
{
    std::string out;
    // The limit counts the bytes of the label as given, separators included; 64 are still
    // accepted. The empty result matches no row, so CanonicalCharsetName hands a longer label back
    // unchanged.
    if (label.size() > 64)
        return out;
    // Remembers that separators were passed but not yet written. The '_' is put off until another
    // kept character follows, so a run becomes one and a trailing run none.
    bool gap = false;
    for (const char c : label) {
        // Folds A to Z by arithmetic instead of std::tolower, so the result does not depend on the
        // locale: 'Q' is 81 - 65 + 97 = 113, 'q'. Other bytes pass through as they are.
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        // The dot is kept because some labels of the table contain one, such as
        // "iso_646.irv_1991". Everything else outside this set separates, including '_' itself,
        // blanks, ':' and the bytes of non-ASCII characters.
        if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '.') {
            // The test for an empty result drops leading separators. Traced for "-Latin--1-": the
            // first '-' sets the gap, 'l' is written without '_', the two inner ones become a
            // single '_' before '1', and the last sets a gap that is never written, which leaves
            // "latin_1".
            if (gap && !out.empty())
                out += '_';
            out += lower;
            // Without this reset every later character would get a '_' of its own.
            gap = false;
        } else {
            gap = true;
        }
    }
    return out;
}

// Expects a key in the normalised form; "UTF-8" itself would not be found, "utf_8" is. An empty
// view means that there is no such row, which is unambiguous because no row has an empty name. The
// returned view refers to a string literal of the table, so it stays valid after the key is
// changed or destroyed.
std::string_view Lookup(std::string_view key)
{
    const auto* end = std::end(kAliases);
    // Finds the first row whose label is not less than the key. The comparison looks at the label
    // alone, which agrees with the order checked above, as pairs are ordered by their first member
    // before the second.
    const auto* it = std::lower_bound(std::begin(kAliases), end, key,
                                      [](const auto& row, std::string_view k) { return row.first < k; });
    // The row found is only where the key would stand, so equality has to be tested: "cp933" lands
    // on "cp936" and is rejected. A key behind the last label gives `end`, which must be ruled out
    // before the row is read.
    return it != end && it->first == key ? it->second : std::string_view();
}

} // namespace

// Normalises the label, looks it up, and tries once more with the dots replaced. It has no failure
// result: a label the table does not know comes back exactly as given, with its case and
// punctuation, so a caller cannot tell from the result alone whether it was known. For example,
// "KS_C_5601-1987" becomes "ks_c_5601_1987" and gives "EUC-KR", while "X-Unknown" stays
// "X-Unknown".
std::string CanonicalCharsetName(std::string_view label)
{
    std::string key = NormalisedLabel(label);
    std::string_view found = Lookup(key);
    // The form with dots has to be tried first: "iso_646.irv_1991" is in the table only with its
    // dot and would be missed if the dot were replaced at once. The second search serves labels
    // that use dots as separators, such as "iso.8859.1", which then matches "iso_8859_1". Without
    // a dot the key would not change, so the search is not repeated.
    if (found.empty() && key.find('.') != std::string::npos) {
        // Replaces all dots together, so no mixed form is tried. Runs are not joined again at this
        // point: "iso..8859" turns into "iso__8859", which matches no row.
        std::replace(key.begin(), key.end(), '.', '_');
        found = Lookup(key);
    }
    // The fallback is built from `label`, not from `key`, which by now may be lower case, altered
    // or empty.
    return found.empty() ? std::string(label) : std::string(found);
}

} // namespace brl
