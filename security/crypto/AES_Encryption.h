#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "security/crypto/EncryptionAlgorithm.h"
#include "security/crypto/OpenSslHandles.h"

namespace kvdoc
{
/**
    The content cipher of every document: AES-128 in CBC mode with PKCS#7
    padding. The credential is 32 bytes, the IV then the key; a new object
    draws both from the secure random fill, a reader sets the document's own
    with setCredential.

    Updates take at most 16384 bytes. Any failure (also of the random fill in
    the constructor) is recorded and makes every later Init return 2: make a
    new object instead. Key and IV are wiped when the object goes.
*/
class AES_Encryption : public kvinterfaces::EncryptionAlgorithm
{
public:
    AES_Encryption();
    ~AES_Encryption() override;

    std::string getName() const override;
    int getBlockSize() const override;

    int encryptInit() override;
    int encryptUpdate(const char* begin, const char* end) override;
    int encryptFinal(std::string& out) override;

    int decryptInit() override;
    int decryptUpdate(const char* begin, const char* end) override;
    int decryptFinal(std::string& out) override;

    /** Exactly 32 bytes, IV then key; refused while an operation is open. */
    int setCredential(const std::string& credential) override;
    /** Appends IV and key (32 bytes); allowed at any time. */
    int getCredential(std::string& out) override;

    static constexpr int blockSize = 16384;
    static constexpr std::size_t credentialLength = 32;

protected:
    std::size_t outputBound(std::size_t inputLength) const override;
    /** The input and its padding, one to sixteen bytes up to the next whole block. */
    std::size_t encryptedLength(std::size_t inputLength) const override;

private:
    enum class Direction
    {
        encrypt,
        decrypt
    };

    struct DirectionTexts;
    static const DirectionTexts& textsFor(Direction direction);

    int init(Direction direction);
    int update(Direction direction, const char* begin, const char* end);
    int finish(Direction direction, std::string& out);
    void fail(const std::string& suffix, const std::string& detail);
    void closeOperation();

    std::array<unsigned char, 16> iv {};
    std::array<unsigned char, 16> key {};
    openssl::CipherContextPtr context;
    Direction openDirection = Direction::encrypt;
    // Receives the last block of a Final; Updates write into the output buffer.
    std::array<unsigned char, 32> finalBlock {};
};
} // namespace kvdoc
