// The word search of the lists: refused patterns, cells matched whole or in part, a word found
// in a stored mail's headers or decoded body with its line and byte, item files, and the
// search of many files on several threads where the first hit in row order wins.
#include "app/list_search.h"

#include "core/base64.h"
#include "core/charset.h"
#include "core/mail_records.h"
#include "core/quoted_printable.h"
#include "core/sjis.h"
#include "mail/stored_mail.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/fuzz/random_mail.h"
#include "tests/fuzz/search_check_input.h"
#include "tests/support/sjis_signs.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>

// The heap this test program holds, counted at every allocation, and the most it held since
// the count was last reset: what a search keeps at once is measured, not guessed from the
// process's size.
namespace {

std::atomic<std::int64_t> g_heapLive{0};
std::atomic<std::int64_t> g_heapPeak{0};

void* Counted(void* p)
{
    if (!p)
        throw std::bad_alloc();
    const std::int64_t now = g_heapLive += static_cast<std::int64_t>(malloc_usable_size(p));
    for (std::int64_t peak = g_heapPeak.load(); now > peak && !g_heapPeak.compare_exchange_weak(peak, now);) {
    }
    return p;
}

void Uncounted(void* p) noexcept
{
    if (p) {
        g_heapLive -= static_cast<std::int64_t>(malloc_usable_size(p));
        std::free(p);
    }
}

} // namespace

void* operator new(std::size_t n) { return Counted(std::malloc(n ? n : 1)); }
void* operator new[](std::size_t n) { return Counted(std::malloc(n ? n : 1)); }
void* operator new(std::size_t n, std::align_val_t a)
{
    return Counted(std::aligned_alloc(static_cast<std::size_t>(a), (n + static_cast<std::size_t>(a) - 1) &
                                                                     ~(static_cast<std::size_t>(a) - 1)));
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return operator new(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return operator new(n, std::nothrow); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Uncounted(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Uncounted(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Uncounted(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Uncounted(p); }

namespace brl {
namespace {

using test::WriteFileBytes;

SearchPattern Contains(std::string_view word)
{
    SearchPattern pattern;
    EXPECT_TRUE(MakeSearchPattern(word, true, false, pattern)) << word;
    return pattern;
}

TEST(ListSearchTest, PatternsAndCells)
{
    SearchPattern p;
    // Two stars in a row, or a second inner star, are refused; the added stars count too.
    for (const char* bad : {"a**b", "*x*y*", "*a", "b*"})
        EXPECT_FALSE(MakeSearchPattern(bad, true, false, p)) << bad;
    EXPECT_TRUE(MakeSearchPattern("a*b", true, false, p));
    EXPECT_FALSE(MakeSearchPattern("a**b", false, false, p));

    const std::vector<std::string> cells = {"Yamada", "info@example.jp", "Tokyo info desk"};
    // Contains: anywhere, the first matching cell; ASCII case ignored unless asked.
    EXPECT_EQ(FindMatchingCell(cells, Contains("INFO"), "INFO", false), 1);
    ASSERT_TRUE(MakeSearchPattern("INFO", true, true, p));
    EXPECT_EQ(FindMatchingCell(cells, p, "INFO", false), -1);
    // Equals: the whole cell, and a star is only a character there.
    ASSERT_TRUE(MakeSearchPattern("yamada", false, false, p));
    EXPECT_EQ(FindMatchingCell(cells, p, "yamada", true), 0);
    ASSERT_TRUE(MakeSearchPattern("info", false, false, p));
    EXPECT_EQ(FindMatchingCell(cells, p, "info", true), -1);
    ASSERT_TRUE(MakeSearchPattern("a*b", false, false, p));
    EXPECT_EQ(FindMatchingCell({"aXb", "a*b"}, p, "a*b", true), 1);
}

// A character that CP932 holds under two codes is found under either, whichever form the
// word has: 髙 as NEC-selected EE E0 (common tools) or IBM FB FC (typed here), ⅰ as EE EF or
// FA 40, Ⅰ as NEC row 13 87 54 or IBM FA 4A, ∵ as 81 E6, 87 9A or FA 5B.
TEST(ListSearchTest, TwinCodesOfACharacterAreOneCharacter)
{
    struct Case {
        const char* what;
        std::string inList;   // the character as the list holds it
        std::string typed;    // the same character as the word has it
    } cases[] = {
        {"髙 NEC-selected in the list", "\xEE\xE0", "\xFB\xFC"},
        {"髙 IBM in the list", "\xFB\xFC", "\xEE\xE0"},
        {"small roman one", "\xEE\xEF", "\xFA\x40"},
        {"roman one", "\x87\x54", "\xFA\x4A"},
        {"because, NEC row 13", "\x87\x9A", "\xFA\x5B"},
        {"because, JIS row 2", "\x81\xE6", "\xFA\x5B"},
    };
    const std::string hashi = "\x8B\xB4";   // 橋
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string cell = c.inList + hashi + "\x88\xEA\x98\x59" "0001";
        const std::string word = c.typed + hashi;
        EXPECT_TRUE(Contains(word).Matches(cell));
        SearchPattern p;
        ASSERT_TRUE(MakeSearchPattern(word, false, false, p));
        EXPECT_EQ(FindMatchingCell({"other", cell}, p, word, true), -1);
        EXPECT_EQ(FindMatchingCell({"other", c.inList + hashi}, p, word, true), 1);
        FileHit hit;
        ASSERT_TRUE(SearchTextLines("line\r\nabc " + cell, Contains(word), hit));
        EXPECT_EQ(hit.line, 1);
        EXPECT_EQ(hit.offset, 4);
    }
    // Different characters stay different, and a trail byte that looks like a twin's lead is
    // not read as one.
    EXPECT_FALSE(Contains("\xFB\xFC").Matches("\xEE\xE1"));
    EXPECT_FALSE(Contains("\xFA\x40").Matches("\x81\xEE\xEF"));
}

TEST(ListSearchTest, LinesAndBytesCountFromTheTopOfTheText)
{
    FileHit hit;
    ASSERT_TRUE(SearchTextLines("first\r\nsecond\r\n\r\nthe 会議 word"_sj, Contains("会議"_sj), hit));
    EXPECT_EQ(hit.line, 3);
    EXPECT_EQ(hit.offset, 4);
    // The last line counts without a line feed; a word across lines is no hit.
    ASSERT_TRUE(SearchTextLines("a\nb\nc end", Contains("end"), hit));
    EXPECT_EQ(hit.line, 2);
    EXPECT_FALSE(SearchTextLines("wo\r\nrd", Contains("word"), hit));
    // A trail byte that looks like the word's letter is not a hit.
    EXPECT_FALSE(SearchTextLines("\x83\x41", Contains("A"), hit));
}

// Every character whose second byte is an ASCII letter, from the codec, against the one whose
// second byte differs only in case (ア 83 41, ヂ 83 61): neither finds the other in a cell, whole
// or in part, in a line of text, nor in a stored Shift_JIS mail; the letter alone is not found
// inside either.
TEST(ListSearchTest, ACharacterNeverFindsTheOneWhoseSecondByteDiffersInCase)
{
    std::vector<std::pair<std::string, std::string>> pairs;   // (upper-case second byte, lower-case one)
    for (const std::string& ch : test::SjisCharsWithAsciiTrail())
        if (ch[1] >= 'A' && ch[1] <= 'Z') {
            const std::string twin{ch[0], static_cast<char>(ch[1] + 32)};
            if (!Cp932ToUtf8(twin).empty() && Cp932ToUtf8(twin) != "\xEF\xBF\xBD")
                pairs.emplace_back(ch, twin);
        }
    ASSERT_GT(pairs.size(), 1000u);
    for (const auto& [upper, lower] : pairs) {
        SCOPED_TRACE(Cp932ToUtf8(upper) + " / " + Cp932ToUtf8(lower));
        for (const auto& [word, other] : {std::pair(upper, lower), std::pair(lower, upper)}) {
            SearchPattern equals;
            ASSERT_TRUE(MakeSearchPattern(word, false, false, equals));
            EXPECT_EQ(FindMatchingCell({other, word}, equals, word, true), 1);
            EXPECT_EQ(FindMatchingCell({"x" + other + "y", "x" + word + "y"}, Contains(word), word, false), 1);
            FileHit hit;
            EXPECT_FALSE(SearchTextLines("a " + other + " b\r\n" + other, Contains(word), hit));
            const std::string letter(1, word[1]);
            EXPECT_EQ(FindMatchingCell({word + other, "z" + letter}, Contains(letter), letter, false), 1);
        }
    }
    // Through the parse of a stored mail: a Shift_JIS mail holding the characters of one kind.
    // A character with two codes may stand in the other mail under its other code (ED 45 is
    // FA 61): those are one character and are left out here.
    std::erase_if(pairs, [](const auto& p) { return HasCp932Twins(p.first) || HasCp932Twins(p.second); });
    ASSERT_GT(pairs.size(), 1000u);
    test::TempHome home;
    std::string uppers, lowers;
    for (const auto& [upper, lower] : pairs) {
        uppers += upper + "\r\n";
        lowers += lower + "\r\n";
    }
    const std::string head = "From: a@example.jp\r\nTo: b@example.jp\r\nSubject: s\r\n"
                             "Content-Type: text/plain; charset=Shift_JIS\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
    const std::string upperPath = home.Root() + "/upper.eml";
    const std::string lowerPath = home.Root() + "/lower.eml";
    WriteFileBytes(upperPath, head + uppers);
    WriteFileBytes(lowerPath, head + lowers);
    for (const auto& [upper, lower] : pairs) {
        SCOPED_TRACE(Cp932ToUtf8(upper) + " / " + Cp932ToUtf8(lower));
        FileHit hit;
        EXPECT_FALSE(SearchItemFile(lowerPath, Contains(upper), 0, {}, hit));
        EXPECT_FALSE(SearchItemFile(upperPath, Contains(lower), 0, {}, hit));
        EXPECT_TRUE(SearchItemFile(upperPath, Contains(upper), 0, {}, hit));
    }
}

class MailFileSearchTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = home.Root() + "/" + name;
        WriteFileBytes(path, bytes);
        return path;
    }

    test::TempHome home;
};

TEST_F(MailFileSearchTest, AStoredMailIsSearchedDecoded)
{
    const std::string jis = "Subject: x\r\nTo: Team <team@example.jp>\r\nCc: boss@example.jp\r\n"
                            "Content-Type: text/plain; charset=ISO-2022-JP\r\n\r\nline one\r\n" +
                            ConvertSjisToJisText("定例会議のお知らせ"_sj) + "\r\n";
    const std::string b64 = "Subject: y\r\nTo: a@example.jp\r\nContent-Type: text/plain; charset=utf-8\r\n"
                            "Content-Transfer-Encoding: base64\r\n\r\n" +
                            EncodeBase64(Cp932ToUtf8("前文\r\n予算の件 quarterly\r\n"_sj)) + "\r\n";
    const std::string qp = "Subject: z\r\nTo: a@example.jp\r\nContent-Type: text/plain; charset=us-ascii\r\n"
                           "Content-Transfer-Encoding: quoted-printable\r\n\r\nsplit wo=\r\nrd here\r\n";
    // An HTML page: the text a reader sees, character references read as their characters.
    const std::string html = "Subject: h\r\nTo: a@example.jp\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                             "<html><body>\r\n<p>" + Cp932ToUtf8("見た"_sj) + "&#x7DD1;" + Cp932ToUtf8("色の"_sj) +
                             "&#35937;</p><p>R&amp;D&nbsp;team</p></body></html>\r\n";
    struct Case {
        std::string mail;
        std::string word;
        int line;
        int offset;
    } cases[] = {
        {jis, "boss", kHitInCc, -1},      // Cc before To
        {jis, "team", kHitInTo, -1},
        {jis, "会議"_sj, 1, 4},          // ISO-2022-JP body, counted in CP932 bytes
        {b64, "予算"_sj, 1, 0},
        {b64, "QUARTERLY", 1, 9},
        {qp, "word", 0, 6},               // a soft line break inside the word
        {html, "緑色の象"_sj, 1, 8},      // after the paragraph's break and 見た
        {html, "R&D team", 1, 24},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = Write(Format("m%d.eml", n++), c.mail);
        FileHit hit;
        ASSERT_TRUE(SearchItemFile(path, Contains(c.word), 0, {}, hit)) << Cp932ToUtf8(c.word);
        EXPECT_EQ(hit.line, c.line) << Cp932ToUtf8(c.word);
        EXPECT_EQ(hit.offset, c.offset) << Cp932ToUtf8(c.word);
    }
    FileHit hit;
    EXPECT_FALSE(SearchItemFile(Write("j.eml", jis), Contains("absent"), 0, {}, hit));
    // A text part shows its references as they stand.
    const std::string text = Write("t.eml", "Subject: t\r\nContent-Type: text/plain\r\n\r\nR&amp;D team\r\n");
    EXPECT_FALSE(SearchItemFile(text, Contains("R&D"), 0, {}, hit));
    EXPECT_TRUE(SearchItemFile(text, Contains("R&amp;D"), 0, {}, hit));
    // A file that is gone is skipped.
    EXPECT_FALSE(SearchItemFile(home.Root() + "/gone.eml", Contains("x"), 0, {}, hit));
}

// The parse is skipped only for mails that cannot show the word: every mail whose parse
// finds the word passes the byte check, and plain mails without it do not.
TEST_F(MailFileSearchTest, MailsSkippedUnparsedNeverHoldTheWord)
{
    const std::string head = "From: a@example.jp\r\nTo: b@example.jp\r\nSubject: s\r\n";
    const std::string pdf = "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
                            "see the file\r\n--b\r\nContent-Type: application/pdf; name=\"doc.pdf\"\r\n"
                            "Content-Transfer-Encoding: base64\r\n\r\n" + EncodeBase64("zebra inside") + "\r\n--b--\r\n";
    const std::string jis = "Content-Type: text/plain; charset=ISO-2022-JP\r\n\r\n" +
                            ConvertSjisToJisText("緑色の象です"_sj) + "\r\n";
    const std::string b64Text = "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                                EncodeBase64("zebra \xE7\xB7\x91\xE8\x89\xB2\r\n") + "\r\n";
    const std::string qpText = "Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\nze=\r\nbra\r\n";
    const std::string html = "Content-Type: text/html\r\n\r\n<p>ze<b>bra</b> &amp; more</p>\r\n";
    const std::string flowed = "Content-Type: text/plain; format=flowed; delsp=yes\r\n\r\nze \r\nbra\r\n";
    const std::string utf8 = "Content-Type: text/plain; charset=utf-8\r\n\r\n\xE7\xB7\x91\xE8\x89\xB2\xE3\x81\xAE\xE8\xB1\xA1\r\n";
    const std::string encodedTo = "From: a@example.jp\r\nTo: =?ISO-2022-JP?B?" +
                                  EncodeJisBase64("象の係"_sj) + "?= <c@example.jp>\r\nSubject: s\r\n\r\nbody\r\n";
    const std::string split = "Content-Type: text/plain; charset=ISO-2022-JP\r\n\r\n" +
                              ConvertSjisToJisText("緑色"_sj) + ConvertSjisToJisText("の象"_sj) + "\r\n";
    // Character references stand for the characters a browser shows, in any set.
    const std::string references = "Content-Type: text/html; charset=Shift_JIS\r\n\r\n<p>&#x7dd1;"
                                   "色&#x306E;<i>象</i> &#90;eb&#x72;a &amp;</p>\r\n"_sj;
    const std::string utf8References = "Content-Type: text/html; charset=UTF-8\r\n\r\n<p>&#32209;" +
                                       Cp932ToUtf8("色の"_sj) + "&#35937; &lt;b&gt;</p>\r\n";
    struct Case {
        std::string mail;
        std::string word;
        bool mayHold;
    } cases[] = {
        {head + "\r\nnothing here\r\n", "zebra", false},
        {head + pdf, "zebra", false},   // only inside an attachment
        {head + pdf, "FILE", true},
        {head + jis, "緑色の象"_sj, true},
        {head + jis, "赤い象"_sj, false},
        {head + split, "緑色の象"_sj, true},   // a redundant escape inside the word
        {head + b64Text, "zebra", true},
        {head + b64Text, "緑色"_sj, true},
        {head + qpText, "zebra", true},
        {head + html, "zebra", true},
        {head + html, "giraffe", false},
        {head + html, "<br>", true},   // HTML made text writes "<br>" of its own
        {head + references, "緑色の象"_sj, true},
        {head + references, "zebra", true},
        {head + references, "赤い象"_sj, false},
        {head + utf8References, "緑色の象"_sj, true},
        {head + utf8References, "<b>", true},
        {head + flowed, "zebra", true},
        {head + flowed, "giraffe", false},
        {head + utf8, "緑色の象"_sj, true},
        {encodedTo, "象の"_sj, true},
        // Raw UTF-8: あ ends in 82, which Shift-JIS would read as a lead byte before the Z.
        {head + "Content-Type: text/plain; charset=utf-8\r\n\r\n\xE3\x81\x82Zebra\r\n", "zEBRA", true},
        // A line that ends right after the first piece of a word with an inner '*' matches
        // whatever the piece after it; the matcher compares 259 bytes of a piece at most.
        {head + "\r\nthe word ze\r\n", "ze*corn", true},
        {head + "Cc: on the ze\r\n\r\nbody\r\n", "ze*corn", true},
        {head + b64Text.substr(0, b64Text.find("\r\n\r\n") + 4) + EncodeBase64("line one ze\r\ntwo\r\n") + "\r\n", "ze*corn",
         true},
        {head + "\r\ncorn alone\r\n", "ze*corn", false},
        {head + "\r\nthe " + std::string(259, 'q') + "corn\r\n", std::string(259, 'q') + "zebra", true},
    };
    // The word at every place of a block of sixteen, in other capitals, and cut short.
    for (std::size_t pad = 0; pad < 40; ++pad) {
        const std::string mail = head + "\r\n" + std::string(pad, 'x') + "ZebraCORN" + std::string(pad % 7, 'y');
        EXPECT_TRUE(MailMayHoldWord(mail, Contains("zebracorn"))) << pad;
        EXPECT_FALSE(MailMayHoldWord(mail.substr(0, mail.size() - 1 - pad % 7), Contains("zebracorn"))) << pad;
    }
    int n = 0;
    for (const Case& c : cases) {
        SearchPattern pattern = Contains(c.word);
        EXPECT_EQ(MailMayHoldWord(c.mail, pattern), c.mayHold) << n << " " << Cp932ToUtf8(c.word);
        // What the parse finds is never skipped.
        FileHit hit;
        const std::string path = Write(Format("p%d.eml", n++), c.mail);
        if (SearchItemFile(path, pattern, 0, {}, hit)) {
            EXPECT_TRUE(c.mayHold) << n - 1 << " " << Cp932ToUtf8(c.word);
        }
    }
}

// What the search finds with every mail parsed: its Cc, its To, or a line of its text.
bool ParseFinds(const std::string& path, const SearchPattern& pattern)
{
    CMailEntry entry;
    std::string text;
    FileHit hit;
    return ParseMailSearchText(path, entry, text) &&
           (pattern.Matches(entry.m_ccLine) || pattern.Matches(entry.m_toLine) || SearchTextLines(text, pattern, hit));
}

// Base64 in lines of 76 characters, as mailers write it.
std::string Base64Lines(std::string_view bytes)
{
    const std::string b64 = EncodeBase64(bytes);
    std::string out;
    for (std::size_t i = 0; i < b64.size(); i += 76)
        out += b64.substr(i, 76) + "\r\n";
    return out;
}

// Wherever a word stands in a mail, in whichever set and encoding, the raw-bytes check lets
// every mail through whose parse shows it; and a mail of plain text, in any of the sets
// Japanese mail comes in and in either transfer encoding, that does not hold it is not parsed.
TEST_F(MailFileSearchTest, TheBytesCheckPassesEveryMailTheParseFindsTheWordIn)
{
    const std::string word = "緑色の象"_sj;
    const std::string text = "前文です。\r\n"_sj + word + "を見ました。zebra の件\r\n"_sj;
    const std::string sjis = text;
    const std::string utf8 = Cp932ToUtf8(text);
    const std::string euc = ConvertSjisToEuc(text);
    const std::string jis = ConvertSjisToJisText("前文です。"_sj) + "\r\n" + ConvertSjisToJisText(word + "を見ました。"_sj) +
                            "zebra " + ConvertSjisToJisText("の件"_sj) + "\r\n";
    auto single = [](std::string_view charset, std::string_view encoding, const std::string& body) {
        return "From: a@example.jp\r\nTo: b@example.jp\r\nSubject: s\r\nMIME-Version: 1.0\r\n"
               "Content-Type: text/plain; charset=" + std::string(charset) + "\r\nContent-Transfer-Encoding: " +
               std::string(encoding) + "\r\n\r\n" + body;
    };
    auto head = [](const std::string& fields) { return "From: a@example.jp\r\n" + fields + "Subject: s\r\n"; };
    auto page = [&](std::string_view charset, std::string_view encoding, const std::string& body) {
        return head("To: b@example.jp\r\n") + "Content-Type: text/html; charset=" + std::string(charset) +
               "\r\nContent-Transfer-Encoding: " + std::string(encoding) + "\r\n\r\n" + body;
    };
    const std::string u8word = Cp932ToUtf8(word);
    const std::string u8half1 = Cp932ToUtf8("緑色"_sj), u8half2 = Cp932ToUtf8("の象"_sj);
    auto mixed = [&](const std::string& parts) {
        return head("To: b@example.jp\r\n") + "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\npreamble\r\n" +
               parts + "--outer--\r\nepilogue\r\n";
    };
    auto part = [](std::string_view type, std::string_view encoding, const std::string& body) {
        return "--outer\r\nContent-Type: " + std::string(type) + "\r\nContent-Transfer-Encoding: " +
               std::string(encoding) + "\r\n\r\n" + body + "\r\n";
    };
    struct Case {
        const char* where;
        std::string mail;
        bool shown;   // the parse finds the word (the fixture holds it where it is shown)
        bool plain;   // a word it does not hold needs no parse
    } cases[] = {
        {"Shift_JIS 8bit", single("Shift_JIS", "8bit", sjis), true, true},
        {"UTF-8 8bit", single("UTF-8", "8bit", utf8), true, true},
        {"EUC-JP 8bit", single("EUC-JP", "8bit", euc), true, true},
        // A type that runs on past the one before it: read whole, not as the other.
        {"flowed EUC-JP after EUC-JP", single("EUC-JP; format=flowed; delsp=yes", "8bit",
                                              ConvertSjisToEuc("前文です。\r\n緑色 \r\nの象を見ました。\r\n"_sj)),
         true, true},
        {"ISO-2022-JP 7bit", single("ISO-2022-JP", "7bit", jis), true, true},
        {"no set, UTF-8 bytes", head("To: b@example.jp\r\n") + "\r\n" + utf8, true, true},
        {"no set, Shift-JIS bytes", head("To: b@example.jp\r\n") + "\r\n" + sjis, true, true},
        {"Shift_JIS base64", single("Shift_JIS", "base64", Base64Lines(sjis)), true, true},
        {"UTF-8 base64", single("UTF-8", "base64", Base64Lines(utf8)), true, true},
        {"EUC-JP base64", single("EUC-JP", "base64", Base64Lines(euc)), true, true},
        {"ISO-2022-JP base64", single("ISO-2022-JP", "base64", Base64Lines(jis)), true, true},
        {"UTF-8 quoted-printable", single("UTF-8", "quoted-printable", EncodeQuotedPrintable(utf8)), true, true},
        {"ISO-2022-JP quoted-printable", single("ISO-2022-JP", "quoted-printable", EncodeQuotedPrintable(jis)), true,
         true},
        {"a soft break inside the word", single("UTF-8", "quoted-printable",
                                                "=E7=B7=91=E8=89=B2=\r\n=E3=81=AE=E8=B1=A1 zeb=\r\nra\r\n"), true, true},
        {"a redundant escape inside the word", single("ISO-2022-JP", "7bit",
                                                      ConvertSjisToJisText("緑色"_sj) + ConvertSjisToJisText("の象"_sj) +
                                                          "\r\n"), true, true},
        // The readers drop a pair that is no character, and a lone escape.
        {"a pair of blanks inside the run", single("ISO-2022-JP", "7bit", "\x1b$BNP?'  $N>]\x1b(B\r\n"), true, true},
        {"a lone escape inside the word", single("Shift_JIS", "8bit", "緑色\x1bの象\r\n"_sj), true, true},
        {"a run across a line break in base64", single("ISO-2022-JP", "base64", Base64Lines("\x1b$BNP?'\r\n$N>]\x1b(B\r\n")),
         true, true},
        {"an encoded word in a 7bit text", single("us-ascii", "7bit", "see =?UTF-8?B?" + EncodeBase64(u8word) + "?=\r\n"),
         true, true},
        {"To as ISO-2022-JP", head("To: =?ISO-2022-JP?B?" + EncodeJisBase64(word) + "?= <b@example.jp>\r\n") + "\r\nx\r\n",
         true, true},
        {"To folded between two encoded words",
         head("To: =?UTF-8?B?" + EncodeBase64(u8half1) + "?=\r\n =?UTF-8?B?" + EncodeBase64(u8half2) +
              "?= <b@example.jp>\r\n") + "\r\nx\r\n", true, true},
        {"To as raw UTF-8", head("To: " + u8word + " <b@example.jp>\r\n") + "\r\nx\r\n", true, true},
        {"Cc as raw Shift-JIS", head("To: b@example.jp\r\nCc: " + word + " <c@example.jp>\r\n") + "\r\nx\r\n", true, true},
        {"Subject as UTF-8", "From: a@example.jp\r\nTo: b@example.jp\r\nSubject: =?UTF-8?B?" + EncodeBase64(u8word) +
                                 "?=\r\n\r\nx\r\n", false, true},
        {"Subject as ISO-2022-JP", "From: a@example.jp\r\nTo: b@example.jp\r\nSubject: =?ISO-2022-JP?B?" +
                                       EncodeJisBase64(word) + "?=\r\n\r\nx\r\n", false, true},
        {"From's name", "From: =?UTF-8?B?" + EncodeBase64(u8word) + "?= <a@example.jp>\r\nTo: b@example.jp\r\n\r\nx\r\n",
         false, true},
        {"a mail of mixed sets", mixed(part("text/plain; charset=ISO-2022-JP", "7bit", ConvertSjisToJisText("前文"_sj)) +
                                       part("text/plain; charset=UTF-8", "base64", Base64Lines(utf8)) +
                                       part("text/plain; charset=Shift_JIS", "quoted-printable", "=82=A0")),
         true, true},
        {"nested alternative", mixed("--outer\r\nContent-Type: multipart/alternative; boundary=\"in\"\r\n\r\n--in\r\n"
                                     "Content-Type: text/plain; charset=EUC-JP\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                                     Base64Lines(euc) + "--in\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n<p>" +
                                     utf8 + "</p>\r\n--in--\r\n"),
         true, true},
        // The parse ends a line at a lone CR, and reads a type by what stands before its slash.
        {"a lone CR after a boundary", mixed("--outer\rContent-Type: text/plain; charset=UTF-8\r\n"
                                             "Content-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(utf8)),
         true, false},
        {"a multipart without its subtype",
         head("To: b@example.jp\r\n") + "Content-Type: multipart;/mixed; boundary=b\r\n\r\n--b\r\n"
             "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
             Base64Lines(utf8) + "--b--\r\n",
         true, true},
        {"an attachment's name",
         mixed(part("text/plain", "7bit", "see the file") +
               part("application/octet-stream; name=\"=?UTF-8?B?" + EncodeBase64(u8word + ".txt") + "?=\"", "base64",
                    Base64Lines("data"))),
         false, true},
        {"an HTML part", head("To: b@example.jp\r\n") + "Content-Type: text/html; charset=UTF-8\r\n\r\n<p>" + u8half1 +
                             "<b>" + u8half2 + "</b> ze<i>bra</i></p>\r\n", true, true},
        {"a text that begins as HTML", single("UTF-8", "8bit", "<html><body>" + u8half1 + "<b>" + u8half2 +
                                                                  "</b></body></html>\r\n"), true, true},
        {"Shift_JIS HTML, a tag across a line", single("Shift_JIS", "8bit", "<html><body>緑色<span\r\nclass=x>"
                                                                                "の象</span> ze<b>bra</b>の件</body></html>\r\n"_sj),
         true, true},
        {"EUC-JP HTML", page("EUC-JP", "8bit", ConvertSjisToEuc("<p>緑色<b>の象</b>を見ました</p>\r\n"_sj)), true, true},
        {"ISO-2022-JP HTML", page("ISO-2022-JP", "7bit", "<p>" + ConvertSjisToJisText("緑色"_sj) + "<b>" +
                                                               ConvertSjisToJisText("の象"_sj) + "</b></p>\r\n"), true, true},
        {"base64 HTML", page("UTF-8", "base64", Base64Lines("<html><p>" + u8half1 + "<b>" + u8half2 + "</b></p>\r\n")),
         true, true},
        {"quoted-printable HTML, a soft break inside a tag and a word",
         page("UTF-8", "quoted-printable", "<p>=E7=B7=91=E8=89=B2<b =\r\nclass=3D\"x\">=E3=81=AE=\r\n=E8=B1=A1</b></p>\r\n"),
         true, true},
        {"HTML beside its text", mixed(part("text/plain; charset=UTF-8", "8bit", "x") +
                                       part("text/html; charset=Shift_JIS", "8bit", "<p>緑色<b>の象</b></p>"_sj)),
         false, true},
        // The search drops a line's CR, whether written or given by a reference.
        {"a CR inside the word in base64", single("Shift_JIS", "base64", Base64Lines("緑色\rの象\r\n"_sj)), true, true},
        {"a CR inside the word in quoted-printable",
         single("UTF-8", "quoted-printable", "=E7=B7=91=E8=89=B2=0D=E3=81=AE=E8=B1=A1\r\n"), true, true},
        {"a CR inside the word in base64 HTML", page("UTF-8", "base64", Base64Lines("<p>" + u8half1 + "\r" + u8half2 + "</p>")),
         true, true},
        {"a CR ending a flowed line in quoted-printable",
         single("Shift_JIS; format=flowed; delsp=yes", "quoted-printable", "=97=CE =0D =90F=82=CC=8F=DB\r\n"), true, true},
        {"a CR inside the word in an 8bit page", page("Shift_JIS", "8bit", "<p>緑色\rの象</p>\r\n"_sj), false, true},
        {"a CR inside an encoded word of a 7bit text",
         single("us-ascii", "7bit", "see =?UTF-8?B?" + EncodeBase64(u8half1 + "\r" + u8half2) + "?=\r\n"), true, true},
        {"a CR inside an encoded word of a 7bit HTML part",
         page("us-ascii", "7bit", "<p>=?UTF-8?B?" + EncodeBase64(u8half1 + "\r" + u8half2) + "?=</p>\r\n"), true, true},
        {"a reference to a CR inside the word", page("UTF-8", "8bit", "<p>" + u8half1 + "&#13;" + u8half2 + "</p>\r\n"),
         true, true},
        // The search drops a line's CRs: one a transfer encoding writes inside the word too.
        {"a CR in quoted-printable inside the word", single("Shift_JIS", "quoted-printable",
                                                            "=97=CE=90F=0D=82=CC=8F=DB zebra\r\n"), true, true},
        {"a CR in base64 inside the word", single("UTF-8", "base64", Base64Lines(u8half1 + "\r" + u8half2 + "\r\n")), true,
         true},
        {"a CR in quoted-printable HTML inside the word",
         page("UTF-8", "quoted-printable", "<p>=E7=B7=91=E8=89=B2=0D=E3=81=AE=E8=B1=A1</p>\r\n"), true, true},
        // A tag after the first byte of the word, and a reference to its first character after
        // one to another character of the same last byte.
        {"a tag inside the first character", page("Shift_JIS", "8bit", std::string("<p>\x97<b></b>\xCE") + "色の象</p>\r\n"_sj), true, true},
        // References alike but for their last digit, and one that runs on without its ';'
        // after the same one with it.
        {"references alike but for their last digit",
         page("UTF-8", "8bit", "<p>&#032208;&#032209;" + Cp932ToUtf8("色の象"_sj) + "</p>\r\n"), true, true},
        {"a reference without its ';' after the same with it",
         page("UTF-8", "8bit", "<p>&#x7DD1;x &#x7DD1" + Cp932ToUtf8("色の象"_sj) + "</p>\r\n"), true, true},
        {"references that share a last byte", page("UTF-8", "8bit", "<p>&#xD1;&#x7DD1;" + Cp932ToUtf8("色の象"_sj) +
                                                                      " &#xD1;</p>\r\n"), true, true},
        // A run of pairs left open at a line's end: read as header text, the next line is ASCII.
        {"an ISO-2022-JP run open across a line of HTML", page("ISO-2022-JP", "7bit", "<p>\x1b$BNP?'\r\nzebra</p>\r\n"),
         false, true},
        {"a word in a style", single("UTF-8", "8bit", "<html><style>" + u8word + "</style>x</html>\r\n"), false, true},
        // Flowed lines of HTML are not joined: a line that begins with '>' ends a tag, no quote.
        {"HTML marked flowed", page("UTF-8; format=flowed", "8bit", "<p>" + u8half1 + "<i\r\n>" + u8half2 + " </p>\r\n"),
         true, true},
        {"a flowed line broken inside the word", single("Shift_JIS; format=flowed; delsp=yes", "8bit",
                                                       "前文です。\r\n緑色 \r\nの象を見ました。 \r\n\r\n"_sj),
         true, true},
        {"flowed, a space-stuffed line", single("UTF-8; format=flowed; delsp=yes", "8bit",
                                                u8half1 + " \r\n " + u8half2 + "\r\n"), true, true},
        {"flowed quoted-printable", single("UTF-8; format=flowed; delsp=yes", "quoted-printable",
                                           "=E7=B7=91=E8=89=B2 \r\n=E3=81=AE=E8=B1=A1\r\n"), true, true},
        {"flowed ISO-2022-JP", single("ISO-2022-JP; format=flowed; delsp=yes", "7bit",
                                      ConvertSjisToJisText("緑色"_sj) + " \r\n" + ConvertSjisToJisText("の象"_sj) + "\r\n"),
         true, true},
        // A blank or a tab before the colon of a field, as old gateways write it.
        {"Content-Transfer-Encoding with a blank before its colon",
         head("To: b@example.jp\r\n") + "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding : base64\r\n\r\n" +
             Base64Lines(utf8), true, true},
        {"Content-Type with a tab before its colon",
         head("To: b@example.jp\r\n") + "Content-Type\t: text/plain; charset=euc-jp\r\n\r\n" + euc, true, true},
        {"Content-Type with a blank before its colon in a part",
         mixed("--outer\r\nContent-Type : text/plain; charset=UTF-8\r\nContent-Transfer-Encoding  : quoted-printable\r\n\r\n" +
               EncodeQuotedPrintable(utf8) + "\r\n"), true, true},
        {"To with a blank before its colon", head("To : =?ISO-2022-JP?B?" + EncodeJisBase64(word) + "?= <b@example.jp>\r\n") +
                                                 "\r\nx\r\n", true, true},
        {"Cc with a tab before its colon", head("To: b@example.jp\r\nCc\t: =?UTF-8?B?" + EncodeBase64(u8word) +
                                                "?= <c@example.jp>\r\n") + "\r\nx\r\n", true, true},
        // Field names in any case, read as the parse reads them.
        {"fields named in capitals and in small letters",
         "From: a@example.jp\r\nCC: =?UTF-8?B?" + EncodeBase64(u8half1) + "?= <c@example.jp>\r\nSubject: s\r\n"
         "CONTENT-TYPE: text/plain; charset=UTF-8\r\ncontent-transfer-encoding: BASE64\r\n\r\n" + Base64Lines(utf8),
         true, true},
        // An escape inside a character joins its bytes again; a word runs on from JIS into
        // raw Shift-JIS; an encoded word of another set carries ISO-2022-JP, which the text's
        // runs are converted from; a boundary is named in a text, not in a header.
        {"an escape inside a character", single("Shift_JIS", "7bit", std::string("緑色"_sj) + "\x82\x1b\xcc" + "象を見ました\r\n"_sj), true, false},
        {"a word from JIS into raw Shift-JIS", single("ISO-2022-JP", "7bit", ConvertSjisToJisText("緑色"_sj) + "の象\r\n"_sj),
         true, true},
        {"the same in an 8bit text", single("Shift_JIS", "8bit", ConvertSjisToJisText("緑色"_sj) + "の象\r\n"_sj), true, true},
        {"ISO-2022-JP in a UTF-8 encoded word", single("us-ascii", "7bit", "see =?UTF-8?B?" + EncodeBase64(jis) + "?=\r\n"),
         true, true},
        {"raw escapes in an EUC-JP Q word", single("ISO-2022-JP", "7bit", "see =?EUC-JP?Q?" +
                                                   ConvertSjisToJisText(word + "の件"_sj) + "?=\r\n"), true, true},
        {"raw escapes in an EUC-JP B word of a 7bit HTML part",
         head("To: b@example.jp\r\n") + "Content-Type: text/html\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
             "see =?EUC-JP?B?" + EncodeBase64(ConvertSjisToJisText(word + "を見ました。"_sj)) + "?=\r\n<p>x</p>\r\n",
         true, true},
        // A page's lines are passed, and those of the text after it read.
        {"an encoded word in a text after an ISO-2022-JP page",
         mixed(part("text/html; charset=ISO-2022-JP", "7bit", "<p>" + ConvertSjisToJisText("前文"_sj) + "</p>") +
               part("text/plain; charset=us-ascii", "7bit", "see =?UTF-8?B?" + EncodeBase64(u8word) + "?=")),
         true, true},
        {"a boundary named in a text", mixed(part("text/plain; charset=UTF-8", "8bit",
                                                  "Content-Type: multipart/mixed; boundary=\"in\"\r\n\r\n--in\r\n"
                                                  "Content-Type: text/plain; charset=Shift_JIS\r\n\r\n" + utf8 + "--in--\r\n")),
         true, true},
        {"a set iconv reads", single("GB2312", "8bit", "\xCF\xF3\r\n"), false, false},
        {"a cut base64 line", single("UTF-8", "base64", Base64Lines(utf8).substr(0, 50) + "\r\n"), true, true},
        {"an empty mail", "", false, true},
    };
    const std::string gb2312Elephant = "象"_sj;   // CF F3 in GB2312
    const std::vector<std::string> absent = {"赤い象"_sj, "giraffe", "GIRAFFE"};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const std::string path = Write(Format("t%d.eml", n++), c.mail);
        EXPECT_EQ(ParseFinds(path, Contains(word)), c.shown);
        for (const std::string& w : std::vector<std::string>{word, "緑色"_sj, "ZEBRA", "zebra", gb2312Elephant, "の件"_sj}) {
            if (ParseFinds(path, Contains(w))) {
                EXPECT_TRUE(MailMayHoldWord(c.mail, Contains(w))) << Cp932ToUtf8(w);
            }
        }
        for (const std::string& w : absent) {
            ASSERT_FALSE(ParseFinds(path, Contains(w)));
            if (c.plain) {
                EXPECT_FALSE(MailMayHoldWord(c.mail, Contains(w))) << Cp932ToUtf8(w);
            }
        }
    }
}

// The mail as a C string, for the report of a miss.
std::string Escaped(std::string_view bytes)
{
    std::string out;
    for (const unsigned char c : bytes)
        out += c == '\n' ? std::string("\\n\n") : c == '\r' ? std::string("\\r")
               : c == '\\' || c == '"' ? std::string("\\") + static_cast<char>(c)
               : c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : Format("\\x%02X", c);
    return out;
}

TEST_F(MailFileSearchTest, RandomMailsTheParseFindsAWordInAllPassTheBytesCheck)
{
    const std::vector<std::string> words = {
        "緑色の象"_sj, "色の"_sj, "象"_sj, "会議"_sj, "予約"_sj, "zebra", "ZEBRA", "表示"_sj, "ポート"_sj, "ァイ"_sj,
        "の件"_sj, "見ました"_sj, "前文"_sj, "words", "赤い象"_sj, "giraffe",
    };
    std::vector<SearchPattern> patterns;
    for (const std::string& w : words)
        patterns.push_back(Contains(w));
    // BRL_RANDOM_MAILS="SEED COUNT" tries other mails than the suite's, as a change of the
    // check asks for.
    unsigned seed = 20261217;
    int count = 4000;
    if (const char* other = std::getenv("BRL_RANDOM_MAILS"))
        std::sscanf(other, "%u %d", &seed, &count);
    test::RandomMail maker(seed);
    int misses = 0;
    int found = 0;
    for (int n = 0; n < count && misses < 10; ++n) {
        const std::string mail = maker.Mail();
        const std::string path = Write("r.eml", mail);
        CMailEntry entry;
        std::string text;
        if (!ParseMailSearchText(path, entry, text))
            continue;
        for (std::size_t w = 0; w < words.size(); ++w) {
            FileHit hit;
            const SearchPattern& p = patterns[w];
            if (!p.Matches(entry.m_ccLine) && !p.Matches(entry.m_toLine) && !SearchTextLines(text, p, hit))
                continue;
            ++found;
            // Read whole, and in pieces of a few bytes, cut anywhere, with its attachments left out.
            const std::size_t piece = 1 + static_cast<std::size_t>(n % 61);
            if (!MailMayHoldWord(mail, p) || !MailFileMayHoldWord(path, p, piece)) {
                ++misses;
                ADD_FAILURE() << "mail " << n << ", word " << Cp932ToUtf8(words[w]) << ", pieces of " << piece << ":\n"
                              << Escaped(mail);
            }
        }
    }
    // The mails hold the words often enough to try the check.
    EXPECT_GT(found, count);
}

// The fuzz target's corpus (seeds and every find of scripts/fuzz.sh search_check_fuzz): a mail
// whose parse finds the word passes the check, read whole and in pieces.
TEST_F(MailFileSearchTest, TheSearchCheckCorpusPassesEveryMailTheParseFindsTheWordIn)
{
    const std::string folder = test::TestDataDir() + "/search/corpus";
    std::vector<std::string> names;
    ASSERT_TRUE(ListDirectory(folder, names));
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names)
        EXPECT_EQ(fuzz::RunSearchInput(test::ReadFileBytes(folder + "/" + name), home.Root()), "") << name;
}

// Newsletters of HTML (and some flowed text), in every set and transfer encoding, that do not
// show the word, though their links and references name it: the check sends none of them to
// the parse.
TEST_F(MailFileSearchTest, HtmlAndFlowedMailsThatDoNotShowTheWordAreNotParsed)
{
    std::mt19937 rng(128);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const std::string sentences[] = {
        "いつもご利用いただきありがとうございます。"_sj, "今月のおすすめ商品をご紹介します。"_sj,
        "セール期間は今週末までです。"_sj, "配信停止はこちらから"_sj, "象牙色のバッグ"_sj, "緑茶の季節"_sj,
    };
    auto html = [&] {
        std::string page = "<!DOCTYPE html><html><head><title>zebracorn 緑色の象</title>\r\n"
                           "<style>p { color: #333; }</style></head><body>\r\n"_sj;
        for (int n = 3 + pick(8); n > 0; --n)
            page += "<table><tr><td><a href=\"https://example.jp/zebracorn?id=" + std::to_string(pick(999)) + "\">" +
                    sentences[pick(6)] + "</a>&nbsp;&amp;&#169;&#x7DD1;</td></tr></table>\r\n";
        // In ISO-2022-JP the pairs of the alt text hold a '>' of their own.
        return page + "<img alt=\"緑色の象\" src=\"https://example.jp/zebracorn.png\"></body></html>\r\n"_sj;
    };
    auto flowedText = [&] {
        std::string text;
        for (int n = 3 + pick(8); n > 0; --n)
            text += sentences[pick(6)] + " \r\n"_sj + sentences[pick(6)] + "\r\n";
        return text;
    };
    auto mail = [](const std::string& type, const std::string& encoding, const std::string& body) {
        return "From: news@example.jp\r\nTo: user@example.jp\r\nSubject: =?UTF-8?B?5paw552A?=\r\nMIME-Version: 1.0\r\n"
               "Content-Type: " + type + "\r\nContent-Transfer-Encoding: " + encoding + "\r\n\r\n" + body;
    };
    int mails = 0;
    int passed = 0;
    for (int n = 0; n < 60; ++n) {
        const std::string page = html();
        const std::string forms[] = {
            mail("text/html; charset=Shift_JIS", "8bit", page),
            mail("text/html; charset=UTF-8", "8bit", Cp932ToUtf8(page)),
            mail("text/html; charset=UTF-8", "base64", Base64Lines(Cp932ToUtf8(page))),
            mail("text/html; charset=UTF-8", "quoted-printable", EncodeQuotedPrintable(Cp932ToUtf8(page))),
            mail("text/html; charset=ISO-2022-JP", "7bit", ConvertSjisToJisText(page)),
            mail("text/html; charset=EUC-JP", "8bit", ConvertSjisToEuc(page)),
            mail("multipart/alternative; boundary=\"a\"", "7bit",
                 "--a\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                     Base64Lines(Cp932ToUtf8(flowedText())) + "--a\r\nContent-Type: text/html; charset=UTF-8\r\n"
                     "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + EncodeQuotedPrintable(Cp932ToUtf8(page)) +
                     "\r\n--a--\r\n"),
            mail("text/plain; charset=UTF-8; format=flowed; delsp=yes", "8bit", Cp932ToUtf8(flowedText())),
            mail("text/plain; charset=ISO-2022-JP; format=flowed", "7bit", ConvertSjisToJisText(flowedText())),
        };
        for (const std::string& form : forms) {
            ++mails;
            for (const std::string word : {"zebracorn"_sj, "緑色の象"_sj, "象牙の象"_sj}) {
                const SearchPattern pattern = Contains(word);
                if (MailMayHoldWord(form, pattern)) {
                    ++passed;
                    EXPECT_TRUE(ParseFinds(Write("h.eml", form), pattern)) << Cp932ToUtf8(word) << ":\n" << Escaped(form);
                }
            }
        }
    }
    EXPECT_EQ(passed, 0) << "of " << mails << " mails";
}

TEST_F(MailFileSearchTest, TheSearchSavesNoAttachment)
{
    const std::string mail = "Subject: a\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                             "Content-Type: text/plain\r\n\r\nsee the file\r\n--b\r\n"
                             "Content-Type: application/pdf; name=\"doc.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
                             "\r\n" + EncodeBase64("%PDF-1.4 data") + "\r\n--b--\r\n";
    const std::string path = Write("a.eml", mail);
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(home.Root());
    FileHit hit;
    const bool found = SearchItemFile(path, Contains("file"), 0, {}, hit);
    std::filesystem::current_path(here);
    EXPECT_TRUE(found);
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Root()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(MailFileSearchTest, AnItemIsSearchedInCcFromAndBodyOrItsForwardedMail)
{
    const std::string forwarded = Write("fwd.eml", "Subject: f\r\n\r\nforwarded text\r\n");
    const std::string plain = Write("plain.txt", "item");
    const std::string withForward = Write("forward.txt", "item");
    ItemFileReader reader = [&](const std::string& path, CMailItem& item) {
        item.m_cc = "cc@example.jp";
        item.m_from = "Sender <from@example.jp>";
        item.m_body = "first\r\nbody text\r\n";
        if (path == withForward)
            item.m_forward = forwarded;
        return true;
    };
    struct Case {
        std::string path;
        std::string word;
        bool found;
        int line;
    } cases[] = {
        {plain, "cc@", true, kHitInCc},
        {plain, "from@", true, kHitInFrom},
        {plain, "body", true, 1},
        {withForward, "forwarded", true, 0},   // the mail's text replaces the item's body
        {withForward, "body", false, 0},
    };
    for (const Case& c : cases) {
        FileHit hit;
        EXPECT_EQ(SearchItemFile(c.path, Contains(c.word), 1034, reader, hit), c.found) << c.word;
        if (c.found) {
            EXPECT_EQ(hit.line, c.line) << c.word;
        }
    }
    FileHit hit;
    // Without a reader item files hold nothing.
    EXPECT_FALSE(SearchItemFile(plain, Contains("body"), 1034, {}, hit));
}

// The most the heap held beyond what it held before, while `run` ran.
template <typename Run>
std::int64_t HeapHeldBy(Run run)
{
    const std::int64_t before = g_heapLive.load();
    g_heapPeak = before;
    run();
    return g_heapPeak.load() - before;
}

// A search for "needle" on `threads` threads within `budget`.
RowFilesResult SearchRows(const std::vector<RowFile>& files, int threads, std::uint64_t budget)
{
    std::atomic<bool> cancel{false};
    return SearchRowFiles(files, Contains("needle"), {}, cancel, nullptr, threads, budget);
}

// Large mails searched on many threads hold about the search's budget at once, counted on the
// heap: each mail whose bytes hold the word (in an attachment, which the parse does not show)
// is read, checked and parsed; one larger than the whole budget is searched alone; the hit is
// still the first in row order.
TEST_F(MailFileSearchTest, ASearchOfLargeMailsHoldsItsBudgetAtMost)
{
    constexpr std::uint64_t kBudget = std::uint64_t{24} << 20;
    std::mt19937 rng(3);
    auto mail = [&](std::size_t bytes, std::string_view text) {
        std::string attachment(bytes, 'x');
        for (char& c : attachment)
            c = static_cast<char>('a' + rng() % 26);
        attachment.replace(attachment.size() / 2, 6, "needle");
        return "Subject: big\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
               "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
               Base64Lines(std::string(bytes / 2, 'y') + "\r\n" + std::string(text) + "\r\n") +
               "--b\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
               attachment + "\r\n--b\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n<p>" + std::string(bytes / 4, 'z') +
               "</p>\r\n--b--\r\n";
    };
    std::vector<RowFile> files;
    for (int i = 0; i < 40; ++i) {
        const std::size_t bytes = (i == 7 ? std::size_t{6} : std::size_t{2}) << 20;
        files.push_back({i, Write(Format("big%02d.eml", i), mail(bytes, i == 39 ? "the needle" : "hay")), 0});
    }
    RowFilesResult result;
    const std::int64_t held = HeapHeldBy([&] { result = SearchRows(files, 24, kBudget); });
    EXPECT_EQ(result.index, 39);
    // The budget, or the largest mail alone, whose parse holds up to three times its size; and
    // what each thread keeps between its mails (its small buffers and tables).
    const auto largest = static_cast<std::int64_t>(GetFileSize(files[7].path));
    ASSERT_GT(3 * largest, static_cast<std::int64_t>(kBudget));
    EXPECT_LE(held, std::max(static_cast<std::int64_t>(kBudget), 3 * largest) + (std::int64_t{4} << 20))
        << held / 1024 << " KB";
}

// A large mail is checked holding a piece of it and the rest without its attachments: one
// whose texts are larger than the check holds is parsed, and found, within the budget; one
// large by its attachment is checked and passed over.
TEST_F(MailFileSearchTest, ALargeMailWhoseTextsOutgrowTheCheckIsParsedWithinTheBudget)
{
    constexpr std::uint64_t kBudget = std::uint64_t{48} << 20;
    std::string lines;
    for (int n = 0; lines.size() < (std::size_t{9} << 20); ++n)
        lines += Format("line %d of a long report, nothing to see\r\n", n);
    const std::string head = "Subject: big\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n";
    const std::string attachment = head + "Content-Type: text/plain\r\n\r\nsee the file\r\n--b\r\n"
                                   "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                                   Base64Lines(lines + "needle\r\n") + "--b--\r\n";
    const std::string report = head + "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                               Base64Lines(lines + "the needle\r\n") + "--b--\r\n";
    const std::vector<RowFile> files = {{0, Write("attachment.eml", attachment), 0}, {1, Write("report.eml", report), 0}};
    RowFilesResult result;
    const std::int64_t held = HeapHeldBy([&] { result = SearchRows(files, 4, kBudget); });
    ASSERT_EQ(result.index, 1);
    EXPECT_EQ(result.hit.line, static_cast<int>(std::count(lines.begin(), lines.end(), '\n')));
    EXPECT_LE(held, std::max(static_cast<std::int64_t>(kBudget), 3 * static_cast<std::int64_t>(report.size())) +
                        (std::int64_t{4} << 20))
        << held / 1024 << " KB";
}

// Mails each larger than the whole budget, large by their attachments, are checked holding a
// piece of each: a search of them holds no more than its budget, and finds the mail after them.
TEST_F(MailFileSearchTest, MailsLargerThanTheBudgetAreCheckedWithinIt)
{
    constexpr std::uint64_t kBudget = std::uint64_t{12} << 20;
    std::mt19937 rng(5);
    std::string data(std::size_t{15} << 20, '\0');
    for (char& c : data)
        c = static_cast<char>(1 + rng() % 255);   // the encoder stops at a NUL
    const std::string attachment = Base64Lines(data);
    data = {};
    std::vector<RowFile> files;
    for (int i = 0; i < 3; ++i)
        files.push_back({i, Write(Format("large%d.eml", i),
                                  "Subject: large\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                                  "Content-Type: text/plain; charset=UTF-8\r\n\r\nthe photos\r\n--b\r\n"
                                  "Content-Type: image/jpeg; name=\"a.jpg\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                                      attachment + "--b--\r\n"),
                         0});
    files.push_back({3, Write("small.eml", "Subject: small\r\n\r\nthe needle\r\n"), 0});
    ASSERT_GT(GetFileSize(files[0].path), static_cast<std::int64_t>(kBudget) + (std::int64_t{4} << 20));
    RowFilesResult result;
    const std::int64_t held = HeapHeldBy([&] { result = SearchRows(files, 24, kBudget); });
    EXPECT_EQ(result.index, 3);
    EXPECT_LE(held, static_cast<std::int64_t>(kBudget) + (std::int64_t{4} << 20)) << held / 1024 << " KB";
}

// A large mail is read in pieces: a word whose bytes a piece's end cuts is found, in a text
// after an attachment whose body the check left out, whatever the encoding cuts there; a word
// a mail does not hold still keeps it from the parse.
TEST_F(MailFileSearchTest, AWordAcrossTwoPiecesOfALargeMailIsFound)
{
    const std::string word = "緑色の象"_sj;
    const std::string u8word = Cp932ToUtf8(word);
    std::mt19937 rng(7);
    std::string data(std::size_t{150} << 10, '\0');
    for (char& c : data)
        c = static_cast<char>(1 + rng() % 255);   // the encoder stops at a NUL
    // The attachment's base64 holds "zebracorn" as its letters in one row.
    const std::string letters = DecodeBase64Lines("zebracornAAA");
    data.replace(3000, letters.size(), letters);
    const std::string attachment = Base64Lines(data);
    auto mail = [&](const std::string& text) {
        return "From: a@example.jp\r\nTo: b@example.jp\r\nSubject: s\r\n"
               "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
               "Content-Type: application/pdf; name=\"a.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
               attachment + "--b\r\n" + text + "\r\n--b--\r\n";
    };
    auto text = [](std::string_view type, std::string_view encoding, const std::string& body) {
        return "Content-Type: " + std::string(type) + "\r\nContent-Transfer-Encoding: " + std::string(encoding) +
               "\r\n\r\n" + body;
    };
    struct Case {
        const char* where;
        std::string mail;
        std::string cutAfter;   // the piece ends after the first of these bytes past the attachment
        std::string word;
    } cases[] = {
        {"inside an ISO-2022-JP escape", mail(text("text/plain; charset=ISO-2022-JP", "7bit",
                                                   "x " + ConvertSjisToJisText(word) + "\r\n")),
         "\x1b$", word},
        {"inside a base64 quartet", mail(text("text/plain; charset=UTF-8", "base64", Base64Lines("x" + u8word))),
         EncodeBase64("x" + u8word).substr(0, 6), word},
        {"inside a quoted-printable soft break",
         mail(text("text/plain; charset=UTF-8", "quoted-printable", "=E7=B7=91=E8=89=B2=\r\n=E3=81=AE=E8=B1=A1")),
         "=E8=89=B2=", word},
        {"inside a character of two bytes", mail(text("text/html; charset=Shift_JIS", "8bit", "<p>" + word + "</p>")),
         "<p>\x97\xce\x90", word},
        {"inside the word's letters in the attachment's base64", mail(text("text/plain", "7bit", "x")), "", "zebracorn"},
        {"a text that only looks like an attachment",
         mail(text("text/plain", "7bit", "--fake\r\nContent-Type: application/pdf\r\n\r\nzebracornAAAA\r\n")),
         "zebra", "zebracorn"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const std::string path = Write(Format("p%d.eml", n++), c.mail);
        std::size_t cut = 0;
        if (c.cutAfter.empty()) {
            cut = c.mail.find("zebracorn") + 4;
        } else {
            cut = c.mail.find(c.cutAfter, c.mail.find(attachment) + attachment.size());
            ASSERT_NE(cut, std::string::npos);
            cut += c.cutAfter.size();
        }
        const bool shown = ParseFinds(path, Contains(c.word));
        // The check holds less than the attachment.
        constexpr std::size_t kKept = std::size_t{16} << 10;
        for (const std::size_t piece : {cut, std::size_t{7}, std::size_t{4096}}) {
            EXPECT_TRUE(MailFileMayHoldWord(path, Contains(c.word), piece, kKept)) << piece;
            EXPECT_FALSE(MailFileMayHoldWord(path, Contains("赤い象"_sj), piece, kKept)) << piece;
        }
        // As the mail read whole gives: its bytes hold the word where it is cut.
        EXPECT_TRUE(MailMayHoldWord(c.mail, Contains(c.word)));
        EXPECT_EQ(shown, c.word == word || c.where[0] == 'a');
    }
}

TEST_F(MailFileSearchTest, ManyFilesOnThreadsGiveTheFirstHitInRowOrder)
{
    std::vector<RowFile> files;
    for (int i = 0; i < 300; ++i) {
        const bool holds = i == 120 || i == 121 || i == 250;
        files.push_back({1000 + i, Write(Format("%03d.eml", i),
                                         Format("Subject: %d\r\n\r\n%s\r\n", i, holds ? "needle" : "hay")),
                         0});
    }
    files[50].path += ".gone";   // vanished during the search: skipped
    std::atomic<bool> cancel{false};
    std::atomic<int> done{0};
    const RowFilesResult result = SearchRowFiles(files, Contains("needle"), {}, cancel, &done, 8);
    ASSERT_EQ(result.index, 120);
    EXPECT_FALSE(result.cancelled);
    EXPECT_GE(done.load(), 121);
    // A cancel before the start finds nothing and says so.
    cancel = true;
    const RowFilesResult stopped = SearchRowFiles(files, Contains("needle"), {}, cancel, nullptr, 4);
    EXPECT_EQ(stopped.index, -1);
    EXPECT_TRUE(stopped.cancelled);
}

} // namespace
} // namespace brl
