#pragma once

#include "platform/cardkit/RsaKey.h"
#include "security/crypto/EncryptionAlgorithm.h"

#include <string>

namespace kvportal
{
/**
    RSA-1024 with PKCS#1 v1.5 padding over a private key held in memory: the
    counterpart of kvdoc::RSAPub_Encryption. Decrypting removes type-2
    padding (what was wrapped for the key's holder); encrypting signs the raw
    input with type-1 padding, as the card does. Used for the authentication
    group's key and for software holders.

    Block sizes follow the public-key cipher: 117 bytes per encrypt Update,
    exactly 128 per decrypt Update. A key that cannot be read makes every
    Init return 2. getCredential hands out the public key only.
*/
class RsaPrivateKeyCipher : public kvinterfaces::EncryptionAlgorithm
{
public:
    RsaPrivateKeyCipher(const std::u16string& ownerUID, const std::string& privateKeyPem);
    ~RsaPrivateKeyCipher() override;

    std::string getName() const override;
    int getBlockSize() const override;

    int encryptInit() override;
    int encryptUpdate(const char* begin, const char* end) override;
    int encryptFinal(std::string& out) override;

    int decryptInit() override;
    int decryptUpdate(const char* begin, const char* end) override;
    int decryptFinal(std::string& out) override;

    /** PEM text of an RSA private key; refused while an operation is open. */
    int setCredential(const std::string& privateKeyPem) override;
    /** Appends the public key's PEM text. */
    int getCredential(std::string& out) override;

    static constexpr int encryptBlockSize = 117;
    static constexpr int decryptBlockSize = 128;

private:
    enum class Direction
    {
        none,
        sign,
        decrypt
    };

    int init(Direction direction);
    int finish(Direction direction, std::string& out);
    void fail(const std::string& detail);

    kvcardkit::RsaKey key;
    Direction open = Direction::none;
    int blockSize = encryptBlockSize;
};
} // namespace kvportal
