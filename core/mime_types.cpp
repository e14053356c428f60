// MIME type of a file extension.
#include "core/mime_types.h"

#include "platform/mimedb.h"

bool GetMimeTypeForExtension(std::string_view extension, std::string& type)
{
    const std::optional<std::string> found = brl::LookupMimeType(extension);
    if (!found)
        return false;
    type = *found;
    return true;
}
