/*
 * Times serializing and parsing item documents and reports how much memory a parse takes beyond
 * the bytes it reads. Each write case builds its document once and serializes it every round. Each
 * read case serializes once, then parses the text into a fresh root each round, keeping the
 * largest resident or heap growth seen in any round. installFormat runs first in every case that
 * builds or parses a document, setting the global item reader, writer and schema. The OpenSSL
 * cases time base64 over a body of the same size, for comparison.
 */
#include "bench/BenchSupport.h"
#include "bench/items/JournalDocument.h"

#include "model/items/BinaryItem.h"
#include "model/items/CompositeItem.h"
#include "model/items/DateTimeItem.h"
#include "model/items/DocumentSchema.h"
#include "model/items/IntegerItem.h"
#include "model/items/ItemReader.h"
#include "model/items/ItemWriter.h"
#include "model/items/TextItem.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace
{
using namespace kvdoc;
using namespace tarnilbench;

void installFormat()
{
    // The static's initializer runs once per process, so later calls from other benchmarks install
    // nothing again.
    static const bool installed = []
    {
        itemReader = &indentedSerializerIn;
        itemWriter = &binarySerializerOut;
        installDocumentSchema(buildDocumentSchema());
        return true;
    }();
    (void)installed;
}

/** Bytes the allocator has handed out and not got back. */
std::size_t heapInUse()
{
    // uordblks counts bytes in use in the malloc arenas and hblkhd counts bytes in separately
    // mapped blocks, so large allocations such as a multi-megabyte body are counted too.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void resetPeakResident()
{
    // Writing 5 to clear_refs resets the kernel's peak resident figure (VmHWM) to the current
    // resident size, so the next VmHWM read reflects only what follows.
    std::ofstream("/proc/self/clear_refs") << "5";
}

void reportMemory(benchmark::State& state, std::size_t documentSize, std::size_t peakExtra)
{
    state.counters["document_MB"] = static_cast<double>(documentSize) / 1e6;
    // The peak is expressed as a multiple of the document alone: a 64 MB document whose parse grew
    // memory by at most 128 MB reports (64 + 128) / 64 = 3.0.
    state.counters["peak_read_vs_document"] =
        static_cast<double>(documentSize + peakExtra) / static_cast<double>(documentSize);
    state.counters["peak_RSS_MB"] = static_cast<double>(tarnilbench::peakResidentBytes()) / 1e6;
}

void writeBody(benchmark::State& state, int representation)
{
    installFormat();
    // The document is built outside the timed loop, so rounds time serialization only.
    const auto document = documentWithBody(tarnilbench::benchSize(64u << 20), representation);
    const DocumentSchema* schema = processDocumentSchema();
    std::size_t written = 0;
    for (auto _ : state)
    {
        const std::string bytes = document->getValueBytes(schema);
        // Only the last round's size is kept. Every round serializes the same document, so
        // throughput is that size times the iteration count.
        written = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(written) * state.iterations());
    state.counters["document_MB"] = static_cast<double>(written) / 1e6;
    state.counters["peak_RSS_MB"] = static_cast<double>(tarnilbench::peakResidentBytes()) / 1e6;
}

void readBody(benchmark::State& state, int representation)
{
    installFormat();
    // The text is serialized once, up front, and each round only parses these bytes.
    const std::string bytes =
        documentWithBody(tarnilbench::benchSize(64u << 20), representation)->getValueBytes(processDocumentSchema());
    std::size_t peakExtra = 0;
    for (auto _ : state)
    {
        // Resident size is read before the peak is reset, so residentGrowth measures from where
        // the round started.
        const std::size_t before = procStatusBytes("VmRSS");
        resetPeakResident();
        {
            // The inner block scopes root, so its tree is freed before the next round's baseline
            // is read.
            const std::size_t heapBefore = heapInUse();
            CompositeItem root("KVX");
            root.setValueBytes(bytes);
            benchmark::DoNotOptimize(&root);
            // The min clamps the difference at zero. With before at 300 MB and VmHWM at 290 MB,
            // growth is 0 rather than an unsigned wraparound; the heap figure below is clamped the
            // same way.
            const std::size_t residentGrowth = procStatusBytes("VmHWM") - std::min(before, procStatusBytes("VmHWM"));
            const std::size_t heapGrowth = heapInUse() - std::min(heapBefore, heapInUse());
            // Each round's figure is the larger of resident and heap growth, and the benchmark
            // keeps the worst round.
            peakExtra = std::max(peakExtra, std::max(residentGrowth, heapGrowth));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * state.iterations());
    reportMemory(state, bytes.size(), peakExtra);
}

void BM_WriteRawBody(benchmark::State& state)
{
    writeBody(state, 'B');
}

void BM_ReadRawBody(benchmark::State& state)
{
    readBody(state, 'B');
}

void BM_WriteBase64Body(benchmark::State& state)
{
    writeBody(state, '6');
}

void BM_ReadBase64Body(benchmark::State& state)
{
    readBody(state, '6');
}

/** OpenSSL's own base64 over the same body, for comparison. */
void BM_OpenSslBase64Encode(benchmark::State& state)
{
    const std::string body = randomBytes(tarnilbench::benchSize(64u << 20));
    // EVP_EncodeBlock writes four characters per three input bytes, padding the last group, plus a
    // terminating NUL. A 10-byte body therefore needs 4 * 4 + 1 = 17 bytes.
    std::string encoded(4 * ((body.size() + 2) / 3) + 1, '\0');
    for (auto _ : state)
    {
        const int length =
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&encoded[0]),
                            reinterpret_cast<const unsigned char*>(body.data()), static_cast<int>(body.size()));
        benchmark::DoNotOptimize(length);
    }
    // Throughput counts the encoded buffer, including its NUL slot, rather than the input bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(encoded.size()) * state.iterations());
}

void BM_OpenSslBase64Decode(benchmark::State& state)
{
    const std::string body = randomBytes(tarnilbench::benchSize(64u << 20));
    std::string encoded(4 * ((body.size() + 2) / 3) + 1, '\0');
    // The string is resized to the returned length, so the decoder is given the text without its
    // NUL.
    encoded.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&encoded[0]),
                                                            reinterpret_cast<const unsigned char*>(body.data()),
                                                            static_cast<int>(body.size()))));
    // Decoding yields three bytes per four characters, so a buffer the size of the encoded text is
    // always large enough.
    std::string decoded(encoded.size(), '\0');
    for (auto _ : state)
    {
        const int length =
            EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&decoded[0]),
                            reinterpret_cast<const unsigned char*>(encoded.data()), static_cast<int>(encoded.size()));
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(encoded.size()) * state.iterations());
}

void BM_WriteJournalDocument(benchmark::State& state)
{
    installFormat();
    // The document has 10000 records and 300 signatures, as scaled by benchSize.
    const auto document = journalDocument(static_cast<int>(tarnilbench::benchSize(10000, 20)),
                                          static_cast<int>(tarnilbench::benchSize(300, 3)));
    const DocumentSchema* schema = processDocumentSchema();
    std::size_t written = 0;
    for (auto _ : state)
    {
        const std::string bytes = document->getValueBytes(schema);
        written = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(written) * state.iterations());
    state.counters["document_MB"] = static_cast<double>(written) / 1e6;
}

void BM_ReadJournalDocument(benchmark::State& state)
{
    installFormat();
    // This is the same document as the write case, serialized once, and each round measures its
    // parse exactly as readBody does.
    const std::string bytes = journalDocument(static_cast<int>(tarnilbench::benchSize(10000, 20)),
                                              static_cast<int>(tarnilbench::benchSize(300, 3)))
                                  ->getValueBytes(processDocumentSchema());
    std::size_t peakExtra = 0;
    for (auto _ : state)
    {
        const std::size_t before = procStatusBytes("VmRSS");
        resetPeakResident();
        {
            const std::size_t heapBefore = heapInUse();
            CompositeItem root("KVX");
            root.setValueBytes(bytes);
            benchmark::DoNotOptimize(&root);
            const std::size_t residentGrowth = procStatusBytes("VmHWM") - std::min(before, procStatusBytes("VmHWM"));
            const std::size_t heapGrowth = heapInUse() - std::min(heapBefore, heapInUse());
            peakExtra = std::max(peakExtra, std::max(residentGrowth, heapGrowth));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * state.iterations());
    reportMemory(state, bytes.size(), peakExtra);
}

BENCHMARK(BM_WriteRawBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRawBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBase64Body)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBase64Body)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslBase64Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslBase64Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteJournalDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadJournalDocument)->Unit(benchmark::kMillisecond);
} // namespace
