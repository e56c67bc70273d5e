/*
 * Checks the card's public-key data object and turns its modulus and exponent into PEM text. Each
 * result is remembered under the object's bytes, so repeated reads of the same card skip the
 * conversion.
 */
#include "security/card/CardPublicKey.h"

#include "security/crypto/PublicKeyPem.h"
#include "security/crypto/RecentResults.h"
#include "security/crypto/RsaPublicKeyFromParts.h"

namespace kvcard
{
namespace
{
constexpr std::size_t modulusOffset = 7;
constexpr std::size_t modulusSize = 128;
constexpr std::size_t exponentOffset = 137;
constexpr std::size_t exponentSize = 3;
constexpr std::size_t pemAreaSize = 5000;

unsigned char byteAt(const std::string& bytes, std::size_t index)
{
    return static_cast<unsigned char>(bytes[index]);
}

// Every operation reads the key from the card again; its PEM form is the same each time.
kvdoc::RecentResults<std::string>& encodedKeys()
{
    // A function-local static is built on first use, so the cache exists before any key is
    // converted.
    static kvdoc::RecentResults<std::string> keys;
    return keys;
}
} // namespace

bool isPublicKeyDataObject(const std::string& bytes)
{
    // Only the four tag bytes are compared: 7F 49 at the start, 81 before the modulus and 82
    // before the exponent.
    return bytes.size() >= publicKeyDataObjectSize && byteAt(bytes, 0) == 0x7F && byteAt(bytes, 1) == 0x49 &&
           byteAt(bytes, 4) == 0x81 && byteAt(bytes, 135) == 0x82;
}

std::string publicKeyPemFromDataObject(const std::string& bytes)
{
    if (!isPublicKeyDataObject(bytes))
        return std::string();
    if (const std::optional<std::string> known = encodedKeys().find(bytes))
        return *known;
    const auto key = kvdoc::rsaPublicKeyFromParts(bytes.substr(modulusOffset, modulusSize),
                                                  bytes.substr(exponentOffset, exponentSize));
    if (!key)
        return std::string();
    std::string pem = kvdoc::writePublicKeyPem(key.get(), pemAreaSize);
    // Only a PEM that was actually produced is remembered, so a failure is tried again the next
    // time.
    if (!pem.empty())
        encodedKeys().remember(bytes, pem);
    return pem;
}
} // namespace kvcard
