// An FTP client session over libcurl for the remote address lists: login, listings (MLSD,
// else the Unix and DOS LIST forms), folder checks, downloads, uploads, deletes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct curl_slist;

namespace brl {

struct FtpServer {
    std::string host;        // name or address, without scheme or port
    int port = 21;
    std::string user;        // CP932
    std::string password;    // CP932; goes to libcurl only, never into a URL or a message
};

enum class FtpHostError { kNone, kNotFtp, kInvalid };

// Reads the host setting: "ftp://" optional, ":port" optional. `url` gets "ftp://host[:port]"
// for the status text. kNotFtp for another scheme or no host, kInvalid for blanks, a bad port
// or characters that cannot stand in a host name.
FtpHostError ParseFtpHost(std::string_view setting, FtpServer& server, std::string& url);

// One entry of a listing. `name` is CP932 for display and local paths; `rawName` the bytes
// the server uses.
struct FtpEntry {
    std::string name;
    std::string rawName;
    bool isFolder = false;
    std::int64_t size = -1;
    // The time the server lists; year 0 when the listing gave none (Unix form within a year).
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Parses one line of a MLSD listing or of a LIST listing (Unix "drwxr-xr-x ..." or DOS
// "01-31-24  10:00AM  <DIR>  name"). False for a line of a form it does not know.
bool ParseMlsdLine(std::string_view line, FtpEntry& entry);
bool ParseListLine(std::string_view line, FtpEntry& entry);

// A CP932 name that may become a local file name: a whole text, not empty, not "." or "..",
// and without '/', '\\', NUL, CR or LF.
bool IsSafeRemoteName(std::string_view name);

enum class FtpStatus {
    kOk,
    kLoginDenied,     // the server refused user or password
    kConnectFailed,   // no connection, a time-out or a broken connection
    kNotFound,        // the folder or file is not there, or the server refused the command
    kLocalFile,       // the local file could not be read or written
    kStopped,         // the stop flag was raised
};

class FtpSession {
public:
    explicit FtpSession(FtpServer server);
    ~FtpSession();
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    // Seconds to connect and log in, and how long a transfer may stall.
    void SetTimeouts(long connectSeconds, long stallSeconds);
    // A raised flag ends the running operation with kStopped.
    void SetStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }
    void SetPassword(const std::string& password) { m_server.password = password; }

    // Connects and logs in (kept open for the later operations).
    FtpStatus Connect();
    // Remote paths below are CP932, '/'-separated and taken from the server's root ("lists",
    // "/lists/a.csv"); an empty folder is the root.
    FtpStatus EnterFolder(const std::string& folder);
    FtpStatus List(const std::string& folder, std::vector<FtpEntry>& entries);
    // The local file appears only once the whole file has come; a failure leaves no file.
    FtpStatus Download(const std::string& remotePath, const std::string& localPath, bool text);
    FtpStatus Upload(const std::string& localPath, const std::string& remotePath, bool text);
    FtpStatus DeleteFile(const std::string& path);
    FtpStatus RemoveFolder(const std::string& path);
    FtpStatus MakeFolder(const std::string& path);
    // The server's names are UTF-8 (it said so in FEAT).
    bool Utf8Names() const { return m_utf8; }

private:
    struct Handle;
    curl_slist* TransferType(bool text);
    FtpStatus Perform(const std::string& url, bool listing);
    FtpStatus Command(const std::string& verb, const std::string& path);
    std::string Url(const std::string& path, bool folder) const;
    std::string ToWire(const std::string& path) const;

    FtpServer m_server;
    std::unique_ptr<Handle> m_handle;
    const std::atomic<bool>* m_stop = nullptr;
    long m_connectTimeout = 20;
    long m_stallTimeout = 60;
    bool m_utf8 = false;
    bool m_featAsked = false;
};

} // namespace brl
