// S/MIME encryption and decryption: the table of content-encryption algorithms, the
// enveloped mail text of one recipient, the certificate sources of recipients (certificate
// files and signed stored mails), and the reading side (decryption, signed content,
// signer certificates, the names of a certificate).
#pragma once

#include "platform/cert_store.h"

#include <string>
#include <string_view>

namespace brl {

// One row of the content-encryption algorithm table.
struct SmimeAlgorithm {
    std::string_view name;
    std::string_view oid;
    int rc2Version;   // RFC 2268 parameter version of RC2, else 0
};

inline constexpr SmimeAlgorithm kSmimeAlgorithms[] = {
    {"3DES", "1.2.840.113549.3.7", 0},
    {"RC2(40-bit)", "1.2.840.113549.3.2", 160},
    {"RC2(64-bit)", "1.2.840.113549.3.2", 120},
    {"RC2(128-bit)", "1.2.840.113549.3.2", 58},
    {"DES", "1.3.14.3.2.7", 0},
};
inline constexpr int kSmimeAlgorithmLast = 4;

// The chosen row; an index outside the table is row 0 (3DES).
const SmimeAlgorithm& SmimeAlgorithmAt(int index);

// Error codes of the certificate functions: the small codes, and the system codes the
// messages know (as the send log and the commands show them).
inline constexpr int kCertErrNoCertificate = 1;   // no certificate in the source
inline constexpr int kCertErrNoMemory = 2;
inline constexpr int kCertErrDecryptEmpty = 3;    // decryption gave nothing
inline constexpr int kCertErrUnreadable = 4;      // the source file cannot be read
inline constexpr int kCryptErrNotFound = static_cast<int>(0x80092004u);       // no key or certificate
inline constexpr int kCryptErrBadEncoding = static_cast<int>(0x8009310Bu);    // not a certificate or PKCS#7
inline constexpr int kCryptErrBadSignature = static_cast<int>(0x80091007u);   // the signature does not match
inline constexpr int kCryptErrEncryptFailed = static_cast<int>(0x80091004u);  // the algorithm could not be used
inline constexpr int kCertErrExpired = static_cast<int>(0x800B0101u);         // outside its validity

// The header block of an enveloped mail; the Base64 of the blob follows it.
inline constexpr std::string_view kEnvelopedHeader =
    "MIME-Version: 1.0\r\nContent-Type: application/x-pkcs7-mime;\r\n\tsmime-type=enveloped-data;\r\n"
    "\tname=\"smime.p7m\";\r\n\treply-type=original\r\nContent-Transfer-Encoding: base64\r\n"
    "Content-Disposition: attachment;\r\n\tfilename=\"smime.p7m\"\r\n\r\n";

// The enveloped mail text: the header block and the blob's Base64 lines.
std::string EnvelopedMimeText(std::string_view blob);

} // namespace brl

// Enveloped data (DER) of exactly `text` for the recipient and, when given, a second
// recipient, with the algorithm row `algorithm`. Returns 0 and the blob, else an error code.
int EncryptBlob(X509* recipient, X509* second, std::string_view text, std::string& blob, int algorithm);

// The certificate of a recipient's source: a ".cer" or ".contact" file (PEM or DER), or a
// stored mail signed by the recipient (decrypted first when it is encrypted for us). A
// mail's certificate counts only when the signature verifies over the mail's content;
// any certificate must be within its validity. `error` gets the code of a failure.
brl::X509Ptr FindContactCertificate(const std::string& source, int& error,
                                    const brl::KeyPasswordPrompt* prompt = nullptr);

// The signer's certificate of a PKCS#7 signed message (DER, PEM or a whole S/MIME mail),
// from the message or else from the store "MY". No check of the signature.
brl::X509Ptr GetSignerCertificateFromMessage(std::string_view data, int& error);
int CanLoadCertificate(std::string_view data);
// The inner content of a signed message; false when there is none.
bool GetPkcs7Content(std::string_view data, std::string& content);

// Decrypts an enveloped message (DER, PEM or a whole S/MIME mail) with the keys of "MY".
// Returns 0 with the plaintext, else an error code. `prompt` may unlock locked keys.
int DecryptBlob(std::string_view blob, std::string& plain, const brl::KeyPasswordPrompt* prompt = nullptr);
int DecryptMessageFile(const std::string& path, std::string& plain, const brl::KeyPasswordPrompt* prompt = nullptr);

// What an encrypted message (DER, PEM or a whole S/MIME mail) tells of itself without
// being decrypted.
struct EnvelopeInfo {
    bool readable = false;        // it reads as enveloped data (or AES-GCM authEnvelopedData)
    bool authenticated = false;   // authEnvelopedData
    bool haveKey = false;         // a key of "MY" is among its recipients (it may be locked)
    std::string issuer;           // the first recipient certificate's issuer ...
    std::string serial;           // ... and serial number
};
EnvelopeInfo DescribeEnvelope(std::string_view data);

// The e-mail name of an encoded certificate (empty when it cannot be decoded or has none);
// its display name goes to `displayName`.
std::string GetCertificateNames(std::string_view encoded, std::string& displayName);
