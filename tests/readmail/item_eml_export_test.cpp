// Items written as mail files, read back with Python's email package: numbered and plain
// names, a held item's attachments byte-exact in a multipart mail, an HTML item with its
// picture, and an unreadable item that leaves no file.
#include "readmail/item_eml_export.h"

#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "store/mail_item_file.h"
#include "tests/support/peer_process.h"
#include "tests/support/test_env.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace brl {
namespace {

// Runs the helper script on the mail and reads its standard output as JSON. Output that isn't a
// JSON object gives an empty QJsonObject, so the lookups in the tests come back empty and their
// expectations fail.
QJsonObject ParseMail(const std::string& path)
{
    const std::string out = test::CaptureProgram({test::kSystemPython, test::TestToolsDir() + "/mime_parse.py", ToSystemPath(path)});
    return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
}

// toHex writes lower-case digits, and the tests compare the result as text with the digest the
// script prints.
std::string Sha256(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

class ItemEmlExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CreateDirectories(resv));
        ASSERT_TRUE(CreateDirectories(target));
        ASSERT_TRUE(CreateDirectories(files));
        env.mailRoot = mail;
        // Entry 0 carries the address that the items below use as their sender; the other entries
        // stay as constructed.
        servers[0].m_srvIdent = "main";
        servers[0].m_srvMail = "me@example.jp";
        servers[0].m_srvFlag = 1;
    }

    // The item goes into the Resv folder under the given name. The default list id 1038 is the one
    // the tests pass to ExportItemToEml, so change both together. The check is EXPECT because
    // ASSERT can't be used in a function that returns a value.
    std::string WriteItem(const std::string& name, CMailItem& item, int listId = 1038)
    {
        const std::string path = JoinPath(resv, name);
        EXPECT_TRUE(WriteMailItemFile(path, path, item, listId, env));
        return path;
    }

    // Members are initialised in declaration order and the paths build on each other: home comes
    // first, then mail, then resv.
    test::TempHome home;
    std::string mail = JoinPath(home.DataHome(), "Mail");
    std::string resv = JoinPath(mail, "Resv");
    std::string target = JoinPath(home.Root(), "folder");
    std::string files = JoinPath(home.Root(), "files");
    ItemWriteEnv env;
    ServerTable servers;
};

TEST_F(ItemEmlExportTest, AHeldItemBecomesAMultipartMailWithItsAttachments)
{
    // The explicit length keeps the leading NUL, which would otherwise end the text at once: six
    // raw bytes and the seven of " binary" make 13. NUL, CR LF and bytes above 7F show any change
    // made on the way.
    const std::string binary("\x00\x01\xFF\r\n\x80 binary", 13);
    test::WriteFileBytes(JoinPath(files, "data.bin"), binary);
    test::WriteFileBytes(JoinPath(files, "notes.txt"), "notes\r\n");
    CMailItem item;
    item.m_from = "山田 太郎 <me@example.jp>"_sj;
    item.m_to = "you@example.jp";
    item.m_subject = "Hello";
    item.m_body = "本文です。\r\n"_sj;
    // Several attachments are joined with '|', and their order here is the order of the parts
    // checked below.
    item.m_attachments = JoinPath(files, "data.bin") + "|" + JoinPath(files, "notes.txt");
    const std::string held = WriteItem("N0001.txt", item);

    const std::string first = ExportItemToEml(held, target, true, servers, 1038);
    EXPECT_EQ(first, JoinPath(target, "Hello00_00000000.eml"));
    // The second export finds the name with 00 taken and moves on to 01. With the third argument
    // false the name is the bare subject.
    EXPECT_EQ(ExportItemToEml(held, target, true, servers, 1038), JoinPath(target, "Hello01_00000000.eml"));
    EXPECT_EQ(ExportItemToEml(held, target, false, servers, 1038), JoinPath(target, "Hello.eml"));

    const QJsonObject parsed = ParseMail(first);
    EXPECT_EQ(parsed["subject"].toString().toStdString(), "Hello");
    EXPECT_EQ(parsed["from"].toString().toStdString(), Cp932ToUtf8("山田 太郎 <me@example.jp>"_sj));
    EXPECT_TRUE(parsed["boundary"].toString().startsWith("Brelvane_Mailer_PaRt_BoUnDaRy_"))
        << parsed["boundary"].toString().toStdString();
    EXPECT_TRUE(parsed["defects"].toArray().isEmpty());
    const QJsonArray parts = parsed["parts"].toArray();
    // The body comes first, then one part for each attachment. ASSERT ends the test here if the
    // count differs, since the lines below index the parts.
    ASSERT_EQ(parts.size(), 3);
    // Five characters of three UTF-8 bytes each make 15; the cut leaves out whatever follows the
    // sentence, such as its line end.
    EXPECT_EQ(parts[0].toObject()["text"].toString().toStdString().substr(0, 15),
              Cp932ToUtf8("本文です。"_sj));
    EXPECT_EQ(parts[1].toObject()["filename"].toString().toStdString(), "data.bin");
    EXPECT_EQ(parts[1].toObject()["sha256"].toString().toStdString(), Sha256(binary));
    EXPECT_EQ(parts[2].toObject()["sha256"].toString().toStdString(), Sha256("notes\r\n"));
}

TEST_F(ItemEmlExportTest, SubjectlessHtmlAndUnreadableItems)
{
    test::WriteFileBytes(JoinPath(files, "pic.gif"), "GIF89a-picture");
    CMailItem item;
    item.m_from = "me@example.jp";
    item.m_to = "you@example.jp";
    // The body is recognised as HTML and names its picture by a local path, without an entry in
    // m_attachments.
    item.m_body = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n"
                  "<html><body><p>Hi</p><img src=\"" + JoinPath(files, "pic.gif") + "\"></body></html>\r\n";
    const std::string held = WriteItem("N0002.txt", item);
    const std::string numbered = ExportItemToEml(held, target, true, servers, 1038);
    // With an empty subject, 件名なし stands in for it in the file name, with the same numbering and
    // the same plain form.
    EXPECT_EQ(numbered, JoinPath(target, "件名なし00_00000000.eml"_sj));
    EXPECT_EQ(ExportItemToEml(held, target, false, servers, 1038), JoinPath(target, "件名なし.eml"_sj));

    const QJsonObject parsed = ParseMail(numbered);
    EXPECT_NE(parsed["structure"].toString().indexOf("text/html"), -1) << parsed["structure"].toString().toStdString();
    // The picture is searched for by digest in every part, so the test doesn't depend on its place
    // in the MIME structure.
    bool picture = false;
    for (const QJsonValue& part : parsed["parts"].toArray())
        picture = picture || part.toObject()["sha256"].toString().toStdString() == Sha256("GIF89a-picture");
    EXPECT_TRUE(picture);

    // An item that cannot be read gives no name and leaves the folder as it was.
    std::string error;
    EXPECT_EQ(ExportItemToEml(JoinPath(resv, "missing.txt"), target, true, servers, 1038, &error), "");
    EXPECT_FALSE(error.empty());
    std::vector<std::string> names;
    ASSERT_TRUE(ListDirectory(target, names, ListFilter::FilesOnly));
    // The two files are the exports made above, so the failed one left nothing behind, not even an
    // empty file.
    EXPECT_EQ(names.size(), 2u);
}

} // namespace
} // namespace brl
