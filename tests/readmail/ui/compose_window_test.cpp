// The compose window offscreen: its set-up by kind, Escape, Return and the close question,
// the menus' states, the editing commands (insert mode, font size, drags between fields,
// server choice), and the folder change question.
#include "readmail/ui/compose_window.h"

#include "compose/ui/edit_edit.h"
#include "controls/ui/fit_to_screen.h"
#include "controls/ui/new_tool_bar.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"
#include "readmail/compose_mail.h"
#include "controls/menu_colors.h"
#include "readmail/ui/color_menu_item.h"
#include "readmail/ui/next_dialog.h"
#include "tests/support/event_wait.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace brl {
namespace {

class ComposeWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        servers[0].m_srvIdent = "main";
        servers[0].m_srvName = "Me";
        servers[0].m_srvMail = "me@x.jp";
        servers[0].m_srvReply = "reply@x.jp";
        servers[1].m_srvIdent = "second";
        servers[1].m_srvMail = "two@x.jp";
        item.m_replyState = kComposeReply;
        item.m_title = "返信"_sj;
        item.m_to = "a@x.jp";
        item.m_subject = "Re: s";
        item.m_presetBody = "SIG\r\n";
        item.m_quotedText = "> q";
    }
    std::unique_ptr<CMReply> Open(bool feedback = false, int height = 0)
    {
        ComposeWindowEnv env;
        env.settings = &settings;
        env.servers = &servers;
        env.modalDialogOpen = &modal;
        auto w = std::make_unique<CMReply>(env);
        w->m_feedbackMode = feedback ? 1 : 0;
        w->SetMailItem(&item);
        EXPECT_TRUE(w->OnInitDialog());
        if (height > 0)
            w->resize(w->width(), height);
        w->show();
        QCoreApplication::processEvents();
        return w;
    }
    static std::string Text(CMReply& w, int id) { return w.Editor(id)->GetText(); }

    test::TempHome home;
    test::MessageCapture capture{IDCANCEL};
    MainSettings settings;
    ServerTable servers{};
    std::atomic<int> modal{0};
    CMailItem item;
};

TEST_F(ComposeWindowTest, AReplyIsSetUpFromItsRecord)
{
    settings.m_autoCol = 300;
    auto w = Open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral(u"返信"));
    EXPECT_EQ(Text(*w, kIdComposeBody), "SIG\r\n\r\n> q");
    EXPECT_EQ(Text(*w, kIdComposeReplyTo), "reply@x.jp");   // from the server entry
    EXPECT_EQ(settings.m_autoCol, 72);
    EXPECT_EQ(w->Control(kIdComposeWrapWidth)->property("text").toString(), QStringLiteral("72"));
    auto* server = qobject_cast<QComboBox*>(w->Control(kIdComposeServer));
    ASSERT_EQ(server->count(), 2);
    EXPECT_EQ(server->itemData(1).toInt(), 1);
    auto* priority = qobject_cast<QComboBox*>(w->Control(kIdComposePriority));
    EXPECT_EQ(priority->currentText(), QStringLiteral(u"重要度: 中"));
    // The caret waits in the body after the signature's first line.
    EXPECT_EQ(w->Editor(kIdComposeBody)->textCursor().position(), 4);
    // Simple mode: no Bcc, attachments or Reply-To row.
    EXPECT_TRUE(w->Control(kIdComposeBcc)->isHidden());
    EXPECT_FALSE(w->IsModified());
    ASSERT_NE(w->ToolBar(), nullptr);
    EXPECT_TRUE(w->ToolBar()->Button(32781)->isEnabled());
    EXPECT_FALSE(w->ToolBar()->Button(1390)->isEnabled());
}

TEST_F(ComposeWindowTest, KindsAndRecordsChangeTheSetUp)
{
    item.m_attachments = "/tmp/a.bin";
    item.m_priority = "X-Priority: 4";
    item.m_to = "a@x.jp,b@x.jp,c@x.jp,d@x.jp";
    auto w = Open();
    // Attachments open the detailed mode even after the simple one was chosen.
    EXPECT_FALSE(w->Control(kIdComposeBcc)->isHidden());
    EXPECT_EQ(settings.m_lastCond[1] & 1, 1);
    EXPECT_EQ(w->AddressLines(kIdComposeTo), 3);
    EXPECT_EQ(qobject_cast<QComboBox*>(w->Control(kIdComposePriority))->currentText(), QStringLiteral(u"重要度: 低"));
    w.reset();

    item.m_replyState = kComposeBroadcast;
    item.m_presetBody = "broadcast";
    auto broadcast = Open();
    EXPECT_EQ(Text(*broadcast, kIdComposeTo), "");
    EXPECT_FALSE(broadcast->Control(kIdComposeTo)->isEnabled());
    EXPECT_TRUE(broadcast->Control(kIdComposeSend)->isHidden());
    EXPECT_EQ(Text(*broadcast, kIdComposeBody), "broadcast");
    broadcast.reset();

    item.m_replyState = kComposeNew;
    item.m_to.clear();
    auto feedback = Open(true);
    EXPECT_TRUE(feedback->NoMenu());
    EXPECT_EQ(feedback->menuWidget(), nullptr);
    EXPECT_FALSE(feedback->Control(kIdComposeToLabel)->isHidden());
    EXPECT_TRUE(feedback->Control(kIdComposeToButton)->isHidden());
    EXPECT_TRUE(feedback->Control(kIdComposeSendLater)->isHidden());
    feedback.reset();

    // A record that names no title leaves the window's own, never the program's file name.
    item.m_replyState = kComposeReply;
    item.m_title.clear();
    EXPECT_EQ(Open()->windowTitle(), QStringLiteral(u"メール送信"));
}

TEST_F(ComposeWindowTest, EscapeReturnAndTheCloseQuestion)
{
    auto w = Open();
    CEditEdit* subject = w->Editor(kIdComposeSubject);
    // Return in the Subject is swallowed; in To it adds lines up to three.
    subject->setFocus();
    QTest::keyClick(subject, Qt::Key_Return);
    EXPECT_EQ(Text(*w, kIdComposeSubject), "Re: s");
    CEditEdit* to = w->Editor(kIdComposeTo);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(to, Qt::Key_Return);
    EXPECT_EQ(w->AddressLines(kIdComposeTo), 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(to->height(), 3 * 25);

    // Modified: Escape is swallowed; the close box asks, and Cancel keeps the window.
    ASSERT_TRUE(w->IsModified());
    QTest::keyClick(subject, Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(capture.messages.empty());
    w->close();
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, std::string("未送信ですが、終了するしてもいいですか？"_sj));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Sent(), 0);

    // Untouched: Escape closes without a question.
    w->ClearModified();
    QTest::keyClick(subject, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->Sent(), 1);
    EXPECT_EQ(capture.messages.size(), 1u);
}

// On a screen too small for the window the keeper scrolls its controls: the body keeps the room
// below the fields, at least a few lines, the bottom row stays under it and clear of the send
// buttons, and the keys work as in the window unscrolled.
TEST_F(ComposeWindowTest, ScrolledOnASmallScreenTheBodyKeepsItsRoomAndTheKeys)
{
    KeepWindowsOnScreen();
    // Taller than the screen, as at a large font and scale on a small screen.
    auto w = Open(false, QGuiApplication::primaryScreen()->availableGeometry().height() + 100);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), test::kHangMs));
    QCoreApplication::processEvents();
    ASSERT_NE(qobject_cast<QScrollArea*>(w->centralWidget()), nullptr) << "not scrolled: the test shows nothing";

    CEditEdit* body = w->Editor(kIdComposeBody);
    EXPECT_GE(body->height(), 3 * body->fontMetrics().lineSpacing()) << body->width() << "x" << body->height();
    const QRect bodyRect = body->geometry();
    for (int id : {kIdComposeClock, kIdComposeStatus, kIdComposeInsertMode, kIdComposeFontLarger, kIdComposeFontSmaller}) {
        const QRect r = w->Control(id)->geometry();
        EXPECT_GT(r.top(), bodyRect.bottom()) << "control " << id << " lies over the body";
        for (int button : {kIdComposeSend, kIdComposeSendLater})
            EXPECT_FALSE(r.intersects(w->Control(button)->geometry())) << "control " << id << " lies on " << button;
    }
    // The body as wide as the room beside it: the client follows the scrolled part's width.
    EXPECT_LE(bodyRect.right(), w->centralWidget()->width());

    // The body had the focus before the window was shown; Escape on it closes the window.
    EXPECT_EQ(w->focusWidget(), body);
    QTest::keyClick(body, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(ComposeWindowTest, MenusFollowTheirRules)
{
    settings.m_lastCond[1] = 0x4;
    auto w = Open();
    w->UpdatePopup(0);
    EXPECT_FALSE(w->MenuAction(1390)->isEnabled());
    w->UpdatePopup(1);
    EXPECT_TRUE(w->MenuAction(32781)->isEnabled());
    w->UpdatePopup(2);
    EXPECT_TRUE(w->MenuAction(33092)->isChecked());
    EXPECT_FALSE(w->MenuAction(33091)->isChecked());
    w->UpdatePopup(3);
    EXPECT_FALSE(w->MenuAction(1813)->isEnabled());
}

TEST_F(ComposeWindowTest, EditingCommands)
{
    settings.m_fontm[0] = -4;
    auto w = Open();
    // Insert mode on every field with the button's icon.
    EXPECT_EQ(w->Control(kIdComposeInsertMode)->property("iconResource").toInt(), 312);
    w->OnToggleInsertMode();
    EXPECT_EQ(w->Control(kIdComposeInsertMode)->property("iconResource").toInt(), 310);
    for (int id : {kIdComposeBody, kIdComposeSubject, kIdComposeTo, kIdComposeFrom, kIdComposeReplyTo})
        EXPECT_FALSE(w->Editor(id)->IsInsertMode()) << id;
    w->OnToggleInsertMode();

    w->OnFontSmaller();
    EXPECT_EQ(settings.m_fontm[0], -3);
    w->OnFontSmaller();
    EXPECT_EQ(settings.m_fontm[0], -3);
    w->OnFontLarger();
    EXPECT_EQ(settings.m_fontm[0], -4);

    // A server choice fills From and Reply-To; the window counts as changed.
    auto* server = qobject_cast<QComboBox*>(w->Control(kIdComposeServer));
    server->setCurrentIndex(1);
    w->OnServerSelChange();
    EXPECT_EQ(Text(*w, kIdComposeFrom), "two@x.jp");
    EXPECT_EQ(Text(*w, kIdComposeReplyTo), "reply@x.jp");
    EXPECT_TRUE(w->IsModified());
}

TEST_F(ComposeWindowTest, DraggedTextMovesBetweenFieldsAndLeavesTheClipboardAlone)
{
    auto w = Open();
    auto* mime = new QMimeData;
    mime->setImageData(QImage(2, 2, QImage::Format_RGB32));
    mime->setText(QStringLiteral("kept"));
    QApplication::clipboard()->setMimeData(mime);

    CEditEdit* subject = w->Editor(kIdComposeSubject);
    CEditEdit* body = w->Editor(kIdComposeBody);
    QTextCursor c = subject->textCursor();
    c.setPosition(0);
    c.setPosition(2, QTextCursor::KeepAnchor);   // "Re"
    subject->setTextCursor(c);
    const QPoint start = body->viewport()->mapToGlobal(QPoint(2, 2));
    w->OnFieldTextDrop(subject, start, true);
    EXPECT_EQ(Text(*w, kIdComposeSubject), "Re: s");
    EXPECT_EQ(Text(*w, kIdComposeBody).substr(0, 2), "Re");

    c.setPosition(0);
    c.setPosition(2, QTextCursor::KeepAnchor);
    subject->setTextCursor(c);
    w->OnFieldTextDrop(subject, start, false);
    EXPECT_EQ(Text(*w, kIdComposeSubject), ": s");
    EXPECT_EQ(Text(*w, kIdComposeBody).substr(0, 4), "ReRe");
    // A drop on the source itself does nothing.
    subject->selectAll();
    w->OnFieldTextDrop(subject, subject->viewport()->mapToGlobal(QPoint(2, 2)), false);
    EXPECT_EQ(Text(*w, kIdComposeSubject), ": s");

    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasImage());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_EQ(w->FindDropFieldAt(w->Editor(kIdComposeTo)->mapToGlobal(QPoint(3, 3))), kIdComposeTo);
    EXPECT_EQ(w->FindDropFieldAt(body->mapToGlobal(QPoint(3, 3))), 0);
}

TEST(FolderChangeQuestion, OkWithThePresetBoxes)
{
    int bpFlag = 0x80 | 0x1;
    CNext dialog(nullptr, bpFlag);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral(u"フォルダ変更確認"));
    EXPECT_TRUE(dialog.ControlAs<QCheckBox>(CNext::kIdDontAsk)->isChecked());
    EXPECT_FALSE(dialog.ControlAs<QCheckBox>(CNext::kIdSaveSetting)->isChecked());
    dialog.ControlAs<QPushButton>(CNext::kIdChange)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_dontAskAgain, 1);
    EXPECT_EQ(bpFlag, 0x1);

    CNext other(nullptr, bpFlag);
    other.ControlAs<QCheckBox>(CNext::kIdDontAsk)->setChecked(false);
    other.ControlAs<QCheckBox>(CNext::kIdSaveSetting)->setChecked(true);
    other.OnOK();
    EXPECT_EQ(other.m_dontAskAgain, 0);
    EXPECT_EQ(bpFlag, 0x81);
    CNext no(nullptr, bpFlag);
    no.ControlAs<QPushButton>(CNext::kIdNo)->click();
    EXPECT_EQ(no.result(), QDialog::Rejected);
    EXPECT_EQ(bpFlag, 0x81);
}

} // namespace
} // namespace brl

namespace brl {
namespace {

ColorRef PixelAt(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return MakeRgb(qRed(p), qGreen(p), qBlue(p));
}

TEST(ColorMenuItems, PaintTheirColourByState)
{
    auto render = [](int id, bool selected) {
        QImage image(70, 16, QImage::Format_RGB32);
        image.fill(Qt::green);
        QPainter p(&image);
        EXPECT_TRUE(DrawColorMenuItem(p, image.rect(), id, selected));
        return image;
    };
    // Selected: the item's own colour, framed.
    const QImage red = render(6409, true);
    EXPECT_EQ(PixelAt(red, 66, 8), 0x0000FFu);
    EXPECT_EQ(PixelAt(red, 0, 8), 0x000000u);
    // Unselected: the menu colour behind a text colour, grey behind a background colour.
    EXPECT_EQ(PixelAt(render(6409, false), 66, 8), GetMenuSysColor(MenuSysColor::Menu));
    EXPECT_EQ(PixelAt(render(6300, false), 66, 8), 0xB4B4B4u);
    EXPECT_EQ(PixelAt(render(6300, true), 66, 8), 0xFCE7F5u);
    EXPECT_EQ(ColorMenuEntryOf(6415)->name, std::string(" 白"_sj));
    EXPECT_FALSE(ColorMenuEntryOf(6416).has_value());
    EXPECT_FALSE(ColorMenuEntryOf(6310).has_value());
    QImage none(4, 4, QImage::Format_RGB32);
    QPainter p(&none);
    EXPECT_FALSE(DrawColorMenuItem(p, none.rect(), 1000, false));
}

} // namespace
} // namespace brl
