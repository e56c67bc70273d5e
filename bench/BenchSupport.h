#pragma once

#include <cstddef>
#include <cstdlib>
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
} // namespace tarnilbench
