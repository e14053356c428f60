// Whether the bytes of an S/MIME part hold a signed PKCS#7 message with its signer's
// certificate, so that the mail can be marked as S/MIME.
#pragma once

#include <string_view>

// True when `data` (DER, or PEM) parses as PKCS#7 signed data that carries the certificate
// of at least one of its signers.
bool CanLoadCertificate(std::string_view data);
