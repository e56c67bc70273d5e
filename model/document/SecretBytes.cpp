#include "model/document/SecretBytes.h"

#include "security/crypto/SecureWipe.h"

namespace kvdoc
{
SecretBytes::~SecretBytes()
{
    secureWipe(value);
}
} // namespace kvdoc
