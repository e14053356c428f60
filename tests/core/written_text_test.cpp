// The memory of the text files the program wrote: each reads back in the encoding it was
// written in for as long as it is as the program left it, and by the guess once another
// program touched it, however closely the result resembles what the program wrote.
#include "core/written_text.h"

#include "core/file_helpers.h"
#include "platform/file_state.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

using brl::TextEncoding;
using brl::test::ReadFileBytes;
using brl::test::WriteFileBytes;

namespace {

class WrittenText : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = m_home.DataHome() + "/Mardolin/Brelvane";
        ASSERT_TRUE(brl::CreateDirectories(m_folder + "/Text"));
        brl::SetDataFolderPath(m_folder);
        brl::LoadWrittenTextRecord();
    }
    void TearDown() override
    {
        brl::SetDataFolderPath("");
        brl::LoadWrittenTextRecord();
        brl::LoadWrittenTextRecord();
    }

    // The file read whole by each reader of text files; both must agree.
    std::string ReadBack(const std::string& path, TextEncoding& encoding)
    {
        std::string bytes = ReadFileBytes(path);
        brl::TextFileReading reading;
        const std::string text = brl::ReadTextFileBytes(path, bytes, reading);
        std::string decoded;
        std::vector<brl::UnmappedCharacter> unmapped;
        EXPECT_TRUE(brl::ReadTextFileDecoded(path, decoded, encoding, brl::StandIn::Geta, unmapped));
        EXPECT_EQ(decoded, text);
        EXPECT_EQ(encoding, reading.encoding);
        return text;
    }

    brl::test::TempHome m_home;
    std::string m_folder;
};

struct WrittenCase {
    const char* name;
    std::string bytes;        // as the program writes them
    TextEncoding encoding;    // the encoding it writes them in
    std::string text;         // CP932: what reading them back must give
};

// Bytes the rule alone takes for another encoding than the one they were written in (when
// this was written: EUC-JP for the first two, UTF-8 for the third, Shift-JIS for the fourth).
const WrittenCase kWritten[] = {
    {"a signature of half-width katakana with TEL", "Sign\r\nN:\xCE\xC1\xB7\xBD \xB4\xB1\xCE\xDF\xB0\xC4\r\nTEL 045-4212-1843\r\n",
     TextEncoding::Cp932, "Sign\r\nN:ﾎﾁｷｽ ｴｱﾎﾟｰﾄ\r\nTEL 045-4212-1843\r\n"_sj},
    {"a one-record list of a loanword", "u100001@example.jp,\xB7\xAC\xC9\xDD\r\n", TextEncoding::Cp932,
     "u100001@example.jp,ｷｬﾉﾝ\r\n"_sj},
    {"Shift-JIS whose bytes are UTF-8 as well", "\xE3\x81\x82\xE3\x81\x82\r\n", TextEncoding::Cp932,
     "\xE3\x81\x82\xE3\x81\x82\r\n"},
    {"EUC-JP of kanji whose bytes are half-width katakana", "\xCF\xC2\xB5\xB6 \xCF\xBB\xCB\xDB\r\n", TextEncoding::EucJp,
     "和偽 六奔\r\n"_sj},
    {"UTF-8 with a mark", "\xEF\xBB\xBF" "\xEF\xBE\x9C\xEF\xBD\xB0\xEF\xBE\x84\xEF\xBE\x9E\r\n", TextEncoding::Utf8Bom,
     "ﾜｰﾄﾞ\r\n"_sj},
};

TEST_F(WrittenText, AFileTheProgramWroteReadsBackAsWrittenAlsoInTheNextRun)
{
    int n = 0;
    for (const WrittenCase& c : kWritten) {
        const std::string path = m_folder + "/Text/file" + std::to_string(n++) + ".txt";
        ASSERT_TRUE(brl::WriteTextFile(path, c.bytes, c.encoding)) << c.name;
        TextEncoding encoding{};
        EXPECT_EQ(ReadBack(path, encoding), c.text) << c.name;
        EXPECT_EQ(encoding, c.encoding) << c.name;
    }
    // The next run knows only what the data folder holds: another folder's memory is read in
    // between, and then this one's again from its file.
    brl::test::TempHome other;
    ASSERT_TRUE(brl::CreateDirectories(other.DataHome()));
    brl::SetDataFolderPath(other.DataHome());
    brl::LoadWrittenTextRecord();
    TextEncoding encoding{};
    ReadBack(m_folder + "/Text/file2.txt", encoding);
    EXPECT_EQ(encoding, TextEncoding::Utf8) << "read by the guess without the memory";
    brl::SetDataFolderPath(m_folder);
    brl::LoadWrittenTextRecord();
    n = 0;
    for (const WrittenCase& c : kWritten) {
        const std::string path = m_folder + "/Text/file" + std::to_string(n++) + ".txt";
        EXPECT_EQ(ReadBack(path, encoding), c.text) << c.name << " (next run)";
        EXPECT_EQ(encoding, c.encoding) << c.name << " (next run)";
    }
}

// Waits until a file changed now gets another change time than `path` has: a change made
// within the same tick of the file system's clock could not be told from the program's own.
void WaitForTheClockToMove(const std::string& path)
{
    brl::FileState before, now;
    ASSERT_TRUE(brl::GetFileState(path, before));
    const std::string probe = path + ".probe";
    do {
        WriteFileBytes(probe, "x");
        ASSERT_TRUE(brl::GetFileState(probe, now));
    } while (now.changedNs == before.changedNs);
    std::remove(probe.c_str());
}

void SetWriteTime(const std::string& path, std::int64_t ns)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(WrittenText, AFileAnotherProgramTouchedIsReadByTheGuess)
{
    // Shift-JIS that is valid UTF-8: the guess reads it as UTF-8 wherever the program's
    // memory is not used.
    const WrittenCase& c = kWritten[2];
    const std::string edited = "\xE3\x81\x82\xE3\x81\x83\r\n";   // the same size
    struct Change {
        const char* name;
        std::function<void(const std::string& path, const brl::FileState& written)> apply;
        std::string result;   // the bytes the file holds afterwards
    };
    // WriteFileBytes writes in place, as an editor that keeps the file does.
    const Change changes[] = {
        {"edited outside, in place", [&](const std::string& p, const brl::FileState&) { WriteFileBytes(p, edited); }, edited},
        {"the same bytes saved again by an editor",
         [&](const std::string& p, const brl::FileState&) { WriteFileBytes(p, c.bytes); }, c.bytes},
        {"copied over from another file of the same bytes",
         [&](const std::string& p, const brl::FileState&) {
             WriteFileBytes(p + ".copy", c.bytes);
             ASSERT_EQ(std::rename((p + ".copy").c_str(), p.c_str()), 0);
         },
         c.bytes},
        {"restored in place from a backup with its old write time",
         [&](const std::string& p, const brl::FileState& written) {
             WriteFileBytes(p, c.bytes);
             SetWriteTime(p, written.modifiedNs);
         },
         c.bytes},
        {"restored as a new file from a backup with its old write time",
         [&](const std::string& p, const brl::FileState& written) {
             WriteFileBytes(p + ".restore", c.bytes);
             SetWriteTime(p + ".restore", written.modifiedNs);
             ASSERT_EQ(std::rename((p + ".restore").c_str(), p.c_str()), 0);
         },
         c.bytes},
    };
    int n = 0;
    for (const Change& change : changes) {
        const std::string path = m_folder + "/Text/changed" + std::to_string(n++) + ".txt";
        ASSERT_TRUE(brl::WriteTextFile(path, c.bytes, c.encoding)) << change.name;
        brl::FileState written;
        ASSERT_TRUE(brl::GetFileState(path, written));
        WaitForTheClockToMove(path);
        change.apply(path, written);
        ASSERT_EQ(ReadFileBytes(path), change.result) << change.name;
        TextEncoding encoding{};
        ReadBack(path, encoding);
        EXPECT_EQ(encoding, TextEncoding::Utf8) << change.name;
        EXPECT_EQ(encoding, brl::DetectTextEncoding(change.result)) << change.name;
    }
}

TEST_F(WrittenText, FilesWrittenWithoutTheMemoryAreReadByTheGuess)
{
    const WrittenCase& c = kWritten[2];
    // Written before the program kept its memory (or by anyone else), and read so.
    const std::string before = m_folder + "/Text/before.txt";
    ASSERT_TRUE(brl::WriteFileAtomic(before, c.bytes));
    TextEncoding encoding{};
    ReadBack(before, encoding);
    EXPECT_EQ(encoding, TextEncoding::Utf8);

    // A memory that cannot be read as one is no memory: nothing is trusted, nothing fails.
    const std::string path = m_folder + "/Text/after.txt";
    ASSERT_TRUE(brl::WriteTextFile(path, c.bytes, c.encoding));
    std::string record = ReadFileBytes(m_folder + "/" + brl::kWrittenTextFileName);
    ASSERT_NE(record.find("after.txt"), std::string::npos);
    for (char& ch : record)
        if (ch == '\t')
            ch = ' ';
    WriteFileBytes(m_folder + "/" + brl::kWrittenTextFileName, record + "\xFF\t\t\r\n");
    brl::LoadWrittenTextRecord();   // as the next run does
    ReadBack(path, encoding);
    EXPECT_EQ(encoding, TextEncoding::Utf8);

    // Without a data folder nothing is remembered, and writing still works.
    brl::SetDataFolderPath("");
    brl::LoadWrittenTextRecord();
    ASSERT_TRUE(brl::WriteTextFile(path, c.bytes, c.encoding));
    ReadBack(path, encoding);
    EXPECT_EQ(encoding, TextEncoding::Utf8);
}

} // namespace
