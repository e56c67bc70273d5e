// The private-key cipher and the software holder's card cipher against the program's public-key cipher.

#include "PortalTestSupport.h"

#include "model/base/keException.h"
#include "model/items/EncryptedItem.h"
#include "security/crypto/RSAPub_Encryption.h"
#include "tools/portal/RsaPrivateKeyCipher.h"

#include <gtest/gtest.h>

using namespace portaltest;

namespace
{
std::string run(kvinterfaces::EncryptionAlgorithm& cipher, bool encrypt, const std::string& input)
{
    if (encrypt)
    {
        std::string out;
        kvdoc::encryptItemBytes(cipher, "Test", input, out);
        return out;
    }
    kvdoc::EncryptedItem item;
    item.setTag("Test");
    item.value = input;
    return item.decryptValue(cipher);
}
} // namespace

TEST(RsaPrivateKeyCipherTest, SignsWhatThePublicKeyRecoversAndOpensWhatItWraps)
{
    const kvportal::WorldPerson& alice = *smallWorld().person("alice");
    // Both ciphers carry the same owner id and Alice's key pair, so whatever one of them produces
    // the other must accept.
    kvportal::RsaPrivateKeyCipher privateKey(u"8.0.0.0.1", alice.privateKeyPem());
    kvdoc::RSAPub_Encryption publicKey(u"8.0.0.0.1", alice.publicKeyPem);

    // Sizes around the block: one block, exactly one, two blocks.
    for (const std::size_t size :
         { std::size_t(1), std::size_t(100), std::size_t(117), std::size_t(118), std::size_t(300) })
    {
        SCOPED_TRACE(size);
        // Each size gets its own fill letter, for example 117 gives 'a' + 117 % 26 = 'n', so bytes
        // from a different iteration would show up as a wrong plaintext.
        const std::string plain(size, static_cast<char>('a' + size % 26));
        const std::string signature = run(privateKey, true, plain);
        // Signatures come in whole 128-byte blocks, one for each started 117 bytes of input: sizes
        // 1 and 117 give 128 bytes, 118 gives 256, and 300 gives (300 + 116) / 117 = 3 blocks,
        // which is 384 bytes.
        EXPECT_EQ(signature.size(), 128 * ((size + 116) / 117));
        EXPECT_EQ(run(publicKey, false, signature), plain);
        const std::string wrapped = run(publicKey, true, plain);
        EXPECT_EQ(run(privateKey, false, wrapped), plain);
    }

    // Another person's key opens nothing.
    kvportal::RsaPrivateKeyCipher bobKey(u"8.0.0.0.2", smallWorld().person("bob")->privateKeyPem());
    // Bob's private key cannot open what was wrapped with Alice's public key, and the failure
    // comes out as a keSystemError rather than as wrong bytes.
    EXPECT_THROW(run(bobKey, false, run(publicKey, true, "secret")), kvdoc::keSystemError);

    std::string credential;
    // The credential the private-key cipher hands out must be a public key PEM that contains
    // nothing marked private.
    ASSERT_EQ(privateKey.getCredential(credential), 1);
    EXPECT_EQ(credential.find("PRIVATE"), std::string::npos);
    EXPECT_NE(credential.find("PUBLIC KEY"), std::string::npos);

    // Once encryption has begun, a new credential is refused with 2, and the open run still
    // finishes with 1.
    ASSERT_EQ(privateKey.encryptInit(), 1);
    EXPECT_EQ(privateKey.setCredential(alice.privateKeyPem()), 2);
    std::string ignored;
    EXPECT_EQ(privateKey.encryptFinal(ignored), 1);

    // A key that does not parse is accepted by the constructor, and both init calls then return 2.
    kvportal::RsaPrivateKeyCipher broken(u"x", "no key");
    EXPECT_EQ(broken.encryptInit(), 2);
    EXPECT_EQ(broken.decryptInit(), 2);
}

TEST(SoftwareHolderTest, AnswersForTheCardWithTheWorldsKeys)
{
    // Bob's holder is built from the shared world, so his user id, names, card cipher and public
    // key all come from his entry there.
    kvportal::SoftwareHolder bob(smallWorld(), "bob");
    EXPECT_EQ(bob.userId(), "8.0.0.0.2");
    EXPECT_EQ(bob.getCurrentUser().getName(), u"Martin Bob");
    EXPECT_EQ(bob.getCurrentPerson(0).getPerson()->getDisplayName(), u"Mr Bob Martin");
    const auto card = bob.getCardEncryption();
    EXPECT_EQ(card->getOwnerUID(), u"8.0.0.0.2");
    const auto publicKey = bob.getPublicKeyPem();
    // The card and the public key form a pair: what the card signs the public key recovers, and
    // what the public key wraps the card opens.
    EXPECT_EQ(run(*publicKey, false, run(*card, true, "value block")), "value block");
    EXPECT_EQ(run(*card, false, run(*publicKey, true, "token key")), "token key");
    EXPECT_EQ(card->setCredential("anything"), 2);
    EXPECT_EQ(bob.getPublicKeyEncryption(0)->getOwnerUID(), u"4271898624-250-KAVRO DEMO AUTHENTICATION GROUP");
    // Asking for the capacity certificate at index 1 throws the smart card error type.
    EXPECT_THROW(bob.getCapacityCertificate(1), kvdoc::keSmartCardError);
    EXPECT_THROW(bob.reservedOperation(), std::logic_error);
    // A name that is not in the world is refused at construction.
    EXPECT_THROW(kvportal::SoftwareHolder(smallWorld(), "acme"), std::invalid_argument);
}
