// The signature of a received S/MIME mail checked when it is shown: the signature over the
// content, and the signer's certificate against the system's trust store and the
// certificates of the data folder's store "MY".
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace brl {

enum class SignatureStatus {
    Unsigned,        // no signature to check
    Valid,           // the content is as signed and the signer's certificate is trusted
    Altered,         // the signature does not match the content
    Untrusted,       // the signer's certificate leads to no trusted issuer (or is refused)
    Expired,         // the signer's certificate (or one above it) is past its validity
    NotYetValid,     // ... or before it
    SignerMissing,   // the signer's certificate is neither in the mail nor in "MY"
    Unreadable,      // the signature data is broken or cut short
};

struct SignatureCheck {
    SignatureStatus status = SignatureStatus::Unsigned;
    std::string signer;   // the signer's name and e-mail name (CP932)
    std::string issuer;   // the issuer that is not trusted, or of the missing certificate
    std::string serial;   // the serial number of the missing certificate
    std::string date;     // the validity end (or start) that was passed, "YYYY/MM/DD"
};

// Checks a whole mail that is signed (multipart/signed with a detached signature, or a
// signed-data body) at time `now`; anything else gives Unreadable.
SignatureCheck CheckMailSignature(std::string_view mail, std::time_t now = std::time(nullptr));
// The same for a mail file, read in place (a mail of any size).
SignatureCheck CheckMailSignatureFile(const std::string& path, std::time_t now = std::time(nullptr));

// The line the content pane's header table shows (CP932); empty for Unsigned.
std::string SignatureNoticeText(const SignatureCheck& check);

} // namespace brl
