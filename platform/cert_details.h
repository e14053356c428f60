// What the certificate window shows of one certificate: its names, validity, serial number,
// key, key usages, e-mail name and fingerprints, as texts ready for display (CP932).
#pragma once

#include <openssl/types.h>

#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace brl {

struct CertificateDetails {
    std::string version;              // "V3"
    std::string serial;               // hex bytes, upper case, separated by blanks
    std::string signatureAlgorithm;   // "sha256WithRSAEncryption"
    std::string issuer;               // simple name strings, as the project stores a subject
    std::string subject;
    std::string issuedTo;             // display names
    std::string issuedBy;
    std::string validFrom;            // "YYYY/MM/DD HH:MM:SS", local time
    std::string validTo;
    bool timeValid = false;           // now lies within the validity
    std::string email;                // empty when the certificate names none
    std::string publicKey;            // "RSA (2048 Bits)"
    std::string keyUsage;             // "デジタル署名, 鍵の暗号化 (a0)"; empty without the extension
    std::string purposes;             // extended key usages, "<すべて>" when unrestricted
    std::string basicConstraints;     // the subject's kind, with the path length of an authority
    std::string sha1Fingerprint;      // hex bytes, upper case, separated by ':'
    std::string sha256Fingerprint;

    // The rows of the detail list: caption and value, in display order; empty values are left out.
    std::vector<std::pair<std::string, std::string>> Rows() const;
};

// A serial number as the window shows it: hex bytes, upper case, separated by blanks.
std::string SerialNumberText(const ASN1_INTEGER* serial);

// The details of `cert` at time `now`; all empty for none.
CertificateDetails DescribeCertificate(const X509* cert, std::time_t now = std::time(nullptr));

} // namespace brl
