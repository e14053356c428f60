// The HTML body editor in a real web engine (offscreen): no document, design mode, commands
// through the page with their status, HTML read back as Shift-JIS, keys and signatures.
#include "compose/ui/html_edit_ctrl.h"

#include "core/server_entry.h"
#include "core/signature_files.h"
#include "platform/codec.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/page_text.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const std::string kPage =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n"
    "<HTML><HEAD>\r\n<META http-equiv=Content-Type content=\"text/html; charset=Shift_JIS\">\r\n"
    "</HEAD>\r\n<BODY>\r\n<div id=\"t\">本文です 太字 ①</div>\r\n</BODY>\r\n</HTML>";

std::string PageBytes()
{
    // The page as the body files hold it: Shift-JIS.
    return brl::Utf8ToCp932(kPage);
}

// Selects the characters [from, to) of the first text node of #t.
void SelectInDiv(CHtmlEditCtrl2& edit, int from, int to)
{
    ASSERT_TRUE(edit.RunScript(QStringLiteral(
        u"(function(){var n=document.getElementById('t').firstChild;var r=document.createRange();"
        u"r.setStart(n,%1);r.setEnd(n,%2);var s=window.getSelection();s.removeAllRanges();s.addRange(r);"
        u"document.body.focus();return true;})()").arg(from).arg(to)));
}

class HtmlEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        edit.resize(600, 400);
        edit.show();
        page = brl::JoinPath(home.Root(), "TempBrel.htm");
        brl::test::WriteFileBytes(page, PageBytes());
    }

    brl::test::TempHome home;
    std::string page;
    CHtmlEditCtrl2 edit;
};

TEST_F(HtmlEditTest, WithoutDocumentEveryOperationFails)
{
    std::string html = "unchanged";
    EXPECT_EQ(edit.SetDesignMode(true), brl::kEFail);
    EXPECT_EQ(edit.Bold(), brl::kEFail);
    EXPECT_EQ(edit.GetDocumentHTML(html), brl::kEFail);
    EXPECT_EQ(html, "unchanged");
    EXPECT_EQ(edit.QueryStatus(brl::kIdmBold), 0);
    EXPECT_FALSE(edit.CanUndo());
    EXPECT_EQ(edit.InsertHtml("<b>x</b>"), brl::kEFail);
}

TEST_F(HtmlEditTest, BoldOnASelectionReadsBackAsShiftJisHtml)
{
    ASSERT_TRUE(edit.LoadFile(page));
    ASSERT_EQ(edit.SetDesignMode(true), brl::kSOk);
    EXPECT_TRUE(edit.IsDesignMode());
    EXPECT_FALSE(edit.CanUndo());

    // Ctrl+N right after loading: nothing to undo, so a new text body is asked for.
    QSignalSpy actions(&edit, &CHtmlEditCtrl2::deferredAction);
    ASSERT_NE(edit.EngineWidget(), nullptr);
    QTest::keyClick(brl::test::InputTarget(&edit), Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(actions.count(), 1);
    EXPECT_EQ(actions.at(0).at(0).toInt(), 9);
    EXPECT_EQ(actions.at(0).at(1).toInt(), 0);

    SelectInDiv(edit, 5, 7);   // "太字"
    EXPECT_EQ(edit.QueryStatus(brl::kIdmBold) & (brl::kCmdfSupported | brl::kCmdfEnabled),
              brl::kCmdfSupported | brl::kCmdfEnabled);
    ASSERT_EQ(edit.Bold(), brl::kSOk);
    EXPECT_TRUE(edit.QueryStatus(brl::kIdmBold) & brl::kCmdfLatched);
    EXPECT_TRUE(edit.CanUndo());
    EXPECT_TRUE(edit.IsDirty());

    std::string html;
    ASSERT_EQ(edit.GetDocumentHTML(html, true), brl::kSOk);
    EXPECT_FALSE(edit.IsDirty());
    EXPECT_NE(html.find("<b>"_sj + std::string("太字"_sj) + "</b>"), std::string::npos) << brl::Cp932ToUtf8(html);
    EXPECT_NE(html.find("本文です"_sj), std::string::npos);
    EXPECT_NE(html.find("\x87\x40"), std::string::npos);   // ① in CP932
    EXPECT_EQ(html.rfind("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">", 0), 0u)
        << brl::Cp932ToUtf8(html.substr(0, 80));
    EXPECT_NE(html.find("Shift_JIS"), std::string::npos);

    // After an edit Ctrl+N does nothing.
    actions.clear();
    edit.HandleKey(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(actions.count(), 0);

    // Values read back: the font size of the selection and a colour in 0x00BBGGRR.
    SelectInDiv(edit, 0, 2);
    ASSERT_EQ(edit.SetForeColor("#FF0000"), brl::kSOk);
    std::int32_t color = 0;
    ASSERT_EQ(edit.GetForeColor(color), brl::kSOk);
    EXPECT_EQ(color, 0x0000FF);
    ASSERT_EQ(edit.SetFontSize(5), brl::kSOk);
    short size = 0;
    ASSERT_EQ(edit.GetFontSize(size), brl::kSOk);
    EXPECT_EQ(size, 5);

    // HTML goes in at the selection; a character Shift-JIS lacks comes back as a reference.
    SelectInDiv(edit, 0, 0);
    ASSERT_EQ(edit.InsertHtml("<i>挿入</i>"_sj), brl::kSOk);
    ASSERT_TRUE(edit.RunScript(QStringLiteral(u"document.body.insertAdjacentHTML('beforeend', '\u00e9\U0001F600');")));
    ASSERT_EQ(edit.GetDocumentHTML(html), brl::kSOk);
    EXPECT_NE(html.find("<i>"_sj + std::string("挿入"_sj) + "</i>"), std::string::npos) << brl::Cp932ToUtf8(html);
    EXPECT_NE(html.find("&#233;&#128512;"), std::string::npos);

    // With design mode off the commands are not allowed and change nothing.
    ASSERT_EQ(edit.SetDesignMode(false), brl::kSOk);
    std::string before;
    edit.GetDocumentHTML(before);
    ASSERT_TRUE(edit.RunScript(QStringLiteral(
        u"(function(){var r=document.createRange();r.selectNodeContents(document.getElementById('t'));"
        u"var s=window.getSelection();s.removeAllRanges();s.addRange(r);return s.toString().length;})()")));
    EXPECT_EQ(edit.Italic(), brl::kEFail);
    std::string after;
    edit.GetDocumentHTML(after);
    EXPECT_EQ(before, after);
}

TEST_F(HtmlEditTest, SignaturesGoInAsTextAndLeaveTheClipboard)
{
    CSignatureSet signs;
    signs.m_signs[1].m_name = "two";
    signs.m_signs[1].m_text = "署名二\r\n"_sj;
    ASSERT_TRUE(ReadWriteSignatures(1, signs, home.DataHome()));
    edit.SetSignatureFolder(home.DataHome());
    ASSERT_TRUE(edit.LoadFile(page));
    ASSERT_EQ(edit.SetDesignMode(true), brl::kSOk);
    QApplication::clipboard()->setText(QStringLiteral(u"users text"));
    QSignalSpy changed(&edit, &CHtmlEditCtrl2::htmlChanged);

    std::string before;
    edit.GetDocumentHTML(before);
    SelectInDiv(edit, 0, 0);
    // Ctrl+J: the first signature is empty, nothing happens.
    EXPECT_TRUE(edit.HandleKey(Qt::Key_J, Qt::ControlModifier));
    std::string html;
    edit.GetDocumentHTML(html);
    EXPECT_EQ(html, before);
    EXPECT_EQ(changed.count(), 0);

    EXPECT_TRUE(edit.HandleKey(Qt::Key_K, Qt::ControlModifier));
    edit.GetDocumentHTML(html);
    EXPECT_NE(html.find("署名二"_sj), std::string::npos) << brl::Cp932ToUtf8(html);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral(u"users text"));

    // Copy and paste of the command table reach the clipboard.
    SelectInDiv(edit, 0, 0);
    EXPECT_TRUE(edit.CanPaste());
    ASSERT_EQ(edit.Paste(), brl::kSOk);
    edit.GetDocumentHTML(html);
    EXPECT_NE(html.find("users text"), std::string::npos) << brl::Cp932ToUtf8(html);
}

} // namespace
