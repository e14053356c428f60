// Address lists kept on an FTP server.
#include "addrlist/ftp_remote.h"

#include "core/file_helpers.h"
#include "core/sjis.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace brl {

namespace {

// The cast to unsigned char is needed: CP932 lead bytes are negative where char is signed, and
// std::tolower is undefined for negative values other than EOF. The result serves only for
// comparing.
std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

FtpConnectResult ConnectRemote(const FtpRemoteAccess& access, std::unique_ptr<FtpSession>& session,
                               std::string& url, const std::atomic<bool>* stop)
{
    const FtpRemoteSettings settings = access.settings ? access.settings() : FtpRemoteSettings{};
    FtpServer server;
    url = settings.host.rfind("ftp://", 0) == 0 ? settings.host : "ftp://" + settings.host;
    switch (ParseFtpHost(settings.host, server, url)) {
    case FtpHostError::kNotFtp: return FtpConnectResult::kNotFtp;
    case FtpHostError::kInvalid: return FtpConnectResult::kInvalidUrl;
    case FtpHostError::kNone: break;
    }
    server.user = settings.account;
    server.password = settings.password;
    session = std::make_unique<FtpSession>(server);
    session->SetTimeouts(access.connectTimeout, access.stallTimeout);
    session->SetStopFlag(stop);
    bool prompted = false;
    FtpPasswordAnswer answer;
    for (;;) {
        const FtpStatus status = session->Connect();
        if (status == FtpStatus::kOk)
            break;
        // Only a refused login is worth a password; a dead server is not asked about.
        if (status != FtpStatus::kLoginDenied || !access.askPassword) {
            // Resetting leaves no half-open session behind: CFolderFind::FindFile takes a non-null
            // pointer as connected and would not try to connect again.
            session.reset();
            return FtpConnectResult::kFailed;
        }
        do {
            answer = access.askPassword(server.host);
        } while (answer.ok && answer.password.empty());
        if (!answer.ok) {
            session.reset();
            return FtpConnectResult::kFailed;
        }
        prompted = true;
        // The same session tries again with the new password; another refusal comes back round to
        // the prompt, with no limit on the number of tries.
        session->SetPassword(answer.password);
    }
    // Reached only after Connect succeeded, so a mistyped password is never passed on, nor is a
    // stored one that worked without a prompt.
    if (prompted && access.keepPassword)
        access.keepPassword(answer.password, answer.save);
    return FtpConnectResult::kOk;
}

void ToFtpPathSeparators(std::string& text)
{
    text = BackslashesToSlashes(text);
}

bool IsTextTransferFile(std::string_view fileName)
{
    const std::size_t dot = fileName.rfind('.');
    // A dot before a '/' belongs to a folder: "lists.d/readme" has no extension and is not moved
    // as text.
    if (dot == std::string_view::npos || fileName.find('/', dot) != std::string_view::npos)
        return false;
    static const char* const kText[] = {"eml", "csv", "vcf", "contact", "cgi", "pl", "htm", "html",
                                        "txt", "h",   "css", "c",   "js",      "cpp", "inf"};
    const std::string ext = Lower(fileName.substr(dot + 1));
    for (const char* t : kText) {
        if (ext == t)
            return true;
    }
    return false;
}

bool IsFtpListPath(std::string_view path)
{
    return path.size() >= 6 && Lower(path.substr(0, 6)) == "ftp://";
}

void SplitFtpListPath(std::string_view path, std::string& folder, std::string& name)
{
    folder.clear();
    name.clear();
    std::string p(path);
    ToFtpPathSeparators(p);
    const std::size_t slash = p.rfind('/');
    if (slash == std::string::npos) {
        name = p;
        return;
    }
    name = p.substr(slash + 1);
    if (slash > 6)
        folder = p.substr(6, slash - 6);
}

std::string MakeFtpListPath(std::string_view current, std::string_view name)
{
    // A folder written from the root ("/lists") gives "ftp:/" + "/lists" = "ftp://lists".
    if (!current.empty() && current.front() == '/')
        return "ftp:/" + std::string(current) + "/" + std::string(name);
    if (!current.empty())
        return "ftp://" + std::string(current) + "/" + std::string(name);
    return "ftp://" + std::string(name);
}

std::string FtpParentFolder(std::string_view folder)
{
    std::string f(folder);
    // Trailing slashes go first; otherwise "a/b/" would give "a/b", the same folder, instead of
    // "a".
    while (!f.empty() && f.back() == '/')
        f.pop_back();
    const std::size_t slash = f.rfind('/');
    if (slash == std::string::npos)
        return {};
    f.resize(slash);
    return f;
}

std::string FtpEntryTimeText(const FtpEntry& entry)
{
    return Format("%02d月%02d日 %02d時%02d分%02d秒"_sj, entry.month, entry.day, entry.hour, entry.minute,
                  entry.second);
}

bool DownloadFtpListFile(const FtpRemoteAccess& access, std::string_view path, const std::string& localPath)
{
    std::string folder, name;
    SplitFtpListPath(path, folder, name);
    // Checked before connecting, so a path without a usable name costs no connection and no
    // password prompt.
    if (!IsSafeRemoteName(name) || localPath.empty())
        return false;
    std::unique_ptr<FtpSession> session;
    std::string url;
    if (ConnectRemote(access, session, url) != FtpConnectResult::kOk)
        return false;
    if (session->EnterFolder(folder) != FtpStatus::kOk)
        return false;
    const std::string remote = folder.empty() ? name : folder + "/" + name;
    return session->Download(remote, localPath, IsTextTransferFile(name)) == FtpStatus::kOk;
}

// ---- CFolderFind -------------------------------------------------------------------------------

CFolderFind::CFolderFind(FtpRemoteAccess access, std::string tempParent)
    : m_access(std::move(access)), m_tempParent(std::move(tempParent))
{
}

CFolderFind::~CFolderFind()
{
    // Only the finder's own folder goes: other files of the temporary folder are not ours.
    if (!m_tempFolder.empty())
        RemoveDirectoryTree(m_tempFolder, m_tempParent);
}

// Collects the matches up front, folders included, and returns their number; FindNextFile and the
// getters then read m_entries without listing again. FtpMode must not change during the walk,
// since GetLocalFilePath tests it again.
int CFolderFind::FindFile(const std::string& pattern)
{
    m_entries.clear();
    m_next = 0;
    std::string path = pattern;
    std::string wildcard;
    if (!FtpMode) {
        const std::size_t slash = path.rfind('/');
        m_folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
        wildcard = slash == std::string::npos ? path : path.substr(slash + 1);
        std::vector<std::string> names;
        if (!ListDirectory(m_folder, names, ListFilter::All, wildcard))
            return 0;
        for (std::string& n : names) {
            // Asked before the name is moved out of n. The brl:: is needed because the member
            // function IsDirectory hides the free one here.
            const bool folder = brl::IsDirectory(JoinPath(m_folder, n));
            m_entries.push_back({std::move(n), folder});
        }
        return static_cast<int>(m_entries.size());
    }
    ToFtpPathSeparators(path);
    SplitFtpListPath(path, m_folder, wildcard);
    if (!m_session) {
        std::string url;
        if (ConnectRemote(m_access, m_session, url) != FtpConnectResult::kOk)
            return -1;
    }
    if (m_session->EnterFolder({}) != FtpStatus::kOk)
        return -1;
    std::vector<FtpEntry> listed;
    // A folder that is not there leaves the search at the server's root.
    if (m_session->List(m_folder, listed) == FtpStatus::kNotFound) {
        // GetLocalFilePath builds the remote path from m_folder, so it has to name the folder
        // actually listed.
        m_folder.clear();
        m_session->List({}, listed);
    }
    for (FtpEntry& e : listed) {
        if (MatchWildcard(wildcard, e.name))
            m_entries.push_back({std::move(e.name), e.isFolder});
    }
    // In name order, as a local folder is walked.
    std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return static_cast<int>(m_entries.size());
}

// m_next counts the entries stepped to, and the getters read entry m_next - 1; before the first
// call they answer empty or false. With three entries the calls return true, true, false, and the
// third entry is current after that false, so a loop must handle the entry before it tests the
// result. Further calls stay on the last entry.
bool CFolderFind::FindNextFile()
{
    if (m_next < static_cast<int>(m_entries.size()))
        ++m_next;
    return m_next < static_cast<int>(m_entries.size());
}

bool CFolderFind::IsDots() const
{
    const std::string name = GetFileName();
    return name == "." || name == "..";
}

bool CFolderFind::IsDirectory() const
{
    return m_next > 0 && m_entries[static_cast<std::size_t>(m_next - 1)].folder;
}

std::string CFolderFind::GetFileName() const
{
    return m_next > 0 ? m_entries[static_cast<std::size_t>(m_next - 1)].name : std::string();
}

// Each call in FTP mode downloads again: two calls for the same entry yield two files, the second
// under a numbered name.
std::string CFolderFind::GetLocalFilePath()
{
    const std::string name = GetFileName();
    if (name.empty())
        return {};
    if (!FtpMode)
        return JoinPath(m_folder, name);
    if (!m_session || !IsSafeRemoteName(name))
        return {};
    if (m_tempFolder.empty()) {
        const std::string parent = m_tempParent.empty() ? GetTempFolder() : m_tempParent;
        // Kept in the member because the destructor hands m_tempParent to RemoveDirectoryTree
        // along with the folder made under it.
        if (m_tempParent.empty())
            m_tempParent = parent;
        // A folder of this finder's own: finders run side by side (two lists loading), and each
        // removes its folder as a whole when done.
        if (!CreateDirectories(parent) || !CreateUniqueDirectory(parent, "ftpfind", m_tempFolder))
            return {};
    }
    std::string local = JoinPath(m_tempFolder, name);
    if (PathExists(local)) {
        // The number goes before the last dot: "a.b.vcf" becomes "a.b0.vcf", and "readme" becomes
        // "readme0". The extension stays, so the renaming does not alter the choice of transfer
        // mode below.
        const std::size_t dot = name.rfind('.');
        const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
        const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
        for (int n = 0;; ++n) {
            local = JoinPath(m_tempFolder, stem + std::to_string(n) + (dot == std::string::npos ? "" : "." + ext));
            if (!PathExists(local))
                break;
        }
    }
    const std::string remote = m_folder.empty() ? name : m_folder + "/" + name;
    if (m_session->Download(remote, local, IsTextTransferFile(local)) != FtpStatus::kOk)
        return {};
    return local;
}

} // namespace brl
