// The main window's layout in the real window, offscreen: panes by the splitter sizes and
// their limits, the splitter drags, the tabs and their pages with keyboard cycling, the
// control-table pass, the body area on the body page with its commands and history, and
// controls that never overlap on a page.
#include "app/ui/main_layout.h"

#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_window_body_commands.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/view_modes.h"
#include "compose/body_files.h"
#include "compose/ui/body_area.h"
#include "controls/ui/button_st.h"
#include "controls/ui/static_controls.h"
#include "controls/ui/ui_support.h"
#include "controls/ui/xp_tab_ctrl.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "store/ui/content_pane.h"
#include "tests/app/app_test_util.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/on_screen.h"
#include "tests/support/test_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStandardItemModel>
#include <QTest>
#include <QToolTip>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

class MainLayoutTest : public brl::test::MainWindowFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window->OnInitDialog());
        window->resize(1200, 860);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), brl::test::kHangMs));
        QApplication::processEvents();
    }

    brl::CMainLayout& Layout() { return window->Layout(); }
    QWidget* Control(int id) { return window->GetControl(id); }
    QRect Rect(int id) { return Control(id) ? Control(id)->geometry() : QRect(); }
    bool Shown(int id) { return Control(id) && !Control(id)->isHidden(); }
    int W() { return window->Client()->width(); }
    int H() { return window->Client()->height(); }
};

TEST_F(MainLayoutTest, PanesFollowTheSplitterSizes)
{
    const int left = Layout().LeftPaneWidth();
    const int tree = Layout().TreeHeight();
    EXPECT_EQ(Rect(brl::kFolderTreeId), QRect(3, 55, left - 15, tree - 39));
    EXPECT_EQ(Rect(1112), QRect(3, tree + 19, left - 35, 15));
    EXPECT_EQ(Rect(1165), QRect(left - 30, tree + 16, 18, 18));
    EXPECT_EQ(Rect(1106), QRect(left - 11, 55, 10, H() - 135));
    EXPECT_EQ(Rect(6531), QRect(3, tree + 35, left - 15, H() - tree - 62));
    EXPECT_EQ(Rect(6000).topLeft(), QPoint(left, 55));
    // The help and settings buttons at the right edge, 45 pixels wide or as wide as their texts.
    EXPECT_EQ(Rect(1025), QRect(W() - std::max(45, Layout().TextNeeds(1025)), 3, std::max(45, Layout().TextNeeds(1025)), 45));
    EXPECT_EQ(Rect(1167), QRect(Rect(1025).x() - std::max(45, Layout().TextNeeds(1167)), 3,
                                std::max(45, Layout().TextNeeds(1167)), 45));
    EXPECT_EQ(Rect(1015), QRect(W() - 240, H() - 18, 130, 15));

    // The vertical splitter dragged and let go: the left pane follows the point.
    QWidget* splitter = Control(1106);
    QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(5, 100));
    const QPoint target = splitter->mapFrom(window->Client(), QPoint(395, 300));
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, target);
    EXPECT_EQ(Layout().LeftPaneWidth(), 400);
    EXPECT_EQ(Rect(brl::kFolderTreeId).width(), 385);
    EXPECT_EQ(Rect(6000).x(), 400);
    EXPECT_EQ(window->State().m_settings.m_windowPos[brl::kPosLeftPane], 400);

    // The horizontal splitter: the tree takes the point, within its limits.
    splitter = Control(1112);
    QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, splitter->mapFrom(window->Client(), QPoint(100, 325)));
    EXPECT_EQ(Layout().TreeHeight(), 300);
    EXPECT_EQ(Rect(brl::kFolderTreeId).height(), 261);
    QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, splitter->mapFrom(window->Client(), QPoint(100, 60)));
    EXPECT_EQ(Layout().TreeHeight(), 100);
}

TEST_F(MainLayoutTest, TreeHeightKeepsRoomBelowAndListTabItemsAreCapped)
{
    struct Case {
        int set, expected;
    };
    const int h = H();
    for (const Case c : {Case{140, 100}, Case{150, 150}, Case{h - 100, h - Layout().MinimumLowerHeight()}}) {
        Layout().SetTreeHeight(c.set);
        Layout().Relayout();
        EXPECT_EQ(Layout().TreeHeight(), c.expected) << c.set;
    }

    CXPTabCtrl* listTab = window->Controls()->GetListTabControl();
    ASSERT_NE(listTab, nullptr);
    for (const char* page : {"宛先"_sj, "迷惑"_sj, "ｶﾚﾝﾀﾞｰ"_sj})
        listTab->InsertItem(listTab->GetItemCount(), page);
    Layout().SetLeftPaneWidth(300);
    Layout().Relayout();
    EXPECT_EQ(listTab->ItemSize(), QSize(90, 22));
    // A pane narrower than the related-information pages' texts need is widened to that.
    Layout().SetLeftPaneWidth(150);
    Layout().Relayout();
    const int left = Layout().LeftPaneWidth();
    EXPECT_EQ(left, Layout().LeastLeftPaneWidth());
    EXPECT_EQ(listTab->ItemSize().width(), std::min(90, (left - 15) / 3 - 2));
}

TEST_F(MainLayoutTest, MainTabSwitchesItsPagesAndCyclesWithTheKeyboard)
{
    EXPECT_EQ(Layout().MainTab(), brl::kTabAddressList);
    EXPECT_TRUE(Shown(21000));
    EXPECT_FALSE(Shown(brl::kBodyComboId));
    EXPECT_FALSE(Shown(6161));

    QTest::keyClick(brl::test::KeyTarget(*window), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(Layout().MainTab(), brl::kTabBody);
    EXPECT_FALSE(Shown(21000));
    EXPECT_TRUE(Shown(brl::kBodyComboId));
    EXPECT_TRUE(Shown(6037));
    EXPECT_TRUE(window->Body()->EditorStack()->isVisible());

    QTest::keyClick(brl::test::KeyTarget(*window), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(Layout().MainTab(), brl::kTabSend);
    EXPECT_TRUE(Shown(21000));
    EXPECT_TRUE(Shown(6161));
    EXPECT_TRUE(Shown(1211));
    EXPECT_FALSE(window->Body()->EditorStack()->isVisible());
    // On the send tab the address list takes the upper left part.
    EXPECT_LT(Rect(21000).bottom(), Rect(1188).top());
    EXPECT_LT(Rect(21000).right(), Rect(6161).left());

    QTest::keyClick(brl::test::KeyTarget(*window), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Layout().MainTab(), brl::kTabBody);

    // -1 is the last page, the related information: all pages show, page 4 in the left pane.
    Layout().SelectMainTab(-1);
    EXPECT_EQ(Layout().MainTab(), brl::kTabRelatedInfo);
    EXPECT_EQ(qobject_cast<CXPTabCtrl*>(Control(6000))->GetCurSel(), 3);
    for (int caption : {6500, 6501, 6502, 6503, 6504})
        EXPECT_TRUE(Shown(caption)) << caption;
    EXPECT_LT(Rect(6504).x(), Layout().LeftPaneWidth());
    EXPECT_GT(Rect(6500).x(), Layout().LeftPaneWidth());
    EXPECT_FALSE(Shown(6522));
    EXPECT_FALSE(Control(1110)->isEnabled());

    // Selecting the shown page again does nothing.
    Layout().SelectInfoTab(1);
    Layout().SelectMainTab(3);
    EXPECT_EQ(Layout().InfoPage(), 1);
    Layout().SelectMainTab(7);
    EXPECT_EQ(Layout().MainTab(), brl::kTabRelatedInfo);

    QTest::keyClick(brl::test::KeyTarget(*window), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(Layout().MainTab(), brl::kTabAddressList);
    // Off the related-information tab only the chosen page shows.
    EXPECT_TRUE(Shown(6501));
    EXPECT_FALSE(Shown(6500));
    EXPECT_TRUE(Shown(6522));
}

TEST_F(MainLayoutTest, ControlTablePassRunsOncePerModeAndTab)
{
    // The buttons of the button table are set only when the mode or the tab changed.
    // The content pane's open button follows the table as the window's own do.
    QWidget* open = window->Preview()->OpenButton();
    EXPECT_TRUE(Shown(1167));
    EXPECT_FALSE(open->isVisible());   // not a button of the project view
    Control(1167)->hide();
    open->show();
    Layout().UpdateTabControls();
    EXPECT_FALSE(Shown(1167));
    EXPECT_TRUE(open->isVisible());
    Layout().CycleMainTab(true);
    EXPECT_TRUE(Shown(1167));
    EXPECT_FALSE(open->isVisible());

    // Another view mode shows its own section of the table.
    window->Lists().SetViewMode(11, 0);
    EXPECT_TRUE(Shown(6532));
    EXPECT_TRUE(Shown(6604));
    EXPECT_FALSE(Shown(6000));
    EXPECT_FALSE(Shown(6153));
    EXPECT_FALSE(Shown(1565));   // the not-send view has no next and previous
    EXPECT_TRUE(Shown(1167));
}

// At the first start's size and at the least size the layout takes, each related-information
// page lies inside its pane above the tab bar; Ctrl+Shift+1-5 choose the pages, and a click
// on the bar reaches the tab, switching the page without touching the page's controls.
TEST_F(MainLayoutTest, InformationPagesStayInsideTheirPaneAtEverySize)
{
    QWidget* client = window->Client();
    auto* info = qobject_cast<CXPTabCtrl*>(Control(6531));
    ASSERT_NE(info, nullptr);
    auto* slider = qobject_cast<QSlider*>(Control(6120));
    ASSERT_NE(slider, nullptr);
    // The window is not made lower than the layout needs.
    window->resize(brl::test::WindowSizeFor(*window, QSize(1070, 200)));
    EXPECT_EQ(client->height(), Layout().MinimumClientSize().height());
    for (const QSize size : {QSize(1070, 802), Layout().MinimumClientSize()}) {
        window->resize(brl::test::WindowSizeFor(*window, size));
        QApplication::processEvents();
        ASSERT_EQ(client->size(), size);
        Layout().SetTreeHeight(size.height());   // as far down as the layout lets it go
        Layout().Relayout();
        for (int page = 0; page < 5; ++page) {
            QTest::keyClick(brl::test::KeyTarget(*window), static_cast<Qt::Key>(Qt::Key_1 + page),
                            Qt::ControlModifier | Qt::ShiftModifier);
            ASSERT_EQ(Layout().InfoPage(), page) << size.height();
            EXPECT_TRUE(Shown(6500 + page));
            const QRect pane = info->DisplayRect().translated(info->pos());
            for (QObject* child : client->children()) {
                auto* w = qobject_cast<QWidget*>(child);
                if (!w || w == info || w->isHidden() || qobject_cast<CTabBack*>(w) || w->width() <= 0
                    || !w->geometry().intersects(info->geometry()))
                    continue;
                EXPECT_TRUE(pane.contains(w->geometry()))
                    << size.height() << " page " << page << ": " << brl::GetControlId(w) << " leaves the pane";
            }

            // What the user clicks on the next tab of the bar is that tab.
            const int next = (page + 1) % 5;
            const int interval = slider->value();
            const QPoint at = info->mapTo(client, info->GetItemRect(next).center());
            QWidget* hit = client->childAt(at);
            ASSERT_NE(hit, nullptr);
            QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(client, at));
            EXPECT_EQ(Layout().InfoPage(), next) << size.height() << " page " << page;
            EXPECT_EQ(slider->value(), interval);
        }
    }
}

TEST_F(MainLayoutTest, NothingOverlapsOnTheProjectPages)
{
    QWidget* client = window->Client();
    for (const QSize size : {QSize(1200, 860), Layout().MinimumClientSize()}) {
        window->resize(brl::test::WindowSizeFor(*window, size));
        QApplication::processEvents();
        for (int tab = 0; tab < 4; ++tab) {
            Layout().SelectMainTab(tab);
            std::vector<QWidget*> shown;
            for (QObject* child : client->children()) {
                auto* w = qobject_cast<QWidget*>(child);
                if (!w || w->isHidden() || w->width() <= 0 || w->height() <= 0)
                    continue;
                // Frames behind other controls: tabs, page backgrounds, group boxes, the tool strip line.
                if (qobject_cast<CXPTabCtrl*>(w) || qobject_cast<CTabBack*>(w) || qobject_cast<QGroupBox*>(w)
                    || brl::GetControlId(w) == 1088 || brl::GetControlId(w) == 1019)
                    continue;
                shown.push_back(w);
            }
            for (std::size_t i = 0; i < shown.size(); ++i)
                for (std::size_t k = i + 1; k < shown.size(); ++k)
                    EXPECT_FALSE(shown[i]->geometry().intersects(shown[k]->geometry()))
                        << size.height() << " tab " << tab << ": " << brl::GetControlId(shown[i]) << " "
                        << shown[i]->metaObject()->className() << " and " << brl::GetControlId(shown[k]) << " "
                        << shown[k]->metaObject()->className();
            for (QWidget* w : shown)
                EXPECT_TRUE(client->rect().contains(w->geometry()) || brl::GetControlId(w) == 1019)
                    << size.height() << " tab " << tab << ": " << brl::GetControlId(w) << " outside the window " << w->x() << "," << w->y() << " " << w->width() << "x" << w->height();
        }
    }
}

// The captions under the icons of the tool strip and of the help and settings buttons are
// drawn whole inside their buttons.
TEST_F(MainLayoutTest, ToolButtonCaptionsFitUnderTheirIcons)
{
    for (int id : {1167, 1025, 7004, 6148, 6153, 6155, 6158, 6068}) {
        auto* button = qobject_cast<CButtonST*>(Control(id));
        ASSERT_NE(button, nullptr) << id;
        ASSERT_FALSE(button->text().isEmpty()) << id;
        const QRect drawn = button->fontMetrics().boundingRect(
            button->CaptionBandBelowIcon(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic,
            button->text());
        EXPECT_TRUE(button->rect().contains(drawn)) << id << " " << button->width() << "x" << button->height();
        EXPECT_GE(button->IconAboveCaptionSize(), 16) << id;
    }
}

// A layout measures each text once and keeps it only while it places the controls: a text or
// a font changed afterwards gets its room at the next layout.
TEST_F(MainLayoutTest, ALaterLayoutGivesAChangedTextItsRoom)
{
    const struct {
        int id;
        const char16_t* text;   // a longer text, or none to keep it and enlarge the font
    } cases[] = {
        {6057, u"不送信リストアイテムを読み込まない（送信済みのアイテムも含めて読み込みません）"},
        {6063, u"区切り文字はTAB（表計算ソフトの書き出し）"},
        {6153, u"送信開始（すぐに送る）"},
        {1167, u"ヘルプを開く"},
        {6054, nullptr},
    };
    for (const auto& c : cases) {
        QWidget* control = Control(c.id);
        ASSERT_NE(control, nullptr) << c.id;
        Layout().Relayout();
        const int before = brl::TextWidthNeeded(control);
        if (c.text) {
            if (auto* button = qobject_cast<QAbstractButton*>(control))
                button->setText(QString::fromUtf16(c.text));
        } else {
            control->setFont(brl::ScaledFont(control->font(), 1.5));
        }
        ASSERT_GT(brl::TextWidthNeeded(control), before) << c.id;
        Layout().Relayout();
        EXPECT_GE(control->width(), brl::TextWidthNeeded(control)) << c.id;
        Layout().SelectInfoTab(Layout().InfoPage());
        EXPECT_GE(control->width(), brl::TextWidthNeeded(control)) << c.id;
    }
}

TEST_F(MainLayoutTest, BodyAreaServesTheBodyPageAndKeepsItsHistory)
{
    brl::MainWindowBody* body = window->Body();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(Control(brl::kSubjectFieldId), body->Area().SubjectField());
    EXPECT_EQ(Control(brl::kBodyComboId), body->Area().Combo());
    EXPECT_EQ(Control(6016), body->Area().TextEditor());
    EXPECT_EQ(brl::FromQString(body->Area().SubjectField()->text()), "メール本文のサンプル"_sj);
    const std::string sample = window->State().m_projects.m_projects[0].m_prjText;
    EXPECT_EQ(body->Area().CurrentPath(), sample);
    EXPECT_EQ(window->State().m_projects.m_lastText, sample);
    for (int id : {6039, 6040, 6041, 6097, 6004, 7011, 7012, 33139})
        EXPECT_TRUE(window->Router().HasCommandHandler(id)) << id;

    // The preview page merges the body for the selected recipient.
    Layout().SelectMainTab(brl::kTabBody);
    Layout().SelectBodyModeTab(brl::kBodyPageReceivedText);
    ASSERT_TRUE(Shown(6079));
    const QString preview = qobject_cast<QPlainTextEdit*>(Control(6079))->toPlainText();
    EXPECT_TRUE(preview.contains(QStringLiteral(u"お客様名１"))) << preview.toStdString();
    EXPECT_FALSE(preview.contains(QStringLiteral("<NAME>")));
    Layout().SelectBodyModeTab(brl::kBodyPageEdit);
    EXPECT_FALSE(Shown(6079));

    // A new text body through the command: the area is emptied for it.
    window->Router().DispatchCommand(7011);
    EXPECT_TRUE(body->Area().CurrentPath().empty());
    EXPECT_TRUE(body->Area().SubjectField()->text().isEmpty());

    // The history goes to texthist.txt at the end of the run.
    window->close();
    std::vector<std::string> history;
    ASSERT_TRUE(brl::ReadBodyHistory(brl::test::DataFolder(), history));
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.front(), sample);
}

// A body file read from another encoding gets a notice above the body that says so: at every
// size the window allows, down to its least, the notice lies whole in the window's view as the
// body tab shows it.
TEST_F(MainLayoutTest, BodyReadingNoticeIsInSightAtEveryWindowSize)
{
    brl::MainWindowBodyCommands* commands = brl::BodyCommandsOf(*window);
    ASSERT_NE(commands, nullptr);
    std::string chosen;
    commands->Dialogs().chooseFile = [&](const std::string&, const std::string&, const std::string&) { return chosen; };
    auto* area = qobject_cast<QScrollArea*>(window->centralWidget());
    ASSERT_NE(area, nullptr);
    QLabel* notice = window->Body()->Area().Notice();
    const struct {
        const char* name;
        std::string bytes;
    } bodies[] = {
        {"UTF-8", "拝啓 山田様\r\nお元気ですか。\r\n"},
        {"EUC-JP", "\xA4\xB3\xA4\xF3\xA4\xCB\xA4\xC1\xA4\xCF\r\n"},
        {"UTF-8 with what Shift-JIS lacks", "森鷗外と☃😀\r\n"},
    };
    const QSize least = window->minimumSize();
    const QSize sizes[] = {least, QSize(1000, 720), QSize(least.width(), 900), QSize(1400, least.height()),
                           QSize(1200, 860)};
    int made = 0;
    for (const auto& body : bodies) {
        chosen = brl::JoinPath(brl::test::DataFolder(), "Text", "notice" + std::to_string(made++) + ".txt");
        brl::test::WriteFileBytes(brl::Cp932ToUtf8(chosen), body.bytes);
        ASSERT_TRUE(window->Router().DispatchCommand(brl::kCmdLoadBodyFile)) << body.name;
        Layout().SelectMainTab(brl::kTabBody);
        ASSERT_FALSE(notice->text().isEmpty()) << body.name;
        for (const QSize size : sizes) {
            window->resize(size);
            QApplication::processEvents();
            const std::string at = std::string(body.name) + " at " + std::to_string(window->width()) + "x" +
                                   std::to_string(window->height());
            EXPECT_EQ(brl::test::WhyNotSeen(notice), "") << at;
            const QRect inView(notice->mapTo(area->viewport(), QPoint(0, 0)), notice->size());
            EXPECT_TRUE(area->viewport()->rect().contains(inView))
                << at << ": the notice at " << inView.x() << "," << inView.y() << " " << inView.width() << "x"
                << inView.height() << " in a view of " << area->viewport()->width() << "x" << area->viewport()->height();
            EXPECT_GE(notice->height(), notice->heightForWidth(notice->width())) << at;
        }
        // Scrolled across to the end of the controls, the window still shows the notice whole.
        window->resize(least);
        QApplication::processEvents();
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
        QApplication::processEvents();
        const QRect inView(notice->mapTo(area->viewport(), QPoint(0, 0)), notice->size());
        EXPECT_GT(area->horizontalScrollBar()->maximum(), 0) << body.name;
        EXPECT_TRUE(area->viewport()->rect().contains(inView)) << body.name << " scrolled: the notice at " << inView.x();
        EXPECT_GE(notice->height(), notice->heightForWidth(notice->width())) << body.name << " scrolled";
        area->horizontalScrollBar()->setValue(0);
    }
}

TEST_F(MainLayoutTest, ToolTipsOfTheWindow)
{
    struct Case {
        int id;
        const char* text;
    };
    const Case cases[] = {
        {1025, "環境設定を行う(Alt+U)"_sj},
        {1016, "HTML表示とテキスト表示を切り替えます"_sj},
        {1173, "フォントサイズを一段大きくして表示します(Ctrl+Shift+↑)"_sj},
        {1165, "ツールビューの表示をしない(Ctrl+O)"_sj},
        {24000, "サーバーのフォルダを選択します"_sj},
        {24001, "右クリックでフォルダを作成します"_sj},
        {brl::kFolderTreeId, "フォルダまたはプロジェクトの表示を切り替えます"_sj},
        {6162, "送信ボックスをクリアする"_sj},
        {6525, "<SIGNP>署名差込キーワードのファイルを選択する"_sj},
        {6098, "コンテンツ量を計算"_sj},
        {6167, "コンテンツ量を各キャリア、各機種バージョンで確認"_sj},
        {6014, "メールテンプレートを選択する"_sj},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> text = Layout().ToolTipText(c.id);
        ASSERT_TRUE(text.has_value()) << c.id;
        EXPECT_EQ(*text, c.text) << c.id;
    }
    EXPECT_FALSE(Layout().ToolTipText(4242).has_value());
    // The controls carry theirs for the mouse.
    for (const Case& c : cases)
        if (c.id == 1173 || (c.id >= 6000 && c.id < 7000)) {
            ASSERT_NE(Control(c.id), nullptr) << c.id;
            EXPECT_EQ(brl::FromQString(Control(c.id)->toolTip()), c.text) << c.id;
        }
    EXPECT_EQ(brl::FromQString(window->Preview()->OpenButton()->toolTip()), "HTML表示とテキスト表示を切り替えます"_sj);

    // The mouse resting on a button shows its tool tip.
    QWidget* send = Control(6153);
    ASSERT_NE(send, nullptr);
    Layout().SelectMainTab(brl::kTabSend);
    const QPoint inside = send->rect().center();
    QHelpEvent help(QEvent::ToolTip, inside, send->mapToGlobal(inside));
    QApplication::sendEvent(send, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(brl::FromQString(QToolTip::text()), "メール配信を開始する(Alt+X)"_sj);
    QToolTip::hideText();
}

TEST(StretchListColumn, ColumnFillsTheListUnlessAlreadyWider)
{
    QTreeView view;
    auto* model = new QStandardItemModel(0, 3, &view);
    view.setModel(model);
    view.resize(400, 200);
    view.show();
    for (int c = 0; c < 3; ++c)
        view.setColumnWidth(c, 100);
    const int room = view.viewport()->width() - 200;
    brl::StretchListColumn(&view, 2, 2, 0);
    EXPECT_EQ(view.columnWidth(2), room);
    view.setColumnWidth(2, room + 50);
    brl::StretchListColumn(&view, 2, 2, 0);
    EXPECT_EQ(view.columnWidth(2), room + 50);
    brl::StretchListColumn(&view, 2, 2, 1);
    EXPECT_EQ(view.columnWidth(2), room);
}

} // namespace
