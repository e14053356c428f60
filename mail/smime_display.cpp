// The preview of S/MIME mail.
#include "mail/smime_display.h"

#include "mail/smime_crypt.h"
#include "platform/fs.h"

#include <openssl/crypto.h>

namespace brl {

DecryptedMailFiles::DecryptedMailFiles(std::string tempFolder) : m_folder(std::move(tempFolder)) {}

DecryptedMailFiles::~DecryptedMailFiles()
{
    Release();
}

std::string DecryptedMailFiles::Create(std::string_view text)
{
    Release();
    std::string path;
    if (!CreateDirectories(m_folder) || !CreateUniqueFile(m_folder, "smime_", ".eml", path))
        return {};
    if (!WriteFileAtomic(path, text, 0600)) {
        RemoveFile(path);
        return {};
    }
    m_current = path;
    return path;
}

void DecryptedMailFiles::Release()
{
    if (!m_current.empty())
        RemoveFile(m_current);
    m_current.clear();
}

int DecryptMailForDisplay(const std::string& mailPath, int flags, const std::string& displayPath,
                          DecryptedMailFiles& files, const RequestMailDisplayFn& request,
                          const KeyPasswordPrompt* prompt)
{
    std::string mail;
    if (!ReadWholeFile(mailPath, mail))
        return 0;
    std::string text;
    int displayFlag = kDisplaySignedContent;
    std::string plain;
    const int decrypted = DecryptBlob(mail, plain, prompt);
    if (decrypted == 0) {
        // A mail signed inside the envelope: an opaque signature shows its content; a
        // detached one is an ordinary multipart mail the display reads as it stands.
        if (!GetPkcs7Content(plain, text)) {
            text = std::move(plain);
            displayFlag = kDisplayDecrypted;
        }
    } else if (decrypted == kCryptErrBadEncoding) {
        GetPkcs7Content(mail, text);
    }
    OPENSSL_cleanse(plain.data(), plain.size());
    if (text.empty())
        return 0;
    const std::string page = files.Create(text);
    OPENSSL_cleanse(text.data(), text.size());
    if (page.empty())
        return 0;
    if (request)
        request({page, displayFlag | flags, displayPath});
    return 1;
}

} // namespace brl
