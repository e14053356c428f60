// The signer-certificate check of S/MIME parts over OpenSSL.
#include "mail/smime_check.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>

// Signed PKCS#7 data is parsed and searched for a signer's certificate; no signature is verified,
// so true says only that the certificate is there.
bool CanLoadCertificate(std::string_view data)
{
    // The upper bound keeps the cast to int below from overflowing.
    if (data.empty() || data.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())), BIO_free);
    if (!bio)
        return false;
    PKCS7* raw = d2i_PKCS7_bio(bio.get(), nullptr);
    if (!raw) {
        // The DER attempt has consumed input; rewinding lets the PEM reader start at byte 0.
        BIO_reset(bio.get());
        raw = PEM_read_bio_PKCS7(bio.get(), nullptr, nullptr, nullptr);
    }
    ERR_clear_error();
    std::unique_ptr<PKCS7, decltype(&PKCS7_free)> p7(raw, PKCS7_free);
    if (!p7 || !PKCS7_type_is_signed(p7.get()))
        return false;
    STACK_OF(X509)* signers = PKCS7_get0_signers(p7.get(), nullptr, 0);
    ERR_clear_error();
    const bool found = signers && sk_X509_num(signers) > 0;
    // Frees only the stack, as the certificates belong to p7.
    sk_X509_free(signers);
    return found;
}
