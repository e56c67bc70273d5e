#pragma once

#include "model/document/Tarnil.h"
#include "model/items/DocumentSchema.h"
#include "model/items/ItemReader.h"
#include "model/items/ItemWriter.h"
#include "security/crypto/AES_Encryption.h"
#include "security/crypto/HashAlgorithm.h"
#include "security/crypto/OpenSslHandles.h"
#include "security/crypto/RIPEMD160_HashAlgorithm.h"
#include "security/crypto/RSAPub_Encryption.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace doctest
{
/** What the service factory installs at start-up: the schema and the item reader and writer. */
class DocumentModelEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        kvdoc::itemReader = &kvdoc::indentedSerializerIn;
        kvdoc::itemWriter = &kvdoc::binarySerializerOut;
        kvdoc::installDocumentSchema(kvdoc::buildDocumentSchema());
    }
};

inline ::testing::Environment* const documentModelEnvironment =
    ::testing::AddGlobalTestEnvironment(new DocumentModelEnvironment);

/**
    An RSA-1024 key pair made for the tests: the public half goes into the
    real public-key cipher, the private half opens what it wrapped.
*/
class TestKeyPair
{
public:
    TestKeyPair() : key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(1024)))
    {
        if (!key)
            throw std::runtime_error("RSA key generation failed");
    }

    std::string publicPem() const
    {
        kvdoc::openssl::BioPtr writer(BIO_new(BIO_s_mem()));
        if (!writer || PEM_write_bio_PUBKEY(writer.get(), key.get()) != 1)
            throw std::runtime_error("PEM export failed");
        char* text = nullptr;
        const long length = BIO_get_mem_data(writer.get(), &text);
        return std::string(text, static_cast<std::size_t>(length));
    }

    /** The real public-key cipher over this key, owned by ownerUID. */
    std::unique_ptr<kvdoc::RSAPub_Encryption> cipher(const std::u16string& ownerUID) const
    {
        return std::make_unique<kvdoc::RSAPub_Encryption>(ownerUID, publicPem());
    }

    /** Opens one PKCS#1 v1.5 block wrapped with the public key. */
    std::string decrypt(const std::string& block) const
    {
        kvdoc::openssl::KeyContextPtr context(EVP_PKEY_CTX_new(key.get(), nullptr));
        if (!context || EVP_PKEY_decrypt_init(context.get()) != 1 ||
            EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1)
            throw std::runtime_error("decrypt init failed");
        std::size_t length = 0;
        const auto* in = reinterpret_cast<const unsigned char*>(block.data());
        if (EVP_PKEY_decrypt(context.get(), nullptr, &length, in, block.size()) != 1)
            throw std::runtime_error("decrypt size failed");
        std::string plain(length, '\0');
        if (EVP_PKEY_decrypt(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, in,
                             block.size()) != 1)
            throw std::runtime_error("decrypt failed");
        plain.resize(length);
        return plain;
    }

    /** Two key pairs are enough for every test; making them once keeps the tests quick. */
    static const TestKeyPair& editor()
    {
        static const TestKeyPair pair;
        return pair;
    }
    static const TestKeyPair& group()
    {
        static const TestKeyPair pair;
        return pair;
    }

private:
    kvdoc::openssl::KeyPtr key;
};

/** A digest that refuses to open or to finish, as a broken library would. */
class FailingDigest : public kvinterfaces::HashAlgorithm
{
public:
    explicit FailingDigest(bool refuseInit) : failInit(refuseInit) {}

    std::string getName() const override { return "FAILING_DIGEST"; }
    int hashInit() override
    {
        if (failInit)
        {
            lastError = "FAILING_DIGEST init failure - refused";
            return 2;
        }
        return 1;
    }
    int hashUpdate(const char*, const char*) override { return 1; }
    int hashFinal(std::string& digest) override
    {
        digest.clear();
        lastError = "FAILING_DIGEST final failure - refused";
        return 0;
    }
    bool hashVerify(const std::string&) override { return false; }

private:
    bool failInit;
};

/** A new document made with the real ciphers and digest, the editor and group keys of the tests. */
inline std::unique_ptr<kvdoc::Tarnil> newDocument(const std::string& content = "Hello, world",
                                                  const std::u16string& documentType = u"Contract",
                                                  const std::u16string& noteText = u"",
                                                  const std::u16string& creationContext = u"")
{
    kvdoc::RIPEMD160_HashAlgorithm digest;
    kvdoc::AES_Encryption contentCipher;
    auto selfKey = TestKeyPair::editor().cipher(u"1.2.3.4.5");
    auto groupKey = TestKeyPair::group().cipher(u"8.0.0.0.1");
    return std::make_unique<kvdoc::Tarnil>(content, u"Subject", digest, contentCipher, *selfKey, *groupKey,
                                           documentType, u"REF-1", noteText, std::string(), creationContext);
}

/** The document read back from its stored bytes into an empty document. */
inline std::unique_ptr<kvdoc::Tarnil> reread(const kvdoc::Tarnil& document)
{
    std::string bytes;
    document.serialize(bytes);
    auto copy = std::make_unique<kvdoc::Tarnil>();
    copy->setValueBytes(bytes);
    return copy;
}
} // namespace doctest
