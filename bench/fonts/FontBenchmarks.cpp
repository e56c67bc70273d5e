// The glyphs a first view needs, loaded into a typeface that has none yet: the program's typeface (kerning
// found through the font's kerning table) beside the framework's own reading of the same font file, in the
// same run. Opening the face is left out of both: the program opens its faces beside the start.
#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <filesystem>
#include <string>

#include "bench/AnchoredFigure.h"
#include "views/look/IndexedTypeface.h"

namespace
{
using tarnilbench::AnchoredFigure;

const std::string fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Letters, digits and the signs of the program's own texts.
const juce::String firstTexts = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,:;-[]()'\"!?/";

/** The seconds it takes the typeface to measure the texts, loading each glyph once. */
double firstGlyphSeconds(juce::Typeface& typeface)
{
    float width = 0;
    const double seconds = tarnilbench::secondsOf([&] { width = typeface.getStringWidth(firstTexts); });
    benchmark::DoNotOptimize(width);
    return seconds;
}

void BM_FirstGlyphsOfTheDefaultFont(benchmark::State& state)
{
    // The framework's font list is torn down with it at the end.
    const juce::ScopedJuceInitialiser_GUI framework;
    juce::MemoryBlock bytes;
    if (!std::filesystem::is_regular_file(fontFile) || !juce::File(fontFile).loadFileAsData(bytes))
    {
        state.SkipWithError("fonts-dejavu-core is not installed");
        return;
    }
    // The program's typeface must cost at most a quarter of the framework's for the same glyphs.
    AnchoredFigure figure(AnchoredFigure::Goal::costAtMost, 0.25, "the framework's typeface");
    long round = 0;
    for (auto _ : state)
    {
        const IndexedTypeface::Ptr ours = IndexedTypeface::open(fontFile);
        const juce::Typeface::Ptr theirs = juce::Typeface::createSystemTypefaceFor(bytes.getData(), bytes.getSize());
        if (ours == nullptr || theirs == nullptr)
        {
            state.SkipWithError("the font cannot be read");
            return;
        }
        const auto [ourSeconds, theirSeconds] = tarnilbench::inTurn(
            round++,
            [&] {
                return tarnilbench::Spent { firstGlyphSeconds(*ours), 0 };
            },
            [&] {
                return tarnilbench::Spent { firstGlyphSeconds(*theirs), 0 };
            });
        figure.add(ourSeconds.wall, theirSeconds.wall);
        state.SetIterationTime(ourSeconds.wall);
    }
    figure.report(state);
}
} // namespace

BENCHMARK(BM_FirstGlyphsOfTheDefaultFont)
    ->UseManualTime()
    ->Iterations(tarnilbench::roundsInTurn(10))
    ->Unit(benchmark::kMillisecond);
