// The one reader of MIME header values with parameters (Content-Type, Content-Disposition):
// the leading token and every parameter, in plain, quoted and RFC 2231 form.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace brl {

struct MimeParameter {
    // The value: quotes and their backslash escapes undone; RFC 2231 pieces ("name*0",
    // "name*1*" ...) joined in number order, the extended ones percent-decoded. Its bytes are
    // as the mail gives them (not converted).
    std::string value;
    // The character set of an extended value ("UTF-8" of "name*=UTF-8'ja'..."), else empty.
    std::string charset;
    bool extended = false;
};

struct MimeHeaderValue {
    std::string token;                                  // "multipart/mixed", "attachment": lower case
    std::map<std::string, MimeParameter> parameters;    // by lower-case name
    // The parameter, or null when the value has none of that name.
    const MimeParameter* Find(std::string_view name) const;
};

// Reads a header value (the text after "Content-Type:"). Lenient as mailers need: parameters
// may be separated by ';' or only by blanks, a value may lack its closing quote (it then runs
// to the end), an unquoted value runs to ';' or a blank, a name given in more than one form
// takes its RFC 2231 form, a name given twice in one form keeps the first. At most 1000 pieces
// of one name are read.
MimeHeaderValue ReadMimeHeaderValue(std::string_view text);

} // namespace brl
