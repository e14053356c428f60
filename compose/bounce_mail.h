// Finding the failed address in a returned mail (a bounce), for the not-send list: the
// failure reports of common mail servers by their fixed phrases, else the first address of
// the body that is neither the reporting daemon nor the bounce's own recipient.
#pragma once

#include <string>

namespace brl {

struct BounceAddress {
    std::string address;       // the failed address; empty when none was found
    std::string name;          // always empty: a bounce names no person
    std::string date;          // the text after the mail's date line prefix
    int dateLine = -1;         // line numbers from 0; -1 when not found
    int addressLine = -1;
};

// Reads the stored mail file at `path` (CP932 path). A file that cannot be read gives an
// empty address. Lines longer than 259 bytes are cut there.
BounceAddress ParseBounceMail(const std::string& path);

} // namespace brl
