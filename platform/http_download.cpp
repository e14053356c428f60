// Downloads of one URL into a file.
#include "platform/http_download.h"

#include "platform/fs.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace brl {
namespace {

// Fetches one URL with a libcurl handle made for that call and streams the body into a temporary
// file beside the target. The file is flushed, synced and closed before it is renamed into place,
// and a failure along the way removes it.
std::size_t WriteBlock(char* data, std::size_t size, std::size_t count, void* file)
{
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

} // namespace

bool DownloadUrlToFile(const std::string& url, const std::string& path)
{
    static std::atomic<unsigned> counter{0};
    const std::string temp = path + ".part" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    std::FILE* file = std::fopen(ToSystemPath(temp).c_str(), "wbx");
    if (!file)
        return false;
    CURL* curl = curl_easy_init();
    bool ok = false;
    if (curl) {
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        // Without this a 404 would count as success and its error page would be saved as the file.
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBlock);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
        ok = curl_easy_perform(curl) == CURLE_OK;
        curl_easy_cleanup(curl);
    }
    // The call stands before "&& ok" so that it runs even after a failed transfer; a write error
    // found here turns a finished download into a failure.
    ok = std::fflush(file) == 0 && ok;
    ok = fsync(fileno(file)) == 0 && ok;
    std::fclose(file);
    if (ok && RenameFile(temp, path))
        return true;
    RemoveFile(temp);
    return false;
}

} // namespace brl
