// The settings pages on their own, offscreen: what each shows from the settings, what its
// OK writes back, and what it refuses.
#include "app/ui/settings_pages.h"

#include "app/ui/server_change.h"
#include "core/signature_files.h"
#include "core/startup_password.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/sjis_literal.h"
#include "store/data_folders.h"
#include "tests/support/test_env.h"
#include "webdir/web_search_bases.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace brl {
namespace {

// Fixture for pages opened without the dialog around them. State, memory and context live in the
// fixture, so a test can set values before a page opens and read them after its OnOK. Member order
// matters: context and settings refer to state and memory, so they are declared after them.
class SettingsPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder paths are set and the folders created before any page opens, because the
        // tests read and write signature files and the style value in them.
        state->m_paths = DefaultDataFolderPaths();
        CreateDataFolders(state->m_paths);
    }

    // Builds the page and runs OnInitDialog, the step that fills its controls. Settings must
    // therefore be in place before Open is called, and each test calls OnOK itself since there is
    // no dialog to do it.
    template <typename Page>
    std::unique_ptr<Page> Open()
    {
        auto page = std::make_unique<Page>(context, nullptr);
        page->OnInitDialog();
        return page;
    }

    // QAbstractButton is the common base of check boxes and radio buttons, so one helper serves
    // both.
    bool Checked(CSettingsPage& page, int id) { return page.ControlAs<QAbstractButton>(id)->isChecked(); }
    void Check(CSettingsPage& page, int id, bool on) { page.ControlAs<QAbstractButton>(id)->setChecked(on); }

    test::TempHome home;
    // Message boxes are recorded and answered with IDOK, so a refusal can be checked by its text
    // without anyone at the screen.
    test::MessageCapture capture{IDOK};
    std::unique_ptr<MainState> state = std::make_unique<MainState>();
    SettingsDialogMemory memory;
    SettingsContext context{*state, memory};
    // A shorthand into the same MainState that the context hands to the pages, not a copy: what a
    // page's OnOK writes shows here at once.
    MainSettings& settings = state->m_settings;
};

// ---- 署名 ----

TEST_F(SettingsPagesTest, SignaturesOpenWithDefaultNamesAndOkWritesTheFiles)
{
    // Three cases in one set: slot 0 has a name and text, slot 1 has nothing, slot 2 has text but
    // no name. ReadWriteSignatures writes when its first argument is 1 and reads when it is 0.
    CSignatureSet set;
    set.m_signs[0] = {"Alpha", "Line 1\r\nLine 2\r\n", {}};
    set.m_signs[2] = {"", "Third\r\n", {}};
    ASSERT_TRUE(ReadWriteSignatures(1, set, state->m_paths.m_mailRoot));
    settings.m_sigDefault = 2;
    settings.m_sigQuotes = 0;

    auto page = Open<CFormat>();
    EXPECT_EQ(page->ControlAs<QLineEdit>(CFormat::kIdName[0])->text(), QStringLiteral(u"Alpha"));
    // A missing name is shown as 署名 with the slot number counted from one in full-width digits,
    // whether the whole slot is empty (index 1) or just its name (index 2).
    EXPECT_EQ(page->ControlAs<QLineEdit>(CFormat::kIdName[1])->text(), QStringLiteral(u"署名２"));
    EXPECT_EQ(page->ControlAs<QLineEdit>(CFormat::kIdName[2])->text(), QStringLiteral(u"署名３"));
    EXPECT_EQ(page->ControlAs<QPushButton>(CFormat::kIdCopy[0])->text(), QStringLiteral(u"ｸﾘｯﾌﾟﾎﾞｰﾄﾞへ←"));
    EXPECT_FALSE(page->Control(CFormat::kIdCopy[0])->isHidden());
    EXPECT_TRUE(page->Control(CFormat::kIdCopy[1])->isHidden());   // an empty signature has nothing to copy
    // The default choice is hidden but still checked from m_sigDefault, so OnOK can write the same
    // 2 back. Leaving the hidden button unset would lose the stored choice.
    EXPECT_TRUE(page->Control(CFormat::kIdDefault[2])->isHidden());
    EXPECT_TRUE(Checked(*page, CFormat::kIdDefault[2]));
    EXPECT_EQ(page->ControlAs<QCheckBox>(CFormat::kIdQuotes)->text(), QStringLiteral(u"引用文を署名に差し込む(&Q)"));
    // The page's own grey shows around its controls.
    page->resize(500, 500);
    EXPECT_EQ(page->grab().toImage().pixelColor(1, 1), QColor(0xE9, 0xE9, 0xE9));

    // Names stop at 48 bytes of stored text: a double-byte character that would pass it is refused.
    auto* name = page->ControlAs<QLineEdit>(CFormat::kIdName[0]);
    // The limit counts bytes, not characters: 47 letters leave one byte, so あ (two bytes in
    // Shift-JIS, 49 in all) is refused, b makes 48 and fits, and c would make 49.
    name->setText(QString(47, u'a'));
    name->setCursorPosition(47);
    // keyClicks reduces each character to Latin-1 and cannot carry あ, so the character is sent as
    // the text of a key event.
    QTest::sendKeyEvent(QTest::Click, name, Qt::Key_A, QStringLiteral(u"あ"), Qt::NoModifier);
    QTest::keyClicks(name, QStringLiteral(u"b"));
    EXPECT_EQ(FromQString(name->text()), std::string(47, 'a') + "b");
    QTest::keyClicks(name, QStringLiteral(u"c"));
    EXPECT_EQ(name->text().size(), 48);

    page->ControlAs<QPlainTextEdit>(CFormat::kIdText[1])->setPlainText(QStringLiteral(u"二番目"));
    Check(*page, CFormat::kIdQuotes, true);
    page->OnOK();

    CSignatureSet read;
    ReadWriteSignatures(0, read, state->m_paths.m_mailRoot);
    EXPECT_EQ(read.m_signs[0].m_name, std::string(47, 'a') + "b");
    EXPECT_EQ(read.m_signs[1].m_name, "署名２"_sj);
    // The text was set without a line end, yet it reads back with a closing CR LF.
    EXPECT_EQ(read.m_signs[1].m_text, "二番目\r\n"_sj);
    // Slot 2 had no name in its file. OK stores the default name that the page showed, so the name
    // is real text from then on.
    EXPECT_EQ(read.m_signs[2].m_name, "署名３"_sj);
    EXPECT_EQ(read.m_signs[2].m_text, "Third\r\n");
    EXPECT_EQ(settings.m_sigDefault, 2);
    EXPECT_EQ(settings.m_sigQuotes, 1);
}

// A signature file written in UTF-8 is named on the page with what Shift-JIS lacks, and OK
// writes it back in UTF-8 with those characters, also after its text was edited.
TEST_F(SettingsPagesTest, Utf8SignatureFilesAreNamedOnThePageAndWrittenBackInUtf8)
{
    // Paths are held in CP932 inside the program, so they are converted to UTF-8 before the test
    // touches the file directly.
    const std::string sign0 = JoinPath(state->m_paths.m_mailRoot, "sign0.txt");
    ASSERT_TRUE(CreateDirectories(state->m_paths.m_mailRoot));
    // The first line of a signature file is its name and the rest is its text. 雪 exists in
    // Shift-JIS and ☃ does not, so just the second line holds a character that cannot be shown as
    // it is.
    test::WriteFileBytes(Cp932ToUtf8(sign0), "雪\r\n☃の署名\r\n");
    auto page = Open<CFormat>();
    auto* notice = page->ControlAs<QLabel>(CFormat::kIdReadingNotice);
    EXPECT_FALSE(notice->isHidden());
    EXPECT_TRUE(notice->text().contains(u"署名1 (sign0.txt)はUTF-8で書かれていた")) << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains(u"☃ (U+2603, 2 行目)")) << notice->text().toStdString();
    auto* text = page->ControlAs<QPlainTextEdit>(CFormat::kIdText[0]);
    // The character that Shift-JIS lacks appears as 〓 in the edit field, and the text control
    // reports line ends as a bare \n.
    EXPECT_EQ(text->toPlainText(), QStringLiteral(u"〓の署名\n"));
    // The shown text already ends in a line end, so the added words become a line of their own
    // after the 〓 line.
    text->setPlainText(text->toPlainText() + QStringLiteral(u"二行目"));
    page->OnOK();
    // The 〓 left untouched in the edited text goes back to ☃, the name line is kept, and \n
    // becomes CR LF. The last line had no line end when typed, and none is added to the file.
    EXPECT_EQ(test::ReadFileBytes(Cp932ToUtf8(sign0)), "雪\r\n☃の署名\r\n二行目");
}

// Signature files in EUC-JP that are mostly kanji (their bytes are whole CP932 text as well)
// show their own text on the page, named as EUC-JP: the file of the signature and its name
// line, and a file of a name alone.
TEST_F(SettingsPagesTest, EucJpSignatureFilesOfKanjiShowTheirOwnText)
{
    ASSERT_TRUE(CreateDirectories(state->m_paths.m_mailRoot));
    // "EUCの署名\n--\n高橋 花子 〒100-0001\n" and "山田太郎\n" as Python's euc_jp codec writes them.
    test::WriteFileBytes(Cp932ToUtf8(JoinPath(state->m_paths.m_mailRoot, "sign0.txt")),
                         "EUC\xA4\xCE\xBD\xF0\xCC\xBE\n--\n\xB9\xE2\xB6\xB6 \xB2\xD6\xBB\xD2 \xA2\xA9" "100-0001\n");
    test::WriteFileBytes(Cp932ToUtf8(JoinPath(state->m_paths.m_mailRoot, "sign1.txt")),
                         "\xBB\xB3\xC5\xC4\xC2\xC0\xCF\xBA\n");
    auto page = Open<CFormat>();
    EXPECT_EQ(page->ControlAs<QLineEdit>(CFormat::kIdName[0])->text(), QStringLiteral(u"EUCの署名"));
    // The -- line is treated as part of the signature text, not as a separator to be dropped
    // between name and text.
    EXPECT_EQ(page->ControlAs<QPlainTextEdit>(CFormat::kIdText[0])->toPlainText(), QStringLiteral(u"--\n高橋 花子 〒100-0001\n"));
    EXPECT_EQ(page->ControlAs<QLineEdit>(CFormat::kIdName[1])->text(), QStringLiteral(u"山田太郎"));
    auto* notice = page->ControlAs<QLabel>(CFormat::kIdReadingNotice);
    EXPECT_FALSE(notice->isHidden());
    EXPECT_TRUE(notice->text().contains(u"署名1 (sign0.txt)はEUC-JPで書かれていた")) << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains(u"署名2 (sign1.txt)はEUC-JPで書かれていた")) << notice->text().toStdString();
}

TEST_F(SettingsPagesTest, SignatureWriteFailureKeepsTheOldFiles)
{
    CSignatureSet set;
    set.m_signs[0] = {"Kept", "Old\r\n", {}};
    ASSERT_TRUE(ReadWriteSignatures(1, set, state->m_paths.m_mailRoot));
    auto page = Open<CFormat>();
    page->ControlAs<QPlainTextEdit>(CFormat::kIdText[0])->setPlainText(QStringLiteral(u"New"));
    const std::string folder = ToSystemPath(state->m_paths.m_mailRoot);
    // Mode 0500 leaves the folder readable but lets no file be created, renamed or removed in it.
    // An existing file could still be overwritten in place, so the check for the old text relies
    // on the save making a new file first. The mode is put back before anything is checked.
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
    page->OnOK();
    ::chmod(folder.c_str(), 0700);
    if (::geteuid() != 0) {   // root writes anyway
        // The failed save must be reported to the user as well as leave the old text on disk.
        EXPECT_FALSE(capture.messages.empty());
        CSignatureSet read;
        ReadWriteSignatures(0, read, state->m_paths.m_mailRoot);
        EXPECT_EQ(read.m_signs[0].m_text, "Old\r\n");
    }
}

// ---- 表示カスタマイズ ----

TEST_F(SettingsPagesTest, FontChoicesWriteTheDescriptorsAtOnceAndCancelChangesNothing)
{
    // An empty optional stands for a cancelled font dialog. The chooser captures this variable by
    // reference, so assigning it later changes what the next button press returns.
    std::optional<QFont> answer;
    CBasic3::SetFontChooser([&](const QFont&, QWidget*) { return answer; });
    settings.m_fontm = {-13, 128, 400, 0};
    settings.m_fontmf = "ＭＳ ゴシック"_sj;
    auto page = Open<CBasic3>();

    page->OnFontButton(0);   // the font dialog cancelled
    EXPECT_EQ(settings.m_fontm, (std::array<int, 4>{-13, 128, 400, 0}));
    EXPECT_EQ(memory.m_fontChangeFlags, 0);

    QFont chosen(QStringLiteral(u"Noto Sans CJK JP"));
    chosen.setPixelSize(20);
    chosen.setWeight(QFont::Bold);
    chosen.setItalic(true);
    answer = chosen;
    page->OnFontButton(0);
    EXPECT_EQ(settings.m_fontmf, "Noto Sans CJK JP");
    // The 20 pixel size is stored as the negative height -20, bold as 700 and italic as 1. The
    // second value, 128, does not come from the chosen font and stays.
    EXPECT_EQ(settings.m_fontm, (std::array<int, 4>{-20, 128, 700, 1}));
    EXPECT_EQ(memory.m_fontChangeFlags, SettingsDialogMemory::kFontChanged);
    EXPECT_EQ(page->ControlAs<QLabel>(1185)->text(), QStringLiteral(u"Noto Sans CJK JP"));

    // A weight unlike that of m_fontm shows that the button for all fonts sets face and height
    // alone: -20 and -16 both become -12, while the weights 700 and 100 and the italic values
    // stay.
    settings.m_fontw = {-16, 128, 100, 0};
    page->OnAllFonts();
    for (auto* face : {&settings.m_fontmf, &settings.m_fontlf, &settings.m_fontwf})
        EXPECT_EQ(*face, "メイリオ"_sj);
    EXPECT_EQ(settings.m_fontm, (std::array<int, 4>{-12, 128, 700, 1}));
    EXPECT_EQ(settings.m_fontw, (std::array<int, 4>{-12, 128, 100, 0}));
    // The chooser is shared by all CBasic3 pages and refers to a local variable of this test, so
    // it must be removed before the test returns.
    CBasic3::SetFontChooser({});
}

TEST_F(SettingsPagesTest, DisplayOptionsToneAndTheCopiedStoreFolder)
{
    settings.m_bpFlag = 0;
    settings.m_brelFlag = 0x7;
    // The path names a folder that does not exist, although m_brelFlag has its low three bits set:
    // the option's state depends on the folder as well as on the stored bits.
    settings.m_windowsMailDir = JoinPath(state->m_paths.m_dataFolder, "NoSuchStore");
    state->m_style = 2;
    auto page = Open<CBasic3>();
    EXPECT_TRUE(Checked(*page, CBasic3::kIdAllRows));
    EXPECT_TRUE(Checked(*page, CBasic3::kIdToneBlue));
    EXPECT_TRUE(page->Control(CBasic3::kIdTownFolder)->isHidden());
    // The copied store's folder is not there: its option is off and cannot be chosen.
    EXPECT_FALSE(Checked(*page, CBasic3::kIdStoreFolder));
    EXPECT_FALSE(page->Control(CBasic3::kIdStoreFolder)->isEnabled());

    const std::string store = JoinPath(state->m_paths.m_dataFolder, "Store");
    // The folder has to exist before its path is typed, because the page looks for it when the
    // text changes and enables the option then, without waiting for OK.
    ASSERT_TRUE(CreateDirectory(store));
    page->ControlAs<QLineEdit>(CBasic3::kIdStorePath)->setText(ToQString(store));
    EXPECT_TRUE(page->Control(CBasic3::kIdStoreFolder)->isEnabled());
    Check(*page, CBasic3::kIdStoreFolder, true);
    Check(*page, CBasic3::kIdHtmlView, true);
    Check(*page, CBasic3::kIdAllRows, false);
    Check(*page, CBasic3::kIdToneLight, true);
    page->OnOK();
    // Turning the HTML view on and all rows off changes one bit in each word: m_bpFlag goes from 0
    // to 0x1 and m_brelFlag from 0x7 to 0x6.
    EXPECT_EQ(settings.m_bpFlag, 0x1);
    EXPECT_EQ(settings.m_brelFlag, 0x6);   // the hidden folder option keeps its bit
    EXPECT_EQ(settings.m_windowsMailDir, store);
    EXPECT_EQ(state->m_style, 1);
    // The tone goes to the profile during the page's own OnOK, as no dialog runs here to save
    // settings. The default of -1 tells a missing entry from a stored one.
    EXPECT_EQ(GetProfileInt(kProfileSection, kProfileStyle, -1), 1);
}

TEST_F(SettingsPagesTest, BrokenFontLinesOpenWithUsableFonts)
{
    settings.m_fontm = {0, 0, 0, 0};   // what "Fontm=abc" leaves
    settings.m_fontmf.clear();
    auto page = Open<CBasic3>();
    const QFont shown = page->ControlAs<QLabel>(1185)->font();
    // A QFont is sized in pixels or in points and returns -1 for the other, so the test takes
    // whichever is set.
    EXPECT_GT(shown.pixelSize() > 0 ? shown.pixelSize() : shown.pointSize(), 0);
}

// ---- セキュリティ ----

TEST_F(SettingsPagesTest, SecurityStoresAHashRecordAndAnEmptyFieldKeepsIt)
{
    // 0x40 is a bit that must come through unchanged, while 0x20 follows the ask box: 0x40 becomes
    // 0x60 with the box on and 0x40 again with it off.
    settings.m_bpFlag = 0x40;
    auto page = Open<CSecurity>();
    EXPECT_FALSE(page->Control(CSecurity::kIdPassword)->isEnabled());
    EXPECT_TRUE(page->Control(CSecurity::kIdScramble)->isHidden());
    Check(*page, CSecurity::kIdAsk, true);
    EXPECT_TRUE(page->Control(CSecurity::kIdPassword)->isEnabled());
    EXPECT_TRUE(page->Control(CSecurity::kIdLabel)->isEnabled());
    page->ControlAs<QLineEdit>(CSecurity::kIdPassword)->setText(QStringLiteral(u"Pass1"));
    page->OnOK();
    EXPECT_EQ(settings.m_bpFlag, 0x60);
    // What is stored is a record that can be checked against a password, not the password text
    // itself.
    ASSERT_TRUE(IsPasswordRecord(settings.m_maxDsp));
    EXPECT_TRUE(CheckStartupPassword(settings.m_maxDsp, "Pass1"));

    const std::string record = settings.m_maxDsp;
    page = Open<CSecurity>();
    EXPECT_EQ(page->ControlAs<QLineEdit>(CSecurity::kIdPassword)->text(), QString());   // never shown again
    EXPECT_EQ(page->ControlAs<QLineEdit>(CSecurity::kIdPassword)->echoMode(), QLineEdit::Password);
    // Asking is switched off with the password field left empty. An empty field means no change,
    // so the old record must survive and not be replaced by one for an empty password.
    Check(*page, CSecurity::kIdAsk, false);
    page->OnOK();
    EXPECT_EQ(settings.m_maxDsp, record);
    EXPECT_EQ(settings.m_bpFlag, 0x40);
}

TEST_F(SettingsPagesTest, LoginRefusesAWrongCaseAndStaysOpen)
{
    CLogin login(nullptr, MakePasswordRecord("Pass1"));
    EXPECT_EQ(login.windowTitle(), QStringLiteral(u"起動時の認証"));
    EXPECT_EQ(login.ControlAs<QPushButton>(1)->text(), QStringLiteral(u"認証(&R)"));
    auto* edit = login.ControlAs<QLineEdit>(CLogin::kIdPassword);
    login.show();
    // Three failures in a row show that the dialog does not give up and close after a few tries.
    for (int attempt = 0; attempt < 3; ++attempt) {
        edit->setText(QStringLiteral(u"pass1"));
        login.accept();
        // A QDialog starts with the result Rejected, so this line alone would not prove that it
        // stayed open; the visibility check below does.
        EXPECT_EQ(login.result(), QDialog::Rejected);
        EXPECT_TRUE(login.isVisible());
        EXPECT_EQ(login.ControlAs<QLabel>(CLogin::kIdError)->text(), QStringLiteral(u"このパスワードは違います"));
        // The wrong entry is left selected so that the next typing replaces it.
        EXPECT_EQ(edit->selectedText(), QStringLiteral(u"pass1"));
    }
    edit->setText(QStringLiteral(u"Pass1"));
    login.accept();
    EXPECT_EQ(login.result(), QDialog::Accepted);

    // An empty record means that no password is set, so accept succeeds with nothing typed.
    CLogin empty(nullptr, "");
    empty.accept();
    EXPECT_EQ(empty.result(), QDialog::Accepted);
}

// ---- リモート環境, 電子署名、暗号化 ----

TEST_F(SettingsPagesTest, RemoteSiteRoundTrips)
{
    settings.m_ftpHost = "ftp.example.jp";
    settings.m_ftpPass = "pw";
    auto page = Open<CSetRemote>();
    EXPECT_EQ(page->ControlAs<QLineEdit>(CSetRemote::kIdHost)->text(), QStringLiteral(u"ftp.example.jp"));
    EXPECT_EQ(page->ControlAs<QLineEdit>(CSetRemote::kIdPassword)->echoMode(), QLineEdit::Password);
    page->ControlAs<QLineEdit>(CSetRemote::kIdAccount)->setText(QStringLiteral(u"user"));
    page->ControlAs<QLineEdit>(CSetRemote::kIdFolder)->setText(QStringLiteral(u"/lists"));
    page->OnOK();
    EXPECT_EQ(settings.m_ftpAcc, "user");
    // The password was shown masked and not edited; OK must write back the real value, not the
    // mask.
    EXPECT_EQ(settings.m_ftpPass, "pw");
    EXPECT_EQ(settings.m_ftpFol, "/lists");
}

TEST_F(SettingsPagesTest, SmimeOptionsShowDefaultsForValuesOutOfRange)
{
    // The last two values are out of range: there are policy buttons for 0 to 2 and five
    // algorithms, 0 to 4. Both 7 and 9 fall back to 0, and OK then stores the corrected values.
    settings.m_dSign = {1, 0, 7, 9};
    auto page = Open<CSetDSign>();
    auto* combo = page->ControlAs<QComboBox>(CSetDSign::kIdAlgorithm);
    ASSERT_EQ(combo->count(), 5);
    EXPECT_EQ(combo->itemText(3), QStringLiteral(u"RC2(128-bit)"));
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_TRUE(Checked(*page, CSetDSign::kIdPolicy[0]));
    EXPECT_TRUE(page->Control(CSetDSign::kIdEncryptSelf)->isHidden());
    page->OnOK();
    EXPECT_EQ(settings.m_dSign, (std::array<int, 4>{1, 0, 0, 0}));

    // 2 and 4 are the highest valid policy and algorithm, so they must be accepted and not reset.
    settings.m_dSign = {0, 1, 2, 4};
    page = Open<CSetDSign>();
    EXPECT_TRUE(Checked(*page, CSetDSign::kIdPolicy[2]));
    Check(*page, CSetDSign::kIdPolicy[1], true);
    // Assigning the new page destroyed the old one with its controls, so the combo pointer has to
    // be fetched again.
    combo = page->ControlAs<QComboBox>(CSetDSign::kIdAlgorithm);
    combo->setCurrentIndex(1);
    page->OnOK();
    EXPECT_EQ(settings.m_dSign, (std::array<int, 4>{0, 1, 1, 1}));   // the hidden option kept
}

// ---- the pages the list leaves out ----

TEST_F(SettingsPagesTest, OperationPageWritesOnlyItsOwnBits)
{
    // Bit 31 is set, which an int holds as a negative value, so the word is built and compared as
    // unsigned.
    settings.m_bpFlag = static_cast<int>(0x84040200u | 0x4);
    auto page = Open<CMailDet>();
    EXPECT_TRUE(Checked(*page, 1089));   // "そのメールを全画面表示(&D)"
    EXPECT_TRUE(Checked(*page, 488));    // "昇順/降順"
    EXPECT_TRUE(Checked(*page, 1703));   // auto-complete on while 0x20000000 is clear
    EXPECT_TRUE(Checked(*page, 1293));
    page->OnOK();
    // OK without a change must give back the same word, including the bits that belong to other
    // pages.
    EXPECT_EQ(static_cast<unsigned>(settings.m_bpFlag), 0x84040204u);

    Check(*page, 1061, true);   // delete on double click
    Check(*page, 1703, false);
    Check(*page, 490, true);
    page->OnOK();
    // Checking 1061 and 490 swaps 0x40000 for 0x80000 and adds 0x8. Clearing 1703 sets 0x20000000,
    // as that bit means off. In all, 0x84040204 becomes 0xA408020C.
    EXPECT_EQ(static_cast<unsigned>(settings.m_bpFlag), 0x84000204u | 0x80000 | 0x20000000 | 0x8);
}

TEST_F(SettingsPagesTest, WebSearchPageStepsTheIntervalAndRefusesBadAddresses)
{
    struct Case {
        int stored;
        int position;
        int written;
    };
    // One slider step is 25: 1500 / 25 = 60 and 2500 / 25 = 100. 1510 falls between steps, so it
    // shows as 60 and is written as 60 * 25 = 1500. -5 and 9000 are out of range and give the
    // default 1500.
    for (const Case c : {Case{1500, 60, 1500}, Case{1510, 60, 1500}, Case{2500, 100, 2500}, Case{-5, 60, 1500},
                         Case{9000, 60, 1500}}) {
        settings.m_itInterval = c.stored;
        auto page = Open<CSetITown>();
        EXPECT_EQ(page->ControlAs<QSlider>(CSetITown::kIdInterval)->value(), c.position) << c.stored;
        page->OnOK();
        EXPECT_EQ(settings.m_itInterval, c.written) << c.stored;
    }

    settings.m_bpFlag2 = 0x400;
    settings.m_proxy = "proxy.example.jp:8080";
    auto page = Open<CSetITown>();
    EXPECT_TRUE(Checked(*page, 1705));
    Check(*page, 1702, true);
    // An address without a port is refused, so the old proxy with its port stays in the settings.
    page->ControlAs<QLineEdit>(CSetITown::kIdProxy)->setText(QStringLiteral(u"proxy.example.jp"));
    page->ControlAs<QLineEdit>(CSetITown::kIdBase)->setText(QStringLiteral(u"https://dir.example.jp/"));
    // The base address fields have consecutive ids, and the offset from kIdBase is the index in
    // LoadWebSearchBases. This one is refused for not being a web address.
    page->ControlAs<QLineEdit>(CSetITown::kIdBase + 4)->setText(QStringLiteral(u"javascript:alert(1)"));
    page->OnOK();
    EXPECT_EQ(settings.m_bpFlag2, 0x480);
    EXPECT_EQ(settings.m_proxy, "proxy.example.jp:8080");
    // One message for each refused field, in page order: the proxy, then the base address.
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_NE(capture.messages[1].text.find("GuideBase"), std::string::npos);
    // Refusal works field by field: the good address from the same OK is stored although two
    // others were turned down.
    EXPECT_EQ(LoadWebSearchBases()[0], "https://dir.example.jp/");
    EXPECT_EQ(LoadWebSearchBases()[4], "");
}

// ---- サーバー巡回 ----

class ServerChangeTest : public SettingsPagesTest {
protected:
    void SetUp() override
    {
        // The base SetUp has to be called by hand, since this override replaces it.
        SettingsPagesTest::SetUp();
        for (int i = 0; i < 3; ++i) {
            state->m_servers[i].m_srvIdent = "srv" + std::to_string(i);
            state->m_servers[i].m_svrSmtpName = "smtp" + std::to_string(i) + ".example.jp";
        }
    }
    // Reads the rotation list in its shown order as pairs of server name and count text.
    std::vector<std::pair<QString, QString>> Rotation(CServerChange& dialog)
    {
        std::vector<std::pair<QString, QString>> rows;
        auto* list = dialog.ControlAs<QTreeWidget>(CServerChange::kIdRotation);
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows.emplace_back(list->topLevelItem(i)->text(0), list->topLevelItem(i)->text(1));
        return rows;
    }
};

TEST_F(ServerChangeTest, AddRemoveMoveAndCountThenOkWritesTheEntries)
{
    CServerChange dialog(nullptr, state->m_servers);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral(u"サーバー巡回"));
    EXPECT_FALSE(dialog.Control(CServerChange::kIdDel)->isEnabled());
    // Three server entries are filled in, so selecting all adds three rows, in table order and
    // with a count of 0.
    dialog.ControlAs<QTreeWidget>(CServerChange::kIdServers)->selectAll();
    dialog.OnAdd();
    using Rows = std::vector<std::pair<QString, QString>>;
    EXPECT_EQ(Rotation(dialog), (Rows{{"srv0", "0"}, {"srv1", "0"}, {"srv2", "0"}}));
    EXPECT_TRUE(dialog.Control(CServerChange::kIdUp)->isEnabled());

    auto* rotation = dialog.ControlAs<QTreeWidget>(CServerChange::kIdRotation);
    rotation->setCurrentItem(rotation->topLevelItem(1));
    dialog.OnDel();
    EXPECT_EQ(Rotation(dialog), (Rows{{"srv0", "0"}, {"srv2", "0"}}));
    // After the middle row is removed, the selection moves to the row above. The next steps act on
    // the current row, so they start from srv0.
    EXPECT_EQ(rotation->currentItem(), rotation->topLevelItem(0));

    dialog.OnUp();   // the first row cannot move up
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "この操作はできません"_sj);
    dialog.OnDown();
    EXPECT_EQ(Rotation(dialog), (Rows{{"srv2", "0"}, {"srv0", "0"}}));

    auto* count = dialog.ControlAs<QLineEdit>(CServerChange::kIdCount);
    // Clicking the row loads its count, 0, into the field. The typed digits are added behind it
    // and x is dropped, giving 015; OnSet reads that as a number and shows 15.
    dialog.OnRotationClicked(0);
    QTest::keyClicks(count, QStringLiteral(u"1x5"));   // digits only
    EXPECT_EQ(count->text(), QStringLiteral(u"015"));
    dialog.OnSet();
    EXPECT_EQ(Rotation(dialog)[0].second, QStringLiteral(u"15"));

    // Cancel writes nothing.
    dialog.reject();
    EXPECT_EQ(state->m_servers[2].m_serverChange, 0);
    // The rows outlive reject, so the same dialog can be accepted now to show that accept is what
    // writes them.
    dialog.accept();
    // m_serverChange is the place in the rotation counted from 1, and 0 means not in it: srv2 is
    // first, srv0 second, and the removed srv1 gets 0.
    EXPECT_EQ(state->m_servers[2].m_serverChange, 1);
    EXPECT_EQ(state->m_servers[2].m_serverChangeCount, 15);
    EXPECT_EQ(state->m_servers[0].m_serverChange, 2);
    EXPECT_EQ(state->m_servers[0].m_serverChangeCount, 0);   // 0: unlimited
    EXPECT_EQ(state->m_servers[1].m_serverChange, 0);
}

} // namespace
} // namespace brl
