// Remote lists and the CSV join and split page in the real main window: a list chosen on a
// pyftpdlib server through "CSV参照" is loaded and shown; files dropped on the tool page are
// split by "開始" into numbered files and the counts are shown.
#include "addrlist/address_list_model.h"
#include "addrlist/ui/color_list.h"
#include "addrlist/ui/ftp_ref.h"
#include "app/ui/command_router.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_csv_tool.h"
#include "app/ui/main_window_list_edit.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_remote.h"
#include "core/project_record.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"
#include "platform/system_text.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/ftp_peer.h"
#include "tests/support/sjis_signs.h"

#include <QAbstractButton>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <vector>

namespace brl {
namespace {

namespace stdfs = std::filesystem;
using test::FtpPeer;
using test::WaitFor;

class RemoteListsWindowTest : public test::MainWindowFixture {
protected:
    void SetUp() override { StartShown(); }

    QAbstractButton* Button(int id) { return qobject_cast<QAbstractButton*>(window->GetControl(id)); }
    QLineEdit* Edit(int id) { return qobject_cast<QLineEdit*>(window->GetControl(id)); }

    // The project's own list shown and the server's login set, as before a list is taken from it.
    void UseServer(const FtpPeer& peer, CColorList*& view, CProject*& project)
    {
        view = window->Lists().CurrentSlotList();
        ASSERT_NE(view, nullptr);
        const AddressListModel& list = view->List();
        ASSERT_TRUE(WaitFor([&] { return list.LoadState.load() == kLoadIdle && list.GetItemCount() > 0; }));
        project = window->Lists().CurrentProjectLive();
        ASSERT_NE(project, nullptr);
        MainSettings& settings = window->State().m_settings;
        settings.m_ftpHost = peer.Host();
        settings.m_ftpAcc = FtpPeer::kUser;
        settings.m_ftpPass = FtpPeer::kPassword;
    }
};

void SelectRow(CFtpRef& d, const char* name)
{
    d.EntryList()->clearSelection();
    const auto found = d.EntryList()->findItems(QString::fromUtf8(name), Qt::MatchExactly, 0);
    ASSERT_EQ(found.size(), 1) << name;
    found.front()->setSelected(true);
}

// The list-file field shows pale yellow while the project's list lies on the FTP server.
TEST_F(RemoteListsWindowTest, TheListFileFieldIsMarkedWhileTheListIsRemote)
{
    const QColor remote(255, 255, 220);
    QWidget* field = window->GetControl(6003);
    ASSERT_NE(field, nullptr);
    EXPECT_NE(field->palette().color(QPalette::Base), remote);
    window->Layout().SelectMainTab(kTabRelatedInfo);
    QAbstractButton* box = Button(9000);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isEnabled());
    box->click();
    ASSERT_TRUE(box->isChecked());
    EXPECT_EQ(field->palette().color(QPalette::Base), remote);
    box->click();
    EXPECT_NE(field->palette().color(QPalette::Base), remote);

    // A project that opens with its list on the server shows it at once.
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    project->m_ftpDir = 1;
    window->Lists().ExchangeProjectControls(*project, -1, 1);
    EXPECT_EQ(field->palette().color(QPalette::Base), remote);
}

TEST_F(RemoteListsWindowTest, AListChosenOnTheServerIsLoadedAndShown)
{
    FtpPeer peer;
    ASSERT_TRUE(peer.Start());
    stdfs::create_directories(peer.File("lists"));
    const std::string rows = "名前,メールアドレス,会社名,性別,年齢,,,,\r\n"_sj
                             "遠隔１,r1@example.jp,,男,30,,,,\r\n"_sj
                             "遠隔２,r2@example.jp,,女,31,,,,\r\n"_sj
                             "遠隔３,r3@example.jp,,男,32,,,,\r\n"_sj;
    std::ofstream(peer.File("lists/a.csv"), std::ios::binary) << rows;

    CColorList* view = window->Lists().CurrentSlotList();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return view->List().LoadState.load() == kLoadIdle && view->List().GetItemCount() > 0; }));
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    project->m_ftpDir = 1;
    MainSettings& settings = window->State().m_settings;
    settings.m_ftpHost = peer.Host();
    settings.m_ftpAcc = FtpPeer::kUser;
    settings.m_ftpPass.clear();

    // No stored password: the server refuses, the prompt is answered without keeping it.
    MainWindowRemoteLists* remote = window->RemoteLists();
    ASSERT_NE(remote, nullptr);
    int prompts = 0;
    remote->SetPasswordPrompt([&](const std::string& host) {
        ++prompts;
        EXPECT_EQ(host, "127.0.0.1");
        return FtpPasswordAnswer{true, FtpPeer::kPassword, false};
    });
    remote->SetBrowserRunner([&](CFtpRef& dialog) {
        dialog.OnInitDialog();
        SelectRow(dialog, "lists");
        dialog.GoDown();
        SelectRow(dialog, "a.csv");
        dialog.Choose();
        return dialog.result();
    });
    window->Router().DispatchCommand(kCmdReselectListFile);

    EXPECT_EQ(project->m_file, "ftp://lists/a.csv");
    ASSERT_TRUE(WaitFor([&] {
        return view->List().LoadState.load() == kLoadIdle && view->List().GetItemCount() == 3 &&
               view->List().GetItemText(0, 3) == "r1@example.jp";
    }));
    EXPECT_EQ(view->List().GetItemText(2, 2), "遠隔３"_sj);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(remote->RememberedFtpPass(), FtpPeer::kPassword);
    EXPECT_TRUE(settings.m_ftpPass.empty());
    for (const auto& m : capture.messages)
        EXPECT_EQ(m.text.find(FtpPeer::kPassword), std::string::npos);

    // The server gone, a reload finds no list and says so; nothing of the old copy is left behind.
    peer.Stop();
    window->Router().DispatchCommand(kCmdReloadList);
    ASSERT_TRUE(WaitFor([&] { return view->List().LoadState.load() == kLoadIdle && view->List().GetItemCount() == 0; }));
    std::size_t scratch = 0;
    for (const auto& e : stdfs::directory_iterator(home.DataHome() + "/Mardolin/Brelvane/Temp"))
        scratch += e.path().filename().string().rfind(".ftplist-", 0) == 0;
    EXPECT_EQ(scratch, 0u);
}

TEST_F(RemoteListsWindowTest, AFolderListOnTheServerIsReadFromCopiesOfItsFiles)
{
    FtpPeer peer;
    ASSERT_TRUE(peer.Start());
    stdfs::create_directories(peer.File("cards"));
    std::ofstream(peer.File("cards/a.eml"), std::ios::binary)
        << "From: Sato <sato@example.jp>\r\nTo: list@example.jp\r\nSubject: hello\r\n\r\nbody\r\n";
    std::ofstream(peer.File("cards/b.vcf"), std::ios::binary)
        << "BEGIN:vCard\r\nVERSION:2.1\r\nFN:Suzuki\r\nN:Suzuki;\r\nEMAIL;INTERNET,PREF:suzuki@example.jp\r\nEND:vCard\r\n";
    std::ofstream(peer.File("cards/notes.txt"), std::ios::binary) << "not an address file\r\n";

    CColorList* view = nullptr;
    CProject* project = nullptr;
    ASSERT_NO_FATAL_FAILURE(UseServer(peer, view, project));
    project->m_file = "ftp://cards";
    window->Router().DispatchCommand(kCmdReloadList);

    ASSERT_TRUE(WaitFor([&] { return view->List().LoadState.load() == kLoadIdle && view->List().GetItemCount() == 2; }));
    EXPECT_FALSE(view->List().IsCsvList);
    std::set<std::string> addresses;
    for (int row = 0; row < 2; ++row) {
        addresses.insert(std::string(view->List().GetItemText(row, 3)));
        // The rows point at local copies the viewer and the item commands can open.
        EXPECT_TRUE(FileExists(window->Lists().ItemFile(view->List().ListId, row)))
            << row;
    }
    EXPECT_EQ(addresses, (std::set<std::string>{"sato@example.jp", "suzuki@example.jp"}));

    // The server gone: a reload lists nothing and says why.
    peer.Stop();
    capture.messages.clear();
    window->Router().DispatchCommand(kCmdReloadList);
    ASSERT_TRUE(WaitFor([&] { return view->List().LoadState.load() == kLoadIdle && view->List().GetItemCount() == 0; }));
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& m : capture.messages)
            if (m.text.find("FTPサーバーの名簿フォルダを読み込めませんでした。"_sj) != std::string::npos)
                return true;
        return false;
    }));
}

// Every load of a folder list reads the server as it stands then: a card changed, added or
// removed on the server between two loads, another folder whose card has the same name, and
// the first folder again.
TEST_F(RemoteListsWindowTest, EachLoadOfAFolderListShowsWhatTheServerHoldsThen)
{
    FtpPeer peer;
    ASSERT_TRUE(peer.Start());
    const auto card = [&](const std::string& file, const std::string& address) {
        stdfs::create_directories(stdfs::path(peer.File(file)).parent_path());
        std::ofstream(peer.File(file), std::ios::binary)
            << "BEGIN:vCard\r\nVERSION:2.1\r\nFN:" << address << "\r\nEMAIL;INTERNET,PREF:" << address
            << "\r\nEND:vCard\r\n";
    };
    card("cards/a.vcf", "a1@example.jp");
    card("other/a.vcf", "other@example.jp");

    CColorList* view = nullptr;
    CProject* project = nullptr;
    ASSERT_NO_FATAL_FAILURE(UseServer(peer, view, project));

    struct Step {
        const char* list;
        std::function<void()> onServer;
        std::set<std::string> shown;
    };
    const Step steps[] = {
        {"ftp://cards", [] {}, {"a1@example.jp"}},
        {"ftp://cards",
         [&] {
             card("cards/a.vcf", "a2@example.jp");
             card("cards/b.vcf", "b@example.jp");
         },
         {"a2@example.jp", "b@example.jp"}},
        {"ftp://cards", [&] { stdfs::remove(peer.File("cards/b.vcf")); }, {"a2@example.jp"}},
        {"ftp://other", [] {}, {"other@example.jp"}},
        {"ftp://cards", [&] { card("cards/a.vcf", "a3@example.jp"); }, {"a3@example.jp"}},
    };
    int number = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "load " << ++number << " of " << step.list);
        step.onServer();
        project->m_file = step.list;
        // The reload takes the slot before it returns: idle again is the load ended.
        window->Router().DispatchCommand(kCmdReloadList);
        ASSERT_TRUE(WaitFor([&] { return view->List().LoadState.load() == kLoadIdle; }));
        std::set<std::string> shown;
        for (int row = 0; row < view->List().GetItemCount(); ++row) {
            shown.insert(std::string(view->List().GetItemText(row, 3)));
            // The file a row opens is the card it lists.
            std::string text;
            EXPECT_TRUE(ReadWholeFile(window->Lists().ItemFile(view->List().ListId, row), text)) << row;
            EXPECT_NE(text.find(std::string(view->List().GetItemText(row, 3))), std::string::npos) << row;
        }
        EXPECT_EQ(shown, step.shown);
    }
}

// A folder list named with a word that ends in a character whose second byte is '\\' (表 95 5C,
// 能 94 5C, ソ 83 5C) reads its own folder, not the server's root; a closing '/' is dropped.
// Every such character, one window.
TEST_F(RemoteListsWindowTest, AFolderListNamedWithABackslashSecondByteReadsItsOwnFolder)
{
    FtpPeer peer;
    ASSERT_TRUE(peer.Start());
    std::ofstream(peer.File("root.vcf"), std::ios::binary)
        << "BEGIN:vCard\r\nVERSION:2.1\r\nFN:Root\r\nEMAIL;INTERNET:root@example.jp\r\nEND:vCard\r\n";
    std::vector<std::string> names = {"予定表"_sj, "機能"_sj, "ソ"_sj, "表"_sj};
    // Each as the field gives it back: the NEC-selected IBM codes (ED, EE) read as the IBM ones.
    for (const std::string& ch : test::SjisCharsWithAsciiTrail('\\'))
        names.push_back("名簿"_sj + FromQString(ToQString(ch)));
    for (std::size_t n = 0; n < names.size(); ++n) {
        const std::string folder = peer.File(Cp932ToUtf8(names[n]));
        stdfs::create_directories(folder);
        std::ofstream(folder + Format("/card%zu.vcf", n), std::ios::binary)
            << Format("BEGIN:vCard\r\nVERSION:2.1\r\nFN:N%zu\r\nEMAIL;INTERNET:n%zu@example.jp\r\nEND:vCard\r\n", n, n);
    }

    CColorList* view = nullptr;
    CProject* project = nullptr;
    ASSERT_NO_FATAL_FAILURE(UseServer(peer, view, project));
    auto* field = Edit(6003);
    ASSERT_NE(field, nullptr);
    window->activateWindow();
    for (std::size_t n = 0; n < names.size(); ++n) {
        for (const std::string& written : {names[n], names[n] + "/"}) {
            // Typed into the list file field and taken with Return, as the user opens a list.
            field->setText(ToQString("ftp://" + written));
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Return);
            ASSERT_EQ(project->m_file, "ftp://" + written);
            // The folder's own card is listed, and only it: not the root's, nor an earlier list's.
            const std::string address = Format("n%zu@example.jp", n);
            auto holds = [&](const std::string& wanted) {
                const AddressListModel& list = view->List();
                for (int r = 0; r < list.GetItemCount(); ++r)
                    if (std::string(list.GetItemText(r, 3)) == wanted)
                        return true;
                return false;
            };
            ASSERT_TRUE(WaitFor([&] { return view->List().LoadState.load() == kLoadIdle && holds(address); }))
                << Cp932ToUtf8(written);
            EXPECT_FALSE(holds("root@example.jp")) << Cp932ToUtf8(written);
            EXPECT_EQ(view->List().GetItemCount(), 1) << Cp932ToUtf8(written);
        }
    }
}

TEST_F(RemoteListsWindowTest, TheToolPageSplitsDroppedFiles)
{
    test::ScratchDir dir;
    std::string a, b;
    for (int i = 0; i < 5; ++i)
        a += Format("A%d,a%d@example.jp\r\n", i, i);
    for (int i = 0; i < 3; ++i)
        b += Format("B%d,b%d@example.jp\r\n", i, i);
    b += "dup,a0@example.jp\r\n";
    std::ofstream(dir.File("a.csv"), std::ios::binary) << a;
    std::ofstream(dir.File("b.csv"), std::ios::binary) << b;

    window->Lists().SetViewMode(12, 0);
    auto* list = qobject_cast<CColorList*>(window->GetControl(kCsvToolCondListId));
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(Button(9151)->isEnabled());
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.File("a.csv"))),
                   QUrl::fromLocalFile(QString::fromStdString(dir.File("b.csv")))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &drop);
    delete data;

    ASSERT_EQ(list->List().GetItemCount(), 2);
    const std::string folder = Utf8ToCp932(dir.Path());
    EXPECT_EQ(FromQString(Edit(9162)->text()), folder + "/" + "結合_a.csv"_sj);
    EXPECT_EQ(FromQString(Edit(9154)->text()), "a");
    EXPECT_EQ(FromQString(Edit(9153)->text()), folder);
    ASSERT_TRUE(Button(9151)->isEnabled());

    Button(9160)->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Edit(9152)->isEnabled());
    EXPECT_FALSE(Edit(9162)->isEnabled());
    Edit(9152)->setText(QStringLiteral("3"));
    capture.messages.clear();
    Button(9151)->click();
    MainWindowCsvTool* tool = window->CsvTool();
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !tool->IsRunning(); }));

    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "終了しました"_sj);
    auto* status = qobject_cast<QLabel*>(window->GetControl(9144));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(FromQString(status->text()), "読み込み件数:9\n条件除外件数:1\n出力件数:8"_sj);
    EXPECT_EQ(list->List().GetItemText(1, 1), "4");
    EXPECT_EQ(list->List().GetItemText(1, 2), "1");
    EXPECT_EQ(test::ReadFileBytes(dir.File("a_001.CSV")), "A0,a0@example.jp\r\nA1,a1@example.jp\r\nA2,a2@example.jp\r\n");
    EXPECT_EQ(test::ReadFileBytes(dir.File("a_002.CSV")), "A3,a3@example.jp\r\nA4,a4@example.jp\r\nB0,b0@example.jp\r\n");
    EXPECT_EQ(test::ReadFileBytes(dir.File("a_003.CSV")), "B1,b1@example.jp\r\nB2,b2@example.jp\r\n");
    EXPECT_EQ(test::ReadFileBytes(dir.File("a.csv")), a);
    EXPECT_FALSE(Button(9164)->isEnabled());

    // The settings of the page go to Ini.txt's keys at the end.
    window->State().m_hooks.saveCsvToolSettings();
    EXPECT_EQ(window->State().m_settings.m_cdDevide, 1);
    EXPECT_EQ(window->State().m_settings.m_cdCount, 3);
}

// A run whose writing fails says so at its end, after the message that named the file and the
// reason, and says which split files it left; a run that could not read an input says that it
// failed, not that its writing did. The files of the inputs and an older output stay as they were.
TEST_F(RemoteListsWindowTest, TheToolPageSaysARunFailedWhenItsWritingFailed)
{
    test::ScratchDir dir;
    std::string a;
    for (int i = 0; i < 5; ++i)
        a += Format("A%d,a%d@example.jp\r\n", i, i);
    std::ofstream(dir.File("a.csv"), std::ios::binary) << a;
    std::ofstream(dir.File("b.csv"), std::ios::binary) << "B0,b0@example.jp\r\n";
    std::ofstream(dir.File("out.csv"), std::ios::binary) << "old\r\n";
    const std::string folder = Utf8ToCp932(dir.Path());
    const std::string input = folder + "/a.csv";
    const std::string second = folder + "/b.csv";
    const std::string missing = folder + "/無い"_sj;
    stdfs::create_directories(dir.File("taken/a_002.CSV"));   // the second split file cannot be made
    // The second input goes away while the user is asked whether the older output may go.
    const MessageHandler answer = SetMessageHandler(nullptr);
    SetMessageHandler([&](const std::string& text, const std::string& caption, unsigned flags) {
        if (text.starts_with("このファイルは既に存在します。\n"_sj + folder + "/out.csv"))
            stdfs::remove(dir.File("b.csv"));
        return answer(text, caption, flags);
    });

    window->Lists().SetViewMode(12, 0);
    auto* list = qobject_cast<CColorList*>(window->GetControl(kCsvToolCondListId));
    ASSERT_NE(list, nullptr);
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.File("a.csv"))),
                   QUrl::fromLocalFile(QString::fromStdString(dir.File("b.csv")))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &drop);
    delete data;
    ASSERT_EQ(list->List().GetItemCount(), 2);

    const struct {
        const char* name;
        bool split;
        std::string target;   // the joined file, or the folder of the split files
        std::vector<std::string> said;
    } cases[] = {
        {"join into its own input", false, input,
         {"入力ファイルと出力ファイルが同じです。\n"_sj + input, "書き出しに失敗しました。"_sj}},
        {"split into a folder that is not there", true, missing,
         {"出力ファイルを作成できません。\n"_sj + missing + "/a_001.CSV\n" + ErrnoText(ENOENT),
          "書き出しに失敗しました。"_sj}},
        {"split whose second file cannot be made", true, folder + "/taken",
         {"このファイルは既に存在します。\n"_sj + folder + "/taken/a_002.CSV\n上書きしますか?"_sj,
          "出力ファイルを書き込めません。\n"_sj + folder + "/taken/a_002.CSV\n" + ErrnoText(EISDIR),
          "書き出しに失敗しました。\nそれまでに書き出した 1 個のファイルは残っています。"_sj}},
        {"join of an input that went away", false, folder + "/out.csv",
         {"このファイルは既に存在します。\n"_sj + folder + "/out.csv\n上書きしますか?"_sj,
          "入力ファイルを読み込めません。\n"_sj + second, "入力ファイルの読み込みに失敗しました。"_sj}},
    };
    MainWindowCsvTool* tool = window->CsvTool();
    ASSERT_NE(tool, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Button(c.split ? 9160 : 9161)->click();
        QCoreApplication::processEvents();
        Edit(9152)->setText(QStringLiteral("3"));
        Edit(9154)->setText(QStringLiteral("a"));
        Edit(c.split ? 9153 : 9162)->setText(ToQString(c.target));
        capture.messages.clear();
        Button(9151)->click();
        ASSERT_TRUE(WaitFor([&] { return !tool->IsRunning(); }));
        std::vector<std::string> said;
        for (const test::CapturedMessage& m : capture.messages)
            said.push_back(Cp932ToUtf8(m.text));
        std::vector<std::string> expected;
        for (const std::string& text : c.said)
            expected.push_back(Cp932ToUtf8(text));
        EXPECT_EQ(said, expected);
        EXPECT_EQ(capture.messages.back().flags & 0xF0, static_cast<unsigned>(MB_ICONWARNING));
        EXPECT_EQ(test::ReadFileBytes(dir.File("a.csv")), a);
    }
    EXPECT_EQ(test::ReadFileBytes(dir.File("taken/a_001.CSV")), "A0,a0@example.jp\r\nA1,a1@example.jp\r\nA2,a2@example.jp\r\n");
    EXPECT_EQ(test::ReadFileBytes(dir.File("out.csv")), "old\r\n");
    SetMessageHandler(answer);
}

} // namespace
} // namespace brl
