#include "security/crypto/SecureRandomSource.h"

#include <atomic>

#include <openssl/rand.h>

namespace kvdoc
{
namespace detail
{
namespace
{
// Keys and IVs come from the private generator, kept apart from the one
// that serves public values such as nonces.
const RandomSource openSslSource { RAND_priv_bytes, RAND_add };

std::atomic<const RandomSource*> activeSource { &openSslSource };
} // namespace

const RandomSource& currentRandomSource()
{
    return *activeSource.load();
}

ScopedRandomSource::ScopedRandomSource(const RandomSource& replacement)
    : installed(replacement), previous(activeSource.exchange(&installed))
{
}

ScopedRandomSource::~ScopedRandomSource()
{
    activeSource.store(previous);
}
} // namespace detail
} // namespace kvdoc
