// The mail-domain lookup: the system's nslookup asked for the MX record of an address's
// domain, its output read back, and the verified-domain cache okdomain.txt.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace brl {

// Results of CheckDomainMx besides 0 (mail is received) and the syntax kinds 1-7.
inline constexpr int kMxWorkFileInvalid = -1;   // the output file could not be made
inline constexpr int kMxNoDomainName = -2;      // a bracketed address literal: nothing to look up
inline constexpr int kMxNotFound = -3;          // no mail exchanger, or no such domain
inline constexpr int kMxInitFailed = -4;        // the temporary folder cannot be made
inline constexpr int kMxLookupFailed = -5;      // no answer could be had: nslookup missing, its query
                                                // timed out, no server reached, SERVFAIL; says nothing
                                                // of the domain
inline constexpr int kMxLookupNotDone = -6;     // nslookup did not run to its end (killed): whether it
                                                // ever asked is unknown, so not even the server's
                                                // silence is known; the domain may be asked again

// How nslookup is run. The default asks the system's resolver; tests name a server of
// their own on 127.0.0.1 and its port.
struct MxLookupOptions {
    std::string program = "nslookup";
    std::string server;      // empty: the system's resolver
    int port = 0;            // 0: the standard port
    // How long nslookup waits for the answer to its one query. A query that outlives it is
    // nslookup's own time-out (kMxLookupFailed); nslookup itself is killed only when it has
    // not ended well after (kMxLookupNotDone).
    int timeoutMs = 5000;
};

struct MxLookupResult {
    int result = kMxNotFound;
    std::string outputPath;   // the file that holds nslookup's output, when one was made
};

// The domain's mail exchanger as the system's nslookup reports it: the address is checked
// first (a syntax kind or -2 is returned without a run). nslookup runs with an argument
// vector, "-type=MX", one try within the time-out and the domain with a final dot, its output going to a new file of
// mode 0600 in `tempFolder` (made when missing), which the caller removes when done.
MxLookupResult CheckDomainMx(std::string_view address, const std::string& tempFolder,
                             const MxLookupOptions& options = {});

// Reads an nslookup output file for `domain`: 0 when it names a mail exchanger for the
// domain (following canonical names) or the zone's responsible mail address, -5 when it
// says no server gave an answer, else -3. A missing file gives -3.
int ParseNslookupOutput(const std::string& path, std::string_view domain);
// The same over the output text itself.
int ParseNslookupText(std::string_view text, std::string_view domain);

// The text of a lookup result for the error list (CP932): the domain-level results and the
// syntax kinds; empty for 0 and -4.
std::string GetDomainCheckErrorText(int result);

// The domains that once answered an MX lookup (okdomain.txt), in the order they were
// added. The domain-check worker adds while the UI thread looks up and saves.
class OkDomainCache {
public:
    // Whether the domain is known (exact, case-sensitive comparison).
    bool Contains(std::string_view domain) const;
    // Adds the domain when it is not known yet (the cache is then changed).
    void Add(std::string_view domain);
    // Replaces the cache with the lines of the file (a missing file empties it); lines are
    // cut at 259 bytes. Clears the changed flag.
    void Load(const std::string& path);
    // Writes the file (a temporary file renamed over it) when the cache changed. False when
    // the write failed; the changed flag then stays set.
    bool SaveIfChanged(const std::string& path);
    bool IsChanged() const;
    std::vector<std::string> Domains() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_domains;
    std::unordered_set<std::string> m_index;
    bool m_changed = false;
};

} // namespace brl
