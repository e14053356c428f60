// The certificate selection dialog over a store made at test time: its caption and columns,
// the rows of the store, the import of a file, and what OK returns.
#include "mail/ui/dsign_sel.h"

#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/support/smime_certs.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace brl {
namespace {

TEST(DSignSel, ListsTheStoreImportsAndReturnsTheChoice)
{
    test::TempHome home;
    test::MessageCapture capture;
    test::SmimeCerts certs(home.Root() + "/certs");
    ASSERT_TRUE(certs.ok);
    ASSERT_TRUE(certs.AddPerson("hana", "Hana Reader", "hana@example.jp"));
    ASSERT_TRUE(certs.AddPerson("taro", "Taro Signer", "taro@example.jp"));
    ASSERT_TRUE(CreateDirectories(MyStoreFolder(), 0700));
    test::WriteFileBytes(MyStoreFolder() + "/hana.pem", test::ReadFileBytes(certs.Path("hana.pem")));

    CDSignSel dlg;
    dlg.m_text = "署名に使う証明書"_sj;
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral(u"デジタル署名の選択"));
    EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("1018"))->text(), QStringLiteral(u"署名に使う証明書"));
    QTreeWidget* list = dlg.List();
    const QStringList captions = {QStringLiteral(u"発行先"), QStringLiteral(u"発行者"), QStringLiteral(u"目的"),
                                  QStringLiteral(u"ﾌﾚﾝﾄﾞﾘｰ名"), QStringLiteral(u"有効期限")};
    const int widths[] = {120, 120, 120, 100, 100};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(list->headerItem()->text(c), captions[c]);
        EXPECT_EQ(list->header()->sectionSize(c), widths[c]);
    }
    ASSERT_EQ(list->topLevelItemCount(), 1);
    const QTreeWidgetItem* row = list->topLevelItem(0);
    EXPECT_EQ(row->text(0), QStringLiteral("Hana Reader"));
    EXPECT_EQ(row->text(1), QStringLiteral("Brelvane Test CA"));
    EXPECT_EQ(row->text(2), QStringLiteral(u"電子メールの保護"));
    EXPECT_EQ(row->text(3), QStringLiteral(u"<なし>"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}/\\d{2}/\\d{2}$")).match(row->text(4)).hasMatch());

    // A file that is no certificate: its message, the list as it was.
    std::string chosen = certs.Path("hana.key");
    dlg.chooseImportFile = [&](QWidget*) { return chosen; };
    dlg.passwordPrompt = [](const std::string&, bool) -> std::optional<std::string> { return std::nullopt; };
    test::WriteFileBytes(home.Root() + "/junk.p12", "junk");
    chosen = home.Root() + "/junk.p12";
    dlg.OnImport();
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "証明書として読み込めないファイルです"_sj);
    EXPECT_EQ(list->topLevelItemCount(), 1);

    // A PKCS#12 file without password joins the list; the chosen row is what OK returns.
    chosen = certs.Path("taro.p12");
    dlg.OnImport();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    for (int r = 0; r < 2; ++r)
        if (list->topLevelItem(r)->text(0) == QStringLiteral("Taro Signer"))
            list->setCurrentItem(list->topLevelItem(r));
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.ChosenSubject(), "Taro Signer, taro@example.jp");
    EXPECT_EQ(dlg.ChosenDisplayName(), "Taro Signer");
}

} // namespace
} // namespace brl
