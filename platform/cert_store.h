// The personal certificate store "MY" over OpenSSL 3: a folder of the data folder (mode 0700)
// of PKCS#12 files and PEM certificates with their keys, the names shown of a certificate,
// and the key passwords, which are kept in memory for the session only.
#pragma once

#include <openssl/types.h>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

struct X509Free {
    void operator()(X509* cert) const;
};
struct PKeyFree {
    void operator()(EVP_PKEY* key) const;
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PKeyPtr = std::unique_ptr<EVP_PKEY, PKeyFree>;

// Loads OpenSSL's legacy provider beside the default one (RC2, DES and the key protection
// of older PKCS#12 files). Safe to call from any thread; false when the legacy one is missing.
bool EnsureLegacyCryptoProvider();

// A second reference to the same certificate.
X509Ptr ShareCertificate(X509* cert);

// A certificate from DER bytes or a PEM text; none for anything else.
X509Ptr ReadCertificateBytes(std::string_view bytes);

// A text that begins with "-----BEGIN CERTIFICATE-----" (letters without case) is replaced
// by the decoded Base64 up to the END line; any other text is left. Returns the new size.
std::size_t PemToDer(std::string& text);

// The name as a simple string: its attribute values in certificate order joined by ", "
// (CP932), as the project stores a certificate's subject.
std::string CertSubjectString(const X509* cert);
std::string CertIssuerString(const X509* cert);
std::string NameString(const X509_NAME* name);
// The display name: the common name, else the organisational unit, the organisation or
// the e-mail name (CP932; empty when none).
std::string CertDisplayName(const X509* cert);
// The e-mail name: the first rfc822Name of the alternative names, else the subject's
// emailAddress; empty when none.
std::string CertEmailName(const X509* cert);
// The issuer's display name.
std::string CertIssuerDisplayName(const X509* cert);
// True when `now` lies within the certificate's validity.
bool CertIsTimeValid(const X509* cert, std::time_t now = std::time(nullptr));
// The end of the validity as "YYYY/MM/DD" (local time).
std::string CertExpiryText(const X509* cert);
// What the certificate is for (extended key usages, CP932), "<すべて>" when unrestricted.
std::string CertPurposeText(const X509* cert);
// True when the key-usage extension exists and allows digital signatures (or is not critical).
bool CertKeyUsageAllowsSigning(const X509* cert);
// DER bytes of the certificate.
std::string CertToDer(const X509* cert);

// Asks for the password of the key file `fileName` (CP932, file name only); `retry` is true
// when a password given before was wrong. No value: the user cancelled.
using KeyPasswordPrompt = std::function<std::optional<std::string>(const std::string& fileName, bool retry)>;

// One certificate of the store.
struct StoredCertificate {
    X509Ptr cert;
    std::string file;           // the store file it was read from (CP932 path)
    std::string friendlyName;   // the PKCS#12 friendly name, when the file has one
    bool hasKey = false;        // a key for it is in the store (it may be locked)
};

// The store folder "MY" of the data folder.
std::string MyStoreFolder();

// The files of a store folder. Every call reads the folder, so that files added by an import
// are seen at once; unreadable and foreign files are skipped.
class CertStore {
public:
    explicit CertStore(std::string folder = MyStoreFolder());
    const std::string& Folder() const { return m_folder; }

    std::vector<StoredCertificate> List() const;
    // The first certificate whose simple subject string contains `subject` (letters without
    // case); none for an empty subject.
    X509Ptr FindBySubject(std::string_view subject) const;
    // The private key of `cert`. A locked key is opened with the password kept for its file,
    // else asked through `prompt` when one is given; none when missing, cancelled or wrong.
    PKeyPtr FindPrivateKey(const X509* cert, const KeyPasswordPrompt* prompt) const;
    bool HasPrivateKey(const X509* cert) const;
    // Every certificate that has a key, with the key opened as FindPrivateKey opens it.
    std::vector<std::pair<X509Ptr, PKeyPtr>> KeyPairs(const KeyPasswordPrompt* prompt) const;

    // Copies a PKCS#12 (.p12, .pfx) or PEM file into the store (mode 0600; the folder is
    // made with mode 0700). A PKCS#12 file is opened with the asked password first, and its
    // certificate is kept beside it so that the store lists it while the key stays locked.
    // False with a Japanese message in `error`.
    bool ImportFile(const std::string& path, const KeyPasswordPrompt& prompt, std::string& error) const;

private:
    std::string m_folder;
};

// The passwords given this session, by store file. Never written anywhere.
void RememberKeyPassword(const std::string& file, const std::string& password);
std::optional<std::string> KeptKeyPassword(const std::string& file);
void ForgetKeyPasswords();

} // namespace brl
