// The recipient confirmation dialog: rows from an address field, deletion by the button, the
// field rebuilt only after a deletion, and an empty field.
#include "send/ui/to_confirm_dlg.h"

#include "platform/codec.h"
#include "platform/sjis_literal.h"

#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace brl {
namespace {

TEST(ToConfirm, RowsComeFromTheFieldAndOkRebuildsItOnlyAfterADeletion)
{
    const std::string field = "\"山田 太郎\" <taro@example.jp>, hana@example.jp,\"Suzuki, Ichiro\" <ichi@example.jp>"_sj;
    CToConfirm dialog(field, "To:");
    QTreeWidget* list = dialog.List();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral(u"メールアドレスの確認"));
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral(u"名前"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral(u"ﾒｰﾙｱﾄﾞﾚｽ"));
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral(u"山田 太郎"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("taro@example.jp"));
    EXPECT_EQ(list->topLevelItem(1)->text(0), QString());
    EXPECT_EQ(list->topLevelItem(2)->text(1), QStringLiteral("ichi@example.jp"));

    // OK without a deletion keeps the text as typed.
    dialog.accept();
    EXPECT_FALSE(dialog.Changed());
    EXPECT_EQ(dialog.AddressText(), field);

    // The middle entry deleted: the first and the third come back, the name with a comma quoted.
    CToConfirm edited(field, "To:");
    edited.List()->topLevelItem(1)->setSelected(true);
    static_cast<QPushButton*>(edited.Control(CToConfirm::kIdDelete))->click();
    ASSERT_EQ(edited.List()->topLevelItemCount(), 2);
    EXPECT_TRUE(edited.List()->topLevelItem(1)->isSelected());   // the row now at the deleted place
    edited.accept();
    EXPECT_EQ(edited.AddressText(), "山田 太郎 <taro@example.jp>,\"Suzuki, Ichiro\" <ichi@example.jp>"_sj);
    EXPECT_EQ(SplitAddressField(edited.AddressText()).size(), 2u);
}

TEST(ToConfirm, DeletingEveryRowGivesAnEmptyFieldAndAnEmptyFieldDisablesOk)
{
    CToConfirm dialog("a@example.jp, b@example.jp", "Cc:");
    dialog.List()->selectAll();
    dialog.DeleteSelected(true);
    dialog.accept();
    EXPECT_EQ(dialog.AddressText(), "");

    for (const char* empty : {"", "   ", ",a@example.jp"}) {
        CToConfirm none(empty, "To:");
        EXPECT_EQ(none.List()->topLevelItemCount(), 0) << empty;
        EXPECT_FALSE(none.Control(1)->isEnabled()) << empty;
        EXPECT_FALSE(none.Control(CToConfirm::kIdDelete)->isEnabled()) << empty;
    }
    // Broken quotes make one entry of the rest of the field; nothing is lost or added.
    CToConfirm broken("\"open <x@example.jp>, y@example.jp", "To:");
    EXPECT_EQ(broken.List()->topLevelItemCount(), 1);
    broken.accept();
    EXPECT_EQ(broken.AddressText(), "\"open <x@example.jp>, y@example.jp");
}

} // namespace
} // namespace brl
