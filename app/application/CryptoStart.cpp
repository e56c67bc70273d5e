#include "app/application/CryptoStart.h"

#include <openssl/crypto.h>

#include <system_error>

namespace cryptostart
{
EarlyCryptoSetUp::EarlyCryptoSetUp()
{
    // Without a thread nothing is lost: OpenSSL sets itself up at its first use, as before.
    try
    {
        setUp = std::thread([this] { done = OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr) == 1; });
    }
    catch (const std::system_error&)
    {
    }
}

EarlyCryptoSetUp::~EarlyCryptoSetUp()
{
    if (setUp.joinable())
        setUp.join();
}

bool EarlyCryptoSetUp::succeeded()
{
    if (setUp.joinable())
        setUp.join();
    return done;
}
} // namespace cryptostart
