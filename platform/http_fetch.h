// Pages over HTTP (libcurl) for the web-directory search: http and https only (redirects too,
// at most 5), certificates verified, bounded in time and size, stoppable from another thread.
#pragma once

#include <atomic>
#include <string>

namespace brl {

inline constexpr long kHttpPageMaxBytes = 10L * 1024 * 1024;

struct HttpFetchOptions {
    std::string agent = "Brelvane Mailer";
    // "host:port"; used when `useProxy` is set and it is not empty. Otherwise the
    // environment's proxy settings (http_proxy, https_proxy, no_proxy) apply.
    std::string proxy;
    bool useProxy = false;
    long connectTimeoutMs = 15000;
    long timeoutMs = 60000;        // the whole transfer
    long maxBytes = kHttpPageMaxBytes;
    std::string method = "GET";
    std::string extraHeaders;      // lines "Name: value\r\n"
    const std::atomic<bool>* stop = nullptr;   // set from elsewhere to end the transfer
};

struct HttpFetchResult {
    bool transferred = false;      // a response came in whole
    int status = -1;               // HTTP status, -1 when none
    std::string statusText;        // reason phrase, or the transfer error
    std::string headers;           // raw response headers of the last response, CR LF separated
    std::string body;
    int errorCode = 0;             // libcurl's error number, 0 when the transfer worked
};

// One request; never throws.
HttpFetchResult HttpRequest(const std::string& url, const HttpFetchOptions& options);

// The page text for status 200; empty for any other status, a refused scheme, a time-out,
// a body over the size bound or a stop.
std::string FetchHttpPage(const std::string& url, const HttpFetchOptions& options);

} // namespace brl
