// The memory of the text files the program wrote, kept in the data folder's textfiles.txt.
#include "core/written_text.h"

#include "core/file_helpers.h"
#include "platform/file_state.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/own_file.h"
#include "platform/sjis_literal.h"
#include "platform/paths.h"

#include <xxhash.h>

#include <charconv>
#include <cinttypes>
#include <mutex>
#include <unordered_map>

namespace brl {

namespace {

struct ContentHash {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    bool operator==(const ContentHash&) const = default;
};

ContentHash HashContent(std::string_view bytes)
{
    const XXH128_hash_t h = XXH3_128bits(bytes.data(), bytes.size());
    return {h.low64, h.high64};
}

// Times of whole milliseconds: a file system that keeps no finer times (FAT's two seconds,
// network file systems' seconds), whose change time can stay the same across another write.
bool CoarseTimes(const FileState& state)
{
    return state.modifiedNs % 1000000 == 0 && state.changedNs % 1000000 == 0;
}

struct WrittenFile {
    TextEncoding encoding = TextEncoding::Cp932;
    FileState state;
    ContentHash hash;
};

constexpr struct {
    TextEncoding encoding;
    std::string_view name;
} kEncodingNames[] = {
    {TextEncoding::Cp932, "CP932"},
    {TextEncoding::Utf8, "UTF-8"},
    {TextEncoding::Utf8Bom, "UTF-8-BOM"},
    {TextEncoding::EucJp, "EUC-JP"},
};

template <typename T>
bool TakeNumber(std::string_view& line, T& value, int base = 10)
{
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos)
        return false;
    const std::string_view field = line.substr(0, tab);
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, base);
    line.remove_prefix(tab + 1);
    return error == std::errc() && end == field.data() + field.size();
}

// One line: encoding, inode, size, write ns, change ns, hash (high, low; hex), path.
bool ParseLine(std::string_view line, std::string& path, WrittenFile& file)
{
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos)
        return false;
    const std::string_view name = line.substr(0, tab);
    bool known = false;
    for (const auto& e : kEncodingNames)
        if (e.name == name) {
            file.encoding = e.encoding;
            known = true;
        }
    line.remove_prefix(tab + 1);
    if (!known || !TakeNumber(line, file.state.inode) || !TakeNumber(line, file.state.size) ||
        !TakeNumber(line, file.state.modifiedNs) || !TakeNumber(line, file.state.changedNs) ||
        !TakeNumber(line, file.hash.high, 16) || !TakeNumber(line, file.hash.low, 16) || line.empty())
        return false;
    path = std::string(line);
    return true;
}

std::string FormatLine(const std::string& path, const WrittenFile& file)
{
    std::string_view name;
    for (const auto& e : kEncodingNames)
        if (e.encoding == file.encoding)
            name = e.name;
    return Format("%.*s\t%" PRIu64 "\t%" PRId64 "\t%" PRId64 "\t%" PRId64 "\t%016" PRIx64 "\t%016" PRIx64 "\t%s\r\n",
                  static_cast<int>(name.size()), name.data(), file.state.inode, file.state.size, file.state.modifiedNs,
                  file.state.changedNs, file.hash.high, file.hash.low, path.c_str());
}

// Paths looked up as they are given, without a copy.
struct PathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view path) const { return std::hash<std::string_view>{}(path); }
};

// The files of the record of the data folder, read at the start of a run (LoadWrittenTextRecord)
// or else when the memory is first asked. The program runs once per user, so nothing else
// writes the record meanwhile.
class WrittenFiles {
public:
    std::optional<WrittenFile> Find(std::string_view path)
    {
        std::lock_guard lock(m_mutex);
        if (!Current())
            return std::nullopt;
        const auto it = m_files.find(path);
        return it == m_files.end() ? std::nullopt : std::optional<WrittenFile>(it->second);
    }

    void Note(std::string_view path, std::optional<WrittenFile> file)
    {
        std::lock_guard lock(m_mutex);
        if (!Current())
            return;
        if (file) {
            m_files.insert_or_assign(std::string(path), *file);
        } else if (const auto it = m_files.find(path); it != m_files.end()) {
            m_files.erase(it);
        } else {
            return;
        }
        // Files changed since they were written are of no more use and go now.
        std::string text;
        for (auto it = m_files.begin(); it != m_files.end();) {
            FileState now;
            if (GetFileState(it->first, now) && now == it->second.state) {
                text += FormatLine(it->first, it->second);
                ++it;
            } else {
                it = m_files.erase(it);
            }
        }
        // A record that cannot be written leaves the files to the guess in the next run.
        WriteFileAtomic(JoinPath(m_folder, kWrittenTextFileName), text);
    }

    void Load()
    {
        std::lock_guard lock(m_mutex);
        m_loaded = false;
        Current();
    }

private:
    // False while no data folder is set.
    bool Current()
    {
        if (m_loaded)
            return !m_folder.empty();
        m_loaded = true;
        m_folder = GetDataFolderPath();
        m_files.clear();
        std::string text;
        // Far past a record of every file a user ever saved: a larger one (a damaged disk) is set
        // aside, the files go to the guess, and the next write starts a new record.
        static constexpr OwnFileKind kRecord{16 << 20, false, "文字コードの記録ファイル"_sjv,
                                             "保存したファイルも、中身から文字コードを判断して読み込みます。"_sjv};
        if (m_folder.empty() || !HasBytes(ReadOwnFile(JoinPath(m_folder, kWrittenTextFileName), kRecord, text)))
            return !m_folder.empty();
        std::size_t from = 0;
        while (from < text.size()) {
            std::size_t end = text.find('\n', from);
            if (end == std::string::npos)
                end = text.size();
            std::string_view line(text.data() + from, end - from);
            if (line.ends_with('\r'))
                line.remove_suffix(1);
            from = end + 1;
            std::string path;
            WrittenFile file;
            if (ParseLine(line, path, file))
                m_files[std::move(path)] = file;
        }
        return true;
    }

    std::mutex m_mutex;
    bool m_loaded = false;
    std::string m_folder;   // the data folder whose record m_files holds
    std::unordered_map<std::string, WrittenFile, PathHash, std::equal_to<>> m_files;
};

WrittenFiles& Memory()
{
    static WrittenFiles memory;
    return memory;
}

// A path the record can hold on a line of its own (a path it cannot hold is never found in it).
bool Rememberable(std::string_view path)
{
    return !path.empty() && path.find('\r') == std::string_view::npos && path.find('\n') == std::string_view::npos;
}

} // namespace

bool WriteTextFile(std::string_view path, std::string_view bytes, TextEncoding encoding, unsigned mode)
{
    if (!WriteFileAtomic(path, bytes, mode))
        return false;
    NoteTextFileWritten(path, bytes, encoding);
    return true;
}

void NoteTextFileWritten(std::string_view path, std::string_view bytes, TextEncoding encoding)
{
    if (!Rememberable(path))
        return;
    WrittenFile file;
    // UTF-8 given a byte-order mark to read as UTF-8 is read back with the mark taken off.
    file.encoding = encoding == TextEncoding::Utf8 && bytes.starts_with("\xEF\xBB\xBF") ? TextEncoding::Utf8Bom : encoding;
    file.hash = HashContent(bytes);
    if (GetFileState(path, file.state) && file.state.size == static_cast<std::int64_t>(bytes.size()))
        Memory().Note(path, file);
    else
        Memory().Note(path, std::nullopt);
}

bool WrittenTextStateMatches(std::string_view path, TextEncoding& encoding)
{
    const std::optional<WrittenFile> file = Memory().Find(path);
    FileState now;
    if (!file || !GetFileState(path, now) || now != file->state)
        return false;
    encoding = file->encoding;
    return true;
}

std::optional<TextEncoding> WrittenTextEncoding(std::string_view path, std::string_view bytes)
{
    const std::optional<WrittenFile> file = Memory().Find(path);
    FileState now;
    if (!file || !GetFileState(path, now) || now != file->state || (CoarseTimes(now) && HashContent(bytes) != file->hash))
        return std::nullopt;
    return file->encoding;
}

void LoadWrittenTextRecord()
{
    Memory().Load();
}

TextEncoding TextFileEncoding(std::string_view path, std::string_view bytes)
{
    if (const std::optional<TextEncoding> written = WrittenTextEncoding(path, bytes))
        return *written;
    return DetectTextEncoding(bytes);
}

} // namespace brl
