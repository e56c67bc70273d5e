#include "bench/BenchSupport.h"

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

void installFormat()
{
    static const bool installed = []
    {
        itemReader = &indentedSerializerIn;
        itemWriter = &binarySerializerOut;
        installDocumentSchema(buildDocumentSchema());
        return true;
    }();
    (void)installed;
}

std::string randomBytes(std::size_t length)
{
    std::mt19937_64 generator(42);
    std::string bytes(length, '\0');
    for (std::size_t index = 0; index + 8 <= length; index += 8)
    {
        const std::uint64_t word = generator();
        std::memcpy(&bytes[index], &word, 8);
    }
    return bytes;
}

std::unique_ptr<CompositeItem> versionTag(int version)
{
    auto tag = std::make_unique<CompositeItem>("VersionTag");
    tag->addChild(new IntegerItem("Version", version));
    tag->addChild(new DateTimeItem("Date"));
    tag->addChild(new BinaryItem("Marker", randomBytes(8).substr(0, 4), 'H'));
    return tag;
}

/** A document whose content body holds bodySize bytes in the given representation. */
std::unique_ptr<CompositeItem> documentWithBody(std::size_t bodySize, int representation)
{
    auto mainPart = std::make_unique<CompositeItem>("MainPart");
    mainPart->addChild(new TextItem("Label", u"Contract"));
    mainPart->addChild(new TextItem("Syntax", u"application/pdf"));
    mainPart->addChild(new BinaryItem("Body", randomBytes(bodySize), representation));
    auto content = std::make_unique<CompositeItem>("Doc%Content");
    content->addChild(std::move(mainPart));
    auto root = std::make_unique<CompositeItem>("KVX");
    root->addChild(std::move(content));
    return root;
}

std::unique_ptr<CompositeItem> signature(int number)
{
    auto person = std::make_unique<CompositeItem>("NaturalPerson");
    person->addChild(new TextItem("FirstName", u"Signatory"));
    person->addChild(
        new TextItem("Surname", u"Number " + std::u16string(1, static_cast<char16_t>(u'A' + number % 26))));
    auto signatory = std::make_unique<CompositeItem>("Signatory");
    signatory->addChild(new BinaryItem("Banner", randomBytes(16), 'H'));
    signatory->addChild(std::move(person));
    auto cell = std::make_unique<CompositeItem>("SigningCell");
    cell->addChild(new TextItem("DocPath", u"/Doc%Content/MainPart"));
    cell->addChild(new IntegerItem("Sequence", number));
    cell->addChild(new TextItem("Role", u"1-Consentor"));
    auto item = std::make_unique<CompositeItem>("Doc%Signature");
    item->addChild(versionTag(1));
    item->addChild(new DateTimeItem("DateSigned"));
    item->addChild(std::move(signatory));
    item->addChild(new TextItem("SignatureType", u"2-Civil"));
    item->addChild(std::move(cell));
    item->addChild(new IntegerItem("Phase", 1));
    item->addChild(new BinaryItem("Certificate", randomBytes(640), '6'));
    item->addChild(new BinaryItem("Value", randomBytes(128), '6'));
    return item;
}

/** A document with a journal of records and many signatures. */
std::unique_ptr<CompositeItem> journalDocument(int records, int signatures)
{
    auto root = documentWithBody(4096, 'B');
    for (int number = 1; number <= signatures; ++number)
    {
        root->addChild(signature(number));
    }
    auto log = std::make_unique<CompositeItem>("Log");
    for (int number = 1; number <= records; ++number)
    {
        char tag[32];
        std::snprintf(tag, sizeof tag, "Record%%%04d", number);
        auto record = std::make_unique<CompositeItem>(tag);
        record->addChild(new DateTimeItem("At"));
        record->addChild(new TextItem("Context", u"Signer support"));
        record->addChild(new TextItem("Action", u"Document opened"));
        record->addChild(new IntegerItem("OnVersion", number));
        record->addChild(new BinaryItem("OnMarker", randomBytes(8).substr(0, 4), 'H'));
        log->addChild(std::move(record));
    }
    auto journal = std::make_unique<CompositeItem>("Local%Journal");
    journal->addChild(versionTag(records + 1));
    journal->addChild(std::move(log));
    root->addChild(std::move(journal));
    return root;
}

/** VmHWM and VmRSS from /proc, to measure one step's peak instead of the process's. */
std::size_t procStatusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
    {
        if (line.compare(0, prefix.size(), prefix) == 0)
        {
            return static_cast<std::size_t>(std::stoull(line.substr(prefix.size()))) * 1024;
        }
    }
    return 0;
}

/** Bytes the allocator has handed out and not got back. */
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void reportMemory(benchmark::State& state, std::size_t documentSize, std::size_t peakExtra)
{
    state.counters["document_MB"] = static_cast<double>(documentSize) / 1e6;
    state.counters["peak_read_vs_document"] =
        static_cast<double>(documentSize + peakExtra) / static_cast<double>(documentSize);
    state.counters["peak_RSS_MB"] = static_cast<double>(tarnilbench::peakResidentBytes()) / 1e6;
}

void writeBody(benchmark::State& state, int representation)
{
    installFormat();
    const auto document = documentWithBody(tarnilbench::benchSize(64u << 20), representation);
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
    state.counters["peak_RSS_MB"] = static_cast<double>(tarnilbench::peakResidentBytes()) / 1e6;
}

void readBody(benchmark::State& state, int representation)
{
    installFormat();
    const std::string bytes =
        documentWithBody(tarnilbench::benchSize(64u << 20), representation)->getValueBytes(processDocumentSchema());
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
    std::string encoded(4 * ((body.size() + 2) / 3) + 1, '\0');
    for (auto _ : state)
    {
        const int length =
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&encoded[0]),
                            reinterpret_cast<const unsigned char*>(body.data()), static_cast<int>(body.size()));
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(encoded.size()) * state.iterations());
}

void BM_OpenSslBase64Decode(benchmark::State& state)
{
    const std::string body = randomBytes(tarnilbench::benchSize(64u << 20));
    std::string encoded(4 * ((body.size() + 2) / 3) + 1, '\0');
    encoded.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&encoded[0]),
                                                            reinterpret_cast<const unsigned char*>(body.data()),
                                                            static_cast<int>(body.size()))));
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
