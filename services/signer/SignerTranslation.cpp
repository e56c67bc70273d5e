/*
 * Keeps one process-wide translation pointer in an atomic and passes each key through it, or
 * unchanged when none is set, before converting the result to UTF-16.
 */
#include "services/signer/SignerTranslation.h"

#include "model/base/Utf8Codec.h"

#include <atomic>

namespace kvservice
{
namespace
{
std::atomic<SignerTranslationFunction> installedTranslation { nullptr };
} // namespace

void setSignerTranslation(SignerTranslationFunction translation)
{
    installedTranslation = translation;
}

std::u16string translateSignerText(const char* key)
{
    // The pointer is read once, so a concurrent setSignerTranslation cannot change it between the
    // null test and the call.
    const SignerTranslationFunction translation = installedTranslation;
    return kvutils::fromUtf8(translation != nullptr ? translation(key) : std::string(key));
}
} // namespace kvservice
