// The certificate window's texts against what the openssl tool reads from the same files:
// serial number, fingerprints and names, the key usages of a person and of an authority,
// and the validity of an expired certificate.
#include "platform/cert_details.h"

#include "platform/cert_store.h"
#include "platform/sjis_literal.h"
#include "tests/support/peer_process.h"
#include "tests/support/smime_certs.h"

#include <gtest/gtest.h>

#include <regex>

namespace brl {
namespace {

// Describes freshly made test certificates with DescribeCertificate and compares the fields with
// fixed texts or with the output of the openssl program. The fixture adds a person's certificate
// before each test, and the second test also reads the authority's and one whose validity has
// ended. Load returns a pointer that the tests check before they use it.
X509Ptr Load(const std::string& path)
{
    std::string bytes = test::ReadFileBytes(path);
    return ReadCertificateBytes(bytes);
}

// The value after '=' of `openssl x509 -noout <option>`, without its line end.
std::string OpensslField(const std::string& cert, const std::vector<std::string>& options)
{
    std::vector<std::string> argv{"openssl", "x509", "-noout", "-in", cert};
    argv.insert(argv.end(), options.begin(), options.end());
    std::string out = test::CaptureProgram(argv);
    const std::size_t eq = out.find('=');
    // Only the first '=' separates, so a value may hold others. Without the npos case, npos + 1
    // would wrap to 0 and the whole output would pass for the value.
    out = eq == std::string::npos ? std::string() : out.substr(eq + 1);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

std::string WithoutBlanks(std::string text)
{
    // Removes blanks inside the text too, so that a serial grouped by blanks compares by its
    // digits alone.
    std::erase(text, ' ');
    return text;
}

class CertDetailsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the tests can count on
        // taro.pem.
        ASSERT_TRUE(certs.ok);
        ASSERT_TRUE(certs.AddPerson("taro", "Taro Signer", "taro@example.jp"));
    }
    // Must stay declared before certs, whose initializer calls scratch.File().
    test::ScratchDir scratch;
    test::SmimeCerts certs{scratch.File("certs")};
};

TEST_F(CertDetailsTest, PersonCertificateReadsAsOpensslReadsIt)
{
    X509Ptr cert = Load(certs.Path("taro.pem"));
    ASSERT_TRUE(cert);
    const CertificateDetails d = DescribeCertificate(cert.get());
    EXPECT_EQ(d.version, "V3");
    EXPECT_EQ(WithoutBlanks(d.serial), OpensslField(certs.Path("taro.pem"), {"-serial"}));
    EXPECT_EQ(d.sha1Fingerprint, OpensslField(certs.Path("taro.pem"), {"-fingerprint", "-sha1"}));
    EXPECT_EQ(d.sha256Fingerprint, OpensslField(certs.Path("taro.pem"), {"-fingerprint", "-sha256"}));
    // 32 bytes of two hex digits each with a separator between them: 96 - 1 = 95 characters.
    EXPECT_EQ(d.sha256Fingerprint.size(), 32u * 3 - 1);
    EXPECT_EQ(d.signatureAlgorithm, "sha256WithRSAEncryption");
    EXPECT_EQ(d.subject, "Taro Signer, taro@example.jp");
    EXPECT_EQ(d.issuer, "Brelvane Test CA");
    EXPECT_EQ(d.issuedTo, "Taro Signer");
    EXPECT_EQ(d.issuedBy, "Brelvane Test CA");
    EXPECT_EQ(d.email, "taro@example.jp");
    EXPECT_EQ(d.publicKey, "RSA (2048 Bits)");
    // The hex value is the sum of the usage bits: 80 for digital signature and 20 for key
    // encipherment give a0.
    EXPECT_EQ(d.keyUsage, std::string("デジタル署名, 鍵の暗号化 (a0)"_sj));
    EXPECT_EQ(d.purposes, std::string("電子メールの保護"_sj));
    EXPECT_EQ(d.basicConstraints, "");
    EXPECT_TRUE(d.timeValid);
    const std::regex stamp(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)");
    EXPECT_TRUE(std::regex_match(d.validFrom, stamp)) << d.validFrom;
    EXPECT_TRUE(std::regex_match(d.validTo, stamp)) << d.validTo;
    // Comparing as strings orders by time here, since the year comes first and the pattern above
    // fixes the width of each part.
    EXPECT_LT(d.validFrom, d.validTo);

    // The rows leave out what the certificate does not have, in display order.
    const auto rows = d.Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().first, std::string("バージョン"_sj));
    EXPECT_EQ(rows.back(), std::make_pair(std::string("拇印 (SHA-256)"_sj), d.sha256Fingerprint));
    for (const auto& [caption, value] : rows)
        EXPECT_NE(caption, std::string("基本制限"_sj));
}

TEST_F(CertDetailsTest, AuthorityExpiredAndMissingCertificates)
{
    X509Ptr ca = Load(certs.Path("ca.pem"));
    ASSERT_TRUE(ca);
    const CertificateDetails authority = DescribeCertificate(ca.get());
    // Certificate signing is bit 04 and CRL signing bit 02, together 06.
    EXPECT_EQ(authority.keyUsage, std::string("証明書の署名, CRL の署名 (06)"_sj));
    EXPECT_EQ(authority.basicConstraints, std::string("サブジェクトの種類=CA, パスの長さの制約=なし"_sj));
    EXPECT_EQ(authority.email, "");

    ASSERT_TRUE(certs.AddDated("old", "old@example.jp", -30, -1));
    X509Ptr old = Load(certs.Path("old.pem"));
    ASSERT_TRUE(old);
    const CertificateDetails expired = DescribeCertificate(old.get());
    EXPECT_FALSE(expired.timeValid);
    // A serial of one digit keeps its leading zero.
    EXPECT_EQ(expired.serial, "07");
    EXPECT_EQ(expired.keyUsage, "");   // no extension: nothing said

    // A null certificate is valid input and yields details without rows.
    const CertificateDetails none = DescribeCertificate(nullptr);
    EXPECT_TRUE(none.Rows().empty());
}

} // namespace
} // namespace brl
