#include "app/application/CryptoStart.h"

#include <openssl/crypto.h>

#include <system_error>

namespace cryptostart
{
bool setUpNow()
{
    // What the services ask for when they are made, so that they find it done.
    return OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG | OPENSSL_INIT_LOAD_CRYPTO_STRINGS |
                                   OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS,
                               nullptr) == 1;
}

EarlyCryptoSetUp::EarlyCryptoSetUp()
{
    // Without a thread nothing is lost: OpenSSL sets itself up at its first use, as before.
    try
    {
        setUp = std::thread([this] { done = setUpNow(); });
    }
    catch (const std::system_error&)
    {
    }
}

EarlyCryptoSetUp::~EarlyCryptoSetUp()
{
    wait();
}

void EarlyCryptoSetUp::wait()
{
    if (setUp.joinable())
        setUp.join();
}

bool EarlyCryptoSetUp::succeeded()
{
    wait();
    return done;
}
} // namespace cryptostart
