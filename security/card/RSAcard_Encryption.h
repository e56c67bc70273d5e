#pragma once

#include <memory>
#include <string>

#include "security/card/CardManager.h"
#include "security/crypto/EncryptionAlgorithm.h"

namespace kvcard
{
/**
    RSA-1024 with the card's private key, which never leaves the card:
    encrypting has the card sign the input (PKCS#1 v1.5 type 1), decrypting
    has it decipher the input. Each Update is one exchange with the card
    over the connection that the fingerprint identification left open, so it
    works only while the holder is verified; the cipher never connects,
    disconnects or releases the card.

    Inits refuse (2) without a card manager, a card of state 34 or 40, or a
    verified holder; an Update fails (0) with the card's last answer in the
    failure text. Deciphered bytes are wiped when handed over or dropped.
*/
class RSAcard_Encryption : public kvinterfaces::EncryptionAlgorithm
{
public:
    explicit RSAcard_Encryption(std::shared_ptr<CardManager> cardManager);
    ~RSAcard_Encryption() override;

    std::string getName() const override;
    /** 117 after encryptInit, 128 after decryptInit, 0 when idle. */
    int getBlockSize() const override;

    int encryptInit() override;
    int encryptUpdate(const char* begin, const char* end) override;
    int encryptFinal(std::string& out) override;

    int decryptInit() override;
    int decryptUpdate(const char* begin, const char* end) override;
    int decryptFinal(std::string& out) override;

    /** Always refused: the private key stays on the card. */
    int setCredential(const std::string& credential) override;
    /** Appends the card's public key as PEM; refused while the holder is verified. */
    int getCredential(std::string& out) override;

    /** Refused: the owner is the card's holder. */
    void setOwnerUID(const std::u16string& ownerUID) override;
    /** The card holder's user id. */
    std::u16string getOwnerUID() const override;

    static constexpr int encryptBlockSize = 117;
    static constexpr int decryptBlockSize = 128;

private:
    enum class Direction
    {
        sign,
        decipher
    };

    int init(int newBlockSize, const char* operation);
    int update(Direction direction, const char* begin, const char* end);
    int finish(std::string& out);
    void fail(const std::string& suffix, const std::string& detail = std::string());

    std::shared_ptr<CardManager> cardManager;
    int blockSize = 0;
    std::string response;
};
} // namespace kvcard
