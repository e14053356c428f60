// Registry keys of the program over the file-backed key store, and the lookups that read
// them (default mail account). Any thread may call these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brl {

// Root keys; the key store keeps each under its usual name.
enum RegistryRoot : int {
    HKEY_CLASSES_ROOT = 0,
    HKEY_CURRENT_USER = 1,
    HKEY_LOCAL_MACHINE = 2,
    HKEY_USERS = 3,
};

// Error codes, as the Win32 ones.
enum RegistryError : long {
    ERROR_SUCCESS = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_INVALID_DATA = 13,
    ERROR_MORE_DATA = 234,
    ERROR_NO_MORE_ITEMS = 259,
    ERROR_WRITE_FAULT = 29,
};

} // namespace brl

// A key of the key store. Every operation returns an error code (0 on success) and leaves
// its outputs unchanged on failure.
class CRegKey2 {
public:
    CRegKey2() = default;
    virtual ~CRegKey2();
    CRegKey2(const CRegKey2&) = delete;
    CRegKey2& operator=(const CRegKey2&) = delete;

    long Open(brl::RegistryRoot parent, const std::string& subKey);    // reading
    long Create(brl::RegistryRoot parent, const std::string& subKey);  // creates when missing
    long Close();
    bool IsOpen() const { return m_open; }
    const std::string& SubKey() const { return m_subKey; }

    long QueryStringValue(const std::string& name, std::string& text);
    long QueryDWORDValue(const std::string& name, std::uint32_t& number);
    // Any type; `size` is the buffer size and receives the value's size.
    long QueryBinaryValue(const std::string& name, void* buffer, std::size_t& size);
    long SetStringValue(const std::string& name, const std::string& text);
    long SetDWORDValue(const std::string& name, std::uint32_t number);
    // Returns 1 whatever happened.
    long DeleteValue(const std::string& name);
    // Name of the sub-key at `index`; empty when there is none.
    std::string EnumSubKey(int index);

private:
    std::string m_path;  // full key path in the key store
    std::string m_subKey;
    bool m_open = false;
    bool m_writable = false;
};

// "Default Mail Account" of the mail account manager's key; empty when missing.
std::string GetDefaultMailAccountId();
// The same as a number (1 when it cannot be read); `nameValue` receives "Account Name"
// read as a number.
int GetDefaultMailAccountIdAndName(std::uint32_t& nameValue);
