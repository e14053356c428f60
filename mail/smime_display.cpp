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

bool IsEnvelopedMailFile(const std::string& mailPath)
{
    // The header of a mail fits in far less; a longer one is not looked through.
    constexpr std::size_t kHeaderLimit = 64 * 1024;
    std::string head;
    if (!ReadFileRange(mailPath, 0, kHeaderLimit, head))
        return false;
    // Unfolded lines of the header block, in lower case.
    std::string lines;
    lines.reserve(head.size());
    for (std::size_t i = 0; i < head.size(); ++i) {
        char c = head[i];
        if (c == '\r')
            continue;
        if (c == '\n') {
            const std::size_t next = i + 1;
            if (next >= head.size() || head[next] == '\n' || head[next] == '\r')
                break;   // the blank line ends the header
            if (head[next] == ' ' || head[next] == '\t')
                c = ' ';
        }
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        lines += c;
    }
    std::size_t start = 0;
    while (start < lines.size()) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string::npos)
            end = lines.size();
        const std::string_view line(lines.data() + start, end - start);
        start = end + 1;
        if (!line.starts_with("content-type:"))
            continue;
        // The parameter after a ';', its value maybe quoted.
        for (std::size_t at = line.find(';'); at != std::string_view::npos; at = line.find(';', at + 1)) {
            std::size_t p = line.find_first_not_of(" \t", at + 1);
            if (p == std::string_view::npos || line.compare(p, 10, "smime-type") != 0)
                continue;
            p = line.find_first_not_of(" \t", p + 10);
            if (p == std::string_view::npos || line[p] != '=')
                continue;
            p = line.find_first_not_of(" \t\"", p + 1);
            return p != std::string_view::npos && line.compare(p, 14, "enveloped-data") == 0;
        }
        return false;
    }
    return false;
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
