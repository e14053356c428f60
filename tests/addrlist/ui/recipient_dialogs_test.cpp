// The address book's edit dialogs, offscreen: entries added and changed as vCard files and
// rows of the recipient list, their refusals, and group lists created and renamed.
#include "addrlist/ui/recipient_dialogs.h"

#include "addrlist/address_book.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/addrlist/recipient_table_list.h"
#include "tests/support/sjis_signs.h"
#include "tests/support/test_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace brl {
namespace {

// Exercises two address book dialogs by filling their controls and reading back the files they
// leave in a temporary folder. CMeiboAdd turns its fields into a vCard file and a row of the
// TableList, or, for a group member, into result fields without a file; CMakeList creates or
// renames a text file holding a header, members and a note. Fixtures set the dialogs' public
// fields, and some tests add more before they call OnInitDialog, which loads the controls. Strings
// are held in CP932, and Q turns them into Qt text for the controls.
QString Q(const std::string& sj) { return ToQString(sj); }

class MeiboAddTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CreateDirectories(folder)); }

    // Leaves OnInitDialog to the test, which may first set EntryRecord, onAdded or the member
    // fields.
    std::unique_ptr<CMeiboAdd> Dialog(int mode)
    {
        auto d = std::make_unique<CMeiboAdd>(nullptr);
        d->Mode = mode;
        d->servers = {"main", "sub"};
        d->firstServer = "main";
        d->recipients = &list;
        return d;
    }
    void Type(CMeiboAdd& d, int id, const std::string& text) { d.ControlAs<QLineEdit>(id)->setText(Q(text)); }
    std::vector<std::string> Files()
    {
        std::vector<std::string> names;
        ListDirectory(folder, names, ListFilter::FilesOnly, "*.vcf");
        std::sort(names.begin(), names.end());
        return names;
    }

    // The order matters: folder is built from home and list from folder.
    test::TempHome home;
    test::MessageCapture capture;
    std::string folder = home.Root() + "/Group";
    TableList list{folder};
};

TEST_F(MeiboAddTest, AnEntryWithOnlyAnAddressBecomesAVcardNamedAfterItsAddress)
{
    auto d = Dialog(CMeiboAdd::kAddEntry);
    d->OnInitDialog();
    EXPECT_EQ(d->ControlAs<QLabel>(CMeiboAdd::kIdTitle)->text(), QStringLiteral(u"宛先リスト項目の追加"));
    // isHidden is asked instead of isVisible, as the dialog is not shown and so nothing in it is
    // visible.
    EXPECT_FALSE(d->Control(CMeiboAdd::kIdNoteGroup)->isHidden());
    Type(*d, CMeiboAdd::kIdAddress, "a@b.jp");
    Type(*d, CMeiboAdd::kIdRecipientName, "山田様"_sj);
    // The preview follows the text fields at once: name and address in angle brackets, or the bare
    // address when the name is empty.
    EXPECT_EQ(d->ControlAs<QLabel>(CMeiboAdd::kIdPreview)->text(), QStringLiteral(u"山田様<a@b.jp>"));
    Type(*d, CMeiboAdd::kIdRecipientName, "");
    EXPECT_EQ(d->ControlAs<QLabel>(CMeiboAdd::kIdPreview)->text(), QStringLiteral(u"a@b.jp"));
    d->ControlAs<QComboBox>(CMeiboAdd::kIdServer)->setCurrentIndex(1);
    d->ControlAs<QPlainTextEdit>(CMeiboAdd::kIdNote)->setPlainText(QStringLiteral(u"a\nb"));

    d->ControlAs<QPushButton>(1)->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    ASSERT_EQ(Files(), std::vector<std::string>{"V00000000.vcf"});
    CContactRecord read;
    read.m_path = folder + "/V00000000.vcf";
    ASSERT_TRUE(ReadVcardFile(read));
    // With the identifier left blank, the address serves as display name and family name.
    EXPECT_EQ(read.m_displayName, "a@b.jp");
    EXPECT_EQ(read.m_familyName, "a@b.jp");
    EXPECT_EQ(read.m_mailAddress, "a@b.jp");
    EXPECT_EQ(read.m_server, "sub");
    // Qt gives line ends as LF; the record holds them as CR LF.
    EXPECT_EQ(read.m_note, "a\r\nb");
    EXPECT_EQ(read.m_foreign, 0);
    ASSERT_EQ(list.RowCount(), 1);
    EXPECT_EQ(list.Cell(0, RecipientColumn::FileName), "V00000000.vcf");
    EXPECT_EQ(list.selected, 0);
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(MeiboAddTest, AddWritesOnceUntilTheFieldsChangeAndEveryChangeIsANewEntry)
{
    int added = 0;
    auto d = Dialog(CMeiboAdd::kAddEntry);
    d->onAdded = [&] { ++added; };
    d->OnInitDialog();
    Type(*d, CMeiboAdd::kIdIdentifier, "山田 太郎"_sj);
    Type(*d, CMeiboAdd::kIdAddress, "t@x.jp");
    d->ControlAs<QPushButton>(CMeiboAdd::kIdAdd)->click();
    // Nothing has changed since the first click, so no second file is written. onAdded still runs:
    // three clicks give 3 calls but two files.
    d->ControlAs<QPushButton>(CMeiboAdd::kIdAdd)->click();
    EXPECT_EQ(Files().size(), 1u);
    Type(*d, CMeiboAdd::kIdAddress, "u@x.jp");
    d->ControlAs<QPushButton>(CMeiboAdd::kIdAdd)->click();
    EXPECT_EQ(Files(), (std::vector<std::string>{"V00000000.vcf", "V00000001.vcf"}));
    EXPECT_EQ(added, 3);
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.Cell(0, RecipientColumn::Name), "山田 太郎"_sj);
    EXPECT_EQ(list.Cell(1, RecipientColumn::Address), "u@x.jp");
}

TEST_F(MeiboAddTest, ChangingAnEntryRewritesItsOwnFileAndAnUntouchedOneNothing)
{
    CContactRecord entry;
    InitContactRecord(entry, "main");
    entry.m_flags = kContactNew;
    entry.m_familyName = "山田"_sj;
    entry.m_givenName = "太郎"_sj;
    entry.m_mailAddress = "old@x.jp";
    entry.m_recipientName = "様"_sj;
    entry.m_note = "n1\r\nn2";
    // Writes the file, sets m_path and adds the row, so the dialogs below start from a stored
    // entry.
    ASSERT_EQ(WriteVcardFile(entry, folder, &list), 1);
    const std::string before = test::ReadFileBytes(entry.m_path);
    // An old fixed time makes a rewrite visible even if the bytes came out the same.
    ASSERT_TRUE(SetModifiedTime(entry.m_path, 1000000000));

    auto untouched = Dialog(CMeiboAdd::kChangeEntry);
    untouched->EntryRecord = &entry;
    untouched->OnInitDialog();
    EXPECT_TRUE(untouched->Control(CMeiboAdd::kIdAdd)->isHidden());
    EXPECT_EQ(untouched->ControlAs<QLineEdit>(CMeiboAdd::kIdIdentifier)->text(), QStringLiteral(u"山田 太郎"));
    EXPECT_TRUE(untouched->SaveEntry());
    EXPECT_EQ(GetModifiedTime(entry.m_path), 1000000000);

    auto change = Dialog(CMeiboAdd::kChangeEntry);
    change->EntryRecord = &entry;
    change->OnInitDialog();
    Type(*change, CMeiboAdd::kIdAddress, "new@x.jp");
    EXPECT_TRUE(change->SaveEntry());
    // The changed entry goes back to the path held in its record and does not take a new number.
    EXPECT_EQ(Files(), std::vector<std::string>{"V00000000.vcf"});
    const std::string after = test::ReadFileBytes(entry.m_path);
    EXPECT_NE(after.find("EMAIL;INTERNET,PREF:new@x.jp\r\n"), std::string::npos);
    // The line end inside the note becomes =0D=0A, followed by a soft line break, so n2 starts a
    // new line in the file.
    EXPECT_NE(after.find("NOTE;ENCODING=QUOTED-PRINTABLE:n1=0D=0A=\r\nn2\r\n"), std::string::npos);
    EXPECT_NE(before, after);
    ASSERT_EQ(list.RowCount(), 1);
    EXPECT_EQ(list.Cell(0, RecipientColumn::Address), "new@x.jp");
}

TEST_F(MeiboAddTest, RefusalsKeepTheDialogOpen)
{
    auto empty = Dialog(CMeiboAdd::kAddEntry);
    empty->OnInitDialog();
    Type(*empty, CMeiboAdd::kIdIdentifier, "name");
    EXPECT_FALSE(empty->SaveEntry());
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "メールアドレスは必須です"_sj);

    // A member of a group list: its address may not stand in another row; its own row is fine.
    capture.messages.clear();
    auto member = Dialog(CMeiboAdd::kChangeMember);
    member->OldMailAddress = "a@x.jp";
    member->memberAddresses = {"a@x.jp", "b@x.jp"};
    member->EditedRow = 0;
    member->OnInitDialog();
    EXPECT_EQ(member->ControlAs<QLabel>(CMeiboAdd::kIdTitle)->text(), QStringLiteral(u"ｸﾞﾙｰﾌﾟﾘｽﾄ内ｱｲﾃﾑの変更"));
    EXPECT_FALSE(member->Control(CMeiboAdd::kIdServer)->isEnabled());
    EXPECT_TRUE(member->Control(CMeiboAdd::kIdNoteGroup)->isHidden());
    Type(*member, CMeiboAdd::kIdAddress, "b@x.jp");
    EXPECT_FALSE(member->SaveEntry());
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "このメールアドレスは既に存在します"_sj);
    Type(*member, CMeiboAdd::kIdAddress, "c@x.jp");
    EXPECT_TRUE(member->SaveEntry());
    EXPECT_EQ(member->MailAddress, "c@x.jp");
    EXPECT_TRUE(Files().empty());   // the caller writes the member
}

class MakeListTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CreateDirectories(folder)); }

    std::unique_ptr<CMakeList> Dialog()
    {
        auto d = std::make_unique<CMakeList>(nullptr);
        d->folder = folder;
        d->servers = {"main", "sub"};
        d->OldServer = "sub";
        d->selectedMemberLines = [] {
            return std::vector<GroupMember>{{"", "a@x.jp", "A"}, {"", "b@x.jp", ""}};
        };
        return d;
    }
    // Sets name and note before OnOK; without a note argument the note box is emptied, even one
    // loaded from an existing list.
    void Ok(CMakeList& d, const std::string& name, const std::string& note = {})
    {
        d.ControlAs<QLineEdit>(CMakeList::kIdName)->setText(ToQString(name));
        d.ControlAs<QPlainTextEdit>(CMakeList::kIdNote)->setPlainText(ToQString(note));
        d.OnOK();
    }

    test::TempHome home;
    test::MessageCapture capture;
    std::string folder = home.Root() + "/Group";
};

TEST_F(MakeListTest, ANewGroupListHoldsTheSelectedRecipientsAndTheNote)
{
    auto d = Dialog();
    d->OnInitDialog();
    EXPECT_TRUE(d->ControlAs<QCheckBox>(CMakeList::kIdAddSelected)->isChecked());
    Ok(*d, "友人"_sj, "x\ny");
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->ListPath, folder + "/" + "友人.txt"_sj);
    // The header starts with the member count, 2, and ends with the server. Members follow as
    // tab-led lines of address and name, then an empty line and the note with CR LF. ListPath is
    // CP932, so it is converted to UTF-8 for reading the file.
    EXPECT_EQ(test::ReadFileBytes(Cp932ToUtf8(d->ListPath)),
              "2 0 -1 0 sub\r\n\ta@x.jp\tA\r\n\tb@x.jp\t\r\n\r\nx\r\ny");
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(MakeListTest, NamesThatAreTakenEmptyOrNotAFileNameAreRefusedBeforeAnyFileIsTouched)
{
    test::WriteFileBytes(Cp932ToUtf8(folder + "/taken.txt"), "1 0 -1 0 s\r\n\tt@x.jp\t\r\n");
    // 表 ends in the byte 0x5C, which is also the code of a backslash. Followed by a true backslash
    // the name must still be refused, so a check has to skip the former without losing the latter.
    const struct {
        std::string name;
        std::string message;
    } cases[] = {
        {"", "グループリスト名を指定してください"_sj},
        {"taken", "このグループリストは既に存在します。新しいグループリスト名を指定してください"_sj},
        {"../out", "このグループリストの作成に失敗しました。不正な文字が含まれているかも知れません"_sj},
        {"a\\b", "このグループリストの作成に失敗しました。不正な文字が含まれているかも知れません"_sj},
        {"一覧表\\b"_sj, "このグループリストの作成に失敗しました。不正な文字が含まれているかも知れません"_sj},
        {"..", "このグループリストの作成に失敗しました。不正な文字が含まれているかも知れません"_sj},
        {".", "このグループリストの作成に失敗しました。不正な文字が含まれているかも知れません"_sj},
    };
    for (const auto& c : cases) {
        capture.messages.clear();
        auto d = Dialog();
        d->OnInitDialog();
        Ok(*d, c.name);
        EXPECT_NE(d->result(), QDialog::Accepted) << c.name;
        ASSERT_EQ(capture.messages.size(), 1u) << c.name;
        EXPECT_EQ(capture.messages[0].text, c.message) << c.name;
    }
    // Compares the whole folder, since a refused name must leave no file; the two paths above it
    // would show a name that climbed out.
    std::vector<std::string> names;
    ListDirectory(folder, names, ListFilter::FilesOnly);
    EXPECT_EQ(names, std::vector<std::string>{"taken.txt"});
    EXPECT_FALSE(PathExists(home.Root() + "/out.txt"));
    EXPECT_FALSE(PathExists(home.Root() + "/...txt"));
    EXPECT_EQ(test::ReadFileBytes(Cp932ToUtf8(folder + "/taken.txt")), "1 0 -1 0 s\r\n\tt@x.jp\t\r\n");
}

// A name is refused for a backslash of its own only: 表, ソ, 十 and every other character whose
// second byte is 0x5C make a group list of that name.
TEST_F(MakeListTest, NamesWithABackslashSecondByteMakeTheirList)
{
    for (const std::string& ch : test::SjisCharsWithAsciiTrail('\\')) {
        // Puts the character last, so its 0x5C byte stands directly before the .txt that is added.
        const std::string name = "取引先一覧"_sj + ch;
        auto d = Dialog();
        d->OnInitDialog();
        Ok(*d, name);
        EXPECT_EQ(d->result(), QDialog::Accepted) << testing::PrintToString(ch);
        // Some CP932 characters have two codes, and conversion to Unicode and back settles on one;
        // the expected path goes the same way.
        EXPECT_EQ(d->ListPath, folder + "/" + FromQString(ToQString(name)) + ".txt");
        EXPECT_TRUE(PathExists(d->ListPath)) << testing::PrintToString(ch);
    }
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(MakeListTest, ARenameMovesTheFileAndANewNoteRewritesItsHeader)
{
    const std::string old = folder + "/old.txt";
    // The header says 9 members but there is one line, so the rewrite must count again: 9 4 2 0
    // becomes 1 4 2 0.
    test::WriteFileBytes(old, "9 4 2 0 sub\r\n\ta@x.jp\tA\r\n");
    test::WriteFileBytes(folder + "/other.txt", "0 0 -1 0 sub\r\n");

    auto clash = Dialog();
    clash->ChangeMode = 1;
    clash->OldName = "old";
    clash->ListPath = old;
    clash->OnInitDialog();
    EXPECT_TRUE(clash->Control(CMakeList::kIdAddSelected)->isHidden());
    EXPECT_EQ(clash->windowTitle(), QStringLiteral(u"グループリストの変更"));
    Ok(*clash, "other");
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_TRUE(PathExists(old));

    auto d = Dialog();
    d->ChangeMode = 1;
    d->OldName = "old";
    // ListPath goes in as the old path and comes out as the new one after the rename.
    d->ListPath = old;
    d->OnInitDialog();
    Ok(*d, "new", "note");
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_FALSE(PathExists(old));
    EXPECT_EQ(d->ListPath, folder + "/new.txt");
    // The member count is the lines', the use count and mark stay.
    EXPECT_EQ(test::ReadFileBytes(folder + "/new.txt"), "1 4 2 0 sub\r\n\ta@x.jp\tA\r\n\r\nnote");
}

} // namespace
} // namespace brl
