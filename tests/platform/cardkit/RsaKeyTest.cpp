// A card image's key is read from PEM text; only an RSA private key is one, in either of its PEM forms.
#include "TestCards.h"

#include "platform/cardkit/RsaKey.h"

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace kvcardkit;
using namespace kvcardkit::testing;

namespace
{
std::string pemWrittenBy(const std::function<int(BIO*)>& write)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || write(bio.get()) != 1)
        return {};
    char* bytes = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &bytes);
    return std::string(bytes, static_cast<std::size_t>(length));
}

std::string ecPrivatePem()
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    return pemWrittenBy([&](BIO* bio)
                        { return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
}

TEST(RsaKeyFromPem, ReadsBothFormsOfAnRsaPrivateKey)
{
    EVP_PKEY* made = TestCards::key().get();
    const std::string pkcs8 = TestCards::key().privatePem();
    const std::string pkcs1 = pemWrittenBy(
        [&](BIO* bio)
        { return PEM_write_bio_PrivateKey_traditional(bio, made, nullptr, nullptr, 0, nullptr, nullptr); });
    ASSERT_NE(pkcs8.find("BEGIN PRIVATE KEY"), std::string::npos);
    ASSERT_NE(pkcs1.find("BEGIN RSA PRIVATE KEY"), std::string::npos);
    for (const std::string& pem : { pkcs8, pkcs1, "A comment before the key\n" + pkcs8 })
    {
        const RsaKey read = RsaKey::fromPrivatePem(pem);
        ASSERT_TRUE(read.valid()) << pem;
        EXPECT_TRUE(read.usableOnCard());
        EXPECT_EQ(read.modulus(), TestCards::key().modulus());
        std::string signature;
        ASSERT_TRUE(read.signRaw("challenge", signature));
        std::string recovered;
        ASSERT_TRUE(TestCards::key().verifyRecover(signature, recovered));
        EXPECT_EQ(recovered, "challenge");
    }
}

TEST(RsaKeyFromPem, AnythingElseGivesAnEmptyKeyWithoutAskingForAPassPhrase)
{
    EVP_PKEY* made = TestCards::key().get();
    const struct
    {
        const char* what;
        bool isPem;
        std::string text;
    } cases[] = {
        { "nothing", false, "" },
        { "text that is not PEM", false, "no key" },
        { "the public key alone", true, TestCards::key().publicPem() },
        { "an elliptic-curve private key", true, ecPrivatePem() },
        { "an encrypted private key", true,
          pemWrittenBy(
              [&](BIO* bio)
              {
                  return PEM_write_bio_PKCS8PrivateKey(bio, made, EVP_aes_128_cbc(), nullptr, 0, nullptr,
                                                       const_cast<char*>("secret"));
              }) },
    };
    for (const auto& entry : cases)
    {
        // The PEM cases must be made as meant, or they would show nothing.
        EXPECT_EQ(entry.text.find("-----BEGIN") != std::string::npos, entry.isPem) << entry.what;
        EXPECT_FALSE(RsaKey::fromPrivatePem(entry.text).valid()) << entry.what;
        EXPECT_EQ(RsaKey::sharedFromPrivatePem(entry.text), nullptr) << entry.what;
    }
}

// A card's keys are read when its image is and used again when its card is made: one key for one text, read
// once, while other texts read since are few.
TEST(RsaKeyFromPem, TheSharedFormReadsATextOnceAndKeepsOnlyTheLatestTexts)
{
    const std::string pem = TestCards::key().privatePem();
    const auto first = RsaKey::sharedFromPrivatePem(pem);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(RsaKey::sharedFromPrivatePem(pem), first);
    EXPECT_EQ(first->modulus(), TestCards::key().modulus());
    std::string signature;
    ASSERT_TRUE(first->signRaw("challenge", signature));
    std::string recovered;
    ASSERT_TRUE(TestCards::key().verifyRecover(signature, recovered));
    EXPECT_EQ(recovered, "challenge");

    // Another text of the same key is another text: its own reading, the same modulus.
    const std::string pkcs1 = pemWrittenBy(
        [&](BIO* bio) {
            return PEM_write_bio_PrivateKey_traditional(bio, TestCards::key().get(), nullptr, nullptr, 0, nullptr,
                                                        nullptr);
        });
    const auto other = RsaKey::sharedFromPrivatePem(pkcs1);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_EQ(other->modulus(), first->modulus());

    // Many other keys read since: the first text is read again, a key of its own that signs the same.
    for (int key = 0; key < 40; ++key)
        ASSERT_NE(RsaKey::sharedFromPrivatePem(RsaKey::generate(512).privatePem()), nullptr);
    const auto again = RsaKey::sharedFromPrivatePem(pem);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, first);
    std::string signedAgain;
    ASSERT_TRUE(again->signRaw("challenge", signedAgain));
    EXPECT_EQ(signedAgain, signature);
}

// A card's thread and the window's may read one image at once: they still share one key.
TEST(RsaKeyFromPem, ThreadsReadingANewTextAtOnceShareOneKey)
{
    const std::string pem = RsaKey::generate(1024).privatePem();
    constexpr int readers = 8;
    std::vector<std::shared_ptr<const RsaKey>> keys(readers);
    std::atomic<int> ready { 0 };
    std::vector<std::thread> threads;
    for (int reader = 0; reader < readers; ++reader)
        threads.emplace_back(
            [&, reader]
            {
                // All read once every thread is there, so that they meet in the reading.
                ++ready;
                while (ready.load() < readers)
                    std::this_thread::yield();
                keys[std::size_t(reader)] = RsaKey::sharedFromPrivatePem(pem);
            });
    for (auto& thread : threads)
        thread.join();
    ASSERT_NE(keys.front(), nullptr);
    for (const auto& key : keys)
        EXPECT_EQ(key, keys.front());
    EXPECT_EQ(RsaKey::sharedFromPrivatePem(pem), keys.front());
}
} // namespace

// A card's image is checked at every start without decoding its keys: the check from the text's structure says
// of each text what the decoded key would.
TEST(RsaKeyFromPem, TheCheckWithoutDecodingAgreesWithTheDecodedKey)
{
    EVP_PKEY* made = TestCards::key().get();
    const std::string pkcs8 = TestCards::key().privatePem();
    std::string cut = pkcs8;
    cut.erase(cut.find('\n') + 10, 40);
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        { "PKCS#8", pkcs8 },
        { "PKCS#1",
          pemWrittenBy(
              [&](BIO* bio)
              { return PEM_write_bio_PrivateKey_traditional(bio, made, nullptr, nullptr, 0, nullptr, nullptr); }) },
        { "a comment before the key", "A comment before the key\n" + pkcs8 },
        { "a 512-bit key", RsaKey::generate(512).privatePem() },
        { "a 2304-bit key", RsaKey::generate(2304).privatePem() },
        { "nothing", "" },
        { "text that is not PEM", "no key" },
        { "the public key alone", TestCards::key().publicPem() },
        { "an elliptic-curve private key", ecPrivatePem() },
        { "an encrypted private key", pemWrittenBy(
                                          [&](BIO* bio)
                                          {
                                              return PEM_write_bio_PKCS8PrivateKey(bio, made, EVP_aes_128_cbc(),
                                                                                   nullptr, 0, nullptr,
                                                                                   const_cast<char*>("secret"));
                                          }) },
        { "a key with bytes cut out of it", cut },
    };
    int usable = 0;
    for (const auto& entry : cases)
    {
        const bool decodedUsable = RsaKey::fromPrivatePem(entry.text).usableOnCard();
        EXPECT_EQ(RsaKey::holdsKeyUsableOnCard(entry.text), decodedUsable) << entry.what;
        usable += decodedUsable ? 1 : 0;
    }
    // Both answers are met: the table shows both.
    EXPECT_EQ(usable, 4);
}
