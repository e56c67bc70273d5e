/*
 * Keeps, under one mutex, the last cause told for each job kind, oldest first. A repeated failure
 * is then told once, and a kind that ended well is told again. At capacity the entry recorded
 * longest ago is dropped.
 */
#include "app/control/common/ToldJobFailures.h"

#include <algorithm>

bool ToldJobFailures::isNew(const juce::String& kind, const juce::String& cause)
{
    std::lock_guard<std::mutex> guard(mutex);
    const auto found =
        std::find_if(told.begin(), told.end(), [&kind](const auto& entry) { return entry.first == kind; });
    if (found != told.end())
    {
        if (found->second == cause)
            return false;
        // A different cause removes the old entry, so the kind is appended again at the newest
        // end.
        told.erase(found);
    }
    // At capacity (16) the oldest entry is dropped before the new one goes in.
    if (told.size() >= capacity)
        told.erase(told.begin());
    told.emplace_back(kind, cause);
    return true;
}

void ToldJobFailures::endedWell(const juce::String& kind)
{
    std::lock_guard<std::mutex> guard(mutex);
    told.erase(std::remove_if(told.begin(), told.end(), [&kind](const auto& entry) { return entry.first == kind; }),
               told.end());
}

std::size_t ToldJobFailures::size() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return told.size();
}
