// The attachment-save dialog: rows in reverse order of the field, save with and without a
// selection, copies that lose the execute bit, an overwrite refused, open that refuses
// runnable files and reports a vanished one, the vCard import's counts, and the drag's files.
#include "store/ui/save_attf.h"

#include "controls/ui/desktop_open.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "mail/stored_mail.h"
#include "store/attachment_files.h"
#include "tests/support/test_env.h"

#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace brl {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;

// Drives the attachment-save dialog through its handlers, with real files in a temporary home.
// Attach writes a file and adds its path to the entry's field, Open hands that entry to a dialog
// and points it at the target folder, and Select sets the rows that the next action works on.
// Attachments must therefore be made before Open. Message boxes and URLs for the desktop are
// recorded by the fixture, so a test can check what was said or opened without a user.
class SaveAttfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        attf = JoinPath(home.Root(), "Attf");
        target = JoinPath(home.Root(), "saved");
        ASSERT_TRUE(CreateDirectories(attf));
        ASSERT_TRUE(CreateDirectories(target));
        // The opener is process-wide and holds this fixture, so TearDown has to clear it before
        // the fixture goes away.
        SetUrlOpener([this](const QUrl& url) {
            opened.push_back(url.toLocalFile().toStdString());
            return true;
        });
    }
    void TearDown() override { SetUrlOpener({}); }

    std::string Attach(const std::string& name, const std::string& bytes)
    {
        const std::string path = JoinPath(attf, name);
        WriteFileBytes(path, bytes);
        // Paths are joined with '|' and no leading separator: two calls give "path1|path2".
        entry.m_attachments += (entry.m_attachments.empty() ? "" : "|") + path;
        return path;
    }

    void Open(CSaveAttf& dialog)
    {
        dialog.Entry = &entry;
        // The entry must be set first, as the rows are built from it here. The folder is typed in
        // afterwards so that it stands whatever the dialog filled in.
        dialog.OnInitDialog();
        qobject_cast<QLineEdit*>(dialog.Control(CSaveAttf::kIdFolder))->setText(ToQString(target));
    }

    void Select(CSaveAttf& dialog, std::initializer_list<int> rows)
    {
        // Clears first, because a dialog with a single row starts with it selected and earlier
        // selections would otherwise add up.
        dialog.List()->clearSelection();
        for (int row : rows)
            dialog.List()->topLevelItem(row)->setSelected(true);
    }

    std::string LastMessage() const { return capture.messages.empty() ? "" : capture.messages.back().text; }

    test::TempHome home;
    // Collects the message boxes and replies to them with its answer field.
    test::MessageCapture capture;
    std::string attf, target;
    // Dialogs keep a pointer to this entry, so it has to outlive them.
    CMailEntry entry;
    std::vector<std::string> opened;
};

TEST(AttachmentFiles, FieldRowsAndVcards)
{
    // The field has four pieces, one of them empty; the empty one gives no row and the others come
    // out last to first.
    EXPECT_EQ(AttachmentRows("/a/a.txt|/a/b.pdf||/a/c"), (std::vector<std::string>{"/a/c", "/a/b.pdf", "/a/a.txt"}));
    EXPECT_TRUE(AttachmentRows("").empty());
    // The extension is compared without regard to case.
    EXPECT_TRUE(IsVcardAttachment("/x/card.VCF"));
    EXPECT_FALSE(IsVcardAttachment("/x/card.txt"));
}

TEST_F(SaveAttfTest, RowsAreReversedAndSaveCopiesTheSelectedFiles)
{
    Attach("a.txt", "first");
    const std::string pdf = Attach("b.pdf", "%PDF");
    // The source is made executable, so a copy without the bit proves that saving dropped it.
    ASSERT_TRUE(SetFileMode(pdf, 0755));
    CSaveAttf dialog;
    dialog.importVcard = [](const std::string&) { return true; };
    Open(dialog);
    ASSERT_EQ(dialog.List()->topLevelItemCount(), 2);
    EXPECT_EQ(dialog.List()->topLevelItem(0)->text(0).toStdString(), "b.pdf");
    EXPECT_EQ(dialog.RowPath(1), JoinPath(attf, "a.txt"));
    EXPECT_TRUE(dialog.List()->selectedItems().isEmpty());
    // An import function is set, yet the button stays hidden, as neither attachment is a vCard.
    EXPECT_TRUE(dialog.Control(CSaveAttf::kIdImportVcards)->isHidden());

    // Nothing selected: asked to select, the dialog stays.
    dialog.OnOK();
    EXPECT_EQ(LastMessage(), "項目を選択してください"_sj);
    // Rejected is also the result a QDialog has before it is finished, so here it means that OnOK
    // did not accept.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(FileExists(JoinPath(target, "b.pdf")));

    // The first row is b.pdf; its copy carries no execute bit.
    Select(dialog, {0});
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(ReadFileBytes(JoinPath(target, "b.pdf")), "%PDF");
    EXPECT_FALSE(HasExecuteBit(JoinPath(target, "b.pdf")));
    EXPECT_FALSE(FileExists(JoinPath(target, "a.txt")));
}

TEST_F(SaveAttfTest, ARefusedOverwriteKeepsTheDialogAndTheOldFile)
{
    Attach("a.txt", "new");
    WriteFileBytes(JoinPath(target, "a.txt"), "old");
    CSaveAttf dialog;
    Open(dialog);
    ASSERT_TRUE(dialog.List()->topLevelItem(0)->isSelected()) << "a single row starts selected";
    // Stands for the user declining the overwrite question.
    capture.answer = IDCANCEL;
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(ReadFileBytes(JoinPath(target, "a.txt")), "old");
    EXPECT_NE(LastMessage().find("既に同名のファイルが存在します。"_sj), std::string::npos);
}

// Names that differ only in case are other files on Linux: the parse saves report.txt,
// REPORT.TXT and Report.txt apart, and the dialog copies each under its own name, asking
// nothing.
TEST_F(SaveAttfTest, AttachmentsWhoseNamesDifferInCaseAreSavedApart)
{
    // Fills both the attachment folder and the entry from a stored mail, in place of Attach.
    RenderStoredMail(0x20, test::TestDataDir() + "/mail/corpus/read-names-case-and-length.eml", "", attf, entry);
    CSaveAttf dialog;
    Open(dialog);
    ASSERT_EQ(dialog.List()->topLevelItemCount(), 5);
    dialog.OnSelectAll();
    dialog.OnOK();
    // An overwrite question here would mean that two of the names had been taken for the same
    // file.
    EXPECT_TRUE(capture.messages.empty()) << LastMessage();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    for (const char* name : {"report.txt", "REPORT.TXT", "Report.txt"})
        EXPECT_EQ(ReadFileBytes(JoinPath(target, name)), ReadFileBytes(JoinPath(attf, name))) << name;
    std::vector<std::string> names;
    ASSERT_TRUE(ListDirectory(target, names));
    // As many files as rows: none was merged with or written over another.
    EXPECT_EQ(names.size(), 5u);
}

TEST_F(SaveAttfTest, OpenHandsDocumentsToTheDesktopButNeverRunsAFile)
{
    const std::string doc = Attach("doc.txt", "hello");
    const std::string exe = Attach("setup.exe", "MZ");
    const std::string gone = Attach("gone.txt", "x");
    CSaveAttf dialog;
    Open(dialog);
    // Rows: gone.txt, setup.exe, doc.txt.
    Select(dialog, {2});
    dialog.OnOpen();
    // The desktop gets the path of the attachment itself.
    EXPECT_EQ(opened, std::vector<std::string>{doc});

    Select(dialog, {1});
    dialog.OnOpen();
    // Still the one document from before: the refused file never reached the opener, and the
    // message names it.
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_NE(LastMessage().find("setup.exe"), std::string::npos) << LastMessage();

    // Removed after the dialog was filled, so the row is still there to be opened.
    RemoveFile(gone);
    Select(dialog, {0});
    dialog.OnOpen();
    EXPECT_EQ(LastMessage(), "このファイルは今は存在しません"_sj);
    EXPECT_EQ(opened.size(), 1u);

    // A drag offers the selected files as file URLs.
    Select(dialog, {1, 2});
    // The caller owns the returned object, hence the unique_ptr.
    std::unique_ptr<QMimeData> data(dialog.List()->mimeData(dialog.List()->selectedItems()));
    ASSERT_TRUE(data && data->hasUrls());
    ASSERT_EQ(data->urls().size(), 2);
    // The URLs follow the row order: setup.exe in row 1 comes before doc.txt in row 2.
    EXPECT_EQ(data->urls()[0].toLocalFile().toStdString(), exe);
}

TEST_F(SaveAttfTest, TheVcardImportCountsTheCardsWritten)
{
    const std::string card = Attach("card.VCF", "BEGIN:VCARD\r\nEND:VCARD\r\n");
    Attach("note.txt", "text");
    std::vector<std::string> imported;
    CSaveAttf dialog;
    // Returning true reports a card as written, which is what the final count is made of.
    dialog.importVcard = [&](const std::string& path) {
        imported.push_back(path);
        return true;
    };
    Open(dialog);
    EXPECT_TRUE(dialog.Control(CSaveAttf::kIdImportVcards)->isEnabled());
    EXPECT_FALSE(dialog.Control(CSaveAttf::kIdImportVcards)->isHidden());

    dialog.OnImportVcards();
    EXPECT_EQ(LastMessage(), "項目を選択してください"_sj);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    // Row 0 is note.txt, attached last. With no vCard in the selection the dialog says so but
    // still closes as accepted, unlike the case of an empty selection above.
    Select(dialog, {0});
    dialog.OnImportVcards();
    EXPECT_EQ(LastMessage(), "有効なvCardファイルは存在しませんでした"_sj);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    CSaveAttf again;
    // The copied function still refers to the same imported list, so the last check covers both
    // dialogs.
    again.importVcard = dialog.importVcard;
    Open(again);
    again.OnSelectAll();
    again.OnImportVcards();
    EXPECT_EQ(LastMessage(), "1 件インポートしました"_sj);
    // note.txt was selected as well but was not handed to the import, so the count is 1 and not 2.
    EXPECT_EQ(imported, std::vector<std::string>{card});
}

} // namespace
} // namespace brl
