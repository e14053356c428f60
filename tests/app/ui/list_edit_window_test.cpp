// The address list's item editor and list-file commands in the real main window: rows
// changed, inserted, duplicated, deleted and taken back with the editor's buttons and
// keys, and the list saved over its file.
#include "app/ui/main_window_list_edit.h"

#include "addrlist/address_list_model.h"
#include "addrlist/list_files.h"
#include "addrlist/ui/color_list.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_lists.h"
#include "core/project_record.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/app/app_test_util.h"
#include "tests/app/main_window_test_util.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace brl {
namespace {

using test::WaitFor;

class ListEditWindowTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        StartShown();
        // These tests read filtered lists: a reload takes the default display mode.
        window->State().m_settings.m_brelFlag &= ~0x1;
        project = window->Lists().CurrentProjectLive();
        ASSERT_NE(project, nullptr);
        view = window->Lists().CurrentSlotList();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(WaitForLoad());
        ASSERT_EQ(List().GetItemCount(), 5);   // the sample list; its duplicate is left out
        original = FileBytes();
    }

    // The list loaded and shown: the end of the load selects a row and sets the buttons.
    bool WaitForLoad()
    {
        return WaitFor([&] { return List().LoadState.load() == kLoadIdle && List().GetItemCount() > 0; })
               && test::WaitForListsShown(*window);
    }

    // The list read again from its file, holding `rows` rows and shown.
    bool ReloadTo(int rows)
    {
        window->Router().DispatchCommand(kCmdReloadList);
        if (!WaitFor([&] { return List().LoadState.load() == kLoadIdle && List().GetItemCount() == rows; })) {
            ADD_FAILURE() << "rows after the reload: " << List().GetItemCount();
            return false;
        }
        return test::WaitForListsShown(*window);
    }

    AddressListModel& List() { return view->List(); }
    QAbstractButton* Button(int id) { return qobject_cast<QAbstractButton*>(window->GetControl(id)); }
    QLineEdit* Edit(int id) { return qobject_cast<QLineEdit*>(window->GetControl(id)); }

    void Click(int id)
    {
        QAbstractButton* b = Button(id);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isEnabled()) << id;
        b->click();
        QCoreApplication::processEvents();
    }

    void Select(std::initializer_list<int> rows)
    {
        List().SelectNone();
        for (int r : rows)
            List().SetSelected(r, true);
        view->SyncSelectionFromList();
        QCoreApplication::processEvents();
    }

    // Edits `row` through the form: `typed` goes at the end of its name.
    void AppendToName(int row, const QString& typed)
    {
        Select({row});
        Click(kCmdModifyItem);
        QTest::keyClicks(Edit(6031), typed);
        Click(kCmdModifyItem);
    }

    // The original file with the first row's name ending in `typed` (CP932).
    std::string OriginalWithFirstNameEnding(const std::string& typed) const
    {
        std::string expected = original;
        const std::string oldName = "お客様名１,"_sj;
        expected.replace(expected.find(oldName), oldName.size(), "お客様名１"_sj + typed + ",");
        return expected;
    }

    // The list file's bytes (its path is CP932, the test helpers take UTF-8).
    std::string FileBytes() { return test::ReadFileBytes(Cp932ToUtf8(project->m_file)); }

    std::string Address(int row) { return std::string(List().GetItemText(row, 3)); }

    bool SaveOk()
    {
        capture.messages.clear();
        capture.answer = IDOK;
        window->Router().DispatchCommand(kCmdSaveList);
        return !capture.messages.empty() && capture.messages[0].text == "上書き保存しますか？"_sj &&
               capture.messages.size() == 1;
    }

    CProject* project = nullptr;
    CColorList* view = nullptr;
    std::string original;
};

// The editing session of a user, button by button, saved and compared with the file it
// must give.
TEST_F(ListEditWindowTest, EditsThroughTheEditorAreSavedIntoTheListFile)
{
    // Modify the first row: its name and, through the comment box, its third comment.
    Select({0});
    Click(kCmdModifyItem);
    EXPECT_EQ(Button(kCmdModifyItem)->text(), QStringLiteral(u"保存"));
    EXPECT_FALSE(Button(kCmdDeleteItem)->isEnabled());
    QTest::keyClicks(Edit(6031), QStringLiteral(u"X"));
    auto* comments = qobject_cast<QComboBox*>(window->GetControl(6035));
    ASSERT_NE(comments, nullptr);
    ASSERT_EQ(comments->count(), 3);
    emit comments->activated(2);
    EXPECT_EQ(comments->currentText(), QStringLiteral(u"35"));
    QTest::keyClicks(comments->lineEdit(), QStringLiteral(u"9"));
    Click(kCmdModifyItem);
    EXPECT_EQ(Button(kCmdModifyItem)->text(), QStringLiteral(u"変更"));
    EXPECT_EQ(List().GetItemText(0, 2), "お客様名１X"_sj);
    EXPECT_EQ(List().GetItemText(0, 6), "359");
    EXPECT_EQ(List().GetImage(0), kImageEditedRow);

    // Insert before the third row; Enter in the address field commits.
    Select({2});
    Click(kCmdInsertItem);
    QTest::keyClicks(Edit(6031), QStringLiteral(u"NEW"));
    QTest::keyClicks(Edit(6033), QStringLiteral(u"new@example.jp"));
    window->activateWindow();
    Edit(6033)->setFocus();
    QTest::keyClick(Edit(6033), Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_EQ(Address(2), "new@example.jp");

    // Duplicate the fifth row (sender4): asked with its 1-based number, placed above it.
    Select({4});
    capture.messages.clear();
    Click(kCmdDuplicateItem);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "5 行目を二重化します"_sj);
    ASSERT_EQ(List().GetItemCount(), 7);
    EXPECT_EQ(Address(4), Address(5));

    // Delete two rows in one command; one undo brings both back.
    Select({1, 6});
    Click(kCmdDeleteItem);
    ASSERT_EQ(List().GetItemCount(), 5);
    Click(kCmdUndoItem);
    ASSERT_EQ(List().GetItemCount(), 7);
    EXPECT_EQ(Address(1), "sender2@example.com");
    EXPECT_EQ(Address(6), "sender5@example.com");
    // Ctrl+D deletes the last row for good.
    Select({6});
    window->activateWindow();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return List().GetItemCount() == 6; }));

    // The list file is only written by the save.
    EXPECT_EQ(FileBytes(), original);
    ASSERT_TRUE(SaveOk());
    EXPECT_EQ(FileBytes(), test::ReadFileBytes(test::TestDataDir() + "/addrlist/sample_edited.csv"));
    auto* status = qobject_cast<QLabel*>(window->GetControl(6036));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(FromQString(status->text()), "送信名簿\n"_sj + project->m_file + "\nを上書き保存しました"_sj);
    EXPECT_FALSE(Button(kCmdUndoItem)->isEnabled());

    // Reloaded, the list shows what was saved.
    window->Router().DispatchCommand(kCmdReloadList);
    ASSERT_TRUE(WaitForLoad());
    EXPECT_EQ(List().GetItemCount(), 5);   // the copy of sender4 is a duplicate
    EXPECT_EQ(List().GetItemText(0, 2), "お客様名１X"_sj);
}

// Lines the list hides (the header, a duplicate, a not-send address and an address of a
// removal file) stay in the file; a blank address is refused; a file changed by another
// program is not saved over.
TEST_F(ListEditWindowTest, HiddenLinesStayAndBadSavesAreRefused)
{
    AddNotSendEntry(-1, window->Lists().ColorList(kNotSendListId)->List(), "", "sender3@example.com", false);
    const std::string removal = window->State().m_paths.m_dataFolder + "/removal.csv";
    // Read as the list is: a header row, then name and address.
    test::WriteFileBytes(removal, "name,mail\r\nFive,sender5@example.com\r\n");
    project->m_mmFile[0] = removal;
    ASSERT_TRUE(ReloadTo(3));

    Select({0});
    Click(kCmdModifyItem);
    // An ideographic and a plain space, as an input method would type them.
    Edit(6033)->selectAll();
    Edit(6033)->insert(QStringLiteral(u"\u3000 "));
    Edit(6033)->setModified(true);
    capture.messages.clear();
    Click(kCmdModifyItem);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "メールアドレスは空白にはできません"_sj);
    EXPECT_EQ(Address(0), "sender1@example.com");

    Click(kCmdModifyItem);
    QTest::keyClicks(Edit(6031), QStringLiteral(u"!"));
    Click(kCmdModifyItem);
    ASSERT_TRUE(SaveOk());
    EXPECT_EQ(FileBytes(), OriginalWithFirstNameEnding("!"));

    // Another program writes the file: the next save is refused, the file stays theirs.
    AppendToName(1, QStringLiteral(u"?"));
    test::WriteFileBytes(Cp932ToUtf8(project->m_file), original);
    capture.messages.clear();
    window->Router().DispatchCommand(kCmdSaveList);
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_NE(capture.messages[1].text.find("外部で変更がありました"_sj), std::string::npos);
    EXPECT_EQ(FileBytes(), original);
    EXPECT_TRUE(Button(kCmdUndoItem)->isEnabled());

    // The reload asks before the edits go.
    capture.messages.clear();
    capture.answer = IDCANCEL;
    window->Router().DispatchCommand(kCmdReloadList);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "この名簿は変更されています。変更を取り消していいですか？"_sj);
    EXPECT_FALSE(List().UndoList.empty());
}

// A list written in UTF-8, edited in the window and saved, stays UTF-8: the edited row is
// converted, every other line keeps its bytes, a character Shift-JIS lacks included.
TEST_F(ListEditWindowTest, AUtf8ListIsSavedInUtf8WithItsOtherLinesUntouched)
{
    const std::string utf8 = Cp932ToUtf8(original) + "𠮷野,yoshino@example.com\r\n";
    test::WriteFileBytes(Cp932ToUtf8(project->m_file), utf8);
    ASSERT_TRUE(ReloadTo(6));
    AppendToName(0, QStringLiteral(u"!"));
    ASSERT_TRUE(SaveOk());
    std::string expected = utf8;
    const std::string oldName = "お客様名１,";
    expected.replace(expected.find(oldName), oldName.size(), "お客様名１!,");
    EXPECT_EQ(FileBytes(), expected);
}

// A row edited in the window whose note, unchanged, is quoted, and whose quotes the TAB reading
// of the list pairs with a quote left open on the line above: saved, the note keeps its quotes,
// and the list opens again with every row and no word of lines left out.
TEST_F(ListEditWindowTest, ARowEditedBesideAQuoteOfAnotherReadingOpensAgainWithEveryRow)
{
    project->m_tIndx = 0;
    const std::string file = "A,a@x.jp,m\t\"n,,\r\nB,b@x.jp,\"~\",,\r\nC,c@x.jp,,,d\"\r\n";
    test::WriteFileBytes(Cp932ToUtf8(project->m_file), file);
    ASSERT_TRUE(ReloadTo(3));
    AppendToName(1, QStringLiteral(u"!"));
    ASSERT_TRUE(SaveOk());
    std::string expected = file;
    expected.replace(expected.find("B,"), 2, "B!,");
    EXPECT_EQ(FileBytes(), expected);

    capture.messages.clear();
    ASSERT_TRUE(ReloadTo(3));
    EXPECT_TRUE(capture.messages.empty()) << Cp932ToUtf8(capture.messages[0].text);
    EXPECT_EQ(Address(2), "c@x.jp");
    EXPECT_EQ(List().GetItemText(1, 2), "B!");
}

// A save that cannot renew its copy back.csv (a full disk) says so at once, naming back.csv and
// the cause; the list file holds the edit, and the next save is refused rather than written
// from a copy that no longer matches.
TEST_F(ListEditWindowTest, ASaveThatCannotRenewBackCsvSaysSoAtOnce)
{
    AppendToName(0, QStringLiteral(u"!"));
    const WriteFaultHook previous = SetWriteFaultHook(
        [](WriteStep step, const std::string& path) { return !(step == WriteStep::Write && path.ends_with("back.csv")); });
    capture.messages.clear();
    capture.answer = IDOK;
    window->Router().DispatchCommand(kCmdSaveList);
    SetWriteFaultHook(previous);
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_NE(capture.messages[1].text.find(FileErrorText(JoinPath(List().ListFolder, "back.csv"), EIO)),
              std::string::npos)
        << Cp932ToUtf8(capture.messages[1].text);
    const std::string expected = OriginalWithFirstNameEnding("!");
    EXPECT_EQ(FileBytes(), expected);

    AppendToName(1, QStringLiteral(u"?"));
    capture.messages.clear();
    window->Router().DispatchCommand(kCmdSaveList);
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_NE(capture.messages[1].text.find("back.csv"), std::string::npos);
    EXPECT_NE(capture.messages[1].text.find("再読み込み"_sj), std::string::npos);
    EXPECT_EQ(FileBytes(), expected);
}

// A list without a header whose rows hold names of bytes that begin as a byte-order mark
// (a UTF-16 one, FF FE, and a UTF-8 one, EF BB BF), as files from other programs do: once
// the first row is deleted through the window and the list saved, the file begins with such
// a row, and opened again it still holds every row with its bytes; so does the file older
// versions wrote, which began with those bytes unquoted.
TEST_F(ListEditWindowTest, ARowOfMarkBytesThatComesFirstIsReadBackAfterTheSave)
{
    project->m_tIndx = 0;
    test::WriteFileBytes(Cp932ToUtf8(project->m_file), std::string("お客様名１,one@example.jp,,,\r\n"_sj) +
                                                           "\xFF\xFEX,two@example.jp,,,\r\n"
                                                           "\xEF\xBB\xBFY,three@example.jp,,,\r\n" +
                                                           "佐藤,four@example.jp,,,\r\n"_sj);
    ASSERT_TRUE(ReloadTo(4));

    Select({0});
    Click(kCmdDeleteItem);
    AppendToName(2, QStringLiteral(u"!"));
    ASSERT_TRUE(SaveOk());
    EXPECT_EQ(FileBytes(), std::string("\"\xFF\xFEX\",two@example.jp,,,\r\n"
                                       "\xEF\xBB\xBFY,three@example.jp,,,\r\n") +
                               "佐藤!,four@example.jp,,,\r\n"_sj);

    capture.messages.clear();
    ASSERT_TRUE(ReloadTo(3));
    EXPECT_TRUE(capture.messages.empty()) << Cp932ToUtf8(capture.messages[0].text);
    const std::vector<std::pair<std::string, std::string>> rows{
        {"\xFF\xFEX", "two@example.jp"}, {"\xEF\xBB\xBFY", "three@example.jp"}, {"佐藤!"_sj, "four@example.jp"}};
    auto expectRows = [&] {
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(List().GetItemText(r, 2), rows[static_cast<std::size_t>(r)].first) << r;
            EXPECT_EQ(Address(r), rows[static_cast<std::size_t>(r)].second) << r;
        }
    };
    expectRows();

    // The same list as older versions saved it, the first cell unquoted, opens as well.
    std::string older = FileBytes();
    older.replace(0, 5, "\xFF\xFEX");
    test::WriteFileBytes(Cp932ToUtf8(project->m_file), older);
    ASSERT_TRUE(ReloadTo(3));
    EXPECT_TRUE(capture.messages.empty()) << Cp932ToUtf8(capture.messages[0].text);
    expectRows();
}

// A list most of whose lines are rows of TAB, loaded as a comma list, its names edited through
// the form: where the lines the user did not touch decide that the next load takes the file
// for a TAB list whatever form the edited cells take, the save writes every edit and says so.
TEST_F(ListEditWindowTest, ASaveTheNextLoadWouldTakeForAnotherSeparatorSaysSo)
{
    project->m_tIndx = 0;
    project->m_uniq = 0;
    project->m_csvCol = 0;
    project->m_csvItem = -1;
    project->m_nsnd = 0;
    project->m_listCond = 0;
    test::WriteFileBytes(Cp932ToUtf8(project->m_file),
                         test::ReadFileBytes(test::TestDataDir() + "/addrlist/rebuilt_saves/edited-03814-utf-8-sig-t-mix.c"));
    ASSERT_TRUE(ReloadTo(7));
    for (const int row : {0, 2, 4, 6})
        AppendToName(row, QStringLiteral(u" add"));
    capture.messages.clear();
    capture.answer = IDOK;
    window->Router().DispatchCommand(kCmdSaveList);
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].text, "上書き保存しますか？"_sj);
    EXPECT_NE(capture.messages[1].text.find("次に読み込むときはTABで区切られた名簿と判断されて読み込まれません"_sj), std::string::npos)
        << Cp932ToUtf8(capture.messages[1].text);
    const std::string saved = FileBytes();
    int edits = 0;
    for (std::size_t at = saved.find(" add"); at != std::string::npos; at = saved.find(" add", at + 1))
        ++edits;
    EXPECT_EQ(edits, 4) << saved;
}

// Save as: the new file gets the edits; answering Cancel to the rebinding leaves the list
// on its old file with its edits, OK binds it to the new one. A new list starts empty.
TEST_F(ListEditWindowTest, SaveAsAndNewList)
{
    MainWindowListEdit& edit = *window->Lists().ListEdit();
    const std::string folder = window->State().m_paths.m_dataFolder;
    std::string chosen = folder + "/copy.csv";
    edit.SetPathChooser([&](int, const std::string&, const std::string&) { return chosen; });

    AppendToName(0, QStringLiteral(u"X"));
    const std::string oldFile = project->m_file;

    capture.messages.clear();
    capture.answer = IDCANCEL;
    window->Router().DispatchCommand(kCmdSaveListAs);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "名簿を保存したファイルに変更しますか？"_sj);
    EXPECT_NE(test::ReadFileBytes(chosen).find("お客様名１X,"_sj), std::string::npos);
    EXPECT_EQ(project->m_file, oldFile);
    EXPECT_EQ(FileBytes(), original);
    EXPECT_FALSE(List().UndoList.empty());

    // The same name again: asked before it is overwritten; OK binds the list to it.
    capture.messages.clear();
    capture.answer = IDOK;
    window->Router().DispatchCommand(kCmdSaveListAs);
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].text, "同一ファイルが存在します。上書きしますか？"_sj);
    EXPECT_EQ(project->m_file, chosen);
    ASSERT_TRUE(WaitForLoad());
    EXPECT_TRUE(List().UndoList.empty());
    EXPECT_EQ(List().GetItemText(0, 2), "お客様名１X"_sj);

    // A new list: an existing name is refused, a new one is created empty and opened.
    capture.messages.clear();
    window->Router().DispatchCommand(kCmdNewList);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "このファイルは既に存在します。"_sj);
    chosen = folder + "/new.csv";
    window->Router().DispatchCommand(kCmdNewList);
    EXPECT_EQ(project->m_file, chosen);
    EXPECT_TRUE(FileExists(chosen));
    ASSERT_TRUE(WaitFor([&] { return List().LoadState.load() == kLoadIdle; }));
    ASSERT_TRUE(test::WaitForListsShown(*window));
    EXPECT_EQ(List().GetItemCount(), 0);
    Click(kCmdAddItem);
    QTest::keyClicks(Edit(6033), QStringLiteral(u"first@example.jp"));
    Click(kCmdModifyItem);
    ASSERT_TRUE(SaveOk());
    EXPECT_EQ(test::ReadFileBytes(chosen), ",first@example.jp,,,\r\n");   // the project puts the name first
}

// The default display mode is the settings bit: 7009 turns it over, a reloaded list takes
// it, and it is still there when the program starts again.
TEST_F(ListEditWindowTest, DefaultDisplayModeLastsInTheSettings)
{
    const int before = window->State().m_settings.m_brelFlag & 0x1;
    capture.messages.clear();
    window->Router().DispatchCommand(kCmdDefaultDisplayMode);
    ASSERT_EQ(capture.messages.size(), 1u);
    const std::string shown = before ? "⇒フィルタリング結果を表示するモード"_sj : "⇒全件を表示するモード"_sj;
    EXPECT_NE(capture.messages[0].text.find(shown), std::string::npos);
    EXPECT_EQ(window->State().m_settings.m_brelFlag & 0x1, before ^ 0x1);

    window->Router().DispatchCommand(kCmdReloadList);
    ASSERT_TRUE(WaitForLoad());
    EXPECT_EQ(List().ShowAllMode, before ^ 0x1);

    const std::string ini = JoinPath(window->State().m_paths.m_dataFolder, "Ini.txt");
    window->close();
    ASSERT_TRUE(window->HasEnded());
    EXPECT_EQ(std::stoi(test::IniValue(ini, "BrelFlag")) & 0x1, before ^ 0x1);
}

} // namespace
} // namespace brl
