// The card manager's public key and the holder's self-issued certificate.
#include <ctime>

#include "model/base/Banner.h"
#include "security/card/CardFiles.h"
#include "security/card/CardManager.h"
#include "security/card/CardPublicKey.h"
#include "security/card/UserCertificate.h"
#include "security/crypto/PublicKeyPem.h"

namespace kvcard
{
namespace
{
// Smaller files are refused as no key, with readDriverError.
constexpr std::size_t smallestPublicKeyFile = 101;
}

ReadInfoStatus CardManager::readPublicKeyPem(std::string& pem)
{
    const auto lock = lockCard();
    return readPublicKeyPemLocked(pem);
}

ReadInfoStatus CardManager::readPublicKeyPemLocked(std::string& pem)
{
    // The key file is read on the connection reconnectForRead leaves: a verified holder's
    // connection as it stands, otherwise a fresh shared one.
    if (!reconnectForRead())
        return readCardNotReady;
    std::uint32_t fileSize = 0;
    // Selects 3F00, the key directory and then the key file in it; fileSize is the size the card
    // reports for that file.
    if (!selectDirectory(publicKeyDirectoryId) || !selectCardFile(card, publicKeyFileId, &fileSize))
        return readCardFailure;
    std::string dataObject;
    const ReadInfoStatus status = readSelectedFile(fileSize, publicKeyAreaSize, dataObject);
    if (status != readSuccess)
        return status;
    // Only the whole data object is a key: a shorter file would leave the
    // modulus or the exponent to whatever the area held before.
    if (dataObject.size() < smallestPublicKeyFile || !isPublicKeyDataObject(dataObject))
        return readDriverError;
    const std::string text = publicKeyPemFromDataObject(dataObject);
    // Empty when the key is refused or cannot be written as PEM; pem is then left unchanged.
    if (text.empty())
        return readDriverError;
    pem = text;
    disconnectAfterRead();
    return readSuccess;
}

ReadInfoStatus CardManager::buildUserCertificate(std::string& der)
{
    const auto lock = lockCard();
    // Cleared first, so every failed return leaves der empty.
    der.clear();
    std::string pem;
    const ReadInfoStatus status = readPublicKeyPemLocked(pem);
    if (status != readSuccess)
        return status;
    const kvdoc::openssl::KeyPtr key = kvdoc::readPublicKeyPem(pem);
    if (!key)
        return readDriverError;
    std::int32_t serial = 0;
    // The certificate serial comes from the card serial in basicInfo; one that cannot be converted
    // gives readDataMissing.
    if (!certificateSerialOfCardSerial(basicInfo.SERIAL_NUMBER, serial))
        return readDataMissing;
    kvutils::Banner banner;
    // getBanner takes the recursive mutex again, and its exceptions for empty, non-decimal or
    // oversized record numbers pass to the caller.
    banner.assign(getBanner());
    const std::string encoded =
        encodeUnsignedUserCertificate(key.get(), serial, kvutils::formatBanner(banner), std::time(nullptr));
    if (encoded.empty())
        return readDriverError;
    der = encoded;
    return readSuccess;
}
} // namespace kvcard
