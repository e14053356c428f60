// Message-IDs of outgoing mails: the domain, random tokens and the derivation per recipient.
#include "mail/message_id.h"

#include "core/sjis.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>

namespace brl {
namespace {

bool IsAtext(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr;
}

bool IsDotAtom(std::string_view text)
{
    if (text.empty() || text.front() == '.' || text.back() == '.')
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '.' ? text[i - 1] == '.' : !IsAtext(c))
            return false;
    }
    return true;
}

// "[...]" with printable ASCII inside and no brackets or backslash.
bool IsDomainLiteral(std::string_view text)
{
    // ascii-only: anything but printable ASCII inside is refused below.
    if (text.size() < 3 || text.front() != '[' || text.back() != ']')
        return false;
    for (unsigned char c : text.substr(1, text.size() - 2))
        if (c < 33 || c > 126 || c == '[' || c == ']' || c == '\\')
            return false;
    return true;
}

std::string Hex(const unsigned char* bytes, std::size_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

} // namespace

std::string MessageIdDomain(std::string_view senderAddress)
{
    // A "name <address>" form gives its address.
    if (const auto open = senderAddress.rfind('<'); open != std::string_view::npos) {
        const auto close = senderAddress.find('>', open);
        senderAddress = senderAddress.substr(open + 1, close == std::string_view::npos ? close : close - open - 1);
    }
    // The last at sign that is a character: ァ (83 40) in a typed address holds none.
    std::size_t at = std::string_view::npos;
    for (std::size_t next = FindSjisByte(senderAddress, '@'); next != std::string_view::npos;
         next = FindSjisByte(senderAddress, '@', next + 1))
        at = next;
    if (at != std::string_view::npos) {
        std::string_view domain = senderAddress.substr(at + 1);
        while (!domain.empty() && (domain.back() == ' ' || domain.back() == '\t'))
            domain.remove_suffix(1);
        // The root's dot ends a name written in full ("example.jp."); the name is the same without it.
        if (domain.size() > 1 && domain.back() == '.' && domain[domain.size() - 2] != '.')
            domain.remove_suffix(1);
        // Filters score a right side without a dot or with an address in brackets; a domain in
        // other than ASCII letters cannot stand there as it is.
        if (IsDotAtom(domain) && domain.find('.') != std::string_view::npos)
            return CopyLowercaseAscii(domain);
    }
    return kNeutralMessageIdDomain;
}

std::string NewMessageIdToken()
{
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        // The system's random source failed: the device of the C++ library still differs per run.
        std::random_device device;
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(device());
    }
    return Hex(bytes.data(), bytes.size());
}

std::string MessageIdRecipientKey(std::string_view recipient)
{
    return CopyLowercaseAscii(recipient);
}

std::string MailPrint(std::string_view text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    return Hex(digest, 16);
}

std::string DerivedMessageId(std::string_view token, std::string_view recipient, int repeat, std::string_view domain)
{
    return "<" + MailPrint(std::string(token) + '\n' + CopyLowercaseAscii(recipient) + '\n' + std::to_string(repeat)) + "@" +
           std::string(domain) + ">";
}

std::string NewMessageId(std::string_view senderAddress)
{
    return "<" + NewMessageIdToken() + "@" + MessageIdDomain(senderAddress) + ">";
}

bool IsValidMessageId(std::string_view id)
{
    if (id.size() < 5 || id.front() != '<' || id.back() != '>')
        return false;
    id = id.substr(1, id.size() - 2);
    // ascii-only: an id with a byte past ASCII is no dot-atom, whichever at sign is taken.
    const auto at = id.rfind('@');
    if (at == std::string_view::npos)
        return false;
    const std::string_view right = id.substr(at + 1);
    return IsDotAtom(id.substr(0, at)) && (IsDotAtom(right) || IsDomainLiteral(right));
}

} // namespace brl
