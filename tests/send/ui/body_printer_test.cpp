// The body printed to PDF through QPrinter and read back with pdftotext: the header block, the
// subject and attachments, wrapped lines, pages, and a printer that refuses the document.
#include "send/ui/body_printer.h"

#include "controls/ui/ui_support.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"
#include "tests/support/peer_process.h"

#include <QFont>
#include <QPageSize>
#include <QPrinter>
#include <QRawFont>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace brl {
namespace {

// Checks printing by a round trip: MakeJob builds a body, PrintToText prints it to a PDF, compares
// the page count with that of pdfinfo and returns the extracted text. That text is normally folded
// with NFKC, and Count folds what it looks for in the same way, so that halfwidth and fullwidth
// forms match. The last two tests take the text unfolded, because folding would hide the very
// differences between code points that they look for.
std::string Nfkc(const std::string& utf8)
{
    return QString::fromStdString(utf8).normalized(QString::NormalizationForm_KC).toStdString();
}

class BodyPrinterTest : public ::testing::Test {
protected:
    // Each line starts with its own number, L001, L002 and so on, so that a test can find it in
    // the PDF. Attachments are joined by "|": two give "/d/att01.pdf|/d/att02.pdf".
    BodyPrintJob MakeJob(int lines, int attachments)
    {
        BodyPrintJob job;
        for (int i = 1; i <= lines; ++i)
            job.text += Format("L%03d 本文の行です\r\n"_sj, i);
        job.header.fileName = "/data/Text/お知らせ.txt"_sj;
        for (int i = 1; i <= attachments; ++i)
            job.header.attachments += Format("%s/d/att%02d.pdf", i > 1 ? "|" : "", i);
        job.header.subject = "春のご案内"_sj;
        job.textFont = MakeFontFromRecord(-16, 400, false, "ＭＳ ゴシック"_sj);
        // tm_year counts from 1900 and tm_mon from 0, so month 11 is December and the header test
        // expects 2026年12月13日.
        job.now.tm_year = 2026 - 1900;
        job.now.tm_mon = 11;
        job.now.tm_mday = 13;
        job.now.tm_hour = 8;
        job.now.tm_min = 5;
        job.documentName = job.header.fileName;
        return job;
    }

    // Prints to a PDF file and returns its text (UTF-8, NFKC unless `asWritten`); `pages`
    // receives the page count.
    std::string PrintToText(const BodyPrintJob& job, int& pages, bool asWritten = false)
    {
        // Each call in a test writes the same file, so only the text of an earlier print remains,
        // not its PDF.
        const std::string pdf = dir.File("out.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        printer.setPageSize(QPageSize(QPageSize::A4));
        EXPECT_EQ(PrintBodyText(printer, job, &pages), BodyPrintResult::Printed);
        const std::string info = test::CaptureProgram({"pdfinfo", pdf});
        const std::size_t at = info.find("Pages:");
        EXPECT_NE(at, std::string::npos) << info;
        // Skips the six characters of "Pages:"; atoi passes over the blanks before the number.
        if (at != std::string::npos)
            EXPECT_EQ(std::atoi(info.c_str() + at + 6), pages) << info;
        const std::string text = test::CaptureProgram({"pdftotext", "-layout", "-enc", "UTF-8", pdf, "-"});
        return asWritten ? text : Nfkc(text);
    }

    test::ScratchDir dir;
};

// Counts matches that do not overlap. `text` must be folded already, and `raw` must not be empty,
// or the search would never move on.
std::size_t Count(const std::string& text, const std::string& raw)
{
    const std::string what = Nfkc(raw);
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

TEST_F(BodyPrinterTest, HeaderSubjectAndEveryLineReachThePages)
{
    int pages = 0;
    const std::string text = PrintToText(MakeJob(200, 2), pages);
    EXPECT_GT(pages, 1);
    EXPECT_NE(text.find(Nfkc("ブレルベーンﾒｰﾗｰ　本文印刷")), std::string::npos) << text.substr(0, 600);
    EXPECT_NE(text.find(Nfkc("2026年12月13日")), std::string::npos);
    EXPECT_NE(text.find(Nfkc("ﾌｧｲﾙ名:")), std::string::npos);
    EXPECT_NE(text.find(Nfkc("/data/Text/お知らせ.txt")), std::string::npos);
    EXPECT_NE(text.find(Nfkc("添付ﾌｧｲﾙ")), std::string::npos);
    EXPECT_NE(text.find("/d/att01.pdf"), std::string::npos);
    EXPECT_NE(text.find("/d/att02.pdf"), std::string::npos);
    EXPECT_NE(text.find("Subject:"), std::string::npos);
    EXPECT_NE(text.find(Nfkc("春のご案内")), std::string::npos);
    EXPECT_EQ(Count(text, "本文印刷"), 1u);   // the header is on the first page only
    // Exactly once: a line lost at a page break gives 0, one repeated on the next page gives 2.
    for (int i = 1; i <= 200; ++i)
        EXPECT_EQ(Count(text, Format("L%03d ", i)), 1u) << i;
}

TEST_F(BodyPrinterTest, AHeaderOfManyAttachmentsPushesLinesToTheNextPageInsteadOfOffIt)
{
    // As many lines as the first page holds below a short header.
    int pages = 0;
    const std::string all = PrintToText(MakeJob(200, 0), pages);
    // pdftotext ends each page with a form feed, so the text before the first one is page 1.
    const std::string firstPage = all.substr(0, all.find('\f'));
    int lines = 0;
    // Counts up from L001 to the first number that page 1 does not hold.
    while (Count(firstPage, Format("L%03d ", lines + 1)) == 1)
        ++lines;
    ASSERT_GT(lines, 20);
    int few = 0;
    PrintToText(MakeJob(lines, 0), few);
    // The same lines fill one page without attachments, so an extra page in the next print can
    // only come from the 30 attachments.
    EXPECT_EQ(few, 1);
    int many = 0;
    const std::string text = PrintToText(MakeJob(lines, 30), many);
    EXPECT_EQ(Count(text, "/d/att30.pdf"), 1u);
    for (int i = 1; i <= lines; ++i)
        EXPECT_EQ(Count(text, Format("L%03d ", i)), 1u) << i;
    EXPECT_GT(many, few);
}

TEST_F(BodyPrinterTest, ALongLineWithoutBreaksWrapsAndDoubleByteTextStaysWhole)
{
    BodyPrintJob job = MakeJob(0, 0);
    // The default file name, with "Text" and ".txt", would add two to the count of x below.
    job.header.fileName = "long.body";
    job.text = std::string(5000, 'x') + "\r\n";
    for (int i = 0; i < 200; ++i)
        job.text += "漢"_sj;
    int pages = 0;
    const std::string text = PrintToText(job, pages);
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), 'x')), 5000u);
    EXPECT_EQ(Count(text, "漢"), 200u);
    // The body has a single line end of its own, so this many can only come from wrapping.
    EXPECT_GT(Count(text, "\n"), 20u);
}

// The folder of the output file does not exist, so the printer cannot open the file and the
// document never starts.
TEST_F(BodyPrinterTest, APrinterThatRefusesTheDocumentIsReported)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.File("missing/folder/out.pdf")));
    EXPECT_EQ(PrintBodyText(printer, MakeJob(3, 0)), BodyPrintResult::StartFailed);
}

// Every kanji of JIS levels 1 and 2 that the system's Japanese font draws with the glyph of a
// radical comes out of the PDF's text as itself, and no radical does: a saved body can be
// searched for its words.
TEST_F(BodyPrinterTest, KanjiWithRadicalLookAlikesReadBackAsThemselves)
{
    const QRawFont noto = QRawFont::fromFont(QFont(QStringLiteral("Noto Sans CJK JP")));
    ASSERT_TRUE(noto.isValid());
    // Glyph 0 is what a font gives for a character it lacks. Were it in the set, each kanji
    // missing from the font would pass for a radical's look-alike.
    std::set<quint32> radicalGlyphs;
    for (char16_t c = 0x2E80; c <= 0x2FDF; ++c)
        if (const quint32 g = noto.glyphIndexesForString(QString(QChar(c))).value(0); g != 0)
            radicalGlyphs.insert(g);
    // JIS level 1 is Shift_JIS 889F-9872, level 2 989F-EAA4.
    QString kanji;
    for (int lead = 0x88; lead <= 0xEA; ++lead) {
        // Lead bytes A0 to DF are no lead bytes in Shift_JIS: the halfwidth katakana lie there as
        // single bytes.
        if (lead > 0x9F && lead < 0xE0)
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const int code = lead << 8 | trail;
            if (trail == 0x7F || code < 0x889F || code > 0xEAA4)
                continue;
            const QString c = ToQString(std::string{static_cast<char>(lead), static_cast<char>(trail)});
            if (c.size() == 1 && c[0].unicode() >= 0x4E00 &&
                radicalGlyphs.count(noto.glyphIndexesForString(c).value(0)))
                kanji += c;
        }
    }
    // Without enough look-alikes in the font, the checks below would pass and prove nothing.
    ASSERT_GE(kanji.size(), 100) << kanji.toStdString();

    BodyPrintJob job = MakeJob(0, 0);
    job.text = "本文"_sj + std::string("\r\n");
    for (qsizetype i = 0; i < kanji.size(); i += 20)
        job.text += FromQString(kanji.mid(i, 20)) + "\r\n";
    int pages = 0;
    // Read as written: NFKC turns the radical U+2F00 into the kanji U+4E00, so a folded text would
    // hide the radicals searched for below.
    const QString text = QString::fromStdString(PrintToText(job, pages, true));
    EXPECT_TRUE(text.contains(QStringLiteral(u"本文印刷"))) << text.left(300).toStdString();
    // The line end sets the body's own line apart from the title 本文印刷, which begins with the same
    // two characters.
    EXPECT_TRUE(text.contains(QStringLiteral(u"本文\n")));
    QString missing;
    for (QChar c : kanji)
        if (!text.contains(c))
            missing += c;
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " of " << kanji.size() << ": " << missing.toStdString();
    QString radicals;
    for (QChar c : text)
        if (c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF)
            radicals += c;
    EXPECT_TRUE(radicals.isEmpty()) << radicals.toStdString();
}

// Every character of CP932 (the user-defined area aside, which no font draws) printed comes
// back from the PDF's text as itself, the symbols that the Japanese fonts draw with the glyph
// of another code point too: "～" is found as "～", not as "〜".
TEST_F(BodyPrinterTest, EveryCharacterOfCp932ReadsBackAsItself)
{
    QString all;
    // Leaves out spaces, because white space is removed from the text read back, and characters
    // already taken, because CP932 has more than one code for some.
    const auto take = [&all](const std::string& bytes) {
        const QString c = ToQString(bytes);
        if (c.size() == 1 && c[0].isPrint() && !c[0].isSpace() && c[0] != QChar::ReplacementCharacter &&
            c[0].category() != QChar::Other_PrivateUse && !all.contains(c[0]))
            all += c;
    };
    // ASCII and the halfwidth katakana; lone lead bytes in this range are left to the checks in
    // `take`.
    for (int b = 0x21; b <= 0xDF; ++b)
        take(std::string(1, static_cast<char>(b)));
    for (int lead = 0x81; lead <= 0xFC; ++lead)
        for (int trail = 0x40; trail <= 0xFC; ++trail)
            if ((lead <= 0x9F || lead >= 0xE0) && trail != 0x7F)
                take(std::string{static_cast<char>(lead), static_cast<char>(trail)});
    ASSERT_GT(all.size(), 7000);
    // A conversion that chose another code point, such as U+301C for U+FF5E, would leave these out
    // of `all`, and the test would pass without printing them.
    for (const QChar c : {QChar(0xFF5E), QChar(0x2015), QChar(0xFFE5), QChar(0xFFE0), QChar(0xFFE1), QChar(0xFFE2)})
        ASSERT_TRUE(all.contains(c)) << static_cast<int>(c.unicode());

    BodyPrintJob job = MakeJob(0, 0);
    std::vector<QString> lines;
    for (qsizetype i = 0; i < all.size(); i += 20)
        lines.push_back(all.mid(i, 20));
    job.text.clear();
    for (const QString& line : lines)
        job.text += FromQString(line) + "\r\n";
    int pages = 0;
    // Unfolded, since NFKC would turn U+FF5E into a plain "~".
    QString text = QString::fromStdString(PrintToText(job, pages, true));
    // Layout mode may put in spaces, and a line may wrap; neither matters once all white space is
    // gone.
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    std::string wrong;
    // Compares 20 characters at a time, so the order counts too, and one wrong character reports
    // its whole line.
    for (const QString& line : lines)
        if (!text.contains(line))
            wrong += line.toStdString() + "\n";
    EXPECT_TRUE(wrong.empty()) << "lines not read back as printed:\n" << wrong;
}

} // namespace
} // namespace brl
