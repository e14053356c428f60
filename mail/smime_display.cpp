// The preview of S/MIME mail.
#include "mail/smime_display.h"

#include "mail/smime_crypt.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace brl {

// Turns an S/MIME mail into text the preview can show, with a notice about its encryption and
// signature. The header's Content-Type gives the kind of mail, which steers whether decryption is
// tried and how a failure is explained. UnwrapSmimeMail does this work in memory;
// DecryptMailForDisplay then writes the text to a temporary file and passes its path to the
// request callback. DecryptedMailFiles owns that file and keeps at most one, so it must live as
// long as the preview reads from it.
DecryptedMailFiles::DecryptedMailFiles(std::string tempFolder) : m_folder(std::move(tempFolder)) {}

DecryptedMailFiles::~DecryptedMailFiles()
{
    Release();
}

std::string DecryptedMailFiles::Create(std::string_view text)
{
    // The former file goes first, so even a failed Create leaves no older plaintext behind.
    Release();
    std::string path;
    if (!CreateDirectories(m_folder) || !CreateUniqueFile(m_folder, "smime_", ".eml", path))
        return {};
    if (!WriteFileAtomic(path, text, 0600)) {
        // CreateUniqueFile has already made the file, and m_current does not know it yet, so
        // nothing else would remove it.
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
    // Forgetting the path makes a second Release, such as the destructor's, do nothing.
    m_current.clear();
}

void SmimeNotice::Add(const std::string& line, bool warns)
{
    // Returns before `warns` is looked at: a signature check without any text adds no warning
    // either.
    if (line.empty())
        return;
    if (!lines.empty())
        lines += '\n';
    lines += line;
    // Once set, the warning stays, whatever lines follow.
    warning = warning || warns;
}

// The first Content-Type line decides. Header names and values are compared in lower case, so the
// literals below must be lower case as well.
SmimeKind SmimeKindOfMail(std::string_view head)
{
    // Unfolded lines of the header block, in lower case.
    std::string lines;
    lines.reserve(std::min<std::size_t>(head.size(), 64 * 1024));
    for (std::size_t i = 0; i < head.size(); ++i) {
        char c = head[i];
        if (c == '\r')
            continue;
        if (c == '\n') {
            const std::size_t next = i + 1;
            if (next >= head.size() || head[next] == '\n' || head[next] == '\r')
                break;   // the blank line ends the header
            // A folded line is joined to the one before: "pkcs7-mime;\r\n\tsmime-type=x" becomes
            // "pkcs7-mime; \tsmime-type=x" and is searched as one line.
            if (head[next] == ' ' || head[next] == '\t')
                c = ' ';
        }
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        lines += c;
    }
    // The value of parameter `name` of a Content-Type line, without quotes.
    auto parameter = [](std::string_view line, std::string_view name) -> std::string_view {
        for (std::size_t at = line.find(';'); at != std::string_view::npos; at = line.find(';', at + 1)) {
            std::size_t p = line.find_first_not_of(" \t", at + 1);
            if (p == std::string_view::npos || line.compare(p, name.size(), name) != 0)
                continue;
            // A longer name that merely begins with `name` fails at the '=' and the search goes on
            // at the next semicolon.
            p = line.find_first_not_of(" \t", p + name.size());
            if (p == std::string_view::npos || line[p] != '=')
                continue;
            // Skips the opening quote too; the value then ends at a blank, quote or semicolon, so
            // protocol="application/pkcs7-signature" gives application/pkcs7-signature.
            p = line.find_first_not_of(" \t\"", p + 1);
            if (p == std::string_view::npos)
                return {};
            const std::size_t end = line.find_first_of(" \t\";", p);
            return line.substr(p, end == std::string_view::npos ? std::string_view::npos : end - p);
        }
        return {};
    };
    std::size_t start = 0;
    while (start < lines.size()) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string::npos)
            end = lines.size();
        const std::string_view line(lines.data() + start, end - start);
        start = end + 1;
        if (!line.starts_with("content-type:"))
            continue;
        // 13 is the length of "content-type:"; a line with nothing after it gives an empty type
        // and ends as None.
        const std::string_view type = line.substr(line.find_first_not_of(" \t", 13) == std::string_view::npos
                                                      ? line.size()
                                                      : line.find_first_not_of(" \t", 13));
        if (type.starts_with("multipart/signed")) {
            // Comparing only the end accepts both application/pkcs7-signature and
            // application/x-pkcs7-signature.
            const std::string_view protocol = parameter(line, "protocol");
            // ascii-only: a MIME parameter value.
    return protocol.ends_with("pkcs7-signature") ? SmimeKind::Signed : SmimeKind::None;
        }
        if (!type.starts_with("application/pkcs7-mime") && !type.starts_with("application/x-pkcs7-mime"))
            return SmimeKind::None;
        const std::string_view smimeType = parameter(line, "smime-type");
        if (smimeType == "signed-data")
            return SmimeKind::SignedData;
        if (smimeType == "enveloped-data")
            return SmimeKind::Enveloped;
        if (smimeType == "authenveloped-data")
            return SmimeKind::AuthEnveloped;
        return SmimeKind::Pkcs7;
    }
    return SmimeKind::None;
}

SmimeKind SmimeKindOfMailFile(const std::string& mailPath)
{
    // The header of a mail fits in far less; a longer one is not looked through.
    constexpr std::size_t kHeaderLimit = 64 * 1024;
    std::string head;
    if (!ReadFileRange(mailPath, 0, kHeaderLimit, head))
        return SmimeKind::None;
    return SmimeKindOfMail(head);
}

// Goes by the declared smime-type alone: an envelope sent without one is of kind Pkcs7 and gives
// false here, though UnwrapSmimeMail still tries to decrypt it.
bool IsEnvelopedMailFile(const std::string& mailPath)
{
    const SmimeKind kind = SmimeKindOfMailFile(mailPath);
    return kind == SmimeKind::Enveloped || kind == SmimeKind::AuthEnveloped;
}

SmimeNotice SignatureNotice(const SignatureCheck& check)
{
    SmimeNotice notice;
    // Anything but a Valid status warns.
    notice.Add(SignatureNoticeText(check), check.status != SignatureStatus::Valid);
    return notice;
}

namespace {

const std::string& EncryptedText()
{
    static const std::string text = "暗号化されたメールです"_sj;
    return text;
}

// Why an encrypted mail is not shown: the key is locked, missing, or the data unreadable.
void AddUndecryptedNotice(std::string_view mail, SmimeNotice& notice)
{
    const EnvelopeInfo info = DescribeEnvelope(mail);
    if (!info.readable) {
        // The order matters: a key we hold comes before the issuer, since then a password is
        // enough and the line is no warning. Only without a key is the recipient's certificate
        // named.
        notice.Add(EncryptedText() + "が、データが壊れているか途中で切れているため読み取れません"_sj, true);
    } else if (info.haveKey) {
        notice.Add(EncryptedText() + "（下のボタンで鍵のパスワードを入力すると表示します）"_sj, false);
    } else if (!info.issuer.empty()) {
        notice.Add(EncryptedText() + Format("が、復号化する鍵がありません（受信者の証明書: 発行者 %s、シリアル番号 %s）"_sj,
                                            info.issuer.c_str(), info.serial.c_str()),
                   true);
    } else {
        // Recipients named by key identifier only (or by a password or shared key).
        notice.Add(EncryptedText() + "が、復号化する鍵がありません（受信者は鍵の識別子でのみ示されています）"_sj, true);
    }
}

} // namespace

UnwrappedMail::~UnwrappedMail()
{
    // std::string does not clear its memory when destroyed, so the plaintext is overwritten first.
    OPENSSL_cleanse(text.data(), text.size());
}

UnwrappedMail UnwrapSmimeMail(const std::string& mailPath, const KeyPasswordPrompt* prompt)
{
    UnwrappedMail out;
    SmimeNotice& notice = out.notice;
    std::string mail;
    // An unreadable file gives no text, no flag and an empty notice.
    if (!ReadWholeFile(mailPath, mail))
        return out;
    const SmimeKind kind = SmimeKindOfMail(mail);
    std::string& text = out.text;
    // Holds for content taken out of a signature; the decrypted branch replaces it when the mail
    // is shown as it stands.
    out.displayFlag = kDisplaySignedContent;
    std::string plain;
    // An opaque signed mail is no envelope: it is not read as one first.
    const int decrypted = kind == SmimeKind::SignedData ? kCryptErrBadEncoding : DecryptBlob(mail, plain, prompt);
    if (decrypted == 0) {
        notice.Add(EncryptedText() + "（復号化して表示しています）"_sj, false);
        // A mail signed inside the envelope: an opaque signature shows its content; a
        // detached one is an ordinary multipart mail the display reads as it stands.
        SignatureCheck check;
        if (GetPkcs7Content(plain, text)) {
            // The signature belongs to the whole decrypted message, so `plain` is checked and not
            // the content taken from it.
            check = CheckMailSignature(plain);
        } else {
            if (SmimeKindOfMail(plain) == SmimeKind::Signed)
                check = CheckMailSignature(plain);
            // The move empties `plain`, so it has to come after the check that reads it.
            text = std::move(plain);
            out.displayFlag = kDisplayDecrypted;
        }
        const SmimeNotice signature = SignatureNotice(check);
        // Ignored when the mail inside is unsigned and the check has no text to give.
        notice.Add(signature.lines, signature.warning);
    } else if (decrypted == kCryptErrBadEncoding && kind != SmimeKind::Enveloped && kind != SmimeKind::AuthEnveloped) {
        // It was no envelope and its header did not claim one, so it may be an opaque signed
        // message. If not, `text` stays empty and nothing is shown.
        if (GetPkcs7Content(mail, text))
            notice = SignatureNotice(CheckMailSignature(mail));
        else if (kind != SmimeKind::None && kind != SmimeKind::Signed)   // detached: checked by the display
            notice = SignatureNotice(CheckMailSignature(std::string_view()));
    } else {
        // Reached by declared envelopes that could not be read, and by mails that none of our keys
        // opened.
        AddUndecryptedNotice(mail, notice);
    }
    // Wipes what is left of the decrypted mail here; the copy in `out.text` is wiped by
    // UnwrappedMail.
    OPENSSL_cleanse(plain.data(), plain.size());
    return out;
}

int DecryptMailForDisplay(const std::string& mailPath, int flags, const std::string& displayPath,
                          DecryptedMailFiles& files, const RequestMailDisplayFn& request,
                          const KeyPasswordPrompt* prompt, SmimeNotice* notice)
{
    const UnwrappedMail mail = UnwrapSmimeMail(mailPath, prompt);
    // Copied before the early returns, so the caller learns why nothing is shown.
    if (notice)
        *notice = mail.notice;
    if (mail.text.empty())
        return 0;
    const std::string page = files.Create(mail.text);
    if (page.empty())
        return 0;
    // The callback gets only the path; the file stays until the next Create or Release of `files`.
    // Without a callback the file is still written and the result is 1.
    if (request)
        request({page, mail.displayFlag | flags, displayPath, mail.notice});
    return 1;
}

} // namespace brl
