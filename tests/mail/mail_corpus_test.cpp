// Broken and hostile mails: the corpus of tests/data/mail/corpus (fuzz finds included), the
// public test mails of tests/data/mail/public and large generated mails go through every pass
// without a crash, without time beyond their size, and without a file written anywhere but the
// attachment folder; the real-world and hostile shapes of the corpus are read whole.
#include "mail/stored_mail.h"

#include "mail/display_pages.h"
#include "platform/codec.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/fuzz/stored_mail_input.h"
#include "tests/support/peer_process.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>

namespace {

namespace fs = std::filesystem;

class MailCorpus : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_attf = m_home.Root() + "/sandbox/Attf";
        fs::create_directories(m_attf);
    }

    // Every pass over one input from the file (and those of the fuzz target from memory), with
    // nothing written anywhere but the attachment folder; returns the processor time the
    // passes took.
    double Passes(const std::string& name, const std::string& bytes, bool inMemoryToo)
    {
        const std::string path = m_home.Root() + "/sandbox/" + name;
        brl::test::WriteFileBytes(path, bytes);
        const std::clock_t start = std::clock();
        for (int flags : {0x20, 0x60, 0x80, 0x1080, 0x2020}) {
            CMailEntry entry;
            RenderStoredMail(flags, path, "", m_attf, entry);
            for (const std::string& saved : {entry.m_attachments}) {
                std::size_t pos = 0;
                while (pos < saved.size()) {
                    std::size_t end = saved.find('|', pos);
                    end = end == std::string::npos ? saved.size() : end;
                    EXPECT_EQ(brl::ParentPath(saved.substr(pos, end - pos)), m_attf) << name;
                    pos = end + 1;
                }
            }
        }
        if (inMemoryToo)
            brl::fuzz::RunStoredMailInput(bytes, m_attf);
        const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        fs::remove(path);
        for (const auto& e : fs::directory_iterator(m_home.Root() + "/sandbox"))
            EXPECT_EQ(e.path().filename(), "Attf") << name << " wrote " << e.path();
        EXPECT_FALSE(fs::exists(m_home.Root() + "/x")) << name;
        EXPECT_FALSE(fs::exists(m_home.Root() + "/y")) << name;
        fs::remove_all(m_attf);
        fs::create_directories(m_attf);
        return seconds;
    }

    // A small input: no pass may take more than a few seconds of processor time, however busy
    // the machine.
    void Run(const std::string& name, const std::string& bytes)
    {
        EXPECT_LT(Passes(name, bytes, true), 5.0 + 1.0 * static_cast<double>(bytes.size()) / 1e6) << name;
    }

    brl::test::TempHome m_home;
    std::string m_attf;
};

TEST_F(MailCorpus, EveryCorpusFileIsReadWithoutHarm)
{
    // The corpus and the public test mails of other mail libraries.
    const fs::path data = fs::path(brl::test::TestDataDir()) / "mail";
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(data)) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name == "LICENSE" || name == "differences.txt")
            continue;
        Run(name, brl::test::ReadFileBytes(e.path().string()));
        ++files;
    }
    EXPECT_GT(files, 100);
}

// The bytes tests/tools/mail_read_corpus.py writes into its attachments.
std::string Pattern(std::size_t size, int seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) % 251);
    return bytes;
}

// What the preview's parse hands the window.
class PreviewWindowDouble : public brl::StoredMailWindow {
public:
    void DisplayFinished(const std::string&, const std::string& displayPath, const CMailEntry&, int) override
    {
        page = displayPath;
    }
    std::string page;
};

// The read-*.eml and real-*.eml mails of the corpus through the calls the preview makes (text
// form 0x81B, HTML form 0x880) and the raw text pass of quoting and search (0x20): every
// character, line and attachment byte arrives; preamble, epilogue and title stay out.
TEST_F(MailCorpus, RealWorldAndHostileShapesAreReadWhole)
{
    struct Pass {
        int flags;
        std::vector<std::string> present;   // UTF-8
        std::vector<std::string> absent;
    };
    struct Case {
        std::string file;
        std::string subject;                               // UTF-8
        std::vector<Pass> passes;
        std::map<std::string, std::string> attachments;    // UTF-8 name ("*": the only one) -> bytes
        std::vector<std::string> notices = {};             // UTF-8, each in the pane's notice line
        std::string fromName = {};                         // UTF-8, checked when given
        std::string date = {};                             // the list's date, checked when given
        std::string fromAddress = {};                      // checked when given
        std::string toLine = {};                           // checked when given
    };
    const std::string inner = [] {
        std::string head = "From: sato@example.jp\r\nTo: yamada@example.jp\r\nSubject: inner mail\r\n"
                           "Date: Sun, 06 Dec 2026 09:00:00 +0900\r\nMessage-ID: <inner-1@example.jp>\r\n"
                           "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n";
        std::string text;
        for (int i = 0; i < 40; ++i)
            text += "The attached mail. ";
        return head + text.substr(0, 478 - head.size() - 2) + "\r\n";
    }();
    std::string longName;
    for (int i = 0; i < 83; ++i)
        longName += "長";
    const std::vector<Case> cases = {
        {"read-base64-line-like-boundary.eml", "Base64 data", {{0x81B, {"see the file"}, {}}},
         {{"data.bin", Pattern(45000, 3) + std::string("\x6C\x1E\xDB\x6C\x00\x00", 6)}}},
        {"read-text-line-like-boundary.eml", "売上報告",
         {{0x81B, {"売上報告です。", "Part 1: 売上は前年比120%でした。", "part 2: 以上"}, {}}}, {}},
        {"read-long-boundary.eml", "Long boundary", {{0x880, {"long boundary text", "still text"}, {}}}, {}},
        {"read-missing-closing-boundary.eml", "Cut short", {{0x81B, {"body"}, {}}},
         {{"notes.txt", "line one\r\nline two\r\n"}}},
        {"read-7bit-and-attached-mail.eml", "Forwarded", {{0x81B, {"see below"}, {"inner mail"}}},
         {{"note.txt", "Attachment text, seventy-one bytes long.\r\n" + std::string(29, 'x')}, {"inner.eml", inner}}},
        {"read-rfc2231-names.eml", "Names", {{0x20, {"names"}, {}}},
         {{"年度計画.xlsx", Pattern(100, 0)},
          {"見積書_２０２６年度.pdf", Pattern(101, 1)},
          {"あい.txt", Pattern(102, 2)},
          {longName + ".txt", Pattern(103, 3)},
          {std::string(251, 'a') + ".txt", Pattern(104, 4)}}},
        {"read-split-encoded-subject.eml", "定例会議のお知らせ", {{0x20, {"お知らせ ｶﾀ"}, {}}}, {}},
        {"read-charsets.eml", "日本語の件名", {{0x20, {"EUC本文", "caf? ? 10", "中文正文", "unknown set text"}, {}}}, {}},
        {"read-preamble-epilogue.eml", "Structure",
         {{0x81B, {"plain alternative"}, {"PREAMBLE", "INNER-PREAMBLE", "INNER-EPILOGUE", "EPILOGUE-TEXT"}},
          {0x880, {"html alternative"}, {"PREAMBLE", "INNER-PREAMBLE", "INNER-EPILOGUE", "EPILOGUE-TEXT"}}},
         {}},
        {"read-bounce.eml", "Undelivered Mail Returned to Sender",
         {{0x81B, {"The mail could not be delivered.", "Final-Recipient: rfc822; gone@example.jp", "Status: 5.1.1"}, {}}},
         {{"*", "From: yamada@example.jp\r\nTo: gone@example.jp\r\nSubject: hello\r\n"
                "Message-ID: <sent-1@example.jp>\r\n\r\nhello\r\n"}}},
        {"read-html-title-entities.eml", "HTML only",
         {{0x20, {"A & B <tag>  x ああ"}, {"TITLE-TEXT"}}, {0x81B, {"A &amp; B"}, {"TITLE-TEXT"}}}, {}},
        {"real-iso2022jp-text.eml", "打ち合わせの件", {{0x81B, {"お世話になっております。", "本文です。"}, {}}}, {}},
        {"real-alternative-html.eml", "HTMLのお知らせ", {{0x81B, {"テキスト"}, {}}, {0x880, {"HTML本文"}, {}}}, {}},
        {"real-mixed-attachment.eml", "見積書送付", {{0x81B, {"見積書を添付します。"}, {}}},
         {{"見積書_２０２６年度.pdf", "%PDF-1.4 test"}}},
        {"read-multipart-without-boundary.eml", "No boundary",
         {{0x81B, {"The text of a mail that names no boundary."}, {}}}, {}, {"boundary"}},
        {"read-base64-damaged.eml", "Damaged Base64", {{0x81B, {"the file is damaged"}, {}}},
         {{"data.bin", Pattern(599, 5)}}, {"「data.bin」のBase64"}},
        {"read-qp-broken-escape.eml", "Broken escape", {{0x20, {"bad =XZ escape, caf? end"}, {"#"}}}, {},
         {"quoted-printable"}},
        {"read-utf8-unmapped.eml", "UTF-8 body", {{0x20, {"森?外の本 ? end"}, {}}}, {}},
        {"read-fake-encoded-word.eml", "お見積りの件 =??B?YWJj?= end", {{0x20, {"body"}, {}}}, {}},
        {"read-raw-utf8-header.eml", "生のUTF-8件名です", {{0x20, {"UTF-8の本文です。"}, {}}}, {}, {}, "山田 太郎"},
        {"read-html-numeric-references.eml", "Numeric references", {{0x20, {"a?b?c?d?eA"}, {"&#"}}}, {}},
        {"read-names-case-and-length.eml", "Names apart", {{0x20, {"three reports"}, {}}},
         {{"report.txt", Pattern(50, 10)},
          {"REPORT.TXT", Pattern(51, 11)},
          {"Report.txt", Pattern(52, 12)},
          {longName + ".exe", Pattern(30, 20)},
          {[] {
               std::string name;
               for (int i = 0; i < 83; ++i)
                   name += "短";
               return name + ".exe";
           }(),
           Pattern(31, 21)}}},
        {"read-euc-jp-extensions.eml", "EUC-JP",
         {{0x20, {"①番の件、ⅰ項と纊の字、?の字。よろしくお願いします。", "CP51932 纊褜です。", "eucJP-ms ⅰ①"}, {}}}, {}},
        {"read-iso2022jp2.eml", "補助漢字纊の件", {{0x20, {"纊と鍈と?です。次の行"}, {"$(D"}}}, {}},
        {"read-related-picture-attachment.eml", "Related picture",
         {{0x880, {"/ロゴ.png\">"}, {"cid:"}}}, {{"ロゴ.png", Pattern(64, 30)}, {"見積書.pdf", "%PDF-1.4 test"}}},
        {"read-html-hidden-markup.eml", "Hidden markup", {{0x880, {"shown", "end"}, {}}}, {}},
        {"read-date-named-zone.eml", "Named zone", {{0x20, {"zone text"}, {}}}, {}, {}, {}, "23:41 02/06/2001"},
        {"read-date-folded.eml", "Folded date", {{0x20, {"folded text"}, {}}}, {}, {}, {}, "07:41 02/07/2001"},
        {"read-flowed.eml", "Flowed",
         {{0x20,
           {"First line continued here.\r\n> quoted \r\n>> deeper\r\n>> one two\r\nFrom the stuffed line\r\n"
            "Bye \r\n-- \r\nSato\r\n"},
           {}},
          {0x81B, {"First line continued here."}, {"Bye -- "}}},
         {}},
        {"read-flowed-delsp-part.eml", "Flowed part", {{0x20, {"日本語の続きです。"}, {"の "}}}, {}},
        {"read-unshown-pictures.eml", "Photos", {{0x880, {"logo <img"}, {"cid:"}}},
         {{"dummy.giflogo@example.jp", Pattern(40, 40)}, {"Temp3.jpg", Pattern(90, 41)}, {"beach.png", Pattern(70, 42)}}},
        {"read-lone-cr.eml", "Lone CR", {{0x20, {"line one\r\nline two\r\n"}, {}}}, {}, {}, "山田", "10:00 12/07/2026",
         "yamada@example.jp", "To: staff@example.jp"},
        {"read-lone-cr-in-line.eml", "CR inside", {{0x20, {"first half\r\nsecond half\r\n", "third fourth"}, {}}}, {}},
        {"read-header-only-folded.eml", "hello world", {{0x20, {}, {}}}, {}, {}, {}, {}, "yamada@example.jp"},
        {"read-header-only-folded-date.eml", "あ tail", {{0x20, {}, {}}}, {}, {}, {}, "04:41 02/07/2001"},
        {"read-binary-lf.eml", "Bytes", {{0x20, {"see the files"}, {}}},
         {{"raw.bin", std::string("ab\ncd\r\nef\rgh\n")}, {"list.csv", "name,mail\n山田,yamada@example.jp"}}},
        {"read-two-to-fields.eml", "Two To", {{0x20, {"to both"}, {}}}, {}, {}, "王小明", {}, "wang@example.com.tw",
         "To: first@example.jp, second@example.jp, third@example.jp"},
        // Raw UTF-8 of two-byte characters is UTF-8 too (what CP932 lacks is '?').
        {"read-raw-utf8-two-byte-header.eml", "Ωμεγα ± I?aki", {{0x20, {"two-byte header"}, {}}}, {}, {},
         "Иван Петров", {}, "ivan@example.ru"},
        // Raw Shift-JIS half-width kana whose bytes are also a UTF-8 letter stay kana.
        {"read-raw-cp932-kana-header.eml", "ﾐｷ", {{0x20, {"ﾊﾝｶｸ ﾉ ﾍｯﾀﾞｰ"}, {}}}, {}, {}, "ﾕｷ", {}, "yuki@example.jp"},
        // Which reading is the likelier: a letter standing alone among words and signs beside
        // numbers are UTF-8, kana glued to an ASCII word kana.
        {"read-raw-utf8-one-letter-word.eml", "La password non ? stata modificata.",
         {{0x20, {"Raw UTF-8 headers with a letter standing alone."}, {}}}, {}, {}, "Sveinn ? Felli", {},
         "sveinn@example.is"},
        {"read-raw-utf8-signs.eml", "Invoice ￡5 ± 1, 90° rechtsom", {{0x20, {"Signs beside numbers."}, {}}}, {}},
        {"read-raw-cp932-kana-beside-ascii.eml", "NETﾏｶ", {{0x20, {"PCﾐｮﾝｼﾞｬ ﾄｸﾎｳNo"}, {}}}, {}, {}, "ﾕｷchan", {},
         "yuki@example.jp"},
        // A format's "%d" beside a two-letter word is no name of kana; kana glued to a word are
        // no Cyrillic letters glued to Latin ones.
        {"read-raw-utf8-two-letter-word-in-a-format.eml", "%d из %d",
         {{0x20, {"A two-letter word between format signs."}, {}}}, {}},
        {"read-raw-cp932-kana-glued-to-a-word.eml", "NETﾐｾ", {{0x20, {"PCﾐｾ DMﾐｵ"}, {}}}, {}, {}, "Webﾐｾ", {},
         "shop@example.jp"},
        // A one-word Subject that alone reads the other way, read as the rest of its mail says:
        // a From only UTF-8 reads, or the text's ISO-2022-JP.
        {"read-raw-utf8-word-the-mail-says-is-utf8.eml", "за", {{0x20, {"Встреча в пятницу."}, {}}}, {}, {},
         "Иван Петров", {}, "ivan@example.ru"},
        {"read-raw-cp932-kana-the-mail-says-is-shift-jis.eml", "PCﾌｧ", {{0x20, {"PCファンの交換の件です。"}, {}}}, {}},
        // Attachment names that alone read the other way (ﾐｳ, Cyrillic о): the mail's text says which.
        {"read-raw-utf8-attachment-name-the-mail-says-is-utf8.eml", "Yearly report",
         {{0x81B, {"Отчёт за год во вложении."}, {}}}, {{"2026 г.pdf", "%PDF-1.4\n% report 2026\n"}}},
        {"read-raw-cp932-attachment-name-the-mail-says-is-shift-jis.eml", "Shop list", {{0x81B, {"店の一覧です。"}, {}}},
         {{"ﾐｾ.pdf", "%PDF-1.4\n% shops\n"}}},
        // A mail without MIME fields: its text says how its writer wrote the Subject (3º alone
        // reads as 3ﾂｺ), by a letter only UTF-8 reads (à) or by its likelihood with the text's.
        {"read-raw-utf8-subject-the-text-says-is-utf8.eml", "Vendas do 3? trimestre",
         {{0x20, {"At? ? pr?xima reuni?o."}, {}}}, {}},
        {"read-raw-utf8-subject-and-text-both-doubtful.eml", "Vendas do 3? trimestre",
         {{0x20, {"segue o relat?rio do trimestre"}, {"ﾃ"}}}, {}},
        // A mail without MIME fields whose text says nothing (ASCII, or none): one sign beside
        // a number is its writer's UTF-8 (£600 is also ﾂ｣600, 2º also 2ﾂｺ).
        {"read-raw-utf8-price-in-a-mail-whose-text-says-nothing.eml", "￡600",   // CP932 has the full-width ￡
         {{0x81B, {"your prize is on its way."}, {"ﾂ"}}, {0x20, {"your prize is on its way."}, {}}}, {}},
        {"read-raw-utf8-ordinal-in-a-mail-without-text.eml", "2? Aviso", {{0x81B, {}, {"ﾂ"}}, {0x20, {}, {}}}, {}},
        {"read-charset-aliases.eml", "Bas?c 10°C", {{0x20, {"Bas?c 10°C ± 2", "§ ¶ ×", "Иван"}, {}}}, {}},
        {"read-date-posix-zone.eml", "Zone JST-9", {{0x20, {"zone text"}, {}}}, {}, {}, {}, "10:00 03/03/2025"},
        {"read-date-korea-zone.eml", "Zone KST", {{0x20, {"zone text"}, {}}}, {}, {}, {}, "10:00 03/03/2025"},
        {"read-related-start.eml", "Related start",
         {{0x20, {"root text"}, {"beside"}}, {0x81B, {"root text"}, {"beside"}}}, {{"Temp1.txt", "beside text\r\n"}}},
    };
    brl::InstallDisplayPages();   // as the program does at its start
    const fs::path corpus = fs::path(brl::test::TestDataDir()) / "mail" / "corpus";
    for (const Case& c : cases) {
        const std::string path = (corpus / c.file).string();
        ASSERT_TRUE(fs::exists(path)) << c.file;
        for (const Pass& pass : c.passes) {
            fs::remove_all(m_attf);
            fs::create_directories(m_attf);
            PreviewWindowDouble window;
            CMailEntry entry;
            const std::string display = m_home.Root() + "/sandbox/TempPrev.htm";
            ShowStoredMail(pass.flags, path, display, m_attf, entry, window);
            if (pass.flags & kParseWindowUpdate)
                EXPECT_EQ(window.page, display) << c.file;
            // The text as the page shows it: the display pages write blanks as "&nbsp;".
            std::string shown = brl::Cp932ToUtf8(brl::test::ReadFileBytes(display));
            for (std::size_t at; (at = shown.find("&nbsp;")) != std::string::npos;)
                shown.replace(at, 6, " ");
            EXPECT_EQ(brl::Cp932ToUtf8(entry.m_subject), c.subject) << c.file;
            if (!c.fromName.empty())
                EXPECT_EQ(brl::Cp932ToUtf8(entry.m_fromName), c.fromName) << c.file;
            if (!c.date.empty())
                EXPECT_EQ(entry.m_date, c.date) << c.file;
            if (!c.fromAddress.empty())
                EXPECT_EQ(entry.m_fromAddress, c.fromAddress) << c.file;
            if (!c.toLine.empty())
                EXPECT_EQ(entry.m_toLine, c.toLine) << c.file;
            const std::string notice = brl::Cp932ToUtf8(entry.m_readNotice);
            for (const std::string& text : c.notices)
                EXPECT_NE(notice.find(text), std::string::npos) << c.file << " notice lacks " << text << ": " << notice;
            for (const std::string& text : pass.present)
                EXPECT_NE(shown.find(text), std::string::npos) << c.file << " " << pass.flags << " lacks " << text << "\n" << shown;
            for (const std::string& text : pass.absent)
                EXPECT_EQ(shown.find(text), std::string::npos) << c.file << " " << pass.flags << " shows " << text;
            // An HTML page read as a browser reads it, with scripting off and on, holds nothing
            // that would run.
            if (pass.flags & kParseHtml)
                EXPECT_EQ(brl::test::CaptureProgram({brl::test::kSystemPython,
                                                     brl::test::TestToolsDir() + "/html_active_check.py", display}),
                          "")
                    << c.file;
            std::map<std::string, std::string> saved;
            for (const auto& e : fs::directory_iterator(m_attf))
                saved[e.path().filename().string()] = brl::test::ReadFileBytes(e.path().string());
            EXPECT_EQ(saved.size(), c.attachments.size()) << c.file;
            // Every file saved is listed, but a picture the page shows.
            for (const auto& [name, bytes] : saved) {
                if (name.starts_with("dummy.gif"))
                    continue;
                const std::string path = brl::Utf8ToCp932(m_attf + "/" + name);
                EXPECT_NE(("|" + entry.m_attachments + "|").find("|" + path + "|"), std::string::npos)
                    << c.file << " does not list " << name << ": " << entry.m_attachments;
            }
            for (const auto& [name, bytes] : c.attachments) {
                const auto it = name == "*" ? saved.begin() : saved.find(name);
                if (it == saved.end()) {
                    ADD_FAILURE() << c.file << " has no " << name;   // the other rows still run
                    continue;
                }
                EXPECT_EQ(it->second.size(), bytes.size()) << c.file << " " << name;
                EXPECT_TRUE(it->second == bytes) << c.file << " " << name;
            }
        }
    }
}

// A large mail costs in proportion to its size: each shape is read at an eighth of its size
// and whole, and the whole one may take at most 32 times as long: a linear pass takes about
// 8 (up to 20 where the larger input no longer fits the caches), a pass that grows with the
// square of the mail 64. The time is processor time, the least of two reads of each
// size: a busy machine slows both sizes alike and cannot make a linear pass look square.
TEST_F(MailCorpus, LargeGeneratedMailsTakeTimeInProportion)
{
    const std::vector<std::pair<std::string, std::function<std::string(int)>>> cases = {
        {"long-line.eml", [](int n) {
             return "Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\n" +
                    std::string(static_cast<std::size_t>(n) << 10, 'A') + "\r\n--B\r\nContent-Type: application/pdf\r\n"
                    "Content-Disposition: attachment; filename=a.pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                    std::string(static_cast<std::size_t>(n) << 8, 'Q') + "\r\n--B--\r\n";
         }},
        {"many-parts.eml", [](int n) {
             std::string mail = "Content-Type: multipart/mixed; boundary=B\r\n\r\n";
             for (int i = 0; i < n; ++i)
                 mail += "--B\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=same.pdf\r\n"
                         "Content-Transfer-Encoding: base64\r\n\r\nYQ==\r\n";
             return mail + "--B--\r\n";
         }},
        {"many-nested-boundaries.eml", [](int n) {
             std::string mail = "Content-Type: multipart/mixed; boundary=B0\r\n\r\n";
             for (int i = 1; i <= n; ++i)
                 mail += "--B" + std::to_string(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=B" +
                         std::to_string(i) + "\r\n\r\n";
             return mail + "--B" + std::to_string(n) + "\r\nContent-Type: text/plain\r\n\r\ndeep\r\n";
         }},
        {"many-pictures.eml", [](int n) {
             std::string html;
             for (int i = 0; i < n; i += 2)
                 html += "<img src=\"cid:p" + std::to_string(i) + "@x\">";
             std::string mail = "Content-Type: multipart/related; boundary=B\r\n\r\n--B\r\nContent-Type: text/html\r\n\r\n" +
                                html + "\r\n";
             for (int i = 0; i < n; ++i)
                 mail += "--B\r\nContent-Type: image/gif\r\nContent-ID: <p" + std::to_string(i) +
                         "@x>\r\nContent-Transfer-Encoding: base64\r\n\r\nR0lG\r\n";
             return mail + "--B--\r\n";
         }},
        {"many-header-lines.eml", [](int n) {
             std::string mail;
             for (int i = 0; i < n; ++i)
                 mail += "Subject: =?iso-2022-jp?B?GyRCJCIbKEI=?=\r\nX-Long: a\r\n b\r\n";
             return mail + "\r\nbody\r\n";
         }},
    };
    // The whole sizes: a 6 MB line beside a 1.5 MB attachment, 8,000 parts, 40,000 nested
    // boundaries, 8,000 pictures half of which the HTML shows, and 40,000 header lines.
    const std::vector<int> whole = {6 << 10, 8000, 40000, 8000, 40000};
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const auto& [name, make] = cases[c];
        const auto leastOfTwo = [&, &name = name, &make = make](int n) {
            const std::string bytes = make(n);
            return std::min(Passes(name, bytes, false), Passes(name, bytes, false));
        };
        const double eighth = leastOfTwo(whole[c] / 8);
        const double full = leastOfTwo(whole[c]);
        EXPECT_LT(full, 32.0 * eighth + 0.1) << name << ": " << eighth << " s at an eighth, " << full << " s whole";
    }
}

} // namespace
