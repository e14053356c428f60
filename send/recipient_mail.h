// The mail of one recipient of a broadcast: envelope, header texts, the merged and encoded
// subject and the complete merged MIME text split into a prepared header block and a body;
// and the adding of a recipient to the message's To list.
#pragma once

#include "compose/merge_context.h"
#include "compose/send_job.h"
#include "mail/merge_hooks.h"

#include <functional>
#include <string>

class CMailMessage;

namespace brl {

class AddressListModel;

// S/MIME encryption of one recipient's MIME text. The certificates come later; until an
// implementation is installed every encryption fails and the failure policy decides.
class IRecipientEncryptor {
public:
    virtual ~IRecipientEncryptor() = default;
    // The complete encrypted MIME text (its header block, the empty line, the Base64 of the
    // enveloped data) for the job's recipient; `errorCode` 0 on success.
    virtual std::string EncryptTextForRecipient(const CSendJob& job, const AddressListModel& sendBox,
                                                const std::string& certificate, const std::string& mimeText,
                                                int& errorCode) = 0;
};

// Error code of an encryption that could not even be tried.
inline constexpr int kEncryptionUnavailable = -1;

// What to do when encrypting a mail failed (the settings' choice).
enum EncryptionFailurePolicy : int {
    kEncryptFailStop = 0,          // "送信を中止する(&S)"
    kEncryptFailSendPlain = 1,     // "暗号化しないで送信する(&N)"
    kEncryptFailSkip = 2,          // "失敗したアイテムは送信しないで送信を継続する(&C)"
};

// What the building borrows from its send. One per send; the ask-once flag lives here.
struct RecipientMailContext {
    MergeContext* merge = nullptr;   // the run's check mask, counter and merge settings
    MimeBuildHooks hooks;            // merge, conditions and signer for the MIME builders
    bool askedOnce = false;          // a question of this send was answered with OK
    int encryptionFailurePolicy = kEncryptFailStop;
    IRecipientEncryptor* encryptor = nullptr;
    // The header block the stored-mail parser keeps of a mail file used as the body (body
    // kind 1); its MIME lines go out. When empty they are taken from the file's own header.
    std::function<std::string(const std::string& mailPath)> storedMailHeader;
    // What the merge and the MIME building reported for the mail built last, in the user's
    // words ("本文の差し込み項目 <COMMENT3> に値がありません"); empty when they reported nothing.
    std::string problems;
    // The From and Reply-To texts of the last mail with what they were made of: the same for
    // every mail of a send, they are encoded once.
    struct {
        std::string name, mail, text;
        bool made = false;
    } lastFrom;
    struct {
        std::string list, text;
        bool made = false;
    } lastReplyTo;
};

// Results of BuildRecipientMail.
enum RecipientMailResult : int { kMailStopSend = 0, kMailSend = 1, kMailSkip = 2 };

} // namespace brl

// Fills `message` for the job's current recipient. Returns 0 to stop the send (a question
// answered with Cancel, or an encryption failure under the stop policy), 1 to send, 2 to
// leave the recipient unsent. The encryption error code goes to message.NotifyContext, which
// the send log reads; what made the merge or the building report an error to ctx.problems,
// set before either question is asked.
int BuildRecipientMail(CMailMessage& message, CSendJob& job, const brl::AddressListModel& sendBox,
                       brl::RecipientMailContext& ctx);

// Appends the job's current recipient to the message's To list (`index` its place in a fast
// send batch). The honorific for the To header is appended to the job's ToName.
void AddMessageRecipient(CMailMessage& message, CSendJob& job, int index);

namespace brl {

// A MIME text cut at its first empty line: the header block and the body after it. A text
// without an empty line is all header.
void SplitMimeText(const std::string& mime, std::string& header, std::string& body);

} // namespace brl
