/*
 * Computes RIPEMD-160 digests through an OpenSSL digest context that exists only between hashInit
 * and the one closing call. Each failure records a message led by the algorithm name. Every
 * failure except a missing context also drops the context, so later updates fail until hashInit
 * starts over. hashVerify finishes through hashFinal and then compares.
 */
#include "security/crypto/RIPEMD160_HashAlgorithm.h"

#include <openssl/evp.h>

#include "security/crypto/OpenSslErrorText.h"

namespace kvdoc
{
namespace
{
const char* const ripemdAlgorithmName = "RIPEMD160";
} // namespace

RIPEMD160_HashAlgorithm::RIPEMD160_HashAlgorithm() = default;

RIPEMD160_HashAlgorithm::~RIPEMD160_HashAlgorithm() = default;

std::string RIPEMD160_HashAlgorithm::getName() const
{
    return ripemdAlgorithmName;
}

void RIPEMD160_HashAlgorithm::fail(const char* suffix, const std::string& detail)
{
    lastError = std::string(ripemdAlgorithmName) + suffix + detail;
}

int RIPEMD160_HashAlgorithm::hashInit()
{
    // Replacing the context discards any digest an earlier call left open.
    context.reset(EVP_MD_CTX_new());
    if (!context)
    {
        fail(" failed to create hash context - ", openSslErrorText());
        return 2;
    }
    // RIPEMD-160 is fixed by the document format and the card.
    if (EVP_DigestInit_ex(context.get(), EVP_ripemd160(), nullptr) != 1)
    {
        fail(" DigestInit context failure - ", openSslErrorText());
        context.reset();
        return 2;
    }
    return 1;
}

int RIPEMD160_HashAlgorithm::hashUpdate(const char* begin, const char* end)
{
    if (!context)
    {
        fail(" DigestUpdate failure - ", "no digest open");
        return 0;
    }
    // A reversed range, or a null begin with a non-null end, is refused; a null-to-null range
    // absorbs zero bytes.
    if (end < begin || (begin == nullptr && end != nullptr))
    {
        fail(" DigestUpdate failure - ", "Input range is invalid");
        context.reset();
        return 0;
    }
    if (EVP_DigestUpdate(context.get(), begin, static_cast<std::size_t>(end - begin)) != 1)
    {
        fail(" DigestUpdate failure - ", openSslErrorText());
        context.reset();
        return 0;
    }
    return 1;
}

int RIPEMD160_HashAlgorithm::hashFinal(std::string& digest)
{
    digest.clear();
    if (!context)
    {
        fail(" hash context is null! - ensure hashFinal or(exclusive) hasVerify is only called once", "");
        return 2;
    }
    unsigned char result[EVP_MAX_MD_SIZE] = {};
    unsigned int length = 0;
    const int finished = EVP_DigestFinal_ex(context.get(), result, &length);
    // The context is released whether or not the library finished, so a second Final returns 2.
    context.reset();
    if (finished != 1)
    {
        fail(" DigestFinal failure - ", openSslErrorText());
        return 0;
    }
    digest.assign(reinterpret_cast<const char*>(result), length);
    return 1;
}

bool RIPEMD160_HashAlgorithm::hashVerify(const std::string& expected)
{
    std::string digest;
    // A failed or missing digest gives false even when expected is empty.
    return hashFinal(digest) == 1 && digest == expected;
}
} // namespace kvdoc
