// The file-backed registry of the program.
//
// registry.ini (UTF-8):
//   [HKEY_CURRENT_USER\Software\Mardolin]
//   @=sz:default value
//   Name=dword:0000002a
//   Blob=hex:00ff10
// Names escape '\\', '=', CR, LF and a leading '@' with a backslash; "@" alone is the
// default (empty) name. Texts that UTF-8 cannot carry unchanged are kept as "szhex:".
#include "platform/keystore.h"

#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"

#include <cerrno>
#include <mutex>
#include <utility>

namespace brl {
namespace {

// Held by each public call below that touches the file, from loading through saving, so that two
// threads cannot overwrite each other's change. It is not recursive: code that holds it must not
// call one of those functions. LoadStore and SaveStore expect it to be held and do not lock.
std::mutex g_storeMutex;

// One section of the file. Keys are kept flat in the order of creation, each under its full path;
// the hierarchy exists only in the separators of the paths.
struct StoredKey {
    std::string path;  // CP932, as created
    std::vector<std::pair<std::string, KeyStoreValue>> values;
};

using Store = std::vector<StoredKey>;

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// A CP932 lead byte: its trail byte may be 0x5C, which is then no separator.
bool IsLeadByte(char c)
{
    // A plain char may be signed, and 0x81 would then compare as a negative number.
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Offsets of the key separators of a CP932 key path.
std::vector<std::size_t> SeparatorsOf(std::string_view key)
{
    std::vector<std::size_t> seps;
    for (std::size_t i = 0; i < key.size(); ++i) {
        // Steps over the trail byte too: the bytes 95 5C are one character and record nothing,
        // while a 5C of its own does. A lead byte at the very end has no trail byte and counts as
        // an ordinary character.
        if (IsLeadByte(key[i]) && i + 1 < key.size())
            ++i;
        else if (key[i] == '\\')
            seps.push_back(i);
    }
    return seps;
}

// "a\\b\\" and "a\\b" are one key; doubled separators collapse.
std::string NormalizeKey(std::string_view key)
{
    std::string out;
    out.reserve(key.size());
    bool afterSeparator = true;  // a leading separator is dropped too
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (IsLeadByte(key[i]) && i + 1 < key.size()) {
            out.push_back(key[i]);
            out.push_back(key[++i]);
            afterSeparator = false;
            continue;
        }
        if (key[i] == '\\') {
            if (!afterSeparator)
                out.push_back('\\');
            afterSeparator = true;
            continue;
        }
        out.push_back(key[i]);
        afterSeparator = false;
    }
    // What is left at the end here is one separator, so "\a\\b\" comes out as "a\b". A path of
    // nothing but separators comes out empty, which the writing calls refuse.
    if (afterSeparator && !out.empty())
        out.pop_back();
    return out;
}

// Keeps a text on one line of the file and, for a name, its end findable. It has to run on UTF-8,
// where no byte of a multi-byte character is 0x5C; on CP932 it would double trail bytes. A name
// that is just '@' becomes "\@" and so stays apart from the default name.
std::string EscapeText(std::string_view s, bool isName)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (isName && c == '=')
            out += "\\=";
        else if (isName && c == '@' && i == 0)
            out += "\\@";
        else
            out.push_back(c);
    }
    return out;
}

// Undoes EscapeText in one pass: 'r' and 'n' after a backslash become CR and LF, any other
// character stands for itself. Two backslashes are consumed together, so an escaped backslash
// followed by 'n' does not turn into LF. A lone backslash at the end is kept.
std::string UnescapeText(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char n = s[++i];
            out.push_back(n == 'r' ? '\r' : n == 'n' ? '\n' : n);
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::string ToHex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The unsigned type keeps c >> 4 within 0 to 15 for bytes from 0x80 up.
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = AsciiLower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Fails on an odd length or a character that is no hex digit; out may then hold the bytes decoded
// so far. "ff" gives 15 * 16 + 15 = 255.
bool FromHex(std::string_view hex, std::string& out)
{
    out.clear();
    if (hex.size() % 2)
        return false;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]);
        const int lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

// A CP932 text that survives the trip through UTF-8 unchanged.
bool Cp932RoundTrips(std::string_view s)
{
    return Utf8ToCp932(Cp932ToUtf8(s)) == s;
}

std::string FormatValue(const KeyStoreValue& v)
{
    switch (v.type) {
    case KeyStoreValue::Type::String:
        return Cp932RoundTrips(v.data) ? "sz:" + EscapeText(Cp932ToUtf8(v.data), false) : "szhex:" + ToHex(v.data);
    case KeyStoreValue::Type::Dword: {
        // Little-endian bytes to a number: 2a 00 00 00 is written as 0000002a. Missing bytes count
        // as zero, and bytes past the fourth are ignored.
        std::uint32_t n = 0;
        for (std::size_t i = 0; i < 4 && i < v.data.size(); ++i)
            n |= static_cast<std::uint32_t>(static_cast<unsigned char>(v.data[i])) << (8 * i);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", n);
        return buf;
    }
    case KeyStoreValue::Type::Binary:
        return "hex:" + ToHex(v.data);
    }
    return {};
}

// False for an unknown prefix or malformed digits; v may be partly changed by then, so the caller
// has to drop it.
bool ParseValue(std::string_view text, KeyStoreValue& v)
{
    if (text.starts_with("sz:")) {
        v.type = KeyStoreValue::Type::String;
        // Unescaping comes before the conversion, the reverse of FormatValue; on CP932 bytes it
        // could take a trail byte 0x5C for an escape.
        v.data = Utf8ToCp932(UnescapeText(text.substr(3)));
        return true;
    }
    if (text.starts_with("szhex:")) {
        v.type = KeyStoreValue::Type::String;
        return FromHex(text.substr(6), v.data);
    }
    if (text.starts_with("dword:")) {
        std::uint32_t n = 0;
        const std::string_view digits = text.substr(6);
        // Eight digits fill 32 bits exactly, so the sum below cannot overflow. Fewer are accepted:
        // "2a" gives 2 * 16 + 10 = 42.
        if (digits.empty() || digits.size() > 8)
            return false;
        for (char c : digits) {
            const int d = HexDigit(c);
            if (d < 0)
                return false;
            n = n * 16 + static_cast<std::uint32_t>(d);
        }
        v.type = KeyStoreValue::Type::Dword;
        v.data.assign(4, '\0');
        for (int i = 0; i < 4; ++i)
            v.data[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
        return true;
    }
    if (text.starts_with("hex:")) {
        v.type = KeyStoreValue::Type::Binary;
        return FromHex(text.substr(4), v.data);
    }
    return false;
}

// The first '=' that no backslash escapes.
std::size_t FindNameEnd(std::string_view line)
{
    // The character after a backslash is stepped over: in "a\=b=sz:x" the '=' at 2 is passed and 4
    // is returned. An '=' inside the value lies further on and is not reached.
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\')
            ++i;
        else if (line[i] == '=')
            return i;
    }
    return std::string_view::npos;
}

// Expects a normalised path. The result points into the vector, so a later AddKey may invalidate
// it by growing the store.
StoredKey* FindKey(Store& store, std::string_view key)
{
    for (StoredKey& k : store)
        if (EqualsNoCase(k.path, key))
            return &k;
    return nullptr;
}

// Adds the key and its missing parents; true when something was added.
bool AddKey(Store& store, const std::string& key)
{
    bool added = false;
    // Each separator ends one ancestor, and the full length ends the key itself.
    // "HKEY_CURRENT_USER\Software\Mardolin" has the ends 17, 26 and 35, hence three prefixes,
    // parents first.
    std::vector<std::size_t> ends = SeparatorsOf(key);
    ends.push_back(key.size());
    for (std::size_t end : ends) {
        const std::string prefix = key.substr(0, end);
        if (!FindKey(store, prefix)) {
            store.push_back({prefix, {}});
            added = true;
        }
    }
    return added;
}

// Parses the whole file into a fresh store. Lines it cannot use are skipped without failing the
// load; since they and the comments are not kept, the next SaveStore writes the file without them.
Store LoadStore()
{
    Store store;
    std::string bytes;
    if (!ReadWholeFile(KeyStorePath(), bytes))
        return store;
    std::size_t pos = 0;
    StoredKey* current = nullptr;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string::npos)
            end = bytes.size();
        std::string_view line(bytes.data() + pos, end - pos);
        // Lies past the end after a last line without LF, which ends the loop.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        // utf-8: the store file is written in UTF-8.
        if (line.front() == '[' && line.back() == ']') {
            const std::string path = NormalizeKey(Utf8ToCp932(line.substr(1, line.size() - 2)));
            // Cleared first, so that values under a section with an empty path are skipped instead
            // of landing in the previous key.
            current = nullptr;
            if (path.empty())
                continue;
            AddKey(store, path);  // a key written alone implies its parents
            // Looked up only after AddKey, whose push_back may have moved the keys.
            current = FindKey(store, path);
            continue;
        }
        const std::size_t eq = FindNameEnd(line);
        if (!current || eq == std::string_view::npos)
            continue;
        const std::string_view rawName = line.substr(0, eq);
        // Only a bare '@' is the default name; "\@" unescapes to a name that is '@' itself.
        const std::string name = rawName == "@" ? std::string() : Utf8ToCp932(UnescapeText(rawName));
        KeyStoreValue v;
        if (!ParseValue(line.substr(eq + 1), v))
            continue;
        bool replaced = false;
        for (auto& [n, value] : current->values)
            if (EqualsNoCase(n, name)) {
                // Of several lines with one name the last wins, in the place of the first.
                value = v;
                replaced = true;
            }
        if (!replaced)
            current->values.emplace_back(name, std::move(v));
    }
    return store;
}

bool SaveStore(const Store& store)
{
    std::string text = "; Brelvane Mailer registry\r\n";
    for (const StoredKey& k : store) {
        text += "[" + Cp932ToUtf8(k.path) + "]\r\n";
        for (const auto& [name, value] : k.values)
            text += (name.empty() ? std::string("@") : EscapeText(Cp932ToUtf8(name), true)) + "=" +
                    FormatValue(value) + "\r\n";
    }
    const std::string path = KeyStorePath();
    const std::string folder = ParentPath(path);
    // The folder and the file are created for the owner alone.
    if (!IsDirectory(folder) && !CreateDirectories(folder, 0700))
        return false;
    return WriteFileAtomic(path, text, 0600);
}

} // namespace

std::string KeyStorePath()
{
    return JoinPath(ConfigHome(), "Mardolin", "registry.ini");
}

bool KeyStoreKeyExists(std::string_view key)
{
    std::lock_guard lock(g_storeMutex);
    Store store = LoadStore();
    // A key that normalises to nothing is not found, as LoadStore keeps no empty path.
    return FindKey(store, NormalizeKey(key)) != nullptr;
}

bool KeyStoreCreateKey(std::string_view key)
{
    const std::string path = NormalizeKey(key);
    if (path.empty())
        return false;
    std::lock_guard lock(g_storeMutex);
    Store store = LoadStore();
    // Nothing added means that the key was there already, so the file is not rewritten.
    if (!AddKey(store, path))
        return true;
    return SaveStore(store);
}

// A missing key and a missing value both give nullopt. An empty name reads the default value.
std::optional<KeyStoreValue> KeyStoreGetValue(std::string_view key, std::string_view name)
{
    std::lock_guard lock(g_storeMutex);
    Store store = LoadStore();
    const StoredKey* k = FindKey(store, NormalizeKey(key));
    if (!k)
        return std::nullopt;
    for (const auto& [n, value] : k->values)
        if (EqualsNoCase(n, name))
            return value;
    return std::nullopt;
}

bool KeyStoreSetValue(std::string_view key, std::string_view name, const KeyStoreValue& value)
{
    const std::string path = NormalizeKey(key);
    if (path.empty())
        return false;
    std::lock_guard lock(g_storeMutex);
    Store store = LoadStore();
    AddKey(store, path);
    // Not null, because AddKey has just made sure of the path.
    StoredKey* k = FindKey(store, path);
    bool replaced = false;
    for (auto& [n, v] : k->values)
        if (EqualsNoCase(n, name)) {
            v = value;
            replaced = true;
        }
    if (!replaced)
        k->values.emplace_back(std::string(name), value);
    return SaveStore(store);
}

bool KeyStoreDeleteValue(std::string_view key, std::string_view name)
{
    std::lock_guard lock(g_storeMutex);
    Store store = LoadStore();
    StoredKey* k = FindKey(store, NormalizeKey(key));
    if (!k)
        return false;
    for (auto it = k->values.begin(); it != k->values.end(); ++it)
        if (EqualsNoCase(it->first, name)) {
            // The loop must end here, since erase invalidates the iterator. The key stays even
            // when its last value goes.
            k->values.erase(it);
            return SaveStore(store);
        }
    return false;
}

std::vector<std::string> KeyStoreSubKeys(std::string_view key)
{
    const std::string parent = NormalizeKey(key);
    std::lock_guard lock(g_storeMutex);
    const Store store = LoadStore();
    std::vector<std::string> names;
    for (const StoredKey& k : store) {
        // The length test comes first: it keeps the index in range and leaves at least one
        // character for the name. For the parent "A\B" of length 3, "A\B\C" has its separator at 3
        // and passes, "A\BC" does not. An empty parent matches nothing, since no normalised path
        // starts with a separator.
        if (k.path.size() <= parent.size() + 1 || k.path[parent.size()] != '\\' ||
            !EqualsNoCase(std::string_view(k.path).substr(0, parent.size()), parent))
            continue;
        const std::string rest = k.path.substr(parent.size() + 1);
        // A separator in the rest means a deeper descendant, not a direct sub-key.
        if (SeparatorsOf(rest).empty())
            names.push_back(rest);
    }
    return names;
}

bool KeyStoreImport(const std::vector<KeyStoreEntry>& entries)
{
    std::lock_guard lock(g_storeMutex);
    Store store = LoadStore();
    for (const KeyStoreEntry& entry : entries) {
        const std::string path = NormalizeKey(entry.key);
        if (path.empty()) {
            // Leaving here discards only the copy in memory; entries applied before this one have
            // not reached the file.
            errno = EINVAL;
            return false;
        }
        AddKey(store, path);
        if (!entry.name)
            continue;
        StoredKey* k = FindKey(store, path);
        bool replaced = false;
        for (auto& [n, v] : k->values)
            if (EqualsNoCase(n, *entry.name)) {
                // A later entry of the same name also replaces an earlier one of this import.
                v = entry.value;
                replaced = true;
            }
        if (!replaced)
            k->values.emplace_back(*entry.name, entry.value);
    }
    return SaveStore(store);
}

} // namespace brl
