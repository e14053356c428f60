// S/MIME with keys and certificates made by openssl at test time: the personal store and its
// key passwords, signatures that openssl verifies, enveloped mails that openssl decrypts for
// every algorithm, and the reading side over blobs that openssl made.
#include "mail/smime_crypt.h"
#include "mail/smime_display.h"
#include "mail/smime_sign.h"

#include "mail/mime_parts.h"
#include "mail/text_mime_builder.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/mail/mime_test_support.h"
#include "tests/support/peer_process.h"
#include "tests/support/smime_certs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

namespace brl {
namespace {

using test::ReadFileBytes;
using test::Sh;
using test::WriteFileBytes;

// Signatures cover exact bytes, so the part is plain ASCII with CR LF line ends throughout. The
// tests that forge a mail look for the word "Hello" in it.
const std::string kEntity = "Content-Type: text/plain; charset=us-ascii\r\n\r\nHello Hana.\r\nSecond line.\r\n";

// One set of certificates for the whole binary: key generation is the slow part.
class SmimeTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. A failed ASSERT here leaves the later
    // certificates unmade, so the order matters only in that the root path must exist before the
    // certificate folder is derived from it.
    static void SetUpTestSuite()
    {
        // The process id keeps two runs of the binary at the same time out of each other's folder.
        s_root = std::make_unique<std::string>(::testing::TempDir() + "/brl_smime_" + std::to_string(::getpid()));
        s_certs = std::make_unique<test::SmimeCerts>(*s_root + "/certs");
        ASSERT_TRUE(s_certs->ok);
        ASSERT_TRUE(s_certs->AddPerson("taro", "Taro Signer", "taro@example.jp"));
        ASSERT_TRUE(s_certs->AddPerson("hana", "Hana Reader", "hana@example.jp"));
        // One certificate whose validity has ended and one whose validity has not begun, so both
        // ends of the period can be tested.
        ASSERT_TRUE(s_certs->AddDated("old", "old@example.jp", -30, -1));
        ASSERT_TRUE(s_certs->AddDated("later", "later@example.jp", 5, 30));
    }
    static void TearDownTestSuite()
    {
        Sh("rm -rf " + *s_root);
        s_certs.reset();
    }
    // Key passwords are kept in memory for the whole process, not in the fixture. Without this, a
    // password given in one test would open a key in the next.
    void SetUp() override { ForgetKeyPasswords(); }

    const test::SmimeCerts& Certs() const { return *s_certs; }
    std::string Store() const { return MyStoreFolder(); }
    // Puts a certificate file into the store folder as it stands.
    void Install(const std::string& file, const std::string& as)
    {
        // In a helper an ASSERT returns from the helper only. The test itself goes on, and then
        // fails at its next check of the store.
        ASSERT_TRUE(CreateDirectories(Store(), 0700));
        WriteFileBytes(Store() + "/" + as, ReadFileBytes(Certs().Path(file)));
    }
    // Certificate and private key go into one PEM file. That makes the person one of "us", able to
    // decrypt and sign, whereas Install with the .pem alone gives a certificate without a key.
    void InstallPemWithKey(const std::string& person)
    {
        ASSERT_TRUE(CreateDirectories(Store(), 0700));
        WriteFileBytes(Store() + "/" + person + ".pem",
                       ReadFileBytes(Certs().Path(person + ".pem")) + ReadFileBytes(Certs().Path(person + ".key")));
    }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = home.Root() + "/" + name;
        WriteFileBytes(path, bytes);
        return path;
    }
    // A multipart/signed mail around `entity` with the signature `der`.
    static std::string SignedMail(const std::string& entity, const std::string& der)
    {
        // The entity goes in byte for byte, since re-wrapping or changed line ends would break the
        // signature over it. The line break added after it belongs to the boundary by the MIME
        // rules, not to the signed part.
        std::string mail = "From: taro@example.jp\r\nTo: hana@example.jp\r\nSubject: t\r\nMIME-Version: 1.0\r\n"
                           "Content-Type: multipart/signed; protocol=\"application/x-pkcs7-signature\"; micalg=SHA1; "
                           "boundary=\"BB\"\r\n\r\n--BB\r\n" +
                           entity +
                           "\r\n--BB\r\nContent-Type: application/x-pkcs7-signature; name=\"smime.p7s\"\r\n"
                           "Content-Transfer-Encoding: base64\r\n\r\n";
        AppendBase64Lines(mail, der);
        return mail + "\r\n--BB--\r\n";
    }

    // The test framework builds a new fixture object for each test, so each one begins with its
    // own home, while the certificates below are shared.
    test::TempHome home;
    // Both pointers are null until SetUpTestSuite has run, and s_certs is null again after the
    // teardown, so Certs() may be called only from within a test.
    static inline std::unique_ptr<std::string> s_root;
    static inline std::unique_ptr<test::SmimeCerts> s_certs;
};

TEST_F(SmimeTest, StoreFindsBySubjectAndSkipsJunk)
{
    Install("taro.p12", "taro.p12");
    Install("hana.pem", "hana.crt");
    // Three kinds of junk: the right extension with the wrong content, a file that has nothing to
    // do with certificates, and a PEM frame around invalid base64. With the two real certificates
    // the folder holds five files, and the list must come back with two.
    WriteFileBytes(Store() + "/junk.p12", "not a pkcs12 file");
    WriteFileBytes(Store() + "/notes.txt", "hello");
    WriteFileBytes(Store() + "/broken.pem", "-----BEGIN CERTIFICATE-----\nAAAA!!!!\n-----END CERTIFICATE-----\n");

    const std::vector<StoredCertificate> all = CertStore().List();
    ASSERT_EQ(all.size(), 2u);
    // The simple name string, in certificate order; the lookup ignores case.
    X509Ptr taro = FindMyCertificateBySubject("TARO SIGNER, taro@");
    ASSERT_NE(taro, nullptr);
    EXPECT_EQ(CertSubjectString(taro.get()), "Taro Signer, taro@example.jp");
    EXPECT_EQ(CertDisplayName(taro.get()), "Taro Signer");
    EXPECT_EQ(CertIssuerDisplayName(taro.get()), "Brelvane Test CA");
    EXPECT_EQ(CertPurposeText(taro.get()), "電子メールの保護"_sj);
    EXPECT_EQ(FindMyCertificateBySubject("nobody"), nullptr);
    // An empty text is contained in every subject. It must find nothing, or a setting left blank
    // would pick whichever certificate comes first.
    EXPECT_EQ(FindMyCertificateBySubject(""), nullptr);

    // These lookups go by subject text, like the one above, and answer 1 or 0. Taro's key comes
    // out of the .p12 file.
    EXPECT_EQ(HasCertificatePrivateKey("Taro Signer"), 1);
    EXPECT_EQ(HasCertificatePrivateKey("Hana Reader"), 0);   // a certificate alone
    EXPECT_EQ(CertAllowsDigitalSignature("Taro Signer"), 1);
    // The CA's key usage is critical and lacks digitalSignature; a certificate without the
    // extension does not count either.
    Install("ca.pem", "ca.crt");
    EXPECT_EQ(CertAllowsDigitalSignature("Brelvane Test CA"), 0);
    Install("old.pem", "old.pem");
    EXPECT_EQ(CertAllowsDigitalSignature("old@example.jp"), 0);
}

TEST_F(SmimeTest, ImportedPkcs12AsksItsPasswordOnceAndKeepsItInMemoryOnly)
{
    std::vector<bool> asked;
    // The first answer is wrong and later ones are right. The count is taken after the push, so
    // size 1 means the first question since the list was last cleared. The prompt must get a bare
    // file name, without its folder.
    KeyPasswordPrompt prompt = [&](const std::string& file, bool retry) -> std::optional<std::string> {
        asked.push_back(retry);
        EXPECT_EQ(file.find('/'), std::string::npos);
        return asked.size() == 1 ? "wrong" : "secret";
    };
    std::string error;
    // The message is in CP932 and is converted so that it can be read in the test output.
    ASSERT_TRUE(CertStore().ImportFile(Certs().Path("taro-pw.p12"), prompt, error)) << Cp932ToUtf8(error);
    // The second question is marked as a retry, which lets a dialog say that the password before
    // it was wrong.
    EXPECT_EQ(asked, (std::vector<bool>{false, true}));

    struct stat st{};
    ASSERT_EQ(::stat(Store().c_str(), &st), 0);
    // Folder and file are open to their owner only, whatever the mode of the imported source file.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((Store() + "/taro-pw.p12").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing in the store folder holds the password.
    std::vector<std::string> names;
    ListDirectory(Store(), names);
    for (const std::string& name : names)
        EXPECT_EQ(ReadFileBytes(Store() + "/" + name).find("secret"), std::string::npos) << name;

    // Listed while locked; the key opens with the kept password without asking again.
    const CertStore store;
    // The certificate is found although its file needs a password, because the import has left
    // that password in memory.
    X509Ptr cert = store.FindBySubject("Taro");
    ASSERT_NE(cert, nullptr);
    EXPECT_TRUE(store.HasPrivateKey(cert.get()));
    EXPECT_NE(store.FindPrivateKey(cert.get(), nullptr), nullptr);
    // A new session: locked, no key without asking; asking unlocks it.
    ForgetKeyPasswords();
    // A null prompt means "do not ask". With the passwords forgotten, the lookup has to give up
    // and return null.
    EXPECT_EQ(store.FindPrivateKey(cert.get(), nullptr), nullptr);
    // The send's signer never asks: a locked key is a signing failure.
    MimeSignature signature;
    EXPECT_FALSE(CSmimeSigner(SmimeSettings{}).Sign(kEntity, "Taro", signature));
    // Clearing the list also sets the prompt back to its first answer, so the unlocking goes
    // through "wrong" and then "secret" once more.
    asked.clear();
    EXPECT_NE(store.FindPrivateKey(cert.get(), &prompt), nullptr);

    // Wrong passwords only, and files that are no certificate: a message, nothing stored.
    KeyPasswordPrompt wrong = [](const std::string&, bool) -> std::optional<std::string> { return "nope"; };
    // This prompt never cancels and never gives the right password, so the import ends only
    // because it limits the number of tries itself.
    EXPECT_FALSE(CertStore().ImportFile(Certs().Path("hana-pw.p12"), wrong, error));
    EXPECT_EQ(error, "パスワードが違うため、PKCS#12 ファイルを開けません"_sj);
    EXPECT_FALSE(CertStore().ImportFile(Write("plain.pem", "just text\n"), wrong, error));
    EXPECT_EQ(error, "証明書として読み込めないファイルです"_sj);
    EXPECT_FALSE(PathExists(Store() + "/hana-pw.p12"));
}

TEST_F(SmimeTest, SignaturesVerifyWithOpensslAndBreakOnAChangedByte)
{
    Install("taro.p12", "taro.p12");
    // In the mail, the CR LF before the boundary is no part of the signed entity. Verification
    // below therefore passes only if the signer leaves this last CR LF out of what it signs.
    const std::string text = kEntity + "\r\n";   // the part with its final CR LF
    for (bool attach : {true, false}) {
        int ok = 1;
        // With the certificate attached, openssl can verify from the mail alone. Without it the
        // same check fails until Taro's certificate is passed in, which shows that the setting
        // really changes the blob.
        const std::string der = SignFileWithCertificate(0, "Taro Signer", text, ok, SmimeSettings{attach, true, 0});
        ASSERT_EQ(ok, 1);
        ASSERT_FALSE(der.empty());
        const std::string mail = SignedMail(kEntity, der);
        if (attach) {
            EXPECT_TRUE(Certs().Verify(mail));
        } else {
            EXPECT_FALSE(Certs().Verify(mail));
            EXPECT_TRUE(Certs().Verify(mail, Certs().Path("taro.pem")));
        }
        std::string tampered = mail;
        // "Hello" becomes "Hallo": same length and same structure, so the mail still parses and
        // only the digest differs.
        tampered[tampered.find("Hello") + 1] = 'a';
        // The certificate is passed in both rounds, so a failure here is due to the changed byte
        // and not to a missing signer certificate.
        EXPECT_FALSE(Certs().Verify(tampered, Certs().Path("taro.pem")));
    }
    // SHA-1, and the capabilities in the program's order.
    int ok = 1;
    WriteFileBytes(home.Root() + "/sig.der", SignFileWithCertificate(0, "Taro", text, ok, SmimeSettings{}));
    ASSERT_TRUE(Sh("openssl cms -cmsout -print -inform DER -in " + home.Root() + "/sig.der -out " + home.Root() +
                   "/sig.txt"));
    const std::string printed = ReadFileBytes(home.Root() + "/sig.txt");
    // The blank after sha1 matters: without it the search would also be satisfied by
    // sha1WithRSAEncryption.
    EXPECT_NE(printed.find("algorithm: sha1 "), std::string::npos);
    EXPECT_NE(printed.find("signingTime"), std::string::npos);
    std::vector<std::size_t> order;
    // The search starts at the capabilities, so that algorithm names printed earlier in the dump
    // do not count.
    std::size_t from = printed.find("S/MIME Capabilities");
    // openssl prints integers in hex: 80, 40 and 28 are the RC2 key lengths 128, 64 and 40 bits.
    for (const char* item : {":des-ede3-cbc", ":rc2-cbc", "INTEGER           :80", "INTEGER           :40", ":des-cbc",
                             "INTEGER           :28", ":sha1WithRSAEncryption"}) {
        // Each search goes on from the place of the last hit, so an item that stands too early is
        // not found. A miss gives npos, and so do all searches after it.
        from = printed.find(item, from);
        order.push_back(from);
    }
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << printed;
    // A run of npos at the end still counts as sorted, so the order check alone would accept
    // missing items. If the last one was found, all before it were found too.
    EXPECT_NE(order.back(), std::string::npos);
}

TEST_F(SmimeTest, SigningFailuresAndTheirTestModeTexts)
{
    Install("old.pem", "old.pem");
    Install("hana.pem", "hana.crt");
    struct Case {
        std::string subject;
        std::string text;
    } cases[] = {
        {"nobody", std::string(kSignerNotFoundText)},
        {"old@example.jp", std::string(kSignSizeFailedText)},   // expired
        {"Hana Reader", std::string(kSignSizeFailedText)},      // no key
    };
    for (const Case& c : cases) {
        // The signer sets the flag to 0 on failure and leaves it alone on success, so it has to be
        // 1 before each call for the check to mean anything.
        int ok = 1;
        EXPECT_EQ(SignFileWithCertificate(1, c.subject, kEntity, ok, SmimeSettings{}), c.text) << c.subject;
        EXPECT_EQ(ok, 0);
        ok = 1;
        // Outside test mode the reason is not returned. The empty result looks the same as success
        // does in test mode, so callers have to go by the flag.
        EXPECT_EQ(SignFileWithCertificate(0, c.subject, kEntity, ok, SmimeSettings{}), "");
        EXPECT_EQ(ok, 0);
    }
    // A working key in test mode: nothing to show, the flag stays.
    Install("taro.p12", "taro.p12");
    int ok = 1;
    EXPECT_EQ(SignFileWithCertificate(1, "Taro", kEntity, ok, SmimeSettings{}), "");
    EXPECT_EQ(ok, 1);
}

TEST_F(SmimeTest, TheTextMimeBuilderSignsThroughTheSigner)
{
    Install("taro.p12", "taro.p12");
    CSmimeSigner signer(SmimeSettings{});
    MimeBuildInput in;
    in.body = "署名つきの本文です。"_sj;
    // The build input holds only a pointer, so the signer has to live until the last build below.
    in.hooks.signer = &signer;
    in.job.sign = true;
    in.job.signName = "Taro Signer";
    int ok = 1;
    const std::string mime = BuildTextMimeMessage(in, ok);
    ASSERT_EQ(ok, 1);
    EXPECT_NE(mime.find("micalg=SHA1;"), std::string::npos);
    // The mail is checked in the form in which it is sent, which shows that putting the headers on
    // top leaves the signed part unchanged.
    EXPECT_TRUE(Certs().Verify(test::AsSentMail(mime, "署名"_sj, 8)));
    // An unknown certificate fails the build.
    in.job.signName = "nobody";
    // Set again so that the 0 below can come only from this build.
    ok = 1;
    BuildTextMimeMessage(in, ok);
    EXPECT_EQ(ok, 0);
}

TEST_F(SmimeTest, EveryAlgorithmRowDecryptsWithOpensslToExactlyTheText)
{
    // This file is DER and Taro's below is PEM; ReadCertificateBytes takes either form.
    X509Ptr hana = ReadCertificateBytes(ReadFileBytes(Certs().Path("hana.cer")));
    ASSERT_NE(hana, nullptr);
    const std::string text = "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nsecret body\r\n";
    // Rows 1 to 3 print the same name, as they are all RC2. Row 7 gives the same algorithm as row
    // 0.
    struct Case {
        int row;
        const char* printed;   // what openssl shows of the algorithm
    } cases[] = {{0, "des-ede3-cbc"}, {1, "rc2-cbc"}, {2, "rc2-cbc"}, {3, "rc2-cbc"}, {4, "des-cbc"}, {7, "des-ede3-cbc"}};
    for (const Case& c : cases) {
        std::string blob;
        // The second certificate is optional; null makes a blob for one recipient.
        ASSERT_EQ(EncryptBlob(hana.get(), nullptr, text, blob, c.row), 0) << c.row;
        const std::string mail = EnvelopedMimeText(blob);
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix.
        ASSERT_EQ(mail.rfind(std::string(kEnvelopedHeader), 0), 0u);
        EXPECT_EQ(Certs().Decrypt(mail, "hana"), text) << c.row;   // no trailing NUL
        WriteFileBytes(home.Root() + "/env.der", blob);
        // In OpenSSL 3, RC2 and single DES live in the legacy provider. Naming one provider stops
        // the default one from loading by itself, so both are listed.
        ASSERT_TRUE(Sh("openssl cms -cmsout -print -inform DER -provider legacy -provider default -in " + home.Root() +
                       "/env.der -out " + home.Root() + "/env.txt"));
        const std::string printed = ReadFileBytes(home.Root() + "/env.txt");
        EXPECT_NE(printed.find(std::string("algorithm: ") + c.printed), std::string::npos) << c.row << printed;
        // The name cannot tell the RC2 rows apart, but the version parameter can: hex A0 is 160,
        // the RC2 code for 40 effective key bits.
        if (c.row == 1) {
            EXPECT_NE(printed.find("INTEGER           :A0"), std::string::npos) << printed;   // 160
        }
    }
    // A second recipient can read it too.
    X509Ptr taro = ReadCertificateBytes(ReadFileBytes(Certs().Path("taro.pem")));
    std::string blob;
    // The text is encrypted once and its key wrapped for each recipient, so either private key
    // opens the same blob.
    ASSERT_EQ(EncryptBlob(hana.get(), taro.get(), text, blob, 0), 0);
    EXPECT_EQ(Certs().Decrypt(EnvelopedMimeText(blob), "taro"), text);
    EXPECT_EQ(Certs().Decrypt(EnvelopedMimeText(blob), "hana"), text);
    EXPECT_EQ(EncryptBlob(nullptr, nullptr, text, blob, 0), kCertErrNoCertificate);
}

TEST_F(SmimeTest, ReadingSideTakesWhatOpensslMade)
{
    // Decrypting needs Hana's private key in the store; her certificate alone would not do.
    InstallPemWithKey("hana");
    const std::string dir = home.Root();
    WriteFileBytes(dir + "/in.txt", "Content-Type: text/plain\r\n\r\nfor hana\r\n");
    // The -binary option keeps openssl from converting line ends, so the result can be compared
    // byte for byte.
    ASSERT_TRUE(Sh("openssl cms -encrypt -binary -des3 -in " + dir + "/in.txt -outform DER -out " + dir + "/enc.der " +
                   Certs().Path("hana.pem")));
    std::string plain;
    EXPECT_EQ(DecryptMessageFile(dir + "/enc.der", plain), 0);
    EXPECT_EQ(plain, "Content-Type: text/plain\r\n\r\nfor hana\r\n");
    // The same as a whole S/MIME mail.
    ASSERT_TRUE(Sh("openssl cms -encrypt -binary -des3 -in " + dir + "/in.txt -out " + dir + "/enc.eml " +
                   Certs().Path("hana.pem")));
    EXPECT_EQ(DecryptMessageFile(dir + "/enc.eml", plain), 0);
    EXPECT_EQ(plain, "Content-Type: text/plain\r\n\r\nfor hana\r\n");

    // Opaque signed: the content and the signer.
    ASSERT_TRUE(Sh("openssl cms -sign -nodetach -binary -in " + dir + "/in.txt -signer " + Certs().Path("taro.pem") +
                   " -inkey " + Certs().Path("taro.key") + " -outform DER -out " + dir + "/signed.der"));
    const std::string signedDer = ReadFileBytes(dir + "/signed.der");
    std::string content;
    ASSERT_TRUE(GetPkcs7Content(signedDer, content));
    EXPECT_EQ(content, "Content-Type: text/plain\r\n\r\nfor hana\r\n");
    // Starts at a value that is not success, so the 0 checked below must have been written by the
    // call.
    int error = -1;
    X509Ptr signer = GetSignerCertificateFromMessage(signedDer, error);
    ASSERT_NE(signer, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(CertEmailName(signer.get()), "taro@example.jp");
    EXPECT_EQ(CanLoadCertificate(signedDer), 1);

    // Broken inputs: an error, never a crash.
    const std::string encDer = ReadFileBytes(dir + "/enc.der");
    // Half a blob, text that is no ASN.1, nothing at all, a sequence header that announces 65535
    // bytes with none following, and a valid message of the wrong kind, signed instead of
    // encrypted.
    for (const std::string& bad : {encDer.substr(0, encDer.size() / 2), std::string("junk"), std::string(),
                                   std::string("\x30\x82\xff\xff", 4), signedDer}) {
        EXPECT_NE(DecryptBlob(bad, plain), 0);
        // The output still held the text decrypted above. A failure must empty it, or a caller
        // could show the previous mail's text as this one's.
        EXPECT_TRUE(plain.empty());
    }
    EXPECT_FALSE(GetPkcs7Content(encDer, content));
    EXPECT_FALSE(GetPkcs7Content(signedDer.substr(0, 40), content));
    EXPECT_EQ(CanLoadCertificate("junk"), 0);
    // Not for a key of ours.
    ASSERT_TRUE(Sh("openssl cms -encrypt -binary -in " + dir + "/in.txt -outform DER -out " + dir + "/taro.der " +
                   Certs().Path("taro.pem")));
    // The blob is intact but made for Taro, whose key is not in this store. That gets another code
    // than a file that cannot be read.
    EXPECT_EQ(DecryptMessageFile(dir + "/taro.der", plain), kCryptErrNotFound);
    EXPECT_EQ(DecryptMessageFile(dir + "/missing.der", plain), kCertErrUnreadable);
}

TEST_F(SmimeTest, ContactCertificatesFromFilesAndSignedMails)
{
    const std::string dir = home.Root();
    const std::string pemText = ReadFileBytes(Certs().Path("hana.pem"));
    const std::string derText = ReadFileBytes(Certs().Path("hana.cer"));
    WriteFileBytes(dir + "/pem.cer", pemText);
    // The upper-case extension shows that the file type is recognised without regard to case.
    WriteFileBytes(dir + "/der.CER", derText);
    WriteFileBytes(dir + "/key.cer", ReadFileBytes(Certs().Path("hana.key")));
    WriteFileBytes(dir + "/text.cer", "hello\r\n");
    WriteFileBytes(dir + "/badb64.cer", "-----BEGIN CERTIFICATE-----\r\n!!!!\r\n-----END CERTIFICATE-----\r\n");
    WriteFileBytes(dir + "/old.cer", ReadFileBytes(Certs().Path("old.pem")));
    WriteFileBytes(dir + "/later.cer", ReadFileBytes(Certs().Path("later.pem")));

    int error = -1;
    X509Ptr fromPem = FindContactCertificate(dir + "/pem.cer", error);
    ASSERT_NE(fromPem, nullptr);
    X509Ptr fromDer = FindContactCertificate(dir + "/der.CER", error);
    ASSERT_NE(fromDer, nullptr);
    // X509_cmp gives 0 for equal certificates, so the PEM and the DER file lead to the same one.
    EXPECT_EQ(X509_cmp(fromPem.get(), fromDer.get()), 0);
    std::string pem = pemText;
    // The conversion works in place: the string is replaced by the DER bytes and their number is
    // returned.
    EXPECT_EQ(PemToDer(pem), derText.size());
    EXPECT_EQ(pem, derText);

    // A certificate that is not valid yet gets the same code as one that has run out, so
    // kCertErrExpired means "outside its period" in either direction.
    struct Bad {
        std::string file;
        int error;
    } bad[] = {{"key.cer", kCryptErrBadEncoding}, {"text.cer", kCryptErrBadEncoding},
               {"badb64.cer", kCryptErrBadEncoding}, {"old.cer", kCertErrExpired},
               {"later.cer", kCertErrExpired}, {"missing.cer", kCertErrUnreadable}};
    for (const Bad& b : bad) {
        EXPECT_EQ(FindContactCertificate(dir + "/" + b.file, error), nullptr) << b.file;
        EXPECT_EQ(error, b.error) << b.file;
    }

    // A mail signed by the recipient gives the recipient's certificate; a changed byte or
    // no signature gives none.
    WriteFileBytes(dir + "/body.txt", kEntity);
    // Without -nodetach the text stays readable beside the signature, which is why the forged copy
    // below can be made by changing one letter.
    ASSERT_TRUE(Sh("openssl cms -sign -in " + dir + "/body.txt -signer " + Certs().Path("hana.pem") + " -inkey " +
                   Certs().Path("hana.key") + " -from hana@example.jp -to me@example.jp -subject hi -out " + dir +
                   "/signed.eml"));
    X509Ptr fromMail = FindContactCertificate(dir + "/signed.eml", error);
    ASSERT_NE(fromMail, nullptr);
    EXPECT_EQ(X509_cmp(fromMail.get(), fromPem.get()), 0);
    std::string forged = ReadFileBytes(dir + "/signed.eml");
    forged[forged.find("Hello") + 1] = 'a';
    WriteFileBytes(dir + "/forged.eml", forged);
    EXPECT_EQ(FindContactCertificate(dir + "/forged.eml", error), nullptr);
    // A signature that does not fit is reported differently from a mail that has none, checked
    // next.
    EXPECT_EQ(error, kCryptErrBadSignature);
    WriteFileBytes(dir + "/plain.eml", "From: a@example.jp\r\nSubject: x\r\n\r\nbody\r\n");
    EXPECT_EQ(FindContactCertificate(dir + "/plain.eml", error), nullptr);
    EXPECT_EQ(error, kCertErrNoCertificate);

    // Signed by the recipient, then encrypted for us.
    InstallPemWithKey("taro");
    ASSERT_TRUE(Sh("openssl cms -encrypt -in " + dir + "/signed.eml -out " + dir + "/both.eml " +
                   Certs().Path("taro.pem")));
    fromMail = FindContactCertificate(dir + "/both.eml", error);
    ASSERT_NE(fromMail, nullptr) << error;
    EXPECT_EQ(X509_cmp(fromMail.get(), fromPem.get()), 0);
}

TEST_F(SmimeTest, PreviewShowsDecryptedTextFromPrivateFilesThatGoAway)
{
    InstallPemWithKey("hana");
    const std::string dir = home.Root();
    const std::string temp = dir + "/Temp";
    const std::string inner = "Content-Type: text/plain\r\n\r\nfor hana only\r\n";
    WriteFileBytes(dir + "/in.txt", inner);
    const std::string hanaPem = Certs().Path("hana.pem");
    // Four mails from one text: encrypted, opaque signed, signed and then encrypted, and encrypted
    // for somebody whose key is not in the store.
    ASSERT_TRUE(Sh("openssl cms -encrypt -binary -in " + dir + "/in.txt -out " + dir + "/enc.eml " + hanaPem));
    ASSERT_TRUE(Sh("openssl cms -sign -nodetach -binary -in " + dir + "/in.txt -signer " + hanaPem + " -inkey " +
                   Certs().Path("hana.key") + " -out " + dir + "/opaque.eml"));
    ASSERT_TRUE(Sh("openssl cms -encrypt -binary -in " + dir + "/opaque.eml -out " + dir + "/both.eml " + hanaPem));
    ASSERT_TRUE(Sh("openssl cms -encrypt -binary -in " + dir + "/in.txt -out " + dir + "/taro.eml " +
                   Certs().Path("taro.pem")));
    WriteFileBytes(dir + "/plain.eml", "Subject: x\r\n\r\nplain\r\n");

    std::vector<MailDisplayRequest> shown;
    // Records each request instead of opening a window, so the tests can see both what was asked
    // for and that nothing was.
    const RequestMailDisplayFn request = [&](const MailDisplayRequest& r) { shown.push_back(r); };
    std::vector<std::string> pages;
    {
        // The object owns the decrypted pages. The block around it ends its life before the checks
        // at the bottom, which expect the files to be gone.
        DecryptedMailFiles files(temp);
        // The caller's own flag 0x20 must come through beside the one the display adds. For the
        // mail both encrypted and signed, only the flag for signed content is expected.
        struct Case {
            std::string mail;
            int result;
            int flags;
        } cases[] = {{"enc.eml", 1, kDisplayDecrypted | 0x20},
                     {"both.eml", 1, kDisplaySignedContent | 0x20},
                     {"opaque.eml", 1, kDisplaySignedContent | 0x20},
                     {"taro.eml", 0, 0},
                     {"plain.eml", 0, 0}};
        for (const Case& c : cases) {
            shown.clear();
            EXPECT_EQ(DecryptMailForDisplay(dir + "/" + c.mail, 0x20, "view.txt", files, request), c.result) << c.mail;
            if (c.result == 0) {
                EXPECT_TRUE(shown.empty());
                continue;
            }
            // An ASSERT, since the lines below index the first request and would read past an
            // empty list.
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].flags, c.flags) << c.mail;
            EXPECT_EQ(shown[0].displayPath, "view.txt");
            // The page holds the innermost text, even where two layers had to be taken off.
            EXPECT_EQ(ReadFileBytes(shown[0].pagePath), inner) << c.mail;
            EXPECT_EQ(shown[0].pagePath.rfind(temp + "/", 0), 0u);
            struct stat st{};
            ASSERT_EQ(::stat(shown[0].pagePath.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            pages.push_back(shown[0].pagePath);
        }
        // Only the page on show is kept.
        std::vector<std::string> left;
        ListDirectory(temp, left);
        // Three mails were shown, yet one file is left: each showing removes the page before it.
        // The two failed ones at the end leave nothing behind.
        EXPECT_EQ(left.size(), 1u);
    }
    // The mails that could not be shown added no page, so three of the five count.
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_NE(pages[0], pages[1]);
    for (const std::string& page : pages)
        EXPECT_FALSE(PathExists(page)) << page;
}

// An encrypted mail that is not shown says why: no key among its recipients (the first
// recipient certificate named), or data cut short; AES-GCM (authEnvelopedData) is read.
TEST_F(SmimeTest, EncryptedMailsTheDisplayCannotReadAreNamed)
{
    InstallPemWithKey("hana");
    const std::string dir = home.Root();
    WriteFileBytes(dir + "/in.txt", "Content-Type: text/plain\r\n\r\ngcm secret\r\n");
    // With a GCM cipher openssl writes authEnvelopedData, a structure of its own beside the usual
    // enveloped data.
    ASSERT_TRUE(Sh("openssl cms -encrypt -aes-256-gcm -in " + dir + "/in.txt -out " + dir + "/gcm.eml " +
                   Certs().Path("hana.pem")));
    ASSERT_TRUE(Sh("openssl cms -encrypt -aes256 -in " + dir + "/in.txt -out " + dir + "/taro.eml " +
                   Certs().Path("taro.pem")));
    const std::string serial = [&] {
        // openssl prints a line like "serial=1234". With = at 6 and the last digit at 10, the
        // length is 4, which leaves "1234" without the line end.
        std::string out = test::CaptureProgram({"openssl", "x509", "-noout", "-serial", "-in", Certs().Path("taro.pem")});
        return out.substr(out.find('=') + 1, out.find_last_not_of("\n") - out.find('='));
    }();
    const std::string whole = ReadFileBytes(dir + "/taro.eml");
    // Half of the mail keeps the whole header, so it is still recognised as encrypted while its
    // data is incomplete.
    WriteFileBytes(dir + "/cut.eml", whole.substr(0, whole.size() / 2));

    DecryptedMailFiles files(dir + "/Temp");
    std::vector<MailDisplayRequest> shown;
    const RequestMailDisplayFn request = [&](const MailDisplayRequest& r) { shown.push_back(r); };
    SmimeNotice notice;
    ASSERT_EQ(DecryptMailForDisplay(dir + "/gcm.eml", 0, "v", files, request, nullptr, &notice), 1);
    EXPECT_EQ(SmimeKindOfMailFile(dir + "/gcm.eml"), SmimeKind::AuthEnveloped);
    EXPECT_TRUE(IsEnvelopedMailFile(dir + "/gcm.eml"));
    EXPECT_EQ(ReadFileBytes(shown.at(0).pagePath), "Content-Type: text/plain\r\n\r\ngcm secret\r\n");
    EXPECT_EQ(notice.lines, "暗号化されたメールです（復号化して表示しています）"_sj);
    // The notice reaches the window with the request as well as the caller through the pointer,
    // and both must say the same.
    EXPECT_EQ(shown.at(0).notice.lines, notice.lines);

    EXPECT_EQ(DecryptMailForDisplay(dir + "/taro.eml", 0, "v", files, request, nullptr, &notice), 0);
    EXPECT_TRUE(notice.warning);
    std::string hex;   // the serial as the certificate window writes it
    // Splits the digits into pairs with a blank between them: "1234" becomes "12 34". openssl
    // prints whole bytes, so the number of digits is even.
    for (std::size_t i = 0; i < serial.size(); i += 2)
        hex += (hex.empty() ? "" : " ") + serial.substr(i, 2);
    // The suffix applies to all adjacent literals joined with it, so both halves are converted
    // together before the serial is added.
    EXPECT_EQ(notice.lines, "暗号化されたメールですが、復号化する鍵がありません（受信者の証明書: 発行者 Brelvane Test CA、"
                            "シリアル番号 "_sj + hex + "）"_sj);

    // An elliptic-curve recipient is named the same way; one named by key identifier only
    // is said to be so.
    ASSERT_TRUE(Sh("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 3 -subj '/CN=EC Issuer' "
                   "-set_serial 0x1234 -keyout " + dir + "/ec.key -out " + dir + "/ec.pem"));
    ASSERT_TRUE(Sh("openssl cms -encrypt -aes256 -in " + dir + "/in.txt -out " + dir + "/ec.eml " + dir + "/ec.pem"));
    // With -keyid the recipient is given by key identifier, so the mail holds no issuer and serial
    // to name.
    ASSERT_TRUE(Sh("openssl cms -encrypt -aes256 -keyid -in " + dir + "/in.txt -out " + dir + "/keyid.eml " +
                   Certs().Path("taro.pem")));
    EXPECT_EQ(DecryptMailForDisplay(dir + "/ec.eml", 0, "v", files, request, nullptr, &notice), 0);
    EXPECT_EQ(notice.lines, "暗号化されたメールですが、復号化する鍵がありません（受信者の証明書: 発行者 EC Issuer、"
                            "シリアル番号 12 34）"_sj);
    EXPECT_EQ(DecryptMailForDisplay(dir + "/keyid.eml", 0, "v", files, request, nullptr, &notice), 0);
    EXPECT_EQ(notice.lines, "暗号化されたメールですが、復号化する鍵がありません（受信者は鍵の識別子でのみ示されています）"_sj);

    EXPECT_EQ(DecryptMailForDisplay(dir + "/cut.eml", 0, "v", files, request, nullptr, &notice), 0);
    // The cut mail is also meant for Taro, so no key would fit it either; the damage is what gets
    // reported.
    EXPECT_EQ(notice.lines, "暗号化されたメールですが、データが壊れているか途中で切れているため読み取れません"_sj);
    // Only the GCM mail was shown. None of the four failures after it asked for a display.
    EXPECT_EQ(shown.size(), 1u);
}

// Encrypted and opaque-signed mails are both named smime.p7m; only the top header's
// smime-type tells them apart, however it is written.
TEST_F(SmimeTest, EnvelopedMailIsToldFromItsTopHeader)
{
    const std::string type = "Content-Type: application/x-pkcs7-mime; ";
    // The accepted spellings cover a folded line, other letter case, blanks around the equals
    // sign, quotes and bare LF line ends. The others carry the same words where they do not count,
    // or name another type.
    const struct {
        std::string mail;
        bool enveloped;
    } cases[] = {
        {"MIME-Version: 1.0\r\n" + type + "smime-type=enveloped-data; name=\"smime.p7m\"\r\n\r\nMIAG\r\n", true},
        {type + "name=smime.p7m;\r\n\tSMIME-Type = \"Enveloped-Data\"\r\n\r\nMIAG\r\n", true},
        {type + "smime-type=enveloped-data\n\nMIAG\n", true},
        {type + "smime-type=signed-data; name=smime.p7m\r\n\r\nMIAG\r\n", false},
        {"Subject: smime-type=enveloped-data\r\n\r\nbody\r\n", false},   // not a parameter
        {"Subject: x\r\n\r\n" + type + "smime-type=enveloped-data\r\n", false},   // in the body
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsEnvelopedMailFile(Write("m.eml", c.mail)), c.enveloped) << c.mail;
    // A file that cannot be read counts as not enveloped.
    EXPECT_FALSE(IsEnvelopedMailFile(home.Root() + "/missing.eml"));
}

TEST_F(SmimeTest, CertificateNames)
{
    std::string display;
    // The mail address is the return value and the display name comes back through the argument.
    EXPECT_EQ(GetCertificateNames(ReadFileBytes(Certs().Path("hana.pem")), display), "hana@example.jp");
    EXPECT_EQ(display, "Hana Reader");
    // The CA has no mail address. That is no failure, as the display name is still filled in.
    EXPECT_EQ(GetCertificateNames(ReadFileBytes(Certs().Path("ca.pem")), display), "");
    EXPECT_EQ(display, "Brelvane Test CA");
    EXPECT_EQ(GetCertificateNames("junk", display), "");
    // The name from the call before must not remain when the bytes are no certificate.
    EXPECT_EQ(display, "");
}

} // namespace
} // namespace brl
