#pragma once

#include <juce_core/juce_core.h>

namespace statusstamp
{
/** "@" and the local time, short: what begins each line a background step writes in a status field. */
juce::String now();
/** The local date and time, short, without the "@": where a line names the moment itself. */
juce::String shortTime();
} // namespace statusstamp
