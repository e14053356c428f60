// PBKDF2 records of the start-up password.
#include "core/startup_password.h"

#include "core/base64.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <vector>

namespace brl {
namespace {

// Turns a password into a text record holding the iteration count, salt and hash, and checks a
// typed password by deriving the hash again with the salt and count read back from that record.
// Making and checking share one derivation, so both must feed it the same bytes. Because the count
// travels in the record, kIterations can change without breaking existing records, as long as it
// stays within kMaxIterations.
constexpr int kIterations = 600000;
constexpr int kSaltBytes = 16;
// Records already stored stop matching if this changes, since the check refuses a hash of another
// length.
constexpr int kHashBytes = 32;
// A record from a damaged file must not make the check run for hours.
constexpr int kMaxIterations = 10000000;

bool Derive(std::string_view password, const std::string& salt, int iterations, unsigned char* out)
{
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                             reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                             iterations, EVP_sha256(), kHashBytes, out)
           == 1;
}

// Base64 of raw bytes; EncodeBase64 stops at a NUL, so bytes go through in groups.
std::string ToBase64(const unsigned char* bytes, int size)
{
    std::string out;
    for (int i = 0; i < size; i += 3) {
        // Bytes past the end count as zero and their characters become '='. The 16-byte salt
        // leaves one byte over, giving 24 characters ending in "=="; the 32-byte hash leaves two,
        // giving 44 ending in "=".
        const unsigned v = (bytes[i] << 16) | ((i + 1 < size ? bytes[i + 1] : 0) << 8) | (i + 2 < size ? bytes[i + 2] : 0);
        out += EncodeBase64Char((v >> 18) & 63);
        out += EncodeBase64Char((v >> 12) & 63);
        out += i + 1 < size ? EncodeBase64Char((v >> 6) & 63) : '=';
        out += i + 2 < size ? EncodeBase64Char(v & 63) : '=';
    }
    return out;
}

bool FromBase64(std::string_view text, std::string& out)
{
    out.clear();
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=')
            break;
        const int v = Base64Value(static_cast<unsigned char>(c));
        if (v < 0)
            return false;
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        // At most 6 bits wait when a character adds 6 more, so count peaks at 12 and older bits
        // shifted off the top no longer matter.
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return !out.empty();
}

} // namespace

bool IsPasswordRecord(std::string_view stored)
{
    return stored.starts_with(kPasswordRecordPrefix);
}

std::string MakePasswordRecord(std::string_view password)
{
    if (password.empty())
        return {};
    unsigned char salt[kSaltBytes];
    if (RAND_bytes(salt, sizeof salt) != 1)
        return {};
    unsigned char hash[kHashBytes];
    if (!Derive(password, std::string(reinterpret_cast<char*>(salt), sizeof salt), kIterations, hash))
        return {};
    return std::string(kPasswordRecordPrefix) + std::to_string(kIterations) + "$" + ToBase64(salt, kSaltBytes) + "$"
           + ToBase64(hash, kHashBytes);
}

bool CheckStartupPassword(std::string_view stored, std::string_view typed)
{
    if (!IsPasswordRecord(stored))
        return stored == typed;
    std::string_view rest = stored.substr(kPasswordRecordPrefix.size());
    const auto d1 = rest.find('$');
    if (d1 == std::string_view::npos)
        return false;
    const auto d2 = rest.find('$', d1 + 1);
    if (d2 == std::string_view::npos)
        return false;
    int iterations = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + d1, iterations);
    // The end test refuses trailing characters, as in "600000x"; from_chars accepts a minus sign,
    // so the lower bound is needed too.
    if (ec != std::errc() || end != rest.data() + d1 || iterations < 1 || iterations > kMaxIterations)
        return false;
    std::string salt, expected;
    // The comparison below reads kHashBytes from expected, so its length must be settled here.
    if (!FromBase64(rest.substr(d1 + 1, d2 - d1 - 1), salt) || !FromBase64(rest.substr(d2 + 1), expected)
        || expected.size() != kHashBytes)
        return false;
    unsigned char hash[kHashBytes];
    if (!Derive(typed, salt, iterations, hash))
        return false;
    // Takes the same time wherever the first differing byte lies.
    return CRYPTO_memcmp(hash, expected.data(), kHashBytes) == 0;
}

void UpgradeStartupPassword(std::string& stored)
{
    if (stored.empty() || IsPasswordRecord(stored))
        return;
    std::string record = MakePasswordRecord(stored);
    // An empty record means the salt or derivation failed; the old value then stays and still
    // checks by plain comparison.
    if (!record.empty())
        stored = std::move(record);
}

} // namespace brl
