// The texts of certificate lookup failures, as the send-list checks and the certificate
// commands show them.
#pragma once

#include <string>

// The text of a failure code of a certificate lookup (CP932); an unknown code is shown
// as eight hexadecimal digits.
std::string GetCertificateErrorText(int code);
