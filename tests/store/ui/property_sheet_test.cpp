// The mail item property sheet as shown: the pages and their order, the disabled Cancel and
// attachment buttons, the page remembered for the next sheet, the sorted and copied
// addresses, and a scrambled mail handed to the desktop as an unscrambled copy.
#include "store/ui/property_sheet.h"

#include "controls/ui/desktop_open.h"
#include "controls/ui/ui_support.h"
#include "core/clipboard.h"
#include "core/file_helpers.h"
#include "core/scramble.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Builds the property sheet without showing it, drives it through its handlers and reads back the
// text and state of its controls. The clipboard, the URL opener and the data folder are
// process-wide, so the tests put in their own and put the former setting back, or clear the
// opener, before checking what was recorded. This clipboard keeps the last text it was given. The
// first test needs two sheets in turn, because the page left open in one is where the next one
// starts.
class RecordingClipboard : public brl::ClipboardService {
public:
    bool SetText(const std::string& text) override
    {
        last = text;
        return true;
    }
    std::optional<std::string> GetText() override { return last; }
    std::string last;
};

TEST(PropertySheet, MailPagesShowTheEntryAndTheLastPageIsRemembered)
{
    brl::test::TempHome home;
    const std::string path = brl::JoinPath(home.Root(), "m3f_00000000.eml");
    // 10 bytes of subject line, two line breaks of 2 bytes and 4 bytes of body make the 18 shown
    // on the first page.
    brl::test::WriteFileBytes(path, "Subject: s\r\n\r\nbody");
    CMailEntry entry;
    entry.m_filePath = path;
    entry.m_fromAddress = "f@x.jp";
    entry.m_toLine = "To: b@x.jp, a@x.jp";
    entry.m_received = "Received: from a by b";
    {
        // The inner block destroys this sheet before the next one is made.
        CPropery sheet(0);
        sheet.KindText = "k";
        sheet.FilePath = path;
        sheet.Entry = &entry;
        sheet.OnInitDialog();
        QTabWidget* tabs = sheet.Tabs();
        ASSERT_EQ(tabs->count(), 4);
        EXPECT_EQ(tabs->tabText(0), brl::ToQString("ﾒｰﾙのﾌﾟﾛﾊﾟﾃｨ"_sj));
        EXPECT_EQ(tabs->tabText(3), brl::ToQString("経路情報"_sj));
        EXPECT_FALSE(brl::FindControlById(&sheet, 2)->isEnabled());
        EXPECT_FALSE(sheet.PageControl(0, 1069)->isEnabled());
        EXPECT_EQ(sheet.PageText(0, 1036), brl::ToQString("18 バイト"_sj));
        // The header page stops at the empty line, so the body is absent, and the CRLF is shown as
        // a plain newline.
        EXPECT_EQ(sheet.PageText(2, 1020), QStringLiteral("Subject: s\n"));
        // The hosts come from the entry's Received line: first the one after "from", then the one
        // after "by".
        EXPECT_EQ(sheet.PageText(3, 1020), brl::ToQString("送信者　↓\n\na\nb\n"_sj));

        QTreeWidget* list = sheet.AddressList();
        // The first click on the column sorts upwards, giving a, b, f; the second turns it round
        // to f, b, a.
        sheet.OnColumnClick(0);
        EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("a@x.jp"));
        sheet.OnColumnClick(0);
        EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("f@x.jp"));
        RecordingClipboard clipboard;
        // The local clipboard dies with this block, so the former service must be back in place
        // before then.
        brl::ClipboardService* previous = brl::SetClipboardService(&clipboard);
        list->topLevelItem(0)->setSelected(true);
        list->topLevelItem(2)->setSelected(true);
        sheet.CopySelectedAddresses();
        brl::SetClipboardService(previous);
        EXPECT_EQ(clipboard.last, "f@x.jp,a@x.jp");
        tabs->setCurrentIndex(2);
    }
    CPropery next(0);
    next.OnInitDialog();
    EXPECT_EQ(next.Tabs()->currentIndex(), 2);
    // This sheet was given neither a path nor an entry, and still opens, with a notice in place of
    // the header text.
    EXPECT_EQ(next.PageText(2, 1020), brl::ToQString("ヘッダー情報はありません"_sj));
}

TEST(PropertySheet, ScrambledMailOpensAsAnUnscrambledCopy)
{
    brl::test::TempHome home;
    const std::string data = brl::JoinPath(home.Root(), "data");
    ASSERT_TRUE(brl::CreateDirectories(brl::JoinPath(data, "Temp")));
    const std::string previousData = brl::GetDataFolderPath();
    brl::SetDataFolderPath(data);
    // State character 2 "1" marks the file scrambled.
    const std::string path = brl::JoinPath(home.Root(), "m3f_00100000.eml");
    std::string text = "Subject: s\r\n\r\nbody";
    // Scrambles the text in place, so the file on disk does not hold the readable mail.
    ScrambleText(text);
    brl::test::WriteFileBytes(path, text);
    CMailEntry entry;
    std::vector<QUrl> opened;
    // Records the URL and reports success, so no desktop program is started.
    brl::SetUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    CPropery sheet(0);
    sheet.FilePath = path;
    sheet.Entry = &entry;
    sheet.OnInitDialog();
    sheet.OnOpenFile();
    sheet.OnOpenFile();
    // Both settings are undone before the ASSERT below, which would leave the function on failure
    // and let the opener keep a reference to a dead vector.
    brl::SetUrlOpener(nullptr);
    brl::SetDataFolderPath(previousData);
    ASSERT_EQ(opened.size(), 2u);
    // Opening the same mail twice gives two different files.
    EXPECT_NE(opened[0], opened[1]);
    EXPECT_TRUE(opened[0].toLocalFile().endsWith(QStringLiteral(".eml")));
    EXPECT_EQ(brl::test::ReadFileBytes(opened[0].toLocalFile().toStdString()), "Subject: s\r\n\r\nbody");
}

} // namespace
