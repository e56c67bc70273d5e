#pragma once

#include "bench/AnchoredFigure.h"
#include "bench/BenchSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <openssl/evp.h>

namespace tarnilbench
{
/** The passes a document operation makes over its content. */
enum class CryptoPass
{
    aesEncrypt,
    aesDecrypt,
    ripemd160,
    /** A copy into fresh huge pages: the new document an operation returns, written once. */
    writeOutput
};

/** A RIPEMD-160 digest of size bytes at data in 16 KiB updates through raw EVP; false when EVP fails. */
inline bool rawRipemd160(EVP_MD_CTX* context, const unsigned char* data, std::size_t size)
{
    constexpr std::size_t piece = 16384;
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestInit_ex(context, EVP_ripemd160(), nullptr) != 1)
        return false;
    for (std::size_t done = 0; done < size; done += piece)
        EVP_DigestUpdate(context, data + done, std::min(piece, size - done));
    return EVP_DigestFinal_ex(context, value, &length) == 1;
}

/**
    The passes an operation cannot avoid, done as it must do them: each
    over all of source in 16 KiB updates, a cipher pass writing into fresh
    huge pages (the kind of memory the program's large outputs get), a
    digest pass reading the latest output (source before any cipher pass),
    an output pass copying the latest output into fresh huge pages. When
    outputSpent is given, it receives what the output passes took of that.
*/
inline Spent leastPassesSpent(const std::vector<CryptoPass>& passes, const std::string& source,
                              Spent* outputSpent = nullptr)
{
    constexpr std::size_t piece = 16384;
    static const unsigned char key[16] = { 1, 2, 3 };
    static const unsigned char iv[16] = { 4, 5, 6 };
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cipher(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    return spentOn(
        [&]
        {
            std::vector<std::unique_ptr<HugePageBlock>> outputs;
            const auto* data = reinterpret_cast<const unsigned char*>(source.data());
            const std::size_t size = source.size();
            for (CryptoPass pass : passes)
            {
                if (pass == CryptoPass::ripemd160)
                {
                    rawRipemd160(digest.get(), data, size);
                    continue;
                }
                outputs.push_back(std::make_unique<HugePageBlock>(size + 32));
                unsigned char* out = outputs.back()->data();
                if (pass == CryptoPass::writeOutput)
                {
                    const Spent written = spentOn([&] { std::memcpy(out, data, size); });
                    if (outputSpent != nullptr)
                    {
                        outputSpent->wall += written.wall;
                        outputSpent->cpu += written.cpu;
                    }
                    data = out;
                    continue;
                }
                // Padding off: decrypting bytes that are no cipher text must not fail.
                EVP_CipherInit_ex(cipher.get(), EVP_aes_128_cbc(), nullptr, key, iv,
                                  pass == CryptoPass::aesEncrypt ? 1 : 0);
                EVP_CIPHER_CTX_set_padding(cipher.get(), 0);
                int written = 0;
                for (std::size_t done = 0; done + 16 <= size; done += piece)
                {
                    const std::size_t length = std::min(piece, size - done) / 16 * 16;
                    if (EVP_CipherUpdate(cipher.get(), out + done, &written, data + done, static_cast<int>(length)) !=
                        1)
                        throw std::runtime_error("EVP update failed");
                }
                data = out;
            }
        });
}
} // namespace tarnilbench
