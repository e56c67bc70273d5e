#pragma once

// Steps a button's running image sequence by hand, so a test sees the order of
// the images without waiting for the timer's ticks.

#include "views/buttons/MultiImageButton.h"

#include <gtest/gtest.h>

#include <vector>

namespace testsupport
{

/** The image shown after each of `ticks` steps; empty when no sequence runs. */
inline std::vector<int> stepImageSequence(juce::MultiImageButton& button, int ticks)
{
    std::vector<int> shown;
    auto* sequence = button.getRunningSequence();
    if (sequence == nullptr)
        return shown;
    for (int tick = 0; tick < ticks; ++tick)
    {
        sequence->timerCallback();
        shown.push_back(button.getImageIndex());
    }
    return shown;
}

} // namespace testsupport
