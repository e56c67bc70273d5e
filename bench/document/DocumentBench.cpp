// Creating a document around a large content and serializing it: time and
// peak memory. Run each size in a process of its own for clean peak figures
// (--benchmark_filter=/1$ and so on); sizes run smallest first otherwise.
#include "bench/BenchSupport.h"

#include "model/document/Tarnil.h"
#include "model/items/DocumentSchema.h"
#include "model/items/ItemReader.h"
#include "model/items/ItemWriter.h"
#include "security/crypto/AES_Encryption.h"
#include "security/crypto/OpenSslHandles.h"
#include "security/crypto/RIPEMD160_HashAlgorithm.h"
#include "security/crypto/RSAPub_Encryption.h"

#include <benchmark/benchmark.h>
#include <openssl/pem.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace
{
constexpr std::size_t mebibyte = 1024 * 1024;

std::string publicKeyPem()
{
    kvdoc::openssl::KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(1024)));
    kvdoc::openssl::BioPtr writer(BIO_new(BIO_s_mem()));
    if (!key || !writer || PEM_write_bio_PUBKEY(writer.get(), key.get()) != 1)
        throw std::runtime_error("test key failed");
    char* text = nullptr;
    const long length = BIO_get_mem_data(writer.get(), &text);
    return std::string(text, static_cast<std::size_t>(length));
}

/** The resident size now, from /proc. */
std::size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

/** Printable text with line breaks: the content syntax test reads all of it. */
std::string textContent(std::size_t size)
{
    std::string content(size, ' ');
    for (std::size_t i = 0; i < size; ++i)
        content[i] = (i % 64 == 63) ? '\n' : static_cast<char>('a' + i % 26);
    return content;
}

void createAndSerialize(benchmark::State& state)
{
    kvdoc::itemReader = &kvdoc::indentedSerializerIn;
    kvdoc::itemWriter = &kvdoc::binarySerializerOut;
    kvdoc::installDocumentSchema(kvdoc::buildDocumentSchema());
    static const std::string pem = publicKeyPem();

    const std::size_t size = tarnilbench::benchSize(static_cast<std::size_t>(state.range(0)) * mebibyte);
    const std::string content = textContent(size);
    const std::size_t startResident = residentBytes();
    std::size_t storedSize = 0;

    for (auto _ : state)
    {
        kvdoc::RIPEMD160_HashAlgorithm digest;
        kvdoc::AES_Encryption contentCipher;
        kvdoc::RSAPub_Encryption editor(u"1.2.3.4.5", pem);
        kvdoc::RSAPub_Encryption group(u"8.0.0.0.1", pem);
        kvdoc::Tarnil document(content, u"Benchmark", digest, contentCipher, editor, group, u"Contract", u"REF", u"",
                               std::string(), u"");
        std::string stored;
        storedSize = document.serialize(stored);
        benchmark::DoNotOptimize(stored.data());
    }

    const std::size_t peak = tarnilbench::peakResidentBytes();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["content_MiB"] = static_cast<double>(size) / mebibyte;
    state.counters["stored_MiB"] = static_cast<double>(storedSize) / mebibyte;
    state.counters["peak_MiB"] = static_cast<double>(peak) / mebibyte;
    // The whole process's peak against the content, and what creating and
    // serializing added on top of the content already held.
    state.counters["peak_per_content"] = static_cast<double>(peak) / static_cast<double>(size);
    state.counters["added_per_content"] =
        static_cast<double>(peak > startResident ? peak - startResident : 0) / static_cast<double>(size);
}
} // namespace

BENCHMARK(createAndSerialize)->Arg(1)->Arg(10)->Arg(64)->Unit(benchmark::kMillisecond);
