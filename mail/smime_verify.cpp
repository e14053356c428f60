// The signature of a received S/MIME mail, checked with OpenSSL's CMS.
#include "mail/smime_verify.h"

#include "platform/cert_details.h"
#include "platform/cert_store.h"
#include "platform/format.h"
#include "platform/mapped_file.h"
#include "platform/sjis_literal.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509_vfy.h>

#include <climits>
#include <memory>
#include <vector>

namespace brl {
namespace {

using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)>;
using StorePtr = std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)>;

// Freeing the stack also drops one reference per certificate, so a certificate put into a
// CertStack must bring a reference of its own.
struct CertStackFree {
    void operator()(STACK_OF(X509)* certs) const { sk_X509_pop_free(certs, X509_free); }
};
using CertStack = std::unique_ptr<STACK_OF(X509), CertStackFree>;

std::string SignerName(const X509* cert)
{
    const std::string name = CertDisplayName(cert);
    const std::string email = CertEmailName(cert);
    if (email.empty() || name == email)
        return name;
    return name + " <" + email + ">";
}

std::string DateText(const ASN1_TIME* time)
{
    // The null test must come first: ASN1_TIME_to_tm takes a null time as the current time and
    // would yield today's date. The date is in GMT. tm counts years from 1900 and months from 0,
    // so 124, 0, 5 becomes "2024/01/05".
    std::tm tm{};
    if (!time || !ASN1_TIME_to_tm(time, &tm))
        return {};
    return Format("%04d/%02d/%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// What the system's default file of trusted issuers holds, read once for the run: reading
// its some hundred and fifty certificates again for every signed mail shown cost a tenth of
// a second each. Its folder of issuers is looked up by name as each check needs it.
struct SystemTrustFile {
    // Each pointer holds a reference that is kept until the process ends; the stores built per
    // check take their own on top.
    std::vector<X509*> certs;
    std::vector<X509_CRL*> crls;
};

const SystemTrustFile& SystemTrust()
{
    // The static's initializer runs once, even when several threads arrive together. An empty
    // result is kept as well, so a failed read is not tried again during the run.
    static const SystemTrustFile trust = [] {
        SystemTrustFile read;
        StorePtr store(X509_STORE_new(), &X509_STORE_free);
        X509_LOOKUP* file = store ? X509_STORE_add_lookup(store.get(), X509_LOOKUP_file()) : nullptr;
        if (!file)
            return read;
        X509_LOOKUP_load_file(file, nullptr, X509_FILETYPE_DEFAULT);
        ERR_clear_error();   // a system without the file has the folder alone
        STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store.get());
        for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
            X509_OBJECT* object = sk_X509_OBJECT_value(objects, i);
            // The get0 calls only lend the object, and the temporary store dies when this lambda
            // returns; without the extra reference the lists would point to freed memory.
            if (X509* cert = X509_OBJECT_get0_X509(object); cert && X509_up_ref(cert))
                read.certs.push_back(cert);
            else if (X509_CRL* crl = X509_OBJECT_get0_X509_CRL(object); crl && X509_CRL_up_ref(crl))
                read.crls.push_back(crl);
        }
        return read;
    }();
    return trust;
}

// The system's trusted issuers in `store`, as X509_STORE_set_default_paths puts them there,
// with the file's certificates read once.
void AddSystemTrust(X509_STORE* store)
{
    // X509_STORE_add_cert takes its own reference, so freeing one check's store leaves the shared
    // certificates intact for the next.
    for (X509* cert : SystemTrust().certs)
        X509_STORE_add_cert(store, cert);
    for (X509_CRL* crl : SystemTrust().crls)
        X509_STORE_add_crl(store, crl);
    if (X509_LOOKUP* folder = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir()))
        X509_LOOKUP_add_dir(folder, nullptr, X509_FILETYPE_DEFAULT);
    if (X509_LOOKUP* uri = X509_STORE_add_lookup(store, X509_LOOKUP_store()))
        X509_LOOKUP_add_store(uri, nullptr);
    ERR_clear_error();
}

// The chain of the signer's certificate at `now`: the system's trusted issuers and every
// certificate the user keeps in "MY" count as trusted; the mail's own certificates only
// help to build the chain.
void CheckSignerChain(X509* signer, STACK_OF(X509)* mailCerts, STACK_OF(X509)* myCerts, std::time_t now,
                      SignatureCheck& check)
{
    // The context refers to the store without owning it; declared second, it is destroyed first.
    StorePtr store(X509_STORE_new(), &X509_STORE_free);
    StoreCtxPtr ctx(X509_STORE_CTX_new(), &X509_STORE_CTX_free);
    // A failure to set up the check counts as Untrusted, so Valid comes solely from a completed
    // verification.
    if (!store || !ctx) {
        check.status = SignatureStatus::Untrusted;
        return;
    }
    AddSystemTrust(store.get());
    for (int i = 0; i < sk_X509_num(myCerts); ++i)
        X509_STORE_add_cert(store.get(), sk_X509_value(myCerts, i));
    // A certificate the user put into the data folder is trusted as it stands, also when
    // its issuer is not there.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
    if (!X509_STORE_CTX_init(ctx.get(), store.get(), signer, mailCerts)) {
        check.status = SignatureStatus::Untrusted;
        return;
    }
    // The purpose makes a chain that is not allowed for S/MIME signing fail; that error has no
    // status of its own and ends as Untrusted.
    X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SMIME_SIGN);
    // The validity periods are compared with the caller's `now` instead of the system clock, so a
    // mail can be judged for another moment.
    X509_STORE_CTX_set_time(ctx.get(), 0, now);
    const bool trusted = X509_verify_cert(ctx.get()) == 1;
    const int error = X509_STORE_CTX_get_error(ctx.get());
    // This is the certificate at which the verification stopped, which may be an issuer above the
    // signer. The date or issuer reported below is therefore that certificate's. It is borrowed
    // from the context and must be used before the context goes.
    const X509* at = X509_STORE_CTX_get_current_cert(ctx.get());
    if (!at)
        at = signer;
    ERR_clear_error();
    if (trusted) {
        check.status = SignatureStatus::Valid;
    } else if (error == X509_V_ERR_CERT_HAS_EXPIRED) {
        check.status = SignatureStatus::Expired;
        check.date = DateText(X509_get0_notAfter(at));
    } else if (error == X509_V_ERR_CERT_NOT_YET_VALID) {
        check.status = SignatureStatus::NotYetValid;
        check.date = DateText(X509_get0_notBefore(at));
    } else {
        check.status = SignatureStatus::Untrusted;
        check.issuer = CertIssuerDisplayName(at);
    }
}

SignatureCheck UnreadableCheck()
{
    // A fresh SignatureCheck says Unsigned, for which the notice is empty; the status is set here
    // so that broken data does not pass silently.
    SignatureCheck check;
    check.status = SignatureStatus::Unreadable;
    return check;
}

// The result starts as Unreadable and is changed as the steps succeed, so an early return needs no
// status of its own. The signature is checked before the chain: a changed mail from an expired
// certificate reports Altered, not Expired. `detached` may be null.
SignatureCheck CheckCms(CMS_ContentInfo* cms, BIO* detached, std::time_t now)
{
    SignatureCheck check = UnreadableCheck();
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms)) != NID_pkcs7_signed)
        return check;
    STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms);
    if (!infos || sk_CMS_SignerInfo_num(infos) == 0)
        return check;
    // A mail without the signer's certificate may be from someone whose certificate the
    // user keeps in "MY".
    CertStack myCerts(sk_X509_new_null());
    // The stack takes over the list's reference, and release() follows only a successful push.
    // Without it the certificate would be freed twice; released after a failed push it would leak.
    for (StoredCertificate& entry : CertStore().List())
        if (sk_X509_push(myCerts.get(), entry.cert.get()))
            entry.cert.release();
    // This ties the signers to their certificates, looking in "MY" and, as the flags are 0, also
    // in the mail. Before this call the signer read below would still be null. The signer is
    // borrowed from `cms`.
    CMS_set1_signers_certs(cms, myCerts.get(), 0);
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(infos, 0);
    X509* signer = nullptr;
    CMS_SignerInfo_get0_algs(si, nullptr, &signer, nullptr, nullptr);
    if (!signer) {
        // CMS names a signer either by issuer and serial number or by a key identifier; in the
        // second form issuer and serial stay null.
        ASN1_OCTET_STRING* keyId = nullptr;
        X509_NAME* issuer = nullptr;
        ASN1_INTEGER* serial = nullptr;
        check.status = SignatureStatus::SignerMissing;
        if (CMS_SignerInfo_get0_signer_id(si, &keyId, &issuer, &serial)) {
            check.issuer = NameString(issuer);
            check.serial = SerialNumberText(serial);
        }
        ERR_clear_error();
        return check;
    }
    check.signer = SignerName(signer);
    // The outer pointer is null when the type has no content field, the inner one when the field
    // is empty; both mean that the signed text travels outside the signature.
    const bool detachedContent = CMS_get0_content(cms) == nullptr || *CMS_get0_content(cms) == nullptr;
    if (detachedContent && !detached) {
        ERR_clear_error();
        return check;   // a detached signature without its content
    }
    // CMS_verify writes the content it has checked to this BIO, which discards it: the result
    // alone matters here.
    BioPtr sink(BIO_new(BIO_s_null()), &BIO_free);
    // The flag leaves the certificate chain to CheckSignerChain, which can tell expired from
    // untrusted; that is why no store is passed. The external content is handed over only for a
    // detached signature, otherwise the embedded one is read. Every failure of this call is
    // reported as Altered.
    if (!CMS_verify(cms, myCerts.get(), nullptr, detachedContent ? detached : nullptr, sink.get(),
                    CMS_NO_SIGNER_CERT_VERIFY)) {
        ERR_clear_error();
        check.status = SignatureStatus::Altered;
        return check;
    }
    // get1 returns a new stack with its own references, or null when the mail carries no
    // certificates.
    CertStack mailCerts(CMS_get1_certs(cms));
    CheckSignerChain(signer, mailCerts.get(), myCerts.get(), now, check);
    return check;
}

} // namespace

SignatureCheck CheckMailSignature(std::string_view mail, std::time_t now)
{
    EnsureLegacyCryptoProvider();
    // BIO_new_mem_buf takes its length as an int, so a mail above INT_MAX is turned away before
    // the cast.
    if (mail.empty() || mail.size() > INT_MAX)
        return UnreadableCheck();
    // The BIO reads the caller's bytes in place, so `mail` must stay valid until the check
    // returns.
    BioPtr in(BIO_new_mem_buf(mail.data(), static_cast<int>(mail.size())), &BIO_free);
    // SMIME_read_CMS fills this for multipart/signed and leaves it null for a signed-data body.
    // The caller owns it, hence the wrapper right after the call. A mail that can't be parsed
    // gives a null CMS, which CheckCms reports as Unreadable.
    BIO* content = nullptr;
    CmsPtr cms(SMIME_read_CMS(in.get(), &content), &CMS_ContentInfo_free);
    BioPtr detached(content, &BIO_free);
    ERR_clear_error();
    return CheckCms(cms.get(), detached.get(), now);
}

SignatureCheck CheckMailSignatureFile(const std::string& path, std::time_t now)
{
    // The mapping must outlive the check, which works on a view into it.
    MappedFile file;
    if (!file.Open(path, INT_MAX))
        return UnreadableCheck();
    return CheckMailSignature(std::string_view(reinterpret_cast<const char*>(file.Data()), file.Size()), now);
}

std::string SignatureNoticeText(const SignatureCheck& check)
{
    // There is no default label, so a compiler that warns about unhandled enum values can point
    // out a new status. Unreadable leaves the switch and shares the final return with values
    // outside the enum.
    switch (check.status) {
    case SignatureStatus::Unsigned:
        return {};
    case SignatureStatus::Valid:
        return Format("%s の正しい署名です（証明書は有効です）"_sj, check.signer.c_str());
    case SignatureStatus::Altered:
        return "署名が正しくありません（内容が変更されている可能性があります）"_sj;
    case SignatureStatus::Untrusted:
        return Format("%s の署名ですが、証明書は信頼されていません（発行者: %s）"_sj, check.signer.c_str(),
                      check.issuer.c_str());
    case SignatureStatus::Expired:
        return Format("%s の署名ですが、証明書の有効期限が切れています（有効期限: %s）"_sj, check.signer.c_str(),
                      check.date.c_str());
    case SignatureStatus::NotYetValid:
        return Format("%s の署名ですが、証明書はまだ有効になっていません（有効期間の開始: %s）"_sj,
                      check.signer.c_str(), check.date.c_str());
    case SignatureStatus::SignerMissing:
        return Format("署名者の証明書がメールにも証明書ストアにもないため確認できません（発行者: %s、シリアル番号: %s）"_sj,
                      check.issuer.c_str(), check.serial.c_str());
    case SignatureStatus::Unreadable:
        break;
    }
    return "署名を読み取れません（署名のデータが壊れているか、途中で切れています）"_sj;
}

} // namespace brl
