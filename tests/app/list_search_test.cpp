// The word search of the lists: refused patterns, cells matched whole or in part, a word found
// in a stored mail's headers or decoded body with its line and byte, item files, and the
// search of many files on several threads where the first hit in row order wins.
#include "app/list_search.h"

#include "core/base64.h"
#include "core/charset.h"
#include "core/mail_records.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/support/sjis_signs.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>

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
        {head + flowed, "zebra", true},
        {head + utf8, "緑色の象"_sj, true},
        {encodedTo, "象の"_sj, true},
        // Raw UTF-8: あ ends in 82, which Shift-JIS would read as a lead byte before the Z.
        {head + "Content-Type: text/plain; charset=utf-8\r\n\r\n\xE3\x81\x82Zebra\r\n", "zEBRA", true},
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
