#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "security/card/UserCertificate.h"
#include "security/crypto/OpenSslHandles.h"

namespace
{
using kvdoc::openssl::CertificatePtr;
using kvdoc::openssl::derOf;
using kvdoc::openssl::KeyPtr;

CertificatePtr parsed(const std::string& der)
{
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    return CertificatePtr(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
}

// The key is set from its remembered encoding: keys made in turns, RSA of
// two sizes and an EC key that takes the library's own path, must each be
// the one in their certificate, with the date of that call.
TEST(UserCertificate, CarriesEachCallsKeyAndDateAcrossKeysInTurns)
{
    const KeyPtr keys[] = { KeyPtr(EVP_RSA_gen(1024)), KeyPtr(EVP_RSA_gen(2048)), KeyPtr(EVP_EC_gen("P-256")) };
    std::time_t now = 1700000000;
    for (int round = 0; round < 2; ++round)
    {
        for (const KeyPtr& key : keys)
        {
            ASSERT_TRUE(key);
            SCOPED_TRACE(testing::Message() << EVP_PKEY_get0_type_name(key.get()) << " " << EVP_PKEY_get_bits(key.get())
                                            << ", round " << round);
            now += 86400 + 17;
            const std::string der = kvcard::encodeUnsignedUserCertificate(key.get(), 42, "Alice", now);
            const CertificatePtr certificate = parsed(der);
            ASSERT_TRUE(certificate);
            EXPECT_EQ(derOf<const X509_PUBKEY>(X509_get_X509_PUBKEY(certificate.get()), i2d_X509_PUBKEY),
                      derOf<const EVP_PKEY>(key.get(), i2d_PUBKEY));
            const KeyPtr carried(X509_get_pubkey(certificate.get()));
            ASSERT_TRUE(carried);
            EXPECT_EQ(EVP_PKEY_eq(carried.get(), key.get()), 1);
            EXPECT_EQ(ASN1_TIME_cmp_time_t(X509_get0_notBefore(certificate.get()), now), 0);
            EXPECT_EQ(ASN1_TIME_cmp_time_t(X509_get0_notAfter(certificate.get()),
                                           now + kvcard::userCertificateLifetimeSeconds),
                      0);
        }
    }
}
} // namespace
