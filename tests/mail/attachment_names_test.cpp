// Attachment names: after a lone Shift-JIS lead byte, control characters, DEL and '/' are
// replaced too, names too long for the file system still get a free name of their own, and a
// raw name that reads both as UTF-8 and as half-width kana is read as its mail says.
#include "mail/stored_mail.h"

#include "core/base64.h"
#include "core/sjis.h"
#include "mail/header_decode.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

namespace {

// Parses a mail whose parts are attachments of the given names (Shift-JIS, sent encoded);
// the attachment folder is returned.
// With `raw`, the names stand in the header as raw Shift-JIS bytes, as old Japanese mailers write them.
std::string SaveAttachments(const brl::test::TempHome& home, const std::vector<std::string>& names, bool raw = false)
{
    const std::string attf = home.Root() + "/Attf";
    std::filesystem::create_directories(attf);
    std::string mail = "Content-Type: multipart/mixed; boundary=B\r\n\r\n";
    for (const std::string& name : names)
        mail += "--B\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"" +
                (raw ? name : "=?Shift_JIS?B?" + EncodeBase64(name) + "?=") +
                "\"\r\nContent-Transfer-Encoding: base64\r\n\r\nYQ==\r\n";
    mail += "--B--\r\n";
    const std::string path = home.Root() + "/mail.eml";
    brl::test::WriteFileBytes(path, mail);

    brl::StoredMailRequest request;
    request.flags = kParseRawText;
    request.mailPath = path;
    request.attachmentFolder = attf;
    CMailEntry entry;
    std::string text;
    EXPECT_TRUE(brl::ParseStoredMail(request, entry, text));
    return attf;
}

TEST(AttachmentNames, ALeadByteHidesNoControlCharacterDelOrSlash)
{
    brl::test::TempHome home;
    const std::string attf = SaveAttachments(home, {"a\x82\rb.txt", "t\x82\tx.txt", "d\x82\x7F" "e.txt", "c\x82/d.txt"});

    int saved = 0;
    for (const auto& e : std::filesystem::directory_iterator(attf)) {
        ++saved;
        EXPECT_TRUE(e.is_regular_file()) << e.path();
        const std::string name = brl::FromSystemPath(e.path().filename().string());
        for (unsigned char c : name)
            EXPECT_TRUE(c >= 0x20 && c != 0x7F) << testing::PrintToString(name);
    }
    EXPECT_EQ(saved, 4);
}

// The second of two parts with the same overlong name is cut to make room for its number.
TEST(AttachmentNames, RepeatedOverlongNamesGetNumberedNames)
{
    brl::test::TempHome home;
    std::string name;
    for (int i = 0; i < 84; ++i)
        name += "\x82\xA0";   // 168 bytes here, 252 in UTF-8 on the disk
    name += ".pdf";
    const std::string attf = SaveAttachments(home, {name, name, name});
    std::vector<std::string> saved;
    for (const auto& e : std::filesystem::directory_iterator(attf))
        saved.push_back(e.path().filename().string());
    std::sort(saved.begin(), saved.end());
    ASSERT_EQ(saved.size(), 3u);
    std::string kana;
    for (int i = 0; i < 82; ++i)
        kana += "\xE3\x81\x82";
    EXPECT_EQ(saved[0], kana + " (2).pdf");
    EXPECT_EQ(saved[1], kana + " (3).pdf");
    EXPECT_EQ(saved[2], kana + "\xE3\x81\x82.pdf");
}

// Raw Shift-JIS names whose characters end in 0x5C (十 表 ソ 能 ...) are saved whole.
TEST(AttachmentNames, RawShiftJisNamesWithABackslashByteAreSavedWhole)
{
    brl::test::TempHome home;
    const std::vector<std::string> names{"五十嵐真由美.pdf"_sj, "予定表.xlsx"_sj, "ソフト申込書.doc"_sj, "十月分.txt"_sj};
    const std::string attf = SaveAttachments(home, names, true);
    std::vector<std::string> saved;
    for (const auto& e : std::filesystem::directory_iterator(attf))
        saved.push_back(brl::FromSystemPath(e.path().filename().string()));
    std::vector<std::string> expected = names;
    std::sort(saved.begin(), saved.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(saved, expected);
}


// The raw names of tests/data/mail/raw_attachment_names.tsv (words of message catalogs and of
// naist-jdic as people name files: alone, with blanks, with a date), each meant as UTF-8 or as
// Shift-JIS and each read either way, in the mails their writers send. The name the file is
// saved under is the reading the mail says: the top header's raw values that only one reading
// takes (they win over any character set: an attached text's set is that of the file), else the
// attachment's own set, else that of the mail's text, also where the file comes before the text;
// a mail that says nothing leaves the name to its own likelihood.
TEST(AttachmentNames, DoubtfulRawNamesAreReadAsTheirMailSays)
{
    struct Name {
        std::string group;
        std::string bytes;
        bool utf8;
    };
    std::vector<Name> names;
    std::ifstream table(brl::test::TestDataDir() + "/mail/raw_attachment_names.tsv");
    ASSERT_TRUE(table);
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        ASSERT_NE(tab2, std::string::npos) << line;
        std::string bytes;
        for (std::size_t i = tab2 + 1; i + 1 < line.size(); i += 2)
            bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
        names.push_back({line.substr(0, tab1), bytes, line.compare(tab1 + 1, 5, "utf_8") == 0});
    }
    ASSERT_GE(names.size(), 60u);

    brl::test::TempHome home;
    const std::string attf = home.Root() + "/Attf";
    // The name of the file the mail's one attachment is saved as.
    auto savedName = [&](const std::string& mail) {
        std::filesystem::remove_all(attf);
        std::filesystem::create_directories(attf);
        brl::StoredMailWindow window;
        brl::StoredMailRequest request;
        request.flags = kParseRawText;
        request.mailPath = mail;
        request.attachmentFolder = attf;
        request.window = &window;
        CMailEntry entry;
        entry.m_flags = kMailPathIsText;
        std::string text;
        EXPECT_TRUE(brl::ParseStoredMail(request, entry, text));
        const std::string& path = entry.m_attachments;
        const std::string listed = path.substr(std::min(path.rfind('/') + 1, path.size()));
        // The file listed is the one on disk, under no other name.
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(attf))
            files.push_back(brl::FromSystemPath(e.path().filename().string()));
        EXPECT_EQ(files, std::vector<std::string>{listed});
        return listed;
    };
    auto safe = [](std::string name) {
        MakeValidFileNameMb(name);
        return name;
    };
    const std::string ivan = "Иван Петров <ivan@example.ru>";           // only UTF-8 reads it
    const std::string tanaka = "\xC0\xC5\xB6 \xC0\xDB\xB3 <t@example.jp>";   // ﾀﾅｶ ﾀﾛｳ: no UTF-8
    // Each case: the From, the text part's charset, the attachment's type (with its charset),
    // how the name stands; "O" is the set the name is meant in, "X" the other; and whether the
    // mail says (else the name's own likelihood reads it).
    struct Case {
        const char* what;
        std::string from;
        std::string text;
        std::string type;
        std::string name;   // "N" for the name's bytes
        bool told;
        bool fileFirst = false;   // the file's part before the text's
    } cases[] = {
        {"the attachment's own charset", "a@example.jp", "", "text/plain; charset=O", "filename=\"N\"", true},
        {"the mail's text", "a@example.jp", "; charset=O", "application/octet-stream", "filename=\"N\"", true},
        {"the type's name", "a@example.jp", "; charset=O", "application/octet-stream; name=\"N\"", "", true},
        {"the From", "F", "", "application/octet-stream", "filename=\"N\"", true},
        {"RFC 2231 pieces naming no charset", "a@example.jp", "; charset=O", "application/octet-stream",
         "filename*=''N", true},
        {"its own charset over the mail's text", "a@example.jp", "; charset=X", "text/plain; charset=O",
         "filename=\"N\"", true},
        {"the From over its own charset", "F", "; charset=X", "text/plain; charset=X", "filename=\"N\"", true},
        {"a file before the mail's text", "a@example.jp", "; charset=O", "application/octet-stream",
         "filename=\"N\"", true, true},
        {"a text file before the mail's text", "a@example.jp", "; charset=O", "text/plain", "filename=\"N\"", true,
         true},
        {"nothing: us-ascii", "a@example.jp", "; charset=us-ascii", "application/pdf", "filename=\"N\"", false},
        {"nothing: no charset", "a@example.jp", "", "text/plain", "filename=\"N\"", false},
    };
    // Every mark of `text` replaced.
    auto replaced = [](std::string text, const std::string& mark, const std::string& by) {
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
            text.replace(at, mark.size(), by);
        return text;
    };
    std::map<std::string, int> wrong;
    for (const Name& n : names) {
        const std::string meant = safe(n.utf8 ? DecodeHeaderToString(brl::Utf8ToCp932(n.bytes, '?')) : n.bytes);
        const std::string alone = safe(DecodeHeaderValue(n.bytes));
        std::string percent;
        for (const unsigned char b : n.bytes)
            percent += brl::Format("%%%02X", b);
        for (const Case& c : cases) {
            auto fill = [&](std::string s) {
                s = replaced(s, "charset=O", n.utf8 ? "charset=UTF-8" : "charset=Shift_JIS");
                s = replaced(s, "charset=X", n.utf8 ? "charset=ISO-2022-JP" : "charset=utf-8");
                return replaced(replaced(s, "\"N\"", "\"" + n.bytes + "\""), "''N", "''" + percent);
            };
            const std::string type = fill(c.type);
            const std::string name = fill(c.name);
            const std::string from = c.from == "F" ? (n.utf8 ? ivan : tanaka) : c.from;
            const std::string text = "--m\r\nContent-Type: text/plain" + fill(c.text) + "\r\n\r\nbody\r\n";
            const std::string file = "--m\r\nContent-Type: " + type + "\r\nContent-Disposition: attachment" +
                                     (name.empty() ? "" : "; " + name) + "\r\n\r\nfile\r\n";
            const std::string mail = "From: " + from + "\r\nSubject: files\r\nMIME-Version: 1.0\r\n"
                                     "Content-Type: multipart/mixed; boundary=m\r\n\r\n" +
                                     (c.fileFirst ? file + text : text + file) + "--m--\r\n";
            const std::string saved = savedName(mail);
            const std::string expected = c.told ? meant : alone;
            if (saved != expected) {
                ++wrong[c.what];
                ADD_FAILURE() << c.what << " " << n.group << ": " << brl::Cp932ToUtf8(saved) << ", not "
                              << brl::Cp932ToUtf8(expected);
            }
        }
    }
    for (const auto& [what, count] : wrong)
        ADD_FAILURE() << what << ": " << count << " of " << names.size() << " names misread";
}

} // namespace
