// The send box fill and the send-job builders: rows copied and skipped, the questions and the
// busy-list refusal, the recipient of a row with its To line, the project and main-window
// layers of the job, and the body of one recipient.
#include "compose/send_box_fill.h"

#include <gtest/gtest.h>

#include "addrlist/address_list_model.h"
#include "core/project_record.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

namespace {

using brl::AddressListModel;
using brl::SendBoxFillRequest;

// Drives the copying of address-list rows into a send box, then the steps that turn one row into a
// job's recipient, To line and merged body. The fixture supplies a source list of three rows, the
// second excluded, and a send box without rows; Request packs the options of a fill and Addresses
// reads the outcome back. Questions are answered by a MessageCapture, so one has to be alive
// before a call that may ask. The later tests use no fixture: they layer a project, a server table
// and main-window values onto a CSendJob and check what the merge makes of it.
struct SendBoxTest : ::testing::Test {
    brl::test::TempHome home;
    AddressListModel list;
    AddressListModel sendBox;
    std::string sendTxt;

    void SetUp() override
    {
        list.InitForList(brl::kFirstSlotListId);
        list.InitAddressList(brl::kFirstSlotListId, 1, 2);
        list.AppendRow({"", "", "A", "a@x.jp", "a1", "a2"});
        // Shares its address with the first row, so only the name and comments can tell which of
        // the two was copied.
        list.AppendRow({"", "U", "A2", "a@x.jp", "d1", "d2"}, brl::kImageExcludedRow);
        list.AppendRow({"", "", "C", "c@x.jp", "x,y", ""});
        sendBox.InitForList(brl::kSendBoxListId);
        // SetUp does not create this file, so finding it later means that a fill saved the box.
        sendTxt = brl::JoinPath(home.DataHome(), "send.txt");
    }

    // With all set to 1 the fill replaces the box with the rows not excluded; with 0 it appends
    // the selected rows. countOnly set to 1 reports a number and leaves the box alone.
    SendBoxFillRequest Request(int all, int countOnly = 0)
    {
        SendBoxFillRequest r;
        r.all = all;
        r.countOnly = countOnly;
        r.sendBoxPath = sendTxt;
        return r;
    }

    std::vector<std::string> Addresses() const
    {
        std::vector<std::string> out;
        // The address is column 1 here but cell 3 in the source list, whose two leading cells the
        // box does not have.
        for (int r = 0; r < sendBox.GetItemCount(); ++r)
            out.emplace_back(sendBox.GetItemText(r, 1));
        return out;
    }
};

TEST_F(SendBoxTest, CopyAllSkipsExcludedRowsAndSavesTheBox)
{
    brl::test::MessageCapture boxes;
    // The result is the number of rows in the box afterwards: three source rows less the excluded
    // one gives 2.
    EXPECT_EQ(brl::FillSendBox(list, sendBox, Request(1)), 2);
    EXPECT_TRUE(boxes.messages.empty());
    EXPECT_EQ(sendBox.ColumnCount(), 4);
    // A field is quoted when it holds a comma, and an empty last comment still leaves its
    // separator, hence the comma that ends the second line.
    EXPECT_EQ(brl::test::ReadFileBytes(sendTxt), "A,a@x.jp,a1,a2\r\nC,c@x.jp,\"x,y\",\r\n");
}

TEST_F(SendBoxTest, CopyAllAsksBeforeDroppingRowsAndCancelKeepsThem)
{
    // No fill has run yet to set up the columns, so the test does it before adding a row by hand.
    sendBox.SetupSendBoxColumns(2);
    sendBox.AppendRow({"Old", "old@x.jp", "", ""});
    {
        brl::test::MessageCapture boxes(brl::IDCANCEL);
        // Cancel reports the one row still in the box, not zero.
        EXPECT_EQ(brl::FillSendBox(list, sendBox, Request(1)), 1);
        ASSERT_EQ(boxes.messages.size(), 1u);
        EXPECT_EQ(boxes.messages[0].text, "送信BOXに未送信のメールがありますが、この情報を削除してもいいですか?"_sj);
        EXPECT_EQ(boxes.messages[0].flags, brl::MB_OKCANCEL | brl::MB_ICONINFORMATION);
        EXPECT_EQ(Addresses(), (std::vector<std::string>{"old@x.jp"}));
        // A cancelled fill ends before the save, so no file appears.
        EXPECT_FALSE(brl::FileExists(sendTxt));
    }
    brl::test::MessageCapture boxes(brl::IDOK);
    EXPECT_EQ(brl::FillSendBox(list, sendBox, Request(1)), 2);
    EXPECT_EQ(Addresses(), (std::vector<std::string>{"a@x.jp", "c@x.jp"}));
}

TEST_F(SendBoxTest, CopySelectedAppendsToTheRowsThere)
{
    brl::test::MessageCapture boxes;
    brl::FillSendBox(list, sendBox, Request(1));
    list.SetSelected(1, true);   // the selection copies even an excluded row
    list.SetSelected(2, true);
    // Gives the two selected rows, not the four that the box would hold after the copy.
    EXPECT_EQ(brl::FillSendBox(list, sendBox, Request(0, 1)), 2);   // count only
    EXPECT_EQ(sendBox.GetItemCount(), 2);
    // Two rows already there plus two selected make 4. Repeated addresses are kept, and the new
    // rows follow the old ones.
    EXPECT_EQ(brl::FillSendBox(list, sendBox, Request(0)), 4);
    EXPECT_EQ(Addresses(), (std::vector<std::string>{"a@x.jp", "c@x.jp", "a@x.jp", "c@x.jp"}));
    EXPECT_TRUE(boxes.messages.empty());
}

TEST_F(SendBoxTest, ABusyListIsRefusedBeforeTheBoxIsEmptied)
{
    sendBox.SetupSendBoxColumns(2);
    sendBox.AppendRow({"Old", "old@x.jp", "", ""});
    list.LoadState = brl::kLoadRunning;
    // OK is the answer that would let the old row be dropped, so the row can survive only if the
    // busy check comes first.
    brl::test::MessageCapture boxes(brl::IDOK);
    // A refusal gives 0 although the box still holds a row, unlike a cancelled question, which
    // gives the row count.
    EXPECT_EQ(brl::FillSendBox(list, sendBox, Request(1)), 0);
    ASSERT_EQ(boxes.messages.size(), 1u);   // no question about the rows in the box first
    EXPECT_EQ(boxes.messages[0].text, "現在読み込み中です"_sj);
    EXPECT_EQ(Addresses(), (std::vector<std::string>{"old@x.jp"}));
}

TEST_F(SendBoxTest, FolderListRowsCarryTheirContactFile)
{
    AddressListModel folder;
    folder.InitForList(brl::kFirstSlotListId);
    folder.InitAddressList(brl::kFirstSlotListId, 0, 0);
    folder.AppendRow({"", "", "N", "n@x.jp", "Subject", "date", "/c/n.contact"});
    SendBoxFillRequest r = Request(1);
    // Cell 6 of the folder row holds the contact path. It lands in box column 3, right after the
    // subject, and the date in cell 5 does not take that place.
    r.contactFileColumn = 6;
    brl::FillSendBox(folder, sendBox, r);
    ASSERT_EQ(sendBox.GetItemCount(), 1);
    EXPECT_EQ(sendBox.GetItemText(0, 2), "Subject");
    EXPECT_EQ(sendBox.GetItemText(0, 3), "/c/n.contact");
}

TEST_F(SendBoxTest, ClearAsksAndSavesTheEmptyBox)
{
    brl::test::MessageCapture fill;
    brl::FillSendBox(list, sendBox, Request(1));
    {
        brl::test::MessageCapture boxes(brl::IDCANCEL);
        // Both answers report the rows left over: 2 after Cancel, 0 after OK.
        EXPECT_EQ(brl::ClearSendBox(sendBox, sendTxt), 2);
        EXPECT_EQ(boxes.messages.at(0).text, "送信保留されたアイテムを削除しますか？"_sj);
    }
    brl::test::MessageCapture boxes(brl::IDOK);
    EXPECT_EQ(brl::ClearSendBox(sendBox, sendTxt), 0);
    EXPECT_EQ(brl::test::ReadFileBytes(sendTxt), "");
}

TEST_F(SendBoxTest, RecipientOfARowAndItsToLine)
{
    CSendJob job;
    job.m_respFlag = 4;
    job.m_respStr = "様"_sj;
    // The row has two comments, so slot 5 has to be emptied; otherwise text from one recipient
    // would show up in the mail of the next.
    job.m_comment[5] = "stale";
    job.m_row = 0;
    // The last argument picks the row layout: false reads name and address from cells 2 and 3,
    // true from cells 0 and 1 as in the send box.
    FillJobRecipient(list, job, false);
    EXPECT_EQ(job.m_toName, "A");
    EXPECT_EQ(job.m_address, "a@x.jp");
    EXPECT_EQ(job.m_comment[1], "a2");
    EXPECT_EQ(job.m_comment[5], "");
    EXPECT_EQ(job.m_toLine, "To: A様<a@x.jp>"_sj);

    // A send box with fewer comment columns than the body uses leaves the rest empty.
    brl::test::MessageCapture boxes;
    brl::FillSendBox(list, sendBox, Request(1));
    sendBox.AppendRow({"", "z@x.jp"});
    job.m_row = 2;
    FillJobRecipient(sendBox, job, true);
    // Without a name the address stands alone: no honorific and no angle brackets.
    EXPECT_EQ(job.m_toLine, "To: z@x.jp");
    EXPECT_EQ(job.m_comment[0], "");

    // Name and address go into the To header: no line breaks get through.
    sendBox.AppendRow({"Evil\r\nBcc: v@x.jp", "e@x.jp\r\n"});
    job.m_row = 3;
    FillJobRecipient(sendBox, job, true);
    // The breaks are removed with nothing put in their place, so "Evil" and "Bcc:" join into one
    // name on a single header line.
    EXPECT_EQ(job.m_toLine, "To: EvilBcc: v@x.jp様<e@x.jp>"_sj);
    EXPECT_EQ(job.m_address, "e@x.jp");

    // A folder list has one comment: the subject column.
    AddressListModel folder;
    folder.InitForList(brl::kFirstSlotListId);
    folder.InitAddressList(brl::kFirstSlotListId, 0, 0);
    folder.AppendRow({"", "", "", "f@x.jp", "Subj"});
    job.m_row = 0;
    FillJobRecipient(folder, job, false);
    EXPECT_EQ(job.m_comment[0], "Subj");
    EXPECT_EQ(job.m_toLine, "To: f@x.jp");
}

TEST_F(SendBoxTest, TheListOfTheRecipientFollowsTheMainWindow)
{
    brl::test::MessageCapture boxes;
    brl::FillSendBox(list, sendBox, Request(1));
    list.SetSelected(2, true);
    CSendJob job;
    brl::RecipientListChoice choice;
    // Row -1 means the selected row while no send runs, and the row found is stored in the job.
    EXPECT_EQ(LoadRecipientIntoJob(job, -1, list, sendBox, false, 0, choice), &list);
    EXPECT_EQ(job.m_row, 2);
    EXPECT_EQ(job.m_address, "c@x.jp");
    // While a send runs, -1 gives row 0 of the send box, whatever is selected in the list.
    EXPECT_EQ(LoadRecipientIntoJob(job, -1, list, sendBox, true, 0, choice), &sendBox);   // a send runs
    EXPECT_EQ(job.m_row, 0);
    EXPECT_EQ(job.m_address, "a@x.jp");
    // The order of these three calls matters, as choice carries state between them: the same
    // argument 3 gives the box before the call with 1 and the list after it.
    EXPECT_EQ(LoadRecipientIntoJob(job, 1, list, sendBox, false, 3, choice), &sendBox);   // remembered
    EXPECT_EQ(LoadRecipientIntoJob(job, 1, list, sendBox, false, 1, choice), &list);      // forgotten
    EXPECT_EQ(LoadRecipientIntoJob(job, 1, list, sendBox, false, 3, choice), &list);
}

TEST(SendJobTest, CopiesKeepEveryMember)
{
    CSendJob job;
    job.m_comment[0] = "first";
    job.m_comment[57] = "middle";
    job.m_comment[99] = "last";
    job.m_key[4] = "key5";
    job.m_ftp.m_host = "ftp.example.jp";
    job.m_ftp.m_flag = 3;
    job.m_speedNo = 7;
    CSendJob copy = job;
    EXPECT_EQ(copy.m_comment, job.m_comment);
    EXPECT_EQ(copy.m_comment[1], "");
    EXPECT_EQ(copy.m_key[4], "key5");
    EXPECT_EQ(copy.m_ftp.m_host, "ftp.example.jp");
    EXPECT_EQ(copy.m_ftp.m_flag, 3);
    EXPECT_EQ(copy.m_speedNo, 7);
    CSendJob& self = copy;
    // Both sides are the same object, so an assignment that cleared its target before copying
    // would lose the comments.
    copy = self;
    EXPECT_EQ(copy.m_comment[99], "last");
}

TEST(SendJobTest, ProjectLayerAndMailFrom)
{
    brl::ServerTable servers;
    servers[0].m_srvIdent = "first";
    servers[0].m_srvMail = "first@x.jp";
    servers[3].m_srvIdent = "third";
    servers[3].m_srvMail = "third@x.jp";
    // An entry with an address but no identifier: a project with an empty server name must not
    // match it.
    servers[4].m_srvMail = "nameless@x.jp";
    CProject project;
    project.m_name = "P";
    project.m_srvr = "third";
    project.m_key[2] = "K3";
    project.m_respStr = "殿"_sj;
    project.m_ftp.m_dir = "/lists";
    project.m_bccTop = 1;
    CSendJob job;
    job.m_keitai = 1;
    // Direction 0 copies project to job, 1 copies job to project. The server table serves to turn
    // the project's server name into the sender address.
    ExchangeJobAndProject(job, project, 0, &servers);
    EXPECT_EQ(job.m_projectName, "P");
    EXPECT_EQ(job.m_mailFrom, "third@x.jp");
    EXPECT_EQ(job.m_key[2], "K3");
    EXPECT_EQ(job.m_respStr, "殿"_sj);
    EXPECT_EQ(job.m_ftp.m_dir, "/lists");
    EXPECT_EQ(job.m_bccTop, 1);
    EXPECT_EQ(job.m_keitai, 1);   // not a project member

    // An unknown name, an empty one and one that differs in case alone all miss, and each falls
    // back to the first entry.
    for (std::string srvr : {"missing", "", "THIRD"}) {
        project.m_srvr = srvr;
        ExchangeJobAndProject(job, project, 0, &servers);
        EXPECT_EQ(job.m_mailFrom, "first@x.jp") << srvr;
    }

    job.m_speedTo = "all";
    job.m_mailFrom = "ignored";
    CProject back;
    ExchangeJobAndProject(job, back, 1);
    EXPECT_EQ(back.m_speedTo, "all");
    EXPECT_EQ(back.m_key[2], "K3");
    // The name left by the last turn of the loop: the job keeps it even though no server matched.
    EXPECT_EQ(back.m_srvr, "THIRD");
    EXPECT_EQ(&FindServerEntry(servers, "third"), &servers[3]);
    EXPECT_EQ(&FindServerEntry(servers, "nowhere"), &servers[0]);
}

TEST(SendJobTest, GatherTakesTheMainWindowLayer)
{
    brl::test::TempHome home;
    CProject project;
    project.m_htmlMode = 1;
    // The opposite of src.textCond, so the job's value of 1 shows that the main window wins over
    // the project.
    project.m_textCond = 0;
    brl::ServerTable servers;
    brl::SendJobSources src;
    src.project = &project;
    src.servers = &servers;
    src.subject = "S";
    src.attachments = "/a|/b";
    src.editorText = "editor";
    src.bodyPath = brl::JoinPath(home.DataHome(), "body.eml");
    src.textCond = 1;
    src.beta = 1;
    src.priority = 2;
    src.keitai = 1;
    ASSERT_TRUE(brl::WriteFileAtomic(src.bodyPath, "Subject: x\r\n\r\nmail body"));
    CSendJob job;
    GatherSendJob(job, src);
    EXPECT_EQ(job.m_body, "Subject: x\r\n\r\nmail body");   // a stored mail body is its file
    EXPECT_EQ(job.m_text, src.bodyPath);
    EXPECT_EQ(job.m_subject, "S");
    EXPECT_EQ(job.m_attf, "/a|/b");
    EXPECT_EQ(job.m_textCond, 1);
    EXPECT_EQ(job.m_beta, 1);
    EXPECT_EQ(job.m_priority, 2);
    EXPECT_EQ(job.m_keitai, 1);

    src.bodyPath = brl::JoinPath(home.DataHome(), "gone.eml");
    GatherSendJob(job, src);
    // An unreadable body file gives an empty body, neither the one gathered before nor the
    // editor's text.
    EXPECT_EQ(job.m_body, "");
    project.m_htmlMode = 0;
    GatherSendJob(job, src);
    EXPECT_EQ(job.m_body, "editor");
}

TEST(SendJobTest, BodyOfOneRecipient)
{
    brl::test::TempHome home;
    CSendJob job;
    job.m_toName = "A&B";
    job.m_textCond = 1;
    brl::MergeContext ctx;
    // The condition ignores case: the name "A&B" equals "a&b", so the first branch stays and the
    // #ELSE branch goes.
    const std::string body = "#IF <NAME> == \"a&b\"\r\nDear <NAME>\r\n#ELSE\r\nHi\r\n#END\r\n";
    int ok = -1;
    EXPECT_EQ(ApplyConditionsAndMerge("", &body, false, ok, job, ctx, 1), "Dear A&B\r\n");
    EXPECT_EQ(ok, 1);
    const std::string html = "<P>Dear &lt;NAME&gt; <NAME></P>";
    // In HTML the escaped form is the keyword and a bare <NAME> is left as a tag. The value is
    // escaped too, so & becomes &amp;.
    EXPECT_EQ(ApplyConditionsAndMerge("", &html, true, ok, job, ctx, 1), "<P>Dear A&amp;B <NAME></P>\r\n");
    job.m_textCond = 0;
    // With conditions off the directive lines stay as text, yet keywords are still replaced, even
    // inside the #IF line.
    EXPECT_EQ(ApplyConditionsAndMerge("", &body, false, ok, job, ctx, 1),
              "#IF A&B == \"a&b\"\r\nDear A&B\r\n#ELSE\r\nHi\r\n#END\r\n");

    // Without text the body file is rendered as a stored mail.
    ctx.Settings().renderStoredMail = [](const std::string& path, bool html) {
        return "rendered " + path + (html ? " html <MAIL>" : " text <MAIL>");
    };
    job.m_address = "a@x.jp";
    EXPECT_EQ(ApplyConditionsAndMerge("/m.eml", nullptr, false, ok, job, ctx, 1), "rendered /m.eml text a@x.jp");
    // With no address to put in for <MAIL>, the call clears ok and sets a check bit.
    job.m_address.clear();
    ApplyConditionsAndMerge("/m.eml", nullptr, false, ok, job, ctx, 1);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(ctx.CheckBits(), 0x100u);
}

TEST(SendJobTest, SmallHelpers)
{
    brl::test::TempHome home;
    // A directory with a list file's extension: what exists on disk outweighs the name.
    const std::string dir = brl::JoinPath(home.DataHome(), "list.csv");
    ASSERT_TRUE(brl::CreateDirectories(dir));
    const std::string file = brl::JoinPath(home.DataHome(), "list.txt");
    ASSERT_TRUE(brl::WriteFileAtomic(file, "x"));
    EXPECT_TRUE(IsListFilePath(""));
    EXPECT_TRUE(IsListFilePath(file));
    // A path that does not exist is judged by its extension, without regard to case.
    EXPECT_TRUE(IsListFilePath("/nowhere/new.CSV"));
    EXPECT_FALSE(IsListFilePath(dir));
    EXPECT_FALSE(IsListFilePath("/nowhere/folder"));

    CSendJob job;
    EXPECT_EQ(FormatSenderAddress(job), "");
    job.m_mail = "me@x.jp";
    EXPECT_EQ(FormatSenderAddress(job), "me@x.jp");
    job.m_senderName = "Me";
    EXPECT_EQ(FormatSenderAddress(job), "Me<me@x.jp>");
    job.m_mail.clear();
    EXPECT_EQ(FormatSenderAddress(job), "Me");

    brl::MergeSettings settings;
    EXPECT_EQ(ExpandBodyTabs("a\tb", settings), "a\tb");
    settings.expandTabs = 1;
    settings.tabBlanks = 4;
    // A tab becomes a fixed run of four blanks. Filling up to the next stop would give three here,
    // as "a" already takes one column.
    EXPECT_EQ(ExpandBodyTabs("a\tb", settings), "a    b");
    EXPECT_EQ(CountTabs("a\tb\t"), 2);
}

} // namespace
