// The body's helper windows in the real main window, offscreen: the condition analyser on a
// body with a faulty #IF and its check over a long list, the condition palette inserting into
// a text and an HTML body, the keyword palette's drop, the emoji palettes and the carrier
// emoji preview filling its four pages.
#include "app/ui/main_window_palettes.h"

#include "addrlist/address_list_model.h"
#include "addrlist/ui/color_list.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window_send.h"
#include "app/ui/send_command.h"
#include "app/ui/server_page.h"
#include "app/ui/settings_dialog.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_window_lists.h"
#include "compose/body_files.h"
#include "compose/emoji_defs.h"
#include "compose/ui/body_area.h"
#include "controls/ui/button_st.h"
#include "core/carrier.h"
#include "core/charset.h"
#include "core/clipboard.h"
#include "core/project_record.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/thread_cpu.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/peer_process.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <future>

#include <map>

namespace brl {
namespace {

using test::WaitFor;

constexpr const char* kHtmlPage = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n"
                                  "<html><head></head><body><p>first</p></body></html>\r\n";

// The desktop clipboard of the tests: what the palettes must leave as it was.
class FakeClipboard : public ClipboardService {
public:
    bool SetText(const std::string& text) override
    {
        m_text = text;
        return true;
    }
    std::optional<std::string> GetText() override { return m_text; }

private:
    std::string m_text;
};

class BodyPalettesTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        StartShown();
        palettes = PalettesOf(*window);
        ASSERT_NE(palettes, nullptr);
        AddressListModel& list = window->State().m_slotLists[0];
        ASSERT_TRUE(WaitFor([&] { return list.LoadState.load() == kLoadIdle && list.GetItemCount() > 0; }));
        window->Layout().SelectMainTab(kTabBody);
        window->Layout().SelectBodyModeTab(kBodyPageEdit);
        QCoreApplication::processEvents();
    }

    BodyArea& Area() { return window->Body()->Area(); }
    bool Dispatch(int id) { return window->Router().DispatchCommand(id); }

    void OpenBody(const std::string& name, const std::string& bytes)
    {
        const std::string file = JoinPath(window->State().m_paths.m_dataFolder, name);
        ASSERT_TRUE(WriteFileAtomic(file, bytes));
        ASSERT_TRUE(Area().OpenBodyFile(file));
        // An HTML body is edited as a page.
        window->Layout().SelectBodyModeTab(window->Body()->Kind() == kBodyHtml ? kBodyPageHtml : kBodyPageEdit);
        QCoreApplication::processEvents();
    }

    std::string HtmlSource()
    {
        std::string html;
        Area().HtmlEditor()->GetDocumentHTML(html);
        return html;
    }

    MainWindowPalettes* palettes = nullptr;
};

TEST_F(BodyPalettesTest, AnalyserMarksTheFaultyLineAndNamesItsError)
{
    OpenBody("cond.txt", "Hello <NAME>\r\n#IF <NOSUCH> == \"x\"\r\ninside\r\n#END\r\n");
    ASSERT_TRUE(Dispatch(kCmdConditionAnalysis));
    CCondTestDlg* analyser = palettes->Analyser();
    ASSERT_NE(analyser, nullptr);
    EXPECT_TRUE(analyser->isVisible());
    EXPECT_EQ(analyser->windowTitle(), QStringLiteral(u"本文の条件解析"));
    auto* lines = analyser->ControlAs<QTreeWidget>(CCondTestDlg::kIdLines);
    ASSERT_EQ(lines->topLevelItemCount(), 4);
    EXPECT_EQ(lines->topLevelItem(1)->text(0), QStringLiteral("N"));
    EXPECT_EQ(lines->topLevelItem(0)->text(0), QStringLiteral(" "));
    auto* merged = analyser->ControlAs<QTreeWidget>(CCondTestDlg::kIdMerged);
    EXPECT_TRUE(merged->topLevelItem(0)->text(1).startsWith(QStringLiteral(u"Hello お客様名１")));
    EXPECT_EQ(analyser->ControlAs<QLabel>(CCondTestDlg::kIdRow)->text(), QStringLiteral(u"1 行目選択"));
    EXPECT_TRUE(analyser->ErrorBlinking());
    EXPECT_FALSE(analyser->Control(CCondTestDlg::kIdUp)->isEnabled());
    EXPECT_TRUE(analyser->Control(CCondTestDlg::kIdDown)->isEnabled());

    capture.messages.clear();
    analyser->ExplainRow(1);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text.rfind("エラーのある条件文です。\n\n"_sj, 0), 0u);
    EXPECT_NE(capture.messages[0].text.find(GetConditionErrorText(kCondUnknownKeyword)), std::string::npos)
        << Cp932ToUtf8(capture.messages[0].text);

    // Down shows the next recipient; a body without directives says so and stops the blinking.
    static_cast<QPushButton*>(analyser->Control(CCondTestDlg::kIdDown))->click();
    EXPECT_EQ(analyser->Row(), 1);
    EXPECT_EQ(analyser->ControlAs<QLabel>(CCondTestDlg::kIdRow)->text(), QStringLiteral(u"2 行目選択"));
    OpenBody("plain.txt", "a\r\nb\r\n");
    ASSERT_TRUE(Dispatch(kCmdConditionAnalysis));
    EXPECT_EQ(analyser->ControlAs<QLabel>(CCondTestDlg::kIdSummary)->text(),
              QStringLiteral(u"条件文は見つかりませんでした。"));
    EXPECT_FALSE(analyser->ErrorBlinking());

    // Its option boxes are the main window's options of body conditions.
    MainSettings& settings = window->State().m_settings;
    const int wildcards = settings.m_condWCardT;
    analyser->ControlAs<QCheckBox>(CCondTestDlg::kIdWildcards)->click();
    EXPECT_EQ(settings.m_condWCardT, wildcards ? 0 : 1);
    const int caseSensitive = settings.m_condUpLowT;
    analyser->ControlAs<QCheckBox>(CCondTestDlg::kIdCase)->click();
    EXPECT_EQ(settings.m_condUpLowT, caseSensitive ? 0 : 1);
}

TEST_F(BodyPalettesTest, WholeCheckOverALongListStaysResponsiveAndStopsWhenCancelled)
{
    OpenBody("cond.txt", "#IF <COMMENT1> >= 5000\r\nhigh\r\n#ELSE\r\nlow\r\n#END\r\n");
    CColorList* view = window->Lists().CurrentSlotList();
    ASSERT_NE(view, nullptr);
    view->DeleteAllItems();
    for (int i = 0; i < 10000; ++i) {
        const std::string number = std::to_string(i);
        const std::string address = "r" + number + "@example.jp";
        view->List().AppendRow({"", "", "n", address, number});
    }
    view->RefreshFromList();
    ASSERT_TRUE(Dispatch(kCmdConditionAnalysis));
    CCondTestDlg* analyser = palettes->Analyser();
    ASSERT_NE(analyser, nullptr);

    // The whole run: the window answers events while it goes, and the counts add up. The
    // window's thread may wait for a busy machine, but between two turns of its event loop it
    // never does more than a moment's work of its own: the check runs beside it.
    bool ended = false;
    bool ranThrough = false;
    QObject scope;   // the connection ends with the test's locals
    QObject::connect(analyser, &CCondTestDlg::wholeCheckFinished, &scope, [&](bool through) {
        ended = true;
        ranThrough = through;
    });
    capture.messages.clear();
    analyser->OnStartWholeCheck();
    EXPECT_EQ(analyser->ControlAs<QPushButton>(CCondTestDlg::kIdStart)->text(), QStringLiteral(u"ｷｬﾝｾﾙ(&B)"));
    std::chrono::nanoseconds longestTurn{0};
    auto turnStart = brl::test::ThreadCpuTime();
    ASSERT_TRUE(WaitFor([&] {
        const auto now = brl::test::ThreadCpuTime();
        longestTurn = std::max(longestTurn, now - turnStart);
        turnStart = now;
        return ended;
    }));
    EXPECT_LT(longestTurn, std::chrono::milliseconds(500));
    EXPECT_TRUE(ranThrough);
    auto* check = analyser->ControlAs<QTreeWidget>(CCondTestDlg::kIdCheck);
    ASSERT_EQ(check->topLevelItemCount(), 5);
    EXPECT_EQ(check->topLevelItem(1)->text(1), QStringLiteral("5000"));   // kept for 5000-9999
    EXPECT_EQ(check->topLevelItem(1)->text(2), QStringLiteral("5000"));
    EXPECT_EQ(check->topLevelItem(0)->text(1), QStringLiteral("0"));      // a directive is not counted
    ASSERT_FALSE(capture.messages.empty());
    EXPECT_EQ(capture.messages.back().text, "チェックが終了しました。"_sj);
    EXPECT_EQ(analyser->ControlAs<QPushButton>(CCondTestDlg::kIdStart)->text(), QStringLiteral(u"開始(&B)"));

    // Cancelled at once: the run ends before it got through, the counts reached stay.
    // The run is held before its first recipient until the cancel is in: a window's thread
    // that a busy machine holds up between the two clicks cannot let it run through.
    ended = false;
    std::promise<void> cancelled;
    std::shared_future<void> gate = cancelled.get_future().share();
    analyser->SetWholeCheckStartHook([gate] { gate.wait(); });
    analyser->OnStartWholeCheck();
    analyser->OnStartWholeCheck();
    cancelled.set_value();
    analyser->SetWholeCheckStartHook({});
    ASSERT_TRUE(WaitFor([&] { return ended; }));
    EXPECT_FALSE(ranThrough);
    EXPECT_EQ(capture.messages.back().text, "チェックをキャンセルしました。"_sj);
    const int counted = check->topLevelItem(1)->text(1).toInt() + check->topLevelItem(1)->text(2).toInt();
    EXPECT_LT(counted, 10000);

    // Closing while a check runs waits for its worker.
    analyser->OnStartWholeCheck();
    analyser->reject();
    EXPECT_FALSE(analyser->IsChecking());
}

TEST_F(BodyPalettesTest, ConditionPaletteInsertsIntoTextAndHtmlBodies)
{
    OpenBody("text.txt", "");
    FakeClipboard clipboard;
    ClipboardService* previous = SetClipboardService(&clipboard);
    CopyTextToClipboard("kept on the clipboard");
    ASSERT_TRUE(Dispatch(kCmdConditionPalette));
    CCondPallet* palette = palettes->ConditionPalette();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->windowTitle(), QStringLiteral(u"条件文入力パレット"));
    palette->ControlAs<QComboBox>(CCondPallet::kIdField)->setCurrentIndex(4);      // <COMMENT3>
    palette->ControlAs<QComboBox>(CCondPallet::kIdOperator)->setCurrentIndex(4);   // >=
    palette->ControlAs<QLineEdit>(CCondPallet::kIdValue)->setText(QStringLiteral("20"));
    static_cast<QPushButton*>(palette->Control(CCondPallet::kIdIf))->click();
    palette->ControlAs<QLineEdit>(CCondPallet::kIdValue)->clear();
    palette->OnInsertIf();
    palette->OnInsertElse();
    palette->OnInsertEnd();
    EXPECT_EQ(Area().TextEditor()->GetText(),
              "#IF <COMMENT3> >= 20\r\n#IF <COMMENT3> >= \"\"\r\n#ELSE\r\n#END\r\n");
    EXPECT_EQ(PasteTextFromClipboard(), "kept on the clipboard");
    SetClipboardService(previous);

    // An HTML body shown as a page takes a heading.
    OpenBody("page.htm", kHtmlPage);
    ASSERT_EQ(window->Body()->Kind(), kBodyHtml);
    ASSERT_TRUE(Dispatch(kCmdConditionPalette2));
    palette = palettes->ConditionPalette();
    palette->ControlAs<QComboBox>(CCondPallet::kIdField)->setCurrentIndex(4);
    palette->ControlAs<QComboBox>(CCondPallet::kIdOperator)->setCurrentIndex(4);
    palette->ControlAs<QLineEdit>(CCondPallet::kIdValue)->setText(QStringLiteral("20"));
    palette->OnInsertIf();
    const std::string html = HtmlSource();
    EXPECT_NE(html.find("#IF&nbsp;&lt;COMMENT3&gt;&nbsp;&gt;=&nbsp;20"), std::string::npos) << html;
    EXPECT_NE(html.find("<h3>"), std::string::npos) << html;

    // Loading a body closes the palettes.
    OpenBody("text2.txt", "x\r\n");
    EXPECT_EQ(palettes->ConditionPalette(), nullptr);
}

TEST_F(BodyPalettesTest, KeywordDroppedInsideAKeywordLandsAfterIt)
{
    OpenBody("text.txt", "line\r\n");
    ASSERT_TRUE(Dispatch(kCmdKeywordPalette));
    CYoyakuPallet* palette = palettes->KeywordPalette();
    ASSERT_NE(palette, nullptr);
    QLineEdit* subject = Area().SubjectField();
    subject->setText(QStringLiteral("To <MAIL> now"));
    ASSERT_TRUE(subject->isVisible());
    // A point inside "<MAIL>" of the subject field.
    const int x = subject->fontMetrics().horizontalAdvance(QStringLiteral("To <MA")) + 4;
    const QPoint inside = subject->mapToGlobal(QPoint(x, subject->height() / 2));
    EXPECT_EQ(palette->DropKeyword("<NAME>", inside), subject);
    EXPECT_EQ(subject->text(), QStringLiteral("To <MAIL><NAME> now"));
    EXPECT_EQ(palette->DropKeyword("<NAME>", QPoint(-5000, -5000)), nullptr);

    // Its tabs show their own buttons; the preview button posts 6159.
    palette->SelectTab(2);
    EXPECT_TRUE(palette->Button(2, 0)->isVisible());
    EXPECT_FALSE(palette->Button(0, 0)->isVisible());
    EXPECT_FALSE(palette->Button(2, 5)->isVisible());   // no caption
}

TEST_F(BodyPalettesTest, KeywordClickGoesIntoAnHtmlBodyAsText)
{
    OpenBody("page.htm", kHtmlPage);
    ASSERT_TRUE(Dispatch(kCmdKeywordPalette2));
    CYoyakuPallet* palette = palettes->KeywordPalette();
    ASSERT_NE(palette, nullptr);
    palette->Button(0, 0)->click();
    EXPECT_NE(HtmlSource().find("&lt;NAME&gt;"), std::string::npos) << HtmlSource();
}

TEST_F(BodyPalettesTest, CarrierPreviewFillsItsFourPages)
{
    OpenBody("text.txt", "Body <EM f8c0 f68a 504e RV>\r\n");
    Area().SubjectField()->setText(QStringLiteral("Sub <EM f89f f660 4768 SUN>"));
    bool ran = false;
    palettes->SetPreviewRunner([&](CEmojiKeitai& dialog) {
        ran = true;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral(u"携帯絵文字プレビュー"));
        int loaded = 0;
        for (int tab = 0; tab < kPreviewPages; ++tab)
            QObject::connect(dialog.Browser(tab), &brl::WebView::loadFinished, [&](bool) { ++loaded; });
        ASSERT_TRUE(WaitFor([&] { return loaded >= kPreviewPages; }));
        for (int tab = 0; tab < kPreviewPages; ++tab)
            EXPECT_FALSE(dialog.PagePaths()[static_cast<std::size_t>(tab)].empty());
        std::string docomo;
        ASSERT_TRUE(ReadWholeFile(dialog.PagePaths()[kPreviewDocomo], docomo));
        EXPECT_NE(docomo.find("f8c0.gif"), std::string::npos);
        EXPECT_NE(docomo.find("Subject: Sub <IMG"), std::string::npos);
        std::string other;
        ASSERT_TRUE(ReadWholeFile(dialog.PagePaths()[kPreviewOther], other));
        EXPECT_NE(other.find("【RV】"_sj), std::string::npos);
        EXPECT_EQ(dialog.ControlAs<QLabel>(CEmojiKeitai::kIdNote)->text(),
                  QStringLiteral(u"この表示はイメージです。実際のものと異なる場合があります。"));
    });
    ASSERT_TRUE(Dispatch(kCmdEmojiPreview));
    EXPECT_TRUE(ran);
}

TEST_F(BodyPalettesTest, EmojiPalettesShowTheirPicturesAndInsertIntoTheBody)
{
    ASSERT_TRUE(Dispatch(kCmdNewMobileBody));
    ASSERT_TRUE(Area().IsMobile());
    window->Layout().SelectBodyModeTab(kBodyPageEdit);
    ASSERT_TRUE(Dispatch(kCmdEmojiPalette));
    CEmoji* emoji = palettes->EmojiPalette();
    ASSERT_NE(emoji, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !emoji->IsLoading() && emoji->PicturesShown(0) == 20; }));
    emoji->SelectEntry(18);   // F8C0 F68A $PN ＲＶ
    EXPECT_EQ(emoji->ControlAs<QLineEdit>(CEmoji::kIdDocomoCode)->text(), QStringLiteral("f8c0"));
    emoji->InsertTag(true);
    EXPECT_EQ(Area().SubjectField()->text(), QStringLiteral(u"<EM f8c0 f68a 504e ＲＶ>"));
    emoji->InsertTag(false);
    EXPECT_NE(HtmlSource().find("&lt;EM f8c0 f68a 504e ＲＶ&gt;"_sj), std::string::npos) << HtmlSource();

    // A refused caption changes nothing; a good one is saved to the user's file.
    emoji->ControlAs<QLineEdit>(CEmoji::kIdCaption)->setText(QStringLiteral("a b"));
    emoji->OnChangeCaption();
    EXPECT_EQ(capture.messages.back().text, "使用できない文字(ﾌﾞﾗﾝｸ,<,>,\",\\など)が指定されています"_sj);
    EXPECT_FALSE(emoji->CaptionsChanged());
    emoji->ControlAs<QLineEdit>(CEmoji::kIdCaption)->setText(QStringLiteral(u"ＲＶ車"));
    emoji->OnChangeCaption();
    EXPECT_TRUE(emoji->CaptionsChanged());
    emoji->OnSave();
    EXPECT_FALSE(emoji->CaptionsChanged());
    std::string saved;
    ASSERT_TRUE(ReadWholeFile(EmojiUserDefinitionPath(), saved));
    EXPECT_NE(saved.find("F8C0 F68A $PN ＲＶ車\r\n"_sj), std::string::npos);

    // The picture palette fills its first tab from its folder and inserts an image.
    ASSERT_TRUE(Dispatch(kCmdImageEmojiPalette));
    CEmojiImage* image = palettes->ImageEmojiPalette();
    ASSERT_NE(image, nullptr);
    ASSERT_FALSE(image->Files(0).empty());
    EXPECT_FALSE(image->Control(CEmojiImage::kIdInsert)->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return image->PicturesShown(0) == static_cast<int>(image->Files(0).size()); }));
    image->SelectPicture(0, 0);
    EXPECT_TRUE(image->Control(CEmojiImage::kIdInsert)->isEnabled());
    EXPECT_TRUE(image->ControlAs<QLabel>(CEmojiImage::kIdSize)->text().endsWith(QStringLiteral(u" ﾊﾞｲﾄ")));
    image->OnInsert();
    EXPECT_NE(HtmlSource().find("p01.gif"), std::string::npos) << HtmlSource();
}

// Outside a mobile body the emoji palette offers only its pictures. In one, an emoji without a
// DoCoMo code goes in as no tag, unsaved captions are asked about when the palette is closed,
// and the shipped captions come back when the user's are reset.
TEST_F(BodyPalettesTest, EmojiPaletteFollowsTheMobileFlagAndGuardsTheCaptions)
{
    OpenBody("text.txt", "line\r\n");
    ASSERT_FALSE(Area().IsMobile());
    ASSERT_TRUE(Dispatch(kCmdEmojiPalette));
    CEmoji* emoji = palettes->EmojiPalette();
    ASSERT_NE(emoji, nullptr);
    emoji->SelectEntry(0);
    for (int id : {CEmoji::kIdSave, CEmoji::kIdChange, CEmoji::kIdInsertBody, CEmoji::kIdInsertSubject,
                   CEmoji::kIdReset, CEmoji::kIdCaption})
        EXPECT_FALSE(emoji->Control(id)->isEnabled()) << id;
    EXPECT_TRUE(emoji->Control(CEmoji::kIdInsertPicture)->isEnabled());

    ASSERT_TRUE(CreateDirectories(ParentPath(EmojiUserDefinitionPath())));
    ASSERT_TRUE(WriteFileAtomic(EmojiUserDefinitionPath(), "0000 F68A 0 半分\r\nF8C0 F68A $PN ＲＶ\r\n"_sj));
    ASSERT_TRUE(Dispatch(kCmdNewMobileBody));
    window->Layout().SelectBodyModeTab(kBodyPageEdit);
    ASSERT_TRUE(Dispatch(kCmdEmojiPalette));
    emoji = palettes->EmojiPalette();
    ASSERT_NE(emoji, nullptr);
    ASSERT_EQ(brl::CountShownEmoji(emoji->Entries()), 2);
    EXPECT_TRUE(emoji->Control(CEmoji::kIdReset)->isEnabled());
    emoji->SelectEntry(0);
    EXPECT_EQ(emoji->ControlAs<QLineEdit>(CEmoji::kIdDocomoCode)->text(), QStringLiteral("0"));
    capture.messages.clear();
    emoji->InsertTag(true);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "絵文字を選択してください"_sj);
    EXPECT_TRUE(Area().SubjectField()->text().isEmpty());

    // Closing with a changed caption asks; Cancel keeps the palette open.
    emoji->SelectEntry(1);
    emoji->ControlAs<QLineEdit>(CEmoji::kIdCaption)->setText(QStringLiteral(u"車"));
    emoji->OnChangeCaption();
    ASSERT_TRUE(emoji->CaptionsChanged());
    EXPECT_TRUE(emoji->Control(CEmoji::kIdSave)->isEnabled());
    capture.answer = IDCANCEL;
    emoji->reject();
    EXPECT_EQ(capture.messages.back().text, "キャプションデータを変更していますが、このまま終了しますか?"_sj);
    EXPECT_TRUE(emoji->isVisible());

    // Reset: the user's file goes and the shipped captions return, with nothing left to ask.
    capture.answer = IDOK;
    emoji->OnReset();
    EXPECT_EQ(capture.messages.back().text, "キャプションデータを初期値に戻しますか?"_sj);
    EXPECT_FALSE(FileExists(EmojiUserDefinitionPath()));
    EXPECT_EQ(brl::CountShownEmoji(emoji->Entries()), 20);
    EXPECT_FALSE(emoji->CaptionsChanged());
    const std::size_t asked = capture.messages.size();
    const QPointer<CEmoji> closing(emoji);
    emoji->reject();
    EXPECT_EQ(capture.messages.size(), asked);
    EXPECT_TRUE(!closing || !closing->isVisible());
}

// A decorated mobile body and its subject with an emoji tag from the palette, sent with 6153
// to aiosmtpd:
// the DoCoMo, au and SoftBank recipients each get their carrier's form of the emoji, as the
// merge expands the tag, and any other recipient its caption.
TEST_F(BodyPalettesTest, EmojiTagReachesEachCarrierInItsOwnForm)
{
    test::ScratchDir mailsOut;
    test::PeerProcess peer;
    ASSERT_TRUE(peer.Start("aiosmtpd_server.py", {"--out", mailsOut.Path()}));
    window->Send()->SetSettingsDialogRunner([&](CSetupDlg& dlg) {
        EXPECT_TRUE(dlg.SelectPage(kPageServer));
        auto* page = static_cast<CSetMail*>(dlg.Page(kPageServer));
        page->OnNew();
        auto type = [page](int id, const QString& text) { page->ControlAs<QLineEdit>(id)->setText(text); };
        type(CSetMail::kIdIdent, QStringLiteral("local"));
        type(CSetMail::kIdName, QStringLiteral(u"配信担当"));
        type(CSetMail::kIdMail, QStringLiteral("sender@example.jp"));
        type(CSetMail::kIdSmtpServer, QStringLiteral("127.0.0.1"));
        type(CSetMail::kIdSmtpPort, QString::number(peer.Port()));
        dlg.accept();
        return dlg.result();
    });
    ASSERT_TRUE(Dispatch(kCmdSettings));

    const char* addresses[] = {"a@docomo.ne.jp", "b@ezweb.ne.jp", "c@softbank.ne.jp", "d@example.jp"};
    CColorList* view = window->Lists().CurrentSlotList();
    ASSERT_NE(view, nullptr);
    view->DeleteAllItems();
    for (const char* address : addresses)
        view->List().AppendRow({"", "", "", address, ""});
    view->RefreshFromList();
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    project->m_time = 0;
    window->Lists().ExchangeProjectControls(*project, 2, 1);

    ASSERT_TRUE(Dispatch(kCmdNewMobileBody));
    window->Layout().SelectBodyModeTab(kBodyPageHtml);
    Area().SubjectField()->setText(QStringLiteral("Hi "));
    ASSERT_TRUE(Dispatch(kCmdEmojiPalette));
    CEmoji* emoji = palettes->EmojiPalette();
    ASSERT_NE(emoji, nullptr);
    emoji->SelectEntry(18);   // F8C0 F68A $PN ＲＶ
    emoji->InsertTag(true);
    emoji->InsertTag(false);
    // A picture makes the mobile mail a decorated one, which goes out as HTML.
    emoji->OnInsertPicture();
    const std::string tag = "<EM f8c0 f68a 504e ＲＶ>"_sj;
    ASSERT_EQ(FromQString(Area().SubjectField()->text()), "Hi " + tag);

    window->Layout().SelectMainTab(0);
    ASSERT_TRUE(Dispatch(kCmdCopyAllToSendBox));
    ASSERT_EQ(window->State().m_sendBox.GetItemCount(), 4);
    ASSERT_TRUE(Dispatch(kCmdSendStart));
    window->Send()->Command().WaitForSend();
    ASSERT_FALSE(capture.messages.empty());
    EXPECT_EQ(capture.messages.back().text, "送信が完了しました。\n成功件数: 4件\n失敗件数: 0件"_sj);

    std::map<std::string, std::vector<std::string>> mails;
    const std::string readBack = test::CaptureProgram(
        {test::kSystemPython, test::TestToolsDir() + "/emoji_mails.py", mailsOut.Path()});
    for (const QString& line : QString::fromUtf8(readBack).split(u'\n', Qt::SkipEmptyParts)) {
        std::vector<std::string> fields;
        for (const QString& f : line.split(u'\t'))
            fields.push_back(f.toStdString());
        ASSERT_EQ(fields.size(), 6u) << line.toStdString();
        mails[fields[0]] = fields;
    }
    ASSERT_EQ(mails.size(), 4u) << readBack;
    auto bytes = [](const std::string& hex) { return QByteArray::fromHex(QByteArray::fromStdString(hex)).toStdString(); };
    for (const char* address : addresses) {
        SCOPED_TRACE(address);
        std::string expanded;
        ExpandCarrierTag(tag, address, 0, true, expanded);
        const std::vector<std::string>& mail = mails[address];
        const std::string subject = bytes(mail[1]);
        const std::string html = bytes(mail[4]);
        switch (GetCarrierOfAddress(address)) {
        case kCarrierDocomo:   // Shift_JIS: the emoji's own code
            EXPECT_NE(subject.find(expanded), std::string::npos) << mail[1];
            EXPECT_NE(html.find(expanded), std::string::npos) << mail[3] << " " << mail[4];
            break;
        case kCarrierSoftbank: {   // UTF-8: the emoji's private-use character
            const std::string utf8 = Cp932ToUtf8(expanded);
            EXPECT_NE(subject.find(utf8), std::string::npos) << mail[1];
            EXPECT_NE(html.find(utf8), std::string::npos) << mail[3] << " " << mail[4];
            break;
        }
        case kCarrierAu: {   // ISO-2022-JP: the mail code's JIS pair
            const std::string jis = ConvertSjisToJisText(expanded);
            const std::size_t in = jis.find("\x1B$B");
            ASSERT_NE(in, std::string::npos);
            const std::string pair = jis.substr(in + 3, 2);
            EXPECT_NE(subject.find("\x1B$B" + pair), std::string::npos) << mail[1];
            EXPECT_NE(html.find("\x1B$B" + pair), std::string::npos);
            break;
        }
        default:
            EXPECT_EQ(expanded, "【ＲＶ】"_sj);
            EXPECT_EQ(mail[2], "Hi 【ＲＶ】");
            EXPECT_NE(mail[5].find("【ＲＶ】"), std::string::npos) << mail[5] << "\n" << readBack;
            break;
        }
        EXPECT_EQ(mail[2].find("<EM"), std::string::npos);
        EXPECT_EQ(mail[5].find("EM f8c0"), std::string::npos);
    }
}

} // namespace
} // namespace brl
