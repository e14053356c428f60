// The profile file: a plain INI text read at every call and rewritten atomically.
#include "platform/profile.h"

#include "platform/fs.h"
#include "platform/own_file.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace brl {

namespace {

std::mutex g_profileMutex;

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The file holds a few short values; a megabyte is far past any real one.
constexpr OwnFileKind kProfileFile{1 << 20, true, "プログラムの設定ファイル"_sjv, "色合いなどの値は既定の値で始めます。"_sjv};

bool WriteLines(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& l : lines) {
        bytes += l;
        bytes += "\r\n";
    }
    std::string path = ProfilePath();
    CreateDirectories(ParentPath(path));
    return WriteFileAtomic(path, bytes);
}

std::vector<std::string> ReadLines()
{
    std::vector<std::string> lines;
    std::string bytes;
    const OwnFileRead read = ReadOwnFile(ProfilePath(), kProfileFile, bytes);
    if (!HasBytes(read))
        return lines;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        std::string line = bytes.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    if (read == OwnFileRead::Salvaged) {
        // The damaged file went aside: its whole lines take its place at once, as every call
        // reads the file anew.
        std::erase_if(lines, [](const std::string& l) { return l.find('\0') != std::string::npos; });
        WriteLines(lines);
    }
    return lines;
}

// The section name of a "[name]" line.
bool SectionOf(std::string_view line, std::string_view& name)
{
    line = Trim(line);
    // ascii-only: the sections are the program's own ASCII names.
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return false;
    name = Trim(line.substr(1, line.size() - 2));
    return true;
}

bool KeyOf(std::string_view line, std::string_view& key, std::string_view& value)
{
    size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return true;
}

// Index of the key's line, or -1; `sectionEnd` receives the index after the section's
// last key line (or -1 when the section is missing).
int FindKey(const std::vector<std::string>& lines, std::string_view section, std::string_view key, int& sectionEnd)
{
    sectionEnd = -1;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (SectionOf(lines[i], name)) {
            inSection = EqualNoCase(name, section);
            if (inSection)
                sectionEnd = static_cast<int>(i) + 1;
            continue;
        }
        if (!inSection)
            continue;
        std::string_view k, v;
        if (KeyOf(lines[i], k, v)) {
            sectionEnd = static_cast<int>(i) + 1;
            if (EqualNoCase(k, key))
                return static_cast<int>(i);
        }
    }
    return -1;
}

bool Lookup(std::string_view section, std::string_view key, std::string& value)
{
    std::vector<std::string> lines = ReadLines();
    int sectionEnd;
    int at = FindKey(lines, section, key, sectionEnd);
    if (at < 0)
        return false;
    std::string_view k, v;
    KeyOf(lines[at], k, v);
    value.assign(v);
    return true;
}

} // namespace

std::string ProfilePath()
{
    return JoinPath(ConfigHome(), "Mardolin", "profile.ini");
}

int GetProfileInt(std::string_view section, std::string_view key, int defaultValue)
{
    std::lock_guard lock(g_profileMutex);
    std::string text;
    if (!Lookup(section, key, text))
        return defaultValue;
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 0x7FFFFFFFLL)
            value = 0x7FFFFFFFLL;
    }
    return static_cast<int>(negative ? -value : value);
}

std::string GetProfileString(std::string_view section, std::string_view key, std::string_view defaultValue)
{
    std::lock_guard lock(g_profileMutex);
    std::string text;
    if (!Lookup(section, key, text))
        return std::string(defaultValue);
    return text;
}

bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value)
{
    size_t cut = value.find_first_of("\r\n");
    if (cut != std::string_view::npos)
        value = value.substr(0, cut);
    std::lock_guard lock(g_profileMutex);
    std::vector<std::string> lines = ReadLines();
    std::string line = std::string(key) + "=" + std::string(value);
    int sectionEnd;
    int at = FindKey(lines, section, key, sectionEnd);
    if (at >= 0) {
        // The key keeps the spelling it already has in the file.
        std::string_view k, v;
        KeyOf(lines[at], k, v);
        std::string kept = std::string(k) + "=" + std::string(value);
        // A value the file holds already leaves it as it is: the start stores values that
        // seldom change, and a rewrite waits for the disk twice.
        if (kept == lines[at])
            return true;
        lines[at] = std::move(kept);
    } else if (sectionEnd >= 0) {
        lines.insert(lines.begin() + sectionEnd, line);
    } else {
        if (!lines.empty() && !lines.back().empty())
            lines.emplace_back();
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(line);
    }
    return WriteLines(lines);
}

bool WriteProfileInt(std::string_view section, std::string_view key, int value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    return WriteProfileString(section, key, buffer);
}

} // namespace brl
