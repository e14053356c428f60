// The texts of the mail item property sheet.
#include "store/item_properties.h"

#include "core/base64.h"
#include "core/file_helpers.h"
#include "core/scramble.h"
#include "core/sjis.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "store/mail_file_names.h"

#include <array>
#include <cctype>

namespace brl {

// Builds the texts a mail list row's property sheet shows, from whichever record the caller hands
// over: an address-book row, an item header record or a stored mail's entry. The functions share
// no state and can be called in any order. The page texts try the address book first, then the
// item, then the entry, while the related addresses try the entry first. Those address rows can be
// passed on to be joined into one line. The route text works on header lines alone and compares
// each hop with the one before it.
MailPageTexts MakeMailPageTexts(const std::string& kindText, const std::string& filePath, int listId,
                                const CMailItem* item, const CMailEntry* entry, const AddressBookRow* book)
{
    MailPageTexts t;
    t.kind = kindText;
    t.path = filePath;
    // A negative size, as for a file that cannot be measured, is shown as 0.
    t.size = Format("%d バイト"_sj, static_cast<int>(std::max<long long>(GetFileSizeOf(filePath), 0)));
    if (book && book->contact) {
        t.date = book->date;
        t.server = book->server;
    } else if (book && book->groupList) {
        t.date = FormatFileCreationTime(filePath);
        t.server = book->server;
    } else if (item) {
        t.server = item->m_server;
        t.date = item->m_date;
        // Only these two lists add wording to the server and date; a row of another list shows
        // both bare.
        if (listId == 1033) {
            t.server += " から送信します"_sj;
            t.date += " に保存されました"_sj;
        } else if (listId == 1034) {
            t.server += " から送信しました"_sj;
            t.date += " に送信しました"_sj;
        }
        t.from = item->m_from;
        t.to = item->m_to;
        t.cc = item->m_cc;
        t.bcc = item->m_bcc;
        t.replyTo = item->m_replyTo;
        t.attachments = item->m_attachments;
        t.priority = item->m_priority == "X-Priority: 2" ? "高"_sj
                   : item->m_priority == "X-Priority: 4" ? "低"_sj
                                                        : "普通"_sj;
    } else if (entry) {
        t.date = Format("%s に送信されました"_sj, entry->m_date.c_str());
        t.from = FormatNameAndAddress(entry->m_fromName, entry->m_fromAddress);
        if (!entry->m_toLine.empty())
            t.to = entry->m_toLine.size() > 4 ? entry->m_toLine.substr(4) : std::string();
        if (!entry->m_ccLine.empty())
            t.cc = entry->m_ccLine.size() > 4 ? entry->m_ccLine.substr(4) : std::string();
        t.bcc = "この情報はありません"_sj;
        t.replyTo = entry->m_replyTo;
        t.attachments = entry->m_attachments;
        // High priority wins when both bits are set.
        t.priority = (entry->m_flags & kMailHighPriority) ? "高い"_sj
                   : (entry->m_flags & kMailLowPriority)  ? "低い"_sj
                                                          : "普通"_sj;
        t.receiptRequested = (entry->m_flags & kMailReceiptRequested) != 0;
    }
    return t;
}

std::string ReadHeaderBlock(const std::string& path, bool scrambled)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes) || bytes.empty())
        return {};
    // Keeps the first CR LF of the pair: in "A: 1\r\n\r\nbody" the match is at 4, so 6 bytes stay.
    // The search runs on the bytes as stored, before they are unscrambled.
    if (const std::size_t end = bytes.find("\r\n\r\n"); end != std::string::npos)
        bytes.resize(end + 2);
    if (scrambled)
        ScrambleText(bytes);
    return bytes;
}

std::vector<RelatedAddress> CollectRelatedAddresses(const CMailItem* item, const CMailEntry* entry,
                                                    const AddressBookRow* book)
{
    std::vector<RelatedAddress> rows;
    auto addList = [&rows](std::string_view list, const char* place) {
        // The list is asked for entry 0, 1, 2 ... until one comes back empty, so no count is
        // needed beforehand.
        for (int n = 0;; ++n) {
            std::string address;
            std::string name;
            if (GetAddressListEntry(list, &address, &name, n).empty())
                break;
            rows.push_back({address, name, place});
        }
    };
    // The view points into the entry's own string, so the argument must outlive the use of the
    // result; a temporary must not be passed.
    auto afterPrefix = [](const std::string& line) {
        return line.size() > 4 ? std::string_view(line).substr(4) : std::string_view();
    };
    if (entry) {
        // The sender gets a row even when its address is empty; the other rows come from entries
        // that were found.
        rows.push_back({entry->m_fromAddress, entry->m_fromName, "From"});
        addList(afterPrefix(entry->m_toLine), "To");
        addList(afterPrefix(entry->m_ccLine), "Cc");
    } else if (item) {
        addList(item->m_to, "To");
        addList(item->m_cc, "Cc");
        addList(item->m_bcc, "Bcc");
        addList(item->m_from, "From");
    } else if (book && book->contact && !book->address.empty()) {
        rows.push_back({book->address, book->nickname, "To"});
    }
    return rows;
}

std::string JoinRelatedAddresses(const std::vector<RelatedAddress>& rows)
{
    std::string text;
    for (const RelatedAddress& row : rows) {
        if (!text.empty())
            text += ',';
        text += FormatNameAndAddress(row.name, row.address);
    }
    return text;
}

// Scans the text once, byte by byte, collecting the "from" and "by" host of each hop, then writes
// the hops in reverse. Servers put their Received line on top, so the last one in the text is
// nearest the sender.
std::string AnalyseRoute(std::string_view text)
{
    constexpr int kHops = 100;
    struct Hop {
        std::string from;
        std::string by;
    };
    std::array<Hop, kHops> hops;
    int hop = 0;
    bool capFrom = false;
    bool capBy = false;
    bool paren = false;
    std::size_t i = 0;
    for (;;) {
        const bool atEnd = i >= text.size();
        if (atEnd || MatchPrefixNoCase(text.substr(i), "Received: ")) {
            // A key at the very start opens hop 0 without counting; each later one moves on to the
            // next hop. With all 100 slots used the scan ends, and the older lines below are left
            // out.
            if (i != 0) {
                if (hop + 1 >= kHops)
                    break;
                ++hop;
            }
            capFrom = capBy = paren = false;
            if (atEnd)
                break;
            i += 10;
            continue;
        }
        const char c = text[i];
        if (capFrom || capBy) {
            // A host name ends at a space, line break or parenthesis. An opening parenthesis also
            // starts a comment, in which "from " and "by " are not looked for.
            if (c == '\r' || c == '\n' || c == ' ' || c == '(') {
                capFrom = capBy = false;
                if (c == '(')
                    paren = true;
            } else {
                if (capFrom)
                    hops[hop].from += c;
                if (capBy)
                    hops[hop].by += c;
            }
            ++i;
            continue;
        }
        if (paren) {
            if (c == ')')
                paren = false;
        } else if (c == '(') {
            paren = true;
        } else if (MatchPrefixNoCase(text.substr(i), "from ")) {
            capFrom = true;
            i += 5;
            continue;
        } else if (MatchPrefixNoCase(text.substr(i), "by ")) {
            capBy = true;
            i += 3;
            continue;
        }
        ++i;
    }

    std::string out = "送信者　↓\r\n\r\n"_sj;
    bool first = true;
    std::string lastBy;
    auto startsWithDigit = [](const std::string& s) { return !s.empty() && std::isdigit(static_cast<unsigned char>(s[0])); };
    for (int n = kHops - 1; n >= 0; --n) {
        const Hop& h = hops[n];
        if (h.from.empty() && h.by.empty())
            continue;
        if (first) {
            out += h.from + "\r\n";
            // A line with question marks shows a break in the chain: after a hop by
            // "mx.a.example", a next hop from "relay.b.example" gets one. A numeric address
            // against a host name proves nothing, so a pair of which just one starts with a digit
            // is passed over, as is a previous "unknown".
            first = false;
        } else if (CompareTextNoCase(h.from, lastBy) != 0 && startsWithDigit(h.from) == startsWithDigit(lastBy)
                   && CompareTextNoCase(lastBy, "unknown") != 0) {
            out += "?????????" + h.from + "\r\n";
        }
        out += h.by + "\r\n";
        lastBy = h.by;
    }
    return out;
}

} // namespace brl
