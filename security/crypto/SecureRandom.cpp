#include "security/crypto/SecureRandom.h"

#include <cstring>
#include <ctime>

#include <openssl/rand.h>

#include "model/base/keException.h"
#include "security/crypto/OpenSslErrorText.h"
#include "security/crypto/SecureRandomSource.h"

namespace kvutils
{
namespace
{
// A word that changes with the clock and the time of day. Anyone can guess
// it, so it is mixed in only to stir the generator, never counted as entropy.
std::uint32_t clockWord()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    std::uint32_t word = static_cast<std::uint32_t>(local.tm_hour);
    word = (word << 6) | static_cast<std::uint32_t>(local.tm_sec);
    word = (word << 4) | static_cast<std::uint32_t>(local.tm_mon);
    word = (word << 6) | static_cast<std::uint32_t>(local.tm_min);
    word <<= 12;
    return word ^ static_cast<std::uint32_t>(std::clock());
}
} // namespace

void secureRandomFill(unsigned char* buffer, std::int32_t length)
{
    if (length < 1)
        return;
    const kvdoc::detail::RandomSource& source = kvdoc::detail::currentRandomSource();
    if (source.generate(buffer, length) == 1)
        return;

    const std::uint32_t word = clockWord();
    source.mix(&word, sizeof(word), 0.0);
    if (source.generate(buffer, length) == 1)
        return;

    const std::string libraryText = kvdoc::openSslErrorText();
    throw kvdoc::keSystemError(308, "the Random number generator failed to provide quality random data - '%s'",
                               libraryText.c_str());
}
} // namespace kvutils
