// sign0.txt to sign2.txt: reading, writing and clearing the three signatures.
#include "core/signature_files.h"

#include "core/file_helpers.h"
#include "core/written_text.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <sys/stat.h>

using brl::test::ReadFileBytes;
using brl::test::WriteFileBytes;

namespace {

class SignatureFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = m_home.DataHome() + "/Mardolin/Brelvane/Mail";
        ASSERT_TRUE(brl::CreateDirectories(m_folder));
    }
    std::string Path(int n) const { return m_folder + "/sign" + std::to_string(n) + ".txt"; }

    brl::test::TempHome m_home;
    brl::test::MessageCapture m_messages;
    std::string m_folder;
};

} // namespace

TEST_F(SignatureFiles, ReadsNameAndTextAndWritesThemBack)
{
    const std::string sign0 = "名前\r\n本文\r\n"_sj;
    WriteFileBytes(Path(0), sign0);
    WriteFileBytes(Path(1), "LF only\nline 1\nlast line without end");
    WriteFileBytes(Path(2), "long\r\n" + std::string(300, 'x') + "\r\n");

    CSignatureSet set;
    set.m_number2 = 5;
    ASSERT_TRUE(ReadWriteSignatures(0, set, m_folder));
    EXPECT_EQ(set.m_number2, 0);
    EXPECT_EQ(set.m_signs[0].m_name, "名前"_sj);
    EXPECT_EQ(set.m_signs[0].m_text, "本文\r\n"_sj);
    EXPECT_EQ(set.m_signs[1].m_name, "LF only");
    EXPECT_EQ(set.m_signs[1].m_text, "line 1\r\nlast line without end\r\n");
    // A long line comes back as one line.
    EXPECT_EQ(set.m_signs[2].m_text, std::string(300, 'x') + "\r\n");

    // Written back unchanged, the files keep their bytes (the LF lines and the long line too).
    ASSERT_TRUE(ReadWriteSignatures(1, set, m_folder));
    EXPECT_EQ(ReadFileBytes(Path(0)), sign0);
    EXPECT_EQ(ReadFileBytes(Path(1)), "LF only\nline 1\nlast line without end");
    EXPECT_EQ(ReadFileBytes(Path(2)), "long\r\n" + std::string(300, 'x') + "\r\n");
    EXPECT_TRUE(m_messages.messages.empty());
}

TEST_F(SignatureFiles, MissingAndEmptyFiles)
{
    WriteFileBytes(Path(0), "");
    WriteFileBytes(Path(2), "three\r\ntext\r\n");
    CSignatureSet set;
    for (auto& s : set.m_signs) {
        s.m_name = "old name";
        s.m_text = "old text";
    }
    ASSERT_TRUE(ReadWriteSignatures(0, set, m_folder));
    // Empty or missing: the name stays, the text is empty; the next file is still read.
    EXPECT_EQ(set.m_signs[0].m_name, "old name");
    EXPECT_EQ(set.m_signs[0].m_text, "");
    EXPECT_EQ(set.m_signs[1].m_name, "old name");
    EXPECT_EQ(set.m_signs[1].m_text, "");
    EXPECT_EQ(set.m_signs[2].m_name, "three");
    EXPECT_EQ(set.m_signs[2].m_text, "text\r\n");
}

TEST_F(SignatureFiles, ClearKeepsNames)
{
    CSignatureSet set;
    for (int n = 0; n < 3; ++n) {
        set.m_signs[n].m_name = "name" + std::to_string(n);
        set.m_signs[n].m_text = "text\r\n";
    }
    ASSERT_TRUE(ReadWriteSignatures(2, set, m_folder));
    ASSERT_TRUE(ReadWriteSignatures(1, set, m_folder));
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(ReadFileBytes(Path(n)), "name" + std::to_string(n) + "\r\n");
}

TEST_F(SignatureFiles, FailedWriteStopsAndKeepsTheOldFile)
{
    for (int n = 0; n < 3; ++n)
        WriteFileBytes(Path(n), "old\r\n");
    auto previous = brl::SetWriteFaultHook([](brl::WriteStep step, const std::string& path) {
        return !(step == brl::WriteStep::Write && path.find("sign1") != std::string::npos);
    });
    CSignatureSet set;
    for (auto& s : set.m_signs)
        s.m_name = "new";
    EXPECT_FALSE(ReadWriteSignatures(1, set, m_folder));
    brl::SetWriteFaultHook(previous);
    ASSERT_EQ(m_messages.messages.size(), 1u);
    EXPECT_EQ(m_messages.messages[0].text,
              brl::SaveFailureText("設定の保存に失敗しました、環境を変えて起動してください"_sj, Path(1), EIO));
    EXPECT_EQ(ReadFileBytes(Path(0)), "new\r\n");
    EXPECT_EQ(ReadFileBytes(Path(1)), "old\r\n");
    EXPECT_EQ(ReadFileBytes(Path(2)), "old\r\n");
}

// A signature file written in UTF-8 is read as its text and written back in UTF-8: unchanged,
// byte for byte, with what Shift-JIS lacks back as itself; edited, in UTF-8 still.
TEST_F(SignatureFiles, Utf8FilesAreReadAsTextAndWrittenBackInUtf8)
{
    const std::string sign0 = "雪の署名\r\n☃ 森鷗外\r\n";
    const std::string sign1 = "\xEF\xBB\xBF名前\r\n本文\r\n";
    WriteFileBytes(Path(0), sign0);
    WriteFileBytes(Path(1), sign1);
    WriteFileBytes(Path(2), "名前\r\n"_sj);

    CSignatureSet set;
    ASSERT_TRUE(ReadWriteSignatures(0, set, m_folder));
    EXPECT_EQ(set.m_signs[0].m_name, "雪の署名"_sj);
    EXPECT_EQ(set.m_signs[0].m_text, "〓 森〓外\r\n"_sj);
    EXPECT_EQ(set.m_signs[0].m_reading.encoding, brl::TextEncoding::Utf8);
    EXPECT_EQ(set.m_signs[0].m_reading.unmapped.size(), 2u);
    EXPECT_EQ(set.m_signs[1].m_name, "名前"_sj);

    ASSERT_TRUE(ReadWriteSignatures(1, set, m_folder));
    EXPECT_EQ(ReadFileBytes(Path(0)), sign0);
    EXPECT_EQ(ReadFileBytes(Path(1)), sign1);
    EXPECT_EQ(ReadFileBytes(Path(2)), "名前\r\n"_sj);

    set.m_signs[1].m_text = "新しい本文\r\n"_sj;
    ASSERT_TRUE(ReadWriteSignatures(1, set, m_folder));
    EXPECT_EQ(ReadFileBytes(Path(1)), "\xEF\xBB\xBF名前\r\n新しい本文\r\n");
}

// Each kind of signature file, written back unchanged, is left alone (same bytes, same file);
// an edited one keeps its encoding and its line ends.
TEST_F(SignatureFiles, UnchangedFilesAreLeftAloneAndEditedOnesKeepTheirLineEnds)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string edited;   // the file once the text is "x\r\n"
    };
    const Case cases[] = {
        {"CP932, LF, no last line end", "名前\n本文\n二行目"_sj, "名前\nx\n"_sj},
        {"UTF-8, LF", "雪\n☃の署名\n", "雪\nx\n"},
        {"UTF-8 with a mark, CR LF", "\xEF\xBB\xBF名前\r\n本文\r\n", "\xEF\xBB\xBF名前\r\nx\r\n"},
        {"EUC-JP, LF", "\xA4\xB3\xA4\xF3\n\xA4\xCB\xA4\xC1\xA4\xCF\n", "\xA4\xB3\xA4\xF3\nx\n"},
        {"name only, CR LF", "Name\r\n", "Name\r\nx\r\n"},
    };
    for (const Case& c : cases) {
        for (int n = 0; n < 3; ++n)
            WriteFileBytes(Path(n), c.bytes);
        struct stat before[3];
        for (int n = 0; n < 3; ++n)
            ASSERT_EQ(stat(Path(n).c_str(), &before[n]), 0);
        CSignatureSet set;
        ASSERT_TRUE(ReadWriteSignatures(0, set, m_folder));
        set.m_signs[1].m_text = "x\r\n";
        ASSERT_TRUE(ReadWriteSignatures(1, set, m_folder)) << c.name;
        for (int n : {0, 2}) {
            struct stat after;
            ASSERT_EQ(stat(Path(n).c_str(), &after), 0);
            EXPECT_EQ(ReadFileBytes(Path(n)), c.bytes) << c.name;
            EXPECT_EQ(after.st_ino, before[n].st_ino) << c.name << ": sign" << n << ".txt was written";
        }
        EXPECT_EQ(ReadFileBytes(Path(1)), c.edited) << c.name;
    }
    EXPECT_TRUE(m_messages.messages.empty());
}

// Signatures typed in the settings come back as typed, whatever the rule would make of their
// bytes: half-width katakana alone (loanwords, company names, readings of ordinary nouns), with
// TEL, and a signature read as EUC-JP and edited to kanji whose bytes are half-width katakana.
TEST_F(SignatureFiles, TypedSignaturesReadBackAsTyped)
{
    brl::SetDataFolderPath(m_home.DataHome() + "/Mardolin/Brelvane");
    brl::LoadWrittenTextRecord();
    struct Typed {
        const char* name;
        CSignatureSet::Signature sign;
        brl::TextEncoding encoding;   // what the signature was last read as
    };
    const Typed cases[] = {
        {"a name and TEL", {"Sign", "N:ﾎﾁｷｽ ｴｱﾎﾟｰﾄ\r\nTEL 045-4212-1843\r\n"_sj, {}}, brl::TextEncoding::Cp932},
        {"a loanword", {"ﾜｰﾄﾞ"_sj, "ﾜｰﾄﾞ\r\n"_sj, {}}, brl::TextEncoding::Cp932},
        {"a company name", {"ｷｬﾉﾝ"_sj, "ｷｬﾉﾝ ｶｽﾀﾏｰｾﾝﾀｰ\r\n"_sj, {}}, brl::TextEncoding::Cp932},
        {"readings of ordinary nouns", {"ﾄﾎ"_sj, "ﾄﾎ ﾊﾐ\r\nTEL 03-3951-8479\r\n"_sj, {}}, brl::TextEncoding::Cp932},
        {"EUC-JP edited to kanji", {"和偽"_sj, "和偽 六奔\r\n"_sj, {}}, brl::TextEncoding::EucJp},
    };
    for (const Typed& c : cases) {
        CSignatureSet set;
        set.m_signs[0] = c.sign;
        set.m_signs[0].m_reading.encoding = c.encoding;
        ASSERT_TRUE(ReadWriteSignatures(1, set, m_folder)) << c.name;
        CSignatureSet read;
        ASSERT_TRUE(ReadWriteSignatures(0, read, m_folder));
        EXPECT_EQ(read.m_signs[0].m_name, c.sign.m_name) << c.name;
        EXPECT_EQ(read.m_signs[0].m_text, c.sign.m_text) << c.name;
        EXPECT_EQ(read.m_signs[0].m_reading.encoding, c.encoding) << c.name;
    }
    brl::SetDataFolderPath("");
    brl::LoadWrittenTextRecord();
}
