// MD5 and HMAC-MD5 (RFC 1321, RFC 2104) for the CRAM-MD5 login, over OpenSSL's EVP layer.
#pragma once

#include <cstddef>

typedef struct evp_md_ctx_st EVP_MD_CTX;

struct MD5Context {
    EVP_MD_CTX* ctx = nullptr;
    MD5Context() = default;
    ~MD5Context();
    MD5Context(const MD5Context&) = delete;
    MD5Context& operator=(const MD5Context&) = delete;
};

void MD5Init(MD5Context& context);
void MD5Update(MD5Context& context, const void* data, size_t length);
// Writes the 16-byte digest and leaves the context ready for MD5Init.
void MD5Final(unsigned char digest[16], MD5Context& context);

// HMAC-MD5 of `data` under `key` (a key longer than 64 bytes is replaced by its digest).
void HmacMd5(const void* data, size_t dataLength, const void* key, size_t keyLength, unsigned char digest[16]);
