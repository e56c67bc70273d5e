#pragma once

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <string>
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
