// The program's registry: a small key/value store with registry key paths, kept in
// $XDG_CONFIG_HOME/Mardolin/registry.ini. Keys are compared without regard to ASCII case,
// as registry keys are. Every call reads the file and every change rewrites it atomically,
// so the store follows a changed XDG_CONFIG_HOME; calls are serialised.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

struct KeyStoreValue {
    enum class Type { String, Dword, Binary };
    Type type = Type::String;
    std::string data;  // CP932 text, 4 little-endian bytes, or raw bytes
};

// The file's path.
std::string KeyStorePath();

// Key paths are "ROOT\\sub\\key" ("HKEY_CURRENT_USER\\Software\\Mardolin").
bool KeyStoreKeyExists(std::string_view key);
// Creates the key (and its parents); true when it exists afterwards.
bool KeyStoreCreateKey(std::string_view key);
std::optional<KeyStoreValue> KeyStoreGetValue(std::string_view key, std::string_view name);
// Creates the key when missing.
bool KeyStoreSetValue(std::string_view key, std::string_view name, const KeyStoreValue& value);
// False when the value did not exist or the file could not be written.
bool KeyStoreDeleteValue(std::string_view key, std::string_view name);
// Names of the direct sub-keys, in the order they were created.
std::vector<std::string> KeyStoreSubKeys(std::string_view key);

// Many keys and values written in one rewrite of the file (an imported registry export):
// every key is created, every value set (replacing one of the same name). All or nothing:
// false with errno set (EINVAL for a key that names nothing) when the file is left as it was.
struct KeyStoreEntry {
    std::string key;
    std::optional<std::string> name;   // no name: the key alone
    KeyStoreValue value;
};
bool KeyStoreImport(const std::vector<KeyStoreEntry>& entries);

} // namespace brl
