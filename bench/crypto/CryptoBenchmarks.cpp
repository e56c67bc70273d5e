// AES-128-CBC and RIPEMD-160 over 64 MiB in 16 KiB updates, once through our
// interfaces and once straight on EVP as the reference measured in the same
// run. Compare with `openssl speed -evp aes-128-cbc` and `-evp ripemd160`.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "bench/BenchSupport.h"
#include "security/crypto/AES_Encryption.h"
#include "security/crypto/RIPEMD160_HashAlgorithm.h"

namespace
{
constexpr std::size_t piece = 16384;

std::size_t totalSize()
{
    return tarnilbench::benchSize(std::size_t(64) << 20);
}

const std::string& plainText()
{
    static const std::string text = []
    {
        std::string bytes(totalSize(), '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
        return bytes;
    }();
    return text;
}

const std::string credential(32, '\x5A');

void reportBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(totalSize()));
    state.counters["peak_rss_bytes"] = static_cast<double>(tarnilbench::peakResidentBytes());
}

int runInterface(kvinterfaces::EncryptionAlgorithm& cipher, bool encrypt, const std::string& input, std::string& out)
{
    if ((encrypt ? cipher.encryptInit() : cipher.decryptInit()) != 1)
        return 0;
    const char* data = input.data();
    for (std::size_t offset = 0; offset < input.size(); offset += piece)
    {
        const std::size_t length = std::min(piece, input.size() - offset);
        const int result = encrypt ? cipher.encryptUpdate(data + offset, data + offset + length)
                                   : cipher.decryptUpdate(data + offset, data + offset + length);
        if (result != 1)
            return 0;
    }
    return encrypt ? cipher.encryptFinal(out) : cipher.decryptFinal(out);
}

std::string cipherText()
{
    kvdoc::AES_Encryption cipher;
    cipher.setCredential(credential);
    std::string out;
    runInterface(cipher, true, plainText(), out);
    return out;
}

// Warm: one object and one result string serve every iteration, so the
// buffers are grown once; this is the cipher's own throughput. Fresh: a new
// object and result per iteration, as one service call pays it (the output
// buffer grows to 64 MiB and the storage it leaves behind is wiped).
void interfaceCipher(benchmark::State& state, bool encrypt, bool fresh)
{
    const std::string input = encrypt ? plainText() : cipherText();
    auto cipher = std::make_unique<kvdoc::AES_Encryption>();
    cipher->setCredential(credential);
    std::string out;
    // Final swaps the output buffer with the result string, so two rounds
    // leave both of them grown.
    for (int round = 0; round < 2 && !fresh; ++round)
        runInterface(*cipher, encrypt, input, out);
    for (auto _ : state)
    {
        if (fresh)
        {
            cipher = std::make_unique<kvdoc::AES_Encryption>();
            cipher->setCredential(credential);
            out = std::string();
        }
        if (runInterface(*cipher, encrypt, input, out) != 1)
        {
            state.SkipWithError(cipher->getLastError().c_str());
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    reportBytes(state);
}

// The reference: EVP straight into one output area, warm (reused) or fresh
// (allocated per iteration).
void rawEvpCipher(benchmark::State& state, bool encrypt, bool fresh)
{
    const std::string input = encrypt ? plainText() : cipherText();
    const auto* bytes = reinterpret_cast<const unsigned char*>(credential.data());
    std::vector<unsigned char> out(input.size() + 32);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const int direction = encrypt ? 1 : 0;
    for (auto _ : state)
    {
        if (fresh)
            out = std::vector<unsigned char>(input.size() + 32);
        EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, bytes + 16, bytes, direction);
        int written = 0;
        unsigned char* cursor = out.data();
        const auto* data = reinterpret_cast<const unsigned char*>(input.data());
        for (std::size_t offset = 0; offset < input.size(); offset += piece)
        {
            const int length = static_cast<int>(std::min(piece, input.size() - offset));
            EVP_CipherUpdate(context.get(), cursor, &written, data + offset, length);
            cursor += written;
        }
        if (EVP_CipherFinal_ex(context.get(), cursor, &written) != 1)
        {
            state.SkipWithError("EVP final failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    reportBytes(state);
}

void BM_AesEncrypt_Interface(benchmark::State& state)
{
    interfaceCipher(state, true, false);
}
void BM_AesEncrypt_Interface_Fresh(benchmark::State& state)
{
    interfaceCipher(state, true, true);
}
void BM_AesEncrypt_RawEvp(benchmark::State& state)
{
    rawEvpCipher(state, true, false);
}
void BM_AesEncrypt_RawEvp_Fresh(benchmark::State& state)
{
    rawEvpCipher(state, true, true);
}
void BM_AesDecrypt_Interface(benchmark::State& state)
{
    interfaceCipher(state, false, false);
}
void BM_AesDecrypt_Interface_Fresh(benchmark::State& state)
{
    interfaceCipher(state, false, true);
}
void BM_AesDecrypt_RawEvp(benchmark::State& state)
{
    rawEvpCipher(state, false, false);
}
void BM_AesDecrypt_RawEvp_Fresh(benchmark::State& state)
{
    rawEvpCipher(state, false, true);
}

void BM_Ripemd160_Interface(benchmark::State& state)
{
    const std::string& input = plainText();
    kvdoc::RIPEMD160_HashAlgorithm digest;
    std::string result;
    for (auto _ : state)
    {
        digest.hashInit();
        for (std::size_t offset = 0; offset < input.size(); offset += piece)
        {
            const std::size_t length = std::min(piece, input.size() - offset);
            digest.hashUpdate(input.data() + offset, input.data() + offset + length);
        }
        if (digest.hashFinal(result) != 1)
        {
            state.SkipWithError(digest.getLastError().c_str());
            break;
        }
        benchmark::DoNotOptimize(result.data());
    }
    reportBytes(state);
}

void BM_Ripemd160_RawEvp(benchmark::State& state)
{
    const std::string& input = plainText();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char result[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state)
    {
        EVP_DigestInit_ex(context.get(), EVP_ripemd160(), nullptr);
        for (std::size_t offset = 0; offset < input.size(); offset += piece)
            EVP_DigestUpdate(context.get(), input.data() + offset, std::min(piece, input.size() - offset));
        EVP_DigestFinal_ex(context.get(), result, &length);
        benchmark::DoNotOptimize(result);
    }
    reportBytes(state);
}
} // namespace

BENCHMARK(BM_AesEncrypt_Interface)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AesEncrypt_RawEvp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AesEncrypt_Interface_Fresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AesEncrypt_RawEvp_Fresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AesDecrypt_Interface)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AesDecrypt_RawEvp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AesDecrypt_Interface_Fresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AesDecrypt_RawEvp_Fresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ripemd160_Interface)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ripemd160_RawEvp)->Unit(benchmark::kMillisecond);
