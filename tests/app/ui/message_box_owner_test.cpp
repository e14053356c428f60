// Which window a message box belongs to: the window that named itself, a modal dialog opened
// after it, the window with the keyboard for a box of the window's thread, else the main window.
#include "platform/ui/message_owner.h"

#include "tests/support/event_wait.h"

#include <QDialog>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace brl {
namespace {

TEST(MessageBoxOwnerTest, TheWindowThatAsksOwnsTheBox)
{
    QWidget main;
    QWidget viewer;
    QWidget hidden;
    main.show();
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer, test::kHangMs));

    // Nothing named: the main window, for a worker's box also while another window has the keyboard.
    EXPECT_EQ(MessageBoxOwner(&main, false), &main);
    viewer.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer, test::kHangMs));
    EXPECT_EQ(MessageBoxOwner(&main, false), &main);
    EXPECT_EQ(MessageBoxOwner(&main, true), &viewer);
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main, test::kHangMs));
    {
        // A window that names itself owns the boxes of its code, a worker's among them; a
        // control names its window.
        const MessageOwner owner(new QWidget(&viewer));
        EXPECT_EQ(MessageBoxOwner(&main, true), &viewer);
        EXPECT_EQ(MessageBoxOwner(&main, false), &viewer);
        {
            const MessageOwner unseen(&hidden);
            EXPECT_EQ(MessageBoxOwner(&main, true), &main);
        }
        // A modal dialog opened meanwhile asks for itself while it runs, and a window named
        // while it runs asks for itself again.
        std::optional<QDialog> dialog(std::in_place);
        dialog->setModal(true);
        dialog->show();
        EXPECT_EQ(MessageBoxOwner(&main, true), &*dialog);
        {
            const MessageOwner again(&viewer);
            EXPECT_EQ(MessageBoxOwner(&main, true), &viewer);
        }
        dialog.reset();
        EXPECT_EQ(MessageBoxOwner(&main, true), &viewer);
    }
    EXPECT_EQ(MessageBoxOwner(&main, true), &main);
    main.hide();
    viewer.hide();
    EXPECT_EQ(MessageBoxOwner(&main, true), nullptr);
}

} // namespace
} // namespace brl
