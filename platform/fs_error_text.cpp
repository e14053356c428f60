// The text of a failed file operation (platform/fs.h), apart from the file layer: the system's
// message comes through the locale's converter, which needs Qt, and a program that only reads
// and writes files need not load it.
#include "platform/fs.h"

#include "platform/system_text.h"

#include <cerrno>

namespace brl {

std::string FileErrorText(std::string_view path, int err)
{
    std::string text(path);
    text += '\n';
    text += ErrnoText(err);
    return text;
}

std::string SaveFailureText(std::string_view message, std::string_view path, int err)
{
    std::string text(message);
    text += '\n';
    // char-start: the program's paths are absolute, and '/' is never a second byte
    text += message.find(path) == std::string_view::npos ? FileErrorText(path, err) : ErrnoText(err);
    return text;
}

bool NoteFileFailure(FileFailure* failure, std::string_view path)
{
    if (failure) {
        failure->err = errno;
        failure->path = path;
    }
    return false;
}

std::string SaveFailureText(std::string_view message, const FileFailure& failure)
{
    return failure.err == 0 ? std::string(message) : SaveFailureText(message, failure.path, failure.err);
}

} // namespace brl
