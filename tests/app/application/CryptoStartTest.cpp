#include "app/application/CryptoStart.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string sha256Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return "failed";
    static const char* const hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i)
        out += { hex[digest[i] >> 4], hex[digest[i] & 15] };
    return out;
}

// The program goes on using OpenSSL on its own thread while the early set-up runs.
TEST(EarlyCryptoSetUp, OpenSslServesOtherThreadsDuringAndAfterIt)
{
    const std::string expected = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    for (int round = 0; round < 3; ++round)
    {
        cryptostart::EarlyCryptoSetUp setUp;
        EXPECT_EQ(sha256Hex("abc"), expected);
        EXPECT_TRUE(setUp.succeeded());
        EXPECT_EQ(sha256Hex("abc"), expected);
    }
}
} // namespace
