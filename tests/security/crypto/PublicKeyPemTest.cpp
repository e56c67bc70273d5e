#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestKeys.h"
#include "security/crypto/PublicKeyPem.h"

using namespace cryptotest;

namespace
{
// Reads are remembered for a few keys: more keys than that, read in turns,
// must each come back as themselves, and every copy must live on its own.
TEST(PublicKeyPem, EachReadGivesItsOwnKeyAcrossMoreKeysThanAreRemembered)
{
    std::vector<kvdoc::openssl::KeyPtr> originals;
    std::vector<std::string> pems;
    for (int i = 0; i < 6; ++i)
    {
        originals.push_back(generateRsaKey(1024));
        pems.push_back(publicKeyPem(originals.back().get()));
    }
    for (int round = 0; round < 3; ++round)
    {
        for (std::size_t i = 0; i < pems.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << "round " << round << ", key " << i);
            kvdoc::openssl::KeyPtr first = kvdoc::readPublicKeyPem(pems[i]);
            kvdoc::openssl::KeyPtr second = kvdoc::readPublicKeyPem(pems[i]);
            ASSERT_TRUE(first && second);
            first.reset();
            EXPECT_EQ(EVP_PKEY_eq(second.get(), originals[i].get()), 1);
            EXPECT_EQ(kvdoc::writePublicKeyPem(second.get(), 5000), pems[i]);
            for (std::size_t other = 0; other < pems.size(); ++other)
            {
                if (other != i)
                {
                    EXPECT_NE(EVP_PKEY_eq(second.get(), originals[other].get()), 1);
                }
            }
        }
    }
}

TEST(PublicKeyPem, TextThatIsNoKeyStaysRefusedOnEveryRead)
{
    const kvdoc::openssl::KeyPtr key = generateRsaKey(1024);
    const std::string pem = publicKeyPem(key.get());
    const std::string cutShort = pem.substr(0, pem.find('\n') + 30) + "\n-----END PUBLIC KEY-----\n";
    for (const std::string& text : { std::string(), std::string("-----BEGIN PUBLIC KEY-----\n"), cutShort, cutShort })
        EXPECT_FALSE(kvdoc::readPublicKeyPem(text)) << text;
}
} // namespace
