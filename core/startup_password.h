// The start-up password as stored in MaxDsp: a salted PBKDF2-SHA256 record, never the
// password itself. Older files hold the password; it is accepted once and replaced.
#pragma once

#include <string>
#include <string_view>

namespace brl {

inline constexpr std::string_view kPasswordRecordPrefix = "$pbkdf2-sha256$";

// "$pbkdf2-sha256$<iterations>$<salt>$<hash>" (salt and hash in Base64) of `password`
// with a fresh random salt; empty for an empty password. Empty also when no random
// salt could be had (the caller then keeps what it had).
std::string MakePasswordRecord(std::string_view password);

bool IsPasswordRecord(std::string_view stored);

// Whether `typed` is the password of `stored`: a record is checked by its hash, an older
// value byte for byte; an empty stored value accepts only an empty entry.
bool CheckStartupPassword(std::string_view stored, std::string_view typed);

// A stored value from an older file (the password itself) becomes a record in place.
void UpgradeStartupPassword(std::string& stored);

} // namespace brl
