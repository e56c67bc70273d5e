#include "security/crypto/SecureWipe.h"

#include <openssl/crypto.h>

namespace kvdoc
{
void secureWipe(void* bytes, std::size_t length)
{
    if (bytes != nullptr && length > 0)
        OPENSSL_cleanse(bytes, length);
}

void secureWipe(std::string& text)
{
    // The whole capacity, not just size(): a shorter value may sit in front of
    // the remains of a longer one.
    text.resize(text.capacity());
    secureWipe(text.data(), text.size());
    text.clear();
}
} // namespace kvdoc
