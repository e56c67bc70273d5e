#pragma once

#include <juce_core/juce_core.h>

namespace statusstamp
{
/** "@" and the local time, short: what begins each line a background step writes in a status field. */
juce::String now();
} // namespace statusstamp
