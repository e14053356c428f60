// Extension -> MIME type, from the system's mime.types with a built-in table for the
// common types mail relies on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brl {

// `extension` without its dot, any case. The system database (/etc/mime.types) first,
// then the built-in table.
std::optional<std::string> LookupMimeType(std::string_view extension);

// The built-in table alone.
std::optional<std::string> LookupBuiltinMimeType(std::string_view extension);

// The extension (without its dot) of a MIME type in the built-in table ("image/jpeg" -> "jpg"),
// for a file that has no name of its own.
std::optional<std::string> LookupBuiltinExtension(std::string_view type);

// Reads a mime.types file in place of /etc/mime.types (tests; an empty path disables the
// system database).
void SetMimeTypesFile(const std::string& path);

} // namespace brl
