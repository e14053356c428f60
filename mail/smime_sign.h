// S/MIME signing of outgoing mail: the certificate lookups of the personal store, the
// detached CMS signature of a MIME entity and the signer that the MIME builders call.
#pragma once

#include "mail/merge_hooks.h"
#include "platform/cert_store.h"

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace brl {

// The S/MIME options of the settings ("DSign"): attach the signer certificate, encrypt for
// the sender too, and the chosen content-encryption algorithm (a row of the table).
struct SmimeSettings {
    bool attachCertificate = true;
    bool encryptForSelf = true;
    int algorithm = 0;
};

// The micalg parameter of the signatures made here (SHA-1 with RSA).
inline constexpr std::string_view kSignatureMicalg = "SHA1";

// Test-mode texts of SignFileWithCertificate.
inline constexpr std::string_view kSignerNotFoundText = "Signer certificate not found.";
inline constexpr std::string_view kSignSizeFailedText = "CryptSignMessage(Getting signed BLOB size failed 1)";

// A detached signature (CMS signedData, DER) over exactly `content`, SHA-1 with RSA, with
// the signing time and the S/MIME capabilities 3DES, RC2-128, RC2-64, DES, RC2-40 and
// sha1WithRSA as authenticated attributes; the signer certificate included when `attach`.
// Empty on failure.
std::string SignDetached(X509* cert, EVP_PKEY* key, std::string_view content, bool attach);

} // namespace brl

// The first certificate of the store "MY" whose subject contains `subject`.
brl::X509Ptr FindMyCertificateBySubject(std::string_view subject);
// 1 when the certificate is found and its key is in the store, else 0.
int HasCertificatePrivateKey(const std::string& subject);
// 1 when the certificate is found and its key usage allows digital signatures, else 0.
int CertAllowsDigitalSignature(const std::string& subject);

// Signs `text` without its last two bytes (the final CR LF of the MIME part). Clears `ok`
// on failure (it never sets it). In test mode nothing is signed once the key is known to
// work, and the result is empty or one of the two test-mode texts; otherwise the result is
// the DER signature. A certificate outside its validity does not sign. `prompt` may unlock
// a locked key; without one only keys already unlocked this session are used.
std::string SignFileWithCertificate(int test, const std::string& subject, std::string_view text, int& ok,
                                    const brl::SmimeSettings& settings,
                                    const brl::KeyPasswordPrompt* prompt = nullptr);

namespace brl {

// The MIME builders' signer: finds the certificate and its key once per name for the send
// that owns it and signs each mail in memory. Safe to use from the send thread.
class CSmimeSigner : public IMimeSigner {
public:
    explicit CSmimeSigner(SmimeSettings settings, std::string storeFolder = MyStoreFolder());
    bool Sign(std::string_view content, const std::string& certName, MimeSignature& out) override;

private:
    struct Signer {
        X509Ptr cert;
        PKeyPtr key;
    };
    SmimeSettings m_settings;
    CertStore m_store;
    std::mutex m_mutex;
    std::map<std::string, Signer> m_signers;
};

} // namespace brl
