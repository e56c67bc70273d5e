#include "bench/AnchoredFigure.h"
#include "bench/BenchSupport.h"
#include "bench/items/JournalDocument.h"
#include "bench/memory/MemoryCases.h"

#include "model/items/DocumentSchema.h"

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace
{
using namespace tarnilbench;

/*
    The most a document read or merged may take, as a multiple of the bytes
    read. 3.0x is no goal for these files: each item read is an object of
    its own (its tag, its value, its place among its siblings), so the tree
    alone takes several times the bytes that write it, and more the smaller
    the items are. Each case's goal is its floor, measured (floor_vs_size:
    the files' bytes and their trees held at once, and for a merge the
    merged text too), and 15% for what reading adds on the way:
*/
// 10,000 journal records of a few small items each; floor 4.26x.
constexpr double journal10kGoal = 4.9;
// The same at 100,000 records; floor 4.37x.
constexpr double journal100kGoal = 5.0;
// "{Ab~CB 0 }" over and over: 10 bytes of file, some 90 bytes of empty composite with its child list; floor 10.0x.
constexpr double smallCompositesGoal = 11.5;
// "{Ab~IB 1 7}": 11 bytes of file, some 43 bytes of integer item; floor 4.91x.
constexpr double smallIntegersGoal = 5.6;
// "{Ab~TB 1 t}": 11 bytes of file, some 67 bytes of text item with its wide text; floor 7.10x.
constexpr double smallTextsGoal = 8.2;
// Two copies of the 10,000-record journal, their trees and the merged text; floor 4.65x.
constexpr double mergeJournal10kGoal = 5.3;
// Two copies of a journal of small records, their trees and the merged text; floor 5.38x.
constexpr double mergeSmallItemsGoal = 6.2;

/** The generated files, one per name, removed at exit. */
class ScratchFiles
{
public:
    ~ScratchFiles()
    {
        for (const auto& file : paths)
        {
            std::remove(file.second.c_str());
        }
    }

    template <class Make> const std::string& get(const std::string& name, Make make)
    {
        auto found = paths.find(name);
        if (found != paths.end())
        {
            return found->second;
        }
        std::string path = "/tmp/tarnil-memory-XXXXXX";
        const int descriptor = mkstemp(&path[0]);
        if (descriptor < 0)
        {
            throw std::runtime_error("no scratch file");
        }
        close(descriptor);
        installItemFormat();
        const std::string bytes = make();
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return paths.emplace(name, path).first->second;
    }

private:
    std::map<std::string, std::string> paths;
};

ScratchFiles& scratchFiles()
{
    static ScratchFiles files;
    return files;
}

std::size_t fileSize(const std::string& path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    return static_cast<std::size_t>(file.tellg());
}

/** Runs the case in a fresh process of this program and returns its peak resident growth. */
std::size_t measureInFreshProcess(const std::string& name, const std::vector<std::string>& files)
{
    std::vector<std::string> words { "/proc/self/exe", "--memory-case=" + name };
    words.insert(words.end(), files.begin(), files.end());
    std::vector<char*> argv;
    for (auto& word : words)
    {
        argv.push_back(&word[0]);
    }
    argv.push_back(nullptr);

    int channel[2];
    if (pipe(channel) != 0)
    {
        throw std::runtime_error("no pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    std::string output;
    char buffer[256];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
    {
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        throw std::runtime_error("the memory case " + name + " failed");
    }
    return static_cast<std::size_t>(std::stoull(output));
}

/**
    Runs the case once in a fresh process and reports its peak beside the
    bytes it read, with its verdict against goal (a multiple of those bytes).
*/
void reportPeak(benchmark::State& state, const std::string& name, const std::vector<std::string>& files, double goal)
{
    std::size_t bytesRead = 0;
    for (const auto& file : files)
    {
        bytesRead += fileSize(file);
    }
    AnchoredFigure figure(AnchoredFigure::Goal::costAtMost, goal, "the bytes read");
    std::size_t peak = 0;
    for (auto _ : state)
    {
        try
        {
            peak = measureInFreshProcess(name, files);
        }
        catch (const std::exception& failure)
        {
            state.SkipWithError(failure.what());
            return;
        }
        figure.add(static_cast<double>(peak), static_cast<double>(bytesRead));
    }
    state.counters["read_MB"] = static_cast<double>(bytesRead) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["peak_vs_size"] = static_cast<double>(peak) / static_cast<double>(bytesRead);
    // Beside it the floor the goal was set from: the files' bytes and their trees held at once (and, for a merge,
    // the merged text, about one copy's size).
    try
    {
        const std::size_t floor = measureInFreshProcess("floor", files) + (name == "merge" ? fileSize(files[0]) : 0);
        state.counters["floor_vs_size"] = static_cast<double>(floor) / static_cast<double>(bytesRead);
    }
    catch (const std::exception&)
    {
    }
    figure.report(state);
    // The figure's own counters are in milliseconds: here they are bytes, and peak_MB and read_MB say them.
    state.counters.erase("figure_ms");
    state.counters.erase("anchor_ms");
}

std::string journalBytes(int records)
{
    return journalDocument(records, static_cast<int>(benchSize(300, 3)))->getValueBytes(kvdoc::processDocumentSchema());
}

/** One small item over and over: the most objects a file of that size can ask for. */
std::string smallItems(const std::string& item, std::size_t size)
{
    std::string bytes;
    bytes.reserve(size);
    while (bytes.size() + item.size() <= size)
    {
        bytes += item;
    }
    return bytes;
}

/** A document whose journal log holds many small records that the schema takes, for the merge. */
std::string journalOfSmallRecords(std::size_t size)
{
    std::string log;
    log.reserve(size);
    for (int number = 1; log.size() < size; ++number)
    {
        const std::string fields =
            "{At~UB 25 2026-01-01T00:00:00+00:00}{Action~TB 0 }{OnVersion~IB 1 1}{OnMarker~BB 0 }";
        log += "{Record%" + std::to_string(number) + "~CB " + std::to_string(fields.size()) + " " + fields + "}";
    }
    auto stamp = versionTag(1)->getValueBytes(nullptr);
    const std::string stampItem = "{VersionTag~CB " + std::to_string(stamp.size()) + " " + stamp + "}";
    const std::string logItem = "{Log~CB " + std::to_string(log.size()) + " " + log + "}";
    const std::string journal = stampItem + logItem;
    const std::string content = documentWithBody(16, 'B')->getValueBytes(kvdoc::processDocumentSchema());
    return content + "{Local%Journal~CB " + std::to_string(journal.size()) + " " + journal + "}";
}

void BM_ReadJournal10k(benchmark::State& state)
{
    const auto& file =
        scratchFiles().get("journal10k", [] { return journalBytes(static_cast<int>(benchSize(10000, 20))); });
    reportPeak(state, "read", { file }, journal10kGoal);
}

void BM_ReadJournal100k(benchmark::State& state)
{
    const auto& file =
        scratchFiles().get("journal100k", [] { return journalBytes(static_cast<int>(benchSize(100000, 20))); });
    reportPeak(state, "read", { file }, journal100kGoal);
}

void BM_ReadSmallComposites(benchmark::State& state)
{
    const auto& file = scratchFiles().get("composites", [] { return smallItems("{Ab~CB 0 }", benchSize(64u << 20)); });
    reportPeak(state, "read", { file }, smallCompositesGoal);
}

void BM_ReadSmallIntegers(benchmark::State& state)
{
    const auto& file = scratchFiles().get("integers", [] { return smallItems("{Ab~IB 1 7}", benchSize(64u << 20)); });
    reportPeak(state, "read", { file }, smallIntegersGoal);
}

void BM_ReadSmallTexts(benchmark::State& state)
{
    const auto& file = scratchFiles().get("texts", [] { return smallItems("{Ab~TB 1 t}", benchSize(64u << 20)); });
    reportPeak(state, "read", { file }, smallTextsGoal);
}

void BM_MergeJournal10k(benchmark::State& state)
{
    const auto& file =
        scratchFiles().get("journal10k", [] { return journalBytes(static_cast<int>(benchSize(10000, 20))); });
    reportPeak(state, "merge", { file, file }, mergeJournal10kGoal);
}

void BM_MergeSmallItems(benchmark::State& state)
{
    const auto& file = scratchFiles().get("mergeSmall", [] { return journalOfSmallRecords(benchSize(16u << 20)); });
    reportPeak(state, "merge", { file, file }, mergeSmallItemsGoal);
}

BENCHMARK(BM_ReadJournal10k)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadJournal100k)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadSmallComposites)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadSmallIntegers)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadSmallTexts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MergeJournal10k)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MergeSmallItems)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    const std::string casePrefix = "--memory-case=";
    if (argc >= 2 && std::string(argv[1]).compare(0, casePrefix.size(), casePrefix) == 0)
    {
        return runMemoryCase(std::string(argv[1]).substr(casePrefix.size()),
                             std::vector<std::string>(argv + 2, argv + argc));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
    {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
