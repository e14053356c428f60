// The Outlook Express store and the imports from other mail programs without a window: the
// folder list of Folders.dbx, the identities of an imported registry export, the .reg reader
// itself, the account readers and the import of checked accounts into the server table.
#include "readmail/account_import.h"
#include "readmail/csv_contact_import.h"
#include "readmail/external_import.h"
#include "mail/oe_store.h"
#include "readmail/reg_import.h"
#include "readmail/sign_import.h"
#include "store/mail_item_file.h"

#include "addrlist/address_book.h"
#include "core/registry.h"
#include "core/signature_files.h"
#include "core/sjis.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/addrlist/recipient_table_list.h"
#include "tests/support/dbx_writer.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <deque>

namespace brl {
namespace {

using test::DbxFolderFields;
using test::DbxWriter;

// UTF-16LE with its byte-order mark, from a UTF-8 text.
std::string Utf16File(const std::string& utf8)
{
    // The text passes through CP932 on its way to UTF-16, so fixtures can use only characters that
    // this code page has.
    const std::u16string wide = Cp932ToUtf16(Utf8ToCp932(utf8));
    std::string bytes = "\xFF\xFE";
    // Low byte first: 'A' (U+0041) becomes 41 00, and 日 (U+65E5) becomes E5 65.
    for (char16_t c : wide) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// Answers message boxes from a script and keeps their texts.
class ScriptedMessages {
public:
    explicit ScriptedMessages(std::deque<int> answers = {}) : m_answers(std::move(answers))
    {
        // Installs a handler that captures this, so the object must stay where it was built. The
        // handler that was set before is kept for the destructor, which means that nested objects
        // have to end in reverse order, as scopes do.
        m_previous = SetMessageHandler([this](const std::string& text, const std::string&, unsigned) {
            texts.push_back(text);
            // Once the script is used up, each further box is answered with OK. An object built
            // without answers therefore accepts everything and only records the texts.
            if (m_answers.empty())
                return static_cast<int>(IDOK);
            const int a = m_answers.front();
            m_answers.pop_front();
            return a;
        });
    }
    ~ScriptedMessages() { SetMessageHandler(m_previous); }
    std::vector<std::string> texts;

private:
    std::deque<int> m_answers;
    MessageHandler m_previous;
};

// The folder and identity lists are held outside the tests and survive between calls, so they are
// cleared before and after each test. Otherwise a list read by one test could be served to the
// next.
class OeImport : public ::testing::Test {
protected:
    void SetUp() override { ResetOeStore(); }
    void TearDown() override { ResetOeStore(); }
    std::string Path(const std::string& name) const { return m_home.Root() + "/" + name; }
    void Write(const std::string& name, const std::string& bytes)
    {
        // Creating the parent first lets tests use names such as "store/Folders.dbx" without
        // preparing the folder.
        CreateDirectories(ParentPath(Path(name)));
        test::WriteFileBytes(Path(name), bytes);
    }
    // Wraps the keys in a version 5 export and imports it through a real file. A failed ASSERT
    // leaves only this helper, so the calling test still goes on with its next line.
    void ImportReg(const std::string& utf8Body)
    {
        Write("import.reg", Utf16File("Windows Registry Editor Version 5.00\r\n\r\n" + utf8Body));
        std::string message;
        ASSERT_TRUE(ImportRegFile(Path("import.reg"), message)) << Cp932ToUtf8(message);
    }
    test::TempHome m_home;
};

// Applies the program's own name cleaning, so expected values needn't spell out which characters
// replace the forbidden ones.
std::string SafeName(std::string name)
{
    MakeValidFileNameMb(name);
    return name;
}

// Builds a Folders.dbx whose records are deliberately out of order. The parent field refers to
// another record's id: 8 lies under 7, which lies under 1, giving Local/仕事/2026 at depth 2. Some
// records are there to be left out or renamed: one with local = 0, one named "..", and one with
// slashes in both its name and its file.
std::string FoldersFixture()
{
    DbxWriter w(true);
    const std::vector<DbxFolderFields> folders = {
        {.id = 10, .parent = 0, .name = "News", .accountKey = "00000002"},
        {.id = 11, .parent = 0, .name = "Other", .accountKey = "abc", .order = 7},
        {.id = 1, .parent = 0, .name = "Local", .accountKey = "LocalStore"},
        {.id = 7, .parent = 1, .name = "仕事"_sj, .dbxFile = "work.dbx"},
        {.id = 8, .parent = 7, .name = "2026", .dbxFile = "2026.dbx"},
        {.id = 2, .parent = 1, .name = "受信トレイ"_sj, .dbxFile = "Inbox.dbx", .order = 1},
        {.id = 6, .parent = 1, .name = "下書き"_sj, .dbxFile = "Drafts.dbx", .order = 5},
        {.id = 9, .parent = 1, .name = "hidden", .dbxFile = "h.dbx", .local = 0},
        {.id = 12, .parent = 1, .name = "..", .dbxFile = "up.dbx"},
        {.id = 13, .parent = 1, .name = "a/b", .dbxFile = "../x.dbx"},
    };
    std::vector<std::uint32_t> records;
    for (const DbxFolderFields& f : folders)
        records.push_back(w.AddRecord(test::DbxFolderRecord(f)));
    // The tree is built from the values AddRecord returned, so it can only be set after the last
    // record.
    w.SetTree(records);
    return w.Data();
}

TEST_F(OeImport, FolderListIsOrderedFlattenedAndSafeToNameFoldersAfter)
{
    Write("store/Folders.dbx", FoldersFixture());
    ReadOeFolderList(Path("store"), "key");
    std::vector<std::string> paths;
    // Each line is path, kind and depth. Inbox and Drafts show their order values 1 and 5 as kind,
    // user folders show 6, and top entries show 0, even "Other" with its order of 7.
    for (const OeFolderRecord& r : OeFolderList())
        paths.push_back(r.fullPath + "|" + std::to_string(r.kind) + "|" + std::to_string(r.depth));
    // Ten records give eight lines: "hidden" and ".." are left out. Local comes first although it
    // was added third, and under it the special folders precede the user's own, each parent
    // directly followed by its children.
    const std::vector<std::string> expected = {
        "Local|0|0",
        "Local/"_sj + std::string("受信トレイ"_sj) + "|1|1",
        "Local/"_sj + std::string("下書き"_sj) + "|5|1",
        "Local/"_sj + std::string("仕事"_sj) + "|6|1",
        "Local/"_sj + std::string("仕事"_sj) + "/2026|6|2",
        "Local/" + SafeName("a/b") + "|6|1",
        "News|0|0",
        "Other|0|0",
    };
    EXPECT_EQ(paths, expected);
    // The lookup path starts below the "Local" entry.
    EXPECT_EQ(FindOeFolderNameByPath("仕事/2026"_sj), "2026.dbx");
    // The lookup ignores case, so "A/B" finds "a/b". The stored file name is cleaned as well,
    // which keeps "../x.dbx" from leading out of the store folder.
    EXPECT_EQ(FindOeFolderNameByPath(SafeName("A/B")), SafeName("../x.dbx"));
    // The last part of the second path is a folder name, which is exchanged for the name of that
    // folder's file in the store.
    EXPECT_EQ(GetExternalStorePath(Path("store"), Path("store") + "/" + "受信トレイ"_sj), Path("store") + "/Inbox.dbx");
    // The index counts only user folders directly under Local: 仕事 is 0 and "a/b" is 1, while 2026,
    // one level deeper, isn't counted. An index past the end gives an empty name.
    EXPECT_EQ(GetOeUserFolderName(0), "仕事"_sj);
    EXPECT_EQ(GetOeUserFolderName(1), SafeName("a/b"));
    EXPECT_EQ(GetOeUserFolderName(2), "");
    EXPECT_EQ(OeSubfolderNames("仕事"_sj), std::vector<std::string>{"2026"});

    // The same arguments read nothing again; other ones do.
    RemoveFile(Path("store/Folders.dbx"));
    ReadOeFolderList(Path("store"), "key");
    // The file is gone by now, so these entries can only come from the first read. The changed
    // second argument below forces a new read, which finds no file and empties the list.
    EXPECT_EQ(OeFolderList().size(), expected.size());
    ReadOeFolderList(Path("store"), "other");
    EXPECT_TRUE(OeFolderList().empty());
}

TEST_F(OeImport, DamagedFolderFileLeavesTheListEmptyWithTheReason)
{
    std::string bytes = FoldersFixture();
    bytes.resize(bytes.size() - 40);   // the tree, written last, is cut
    Write("store/Folders.dbx", bytes);
    std::string error;
    ReadOeFolderList(Path("store"), "", &error);
    // The folder records are still in the file, but without a readable tree none of them is
    // listed, so callers never see a partial list.
    EXPECT_TRUE(OeFolderList().empty());
    EXPECT_EQ(error, "Error reading node from input stream !");
}

TEST_F(OeImport, IdentitiesComeDefaultFirstWithOneRecordPerStore)
{
    Write("storeA/Folders.dbx", FoldersFixture());
    Write("storeB/Folders.dbx", FoldersFixture());
    // bUpper is store B's path in upper case. The assertion below makes sure that the two
    // spellings really differ.
    std::string a = Path("storeA"), b = Path("storeB"), bUpper = b;
    for (char& c : bUpper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_NE(bUpper, b);
    // {A} comes first in the export but {B} is the default, so the result must reverse them. {B}
    // has two version keys whose roots differ only in case and count as one store. {C} has an
    // empty name and no store, and gives no record. The slash after A's root must be gone from
    // storeFolder.
    ImportReg("[HKEY_CURRENT_USER\\Identities]\r\n\"Default User ID\"=\"{B}\"\r\n"
              "[HKEY_CURRENT_USER\\Identities\\{A}]\r\n\"Username\"=\"Anne\"\r\n"
              "[HKEY_CURRENT_USER\\Identities\\{A}\\Software\\Microsoft\\Outlook Express\\5.0]\r\n"
              "\"Store Root\"=\"" + a + "/\"\r\n"
              "[HKEY_CURRENT_USER\\Identities\\{B}]\r\n\"Username\"=\"メイン\"\r\n"
              "[HKEY_CURRENT_USER\\Identities\\{B}\\Software\\Microsoft\\Outlook Express\\5.0]\r\n"
              "\"Store Root\"=\"" + b + "\"\r\n"
              "[HKEY_CURRENT_USER\\Identities\\{B}\\Software\\Microsoft\\Outlook Express\\5.0b]\r\n"
              "\"Store Root\"=\"" + bUpper + "\"\r\n"
              "[HKEY_CURRENT_USER\\Identities\\{C}]\r\n\"Username\"=\"\"\r\n");
    ScanOeIdentities();
    ASSERT_EQ(OeIdentityList().size(), 2u);
    EXPECT_EQ(OeIdentityList()[0].identityKey, "{B}");
    EXPECT_EQ(OeIdentityList()[0].userName, "メイン"_sj);
    EXPECT_EQ(OeIdentityList()[0].storeFolder, b);
    EXPECT_EQ(OeIdentityList()[1].identityKey, "{A}");
    EXPECT_EQ(OeIdentityList()[1].storeFolder, a);
    EXPECT_TRUE(OeIdentitiesScanned());
}

// A store folder whose name ends in a character with the second byte '\\' (表 95 5C, 能 94 5C)
// keeps that byte; only a separator of its own after it is dropped.
TEST_F(OeImport, AStoreFolderEndingInABackslashSecondByteIsKept)
{
    const std::string a = Path("予定表"_sj), b = Path("機能"_sj);
    for (const std::string& folder : {a, b})
        ASSERT_TRUE(CreateDirectories(folder) && WriteFileAtomic(JoinPath(folder, "Folders.dbx"), FoldersFixture()));
    // Only B's root gets a separator added. The C++ literal writes two backslashes into the
    // export, which the .reg reader turns into one, so the stored path ends in 94 5C 5C and must
    // lose just the last byte.
    ImportReg("[HKEY_CURRENT_USER\\Identities]\r\n\"Default User ID\"=\"{A}\"\r\n"
              "[HKEY_CURRENT_USER\\Identities\\{A}]\r\n\"Username\"=\"A\"\r\n"
              "[HKEY_CURRENT_USER\\Identities\\{A}\\Software\\Microsoft\\Outlook Express\\5.0]\r\n"
              "\"Store Root\"=\"" + Cp932ToUtf8(a) + "\"\r\n"
              "[HKEY_CURRENT_USER\\Identities\\{B}]\r\n\"Username\"=\"B\"\r\n"
              "[HKEY_CURRENT_USER\\Identities\\{B}\\Software\\Microsoft\\Outlook Express\\5.0]\r\n"
              "\"Store Root\"=\"" + Cp932ToUtf8(b) + "\\\\\"\r\n");
    ScanOeIdentities();
    ASSERT_EQ(OeIdentityList().size(), 2u);
    EXPECT_EQ(OeIdentityList()[0].storeFolder, a);
    EXPECT_EQ(OeIdentityList()[1].storeFolder, b);
}

TEST_F(OeImport, RegistryExportsOfBothVersionsAreTakenOver)
{
    // The text ends inside the Sub key, so the Expand value appended below lands in Sub and not in
    // Test. Blob covers a hex value continued on a second line after a backslash.
    const std::string body =
        "[HKEY_CURRENT_USER\\Software\\Test]\r\n"
        "@=\"default\"\r\n"
        "\"Quoted\"=\"a \\\"b\\\" c:\\\\d\"\r\n"
        "\"Name\"=\"日本語\"\r\n"
        "\"Number\"=dword:0000006e\r\n"
        "\"Blob\"=hex:01,02,\\\r\n  03\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Test]\r\n"
        "\"Ignored\"=\"x\"\r\n"
        "[HKEY_CURRENT_USER\\Software\\Test\\Sub]\r\n"
        "\"Empty\"=\"\"\r\n";
    // "%a%" as UTF-16LE with its terminating NUL, continued over two lines.
    ImportReg(body + "\"Expand\"=hex(2):25,00,61,00,\\\r\n  25,00,00,00\r\n");
    using T = KeyStoreValue::Type;
    auto value = [](const char* name) { return KeyStoreGetValue("HKEY_CURRENT_USER\\Software\\Test", name); };
    // The "@" line sets the key's unnamed value, which is read back with an empty name.
    EXPECT_EQ(value("")->data, "default");
    EXPECT_EQ(value("Quoted")->data, "a \"b\" c:\\d");
    EXPECT_EQ(value("Name")->data, "日本語"_sj);
    EXPECT_EQ(value("Number")->type, T::Dword);
    // A dword is stored as four bytes, lowest first: 0000006e becomes 6E 00 00 00. The explicit
    // length is needed because the expected text contains NULs.
    EXPECT_EQ(value("Number")->data, std::string("\x6e\0\0\0", 4));
    EXPECT_EQ(value("Blob")->data, "\x01\x02\x03");
    // Only keys under HKEY_CURRENT_USER are stored; the other root is passed over without failing
    // the import.
    EXPECT_FALSE(KeyStoreKeyExists("HKEY_LOCAL_MACHINE\\Software\\Test"));
    // The eight bytes are four UTF-16 units; the closing NUL is dropped, and the percent signs
    // stay because nothing is expanded at import.
    EXPECT_EQ(KeyStoreGetValue("HKEY_CURRENT_USER\\Software\\Test\\Sub", "Expand")->data, "%a%");

    // The older format in CP932; its expandable texts are single-byte.
    Write("old.reg", Utf8ToCp932("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Old]\r\n\"名前\"=\"値\"\r\n"
                                 "\"Path\"=hex(2):25,61,25,00\r\n"));
    std::string message;
    ASSERT_TRUE(ImportRegFile(Path("old.reg"), message));
    EXPECT_EQ(KeyStoreGetValue("HKEY_CURRENT_USER\\Software\\Old", "名前"_sj)->data, "値"_sj);
    // The header decides how the bytes are read: under REGEDIT4, 25 61 25 00 is already "%a%" and
    // its NUL, where version 5 needs two bytes for each character.
    EXPECT_EQ(KeyStoreGetValue("HKEY_CURRENT_USER\\Software\\Old", "Path")->data, "%a%");
}

TEST_F(OeImport, BadRegistryExportsNameTheLineAndChangeNothing)
{
    struct Case {
        const char* what;
        std::string text;
        int line;
        const char* reason;
    } cases[] = {
        {"header", "Windows Registry Editor Version 4.00\r\n", 1, "レジストリのエクスポート ファイルではありません"},
        {"garbage", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=\"1\"\r\nnonsense\r\n", 4, "解釈できない行です"},
        {"bad hex", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=hex:0g\r\n", 4, "16進数の値が正しくありません"},
        {"bad dword", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=dword:123456789\r\n", 3,
         "16進数の値が正しくありません"},
        {"open text", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=\"open\r\n", 3, "解釈できない行です"},
        {"huge value", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=\"" + std::string(1100000, 'a') + "\"\r\n", 3,
         "値が 1 MB を超えています"},
    };
    for (const Case& c : cases) {
        std::vector<KeyStoreEntry> entries;
        int line = 0;
        std::string reason;
        EXPECT_FALSE(ParseRegExport(c.text, entries, line, reason)) << c.what;
        EXPECT_EQ(line, c.line) << c.what;
        EXPECT_EQ(reason, Utf8ToCp932(c.reason)) << c.what;
        EXPECT_TRUE(entries.empty());
    }
    Write("bad.reg", cases[1].text);
    std::string message;
    EXPECT_FALSE(ImportRegFile(Path("bad.reg"), message));
    EXPECT_NE(message.find("4 行目: 解釈できない行です"_sj), std::string::npos);
    // The file holds a valid value for this key before the bad line. The key must not exist, so
    // nothing may be stored until the whole file has been parsed.
    EXPECT_FALSE(KeyStoreKeyExists("HKEY_CURRENT_USER\\A"));
}

std::string AccountFile(const std::string& body)
{
    return Utf16File("<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<MessageAccount>\r\n" + body
                     + "</MessageAccount>\r\n");
}

// The listing and the single-file reader are checked on the same files. Account_Name appears twice
// in b, and the later one wins. The SMTP_User_Name tag is left unclosed, which must cost only that
// element and not the ones after it.
TEST_F(OeImport, AccountFilesGiveTheirElementsInJapanese)
{
    Write("store/b.oeaccount",
          AccountFile("<Account_Name type=\"SZ\">First</Account_Name>\r\n"
                      "<Account_Name type=\"SZ\">会社</Account_Name>\r\n"
                      "<POP3_Server type=\"SZ\">pop.example.jp</POP3_Server>\r\n"
                      "<POP3_User_Name type=\"SZ\">taro</POP3_User_Name>\r\n"
                      "<SMTP_Display_Name type=\"SZ\">山田 太郎</SMTP_Display_Name>\r\n"
                      "<SMTP_Server type=\"SZ\">smtp.example.jp</SMTP_Server>\r\n"
                      "<SMTP_Email_Address type=\"SZ\">taro@example.jp</SMTP_Email_Address>\r\n"
                      "<SMTP_Port type=\"DWORD\">0000024b</SMTP_Port>\r\n"
                      "<SMTP_Use_Sicily type=\"DWORD\">00000001</SMTP_Use_Sicily>\r\n"
                      "<SMTP_User_Name type=\"SZ\"\r\n"
                      "<Leave_Mail_On_Server type=\"DWORD\">00000000</Leave_Mail_On_Server>\r\n"
                      "<Remove_When_Deleted type=\"DWORD\">00000001</Remove_When_Deleted>\r\n"
                      "<Expire_Day type=\"DWORD\">0000000a</Expire_Day>\r\n"));
    Write("store/a.oeaccount", Utf8ToCp932("<?xml?>\r\n<Account_Name>ANSI</Account_Name>\r\n"
                                           "<SMTP_Use_Sicily>00000002</SMTP_Use_Sicily>\r\n"));
    // Without an Account_Name a file isn't listed, so c.oeaccount doesn't appear among the
    // results.
    Write("store/c.oeaccount", AccountFile("<POP3_Server>no name</POP3_Server>\r\n"));

    const std::vector<ImportableAccount> files = ListOeAccountFiles(Path("store"));
    // The order follows the file names, a before b, although b was written first.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "ANSI");
    EXPECT_EQ(files[1].name, "会社"_sj);

    CServerEntry entry;
    // A file without a byte-order mark is read as CP932 and one with it as UTF-16; b takes the
    // second way here and a the first one below.
    ASSERT_TRUE(ReadOeAccountFile(Path("store/b.oeaccount"), entry));
    EXPECT_EQ(entry.m_svrPopName, "pop.example.jp");
    EXPECT_EQ(entry.m_svrPopAcc, "taro");
    EXPECT_EQ(entry.m_srvName, "山田 太郎"_sj);
    EXPECT_EQ(entry.m_svrSmtpName, "smtp.example.jp");
    // The authentication server and port have no elements of their own in this file and take the
    // SMTP values.
    EXPECT_EQ(entry.m_authServer, "smtp.example.jp");
    EXPECT_EQ(entry.m_srvMail, "taro@example.jp");
    // No POP3 port is given, so 110 stays. The SMTP port is written in hex: 0000024b is 587.
    EXPECT_EQ(entry.m_svrPopPort, 110);
    EXPECT_EQ(entry.m_svrSmtpPort, 587);
    EXPECT_EQ(entry.m_authPortNo, 587);
    EXPECT_EQ(entry.m_authAcc, "");
    // The flags are compared as one number, 0x112, so a bit too many fails as well as a missing
    // one.
    EXPECT_EQ(entry.m_srvFlag, 0x10 | 0x2 | 0x100);
    // In account files the value 1 gives kind 0x1 and 2 gives 0x2. The registry reader maps its
    // values differently: there 1 gives no kind and 3 gives 0x1.
    EXPECT_EQ(entry.m_authKind, 0x1);
    EXPECT_EQ(entry.m_svrDelDay, 10);
    CServerEntry ansi;
    ReadOeAccountFile(Path("store/a.oeaccount"), ansi);
    EXPECT_EQ(ansi.m_authKind, 0x2);
    // Without an SMTP_Port element the port is 25.
    EXPECT_EQ(ansi.m_svrSmtpPort, 25);
}

// Three accounts shared by two tests, written in UTF-8 for ImportReg to encode. The default is
// named by its subkey, 00000002, not by its account name.
constexpr const char* kOeAccounts =
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Account Manager]\r\n"
    "\"Default Mail Account\"=\"00000002\"\r\n"
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001]\r\n"
    "\"Account Name\"=\"news\"\r\n\"Connection Type\"=dword:00000002\r\n"
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Account Manager\\Accounts\\00000002]\r\n"
    "\"Account Name\"=\"自宅\"\r\n\"Connection Type\"=dword:00000003\r\n"
    "\"POP3 Server\"=\"pop.home.jp\"\r\n\"POP3 User Name\"=\"me\"\r\n\"POP3 Port\"=dword:0000006e\r\n"
    "\"SMTP Server\"=\"smtp.home.jp\"\r\n\"SMTP Port\"=dword:0000024b\r\n"
    "\"SMTP Display Name\"=\"私\"\r\n\"SMTP Email Address\"=\"me@home.jp\"\r\n"
    "\"SMTP Use Sicily\"=dword:00000001\r\n\"Leave Mail On Server\"=dword:00000000\r\n"
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Account Manager\\Accounts\\00000003]\r\n"
    "\"Account Name\"=\"仕事\"\r\n\"Connection Type\"=dword:00000003\r\n"
    "\"SMTP Use Sicily\"=dword:00000003\r\n";

TEST_F(OeImport, OutlookExpressAccountsOfTheKeyStore)
{
    ImportReg(kOeAccounts);
    const std::vector<ImportableAccount> accounts = ListOeRegistryAccounts();
    // The news account has Connection Type 2 and is left out; the two with type 3 remain.
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_TRUE(accounts[0].isDefault);
    EXPECT_EQ(accounts[0].name, "自宅"_sj);
    EXPECT_FALSE(accounts[1].isDefault);

    CServerEntry home, work;
    ResetImportedServer(home);
    ResetImportedServer(work);
    ASSERT_TRUE(ReadOeRegistryAccount("00000002", home));
    ASSERT_TRUE(ReadOeRegistryAccount("00000003", work));
    EXPECT_EQ(home.m_srvIdent, "自宅"_sj);
    EXPECT_EQ(home.m_svrSmtpName, "smtp.home.jp");
    EXPECT_EQ(home.m_authPortNo, 587);
    EXPECT_EQ(home.m_srvFlag, 0x10 | 0x2);   // authentication 1: the flag without a kind
    EXPECT_EQ(home.m_authKind, 0);
    EXPECT_EQ(work.m_authKind, 0x1);
    // A subkey that doesn't exist is reported by the return value.
    EXPECT_FALSE(ReadOeRegistryAccount("00000009", work));
}

TEST_F(OeImport, ImportAsksBeforeOverwritingAndRollsBackOnlyWhatItWrote)
{
    Write("store/a.oeaccount", AccountFile("<Account_Name>A</Account_Name>\r\n<POP3_Server>pop.a</POP3_Server>\r\n"));
    Write("store/b.oeaccount", AccountFile("<Account_Name>B</Account_Name>\r\n<POP3_Server>pop.b</POP3_Server>\r\n"));
    const std::vector<ImportableAccount> files = ListOeAccountFiles(Path("store"));
    ASSERT_EQ(files.size(), 2u);

    ServerTable servers{};
    {
        // An empty selection is refused with this one message, before any question is asked.
        ScriptedMessages answers;
        EXPECT_FALSE(ImportAccounts(servers, {}));
        EXPECT_EQ(answers.texts, std::vector<std::string>{"インポートするアイテムがありません"_sj});
    }
    // "No" at the question skips the account; "B" goes to the first free entry.
    servers[0].m_srvIdent = "a";
    // Entries 0 and 3 both match account A, as names are compared without case. Entry 1 is taken
    // by another name, and entry 2 is the first free one.
    servers[0].m_svrPopName = "old0";
    servers[1].m_srvIdent = "x";
    servers[3].m_srvIdent = "A";
    servers[3].m_svrPopName = "old3";
    {
        // OK confirms the count, and No answers the question for entry 0. That one No skips
        // account A altogether, so entry 3 brings no second question and only two texts are
        // recorded.
        ScriptedMessages answers({IDOK, IDNO});
        EXPECT_TRUE(ImportAccounts(servers, files));
        ASSERT_EQ(answers.texts.size(), 2u);
        EXPECT_EQ(answers.texts[0], "2 個のチェックされているアイテムをインポートします。"_sj);
        EXPECT_EQ(answers.texts[1], "同じ名前が存在します、\n上書きしますか？\nA"_sj);
    }
    EXPECT_EQ(servers[0].m_svrPopName, "old0");
    EXPECT_EQ(servers[3].m_svrPopName, "old3");
    EXPECT_EQ(servers[2].m_srvIdent, "B");
    EXPECT_EQ(servers[2].m_svrPopName, "pop.b");

    // A Cancel on the second account puts back what the import wrote for the first.
    const ServerTable before = servers;
    {
        // OK confirms the count, the two Yes answers are for account A at entries 0 and 3, and
        // Cancel is for B, which now sits in entry 2 from the import above. By then A has been
        // written, so the import has something to undo.
        ScriptedMessages answers({IDOK, IDYES, IDYES, IDCANCEL});
        EXPECT_FALSE(ImportAccounts(servers, files));
    }
    for (int i = 0; i < kServerCount; ++i)
        EXPECT_EQ(servers[i].m_svrPopName, before[i].m_svrPopName) << i;
    // Of two Yes answers the later wins.
    {
        ScriptedMessages answers({IDOK, IDYES, IDYES});
        EXPECT_TRUE(ImportAccounts(servers, {files[0]}));
    }
    // Entry 0 was agreed to as well but keeps its old value: an account is written to a single
    // entry, the last one accepted.
    EXPECT_EQ(servers[0].m_svrPopName, "old0");
    EXPECT_EQ(servers[3].m_svrPopName, "pop.a");

    // With every entry in use the first account stops the import with the limit message.
    for (CServerEntry& e : servers)
        if (e.m_srvIdent.empty())
            e.m_srvIdent = "used";
    // Only the count needs an answer from the script; a later box would get the default OK.
    ScriptedMessages answers({IDOK});
    EXPECT_FALSE(ImportAccounts(servers, {files[1]}));
    EXPECT_EQ(answers.texts.back(), "サーバーの最大数に達しました"_sj);
}

TEST_F(OeImport, FirstStartFillsEntryZeroFromTheStoreOrTheDefaultAccount)
{
    {
        ServerTable servers{};
        // Source 4 reads account files from the given folder, and source 3 reads the key store.
        // With neither holding an account, entry 0 must stay untouched, flags included.
        ImportMailAccounts(servers, 4, Path("nothing"));
        ImportMailAccounts(servers, 3, Path("nothing"));
        EXPECT_EQ(servers[0].m_srvIdent, "");
        EXPECT_EQ(servers[0].m_srvFlag, 0);
    }
    Write("store/b.oeaccount",
          AccountFile("<Account_Name>second</Account_Name>\r\n"));
    Write("store/a.oeaccount",
          AccountFile("<Account_Name>first</Account_Name>\r\n<Leave_Mail_On_Server>00000000</Leave_Mail_On_Server>\r\n"
                      "<POP3_Skip_Account>00000000</POP3_Skip_Account>\r\n"));
    ServerTable servers{};
    ImportMailAccounts(servers, 4, Path("store"));
    // The first file in name order is taken, not the first one written.
    EXPECT_EQ(servers[0].m_srvIdent, "first");
    EXPECT_EQ(servers[0].m_srvFlag, 0x1);
    EXPECT_EQ(servers[0].m_svrPopPort, 110);

    ImportReg(kOeAccounts);
    ServerTable oe{};
    // The key store needs no folder, so the path is empty. The account taken is the default one,
    // 00000002.
    ImportMailAccounts(oe, 3, {});
    EXPECT_EQ(oe[0].m_srvIdent, "自宅"_sj);
    EXPECT_EQ(oe[0].m_svrPopName, "pop.home.jp");
    EXPECT_EQ(oe[0].m_svrSmtpPort, 587);
    // The whole value is 0x271. ReadOeRegistryAccount gives 0x10 | 0x2 for the same account, so
    // the first start adds bits of its own and doesn't keep 0x2.
    EXPECT_EQ(oe[0].m_srvFlag, 0x10 | 0x261);
}

TEST_F(OeImport, SignaturesGoToTheirSlotsWithTheirFiles)
{
    const std::string sigKey = "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows Mail\\signatures";
    // The signatures are numbered subkeys read in sequence. The empty name at 00000004 ends the
    // list, so 00000005 must not appear. Signature 1 has type 2 and names a file on another
    // computer instead of holding its text.
    ImportReg(sigKey + "]\r\n\"Default Signature\"=\"00000001\"\r\n" + sigKey
              + "\\00000000]\r\n\"name\"=\"一\"\r\n\"text\"=\"one\\r\\n\"\r\n\"type\"=dword:00000001\r\n" + sigKey
              + "\\00000001]\r\n\"name\"=\"二\"\r\n\"type\"=dword:00000002\r\n"
                "\"file\"=\"C:\\\\Users\\\\me\\\\sig.txt\"\r\n"
              + sigKey + "\\00000002]\r\n\"name\"=\"三\"\r\n\"text\"=\"three\"\r\n" + sigKey
              + "\\00000003]\r\n\"name\"=\"四\"\r\n\"text\"=\"four\"\r\n" + sigKey
              + "\\00000004]\r\n\"name\"=\"\"\r\n" + sigKey + "\\00000005]\r\n\"name\"=\"after the end\"\r\n");
    const std::vector<ImportableSignature> list = ListRegistrySignatures(4);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_TRUE(list[1].isDefault);
    EXPECT_FALSE(list[0].isDefault);
    EXPECT_EQ(list[1].type, 2);
    // Argument 4 reads the Windows Mail key used above, while 3 finds nothing in this export.
    EXPECT_TRUE(ListRegistrySignatures(3).empty());

    // The file of the other machine is found by its name beside the registry export.
    std::vector<SignatureRow> rows;
    // Rows 0 to 2 start checked in slots 0 to 2; row 3 starts unchecked with -1, meaning no slot.
    for (std::size_t i = 0; i < list.size(); ++i)
        rows.push_back({list[i], i < 3, i < 3 ? static_cast<int>(i) : -1});
    const std::string mail = Path("mail");
    CreateDirectories(mail);
    {
        ScriptedMessages answers({IDOK});
        // Row 1 can't find its file yet. Row 0 would have been fine, but sign0.txt must not exist
        // either: one missing text stops the import before anything is written.
        EXPECT_FALSE(ImportSignatures(rows, mail, Path("regs")));
        // Searching with rfind from position 0 tests only whether the message starts with this
        // text, so what follows it may vary.
        EXPECT_EQ(answers.texts.back().rfind("署名ファイルが見つかりません。"_sj, 0), 0u);
        EXPECT_FALSE(FileExists(JoinPath(mail, "sign0.txt")));
    }
    Write("regs/sig.txt", "file line\r\n");
    rows[3].checked = true;
    rows[3].place = FirstFreePlace(rows);
    // Slots 0, 1 and 2 are all taken, and the search then falls back to 0.
    EXPECT_EQ(rows[3].place, 0);
    {
        ScriptedMessages answers;
        // With four rows checked the limit of three is reported first; it is the only box shown.
        EXPECT_FALSE(ImportSignatures(rows, mail, Path("regs")));
        EXPECT_EQ(answers.texts, std::vector<std::string>{"インポートするアイテムを最大３個までチェック（選択）してください"_sj});
    }
    // Unchecking row 0 leaves its place at 0, but only checked rows are compared. Row 3 clashes
    // with row 2 in slot 2 and later goes into slot 0 without a complaint.
    rows[0].checked = false;
    rows[3].place = 2;   // the slot of row 2
    {
        ScriptedMessages answers({IDOK});
        EXPECT_FALSE(ImportSignatures(rows, mail, Path("regs")));
        EXPECT_EQ(answers.texts.back(), "署名の挿入場所に重なりがあります。"_sj);
    }
    rows[3].place = 0;
    {
        ScriptedMessages answers({IDOK});
        EXPECT_TRUE(ImportSignatures(rows, mail, Path("regs")));
    }
    CSignatureSet set;
    // The signatures are read back from disk, so the checks cover the written files and not just
    // the rows.
    ReadWriteSignatures(0, set, mail);
    EXPECT_EQ(set.m_signs[0].m_name, "四"_sj);
    // The registry text is "four" without a line end; the signature read back ends in CR LF.
    EXPECT_EQ(set.m_signs[0].m_text, "four\r\n");
    EXPECT_EQ(set.m_signs[1].m_name, "二"_sj);
    // The export names C:\Users\me\sig.txt, and only its last part is looked up, in the regs
    // folder.
    EXPECT_EQ(set.m_signs[1].m_text, "file line\r\n");
    EXPECT_EQ(set.m_signs[2].m_name, "三"_sj);

    Write("regs/sig.txt", std::string(70000, 'x'));
    std::string text, message;
    // 70,000 bytes are over the size limit, so the file is refused with a message instead of being
    // shortened.
    EXPECT_FALSE(SignatureContent(list[1], Path("regs"), text, message));
    EXPECT_EQ(message.rfind("署名ファイルが大きすぎます"_sj, 0), 0u);
}

TEST_F(OeImport, MailsOfAStoreCopyIntoANewReceivedFolderOnce)
{
    const std::string recv = Path("mail/Recv");
    std::string target;
    {
        ScriptedMessages answers;
        // The third argument is the number of folders there are already. At kMaxMailFolders the
        // folder is refused; the 3 used below leaves room.
        EXPECT_FALSE(CreateImportTargetFolder(recv, "old", kMaxMailFolders, target));
        EXPECT_EQ(answers.texts.back(),
                  "フォルダ数の上限(最大50個)に達しています、これ以上メールフォルダを作成することはできません。"_sj);
    }
    ASSERT_TRUE(CreateImportTargetFolder(recv, "旧メール"_sj, 3, target));
    EXPECT_TRUE(IsDirectory(target));
    {
        ScriptedMessages answers;
        // An existing folder is refused rather than reused, so an import never mixes its mails
        // into an older folder.
        EXPECT_FALSE(CreateImportTargetFolder(recv, "旧メール"_sj, 3, target));
        EXPECT_EQ(answers.texts.back(), "このフォルダは既に存在します"_sj);
    }
    Write("store/a.eml", "Subject: a\r\n\r\nx\r\n");
    Write("store/b.eml", "Subject: b\r\n\r\ny\r\n");
    const std::vector<std::string> files = {Path("store/a.eml"), Path("store/b.eml")};
    {
        ScriptedMessages answers;
        // The last argument says whether the mail folder is enabled. With false nothing is copied,
        // and the two files counted further down confirm it.
        EXPECT_EQ(ImportMailsIntoFolder(files, target, false), 0);
        EXPECT_EQ(answers.texts.back(), "メールフォルダが無効になっているためインポートできません。"_sj);
    }
    {
        ScriptedMessages answers;
        EXPECT_EQ(ImportMailsIntoFolder(files, target, true), 2);
        EXPECT_EQ(answers.texts.back(), "2 件インポートしました。"_sj);
    }
    std::vector<std::string> names;
    ListDirectory(target, names, ListFilter::FilesOnly);
    EXPECT_EQ(names.size(), 2u);

    // A typed name never leaves the received-mail folder.
    ASSERT_TRUE(CreateImportTargetFolder(recv, "../escape", 3, target));
    // The slash in the typed name is replaced, so the new folder lies directly under Recv. A bare
    // ".." isn't turned into a usable name, and creating it fails instead.
    EXPECT_EQ(ParentPath(target), recv);
    EXPECT_FALSE(PathExists(Path("mail/escape")));
    {
        ScriptedMessages answers;
        EXPECT_FALSE(CreateImportTargetFolder(recv, "..", 3, target));
        EXPECT_EQ(answers.texts.back(), "フォルダの作成に失敗しました"_sj);
    }
}

TEST_F(OeImport, MailsOfAStoreBecomeDraftItemsUnderFreeNumbers)
{
    // N0001 is taken by a file and N0002 by a folder alone, so the first number free in both
    // senses is N0003.
    const std::string ysnd = Path("mail/Ysnd");
    Write("mail/Ysnd/N0001.txt", "Date: x\r\n");
    CreateDirectories(Path("mail/Ysnd/N0002"));   // a deleted item's folder still holds its number
    Write("store/a.eml", std::string("From: Suzuki <suzuki@example.jp>\r\nTo: sato@example.jp\r\n"
                                     "Cc: kato@example.jp\r\nSubject: ")
                             + "件名"_sj + "\r\n\r\nbody a\r\n");
    const std::vector<std::string> files = {Path("store/a.eml"), Path("store/missing.eml")};
    std::vector<CMailItem> items;
    {
        ScriptedMessages answers;
        // The missing second file is skipped without stopping the import; the report and the
        // returned list count only the mail that was read.
        items = ImportMailsToOutbox(files, ysnd, Path("mail"));
        EXPECT_EQ(answers.texts.back(), "1 件インポートしました。"_sj);
    }
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].m_filePath, ysnd + "/N0003.txt");
    CMailItem read;
    // The item is read again from its own file, since the returned object alone wouldn't show what
    // was saved.
    ASSERT_TRUE(ReadMailItemFile(items[0].m_filePath, read));
    EXPECT_EQ(read.m_subject, "件名"_sj);
    EXPECT_EQ(read.m_to, "sato@example.jp");
    EXPECT_EQ(read.m_cc, "kato@example.jp");
    EXPECT_NE(read.m_from.find("suzuki@example.jp"), std::string::npos);
    EXPECT_EQ(read.m_replyState, 0);
    EXPECT_NE(read.m_body.find("body a"), std::string::npos);
    // The item does not lean on the store's file, which a new listing deletes.
    EXPECT_TRUE(read.m_mailFile.empty());
    // The import copies: the source mail must still be there afterwards.
    EXPECT_TRUE(FileExists(Path("store/a.eml")));
}

TEST_F(OeImport, CsvRowsBecomeContactsOnceEach)
{
    // Seven lines follow the header line, counting the blank one. The samples cover a quoted
    // comma, a row without a nickname, an address that repeats and a row with no address at all.
    Write("list.csv", "Name,Mail,Nick\r\n"
                      "\"Yamada, Taro\",yamada@example.jp,taro\r\n"
                      "\r\n"
                      "Sato,SATO@example.jp\r\n"
                      "Kato,kato@example.jp,k\r\n"
                      "Again,yamada@example.jp,x\r\n"
                      "No address\r\n");
    std::vector<CsvImportRow> rows;
    std::string message;
    // Columns are counted from 1. With the header argument true the first row is still returned
    // but starts unchecked, so the user can see it and the import passes over it.
    ASSERT_TRUE(ReadCsvImportRows(Path("list.csv"), {.name = 1, .address = 2, .nickname = 3}, true, rows, message));
    // The blank line is dropped, so the header is row 0, Yamada 1, Sato 2, Kato 3, Again 4 and "No
    // address" 5.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_FALSE(rows[0].checked);
    EXPECT_EQ(rows[1].name, "Yamada, Taro");
    EXPECT_EQ(rows[1].address, "yamada@example.jp");
    EXPECT_EQ(rows[2].nickname, "");
    // Columns are chosen by number; one beyond the row gives an empty field.
    std::vector<CsvImportRow> swapped;
    // Here the name is taken from the nickname column, and the first row starts checked because it
    // isn't declared a header.
    ASSERT_TRUE(ReadCsvImportRows(Path("list.csv"), {.name = 3, .address = 2, .nickname = 9}, false, swapped, message));
    EXPECT_TRUE(swapped[0].checked);
    EXPECT_EQ(swapped[1].name, "taro");
    EXPECT_EQ(swapped[1].nickname, "");
    EXPECT_FALSE(ReadCsvImportRows(Path("none.csv"), {}, false, swapped, message));
    EXPECT_NE(message.find("none.csv"), std::string::npos);

    // The book shows Sato already (another case); Kato is left unchecked by the user.
    TableList book(Path("mail/Group"));
    // Yamada is inserted. SATO matches this row without regard to case, and Again repeats the
    // address just inserted, which makes two existing. The header and Kato are unchecked, and the
    // row without an address counts in neither number.
    book.rows.push_back({{{RecipientColumn::Address, "sato@example.jp"}}});
    rows[3].checked = false;
    const CsvImportResult result = ImportCsvRowsAsContacts(rows, book, 3, "srv");
    EXPECT_EQ(result.inserted, 1);
    EXPECT_EQ(result.existing, 2);
    EXPECT_EQ(CsvImportReport(result), "1 件挿入、(既存 2）しました"_sj);
    ASSERT_EQ(book.RowCount(), 2);
    EXPECT_EQ(book.treeCount, 2);
    CContactRecord card;
    // The book holds only the card's file name, so the path is put together with the group folder.
    // Row 0 is Sato, and the new contact follows as row 1.
    card.m_path = Path("mail/Group/") + book.Cell(1, RecipientColumn::FileName);
    ASSERT_TRUE(ReadVcardFile(card));
    EXPECT_EQ(card.m_mailAddress, "yamada@example.jp");
    EXPECT_EQ(card.m_displayName, "Yamada, Taro");
    EXPECT_EQ(card.m_recipientName, "taro");
    // The mark and the server are the two values passed to the import, read back from the saved
    // card.
    EXPECT_EQ(card.m_mark, 3);
    EXPECT_EQ(card.m_server, "srv");
}

} // namespace
} // namespace brl
