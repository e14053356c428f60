// Signatures of received mail checked when shown, over mails that openssl cms signed at
// test time: valid, changed after signing, from an unknown issuer, expired, without the
// signer's certificate, and cut short.
#include "mail/smime_verify.h"

#include "platform/cert_store.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/support/smime_certs.h"

#include <gtest/gtest.h>

#include <memory>

namespace brl {
namespace {

using test::ReadFileBytes;
using test::Sh;
using test::WriteFileBytes;

const std::string kHeader = "From: Taro <taro@example.jp>\r\nTo: hana@example.jp\r\nSubject: report\r\n";
// The text has CRLF line ends from the start. "Total 120." is the part that the test of a changed
// mail swaps for another text of the same length.
const std::string kEntity = "Content-Type: text/plain; charset=us-ascii\r\n\r\nThe figures are final.\r\nTotal 120.\r\n";

class SmimeVerifyTest : public ::testing::Test {
protected:
    // gtest calls this once before the first test of the class, so the keys and certificates are
    // made a single time and shared. The process id in the folder name keeps two runs at the same
    // time apart.
    static void SetUpTestSuite()
    {
        s_root = std::make_unique<std::string>(::testing::TempDir() + "/brl_verify_" + std::to_string(::getpid()));
        s_certs = std::make_unique<test::SmimeCerts>(*s_root + "/certs");
        ASSERT_TRUE(s_certs->ok);
        ASSERT_TRUE(s_certs->AddPerson("taro", "Taro Signer", "taro@example.jp"));
        ASSERT_TRUE(s_certs->AddDated("old", "old@example.jp", -30, -1));
        WriteFileBytes(*s_root + "/entity.txt", kEntity);
    }
    static void TearDownTestSuite()
    {
        Sh("rm -rf " + *s_root);
        s_certs.reset();
    }

    // The mail openssl cms signs with `options` (the signer's files and the form), as a
    // mail program stores it: the top header lines in front of openssl's MIME output.
    static std::string Signed(const std::string& options)
    {
        const std::string out = *s_root + "/signed.eml";
        // Without this, a failed openssl run would leave the mail of the previous call in place,
        // and it would be read as if it were the new one.
        std::remove(out.c_str());
        EXPECT_TRUE(Sh("openssl cms -sign -crlfeol -in " + *s_root + "/entity.txt -out " + out + " " + options));
        return kHeader + ReadFileBytes(out);
    }
    static std::string ByTaro(const std::string& more = {})
    {
        return Signed("-signer " + s_certs->Path("taro.pem") + " -inkey " + s_certs->Path("taro.key") + " " + more);
    }
    // Copies a certificate into the store folder that CheckMailSignature consults. A test that
    // leaves this out, such as the one for an unknown issuer, checks against a store without the
    // test CA.
    void Trust(const std::string& file)
    {
        ASSERT_TRUE(CreateDirectories(MyStoreFolder(), 0700));
        WriteFileBytes(MyStoreFolder() + "/" + file, ReadFileBytes(s_certs->Path(file)));
    }

    test::TempHome home;
    static inline std::unique_ptr<std::string> s_root;
    static inline std::unique_ptr<test::SmimeCerts> s_certs;
};

TEST_F(SmimeVerifyTest, DetachedAndOpaqueSignaturesOfATrustedSignerAreValid)
{
    Trust("ca.pem");
    // By default openssl keeps the text readable beside a separate signature part; -nodetach packs
    // the text into the signature data itself, so the second mail takes the other way of getting
    // at the content.
    for (const std::string& mail : {ByTaro(), ByTaro("-nodetach")}) {
        const SignatureCheck check = CheckMailSignature(mail);
        EXPECT_EQ(check.status, SignatureStatus::Valid) << mail.substr(0, 300);
        EXPECT_EQ(check.signer, "Taro Signer <taro@example.jp>");
        EXPECT_EQ(SignatureNoticeText(check), "Taro Signer <taro@example.jp> の正しい署名です（証明書は有効です）"_sj);
    }
    // A mail kept with bare line feeds reads the same.
    std::string lf = ByTaro();
    // Each pass erases only the carriage return of the first pair left, so the loop ends when no
    // pair remains. The signature was made over CRLF text, so Valid here means that the line ends
    // are restored before the digest is computed.
    for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;)
        lf.erase(at, 1);
    EXPECT_EQ(CheckMailSignature(lf).status, SignatureStatus::Valid);
}

TEST_F(SmimeVerifyTest, EachFaultOfASignatureIsNamed)
{
    const std::string mail = ByTaro();
    std::string changed = mail;
    changed.replace(changed.find("Total 120."), 10, "Total 920.");
    // old.pem holds the key as well as the certificate, so it serves both options.
    const std::string expired =
        Signed("-signer " + s_certs->Path("old.pem") + " -inkey " + s_certs->Path("old.pem"));
    const std::string noCerts = ByTaro("-nocerts");
    // The search starts at the name of the signature part, so the next "--" is the boundary that
    // closes the mail. 200 bytes before it the cut falls inside the Base64 of the signature.
    std::string cut = mail.substr(0, mail.find("--", mail.find("smime.p7s")) - 200);
    const std::string opaqueCut = ByTaro("-nodetach").substr(0, 900);

    Trust("ca.pem");
    // With the expired certificate itself in the store, its date is the fault that remains to be
    // found.
    Trust("old.pem");
    const struct {
        const char* name;
        std::string mail;
        SignatureStatus status;
        std::string notice;
    } cases[] = {
        {"changed", changed, SignatureStatus::Altered, "署名が正しくありません（内容が変更されている可能性があります）"_sj},
        {"expired", expired, SignatureStatus::Expired, ""},
        {"no certificate", noCerts, SignatureStatus::SignerMissing, ""},
        {"cut short", cut, SignatureStatus::Unreadable, "署名を読み取れません（署名のデータが壊れているか、途中で切れています）"_sj},
        {"opaque cut short", opaqueCut, SignatureStatus::Unreadable, ""},
        {"not signed", kHeader + kEntity, SignatureStatus::Unreadable, ""},
    };
    for (const auto& c : cases) {
        const SignatureCheck check = CheckMailSignature(c.mail);
        EXPECT_EQ(check.status, c.status) << c.name;
        if (!c.notice.empty()) {
            EXPECT_EQ(SignatureNoticeText(check), c.notice) << c.name;
        }
    }
    const SignatureCheck old = CheckMailSignature(expired);
    EXPECT_NE(old.date, "");
    EXPECT_NE(SignatureNoticeText(old).find(old.date), std::string::npos);
    // The missing certificate is named by its issuer and serial number.
    const SignatureCheck missing = CheckMailSignature(noCerts);
    EXPECT_EQ(missing.issuer, "Brelvane Test CA");
    EXPECT_FALSE(missing.serial.empty());
    // Kept in the store, the signer's certificate completes the check.
    Trust("taro.pem");
    // The same mail gave SignerMissing a moment ago, so the store must be looked up anew for this
    // check.
    EXPECT_EQ(CheckMailSignature(noCerts).status, SignatureStatus::Valid);
}

TEST_F(SmimeVerifyTest, AnIssuerNeitherInTheSystemNorInTheStoreIsNamed)
{
    const SignatureCheck check = CheckMailSignature(ByTaro());
    EXPECT_EQ(check.status, SignatureStatus::Untrusted);
    EXPECT_EQ(check.issuer, "Brelvane Test CA");
    EXPECT_EQ(SignatureNoticeText(check),
              "Taro Signer <taro@example.jp> の署名ですが、証明書は信頼されていません（発行者: Brelvane Test CA）"_sj);
    // The file form reads the mail in place.
    const std::string path = home.Root() + "/m.eml";
    WriteFileBytes(path, ByTaro());
    EXPECT_EQ(CheckMailSignatureFile(path).status, SignatureStatus::Untrusted);
    EXPECT_EQ(CheckMailSignatureFile(home.Root() + "/missing.eml").status, SignatureStatus::Unreadable);
}

// A signed mail of 100 MB is checked in place, and a byte changed in it is named.
TEST_F(SmimeVerifyTest, AHundredMegabyteSignedMailIsChecked)
{
    const std::string dir = home.Root();
    std::string entity = "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    const std::string line = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAx\r\n";
    entity.reserve(100 * 1024 * 1024 + line.size());
    while (entity.size() < 100u * 1024 * 1024)
        entity += line;
    WriteFileBytes(dir + "/big.txt", entity);
    entity = {};
    ASSERT_TRUE(Sh("openssl cms -sign -crlfeol -binary -in " + dir + "/big.txt -signer " + s_certs->Path("taro.pem") +
                   " -inkey " + s_certs->Path("taro.key") + " -out " + dir + "/big.eml"));
    Trust("ca.pem");
    EXPECT_EQ(CheckMailSignatureFile(dir + "/big.eml").status, SignatureStatus::Valid);
    std::string mail = ReadFileBytes(dir + "/big.eml");
    // The signature at the end is small, so the middle of the file lies in the signed text. 'Q'
    // becomes 'R' and anything else becomes 'Q', so the byte differs from the old one in either
    // case.
    mail[mail.size() / 2] = mail[mail.size() / 2] == 'Q' ? 'R' : 'Q';
    WriteFileBytes(dir + "/big.eml", mail);
    EXPECT_EQ(CheckMailSignatureFile(dir + "/big.eml").status, SignatureStatus::Altered);
}

} // namespace
} // namespace brl
