// The texts of the property sheets: the folder information page, the mail page, the header
// block, the related addresses and the route of the Received lines.
#include "store/folder_info.h"
#include "store/item_properties.h"

#include "core/scramble.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

using brl::test::WriteFileBytes;

// ---- folder information ----

class FolderInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        in.dataFolder = brl::JoinPath(home.Root(), "data");
        in.mailRoot = brl::JoinPath(in.dataFolder, "Mail");
        ASSERT_TRUE(brl::CreateDirectories(brl::JoinPath(in.mailRoot, "Recv")));
        in.usedSlots = 3;
    }
    brl::test::TempHome home;
    brl::FolderInfoInput in;
};

TEST_F(FolderInfoTest, FixedRowsNameTheirPlaceAndTheFreeSlots)
{
    struct Case {
        int id;
        std::string expected;
    } cases[] = {
        {40001, "受信リストフォルダのルート\r\n\r\n\r\n\r\n存在場所\r\n"_sj + in.mailRoot + "/Recv\r\n\r\nあと 47 個のフォルダを作成できます。"_sj},
        {40002, "メールフォルダのルート\r\n\r\n\r\n\r\n存在場所\r\n"_sj + in.mailRoot + "/Recv\r\n\r\nあと 47 個のフォルダを作成できます。"_sj},
        {1034, "送信済みフォルダ\r\n\r\n\r\n\r\n存在場所\r\n"_sj + in.mailRoot
                   + "/Send\r\nこのフォルダまたはファイルは存在していません。\r\n\r\nあと 47 個のフォルダを作成できます。"_sj},
        {1074, "迷惑メール宛先登録フォルダ\r\n\r\nあと 47 個のフォルダを作成できます。"_sj},
        {6532, "不送信メールフォルダ\r\n\r\n送信しないメールアドレス、ドメイン名を管理するフォルダです\r\n"_sj},
        {40806, "名簿の結合・分割フォルダ\r\n\r\n名簿の結合・分割を制御するフォルダです"_sj},
        {12345, "情報はありません"_sj},
    };
    for (const Case& c : cases) {
        in.listId = c.id;
        EXPECT_EQ(brl::FolderInfoText(in), c.expected) << c.id;
    }
}

TEST_F(FolderInfoTest, ProjectRowShowsItsListCommentAndCreationDate)
{
    const std::string folder = brl::JoinPath(in.dataFolder, "Project", "p");
    ASSERT_TRUE(brl::CreateDirectories(folder));
    in.listId = 21001;
    in.slotFolder = folder;
    EXPECT_EQ(brl::FolderInfoText(in),
              "プロジェクトを管理するフォルダ\r\n\r\n送信名簿は未設定です。\r\n\r\nあと 47 個のフォルダを作成できます。"_sj);

    WriteFileBytes(brl::JoinPath(folder, "info.txt"), "memo");
    in.slotListFile = brl::JoinPath(folder, "list.csv");
    std::string text = brl::FolderInfoText(in);
    EXPECT_NE(text.find("\r\n<<<コメント情報>>>\r\nmemo\r\n\r\n名簿存在場所\r\n"_sj + in.slotListFile
                        + "\r\nこのフォルダまたはファイルは存在していません。"_sj),
              std::string::npos)
        << text;

    WriteFileBytes(in.slotListFile, "");
    text = brl::FolderInfoText(in);
    const std::size_t at = text.find("\r\n作成日付\r\n"_sj);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text[at + std::string("\r\n作成日付\r\n"_sj).size() + 4], '/');
}

TEST_F(FolderInfoTest, WebTabPasswordIsNeverShown)
{
    CWebTabTable tabs;
    tabs.m_texts[CWebTabTable::kAddress][1] = "http://example.jp/";
    tabs.m_texts[CWebTabTable::kName][1] = "ex";
    tabs.m_texts[CWebTabTable::kAccount][1] = "user";
    tabs.m_texts[CWebTabTable::kPassword][1] = "secret";
    in.webTabs = &tabs;
    in.listId = 1633;
    in.tabIndex = 2;
    const std::string text = brl::FolderInfoText(in);
    EXPECT_EQ(text, "Webタブページ\r\n\r\nURL: http://example.jp/\r\nName: ex\r\n\r\nID: user\r\nPassword: ********"
                    "\r\n\r\nあと 47 個のフォルダを作成できます。"_sj);
    in.listId = 1632;
    in.webMode = 2;
    EXPECT_EQ(brl::FolderInfoText(in).find("secret"), std::string::npos);
    in.tabIndex = 31;
    EXPECT_EQ(brl::FolderInfoText(in), std::string("情報はありません"_sj));
}

// ---- the mail item sheet ----

TEST(MailPageTexts, ItemsGetTheirListsSuffixesAndExactPriorities)
{
    CMailItem item;
    item.m_server = "main";
    item.m_date = "d";
    struct Case {
        int listId;
        std::string priority;
        std::string server;
        std::string date;
        std::string shown;
    } cases[] = {
        {1038, "X-Priority: 2", "main", "d", "高"_sj},
        {1033, "X-Priority: 4", "main から送信します"_sj, "d に保存されました"_sj, "低"_sj},
        {1034, "X-Priority: 1", "main から送信しました"_sj, "d に送信しました"_sj, "普通"_sj},
    };
    for (const Case& c : cases) {
        item.m_priority = c.priority;
        const brl::MailPageTexts t = brl::MakeMailPageTexts("k", "/none", c.listId, &item, nullptr);
        EXPECT_EQ(t.server, c.server);
        EXPECT_EQ(t.date, c.date);
        EXPECT_EQ(t.priority, c.shown);
        EXPECT_EQ(t.size, std::string("0 バイト"_sj));
    }
}

TEST(MailPageTexts, StoredMailsShowTheirAddressesAndFlags)
{
    CMailEntry entry;
    entry.m_date = "10:00 01/02/2024";
    entry.m_fromName = "Taro";
    entry.m_fromAddress = "t@x.jp";
    entry.m_toLine = "To: a@x.jp";
    entry.m_flags = kMailHighPriority | kMailLowPriority | kMailReceiptRequested;
    const brl::MailPageTexts t = brl::MakeMailPageTexts("k", "/none", 21000, nullptr, &entry);
    EXPECT_EQ(t.date, std::string("10:00 01/02/2024 に送信されました"_sj));
    EXPECT_EQ(t.from, "Taro <t@x.jp>");
    EXPECT_EQ(t.to, "a@x.jp");
    EXPECT_EQ(t.cc, "");
    EXPECT_EQ(t.bcc, std::string("この情報はありません"_sj));
    EXPECT_EQ(t.priority, std::string("高い"_sj));
    EXPECT_TRUE(t.receiptRequested);
    EXPECT_TRUE(t.attachments.empty());
}

TEST(MailPageTexts, AddressBookRowsShowTheirDateServerAndAddress)
{
    brl::AddressBookRow card;
    card.contact = true;
    card.date = "09:00 01/02/2024";
    card.server = "main";
    card.address = "c@x.jp";
    card.nickname = "C";
    const brl::MailPageTexts t = brl::MakeMailPageTexts("k", "/none.vcf", 1260, nullptr, nullptr, &card);
    EXPECT_EQ(t.date, card.date);
    EXPECT_EQ(t.server, "main");
    const std::vector<brl::RelatedAddress> rows = brl::CollectRelatedAddresses(nullptr, nullptr, &card);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(brl::JoinRelatedAddresses(rows), "C <c@x.jp>");
    EXPECT_EQ(rows[0].place, "To");

    brl::AddressBookRow group;
    group.groupList = true;
    group.server = "g";
    EXPECT_EQ(brl::MakeMailPageTexts("k", "/none.txt", 1260, nullptr, nullptr, &group).server, "g");
    EXPECT_TRUE(brl::CollectRelatedAddresses(nullptr, nullptr, &group).empty());
}

TEST(HeaderBlock, CutAfterTheLastHeaderLineAndUnscrambled)
{
    brl::test::TempHome home;
    const std::string path = brl::JoinPath(home.Root(), "m.eml");
    WriteFileBytes(path, "Subject: a\r\nTo: b\r\n\r\nbody\r\n\r\nmore");
    EXPECT_EQ(brl::ReadHeaderBlock(path, false), "Subject: a\r\nTo: b\r\n");
    WriteFileBytes(path, "Subject: a\r\nno empty line");
    EXPECT_EQ(brl::ReadHeaderBlock(path, false), "Subject: a\r\nno empty line");
    std::string scrambled = "Subject: a\r\n\r\nbody";
    ScrambleText(scrambled);
    WriteFileBytes(path, scrambled);
    EXPECT_EQ(brl::ReadHeaderBlock(path, true), "Subject: a\r\n");
    EXPECT_EQ(brl::ReadHeaderBlock(brl::JoinPath(home.Root(), "none"), false), "");
}

TEST(RelatedAddresses, ComeInOrderAndCopyAsNameAndAddress)
{
    CMailEntry entry;
    entry.m_fromAddress = "f@x.jp";
    entry.m_fromName = "F";
    entry.m_toLine = "To: \"A\" <a@x.jp>, b@x.jp";
    entry.m_ccLine = "Cc: c@x.jp";
    const std::vector<brl::RelatedAddress> rows = brl::CollectRelatedAddresses(nullptr, &entry);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].address, "a@x.jp");
    EXPECT_EQ(rows[1].place, "To");
    EXPECT_EQ(rows[3].place, "Cc");
    EXPECT_EQ(brl::JoinRelatedAddresses({rows[0], rows[2]}), "F <f@x.jp>,b@x.jp");
}

TEST(Route, HopsFromTheSenderDownWithTheUnknownAndCaseRules)
{
    struct Case {
        const char* name;
        std::string received;
        std::string route;
    } cases[] = {
        {"one hop", "Received: from a.example (a [1.2.3.4]) by b.example with SMTP",
         "送信者　↓\r\n\r\na.example\r\nb.example\r\n"_sj},
        {"case-blind match", "Received: from y by z\r\nReceived: from X.EXAMPLE by y\r\nReceived: from src by x.example",
         "送信者　↓\r\n\r\nsrc\r\nx.example\r\ny\r\nz\r\n"_sj},
        {"break in the chain", "Received: from other by z\r\nReceived: from src by mid",
         "送信者　↓\r\n\r\nsrc\r\nmid\r\n?????????other\r\nz\r\n"_sj},
        {"digit against name", "Received: from 10.0.0.1 by z\r\nReceived: from src by mid",
         "送信者　↓\r\n\r\nsrc\r\nmid\r\nz\r\n"_sj},
        {"after unknown", "Received: from other by z\r\nReceived: from src by unknown",
         "送信者　↓\r\n\r\nsrc\r\nunknown\r\nz\r\n"_sj},
        {"empty", "", "送信者　↓\r\n\r\n"_sj},
    };
    for (const Case& c : cases)
        EXPECT_EQ(brl::AnalyseRoute(c.received), c.route) << c.name;

    // Only the 100 newest of 1,000 lines count: the oldest shown is hop 99.
    std::string many;
    for (int n = 0; n < 1000; ++n)
        many += "Received: from h" + std::to_string(n + 1) + " by h" + std::to_string(n) + "\r\n";
    const std::string route = brl::AnalyseRoute(many);
    EXPECT_EQ(route.find("送信者　↓\r\n\r\nh100\r\nh99\r\n"_sj), 0u);
    EXPECT_EQ(route.find("h100\r\nh99"), route.rfind("h100\r\nh99"));
    EXPECT_NE(route.find("h1\r\nh0\r\n"), std::string::npos);
}

} // namespace
