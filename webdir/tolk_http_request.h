// A self-contained HTTP request, run at once or on a reader thread of its own with a
// completion callback; and a page fetcher that keeps every page it fetched.
#pragma once

#include "platform/http_fetch.h"

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brl {

class CTolkHttpRequest {
public:
    // States: 0 idle or failed, 2 sent asynchronously, 3 receiving, 4 complete.
    enum { kIdle = 0, kSent = 2, kReceiving = 3, kComplete = 4 };
    using Callback = std::function<int(CTolkHttpRequest&, void* user)>;

    CTolkHttpRequest() = default;
    virtual ~CTolkHttpRequest();
    CTolkHttpRequest(const CTolkHttpRequest&) = delete;
    CTolkHttpRequest& operator=(const CTolkHttpRequest&) = delete;

    void SetCallback(Callback callback, void* user);
    void SetRequest(const std::string& verb, const std::string& url, bool async);
    void AddHeader(const std::string& name, const std::string& value);
    // Synchronous: returns when the response is in (state 4) or the request failed (state 0).
    // Asynchronous: state 2 and the callback once the state becomes 4 or 0.
    void Send();
    // Waits for a reader thread and sets the state 0.
    void Reset();

    int GetState() const;
    int GetStatusCode() const;
    std::string GetBody() const;
    std::string GetStatusText() const;
    std::string GetHeaders() const;
    // The value of a response header (text after "name:" up to the line end, blanks cut).
    std::string GetHeader(const std::string& name) const;

    // Stores the state, then calls the callback (outside the lock) for an asynchronous
    // request; the callback's result or 0.
    int SetState(int state);
    int SetError(int code, const std::string& message);

    // Options of the transfer (time-outs, proxy); the agent is "CTolkHttpRequest".
    HttpFetchOptions& Options() { return m_options; }

private:
    void Perform();

    mutable std::mutex m_mutex;
    Callback m_callback;
    void* m_user = nullptr;
    int m_state = kIdle;
    std::string m_body;
    int m_status = -1;
    std::string m_statusText;
    std::string m_verb = "GET";
    std::string m_url;
    bool m_async = false;
    std::string m_extraHeaders;
    std::string m_headers;
    HttpFetchOptions m_options;
    std::thread m_reader;
};

// Digits of `value` in `base` (2 to 16, "0123456789abcdef"), "-" before negative decimals.
std::string NumberToText(long long value, int base);

class CachedPageFetcher {
public:
    // Mode 1 opens the session (agent "Mardolin", the proxy when set), 0 closes it.
    void OpenSession(int mode);
    void SetProxy(bool use, const std::string& proxy);
    // The page of the URL: from the pages fetched before (exact URL), else fetched (status
    // 200 only), read by ReadPageText and kept. A failure gives empty and keeps nothing.
    std::string FetchCached(const std::string& url);
    HttpFetchOptions& Options() { return m_options; }

private:
    std::vector<std::string> m_urls;
    std::vector<std::string> m_pages;
    bool m_open = false;
    bool m_useProxy = false;
    std::string m_proxy;
    HttpFetchOptions m_options;
};

} // namespace brl
