// AES-128-CBC and RIPEMD-160 over 64 MiB in 16 KiB updates through our
// interfaces, each timed beside its anchor in the same run: a fresh cipher
// object with fresh output beside raw EVP into fresh memory of the kind the
// program's large outputs get (huge pages, not filled beforehand: what a
// document operation pays), a reused object and result beside raw EVP over
// the same input into one block of huge pages that every round writes again.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "bench/AnchoredFigure.h"
#include "bench/BenchSupport.h"
#include "bench/CryptoSpeed.h"
#include "security/crypto/AES_Encryption.h"
#include "security/crypto/RIPEMD160_HashAlgorithm.h"

namespace
{
using tarnilbench::AnchoredFigure;

constexpr std::size_t piece = 16384;
constexpr double rateGoal = 0.9;

// Fresh memory costs page faults, which vary a lot from round to round: twenty rounds, each side first in ten.
int cipherRounds()
{
    return tarnilbench::roundsInTurn(20);
}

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
}

/** One whole operation through the interface, as a document operation runs it. */
int runInterface(kvinterfaces::EncryptionAlgorithm& cipher, bool encrypt, const std::string& input, std::string& out)
{
    if ((encrypt ? cipher.encryptInit() : cipher.decryptInit()) != 1)
        return 0;
    cipher.expectInputLength(input.size());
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

/**
    How raw EVP meets its output: as it is, or filled first, an update's room at a time, as a string must be
    before it is written into where the library cannot grow one without filling it.
*/
enum class RawOutput
{
    asItIs,
    filledFirst
};

/** Raw EVP in 16 KiB updates into out, which holds room enough. */
bool runRawEvp(EVP_CIPHER_CTX* context, bool encrypt, const std::string& input, unsigned char* out,
               RawOutput output = RawOutput::asItIs)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(credential.data());
    EVP_CipherInit_ex(context, EVP_aes_128_cbc(), nullptr, bytes + 16, bytes, encrypt ? 1 : 0);
    int written = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(input.data());
    for (std::size_t offset = 0; offset < input.size(); offset += piece)
    {
        const int length = static_cast<int>(std::min(piece, input.size() - offset));
        if (output == RawOutput::filledFirst)
            std::memset(out, 0, static_cast<std::size_t>(length) + 16);
        EVP_CipherUpdate(context, out, &written, data + offset, length);
        out += written;
    }
    return EVP_CipherFinal_ex(context, out, &written) == 1;
}

// A new object and a new result per round, beside raw EVP writing into
// huge pages allocated for the round.
void freshCipher(benchmark::State& state, bool encrypt, RawOutput rawOutput = RawOutput::asItIs)
{
    const std::string input = encrypt ? plainText() : cipherText();
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    AnchoredFigure figure(AnchoredFigure::Goal::rateAtLeast, rateGoal,
                          rawOutput == RawOutput::asItIs ? "raw EVP into fresh huge pages"
                                                         : "raw EVP into fresh huge pages filled as a string's");
    bool ok = true;
    const auto ourRound = [&]
    {
        return tarnilbench::spentOn(
            [&]
            {
                kvdoc::AES_Encryption cipher;
                cipher.setCredential(credential);
                std::string out;
                ok = runInterface(cipher, encrypt, input, out) == 1 && ok;
                benchmark::DoNotOptimize(out.data());
            });
    };
    const auto rawRound = [&]
    {
        return tarnilbench::spentOn(
            [&]
            {
                tarnilbench::HugePageBlock out(input.size() + 32);
                ok = runRawEvp(context.get(), encrypt, input, out.data(), rawOutput) && ok;
                benchmark::DoNotOptimize(out.data());
            });
    };
    // Untimed: the first huge pages a process takes may need the kernel to
    // gather free memory first, which whichever came first would pay alone.
    ourRound();
    rawRound();
    long round = 0;
    for (auto _ : state)
    {
        const auto [ours, raw] = tarnilbench::inTurn(round++, ourRound, rawRound);
        if (!ok)
        {
            state.SkipWithError("cipher failed");
            break;
        }
        state.SetIterationTime(ours.wall);
        figure.add(ours, raw);
    }
    reportBytes(state);
    figure.report(state);
}

// One object and one result string for every round, so the buffers are grown
// once: the cipher's own throughput, beside raw EVP writing the same output
// into memory it wrote before, as the object's grown buffers are.
void reusedCipher(benchmark::State& state, bool encrypt)
{
    const std::string input = encrypt ? plainText() : cipherText();
    kvdoc::AES_Encryption cipher;
    cipher.setCredential(credential);
    std::string out;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    tarnilbench::HugePageBlock rawOut(input.size() + 32);
    // Final swaps the output buffer with the result string, so two rounds
    // leave both of them grown; the raw block is written once for its pages.
    for (int round = 0; round < 2; ++round)
        runInterface(cipher, encrypt, input, out);
    runRawEvp(context.get(), encrypt, input, rawOut.data());
    AnchoredFigure figure(AnchoredFigure::Goal::rateAtLeast, rateGoal, "raw EVP into huge pages written before");
    bool ok = true;
    long round = 0;
    for (auto _ : state)
    {
        int result = 0;
        const auto [ours, raw] = tarnilbench::inTurn(
            round++, [&] { return tarnilbench::spentOn([&] { result = runInterface(cipher, encrypt, input, out); }); },
            [&] {
                return tarnilbench::spentOn([&]
                                            { ok = runRawEvp(context.get(), encrypt, input, rawOut.data()) && ok; });
            });
        if (result != 1 || !ok)
        {
            state.SkipWithError(result != 1 ? cipher.getLastError().c_str() : "raw EVP failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(rawOut.data());
        state.SetIterationTime(ours.wall);
        figure.add(ours, raw);
    }
    reportBytes(state);
    figure.report(state);
}

void BM_AesEncrypt_Reused(benchmark::State& state)
{
    reusedCipher(state, true);
}
void BM_AesEncrypt_Fresh(benchmark::State& state)
{
    freshCipher(state, true);
}
void BM_AesDecrypt_Reused(benchmark::State& state)
{
    reusedCipher(state, false);
}
void BM_AesDecrypt_Fresh(benchmark::State& state)
{
    freshCipher(state, false);
}
// Where the library fills a grown string, decryption outruns that fill: this shows what the fill would cost.
void BM_AesDecrypt_FreshBesideAStringsFill(benchmark::State& state)
{
    freshCipher(state, false, RawOutput::filledFirst);
}

void BM_Ripemd160_Reused(benchmark::State& state)
{
    const std::string& input = plainText();
    kvdoc::RIPEMD160_HashAlgorithm digest;
    std::string result;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    AnchoredFigure figure(AnchoredFigure::Goal::rateAtLeast, rateGoal, "raw EVP over the same input");
    bool ok = true;
    long round = 0;
    for (auto _ : state)
    {
        int finished = 0;
        const auto ourDigest = [&]
        {
            digest.hashInit();
            for (std::size_t offset = 0; offset < input.size(); offset += piece)
            {
                const std::size_t length = std::min(piece, input.size() - offset);
                digest.hashUpdate(input.data() + offset, input.data() + offset + length);
            }
            finished = digest.hashFinal(result);
        };
        const auto rawDigest = [&]
        {
            ok = tarnilbench::rawRipemd160(context.get(), reinterpret_cast<const unsigned char*>(input.data()),
                                           input.size()) &&
                 ok;
        };
        const auto [ours, raw] = tarnilbench::inTurn(
            round++, [&] { return tarnilbench::spentOn(ourDigest); }, [&] { return tarnilbench::spentOn(rawDigest); });
        if (finished != 1 || !ok)
        {
            state.SkipWithError(finished != 1 ? digest.getLastError().c_str() : "raw EVP failed");
            break;
        }
        benchmark::DoNotOptimize(result.data());
        state.SetIterationTime(ours.wall);
        figure.add(ours, raw);
    }
    reportBytes(state);
    figure.report(state);
}
} // namespace

BENCHMARK(BM_AesEncrypt_Reused)->UseManualTime()->Iterations(cipherRounds())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AesEncrypt_Fresh)->UseManualTime()->Iterations(cipherRounds())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AesDecrypt_Reused)->UseManualTime()->Iterations(cipherRounds())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AesDecrypt_Fresh)->UseManualTime()->Iterations(cipherRounds())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AesDecrypt_FreshBesideAStringsFill)
    ->UseManualTime()
    ->Iterations(cipherRounds())
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ripemd160_Reused)->UseManualTime()->Iterations(cipherRounds())->Unit(benchmark::kMillisecond);
