// The mail-domain lookup through the system's nslookup, and the verified-domain cache.
#include "addrlist/domain_lookup.h"

#include "addrlist/address_check.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "core/sjis.h"
#include "platform/sjis_literal.h"

#include <algorithm>

namespace brl {

namespace {

constexpr std::size_t kMaxOutputBytes = 1 << 20;   // nslookup never says more for one name
constexpr std::size_t kMaxOutputLine = 519;
constexpr std::size_t kMaxCacheLine = 259;

std::string_view TrimBlanks(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The name without one final dot: nslookup prints names without it, aliases with it.
std::string_view WithoutFinalDot(std::string_view name)
{
    if (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    return name;
}

// Lines of nslookup that say the lookup itself failed, not that the domain has no mail.
bool SaysLookupFailed(std::string_view line)
{
    for (std::string_view marker : {"no servers could be reached", "SERVFAIL", "REFUSED", "connection timed out",
                                    "communications error"}) {
        // utf-8: the lookup tool reports in ASCII, or in UTF-8 in the system's language.
        if (line.find(marker) != std::string_view::npos)
            return true;
    }
    return false;
}

} // namespace

int ParseNslookupText(std::string_view text, std::string_view domain)
{
    std::string name(WithoutFinalDot(domain));
    bool failed = false, noSuchDomain = false, responsibleMail = false;
    while (!text.empty()) {
        std::size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.size() > kMaxOutputLine)
            line = line.substr(0, kMaxOutputLine);

        if (MatchPrefixNoCase(line, name) != 0 && line.size() > name.size()
            && (line[name.size()] == ' ' || line[name.size()] == '\t')) {
            const std::string_view rest = TrimBlanks(line.substr(name.size() + 1));
            if (MatchPrefixNoCase(rest, "MX preference") != 0 || MatchPrefixNoCase(rest, "mail exchanger =") != 0)
                return 0;
            if (MatchPrefixNoCase(rest, "canonical name =") != 0) {
                name = std::string(WithoutFinalDot(TrimBlanks(rest.substr(16))));
                continue;
            }
        }
        const std::string_view trimmed = TrimBlanks(line);
        if (MatchPrefixNoCase(trimmed, "responsible mail addr") != 0 || MatchPrefixNoCase(trimmed, "mail addr =") != 0)
            responsibleMail = true;
        // utf-8: the lookup tool reports in ASCII, or in UTF-8 in the system's language.
        if (line.find("NXDOMAIN") != std::string_view::npos)
            noSuchDomain = true;
        else if (SaysLookupFailed(line))
            failed = true;
    }
    // The zone of an unknown name carries a responsible address too: it says nothing then.
    if (responsibleMail && !noSuchDomain)
        return 0;
    if (failed && !noSuchDomain)
        return kMxLookupFailed;
    return kMxNotFound;
}

int ParseNslookupOutput(const std::string& path, std::string_view domain)
{
    std::string text;
    if (!ReadWholeFile(path, text))
        return kMxNotFound;
    if (text.size() > kMaxOutputBytes)
        text.resize(kMaxOutputBytes);
    return ParseNslookupText(text, domain);
}

MxLookupResult CheckDomainMx(std::string_view address, const std::string& tempFolder, const MxLookupOptions& options)
{
    MxLookupResult out;
    std::string domain;
    if (const int kind = CheckAddressSyntaxWithDomain(address, domain); kind != kAddressValid) {
        out.result = kind;
        return out;
    }
    if (domain.empty()) {
        out.result = kMxNoDomainName;
        return out;
    }
    if (!IsDirectory(tempFolder) && !CreateDirectories(tempFolder)) {
        out.result = kMxInitFailed;
        return out;
    }
    std::string path;
    if (!CreateUniqueFile(tempFolder, "nslook_", ".txt", path)) {
        out.result = kMxWorkFileInvalid;
        return out;
    }
    out.outputPath = path;

    // The syntax check let only letters, digits, '.' and '-' through, never a leading '-':
    // the domain cannot be taken for an option.
    const std::string name(WithoutFinalDot(domain));
    // nslookup times its query out itself, in whole seconds, and says so in its output: that
    // is the server's silence for this domain. The kill below is only for an nslookup that
    // never got that far (a machine too busy to run it, a hung process).
    const int querySeconds = std::max(1, (options.timeoutMs + 999) / 1000);
    std::vector<std::string> argv{options.program, "-type=MX", "-timeout=" + std::to_string(querySeconds), "-retry=1"};
    if (options.port > 0)
        argv.push_back("-port=" + std::to_string(options.port));
    argv.push_back(name + ".");
    if (!options.server.empty())
        argv.push_back(options.server);
    const int killAfterMs = querySeconds * 1000 + std::max(querySeconds * 1000, 3000);
    const ProgramResult run = RunProgramToFile(argv, path, killAfterMs);
    if (run.run != ProgramRun::Exited) {
        out.result = run.run == ProgramRun::TimedOut ? kMxLookupNotDone : kMxLookupFailed;
        return out;
    }
    out.result = ParseNslookupOutput(path, name);
    return out;
}

std::string GetDomainCheckErrorText(int result)
{
    switch (result) {
    case kMxNoDomainName: return "ドメイン名（メールアドレス）が不正です"_sj;
    case kMxNotFound: return "ドメイン名が解決できませんでした"_sj;
    case kMxLookupFailed:
    case kMxLookupNotDone: return "ドメイン名を検査できませんでした"_sj;
    default: return GetAddressErrorText(result);
    }
}

bool OkDomainCache::Contains(std::string_view domain) const
{
    std::lock_guard lock(m_mutex);
    return m_index.count(std::string(domain)) != 0;
}

void OkDomainCache::Add(std::string_view domain)
{
    std::lock_guard lock(m_mutex);
    if (m_index.insert(std::string(domain)).second) {
        m_domains.emplace_back(domain);
        m_changed = true;
    }
}

void OkDomainCache::Load(const std::string& path)
{
    std::string text;
    std::vector<std::string> domains;
    if (ReadWholeFile(path, text)) {
        std::string_view rest = text;
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
            line = line.substr(0, std::min(line.find('\r'), kMaxCacheLine));
            domains.emplace_back(line);
        }
    }
    std::lock_guard lock(m_mutex);
    m_domains = std::move(domains);
    m_index = std::unordered_set<std::string>(m_domains.begin(), m_domains.end());
    m_changed = false;
}

bool OkDomainCache::SaveIfChanged(const std::string& path)
{
    std::string text;
    {
        std::lock_guard lock(m_mutex);
        if (!m_changed)
            return true;
        for (const std::string& d : m_domains) {
            text += d;
            text += "\r\n";
        }
        m_changed = false;
    }
    if (WriteFileAtomic(path, text))
        return true;
    std::lock_guard lock(m_mutex);
    m_changed = true;
    return false;
}

bool OkDomainCache::IsChanged() const
{
    std::lock_guard lock(m_mutex);
    return m_changed;
}

std::vector<std::string> OkDomainCache::Domains() const
{
    std::lock_guard lock(m_mutex);
    return m_domains;
}

} // namespace brl
