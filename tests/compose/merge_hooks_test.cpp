// The real merge and condition engine behind the MIME builders' hooks, proved on whole mails
// read back by Python's email package, and behind the conditional extraction of list loads.
#include "compose/merge_hooks_impl.h"

#include <gtest/gtest.h>

#include "addrlist/address_list_model.h"
#include "addrlist/cond_file.h"
#include "addrlist/list_loader.h"
#include "compose/keywords.h"
#include "compose/send_box_fill.h"
#include "core/dates.h"
#include "core/project_record.h"
#include "mail/boundary_rand.h"
#include "mail/header_encoders.h"
#include "mail/html_mime_builder.h"
#include "mail/text_mime_builder.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/mail/mime_test_support.h"
#include "tests/support/test_env.h"

namespace {

using brl::test::NoCr;
using brl::test::PartText;
using brl::test::Str;
using brl::test::Utf8;

// Builds whole mails for rows of a send box, with the recipient hooks attached to the MIME
// builders, and reads them back through Python. Row() copies one recipient into the job, a builder
// merges the body and attachments through the hooks, and Send() merges the subject and joins the
// parts. Job and context are shared by all of these steps, so check bits gather over a test. Two
// further tests drive the condition engine on address lists, first directly and then through the
// list loader.
struct MergedMailTest : ::testing::Test {
    brl::test::TempHome home;
    brl::test::MessageCapture boxes;
    brl::AddressListModel sendBox;
    CSendJob job;
    brl::MergeContext ctx;
    // Must stay declared after job and ctx, since members are initialised in declaration order.
    // The hooks work on the live job: later changes to it show in the next mail.
    brl::RecipientMergeHooks hooks{job, ctx};
    brl::MimeBuildInput in;

    void SetUp() override
    {
        brl::SeedBoundaryRand(7);
        sendBox.InitForList(brl::kSendBoxListId);
        sendBox.SetupSendBoxColumns(2);
        sendBox.AppendRow({"山田"_sj, "yamada@example.jp", "gold", "Tokyo"});
        // No name and no first comment: this row takes the #ELSE branch and leaves <NAME> without
        // a value.
        sendBox.AppendRow({"", "suzuki@example.jp", "", "Osaka"});
        job.m_csv = 1;
        // A mask of part numbers: body (1) and subject (2) are both in it, so <NAME> gives 山田様 in
        // either place.
        job.m_respFlag = 1 | 2 | 4;
        job.m_respStr = "様"_sj;
        job.m_senderName = "Brelvane";
        // <KEY1> serves as an attachment path in the text mail, so the key has to name a file that
        // exists.
        job.m_key[0] = brl::Utf8ToCp932(home.Root()) + "/report.txt";
        ASSERT_TRUE(brl::WriteFileAtomic(job.m_key[0], "report"));
        job.m_textCond = 1;
        ctx.Settings().clock = [] { return brl::LocalTimeOf(2024, 3, 15, 9, 0); };
        in.job.conditions = true;
        hooks.Attach(in.hooks);
    }

    void Row(int row)
    {
        // Set first, because FillJobRecipient gets no row argument and has only the job to take it
        // from.
        job.m_row = row;
        FillJobRecipient(sendBox, job, true);
    }

    // The whole mail as the send puts it together, read back by Python.
    QJsonObject Send(const std::string& mime, int& ok)
    {
        // The subject has its own flag, so a failure here lowers the caller's ok, while a success
        // cannot hide a failure already found in the body.
        int subjectOk = 1;
        const std::string subject = EncodeSubjectHeader(MergeKeywords(2, 0, 1, job.m_subject, subjectOk, job, ctx), 8);
        if (!subjectOk)
            ok = 0;
        return brl::test::ParseWithPython(brl::test::WholeMail(mime, "sender@example.jp", job.m_address, subject));
    }
};

TEST_F(MergedMailTest, TextMailOfEachRecipient)
{
    job.m_subject = "<NAME>へのお知らせ <DATE2>"_sj;
    // For row 0 the condition holds and the line with <NAME> stays; for row 1 COMMENT1 is empty
    // and the <MAIL> line stays. The 様 after <MAIL> is plain text, not the honorific.
    in.body = "#IF <COMMENT1> == \"gold\"\r\nゴールド会員の<NAME>\r\n#ELSE\r\n<MAIL> 様\r\n#END\r\n"
              "<COMMENT2>支店より <MYNAME>"_sj;
    in.attachments = "<KEY1>";

    Row(0);
    int ok = 1;
    QJsonObject mail = Send(BuildTextMimeMessage(in, ok), ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(Str(mail["subject"]), Utf8("山田様へのお知らせ 2024/ 3/15"_sj));
    EXPECT_EQ(NoCr(PartText(mail, 0)), Utf8("ゴールド会員の山田様\nTokyo支店より Brelvane\n"_sj));
    EXPECT_EQ(Str(mail["parts"].toArray()[1].toObject()["filename"]), "report.txt");
    EXPECT_EQ(ctx.CheckBits(), 0u);

    // The next row of the same run: no name, so the subject's keyword fails.
    Row(1);
    // Set back to 1 by hand, as Send() only ever lowers it.
    ok = 1;
    mail = Send(BuildTextMimeMessage(in, ok), ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(Str(mail["subject"]), Utf8("へのお知らせ 2024/ 3/15"_sj));
    EXPECT_EQ(NoCr(PartText(mail, 0)), Utf8("suzuki@example.jp 様\nOsaka支店より Brelvane\n"_sj));
    // Only the subject's bit is set. The <NAME> in the dropped #IF branch is not reported, nor is
    // the empty COMMENT1 that the condition reads.
    EXPECT_EQ(ctx.CheckBits(), 0x80u);
    EXPECT_TRUE(boxes.messages.empty());
}

TEST_F(MergedMailTest, HtmlMailMergesEscapedKeywords)
{
    job.m_htmlMode = 2;
    job.m_subject = "HTML";
    Row(0);
    // In an HTML body the keywords stand in their escaped form, and the condition lines sit inside
    // <H3> elements that have to vanish with them.
    in.body = "<HTML><BODY>\r\n<H3>#IF &lt;COMMENT1&gt; == \"gold\"</H3>\r\n<DIV>&lt;NAME&gt; &amp; &lt;MAIL&gt;</DIV>\r\n"
              "<H3>#END</H3>\r\n<DIV>&lt;COMMENT2&gt;</DIV>\r\n</BODY></HTML>\r\n"_sj;
    int ok = 1;
    const QJsonObject mail = Send(BuildHtmlMimeMessage(in, ok), ok);
    EXPECT_EQ(ok, 1);
    const std::string html = PartText(mail, 1);
    EXPECT_NE(html.find(Utf8("<DIV>山田様 &amp; <a href=\"mailto:yamada@example.jp\">yamada@example.jp</a></DIV>"_sj)),
              std::string::npos)
        << html;
    EXPECT_EQ(html.find("#IF"), std::string::npos);
    EXPECT_NE(html.find("<DIV>Tokyo</DIV>"), std::string::npos);
    // Part 0 is the plain text made from the same body: the entity is decoded and the address
    // stands without its link.
    EXPECT_NE(NoCr(PartText(mail, 0)).find(Utf8("山田様 & yamada@example.jp"_sj)), std::string::npos);
}

// A body holding both forms of 〜 and − sent as UTF-8: the lines each recipient's conditions
// keep carry the form of each occurrence, whichever lines went before them.
TEST_F(MergedMailTest, TheLinesConditionsKeepKeepTheFormOfEachOccurrence)
{
    const std::string typed = "#IF <COMMENT1> == \"gold\"\r\n〜～ゴールド\r\n#ELSE\r\n～〜一般\r\n#END\r\n−－<COMMENT2>";
    in.body = brl::Utf8ToCp932(typed);
    // The forms are recorded over the whole typed body, before any condition drops lines. Of its
    // six marks, row 0 keeps the 1st, 2nd, 5th and 6th, row 1 the 3rd to 6th. Were the forms
    // simply dealt out from the start, row 1 would show 〜～ instead of ～〜.
    job.m_jisForms = brl::JisFormsOfUtf8(typed, &job.m_jisFormsEach);
    in.carrier = 4;
    const std::string expected[] = {"〜～ゴールド\n−－Tokyo\n", "～〜一般\n−－Osaka\n"};
    for (int row = 0; row < 2; ++row) {
        Row(row);
        job.m_subject = "S";
        int ok = 1;
        const QJsonObject mail = Send(BuildTextMimeMessage(in, ok), ok);
        EXPECT_EQ(NoCr(PartText(mail, 0)), expected[row]) << row;
    }
}

TEST_F(MergedMailTest, FaultyConditionsFailTheMail)
{
    // Only the body is built here, without Send(), so the check bits below come from the body
    // alone.
    Row(0);
    in.body = "#IF <NOKEY> == 1\r\ntext\r\n#END\r\n";
    int ok = 1;
    const std::string mime = BuildTextMimeMessage(in, ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(ctx.CheckBits(), 0x400u);
    // The text is still in the result after the failure, so a caller has to look at ok and not at
    // whether the mail is empty.
    EXPECT_NE(mime.find("text"), std::string::npos);
}

TEST(ListConditionEngineTest, ExtractionRunsTheRealEngine)
{
    brl::test::TempHome home;
    const std::string data = home.DataHome();
    ASSERT_TRUE(brl::CreateDirectories(data + "/Project/P1"));
    brl::ListConditionFile file;
    file.path = brl::CondFilePath(data, "P1");
    file.wildcards = 1;
    file.caseSensitive = 0;
    // Cells with the same first index must all match; one matching group is enough. A passes by
    // group 0 (Gold member, 25), B fails it with 19, C passes by group 1, and D matches neither.
    file.Cell(0, 0) = {1, 2, 0, "gold*"};   // comment 1 begins with "gold"
    file.Cell(0, 1) = {1, 3, 2, "20"};      // and comment 2 is at least 20
    file.Cell(1, 0) = {1, 1, 0, "*@vip.jp"};
    ASSERT_EQ(file.WriteCondFile(1, {}, false), 1);

    brl::AddressListModel list;
    list.InitForList(brl::kFirstSlotListId);
    list.InitAddressList(brl::kFirstSlotListId, 1, 2);
    list.ShowAllMode = 1;
    list.AppendRow({"", "", "A", "a@x.jp", "Gold member", "25"});
    list.AppendRow({"", "", "B", "b@x.jp", "gold", "19"});
    list.AppendRow({"", "", "C", "c@VIP.jp", "", ""});
    list.AppendRow({"", "", "D", "d@x.jp", "silver", "99"});

    CProject project;
    auto engine = brl::MakeListConditionEngineFactory()(project);
    EXPECT_EQ(brl::ApplyListConditions(list, file.path, *engine), 2);
    EXPECT_TRUE(list.IsSelected(0));
    EXPECT_FALSE(list.IsSelected(1));
    // Rows keep their loaded order for IsSelected and GetImage, where B is 1 and C is 2, yet
    // GetItemText(1, 1) gives C, the second match.
    EXPECT_EQ(list.GetItemText(1, 1), "C");
    EXPECT_TRUE(list.IsSelected(2));
    EXPECT_EQ(list.GetImage(3), brl::kImageExcludedRow);
}

TEST(ListConditionEngineTest, LoaderWiredToTheRealEngine)
{
    brl::test::TempHome home;
    const std::string data = home.DataHome() + "/Brelvane";
    ASSERT_TRUE(brl::CreateDirectories(data + "/Project/P1"));
    const std::string csv = data + "/list.csv";
    ASSERT_TRUE(brl::WriteFileAtomic(csv, "a@x.jp,A,gold\r\nb@x.jp,B,silver\r\nc@x.jp,C,Gold\r\n"));
    brl::ListConditionFile file;
    // The loader is handed no path to this file. It has to reach it through the data folder and
    // the project name, so both must agree with those set below.
    file.path = brl::CondFilePath(data, "P1");
    file.caseSensitive = 0;
    file.Cell(0, 0) = {1, 2, 0, "gold"};
    ASSERT_EQ(file.WriteCondFile(1, {}, false), 1);

    CProject project;
    project.Init("", "", "", "");
    project.m_name = "P1";
    project.m_file = csv;
    project.m_csv = 1;
    project.m_listCond = 1;
    brl::AddressListModel slot;
    slot.InitForList(brl::kFirstSlotListId);
    slot.InitAddressList(brl::kFirstSlotListId, 1, 0);
    slot.ListFolder = data + "/Project/P1";
    slot.ShowAllMode = 1;
    brl::ListLoadServices services;
    services.dataFolder = data;
    services.makeConditionEngine = brl::MakeListConditionEngineFactory();
    brl::ListLoader loader(services);
    ASSERT_EQ(loader.StartListLoad(project.m_file, slot, project, 1), 0);
    // The row that fails the condition still counts: B stays in the list and is only marked by its
    // image.
    ASSERT_EQ(slot.GetItemCount(), 3);
    EXPECT_EQ(slot.GetImage(0), brl::kImageOrdinaryRow);
    EXPECT_EQ(slot.GetItemText(1, 1), "C");
    EXPECT_EQ(slot.GetImage(1), brl::kImageExcludedRow);
    EXPECT_EQ(slot.GetImage(2), brl::kImageOrdinaryRow);   // ASCII case ignored
}

} // namespace
