#pragma once

#include <cstddef>
#include <string>

namespace kvcard
{
/**
    The public-key data object of EF 0001 (DF 01DF) for the card's RSA-1024
    key: tag 7F49 with a two-byte length, tag 81 (length 81 80) and the
    128-byte modulus at offsets 7-134, tag 82 (length 03) and the 3-byte
    exponent at offsets 137-139.
*/
constexpr std::size_t publicKeyDataObjectSize = 140;

/** True when bytes hold the whole data object with its tags in place. */
bool isPublicKeyDataObject(const std::string& bytes);

/** The key of the data object as PEM "PUBLIC KEY" text; empty when bytes are no such object or the key is refused. */
std::string publicKeyPemFromDataObject(const std::string& bytes);
} // namespace kvcard
