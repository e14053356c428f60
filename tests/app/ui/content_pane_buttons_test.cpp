// The content pane's own buttons in the real main window, offscreen: the open button ("HTML")
// of the top strip and the view button of the status strip are the pane's, sit where the
// window's own sat, follow the view modes and the selected mail, and do what they did; a
// viewer's pane has neither.
#include "app/ui/main_window_preview.h"

#include "app/ui/main_window.h"
#include "app/ui/main_window_lists.h"
#include "controls/ui/static_controls.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"
#include "readmail/ui/viewer.h"
#include "tests/app/store_inbox_fixture.h"
#include "tests/support/page_text.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace brl {
namespace {

using test::WaitFor;

class PaneButtonsTest : public test::StoreInboxFixture {
protected:
    PaneButtonsTest() : StoreInboxFixture(3) {}
    void SetUp() override
    {
        OpenInbox([this] {
            test::WriteFileBytes(inbox + "/{2}.eml",
                                 "From: s2@example.jp\r\nTo: r@example.jp\r\nSubject: Mail 2\r\n"
                                 "Date: 2 Jan 2024 10:00:00 +0900\r\nMIME-Version: 1.0\r\n"
                                 "Content-Type: text/html; charset=us-ascii\r\n\r\n"
                                 "<html><body><p>Body 2</p></body></html>\r\n");
            StartShown();
        });
        pane = window->Preview();
        ASSERT_NE(pane, nullptr);
        open = pane->OpenButton();
        view = pane->ViewButton();
        ASSERT_NE(open, nullptr);
        ASSERT_NE(view, nullptr);
        for (int row = 0; row < mails; ++row)
            (SubjectOf(row) == "Mail 2" ? htmlRow : textRow) = row;
        ASSERT_GE(htmlRow, 0);
        ASSERT_GE(textRow, 0);
    }

    // The row clicked, and its mail shown in the pane.
    void Show(int row)
    {
        const QModelIndex index = list->model()->index(row, 3);
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        ExpectOneMail(row, "row clicked");
    }

    ContentPane* pane = nullptr;
    QAbstractButton* open = nullptr;
    QAbstractButton* view = nullptr;
    int htmlRow = -1;
    int textRow = -1;
};

TEST_F(PaneButtonsTest, TheButtonsAreThePanesAndSitWhereTheWindowsSat)
{
    // No one reaches them by the window's ids.
    EXPECT_EQ(window->GetControl(kCmdOpenSelectedItem), nullptr);
    EXPECT_EQ(window->GetControl(kCmdToggleContentView), nullptr);

    // The store view's top strip: next, previous, then the open button, a large button as they are.
    QWidget* previous = window->GetControl(1566);
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(open->parentWidget(), window->Client());
    EXPECT_EQ(open->text(), QStringLiteral("HTML"));
    EXPECT_TRUE(open->isVisible());
    EXPECT_EQ(open->geometry(), QRect(previous->x() + 50, 1, 50, 50));
    EXPECT_EQ(open->font(), previous->font());
    EXPECT_EQ(FromQString(open->toolTip()), "HTML表示とテキスト表示を切り替えます"_sj);
    // The view button keeps its place at the status strip's right, hidden as it always was.
    const QSize client = window->Client()->size();
    EXPECT_EQ(view->parentWidget(), window->Client());
    EXPECT_EQ(view->geometry(), QRect(client.width() - 40, client.height() - 20, 18, 20));
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(FromQString(view->toolTip()), "メールコンテンツビューの表示/非表示を切り替えます(Ctrl+C)"_sj);

    // A viewer shows the same reader without them.
    Show(textRow);
    compose->OpenSelectedItem();
    ASSERT_EQ(compose->ViewerCount(), 1);
    EXPECT_EQ(compose->Viewer(0)->Pane()->OpenButton(), nullptr);
    EXPECT_EQ(compose->Viewer(0)->Pane()->ViewButton(), nullptr);
    for (QAbstractButton* button : compose->Viewer(0)->findChildren<QAbstractButton*>())
        EXPECT_FALSE(button->text() == QStringLiteral("HTML") && button->isVisible());
}

TEST_F(PaneButtonsTest, TheOpenButtonFollowsTheMailTheViewModeAndShowsTheMailAgain)
{
    Show(htmlRow);
    EXPECT_TRUE(WaitFor([&] { return open->isEnabled(); }, test::kHangMs));
    Show(textRow);
    EXPECT_FALSE(open->isEnabled());

    // A click shows the selected mail anew.
    Show(htmlRow);
    ASSERT_TRUE(WaitFor([&] { return open->isEnabled(); }, test::kHangMs));
    const std::string page = pane->ShownPage();
    const int pages = pane->PagesShown();
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return pane->PagesShown() > pages && pane->ShownPage() != page; }, test::kHangMs));
    EXPECT_TRUE(test::ViewShowsPage(pane->View(), pane->ShownPage()));
    EXPECT_NE(test::PagePlainText(pane->View()).find("Body 2"), std::string::npos);

    // The views that have the command show it; the project view, the drafts and the not-send
    // lists do not.
    const struct {
        int mode;
        bool shown;
    } modes[] = {{1, true}, {3, false}, {4, true}, {10, false}, {6, true}, {11, false}};
    for (const auto& c : modes) {
        window->Lists().SetViewMode(c.mode, 0);
        EXPECT_EQ(open->isVisible(), c.shown) << "mode " << c.mode;
    }
    ASSERT_GE(SelectTreeRow(StoreFolder(inbox)), 0);
    EXPECT_TRUE(open->isVisible());
}

TEST_F(PaneButtonsTest, TheViewButtonHidesAndShowsThePane)
{
    const int hidden = window->State().m_contentPaneHidden;
    ASSERT_EQ(hidden, 0);
    // The pane's view is made with the window's other web views, after its first paint.
    ASSERT_TRUE(WaitFor([&] { return window->WebViewsMade(); }, test::kHangMs));
    ASSERT_TRUE(pane->View()->isVisible());
    view->click();
    EXPECT_EQ(window->State().m_contentPaneHidden, 1);
    EXPECT_FALSE(pane->View()->isVisible());
    EXPECT_FALSE(pane->NoticeLine()->isVisible());
    // A page shown meanwhile leaves the open button off.
    Show(htmlRow);
    EXPECT_FALSE(open->isEnabled());
    view->click();
    EXPECT_EQ(window->State().m_contentPaneHidden, 0);
    EXPECT_TRUE(pane->View()->isVisible());
    EXPECT_TRUE(pane->NoticeLine()->isVisible());
}

} // namespace
} // namespace brl
