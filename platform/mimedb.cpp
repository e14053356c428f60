// Extension -> MIME type from mime.types, with the program's table behind it.
#include "platform/mimedb.h"

#include "platform/fs.h"

#include <mutex>
#include <unordered_map>

namespace brl {
namespace {

// One row of the table below. Both texts must be in lower case and the extension without its dot,
// because the lookups lower their argument and then compare exactly.
struct BuiltinType {
    std::string_view extension;
    std::string_view type;
};

// The types mail relies on, for systems without a mime.types file.
constexpr BuiltinType kBuiltinTypes[] = {
    {"3g2", "video/3gpp2"},
    {"3gp", "video/3gpp"},
    {"7z", "application/x-7z-compressed"},
    {"ai", "application/postscript"},
    {"amc", "application/x-mpeg"},
    {"avi", "video/x-msvideo"},
    {"bmp", "image/bmp"},
    {"cer", "application/pkix-cert"},
    {"css", "text/css"},
    {"csv", "text/csv"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"eml", "message/rfc822"},
    {"eps", "application/postscript"},
    {"gif", "image/gif"},
    {"gz", "application/gzip"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ico", "image/x-icon"},
    {"ics", "text/calendar"},
    {"jpe", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"lzh", "application/x-lzh"},
    {"m4a", "audio/mp4"},
    {"mid", "audio/midi"},
    {"midi", "audio/midi"},
    {"mmf", "application/x-smaf"},
    {"mov", "video/quicktime"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"mpeg", "video/mpeg"},
    {"mpg", "video/mpeg"},
    {"odp", "application/vnd.oasis.opendocument.presentation"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"p7m", "application/pkcs7-mime"},
    {"p7s", "application/pkcs7-signature"},
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"ps", "application/postscript"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"swf", "application/x-shockwave-flash"},
    {"tar", "application/x-tar"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"txt", "text/plain"},
    {"vcf", "text/vcard"},
    {"wav", "audio/wav"},
    {"webp", "image/webp"},
    {"wma", "audio/x-ms-wma"},
    {"wmv", "video/x-ms-wmv"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"xml", "text/xml"},
    {"zip", "application/zip"},
};

constexpr std::string_view kSystemMimeTypes = "/etc/mime.types";

// The parsed mime.types file. The mutex guards the other three members, which change together when
// SetMimeTypesFile names another file.
struct SystemDatabase {
    std::mutex mutex;
    std::string path{kSystemMimeTypes};
    // Set once a read has been tried, whether or not it worked.
    bool loaded = false;
    std::unordered_map<std::string, std::string> types;
};

SystemDatabase& Database()
{
    // Built on first use, which the language makes thread-safe for a local static.
    static SystemDatabase db;
    return db;
}

// Brings an extension to the form of the map's keys: one leading dot is dropped and ASCII letters
// are lowered, so ".JPG" and "jpg" both become "jpg". Only the first dot goes.
std::string Normalize(std::string_view extension)
{
    if (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    std::string out(extension);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// CR counts as a space so that lines ending in CR LF do not leave it on their last extension.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Lines "type ext ext ..."; '#' starts a comment. The first type listed for an extension wins.
void Parse(const std::string& text, std::unordered_map<std::string, std::string>& types)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        // Cut before the words are split, so a comment may also follow the extensions on a line.
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        std::string type;
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && IsSpace(line[i]))
                ++i;
            const std::size_t start = i;
            while (i < line.size() && !IsSpace(line[i]))
                ++i;
            // No word was left, only trailing spaces.
            if (i == start)
                break;
            const std::string_view word = line.substr(start, i - start);
            if (type.empty()) {
                // The first word has to look like a type; without a '/' the whole line is dropped.
                // "image/jpeg jpeg jpg" sets the type and then adds two entries.
                if (word.find('/') == std::string_view::npos)
                    break;
                type = std::string(word);
            } else {
                // emplace leaves an existing entry alone, which is what makes the first type win.
                types.emplace(Normalize(word), type);
            }
        }
    }
}

} // namespace

std::optional<std::string> LookupBuiltinMimeType(std::string_view extension)
{
    const std::string ext = Normalize(extension);
    for (const BuiltinType& t : kBuiltinTypes)
        if (t.extension == ext)
            return std::string(t.type);
    return std::nullopt;
}

// Searches the table from its types to its extensions, so the first row with the type decides:
// "text/html" gives "htm", as that row stands before "html". The whole text is compared, so a type
// followed by parameters finds nothing.
std::optional<std::string> LookupBuiltinExtension(std::string_view type)
{
    std::string lower(type);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // The extension every system gives a JPEG picture, not the first of the table's three.
    if (lower == "image/jpeg")
        return "jpg";
    for (const BuiltinType& t : kBuiltinTypes)
        if (t.type == lower)
            return std::string(t.extension);
    return std::nullopt;
}

// The file is read on the first lookup, not at start-up, and its entries take precedence over the
// built-in table. An extension that is empty or just a dot gives nullopt without touching the
// file.
std::optional<std::string> LookupMimeType(std::string_view extension)
{
    const std::string ext = Normalize(extension);
    if (ext.empty())
        return std::nullopt;
    SystemDatabase& db = Database();
    {
        std::lock_guard lock(db.mutex);
        if (!db.loaded) {
            // Set before the read, so a missing file is not tried again on every lookup;
            // SetMimeTypesFile resets it.
            db.loaded = true;
            std::string text;
            if (!db.path.empty() && ReadWholeFile(db.path, text))
                Parse(text, db.types);
        }
        if (const auto it = db.types.find(ext); it != db.types.end())
            return it->second;
    }
    // Reached without the lock, as the built-in table is constant.
    return LookupBuiltinMimeType(ext);
}

// Only notes the path and forgets the old entries; the next LookupMimeType does the reading.
// Without the clear, types of the former file would remain and, being first, win over the new
// ones.
void SetMimeTypesFile(const std::string& path)
{
    SystemDatabase& db = Database();
    std::lock_guard lock(db.mutex);
    db.path = path;
    db.loaded = false;
    db.types.clear();
}

} // namespace brl
