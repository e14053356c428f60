// The preview of S/MIME mail: an encrypted mail decrypted, or the content of an opaque
// signed one unwrapped, into a private per-call file that the preview shows and that is
// removed as soon as the preview no longer needs it.
#pragma once

#include "platform/cert_store.h"

#include <functional>
#include <string>
#include <string_view>

namespace brl {

// Display flags of the unwrapped text: the content of a signed message, or a decrypted mail.
inline constexpr int kDisplaySignedContent = 0x4000;
inline constexpr int kDisplayDecrypted = 0x8000;

// What the preview is asked to show: the file of the text, the display flags and the path
// the display writes its decoded text to.
struct MailDisplayRequest {
    std::string pagePath;
    int flags = 0;
    std::string displayPath;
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

// True when the top header of the mail file `mailPath` names an enveloped (encrypted)
// S/MIME body; only the header block is read.
bool IsEnvelopedMailFile(const std::string& mailPath);

// Decrypts (with the keys of "MY") or unwraps the S/MIME mail `mailPath` and hands the text
// to `request` with the display flag combined with `flags`; `displayPath` is passed on.
// Returns 1 when something is shown, 0 when the mail is no S/MIME mail, its key is missing
// or it holds nothing to show.
int DecryptMailForDisplay(const std::string& mailPath, int flags, const std::string& displayPath,
                          DecryptedMailFiles& files, const RequestMailDisplayFn& request,
                          const KeyPasswordPrompt* prompt = nullptr);

} // namespace brl
