// The body area: loading by kind with control files, editing and saving byte-exact, the
// stored-mail bodies that are never overwritten, switching, save as, deleting, the history.
#include "compose/ui/body_area.h"

#include "compose/body_files.h"
#include "compose/ui/edit_edit.h"
#include "compose/ui/html_edit_ctrl.h"
#include "core/file_helpers.h"
#include "core/project_record.h"
#include "core/server_entry.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace {

using brl::test::CapturedMessage;
using brl::test::MessageCapture;

// Runs a real BodyArea on files in a temporary home, with this host answering from plain fields
// what would otherwise need dialogs or a mail parser. A test writes body files, sets the host's
// answers, calls the area and then compares editor, project, history and file bytes. Opening a
// body also reads its control file, whose priority ends up in the host's project, and saving
// writes that control file again. Message boxes go to a MessageCapture, which supplies the reply
// and keeps the text. A stored mail has to be entered in mails before it is opened.
class TestHost : public brl::BodyAreaHost {
public:
    CProject project;
    brl::ServerTable servers;
    std::string data;
    // Keyed by the full path exactly as the test passes it to the area.
    std::map<std::string, brl::StoredMailInfo> mails;
    std::string saveAsAnswer;
    std::string openAnswer;
    int newKind = -1;
    std::vector<std::string> status;
    int optionsChanged = 0;

    CProject* CurrentProject() override { return &project; }
    std::string DataFolder() override { return data; }
    // Takes its values from the same project that loading a body changes, so a job filled after a
    // load carries the loaded priority.
    void FillJobSources(brl::SendJobSources& s) override
    {
        s.project = &project;
        s.servers = &servers;
        s.priority = project.m_priority;
        s.beta = project.m_beta;
        s.textCond = project.m_textCond;
    }
    // Returns false for a path not entered in mails, which stands for a file that cannot be parsed
    // as a mail.
    bool ParseStoredMail(const std::string& path, brl::StoredMailInfo& info) override
    {
        auto it = mails.find(path);
        if (it == mails.end())
            return false;
        info = it->second;
        return true;
    }
    // Writes a page holding just the subject, so it cannot be mistaken for the mail's own bytes.
    // The path should be in mails beforehand, since operator[] adds a blank entry otherwise.
    bool RenderStoredMail(const std::string& path, const std::string& page) override
    {
        return brl::WriteFileAtomic(page, "<html><body>" + mails[path].subject + "</body></html>");
    }
    void ProjectOptionsChanged() override { ++optionsChanged; }
    void ShowStatus(const std::string& text) override { status.push_back(text); }
    std::string AskOpenBodyFile(const std::string&) override { return openAnswer; }
    std::string AskSaveAsPath(const std::string&, const std::string&) override { return saveAsAnswer; }
    int AskNewBodyKind(int) override { return newKind; }
};

class BodyAreaTest : public ::testing::Test {
protected:
    // The data path and the project are set before the area is built, because the area gets the
    // host in its constructor.
    void SetUp() override
    {
        host.data = home.DataHome();
        host.project.Init("", "", "", "");
        // Starts at 1 so that a priority of 0 read from a control file or a mail is seen as a
        // change.
        host.project.m_priority = 1;
        brl::CreateDirectories(brl::JoinPath(host.data, "Text"));
        brl::CreateDirectories(brl::JoinPath(host.data, "TextCtl"));
        area = std::make_unique<brl::BodyArea>(host);
        area->resize(700, 500);
        area->show();
    }

    std::string Body(const std::string& name) { return brl::JoinPath(host.data, "Text", name); }
    // Gives the path of the control file that belongs to a body; the overload below writes that
    // file.
    std::string Control(const std::string& body) { return GetBodyControlPath(body, host.data); }
    // The result of ReadWholeFile is dropped, so the bytes alone do not tell a missing file from
    // an empty one. Tests that need the difference ask FileExists.
    static std::string Read(const std::string& path)
    {
        std::string bytes;
        brl::ReadWholeFile(path, bytes);
        return bytes;
    }
    // A failed ASSERT_TRUE leaves this helper but not the test that called it: the failure is
    // recorded and the test goes on.
    static void Write(const std::string& path, const std::string& bytes) { ASSERT_TRUE(brl::WriteFileAtomic(path, bytes)); }
    // Sets four members and leaves the rest of the job at its defaults, so a load sees these
    // values and nothing else of note.
    void Control(const std::string& body, const std::string& subject, int priority, int keitai,
                 const std::string& attf = {})
    {
        CSendJob job;
        job.m_subject = subject;
        job.m_attf = attf;
        job.m_priority = priority;
        job.m_keitai = keitai;
        ASSERT_TRUE(WriteBodyControlFile(Control(body), job));
    }

    // Members are destroyed in reverse order: the area goes first, then the host it refers to, and
    // the home last.
    brl::test::TempHome home;
    TestHost host;
    std::unique_ptr<brl::BodyArea> area;
};

TEST_F(BodyAreaTest, TextBodyLoadsEditsSavesAndReloadsByteExact)
{
    const std::string path = Body("本文.txt"_sj);
    // The tab, the circled digits and the closing line break are there to show up a conversion
    // that is not exact.
    const std::string original = "拝啓\r\n\tいつもお世話になっております。\r\n①②\r\n"_sj;
    Write(path, original);
    Control(path, "件名です"_sj, 0, 0, "/tmp/a.pdf");

    EXPECT_TRUE(area->OpenBodyFile(path));
    EXPECT_EQ(area->Kind(), brl::kBodyText);
    EXPECT_EQ(area->CurrentPath(), path);
    EXPECT_EQ(area->ComboText(), path);
    EXPECT_EQ(area->TextEditor()->GetText(), original);
    EXPECT_EQ(brl::FromQString(area->SubjectField()->text()), "件名です"_sj);
    EXPECT_EQ(brl::FromQString(area->AttachmentField()->text()), "/tmp/a.pdf");
    // The control file's priority reached the project and the window's controls.
    EXPECT_EQ(host.project.m_priority, 0);
    EXPECT_GE(host.optionsChanged, 1);
    EXPECT_FALSE(area->IsBodyModified());
    EXPECT_EQ(area->BodyWriteTime(), brl::GetModifiedTimeNs(path));

    // The cursor stands at the start after a load, so without this move the typed letters would
    // come before the text.
    area->TextEditor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(area->TextEditor(), "PS");
    area->SubjectField()->setText(brl::ToQString("新しい件名"_sjv));
    // QLineEdit::setText clears the modified flag, so the test sets it by hand as typing would.
    area->SubjectField()->setModified(true);
    EXPECT_TRUE(area->IsBodyModified());

    MessageCapture answers(brl::IDOK);
    area->OverwriteBody();
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0].text, "上書き保存しますか？"_sj);
    EXPECT_EQ(Read(path), original + "PS");
    EXPECT_FALSE(area->IsBodyModified());
    // Saving also drops the undo history, so the saved state cannot be undone.
    EXPECT_FALSE(area->TextEditor()->CanUndo());
    ASSERT_FALSE(host.status.empty());
    EXPECT_EQ(host.status.back(), "メール本文\n"_sj + path + "\nを上書き保存しました"_sj);

    CSendJob job;
    // Overwriting the body rewrote its control file as well, with the subject from the field.
    ASSERT_TRUE(ReadBodyControlFile(Control(path), job));
    EXPECT_EQ(job.m_subject, "新しい件名"_sj);

    area->NewTextBody();
    EXPECT_EQ(area->TextEditor()->GetText(), "");
    EXPECT_EQ(area->ComboText(), "");
    // -1 stands for a body that has no file yet.
    EXPECT_EQ(area->BodyWriteTime(), -1);
    area->OpenBodyFile(path);
    EXPECT_EQ(area->TextEditor()->GetText(), original + "PS");
    EXPECT_EQ(brl::FromQString(area->SubjectField()->text()), "新しい件名"_sj);
}

TEST_F(BodyAreaTest, LegacyHeaderIsSkippedAndAMissingFileGivesAnEmptyBody)
{
    const std::string path = Body("old.txt");
    // The first line marks the old format. The three header lines are left out and the text starts
    // right after them.
    Write(path, "Brelvane-Mailer Control\r\nSubject: x\r\nattachment: y\r\nthe text\r\n");
    area->OpenBodyFile(path);
    EXPECT_EQ(area->TextEditor()->GetText(), "the text\r\n");

    MessageCapture none;
    // Loading a missing file directly empties text and subject without a message, whereas choosing
    // such an entry through SwitchBody reports it.
    area->LoadBodyFile(Body("gone.txt"));
    EXPECT_EQ(area->TextEditor()->GetText(), "");
    EXPECT_EQ(brl::FromQString(area->SubjectField()->text()), "");
    EXPECT_TRUE(none.messages.empty());
}

// A body file written in another encoding shows as its text, the notice says so once and names
// what Shift-JIS lacks, and saving writes the file back as it was read.
TEST_F(BodyAreaTest, FilesInOtherEncodingsShowTheirTextAndSaveBackAsTheyWere)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;           // what the editor shows
        const char16_t* notice;     // a piece of the notice; null: no notice
    };
    // In the first case each of the three characters becomes one 〓, the emoji too although it
    // takes two UTF-16 units, and lines are counted from 1. The third case is valid in both
    // encodings: it is read as CP932 and gives no notice.
    const Case cases[] = {
        {"UTF-8", "拝啓\r\n森鷗外 ☃😀\r\n", "拝啓\r\n森〓外 〓〓\r\n"_sj, u"鷗 (U+9DD7, 2 行目) ☃ (U+2603, 2 行目) 😀 (U+1F600, 2 行目)"},
        {"UTF-8 with a mark", "\xEF\xBB\xBF拝啓\r\n", "拝啓\r\n"_sj, u"UTF-8で書かれていたため"},
        {"CP932 that is valid UTF-8", "\xD6\xBC\xC4\xBC\r\n", "\xD6\xBC\xC4\xBC\r\n", nullptr},  // ﾖｼﾄｼ
        {"EUC-JP", "\xA4\xB3\xA4\xF3\xA4\xCB\xA4\xC1\xA4\xCF\r\n", "こんにちは\r\n"_sj, u"EUC-JPで書かれていたため"},
        {"ASCII", "Hello\r\n", "Hello\r\n", nullptr},
    };
    for (const Case& c : cases) {
        // The same file name serves each turn, so text and notice of one encoding have to be
        // replaced by the next. ASCII after EUC-JP must leave no notice behind.
        const std::string path = Body("enc.txt");
        Write(path, c.bytes);
        area->OpenBodyFile(path);
        EXPECT_EQ(area->TextEditor()->GetText(), c.text) << c.name;
        const QString notice = area->Notice()->text();
        if (c.notice)
            EXPECT_TRUE(notice.contains(QString::fromUtf16(c.notice)) && !area->Notice()->isHidden())
                << c.name << ": " << notice.toStdString();
        else
            EXPECT_TRUE(notice.isEmpty() && area->Notice()->isHidden()) << c.name << ": " << notice.toStdString();
        // Saved unchanged, the file is what it was, stand-ins back as their characters.
        MessageCapture answers(brl::IDOK);
        area->OverwriteBody();
        // The bytes must match in full, including the UTF-8 mark, which the editor does not show,
        // and the EUC-JP coding.
        EXPECT_EQ(Read(path), c.bytes) << c.name;
        EXPECT_EQ(answers.messages.size(), 1u) << c.name;   // only "上書き保存しますか？"
    }
}

// The 〓 of a character Shift-JIS lacks keep the body from going out until they are mended;
// mended, the file is saved in UTF-8 with the mended text; a 〓 added beside the stand-in
// makes saving ask, since the stand-in can no longer be told apart.
TEST_F(BodyAreaTest, StandInsAreMendedBeforeTheBodyGoesOutAndSavingLosesNothingUnasked)
{
    const std::string path = Body("ogai.txt");
    Write(path, "森鷗外\r\n");
    area->OpenBodyFile(path);
    ASSERT_EQ(area->StandInsLeft(), 1u);
    EXPECT_TRUE(area->Notice()->text().contains(u"送信できません"));

    area->TextEditor()->SetText("森〓外\r\n〓\r\n"_sj);
    // The text now has two 〓 but the count stays at 1: a 〓 typed by the user is not a character
    // the file lost.
    EXPECT_EQ(area->StandInsLeft(), 1u);
    {
        MessageCapture answers(brl::IDCANCEL);
        area->OverwriteBody();   // "上書き保存しますか？" answered Cancel
        EXPECT_EQ(Read(path), "森鷗外\r\n");
    }
    {
        MessageCapture answers(brl::IDOK);
        // Replies are used in order: OK to the overwrite question, Cancel to the warning that the
        // original characters will be lost.
        answers.answers = {brl::IDOK, brl::IDCANCEL};
        area->OverwriteBody();
        ASSERT_EQ(answers.messages.size(), 2u);
        EXPECT_NE(answers.messages[1].text.find("元の文字は失われます"_sj), std::string::npos);
        EXPECT_EQ(Read(path), "森鷗外\r\n");
    }

    // 鴎 exists in Shift-JIS, unlike 鷗, so with no 〓 in the text the count falls to 0 and saving
    // asks a single question.
    area->TextEditor()->SetText("森鴎外\r\n"_sj);
    EXPECT_EQ(area->StandInsLeft(), 0u);
    MessageCapture answers(brl::IDOK);
    area->OverwriteBody();
    EXPECT_EQ(answers.messages.size(), 1u);
    // The expected literal is UTF-8: the file keeps its encoding although the editor works in
    // Shift-JIS.
    EXPECT_EQ(Read(path), "森鴎外\r\n");

    // An outside change is read the same way.
    Write(path, "\xEF\xBB\xBF雪だるま☃\r\n");
    std::string bytes = Read(path);
    area->ReloadBodyText(path, bytes);
    EXPECT_EQ(area->TextEditor()->GetText(), "雪だるま〓\r\n"_sj);
    EXPECT_EQ(area->StandInsLeft(), 1u);
    EXPECT_TRUE(area->Notice()->text().contains(u"☃ (U+2603, 1 行目)")) << area->Notice()->text().toStdString();
}

// An HTML body in UTF-8 holds what Shift-JIS lacks as character references: nothing stands in,
// the page shows the characters, and the saved file has them back in UTF-8.
TEST_F(BodyAreaTest, Utf8HtmlBodiesKeepEveryCharacter)
{
    const std::string doctype = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n";
    struct Case {
        const char* name;
        std::string head;
    };
    // The encoding has to be found with and without a charset declaration in the page.
    const Case cases[] = {
        {"declared", "<HEAD><META http-equiv=Content-Type content=\"text/html; charset=UTF-8\"></HEAD>"},
        {"undeclared", "<HEAD></HEAD>"},
    };
    for (const Case& c : cases) {
        const std::string path = Body("u.htm");
        Write(path, doctype + "<HTML>" + c.head + "<BODY><div>森鷗外と☃</div></BODY></HTML>\r\n");
        area->OpenBodyFile(path);
        EXPECT_EQ(area->Kind(), brl::kBodyHtml) << c.name;
        EXPECT_EQ(area->StandInsLeft(), 0u) << c.name;
        // The references are decimal code points: U+9DD7 is 40407 and U+2603 is 9731. They are
        // plain ASCII, so the Shift-JIS source can hold them.
        EXPECT_NE(area->TextEditor()->GetText().find("森&#40407;外と&#9731;"_sj), std::string::npos)
            << c.name << ": " << brl::Cp932ToUtf8(area->TextEditor()->GetText());
        // Reads the text from the live page, where the references have been resolved to
        // characters.
        QVariant shown;
        ASSERT_TRUE(area->HtmlEditor()->RunScript(QStringLiteral(u"document.querySelector('div').textContent"), &shown));
        EXPECT_EQ(shown.toString(), QStringLiteral(u"森鷗外と☃")) << c.name;
        ASSERT_TRUE(area->SaveBodyFile(path));
        // The saved bytes are compared with a UTF-8 literal, so a reference left unresolved in the
        // file would fail here.
        const std::string saved = Read(path);
        EXPECT_NE(saved.find("森鷗外と☃"), std::string::npos) << c.name << ": " << saved;
    }
    // A yen sign and an overline put on the page are ￥ and ￣ in its source, not ASCII's
    // backslash and tilde.
    ASSERT_TRUE(area->HtmlEditor()->RunScript(QStringLiteral(u"document.querySelector('div').textContent = '¥100‾' + String.fromCharCode(92) + '~'")));
    std::string source;
    ASSERT_EQ(area->HtmlEditor()->GetDocumentHTML(source), brl::kSOk);
    // A real backslash and tilde keep their own form, so the four characters stay distinct in the
    // source.
    EXPECT_NE(source.find("<div>￥100￣\\~</div>"_sj), std::string::npos) << brl::Cp932ToUtf8(source);
}

TEST_F(BodyAreaTest, StoredMailTextIsReadOnlyAndSavingNeverWritesOverTheMail)
{
    const std::string path = Body("mail.eml");
    const std::string mail = "Subject: =?ISO-2022-JP?B?GyRCN29MPhsoQg==?=\r\nX-Priority: 1\r\n\r\nhello\r\n";
    Write(path, mail);
    brl::StoredMailInfo info;
    info.subject = "件名"_sj;
    // Differs from the text in the file, so writing the editor's content over the mail would be
    // noticed.
    info.text = "hello (decoded)\r\n";
    // The raw header has a different number. The project must take the parsed value from info.
    info.priority = 0;
    host.mails[path] = info;

    area->OpenBodyFile(path);
    EXPECT_EQ(area->Kind(), brl::kBodyText);
    EXPECT_EQ(area->MailFileFlag(), 1);
    EXPECT_EQ(area->TextEditor()->GetText(), "hello (decoded)\r\n");
    EXPECT_TRUE(area->TextEditor()->isReadOnly());
    EXPECT_TRUE(area->SubjectField()->isReadOnly());
    EXPECT_EQ(area->Notice()->text(), brl::ToQString("他のソフトで作成されたファイルです、編集できません"_sjv));
    EXPECT_EQ(host.project.m_priority, 0);
    EXPECT_EQ(host.project.m_htmlSubMode, 1);

    // Succeeds without touching the mail, because the save goes to the control file alone.
    ASSERT_TRUE(area->SaveBodyFile(path));
    EXPECT_EQ(Read(path), mail);   // the mail file is untouched
    CSendJob job;
    ASSERT_TRUE(ReadBodyControlFile(Control(path), job));
    EXPECT_EQ(job.m_subject, "件名"_sj);
}

TEST_F(BodyAreaTest, HtmlMailBodySavedUnderANewNameCopiesTheMailUnchanged)
{
    const std::string path = Body("html.eml");
    const std::string mail = "Subject: x\r\nContent-Type: text/html\r\n\r\n<b>x</b>\r\n";
    Write(path, mail);
    brl::StoredMailInfo info;
    // With an HTML part the mail opens as kBodyMailFile. The mail in the test before had none and
    // opened as text.
    info.hasHtmlPart = true;
    info.subject = "HTML";
    host.mails[path] = info;
    area->OpenBodyFile(path);
    EXPECT_EQ(area->Kind(), brl::kBodyMailFile);
    EXPECT_FALSE(area->IsBodyModified());

    const std::string copy = Body("copy.eml");
    host.saveAsAnswer = copy;
    MessageCapture answers(brl::IDOK);
    area->SaveBodyAs();
    // The copy has the bytes of the mail itself, not of the page RenderStoredMail writes, which
    // holds the subject alone.
    EXPECT_EQ(Read(copy), mail);
    // One message, the report: the target did not exist, so there was no question about replacing
    // it.
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0].text, copy + "\n保存しました"_sj);
    EXPECT_EQ(area->HistoryEntries().front(), copy);
    EXPECT_EQ(area->ComboText(), path);   // the shown body stays the same

    // Saving the shown mail body writes its control file only.
    ASSERT_TRUE(area->SaveBodyFile(path));
    EXPECT_EQ(Read(path), mail);
    EXPECT_TRUE(brl::FileExists(Control(path)));
}

TEST_F(BodyAreaTest, SwitchingAskedToDiscardPutsThePreviousEntryBack)
{
    const std::string a = Body("a.txt");
    const std::string b = Body("b.txt");
    Write(a, "AAA");
    Write(b, "BBB");
    // The body opened last goes to the front, so after these two calls a is entry 0 and b is entry
    // 1.
    area->OpenBodyFile(b);
    area->OpenBodyFile(a);
    QTest::keyClicks(area->TextEditor(), "x");

    {
        MessageCapture cancel(brl::IDCANCEL);
        // Has to run before the selection changes, as it records the entry to which a cancelled
        // switch returns.
        area->SaveBodyComboText();
        area->Combo()->setCurrentIndex(1);
        area->SwitchBody();
        ASSERT_EQ(cancel.messages.size(), 1u);
        EXPECT_EQ(cancel.messages[0].text, "現在の内容を破棄し、切り替えますか？"_sj);
        EXPECT_EQ(cancel.messages[0].flags, brl::MB_OKCANCEL | brl::MB_ICONINFORMATION);
    }
    EXPECT_EQ(area->ComboText(), a);
    // Cancel keeps the edit as well. The x stands first because the cursor was at the start.
    EXPECT_EQ(area->TextEditor()->GetText(), "xAAA");

    {
        MessageCapture ok(brl::IDOK);
        area->Combo()->setCurrentIndex(1);
        area->SwitchBody();
    }
    EXPECT_EQ(area->CurrentPath(), b);
    EXPECT_EQ(area->TextEditor()->GetText(), "BBB");

    // A vanished file empties the area and says so.
    brl::RemoveFile(a);
    MessageCapture report(brl::IDOK);
    // Switching to b did not reorder the list, so entry 0 is still a.
    area->Combo()->setCurrentIndex(0);
    area->SwitchBody();
    EXPECT_EQ(area->TextEditor()->GetText(), "");
    ASSERT_EQ(report.messages.size(), 1u);
    EXPECT_EQ(report.messages[0].text, "このメール本文ファイルは無効です\n"_sj + a);
    // The mask 0xF0 takes the icon bits out of the flags, so the check does not depend on the
    // buttons.
    EXPECT_EQ(report.messages[0].flags & 0xF0, brl::MB_ICONQUESTION);
}

TEST_F(BodyAreaTest, DeletingRemovesFileControlAndEntry)
{
    const std::string a = Body("a.txt");
    const std::string b = Body("b.txt");
    Write(a, "AAA");
    Write(b, "BBB");
    Control(a, "sa", 1, 0);
    area->OpenBodyFile(b);
    area->OpenBodyFile(a);
    // Set by hand to the body about to be deleted, so the later check can see it move to b.
    host.project.m_text = a;

    {
        MessageCapture ok(brl::IDOK);
        area->DeleteBody();
        ASSERT_GE(ok.messages.size(), 1u);
        EXPECT_EQ(ok.messages[0].text, a + "\nを完全に削除しますか?"_sj);
    }
    EXPECT_FALSE(brl::FileExists(a));
    EXPECT_FALSE(brl::FileExists(Control(a)));
    EXPECT_EQ(area->HistoryEntries(), std::vector<std::string>{b});
    EXPECT_EQ(area->CurrentPath(), b);   // the first entry was switched to
    EXPECT_EQ(host.project.m_text, b);

    // An entry whose file is already gone goes without a question.
    area->OpenBodyFile(Body("gone.txt"));
    MessageCapture none;
    // Nothing is left on disk to lose, so the entry is dropped without a question and b remains
    // alone in the list.
    area->DeleteBody();
    EXPECT_TRUE(none.messages.empty());
    EXPECT_EQ(area->HistoryEntries(), std::vector<std::string>{b});
}

TEST_F(BodyAreaTest, SaveAsAsksBeforeReplacingAndReportsFailures)
{
    const std::string a = Body("a.txt");
    Write(a, "AAA");
    area->OpenBodyFile(a);
    const std::string target = Body("exists.txt");
    // The target has to exist, since that is what brings up the replace question.
    Write(target, "old");
    host.saveAsAnswer = target;
    {
        MessageCapture cancel(brl::IDCANCEL);
        area->SaveBodyAs();
        ASSERT_EQ(cancel.messages.size(), 1u);
        EXPECT_EQ(cancel.messages[0].caption, "上書き確認"_sj);
    }
    EXPECT_EQ(Read(target), "old");

    // A write that fails (the new text, written beside its file first): the failure is reported
    // and the body stays where it was.
    const std::string failing = Body("x.txt");
    // Returning false makes a step fail. Just the rename fails, and just in the folder of the
    // target; other steps and folders go ahead. Folders are compared rather than full paths,
    // because the new text is first written beside its file.
    auto previous = brl::SetWriteFaultHook([&](brl::WriteStep step, const std::string& p) {
        return !(step == brl::WriteStep::Rename && GetFolderFromPath(p) == GetFolderFromPath(failing));
    });
    host.saveAsAnswer = failing;
    {
        MessageCapture report;
        area->SaveBodyAs();
        ASSERT_EQ(report.messages.size(), 1u);
        // rfind with position 0 tests for a prefix, which leaves room for more text after the
        // second line.
        EXPECT_EQ(report.messages[0].text.rfind(failing + "\n本文の保存に失敗しました。\n"_sj, 0), 0u);
        EXPECT_EQ(report.messages[0].flags & 0xF0, brl::MB_ICONSTOP);
    }
    // The hook refers to a local string, so it must not stay installed when the test ends.
    brl::SetWriteFaultHook(previous);
    EXPECT_EQ(area->CurrentPath(), a);
    EXPECT_FALSE(brl::FileExists(failing));

    // Overwriting a body whose file is gone is refused.
    brl::RemoveFile(a);
    MessageCapture gone;
    area->OverwriteBody();
    // The single message is the refusal: the file is looked for before the overwrite question is
    // asked.
    ASSERT_EQ(gone.messages.size(), 1u);
    EXPECT_EQ(gone.messages[0].text, a + "\nファイルが存在しません"_sj);
}

TEST_F(BodyAreaTest, HistoryRoundTripKeepsFilesAndLeavesFoldersOut)
{
    const std::string a = Body("a.txt");
    Write(a, "A");
    // One path per line. The second names a file that is not created, to see whether such an entry
    // is kept.
    Write(brl::BodyHistoryPath(host.data), a + "\r\n" + Body("missing.txt") + "\r\n");
    area->LoadBodyHistory();
    // Loading adds the Text folder after the stored entries. Saving leaves it out again, so the
    // file comes back the same and the folder does not pile up.
    const std::vector<std::string> expected = {a, Body("missing.txt"), brl::JoinPath(host.data, "Text")};
    EXPECT_EQ(area->HistoryEntries(), expected);
    area->SaveBodyHistory();
    EXPECT_EQ(Read(brl::BodyHistoryPath(host.data)), a + "\r\n" + Body("missing.txt") + "\r\n");
    // In view, each entry whose file is there shows the file's icon.
    area->show();
    ASSERT_TRUE(area->Combo()->isVisible());
    EXPECT_FALSE(area->Combo()->itemIcon(0).isNull());
    // The entry of the missing file stays in the list but has no icon.
    EXPECT_TRUE(area->Combo()->itemIcon(1).isNull());
    EXPECT_FALSE(area->Combo()->itemIcon(2).isNull());

    // Choosing the folder entry asks for a file in it.
    const std::string b = Body("b.txt");
    Write(b, "B");
    // Stands for the file picked in the open dialog, which comes up because entry 2 is a folder.
    host.openAnswer = b;
    area->Combo()->setCurrentIndex(2);
    area->SwitchBody();
    EXPECT_EQ(area->CurrentPath(), b);
    // The picked file becomes an entry of its own at the front, ahead of the folder it was chosen
    // from.
    EXPECT_EQ(area->HistoryEntries().front(), b);
    EXPECT_FALSE(area->Combo()->itemIcon(0).isNull());
}

TEST_F(BodyAreaTest, HtmlBodiesTakeTheirMobileFlagAndSaveThePage)
{
    const std::string doctype = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n";
    const std::string page = doctype +
        "<HTML><HEAD><META http-equiv=Content-Type content=\"text/html; charset=Shift_JIS\"></HEAD>\r\n"
        "<BODY><div>携帯の本文</div></BODY></HTML>\r\n"_sj;
    const std::string mobile = Body("m.html");
    Write(mobile, page);
    area->OpenBodyFile(mobile);
    EXPECT_EQ(area->Kind(), brl::kBodyHtml);
    // No control file exists yet, and this body then counts as mobile.
    EXPECT_TRUE(area->IsMobile());
    EXPECT_EQ(host.project.m_htmlMode, brl::kBodyHtml);
    EXPECT_FALSE(area->IsBodyModified());

    // A control file with m_keitai 0 decides against mobile when the same page is opened again.
    Control(mobile, "s", 1, 0);
    area->OpenBodyFile(mobile);
    EXPECT_FALSE(area->IsMobile());

    // Without the declaration an .htm file is a text body showing its source.
    const std::string plain = Body("p.htm");
    Write(plain, "<html><body>src</body></html>");
    area->OpenBodyFile(plain);
    EXPECT_EQ(area->Kind(), brl::kBodyText);
    EXPECT_EQ(area->TextEditor()->GetText(), "<html><body>src</body></html>");

    // A new HTML body: the page is in design mode; edited and saved, the file holds it.
    area->NewHtmlBody();
    EXPECT_EQ(area->Kind(), brl::kBodyHtml);
    ASSERT_TRUE(area->HtmlEditor()->IsDesignMode());
    // Selects the contents of the first div and gives it the focus, so the insert that follows has
    // a defined place in the page.
    ASSERT_TRUE(area->HtmlEditor()->RunScript(QStringLiteral(
        u"(function(){var d=document.querySelector('div');var r=document.createRange();r.selectNodeContents(d);"
        u"var s=window.getSelection();s.removeAllRanges();s.addRange(r);d.focus();return true;})()")));
    ASSERT_EQ(area->HtmlEditor()->InsertHtml("<b>太字の本文</b>"_sj), brl::kSOk);
    EXPECT_TRUE(area->IsBodyModified());
    const std::string saved = Body("new.htm");
    ASSERT_TRUE(area->SaveBodyFile(saved));
    const std::string bytes = Read(saved);
    // The page is written out from the document, so the doctype has html in lower case, unlike the
    // one in the files above.
    EXPECT_EQ(bytes.rfind("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">", 0), 0u)
        << brl::Cp932ToUtf8(bytes);
    EXPECT_NE(bytes.find("<b>"_sj + std::string("太字の本文"_sj) + "</b>"), std::string::npos) << brl::Cp932ToUtf8(bytes);
    EXPECT_NE(bytes.find("Brelvane Mailer"), std::string::npos);
    EXPECT_FALSE(area->IsBodyModified());

    // Loaded again, it is the same HTML body.
    area->OpenBodyFile(saved);
    EXPECT_EQ(area->Kind(), brl::kBodyHtml);
    std::string html;
    ASSERT_EQ(area->HtmlEditor()->GetDocumentHTML(html), brl::kSOk);
    EXPECT_NE(html.find("太字の本文"_sj), std::string::npos);

    // An edit of the source reaches the page when the page is shown again.
    area->SetHtmlPageMode(false);
    // An index into toPlainText is also a position in the document, so the cursor lands just
    // before the closing tag and XYZ ends up inside the bold text.
    const int end = area->TextEditor()->toPlainText().indexOf(QStringLiteral(u"</b>"));
    ASSERT_GE(end, 0);
    QTextCursor c = area->TextEditor()->textCursor();
    c.setPosition(end);
    area->TextEditor()->setTextCursor(c);
    QTest::keyClicks(area->TextEditor(), "XYZ");
    // Going back to page view loads the edited source into the page, which is where
    // GetDocumentHTML then finds XYZ.
    area->SetHtmlPageMode(true);
    ASSERT_EQ(area->HtmlEditor()->GetDocumentHTML(html), brl::kSOk);
    EXPECT_NE(html.find("太字の本文"_sj + std::string("XYZ</b>")), std::string::npos) << brl::Cp932ToUtf8(html);
    // The body was unmodified after loading, and an edit made in the source still counts once the
    // page is shown.
    EXPECT_TRUE(area->IsBodyModified());
}

} // namespace
