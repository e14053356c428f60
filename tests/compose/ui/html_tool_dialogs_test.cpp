// The dialogs of the HTML tool bar: the HTML mail defaults dialog reading a BODY tag into its
// fields and building the new tag, the scroll choice, and the mobile preview with its screen
// colours, repeating scroll buttons and remembered rectangle.
#include "compose/ui/html_body_dlg.h"
#include "compose/ui/keitai_dlg.h"
#include "compose/ui/marqee_dlg.h"

#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/support/peer_process.h"
#include "tests/support/test_env.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace brl {
namespace {

// Opens the dialogs without a user and checks them through their controls, which are fetched by
// id. The HTML defaults dialog parses the page below into fields, Settings() reflects them, and
// accept builds the tag and a sample page from them. The scroll dialog turns a radio button into a
// number. The mobile preview gets its text from a callback and its place from a rectangle that the
// caller owns, which it updates when it closes.
constexpr const char* kPage =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n<HTML><HEAD></HEAD>\r\n"
    "<BODY style=\"font-size: 12pt; font-weight : 'bolder'; font-family: 'Face B';\" bgColor=#ff0000 text=#0000ff "
    "background=\"file:///img/back.gif\">\r\n<div>x</div>\r\n<BODY text=#00ff00></BODY></HTML>";

class HtmlBodyDialogTest : public ::testing::Test {
protected:
    std::unique_ptr<CHtmlBody> Open(const std::string& source)
    {
        // The empty name in the middle of the list checks where the face box stops filling. The 9
        // is the size that ResetToDefaults goes back to.
        return std::make_unique<CHtmlBody>(source, QStringList{"Face A", "Face B", "", "Face C"}, 9, dir.Path());
    }
    template <typename T>
    T* Field(CHtmlBody& d, int id) { return d.ControlAs<T>(id); }

    test::ScratchDir dir;
    test::MessageCapture capture;
};

TEST_F(HtmlBodyDialogTest, FieldsShowTheFirstBodyTagAndOkGivesTheNewTag)
{
    auto dialog = Open(kPage);
    CHtmlBody& d = *dialog;
    EXPECT_EQ(d.windowTitle(), QStringLiteral(u"HTMLメールの初期値"));
    EXPECT_EQ(Field<QSpinBox>(d, CHtmlBody::kIdSize)->value(), 12);
    EXPECT_EQ(Field<QComboBox>(d, CHtmlBody::kIdFace)->count(), 2);   // up to the first empty entry
    EXPECT_EQ(Field<QComboBox>(d, CHtmlBody::kIdFace)->currentText(), QStringLiteral("Face B"));
    // The box shows a label for the CSS weight: 'bolder' in the page appears as やや太い.
    EXPECT_EQ(Field<QComboBox>(d, CHtmlBody::kIdWeight)->currentText(), QStringLiteral(u"やや太い"));
    EXPECT_EQ(Field<QLineEdit>(d, CHtmlBody::kIdBackColor)->text(), QStringLiteral("ff0000"));
    EXPECT_EQ(Field<QLineEdit>(d, CHtmlBody::kIdTextColor)->text(), QStringLiteral("0000ff"));   // not the second tag's
    EXPECT_EQ(Field<QLineEdit>(d, CHtmlBody::kIdImage)->text(), QStringLiteral("/img/back.gif"));

    // A colour counts at six hexadecimal digits only.
    auto* back = Field<QLineEdit>(d, CHtmlBody::kIdBackColor);
    back->setText(QStringLiteral("00ff0"));
    // Five digits are ignored and the earlier colour stays. Settings hold colours as 0x00BBGGRR,
    // so the field's ff0000 is 0x0000FF here.
    EXPECT_EQ(d.Settings().backColor, 0x0000FFu);
    back->setText(QStringLiteral("gggggg"));
    // Six characters, but not hexadecimal, so again nothing changes.
    EXPECT_EQ(d.Settings().backColor, 0x0000FFu);
    back->setText(QStringLiteral("00ff00"));
    EXPECT_EQ(d.Settings().backColor, 0x00FF00u);

    // The size stays within 1 to 100.
    auto* size = Field<QSpinBox>(d, CHtmlBody::kIdSize);
    size->setValue(100);
    size->stepUp();
    EXPECT_EQ(size->value(), 100);
    size->setValue(1);
    size->stepDown();
    EXPECT_EQ(size->value(), 1);
    size->setValue(14);
    Field<QComboBox>(d, CHtmlBody::kIdWeight)->setCurrentIndex(1);

    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Size, weight and background carry the edits made above, while face, text colour and image
    // come through unchanged from the page.
    EXPECT_EQ(d.ResultTag(), "<BODY style=\"font-size: 14pt; font-weight : 'bold'; font-family: 'Face B';\" "
                             "bgColor=#00ff00 text=#0000ff background=\"file:///img/back.gif\">");
    // The sample page carries the tag.
    std::string sample;
    ASSERT_TRUE(ReadWholeFile(d.SamplePath(), sample));
    EXPECT_NE(sample.find(d.ResultTag()), std::string::npos);
    EXPECT_NE(sample.find("背景画像のサンプル"_sj), std::string::npos);
}

TEST_F(HtmlBodyDialogTest, ResetKeepsTheFaceAndAPathWithQuotesIsRefused)
{
    auto dialog = Open(kPage);
    CHtmlBody& d = *dialog;
    d.ResetToDefaults();
    EXPECT_EQ(Field<QSpinBox>(d, CHtmlBody::kIdSize)->value(), 9);
    EXPECT_EQ(Field<QLineEdit>(d, CHtmlBody::kIdBackColor)->text(), QStringLiteral("ffffff"));
    EXPECT_EQ(Field<QLineEdit>(d, CHtmlBody::kIdTextColor)->text(), QStringLiteral("000000"));
    EXPECT_EQ(Field<QLineEdit>(d, CHtmlBody::kIdImage)->text(), QString());
    // The face has no default of its own to return to, so the one read from the page survives the
    // reset.
    EXPECT_EQ(d.Settings().fontFace, "Face B");
    EXPECT_EQ(d.Settings().fontWeight, "normal");

    // The colour buttons start the colour dialog at the current colour.
    std::uint32_t started = 1;
    // Replaces the colour dialog, notes the colour it was started with and returns a fixed choice.
    // The variable started holds 1 beforehand, so finding white in it proves the call was made.
    d.SetColorChooser([&](std::uint32_t initial) {
        started = initial;
        return std::optional<std::uint32_t>(0x123456);
    });
    d.ControlAs<QPushButton>(CHtmlBody::kIdChooseBack)->click();
    EXPECT_EQ(started, 0xFFFFFFu);
    // Of 0x123456 the lowest byte is red: red 56, green 34 and blue 12 give the field text 563412.
    EXPECT_EQ(Field<QLineEdit>(d, CHtmlBody::kIdBackColor)->text(), QStringLiteral("563412"));

    // A double quote inside the path would end the background attribute early, so accept keeps the
    // dialog open and shows one message.
    Field<QLineEdit>(d, CHtmlBody::kIdImage)->setText(QStringLiteral("/img/a\"b.gif"));
    d.accept();
    EXPECT_NE(d.result(), QDialog::Accepted);
    ASSERT_EQ(capture.messages.size(), 1u);
}

TEST(ScrollChoice, FirstChoiceUnlessTheSecondIsPicked)
{
    CMarqee first;
    EXPECT_TRUE(first.ControlAs<QRadioButton>(CMarqee::kIdScroll)->isChecked());
    first.accept();
    EXPECT_EQ(first.Choice(), 0);
    CMarqee second;
    second.ControlAs<QRadioButton>(CMarqee::kIdAlternate)->setChecked(true);
    second.accept();
    EXPECT_EQ(second.Choice(), 1);
    CMarqee cancelled;
    cancelled.ControlAs<QRadioButton>(CMarqee::kIdAlternate)->setChecked(true);
    cancelled.reject();
    // Only accept takes over the picked button; after a reject the choice stays 0.
    EXPECT_EQ(cancelled.Choice(), 0);
}

class MobilePreviewTest : public ::testing::Test {
protected:
    CSendJob Job()
    {
        CSendJob job;
        job.m_mail = "shop@example.jp";
        job.m_subject = "ご案内"_sj;
        // Two hundred lines make the body much longer than the small window, so the scroll bar has
        // room for the steps below.
        for (int i = 0; i < 200; ++i)
            job.m_body += "本文の行\r\n"_sj;
        return job;
    }
};

TEST_F(MobilePreviewTest, ShowsTheJobOnADarkScreenAndRepeatsFasterWhileHeld)
{
    int modeAsked = -1;
    // The four values are left, top, right and bottom, so the width is 110 - 10 = 100.
    std::array<int, 4> rect{10, 10, 110, 300};   // 100 wide: ignored
    {
        CKeitai dialog(Job(), 2, [&](const CSendJob& job, int mode) {
            modeAsked = mode;
            return job.m_body;
        }, QFont(), &rect);
        EXPECT_EQ(modeAsked, 2);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral(u"携帯プレビュー"));
        EXPECT_EQ(dialog.ControlAs<QLineEdit>(CKeitai::kIdFrom)->text(), QStringLiteral("shop@example.jp"));
        EXPECT_EQ(dialog.ControlAs<QLineEdit>(CKeitai::kIdSubject)->text(), QStringLiteral(u"ご案内"));
        EXPECT_NE(dialog.width(), 100);
        for (int id : {CKeitai::kIdFrom, CKeitai::kIdSubject, CKeitai::kIdBody})
            EXPECT_NE(dialog.Control(id)->styleSheet().indexOf(QStringLiteral("rgb(60, 60, 60)")), -1) << id;
        dialog.resize(240, 320);
        QScrollBar* bar = dialog.BodyView()->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 10);

        // Held down: every tick scrolls a line and shortens the interval by 20 ms down to 50 ms.
        dialog.PressScroll(true);
        // The press sets the first interval but does not scroll: the fifteen ticks below account
        // for all of the 15 lines reached.
        EXPECT_EQ(dialog.RepeatInterval(), 300);
        EXPECT_TRUE(dialog.Repeating());
        std::vector<int> intervals;
        for (int i = 0; i < 15; ++i) {
            dialog.RepeatTick();
            intervals.push_back(dialog.RepeatInterval());
        }
        EXPECT_EQ(intervals.front(), 280);
        // Twelve ticks bring 300 down by 240 to 60. The thirteenth would give 40, so it is held at
        // 50.
        EXPECT_EQ(intervals[11], 60);
        EXPECT_EQ(intervals[12], 50);
        EXPECT_EQ(intervals.back(), 50);
        EXPECT_EQ(bar->value(), 15);
        dialog.ReleaseScroll();
        EXPECT_FALSE(dialog.Repeating());
        EXPECT_EQ(dialog.ScrollDirection(), 0);
        dialog.ClickScroll(false);
        EXPECT_EQ(bar->value(), 14);
        dialog.setGeometry(20, 30, 250, 330);
    }
    // The rectangle goes back to the owner and places the next preview.
    EXPECT_EQ(rect, (std::array<int, 4>{20, 30, 270, 360}));
    // An empty callback is accepted here, and the width is 270 - 20 = 250 from the stored
    // rectangle.
    CKeitai again(Job(), 0, {}, QFont(), &rect);
    EXPECT_EQ(again.width(), 250);
}

} // namespace
} // namespace brl
