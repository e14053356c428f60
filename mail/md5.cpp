// MD5 and HMAC-MD5 over OpenSSL's EVP layer.
#include "mail/md5.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>

// Runs MD5 on an EVP context that MD5Init allocates on first use and restarts on later calls; the
// destructor frees it. HmacMd5 works in one call and needs no context.
MD5Context::~MD5Context()
{
    EVP_MD_CTX_free(ctx);
}

void MD5Init(MD5Context& context)
{
    if (!context.ctx)
        context.ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context.ctx, EVP_md5(), nullptr);
}

void MD5Update(MD5Context& context, const void* data, size_t length)
{
    EVP_DigestUpdate(context.ctx, data, length);
}

void MD5Final(unsigned char digest[16], MD5Context& context)
{
    unsigned int length = 16;
    EVP_DigestFinal_ex(context.ctx, digest, &length);
}

void HmacMd5(const void* data, size_t dataLength, const void* key, size_t keyLength, unsigned char digest[16])
{
    unsigned int length = 16;
    // With keyLength 0 the caller's pointer may be null, so a valid address stands in.
    static const unsigned char kEmpty = 0;
    if (!HMAC(EVP_md5(), keyLength ? key : &kEmpty, static_cast<int>(keyLength),
              static_cast<const unsigned char*>(data), dataLength, digest, &length))
        std::memset(digest, 0, 16);
}
