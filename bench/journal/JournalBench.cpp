// Journals past record 9999, whose tags sort into the middle of the log
// ("Record10000" comes after "Record1000"), so each new record lands among
// the older ones: building one, and merging two copies that diverged.
#include "bench/AnchoredFigure.h"
#include "bench/BenchSupport.h"

#include "model/base/GeoDateTime.h"
#include "model/document/Tarnil.h"
#include "model/items/BinaryItem.h"
#include "model/items/CompositeItem.h"
#include "model/items/TextItem.h"
#include "services/parser/DefaultItemFormat.h"
#include "services/parser/DocumentParser.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
using tarnilbench::AnchoredFigure;
using tarnilbench::inTurn;
using tarnilbench::roundsInTurn;
using tarnilbench::spentOn;

int fullRecords()
{
    return static_cast<int>(tarnilbench::benchSize(80000, 200));
}

/** A document whose journal holds records made one by one, each saying action. */
void addRecords(kvdoc::Tarnil& document, int records, const std::u16string& action)
{
    kvutils::GeoDateTime at;
    at.setNow();
    for (int number = 0; number < records; ++number)
        document.addJournalRecord(at, u"Bench", action);
}

std::string documentText(int records, const std::u16string& action)
{
    kvdoc::Tarnil document;
    auto content = std::make_unique<kvdoc::CompositeItem>("Doc%Content");
    auto mainPart = std::make_unique<kvdoc::CompositeItem>("MainPart");
    mainPart->addChild(std::make_unique<kvdoc::TextItem>("Label", u"Contract"));
    mainPart->addChild(std::make_unique<kvdoc::TextItem>("Syntax", u"application/pdf"));
    mainPart->addChild(std::make_unique<kvdoc::BinaryItem>("Body", std::string(4096, 'x'), 'B'));
    content->addChild(std::move(mainPart));
    document.addChild(std::move(content));
    addRecords(document, records, action);
    std::string text;
    document.serialize(text);
    return text;
}

/**
    Building a journal of n records against an eighth of it done eight
    times: linear growth reads 1x, n log n a little more, quadratic 8x.
*/
void BM_BuildJournalPastRecord9999(benchmark::State& state)
{
    kvservice::installDefaultItemFormat();
    const int records = 2 * fullRecords();
    AnchoredFigure figure(AnchoredFigure::Goal::costAtMost, 1.5, "8 x an eighth of it");
    long round = 0;
    for (auto _ : state)
    {
        auto [whole, eighths] = inTurn(
            round++,
            [&]
            {
                return spentOn(
                    [&]
                    {
                        kvdoc::Tarnil document;
                        addRecords(document, records, u"Document opened");
                    });
            },
            [&]
            {
                return spentOn(
                    [&]
                    {
                        kvdoc::Tarnil document;
                        addRecords(document, records / 8, u"Document opened");
                    });
            });
        eighths.wall *= 8;
        eighths.cpu *= 8;
        figure.add(whole, eighths);
    }
    state.counters["records"] = records;
    figure.report(state);
}

/** Merging two copies whose journals diverged at the first record, against reading both copies. */
void BM_MergeDivergedJournals(benchmark::State& state)
{
    kvservice::installDefaultItemFormat();
    const int records = fullRecords();
    // Every record of one differs from its twin in the other, so each is added beside its twin.
    const std::string aside = documentText(records, u"Edited aside");
    const std::string ahead = documentText(records + 1, u"Edited ahead");
    kvservice::DocumentParser parser;
    AnchoredFigure figure(AnchoredFigure::Goal::costAtMost, 1.6, "reading both copies");
    // One merge before the rounds: the heap grows once to what a merge holds, which the first round would
    // pay for alone, and the reading after it would then find in place.
    {
        std::string merged;
        parser.mergeDocumentCopies(aside, ahead, merged);
    }
    std::size_t mergedBytes = 0;
    long round = 0;
    for (auto _ : state)
    {
        std::string merged;
        const auto [merging, reading] = inTurn(
            round++, [&] { return spentOn([&] { parser.mergeDocumentCopies(aside, ahead, merged); }); },
            [&]
            {
                return spentOn(
                    [&]
                    {
                        kvdoc::Tarnil first;
                        first.setValueBytes(aside);
                        kvdoc::Tarnil second;
                        second.setValueBytes(ahead);
                        benchmark::DoNotOptimize(&first);
                        benchmark::DoNotOptimize(&second);
                    });
            });
        mergedBytes = merged.size();
        figure.add(merging, reading);
    }
    state.counters["records"] = records;
    state.counters["merged_MB"] = static_cast<double>(mergedBytes) / 1e6;
    figure.report(state);
}

BENCHMARK(BM_BuildJournalPastRecord9999)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(roundsInTurn(2))
    ->MeasureProcessCPUTime();
BENCHMARK(BM_MergeDivergedJournals)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(roundsInTurn(4))
    ->MeasureProcessCPUTime();
} // namespace
