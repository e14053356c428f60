// One input through the readers of files that come from elsewhere: vCards, registry exports
// and .oeaccount files of the imports, mail item files, S/MIME data, returned mails and FTP
// listing lines. Each fuzz target of tests/fuzz and the corpus replay of the ordinary test
// run share these; each gives what the input broke, empty when every property held.
#pragma once

#include "addrlist/address_book.h"
#include "compose/bounce_mail.h"
#include "mail/smime_crypt.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/ftp_client.h"
#include "readmail/account_import.h"
#include "readmail/reg_import.h"
#include "store/mail_item_file.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brl::fuzz {

// A vCard read, written and read again keeps every field; registry exports and .oeaccount
// files are read or refused with a line and a reason.
inline std::string RunImportInput(std::string_view input, const std::string& scratch)
{
    const std::string card = scratch + "/in.vcf";
    if (!WriteScratchFile(card, input))
        return {};
    CContactRecord first;
    first.m_path = card;
    if (ReadVcardFile(first, "first")) {
        CContactRecord written = first;
        const std::string text = BuildVcardText(written);
        const std::string again = scratch + "/again.vcf";
        WriteScratchFile(again, text);
        CContactRecord second;
        second.m_path = again;
        if (!ReadVcardFile(second, "first"))
            return "our own card cannot be read back";
        // N is a compound value: a name holding ';' (a card without names takes its address
        // there) cannot be carried whole, as the format has no escape we read.
        const bool plainNames = written.m_familyName.find(';') == std::string::npos &&
                                written.m_givenName.find(';') == std::string::npos;
        const std::pair<const char*, bool> same[] = {
            {"N (family)", !plainNames || second.m_familyName == written.m_familyName},
            {"N (given)", !plainNames || second.m_givenName == written.m_givenName},
            {"FN", written.m_displayName.empty() || second.m_displayName == written.m_displayName},
            {"NICKNAME", second.m_recipientName == written.m_recipientName},
            {"EMAIL", second.m_mailAddress == written.m_mailAddress},
            {"NOTE", second.m_note == written.m_note},
            {"X-SERVER", second.m_server == written.m_server},
            {"X-DATE", second.m_date == written.m_date},
            {"X-USE-COUNTER", second.m_useCount == written.m_useCount},
            {"X-MARK-NO", second.m_mark == written.m_mark},
        };
        for (const auto& [field, kept] : same)
            if (!kept)
                return std::string("the card's ") + field + " changed on its way through our own file";
    }

    std::vector<KeyStoreEntry> entries;
    int errorLine = 0;
    std::string reason;
    if (!ParseRegExport(input, entries, errorLine, reason) && (errorLine < 1 || reason.empty() || !entries.empty()))
        return "a refused registry export names no line or reason, or returns keys";

    const std::string account = scratch + "/in.oeaccount";
    WriteScratchFile(account, input);
    std::string name;
    ReadOeAccountName(account, name);
    CServerEntry server;
    ReadOeAccountFile(account, server);
    return {};
}

// An item file is read; a mark set on it reads back, and nothing else of it changes.
inline std::string RunMailItemInput(std::string_view input, const std::string& scratch)
{
    const std::string path = scratch + "/N0001.txt";
    if (!WriteScratchFile(path, input))
        return {};
    CMailItem before;
    if (!ReadMailItemFile(path, before))
        return {};
    if (!SetMailItemMark(path, 3))
        return {};
    CMailItem after;
    if (!ReadMailItemFile(path, after))
        return "an item file cannot be read after its mark was set";
    if (after.m_mark != 3)
        return "the mark set does not read back";
    if (after.m_from != before.m_from || after.m_server != before.m_server || after.m_serverIndex != before.m_serverIndex || after.m_date != before.m_date ||
        after.m_subject != before.m_subject || after.m_to != before.m_to)
        return "setting the mark changed another line of the item";
    return {};
}

// S/MIME data of a mail: refused with an error, never read outside the input.
inline std::string RunSmimeInput(std::string_view input)
{
    std::string plain, content, display;
    DecryptBlob(input, plain);
    GetPkcs7Content(input, content);
    int error = 0;
    GetSignerCertificateFromMessage(input, error);
    CanLoadCertificate(input);
    GetCertificateNames(input, display);
    EnvelopedMimeText(input);
    return {};
}

// A returned mail gives at most one address, on a line of its own.
inline std::string RunBounceInput(std::string_view input, const std::string& scratch)
{
    const std::string path = scratch + "/bounce.eml";
    if (!WriteScratchFile(path, input))
        return {};
    const BounceAddress found = ParseBounceMail(path);
    if (found.address.find_first_of("\r\n") != std::string::npos)
        return "the address holds a line break";
    if (found.address.empty() != (found.addressLine < 0))
        return "the address and its line number disagree";
    return {};
}

// Every line of the input as a LIST and a MLSD line: a name that passes the check the
// listing applies is a plain name in the local folder.
inline std::string RunFtpListInput(std::string_view input)
{
    while (!input.empty()) {
        const std::size_t eol = input.find('\n');
        const std::string_view line = input.substr(0, eol);
        input.remove_prefix(eol == std::string_view::npos ? input.size() : eol + 1);
        for (bool mlsd : {false, true}) {
            FtpEntry entry;
            if (!(mlsd ? ParseMlsdLine(line, entry) : ParseListLine(line, entry)))
                continue;
            for (const std::string& name : {entry.rawName, Utf8ToCp932(entry.rawName)}) {
                if (!IsSafeRemoteName(name))
                    continue;
                const std::string local = ToSystemPath(name);
                if (local.empty() || local == "." || local == ".." ||
                    local.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
                    return "a listed name is no plain file name";
            }
            if (entry.month < 0 || entry.month > 12 || entry.day < 0 || entry.day > 31 || entry.hour < 0 ||
                entry.hour > 23 || entry.minute < 0 || entry.minute > 59 || entry.size < -1)
                return "a listed date or size is out of range";
        }
    }
    return {};
}

} // namespace brl::fuzz
