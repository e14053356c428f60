// Folder lists edited in the real main window, offscreen: the item editor rewrites a mail
// item's sender and subject, writes a hand-made item, changes vCard and Contacts entries, and
// deletes items into the folder's bin or for good; rows pasted from the copy list become
// items. The merge settings dialog, reached by its command, reloads the list with the
// entries it stored.
#include "app/ui/main_window_list_edit.h"

#include "addrlist/address_list_model.h"
#include "addrlist/list_files.h"
#include "addrlist/ui/color_list.h"
#include "addrlist/ui/merge_dialog.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_address_book.h"
#include "app/ui/main_window_list_commands.h"
#include "app/ui/main_window_lists.h"
#include "core/file_helpers.h"
#include "core/project_record.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "platform/system_text.h"
#include "project/list_slots.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/failing_folders.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>

namespace brl {
namespace {

using test::WaitFor;

class FolderListEditWindowTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        StartShown();
        window->State().m_settings.m_brelFlag &= ~0x1;
        project = window->Lists().CurrentProjectLive();
        ASSERT_NE(project, nullptr);
        edit = window->Lists().ListEdit();
        ASSERT_NE(edit, nullptr);
        edit->SetShiftSource([this] { return shift; });
        // The sample list's load has been taken by the window.
        auto* status = qobject_cast<QLabel*>(window->GetControl(6036));
        ASSERT_TRUE(WaitFor([&] {
            AddressListModel* l = window->Lists().CurrentAddressList();
            return l && l->LoadState.load() == kLoadIdle && status->text().endsWith(QStringLiteral(u"件存在します"));
        }));
    }

    // The current project's list becomes the folder with these files.
    void OpenFolder(const std::vector<std::pair<std::string, std::string>>& files)
    {
        ASSERT_TRUE(CreateDirectories(folder));
        for (const auto& [name, bytes] : files)
            test::WriteFileBytes(folder + "/" + name, bytes);
        project->m_file = folder;
        project->m_csv = 0;
        ASSERT_TRUE(Load([&] { window->Lists().OpenProject(project, 1, 0, 0); }));
    }
    // Runs `start` and waits until the window has taken the finished load: its status line
    // shows the count and the load's own selection is made.
    bool Load(const std::function<void()>& start)
    {
        auto* status = qobject_cast<QLabel*>(window->GetControl(6036));
        status->clear();
        start();
        return WaitFor([&] {
            AddressListModel* l = window->Lists().CurrentAddressList();
            return l && l->LoadState.load() == kLoadIdle && status->text().endsWith(QStringLiteral(u"件存在します"));
        });
    }

    AddressListModel& List() { return *window->Lists().CurrentAddressList(); }
    QAbstractButton* Button(int id) { return qobject_cast<QAbstractButton*>(window->GetControl(id)); }
    QLineEdit* Edit(int id) { return qobject_cast<QLineEdit*>(window->GetControl(id)); }
    void Click(int id)
    {
        ASSERT_TRUE(Button(id)->isEnabled()) << id;
        Button(id)->click();
        QCoreApplication::processEvents();
    }
    int RowOf(const std::string& address)
    {
        for (int r = 0; r < List().GetItemCount(); ++r)
            if (List().GetItemText(r, 3) == address)
                return r;
        return -1;
    }
    void Select(const std::string& address)
    {
        const int row = RowOf(address);
        ASSERT_GE(row, 0) << address;
        window->Lists().CurrentSlotList()->SelectOnly(row);
        QCoreApplication::processEvents();
    }
    // As typed over the field's text (Japanese included, which key clicks cannot carry).
    void Type(int id, const QString& text)
    {
        Edit(id)->selectAll();
        Edit(id)->insert(text);
    }
    std::string Read(const std::string& name) { return test::ReadFileBytes(folder + "/" + name); }
    std::vector<std::string> Files()
    {
        std::vector<std::string> names;
        ListDirectory(folder, names, ListFilter::FilesOnly);
        return names;
    }

    CProject* project = nullptr;
    MainWindowListEdit* edit = nullptr;
    bool shift = false;
    std::string folder = home.Root() + "/items";
};

const char kFoldedMail[] = "From: Old Name <old@x.jp>\r\nSubject: first\r\n part\r\nTo: me@x.jp\r\n\r\nbody line\r\n";

TEST_F(FolderListEditWindowTest, TheEditorRewritesAMailItemAndWritesAHandMadeOne)
{
    OpenFolder({{"1.eml", kFoldedMail}});
    Select("old@x.jp");
    Click(kCmdModifyItem);
    EXPECT_EQ(Button(kCmdModifyItem)->text(), QStringLiteral(u"保存"));
    EXPECT_FALSE(Button(kCmdAddItem)->isEnabled());
    EXPECT_FALSE(Edit(6043)->isReadOnly());
    Type(6031, QStringLiteral(u"New Name"));
    Type(6043, QStringLiteral(u"second"));
    Click(kCmdModifyItem);
    EXPECT_EQ(Read("1.eml"), "From: New Name <old@x.jp>\r\nSubject: second\r\nTo: me@x.jp\r\n\r\nbody line\r\n");
    const int row = RowOf("old@x.jp");
    EXPECT_EQ(List().GetItemText(row, 2), "New Name");
    EXPECT_EQ(List().GetItemText(row, 4), "second");

    // A new item: "追加", the fields, then "保存" (here Enter in the address field).
    Click(kCmdAddItem);
    EXPECT_EQ(Button(kCmdAddItem)->text(), QStringLiteral(u"保存"));
    EXPECT_FALSE(Button(kCmdModifyItem)->isEnabled());
    EXPECT_EQ(Edit(6043)->text(), QStringLiteral(u"新しく挿入するアイテムの件名"));
    Type(6031, QStringLiteral(u"山田 花子"));
    Type(6043, QStringLiteral(u"ご挨拶"));
    Type(6033, QStringLiteral(u"hanako@x.jp"));
    window->activateWindow();
    Edit(6033)->setFocus();
    QTest::keyClick(Edit(6033), Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_EQ(Files().size(), 2u);
    const std::string made = Files()[0] == "1.eml" ? Files()[1] : Files()[0];
    EXPECT_TRUE(made.ends_with(".eml")) << made;
    EXPECT_EQ(Read(made).rfind("To: Brelvane Mailer\r\n", 0), 0u);
    const int added = RowOf("hanako@x.jp");
    ASSERT_GE(added, 0);
    EXPECT_TRUE(List().IsSelected(added));
    EXPECT_EQ(Button(kCmdAddItem)->text(), QStringLiteral(u"追加"));

    // Both items read back as the editor left them.
    capture.answer = IDOK;
    ASSERT_TRUE(Load([&] { window->Router().DispatchCommand(kCmdReloadList); }));
    ASSERT_GE(RowOf("hanako@x.jp"), 0);
    EXPECT_EQ(List().GetItemText(RowOf("hanako@x.jp"), 2), "山田 花子"_sj);
    EXPECT_EQ(List().GetItemText(RowOf("hanako@x.jp"), 4), "ご挨拶"_sj);
    EXPECT_EQ(List().GetItemText(RowOf("old@x.jp"), 4), "second");

    // An add without an address is cancelled.
    capture.messages.clear();
    Click(kCmdAddItem);
    Click(kCmdAddItem);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "メールアドレスが指定されていません、追加をキャンセルします。"_sj);
    EXPECT_EQ(Files().size(), 2u);
}

TEST_F(FolderListEditWindowTest, CardAndContactEntriesChangeInTheirFiles)
{
    OpenFolder({{"c.vcf", "BEGIN:VCARD\r\nN:Ann;A\r\nEMAIL:ann@x.jp\r\nEMAIL:ann2@x.jp\r\nEND:VCARD\r\n"},
                {"Eve.contact", "<c:EmailAddressCollection><c:EmailAddress><c:Address>eve@x.jp</c:Address>"
                                "</c:EmailAddress></c:EmailAddressCollection>"}});
    ASSERT_EQ(List().GetItemCount(), 3);

    Select("ann2@x.jp");
    Click(kCmdModifyItem);
    EXPECT_TRUE(Edit(6043)->isReadOnly());   // a card has no subject to change
    Type(6033, QStringLiteral(u"anne@x.jp"));
    Click(kCmdModifyItem);
    EXPECT_EQ(Read("c.vcf"), "BEGIN:VCARD\r\nN:Ann;A\r\nEMAIL:ann@x.jp\r\nEMAIL:anne@x.jp\r\nEND:VCARD\r\n");
    ASSERT_GE(RowOf("anne@x.jp"), 0);

    // The contact takes its new name as its file name, and its new address inside.
    Select("eve@x.jp");
    Click(kCmdModifyItem);
    Type(6031, QStringLiteral(u"Eva"));
    Type(6033, QStringLiteral(u"eva@x.jp"));
    Click(kCmdModifyItem);
    EXPECT_FALSE(FileExists(folder + "/Eve.contact"));
    EXPECT_NE(Read("Eva.contact").find("<c:Address>eva@x.jp</c:Address>"), std::string::npos);
    const int row = RowOf("eva@x.jp");
    ASSERT_GE(row, 0);
    EXPECT_EQ(List().GetItemText(row, 6), folder + "/Eva.contact");

    // A blank address is refused without touching the file.
    capture.messages.clear();
    const std::string card = Read("c.vcf");
    Select("ann@x.jp");
    Click(kCmdModifyItem);
    Type(6033, QStringLiteral(u"  "));
    Click(kCmdModifyItem);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "メールアドレスは空白にはできません"_sj);
    EXPECT_EQ(Read("c.vcf"), card);
}

TEST_F(FolderListEditWindowTest, DeleteHidesItemsForTheBinOrRemovesThemWithShift)
{
    OpenFolder({{"1.eml", kFoldedMail},
                {"2.eml", "From: Two <two@x.jp>\r\nSubject: s\r\n\r\nb\r\n"},
                {"c.vcf", "BEGIN:VCARD\r\nN:Ann\r\nEMAIL:ann@x.jp\r\nEMAIL:ann2@x.jp\r\nEND:VCARD\r\n"}});
    ASSERT_EQ(List().GetItemCount(), 4);
    ASSERT_TRUE(SetModifiedTime(folder + "/1.eml", 1600000000));

    // Without Shift the file stays, hidden, with the time it went into the bin.
    Select("old@x.jp");
    const std::time_t before = std::time(nullptr);
    Click(kCmdDeleteItem);
    EXPECT_TRUE(FileExists(folder + "/1.eml"));
    EXPECT_TRUE(IsHidden(folder + "/1.eml"));
    EXPECT_GE(GetModifiedTime(folder + "/1.eml"), before);
    EXPECT_EQ(RowOf("old@x.jp"), -1);
    EXPECT_TRUE(window->AddressBook()->TrashButtonFull());

    // With Shift, after the question; Cancel keeps it.
    shift = true;
    Select("two@x.jp");
    capture.messages.clear();
    capture.answer = IDCANCEL;
    Click(kCmdDeleteItem);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "選択しているメールを完全削除しますか?"_sj);
    EXPECT_TRUE(FileExists(folder + "/2.eml"));
    capture.answer = IDOK;
    Click(kCmdDeleteItem);
    EXPECT_FALSE(PathExists(folder + "/2.eml"));
    EXPECT_EQ(RowOf("two@x.jp"), -1);

    // One address of a card shared by two rows leaves the card; the other row stays listed.
    shift = false;
    capture.messages.clear();
    Select("ann@x.jp");
    ASSERT_TRUE(Load([&] { Click(kCmdDeleteItem); }));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "vCardファイルからこのアイテムを削除しますか?\nこの操作のやり直しはできません"_sj);
    EXPECT_EQ(Read("c.vcf"), "BEGIN:VCARD\r\nN:Ann\r\nEMAIL:ann2@x.jp\r\nEND:VCARD\r\n");
    EXPECT_EQ(List().GetItemCount(), 1);
    EXPECT_GE(RowOf("ann2@x.jp"), 0);
    EXPECT_FALSE(IsHidden(folder + "/c.vcf"));
}

// A card that cannot be rewritten is named with the system's reason and stays whole.
TEST_F(FolderListEditWindowTest, AnAddressThatCannotLeaveItsCardNamesTheFileAndTheReason)
{
    const std::string card = "BEGIN:VCARD\r\nN:Ann\r\nEMAIL:ann@x.jp\r\nEMAIL:ann2@x.jp\r\nEND:VCARD\r\n";
    OpenFolder({{"c.vcf", card}});
    Select("ann@x.jp");
    test::ReadOnlyFolder readOnly(folder);
    ASSERT_NE(readOnly.Err(), 0) << readOnly.Error();
    capture.messages.clear();
    Click(kCmdDeleteItem);
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(Cp932ToUtf8(capture.messages[1].text),
              Cp932ToUtf8("アイテムの削除に失敗しました。\n"_sj + Utf8ToCp932(folder) + "/c.vcf\n" + ErrnoText(readOnly.Err())));
    EXPECT_EQ(Read("c.vcf"), card);
    EXPECT_GE(RowOf("ann@x.jp"), 0);
}

TEST_F(FolderListEditWindowTest, RowsPastedFromTheCopyListBecomeItems)
{
    OpenFolder({{"1.eml", kFoldedMail}});
    test::WriteFileBytes(GetCopyListPath(0), "Pat\tpat@x.jp\tnote\r\nNobody\t \r\nQuin\tquin@x.jp\r\n");
    window->ListCommands()->PasteListItems(window->Lists().CurrentSlotList()->ListId());
    EXPECT_EQ(Files().size(), 3u);
    ASSERT_GE(RowOf("pat@x.jp"), 0);
    EXPECT_EQ(List().GetItemText(RowOf("pat@x.jp"), 4), "note");
    EXPECT_GE(RowOf("quin@x.jp"), 0);
}

TEST_F(FolderListEditWindowTest, MergeSettingsReloadTheListAndTheSwitchFreesTheEditor)
{
    auto* list = window->Lists().CurrentAddressList();
    const int base = list->GetItemCount();
    const std::string merge = home.Root() + "/more.csv";
    // Merge files are read as the list is: the sample list's first line is its header.
    test::WriteFileBytes(merge, "name,mail\r\nMore One,more1@x.jp\r\nMore Two,more2@x.jp\r\n");
    edit->SetPathChooser([&](int kind, const std::string&, const std::string&) {
        EXPECT_EQ(kind, 3);   // a CSV file to read
        return merge;
    });
    bool switchOff = false;
    edit->SetMergeRunner([&](CMerge& dialog) {
        if (switchOff)
            dialog.ControlAs<QCheckBox>(CMerge::kIdAddedOff)->setChecked(true);
        else
            dialog.ControlAs<QPushButton>(CMerge::kIdBrowseAdded)->click();
        dialog.OnOk();
        return dialog.result();
    });

    ASSERT_TRUE(Load([&] { window->Router().DispatchCommand(kCmdMergeSettings); }));
    EXPECT_EQ(list->GetItemCount(), base + 2);
    EXPECT_EQ(project->m_mpFile[0], merge);
    const std::string ini = test::ReadFileBytes(Cp932ToUtf8(JoinPath(project->m_listSlot->m_folderPath, "Inifile.txt")));
    EXPECT_NE(ini.find("MPFile0=" + merge + "\r\n"), std::string::npos) << ini;

    window->Lists().CurrentSlotList()->SelectOnly(0);
    capture.messages.clear();
    Click(kCmdModifyItem);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "この名簿は変更できません。\n（追加マージされているため）"_sj);

    switchOff = true;
    ASSERT_TRUE(Load([&] { window->Router().DispatchCommand(kCmdMergeSettings); }));
    EXPECT_EQ(list->GetItemCount(), base);
    EXPECT_EQ(project->m_mpFile[0], merge);
    EXPECT_EQ(project->m_mpFileNG, 1);
    window->Lists().CurrentSlotList()->SelectOnly(0);
    QCoreApplication::processEvents();
    Click(kCmdModifyItem);
    EXPECT_EQ(Button(kCmdModifyItem)->text(), QStringLiteral(u"保存"));
}

} // namespace
} // namespace brl
