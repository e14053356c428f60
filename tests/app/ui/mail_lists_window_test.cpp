// The mail lists in the real main window, offscreen: a folder of the external store chosen in
// the folder tree lists its mails, sorts by date both ways, shows the status lines and the
// clicked mail in the content pane; a mail deleted behind the list's back raises the rebuild
// question; the trash is rebuilt from the Dust folders and an unread mail shown there is
// marked read after the delay; a hostile mail clicked runs no script and fetches nothing; the
// rebuild of all lists and the store group's reading of every store folder; rows dragged out
// as mail files.
#include "app/ui/main_window_mail_lists.h"

#include "addrlist/list_loader.h"
#include "addrlist/ui/color_list.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window_commands.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_mail_files.h"
#include "app/ui/main_window_preview.h"
#include "controls/ui/desktop_open.h"
#include "controls/ui/static_controls.h"
#include "controls/ui/tree_list_ctrl.h"
#include "core/dates.h"
#include "core/file_helpers.h"
#include "mail/stored_mail.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/folder_tree_rows.h"
#include "store/mail_item_file.h"
#include "store/ui/save_attf.h"
#include "tests/app/main_window_test_util.h"
#include "tests/app/save_all_attachments.h"
#include "tests/support/popup_menu.h"
#include "tests/support/peer_process.h"
#include "tests/support/page_text.h"
#include "tests/support/popup_menu.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <future>
#include <set>

namespace brl {
namespace {

using test::ReadFileBytes;
using test::WaitFor;
using test::WriteFileBytes;

std::string StoreMail(int n)
{
    // Dates spread over days in an order of their own, so that a date sort moves rows.
    const int day = 1 + (n * 7) % 28;
    const int hour = n % 24;
    return Format("From: Sender %d <s%d@example.jp>\r\nTo: me@example.jp\r\nSubject: Mail %03d\r\n"
                  "Date: %d Jan 2024 %02d:00:00 +0900\r\nMessage-ID: <%d@example.jp>\r\n\r\nBody of mail %03d\r\n",
                  n, n, n, day, hour, n, n);
}

class MailListsWindowTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        storeRoot = home.DataHome() + "/WindowsMail/Local Folders";
        inbox = storeRoot + "/Inbox";
        ASSERT_TRUE(CreateDirectories(inbox));
        for (int n = 0; n < 200; ++n)
            WriteFileBytes(inbox + Format("/{%04d}.eml", n), StoreMail(n));
        window->Lists().SetStoreFolder(storeRoot);
        StartShown();
        window->State().m_settings.m_brelFlag |= 0x2;
        window->Lists().BuildFolderTree(false);
        mail = window->MailLists();
        ASSERT_NE(mail, nullptr);
        list = mail->MailList(kExternalStoreListId);
        ASSERT_NE(list, nullptr);
        columns = mail->Columns(kExternalStoreListId);
        ASSERT_NE(columns, nullptr);
    }

    // Clicks the folder-tree row of a store folder as the user does.
    void ClickStoreFolder(const std::string& folder)
    {
        CTreeListCtrl* tree = window->Lists().FolderTree();
        for (int row = 0; row < tree->GetItemCount(); ++row)
            if (tree->GetItemInt(row, kTreeColId) == kTreeStoreFolderId
                && tree->GetItemTextString(row, kTreeColPath) == folder) {
                window->Lists().OnFolderTreeSelect(row);
                return;
            }
        ADD_FAILURE() << "no tree row for " << folder;
    }

    // Clicks a row of a list.
    void ClickRow(CColorList* view, int row)
    {
        const QRect rect = view->visualRect(view->model()->index(row, 3));
        ASSERT_TRUE(rect.isValid());
        view->scrollTo(view->model()->index(row, 3));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 3)).center());
    }

    std::string Cell(int row, int column) { return std::string(list->List().GetItemText(row, column)); }
    // The row of the mail with `subject`, -1 for none.
    int RowOf(const std::string& subject)
    {
        for (int r = 0; r < list->List().GetItemCount(); ++r)
            if (Cell(r, columns->subject) == subject)
                return r;
        return -1;
    }
    std::string Label(int id) { return FromQString(qobject_cast<QLabel*>(window->GetControl(id))->text()); }

    // The two mails of the test corpus `files` put into the store folder beside its 200 mails,
    // and the folder's list shown.
    void ShowCorpusMails(const std::array<std::string, 2>& files)
    {
        const std::string corpus = test::TestDataDir() + "/mail/corpus/";
        ASSERT_TRUE(CopyFile(corpus + files[0], inbox + "/{0930}.eml"));
        ASSERT_TRUE(CopyFile(corpus + files[1], inbox + "/{0931}.eml"));
        ClickStoreFolder(inbox);
        ASSERT_EQ(list->List().GetItemCount(), 202);
        ASSERT_TRUE(list->isVisible());
    }

    std::string PageText()
    {
        return test::PagePlainText(qobject_cast<MailWebView*>(window->WebView(kContentBrowserId)));
    }

    bool WaitForPageWith(const std::string& needle)
    {
        return WaitFor([&] { return PageText().find(needle) != std::string::npos; }, 60000);
    }

    std::string storeRoot;
    std::string inbox;
    MainWindowMailLists* mail = nullptr;
    CColorList* list = nullptr;
    const MailListColumns* columns = nullptr;
};

TEST_F(MailListsWindowTest, AStoreFolderListsItsMailsSortsByDateAndShowsTheClickedMail)
{
    // A name CP932 cannot hold is passed over and reported.
    WriteFileBytes(inbox + "/한.eml", StoreMail(900));
    ClickStoreFolder(inbox);
    EXPECT_EQ(window->State().m_viewMode, 14);
    ASSERT_EQ(list->List().GetItemCount(), 200);
    EXPECT_EQ(Label(1009), SkippedNamesStatusText(1));
    ASSERT_EQ(list->model()->rowCount(), 200);
    EXPECT_EQ(FromQString(list->model()->headerData(columns->subject, Qt::Horizontal).toString()),
              std::string("件名"_sj));
    EXPECT_TRUE(list->isColumnHidden(columns->file));
    EXPECT_TRUE(list->isColumnHidden(columns->flag));
    EXPECT_EQ(list->columnWidth(columns->date), 130);

    // The list is kept beside the store (written once the list is shown), and the tree row counts it.
    mail->WaitForListFiles();
    const std::string listFile = home.DataHome() + "/Mardolin/Brelvane/Mail/WindowsMail/Inbox/list.txt";
    ASSERT_TRUE(FileExists(listFile)) << listFile;
    const std::string saved = ReadFileBytes(listFile);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 200);

    // Status lines: a Windows Mail store counts items; the total sums the sizes and list.txt.
    EXPECT_EQ(Label(1011), std::string("200 件のアイテムがあります"_sj));
    EXPECT_EQ(Label(1010).rfind("このフォルダの合計　"_sj, 0), 0u) << Label(1010);

    // "送信日付" by header clicks, both ways.
    auto dates = [&] {
        std::vector<int> minutes;
        for (int r = 0; r < 200; ++r)
            minutes.push_back(DisplayDateToMinutes(Cell(r, columns->date)));
        return minutes;
    };
    QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, {},
                      QPoint(list->header()->sectionViewportPosition(columns->date) + 20, 5));
    std::vector<int> first = dates();
    const bool ascending = list->List().SortAscending != 0;
    EXPECT_TRUE(ascending ? std::is_sorted(first.begin(), first.end()) : std::is_sorted(first.rbegin(), first.rend()));
    QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, {},
                      QPoint(list->header()->sectionViewportPosition(columns->date) + 20, 5));
    std::vector<int> second = dates();
    EXPECT_NE(list->List().SortAscending != 0, ascending);
    EXPECT_TRUE(!ascending ? std::is_sorted(second.begin(), second.end())
                           : std::is_sorted(second.rbegin(), second.rend()));
    const std::string caption = FromQString(list->model()->headerData(columns->date, Qt::Horizontal).toString());
    EXPECT_EQ(caption, std::string(!ascending ? "送信日付▼"_sj : "送信日付▲"_sj));

    // A click shows the mail in the content pane.
    ClickRow(list, 17);
    const std::string subject = Cell(17, columns->subject);
    ASSERT_TRUE(WaitForPageWith(subject)) << PageText();
    const std::string number = subject.substr(5);
    // The body's blanks reach the page as non-breaking ones.
    const std::string page = PageText();
    const std::size_t body = page.find("Body");
    ASSERT_NE(body, std::string::npos) << page;
    EXPECT_NE(page.find(number, body), std::string::npos) << page;
}

// A user goes through the mails of a store folder with clicks and keys, opens a mail's file and
// moves on, goes to another folder and closes the window: each mail shows as its row is
// reached, the opened file stays while the run lasts, and the others of its mail go as the pane
// moves on; nothing the pane wrote outlives the window.
TEST_F(MailListsWindowTest, MailsWalkedWithClicksAndKeysShowAndOnlyTheOpenedFileStays)
{
    std::vector<std::string> opened;
    SetUrlOpener([&](const QUrl& url) {
        opened.push_back(FromSystemPath(url.toLocalFile().toStdString()));
        return true;
    });
    const std::string sheet = "PK\x03\x04 a spreadsheet";
    WriteFileBytes(inbox + "/{report}.eml",
                   "From: a@example.jp\r\nSubject: Report\r\nDate: 2 Jan 2024 10:00:00 +0900\r\n"
                   "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
                   "--BB\r\nContent-Type: text/plain\r\n\r\nthe-report\r\n"
                   "--BB\r\nContent-Type: application/octet-stream\r\n"
                   "Content-Disposition: attachment; filename=\"report.xlsx\"\r\n\r\n" + sheet + "\r\n"
                   "--BB\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=\"notes.txt\"\r\n\r\n"
                   "only looked at\r\n--BB--\r\n");
    const std::string sent = storeRoot + "/Sent";
    ASSERT_TRUE(CreateDirectories(sent));
    WriteFileBytes(sent + "/{0001}.eml", StoreMail(500));
    window->Lists().BuildFolderTree(false);
    ClickStoreFolder(inbox);
    ASSERT_EQ(list->List().GetItemCount(), 201);
    auto folders = [] {
        std::set<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(ToSystemPath(GetAttachmentFolder())))
            if (e.is_directory())
                found.insert(FromSystemPath(e.path().string()));
        return found;
    };

    const int report = RowOf("Report");
    ASSERT_GE(report, 0);
    ClickRow(list, report);
    ASSERT_TRUE(WaitForPageWith("the-report")) << PageText();
    ASSERT_EQ(folders().size(), 1u);
    const std::string shown = *folders().begin();
    const std::string file = JoinPath(shown, "report.xlsx");
    ASSERT_TRUE(FileExists(JoinPath(shown, "notes.txt")));
    // The keys take the selection to the next row and back; each mail shows in turn.
    list->setFocus();
    const bool last = report == list->List().GetItemCount() - 1;
    const int neighbour = last ? report - 1 : report + 1;
    QTest::keyClick(list, last ? Qt::Key_Up : Qt::Key_Down);
    ASSERT_TRUE(WaitForPageWith(Cell(neighbour, columns->subject))) << PageText();
    EXPECT_FALSE(PathExists(shown));
    QTest::keyClick(list, last ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_TRUE(WaitForPageWith("the-report")) << PageText();
    ASSERT_EQ(folders().size(), 1u);
    const std::string again = *folders().begin();
    const std::string openedFile = JoinPath(again, "report.xlsx");
    OpenMailLink(QUrl::fromLocalFile(QString::fromStdString(ToSystemPath(openedFile))));
    ASSERT_EQ(opened, std::vector<std::string>{openedFile});

    QTest::keyClick(list, last ? Qt::Key_Up : Qt::Key_Down);
    ASSERT_TRUE(WaitForPageWith(Cell(neighbour, columns->subject))) << PageText();
    EXPECT_EQ(ReadFileBytes(ToSystemPath(openedFile)), sheet);
    EXPECT_FALSE(PathExists(JoinPath(again, "notes.txt")));
    ClickStoreFolder(sent);
    ASSERT_TRUE(WaitFor([&] { return list->List().GetItemCount() == 1; }));
    ClickRow(list, 0);
    ASSERT_TRUE(WaitForPageWith("Mail 500")) << PageText();
    EXPECT_EQ(ReadFileBytes(ToSystemPath(openedFile)), sheet);
    EXPECT_EQ(folders(), std::set<std::string>{again});

    // The end of the run.
    window.reset();
    EXPECT_FALSE(PathExists(again));
    SetUrlOpener({});
}

// The list shows every zone's date in Japan time and a date it cannot read as written, sorted
// before every date; a picture that no HTML of the mail shows is listed on the page under a
// name with its type's extension and saved with its bytes.
TEST_F(MailListsWindowTest, DatesOfEveryZoneShowInJapanTimeAndAPictureNothingShowsIsListed)
{
    const std::string corpus = test::TestDataDir() + "/mail/corpus/";
    ASSERT_TRUE(CopyFile(corpus + "read-date-named-zone.eml", inbox + "/{0900}.eml"));
    WriteFileBytes(inbox + "/{0901}.eml",
                   "From: a@example.jp\r\nSubject: Unreadable\r\nDate: Wednesday, 2002/04/03 5:56\r\n\r\nx\r\n");
    ASSERT_TRUE(CopyFile(corpus + "read-unshown-pictures.eml", inbox + "/{0902}.eml"));
    // A zone name no standard defines: the time is UTC, shown in Japan time in the list and
    // in the content pane.
    WriteFileBytes(inbox + "/{0903}.eml", "From: b@example.jp\r\nSubject: Unknown zone\r\n"
                                          "Date: Tue, 26 May 2020 14:04:40 XT\r\n\r\ny\r\n");
    ClickStoreFolder(inbox);
    ASSERT_EQ(list->List().GetItemCount(), 204);
    ASSERT_GE(RowOf("Named zone"), 0);
    ASSERT_GE(RowOf("Unreadable"), 0);
    EXPECT_EQ(Cell(RowOf("Named zone"), columns->date), "23:41 02/06/2001");
    EXPECT_EQ(Cell(RowOf("Unreadable"), columns->date), "Wednesday, 2002/04/03 5:56");
    ASSERT_GE(RowOf("Unknown zone"), 0);
    EXPECT_EQ(Cell(RowOf("Unknown zone"), columns->date), "23:04 05/26/2020");
    ClickRow(list, RowOf("Unknown zone"));
    EXPECT_TRUE(WaitForPageWith("23:04 05/26/2020")) << PageText();

    // Sorted oldest first: the date shown as written, then the mail of 2001, then the rest.
    for (int click = 0; click < 2 && !(list->List().SortAscending != 0 && Cell(0, columns->subject) == "Unreadable");
         ++click)
        QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, {},
                          QPoint(list->header()->sectionViewportPosition(columns->date) + 20, 5));
    EXPECT_EQ(Cell(0, columns->subject), "Unreadable");
    EXPECT_EQ(Cell(1, columns->subject), "Named zone");

    const int photos = RowOf("Photos");
    ASSERT_GE(photos, 0);
    ClickRow(list, photos);
    ASSERT_TRUE(WaitForPageWith("Temp3.jpg")) << PageText();
    const std::string page = PageText();
    EXPECT_NE(page.find("beach.png"), std::string::npos) << page;
    EXPECT_EQ(page.find("dummy.gif"), std::string::npos) << page;
    std::string jpeg(90, '\0');
    for (std::size_t i = 0; i < jpeg.size(); ++i)
        jpeg[i] = static_cast<char>((i * 7 + 41) % 251);
    // The pane keeps the picture in a folder of its own inside the attachment folder.
    int pictures = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(ToSystemPath(GetAttachmentFolder())))
        pictures += e.path().filename() == "Temp3.jpg" && ReadFileBytes(FromSystemPath(e.path().string())) == jpeg;
    EXPECT_EQ(pictures, 1);
}

// Raw 8-bit header values show as their senders wrote them, in the list and in the content
// pane: UTF-8 with a letter standing alone between words or signs beside numbers, and
// half-width kana of Shift-JIS glued to an ASCII word, whose bytes are UTF-8 as well.
TEST_F(MailListsWindowTest, RawHeaderValuesShowAsTheirSendersWroteThem)
{
    const std::string corpus = test::TestDataDir() + "/mail/corpus/";
    ASSERT_TRUE(CopyFile(corpus + "read-raw-utf8-one-letter-word.eml", inbox + "/{0910}.eml"));
    ASSERT_TRUE(CopyFile(corpus + "read-raw-utf8-signs.eml", inbox + "/{0911}.eml"));
    ASSERT_TRUE(CopyFile(corpus + "read-raw-cp932-kana-beside-ascii.eml", inbox + "/{0912}.eml"));
    ASSERT_TRUE(CopyFile(corpus + "read-raw-utf8-two-letter-word-in-a-format.eml", inbox + "/{0913}.eml"));
    ASSERT_TRUE(CopyFile(corpus + "read-raw-cp932-kana-glued-to-a-word.eml", inbox + "/{0914}.eml"));
    // Subjects that alone read the other way: the From and the text's character set say which.
    ASSERT_TRUE(CopyFile(corpus + "read-raw-utf8-word-the-mail-says-is-utf8.eml", inbox + "/{0915}.eml"));
    ASSERT_TRUE(CopyFile(corpus + "read-raw-cp932-kana-the-mail-says-is-shift-jis.eml", inbox + "/{0916}.eml"));
    ClickStoreFolder(inbox);
    ASSERT_EQ(list->List().GetItemCount(), 207);
    // CP932 lacks è and í: they show as '?', as every character it lacks.
    const std::string italian = "La password non ? stata modificata.";
    const std::string signs = "Invoice £5 ± 1, 90° rechtsom"_sj;
    const std::string kana = "NETﾏｶ"_sj;
    for (const std::string& subject : {italian, signs, kana})
        EXPECT_GE(RowOf(subject), 0) << subject;
    ASSERT_GE(RowOf(italian), 0);
    ASSERT_GE(RowOf(kana), 0);
    EXPECT_EQ(Cell(RowOf(italian), columns->fromName), "Sveinn ? Felli");
    EXPECT_EQ(Cell(RowOf(kana), columns->fromName), std::string("ﾕｷchan"_sj));
    const std::string format = "%d из %d"_sj;
    const std::string glued = "NETﾐｾ"_sj;
    EXPECT_GE(RowOf(format), 0) << format;
    ASSERT_GE(RowOf(glued), 0) << glued;
    EXPECT_EQ(Cell(RowOf(glued), columns->fromName), std::string("Webﾐｾ"_sj));
    const std::string cyrillic = "за"_sj;
    const std::string fan = "PCﾌｧ"_sj;
    ASSERT_GE(RowOf(cyrillic), 0) << cyrillic;
    ASSERT_GE(RowOf(fan), 0) << fan;
    EXPECT_EQ(Cell(RowOf(cyrillic), columns->fromName), std::string("Иван Петров"_sj));

    ClickRow(list, RowOf(kana));
    ASSERT_TRUE(WaitForPageWith("PCﾐｮﾝｼﾞｬ"_sj)) << PageText();
    EXPECT_NE(PageText().find(kana), std::string::npos) << PageText();
    EXPECT_NE(PageText().find("ﾕｷchan"_sj), std::string::npos) << PageText();
    ClickRow(list, RowOf(italian));
    // The body's blanks reach the page as no-break spaces: one word of it marks the mail.
    ASSERT_TRUE(WaitForPageWith("alone.")) << PageText();
    EXPECT_NE(PageText().find(italian), std::string::npos) << PageText();
    EXPECT_NE(PageText().find("Sveinn ? Felli"), std::string::npos) << PageText();
    ClickRow(list, RowOf(cyrillic));
    ASSERT_TRUE(WaitForPageWith("Встреча"_sj)) << PageText();
    EXPECT_NE(PageText().find(cyrillic), std::string::npos) << PageText();
    EXPECT_NE(PageText().find("Иван Петров"_sj), std::string::npos) << PageText();
    ClickRow(list, RowOf(fan));
    ASSERT_TRUE(WaitForPageWith("PCファンの交換の件です。"_sj)) << PageText();
    EXPECT_NE(PageText().find(fan), std::string::npos) << PageText();
}

// Attachments whose raw names alone read the other way ("2026 г.pdf" as "2026 ﾐｳ.pdf", "ﾐｾ.pdf" as
// a Cyrillic "о.pdf"), in mails whose text says how their writers wrote: shown in the content
// pane, the attachment button's dialog lists each as written and saves the file under that name.
TEST_F(MailListsWindowTest, RawAttachmentNamesShowAndSaveAsTheirSendersWroteThem)
{
    const std::string corpus = test::TestDataDir() + "/mail/corpus/";
    ASSERT_TRUE(CopyFile(corpus + "read-raw-utf8-attachment-name-the-mail-says-is-utf8.eml", inbox + "/{0920}.eml"));
    ASSERT_TRUE(CopyFile(corpus + "read-raw-cp932-attachment-name-the-mail-says-is-shift-jis.eml", inbox + "/{0921}.eml"));
    const std::string target = home.Root() + "/saved";
    ASSERT_TRUE(CreateDirectories(target));
    std::vector<std::string> listed;
    test::SaveEveryAttachmentInto(*window, target, listed);
    ClickStoreFolder(inbox);
    ASSERT_EQ(list->List().GetItemCount(), 202);
    const struct {
        const char* subject;
        std::string body;   // CP932
        const char* name;   // UTF-8
        const char* bytes;
    } cases[] = {
        // The body's blanks reach the page as no-break spaces: one word of it marks the mail.
        {"Yearly report", "вложении."_sj, "2026 г.pdf", "%PDF-1.4\n% report 2026\n"},
        {"Shop list", "店の一覧です。"_sj, "ﾐｾ.pdf", "%PDF-1.4\n% shops\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject);
        ASSERT_GE(RowOf(c.subject), 0);
        ClickRow(list, RowOf(c.subject));
        ASSERT_TRUE(WaitForPageWith(c.body)) << PageText();
        ASSERT_TRUE(WaitFor([&] { return window->GetControl(kCmdSaveAttachments)->isVisible(); }));
        qobject_cast<QAbstractButton*>(window->GetControl(kCmdSaveAttachments))->click();
        EXPECT_EQ(listed, std::vector<std::string>{c.name});
        EXPECT_EQ(ReadFileBytes(target + "/" + c.name), c.bytes);
    }
}

// Mails without MIME fields whose text says nothing (ASCII, or none) and whose raw Subject is
// one sign beside a number (£600 is also ﾂ｣600, 2º also 2ﾂｺ): the list's row and the page show
// the sign its writer wrote.
TEST_F(MailListsWindowTest, ARawSignBesideANumberShowsAsWrittenWhenTheTextSaysNothing)
{
    ASSERT_NO_FATAL_FAILURE(ShowCorpusMails({"read-raw-utf8-price-in-a-mail-whose-text-says-nothing.eml",
                                             "read-raw-utf8-ordinal-in-a-mail-without-text.eml"}));
    // The page's blanks are no-break spaces: the page is looked for by a word without one.
    const std::pair<std::string, std::string> mails[] = {{"￡600"_sj, "￡600"_sj}, {"2? Aviso", "Aviso"}};
    for (const auto& [subject, word] : mails) {
        const int row = RowOf(subject);
        ASSERT_GE(row, 0) << subject;
        ClickRow(list, row);
        ASSERT_TRUE(WaitForPageWith(word)) << PageText();
        EXPECT_EQ(PageText().find("ﾂ"_sj), std::string::npos) << PageText();   // the kana reading's first
    }
}

// Mails without MIME fields whose text says nothing and whose raw Subject holds one Greek,
// Cyrillic or Latin Extended letter beside ASCII words or digits (γ 2026 is also ﾎｳ 2026, в also
// ﾐｲ): the row and the page show the letter. The same bytes in a mail of Shift_JIS stay kana.
TEST_F(MailListsWindowTest, ARawLetterOfEuropeanTextBesideAsciiShowsAsWrittenWhereTheMailNamesNoType)
{
    const struct {
        const char* file;
        std::string head;
        std::string subject;   // raw
        std::string row;       // CP932
        std::string word;      // of the page, without a blank
    } mails[] = {
        {"greek", "", "Plan γ 2026", "Plan γ 2026"_sj, "γ"_sj},
        {"cyrillic", "", "Zoom в 15:00", "Zoom в 15:00"_sj, "в"_sj},
        {"latin", "", "Sayı 12", "Say? 12", "Say?"},
        {"kana", "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=Shift_JIS\r\n", "Plan \xCE\xB3 2026",
         "Plan \xCE\xB3 2026", "\xCE\xB3"},   // ﾎｳ
    };
    for (const auto& m : mails)
        WriteFileBytes(inbox + "/" + m.file + ".eml", "From: a@example.org\r\nSubject: " + m.subject +
                                                         "\r\nDate: 1 Jan 2024 10:00:00 +0900\r\n" + m.head +
                                                         "\r\nSee you there.\r\n");
    ClickStoreFolder(inbox);
    ASSERT_EQ(list->List().GetItemCount(), 200 + static_cast<int>(std::size(mails)));
    for (const auto& m : mails) {
        SCOPED_TRACE(m.file);
        const int row = RowOf(m.row);
        ASSERT_GE(row, 0);
        ClickRow(list, row);
        ASSERT_TRUE(WaitForPageWith(m.word)) << PageText();
        EXPECT_NE(PageText().find("there."), std::string::npos) << PageText();
    }
}

// A mail without MIME fields whose raw Subject alone would read as half-width kana (3º is also
// 3ﾂｺ): the list and the page read it, and the text, as the text's bytes say its writer wrote.
TEST_F(MailListsWindowTest, ARawSubjectAndTextShowAsTheirWriterWroteThem)
{
    ASSERT_NO_FATAL_FAILURE(ShowCorpusMails({"read-raw-utf8-subject-the-text-says-is-utf8.eml",
                                             "read-raw-utf8-subject-and-text-both-doubtful.eml"}));
    std::vector<int> rows;
    for (int r = 0; r < list->List().GetItemCount(); ++r) {
        const std::string subject = Cell(r, columns->subject);
        EXPECT_NE(subject, std::string("Vendas do 3ﾂｺ trimestre"_sj));
        if (subject == "Vendas do 3? trimestre")
            rows.push_back(r);
    }
    ASSERT_EQ(rows.size(), 2u);
    // The page's blanks are no-break spaces: one word marks each mail.
    std::set<std::string> marks = {"pr?xima", "relat?rio"};
    for (const int row : rows) {
        ClickRow(list, row);
        std::string mark;
        ASSERT_TRUE(WaitFor([&] {
            for (const std::string& m : marks)
                if (PageText().find(m) != std::string::npos)
                    mark = m;
            return !mark.empty();
        }, 60000)) << PageText();
        EXPECT_EQ(PageText().find("Olﾃ｡"_sj), std::string::npos) << PageText();   // the kana reading of á
        EXPECT_TRUE(window->WebView(kContentBrowserId)->isVisible());
        marks.erase(mark);
    }
    EXPECT_TRUE(marks.empty());
}

// Names alike but for what follows a '_' are ordinary in folders copied from elsewhere: each
// mail is a row of its own. Only the names this program gives its copies (a counter of two hex
// digits, '_' and eight state characters) are the same mail under another state.
TEST_F(MailListsWindowTest, AStoreFolderListsEveryMailHoweverAlikeTheirNames)
{
    const std::string names[] = {"news_2025",     "news_2026",     "report",     "report_a",  "report_b",
                                 "scan_20250101", "scan_20260101", "ab_1",       "ab_2",      "x_00000000",
                                 "notes_12345678", "notes_12345679", "2025_q1_03", "2025_q1_04"};
    for (const std::string& name : names)
        WriteFileBytes(inbox + "/" + name + ".eml",
                       "From: a@example.jp\r\nSubject: " + name + "\r\nDate: 1 Jan 2024 10:00:00 +0900\r\n\r\nbody\r\n");
    ClickStoreFolder(inbox);
    const int expected = 200 + static_cast<int>(std::size(names));
    ASSERT_EQ(list->List().GetItemCount(), expected);
    EXPECT_TRUE(list->isVisible());
    for (const std::string& name : names)
        EXPECT_NE(RowOf(name), -1) << name;
    EXPECT_EQ(Label(1011), Format("%d 件のアイテムがあります"_sj, expected));
    CTreeListCtrl* tree = window->Lists().FolderTree();
    for (int row = 0; row < tree->GetItemCount(); ++row)
        if (tree->GetItemInt(row, kTreeColId) == kTreeStoreFolderId && tree->GetItemTextString(row, kTreeColPath) == inbox)
            EXPECT_EQ(tree->GetItemTextString(row, kTreeColCount), std::to_string(expected));
}

TEST_F(MailListsWindowTest, AMailDeletedBehindTheListRaisesTheRebuildQuestion)
{
    ClickStoreFolder(inbox);
    ASSERT_EQ(list->List().GetItemCount(), 200);
    const std::string gone = mail->GetListItemText(kExternalStoreListId, 40);
    ASSERT_TRUE(RemoveFile(gone));
    capture.answer = IDOK;
    ClickRow(list, 40);
    ASSERT_FALSE(capture.messages.empty());
    EXPECT_EQ(capture.messages.back().text,
              std::string("メールリストとメールファイル関係に矛盾を検出しました。\n直ちにメールリストの再構築を行いますか？"_sj));
    EXPECT_EQ(list->List().GetItemCount(), 199);
    for (int r = 0; r < 199; ++r)
        EXPECT_NE(mail->GetListItemText(kExternalStoreListId, r), gone);
    // The rebuilt list reaches its file on the list writer's thread, after the 200 rows of the first visit.
    mail->WaitForListFiles();
    const std::string listFile = home.DataHome() + "/Mardolin/Brelvane/Mail/WindowsMail/Inbox/list.txt";
    const std::string bytes = ReadFileBytes(listFile);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 199);
    EXPECT_EQ(Label(1011), std::string("199 件のアイテムがあります"_sj));

    // A second visit reads the list file instead of the mails.
    WriteFileBytes(inbox + "/{9999}.eml", StoreMail(9999));
    ClickStoreFolder(storeRoot + "/Drafts");
    EXPECT_EQ(Label(1011), std::string("アイテムがありません"_sj));
    ClickStoreFolder(inbox);
    EXPECT_EQ(list->List().GetItemCount(), 199);
}

TEST_F(MailListsWindowTest, TheTrashIsRebuiltFromDustAndAnUnreadMailShownBecomesRead)
{
    const std::string dust = window->State().m_paths.m_dustFolder + "/srv1";
    ASSERT_TRUE(CreateDirectories(dust));
    WriteFileBytes(dust + "/old00_10000000.eml", StoreMail(1));
    WriteFileBytes(dust + "/new00_00000000.eml", StoreMail(2));
    window->State().m_settings.m_aRead = 1;
    window->Lists().SetViewMode(1, 0);
    CColorList* trash = mail->MailList(kTrashListId);
    ASSERT_NE(trash, nullptr);
    EXPECT_EQ(Label(1011), std::string("削除メールがありません"_sj));
    window->Router().DispatchCommand(kCmdRebuildMailList);
    ASSERT_EQ(trash->List().GetItemCount(), 2);
    EXPECT_EQ(Label(1011), std::string("2 件のメールがあります、1 件が未読です"_sj));

    const MailListColumns* trashColumns = mail->Columns(kTrashListId);
    int unreadRow = -1;
    for (int r = 0; r < 2; ++r)
        if (!(mail->GetItemFlags(kTrashListId, r) & kMailRead))
            unreadRow = r;
    ASSERT_GE(unreadRow, 0);
    EXPECT_EQ(std::string(trash->List().GetItemText(unreadRow, trashColumns->folder)), "srv1");
    ClickRow(trash, unreadRow);
    ASSERT_TRUE(WaitFor([&] { return FileExists(dust + "/new00_10000000.eml"); }, test::kHangMs));
    EXPECT_FALSE(FileExists(dust + "/new00_00000000.eml"));
    EXPECT_EQ(mail->GetListItemText(kTrashListId, unreadRow), dust + "/new00_10000000.eml");
    EXPECT_EQ(Label(1011), std::string("2 件のメールがあります、全て既読です"_sj));
}

// The font-size buttons under the list follow the selection of a mail list at once: shown
// as soon as a mail is clicked (not at the next relayout), hidden when none is selected.
TEST_F(MailListsWindowTest, TheFontButtonsFollowTheSelectionOfTheTrash)
{
    window->Lists().SetViewMode(1, 0);
    CColorList* trash = mail->MailList(kTrashListId);
    ASSERT_NE(trash, nullptr);
    const auto shown = [&] { return !window->GetControl(1173)->isHidden() && !window->GetControl(1174)->isHidden(); };
    EXPECT_FALSE(shown());
    const std::string dust = window->State().m_paths.m_dustFolder + "/srv1";
    ASSERT_TRUE(CreateDirectories(dust));
    WriteFileBytes(dust + "/old00_10000000.eml", StoreMail(1));
    WriteFileBytes(dust + "/new00_00000000.eml", StoreMail(2));
    window->Router().DispatchCommand(kCmdRebuildMailList);
    ASSERT_EQ(trash->List().GetItemCount(), 2);
    trash->clearSelection();
    EXPECT_FALSE(shown());
    const int readRow = mail->GetItemFlags(kTrashListId, 0) & kMailRead ? 0 : 1;
    trash->SelectOnly(readRow);
    ASSERT_EQ(trash->List().FirstSelectedRow(), readRow);
    EXPECT_TRUE(shown());
    trash->clearSelection();
    EXPECT_FALSE(shown());
}

TEST_F(MailListsWindowTest, AHostileStoreMailClickedRunsNoScriptAndFetchesNothing)
{
    const std::string log = home.DataHome() + "/requests.log";
    WriteFileBytes(log, "");
    test::PeerProcess server;
    ASSERT_TRUE(server.Start("http_fixture.py", {log}));
    const std::string remote = Format("http://127.0.0.1:%d/", server.Port());
    const std::string folder = storeRoot + "/Hostile";
    ASSERT_TRUE(CreateDirectories(folder));
    WriteFileBytes(folder + "/hostile.eml",
                   "From: Bank <bank@example.jp>\r\nTo: you@example.jp\r\nSubject: Notice\r\n"
                   "Content-Type: text/html; charset=us-ascii\r\n\r\n"
                   "<html><body onload=\"document.body.innerHTML='RAN'\"><p>Body text</p>"
                   "<img src=\"" + remote + "pixel.gif\">"
                   "<a href=\"http://evil.example/login\">http://bank.example/login</a></body></html>\r\n");
    window->Lists().BuildFolderTree(false);
    ClickStoreFolder(folder);
    ASSERT_EQ(list->List().GetItemCount(), 1);
    ClickRow(list, 0);
    ASSERT_TRUE(WaitForPageWith("Body text")) << PageText();
    EXPECT_EQ(PageText().find("RAN"), std::string::npos);
    EXPECT_EQ(qobject_cast<CSeparator*>(window->GetControl(kContentNoticeId))->GetText(),
              std::string("URLのリンク不一致が発見されました"_sj));
    EXPECT_EQ(ReadFileBytes(log), "");
}

TEST_F(MailListsWindowTest, TheItemMenuCommandsChangeTheStateOfTheSelectedMails)
{
    const std::string dust = window->State().m_paths.m_dustFolder + "/srv1";
    ASSERT_TRUE(CreateDirectories(dust));
    WriteFileBytes(dust + "/read_10000000.eml", StoreMail(1));
    WriteFileBytes(dust + "/unread_00000000.eml", StoreMail(2));
    // A recipient-list entry deleted earlier: it sits in the trash beside the mails.
    const std::string group = window->State().m_paths.m_groupFolder;
    ASSERT_TRUE(CreateDirectories(group));
    WriteFileBytes(group + "/V00000001.vcf",
                   "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Hana\r\nEMAIL;INTERNET:hana@example.jp\r\nEND:VCARD\r\n");
    ASSERT_TRUE(SetHidden(group + "/V00000001.vcf", true));
    // The delay is long: no mail shown here is marked read behind the test's back.
    window->State().m_settings.m_aRead = 3600;
    window->Lists().SetViewMode(1, 0);
    window->Router().DispatchCommand(kCmdRebuildMailList);
    CColorList* trash = mail->MailList(kTrashListId);
    ASSERT_EQ(trash->List().GetItemCount(), 3);
    const MailListColumns* c = mail->Columns(kTrashListId);
    auto rowOf = [&](const std::string& title) {
        for (int r = 0; r < 3; ++r)
            if (GetFileTitleFromPath(mail->GetListItemText(kTrashListId, r)).rfind(title, 0) == 0)
                return r;
        return -1;
    };
    auto trashCell = [&](int row, int column) { return std::string(trash->List().GetItemText(row, column)); };
    const int card = rowOf("V00000001");
    ASSERT_GE(card, 0);
    EXPECT_EQ(trashCell(card, c->subject), "Hana");
    EXPECT_EQ(trash->List().GetImage(card), 8);

    // Unread on the read mail and the card: the mail's name changes, the card stays.
    trash->SelectOnly(rowOf("read_"));
    trash->SetRowSelected(card, true);
    ASSERT_TRUE(window->Router().DispatchCommand(1028));
    EXPECT_TRUE(FileExists(dust + "/read_00000000.eml"));
    EXPECT_FALSE(FileExists(dust + "/read_10000000.eml"));
    const int read = rowOf("read_");
    EXPECT_EQ(mail->GetListItemText(kTrashListId, read), dust + "/read_00000000.eml");
    EXPECT_FALSE(mail->GetItemFlags(kTrashListId, read) & kMailRead);
    EXPECT_EQ(trash->List().GetImage(read), 5);
    EXPECT_EQ(mail->GetListItemText(kTrashListId, card), group + "/V00000001.vcf");

    // Mark 3, then mark 8 advanced by one (wrapping to none), then mark 2 cleared.
    trash->SelectOnly(read);
    ASSERT_TRUE(window->Router().DispatchCommand(20012));
    EXPECT_TRUE(FileExists(dust + "/read_00030000.eml"));
    EXPECT_EQ(trashCell(read, c->mark), std::string("＃"_sj));
    ASSERT_TRUE(window->Router().DispatchCommand(20017));
    EXPECT_EQ(mail->AdvanceSelectedRowsMark(), 1);
    EXPECT_TRUE(FileExists(dust + "/read_00000000.eml"));
    EXPECT_EQ(trashCell(read, c->mark), "");
    ASSERT_TRUE(window->Router().DispatchCommand(20011));
    ASSERT_TRUE(window->Router().DispatchCommand(1042));
    EXPECT_TRUE(FileExists(dust + "/read_00000000.eml"));

    // Read again, and answered: the reply state joins the name and the reply column.
    ASSERT_TRUE(window->Router().DispatchCommand(1018));
    EXPECT_TRUE(FileExists(dust + "/read_10000000.eml"));
    window->State().m_hooks.markMailReplied(dust + "/read_10000000.eml", 1);
    EXPECT_TRUE(FileExists(dust + "/read_11000000.eml"));
    EXPECT_EQ(trashCell(read, c->reply), std::string("→"_sj));

    // The names keep the states: a rebuild finds the same mails in the same states. Timer 2
    // comes back after it only when the settings ask for it.
    window->State().m_settings.m_bpFlag &= ~0x6;
    window->Router().DispatchCommand(kCmdRebuildMailList);
    ASSERT_EQ(trash->List().GetItemCount(), 3);
    EXPECT_EQ(mail->GetListItemText(kTrashListId, rowOf("read_")), dust + "/read_11000000.eml");
    EXPECT_FALSE(window->IsTimerActive(kTimerPeriodic));
    window->State().m_settings.m_bpFlag |= 0x2;
    window->State().m_settings.m_interval = 30;
    window->Router().DispatchCommand(kCmdRebuildMailList);
    EXPECT_TRUE(window->IsTimerActive(kTimerPeriodic));
    window->KillTimer(kTimerPeriodic);
}

TEST_F(MailListsWindowTest, AStoreMailMarkedReadKeepsItsStateInTheFolderListFile)
{
    window->State().m_settings.m_aRead = 3600;
    ClickStoreFolder(inbox);
    ASSERT_EQ(list->List().GetItemCount(), 200);
    EXPECT_EQ(Label(1011), std::string("200 件のアイテムがあります"_sj));
    list->SelectOnly(5);
    const std::string file = mail->GetListItemText(kExternalStoreListId, 5);
    ASSERT_FALSE(mail->GetItemFlags(kExternalStoreListId, 5) & kMailRead);
    ASSERT_TRUE(window->Router().DispatchCommand(1018));
    EXPECT_TRUE(mail->GetItemFlags(kExternalStoreListId, 5) & kMailRead);
    // The store's own file keeps its name.
    EXPECT_EQ(mail->GetListItemText(kExternalStoreListId, 5), file);
    EXPECT_TRUE(FileExists(file));

    // At shut-down the list file takes the changed row.
    window->State().m_hooks.saveOtherListCustomisations();
    AddressListModel saved;
    for (int c = 0; c < list->List().ColumnCount(); ++c)
        saved.AddColumn(list->List().Column(c).caption, 0);
    ASSERT_TRUE(ReadFolderListRows(mail->GetFolderListFilePath(kExternalStoreListId), saved, true, nullptr));
    ASSERT_EQ(saved.GetItemCount(), 200);
    EXPECT_EQ(saved.GetItemText(5, columns->file), list->List().GetItemText(5, columns->file));
    EXPECT_TRUE(MailRowFlags(saved, *columns, 5) & kMailRead);
}

TEST_F(MailListsWindowTest, RebuildingAllListsRefillsThemAndKeepsEveryDustFolder)
{
    const DataFolderPaths& paths = window->State().m_paths;
    for (const std::string& f : {paths.m_dustFolder + "/srv1", paths.m_dustFolder + "/stray",
                                 paths.m_mailRoot + "/Spam/srv1", paths.m_resvFolder, paths.m_sendFolder,
                                 paths.m_ysndFolder})
        ASSERT_TRUE(CreateDirectories(f));
    WriteFileBytes(paths.m_dustFolder + "/srv1/a00_00000000.eml", StoreMail(1));
    // A Dust folder that no received-mail folder is named after keeps its mails.
    const std::string stray = paths.m_dustFolder + "/stray/b00_10000000.eml";
    WriteFileBytes(stray, StoreMail(2));
    WriteFileBytes(paths.m_mailRoot + "/Spam/srv1/c00_00000000.eml", StoreMail(3));
    CMailItem item;
    item.m_subject = "held";
    item.m_from = "me@example.jp";
    item.m_body = "x\r\n";
    const std::string held = paths.m_resvFolder + "/N0001.txt";
    ASSERT_TRUE(WriteMailItemFile(held, held, item, kMailHeldListId));
    const std::string sent = paths.m_sendFolder + "/S0001.txt";
    ASSERT_TRUE(WriteMailItemFile(sent, sent, item, kMailSentListId));
    const std::string draft = paths.m_ysndFolder + "/N0002.txt";
    ASSERT_TRUE(WriteMailItemFile(draft, draft, item, kMailDraftsListId));
    ASSERT_TRUE(SetHidden(draft, true));

    ClickStoreFolder(inbox);
    ASSERT_EQ(list->List().GetItemCount(), 200);
    auto rows = [&](int id) { return mail->MailList(id)->List().GetItemCount(); };

    capture.answer = IDCANCEL;
    mail->OnRebuildMailLists();
    ASSERT_FALSE(capture.messages.empty());
    EXPECT_EQ(capture.messages.back().text, std::string("メールリストの再構築を行いますか？"_sj));
    EXPECT_EQ(rows(kTrashListId), 0);

    capture.answer = IDOK;
    mail->OnRebuildMailLists();
    // Two Dust mails and the deleted draft; the spam mail; one item in each outbox list.
    EXPECT_EQ(rows(kTrashListId), 3);
    EXPECT_EQ(rows(kMailSpamListId), 1);
    EXPECT_EQ(rows(kMailHeldListId), 1);
    EXPECT_EQ(rows(kMailSentListId), 1);
    EXPECT_EQ(rows(kMailDraftsListId), 0);
    EXPECT_EQ(ReadFileBytes(stray), StoreMail(2));
    // The store's list is no part of it, and the view comes back as it was.
    EXPECT_EQ(list->List().GetItemCount(), 200);
    EXPECT_EQ(window->State().m_viewMode, 14);
    EXPECT_FALSE(mail->Busy());
    EXPECT_EQ(mail->Progress(), nullptr);
}

// list.txt is written after the list is shown: a write that fails is still told, on the UI
// thread, and its custom.txt is not written; the list stays as shown.
TEST_F(MailListsWindowTest, AListFileThatCannotBeWrittenIsToldAfterTheListIsShown)
{
    const std::string folder = home.DataHome() + "/Mardolin/Brelvane/Mail/WindowsMail/Inbox";
    // A folder where list.txt should be: the rename over it fails, for root too.
    ASSERT_TRUE(CreateDirectories(folder + "/list.txt/x"));
    capture.messages.clear();
    ClickStoreFolder(inbox);
    ASSERT_EQ(list->List().GetItemCount(), 200);
    mail->WaitForListFiles();
    QCoreApplication::processEvents();
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, SaveFailureText("リストファイルの作成に失敗しました。"_sj, folder + "/list.txt", EISDIR));
    EXPECT_FALSE(FileExists(folder + "/custom.txt"));
    EXPECT_EQ(list->List().GetItemCount(), 200);
}

// list.txt is made on the list-file thread: a list changed (or emptied and filled again)
// after the write was asked for still gives the file the rows as they were when asked.
TEST_F(MailListsWindowTest, AListChangedBeforeItsFileIsMadeIsWrittenAsItWasShown)
{
    // The list-file thread is held at its first list.txt until the list has changed.
    std::promise<void> held, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first{true};
    SetWriteFaultHook([&held, &first, released](WriteStep step, const std::string& path) {
        if (step == WriteStep::Open && path.ends_with("/list.txt") && first.exchange(false)) {
            held.set_value();
            released.wait();
        }
        return true;
    });
    struct Unhook {
        ~Unhook() { SetWriteFaultHook(nullptr); }
    } unhook;
    ClickStoreFolder(inbox);
    ASSERT_EQ(list->List().GetItemCount(), 200);
    held.get_future().wait();

    // A row changed in the shown list, then its file asked for: the file waits behind the
    // first one, and must hold the list as it is now.
    AddressListModel& rows = list->List();
    rows.SetItemText(0, columns->subject, "A subject longer than any before it");
    rows.SetSelected(3, true);
    rows.Changed = 1;
    mail->WriteFolderListFile(kExternalStoreListId);
    const std::string asked = FormatFolderListRows(rows, ListFileLastColumn(kExternalStoreListId, *columns), true);

    // Then the list changes again: cells of the same length (written in place) and of other
    // lengths, and all rows gone, their room filled anew.
    list->TableModel().BeginReset();
    for (int r = 1; r < 200; ++r)
        rows.SetItemText(r, columns->fromAddress, std::string(rows.GetItemText(r, columns->fromAddress).size(), '#'));
    rows.SetItemText(1, columns->subject, "x");
    rows.DeleteAllItems();
    for (int n = 0; n < 200; ++n)
        rows.AppendRow({"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "other"}, 1);
    list->TableModel().EndReset();
    release.set_value();
    mail->WaitForListFiles();
    EXPECT_EQ(ReadFileBytes(home.DataHome() + "/Mardolin/Brelvane/Mail/WindowsMail/Inbox/list.txt"), asked);
}

TEST_F(MailListsWindowTest, TheStoreGroupsMenuReadsEveryStoreFolderAgain)
{
    const std::string sentItems = storeRoot + "/Sent Items";
    ASSERT_TRUE(CreateDirectories(sentItems));
    for (int n = 0; n < 3; ++n)
        WriteFileBytes(sentItems + Format("/{s%d}.eml", n), StoreMail(300 + n));
    window->Lists().BuildFolderTree(false);
    ClickStoreFolder(inbox);
    ASSERT_EQ(list->List().GetItemCount(), 200);
    // Mails arrive behind the lists' backs; the list files still hold the old rows.
    WriteFileBytes(inbox + "/{new}.eml", StoreMail(500));
    WriteFileBytes(sentItems + "/{s9}.eml", StoreMail(501));

    CTreeListCtrl* tree = window->Lists().FolderTree();
    int group = -1;
    for (int r = 0; r < tree->GetItemCount(); ++r)
        if (tree->GetItemInt(r, kTreeColId) == kTreeStoreGroupId)
            group = r;
    ASSERT_GE(group, 0);
    ASSERT_TRUE(test::ChooseInPopupMenu(kCmdRebuildMailList, [&] {
        window->ShowFolderTreeMenu(kTreeStoreGroupId, group, kTreeStoreGroupId, 0, tree->mapToGlobal(QPoint(5, 5)));
    }));

    const std::string mirror = home.DataHome() + "/Mardolin/Brelvane/Mail/WindowsMail";
    mail->WaitForListFiles();
    auto lines = [](const std::string& path) {
        const std::string bytes = ReadFileBytes(path);
        return std::count(bytes.begin(), bytes.end(), '\n');
    };
    EXPECT_EQ(lines(mirror + "/Inbox/list.txt"), 201);
    EXPECT_EQ(lines(mirror + "/Sent Items/list.txt"), 4);
    EXPECT_EQ(window->State().m_viewMode, 14);
    for (int r = 0; r < tree->GetItemCount(); ++r)
        if (tree->GetItemInt(r, kTreeColId) == kTreeStoreFolderId && tree->GetItemTextString(r, kTreeColPath) == sentItems)
            EXPECT_EQ(tree->GetItemTextString(r, kTreeColCount), "4");
}

// The store's rows have their own menus, also while a project's row is selected: the group
// offers its customisation and the reading of its lists, a folder of mails the import.
TEST_F(MailListsWindowTest, StoreRowsRightClickedOpenTheirOwnMenus)
{
    const std::string empty = storeRoot + "/Empty";
    ASSERT_TRUE(CreateDirectories(empty));
    window->Lists().BuildFolderTree(false);
    CTreeListCtrl* tree = window->Lists().FolderTree();
    auto rowOf = [&](int id, const std::string& path) {
        for (int r = 0; r < tree->GetItemCount(); ++r)
            if (tree->GetItemInt(r, kTreeColId) == id && (path.empty() || tree->GetItemTextString(r, kTreeColPath) == path))
                return r;
        return -1;
    };
    const int project = rowOf(21000, {});
    ASSERT_GE(project, 0);
    tree->SelectRow(project);
    auto menuOf = [&](int row) {
        EXPECT_GE(row, 0);
        tree->scrollToItem(tree->topLevelItem(row));
        return test::RightClickMenu(tree, tree->visualItemRect(tree->topLevelItem(row)).center());
    };
    EXPECT_EQ(menuOf(rowOf(kTreeStoreGroupId, {})), (std::vector<int>{1612, 32894, 0, 1616}));
    EXPECT_EQ(menuOf(rowOf(kTreeStoreFolderId, inbox)), (std::vector<int>{6220, 32894, 0, 1616}));
    EXPECT_EQ(menuOf(rowOf(kTreeStoreFolderId, empty)), (std::vector<int>{32894, 0, 1616}));
    EXPECT_EQ(tree->GetSelectedRow(), project);
}

// The store's group row closed by the user is remembered closed at the end of the run.
TEST_F(MailListsWindowTest, TheGroupRowsStateIsKeptAtTheEndOfTheRun)
{
    CTreeListCtrl* tree = window->Lists().FolderTree();
    int group = -1;
    for (int r = 0; r < tree->GetItemCount(); ++r)
        if (tree->GetItemInt(r, kTreeColId) == kTreeStoreGroupId)
            group = r;
    ASSERT_GE(group, 0);
    ASSERT_EQ(window->Lists().GetTreeRowState(kTreeStoreGroupId), 2);
    window->Lists().OnFolderTreeSelect(group);
    ASSERT_EQ(window->Lists().GetTreeRowState(kTreeStoreGroupId), 1);
    ASSERT_EQ(window->Lists().Groups().Find(kTreeStoreGroupId)->state, 2);
    window->close();
    ASSERT_TRUE(window->HasEnded());
    EXPECT_EQ(window->Lists().Groups().Find(kTreeStoreGroupId)->state, 1);
}

TEST_F(MailListsWindowTest, RowsDraggedOutBecomeMailFilesNamedAfterTheirSubjects)
{
    ClickStoreFolder(inbox);
    ASSERT_EQ(list->List().GetItemCount(), 200);
    MainWindowMailFiles* files = window->MailFiles();
    ASSERT_NE(files, nullptr);
    const std::string drop = home.DataHome() + "/drop";
    ASSERT_TRUE(CreateDirectories(drop));
    const std::vector<std::string> mails = files->ExportRowsForDrag(kExternalStoreListId, {3, 4}, drop);
    ASSERT_EQ(mails.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(mails[i], drop + "/" + Cell(3 + i, columns->subject) + ".eml");
        EXPECT_EQ(ReadFileBytes(mails[i]), ReadFileBytes(mail->GetListItemText(kExternalStoreListId, 3 + i)));
    }

    // A held item goes out as a whole mail.
    const std::string resv = window->State().m_paths.m_resvFolder;
    ASSERT_TRUE(CreateDirectories(resv));
    CMailItem item;
    item.m_subject = "held item";
    item.m_from = "me@example.jp";
    item.m_to = "you@example.jp";
    item.m_body = "held_body\r\n";
    ASSERT_TRUE(WriteMailItemFile(resv + "/N0001.txt", resv + "/N0001.txt", item, kMailHeldListId));
    window->Lists().SetViewMode(2, 0);
    ASSERT_EQ(mail->MailList(kMailHeldListId)->List().GetItemCount(), 1);
    const std::vector<std::string> held = files->ExportRowsForDrag(kMailHeldListId, {0}, drop);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0], drop + "/held item.eml");
    const std::string bytes = ReadFileBytes(held[0]);
    EXPECT_NE(bytes.find("Subject: held item\r\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("held_body"), std::string::npos) << bytes;
}

} // namespace
} // namespace brl
