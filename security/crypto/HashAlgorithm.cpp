/*
 * Holds the base's default lifetime and the last-error accessor that subclasses fill.
 */
#include "security/crypto/HashAlgorithm.h"

namespace kvinterfaces
{
HashAlgorithm::HashAlgorithm() = default;

HashAlgorithm::~HashAlgorithm() = default;

std::string HashAlgorithm::getLastError() const
{
    return lastError;
}
} // namespace kvinterfaces
