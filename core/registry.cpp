// Registry keys over the program's key store.
#include "core/registry.h"

#include "platform/keystore.h"

#include <cstdlib>
#include <cstring>

namespace {

// Gives registry-style access to the key store. A root and a sub-key are joined into one path,
// which Open or Create keeps in the key object, and the value calls pass that path to the store
// with a value name. Open gives a key for reading and Create one for writing as well; a key that
// is not open is turned away before the store is asked. The account lookups at the end each open a
// key of their own and read from it.
const char* RootName(brl::RegistryRoot root)
{
    switch (root) {
    case brl::HKEY_CLASSES_ROOT:
        return "HKEY_CLASSES_ROOT";
    case brl::HKEY_CURRENT_USER:
        return "HKEY_CURRENT_USER";
    case brl::HKEY_LOCAL_MACHINE:
        return "HKEY_LOCAL_MACHINE";
    case brl::HKEY_USERS:
        return "HKEY_USERS";
    }
    // Reached only by a number outside the enumeration, which counts as the current user's root.
    return "HKEY_CURRENT_USER";
}

std::string KeyPath(brl::RegistryRoot root, const std::string& subKey)
{
    std::string path = RootName(root);
    // An empty sub-key means the root itself, so no trailing backslash is added.
    if (!subKey.empty())
        path += "\\" + subKey;
    return path;
}

constexpr const char* kAccountManagerKey = "Software\\Microsoft\\Internet Account Manager";

} // namespace

CRegKey2::~CRegKey2()
{
    Close();
}

long CRegKey2::Open(brl::RegistryRoot parent, const std::string& subKey)
{
    m_subKey = subKey;
    const std::string path = KeyPath(parent, subKey);
    // A missing key leaves m_path and both flags as they were.
    if (!brl::KeyStoreKeyExists(path))
        return brl::ERROR_FILE_NOT_FOUND;
    m_path = path;
    m_open = true;
    // Reopening with Open takes away the write access an earlier Create gave.
    m_writable = false;
    return brl::ERROR_SUCCESS;
}

long CRegKey2::Create(brl::RegistryRoot parent, const std::string& subKey)
{
    m_subKey = subKey;
    const std::string path = KeyPath(parent, subKey);
    if (!brl::KeyStoreCreateKey(path))
        return brl::ERROR_WRITE_FAULT;
    m_path = path;
    m_open = true;
    m_writable = true;
    return brl::ERROR_SUCCESS;
}

long CRegKey2::Close()
{
    // m_subKey is kept, so SubKey() still answers after closing.
    m_open = false;
    m_writable = false;
    m_path.clear();
    return brl::ERROR_SUCCESS;
}

long CRegKey2::QueryStringValue(const std::string& name, std::string& text)
{
    if (!m_open)
        return brl::ERROR_INVALID_HANDLE;
    const auto value = brl::KeyStoreGetValue(m_path, name);
    if (!value)
        return brl::ERROR_FILE_NOT_FOUND;
    if (value->type != brl::KeyStoreValue::Type::String)
        return brl::ERROR_INVALID_DATA;
    text = value->data;
    return brl::ERROR_SUCCESS;
}

long CRegKey2::QueryDWORDValue(const std::string& name, std::uint32_t& number)
{
    if (!m_open)
        return brl::ERROR_INVALID_HANDLE;
    const auto value = brl::KeyStoreGetValue(m_path, name);
    if (!value)
        return brl::ERROR_FILE_NOT_FOUND;
    if (value->type != brl::KeyStoreValue::Type::Dword || value->data.size() != 4)
        return brl::ERROR_INVALID_DATA;
    std::uint32_t n = 0;
    // The lowest byte comes first: 10 27 00 00 reads as 0x2710, or 10000. The cast through
    // unsigned char keeps bytes from 0x80 up from spreading their sign into the higher bits.
    for (int i = 0; i < 4; ++i)
        n |= static_cast<std::uint32_t>(static_cast<unsigned char>(value->data[i])) << (8 * i);
    number = n;
    return brl::ERROR_SUCCESS;
}

long CRegKey2::QueryBinaryValue(const std::string& name, void* buffer, std::size_t& size)
{
    if (!m_open)
        return brl::ERROR_INVALID_HANDLE;
    const auto value = brl::KeyStoreGetValue(m_path, name);
    if (!value)
        return brl::ERROR_FILE_NOT_FOUND;
    std::string bytes = value->data;
    if (value->type == brl::KeyStoreValue::Type::String)
        bytes.push_back('\0');  // a text value carries its NUL
    // A buffer that is missing or too small gets nothing copied, only the needed size, so a caller
    // can ask with null and size 0, allocate and call again. The text "abc" needs 4 bytes.
    if (bytes.size() > size || (!buffer && !bytes.empty())) {
        size = bytes.size();
        return brl::ERROR_MORE_DATA;
    }
    if (!bytes.empty())
        std::memcpy(buffer, bytes.data(), bytes.size());
    size = bytes.size();
    return brl::ERROR_SUCCESS;
}

long CRegKey2::SetStringValue(const std::string& name, const std::string& text)
{
    if (!m_open)
        return brl::ERROR_INVALID_HANDLE;
    if (!m_writable)
        return brl::ERROR_ACCESS_DENIED;
    brl::KeyStoreValue value{brl::KeyStoreValue::Type::String, text};
    return brl::KeyStoreSetValue(m_path, name, value) ? brl::ERROR_SUCCESS : brl::ERROR_WRITE_FAULT;
}

long CRegKey2::SetDWORDValue(const std::string& name, std::uint32_t number)
{
    if (!m_open)
        return brl::ERROR_INVALID_HANDLE;
    if (!m_writable)
        return brl::ERROR_ACCESS_DENIED;
    // Exactly four bytes, lowest first, because QueryDWORDValue rejects any other length.
    brl::KeyStoreValue value{brl::KeyStoreValue::Type::Dword, std::string(4, '\0')};
    for (int i = 0; i < 4; ++i)
        value.data[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
    return brl::KeyStoreSetValue(m_path, name, value) ? brl::ERROR_SUCCESS : brl::ERROR_WRITE_FAULT;
}

long CRegKey2::DeleteValue(const std::string& name)
{
    if (m_open && m_writable)
        brl::KeyStoreDeleteValue(m_path, name);
    return 1;
}

std::string CRegKey2::EnumSubKey(int index)
{
    if (!m_open || index < 0)
        return {};
    // The list is fetched anew on each call, so an index holds only while the set of sub-keys
    // stays the same.
    const std::vector<std::string> names = brl::KeyStoreSubKeys(m_path);
    return static_cast<std::size_t>(index) < names.size() ? names[index] : std::string();
}

std::string GetDefaultMailAccountId()
{
    CRegKey2 key;
    std::string id;
    if (key.Open(brl::HKEY_CURRENT_USER, kAccountManagerKey) == brl::ERROR_SUCCESS)
        key.QueryStringValue("Default Mail Account", id);
    return id;
}

int GetDefaultMailAccountIdAndName(std::uint32_t& nameValue)
{
    CRegKey2 key;
    int id = 1;
    if (key.Open(brl::HKEY_CURRENT_USER, kAccountManagerKey) != brl::ERROR_SUCCESS)
        return id;
    std::string text;
    // The fallback of 1 stays for a missing or non-text value; text without a leading number gives
    // 0 through atoi.
    if (key.QueryStringValue("Default Mail Account", text) == brl::ERROR_SUCCESS)
        id = std::atoi(text.c_str());
    // The result is not checked: on failure nameValue keeps what the caller put there.
    key.QueryDWORDValue("Account Name", nameValue);
    return id;
}
