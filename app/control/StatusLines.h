#pragma once

#include <juce_core/juce_core.h>

/** Status-line texts that more than one step writes, worded once. */
namespace statuslines
{
/** " - you have N new/incoming documents", in the singular for one document. */
juce::String incomingCount(int count);
} // namespace statuslines
