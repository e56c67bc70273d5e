#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

/**
    The cause last told for each kind of job, until a job of that kind ends well: a job that fails the same way at
    every tick is told once, not at every tick. One record per background work, so that one controller's telling
    never silences another's. It holds at most capacity kinds: a kind made anew for each document (the check of
    its signatures) would otherwise add one for every document whose check failed; the kind recorded longest ago
    goes first, and its next failure is told again. Any thread.
*/
class ToldJobFailures
{
public:
    static constexpr std::size_t capacity = 16;

    /** Whether this cause is new for its kind (then it is recorded as told). */
    bool isNew(const juce::String& kind, const juce::String& cause);
    /** A job of that kind ended well: its next failure is told. */
    void endedWell(const juce::String& kind);
    /** How many kinds hold a cause told. */
    std::size_t size() const;

private:
    mutable std::mutex mutex;
    /** Oldest first. */
    std::vector<std::pair<juce::String, juce::String>> told;
};
