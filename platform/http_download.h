// Downloads of one URL into a file (libcurl): http and https only, certificates verified,
// bounded in time; the file appears under its name only once the download is complete.
#pragma once

#include <string>

namespace brl {

// Fetches `url` into `path` through a temporary name in the same folder, renamed over `path`
// at the end. False (and no file, the old one left alone) on any failure.
bool DownloadUrlToFile(const std::string& url, const std::string& path);

} // namespace brl
