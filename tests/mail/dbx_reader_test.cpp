// The .dbx reader over stores the tests build: trees, records and text chains, the exact
// texts of its format errors, the damage it must refuse without reading outside the file,
// and the listing of a folder file's messages.
#include "mail/dbx_file.h"
#include "mail/oe_messages.h"
#include "mail/oe_store.h"

#include "platform/fs.h"
#include "tests/support/dbx_writer.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <random>

namespace brl {
namespace {

using test::DbxWriter;

// Builds small .dbx stores in memory with DbxWriter, damages chosen bytes, saves them under a
// temporary home and checks what the reader makes of them. Save puts the bytes on disk,
// DbxMappedFile maps them, and trees, records and texts are then constructed over that mapping, so
// the file has to be opened first. ErrorOf turns a DbxException into its text, which lets a test
// compare the exact message, with "" for success. The listing tests go one level up, from a whole
// file to mail rows, and use a row's stored offset to fetch its text.
class DbxReader : public ::testing::Test {
protected:
    std::string Save(const std::string& bytes, const std::string& name = "f.dbx")
    {
        const std::string path = m_home.Root() + "/" + name;
        test::WriteFileBytes(path, bytes);
        return path;
    }
    // The exception text of `fn`, or "" when it passes.
    template <class Fn>
    static std::string ErrorOf(Fn fn)
    {
        // Only DbxException is caught. Another exception type leaves the lambda and fails the
        // test, so damage that ends in, say, std::bad_alloc does not count as a proper refusal.
        try {
            fn();
        } catch (const DbxException& e) {
            return e.Text();
        }
        return {};
    }
    std::string TreeError(DbxWriter& w, std::uint32_t root, std::uint32_t count)
    {
        DbxMappedFile file;
        EXPECT_TRUE(file.Open(Save(w.Data())));
        // Constructing the tree is the whole test: no value is asked for, so the expected errors
        // have to come from the constructor.
        return ErrorOf([&] { DbxIndexTree(file, root, count); });
    }
    test::TempHome m_home;
};

TEST_F(DbxReader, TreeGivesItsValuesInOrderOverSeveralLevels)
{
    DbxWriter w(false);
    // A node takes at most 51 entries, so 3000 values need many nodes. The values 4, 8, ... 12000
    // are all different, so one given out of order shows at its index.
    std::vector<std::uint32_t> values;
    for (std::uint32_t i = 1; i <= 3000; ++i)
        values.push_back(i * 4);
    const std::uint32_t root = w.SetTree(values);
    DbxMappedFile file;
    ASSERT_TRUE(file.Open(Save(w.Data())));
    const DbxIndexTree tree(file, root, 3000);
    for (std::uint32_t i = 0; i < 3000; ++i)
        ASSERT_EQ(tree.ValueAt(i), values[i]);
    // Valid indexes run from 0 to 2999; the count itself is the first one refused.
    EXPECT_EQ(ErrorOf([&] { tree.ValueAt(3000); }), "Wrong index !");
}

TEST_F(DbxReader, NodeEntriesAndParentsAreChecked)
{
    // Both rounds build the same tree of 51 values and differ only in the entry count written at
    // root + 0x11: 51 is the largest that passes, 52 the first refused.
    for (int entries : {51, 52}) {
        DbxWriter w(false);
        std::vector<std::uint32_t> values(entries, 8);
        const std::uint32_t root = w.SetTree(std::vector<std::uint32_t>(51, 8));
        w.Data()[root + 0x11] = char(entries);  // 52 claims an entry past the node's table
        EXPECT_EQ(TreeError(w, root, 51), entries == 51 ? "" : "Wrong value for entries !") << entries;
    }
    DbxWriter w(false);
    std::vector<std::uint32_t> values(200, 8);
    const std::uint32_t root = w.SetTree(values);
    // 200 values do not fit one node, so the root has a child, whose offset stands at root + 0x08.
    const std::uint32_t child = w.Get(root + 0x08);
    // Offset 0x0C of a node names its parent. Here the child names itself instead of the root.
    w.Put(child + 0x0C, child);
    EXPECT_EQ(TreeError(w, root, 200), "Wrong parent !");
}

TEST_F(DbxReader, DamagedTreesEndInTheirErrors)
{
    struct Case {
        const char* what;
        // Runs on a finished tree of 200 values. A case can damage the bytes, or leave them alone
        // and only return a false count: 199 is too few for the tree, 201 too many. The two huge
        // counts sit around a 32-bit limit: 0x40000000 values of four bytes need 0x100000000
        // bytes, while 0x3FFFFFFF need 0xFFFFFFFC.
        std::function<std::uint32_t(DbxWriter&, std::uint32_t root)> damage;   // returns the count
        const char* error;
    } cases[] = {
        {"root beyond the file", [](DbxWriter& w, std::uint32_t) { w.Put(0xE4, 0x7FFFFFF0); return 200u; },
         "Error reading node from input stream !"},
        {"marker", [](DbxWriter& w, std::uint32_t root) { w.Put(root, root + 4); return 200u; }, "Wrong object marker !"},
        {"count too small", [](DbxWriter&, std::uint32_t) { return 199u; }, "To many values to read !"},
        {"count too large", [](DbxWriter&, std::uint32_t) { return 201u; }, "Wrong number of values found!"},
        {"child count lies",
         [](DbxWriter& w, std::uint32_t root) { w.Put(root + 0x14, w.Get(root + 0x14) + 1); return 200u; },
         "Wrong number of values found!"},
        {"count beyond memory", [](DbxWriter&, std::uint32_t) { return 0x40000000u; }, "Error allocating memory !"},
        {"count beyond the file", [](DbxWriter&, std::uint32_t) { return 0x3FFFFFFFu; }, "To many values to read !"},
    };
    for (const Case& c : cases) {
        DbxWriter w(false);
        const std::uint32_t root = w.SetTree(std::vector<std::uint32_t>(200, 8));
        const std::uint32_t count = c.damage(w, root);
        // The root offset is read back from the header at 0xE4 after the damage, since the first
        // case replaces it there; the local root would miss that change.
        EXPECT_EQ(TreeError(w, w.Get(0xE4), count), c.error) << c.what;
    }
}

TEST_F(DbxReader, RecordValuesAndTheirLengths)
{
    DbxWriter w(false);
    // The record leaves gaps on purpose: indexes 0, 3, 4 and 8 are set, the others are absent. The
    // values are shorter than, longer than and not stored like a four-byte integer.
    const std::uint32_t at = w.AddRecord({DbxWriter::Direct(0, 0xABCDEF), DbxWriter::Bytes(3, "\x01\x02"),
                                          DbxWriter::Bytes(4, "\x11\x22\x33\x44\x55\x66"),
                                          DbxWriter::Text(8, "subject")});
    DbxMappedFile file;
    ASSERT_TRUE(file.Open(Save(w.Data())));
    const DbxMessageInfo info(file, at);
    EXPECT_EQ(info.IntegerAt(0), 0xABCDEFu);
    // Integers are little-endian and take at most four bytes: 01 02 reads as 0x0201, and of the
    // six bytes at index 4 only 11 22 33 44 count, giving 0x44332211. An absent index reads as 0
    // and is no error.
    EXPECT_EQ(info.IntegerAt(3), 0x0201u);
    EXPECT_EQ(info.IntegerAt(4), 0x44332211u);
    EXPECT_EQ(info.IntegerAt(5), 0u);
    std::uint32_t length = 0;
    EXPECT_NE(info.ValueAt(4, &length), nullptr);
    // ValueAt reports the full stored length, six, though IntegerAt uses only four of those bytes.
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(info.TextAt(8), "subject");
    EXPECT_EQ(info.PresenceMask(), (1u << 0) | (1u << 3) | (1u << 4) | (1u << 8));
    EXPECT_STREQ(info.IndexName(8), "subject");
    EXPECT_EQ(info.IndexKind(2), 2);
    // The same record read as folder info has other index kinds: the kind comes from the reading
    // class, not from the file.
    EXPECT_EQ(DbxFolderInfo(file, at).IndexKind(3), 4);
    EXPECT_EQ(ErrorOf([&] { info.ValueAt(127); }), "Wrong index !");
}

TEST_F(DbxReader, DamagedRecordsAreRefused)
{
    struct Case {
        const char* what;
        // The offsets used by the cases: the marker at 0, the body length at 4, the number of
        // table entries at 10, then four-byte entries from 12 on. An entry's low byte is its index
        // and the upper three its value or offset, so 0xFFFFFF08 is index 8 with offset 0xFFFFFF,
        // far past the body.
        std::function<void(DbxWriter&, std::uint32_t at)> damage;
        const char* error;
    } cases[] = {
        {"index 127", [](DbxWriter& w, std::uint32_t at) { w.Data()[at + 12] = char(0x7F); }, "Index to big !"},
        {"marker", [](DbxWriter& w, std::uint32_t at) { w.Put(at, at + 1); }, "Wrong object marker !"},
        {"body past the end", [](DbxWriter& w, std::uint32_t at) { w.Put(at + 4, 0x10000000); },
         "Error reading from input stream !"},
        {"table past the body", [](DbxWriter& w, std::uint32_t at) { w.Data()[at + 10] = char(200); },
         "Error reading from input stream !"},
        {"value past the body", [](DbxWriter& w, std::uint32_t at) { w.Put(at + 16, 0xFFFFFF00 | 0x08); },
         "Error reading from input stream !"},
    };
    for (const Case& c : cases) {
        DbxWriter w(false);
        const std::uint32_t at = w.AddRecord({DbxWriter::Text(8, "a"), DbxWriter::Text(9, "b")});
        c.damage(w, at);
        DbxMappedFile file;
        ASSERT_TRUE(file.Open(Save(w.Data())));
        EXPECT_EQ(ErrorOf([&] { DbxMessageInfo(file, at); }), c.error) << c.what;
    }
    DbxWriter w(false);
    DbxMappedFile file;
    ASSERT_TRUE(file.Open(Save(w.Data())));
    // Two bytes before the end there is not even room for the four-byte marker.
    EXPECT_EQ(ErrorOf([&] { DbxMessageInfo(file, file.Size() - 2); }), "Error reading from input stream !");
}

TEST_F(DbxReader, MessageTextFollowsItsChainAndRefusesLoops)
{
    const std::string text(1500, 'x');
    DbxWriter w(false);
    // The text is 1514 bytes with its header, well over 0x200, so it has to be put together from
    // several blocks.
    const std::uint32_t first = w.AddText("Subject: a\r\n\r\n" + text, 0x200);
    const std::uint32_t empty = w.AddText("", 0x200);
    const std::uint32_t loop = w.AddText(std::string(700, 'y'), 0x200);
    // Offset 12 of a block holds the offset of the next one, so the inner Get finds the second
    // block and the Put closes the circle.
    w.Put(w.Get(loop + 12) + 12, loop);   // the second block points back to the first
    DbxMappedFile file;
    ASSERT_TRUE(file.Open(Save(w.Data())));
    const DbxMessageText message(file, first);
    EXPECT_EQ(message.Text(), "Subject: a\r\n\r\n" + text);
    EXPECT_EQ(ErrorOf([&] { DbxMessageText(file, empty); }), "No text found !");
    // Any error will do here; what matters is that the reader stops instead of following the
    // circle forever.
    EXPECT_NE(ErrorOf([&] { DbxMessageText(file, loop); }), "");
    // An object starts with its own offset as marker, so a start one byte off is noticed.
    EXPECT_EQ(ErrorOf([&] { DbxMessageText(file, first + 1); }), "Wrong object marker !");
    EXPECT_EQ(ErrorOf([&] { DbxMessageText(file, 0x7FFFFFF0); }), "Error reading from input stream !");
}

TEST_F(DbxReader, FilesThatCannotBeMappedAndTheFileTypeTest)
{
    DbxMappedFile file;
    EXPECT_FALSE(file.Open(Save("", "empty.dbx")));
    EXPECT_FALSE(file.Open(m_home.Root() + "/missing.dbx"));
    // 4 GB does not fit the format's offsets (a sparse file takes no space).
    const std::string big = Save("x", "big.dbx");
    // The new size is exactly 2^32 bytes, one more than a 32-bit number can hold.
    ASSERT_EQ(truncate(ToSystemPath(big).c_str(), 0x100000000ll), 0);
    EXPECT_FALSE(file.Open(big));
    EXPECT_FALSE(file.IsGood());

    DbxWriter folders(true), messages(false);
    EXPECT_TRUE(IsDbxFile(Save(folders.Data(), "Folders.dbx"), true));
    // The same folder file is refused when asked for as a message file: the test tells the two
    // kinds apart, not just .dbx from other files.
    EXPECT_FALSE(IsDbxFile(Save(folders.Data(), "Folders.dbx"), false));
    EXPECT_TRUE(IsDbxFile(Save(messages.Data(), "Inbox.dbx"), false));
    EXPECT_FALSE(IsDbxFile(Save(messages.Data().substr(0, 0x100), "short.dbx"), false));
}

// A folder file with the messages of the listing tests.
std::string ListingFixture(std::vector<test::DbxMessageFields> messages)
{
    DbxWriter w(false);
    std::vector<std::uint32_t> records;
    for (test::DbxMessageFields& m : messages) {
        // The text goes in before its record, because the record stores the text's offset.
        m.textOffset = w.AddText("Subject: " + m.subject + "\r\n\r\nbody\r\n");
        records.push_back(w.AddRecord(test::DbxMessageRecord(m)));
    }
    w.SetTree(records);
    return w.Data();
}

TEST_F(DbxReader, ListingTakesFlagsDatesAndPriority)
{
    // 2008-01-02 03:04:05 UTC as a FILETIME.
    const std::uint64_t when = (1199243045ull + 11644473600ull) * 10000000ull;
    // Six messages give four rows. The one with the even flags byte 0x80 and the one without flags
    // are left out, so rows[2] is m[3] and rows[3] is m[4].
    std::vector<test::DbxMessageFields> m(6);
    m[0] = {.flags = 0x81, .sent = when, .received = when, .subject = "read", .toName = "Sato",
            .fromName = "Suzuki", .fromAddress = "s@x.jp", .priority = 1};
    m[1] = {.flags = 0x01, .sent = when, .received = when, .subject = "unread", .priority = 5};
    m[2] = {.flags = 0x80, .subject = "even flags byte"};
    m[3] = {.flags = 0x01, .sent = 0x0400000000000000ull, .subject = "date out of range"};
    m[4] = {.subject = "no optional values", .withFlags = true, .withDates = false, .withPriority = false};
    m[5] = {.subject = "no flags", .withFlags = false};
    const std::string path = Save(ListingFixture(m));

    std::vector<CMailEntry> rows;
    const OeListing listing = ListDbxMessages(path, [&](const CMailEntry& e) { rows.push_back(e); });
    ASSERT_TRUE(listing.mapped);
    // Messages left out and dates out of range do not count as errors of the listing.
    EXPECT_EQ(listing.error, "");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].m_subject, "read");
    // 0x81 lists as read and 0x01 as unread, so bit 0x80 is the read mark; priority 1 is high and
    // 5 is low.
    EXPECT_EQ(rows[0].m_flags, kMailRead | kMailHighPriority);
    EXPECT_EQ(rows[0].m_toLine, "To: Sato");
    EXPECT_EQ(rows[0].m_fromName, "Suzuki");
    EXPECT_EQ(rows[0].m_fromAddress, "s@x.jp");
    EXPECT_EQ(rows[0].m_date, FormatDbxFileTime(when));
    EXPECT_EQ(rows[0].m_receivedDate, FormatDbxFileTime(when));
    EXPECT_EQ(rows[1].m_flags, kMailLowPriority);
    EXPECT_EQ(rows[2].m_subject, "date out of range");
    // A date out of range empties the field but keeps the row.
    EXPECT_EQ(rows[2].m_date, "");
    EXPECT_EQ(rows[2].m_receivedDate, "");
    EXPECT_EQ(rows[3].m_flags, kMailRead);
    EXPECT_EQ(rows[3].m_date, "");

    std::string text, error;
    // For a .dbx row, m_filePath is no path but the message's offset as decimal text, which is
    // what ReadDbxMessage takes.
    ASSERT_TRUE(ReadDbxMessage(path, static_cast<std::uint32_t>(std::stoul(rows[1].m_filePath)), text, error));
    EXPECT_EQ(text, "Subject: unread\r\n\r\nbody\r\n");
}

TEST(DbxTime, FormatIsLocalTime)
{
    setenv("TZ", "Asia/Tokyo", 1);
    // The C library takes up a changed TZ only through tzset, so it follows both the setting and
    // the removal.
    tzset();
    const std::uint64_t when = (1199243045ull + 11644473600ull) * 10000000ull;   // 03:04 UTC
    // 03:04:05 UTC is 12:04 in Tokyo, nine hours ahead. The month comes first and the seconds are
    // dropped.
    EXPECT_EQ(FormatDbxFileTime(when), "12:04 01/02/2008");
    unsetenv("TZ");
    tzset();
}

// Random damage to a valid store ends in a listing or an error, never in a crash or a hang.
TEST_F(DbxReader, RandomDamageEndsInAListingOrAnError)
{
    std::vector<test::DbxMessageFields> m(120);
    // 120 messages are more than the 51 entries of one node, so damage can also hit the links
    // between nodes.
    for (std::size_t i = 0; i < m.size(); ++i)
        m[i].subject = "mail " + std::to_string(i);
    const std::string valid = ListingFixture(m);
    // The fixed seed gives the same damage on every run, so a failing round can be repeated.
    std::mt19937 random(20261213);
    int errors = 0;
    for (int round = 0; round < 400; ++round) {
        std::string bytes = valid;
        // One to 16 bytes change: round 0 changes one, round 15 changes 16, round 16 one again.
        const int changes = 1 + round % 16;
        for (int c = 0; c < changes; ++c) {
            // Most damage lands after the header, where the structures are.
            const std::size_t at = DbxWriter::kHeaderSize - 0x40
                + random() % (bytes.size() - DbxWriter::kHeaderSize + 0x40);
            bytes[at] = static_cast<char>(random());
        }
        // Every 50th round also cuts the file, to a length from 1 up to its full size, never to an
        // empty file.
        if (round % 50 == 0)
            bytes.resize(random() % bytes.size() + 1);
        const std::string path = Save(bytes, "fuzz.dbx");
        int rows = 0;
        std::uint32_t lastText = 0;
        const OeListing listing = ListDbxMessages(path, [&](const CMailEntry& e) {
            ++rows;
            lastText = static_cast<std::uint32_t>(std::stoul(e.m_filePath));
        });
        std::string text, error;
        // The result is ignored, as a damaged text may well fail; the call only has to return.
        if (rows)
            ReadDbxMessage(path, lastText, text, error);
        errors += listing.error.empty() ? 0 : 1;
        // Damage must not make the reader list more messages than the store was built with, as a
        // loop in the tree could.
        EXPECT_LE(rows, 120);
    }
    // Guards the test itself: if no round gave an error, the damage would not be reaching what the
    // reader checks.
    EXPECT_GT(errors, 0);
}

// The fuzz corpus (seeds and every find of scripts/fuzz.sh dbx_reader_fuzz), read as a
// message file and as a folder file.
TEST_F(DbxReader, EveryCorpusFileEndsInAListingOrAnError)
{
    std::vector<std::string> names;
    const std::string corpus = test::TestDataDir() + "/dbx/corpus";
    ListDirectory(corpus, names, ListFilter::FilesOnly);
    // An empty or missing corpus folder would otherwise let the test pass without reading
    // anything.
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        // Each file is saved under the same name, over the one before, so one copy serves both as
        // message file and as the folder file in the home's root.
        const std::string path = Save(test::ReadFileBytes(corpus + "/" + name), "Folders.dbx");
        ListDbxMessages(path, [&](const CMailEntry& e) {
            std::string text, error;
            // The text is read while the listing is still running, so the file is in use by both
            // at once.
            ReadDbxMessage(path, static_cast<std::uint32_t>(std::stoul(e.m_filePath)), text, error);
        });
        // Each round puts other bytes at the same path, so the store is reset before every folder
        // read, and once more after the last.
        ResetOeStore();
        std::string error;
        ReadOeFolderList(m_home.Root(), name, &error);
    }
    ResetOeStore();
}

} // namespace
} // namespace brl
