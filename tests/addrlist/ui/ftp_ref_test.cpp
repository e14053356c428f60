// "FTP参照" against a real pyftpdlib server: the listing with its filters and columns, moving
// up and down, choosing, deleting, uploads by drop, and the status texts of a failed connection.
#include "addrlist/ui/ftp_ref.h"

#include "platform/codec.h"
#include "platform/sjis_literal.h"
#include "tests/support/ftp_peer.h"
#include "tests/support/test_env.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace brl {
namespace {

namespace stdfs = std::filesystem;
using test::FtpPeer;

// Opens an FTP browsing dialog on a running FTP server and compares its rows and texts with the
// files beneath that server's root. Put lays the files down, creating parent folders; the fixture
// builds a fixed tree from them before a test, and Open makes a dialog whose connection data comes
// from a callback into the fixture. The tests pick rows by name, trigger a command and read the
// outcome from the list, CurrentFolder, Result or PathText, which carries either the current path
// or a status text. Deletes and uploads are also checked on the server's disk.
void Put(const std::string& utf8Path, const std::string& bytes)
{
    stdfs::create_directories(stdfs::path(utf8Path).parent_path());
    std::ofstream(utf8Path, std::ios::binary) << bytes;
}

class FtpRefTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.Start());
        Put(peer.File("lists/a.csv"), "a,a@example.jp\r\n");
        Put(peer.File("lists/deep/x.csv"), "x\r\n");
        Put(peer.File("top.CSV"), "12345");
        Put(peer.File("more.csvx"), "1");
        Put(peer.File("note.txt"), "note");
        stdfs::create_directories(peer.File("empty"));
        settings.host = peer.Host();
        settings.account = FtpPeer::kUser;
        settings.password = FtpPeer::kPassword;
        // Reads the settings when it is called, so a test can change the host or password after
        // SetUp and before Open. It captures this, so no dialog may use it after the fixture is
        // gone.
        access.settings = [this] { return settings; };
    }

    // The public fields are set before OnInitDialog because it chooses the start filter from them
    // and loads the listing; rows can be read as soon as this returns. fileMode 1 is for picking
    // files, 0 for folders.
    std::unique_ptr<CFtpRef> Open(int fileMode = 1, int browse = 0)
    {
        auto dialog = std::make_unique<CFtpRef>(nullptr, access);
        dialog->FileMode = fileMode;
        dialog->BrowseMode = browse;
        dialog->LocalFolder = "/local";
        dialog->OnInitDialog();
        return dialog;
    }

    static QStringList Names(CFtpRef& d)
    {
        QStringList names;
        for (int i = 0; i < d.EntryList()->topLevelItemCount(); ++i)
            names << d.EntryList()->topLevelItem(i)->text(0);
        names.sort();
        return names;
    }

    // Null when no row has this exact name. Look the row up again after a command, since refilling
    // the list may have deleted the earlier item.
    static QTreeWidgetItem* Row(CFtpRef& d, const QString& name)
    {
        const auto found = d.EntryList()->findItems(name, Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.front();
    }

    static void SelectOnly(CFtpRef& d, const QString& name)
    {
        d.EntryList()->clearSelection();
        QTreeWidgetItem* item = Row(d, name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        item->setSelected(true);
    }

    static void Drop(CFtpRef& d, const std::string& utf8Path)
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(utf8Path))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Item views receive drag events on their viewport, not on the list itself. sendEvent
        // returns after delivery, so the stack-held mime data is still alive while it is handled.
        QCoreApplication::sendEvent(d.EntryList()->viewport(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(d.EntryList()->viewport(), &drop);
    }

    FtpPeer peer;
    test::MessageCapture capture;
    FtpRemoteSettings settings;
    FtpRemoteAccess access;
};

TEST_F(FtpRefTest, FiltersColumnsAndNavigation)
{
    auto d = Open();
    // File mode starts on "CSVﾌｧｲﾙ(*.CSV)": folders and files whose extension begins with CSV.
    EXPECT_EQ(Names(*d), (QStringList{"empty", "lists", "more.csvx", "top.CSV"}));
    auto* filter = d->ControlAs<QComboBox>(1001);
    filter->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the signal
    // is sent by hand.
    emit filter->activated(1);
    EXPECT_EQ(Names(*d), (QStringList{"empty", "lists"}));
    filter->setCurrentIndex(2);
    emit filter->activated(2);
    EXPECT_EQ(Names(*d), (QStringList{"empty", "lists", "more.csvx", "note.txt", "top.CSV"}));

    QTreeWidgetItem* top = Row(*d, "top.CSV");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->text(2), "5");
    EXPECT_TRUE(QRegularExpression(QStringLiteral(u"^\\d\\d月\\d\\d日 \\d\\d時\\d\\d分\\d\\d秒$")).match(top->text(1)).hasMatch())
        << top->text(1).toStdString();
    EXPECT_EQ(Row(*d, "lists")->text(2), QStringLiteral(u"<フォルダ>"));
    EXPECT_FALSE(top->text(3).isEmpty());

    // Column 0 sorts folders first; a second click turns the order round.
    d->SortBy(0);
    d->SortBy(0);
    EXPECT_EQ(d->EntryList()->topLevelItem(0)->text(0), "empty");
    // Sorting by size brings top.CSV to the front: its 5 bytes exceed the 4 of note.txt and the 1
    // of more.csvx.
    d->SortBy(2);
    EXPECT_EQ(d->EntryList()->topLevelItem(0)->text(0), "top.CSV");

    SelectOnly(*d, "lists");
    d->ControlAs<QPushButton>(32817)->click();
    EXPECT_EQ(d->CurrentFolder, "lists");
    EXPECT_EQ(d->PathText(), "/lists");
    emit d->EntryList()->itemDoubleClicked(Row(*d, "deep"), 0);
    EXPECT_EQ(d->CurrentFolder, "lists/deep");
    EXPECT_EQ(Names(*d), QStringList{"x.csv"});
    // From lists/deep the clicks give lists, then the empty root path, then the root again.
    d->ControlAs<QPushButton>(1023)->click();
    d->ControlAs<QPushButton>(1023)->click();
    d->ControlAs<QPushButton>(1023)->click();   // the top stays the top
    EXPECT_EQ(d->CurrentFolder, "");
    EXPECT_EQ(d->PathText(), "/");
}

TEST_F(FtpRefTest, ChoosingAFileOrAFolder)
{
    auto files = Open(1);
    SelectOnly(*files, "lists");
    files->GoDown();
    SelectOnly(*files, "a.csv");
    files->Choose();
    // The result joins LocalFolder with the file name; the remote folder lists is not part of it
    // and stays in CurrentFolder.
    EXPECT_EQ(files->Result, "/local/a.csv");
    EXPECT_EQ(files->CurrentFolder, "lists");

    // A folder chosen in file mode gives nothing; in folder mode it is the answer.
    auto wrong = Open(1);
    SelectOnly(*wrong, "lists");
    wrong->Choose();
    EXPECT_EQ(wrong->Result, "");
    auto folders = Open(0);
    SelectOnly(*folders, "empty");
    folders->Choose();
    EXPECT_EQ(folders->Result, "/local/empty");

    auto browse = Open(1, 1);
    EXPECT_FALSE(browse->ControlAs<QPushButton>(1)->isEnabled());
    EXPECT_EQ(browse->ControlAs<QComboBox>(1001)->currentIndex(), 2);
}

TEST_F(FtpRefTest, DeletesAndUploadsByDrop)
{
    auto d = Open(1, 1);
    SelectOnly(*d, "lists");
    // lists still holds files, so the delete fails and both the row and its contents stay.
    d->DeleteSelected();
    EXPECT_EQ(d->PathText(), QStringLiteral(u"削除に失敗しました"));
    EXPECT_NE(Row(*d, "lists"), nullptr);
    EXPECT_TRUE(stdfs::exists(peer.File("lists/a.csv")));

    SelectOnly(*d, "note.txt");
    Row(*d, "empty")->setSelected(true);
    d->DeleteSelected();
    EXPECT_EQ(d->PathText(), QStringLiteral(u"削除しました"));
    EXPECT_EQ(Row(*d, "note.txt"), nullptr);
    EXPECT_EQ(Row(*d, "empty"), nullptr);
    EXPECT_FALSE(stdfs::exists(peer.File("note.txt")));
    EXPECT_FALSE(stdfs::exists(peer.File("empty")));

    test::ScratchDir local;
    // Bytes of 0x81 alone are not valid UTF-8 and would be altered by a text conversion on the
    // way.
    const std::string bin(10000, '\x81');
    Put(local.File("up.bin"), bin);
    Drop(*d, local.File("up.bin"));
    EXPECT_TRUE(test::ReadFileBytes(peer.File("up.bin")) == bin);
    ASSERT_NE(Row(*d, "up.bin"), nullptr);
    EXPECT_TRUE(Row(*d, "up.bin")->isSelected() || d->EntryList()->currentItem() == Row(*d, "up.bin"));

    stdfs::create_directories(local.File("folder"));
    Drop(*d, local.File("folder"));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "フォルダはアップロードできません。"_sj);
    EXPECT_FALSE(stdfs::exists(peer.File("folder")));
}

TEST_F(FtpRefTest, ConnectionFailuresShowTheirTextAndNeverThePassword)
{
    struct Case {
        std::string host;
        const char16_t* text;
    };
    // Covers a foreign scheme, a host with a space in it and a port expected to refuse the
    // connection, with a different text for each.
    for (const Case& c : {Case{"http://127.0.0.1", u"接続先はFTPではありません"}, Case{"bad host", u"URLが不正です"},
                          Case{"127.0.0.1:1", u"FTP 接続に失敗しました"}}) {
        settings.host = c.host;
        auto d = Open();
        EXPECT_EQ(d->PathText(), QString::fromUtf16(c.text)) << c.host;
        EXPECT_EQ(d->EntryList()->topLevelItemCount(), 0);
    }
    settings.host = peer.Host();
    // Keeps the host valid so that the login is what fails; it gives the same text as a refused
    // connection.
    settings.password = "wrong-" + std::string(FtpPeer::kPassword);
    auto d = Open();
    EXPECT_EQ(d->PathText(), QStringLiteral(u"FTP 接続に失敗しました"));
    EXPECT_FALSE(d->PathText().contains(QString::fromStdString(settings.password)));
}

} // namespace
} // namespace brl
