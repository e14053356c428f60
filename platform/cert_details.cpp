// The texts of the certificate window.
#include "platform/cert_details.h"

#include "platform/cert_store.h"
#include "platform/sjis_literal.h"

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>

namespace brl {
namespace {

// Writes each byte as two uppercase digits, high half first, with the separator only between
// bytes: 0x0A and 0xFF with ':' give "0A:FF". Zero bytes give an empty string.
std::string HexBytes(const unsigned char* bytes, std::size_t n, char separator)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
        if (i)
            out += separator;
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
    return out;
}

// Empty when the time is missing or can't be parsed or converted, so Rows leaves the row out.
std::string LocalTimeText(const ASN1_TIME* time)
{
    std::tm tm{};
    // The null test must come first: ASN1_TIME_to_tm takes a null time as the current time, and a
    // missing date would show as now.
    if (!time || !ASN1_TIME_to_tm(time, &tm))
        return {};
    // ASN1_TIME_to_tm gives UTC; timegm and localtime_r turn it into the user's clock.
    const std::time_t t = timegm(&tm);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return {};
    char buf[40];
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 print as 2024/01.
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return buf;
}

std::string SerialText(const X509* cert)
{
    return SerialNumberText(X509_get0_serialNumber(cert));
}

std::string FingerprintText(const X509* cert, const EVP_MD* md)
{
    // Sized for the largest digest OpenSSL has; n receives the length really written, 20 bytes for
    // SHA-1 and 32 for SHA-256.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!X509_digest(cert, md, digest, &n))
        return {};
    return HexBytes(digest, n, ':');
}

std::string PublicKeyText(const X509* cert)
{
    // The certificate keeps ownership of this key, so it is not freed here. It is null when the
    // key can't be decoded.
    const EVP_PKEY* key = X509_get0_pubkey(cert);
    if (!key)
        return {};
    const char* kind = "";
    switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA: kind = "RSA"; break;
    case EVP_PKEY_DSA: kind = "DSA"; break;
    case EVP_PKEY_EC: kind = "ECC"; break;
    case EVP_PKEY_ED25519: kind = "Ed25519"; break;
    case EVP_PKEY_ED448: kind = "Ed448"; break;
    default: kind = OBJ_nid2sn(EVP_PKEY_get_base_id(key)); break;
    }
    char buf[80];
    std::snprintf(buf, sizeof buf, "%s (%d Bits)", kind ? kind : "?", EVP_PKEY_get_bits(key));
    return buf;
}

std::string KeyUsageText(const X509* cert)
{
    // The flag getter takes a non-const certificate because OpenSSL works out the extension data
    // on first use and caches it inside the object.
    X509* c = const_cast<X509*>(cert);
    // Without the extension X509_get_key_usage returns all bits set, which would list every usage,
    // so its presence is tested first.
    if (!(X509_get_extension_flags(c) & EXFLAG_KUSAGE))
        return {};
    const std::uint32_t usage = X509_get_key_usage(c);
    static const std::pair<std::uint32_t, std::string> kNames[] = {
        {KU_DIGITAL_SIGNATURE, "デジタル署名"_sj}, {KU_NON_REPUDIATION, "否認防止"_sj},
        {KU_KEY_ENCIPHERMENT, "鍵の暗号化"_sj},    {KU_DATA_ENCIPHERMENT, "データの暗号化"_sj},
        {KU_KEY_AGREEMENT, "鍵の合意"_sj},         {KU_KEY_CERT_SIGN, "証明書の署名"_sj},
        {KU_CRL_SIGN, "CRL の署名"_sj},            {KU_ENCIPHER_ONLY, "暗号化のみ"_sj},
        {KU_DECIPHER_ONLY, "復号化のみ"_sj},
    };
    std::string out;
    for (const auto& [bit, name] : kNames)
        if (usage & bit) {
            if (!out.empty())
                out += ", ";
            out += name;
        }
    // The bits as the extension carries them: the first byte, and the second when it is used.
    char buf[16];
    // The low byte of usage is the extension's first byte. Digital signature (0x80) with key
    // encipherment (0x20) ends in " (a0)"; decipher only (0x8000) fills the second byte.
    if (usage & 0xFF00)
        std::snprintf(buf, sizeof buf, " (%02x %02x)", usage & 0xFF, (usage >> 8) & 0xFF);
    else
        std::snprintf(buf, sizeof buf, " (%02x)", usage & 0xFF);
    return out + buf;
}

std::string BasicConstraintsText(const X509* cert)
{
    X509* c = const_cast<X509*>(cert);
    if (!(X509_get_extension_flags(c) & EXFLAG_BCONS))
        return {};
    if (!(X509_get_extension_flags(c) & EXFLAG_CA))
        return "サブジェクトの種類=エンド エンティティ"_sj;
    std::string out = "サブジェクトの種類=CA"_sj;
    const long pathLength = X509_get_pathlen(c);
    // A negative length means no limit is given; 0 is a real limit and is shown as a number.
    out += pathLength < 0 ? ", パスの長さの制約=なし"_sj : ", パスの長さの制約="_sj + std::to_string(pathLength);
    return out;
}

} // namespace

// Shows the magnitude as big-endian bytes with a leading '-' for a negative number: 4096 gives "10
// 00", -5 gives "-05". A null serial or a failed conversion gives an empty string.
std::string SerialNumberText(const ASN1_INTEGER* serial)
{
    BIGNUM* bn = serial ? ASN1_INTEGER_to_BN(serial, nullptr) : nullptr;
    if (!bn)
        return {};
    // BN_bn2bin takes no buffer length, so the string must already have the full size. It writes
    // no sign either, hence the separate test before the number is freed.
    std::string bytes(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(bytes.data()));
    const bool negative = BN_is_negative(bn);
    BN_free(bn);
    // Zero has no bytes in a BIGNUM; one zero byte makes it show as "00".
    if (bytes.empty())
        bytes.assign(1, '\0');
    return (negative ? "-" : "") + HexBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), ' ');
}

// A null certificate gives the default details. `now` affects only timeValid; a text the
// certificate can't supply stays empty.
CertificateDetails DescribeCertificate(const X509* cert, std::time_t now)
{
    CertificateDetails d;
    if (!cert)
        return d;
    // The encoded version counts from 0, so 2 becomes "V3".
    d.version = "V" + std::to_string(X509_get_version(cert) + 1);
    d.serial = SerialText(cert);
    d.signatureAlgorithm = OBJ_nid2ln(X509_get_signature_nid(cert));
    d.issuer = CertIssuerString(cert);
    d.subject = CertSubjectString(cert);
    d.issuedTo = CertDisplayName(cert);
    d.issuedBy = CertIssuerDisplayName(cert);
    d.validFrom = LocalTimeText(X509_get0_notBefore(cert));
    d.validTo = LocalTimeText(X509_get0_notAfter(cert));
    d.timeValid = CertIsTimeValid(cert, now);
    d.email = CertEmailName(cert);
    d.publicKey = PublicKeyText(cert);
    d.keyUsage = KeyUsageText(cert);
    d.purposes = CertPurposeText(cert);
    d.basicConstraints = BasicConstraintsText(cert);
    d.sha1Fingerprint = FingerprintText(cert, EVP_sha1());
    d.sha256Fingerprint = FingerprintText(cert, EVP_sha256());
    return d;
}

// The table's order is the order of the rows, and empty values are skipped. The display names and
// timeValid get no row; callers read those fields directly.
std::vector<std::pair<std::string, std::string>> CertificateDetails::Rows() const
{
    // Pointers avoid copying values that may be skipped; the returned rows hold their own copies
    // and may outlive this object.
    const std::pair<std::string, const std::string*> all[] = {
        {"バージョン"_sj, &version},
        {"シリアル番号"_sj, &serial},
        {"署名アルゴリズム"_sj, &signatureAlgorithm},
        {"発行者"_sj, &issuer},
        {"有効期間の開始"_sj, &validFrom},
        {"有効期間の終了"_sj, &validTo},
        {"サブジェクト"_sj, &subject},
        {"電子メール"_sj, &email},
        {"公開キー"_sj, &publicKey},
        {"キー使用法"_sj, &keyUsage},
        {"拡張キー使用法"_sj, &purposes},
        {"基本制限"_sj, &basicConstraints},
        {"拇印 (SHA-1)"_sj, &sha1Fingerprint},
        {"拇印 (SHA-256)"_sj, &sha256Fingerprint},
    };
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& [caption, value] : all)
        if (!value->empty())
            rows.emplace_back(caption, *value);
    return rows;
}

} // namespace brl
