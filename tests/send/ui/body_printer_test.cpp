// The body printed to PDF through QPrinter and read back with pdftotext: the header block, the
// subject and attachments, wrapped lines, pages, and a printer that refuses the document.
#include "send/ui/body_printer.h"

#include "controls/ui/ui_support.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"
#include "tests/support/peer_process.h"

#include <QPageSize>
#include <QPrinter>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace brl {
namespace {

std::string Nfkc(const std::string& utf8)
{
    return QString::fromStdString(utf8).normalized(QString::NormalizationForm_KC).toStdString();
}

class BodyPrinterTest : public ::testing::Test {
protected:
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
        job.now.tm_year = 2026 - 1900;
        job.now.tm_mon = 11;
        job.now.tm_mday = 13;
        job.now.tm_hour = 8;
        job.now.tm_min = 5;
        job.documentName = job.header.fileName;
        return job;
    }

    // Prints to a PDF file and returns its text (UTF-8, NFKC: the PDF's fonts map some
    // ideographs to their radicals); `pages` receives the page count.
    std::string PrintToText(const BodyPrintJob& job, int& pages)
    {
        const std::string pdf = dir.File("out.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        printer.setPageSize(QPageSize(QPageSize::A4));
        EXPECT_EQ(PrintBodyText(printer, job, &pages), BodyPrintResult::Printed);
        const std::string info = test::CaptureProgram({"pdfinfo", pdf});
        const std::size_t at = info.find("Pages:");
        EXPECT_NE(at, std::string::npos) << info;
        if (at != std::string::npos)
            EXPECT_EQ(std::atoi(info.c_str() + at + 6), pages) << info;
        return Nfkc(test::CaptureProgram({"pdftotext", "-layout", "-enc", "UTF-8", pdf, "-"}));
    }

    test::ScratchDir dir;
};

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
    for (int i = 1; i <= 200; ++i)
        EXPECT_EQ(Count(text, Format("L%03d ", i)), 1u) << i;
}

TEST_F(BodyPrinterTest, AHeaderOfManyAttachmentsPushesLinesToTheNextPageInsteadOfOffIt)
{
    int few = 0;
    PrintToText(MakeJob(80, 0), few);
    int many = 0;
    const std::string text = PrintToText(MakeJob(80, 30), many);
    EXPECT_EQ(Count(text, "/d/att30.pdf"), 1u);
    for (int i = 1; i <= 80; ++i)
        EXPECT_EQ(Count(text, Format("L%03d ", i)), 1u) << i;
    EXPECT_GT(many, few);
}

TEST_F(BodyPrinterTest, ALongLineWithoutBreaksWrapsAndDoubleByteTextStaysWhole)
{
    BodyPrintJob job = MakeJob(0, 0);
    job.header.fileName = "long.body";
    job.text = std::string(5000, 'x') + "\r\n";
    for (int i = 0; i < 200; ++i)
        job.text += "漢"_sj;
    int pages = 0;
    const std::string text = PrintToText(job, pages);
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), 'x')), 5000u);
    EXPECT_EQ(Count(text, "漢"), 200u);
    EXPECT_GT(Count(text, "\n"), 20u);
}

TEST_F(BodyPrinterTest, APrinterThatRefusesTheDocumentIsReported)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.File("missing/folder/out.pdf")));
    EXPECT_EQ(PrintBodyText(printer, MakeJob(3, 0)), BodyPrintResult::StartFailed);
}

} // namespace
} // namespace brl
