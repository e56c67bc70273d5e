#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include <openssl/core_names.h>
#include <openssl/pem.h>

#include "TestKeys.h"
#include "security/crypto/PublicKeyPem.h"
#include "security/crypto/RSAPub_Encryption.h"
#include "security/crypto/RsaPublicKeyFromParts.h"

using kvdoc::RSAPub_Encryption;
using namespace cryptotest;

namespace
{
const std::string name = "RSA_1024_PKCS1(pubK)";

class RsaPubEncryption : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        holderKey = generateRsaKey(1024).release();
        holderPem = new std::string(publicKeyPem(holderKey));
    }
    static void TearDownTestSuite()
    {
        EVP_PKEY_free(holderKey);
        delete holderPem;
    }

    static std::string bytes(std::size_t length, char seed = 'k')
    {
        std::string text(length, '\0');
        for (std::size_t i = 0; i < length; ++i)
            text[i] = static_cast<char>(seed + 7 * i);
        return text;
    }

    static int encrypt(RSAPub_Encryption& cipher, const std::string& plain, std::string& out)
    {
        if (cipher.encryptInit() != 1)
            return -1;
        const int updated = cipher.encryptUpdate(plain.data(), plain.data() + plain.size());
        const int finished = cipher.encryptFinal(out);
        return updated == 1 ? finished : updated;
    }

    static EVP_PKEY* holderKey;
    static std::string* holderPem;
};
EVP_PKEY* RsaPubEncryption::holderKey = nullptr;
std::string* RsaPubEncryption::holderPem = nullptr;

TEST_F(RsaPubEncryption, EncryptsForThePrivateKeyHolder)
{
    for (std::size_t length : { 0u, 1u, 32u, 52u, 117u })
    {
        SCOPED_TRACE(length);
        RSAPub_Encryption cipher(u"8.0.0.0.1", *holderPem);
        EXPECT_EQ(cipher.getLastError(), "");
        EXPECT_EQ(cipher.getOwnerUID(), u"8.0.0.0.1");
        EXPECT_EQ(cipher.getName(), name);
        const std::string plain = bytes(length);
        std::string wrapped = "replaced";
        ASSERT_EQ(cipher.encryptInit(), 1);
        EXPECT_EQ(cipher.getBlockSize(), 117);
        ASSERT_EQ(cipher.encryptUpdate(plain.data(), plain.data() + plain.size()), 1);
        ASSERT_EQ(cipher.encryptFinal(wrapped), 1);
        ASSERT_EQ(wrapped.size(), 128u);
        EXPECT_EQ(decryptWithPrivateKey(holderKey, wrapped), plain);
    }
}

TEST_F(RsaPubEncryption, SeveralUpdatesGiveOneBlockEach)
{
    RSAPub_Encryption cipher(u"x", *holderPem);
    const std::string first = bytes(117, 'a');
    const std::string second = bytes(5, 'b');
    std::string out;
    ASSERT_EQ(cipher.encryptInit(), 1);
    ASSERT_EQ(cipher.encryptUpdate(first.data(), first.data() + first.size()), 1);
    ASSERT_EQ(cipher.encryptUpdate(second.data(), second.data() + second.size()), 1);
    ASSERT_EQ(cipher.encryptFinal(out), 1);
    ASSERT_EQ(out.size(), 256u);
    EXPECT_EQ(decryptWithPrivateKey(holderKey, out.substr(0, 128)), first);
    EXPECT_EQ(decryptWithPrivateKey(holderKey, out.substr(128)), second);
}

TEST_F(RsaPubEncryption, RecoversWhatThePrivateKeySigned)
{
    for (std::size_t length : { 0u, 20u, 52u, 117u })
    {
        SCOPED_TRACE(length);
        const std::string data = bytes(length, 's');
        const std::string signature = signRaw(holderKey, data);
        ASSERT_EQ(signature.size(), 128u);
        RSAPub_Encryption cipher(u"x", *holderPem);
        ASSERT_EQ(cipher.decryptInit(), 1);
        EXPECT_EQ(cipher.getBlockSize(), 128);
        ASSERT_EQ(cipher.decryptUpdate(signature.data(), signature.data() + 128), 1) << cipher.getLastError();
        std::string recovered;
        ASSERT_EQ(cipher.decryptFinal(recovered), 1);
        EXPECT_EQ(recovered, data);
    }

    // A signature by another key does not verify.
    const kvdoc::openssl::KeyPtr otherKey = generateRsaKey(1024);
    const std::string forged = signRaw(otherKey.get(), "data");
    RSAPub_Encryption cipher(u"x", *holderPem);
    ASSERT_EQ(cipher.decryptInit(), 1);
    EXPECT_EQ(cipher.decryptUpdate(forged.data(), forged.data() + 128), 0);
    EXPECT_EQ(cipher.getLastError().rfind(name + " DecryptUpdate failure - error:", 0), 0u) << cipher.getLastError();
}

TEST_F(RsaPubEncryption, BlockSizeLimitsAndTheirTexts)
{
    struct Case
    {
        const char* what;
        bool encrypt;
        std::size_t length;
        std::string error;
    };
    const Case cases[] = {
        { "encrypt 118", true, 118, name + " EncryptUpdate failure - Input block size over 117 bytes" },
        { "encrypt 128", true, 128, name + " EncryptUpdate failure - Input block size over 117 bytes" },
        { "recover 127", false, 127, name + " DecryptUpdate failure - Input block size shall be 128 bytes" },
        { "recover 129", false, 129, name + " DecryptUpdate failure - Input block size shall be 128 bytes" },
        { "recover 0", false, 0, name + " DecryptUpdate failure - Input block size shall be 128 bytes" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RSAPub_Encryption cipher(u"x", *holderPem);
        const std::string input = bytes(c.length);
        ASSERT_EQ(c.encrypt ? cipher.encryptInit() : cipher.decryptInit(), 1);
        EXPECT_EQ(c.encrypt ? cipher.encryptUpdate(input.data(), input.data() + input.size())
                            : cipher.decryptUpdate(input.data(), input.data() + input.size()),
                  0);
        EXPECT_EQ(cipher.getLastError(), c.error);
        std::string out = "replaced";
        EXPECT_EQ(c.encrypt ? cipher.encryptFinal(out) : cipher.decryptFinal(out), 1); // Final never fails
        EXPECT_EQ(out, "");
        EXPECT_EQ(cipher.encryptInit(), 2);
        EXPECT_EQ(cipher.getBlockSize(), 117); // set even by a refused Init
        EXPECT_EQ(cipher.decryptInit(), 2);
        EXPECT_EQ(cipher.getBlockSize(), 128);
        EXPECT_EQ(cipher.getLastError(), c.error);
    }
}

TEST_F(RsaPubEncryption, FinalWithoutInitHandsOverNothing)
{
    RSAPub_Encryption cipher(u"x", *holderPem);
    std::string out = "replaced";
    EXPECT_EQ(cipher.encryptFinal(out), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(cipher.getLastError(), "");

    const std::string plain = "abc";
    EXPECT_EQ(cipher.encryptUpdate(plain.data(), plain.data() + 3), 0);
    EXPECT_EQ(cipher.getLastError().rfind(name + " EncryptUpdate failure - ", 0), 0u);
}

TEST_F(RsaPubEncryption, PemConstructorFailures)
{
    struct Case
    {
        const char* what;
        std::string pem;
        std::string errorPrefix;
        bool exact;
    };
    const Case cases[] = {
        { "empty", "", name + " constructor failure - empty argument PEM public key", true },
        { "not PEM", "hello", name + " constructor failure - null key - error:", false },
        { "private key PEM only", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n",
          name + " constructor failure - null key - error:", false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RSAPub_Encryption cipher(u"owner as passed", c.pem);
        EXPECT_EQ(cipher.getOwnerUID(), u"owner as passed");
        if (c.exact)
        {
            EXPECT_EQ(cipher.getLastError(), c.errorPrefix);
        }
        else
        {
            EXPECT_EQ(cipher.getLastError().rfind(c.errorPrefix, 0), 0u) << cipher.getLastError();
        }
        const std::string error = cipher.getLastError();
        EXPECT_EQ(cipher.encryptInit(), 2);
        EXPECT_EQ(cipher.decryptInit(), 2);
        // A good key afterwards is taken, but the recorded failure still blocks.
        EXPECT_EQ(cipher.setCredential(*holderPem), 1);
        EXPECT_EQ(cipher.encryptInit(), 2);
        EXPECT_EQ(cipher.getLastError(), error);
    }
}

TEST_F(RsaPubEncryption, CertificateConstructorTakesKeyAndOwnerFromCommonName)
{
    struct Case
    {
        const char* what;
        std::string commonName;
        std::u16string owner;
        bool fails;
    };
    const Case cases[] = {
        // The banner text as common name; the user id's standalone bit decides the form.
        { "standalone user", "0001:0203:0405:0607:0200:0000:010D:0E0F", u"8.0.0.0.1", false },
        { "user with prefix", "0001:0203:0405:0607:0000:0000:010D:0E0F", u"0001:0203~0.0.0.0.1", false },
        { "other text kept", "Group Key", u"Group Key", false },
        { "no common name", "", u"", true },
    };
    std::vector<std::string> certificates;
    for (const Case& c : cases)
        certificates.push_back(certificateDer(holderKey, c.commonName));
    // Twice: the same bytes read again are found among those read before, their own owner with them.
    for (int reading = 0; reading < 2; ++reading)
        for (std::size_t index = 0; index < std::size(cases); ++index)
        {
            const Case& c = cases[index];
            SCOPED_TRACE(std::string(c.what) + (reading == 0 ? "" : ", read again"));
            RSAPub_Encryption cipher(certificates[index]);
            EXPECT_EQ(cipher.getOwnerUID(), c.owner);
            std::string pem;
            ASSERT_EQ(cipher.getCredential(pem), 1); // the key is taken in every case
            EXPECT_EQ(pem, *holderPem);
            if (c.fails)
            {
                EXPECT_EQ(cipher.getLastError().rfind(name + " constructor failure - null key or CN - ", 0), 0u)
                    << cipher.getLastError();
                EXPECT_EQ(cipher.encryptInit(), 2);
                continue;
            }
            EXPECT_EQ(cipher.getLastError(), "");
            std::string wrapped;
            ASSERT_EQ(encrypt(cipher, "content key", wrapped), 1);
            EXPECT_EQ(decryptWithPrivateKey(holderKey, wrapped), "content key");
        }
}

TEST_F(RsaPubEncryption, CertificateConstructorRefusesBadBytes)
{
    RSAPub_Encryption empty { std::string() };
    EXPECT_EQ(empty.getLastError(), name + " constructor failure - empty argument certificate");
    EXPECT_EQ(empty.getOwnerUID(), u"");

    std::string truncated = certificateDer(holderKey, "0001:0203:0405:0607:0200:0000:010D:0E0F");
    truncated.resize(truncated.size() / 2);
    RSAPub_Encryption broken(truncated);
    EXPECT_EQ(broken.getLastError().rfind(name + " constructor failure - null key or CN - error:", 0), 0u)
        << broken.getLastError();
    EXPECT_EQ(broken.getOwnerUID(), u"");
    std::string pem;
    EXPECT_EQ(broken.getCredential(pem), 2);
    EXPECT_EQ(broken.getLastError(), name + " getCredential failure - null key!");
    EXPECT_EQ(broken.decryptInit(), 2);
}

TEST_F(RsaPubEncryption, SetCredentialCases)
{
    const kvdoc::openssl::KeyPtr otherKey = generateRsaKey(1024);
    const std::string otherPem = publicKeyPem(otherKey.get());

    RSAPub_Encryption cipher(u"x", *holderPem);
    ASSERT_EQ(cipher.encryptInit(), 1);
    EXPECT_EQ(cipher.setCredential(otherPem), 2);
    EXPECT_EQ(cipher.getLastError(), name + " setCredential failure - cannot set credential between Init and Final");
    std::string pem;
    ASSERT_EQ(cipher.getCredential(pem), 1); // allowed while open; the key is unchanged
    EXPECT_EQ(pem, *holderPem);

    RSAPub_Encryption swapped(u"x", *holderPem);
    ASSERT_EQ(swapped.setCredential(otherPem), 1);
    EXPECT_EQ(swapped.getOwnerUID(), u"x");
    std::string wrapped;
    ASSERT_EQ(encrypt(swapped, "secret", wrapped), 1);
    EXPECT_EQ(decryptWithPrivateKey(otherKey.get(), wrapped), "secret");

    RSAPub_Encryption refused(u"x", *holderPem);
    EXPECT_EQ(refused.setCredential("no key here"), 2);
    EXPECT_EQ(refused.getLastError().rfind(name + " setCredential failure - null key - error:", 0), 0u)
        << refused.getLastError();
    EXPECT_EQ(refused.getCredential(pem), 2);
    EXPECT_EQ(refused.encryptInit(), 2);
}

TEST_F(RsaPubEncryption, CredentialRoundTripsThroughPem)
{
    RSAPub_Encryption cipher(u"x", *holderPem);
    std::string exported = "prefix";
    ASSERT_EQ(cipher.getCredential(exported), 1);
    ASSERT_EQ(exported.rfind("prefix-----BEGIN PUBLIC KEY-----\n", 0), 0u);
    RSAPub_Encryption copy(u"y", exported.substr(6));
    EXPECT_EQ(copy.getLastError(), "");
    const kvdoc::openssl::KeyPtr readBack = kvdoc::readPublicKeyPem(exported.substr(6));
    ASSERT_TRUE(readBack);
    EXPECT_EQ(EVP_PKEY_eq(readBack.get(), holderKey), 1);
}

TEST_F(RsaPubEncryption, LargerKeyIsReadButEveryUpdateFails)
{
    const kvdoc::openssl::KeyPtr bigKey = generateRsaKey(2048);
    RSAPub_Encryption cipher(u"x", publicKeyPem(bigKey.get()));
    EXPECT_EQ(cipher.getLastError(), "");
    std::string wrapped;
    EXPECT_EQ(encrypt(cipher, "abc", wrapped), 0);
    EXPECT_EQ(wrapped, "");
    EXPECT_EQ(cipher.getLastError().rfind(name + " EncryptUpdate failure - error:", 0), 0u) << cipher.getLastError();
}

TEST_F(RsaPubEncryption, KeyFromModulusAndExponent)
{
    BIGNUM* modulus = nullptr;
    BIGNUM* exponent = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(holderKey, OSSL_PKEY_PARAM_RSA_N, &modulus), 1);
    ASSERT_EQ(EVP_PKEY_get_bn_param(holderKey, OSSL_PKEY_PARAM_RSA_E, &exponent), 1);
    const kvdoc::openssl::BignumPtr n(modulus);
    const kvdoc::openssl::BignumPtr e(exponent);
    std::string modulusBytes(static_cast<std::size_t>(BN_num_bytes(n.get())), '\0');
    std::string exponentBytes(static_cast<std::size_t>(BN_num_bytes(e.get())), '\0');
    BN_bn2bin(n.get(), reinterpret_cast<unsigned char*>(modulusBytes.data()));
    BN_bn2bin(e.get(), reinterpret_cast<unsigned char*>(exponentBytes.data()));
    ASSERT_EQ(modulusBytes.size(), 128u);

    const kvdoc::openssl::KeyPtr rebuilt = kvdoc::rsaPublicKeyFromParts(modulusBytes, exponentBytes);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(EVP_PKEY_eq(rebuilt.get(), holderKey), 1);
    EXPECT_EQ(kvdoc::writePublicKeyPem(rebuilt.get(), 5000), *holderPem);
    EXPECT_FALSE(kvdoc::rsaPublicKeyFromParts("", exponentBytes));
}

TEST_F(RsaPubEncryption, EncryptedPemUsesTheBuiltInPassPhraseNeverAPrompt)
{
    char phrase[64] = {};
    const int phraseLength = kvdoc::pemPassPhraseCallback(phrase, sizeof(phrase), 0, nullptr);
    ASSERT_EQ(phraseLength, 11);

    auto encryptedPem = [](EVP_PKEY* key, const std::string& passPhrase)
    {
        kvdoc::openssl::BioPtr writer(BIO_new(BIO_s_mem()));
        std::string phraseCopy = passPhrase;
        EXPECT_EQ(PEM_ASN1_write_bio(reinterpret_cast<i2d_of_void*>(i2d_PUBKEY), PEM_STRING_PUBLIC, writer.get(), key,
                                     EVP_aes_128_cbc(), reinterpret_cast<unsigned char*>(phraseCopy.data()),
                                     static_cast<int>(phraseCopy.size()), nullptr, nullptr),
                  1);
        char* text = nullptr;
        const long length = BIO_get_mem_data(writer.get(), &text);
        return std::string(text, static_cast<std::size_t>(length));
    };

    const std::string withBuiltIn = encryptedPem(holderKey, std::string(phrase, 11));
    ASSERT_NE(withBuiltIn.find("ENCRYPTED"), std::string::npos);
    RSAPub_Encryption readable(u"x", withBuiltIn);
    EXPECT_EQ(readable.getLastError(), "");
    std::string pem;
    ASSERT_EQ(readable.getCredential(pem), 1);
    EXPECT_EQ(pem, *holderPem);

    RSAPub_Encryption unreadable(u"x", encryptedPem(holderKey, "other words"));
    EXPECT_EQ(unreadable.getLastError().rfind(name + " constructor failure - null key - error:", 0), 0u)
        << unreadable.getLastError();
}

} // namespace
