/*
 * Turns accounts found in account files or in the per-user registry into server entries, by two
 * routes. The listing functions collect candidates, and ImportAccounts hands the checked ones to
 * StoreAccount, which picks a table slot, resets it and calls the file or the registry reader. A
 * candidate's file field decides which reader runs: a non-empty path means a file.
 * ImportMailAccounts asks nothing, resets nothing and fills entry 0 directly. The readers set flag
 * bits but never clear them, so a reused entry has to go through ResetImportedServer first.
 */
#include "readmail/account_import.h"

#include "core/registry.h"
#include "core/sjis.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace brl {
namespace {

// An account file is a few kilobytes; anything far larger is not one.
constexpr std::int64_t kMaxAccountFileBytes = 1 << 20;

char Lower(char c)
{
    // Only A to Z change, by adding 32: 'A' (65) becomes 'a' (97). The locale plays no part.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Tries each start offset in turn and returns the first match, or npos. A search text longer than
// the line can't match.
std::size_t FindNoCase(std::string_view text, std::string_view what)
{
    if (what.size() > text.size())
        return std::string_view::npos;
    for (std::size_t i = 0; i + what.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < what.size() && Lower(text[i + k]) == Lower(what[k]))
            ++k;
        if (k == what.size())
            return i;
    }
    return std::string_view::npos;
}

// The text of the element whose name ends at `afterName`: after the first '>' up to the next
// '<' (or the end of the line); an element without '>' has no text.
std::string ElementText(std::string_view line, std::size_t afterName)
{
    const std::size_t open = line.find('>', afterName);
    if (open == std::string_view::npos)
        return {};
    // With <Account_Name type="SZ">Home</Account_Name> the name ends at 13, the first '>' is at 23
    // and the next '<' at 28, so 28 - 23 - 1 = 4 characters are taken: Home.
    const std::size_t close = line.find('<', open + 1);
    return std::string(line.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
}

// Reads the text between '>' and '<' as hexadecimal: "0000006e" gives 110. An element that is not
// closed on the same line gives 0, and so does text that does not start with a hex number, so the
// caller can't tell those from a stored 0.
std::uint32_t ElementNumber(std::string_view line, std::size_t afterName)
{
    const std::size_t open = line.find('>', afterName);
    const std::size_t close = line.find('<', afterName);
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return 0;
    const std::string digits(line.substr(open + 1, close - open - 1));
    return static_cast<std::uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
}

// An unreadable value comes back as nullopt, not as empty text, so that callers can leave a field
// as it was when the value is missing.
std::optional<std::string> QueryText(CRegKey2& key, const char* name)
{
    std::string text;
    if (key.QueryStringValue(name, text) != 0)
        return std::nullopt;
    return text;
}

// As with QueryText, nullopt keeps a missing value apart from a stored 0. Tests such as == 0u in
// ReadOeRegistryAccount depend on this.
std::optional<std::uint32_t> QueryNumber(CRegKey2& key, const char* name)
{
    std::uint32_t n = 0;
    if (key.QueryDWORDValue(name, n) != 0)
        return std::nullopt;
    return n;
}

// Next goes on with the following account, also when the user declined to overwrite. Stop ends the
// import and makes ImportAccounts put back what was written.
enum class StoreResult { Next, Stop };

// Stores one account in the first entry without a name, or in the entry of the same name if the
// user agrees to overwrite it. The free entry is looked for first, so a full table stops the
// import before names are compared.
StoreResult StoreAccount(ServerTable& servers, const ImportableAccount& account, std::vector<int>& written)
{
    int target = -1;
    for (int i = 0; i < kServerCount && target < 0; ++i)
        if (servers[i].m_srvIdent.empty())
            target = i;
    if (target < 0) {
        ShowMessage("サーバーの最大数に達しました"_sj, MB_ICONQUESTION);
        return StoreResult::Stop;
    }
    const bool fromFile = !account.file.empty();
    std::optional<std::string> name;
    if (fromFile) {
        name = account.key;
    } else {
        // A registry candidate is opened here just for its account name, which the comparison
        // below needs. A key that no longer opens stops the whole import.
        CRegKey2 key;
        if (key.Open(HKEY_CURRENT_USER, std::string(kOeAccountsKey) + "\\" + account.key) != 0)
            return StoreResult::Stop;
        name = QueryText(key, "Account Name");
    }
    // An empty name would match every free entry; it is compared with nothing.
    if (name && !name->empty()) {
        // The comparison ignores case. Yes moves the target from the free entry to the existing
        // one, No skips this account only, and Cancel undoes the whole import.
        for (int i = 0; i < kServerCount; ++i) {
            if (CompareTextNoCase(*name, servers[i].m_srvIdent) != 0)
                continue;
            const int answer = ShowMessage(FormatToBuffer("同じ名前が存在します、\n上書きしますか？\n%s"_sj, name->c_str()),
                                           MB_YESNOCANCEL | MB_ICONINFORMATION);
            if (answer == IDCANCEL)
                return StoreResult::Stop;
            if (answer == IDNO)
                return StoreResult::Next;
            target = i;
        }
    }
    CServerEntry& entry = servers[target];
    // The index is noted before the entry changes, so that ImportAccounts can restore it if a
    // later account stops the import.
    written.push_back(target);
    // The file reader does not set the name, so it is set here; the registry reader sets it
    // itself. The reset below leaves m_srvIdent alone, which is why this may come first.
    if (fromFile)
        entry.m_srvIdent = *name;
    ResetImportedServer(entry);
    if (fromFile)
        ReadOeAccountFile(account.file, entry);
    else
        ReadOeRegistryAccount(account.key, entry);
    return StoreResult::Next;
}

} // namespace

// Loads the whole file, brings it to one encoding and cuts it at line feeds. A missing, unreadable
// or oversized file gives no lines, which the callers treat as no account.
std::vector<std::string> ReadOeAccountLines(const std::string& path)
{
    std::string bytes;
    const std::int64_t size = GetFileSize(path);
    if (size < 0 || size > kMaxAccountFileBytes || !ReadWholeFile(path, bytes))
        return {};
    std::string text;
    const bool bom = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF
        && static_cast<unsigned char>(bytes[1]) == 0xFE;
    // Without a byte-order mark, UTF-16LE is recognised by its first character: an ASCII one has a
    // zero second byte, as '<' is 3C 00.
    if (bom || (bytes.size() >= 2 && bytes[0] != '\0' && bytes[1] == '\0')) {
        std::u16string wide;
        // Bytes are joined low byte first, so 3C 00 gives 0x003C. The i + 1 test leaves out an odd
        // last byte instead of reading past the end.
        for (std::size_t i = bom ? 2 : 0; i + 1 < bytes.size(); i += 2)
            wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i])
                                                 | static_cast<unsigned char>(bytes[i + 1]) << 8));
        text = Utf16ToCp932(wide);
    } else {
        text = std::move(bytes);
    }
    std::vector<std::string> lines;
    std::size_t pos = 0;
    bool first = true;
    // A line feed at the very end adds no empty line, because pos then equals the size and the
    // loop ends.
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!first)
            lines.push_back(std::move(line));
        first = false;
        pos = end + 1;
    }
    return lines;
}

bool ReadOeAccountName(const std::string& path, std::string& name)
{
    name.clear();
    static constexpr std::string_view kTag = "<Account_Name";
    // The loop does not stop at a match, so a later element replaces an earlier one, even with
    // empty text. The closing tag can't match, as it has a slash after '<'.
    for (const std::string& line : ReadOeAccountLines(path))
        if (const std::size_t at = FindNoCase(line, kTag); at != std::string::npos)
            name = ElementText(line, at + kTag.size());
    return !name.empty();
}

// Reads line by line, one element per line, and looks only at what follows the first '<'. Elements
// that are absent leave their fields unchanged, apart from the two ports set here. The result is
// true once the file gave any line, whether or not an element was recognised.
bool ReadOeAccountFile(const std::string& path, CServerEntry& entry)
{
    entry.m_svrPopPort = 110;
    entry.m_svrSmtpPort = 25;
    const std::vector<std::string> lines = ReadOeAccountLines(path);
    for (const std::string& line : lines) {
        const std::size_t lt = line.find('<');
        if (lt == std::string::npos)
            continue;
        const std::string_view element = std::string_view(line).substr(lt + 1);
        std::size_t after = 0;
        // Compares the start of the element name and, on a match, sets `after` for the text and
        // number lambdas, which are valid only after that. The offset counts in the whole line:
        // <POP3_Port with '<' at 0 gives 0 + 1 + 9 = 10.
        auto is = [&](std::string_view name) {
            if (MatchPrefixNoCase(element, name) == 0)
                return false;
            after = lt + 1 + name.size();
            return true;
        };
        auto text = [&] { return ElementText(line, after); };
        auto number = [&] { return ElementNumber(line, after); };
        if (is("POP3_Server"))
            entry.m_svrPopName = text();
        else if (is("POP3_User_Name"))
            entry.m_svrPopAcc = text();
        else if (is("POP3_Port"))
            entry.m_svrPopPort = static_cast<int>(number());
        else if (is("POP3_Skip_Account")) {
            // The sense is reversed: a skip value of 0 sets bit 0x1. Without the element the bit
            // stays as it was.
            if (number() == 0)
                entry.m_srvFlag |= 0x1;
        } else if (is("SMTP_Display_Name"))
            entry.m_srvName = text();
        else if (is("SMTP_Server"))
            entry.m_svrSmtpName = entry.m_authServer = text();
        else if (is("SMTP_Email_Address"))
            entry.m_srvMail = text();
        else if (is("SMTP_Port"))
            entry.m_svrSmtpPort = entry.m_authPortNo = static_cast<int>(number());
        else if (is("SMTP_Use_Sicily")) {
            const std::uint32_t n = number();
            if (n != 0)
                entry.m_srvFlag |= 0x10;
            if (n == 2)
                entry.m_authKind |= 0x2;
            if (n == 1)
                entry.m_authKind |= 0x1;
        } else if (is("SMTP_User_Name"))
            entry.m_authAcc = text();
        else if (is("SMTP_Reply_To_Email_Address"))
            entry.m_srvReply = text();
        else if (is("Leave_Mail_On_Server")) {
            // Reversed too: bit 0x2 is set when mail is not to be left on the server.
            if (number() == 0)
                entry.m_srvFlag |= 0x2;
        } else if (is("Remove_When_Deleted")) {
            if (number() != 0)
                entry.m_srvFlag |= 0x100;
        } else if (is("Remove_When_Expired")) {
            if (number() != 0)
                entry.m_srvFlag |= 0x8;
        } else if (is("Expire_Day"))
            entry.m_svrDelDay = static_cast<int>(number());
    }
    return !lines.empty();
}

std::vector<ImportableAccount> ListOeAccountFiles(const std::string& folder)
{
    std::vector<ImportableAccount> accounts;
    std::vector<std::string> names;
    if (folder.empty() || !ListDirectory(folder, names, ListFilter::FilesOnly, "*.oeaccount"))
        return accounts;
    // Directory order is not relied on. Sorting makes the choice of the first file in
    // ImportMailAccounts repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& file : names) {
        const std::string path = JoinPath(folder, file);
        std::string name;
        if (ReadOeAccountName(path, name))
            accounts.push_back({false, name, name, path});
    }
    return accounts;
}

std::vector<ImportableAccount> ListOeRegistryAccounts()
{
    std::vector<ImportableAccount> accounts;
    const std::string defaultId = GetDefaultMailAccountId();
    CRegKey2 parent;
    if (parent.Open(HKEY_CURRENT_USER, kOeAccountsKey) != 0)
        return accounts;
    // Enumeration ends at the first empty subkey name. A subkey that can't be opened is passed
    // over, not taken as the end.
    for (int i = 0;; ++i) {
        const std::string sub = parent.EnumSubKey(i);
        if (sub.empty())
            break;
        CRegKey2 key;
        if (key.Open(HKEY_CURRENT_USER, std::string(kOeAccountsKey) + "\\" + sub) != 0)
            continue;
        // A missing value is nullopt, which is not equal to 3, so such an account is left out as
        // well.
        if (QueryNumber(key, "Connection Type") != 3u)
            continue;
        // The empty file field marks this as a registry account for StoreAccount, which then uses
        // the subkey name to open it.
        accounts.push_back({sub == defaultId, QueryText(key, "Account Name").value_or(""), sub, {}});
    }
    return accounts;
}

// Leaves m_srvIdent alone, since StoreAccount may already have set it. m_typedPass is cleared too,
// though neither reader fills it, so nothing typed for the replaced account stays behind.
void ResetImportedServer(CServerEntry& entry)
{
    entry.m_srvFlag = 0;
    entry.m_authKind = 0;
    entry.m_svrDelDay = 1;
    entry.m_srvSignNo = 0;
    entry.m_svrPopPort = 110;
    entry.m_svrSmtpPort = 25;
    entry.m_authPortNo = 25;
    entry.m_svrPopAcc.clear();
    entry.m_srvName.clear();
    entry.m_srvMail.clear();
    entry.m_srvReply.clear();
    entry.m_svrSmtpName.clear();
    entry.m_authServer.clear();
    entry.m_authAcc.clear();
    entry.m_typedPass.clear();
}

// Copies the values that exist and leaves the other fields alone, so the defaults have to be in
// place beforehand.
bool ReadOeRegistryAccount(const std::string& keyName, CServerEntry& entry)
{
    CRegKey2 key;
    if (key.Open(HKEY_CURRENT_USER, std::string(kOeAccountsKey) + "\\" + keyName) != 0)
        return false;
    auto text = [&](const char* name, std::string& field) {
        if (auto v = QueryText(key, name))
            field = *v;
    };
    auto number = [&](const char* name) { return QueryNumber(key, name); };
    text("Account Name", entry.m_srvIdent);
    text("POP3 Server", entry.m_svrPopName);
    text("POP3 User Name", entry.m_svrPopAcc);
    if (auto n = number("POP3 Port"))
        entry.m_svrPopPort = static_cast<int>(*n);
    if (number("Remove When Deleted").value_or(0) != 0)
        entry.m_srvFlag |= 0x100;
    if (number("Remove When Expired").value_or(0) != 0)
        entry.m_srvFlag |= 0x8;
    if (auto n = number("Expire Days"))
        entry.m_svrDelDay = static_cast<int>(*n);
    // Here a missing value sets nothing, because nullopt is not equal to 0. The two tests above
    // use value_or(0), where a missing value counts as 0 and also sets nothing.
    if (number("Leave Mail On Server") == 0u)
        entry.m_srvFlag |= 0x2;
    if (number("POP3 Skip Account") == 0u)
        entry.m_srvFlag |= 0x1;
    text("SMTP Display Name", entry.m_srvName);
    text("SMTP Email Address", entry.m_srvMail);
    // One server name, and below one port, goes to both the SMTP and the authentication fields, as
    // in the file reader.
    if (auto v = QueryText(key, "SMTP Server"))
        entry.m_svrSmtpName = entry.m_authServer = *v;
    if (auto n = number("SMTP Port"))
        entry.m_svrSmtpPort = entry.m_authPortNo = static_cast<int>(*n);
    text("SMTP Reply To Email Address", entry.m_srvReply);
    text("SMTP User Name", entry.m_authAcc);
    if (auto n = number("SMTP Use Sicily")) {
        if (*n != 0)
            entry.m_srvFlag |= 0x10;
        if (*n == 2)
            entry.m_authKind |= 0x2;
        if (*n == 3)
            entry.m_authKind |= 0x1;
    }
    return true;
}

bool ImportAccounts(ServerTable& servers, const std::vector<ImportableAccount>& checked)
{
    if (checked.empty()) {
        ShowMessage("インポートするアイテムがありません"_sj, MB_ICONQUESTION);
        return false;
    }
    if (ShowMessage(FormatToBuffer("%d 個のチェックされているアイテムをインポートします。"_sj,
                                   static_cast<int>(checked.size())),
                    MB_OKCANCEL | MB_ICONINFORMATION)
        == IDCANCEL)
        return false;
    // The whole table is copied before the first write, since it isn't known yet which entries
    // will be overwritten.
    const ServerTable before = servers;
    std::vector<int> written;
    for (const ImportableAccount& account : checked) {
        if (StoreAccount(servers, account, written) == StoreResult::Stop) {
            // An index can occur twice, for instance when two checked accounts share a name and
            // the second overwrites the first. Both restores then write the same earlier content.
            for (int i : written)
                servers[i] = before[i];
            return false;
        }
    }
    return true;
}

void ImportMailAccounts(ServerTable& servers, int importKind, const std::string& storeFolder)
{
    CServerEntry& entry = servers[0];
    if (importKind == 4) {
        const std::vector<ImportableAccount> files = ListOeAccountFiles(storeFolder);
        if (files.empty())
            return;
        ReadOeAccountFile(files.front().file, entry);
        ReadOeAccountName(files.front().file, entry.m_srvIdent);
        // Must follow the read, which sets bit 0x2 when the file says not to leave mail on the
        // server.
        entry.m_srvFlag &= ~0x2;
        return;
    }
    CRegKey2 key;
    if (key.Open(HKEY_CURRENT_USER, std::string(kOeAccountsKey) + "\\" + GetDefaultMailAccountId()) != 0)
        return;
    if (auto name = QueryText(key, "Account Name"))
        entry.m_srvIdent = *name;
    // A name already in entry 0 also passes this test. With no name at all the other fields stay
    // untouched.
    if (entry.m_srvIdent.empty())
        return;
    auto text = [&](const char* name, std::string& field) {
        if (auto v = QueryText(key, name))
            field = *v;
    };
    text("SMTP Display Name", entry.m_srvName);
    text("SMTP Email Address", entry.m_srvMail);
    text("SMTP Server", entry.m_svrSmtpName);
    text("POP3 Server", entry.m_svrPopName);
    text("POP3 User Name", entry.m_svrPopAcc);
    entry.m_svrPopPort = static_cast<int>(QueryNumber(key, "POP3 Port").value_or(110));
    entry.m_svrSmtpPort = static_cast<int>(QueryNumber(key, "SMTP Port").value_or(25));
    if (QueryNumber(key, "SMTP Use Sicily").value_or(0) != 0)
        entry.m_srvFlag |= 0x10;
    text("SMTP User Name", entry.m_authAcc);
    // Bit 0x2 is cleared and bits 0x200, 0x40, 0x20 and 0x1 are set; the others stay. With 0x12
    // before, the mask leaves 0x10 and the result is 0x271.
    entry.m_srvFlag = (entry.m_srvFlag & ~0x2) | 0x261;
}

} // namespace brl
