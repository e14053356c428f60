// HTTP requests with a completion callback, and the fetcher that keeps its pages.
#include "webdir/tolk_http_request.h"

#include "core/sjis.h"
#include "webdir/page_scrape.h"

namespace brl {

// Runs one HTTP request at a time, on the calling thread or on a reader thread, and passes its
// result on through fields guarded by m_mutex. Send clears the last answer and calls Perform,
// which copies its inputs under the lock, transfers without it and stores the answer before
// SetState reports the end. The request and its headers therefore have to be set before Send. The
// destructor joins the reader, since that thread uses this object and destroying a joinable
// std::thread ends the program. The page fetcher at the end takes no lock.
CTolkHttpRequest::~CTolkHttpRequest()
{
    if (m_reader.joinable())
        m_reader.join();
}

void CTolkHttpRequest::SetCallback(Callback callback, void* user)
{
    std::lock_guard lock(m_mutex);
    m_callback = std::move(callback);
    m_user = user;
}

void CTolkHttpRequest::SetRequest(const std::string& verb, const std::string& url, bool async)
{
    std::lock_guard lock(m_mutex);
    m_verb = verb;
    m_url = url;
    m_async = async;
}

void CTolkHttpRequest::AddHeader(const std::string& name, const std::string& value)
{
    std::lock_guard lock(m_mutex);
    m_extraHeaders += name + ": " + value + "\r\n";
}

// The callback is copied under the lock and called after its release, because the getters it may
// call lock the same non-recursive mutex. It runs on the reader thread, so it must not call Send
// or Reset, which join that thread.
int CTolkHttpRequest::SetState(int state)
{
    Callback callback;
    void* user = nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_state = state;
        if (m_async && m_callback) {
            callback = m_callback;
            user = m_user;
        }
    }
    return callback ? callback(*this, user) : 0;
}

int CTolkHttpRequest::SetError(int code, const std::string& message)
{
    {
        // Code and text are stored before the state changes, so a callback that sees kIdle already
        // finds the reason.
        std::lock_guard lock(m_mutex);
        m_status = code;
        m_statusText = message;
    }
    return SetState(kIdle);
}

void CTolkHttpRequest::Perform()
{
    HttpFetchOptions options;
    std::string url;
    {
        std::lock_guard lock(m_mutex);
        options = m_options;
        options.agent = "CTolkHttpRequest";
        options.method = m_verb;
        options.extraHeaders = m_extraHeaders;
        url = m_url;
    }
    // The scheme must not be empty: "host/a" and "://host" both end here with status -1, before
    // any transfer is tried.
    if (url.find("://") == std::string::npos || url.find("://") == 0) {
        SetError(-1, "Couldn't crack URL '" + url + "'");
        return;
    }
    HttpFetchResult r = HttpRequest(url, options);
    if (!r.transferred) {
        if (r.status < 0) {
            SetError(r.errorCode, "CTolkHttpRequest: InternetConnect) failed, couldn't open URL '" + url + "'");
        } else {
            SetError(r.errorCode, "CTolkHttpRequest: request for '" + url + "' complete, but with error "
                                      + NumberToText(r.errorCode, 10));
        }
        return;
    }
    {
        // Any transferred answer counts as complete, whatever its HTTP status; callers have to
        // look at GetStatusCode themselves.
        std::lock_guard lock(m_mutex);
        m_status = r.status;
        m_statusText = r.statusText;
        m_headers = std::move(r.headers);
        m_body = std::move(r.body);
    }
    SetState(kComplete);
}

void CTolkHttpRequest::Send()
{
    if (m_reader.joinable())
        m_reader.join();
    bool async;
    {
        std::lock_guard lock(m_mutex);
        async = m_async;
        m_body.clear();
        m_headers.clear();
        m_status = -1;
        m_statusText.clear();
    }
    if (!async) {
        Perform();
        return;
    }
    {
        // Set before the thread starts, so that it cannot overwrite the reader's later states.
        // Neither this state nor kReceiving goes through SetState, so the callback is not called
        // for them.
        std::lock_guard lock(m_mutex);
        m_state = kSent;
    }
    m_reader = std::thread([this] {
        {
            std::lock_guard lock(m_mutex);
            m_state = kReceiving;
        }
        Perform();
    });
}

void CTolkHttpRequest::Reset()
{
    // The join comes before the lock, since the reader needs the mutex to finish.
    if (m_reader.joinable())
        m_reader.join();
    std::lock_guard lock(m_mutex);
    m_state = kIdle;
}

int CTolkHttpRequest::GetState() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

int CTolkHttpRequest::GetStatusCode() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

std::string CTolkHttpRequest::GetBody() const
{
    std::lock_guard lock(m_mutex);
    return m_body;
}

std::string CTolkHttpRequest::GetStatusText() const
{
    std::lock_guard lock(m_mutex);
    return m_statusText;
}

std::string CTolkHttpRequest::GetHeaders() const
{
    std::lock_guard lock(m_mutex);
    return m_headers;
}

std::string CTolkHttpRequest::GetHeader(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    const std::string key = name + ":";
    std::size_t pos = 0;
    while (pos < m_headers.size()) {
        std::size_t eol = m_headers.find("\r\n", pos);
        // A last line without a line break still counts; pos then passes the end and the loop
        // stops.
        if (eol == std::string::npos)
            eol = m_headers.size();
        const std::string_view line(m_headers.data() + pos, eol - pos);
        if (MatchPrefixNoCase(line, key)) {
            std::string_view value = line.substr(key.size());
            while (!value.empty() && value.front() == ' ')
                value.remove_prefix(1);
            while (!value.empty() && value.back() == ' ')
                value.remove_suffix(1);
            return std::string(value);
        }
        pos = eol + 2;
    }
    return {};
}

std::string NumberToText(long long value, int base)
{
    if (base < 2 || base > 16)
        return {};
    static constexpr char kDigits[] = "0123456789abcdef";
    const bool negative = value < 0 && base == 10;
    // Negating as unsigned keeps the smallest long long from overflowing.
    unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    // Negative values in other bases show their low 32 bits: -1 in base 16 gives "ffffffff".
    if (!negative && value < 0)
        v = static_cast<unsigned long long>(value) & 0xFFFFFFFFULL;
    std::string out;
    do {
        out.insert(out.begin(), kDigits[v % base]);
        v /= base;
    } while (v);
    return negative ? "-" + out : out;
}

void CachedPageFetcher::OpenSession(int mode)
{
    m_open = mode == 1;
    m_options.agent = "Mardolin";
    // The proxy is copied here, so a later SetProxy takes effect with the next OpenSession.
    m_options.useProxy = m_useProxy;
    m_options.proxy = m_proxy;
}

void CachedPageFetcher::SetProxy(bool use, const std::string& proxy)
{
    m_useProxy = use;
    m_proxy = proxy;
}

std::string CachedPageFetcher::FetchCached(const std::string& url)
{
    // The lookup comes before the session test, so kept pages are served even while it is closed.
    for (std::size_t i = 0; i < m_urls.size(); ++i)
        if (m_urls[i] == url)
            return m_pages[i];
    if (!m_open)
        return {};
    HttpFetchResult r = HttpRequest(url, m_options);
    if (!r.transferred)
        return {};
    std::string page = r.status == 200 ? ReadPageText(r.body, AnswerContentType(r.headers)).text : std::string();
    m_urls.push_back(url);
    m_pages.push_back(page);
    return page;
}

} // namespace brl
