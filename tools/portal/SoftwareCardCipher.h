#pragma once

#include "security/card/RSAcard_Encryption.h"
#include "tools/portal/RsaPrivateKeyCipher.h"

#include <string>

namespace kvportal
{
/**
    The card cipher of a software holder: what the authentication service's
    card cipher does (sign with type-1 padding, decipher type-2), done with
    the holder's private key in memory instead of on a card. It takes the
    card cipher's type so that it can stand where the program expects one;
    no card manager is behind it.
*/
class SoftwareCardCipher : public kvcard::RSAcard_Encryption
{
public:
    SoftwareCardCipher(const std::u16string& holderUserId, const std::string& privateKeyPem);
    ~SoftwareCardCipher() override;

    std::string getLastError() const override;
    std::string getName() const override;
    int getBlockSize() const override;

    int encryptInit() override;
    int encryptUpdate(const char* begin, const char* end) override;
    int encryptFinal(std::string& out) override;

    int decryptInit() override;
    int decryptUpdate(const char* begin, const char* end) override;
    int decryptFinal(std::string& out) override;

    /** Refused, as on a card: the private key stays where it is. */
    int setCredential(const std::string& credential) override;
    /** The public key as PEM. */
    int getCredential(std::string& out) override;

    /** Refused: the owner is the holder. */
    void setOwnerUID(const std::u16string& ownerUID) override;
    std::u16string getOwnerUID() const override;

private:
    RsaPrivateKeyCipher key;
    std::u16string holder;
};
} // namespace kvportal
