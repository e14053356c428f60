// The send loop's S/MIME encryption.
#include "send/smime_encryptor.h"

#include "addrlist/address_list_model.h"
#include "mail/smime_crypt.h"

namespace brl {

// Encrypts mail text for the certificate named in a recipient's send box row, optionally adding
// the sender's own certificate as a second reader. Own certificates are looked up once per subject
// and cached under a mutex, while the recipient's is resolved on each call.
CSmimeEncryptor::CSmimeEncryptor(SmimeSettings settings, std::string storeFolder)
    : m_settings(settings), m_store(std::move(storeFolder))
{
}

X509* CSmimeEncryptor::OwnCertificate(const std::string& subject)
{
    std::lock_guard lock(m_mutex);
    auto it = m_own.find(subject);
    // A lookup that finds nothing is cached too. The raw pointer returned stays owned by the map,
    // which never erases entries, so it outlives the lock.
    if (it == m_own.end())
        it = m_own.emplace(subject, m_store.FindBySubject(subject)).first;
    return it->second.get();
}

std::string CSmimeEncryptor::EncryptTextForRecipient(const CSendJob& job, const AddressListModel& sendBox,
                                                     const std::string& ownSubject, const std::string& mimeText,
                                                     int& errorCode)
{
    // Set first, so a bad row or too few columns reports a missing certificate along with the
    // empty text.
    errorCode = kCertErrNoCertificate;
    const int columns = sendBox.ColumnCount();
    if (job.m_row < 0 || job.m_row >= sendBox.GetItemCount() || columns < 3)
        return {};
    const std::string source(sendBox.GetItemText(job.m_row, columns - 1));
    X509Ptr recipient = FindContactCertificate(source, errorCode);
    if (!recipient)
        return {};
    // A null own certificate is passed on, not treated as an error.
    X509* own = m_settings.encryptForSelf && !ownSubject.empty() ? OwnCertificate(ownSubject) : nullptr;
    std::string blob;
    // Exactly the text: a terminating NUL would reach every receiver as a stray byte.
    errorCode = EncryptBlob(recipient.get(), own, mimeText, blob, m_settings.algorithm);
    return errorCode == 0 ? EnvelopedMimeText(blob) : std::string();
}

} // namespace brl
