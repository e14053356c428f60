// The HTML tool bar and the body printing in the real main window, offscreen: selected text
// made bold and larger, new page defaults, an opening sound added and removed, each read back
// from the source editor and from the editor's document; the refusal of a page without the
// HTML 4.0 document type; the body printed to a PDF holding the header and the subject.
#include "app/ui/main_window_html_tools.h"

#include "app/ui/command_router.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_window_mobile.h"
#include "compose/body_files.h"
#include "compose/ui/body_area.h"
#include "compose/ui/edit_edit.h"
#include "compose/ui/html_body_dlg.h"
#include "compose/ui/html_edit_ctrl.h"
#include "compose/ui/marqee_dlg.h"
#include "core/sjis.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/run_id.h"
#include "platform/sjis_literal.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/peer_process.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace brl {
namespace {

// The fixture page carries what the tests rely on: the HTML 4.0 document type that page defaults
// insist on, unquoted colours in the BODY tag to be replaced, a paragraph with id t that
// SelectHello looks up, and a Shift-JIS paragraph that has to survive each round trip.
const std::string kPage = std::string("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n"
                                      "<HTML><HEAD>\r\n<META http-equiv=Content-Type content=\"text/html; "
                                      "charset=Shift_JIS\">\r\n</HEAD>\r\n<BODY bgColor=#ffffff text=#000000>\r\n"
                                      "<P id=t>hello world</P>\r\n<P>") +
                          "日本語の段落"_sj + "</P>\r\n</BODY>\r\n</HTML>\r\n";

// Tag and attribute case can differ between the source text and the editor's serialised page, so
// searches fold the text first and use lower-case patterns.
std::string Lower(std::string text)
{
    return CopyLowercaseAscii(text);
}

// Each test opens a body file through OpenBody, sends a command through the window's router, and
// compares Document() with Source(), since a command may act on one view and has to reach the
// other. Dialogs are replaced by callbacks in tools->Dialogs(), while message boxes are recorded
// in capture.messages and answered with capture.answer. Tests that count messages after an earlier
// step clear the list first.
class HtmlToolsWindowTest : public test::MainWindowFixture {
protected:
    // The window has to be up before its tools can be fetched. A fatal failure here makes gtest
    // skip the test body, so the tests use tools without checking it again.
    void SetUp() override
    {
        StartShown();
        tools = HtmlToolsOf(*window);
        ASSERT_NE(tools, nullptr);
        window->Layout().SelectMainTab(kTabBody);
    }

    BodyArea& Area() { return window->Body()->Area(); }
    bool Dispatch(int id) { return window->Router().DispatchCommand(id); }

    // Goes through a real file in the data folder, so relative links and the current path behave
    // as for a user's body. It has to stay void, because the ASSERT_ macros return without a
    // value.
    void OpenBody(const std::string& name, const std::string& bytes)
    {
        const std::string file = JoinPath(window->State().m_paths.m_dataFolder, name);
        ASSERT_TRUE(WriteFileAtomic(file, bytes));
        ASSERT_TRUE(Area().OpenBodyFile(file));
        // The mode tab can be picked only after the file is open, as the kind of the body is read
        // from what was loaded.
        window->Layout().SelectBodyModeTab(window->Body()->Kind() == kBodyHtml ? kBodyPageHtml : kBodyPageEdit);
        // Lets work queued by the load and the tab switch run before the caller looks at the
        // editors.
        QCoreApplication::processEvents();
    }

    // The page as the editor serialises it, and the source editor's text, both Shift-JIS.
    std::string Document()
    {
        std::string html;
        // EXPECT, not ASSERT, because a function that returns a value cannot use the fatal macros.
        EXPECT_TRUE(Succeeded(Area().HtmlEditor()->GetDocumentHTML(html)));
        return html;
    }
    std::string Source() { return Area().TextEditor()->GetText(); }

    // Walks the text nodes under the paragraph and selects characters 0 to 5 of the first one that
    // begins with "hello". Going by text node and not by child index lets it work again after a
    // command has wrapped the word: with <b>hello</b> world, the first text node is just "hello"
    // and offset 5 is its end.
    void SelectHello()
    {
        ASSERT_TRUE(Area().HtmlEditor()->RunScript(QStringLiteral(
            u"(function(){var w=document.createTreeWalker(document.getElementById('t'),NodeFilter.SHOW_TEXT),n;"
            "while((n=w.nextNode())&&n.data.indexOf('hello')!==0);"
            "var r=document.createRange();r.setStart(n,0);r.setEnd(n,5);var s=getSelection();"
            "s.removeAllRanges();s.addRange(r);return true;})()")));
    }

    MainWindowHtmlTools* tools = nullptr;
};

TEST_F(HtmlToolsWindowTest, SelectedTextGoesBoldAndLarger)
{
    OpenBody("page.htm", kPage);
    ASSERT_EQ(window->Body()->Kind(), kBodyHtml);
    // Loading alone must not count as an edit, otherwise the check after the command would prove
    // nothing.
    EXPECT_FALSE(Area().HtmlChanged());
    SelectHello();
    ASSERT_TRUE(Dispatch(kCmdHtmlBold));
    EXPECT_TRUE(Area().HtmlChanged());
    EXPECT_NE(Lower(Document()).find("<b>hello</b>"), std::string::npos) << Document();

    // The word now sits in its own element, so it is selected afresh and the second command does
    // not depend on what selection the first one left.
    SelectHello();
    ASSERT_TRUE(Dispatch(kCmdHtmlLarger));
    const std::string doc = Lower(Document());
    // The size value is left open. Only the presence of a font element with a size, and its end
    // directly after the word, are required.
    EXPECT_NE(doc.find("<font size=\""), std::string::npos) << doc;
    EXPECT_NE(doc.find("hello</font>"), std::string::npos) << doc;
    // The source follows the page, and the Japanese text comes back as Shift-JIS.
    EXPECT_NE(Lower(Area().HtmlBodySource()).find("<font size=\""), std::string::npos);
    EXPECT_NE(Document().find("日本語の段落"_sj), std::string::npos);
}

TEST_F(HtmlToolsWindowTest, BlinkColourAndScrollingTextGoIntoThePage)
{
    OpenBody("page.htm", kPage);
    // Nothing selected: blink inserts nothing.
    ASSERT_TRUE(Area().HtmlEditor()->RunScript(QStringLiteral(u"getSelection().removeAllRanges(); true")));
    // The whole serialised page is compared, so even an empty blink element would show up as a
    // difference.
    const std::string before = Document();
    ASSERT_TRUE(Dispatch(kCmdHtmlBlink));
    EXPECT_EQ(Document(), before);
    EXPECT_FALSE(Area().HtmlChanged());

    SelectHello();
    ASSERT_TRUE(Dispatch(kCmdHtmlBlink));
    EXPECT_NE(Lower(Document()).find("<blink>hello</blink>"), std::string::npos) << Document();
    EXPECT_TRUE(Area().HtmlChanged());

    // Starts at 1 so that the later check for 0 also proves the callback ran and was given the
    // text's colour.
    std::uint32_t started = 1;
    // Colours pass through the dialog with red in the lowest byte, the reverse of HTML order:
    // 0x0000FF returned here has to appear in the page as #ff0000.
    tools->Dialogs().chooseColor = [&](std::uint32_t initial) {
        started = initial;
        return std::optional<std::uint32_t>(0x0000FF);   // red
    };
    SelectHello();
    ASSERT_TRUE(Dispatch(kCmdHtmlTextColor));
    EXPECT_EQ(started, 0u);   // the text's colour, black
    EXPECT_NE(Lower(Document()).find("color=\"#ff0000\""), std::string::npos) << Document();

    // The callback works the real dialog object, ticking its radio button and accepting it, so the
    // dialog's own reading of its controls is tested along with the insertion. The element is
    // expected empty, with nothing between its tags.
    tools->Dialogs().runMarqee = [](CMarqee& dialog) {
        dialog.ControlAs<QRadioButton>(CMarqee::kIdAlternate)->setChecked(true);
        dialog.accept();
        return true;
    };
    ASSERT_TRUE(Dispatch(kCmdHtmlMarquee));
    EXPECT_NE(Lower(Document()).find("<marquee behavior=\"alternate\"></marquee>"), std::string::npos) << Document();
}

TEST_F(HtmlToolsWindowTest, PageDefaultsRewriteTheBodyTagInBothViews)
{
    OpenBody("page.htm", kPage);
    bool ran = false;
    // Fills the fields as six hex digits in red, green, blue order without the leading #, which
    // the command has to add: 00ff00 becomes bgColor=#00ff00.
    tools->Dialogs().runHtmlBody = [&](CHtmlBody& dialog) {
        ran = true;
        dialog.ControlAs<QLineEdit>(CHtmlBody::kIdBackColor)->setText(QStringLiteral("00ff00"));
        dialog.ControlAs<QLineEdit>(CHtmlBody::kIdTextColor)->setText(QStringLiteral("0000ff"));
        return true;
    };
    ASSERT_TRUE(Dispatch(kCmdHtmlPageDefaults));
    ASSERT_TRUE(ran);
    EXPECT_TRUE(Area().HtmlChanged());
    // The same change has two spellings. The source keeps its unquoted attributes and mixed case,
    // while the editor's serialised page puts quotes round the value, hence a separate pattern for
    // each view.
    EXPECT_NE(Source().find("bgColor=#00ff00 text=#0000ff"), std::string::npos) << Source();
    // The old colour has to be gone, which rules out a second bgColor attribute written beside the
    // first.
    EXPECT_EQ(Lower(Source()).find("bgcolor=#ffffff"), std::string::npos);
    const std::string doc = Lower(Document());
    EXPECT_NE(doc.find("bgcolor=\"#00ff00\""), std::string::npos) << doc;
    EXPECT_NE(doc.find("日本語の段落"_sj), std::string::npos);
    // The new page must still be editable after its body tag was rewritten.
    EXPECT_TRUE(Area().HtmlEditor()->IsDesignMode());

    // A source edited to lose the HTML 4.0 document type is refused and stays as it was.
    OpenBody("plain.htm", kPage);
    Area().TextEditor()->SetText("<html><body>x</body></html>");
    // The flag and the message list still hold the results of the first run, so both are reset to
    // speak for the second command alone.
    ran = false;
    capture.messages.clear();
    const std::string before = Source();
    // A refused command still counts as handled, so the dispatch returns true. The refusal shows
    // in the message, the dialog that never ran and the unchanged source.
    ASSERT_TRUE(Dispatch(kCmdHtmlPageDefaults));
    EXPECT_FALSE(ran);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "このファイルは初期値設定ができません。"_sj);
    EXPECT_EQ(Source(), before);
}

TEST_F(HtmlToolsWindowTest, OpeningSoundIsAddedThenRemoved)
{
    OpenBody("mobile.htm", kPage);
    // Replaces the file chooser with a fixed path. The file need not exist for this test, since
    // only the tag text is compared.
    tools->Dialogs().chooseFile = [](const QString&, const QString&) { return std::string("/snd/chime.wav"); };
    capture.answer = IDOK;
    ASSERT_TRUE(Dispatch(kCmdHtmlBgSound));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "このタグはSoftBank携帯以外は定義されていません。\nbgsoundタグを設定しますか?"_sj);
    // In the source the tag goes in on a line of its own, so the pattern includes the line break
    // before it.
    EXPECT_NE(Source().find("\r\n<BGSOUND src=\"/snd/chime.wav\">"), std::string::npos) << Source();
    EXPECT_NE(Lower(Document()).find("<bgsound src=\"/snd/chime.wav\">"), std::string::npos) << Document();
    EXPECT_TRUE(Area().HtmlChanged());

    // Asked again, "Yes" removes it from both views.
    capture.messages.clear();
    capture.answer = IDYES;
    ASSERT_TRUE(Dispatch(kCmdHtmlBgSound));
    ASSERT_EQ(capture.messages.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the message and leaves the rest of its wording open.
    EXPECT_EQ(capture.messages[0].text.rfind("/snd/chime.wav が設定されています。"_sj, 0), 0u);
    EXPECT_EQ(Lower(Source()).find("bgsound"), std::string::npos) << Source();
    EXPECT_EQ(Lower(Document()).find("bgsound"), std::string::npos);
    EXPECT_NE(Document().find("日本語の段落"_sj), std::string::npos);
}

// A mobile mail is measured when it loads; its buttons show the summary and the check against
// the handsets, and the template combo loads a sample as the body.
TEST_F(HtmlToolsWindowTest, MobileMailIsMeasuredCheckedAndTakesTemplates)
{
    const std::string data = window->State().m_paths.m_dataFolder;
    // Six signature bytes and 94 zero bytes make exactly 100, the size the summary is expected to
    // print, and the GIF87a signature is what the handset check has to reject. The picture is
    // written before the body is opened, because loading already measures it.
    ASSERT_TRUE(WriteFileAtomic(JoinPath(data, "pic.gif"), "GIF87a" + std::string(94, '\0')));
    OpenBody("mobile.html", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n"
                            "<HTML><HEAD></HEAD><BODY bgColor=#ffffff>\r\n<DIV>mobile text</DIV>\r\n"
                            "<FONT size=3><IMG src=\"pic.gif\"></FONT>\r\n</BODY></HTML>\r\n");
    ASSERT_TRUE(window->Body()->IsMobile());
    MainWindowMobile& mobile = window->Body()->Mobile();
    // Loading measured the page without opening the report.
    ASSERT_EQ(mobile.Content().pictures, std::vector<std::string>{JoinPath(data, "pic.gif")});
    EXPECT_TRUE(mobile.Content().pictureInTag);
    EXPECT_GT(mobile.Content().htmlSize, 0);
    EXPECT_TRUE(mobile.ReportPage().ends_with(RunOwnName("Keitai1.htm")));
    EXPECT_EQ(mobile.ReportWindow(), nullptr);

    // QAbstractButton::click() does nothing on a disabled button, so the enabled state is asserted
    // first. Otherwise a disabled button would only show up later as a puzzling report failure.
    auto click = [&](int id) {
        auto* button = qobject_cast<QAbstractButton*>(window->GetControl(id));
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isEnabled()) << id;
        button->click();
    };
    click(kCmdContentSummary);
    ASSERT_NE(mobile.ReportWindow(), nullptr);
    EXPECT_TRUE(mobile.ReportWindow()->isVisible());
    std::string page = test::ReadFileBytes(ToSystemPath(mobile.ReportPage()));
    EXPECT_TRUE(mobile.ReportPage().ends_with(RunOwnName("Keitai1.htm")));
    for (const std::string& part : {"ﾃｷｽﾄ本文"_sj, "HTML本文"_sj, "画像ﾌｧｲﾙ"_sj, "100 ﾊﾞｲﾄ"_sj})
        EXPECT_NE(page.find(part), std::string::npos) << part;

    click(kCmdCheckMobileLimits);
    // The check writes to a second page file, so the path is asked for again after each click and
    // the file read anew.
    EXPECT_TRUE(mobile.ReportPage().ends_with(RunOwnName("Keitai2.htm")));
    page = test::ReadFileBytes(ToSystemPath(mobile.ReportPage()));
    for (const std::string& part : {"DoCoMo Version 1.0/2.0"_sj, "ﾌｧｲﾙ種別(GIF87a):NG"_sj, "ﾀｸﾞの中にIMGﾀｸﾞあります"_sj})
        EXPECT_NE(page.find(part), std::string::npos) << part;

    // A template picked while the body is changed asks first; Cancel keeps the body.
    auto* templates = qobject_cast<QComboBox*>(window->GetControl(kMailTemplateComboId));
    ASSERT_NE(templates, nullptr);
    ASSERT_EQ(templates->count(), 3);
    const std::string before = Area().CurrentPath();
    Area().SubjectField()->setText(QStringLiteral("changed"));
    // QLineEdit::setText() clears the modified flag, so it has to be set afterwards for the body
    // to count as changed.
    Area().SubjectField()->setModified(true);
    capture.answer = IDCANCEL;
    // Setting the index from code does not emit activated(), the signal for a user's choice, so
    // the test emits it itself.
    emit templates->activated(1);
    EXPECT_EQ(Area().CurrentPath(), before);
    ASSERT_EQ(capture.messages.size(), 1u);
    capture.answer = IDOK;
    emit templates->activated(1);
    // The combo counts from 0 and the sample files from 1, so entry 1 loads sample 2.
    EXPECT_EQ(Area().CurrentPath(), JoinPath(data, "Text", "携帯ｻﾝﾌﾟﾙ2.html"_sj));
    EXPECT_TRUE(window->Body()->IsMobile());
    EXPECT_EQ(FromQString(Area().SubjectField()->text()), "携帯<EM f977 f6fa 4523 メール>のサンプル"_sj);
    // The combo goes back to showing no entry once the template is loaded.
    EXPECT_EQ(templates->currentIndex(), -1);

    // Only a mobile mail takes templates.
    window->Body()->NewBodyOfKind(0);
    // An empty current path after the signal shows that the new body was not replaced by a sample.
    emit templates->activated(0);
    EXPECT_TRUE(Area().CurrentPath().empty());
}

TEST_F(HtmlToolsWindowTest, PrintingTheBodyWritesHeaderAndSubject)
{
    OpenBody("print.txt", "first line\r\n本文の二行目\r\n"_sj);
    Area().SubjectField()->setText(QStringLiteral(u"印刷の件名"));
    test::ScratchDir dir;
    const std::string pdf = dir.File("body.pdf");
    // Stands in for the print dialog and turns the printer into a PDF writer, so the normal print
    // path runs without a device. Returning true means the user confirmed.
    tools->Dialogs().runPrintDialog = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    };
    // The print item of the body editor's menu reaches the window's print command.
    capture.messages.clear();
    Area().TextEditor()->OnCommand(kCmdPrint);
    // The editor's command is not assumed to have finished printing when it returns, so the test
    // waits for the closing message before reading the PDF.
    ASSERT_TRUE(test::WaitFor([&] { return !capture.messages.empty(); }));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "印刷が終了しました"_sj);
    // The PDF's fonts map some ideographs to their radicals: both sides are compared in NFKC.
    const QString text = QString::fromStdString(test::CaptureProgram({"pdftotext", "-layout", "-enc", "UTF-8", pdf, "-"}))
                             .normalized(QString::NormalizationForm_KC);
    // Expected strings need the same normalisation as the extracted text: NFKC turns the
    // half-width ﾒｰﾗｰ into full-width katakana and the ideographic space into a plain one.
    for (const char16_t* expected : {u"ブレルベーンﾒｰﾗｰ　本文印刷", u"印刷の件名", u"print.txt", u"本文の二行目"})
        EXPECT_TRUE(text.contains(QString::fromUtf16(expected).normalized(QString::NormalizationForm_KC)))
            << QString::fromUtf16(expected).toStdString() << "\n" << text.toStdString();

    // An empty body prints nothing.
    OpenBody("empty.txt", "");
    capture.messages.clear();
    ASSERT_TRUE(Dispatch(kCmdPrintBody));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "印刷する本文が存在しません。"_sj);
}

// Without a printer (or by the user's choice in the print dialog) the body goes to a PDF file
// chosen in "PDFファイルに保存"; its Japanese text reads back from the file.
TEST_F(HtmlToolsWindowTest, PrintingWithoutAPrinterSavesAPdf)
{
    OpenBody("pdf.txt", "一行目\r\n印刷される本文です。\r\n"_sj);
    Area().SubjectField()->setText(QStringLiteral(u"PDFの件名"));
    test::ScratchDir dir;
    const std::string pdf = dir.File("本文");   // the extension is added
    QString title;
    // The dispatch below blocks inside modal dialogs, so nothing after it can operate them. This
    // timer fires in the dialogs' own event loops and handles whichever one is on top: first the
    // print dialog, then the file dialog.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* print = qobject_cast<QPrintDialog*>(modal)) {
            for (QPushButton* b : print->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral(u"PDFファイルに保存"))
                    b->click();
        } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            title = files->windowTitle();
            // Typed as a user types it.
            if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(QString::fromStdString(pdf));
            // QFileDialog declares done() protected, while it is public in QDialog. The cast makes
            // the call possible, and as the method is virtual the file dialog's own version still
            // runs.
            static_cast<QDialog*>(files)->done(QDialog::Accepted);
        }
    });
    // Has to start before the dispatch, which returns only after both dialogs are closed.
    poll.start(50);
    capture.messages.clear();
    ASSERT_TRUE(Dispatch(kCmdPrintBody));
    poll.stop();
    // Proves the file dialog was really reached, as title is filled only in that branch.
    EXPECT_EQ(title, QStringLiteral(u"PDFファイルに保存"));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "印刷が終了しました"_sj);
    const QString text =
        QString::fromStdString(test::CaptureProgram({"pdftotext", "-layout", "-enc", "UTF-8", pdf + ".pdf", "-"}))
            .normalized(QString::NormalizationForm_KC);
    for (const char16_t* expected : {u"印刷される本文です。", u"PDFの件名"})
        EXPECT_TRUE(text.contains(QString::fromUtf16(expected).normalized(QString::NormalizationForm_KC)))
            << text.toStdString();
}

} // namespace
} // namespace brl
