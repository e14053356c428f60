// The program's one rule for the encoding of text files, and the reading and writing back of
// such files.
#include "core/text_encoding.h"

#include "platform/codec.h"
#include "platform/codec_jis.h"
#include "platform/cp932_paths.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/support/peer_process.h"
#include "tests/support/scan_work.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <tuple>
#include <sstream>

namespace brl {
namespace {

TEST(TextEncoding, DetectsTheEncodingOfAFile)
{
    struct Case {
        const char* name;
        std::string bytes;
        TextEncoding expected;
    };
    const Case cases[] = {
        {"plain ASCII", "Hello, world\r\n", TextEncoding::Cp932},
        {"empty", "", TextEncoding::Cp932},
        {"CP932 Japanese", "日本語です"_sj, TextEncoding::Cp932},
        // The half-width reading ﾖｼﾄｼ, whose bytes are also two-byte UTF-8 ("ּ", "ļ"), stays CP932.
        {"CP932 half-width kana that is valid UTF-8", "\xD6\xBC\xC4\xBC", TextEncoding::Cp932},
        {"UTF-8 Japanese", "日本語です", TextEncoding::Utf8},
        {"UTF-8 of two-byte characters that is no CP932", "\xD0\x9F\xD1\x80", TextEncoding::Utf8},
        {"UTF-8 with a mark and ASCII only", "\xEF\xBB\xBFHello", TextEncoding::Utf8Bom},
        {"UTF-8 with a mark, even when broken", "\xEF\xBB\xBF\x93\xFA", TextEncoding::Utf8Bom},
        {"UTF-8 holding what CP932 lacks", "森鷗外 ☃ 😀", TextEncoding::Utf8},
        {"UTF-8 cut inside its last character", "日本\xE8\xAA", TextEncoding::Cp932},
        {"EUC-JP prose", "\xA4\xB3\xA4\xF3\xA4\xCB\xA4\xC1\xA4\xCF\xA1\xA2\xC0\xA4\xB3\xA6", TextEncoding::EucJp},
        // 山田太郎: also whole CP932, as the half-width katakana "ﾛｳﾅﾄﾂﾀﾏｺ".
        {"EUC-JP kanji alone", "\xBB\xB3\xC5\xC4\xC2\xC0\xCF\xBA", TextEncoding::EucJp},
        {"CP932 half-width katakana of even length", "\xB1\xD8\xB6\xDE\xC4\xB3", TextEncoding::Cp932},
        {"Latin-1", "caf\xE9 cr\xE8me", TextEncoding::Cp932},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DetectTextEncoding(c.bytes), c.expected) << c.name;
}

// UTF-8 with a few bytes that are no UTF-8 is UTF-8 when its good characters number sixteen or
// more for each bad byte, counted over the whole text: the bad bytes may all come first (a head
// of Shift-JIS before a long UTF-8 body), and a bad byte may be one that begins characters.
TEST(TextEncoding, DamagedUtf8IsToldByTheWholeText)
{
    auto repeat = [](std::string_view piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    const std::string sjisRow = "n1@example.jp,山田太郎,株式会社ブレルベーン\r\n"_sj;
    // Read as UTF-8 the row holds 8 bad bytes and 1 good character; a UTF-8 row below holds 7.
    struct Case {
        const char* name;
        std::string bytes;
        TextEncoding expected;
    };
    const Case cases[] = {
        {"leads that begin no character first, sixteen good characters each after",
         repeat("\xE3z", 8) + repeat("日", 16 * 8), TextEncoding::Utf8},
        {"leads that begin no character first, one good character too few after",
         repeat("\xE3z", 8) + repeat("日", 16 * 8 - 1), TextEncoding::Cp932},
        {"stray continuation bytes first", repeat("\x80z", 8) + repeat("日", 16 * 8), TextEncoding::Utf8},
        {"bad bytes last", repeat("日", 16 * 8) + repeat("a\xE3", 8), TextEncoding::Utf8},
        {"bad bytes last, one too many", repeat("日", 16 * 8) + repeat("a\xE3", 9), TextEncoding::Cp932},
        {"a Shift-JIS row before a long UTF-8 body", sjisRow + repeat("n2@example.jp,山田太郎,東京都\r\n", 19),
         TextEncoding::Utf8},
        {"a Shift-JIS row before a UTF-8 body too short to outweigh it",
         sjisRow + repeat("n2@example.jp,山田太郎,東京都\r\n", 18), TextEncoding::Cp932},
        {"a Shift-JIS list", repeat(sjisRow, 2000), TextEncoding::Cp932},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DetectTextEncoding(c.bytes), c.expected) << c.name;
}

// Each text in EUC-JP and in CP932 (as Python's codecs write them) reads in the encoding it was
// written in. The kanji of EUC-JP are also whole CP932 text, half-width katakana with two-byte
// characters between them; half-width katakana text in CP932 is also whole EUC-JP, kanji.
TEST(TextEncoding, JapaneseTextReadsInTheEncodingItWasWrittenIn)
{
    auto lines = [](std::initializer_list<const char*> rows, std::size_t bytes) {
        std::string text;
        while (text.size() < bytes)
            for (const char* row : rows)
                text = text + row + "\r\n";
        return text;
    };
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"short name", "山田太郎"},
        {"short name with a blank", "高橋 花子"},
        {"name of three kanji", "長谷川"},
        {"name and a one-kanji given name", "渡辺 健"},
        {"name with an honorific", "佐藤一郎 様"},
        {"name with a level-2 kanji", "渡邊 健"},
        {"name with a level-2 kanji and a given name", "齋藤 一郎"},
        {"postal address", "〒100-0001 東京都千代田区千代田1-1"},
        {"address with a block number", "大阪府大阪市北区梅田3-1-3"},
        {"kanji-only line", "代表取締役社長"},
        {"kanji-only line with a blank", "株式会社山田商事 営業部"},
        {"signature of kanji and a little kana", "EUCの署名\n--\n高橋 花子 〒100-0001\n"},
        {"kana-rich line", "いつもお世話になっております。"},
        {"katakana line", "メールマガジン配信停止のお知らせ"},
        {"half-width katakana with voiced marks", "ﾃﾞｰﾀﾍﾞｰｽ"},
        {"half-width katakana with small kana", "ｼﾞｭｳｼｮ,ﾌｧｲﾙ"},
        {"half-width katakana company", "ｶﾌﾞｼｷｶﾞｲｼｬ"},
        {"half-width katakana after ASCII", "担当: ﾁｪｯｸ ｼﾞｮｳﾎｳ"},
        {"list of names", lines({"山田太郎,yamada@example.jp", "高橋花子,takahashi@example.jp", "長谷川 健,hase@example.jp"}, 480)},
        {"list of addresses", lines({"東京都千代田区千代田", "大阪府大阪市北区梅田", "神奈川県横浜市西区"}, 480)},
        {"list of half-width katakana", lines({"ﾃﾞｰﾀﾍﾞｰｽ ｼﾞｮｳﾎｳ", "ﾒｰﾙｱﾄﾞﾚｽ ﾁｪｯｸ", "ﾊﾟｰﾃｨｰ"}, 480)},
    };
    std::vector<std::string> argv = {test::kSystemPython, "-c",
                                     "import sys\n"
                                     "for t in sys.argv[1:]: print(t.encode('euc_jp').hex(), t.encode('cp932').hex())"};
    for (const auto& c : cases)
        argv.push_back(c.second);
    std::istringstream encoded(test::CaptureProgram(argv));
    auto bytes = [](const std::string& hex) {
        std::string out;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        return out;
    };
    for (const auto& [name, text] : cases) {
        std::string euc, cp932;
        ASSERT_TRUE(encoded >> euc >> cp932) << name;
        EXPECT_EQ(DetectTextEncoding(bytes(euc)), TextEncoding::EucJp) << name << " in EUC-JP";
        EXPECT_EQ(DetectTextEncoding(bytes(cp932)), TextEncoding::Cp932) << name << " in CP932";
    }
}

std::string FromHex(const std::string& hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

TextEncoding EncodingOfCodecName(const std::string& name)
{
    return name == "euc_jp" ? TextEncoding::EucJp : name == "utf_8" ? TextEncoding::Utf8 : TextEncoding::Cp932;
}

// Each text in the codec named beside it ("cp932", "euc_jp", "utf_8"), as Python's codecs write it.
std::vector<std::string> EncodedByPython(const std::vector<std::pair<std::string, std::string>>& texts)
{
    std::vector<std::string> argv = {test::kSystemPython, "-c",
                                     "import sys\n"
                                     "for t, e in zip(sys.argv[1::2], sys.argv[2::2]): print(t.encode(e).hex())"};
    for (const auto& [text, codec] : texts) {
        argv.push_back(text);
        argv.push_back(codec);
    }
    std::istringstream encoded(test::CaptureProgram(argv));
    std::vector<std::string> out;
    for (std::string hex; encoded >> hex;)
        out.push_back(FromHex(hex));
    return out;
}

// A plain head longer than the rule's sample: a list whose first rows hold only ASCII.
std::string PlainHead()
{
    std::string head;
    while (head.size() < 80 * 1024)
        head += "m" + std::to_string(100000 + head.size()) + "@example.jp,Member\r\n";
    return head;
}

// Texts made from the names, readings, places and companies of a Japanese dictionary
// (scripts/make_text_samples.py), each in Shift-JIS, EUC-JP and UTF-8 as Python's codecs write
// them: one-record lists, transfer records, signatures and lone words in half-width katakana,
// and the same shapes in kanji. Each reads in the encoding it was written in.
TEST(TextEncoding, DictionaryMadeTextsReadInTheEncodingTheyWereWrittenIn)
{
    std::ifstream table(test::TestDataDir() + "/charset/text_samples.tsv");
    ASSERT_TRUE(table) << "tests/data/charset/text_samples.tsv";
    std::string shape, codec, hex;
    std::size_t rows = 0;
    while (table >> shape >> codec >> hex) {
        ++rows;
        const std::string bytes = FromHex(hex);
        EXPECT_EQ(TextEncodingName(DetectTextEncoding(bytes)), std::string(TextEncodingName(EncodingOfCodecName(codec))))
            << shape << " in " << codec << ": " << hex;
    }
    EXPECT_EQ(rows, 600u);
}

// Lists (one record, three rows, a full-width telephone number), signatures (full-width digits,
// old-form kanji), names, organisations and full-width digits, letters and brackets alone, made
// from a dictionary the rule was not made from (bench/text_shapes.py over naist-jdic), each in
// Shift-JIS, EUC-JP and UTF-8 as Python's codecs write them. Each reads in its encoding.
TEST(TextEncoding, TextsOfEveryShapeFromOtherSourcesReadInTheirEncoding)
{
    std::ifstream table(test::TestDataDir() + "/charset/shape_samples.tsv");
    ASSERT_TRUE(table) << "tests/data/charset/shape_samples.tsv";
    std::string line;
    bool any = false;
    while (std::getline(table, line)) {
        const std::size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        ASSERT_NE(tab2, std::string::npos) << line;
        const std::string group = line.substr(0, tab1), codec = line.substr(tab1 + 1, tab2 - tab1 - 1);
        const std::string hex = line.substr(tab2 + 1);
        EXPECT_EQ(TextEncodingName(DetectTextEncoding(FromHex(hex))), std::string(TextEncodingName(EncodingOfCodecName(codec))))
            << group << " in " << codec << ": " << hex;
        any = true;
    }
    EXPECT_TRUE(any);
}

// EUC-JP's full-width symbols, digits, letters and kana are, byte by byte, the half-width marks
// ｡｢｣､･ of CP932 each before a half-width kana ("０３" reads "｣ｰ｣ｳ"): a text of them is read as
// EUC-JP, also when short and also beside kanji; the same texts in CP932 and UTF-8 stay so, and
// so does half-width katakana text with its own marks.
TEST(TextEncoding, FullWidthDigitsLettersAndBracketsKeepEucJpText)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"one-record list with a full-width telephone number", "u100001@example.jp,山田 太郎,０３−１２３４−５６７８\r\n"},
        {"signature with a full-width telephone number", "--\n山田 太郎\nＴＥＬ ０３−１２３４−５６７８"},
        {"signature with a full-width postal code", "--\n佐藤 花子\n〒３５５−４３２５ 東松山市\n"},
        {"three rows with full-width numbers",
         "u1@example.jp,山田 太郎,１号\r\nu2@example.jp,高橋 花子,２号\r\nu3@example.jp,長谷川 健,３号\r\n"},
        {"full-width digits alone", "１２３"},
        {"full-width letters alone", "ＮＴＴ"},
        {"two full-width letters", "ＶＷ"},
        {"a word in lenticular brackets", "【重要】"},
        {"a kanji and its repeat mark", "人々"},
        {"a two-kanji word alone", "意味"},
        {"another two-kanji word alone", "機能"},
        {"name with an old-form kanji", "齋藤 誠"},
        {"signature with old-form kanji", "--\n濱谷 黒澤\n〒270-1314 櫻府 3-6-11\nTEL 03-1234-5678\n"},
        {"half-width katakana with its marks", "ｳｶｲﾔ､ｴｽｼｰ｡"},
        {"half-width katakana in brackets", "｢ﾃﾞｰﾀﾍﾞｰｽ｣ｼﾞｮｳﾎｳ"},
    };
    // CP932 lacks U+2212 and EUC-JP U+FF0D: each is written with the other's minus.
    std::vector<std::string> argv = {test::kSystemPython, "-c",
                                     "import sys\n"
                                     "for t in sys.argv[1:]:\n"
                                     "    print(*(t.replace(a, b).encode(e).hex() for e, a, b in\n"
                                     "           (('euc_jp', '\\uff0d', '\\u2212'), ('cp932', '\\u2212', '\\uff0d'), ('utf_8', '', ''))))"};
    for (const auto& c : cases)
        argv.push_back(c.second);
    std::istringstream encoded(test::CaptureProgram(argv));
    for (const auto& [name, text] : cases) {
        std::string euc, cp932, utf8;
        ASSERT_TRUE(encoded >> euc >> cp932 >> utf8) << name;
        EXPECT_EQ(DetectTextEncoding(FromHex(euc)), TextEncoding::EucJp) << name << " in EUC-JP: " << euc;
        EXPECT_EQ(DetectTextEncoding(FromHex(cp932)), TextEncoding::Cp932) << name << " in CP932: " << cp932;
        EXPECT_EQ(DetectTextEncoding(FromHex(utf8)), TextEncoding::Utf8) << name << " in UTF-8";
    }
}

// The rule reads the text it is given and nothing after it, whatever the length of its last
// run of ASCII: a view into a larger buffer is read as that view.
TEST(TextEncoding, TheRuleReadsOnlyTheBytesItIsGiven)
{
    // あ and then ASCII of each length: the byte after the view would be the lead of a character
    // with no trail, which, read, makes the text no EUC-JP.
    for (std::size_t ascii = 0; ascii <= 24; ++ascii) {
        const std::string buffer = "\xA4\xA2" + std::string(ascii, 'a') + "\xA4";
        const std::string_view text = std::string_view(buffer).substr(0, buffer.size() - 1);
        EXPECT_EQ(DetectTextEncoding(text), TextEncoding::EucJp) << ascii << " ASCII bytes at the end";
        EXPECT_TRUE(IsEucJpRatherThanCp932(text)) << ascii;
    }
}

// Short Shift-JIS texts in half-width katakana whose bytes are also whole EUC-JP (kanji that
// names and everyday text hardly use, or a code no character is at), and texts whose EUC-JP
// reading is the plausible one; each is written by Python's codecs in the encoding named.
TEST(TextEncoding, WhatTheBytesRuleOutDecidesAndTheKanjiBreakTheTie)
{
    const std::vector<std::tuple<const char*, std::string, const char*>> cases = {
        {"one-record list", "u729601@example.jp,ｶｲﾏﾝ ﾄｼｱｷ\r\n", "cp932"},
        {"transfer record", "0001,ﾅｶﾏﾀ ｻｷ,819,3771853\r\n", "cp932"},
        {"signature", "--\nﾅｶｿﾈ ｷｸ\nTEL 03-8928-7252\n", "cp932"},
        {"a word", "ﾄﾘﾂｷｺｳ", "cp932"},
        {"half-width punctuation", "ｳｶｲﾔ､ｴｽｼｰ｡", "cp932"},
        {"punctuation after a kana", "ｱｲ､", "cp932"},
        {"name kanji", "山田太郎", "euc_jp"},
        {"name kanji with a postal code", "--\n高橋 花子 〒100-0001\n", "euc_jp"},
        {"name kanji in a list row", "u000001@example.jp,田中 一郎\r\n", "euc_jp"},
        {"half-width katakana in EUC-JP", "ｶｲﾏﾝ ﾄｼｱｷ", "euc_jp"},
    };
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& [name, text, codec] : cases)
        texts.emplace_back(text, codec);
    const std::vector<std::string> encoded = EncodedByPython(texts);
    ASSERT_EQ(encoded.size(), cases.size());
    // The same texts after a plain head longer than the walk's sample read the same: the head
    // tells nothing either way.
    const std::string head = PlainHead();
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const auto& [name, text, codec] = cases[k];
        const std::string expected = TextEncodingName(EncodingOfCodecName(codec));
        EXPECT_EQ(TextEncodingName(DetectTextEncoding(encoded[k])), expected) << name << ": " << testing::PrintToString(encoded[k]);
        EXPECT_EQ(TextEncodingName(DetectTextEncoding(head + encoded[k])), expected) << name << " after a plain head";
    }
    // ｶｲﾏﾝ: CF DD is row 47 of JIS X 0208 past its last kanji, so the EUC-JP reading is no
    // whole text.
    EXPECT_EQ(DetectTextEncoding("\xB6\xB2\xCF\xDD"), TextEncoding::Cp932);
    // The rows the rule takes for whole are whole, code by code; the others hold a code that is none.
    const std::uint64_t* defined = EucJpDefinedCodes();
    for (unsigned row = 1; row <= 94; ++row) {
        bool whole = true;
        for (unsigned bit = (row - 1) * 94; bit < row * 94; ++bit)
            whole = whole && (defined[bit / 64] >> (bit % 64) & 1) != 0;
        EXPECT_EQ(whole, !EucJpRowHasUndefinedCodes(row)) << "row " << row;
    }
}

// Texts whose bytes past ASCII are all half-width kana letters in Shift-JIS, and so kanji in
// EUC-JP (`ﾀﾆｵｸ` and `斉妓`): readings of names in lists and signatures read as Shift-JIS, and
// names, places, organisations and words in kanji as EUC-JP, each written by Python's codecs.
// The names and words are naist-jdic's, which the rule's tables were not made from; each text
// but the first three was misread before the rule weighed the readings' kana against the kanji.
TEST(TextEncoding, HalfWidthReadingsAndTheKanjiOfTheSameBytesReadByTheLikelierText)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ﾀﾆｵｸ ﾂｳｾｲ", "cp932"},
        {"u100001@example.jp,ﾀﾆｵｸ ﾂｳｾｲ\r\n", "cp932"},
        {"ｱﾘｶﾞﾄｳ", "cp932"},
        {"u976369@example.jp,ﾀｶｳﾁ ﾄﾖﾀｶ\r\n", "cp932"},
        {"u092432@example.jp,ｾﾀｲｼ ﾌﾐｶﾂ\r\n", "cp932"},
        {"u624451@example.jp,ｱﾗﾊﾀ ﾌﾐﾋﾛ\r\n", "cp932"},
        {"u1@example.jp,ｲｼｸﾗ ﾏｻﾋﾛ\r\nu2@example.jp,ｵｵﾅﾐ ﾃﾙﾏｻ\r\nu3@example.jp,ｸﾗｸｼ ﾀｶﾄｼ\r\n", "cp932"},
        {"--\nﾀｶﾊﾀ ﾀｶﾌﾐ\nTEL 00-3951-8479\n", "cp932"},
        {"--\nﾏﾂｵｶ ﾏｻﾋﾛ\nTEL 01-6172-7968\n", "cp932"},
        {"--\nｻｸﾅﾐ ｾｷｴﾝ\nTEL 03-3982-4235\n", "cp932"},
        {"ﾏﾂｵｶ ﾏｻﾋﾛ", "cp932"},
        {"石澤 惇子", "euc_jp"},
        {"下坪 巽", "euc_jp"},
        {"u000002@example.jp,糠谷 雄平\r\n", "euc_jp"},
        {"扶桑社", "euc_jp"},
        {"用途\n", "euc_jp"},
    };
    const std::vector<std::string> encoded = EncodedByPython(cases);
    ASSERT_EQ(encoded.size(), cases.size());
    const std::string head = PlainHead();
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const auto& [text, codec] = cases[k];
        const std::string expected = TextEncodingName(EncodingOfCodecName(codec));
        EXPECT_EQ(TextEncodingName(DetectTextEncoding(encoded[k])), expected) << text << ": " << testing::PrintToString(encoded[k]);
        // After a plain head longer than the rule reads, the same.
        EXPECT_EQ(TextEncodingName(DetectTextEncoding(head + encoded[k])), expected) << text << " after a plain head";
    }
}

// Half-width katakana words in Shift-JIS (loanwords, names of things and firms, readings of
// ordinary nouns) whose bytes are also EUC-JP kanji ("ｷｬﾉﾝ" and "桑怖"): the files users have
// are Shift-JIS far more often than EUC-JP, so they stay Shift-JIS, each alone, in a
// one-record list and in a signature with a telephone number. EUC-JP names and words of the
// same bytes stay EUC-JP where that reading is far the likelier.
TEST(TextEncoding, HalfWidthKatakanaWordsStayShiftJisWhereEucJpIsNoFarLikelierReading)
{
    const std::vector<std::string> words = {"ﾜｰﾄﾞ", "ｷｬﾉﾝ", "ｴｱﾎﾟｰﾄ", "ﾄﾎ", "ﾊﾐ", "ｱｸｾｽ", "ﾌﾚｰﾑ", "ｶｽﾀﾑ", "ｺﾝﾃﾅ",
                                            "ｻｰﾋﾞｽﾎｽﾄ", "ﾃｰﾌﾟ", "ｸｯｷｰ", "ｾﾚｸﾀ", "ｴﾚｸﾄﾛﾆｸｽ", "ｿﾌﾄｳｴｱ", "ｲｰｽﾄ", "ｺﾑ", "ﾃﾈｼｰ"};
    std::vector<std::pair<std::string, std::string>> texts;   // text, the codec it is written in
    std::vector<TextEncoding> expected;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string& word = words[k];
        for (const std::string& text : {word, "u100001@example.jp," + word + "\r\n", "mail," + word + "\r\n",
                                         "--\n" + word + " " + words[(k + 1) % words.size()] + "\nTEL 045-4212-1843\n"}) {
            texts.push_back({text, "cp932"});
            expected.push_back(TextEncoding::Cp932);
        }
    }
    for (const char* text : {"石澤 惇子", "u000002@example.jp,糠谷 雄平\r\n", "扶桑社", "用途\n", "--\n岡田 雅人\nTEL 045-4212-1843\n"}) {
        texts.push_back({text, "euc_jp"});
        expected.push_back(TextEncoding::EucJp);
    }
    // Two kanji whose bytes read as four kana too ("講座" and "ｹﾖｺﾂ") are not EUC-JP by odds
    // that outweigh how rare EUC-JP files are: Shift-JIS, as before the rule weighed the kana.
    for (const char* text : {"誉田1-21-17", "調布1-19-2", "講座"}) {
        texts.push_back({text, "euc_jp"});
        expected.push_back(TextEncoding::Cp932);
    }
    const std::vector<std::string> encoded = EncodedByPython(texts);
    ASSERT_EQ(encoded.size(), texts.size());
    for (std::size_t k = 0; k < texts.size(); ++k)
        EXPECT_STREQ(TextEncodingName(DetectTextEncoding(encoded[k])), TextEncodingName(expected[k]))
            << texts[k].first << ": " << testing::PrintToString(encoded[k]);
}

TEST(TextEncoding, HeaderValuesAndFilesShareTheUtf8Rule)
{
    EXPECT_TRUE(IsUtf8RatherThanCp932("日本"));
    EXPECT_FALSE(IsUtf8RatherThanCp932("\xC3\xBD"));   // ﾃｽ
    EXPECT_FALSE(IsUtf8RatherThanCp932("ascii"));
    EXPECT_FALSE(IsWholeCp932("\x81"));             // a lead byte alone
    EXPECT_FALSE(IsWholeCp932("\x85\x40"));         // a pair CP932 leaves undefined
    EXPECT_TRUE(IsWholeCp932("\x87\x40\xB1"));       // ① and ｱ
}

TEST(TextEncoding, CharactersShiftJisLacksStandInAndAreListed)
{
    struct Case {
        const char* name;
        std::string bytes;
        StandIn standIn;
        std::string text;
        std::vector<char32_t> unmapped;
    };
    const Case cases[] = {
        {"geta", "森鷗外 ☃😀\r\n", StandIn::Geta, "森〓外 〓〓\r\n"_sj, {0x9DD7, 0x2603, 0x1F600}},
        {"question mark", "\xEF\xBB\xBF森鷗外", StandIn::Question, "森?外"_sj, {0x9DD7}},
        {"character reference", "<p>森鷗外</p>", StandIn::CharRef, "<p>森&#40407;外</p>"_sj, {0x9DD7}},
        {"a byte that begins nothing", "\xEF\xBB\xBF\xFF日", StandIn::Geta, "〓日"_sj, {0xFFFD}},
        {"EUC-JP, JIS X 0212 included", "\xA4\xB3\xA4\xF3\xA4\xCB\xA4\xC1\xA4\xCF\x8F\xEC\xBF\x8E\xB1", StandIn::Geta,
         "こんにちは〓ｱ"_sj, {0x9DD7}},
    };
    for (const Case& c : cases) {
        TextFileReading reading;
        const std::string text = ReadTextFileBytes(c.bytes, reading, c.standIn);
        EXPECT_EQ(text, c.text) << c.name;
        ASSERT_EQ(reading.unmapped.size(), c.unmapped.size()) << c.name;
        for (std::size_t k = 0; k < c.unmapped.size(); ++k) {
            EXPECT_EQ(reading.unmapped[k].codePoint, c.unmapped[k]) << c.name;
            // The offset is where the stand-in begins.
            const std::string_view at = std::string_view(text).substr(reading.unmapped[k].offset);
            EXPECT_TRUE(at.starts_with(c.standIn == StandIn::Geta ? "\x81\xAC" : c.standIn == StandIn::Question ? "?" : "&#"))
                << c.name;
        }
    }
}

// EUC-JP is read as Windows reads it (the NEC-selected IBM characters in rows 89-92), one '?'
// for each character CP932 lacks and for each byte that begins none; the reading names the
// character, and U+FFFD where the bytes are no character at all.
TEST(TextEncoding, EucJpNamesEachCharacterItCannotRead)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
        std::vector<UnmappedCharacter> unmapped;
    };
    constexpr char32_t none = 0xFFFD;
    const Case cases[] = {
        {"JIS X 0212 that CP932 has", "\x8F\xF3\xF3", "\xFA\x40", {}},
        {"JIS X 0212 that CP932 lacks", "a\x8F\xEC\xBF" "b", "a?b", {{1, 0x9DD7}}},
        {"JIS X 0212 code of no character", "\x8F\xA1\xA1", "?", {{0, none}}},
        {"JIS X 0212 cut at the end", "\x8F\xB0", "??", {{0, none}, {1, none}}},
        {"half-width katakana", "\x8E\xB1\x8E\xDF", "\xB1\xDF", {}},
        {"0x8E before no katakana", "\x8E\xE0\xA1", "?\xE0\x9F", {{0, none}}},
        {"0x8E at the end", "\xA4\xA2\x8E", "\x82\xA0?", {{2, none}}},
        {"a lead byte at the end", "x\xA4", "x?", {{1, none}}},
        {"JIS X 0208 code of no character", "\xA4\xA2\xA2\xAF\xA9\xA1", "\x82\xA0??", {{2, none}, {3, none}}},
        {"NEC row 13", "\xAD\xA1", "\x87\x40", {}},
        {"IBM row 89", "\xF9\xA1", "\xED\x40", {}},
        {"a code of the IBM rows that is no character", "\xFC\xEF", "?", {{0, none}}},
        {"user-defined row 85", "\xF5\xA1", "\xF0\x40", {}},
        {"bytes that begin nothing", "\x80\xFF\xA0", "???", {{0, none}, {1, none}, {2, none}}},
        {"question marks of the text", "?\xA4\xA2?", "?\x82\xA0?", {}},
    };
    for (const Case& c : cases) {
        std::string text = c.bytes;
        std::vector<UnmappedCharacter> unmapped;
        DecodeTextInPlace(text, TextEncoding::EucJp, StandIn::Question, unmapped);
        EXPECT_EQ(text, c.text) << c.name;
        ASSERT_EQ(unmapped.size(), c.unmapped.size()) << c.name;
        for (std::size_t k = 0; k < unmapped.size(); ++k) {
            EXPECT_EQ(unmapped[k].offset, c.unmapped[k].offset) << c.name;
            EXPECT_EQ(static_cast<std::uint32_t>(unmapped[k].codePoint),
                      static_cast<std::uint32_t>(c.unmapped[k].codePoint))
                << c.name;
        }
    }
}

// The file as read is written back byte for byte; what an edit leaves of the stand-ins decides
// whether they can become their characters again.
TEST(TextEncoding, WritesBackInTheEncodingItWasReadIn)
{
    struct Case {
        const char* name;
        std::string file;
        // The edit: the text as read with `from` replaced by `to` (nothing when empty).
        std::string from, to;
        std::string written;
        std::size_t left;   // stand-ins still in the edited text
        std::size_t lost;   // of them, written as 〓
        StandIn standIn = StandIn::Geta;
    };
    const std::string euc = "\xA4\xB3\xA4\xF3\xA4\xCB\xA4\xC1\xA4\xCF\x8E\xB1\r\n";
    const Case cases[] = {
        {"UTF-8 unchanged", "森鷗外と〓印\r\n", "", "", "森鷗外と〓印\r\n", 1, 0},
        {"UTF-8 with a mark unchanged", "\xEF\xBB\xBF☃\r\n", "", "", "\xEF\xBB\xBF☃\r\n", 1, 0},
        {"EUC-JP unchanged", euc, "", "", euc, 0, 0},
        {"CP932 unchanged", "日本〓"_sj, "", "", "日本〓"_sj, 0, 0},
        {"edited elsewhere", "森鷗外と〓印", "森"_sj, "林"_sj, "林鷗外と〓印", 1, 0},
        {"the stand-in replaced", "森鷗外と〓印", "〓外"_sj, "鴎外"_sj, "森鴎外と〓印", 0, 0},
        {"a 〓 added", "森鷗外", "外"_sj, "外〓"_sj, "森〓外〓", 1, 1},
        {"two-byte UTF-8 alone gets a mark", "日本±", "日本"_sj, "", "\xEF\xBB\xBF±", 0, 0},
        {"HTML references become characters again", "<p>森鷗外</p>", "森"_sj, "林"_sj, "<p>林鷗外</p>", 0, 0,
         StandIn::CharRef},
        // An editor gives CR LF; a file of LF lines keeps them, one of mixed ends is left as it is.
        {"UTF-8 of LF lines", "森鷗外\n二行目\n", "二"_sj, "三\r\n四"_sj, "森鷗外\n三\n四行目\n", 1, 0},
        {"EUC-JP of LF lines", "\xA4\xB3\n" + euc.substr(0, 12) + "\n", "\n", "\r\nx\r\n",
         "\xA4\xB3\nx\n" + euc.substr(0, 12) + "\n", 0, 0},
        {"CP932 of LF lines", "日本\n"_sj, "\n", "\r\n\r\n", "日本\n\n"_sj, 0, 0},
        {"mixed line ends", "a\r\nb\n", "b", "c\r\nd", "a\r\nc\r\nd\n", 0, 0},
        // 〜 − ‖ — ¢ £ ¬ are one CP932 code each: the file's own forms are written back.
        {"UTF-8 in JIS X 0208's forms", "\u301C\u2212\u2016\u2014\u00A2\u00A3\u00AC 日\r\n", "日"_sj, "月"_sj,
         "\u301C\u2212\u2016\u2014\u00A2\u00A3\u00AC 月\r\n", 0, 0},
        {"UTF-8 in Windows' forms", "\uFF5E\uFF0D\u2225\u2015\uFFE0\uFFE1\uFFE2 日\r\n", "日"_sj, "月"_sj,
         "\uFF5E\uFF0D\u2225\u2015\uFFE0\uFFE1\uFFE2 月\r\n", 0, 0},
        {"UTF-8 in both", "\u301C\uFF0D 日\r\n", "日"_sj, "〜−"_sj, "\u301C\uFF0D \u301C\uFF0D\r\n", 0, 0},
        // Where a file holds both forms of one, each occurrence keeps its own; one the edit put
        // in takes Windows' form, as in a file that holds that form.
        {"UTF-8 holding both forms of one", "\u301C\uFF5E 日\r\n", "日"_sj, "月"_sj, "\u301C\uFF5E 月\r\n", 0, 0},
        {"both forms of each, LF lines", "〜～−－‖∥¢￠\n—―£￡¬￢ 日\n", "日"_sj, "〜"_sj,
         "〜～−－‖∥¢￠\n—―£￡¬￢ ～\n", 0, 0},
        {"an occurrence taken out", "〜x～〜 日\r\n", "x～"_sj, "", "〜〜 日\r\n", 0, 0},
        {"one put in between", "〜 日 ～\r\n", "日"_sj, "〜日〜"_sj, "〜 ～日～ ～\r\n", 0, 0},
        {"one at the edit's edge", "¢日￠\r\n", "日"_sj, "月"_sj, "¢月￠\r\n", 0, 0},
        {"with a stand-in and a mark", "\xEF\xBB\xBF鷗〜～ 日\r\n", "日"_sj, "月"_sj,
         "\xEF\xBB\xBF鷗〜～ 月\r\n", 1, 0},
        {"a stand-in replaced among them", "鷗〜～ 日\r\n", "〓"_sj, "鴎"_sj, "鴎〜～ 日\r\n", 0, 0},
        {"EUC-JP", "\xA1\xC1\xA1\xDD \xA4\xB3\r\n", "", "", "\xA1\xC1\xA1\xDD \xA4\xB3\r\n", 0, 0},
    };
    for (const Case& c : cases) {
        TextFileReading reading;
        std::string text = ReadTextFileBytes(c.file, reading, c.standIn);
        if (!c.from.empty()) {
            const std::size_t at = text.find(c.from);
            ASSERT_NE(at, std::string::npos) << c.name;
            text.replace(at, c.from.size(), c.to);
        }
        std::size_t lost = 99;
        EXPECT_EQ(TextFileBytes(text, reading, &lost), c.written) << c.name;
        EXPECT_EQ(lost, c.lost) << c.name;
        EXPECT_EQ(StandInsLeft(text, reading), c.left) << c.name;
    }
    // Sent as UTF-8, EUC-JP's 〜 and − are its own; its dash is U+2015 as JIS X 0208's table has it.
    TextFileReading reading;
    const std::string text = ReadTextFileBytes("\xA4\xB3\xA1\xC1\xA1\xDD\xA1\xBD\xA1\xF1", reading);
    EXPECT_EQ(Cp932ToUtf8(text, reading.jisForms), "こ\u301C\u2212\u2015\u00A2");
    EXPECT_EQ(Cp932ToUtf8(text, 0), "こ\uFF5E\uFF0D\u2015\uFFE0");
}

// The form of each 〜 − ‖ — ¢ £ ¬ ￥ ￣ of a UTF-8 file follows its text: of every character of
// the Basic Multilingual Plane, only the eighteen read as one of the nine codes, each in its turn.
TEST(TextEncoding, TheFormOfEachOccurrenceFollowsTheTextAmongAllCharacters)
{
    std::string utf8;
    for (char32_t cp = 0xA0; cp <= 0xFFFD; ++cp)
        if (cp < 0xD800 || cp > 0xDFFF) {
            AppendUtf8(utf8, cp);
            utf8 += ' ';
        }
    TextFileReading reading;
    const std::string text = ReadTextFileBytes(utf8, reading);
    ASSERT_EQ(reading.encoding, TextEncoding::Utf8);
    ASSERT_EQ(reading.jisFormsEach.size(), 18u);
    const std::string back = Cp932ToUtf8(text, reading.jisFormsEach);
    const std::vector<std::string> eighteen = {"\u00A2", "\u00A3", "\u00A5", "\u00AC", "\u2014", "\u2015",
                                               "\u2016", "\u203E", "\u2212", "\u2225", "\u301C", "\uFF0D",
                                               "\uFF5E", "\uFFE0", "\uFFE1", "\uFFE2", "\uFFE3", "\uFFE5"};
    std::vector<std::string> found;
    for (std::size_t at = 0; at < back.size(); ++at)
        for (const std::string& form : eighteen)
            if (back.compare(at, form.size(), form) == 0)
                found.push_back(form);
    EXPECT_EQ(found, eighteen);
}

// A yen sign or an overline a UTF-8 file holds is ￥ or ￣ in the text: CP932's own codes for
// them are ASCII's backslash and tilde, which a recipient of an ISO-2022-JP or Shift_JIS part
// reads as such. Written back, and sent as UTF-8, each is the character the file holds; a
// backslash or tilde a Shift-JIS file holds stays what it is.
TEST(TextEncoding, AUtf8FilesYenSignAndOverlineAreTheJapaneseSigns)
{
    struct Case {
        const char* name;
        std::string file;
        StandIn standIn;
        std::string text;   // CP932
        std::string jis;    // the text in ISO-2022-JP
    };
    const Case cases[] = {
        {"a price", "合計（税込）¥66,000\r\n", StandIn::Geta, "合計（税込）￥66,000\r\n"_sj,
         "\x1B$B9g7W!J@G9~!K!o\x1B(B66,000\r\n"},
        {"an overline and the full-width forms beside", "上線‾と￣、円¥と￥", StandIn::Geta, "上線￣と￣、円￥と￥"_sj,
         "\x1B$B>e@~!1$H!1!\"1_!o$H!o\x1B(B"},
        {"a byte-order mark and ASCII", "\xEF\xBB\xBF¥100 ~ \\", StandIn::Geta, "￥100 ~ \\"_sj,
         "\x1B$B!o\x1B(B100 ~ \\"},
        {"an HTML body", "<p>価格 ¥1,980&yen;</p>", StandIn::CharRef, "<p>価格 ￥1,980&yen;</p>"_sj,
         "<p>\x1B$B2A3J\x1B(B \x1B$B!o\x1B(B1,980&yen;</p>"},
        {"Shift-JIS keeps its bytes", "C:\\表\\data ~"_sj, StandIn::Geta, "C:\\表\\data ~"_sj,
         "C:\\\x1B$BI=\x1B(B\\data ~"},
        {"EUC-JP's ￥ and ￣", "\xA4\xAA\xB6\xE2\xA4\xCF\xA1\xEF\xA4\xC8\xA1\xB1\xA4\xC7\xA4\xB9", StandIn::Geta,
         "お金は￥と￣です"_sj, "\x1B$B$*6b$O!o$H!1$G$9\x1B(B"},
    };
    for (const Case& c : cases) {
        TextFileReading reading;
        const std::string text = ReadTextFileBytes(c.file, reading, c.standIn);
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(ConvertSjisToJisText(text), c.jis) << c.name;
        EXPECT_EQ(TextFileBytes(text, reading), c.file) << c.name;
        if (reading.encoding != TextEncoding::EucJp && reading.encoding != TextEncoding::Cp932) {
            EXPECT_EQ(Cp932ToUtf8(text, JisFormsEachOf(text, reading), 0, reading.jisForms),
                      c.file.substr(c.file.starts_with("\xEF\xBB\xBF") ? 3 : 0))
                << c.name;
        }
    }
    // An address list, decoded as it is read, gives its values the same signs.
    test::TempHome home;
    const std::string path = home.Root() + "/list.csv";
    test::WriteFileBytes(path, "r1@example.jp,佐藤,¥1,000‾\r\n");
    std::string list;
    TextEncoding encoding = TextEncoding::Cp932;
    std::vector<UnmappedCharacter> unmapped;
    ASSERT_TRUE(ReadTextFileDecoded(path, list, encoding, StandIn::Question, unmapped, 5));
    EXPECT_EQ(list, "r1@example.jp,佐藤,￥1,000￣\r\n"_sj);
    // The program's converter of the character sets' own tables keeps its forms.
    EXPECT_EQ(ConvertUtf8ToAnsi("¥‾"), "\\~");
}

// An HTML file of many characters CP932 lacks, read with references for them and written
// back: each reference finds its character without going through every one listed.
TEST(TextEncoding, ManyReferencesWriteBackInWorkInStepWithTheText)
{
    test::ReaderWork work{"references written back",
                          [](int n) {
                              std::string text = "<p>";
                              for (int i = 0; i < n; ++i)
                                  text += i % 2 ? "鷗外" : "☃x";
                              return text + "</p>";
                          },
                          [](const std::string& file) {
                              TextFileReading reading;
                              const std::string text = ReadTextFileBytes(file, reading, StandIn::CharRef);
                              EXPECT_EQ(TextFileBytes(text, reading, nullptr), file);
                          }};
    test::ExpectLinearWork(work);
}

// Broken input in every encoding never crashes, and what the reading lists points at its
// stand-ins in the text it gave.
TEST(TextEncoding, RandomBytesReadAndWriteBack)
{
    std::mt19937 rng(69);
    std::uniform_int_distribution<int> len(0, 40), byte(0, 255);
    const TextEncoding encodings[] = {TextEncoding::Utf8Bom, TextEncoding::Utf8, TextEncoding::EucJp,
                                      TextEncoding::Cp932};
    const StandIn standIns[] = {StandIn::Geta, StandIn::Question, StandIn::CharRef};
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        for (int i = len(rng); i > 0; --i) {
            const int b = byte(rng);
            bytes += static_cast<char>(b < 40 ? "\xEF\xBB\xBF\xE3\x81\x82\x8F\x8E\xA4\xF0\x9F\x98\x80\x81\xAC&#;?"[b % 19] : b);
        }
        const TextEncoding encoding = encodings[round % 4];
        const StandIn standIn = standIns[round % 3];
        TextFileReading reading;
        const std::string text = ReadTextFileBytesAs(bytes, encoding, reading, standIn);
        for (const UnmappedCharacter& u : reading.unmapped) {
            ASSERT_LT(u.offset, text.size()) << testing::PrintToString(bytes);
            const char first = standIn == StandIn::Geta ? '\x81' : standIn == StandIn::Question ? '?' : '&';
            EXPECT_EQ(text[u.offset], first) << testing::PrintToString(bytes);
        }
        if (standIn == StandIn::Geta) {
            EXPECT_EQ(StandInsLeft(text, reading), reading.unmapped.size()) << testing::PrintToString(bytes);
        }
        std::size_t lost = 0;
        (void)TextFileBytes(text, reading, &lost);
        EXPECT_EQ(lost, encoding == TextEncoding::EucJp ? StandInsLeft(text, reading) : 0u);
        (void)DetectTextEncoding(bytes);
    }
}

// A file decoded as it is read, piece by piece, reads as the same file read whole and then
// decoded: the same text, encoding and list of characters CP932 lacks, wherever the pieces
// cut it, a byte-order mark or a character included.
TEST(TextEncoding, AFileDecodedAsItIsReadReadsAsTheWholeFile)
{
    test::TempHome home;
    const std::string path = home.Root() + "/list.csv";
    const std::string kanji = "日本語の名簿、森鷗外 ☃ 😀 ｶﾅ\r\n";
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"empty", ""},
        {"ASCII", "a@example.jp,Name\r\n"},
        {"UTF-8", kanji + kanji},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + kanji},
        {"a mark alone", "\xEF\xBB\xBF"},
        {"two bytes of a mark", "\xEF\xBB"},
        {"a mark, then a second", "\xEF\xBB\xBF\xEF\xBB\xBF" "abc"},
        {"a mark, then broken bytes and a cut character", "\xEF\xBB\xBF\x93\xFA\x80x\xE6\x97"},
        {"UTF-8 cut inside its last character", kanji + "\xE8\xAA"},
        {"UTF-8 that turns wrong far on", kanji + kanji + kanji + "\x93\xFA" + kanji},
        {"two-byte UTF-8 that is also CP932", "\xC3\xBD\xC2\xB1"},
        {"two-byte UTF-8 that is no CP932", "\xD0\x9F\xD1\x80"},
        {"CP932 after a long ASCII start", std::string(300, 'a') + "日本語です"_sj},
        {"EUC-JP prose", "\xA4\xB3\xA4\xF3\xA4\xCB\xA4\xC1\xA4\xCF\xA1\xA2\xC0\xA4\xB3\xA6"},
        {"UTF-16", std::string("\xFF\xFE" "a\0b\0", 6)},
        {"a surrogate and an overlong form", "ok\xED\xA0\x80\xC0\xAF" + kanji},
        {"NUL bytes in UTF-8", std::string("a\0b", 3) + kanji},
    };
    // One other character in a line of ASCII, at every place among the eight-byte words the
    // ASCII is passed over in.
    const std::string middles[] = {
        "日本",                 // UTF-8 of three bytes
        "\xC3\xBD\xC2\xB1",     // UTF-8 of two bytes that is also CP932: the whole text decides
        "\xD0\x9F",             // UTF-8 of two bytes that is no CP932
        "日本"_sj,              // Shift-JIS
        "\xEF\xBD\xB1",         // half-width kana, lead byte 0xEF
        "\x80",                 // no character
    };
    // Alone, after a byte-order mark, and with UTF-8 of three bytes far after it (in a later
    // piece), where what the line's piece gave is kept.
    for (const std::string& middle : middles)
        for (std::size_t before = 0; before <= 17; ++before) {
            const std::string line = std::string(before, 'a') + middle + std::string(17 - before, 'z') + "\r\n";
            cases.push_back({"one character in ASCII", line});
            cases.push_back({"one character in ASCII after a mark", "\xEF\xBB\xBF" + line});
            cases.push_back({"one character in ASCII, kanji far on", line + std::string(90, 'b') + "日本\r\n"});
        }
    std::mt19937 rng(74);
    std::uniform_int_distribution<int> len(0, 60), byte(0, 255);
    for (int round = 0; round < 200; ++round) {
        std::string bytes = round % 2 ? "\xEF\xBB\xBF" : "";
        for (int i = len(rng); i > 0; --i) {
            const int b = byte(rng);
            bytes += b < 128 ? kanji.substr(static_cast<std::size_t>(b) % kanji.size(), 3) : std::string(1, static_cast<char>(b));
        }
        cases.push_back({"random", bytes});
    }
    const StandIn standIns[] = {StandIn::Question, StandIn::Geta, StandIn::CharRef};
    const std::size_t pieces[] = {1, 2, 3, 4, 5, 7, 64, 256 * 1024};
    for (const Case& c : cases) {
        test::WriteFileBytes(path, c.bytes);
        for (const StandIn standIn : standIns) {
            std::string whole;
            ASSERT_TRUE(ReadWholeFile(path, whole));
            const TextEncoding wholeEncoding = DetectTextEncoding(whole);
            std::vector<UnmappedCharacter> wholeUnmapped;
            DecodeTextInPlace(whole, wholeEncoding, standIn, wholeUnmapped);
            for (const std::size_t piece : pieces) {
                const std::string where = std::string(c.name) + ", pieces of " + std::to_string(piece) + ": " +
                                          testing::PrintToString(c.bytes);
                std::string text = "left from before";
                TextEncoding encoding = TextEncoding::EucJp;
                std::vector<UnmappedCharacter> unmapped(1);
                ASSERT_TRUE(ReadTextFileDecoded(path, text, encoding, standIn, unmapped, piece)) << where;
                EXPECT_EQ(text, whole) << where;
                EXPECT_EQ(encoding, wholeEncoding) << where;
                ASSERT_EQ(unmapped.size(), wholeUnmapped.size()) << where;
                for (std::size_t k = 0; k < unmapped.size(); ++k) {
                    EXPECT_EQ(unmapped[k].offset, wholeUnmapped[k].offset) << where;
                    EXPECT_EQ(unmapped[k].codePoint, wholeUnmapped[k].codePoint) << where;
                }
            }
        }
    }
    std::string text;
    TextEncoding encoding;
    std::vector<UnmappedCharacter> unmapped;
    EXPECT_FALSE(ReadTextFileDecoded(home.Root() + "/missing.csv", text, encoding, StandIn::Question, unmapped));
    EXPECT_FALSE(ReadTextFileDecoded(home.Root(), text, encoding, StandIn::Question, unmapped));
}

} // namespace
} // namespace brl
