#include "tools/portal/HolderCertificate.h"

#include "security/card/UserCertificate.h"
#include "security/crypto/PublicKeyPem.h"

#include <cstdint>
#include <stdexcept>

namespace kvportal
{
std::string holderCertificate(const std::string& publicKeyPem, const std::string& cardSerial,
                              const std::string& bannerText, std::time_t issuedAt)
{
    const kvdoc::openssl::KeyPtr key = kvdoc::readPublicKeyPem(publicKeyPem);
    if (!key)
        throw std::invalid_argument("the holder's public key cannot be read");
    std::int32_t serial = 0;
    if (!kvcard::certificateSerialOfCardSerial(cardSerial, serial))
        throw std::invalid_argument("the card serial '" + cardSerial + "' has not four groups");
    std::string der = kvcard::encodeUnsignedUserCertificate(key.get(), serial, bannerText, issuedAt);
    if (der.empty())
        throw std::invalid_argument("the holder's certificate cannot be encoded");
    return der;
}
} // namespace kvportal
