/*
 * Holds one generation's verdicts under a lock. keep replaces them whatever the generation, and
 * readers accept them only for a matching generation.
 */
#include "app/control/document/KeptVerdicts.h"

void KeptVerdicts::keep(unsigned forGeneration, const kvservice::DocumentVerdicts& found)
{
    std::lock_guard<std::mutex> guard(mutex);
    generation = forGeneration;
    verdicts = found;
}

std::optional<kvservice::DocumentVerdicts> KeptVerdicts::current(unsigned forGeneration, unsigned directoryRead) const
{
    std::lock_guard<std::mutex> guard(mutex);
    // A directory read made after the one they rest on makes the verdicts stale; e.g. a current
    // count of 3 against a kept 2.
    if (generation != forGeneration || verdicts.directoryRead != directoryRead)
        return std::nullopt;
    return verdicts;
}

bool KeptVerdicts::uncheckedFor(unsigned forGeneration) const
{
    std::lock_guard<std::mutex> guard(mutex);
    return generation == forGeneration && verdicts.anyUnchecked();
}
