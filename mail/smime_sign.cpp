// S/MIME signing over OpenSSL's CMS.
#include "mail/smime_sign.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <memory>

namespace brl {

namespace {

// The capabilities a receiver may answer with, strongest first as the program lists them.
bool AddSmimeCapabilities(CMS_SignerInfo* si)
{
    // The list stays owned here: CMS_add_smimecap encodes it into the signer's signed attributes,
    // so the one free below serves success and failure alike. The && chain stops at the first
    // entry that can't be added, and then nothing is attached to the signer.
    STACK_OF(X509_ALGOR)* caps = sk_X509_ALGOR_new_null();
    if (!caps)
        return false;
    // A positive last argument is written as the algorithm's integer parameter, here the key
    // length: RC2 appears three times, with 128, 64 and 40. With -1 the entry has no parameter.
    const bool built = PKCS7_simple_smimecap(caps, NID_des_ede3_cbc, -1) &&
                       PKCS7_simple_smimecap(caps, NID_rc2_cbc, 128) && PKCS7_simple_smimecap(caps, NID_rc2_cbc, 64) &&
                       PKCS7_simple_smimecap(caps, NID_des_cbc, -1) && PKCS7_simple_smimecap(caps, NID_rc2_cbc, 40) &&
                       PKCS7_simple_smimecap(caps, NID_sha1WithRSAEncryption, -1);
    const bool added = built && CMS_add_smimecap(si, caps);
    sk_X509_ALGOR_pop_free(caps, X509_ALGOR_free);
    return added;
}

} // namespace

std::string SignDetached(X509* cert, EVP_PKEY* key, std::string_view content, bool attach)
{
    if (!cert || !key)
        return {};
    EnsureLegacyCryptoProvider();
    // CMS_PARTIAL keeps the structure open, so that the capabilities can still join the signed
    // attributes before CMS_final computes the signature. CMS_BINARY keeps OpenSSL from
    // translating line ends, so the bytes of the content are signed exactly as given.
    const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL;
    std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
        CMS_sign(nullptr, nullptr, nullptr, nullptr, flags), &CMS_ContentInfo_free);
    std::string der;
    if (cms) {
        // CMS_NOSMIMECAP holds back OpenSSL's own capability list, which would otherwise stand
        // beside the one added below. The returned pointer belongs to the CMS structure and is not
        // freed here.
        CMS_SignerInfo* si = CMS_add1_signer(cms.get(), cert, key, EVP_sha1(),
                                             flags | CMS_NOSMIMECAP | (attach ? 0u : CMS_NOCERTS));
        std::unique_ptr<BIO, decltype(&BIO_free)> in(
            BIO_new_mem_buf(content.data(), static_cast<int>(content.size())), &BIO_free);
        if (si && AddSmimeCapabilities(si) && in && CMS_final(cms.get(), in.get(), nullptr, flags)) {
            // With a null pointer i2d allocates the buffer itself, so it must go back through
            // OPENSSL_free, which also accepts the null left by a failed encoding.
            unsigned char* out = nullptr;
            const int n = i2d_CMS_ContentInfo(cms.get(), &out);
            if (n > 0)
                der.assign(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
            OPENSSL_free(out);
        }
    }
    ERR_clear_error();
    return der;
}

CSmimeSigner::CSmimeSigner(SmimeSettings settings, std::string storeFolder)
    : m_settings(settings), m_store(std::move(storeFolder))
{
}

bool CSmimeSigner::Sign(std::string_view content, const std::string& certName, MimeSignature& out)
{
    // The lock covers the lookup and the signing, so calls on one signer run one after another.
    std::lock_guard lock(m_mutex);
    auto it = m_signers.find(certName);
    if (it == m_signers.end()) {
        Signer signer;
        signer.cert = m_store.FindBySubject(certName);
        // A send thread never asks: the send command unlocked the key before it started.
        if (signer.cert)
            signer.key = m_store.FindPrivateKey(signer.cert.get(), nullptr);
        // A failed lookup is stored too: a name without certificate or key is not searched for
        // again while this object lives.
        it = m_signers.emplace(certName, std::move(signer)).first;
    }
    const Signer& signer = it->second;
    // The validity is tested for each mail, not once at the lookup, so a certificate that expires
    // during a long send stops signing from then on. This return leaves `out` untouched.
    if (!signer.key || !CertIsTimeValid(signer.cert.get()))
        return false;
    out.der = SignDetached(signer.cert.get(), signer.key.get(), content, m_settings.attachCertificate);
    out.micalg = std::string(kSignatureMicalg);
    return !out.der.empty();
}

} // namespace brl

brl::X509Ptr FindMyCertificateBySubject(std::string_view subject)
{
    return brl::CertStore().FindBySubject(subject);
}

int HasCertificatePrivateKey(const std::string& subject)
{
    const brl::CertStore store;
    brl::X509Ptr cert = store.FindBySubject(subject);
    return cert && store.HasPrivateKey(cert.get()) ? 1 : 0;
}

int CertAllowsDigitalSignature(const std::string& subject)
{
    brl::X509Ptr cert = FindMyCertificateBySubject(subject);
    return brl::CertKeyUsageAllowsSigning(cert.get()) ? 1 : 0;
}

std::string SignFileWithCertificate(int test, const std::string& subject, std::string_view text, int& ok,
                                    const brl::SmimeSettings& settings, const brl::KeyPasswordPrompt* prompt)
{
    const brl::CertStore store;
    brl::X509Ptr cert = store.FindBySubject(subject);
    if (!cert) {
        ok = 0;
        return test ? std::string(brl::kSignerNotFoundText) : std::string();
    }
    brl::PKeyPtr key = store.FindPrivateKey(cert.get(), prompt);
    // "abc\r\n" has 5 bytes and gives the 3 bytes "abc"; a text shorter than two bytes gives empty
    // content instead of wrapping the unsigned subtraction.
    const std::string_view content = text.substr(0, text.size() >= 2 ? text.size() - 2 : 0);
    std::string der;
    if (key && brl::CertIsTimeValid(cert.get()))
        der = brl::SignDetached(cert.get(), key.get(), content, settings.attachCertificate);
    // A missing key, a certificate outside its validity and a failed signature all arrive here as
    // an empty result. Test mode takes the same path, so its empty return means that a signature
    // was made and dropped.
    if (der.empty()) {
        ok = 0;
        return test ? std::string(brl::kSignSizeFailedText) : std::string();
    }
    return test ? std::string() : der;
}
