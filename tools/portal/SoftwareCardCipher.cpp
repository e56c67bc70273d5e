/*
 * Presents an in-memory RSA private key under the card cipher's interface. Every cipher, block
 * size, error and credential call forwards to the RsaPrivateKeyCipher member, so its return codes
 * and errors are the caller's. The owner id is fixed to the holder id given at construction.
 */
#include "tools/portal/SoftwareCardCipher.h"

namespace kvportal
{
// The base gets nullptr, and the key and holder id are kept for every later call.
SoftwareCardCipher::SoftwareCardCipher(const std::u16string& holderUserId, const std::string& privateKeyPem)
    : kvcard::RSAcard_Encryption(nullptr), key(holderUserId, privateKeyPem), holder(holderUserId)
{
}

SoftwareCardCipher::~SoftwareCardCipher() = default;

std::string SoftwareCardCipher::getLastError() const
{
    return key.getLastError();
}

std::string SoftwareCardCipher::getName() const
{
    return "SOFTWARE_CARD_RSA_1024_PKCS1";
}

int SoftwareCardCipher::getBlockSize() const
{
    return key.getBlockSize();
}

int SoftwareCardCipher::encryptInit()
{
    return key.encryptInit();
}

int SoftwareCardCipher::encryptUpdate(const char* begin, const char* end)
{
    return key.encryptUpdate(begin, end);
}

int SoftwareCardCipher::encryptFinal(std::string& out)
{
    return key.encryptFinal(out);
}

int SoftwareCardCipher::decryptInit()
{
    return key.decryptInit();
}

int SoftwareCardCipher::decryptUpdate(const char* begin, const char* end)
{
    return key.decryptUpdate(begin, end);
}

int SoftwareCardCipher::decryptFinal(std::string& out)
{
    return key.decryptFinal(out);
}

// Returns 2 without reading the credential or touching the key.
int SoftwareCardCipher::setCredential(const std::string& /*credential*/)
{
    return 2;
}

int SoftwareCardCipher::getCredential(std::string& out)
{
    return key.getCredential(out);
}

// The given UID is ignored, so getOwnerUID keeps returning the holder id from construction.
void SoftwareCardCipher::setOwnerUID(const std::u16string& /*ownerUID*/) {}

std::u16string SoftwareCardCipher::getOwnerUID() const
{
    return holder;
}
} // namespace kvportal
