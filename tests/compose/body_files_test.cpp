// Body control files byte for byte, their reading rules, the control file names, the body
// history texthist.txt, the kinds of body files and the names of new bodies.
#include "compose/body_files.h"

#include <gtest/gtest.h>

#include "core/file_helpers.h"
#include "core/sjis.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

namespace {

struct BodyFilesTest : ::testing::Test {
    brl::test::TempHome home;
    std::string data;

    void SetUp() override
    {
        data = brl::JoinPath(home.DataHome(), "Brelvane");
        ASSERT_TRUE(brl::CreateDirectories(brl::JoinPath(data, "TextCtl")));
        ASSERT_TRUE(brl::CreateDirectories(brl::JoinPath(data, "Text")));
    }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = brl::JoinPath(data, name);
        EXPECT_TRUE(brl::WriteFileAtomic(path, bytes));
        return path;
    }
};

TEST_F(BodyFilesTest, ControlFileIsWrittenAndReadBack)
{
    CSendJob job;
    job.m_attf = "/a.txt|/b.pdf";
    job.m_subject = "お知らせ<NAME>"_sj;
    job.m_beta = 1;
    job.m_textCond = 0;
    job.m_priority = 2;
    job.m_keitai = 1;
    const std::string path = GetBodyControlPath("/home/u/Text/a.txt", data);
    ASSERT_TRUE(WriteBodyControlFile(path, job));
    EXPECT_EQ(brl::test::ReadFileBytes(path), std::string("Attf: /a.txt|/b.pdf\r\nSubject: ") + "お知らせ<NAME>"_sj +
                                                  "\r\nBeta: 1\r\nCondFile: 0\r\nPriority: 2\r\nKeitai: 1\r\n");
    CSendJob back;
    back.m_textCond = 5;
    ASSERT_TRUE(ReadBodyControlFile(path, back));
    EXPECT_EQ(back.m_attf, job.m_attf);
    EXPECT_EQ(back.m_subject, job.m_subject);
    EXPECT_EQ(back.m_beta, 1);
    EXPECT_EQ(back.m_textCond, 0);
    EXPECT_EQ(back.m_priority, 2);
    EXPECT_EQ(back.m_keitai, 1);

    // A subject holding a line break cannot start a line of its own.
    job.m_subject = "x\r\nAttf: /etc/passwd";
    ASSERT_TRUE(WriteBodyControlFile(path, job));
    ASSERT_TRUE(ReadBodyControlFile(path, back));
    EXPECT_EQ(back.m_subject, "x  Attf: /etc/passwd");
    EXPECT_EQ(back.m_attf, "/a.txt|/b.pdf");

    // The forms of 〜 − ‖ — ¢ £ ¬ that the text and the subject came in go with them (a
    // reservation's copies are Shift-JIS); a subject read without its forms is in Windows' forms.
    job.m_subject = "〜"_sj;
    job.m_jisForms = 0x77;
    job.m_subjectJisForms = 0x01;
    ASSERT_TRUE(WriteBodyControlFile(path, job));
    EXPECT_EQ(brl::test::ReadFileBytes(path), std::string("Attf: /a.txt|/b.pdf\r\nSubject: ") + "〜"_sj +
                                                  "\r\nBeta: 1\r\nCondFile: 0\r\nPriority: 2\r\nKeitai: 1\r\n"
                                                  "TextForms: 119\r\nSubjectForms: 1\r\n");
    back = CSendJob{};
    ASSERT_TRUE(ReadBodyControlFile(path, back));
    EXPECT_EQ(back.m_jisForms, 0x77u);
    EXPECT_EQ(back.m_subjectJisForms, 0x01u);
    EXPECT_EQ(back.m_keitai, 1);
    ASSERT_TRUE(brl::WriteFileAtomic(path, std::string("Subject: ") + "〜"_sj + "\r\n"));
    ASSERT_TRUE(ReadBodyControlFile(path, back));
    EXPECT_EQ(back.m_subjectJisForms, 0u);

    // Where one comes in both forms, the form of each occurrence, a line for each 256 of them;
    // a job without them reads none from an earlier file.
    job.m_subject = "〜〜"_sj;
    job.m_jisForms = 0;
    job.m_jisFormsEach.assign(300, false);
    job.m_jisFormsEach[0] = job.m_jisFormsEach[299] = true;
    job.m_subjectJisFormsEach = {false, true};
    ASSERT_TRUE(WriteBodyControlFile(path, job));
    EXPECT_EQ(brl::test::ReadFileBytes(path), std::string("Attf: /a.txt|/b.pdf\r\nSubject: ") + "〜〜"_sj +
                                                  "\r\nBeta: 1\r\nCondFile: 0\r\nPriority: 2\r\nKeitai: 1\r\n"
                                                  "SubjectForms: 1\r\nTextFormsEach: J" + std::string(255, 'W') +
                                                  "\r\nTextFormsEach: " + std::string(43, 'W') +
                                                  "J\r\nSubjectFormsEach: WJ\r\n");
    back = CSendJob{};
    back.m_jisFormsEach = {true};
    ASSERT_TRUE(ReadBodyControlFile(path, back));
    EXPECT_EQ(back.m_jisFormsEach, job.m_jisFormsEach);
    EXPECT_EQ(back.m_subjectJisFormsEach, job.m_subjectJisFormsEach);
    EXPECT_EQ(back.m_subjectJisForms, 0x01u);
    ASSERT_TRUE(brl::WriteFileAtomic(path, std::string("Subject: ") + "〜"_sj + "\r\n"));
    ASSERT_TRUE(ReadBodyControlFile(path, back));
    EXPECT_TRUE(back.m_subjectJisFormsEach.empty());
}

TEST_F(BodyFilesTest, ControlFileReadingRules)
{
    const struct {
        std::string bytes;
        std::string attf, subject;
        int priority, beta;
    } cases[] = {
        // Any order, any case, the later of two equal keys.
        {"PRIORITY: 0\r\nsubject: S\r\nBeta: 1\r\nSubject: T\r\nATTF: /x\r\n", "/x", "T", 0, 1},
        // An empty line ends the reading.
        {"Subject: S\r\n\r\nPriority: 0\r\n", "old", "S", 9, 9},
        // So does a key without the blank after its colon, and any other line.
        {"Subject:S\r\nPriority: 0\r\n", "old", "old", 9, 9},
        {"Subject: S\nAttachment: /y\nPriority: 0\n", "old", "S", 9, 9},
        // Lines are read whole however long (the files of a mail of many attachments), and the
        // keys after them too.
        {"Attf: " + std::string(100000, 'a') + "\r\nSubject: " + std::string(600, 'x') + "\r\nPriority: 0\r\n",
         std::string(100000, 'a'), std::string(600, 'x'), 0, 9},
        {"", "old", "old", 9, 9},
    };
    for (const auto& c : cases) {
        const std::string path = Write("ctl.txt", c.bytes);
        CSendJob job;
        job.m_attf = "old";
        job.m_subject = "old";
        job.m_priority = 9;
        job.m_beta = 9;
        EXPECT_TRUE(ReadBodyControlFile(path, job));
        EXPECT_EQ(job.m_attf, c.attf) << c.bytes;
        EXPECT_EQ(job.m_subject, c.subject) << c.bytes;
        EXPECT_EQ(job.m_priority, c.priority) << c.bytes;
        EXPECT_EQ(job.m_beta, c.beta) << c.bytes;
    }
    CSendJob job;
    job.m_subject = "kept";
    EXPECT_FALSE(ReadBodyControlFile("", job));
    EXPECT_FALSE(ReadBodyControlFile(brl::JoinPath(data, "missing"), job));
    EXPECT_EQ(job.m_subject, "kept");
}

TEST_F(BodyFilesTest, ControlFileNames)
{
    EXPECT_EQ(GetBodyControlPath("/home/u/Text/a.txt", "/d"), "/d/TextCtl/ home u Text a.txt");
    EXPECT_EQ(GetBodyControlPath("/m/x:y.txt", "/d"), "/d/TextCtl/ m x y.txt");
    EXPECT_NE(GetBodyControlPath("/one/a.txt", "/d"), GetBodyControlPath("/two/a.txt", "/d"));
    EXPECT_EQ(GetBodyControlPath("/m/a:b.txt", "/d"), GetBodyControlPath("/m/a b.txt", "/d"));
    // A trail byte 0x5C stays: it is no separator here.
    EXPECT_EQ(GetBodyControlPath("/表.txt"_sj, "/d"), std::string("/d/TextCtl/ ") + "表.txt"_sj);
}

TEST_F(BodyFilesTest, ABodyPathTooLongForAFileNameStillKeepsItsControlFile)
{
    // 100 kanji are 300 bytes in UTF-8, past the 255 a file name may have.
    std::string kanji;
    for (int i = 0; i < 100; ++i)
        kanji += "表"_sj;
    const std::string folder = brl::JoinPath(data, "bodies");
    for (const std::string& tail : {std::string(".txt"), std::string("2.txt")}) {
        const std::string body = brl::JoinPath(folder, kanji + tail);
        const std::string control = GetBodyControlPath(body, data);
        EXPECT_LE(brl::Cp932ToUtf8(GetFileNameFromPath(control)).size(), 255u);
        CSendJob job;
        job.m_subject = "件名 "_sj + tail;
        ASSERT_TRUE(WriteBodyControlFile(control, job)) << tail;
    }
    // Two paths that share their head keep files of their own.
    const std::string first = GetBodyControlPath(brl::JoinPath(folder, kanji + ".txt"), data);
    const std::string second = GetBodyControlPath(brl::JoinPath(folder, kanji + "2.txt"), data);
    ASSERT_NE(first, second);
    CSendJob job;
    ASSERT_TRUE(ReadBodyControlFile(first, job));
    EXPECT_EQ(job.m_subject, "件名 .txt"_sj);
    // A name that fits is left as it was.
    EXPECT_EQ(GetBodyControlPath("/" + kanji.substr(0, 160), "/d"), "/d/TextCtl/ " + kanji.substr(0, 160));
}

// A body's copies: under a short path of the body's own, out of the folders an earlier version
// named after the body's whole path; a copy folder goes only when no control file names it, a
// reservation's copy of one included.
TEST_F(BodyFilesTest, ACopyFolderGoesOnlyWhenNothingNamesIt)
{
    const std::string body = brl::JoinPath(data, "Text", "見積のご案内.txt"_sj);
    const std::string control = GetBodyControlPath(body, data);
    // As an earlier version kept them: a folder named after the control file.
    const std::string legacy = brl::JoinPath(data, "TextCtl", "Files", GetFileNameFromPath(control), "0");
    const std::string legacyFile = brl::JoinPath(legacy, "doc.pdf");
    ASSERT_TRUE(brl::CreateDirectories(legacy));
    ASSERT_TRUE(brl::WriteFileAtomic(legacyFile, "%PDF doc"));
    CSendJob job;
    job.m_attf = legacyFile;
    ASSERT_TRUE(WriteBodyControlFile(control, job));
    // A reservation made from the body names the same copy.
    ASSERT_TRUE(brl::CreateDirectories(brl::JoinPath(data, "Timer")));
    const std::string reserved = brl::JoinPath(data, "Timer", "I0000.txt");
    ASSERT_TRUE(WriteBodyControlFile(reserved, job));

    // The body saved: its own copy, whose path holds the data folder once.
    const std::string former = job.m_attf;
    std::string copies;
    ASSERT_TRUE(CopyRunFilesForBody(body, data, job.m_attf, copies, nullptr));
    EXPECT_EQ(job.m_attf, brl::JoinPath(GetBodyFilesFolder(body, data), "0", "doc.pdf"));
    EXPECT_EQ(GetFileNameFromPath(GetBodyFilesFolder(body, data)).size(), 16u);
    ASSERT_TRUE(WriteBodyControlFile(control, job));
    SettleBodyFiles(body, data, copies, true, former, job.m_attf);
    EXPECT_EQ(brl::test::ReadFileBytes(job.m_attf), "%PDF doc");
    EXPECT_TRUE(brl::FileExists(legacyFile));   // the reservation still sends it

    // Once nothing names it, a start clears it, and keeps what is named.
    ASSERT_TRUE(brl::RemoveFile(reserved));
    RemoveUnnamedBodyCopies(data);
    EXPECT_FALSE(brl::PathExists(GetFolderFromPath(legacy)));
    EXPECT_TRUE(brl::FileExists(job.m_attf));

    // A second body saved from the first gets copies of its own; the first deleted, they stay.
    const std::string second = brl::JoinPath(data, "Text", "saved-as.txt");
    CSendJob secondJob = job;
    ASSERT_TRUE(CopyRunFilesForBody(second, data, secondJob.m_attf, copies, nullptr));
    EXPECT_NE(secondJob.m_attf, job.m_attf);
    ASSERT_TRUE(WriteBodyControlFile(GetBodyControlPath(second, data), secondJob));
    SettleBodyFiles(second, data, copies, true, {}, secondJob.m_attf);
    ASSERT_TRUE(brl::RemoveFile(control));
    SettleBodyFiles(body, data, {}, true, job.m_attf, {});
    EXPECT_FALSE(brl::PathExists(GetBodyFilesFolder(body, data)));
    EXPECT_EQ(brl::test::ReadFileBytes(secondJob.m_attf), "%PDF doc");
}

TEST_F(BodyFilesTest, MailFilesAndLegacyHeaders)
{
    // A mail by its header block, whatever bytes its values and text hold.
    const struct {
        const char* path;
        std::string text;
        bool mail;
    } files[] = {
        {"/a/b.eml", "Subject: x\r\n\r\nbody", true},
        {"/a/b.EMLX", "From: a@example.jp\r\nSubject: x\r\n\r\n", true},
        {"/a/b.eml", "Subject: \x82\xA0\r\n\r\nbody \x82\xA0", true},
        {"/a/b.eml", "From: S <s@example.jp>\nContent-Type: text/plain; charset=utf-8\n\t; format=flowed\n\n\xE3\x81\x82", true},
        {"/a/b.eml", "Content-Disposition: attachment; filename=\"\x8E\x91\x97\xBF.txt\"\r\n\r\n", true},
        {"/a/b.txt", "Subject: x\r\n\r\nbody", false},
        {"/a/b.eml", "Subject: x\r\nbody", false},
        {"/a/b.eml", "a\r\n\r\n", false},
        {"/a/b.eml", "\r\nSubject: x\r\n\r\n", false},
        {"/a/b.eml", " folded: x\r\n\r\n", false},
        {"/a/b.eml", "\x82\xA0\x82\xA2: x\r\n\r\n", false},
        {"/a/b.eml", "Subject: x", false},
    };
    for (const auto& f : files)
        EXPECT_EQ(IsMailFileText(f.path, f.text), f.mail) << f.path << " " << f.text;

    int mailFile = -1;
    EXPECT_EQ(brl::DetectBodyKind("/b.eml", "A: b\r\n\r\nc", true, mailFile), brl::kBodyMailFile);
    EXPECT_EQ(mailFile, 1);
    EXPECT_EQ(brl::DetectBodyKind("/b.htm", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">",
                                  false, mailFile),
              brl::kBodyHtml);
    EXPECT_EQ(mailFile, 0);
    EXPECT_EQ(brl::DetectBodyKind("/b.eml", "A: b\r\n\r\n\x82\xA0", false, mailFile), brl::kBodyText);
    EXPECT_EQ(mailFile, 1);   // a mail's text, whatever its bytes
    EXPECT_EQ(brl::DetectBodyKind("/b.eml", "\x82\xA0\r\n\r\n", false, mailFile), brl::kBodyText);
    EXPECT_EQ(mailFile, 0);   // shown as editable text

    const std::string text = "brelvane-mailer control\r\nSubject: s\r\nATTACHMENT: /a\r\nBody\r\nSubject: kept";
    EXPECT_EQ(text.substr(SkipLegacyControlHeader(text)), "Body\r\nSubject: kept");
    EXPECT_EQ(SkipLegacyControlHeader("Body\r\n"), 0u);
    EXPECT_EQ(SkipLegacyControlHeader("Brelvane-Mailer Control\nSubject: s"), std::string_view("Brelvane-Mailer Control\nSubject: s").size());
}

// An HTML body's own declaration names its encoding; a byte-order mark wins over it; text and
// undeclared HTML go by the program's rule. What Shift-JIS lacks stands as 〓 in text and as a
// character reference in HTML.
TEST(BodyFileText, TheDeclarationOrTheRuleDecidesHowABodyIsRead)
{
    const std::string doctype = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">";
    auto html = [&](const std::string& charset, const std::string& body) {
        return doctype + "<HTML><HEAD><META http-equiv=Content-Type content=\"text/html; charset=" + charset +
               "\"></HEAD><BODY>" + body + "</BODY></HTML>";
    };
    struct Case {
        const char* name;
        std::string bytes;
        brl::TextEncoding encoding;
        std::string inText;   // a piece of the text read
    };
    const Case cases[] = {
        {"text in UTF-8", "森鷗外", brl::TextEncoding::Utf8, "森〓外"_sj},
        {"HTML without declaration in UTF-8", doctype + "<p>森鷗外</p>", brl::TextEncoding::Utf8, "森&#40407;外"_sj},
        {"HTML declaring UTF-8", html("UTF-8", "森鷗外"), brl::TextEncoding::Utf8, "森&#40407;外"_sj},
        // Bytes that the rule would take for UTF-8 are Shift-JIS when the page says so.
        {"HTML declaring Shift_JIS", html("Shift_JIS", "日本"), brl::TextEncoding::Cp932, "日本"},
        {"HTML declaring EUC-JP", html("\"euc-jp\"", "\xBB\xB3"), brl::TextEncoding::EucJp, "山"_sj},
        {"a mark before a Shift_JIS declaration", "\xEF\xBB\xBF" + html("Shift_JIS", "日本"), brl::TextEncoding::Utf8Bom,
         "日本"_sj},
        {"HTML declaring a set the program leaves to the rule", html("iso-8859-1", "日本"), brl::TextEncoding::Utf8,
         "日本"_sj},
    };
    for (const Case& c : cases) {
        brl::TextFileReading reading;
        const std::string text = brl::ReadBodyFileText("", c.bytes, reading);
        EXPECT_EQ(reading.encoding, c.encoding) << c.name;
        EXPECT_NE(text.find(c.inText), std::string::npos) << c.name << ": " << brl::Cp932ToUtf8(text);
        EXPECT_EQ(IsHtml4Doctype(text), c.bytes.find(doctype) != std::string::npos) << c.name;
    }
}

TEST_F(BodyFilesTest, BodyHistory)
{
    std::vector<std::string> entries{"unchanged"};
    EXPECT_FALSE(brl::ReadBodyHistory(data, entries));
    EXPECT_EQ(entries.size(), 1u);

    const std::string a = Write("Text/a.txt", "a");
    const std::string b = Write("Text/b.htm", "b");
    ASSERT_TRUE(brl::CreateDirectories(brl::JoinPath(data, "Other")));
    const std::string c = Write("Other/c.txt", "c");
    const std::string missing = brl::JoinPath(data, "Gone/d.txt");
    const std::string text = brl::JoinPath(data, "Text");
    Write("texthist.txt", a + "\r\n" + missing + "\n" + b + "\r\n" + c + "\r\n" + brl::JoinPath(data, "TEXT") + "\r\n");
    ASSERT_TRUE(brl::ReadBodyHistory(data, entries));
    EXPECT_EQ(entries, (std::vector<std::string>{a, missing, b, c, brl::JoinPath(data, "TEXT"), brl::JoinPath(data, "Other")}));

    // Folders are not written back; an empty entry ends the list.
    entries.insert(entries.begin() + 3, text);
    entries.push_back("");
    entries.push_back("/after/empty.txt");
    ASSERT_TRUE(brl::WriteBodyHistory(data, entries));
    EXPECT_EQ(brl::test::ReadFileBytes(brl::BodyHistoryPath(data)),
              a + "\r\n" + missing + "\r\n" + b + "\r\n" + c + "\r\n");
}

TEST_F(BodyFilesTest, NamesOfNewBodies)
{
    const std::string text = brl::JoinPath(data, "Text");
    EXPECT_EQ(brl::NewExternalBodyPath(data), brl::JoinPath(text, "新しい本文1.txt"_sj));
    Write("Text/新しい本文1.txt"_sj, "x");
    EXPECT_EQ(brl::NewExternalBodyPath(data), brl::JoinPath(text, "新しい本文2.txt"_sj));

    // An empty file of an earlier import is used again.
    Write("Text/インポートした本文0.txt"_sj, "");
    EXPECT_EQ(brl::ImportedBodyPath(text, "", false), brl::JoinPath(text, "インポートした本文0.txt"_sj));
    Write("Text/インポートした本文0.eml"_sj, "full");
    EXPECT_EQ(brl::ImportedBodyPath(text, "", true), brl::JoinPath(text, "インポートした本文1.eml"_sj));
    EXPECT_EQ(brl::ImportedBodyPath(text, "a/b", true), brl::JoinPath(text, "a_b.eml"));

    EXPECT_EQ(brl::ProposeSaveAsPath(text, "s", brl::kBodyMailFile, false, ""), brl::JoinPath(text, "s.eml"));
    EXPECT_EQ(brl::ProposeSaveAsPath(text, "s", brl::kBodyText, false, ""), brl::JoinPath(text, "s.txt"));
    EXPECT_EQ(brl::ProposeSaveAsPath(text, "s", brl::kBodyHtml, true, "/x.htm"), brl::JoinPath(text, "s.html"));
    EXPECT_EQ(brl::ProposeSaveAsPath(text, "s", brl::kBodyHtml, false, "/x.HTML"), brl::JoinPath(text, "s.HTML"));
    EXPECT_EQ(brl::ProposeSaveAsPath(text, "s", brl::kBodyHtml, false, ""), brl::JoinPath(text, "s.htm"));
}

} // namespace
