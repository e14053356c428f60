// S/MIME encryption, decryption and the certificate sources over OpenSSL's CMS.
#include "mail/smime_crypt.h"

#include "mail/mime_parts.h"
#include "platform/cert_details.h"
#include "platform/fs.h"
#include "platform/paths.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cctype>
#include <memory>

namespace brl {

namespace {

using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)>;

// Builds and opens S/MIME messages in memory and finds the certificates they need. ReadCms turns
// DER, PEM or mail text into one CMS object, and the readers below look at its type before they
// touch its content. Decryption tries the key pairs of the certificate store in turn, while
// encryption takes its recipients from the caller. A recipient's certificate comes from a
// certificate file or from a mail whose signature verifies; the lookup of a message's signer does
// no such check. OpenSSL's error queue is emptied after trial parsing and decryption, so that
// failed attempts leave nothing behind for later calls.
BioPtr MemoryBio(std::string_view bytes)
{
    return BioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())), &BIO_free);
}

std::string BioBytes(BIO* bio)
{
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, so the bytes are copied out while the BIO still
    // lives.
    const long n = BIO_get_mem_data(bio, &data);
    return n > 0 ? std::string(data, static_cast<std::size_t>(n)) : std::string();
}

// A CMS message given as DER, as PEM, or as a whole S/MIME mail (then `detached` receives
// the signed part of a multipart/signed mail).
CmsPtr ReadCms(std::string_view data, BioPtr* detached = nullptr)
{
    EnsureLegacyCryptoProvider();
    CmsPtr cms(nullptr, &CMS_ContentInfo_free);
    if (data.empty())
        return cms;
    BioPtr in = MemoryBio(data);
    // 0x30 is the ASN.1 SEQUENCE tag with which a DER ContentInfo starts; the other two forms are
    // text.
    if (static_cast<unsigned char>(data[0]) == 0x30) {
        cms.reset(d2i_CMS_bio(in.get(), nullptr));
    } else if (data.substr(0, 64).find("-----BEGIN") != std::string_view::npos) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* der = nullptr;
        long len = 0;
        // The generic PEM reader does not insist on a label, so blocks titled PKCS7 and CMS are
        // both taken; the bytes decide whether it is a CMS message.
        if (PEM_read_bio(in.get(), &name, &header, &der, &len)) {
            // d2i moves the pointer it is given past the parsed bytes, so a copy is passed and
            // `der` keeps the address to free.
            const unsigned char* p = der;
            cms.reset(d2i_CMS_ContentInfo(nullptr, &p, len));
        }
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(der);
    } else {
        BIO* content = nullptr;
        cms.reset(SMIME_read_CMS(in.get(), &content));
        // Ownership of the signed part goes to the caller, or it is freed here. For DER and PEM
        // input `detached` is left untouched.
        if (detached)
            detached->reset(content);
        else
            BIO_free(content);
    }
    ERR_clear_error();
    return cms;
}

// A null message gives NID_undef, which lets callers pass on a failed ReadCms and have it rejected
// by the ordinary type test.
int TypeOf(CMS_ContentInfo* cms)
{
    return cms ? OBJ_obj2nid(CMS_get0_type(cms)) : NID_undef;
}

const EVP_CIPHER* CipherOf(int index)
{
    // The pointer difference is the row number after SmimeAlgorithmAt has limited it: index 9
    // gives row 0 and so 3DES, index 3 gives 128-bit RC2. The cases must keep the order of
    // kSmimeAlgorithms.
    switch (&SmimeAlgorithmAt(index) - kSmimeAlgorithms) {
    case 1:
        return EVP_rc2_40_cbc();
    case 2:
        return EVP_rc2_64_cbc();
    case 3:
        return EVP_rc2_cbc();
    case 4:
        return EVP_des_cbc();
    default:
        return EVP_des_ede3_cbc();
    }
}

bool IsEnvelope(CMS_ContentInfo* cms)
{
    const int type = TypeOf(cms);
    return type == NID_pkcs7_enveloped || type == NID_id_smime_ct_authEnvelopedData;
}

// Tries the store's key pairs until one opens the envelope. kCryptErrBadEncoding means it is no
// envelope and kCryptErrNotFound that no key opened it; UnwrapSmimeMail relies on that difference.
int DecryptCms(CMS_ContentInfo* cms, std::string& plain, const KeyPasswordPrompt* prompt)
{
    if (!IsEnvelope(cms))
        return kCryptErrBadEncoding;
    for (auto& [cert, key] : CertStore().KeyPairs(prompt)) {
        // A new output BIO for each key, so that nothing written by a failed attempt ends up in
        // the plaintext.
        BioPtr out(BIO_new(BIO_s_mem()), &BIO_free);
        if (CMS_decrypt(cms, key.get(), cert.get(), nullptr, out.get(), CMS_BINARY)) {
            plain = BioBytes(out.get());
            return plain.empty() ? kCertErrDecryptEmpty : 0;
        }
        ERR_clear_error();
    }
    return kCryptErrNotFound;
}

// The verified signer of a stored mail, decrypted first when it is encrypted for us.
X509Ptr MailSignerCertificate(std::string_view mail, int& error, const KeyPasswordPrompt* prompt, int depth)
{
    BioPtr content(nullptr, &BIO_free);
    CmsPtr cms = ReadCms(mail, &content);
    const int type = TypeOf(cms.get());
    // Only one envelope is opened: at depth 1 a further envelope falls through to the type test
    // and ends as kCertErrNoCertificate, which bounds the recursion.
    if (IsEnvelope(cms.get()) && depth == 0) {
        std::string plain;
        const int code = DecryptCms(cms.get(), plain, prompt);
        if (code != 0) {
            // Apart from empty plaintext, each decryption failure is reported as a source without
            // a certificate.
            error = code == kCertErrDecryptEmpty ? kCertErrDecryptEmpty : kCertErrNoCertificate;
            return nullptr;
        }
        return MailSignerCertificate(plain, error, prompt, depth + 1);
    }
    if (type != NID_pkcs7_signed) {
        error = kCertErrNoCertificate;
        return nullptr;
    }
    // Only the signature proves whose certificate it is: without that check a forged mail
    // could plant a certificate of its own for the recipient.
    if (!CMS_verify(cms.get(), nullptr, nullptr, content.get(), nullptr, CMS_NO_SIGNER_CERT_VERIFY)) {
        ERR_clear_error();
        error = kCryptErrBadSignature;
        return nullptr;
    }
    // The signers are known only after a successful CMS_verify, so this must follow it. The stack
    // is ours but its certificates belong to the message, hence the plain sk_X509_free.
    STACK_OF(X509)* signers = CMS_get0_signers(cms.get());
    X509Ptr cert = signers && sk_X509_num(signers) > 0 ? ShareCertificate(sk_X509_value(signers, 0)) : nullptr;
    sk_X509_free(signers);
    if (!cert) {
        error = kCryptErrNotFound;
        return nullptr;
    }
    if (!CertIsTimeValid(cert.get())) {
        error = kCertErrExpired;
        return nullptr;
    }
    error = 0;
    return cert;
}

// `prefix` must be lower case, since only the file name is folded. "Card.CERT" with "cer": the dot
// is at 4, 9 - 4 - 1 = 4 characters follow, and the first three match. Longer extensions such as
// ".cert" therefore pass too.
bool ExtensionBeginsWith(const std::string& path, std::string_view prefix)
{
    const std::string name = BaseName(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.size() - dot - 1 < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[dot + 1 + i])) != prefix[i])
            return false;
    return true;
}

} // namespace

const SmimeAlgorithm& SmimeAlgorithmAt(int index)
{
    // kSmimeAlgorithmLast must stay the index of the table's last row, as it is the only upper
    // bound here.
    return kSmimeAlgorithms[index < 0 || index > kSmimeAlgorithmLast ? 0 : index];
}

std::string EnvelopedMimeText(std::string_view blob)
{
    // The header block already ends with the blank line, so the Base64 starts the body at once.
    std::string text(kEnvelopedHeader);
    AppendBase64Lines(text, blob);
    return text;
}

} // namespace brl

using namespace brl;

int EncryptBlob(X509* recipient, X509* second, std::string_view text, std::string& blob, int algorithm)
{
    // Cleared first, so a failure never leaves an older blob with the caller.
    blob.clear();
    if (!recipient)
        return kCertErrNoCertificate;
    // RC2 and single DES come from OpenSSL's legacy provider, so this has to run before
    // CMS_encrypt uses them.
    EnsureLegacyCryptoProvider();
    // Frees the stack alone: the pushed certificates are borrowed from the caller and must outlive
    // this call.
    auto freeStack = [](STACK_OF(X509)* s) { sk_X509_free(s); };
    std::unique_ptr<STACK_OF(X509), decltype(freeStack)> certs(sk_X509_new_null(), freeStack);
    if (!certs)
        return kCertErrNoMemory;
    sk_X509_push(certs.get(), recipient);
    // The same certificate given twice, as in a mail to oneself, gets only one recipient entry.
    if (second && X509_cmp(second, recipient) != 0)
        sk_X509_push(certs.get(), second);
    BioPtr in = MemoryBio(text);
    // CMS_BINARY keeps the text byte for byte; without it line endings would be converted to CRLF.
    CmsPtr cms(CMS_encrypt(certs.get(), in.get(), CipherOf(algorithm), CMS_BINARY), &CMS_ContentInfo_free);
    int code = kCryptErrEncryptFailed;
    if (cms) {
        // A null pointer makes i2d allocate the buffer, which is then ours to release with
        // OPENSSL_free.
        unsigned char* der = nullptr;
        const int n = i2d_CMS_ContentInfo(cms.get(), &der);
        if (n > 0) {
            blob.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
            code = 0;
        }
        OPENSSL_free(der);
    }
    ERR_clear_error();
    return code;
}

X509Ptr FindContactCertificate(const std::string& source, int& error, const KeyPasswordPrompt* prompt)
{
    // This is also the answer for an empty source.
    error = kCertErrNoCertificate;
    std::string bytes;
    if (source.empty())
        return nullptr;
    if (!ReadWholeFile(source, bytes)) {
        error = kCertErrUnreadable;
        return nullptr;
    }
    // The extension alone decides: these files are read as a bare certificate with no signature to
    // prove it, any other file as a stored mail that must verify.
    if (ExtensionBeginsWith(source, "cer") || ExtensionBeginsWith(source, "contact")) {
        PemToDer(bytes);
        X509Ptr cert = ReadCertificateBytes(bytes);
        if (!cert) {
            error = kCryptErrBadEncoding;
            return nullptr;
        }
        if (!CertIsTimeValid(cert.get())) {
            error = kCertErrExpired;
            return nullptr;
        }
        error = 0;
        return cert;
    }
    return MailSignerCertificate(bytes, error, prompt, 0);
}

X509Ptr GetSignerCertificateFromMessage(std::string_view data, int& error)
{
    CmsPtr cms = ReadCms(data);
    if (TypeOf(cms.get()) != NID_pkcs7_signed) {
        error = kCryptErrBadEncoding;
        return nullptr;
    }
    STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
    // Only the first signer is looked at, even when the message has several.
    CMS_SignerInfo* si = infos && sk_CMS_SignerInfo_num(infos) > 0 ? sk_CMS_SignerInfo_value(infos, 0) : nullptr;
    error = kCryptErrNotFound;
    if (!si)
        return nullptr;
    X509Ptr found;
    STACK_OF(X509)* certs = CMS_get1_certs(cms.get());
    for (int i = 0; certs && i < sk_X509_num(certs) && !found; ++i)
        if (CMS_SignerInfo_cert_cmp(si, sk_X509_value(certs, i)) == 0)
            found = ShareCertificate(sk_X509_value(certs, i));
    // CMS_get1_certs hands out references of its own, so the certificates are released along with
    // the stack, unlike the borrowed signers in MailSignerCertificate.
    sk_X509_pop_free(certs, X509_free);
    // A message may be sent without its certificates; the signer's issuer and serial number or key
    // identifier can still match one in the store.
    if (!found)
        for (StoredCertificate& entry : CertStore().List())
            if (CMS_SignerInfo_cert_cmp(si, entry.cert.get()) == 0) {
                found = std::move(entry.cert);
                break;
            }
    ERR_clear_error();
    if (found)
        error = 0;
    return found;
}

// Also 1 when the certificate was found only in the store, and regardless of whether the signature
// is valid.
int CanLoadCertificate(std::string_view data)
{
    int error = 0;
    return GetSignerCertificateFromMessage(data, error) ? 1 : 0;
}

bool GetPkcs7Content(std::string_view data, std::string& content)
{
    content.clear();
    CmsPtr cms = ReadCms(data);
    if (TypeOf(cms.get()) != NID_pkcs7_signed)
        return false;
    ASN1_OCTET_STRING** inner = CMS_get0_content(cms.get());
    // A detached signature has no inner content, which gives false; content that is present but
    // empty gives true with an empty string.
    if (!inner || !*inner)
        return false;
    content.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(*inner)),
                   static_cast<std::size_t>(ASN1_STRING_length(*inner)));
    return true;
}

int DecryptBlob(std::string_view blob, std::string& plain, const KeyPasswordPrompt* prompt)
{
    plain.clear();
    CmsPtr cms = ReadCms(blob);
    // The same code as DecryptCms gives for a message that is no envelope, so callers see one
    // answer for both.
    if (!cms)
        return kCryptErrBadEncoding;
    return DecryptCms(cms.get(), plain, prompt);
}

int DecryptMessageFile(const std::string& path, std::string& plain, const KeyPasswordPrompt* prompt)
{
    std::string data;
    if (!ReadWholeFile(path, data)) {
        // DecryptBlob is not reached here, so its clearing of `plain` has to be done separately.
        plain.clear();
        return kCertErrUnreadable;
    }
    return DecryptBlob(data, plain, prompt);
}

std::string GetCertificateNames(std::string_view encoded, std::string& displayName)
{
    std::string bytes(encoded);
    PemToDer(bytes);
    X509Ptr cert = ReadCertificateBytes(bytes);
    displayName = CertDisplayName(cert.get());
    return CertEmailName(cert.get());
}

EnvelopeInfo DescribeEnvelope(std::string_view data)
{
    EnvelopeInfo info;
    CmsPtr cms = ReadCms(data);
    if (!IsEnvelope(cms.get()))
        return info;
    info.readable = true;
    info.authenticated = TypeOf(cms.get()) == NID_id_smime_ct_authEnvelopedData;
    const std::vector<StoredCertificate> mine = CertStore().List();
    // A recipient named by issuer and serial number (the first one is what the notice names).
    auto name = [&info](const X509_NAME* issuer, const ASN1_INTEGER* serial) {
        // The first recipient with an issuer wins and later ones change nothing. Recipients known
        // only by key identifier have a null issuer and are passed over.
        if (info.issuer.empty() && issuer) {
            info.issuer = NameString(issuer);
            info.serial = SerialNumberText(serial);
        }
    };
    STACK_OF(CMS_RecipientInfo)* recipients = CMS_get0_RecipientInfos(cms.get());
    for (int i = 0; recipients && i < sk_CMS_RecipientInfo_num(recipients); ++i) {
        CMS_RecipientInfo* ri = sk_CMS_RecipientInfo_value(recipients, i);
        ASN1_OCTET_STRING* keyId = nullptr;
        X509_NAME* issuer = nullptr;
        ASN1_INTEGER* serial = nullptr;
        if (CMS_RecipientInfo_type(ri) == CMS_RECIPINFO_TRANS) {
            // A stored certificate without its private key does not count, as it could not open
            // the mail.
            for (const StoredCertificate& entry : mine)
                if (entry.hasKey && CMS_RecipientInfo_ktri_cert_cmp(ri, entry.cert.get()) == 0)
                    info.haveKey = true;
            if (CMS_RecipientInfo_ktri_get0_signer_id(ri, &keyId, &issuer, &serial))
                name(issuer, serial);
        } else if (CMS_RecipientInfo_type(ri) == CMS_RECIPINFO_AGREE) {
            // Elliptic-curve keys: each recipient is one encrypted key of the agreement.
            STACK_OF(CMS_RecipientEncryptedKey)* keys = CMS_RecipientInfo_kari_get0_reks(ri);
            for (int k = 0; keys && k < sk_CMS_RecipientEncryptedKey_num(keys); ++k) {
                CMS_RecipientEncryptedKey* rek = sk_CMS_RecipientEncryptedKey_value(keys, k);
                for (const StoredCertificate& entry : mine)
                    if (entry.hasKey && CMS_RecipientEncryptedKey_cert_cmp(rek, entry.cert.get()) == 0)
                        info.haveKey = true;
                ASN1_GENERALIZEDTIME* date = nullptr;
                CMS_OtherKeyAttribute* other = nullptr;
                // Each key starts with a null issuer, which name() ignores, so nothing of the key
                // before can be taken for it.
                issuer = nullptr;
                serial = nullptr;
                if (CMS_RecipientEncryptedKey_get0_id(rek, &keyId, &date, &other, &issuer, &serial))
                    name(issuer, serial);
            }
        }
    }
    ERR_clear_error();
    return info;
}
