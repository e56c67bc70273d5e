#pragma once

#include <juce_core/juce_core.h>

namespace statusstamp
{
/** "@" and the local time, short: what begins each line a background step writes in a status field. */
juce::String now();
/** The local date and time, short, without the "@": where a line names the moment itself. */
juce::String shortTime();
/** The local time of day to the second ("%H:%M:%S"): where a line names when a listing was asked or ended. */
juce::String timeOfDay();
/** "@" and the local time of day to the second: what begins a line that counts what a tab shows. */
juce::String atTimeOfDay();
} // namespace statusstamp
