// MD5 (RFC 1321) and HMAC-MD5 (RFC 2104, RFC 2202) test vectors.
#include "mail/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs published MD5 and HMAC-MD5 vectors and compares the digests as lower-case hex, high half of
// each byte first. A digest takes MD5Init, any number of MD5Update calls and then MD5Final, in
// that order; HmacMd5 does the whole job in one call.
std::string Hex(const unsigned char d[16])
{
    static const char k[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 16; ++i) {
        s.push_back(k[d[i] >> 4]);
        s.push_back(k[d[i] & 15]);
    }
    return s;
}

TEST(Md5, Rfc1321VectorsInOneOrManyUpdates)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // One context serves all cases, so MD5Init must clear what the previous digest left. The
    // 80-digit text crosses the 64-byte block, and in the byte loop the empty text reaches
    // MD5Final without any update.
    MD5Context ctx;
    for (const auto& [text, digest] : cases) {
        unsigned char d[16];
        MD5Init(ctx);
        MD5Update(ctx, text.data(), text.size());
        MD5Final(d, ctx);
        EXPECT_EQ(Hex(d), digest) << text;

        MD5Init(ctx);
        for (char c : text)
            MD5Update(ctx, &c, 1);
        MD5Final(d, ctx);
        EXPECT_EQ(Hex(d), digest) << text << " byte by byte";
    }
}

// An 80-byte key exceeds the 64-byte block and is hashed first. Keys and data are passed with
// their lengths.
TEST(Md5, HmacVectorsIncludingKeyLongerThanBlock)
{
    struct Case {
        std::string key, data, digest;
    };
    const Case cases[] = {
        {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
    };
    for (const auto& c : cases) {
        unsigned char d[16];
        HmacMd5(c.data.data(), c.data.size(), c.key.data(), c.key.size(), d);
        EXPECT_EQ(Hex(d), c.digest) << c.data;
    }
}

} // namespace
