#pragma once

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>

namespace tarnilbench
{
/** True when the test suite runs the benchmark once to see that it works. */
inline bool smokeRun()
{
    return std::getenv("TARNIL_BENCH_SMOKE") != nullptr;
}

/** The full size in a real run, a small one in a smoke run. */
inline std::size_t benchSize(std::size_t full, std::size_t smoke = 4096)
{
    return smokeRun() ? smoke : full;
}

/**
    Fresh memory as the program's large buffers get it: aligned on a huge
    page, advised to be backed by huge pages, and never filled beforehand.
    What an anchor writes into, so that both pay the same page faults.
*/
class HugePageBlock
{
public:
    explicit HugePageBlock(std::size_t size) : length(roundedUp(size))
    {
        bytes = static_cast<unsigned char*>(std::aligned_alloc(hugePage, length));
        if (bytes == nullptr)
            throw std::bad_alloc();
        madvise(bytes, length, MADV_HUGEPAGE);
    }
    ~HugePageBlock() { std::free(bytes); }
    HugePageBlock(const HugePageBlock&) = delete;
    HugePageBlock& operator=(const HugePageBlock&) = delete;

    unsigned char* data() const { return bytes; }

private:
    static constexpr std::size_t hugePage = std::size_t(2) << 20;
    static std::size_t roundedUp(std::size_t size) { return (size + hugePage - 1) / hugePage * hugePage; }

    std::size_t length;
    unsigned char* bytes = nullptr;
};

/**
    Page faults the process has taken so far that needed no disk (every
    thread's): fresh memory touched for the first time, one a huge page.
*/
inline long minorPageFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

/** The process's peak resident memory so far, in bytes. */
inline std::size_t peakResidentBytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

/** A field of /proc/self/status in bytes, such as "VmRSS" or the peak "VmHWM"; 0 when absent. */
inline std::size_t procStatusBytes(const char* field)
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
} // namespace tarnilbench
