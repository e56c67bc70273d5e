#pragma once

#include <array>
#include <string>

#include "security/crypto/EncryptionAlgorithm.h"
#include "security/crypto/OpenSslHandles.h"

namespace kvdoc
{
/**
    RSA-1024 with PKCS#1 v1.5 padding on a public key. The encrypt direction
    wraps short secrets for the key's holder (at most 117 bytes per Update,
    128 bytes out); the decrypt direction recovers what the holder's card
    signed with type-1 padding (exactly 128 bytes per Update).

    The key comes as PEM text, or from a DER X.509 certificate whose common
    name, normalised as a user id, becomes the owner UID. Any failure (also
    of a constructor or of setCredential) is recorded and makes every later
    Init return 2; Final always succeeds and hands over what was produced.
*/
class RSAPub_Encryption : public kvinterfaces::EncryptionAlgorithm
{
public:
    /** Over a PEM public key; the owner UID is taken as given. */
    RSAPub_Encryption(const std::u16string& ownerUID, const std::string& pemPublicKey);
    /** Over the key of a DER certificate; the owner UID comes from its common name. */
    explicit RSAPub_Encryption(const std::string& certificateDer);
    ~RSAPub_Encryption() override;

    std::string getName() const override;
    /** 117 after encryptInit, 128 after decryptInit. */
    int getBlockSize() const override;

    int encryptInit() override;
    int encryptUpdate(const char* begin, const char* end) override;
    int encryptFinal(std::string& out) override;

    int decryptInit() override;
    int decryptUpdate(const char* begin, const char* end) override;
    int decryptFinal(std::string& out) override;

    /** PEM text of an RSA public key; refused while an operation is open. */
    int setCredential(const std::string& pemPublicKey) override;
    /** Appends the key's PEM export (at most 2000 bytes). */
    int getCredential(std::string& out) override;

    static constexpr int encryptBlockSize = 117;
    static constexpr int decryptBlockSize = 128;

private:
    enum class Direction
    {
        encrypt,
        decrypt
    };

    int init(Direction direction);
    int finish(std::string& out);
    void fail(const std::string& suffix, const std::string& detail);
    void closeOperation();

    openssl::KeyPtr key;
    openssl::KeyContextPtr context;
    Direction openDirection = Direction::encrypt;
    std::array<unsigned char, 128> workArea {};
    int blockSize = encryptBlockSize;
};
} // namespace kvdoc
