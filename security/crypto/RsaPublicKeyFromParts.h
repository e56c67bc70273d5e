#pragma once

#include <string>

#include "security/crypto/OpenSslHandles.h"

namespace kvdoc
{
/**
    An RSA public key built from its modulus and public exponent, each given
    as big-endian unsigned bytes. Null when the library refuses them.
*/
openssl::KeyPtr rsaPublicKeyFromParts(const std::string& modulus, const std::string& exponent);
} // namespace kvdoc
