// The send loop's S/MIME encryption: each recipient's merged MIME text enveloped for the
// certificate that the last column of the recipient's send box row names.
#pragma once

#include "mail/smime_sign.h"
#include "send/recipient_mail.h"

#include <map>
#include <mutex>

namespace brl {

class CSmimeEncryptor : public IRecipientEncryptor {
public:
    explicit CSmimeEncryptor(SmimeSettings settings, std::string storeFolder = MyStoreFolder());
    // The enveloped mail text of the job's row (job.m_row of the send box) for its
    // certificate, and, with "encrypt for the sender" on, for the project's own encryption
    // certificate `ownSubject` too when the store has it. `errorCode` 0 on success, else the
    // certificate lookup's or the encryption's code.
    std::string EncryptTextForRecipient(const CSendJob& job, const AddressListModel& sendBox,
                                        const std::string& ownSubject, const std::string& mimeText,
                                        int& errorCode) override;

private:
    X509* OwnCertificate(const std::string& subject);

    SmimeSettings m_settings;
    CertStore m_store;
    std::mutex m_mutex;
    std::map<std::string, X509Ptr> m_own;
};

} // namespace brl
