// Reusable controls in the real main window: the body editor's completion pop-up, the
// window's own control tips, and a playing picture when the window closes.
#include "app/ui/main_layout.h"
#include "app/ui/main_window.h"
#include "compose/ui/edit_edit.h"
#include "controls/ui/list_box_ebx.h"
#include "controls/ui/mfec_tool_tip.h"
#include "controls/ui/picture_ex.h"
#include "controls/ui/ui_support.h"
#include "core/colors.h"
#include "tests/app/main_window_test_util.h"
#include "tests/controls/gif_builder.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using brl::test::WaitFor;

class WindowControlsTest : public brl::test::MainWindowFixture {
protected:
    void SetUp() override
    {
        StartShown();
        // The editor's pop-up follows the keyboard focus.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), brl::test::kHangMs));
    }
};

TEST_F(WindowControlsTest, BodyEditorCompletesFromAPluggedInSource)
{
    window->Layout().SelectMainTab(brl::kTabBody);
    auto* editor = qobject_cast<CEditEdit*>(window->GetControl(brl::kBodyEditorId));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    editor->EnableAutoComplete(0);
    const std::vector<std::string> book = {"taro@example.jp", "tanaka@example.jp", "suzuki@example.jp"};
    editor->AddCandidateSource([&](std::string_view typed) {
        std::vector<std::string> found;
        for (const std::string& address : book)
            if (!typed.empty() && address.starts_with(typed))
                found.push_back(address);
        return found;
    });
    editor->AddCandidateSource([](std::string_view typed) {
        return typed.empty() ? std::vector<std::string>{} : std::vector<std::string>{"taro@example.jp", "team@example.jp"};
    });
    editor->SetText("");
    editor->setFocus();

    QTest::keyClicks(editor, "ta");
    ASSERT_TRUE(editor->IsPopupVisible());
    CListBoxEBX* popup = editor->Popup();
    ASSERT_NE(popup, nullptr);
    // No entry twice; each source's rows in their own shade of the face colour.
    ASSERT_EQ(popup->count(), 3);
    EXPECT_EQ(popup->GetItemText(2), "team@example.jp");
    EXPECT_EQ(popup->GetRecord(0)->background, GetThemeFaceColor());
    EXPECT_EQ(popup->GetRecord(2)->background, AdjustColor15(GetThemeFaceColor()));
    const QPoint below = editor->mapTo(popup->parentWidget(), QPoint(0, editor->height()));
    EXPECT_EQ(popup->geometry().topLeft(), below);
    EXPECT_EQ(popup->height(), popup->LineHeight() * 3 + 2);

    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), popup);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_FALSE(editor->IsPopupVisible());
    EXPECT_EQ(editor->GetText(), "tanaka@example.jp");
    EXPECT_EQ(QApplication::focusWidget(), editor);

    // Enter in the editor takes the current row too; a character typed in the list goes on
    // into the field.
    editor->SetText("");
    QTest::keyClicks(editor, "s");
    ASSERT_TRUE(editor->IsPopupVisible());
    QTest::keyClick(editor, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_U);
    ASSERT_TRUE(WaitFor([&] { return editor->GetText() == "su"; })) << editor->GetText();
    ASSERT_TRUE(editor->IsPopupVisible());
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(editor->GetText(), "suzuki@example.jp");
}

TEST_F(WindowControlsTest, WindowShowsAndErasesATwoLineControlTip)
{
    QWidget* host = window->Client();
    // A button of the address-list page: its tip goes under it.
    QWidget* control = window->GetControl(6002);
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->isVisible());
    CMFECToolTip& tip = window->ToolTip();
    tip.AddTool(6002, {"0123456789", "tip"}, brl::MakeRgb(255, 255, 200), brl::MakeRgb(0, 0, 160));

    QRect rect;
    ASSERT_TRUE(tip.CalculateRect(6002, rect));
    EXPECT_EQ(rect.size(), QSize(85, 38));
    const QRect c(control->mapTo(host, QPoint(0, 0)), control->size());
    EXPECT_EQ(rect.top(), c.bottom() + 1);
    const QPoint inside = rect.topLeft() + QPoint(4, 30);
    const QColor before = host->grab().toImage().pixelColor(inside);

    tip.ShowTip(6002);
    EXPECT_EQ(tip.ShownControl(), 6002);
    EXPECT_EQ(host->grab().toImage().pixelColor(inside).toRgb(), QColor(255, 255, 200));
    tip.RemoveTool(6002);
    EXPECT_EQ(tip.ShownControl(), 0);
    EXPECT_EQ(host->grab().toImage().pixelColor(inside), before);
}

TEST_F(WindowControlsTest, PlayingPictureStopsWhenTheWindowCloses)
{
    // The second frame has no delay of its own: it stays until playing stops, so a close
    // that waited for the picture would never end.
    using namespace brl::test;
    const std::string gif = MakeGif(4, 4, {{0, 0, 4, 4, kGifRed, true, 5}, {0, 0, 4, 4, kGifBlue, false}});
    auto* picture = new CPictureEx(window->Client());
    ASSERT_TRUE(picture->Load(QByteArray(gif.data(), static_cast<qsizetype>(gif.size()))));
    picture->show();
    int frames = 0;
    QObject::connect(picture, &CPictureEx::frameShown, [&] { ++frames; });
    picture->Draw();
    ASSERT_TRUE(WaitFor([&] { return frames >= 2; }));
    ASSERT_TRUE(picture->IsPlaying());

    window->close();
    EXPECT_TRUE(window->HasEnded());
    EXPECT_TRUE(WaitFor([&] { return !picture->IsPlaying(); }));
    EXPECT_EQ(frames, 2);
}

} // namespace
