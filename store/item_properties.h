// What the property sheet of a mail-list row shows: the texts of its mail page, the header
// block of the mail, the addresses it names and the route of its Received lines.
#pragma once

#include "core/mail_records.h"

#include <string>
#include <string_view>
#include <vector>

namespace brl {

// The fields of the mail page, each as its edit shows it (CP932).
struct MailPageTexts {
    std::string kind;
    std::string path;
    std::string size;
    std::string date;
    std::string server;
    std::string from;
    std::string to;
    std::string cc;
    std::string bcc;
    std::string replyTo;
    std::string priority;
    std::string attachments;
    bool receiptRequested = false;
};

// An address-book row of the recipient list, as its opener read it: a vCard or a group list.
struct AddressBookRow {
    bool contact = false;       // a vCard
    bool groupList = false;
    std::string date;           // the vCard's date; a group list shows its file's creation time
    std::string server;
    std::string address;        // the vCard's mail address and nickname
    std::string nickname;
};

// The mail page for a row of list `listId` (1033 drafts, 1034 sent, 1038 held ...): from the
// item of an item header file when `item` is given, else from the stored mail's entry.
MailPageTexts MakeMailPageTexts(const std::string& kindText, const std::string& filePath, int listId,
                                const CMailItem* item, const CMailEntry* entry,
                                const AddressBookRow* book = nullptr);

// The header block of a stored mail file: cut after the CR LF that ends its last header line
// (the whole file when it has no empty line), unscrambled when `scrambled`.
std::string ReadHeaderBlock(const std::string& path, bool scrambled);

// One row of the related-address page.
struct RelatedAddress {
    std::string address;
    std::string name;
    std::string place;   // "From", "To", "Cc", "Bcc"
};
std::vector<RelatedAddress> CollectRelatedAddresses(const CMailItem* item, const CMailEntry* entry,
                                                    const AddressBookRow* book = nullptr);
// The selected rows as the clipboard gets them: "name <address>" or the bare address, joined by ','.
std::string JoinRelatedAddresses(const std::vector<RelatedAddress>& rows);

// The route page's text for the Received lines (joined by CR LF): the hops from the sender
// down, at most the 100 newest analysed.
std::string AnalyseRoute(std::string_view received);

} // namespace brl
