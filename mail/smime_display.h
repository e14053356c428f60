// The preview of S/MIME mail: an encrypted mail decrypted, or the content of an opaque
// signed one unwrapped, into a private per-call file that the preview shows and that is
// removed as soon as the preview no longer needs it.
#pragma once

#include "mail/smime_verify.h"
#include "platform/cert_store.h"

#include <functional>
#include <string>
#include <string_view>

namespace brl {

// Display flags of the unwrapped text: the content of a signed message, or a decrypted mail.
inline constexpr int kDisplaySignedContent = 0x4000;
inline constexpr int kDisplayDecrypted = 0x8000;

// What the header table says of a mail's encryption and signature: a line each, joined by
// LF, and whether one of them warns.
struct SmimeNotice {
    std::string lines;
    bool warning = false;
    void Add(const std::string& line, bool warns);
};

// What the preview is asked to show: the file of the text, the display flags, the path
// the display writes its decoded text to, and the lines the header table shows about the
// mail's encryption and signature.
struct MailDisplayRequest {
    std::string pagePath;
    int flags = 0;
    std::string displayPath;
    SmimeNotice notice;
};
using RequestMailDisplayFn = std::function<void(const MailDisplayRequest& request)>;

// The plaintext files of the preview: each new one (mode 0600, a unique name in the data
// folder's Temp) replaces and removes the one before; all are removed with the holder.
class DecryptedMailFiles {
public:
    explicit DecryptedMailFiles(std::string tempFolder);
    ~DecryptedMailFiles();
    DecryptedMailFiles(const DecryptedMailFiles&) = delete;
    DecryptedMailFiles& operator=(const DecryptedMailFiles&) = delete;

    // A new file holding `text`; empty when it cannot be written.
    std::string Create(std::string_view text);
    // Removes the file shown last (the preview moved on).
    void Release();
    const std::string& Current() const { return m_current; }

private:
    std::string m_folder;
    std::string m_current;
};

// What the top header of a mail says its body is.
enum class SmimeKind {
    None,            // no S/MIME body
    Signed,          // multipart/signed with a PKCS#7 signature part
    SignedData,      // application/pkcs7-mime, smime-type=signed-data (opaque signature)
    Enveloped,       // ... enveloped-data
    AuthEnveloped,   // ... authEnveloped-data (AES-GCM)
    Pkcs7,           // application/pkcs7-mime without a known smime-type
};
// Only the header block is read (of the file: its first 64 KiB).
SmimeKind SmimeKindOfMail(std::string_view mail);
SmimeKind SmimeKindOfMailFile(const std::string& mailPath);

// True when the top header of the mail file `mailPath` names an enveloped (encrypted)
// S/MIME body.
bool IsEnvelopedMailFile(const std::string& mailPath);

// A decrypted or unwrapped S/MIME mail in memory; the text is wiped when it goes.
struct UnwrappedMail {
    UnwrappedMail() = default;
    UnwrappedMail(UnwrappedMail&&) = default;
    ~UnwrappedMail();
    std::string text;      // empty: nothing to show
    int displayFlag = 0;   // kDisplayDecrypted or kDisplaySignedContent
    SmimeNotice notice;    // what the header table says of it (also when nothing is shown)
};
// Decrypts (with the keys of "MY", a locked one through `prompt`) or unwraps the S/MIME
// mail `mailPath`, and checks a signature found in it.
UnwrappedMail UnwrapSmimeMail(const std::string& mailPath, const KeyPasswordPrompt* prompt = nullptr);

// Decrypts (with the keys of "MY") or unwraps the S/MIME mail `mailPath` and hands the text
// to `request` with the display flag combined with `flags`; `displayPath` is passed on.
// Returns 1 when something is shown, 0 when the mail is no S/MIME mail, its key is missing
// or locked, or it holds nothing to show. `notice` gets what the header table says of it
// either way: decrypted, or why not (a locked key, no key: the recipient certificate's
// issuer and serial number, broken data), and the check of a signature inside. The text
// is written to a file of `files` (mode 0600) for the display to read.
int DecryptMailForDisplay(const std::string& mailPath, int flags, const std::string& displayPath,
                          DecryptedMailFiles& files, const RequestMailDisplayFn& request,
                          const KeyPasswordPrompt* prompt = nullptr, SmimeNotice* notice = nullptr);

// The notice of a mail whose signature is checked as it is shown.
SmimeNotice SignatureNotice(const SignatureCheck& check);

} // namespace brl
