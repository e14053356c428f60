// The address book's files: vCards written byte for byte and read back (our own cards and
// other programs'), group-list files with the counts the readers take, and the header
// rewrite that never loses the group.
#include "addrlist/address_book.h"

#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/addrlist/addrlist_test_util.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

// Checks that contacts and group lists keep their content on the way to disk and back, using
// golden files, hand-written texts and forced write failures. Each fixture test works in a
// temporary folder of its own, so vCard numbering starts at 0 every time. The tests that write new
// cards start from this record and mark it kContactNew, upon which WriteVcardFile chooses the path
// and stores it in the record; reading back goes through a second record that has only the path.
CContactRecord Yamada()
{
    CContactRecord r;
    r.m_familyName = "山田"_sj;
    r.m_givenName = "太郎"_sj;
    r.m_recipientName = "山田様"_sj;
    r.m_mailAddress = "a@b.jp";
    r.m_note = "a\r\nb";
    r.m_server = "srv";
    r.m_date = "14:05 03/27/2024";
    return r;
}

// home must stay declared before folder, because members are initialised in that order and
// folder's initialiser calls home.Root(). The ASSERT in SetUp keeps a test body from running
// without its folder.
class AddressBookTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CreateDirectories(folder)); }
    std::string Path(const std::string& name) const { return folder + "/" + name; }
    test::TempHome home;
    std::string folder = home.Root() + "/Group";
};

TEST_F(AddressBookTest, ANewEntryIsWrittenAsTheGoldenCardUnderTheFirstFreeNumber)
{
    CContactRecord r = Yamada();
    r.m_flags = kContactNew;
    // The result is 0 although the card is written, so the path and the bytes below are what prove
    // the write.
    EXPECT_EQ(WriteVcardFile(r, folder, nullptr), 0);   // no list to show it in
    EXPECT_EQ(r.m_path, Path("V00000000.vcf"));
    EXPECT_EQ(test::ReadFileBytes(r.m_path), test::ReadFileBytes(test::DataFile("vcard_golden.vcf")));

    // A hidden card keeps its number: the next entry takes 1.
    ASSERT_TRUE(SetHidden(r.m_path, true));
    CContactRecord next = Yamada();
    next.m_flags = kContactNew;
    WriteVcardFile(next, folder, nullptr);
    EXPECT_EQ(next.m_path, Path("V00000001.vcf"));
    // A number freed by a final deletion is taken again.
    ASSERT_TRUE(RemoveFile(r.m_path));
    // Number 0 is free again while 1 is still taken, so the lowest gap is found and not the number
    // after the highest. The call only names a path and creates no file.
    EXPECT_EQ(NextVcardPath(folder), Path("V00000000.vcf"));

    // A run of new cards goes on from where the last one was found, past taken numbers.
    int hint = 0;
    EXPECT_EQ(NextVcardPath(folder, hint), Path("V00000000.vcf"));
    // No file was created for the path just returned, so only the hint keeps 0 from being offered
    // again. The first call moved it past 0; this one skips 1, which the second card holds,
    // returns 2 and leaves the hint at 3.
    EXPECT_EQ(NextVcardPath(folder, hint), Path("V00000002.vcf"));
    EXPECT_EQ(hint, 3);
}

TEST_F(AddressBookTest, TheNoteIsQuotedPrintableWithLowerCaseBytes)
{
    // A CR LF pair becomes =0D=0A in capitals, followed by a soft line break only if more text
    // comes after it. A lone CR or LF is encoded in lower case. Both bytes of 山 (8E 52) are
    // encoded, even though 52 alone would be a plain letter, and '=' becomes =3D while tab, blank
    // and '~' pass unchanged. Each result ends in one CR LF.
    const struct {
        std::string note, encoded;
    } cases[] = {
        {"a\r\nb", "a=0D=0A=\r\nb\r\n"},
        {"a\r\n", "a=0D=0A\r\n"},
        {"x_y", "x=5fy\r\n"},
        {"山"_sj, "=8e=52\r\n"},
        {"1=2\tz ~", "1=3D2\tz ~\r\n"},
        {"a\rb\n", "a=0db=0a\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeNoteQuotedPrintable(c.note), c.encoded) << c.note;
}

TEST_F(AddressBookTest, TheDisplayNameFallsBackToTheNamesAndThenToTheAddress)
{
    // FN takes the display name, then the family and given names joined by a blank, then the
    // address. N ignores the display name and has a semicolon only when there is a given name.
    const struct {
        std::string family, given, display, fn, n;
    } cases[] = {
        {"", "", "", "FN:x@y.jp\r\n", "N:x@y.jp\r\n"},
        {"Fam", "", "", "FN:Fam\r\n", "N:Fam\r\n"},
        {"Fam", "Giv", "", "FN:Fam Giv\r\n", "N:Fam;Giv\r\n"},
        {"Fam", "Giv", "Disp", "FN:Disp\r\n", "N:Fam;Giv\r\n"},
    };
    for (const auto& c : cases) {
        CContactRecord r;
        r.m_familyName = c.family;
        r.m_givenName = c.given;
        r.m_displayName = c.display;
        r.m_mailAddress = "x@y.jp";
        const std::string text = BuildVcardText(r);
        // The leading line break ties the match to the start of a line. Without it, "N:Fam" would
        // also be found inside "FN:Fam".
        EXPECT_NE(text.find("\r\n" + c.fn), std::string::npos) << text;
        EXPECT_NE(text.find("\r\n" + c.n), std::string::npos) << text;
    }
    CContactRecord onlyAddress;
    onlyAddress.m_mailAddress = "x@y.jp";
    BuildVcardText(onlyAddress);
    // Building the text also changes the record: with no name at all, the address is stored as the
    // family name.
    EXPECT_EQ(onlyAddress.m_familyName, "x@y.jp");
}

TEST_F(AddressBookTest, OurCardReadsBackWhole)
{
    CContactRecord r;
    r.m_path = test::DataFile("vcard_golden.vcf");
    // "first" is only the server a record starts with; the card names its own, so "srv" is
    // expected below.
    ASSERT_TRUE(ReadVcardFile(r, "first"));
    EXPECT_EQ(r.m_foreign, 0);
    // The record behind the card has no display name, so this is the family and given name that
    // the writer joined into FN.
    EXPECT_EQ(r.m_displayName, "山田 太郎"_sj);
    EXPECT_EQ(r.m_familyName, "山田"_sj);
    EXPECT_EQ(r.m_givenName, "太郎"_sj);
    EXPECT_EQ(r.m_recipientName, "山田様"_sj);
    EXPECT_EQ(r.m_mailAddress, "a@b.jp");
    EXPECT_EQ(r.m_note, "a\r\nb");
    EXPECT_EQ(r.m_server, "srv");
    EXPECT_EQ(r.m_date, "14:05 03/27/2024");
}

// A field ending in a lone lead byte keeps its line break: the byte is no pair with the CR.
TEST_F(AddressBookTest, ALoneLeadByteAtTheEndOfAFieldKeepsTheLinesApart)
{
    // The lead byte follows ASCII, stands alone, and follows a complete character (82 A0). In each
    // case the next byte in the file is the CR, which a reader pairing bytes blindly would swallow
    // along with the line break.
    for (const std::string nick : {"nick\x82", "\x82", "\x82\xA0\x82"}) {
        CContactRecord r = Yamada();
        r.m_recipientName = nick;
        // 9F is a lead byte too, and the given name is the last part of the N line, so this line
        // ends the same way.
        r.m_givenName = "x\x9F";
        r.m_flags = kContactNew;
        WriteVcardFile(r, folder, nullptr);
        CContactRecord back;
        back.m_path = r.m_path;
        ASSERT_TRUE(ReadVcardFile(back, "first"));
        EXPECT_EQ(back.m_recipientName, nick);
        EXPECT_EQ(back.m_givenName, "x\x9F");
        // The address and the server stand on lines of their own, and they would be lost or
        // altered if a name had run into the next line.
        EXPECT_EQ(back.m_mailAddress, "a@b.jp");
        EXPECT_EQ(back.m_server, "srv");
    }
}

// Only a quoted-printable value continues on the next line: our own card whose names end
// in '=' reads back whole.
TEST_F(AddressBookTest, NamesEndingInEqualsKeepTheLinesAfterThem)
{
    // A trailing '=' is a soft line break in quoted-printable text, but these four fields are
    // written plain, where it is an ordinary character.
    CContactRecord r = Yamada();
    r.m_displayName = "disp=";
    r.m_familyName = "fam=";
    r.m_givenName = "given=";
    r.m_recipientName = "nick=";
    r.m_flags = kContactNew;
    WriteVcardFile(r, folder, nullptr);
    CContactRecord back;
    back.m_path = r.m_path;
    ASSERT_TRUE(ReadVcardFile(back, "first"));
    EXPECT_EQ(back.m_displayName, "disp=");
    EXPECT_EQ(back.m_familyName, "fam=");
    EXPECT_EQ(back.m_givenName, "given=");
    EXPECT_EQ(back.m_recipientName, "nick=");
    EXPECT_EQ(back.m_mailAddress, "a@b.jp");
    // The note is quoted-printable and does contain a soft break after its first line, so
    // continuation has to keep working in the same card.
    EXPECT_EQ(back.m_note, "a\r\nb");
}

TEST_F(AddressBookTest, CardsOfOtherProgramsAreReadAndNeverWritten)
{
    // A card counts as foreign unless it has an X- line. PREF beats INTERNET whatever the order,
    // and an EMAIL with neither gives no address. Names stored as UTF-8 are expected back in
    // Shift-JIS, whether VERSION 3.0 or a CHARSET parameter tells the encoding. The binary case
    // passes its length explicitly because a string built from the bare literal would end at the
    // first NUL.
    const struct {
        const char* name;
        std::string text;
        std::string address, family, display;
        int foreign;
    } cases[] = {
        {"PREF wins over an earlier INTERNET",
         "BEGIN:VCARD\r\nEMAIL;INTERNET:x@a.jp\r\nEMAIL;PREF;INTERNET:y@a.jp\r\nEND:VCARD\r\n", "y@a.jp", "", "", 1},
        {"INTERNET alone", "BEGIN:VCARD\nEMAIL;TYPE=INTERNET:x@a.jp\nEND:VCARD\n", "x@a.jp", "", "", 1},
        // ケ (83 50) before "REF" is no PREF: a type is a word of whole characters.
        {"a Shift-JIS parameter is no type",
         "BEGIN:VCARD\r\nEMAIL;INTERNET:x@a.jp\r\nEMAIL;X-LABEL=\x83\x50REF:y@a.jp\r\nEND:VCARD\r\n", "x@a.jp", "", "", 1},
        {"EMAIL without parameters is not read", "BEGIN:VCARD\nEMAIL:z@a.jp\nEND:VCARD\n", "", "", "", 1},
        {"one X- line makes it ours", "BEGIN:VCARD\nN:F;G;H\nX-MARK-NO:3\nEND:VCARD\n", "", "F", "", 0},
        {"lines after END are not read", "BEGIN:VCARD\nEND:VCARD\nBEGIN:VCARD\nN:Late\nEND:VCARD\n", "", "", "", 1},
        {"UTF-8 of VERSION 3.0",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:\xE5\xB1\xB1\xE7\x94\xB0;\r\nFN:\xE5\xB1\xB1\xE7\x94\xB0\r\n"
         "EMAIL;TYPE=INTERNET,PREF:u@a.jp\r\nEND:VCARD\r\n",
         "u@a.jp", "山田"_sj, "山田"_sj, 1},
        {"UTF-8 named by CHARSET", "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=UTF-8:\xE5\xB1\xB1\nEND:VCARD\n", "", "",
         "山"_sj, 1},
        {"a line longer than 520 bytes", "BEGIN:VCARD\nEMAIL;PREF:" + std::string(600, 'a') + "@x.jp\nEND:VCARD\n",
         std::string(600, 'a') + "@x.jp", "", "", 1},
        {"no BEGIN", "N:Ignored\nEMAIL;PREF:q@a.jp\n", "", "", "", 1},
        {"binary junk", std::string("\0\xff\x81=\n=\n\x82", 9), "", "", "", 1},
    };
    for (const auto& c : cases) {
        const std::string path = Path("other.vcf");
        test::WriteFileBytes(path, c.text);
        CContactRecord r;
        r.m_path = path;
        // Success means that the file could be read, not that it held a card: the junk and the
        // text without BEGIN pass as well. Only the missing file at the end returns false.
        ASSERT_TRUE(ReadVcardFile(r, "srv0")) << c.name;
        EXPECT_EQ(r.m_mailAddress, c.address) << c.name;
        EXPECT_EQ(r.m_familyName, c.family) << c.name;
        EXPECT_EQ(r.m_displayName, c.display) << c.name;
        EXPECT_EQ(r.m_foreign, c.foreign) << c.name;
        if (c.foreign) {
            EXPECT_EQ(r.m_server, "srv0") << c.name;   // the initial value stays
            // The record is changed first so that a write would show in the file. The result 0 is
            // no proof, since a new card written without a list also returns 0; the unchanged
            // bytes are.
            r.m_mailAddress = "changed@a.jp";
            EXPECT_EQ(WriteVcardFile(r, folder, nullptr), 0) << c.name;
            EXPECT_EQ(test::ReadFileBytes(path), c.text) << c.name;
        }
    }
    CContactRecord missing;
    missing.m_path = Path("none.vcf");
    EXPECT_FALSE(ReadVcardFile(missing));
}

TEST_F(AddressBookTest, NoteContinuationLinesAndBrokenQuotedPrintable)
{
    // The note runs over three lines, joined at each soft break. FN is not quoted-printable, so
    // its trailing '=' joins nothing; the line after it belongs to no field and is skipped, and N
    // is still read.
    test::WriteFileBytes(Path("n.vcf"), "BEGIN:VCARD\r\nNOTE;ENCODING=QUOTED-PRINTABLE:one=0D=0A=\r\ntwo=0D=0A=\r\n"
                                        "three\r\nFN:after=\r\nignored continuation\r\nN:Fam\r\nEND:VCARD\r\n");
    CContactRecord r;
    r.m_path = Path("n.vcf");
    ASSERT_TRUE(ReadVcardFile(r));
    EXPECT_EQ(r.m_note, "one\r\ntwo\r\nthree");
    EXPECT_EQ(r.m_familyName, "Fam");

    // "=Z" is no valid hex pair, and the soft breaks after it run on towards the END line. Only a
    // successful read is required; the resulting note is not compared.
    test::WriteFileBytes(Path("b.vcf"), "BEGIN:VCARD\nNOTE;ENCODING=QUOTED-PRINTABLE:=Z=\n=\nEND:VCARD\n");
    r.m_path = Path("b.vcf");
    EXPECT_TRUE(ReadVcardFile(r));   // decoded as well as it goes, no crash

    // A file of 5,000 cards gives its first.
    std::string many;
    // The addresses are numbered so that the result shows which card was taken: m0 is the first,
    // m4999 would be the last.
    for (int i = 0; i < 5000; ++i)
        many += "BEGIN:VCARD\r\nN:N" + std::to_string(i) + "\r\nEMAIL;PREF:m" + std::to_string(i) + "@a.jp\r\nEND:VCARD\r\n";
    test::WriteFileBytes(Path("many.vcf"), many);
    r.m_path = Path("many.vcf");
    ASSERT_TRUE(ReadVcardFile(r));
    EXPECT_EQ(r.m_mailAddress, "m0@a.jp");
}

TEST_F(AddressBookTest, GroupListsAreWrittenAndCountedFromTheirLines)
{
    CContactRecord g;
    g.m_path = Path("group.txt");
    g.m_useCount = 4;
    g.m_mark = 3;
    g.m_server = "srv1";
    g.m_note = "メモ1\r\nメモ2"_sj;
    // Each member is a mark, an address and a name, in the order of the tab-separated fields of
    // its line.
    const std::vector<GroupMember> members = {{"★"_sj, "a@b.jp", "山田様"_sj}, {"", "c@d.jp", "\"x, y\""}};
    ASSERT_TRUE(WriteGroupListFile(g, members));
    // The record never had a count set; the writer takes it from the members it was given.
    EXPECT_EQ(g.m_memberCount, 2);
    EXPECT_EQ(test::ReadFileBytes(g.m_path), test::ReadFileBytes(test::DataFile("group_golden.txt")));

    CContactRecord back;
    back.m_path = g.m_path;
    std::vector<GroupMember> read;
    ASSERT_TRUE(ReadGroupListFile(back, &read));
    EXPECT_EQ(back.m_memberCount, 2);
    EXPECT_EQ(back.m_useCount, 4);
    EXPECT_EQ(back.m_mark, 3);
    EXPECT_EQ(back.m_server, "srv1");
    EXPECT_EQ(back.m_note, g.m_note);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].mark, "★"_sj);
    // The quotation marks belong to the stored name and are not removed on reading.
    EXPECT_EQ(read[1].name, "\"x, y\"");

    // The count comes from the member lines, so a header saying 5 over three lines gives 3. A line
    // needs two tabs to count: "\tb" does not, while the junk line with four counts once. The
    // server ends at the first blank, so "my server" reads as "my". Without a header the server
    // passed in stays, and the text after the empty line is the note.
    const struct {
        const char* name;
        std::string text;
        int members;
        std::string server, note;
    } cases[] = {
        {"a header of 5 with 3 lines", "5 0 -1 0 s\r\n\ta\tA\r\n\tb\tB\r\n\tc\tC\r\n", 3, "s", ""},
        {"a server with a blank", "1 0 -1 0 my server\r\n\ta\tA\r\n", 1, "my", ""},
        {"no header", "\ta\tA\n\tb\n\nnote\n", 1, "first", "note\n"},
        {"empty", "", 0, "first", ""},
        {"binary junk", std::string("\xff\x00\x81\r\n\x01\t\t\t\t\r\n", 12), 1, "first", ""},
    };
    for (const auto& c : cases) {
        test::WriteFileBytes(Path("case.txt"), c.text);
        CContactRecord r;
        r.m_path = Path("case.txt");
        std::vector<GroupMember> rows;
        ASSERT_TRUE(ReadGroupListFile(r, &rows, "first")) << c.name;
        EXPECT_EQ(r.m_memberCount, c.members) << c.name;
        EXPECT_EQ(static_cast<int>(rows.size()), c.members) << c.name;
        EXPECT_EQ(r.m_server, c.server) << c.name;
        EXPECT_EQ(r.m_note, c.note) << c.name;
        // The header reader returns no rows but must arrive at the same count as the full read.
        ASSERT_TRUE(ReadGroupListHeader(r, "first")) << c.name;
        EXPECT_EQ(r.m_memberCount, c.members) << c.name;
    }
}

TEST_F(AddressBookTest, TheHeaderRewriteKeepsTheMembersAndNeverLosesTheGroup)
{
    const std::string path = Path("g.txt");
    // The header claims nine members over two lines, the lines end in a bare LF, and the first
    // mark has blanks around it, so the rewrite has something to correct and something to
    // preserve.
    test::WriteFileBytes(path, "9 1 -1 0 old\n m \ta@b.jp\tA\n\tc@d.jp\tC\n\nold note\n");
    CContactRecord g;
    g.m_path = path;
    ASSERT_TRUE(ReadGroupListHeader(g));
    g.m_useCount = -3;
    g.m_mark = 2;
    g.m_server = "new";
    g.m_note = "new note";
    ASSERT_TRUE(RewriteGroupListHeader(g));
    // The header now holds the counted 2, a use count of 0 in place of -3, the mark 2 and the new
    // server. The member lines keep their text, including the blanks around "m", but all line
    // breaks become CR LF, and the new note replaces the old one after the empty line.
    EXPECT_EQ(test::ReadFileBytes(path), "2 0 2 0 new\r\n m \ta@b.jp\tA\r\n\tc@d.jp\tC\r\n\r\nnew note");

    // A rewrite that fails at any step leaves the group as it was and nothing left over.
    const std::string before = test::ReadFileBytes(path);
    g.m_server = "other";
    for (WriteStep step : {WriteStep::Open, WriteStep::Write, WriteStep::Sync, WriteStep::Rename}) {
        // The hook returns false for the chosen step, which makes that step fail, and lets the
        // others through; each pass therefore breaks the rewrite at a different point.
        SetWriteFaultHook([step](WriteStep s, const std::string&) { return s != step; });
        EXPECT_FALSE(RewriteGroupListHeader(g));
        // The hook has to be removed again, or it would go on failing writes after this loop.
        SetWriteFaultHook(nullptr);
    }
    EXPECT_EQ(test::ReadFileBytes(path), before);
    std::vector<std::string> names;
    ASSERT_TRUE(ListDirectory(folder, names));
    // The group file must be the only name left in the folder, so a failed rewrite may leave no
    // partial file beside it.
    EXPECT_EQ(names, std::vector<std::string>{"g.txt"});

    CContactRecord missing;
    missing.m_path = Path("none.txt");
    // A rewrite needs an existing group: it reports failure for a missing one and does not create
    // the file.
    EXPECT_FALSE(RewriteGroupListHeader(missing));
    EXPECT_FALSE(PathExists(missing.m_path));
}

TEST(AddressBookNames, QuotingAndSplitting)
{
    // A comma, angle brackets or a semicolon make a name need quotes. A name already in quotes is
    // returned as it is and not quoted twice.
    EXPECT_EQ(QuoteNameIfNeeded("a, b"), "\"a, b\"");
    EXPECT_EQ(QuoteNameIfNeeded("a<b>"), "\"a<b>\"");
    EXPECT_EQ(QuoteNameIfNeeded("\"a, b\""), "\"a, b\"");
    EXPECT_EQ(QuoteNameIfNeeded("plain"), "plain");
    EXPECT_EQ(QuoteNameIfNeeded("\x83\x5c"), "\x83\x5c");   // '\\' as a trail byte is no separator
    EXPECT_EQ(QuoteNameIfNeeded("\x83\x3b"), "\"\x83;\"");  // ';' is never a trail byte

    // The first separator splits the name, be it a blank, a comma or the full-width blank (81 40),
    // and is dropped. "Yamada,Taro Jr" therefore gives "Yamada" and "Taro Jr", with the later
    // blank kept. Without a separator the rest is empty.
    const struct {
        std::string in, head, rest;
    } cases[] = {
        {"Yamada Taro", "Yamada", "Taro"},
        {"Yamada,Taro Jr", "Yamada", "Taro Jr"},
        {"山田　太郎"_sj, "山田"_sj, "太郎"_sj},
        {"\x83\x40\x83\x41", "\x83\x40\x83\x41", ""},   // 0x40 as a trail byte
        {"single", "single", ""},
    };
    for (const auto& c : cases) {
        std::string name = c.in;
        // The call shortens its argument to the head and returns the rest, so name can only be
        // checked after it.
        EXPECT_EQ(SplitNameToken(name), c.rest) << c.in;
        EXPECT_EQ(name, c.head) << c.in;
    }
}

} // namespace
} // namespace brl
