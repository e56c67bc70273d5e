/*
 * Does the measuring inside the child process that MemoryBench spawns with --memory-case. It
 * installs the item format, reads the given files and prints one byte count to stdout, which the
 * parent parses as its result. The read and merge cases print peak resident growth since the
 * start. The floor case prints resident growth while every file and its tree are still held. An
 * unknown case name or a wrong file count returns 2 without printing.
 */
#include "bench/memory/MemoryCases.h"

#include "bench/BenchSupport.h"

#include "model/items/CompositeItem.h"
#include "model/items/DocumentSchema.h"
#include "model/items/ItemReader.h"
#include "model/items/ItemWriter.h"
#include "services/parser/DocumentParser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

namespace tarnilbench
{
namespace
{

/** The whole file, read the way the program reads one: into one string of its size. */
std::string readFile(const std::string& path)
{
    // Opening at the end makes tellg give the file's size, so the string is sized once before
    // seeking back and reading into it.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(file.tellg()), '\0');
    file.seekg(0);
    file.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    return bytes;
}
} // namespace

void installItemFormat()
{
    // The globals are set on every call, with no once-only guard like the item benchmarks'
    // installFormat.
    kvdoc::itemReader = &kvdoc::indentedSerializerIn;
    kvdoc::itemWriter = &kvdoc::binarySerializerOut;
    kvdoc::installDocumentSchema(kvdoc::buildDocumentSchema());
}

int runMemoryCase(const std::string& name, const std::vector<std::string>& files)
{
    installItemFormat();
    kvservice::DocumentParser parser;
    // The baseline is taken after the parser is built, so the parser's own memory is not counted.
    const std::size_t before = procStatusBytes("VmRSS");
    if (name == "read" && files.size() == 1)
    {
        const std::string bytes = readFile(files[0]);
        kvdoc::CompositeItem root("KVX");
        root.setValueBytes(bytes);
        benchmark::DoNotOptimize(&root);
    }
    else if (name == "merge" && files.size() == 2)
    {
        const std::string first = readFile(files[0]);
        const std::string second = readFile(files[1]);
        std::string merged;
        parser.mergeDocumentCopies(first, second, merged);
        benchmark::DoNotOptimize(merged.data());
    }
    else if (name == "floor" && !files.empty())
    {
        // What any reader of these files into trees must hold at once: each file's bytes and its tree.
        std::vector<std::string> texts;
        std::vector<std::unique_ptr<kvdoc::CompositeItem>> trees;
        for (const auto& file : files)
        {
            texts.push_back(readFile(file));
            trees.push_back(std::make_unique<kvdoc::CompositeItem>("KVX"));
            trees.back()->setValueBytes(texts.back());
        }
        // This reads current resident size, not the peak, while all texts and trees are alive:
        // what holding them at once takes, without the transient cost of building them.
        std::printf("%zu\n", procStatusBytes("VmRSS") - before);
        return 0;
    }
    else
    {
        return 2;
    }
    std::printf("%zu\n", procStatusBytes("VmHWM") - before);
    return 0;
}
} // namespace tarnilbench
