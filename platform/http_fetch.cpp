// Pages over HTTP for the web-directory search.
#include "platform/http_fetch.h"

#include <curl/curl.h>

#include <mutex>

namespace brl {
namespace {

// Performs one HTTP request per call with a fresh libcurl handle and keeps body and headers in
// memory. HttpRequest turns the options into libcurl settings, and the callbacks fill the result
// through a Transfer that also carries the size limit. FetchHttpPage reduces the outcome to the
// body of a 200 response.
struct Transfer {
    std::string* body;
    std::string* headers;
    long maxBytes;
    bool tooLarge = false;
};

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // The block is refused as a whole before it is stored, so body never grows past maxBytes.
    // Returning 0 makes libcurl fail the transfer, and tooLarge tells that case from other write
    // errors.
    if (static_cast<long>(t->body->size() + n) > t->maxBytes) {
        t->tooLarge = true;
        return 0;
    }
    t->body->append(data, n);
    return n;
}

std::size_t WriteHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    // A new status line starts the headers of the next response of a redirect.
    if (line.starts_with("HTTP/"))
        t->headers->clear();
    t->headers->append(line);
    return n;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* stop = static_cast<const std::atomic<bool>*>(user);
    return stop && stop->load() ? 1 : 0;
}

void GlobalInit()
{
    // Several threads may make their first request at once; call_once lets one run the global
    // setup while the others wait for it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string ReasonPhrase(const std::string& headers)
{
    // "HTTP/1.1 200 OK\r\n" -> "OK"
    const std::size_t eol = headers.find("\r\n");
    const std::string first = headers.substr(0, eol);
    std::size_t sp = first.find(' ');
    if (sp == std::string::npos)
        return {};
    // The phrase follows the second blank and may hold blanks itself, as in "Not Found". A status
    // line without a phrase, such as "HTTP/2 200", gives an empty text.
    sp = first.find(' ', sp + 1);
    return sp == std::string::npos ? std::string() : first.substr(sp + 1);
}

} // namespace

HttpFetchResult HttpRequest(const std::string& url, const HttpFetchOptions& options)
{
    GlobalInit();
    HttpFetchResult result;
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.errorCode = CURLE_FAILED_INIT;
        result.statusText = "libcurl could not start";
        return result;
    }
    Transfer t{&result.body, &result.headers, options.maxBytes};
    curl_slist* headers = nullptr;
    std::size_t pos = 0;
    while (pos < options.extraHeaders.size()) {
        std::size_t eol = options.extraHeaders.find("\r\n", pos);
        if (eol == std::string::npos)
            eol = options.extraHeaders.size();
        // Blank lines are skipped. The last line needs no line end: eol is then the length of the
        // text, and pos moves past it and ends the loop.
        if (eol > pos)
            headers = curl_slist_append(headers, options.extraHeaders.substr(pos, eol - pos).c_str());
        pos = eol + 2;
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options.agent.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.timeoutMs);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Turns down a response whose announced length is over the limit before the body comes;
    // WriteBody catches one that announces no length.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    if (options.useProxy && !options.proxy.empty())
        curl_easy_setopt(curl, CURLOPT_PROXY, options.proxy.c_str());
    if (options.method == "HEAD")
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    else if (options.method != "GET")
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, options.method.c_str());
    if (headers)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, WriteHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    if (options.stop) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(options.stop));
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    const CURLcode rc = curl_easy_perform(curl);
    long status = -1;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    result.errorCode = rc;
    if (rc == CURLE_OK && !t.tooLarge) {
        // Means that a response arrived whole, whatever its code: a 404 is transferred too.
        result.transferred = true;
        result.status = static_cast<int>(status);
        result.statusText = ReasonPhrase(result.headers);
    } else {
        // An oversized page can still carry status 200, so callers have to look at transferred
        // first. With no response at all libcurl reports 0, which becomes -1.
        result.status = status > 0 ? static_cast<int>(status) : -1;
        result.statusText = t.tooLarge ? "response too large" : curl_easy_strerror(rc);
        // A partial body is dropped so that it cannot pass for a complete page.
        result.body.clear();
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

// An empty result stands for a failure, another status or an empty page alike; a caller that must
// tell them apart needs HttpRequest.
std::string FetchHttpPage(const std::string& url, const HttpFetchOptions& options)
{
    HttpFetchResult r = HttpRequest(url, options);
    if (!r.transferred || r.status != 200)
        return {};
    return std::move(r.body);
}

} // namespace brl
