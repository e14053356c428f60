// MIME type of a file extension, for the Content-Type of attached files.
#pragma once

#include <string>
#include <string_view>

// `extension` with or without its leading dot, any case. True and `type` set when the
// system's MIME database or the program's table knows it; `type` unchanged otherwise.
bool GetMimeTypeForExtension(std::string_view extension, std::string& type);
