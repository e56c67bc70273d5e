/*
 * Reads and writes PEM public keys through OpenSSL memory BIOs, and caches decoded keys by their
 * PEM text. readPublicKeyPem first asks a process-wide RecentResults of four entries. A hit
 * returns a new reference to the same EVP_PKEY; a miss decodes the text and stores a shared
 * reference whose deleter drops the extra count. writePublicKeyPem does not use the cache.
 */
#include "security/crypto/PublicKeyPem.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/pem.h>

#include "security/crypto/RecentResults.h"

#ifndef TARNIL_PEM_PASS_PHRASE
#error "TARNIL_PEM_PASS_PHRASE must be set by the build"
#endif

namespace kvdoc
{
int pemPassPhraseCallback(char* buffer, int size, int /*writing*/, void* /*userData*/)
{
    static constexpr char passPhrase[] = TARNIL_PEM_PASS_PHRASE;
    if (buffer == nullptr || size <= 0)
        return 0;
    // Copies at most size bytes and adds no terminator: with size 4 and a longer phrase, the first
    // 4 bytes are handed over and 4 is returned.
    const int length = std::min(size, static_cast<int>(sizeof(passPhrase) - 1));
    std::memcpy(buffer, passPhrase, static_cast<std::size_t>(length));
    return length;
}

namespace
{
using SharedKey = std::shared_ptr<EVP_PKEY>;

// The decoder of OpenSSL 3 costs more than a whole 1 MiB cipher pass, and
// every operation reads the holder's key again.
RecentResults<SharedKey>& decodedKeys()
{
    // The library's own clean-up at exit must come after these keys are freed.
    static const bool libraryReady = OPENSSL_init_crypto(0, nullptr) == 1;
    static RecentResults<SharedKey> keys;
    static_cast<void>(libraryReady);
    return keys;
}

openssl::KeyPtr anotherReference(const SharedKey& key)
{
    if (!key || EVP_PKEY_up_ref(key.get()) != 1)
        return nullptr;
    return openssl::KeyPtr(key.get());
}
} // namespace

openssl::KeyPtr readPublicKeyPem(const std::string& pemText)
{
    // BIO_new_mem_buf takes an int length, so longer texts are refused before the cast.
    if (pemText.size() > static_cast<std::size_t>(INT32_MAX))
        return nullptr;
    if (const std::optional<SharedKey> known = decodedKeys().find(pemText))
        return anotherReference(*known);
    openssl::BioPtr reader(BIO_new_mem_buf(pemText.data(), static_cast<int>(pemText.size())));
    if (!reader)
        return nullptr;
    openssl::KeyPtr key(PEM_read_bio_PUBKEY(reader.get(), nullptr, pemPassPhraseCallback, nullptr));
    // The extra reference belongs to the cache's shared pointer and the caller's key keeps its
    // own, so freeing one never frees the other.
    if (key && EVP_PKEY_up_ref(key.get()) == 1)
        decodedKeys().remember(pemText, SharedKey(key.get(), EVP_PKEY_free));
    return key;
}

std::string writePublicKeyPem(EVP_PKEY* key, std::size_t maxBytes)
{
    if (key == nullptr)
        return {};
    openssl::BioPtr writer(BIO_new(BIO_s_mem()));
    if (!writer)
        return {};
    if (PEM_write_bio_PUBKEY(writer.get(), key) != 1)
        return {};
    // BIO_read takes an int, so the buffer is capped at INT32_MAX bytes; a maxBytes of 0 returns
    // an empty string.
    std::vector<char> text(std::min<std::size_t>(maxBytes, INT32_MAX));
    const int read = text.empty() ? 0 : BIO_read(writer.get(), text.data(), static_cast<int>(text.size()));
    if (read <= 0)
        return {};
    return std::string(text.data(), static_cast<std::size_t>(read));
}
} // namespace kvdoc
